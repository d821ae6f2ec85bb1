#include "script/VelMacro.h"

#include "script/Registration.h"
#include "script/VelInterpreter.h"

#include "platform/Format.h"

namespace nux {

// --- TMacro -----------------------------------------------------------------------------

TMacro::TMacro(const IEnvironsPtr& AEnvirons) : FEnvirons(AEnvirons) {}

TMacro::TMacro(const IEnvironsPtr& AEnvirons, std::shared_ptr<detail::TProgram> AProgram)
    : FProgram(std::move(AProgram)), FEnvirons(AEnvirons), FIsBody(true) {}

TMacro::~TMacro() {
    SetPrepared(false);
}

void TMacro::Set_MacroText(const QString& Text) {
    SetPrepared(false);
    FMacroText = Text;
}

void TMacro::SetPrepared(bool Value) {
    if (Value == GetPrepared())
        return;
    if (!Value) {
        FProgram.reset();
        return;
    }
    std::vector<TToken> tokens;
    if (!FMacroText.isEmpty()) {
        qint32 pos = 1;
        qint32 line = 1;
        try {
            do {
                tokens.emplace_back();
                ReadToken(FMacroText, pos, line, tokens.back());
            } while (tokens.back().Kind != tkEOF);
        } catch (EMessage&) {
            throw;
        } catch (plat::Exception& e) {
            e.SetMessage(plat::Format(SErrorAtLine, {line}) + e.Message());
            throw;
        }
    }
    FProgram = detail::MakeProgram(std::move(tokens));
}

const std::vector<TToken>& TMacro::Tokens() const {
    static const std::vector<TToken> none;
    return FProgram ? detail::ProgramTokens(*FProgram) : none;
}

namespace {

// Apart, so that a procedure body's run passes through RunBody without a frame of its own.
[[gnu::noinline]] void executeWhole(TMacro& Macro, const IVarListPtr& Scope) {
    (void)Macro.Execute(Scope);
}

} // namespace

void TMacro::RunBody(const IVarListPtr& Scope, TIdentList* ScopeList) {
    if (FIsBody && FProgram)
        detail::RunBody(*FProgram, FEnvirons, Scope, ScopeList);
    else
        executeWhole(*this, Scope);
}

IVarListPtr TMacro::Execute(const IVarListPtr& Context) {
    if (FIsBody && FProgram)
        return detail::RunProgram(FProgram, FEnvirons, Context);
    SetPrepared(true);
    // The run keeps the program even if the script changes its own text meanwhile.
    const std::shared_ptr<detail::TProgram> program = FProgram;
    return detail::RunProgram(program, FEnvirons, Context);
}

IMacroPtr CreateMacro(const IEnvironsPtr& Environs) {
    return std::make_shared<TMacro>(Environs);
}

IVarListPtr ExecuteMacro(const QString& Text, const IVarListPtr& Vars) {
    TMacro macro(GlobEnvirons);
    macro.Set_MacroText(Text);
    return macro.Execute(Vars);
}

} // namespace nux

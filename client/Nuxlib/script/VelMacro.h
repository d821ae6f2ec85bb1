#pragma once

// The script object TMacro: a script's text, read into tokens once, run against the variable
// lists of the registry by the interpreter.

#include "script/VelLanguage.h"

#include <exception>
#include <memory>

namespace nux {

namespace detail {
class TProgram;
}

// A script: its text, the tokens it is read into once, and the environment whose modules its
// USES clause names.
class TMacro : public IMacro {
public:
    explicit TMacro(const IEnvironsPtr& AEnvirons);
    // A script procedure's body: its tokens were read with the script that declares it.
    TMacro(const IEnvironsPtr& AEnvirons, std::shared_ptr<detail::TProgram> AProgram);
    ~TMacro() override;

    // Prepares the script when needed and runs it with Context as the caller's variables.
    // Returns the scope that the main statement list's declarations made, or none.
    IVarListPtr Execute(const IVarListPtr& Context) override;
    QString Get_MacroText() const override { return FMacroText; }
    // Unprepares, then keeps the text.
    void Set_MacroText(const QString& Text) override;

    bool GetPrepared() const { return FProgram != nullptr; }
    // Preparing reads the tokens; a failure puts "Error at line %d: " in front of the message
    // (not of an EMessage) and leaves the script unprepared.
    void SetPrepared(bool Value);
    // The tokens of a prepared script; none while unprepared.
    const std::vector<TToken>& Tokens() const;

    const IEnvironsPtr& GetEnvirons() const { return FEnvirons; }
    // Runs a procedure body with Scope (ScopeList, when it is an engine scope) as its variables.
    void RunBody(const IVarListPtr& Scope, TIdentList* ScopeList);
    void SetEnvirons(const IEnvironsPtr& Value) { FEnvirons = Value; }

    // Kept for the owner of the script; the engine neither sets nor reads it.
    plat::TDateTime TimeStamp = 0;

private:
    QString FMacroText;
    std::shared_ptr<detail::TProgram> FProgram;
    IEnvironsPtr FEnvirons;
    // A procedure body: nothing outside the declaring scope can reach it, so its program never changes.
    bool FIsBody = false;
};
using TMacroPtr = std::shared_ptr<TMacro>;

IMacroPtr CreateMacro(const IEnvironsPtr& Environs);
// Runs Text once on GlobEnvirons with Vars as the caller's variables.
IVarListPtr ExecuteMacro(const QString& Text, const IVarListPtr& Vars);

// The exception that the innermost EXCEPT part running on this thread handles; none outside
// handlers.
std::exception_ptr CurrentHandledException();

} // namespace nux

// Script texts: the tokeniser and the reader always; the interpreter for texts that cannot run
// for long. A script may loop or recurse as long as it likes, which a budget of steps would be
// needed to tell from a hang; so texts with loops or procedures are only prepared, never run.

#include "FuzzInput.h"

#include "script/Registration.h"
#include "script/VelLib.h"
#include "script/VelMacro.h"

#include <QRegularExpression>

NUX_FUZZ_TARGET(input) {
    static const nux::IEnvironsPtr environs = [] {
        nux::IEnvironsPtr made = nux::CreateEnvirons();
        nux::RegisterCommonModule(made);
        return made;
    }();
    static const QRegularExpression repeats(QStringLiteral("\\b(WHILE|REPEAT|FOR|PROCEDURE|FUNCTION)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = input.Text();
    nux::fuzz::ReadGuarded([&] {
        const nux::IMacroPtr macro = nux::CreateMacro(environs);
        macro->Set_MacroText(text);
        if (repeats.match(text).hasMatch()) {
            static_cast<nux::TMacro&>(*macro).SetPrepared(true);
            return;
        }
        const nux::IIdentListPtr vars = nux::CreateIdentList(nullptr, environs);
        vars->AddIdent(QStringLiteral("Result"), plat::Variant(), nux::ikVar, {});
        macro->Execute(vars);
    });
}

/*
 * Runs two script hosts against small scripts: a control that prepares and executes one text, and
 * an executer that composes a script from assignment statements, runs it and hands out the
 * resulting variables. In both, text leads to a scope from which values are read by name. The
 * decimal separator is shared state that the executer changes for a run, so it is checked again
 * afterwards. The mask conversion is tested apart, by its output and through a matching regular
 * expression.
 */
#include "ScriptHost.h"

#include "script/VelScriptControl.h"

#include "platform/FormatSettings.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::MessageOf;
using plat::Variant;

// Setting an equal text keeps the preparation, a different one drops it, and Execute prepares on
// demand, as the run of 'VAR x = 2;' shows.
TEST(ScriptControl, PreparesOnceForTheSameTextAndRunsInItsOwnEnvironment) {
    TVelScriptControl control;
    RegisterCommonModule(control.Environs());
    EXPECT_FALSE(control.Prepared());
    control.SetScript("USES Common; VAR x = IfThen(true, 'a', 'b');");
    control.Prepare();
    EXPECT_TRUE(control.Prepared());
    control.SetScript("USES Common; VAR x = IfThen(true, 'a', 'b');");
    EXPECT_TRUE(control.Prepared());
    bool found = false;
    EXPECT_EQ(control.Execute(nullptr)->GetVariable("X", {}, found), Variant("a"));
    control.SetScript("VAR x = 2;");
    EXPECT_FALSE(control.Prepared());
    EXPECT_EQ(control.Execute(nullptr)->GetVariable("X", {}, found), Variant(2));
    EXPECT_TRUE(control.Prepared());

    // A text that cannot be read leaves the control unprepared.
    control.SetScript("VAR x = 'open");
    control.SetScript("R := {");
    EXPECT_EQ(MessageOf([&] { control.Prepare(); }), "Error at line 1: Unexpected end of macro");
    EXPECT_FALSE(control.Prepared());

    // Another environment reaches the prepared script.
    control.SetScript("USES Extra; VAR x = Answer;");
    // Extra is not registered in the control's own environment, yet Prepare succeeds: modules are
    // looked up when the script runs, so the environment can be replaced in between.
    control.Prepare();
    const IEnvironsPtr other = CreateEnvirons();
    const TIdent extra[] = {Constant("Answer", 42)};
    other->RegisterModule("Extra", extra);
    control.SetEnvirons(other);
    EXPECT_TRUE(control.Prepared());
    EXPECT_EQ(control.Execute(nullptr)->GetVariable("X", {}, found), Variant(42));
}

TEST(StatementsExecuter, BuildsTheScriptFromItsStatementsAndExposesTheResults) {
    TVelStatementsExecuter executer;
    EXPECT_EQ(executer.BuildScript(), "uses XMLUtils,Common;\n\rbegin\n\rend");
    EXPECT_TRUE(executer.GetVariable("A").IsEmpty());
    executer.Execute(); // no statements: no effect
    executer.AddStatement(std::make_unique<TAssignmentStatement>("A", "1+2"));
    executer.AddStatement(std::make_unique<TAssignmentStatement>("B", "A*2", IdentityTranslator));
    EXPECT_EQ(executer.BuildScript(),
              "uses XMLUtils,Common;\n\rvar\n\rA,B;\n\rbegin\n\r  A := 1+2;\n\r  B := A*2;\n\rend");
    // Statements run in the order they were added: A becomes 3, then B reads it and becomes 6.
    executer.Execute();
    EXPECT_EQ(executer.GetVariable("B"), Variant(6));
    EXPECT_EQ(executer.GetVariable("a"), Variant(3));
    // Names the scope chain sees: the caller's variables and the modules.
    EXPECT_EQ(executer.GetVariable("true"), Variant(true));
    EXPECT_TRUE(executer.GetVariable("Nothing").IsEmpty());
    executer.ClearStatementsList();
    EXPECT_EQ(executer.StatementCount(), 0);
}

TEST(StatementsExecuter, RunsWithAPointForDecimalsAndRestoresTheSeparatorAfterAnError) {
    // With a decimal comma in force, '12.5' converts because the executer switches to a point for
    // the run: 12.5 + 0.25 gives 12.75.
    plat::SetFormatSettings(plat::TFormatSettings::Russian());
    TVelStatementsExecuter executer;
    executer.AddStatement(std::make_unique<TAssignmentStatement>("A", "StrToCurr('12.5') + Double('0.25')"));
    executer.Execute();
    EXPECT_DOUBLE_EQ(executer.GetVariable("A").AsDouble(), 12.75);
    EXPECT_EQ(plat::FormatSettings().DecimalSeparator, QLatin1Char(','));

    executer.AddStatement(std::make_unique<TAssignmentStatement>("B", "StrToInt64('x')"));
    EXPECT_EQ(MessageOf([&] { executer.Execute(); }),
              "Error at line 6: 'STRTOINT64': 'x' is not a valid integer value");
    EXPECT_EQ(plat::FormatSettings().DecimalSeparator, QLatin1Char(','));
}

TEST(StatementsExecuter, StatementsAskTheirTranslatorOnce) {
    class TCounting : public ITranslator {
    public:
        QString Translate(const QString& Text) override {
            ++Calls;
            return Text + "+1";
        }
        int Calls = 0;
    };
    struct TStatement : TAssignmentStatement {
        using TAssignmentStatement::TAssignmentStatement;
        // Counts creations apart from translations: the translator is made once and kept, while
        // Translate runs for both calls below and again for Execute, three times in all.
        ITranslatorPtr CreateTranslator() override {
            ++Made;
            return Counting;
        }
        std::shared_ptr<TCounting> Counting = std::make_shared<TCounting>();
        int Made = 0;
    };
    auto statement = std::make_unique<TStatement>("X", "1");
    // The executer takes over the statement later; this reference stays valid because moving the
    // pointer does not move the object.
    TStatement& s = *statement;
    EXPECT_EQ(s.GetPreparedStatement(), "X := 1+1;");
    EXPECT_EQ(s.GetPreparedStatement(), "X := 1+1;");
    EXPECT_EQ(s.Made, 1);
    TVelStatementsExecuter executer;
    executer.AddStatement(std::move(statement));
    EXPECT_EQ(s.Owner, &executer);
    executer.Execute();
    EXPECT_EQ(executer.GetVariable("X"), Variant(2));
    EXPECT_EQ(s.Counting->Calls, 3);
}

TEST(ConvertMaskToRegEx, TranslatesWildcardsAndEscapesTheRest) {
    const struct {
        const char* mask;
        const char* regex;
    } cases[] = {
        {"*.txt", ".*\\.txt"},
        {"a?c", "a.c"},
        {"plain", "plain"},
        {"report(1)+[2].$x^{3}|y\\z", "report\\(1\\)\\+\\[2\\]\\.\\$x\\^\\{3\\}\\|y\\\\z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(ConvertMaskToRegEx(c.mask), c.regex);
    }
    // The conversion adds no anchors, so the caller supplies them. Unescaped, a+b would also match
    // aab.
    const QRegularExpression re("^" + ConvertMaskToRegEx("a+b(?).*") + "$");
    EXPECT_TRUE(re.match("a+b(1).log").hasMatch());
    EXPECT_FALSE(re.match("aab(1).log").hasMatch());
}

} // namespace

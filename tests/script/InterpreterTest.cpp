/*
 * Runs short scripts through the macro interpreter and checks either the value left in R or the
 * exact error text. Language rules are covered by tables, where a row gets a host of its own.
 * Other tests run several scripts on one host, whose variables, log and counter carry over, so
 * later expectations build on earlier runs. They cover evaluation order, names that an operation
 * adds or removes while a script runs, repeated runs of a prepared script, and the lifetime of
 * scopes, arguments and procedures.
 */
#include "ScriptHost.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::ScriptHost;
using plat::Variant;

struct ScriptCase {
    const char* script;
    Variant value;       // R after the run
    // When this is set, value is ignored and rows pass {} for it. The text (no error) stands for a
    // run that ends normally.
    const char* error{}; // or the exact message of the error that leaves the run
};

void runTable(std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        // A host per row keeps R, the counter and the declared names of one script from reaching
        // the next.
        ScriptHost host;
        const QString script = QString::fromUtf8(c.script);
        if (c.error) {
            EXPECT_EQ(host.Error(script), QString::fromUtf8(c.error));
            continue;
        }
        try {
            const Variant r = host.Run(script);
            // The kinds must agree as well, so a Boolean True cannot pass where the integer -1 is
            // expected.
            EXPECT_TRUE(plat::VarSameValue(r, c.value) && r.Kind() == c.value.Kind())
                << "R is " << testing::PrintToString(r) << ", expected " << testing::PrintToString(c.value);
        } catch (const plat::Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

// Comparisons bind loosest and go left to right. With a = 0 and b = 2, a = 1 AND b compares 0 with
// 1 AND 2, which is 0, and gives True. OR and XOR share a level: 1 OR 2 is 3, and 3 XOR 3 is 0.
// True counts as -1 against a number, so 3 > 2 > 1 ends as -1 > 1, False.
TEST(Interpreter, ExpressionsAndPrecedence) {
    // A minus sign may open an expression or the right side of a comparison, but not follow
    // another arithmetic operator, hence the errors for 1 - -2 and 2 * -3. NOT inverts the bits of
    // an integer, 5 to -6, but negates a Boolean. Names ignore case and are reported in upper
    // case.
    runTable({
        {"R := 1 + 2 * 3;", 7},
        {"R := (1 + 2) * 3;", 9},
        {"R := [1 + 2] * 3;", 9},
        {"R := 7 / 2;", 3.5},
        {"R := -2 * 3;", -6},
        {"R := 1 - -2;", {}, "Error at line 1: Expression expected but '-' found"},
        {"R := 2 * -3;", {}, "Error at line 1: Expression expected but '-' found"},
        {"R := 1 = -1;", false},
        // AND binds like "+": a = 1 AND b = 2 is a = (1 AND b) = 2.
        {"VAR a = 1, b = 2; R := a = 1 AND b = 2;", false},
        {"VAR a = 1, b = 2; R := (a = 1) AND (b = 2);", true},
        {"VAR a = 0, b = 2; R := a = 1 AND b;", true},
        {"R := 1 < 2 < 3;", true}, // (1 < 2) is True, -1 against 3
        {"R := 3 > 2 > 1;", false},
        {"R := 1 OR 2 XOR 3;", 0},
        {"R := NOT NOT 5;", 5},
        {"R := NOT 5;", -6},
        {"USES Common; R := NOT true;", false},
        {"R := 'a' + 'b';", QStringLiteral("ab")},
        {"USES Common; R := IsNull(Null + 1);", true},
        {"USES Common; R := isnull(NULL);", true},
        {"R := 1 / 0;", {}, "Error at line 1: Floating point division by zero"},
        {"R := 1 2;", {}, "Error at line 1: Delimiter expected, but '2' found"},
        {"R := (1 + 2;", {}, "Error at line 1: ')' expected, but ';' found"},
        {"USES Test; R := Log(1;", {}, "Error at line 1: ']' or ')' expected, but ';' found"},
        {"R := ;", {}, "Error at line 1: Expression expected but ';' found"},
        {"R := R.;", {}, "Error at line 1: Identifier expected, but ';' found"},
        {"R := zzz;", {}, "Error at line 1: Undeclared identifier: 'ZZZ'"},
        {"zzz := 1;", {}, "Error at line 1: Undeclared identifier: 'ZZZ'"},
        {"5 := 1;", {}, "Error at line 1: LValue expected"},
        {"R := 1 + 2 x", {}, "Error at line 1: Delimiter expected, but 'X' found"},
        {"R := 5", 5},
        {"R := 1 ELSE R := 2;", 2}, // a list steps over its separator unchecked
    });
}

TEST(Interpreter, StatementsAndLoops) {
    // IF accepts 1 as true, while WHILE tests NOT of its condition and goes on for -1 or True.
    // CONTINUE in REPEAT still reaches the UNTIL test: n is raised for i = 3, 4 and 5. A block has
    // its own scope, so the inner x gives 2, the outer is still 1, and R is 21. A skipped BEGIN
    // still needs its END.
    runTable({
        {"IF 1 THEN R := 'yes' ELSE R := 'no';", QStringLiteral("yes")},
        {"IF 0 THEN R := 'yes' ELSE R := 'no';", QStringLiteral("no")},
        {"IF 1 = 2 THEN R := 1 2 ELSE R := 3;", 3}, // a branch not taken is only scanned
        {"IF 1 = 1 THEN IF 1 = 2 THEN R := 1 ELSE R := 2 ELSE R := 3;", 2},
        {"IF 1 = 2 THEN IF 1 = 1 THEN R := 1 ELSE R := 2 ELSE R := 3;", 3},
        {"VAR i = 0; WHILE 1 DO i := i + 1; R := i;", 0}, // NOT 1 is -2: true, so the loop ends
        {"VAR i = 0; WHILE -1 DO BEGIN i := i + 1; IF i = 3 THEN BREAK; END; R := i;", 3},
        {"VAR i = 0; WHILE i < 3 DO i := i + 1; R := i;", 3},
        {"VAR i = 0, n = 0; WHILE i < 5 DO BEGIN i := i + 1; IF i = 2 THEN CONTINUE; n := n + 1; END; R := "
         "n;",
         4},
        {"VAR i; R := 0; FOR i := 1 TO 4 DO R := R * 10 + i;", 1234},
        {"VAR i; R := 0; FOR i := 3 DOWNTO 1 DO R := R * 10 + i;", 321},
        {"VAR i = 7; FOR i := 1 TO 0 DO R := 1; R := i;", 7},
        {"VAR i; FOR i := 1 TO 3 DO ; R := i;", 3},
        {"USES Test; VAR a = Arr(1); FOR a[0] := 1 TO 3 DO R := a[0] * 10; R := R + a[0];", 33},
        {"VAR i; FOR i := '2' TO 2.6 DO R := i;", 3},
        {"VAR i, n = 0; FOR i := 2147483646 TO 2147483647 DO n := n + 1; R := n * 10 + (i - 2147483640);",
         27},
        {"VAR i; FOR i := -2147483647 - 1 DOWNTO -2147483647 - 1 DO R := i;", -2147483647 - 1},
        {"VAR i; R := 0; FOR i := 1 TO 10 DO BEGIN IF i = 4 THEN BREAK; R := i; END; R := R * 100 + i;", 304},
        {"VAR i; R := 0; FOR i := 1 TO 5 DO BEGIN IF i = 2 THEN CONTINUE; R := R + i; END;", 13},
        {"VAR i = 0; REPEAT i := i + 1; UNTIL i >= 3; R := i;", 3},
        {"VAR i = 0, n = 0; REPEAT i := i + 1; IF i < 3 THEN CONTINUE; n := n + 1; UNTIL i >= 5; R := n;", 3},
        {"R := 1; BREAK; R := 2;", 1}, // outside a loop the rest of the run is skipped
        {"R := 1; EXIT; R := 2;", 1},
        {"VAR x = 1; BEGIN VAR x = 2; R := x; END; R := R * 10 + x;", 21},
        {"BEGIN VAR q = 5; END; R := q;", {}, "Error at line 1: Undeclared identifier: 'Q'"},
        {"VAR a; VAR a;", {}, "Error at line 1: 'A' is a duplicate identifier"},
        {"IF 1 THEN VAR x;", {}, "Error at line 1: Variables definition is not allowed here"},
        {"WHILE 0 DO PROCEDURE P; BEGIN END;", {}, "(no error)"}, // skipped, so never compiled
        {"IF 1 R := 1;", {}, "Error at line 1: Delimiter expected, but 'R' found"},
        {"IF 1 DO R := 1;", {}, "Error at line 1: 'then' expected, but 'DO' found"},
        {"WHILE 1 = 1 THEN R := 1;", {}, "Error at line 1: 'do' expected, but 'THEN' found"},
        {"VAR i; FOR i = 1 TO 2 DO ;", {}, "Error at line 1: ':=' expected, but '=' found"},
        {"VAR i; FOR i := 1, 2 DO ;", {}, "Error at line 1: 'to' expected, but ',' found"},
        {"VAR i; FOR i := 1 TO 2 ;", {}, "Error at line 1: 'do' expected, but ';' found"},
        {"REPEAT R := 1; END", {}, "Error at line 1: 'until' expected, but 'END' found"},
        {"BEGIN R := 1; ", {}, "Error at line 1: 'end' expected, but '(EOF)' found"},
        {"BEGIN R := 1 END;", {}, "Error at line 1: ';' expected, but 'END' found"},
        {"VAR a b;", {}, "Error at line 1: ';' expected, but 'B' found"},
        {"VAR 1;", {}, "Error at line 1: Identifier expected, but '1' found"},
        {"IF 1 = 2 THEN END", {}, "Error at line 1: Statement expected but 'END' found"},
        {"IF 1 = 2 THEN BEGIN R := 1;", {}, "Error at line 1: Unexpected end of macro"},
        {"R := 1; // a note\nR := 2;", 2}, // a line feed ends a line comment
        {"R := 1;\r\n// a note\r\nR := R + 2;", 3},
    });
}

TEST(Interpreter, Case) {
    // The first matching label wins, so the second 'b' is not reached; with neither a match nor an
    // ELSE part R stays as it was. For x = 4 the labels give 2, then 4, and the malformed label 1
    // 2 after the match raises nothing. The closing END needs its semicolon even at the end of the
    // text.
    runTable({
        {"VAR x = 2; CASE x OF 1: R := 'one'; 2, 3: R := 'two-three'; ELSE R := 'other'; END;",
         QStringLiteral("two-three")},
        {"VAR x = 5; CASE x OF 1: R := 'one'; 2, 3: R := 'two-three'; ELSE R := 'other'; END;",
         QStringLiteral("other")},
        {"R := 0; CASE 9 OF 1: R := 1; 2: R := 2; END;", 0},
        {"CASE 'b' OF 'a': R := 1; 'b': R := 2; 'b': R := 3; END;", 2},
        // Labels are expressions; items after the match are only scanned.
        {"VAR x = 4; CASE x OF 1 + 1: R := 2; 2 * 2: R := 4; 1 2: R := 0; END;", 4},
        {"CASE 1 OF 1; R := 1; END;", {}, "Error at line 1: ':' expected, but ';' found"},
        {"CASE 1 DO R := 1; END;", {}, "Error at line 1: 'of' expected, but 'DO' found"},
        {"CASE 1 OF 1: R := 1 END;", {}, "Error at line 1: ';' expected, but 'END' found"},
        {"CASE 1 OF 1: R := 1; END", {}, "Error at line 1: ';' expected, but '(EOF)' found"},
    });
}

TEST(Interpreter, BreakInRepeatSkipsTheUntilCondition) {
    ScriptHost host;
    // Log records its argument and returns it. The first pass logs 1 and fails the comparison with
    // 10; the second breaks before UNTIL, so 2 never gets into the log.
    EXPECT_EQ(
        host.Run("USES Test; VAR i = 0; REPEAT i := i + 1; IF i = 2 THEN BREAK; UNTIL Log(i) = 10; R := i;"),
        Variant(2));
    EXPECT_EQ(host.Log, QStringList{QStringLiteral("1")});
}

TEST(Interpreter, CaseReadsItsSelectorOncePerLabelCompared) {
    ScriptHost host;
    // Next counts up from 1, and the selector is evaluated again for each label compared: 1
    // against 10, 2 against 20, 3 against 3, which matches. The branch then reads Next once more
    // and gets 4.
    EXPECT_EQ(host.Run("USES Test; CASE Next OF 10: R := 'a'; 20, 3: R := Next; 30: R := 'c'; END;"),
              Variant(4));
    EXPECT_EQ(host.Counter, 4); // three comparisons, then the branch
}

// Result starts empty, can be read back, and is kept when EXIT leaves the body. EXIT ends that
// call alone, so 1 + 10 gives 11. A function must be declared before the statement that calls it
// runs, but names inside a body are looked up at the call, which is why A may use B declared after
// it.
TEST(Interpreter, ProceduresAndFunctions) {
    runTable({
        {"FUNCTION Sq(x); BEGIN Result := x * x; END; R := Sq(7);", 49},
        {"FUNCTION Fib(n); BEGIN IF n < 2 THEN Result := n ELSE Result := Fib(n - 1) + Fib(n - 2); END; "
         "R := Fib(15);",
         610},
        {"VAR c = 0; PROCEDURE Inc; BEGIN c := c + 1; END; Inc; Inc; R := c;", 2},
        {"PROCEDURE P(); BEGIN R := 'called'; END; P();", QStringLiteral("called")},
        {"PROCEDURE P(a, b); BEGIN R := a - b; END; P(10, 3);", 7},
        {"FUNCTION F; BEGIN END; R := IsEmptyValue; ",
         {},
         "Error at line 1: Undeclared identifier: 'ISEMPTYVALUE'"},
        {"FUNCTION F; BEGIN END; R := 1; R := F;", Variant()},
        {"R := F(1); FUNCTION F(x); BEGIN Result := x; END;",
         {},
         "Error at line 1: Undeclared identifier: 'F'"},
        // A procedure sees every name of its scope declared by the time it is called.
        {"PROCEDURE A; BEGIN R := B(2); END; FUNCTION B(x); BEGIN Result := x * 10; END; A;", 20},
        {"PROCEDURE P; BEGIN R := v; END; VAR v = 42; P;", 42},
        {"FUNCTION F(x); BEGIN Result := x; END; R := F(1, 2);",
         {},
         "Error at line 1: Wrong number of parameters passed"},
        {"FUNCTION F(x); BEGIN Result := x; Result := Result + 1; END; R := F(1);", 2},
        {"FUNCTION F(x); BEGIN Result := 1; EXIT; Result := 2; END; R := F(0) + 10;", 11},
        {"PROCEDURE P; BEGIN BEGIN", {}, "Error at line 1: Unexpected end of macro"},
        {"PROCEDURE P BEGIN END;", {}, "Error at line 1: ';' expected, but 'BEGIN' found"},
        {"PROCEDURE P; R := 1;", {}, "Error at line 1: 'begin' expected, but 'R' found"},
        {"PROCEDURE P(a b); BEGIN END;", {}, "Error at line 1: ')' expected, but 'B' found"},
        {"PROCEDURE P; BEGIN END", {}, "Error at line 1: ';' expected, but '(EOF)' found"},
        {"PROCEDURE P; BEGIN END; PROCEDURE P; BEGIN END;",
         {},
         "Error at line 1: 'P' is a duplicate identifier"},
        {"PROCEDURE P; BEGIN TRY R := 1; FINALLY R := R + 1; END; CASE 1 OF 1: R := R * 5; END; END; P;", 10},
        // A parameter is a constant inside the body; the caller's line comes first.
        {"PROCEDURE P(x);\nBEGIN\n  x := 1;\nEND;\nP(5);",
         {},
         "Error at line 5: Error at line 3: 'X' is not a variable"},
        {"FUNCTION F(n);\nBEGIN\n  Result := 0;\n  IF n = 0 THEN Result := 1 / n;\n"
         "  IF n > 0 THEN Result := F(n - 1);\nEND;\nR := F(1);",
         {},
         "Error at line 7: Error at line 5: Error at line 4: Floating point division by zero"},
        // An operation fails when the reader already stands on the token after its operands.
        {"IF 1 = 1 THEN\n  R := 1 / 0\nELSE\n  R := 2;",
         {},
         "Error at line 3: Floating point division by zero"},
    });
}

// A module name serves as a qualifier, as in Common.IsNull, but cannot be assigned to. A failed
// operation is reported with its upper-case name after the line, whereas the message from Msg
// arrives without any prefix.
TEST(Interpreter, NamesAndModules) {
    // An index is converted to an integer and checked against the bounds, so 3 fails for Arr(3)
    // and 'x' fails in the conversion. A bag can be written in the index form and read in the call
    // form: b[3] and b(3) meet in one entry.
    runTable({
        {"USES Nope; R := 1;", {}, "Error at line 1: Module 'NOPE' is not registered"},
        {"USES Common R := 1;", {}, "Error at line 1: ';' expected, but 'R' found"},
        {"USES Common, Test; R := Common.IsNull(Null);", true},
        {"USES Common; true := 1;", {}, "Error at line 1: 'TRUE' is not a variable"},
        {"USES Common; Common := 1;", {}, "Error at line 1: Undeclared identifier: 'COMMON'"},
        {"USES Test; CA[0] := 5; R := CA[0] + CA[2];", 8}, // an element of a constant array may change
        {"USES Test; VAR a = Arr(3); a[1] := 'x'; R := a[1];", QStringLiteral("x")},
        {"USES Test; VAR a = Arr(3); R := a[3];",
         {},
         "Error at line 1: Variant or safe array index out of bounds"},
        {"USES Test; VAR a = Arr(3); a[3] := 1;",
         {},
         "Error at line 1: Variant or safe array index out of bounds"},
        {"USES Test; VAR a = Arr(3); a['x'] := 1;",
         {},
         "Error at line 1: Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"VAR x = 1; x[0] := 2;", {}, "Error at line 1: Variant is not an array"},
        {"R := 0; Nope[1] := 2;", {}, "Error at line 1: Undeclared identifier: 'NOPE'"},
        {"USES Test; VAR a = Arr(2), i = 0; a[i] := i; i := 1; a[i] := a[0] + 5; R := a[1];", 5},
        {"USES Test; VAR a = Arr(2); a[Fail('i')] := Log(3);", {}, "Error at line 1: 'FAIL': i"},
        {"USES Common; R := StrToInt64('x');",
         {},
         "Error at line 1: 'STRTOINT64': 'x' is not a valid integer value"},
        {"USES Common; R := IsNull(1, 2);",
         {},
         "Error at line 1: 'ISNULL': Wrong number of parameters passed"},
        {"USES Test; Msg('for the user');", {}, "for the user"},
        {"USES Test; VAR b = Bag(); b[3] := 'v'; b.Name := 'n'; R := b(3) + b.Name;", QStringLiteral("vn")},
        {"USES Test; VAR b = Bag(); R := b.Missing;",
         {},
         "Error at line 1: Undeclared identifier: 'MISSING'"},
        {"USES Test; VAR d = Disp(); d.Value := 4; R := d.Twice(d.Value);", 8},
        {"USES Test; VAR d = Disp(); d.Other := 4;", {}, "Error at line 1: Undeclared identifier: 'OTHER'"},
        {"VAR x = 1; R := x.Name;",
         {},
         "Error at line 1: Could not convert variant of type (Integer) into type (Unknown)"},
    });
}

// Every run of a statement finds its names where they are at that moment, however often it ran
// before and from whatever scope.
TEST(Interpreter, NamesResolveToWhatIsDeclaredWhenTheStatementRuns) {
    // A block gets a fresh scope per pass, so x reads 1 and then 5, 6 and 7: 15, 16, 17. The
    // recursion giving 246 unwinds as 0, 2, 24, 246, with each level using its own t after the
    // inner call returns. Outer(1) has b = 2 and gives 123, Outer(2) has b = 3 and gives 233.
    // After the failed F(3), G(3) * 10 is 60 and G(4) adds 10.
    runTable({
        // Before the VAR of a body the outer name is read, after it the local one.
        {"VAR x = 1; PROCEDURE P; BEGIN R := R * 10 + x; VAR x = 7; R := R * 10 + x; END; R := 0; P; P;",
         1717},
        {"VAR i, x = 1; R := 0; FOR i := 1 TO 3 DO BEGIN R := R * 10 + x; VAR x = i + 4; R := R * 10 + x; "
         "END;",
         151617},
        // A local shadows a module operation of the same name only where it is declared.
        {"USES Test; VAR i, s = ''; FOR i := 1 TO 2 DO BEGIN s := s + Log('n'); VAR Log = 'x'; s := s + Log; "
         "END; "
         "R := s;",
         QStringLiteral("nxnx")},
        {"USES Test; PROCEDURE Outer(Log); BEGIN PROCEDURE Inner; BEGIN R := R + Log; END; Inner; END; "
         "PROCEDURE Top; BEGIN R := R + Log('t'); END; R := ''; Top; Outer('p'); Top; Outer('q');",
         QStringLiteral("tptq")},
        // A name declared in the scope a procedure was declared in is seen by its next call.
        {"VAR x = 1; PROCEDURE Outer; BEGIN FUNCTION Get(b); BEGIN Result := x; END; R := Get(0) * 10; "
         "VAR x = 5; R := R + Get(0); END; Outer;",
         15},
        // Each level of a recursion has its own parameters and locals, before and after the inner call.
        {"FUNCTION F(n); BEGIN VAR t = n * 2; IF n > 0 THEN Result := t + F(n - 1) ELSE Result := t; END; "
         "R := F(3);",
         12},
        {"FUNCTION F(n); BEGIN VAR t = n * 2; IF n > 0 THEN Result := F(n - 1) * 10 + t ELSE Result := t; "
         "END; "
         "R := F(3);",
         246},
        {"FUNCTION F(n); BEGIN IF n > 0 THEN Result := F(n - 1) * 10 + n ELSE Result := 0; END; "
         "R := F(3) * 10000 + F(2);",
         1230012},
        // The same local name in the caller and the callee.
        {"FUNCTION G(x); BEGIN VAR y = x + 1; Result := y; END; "
         "FUNCTION F(x); BEGIN VAR y = x * 10; Result := G(y) + y; END; R := F(2);",
         41},
        // A procedure declared again in an inner block is called there; outside it the first one.
        {"VAR i; R := ''; PROCEDURE P; BEGIN R := R + 'a'; END; "
         "FOR i := 1 TO 2 DO BEGIN P; PROCEDURE P; BEGIN R := R + 'b'; END; P; END; P;",
         QStringLiteral("ababa")},
        // A nested procedure reaches the parameters and locals of the call it was declared in.
        {"PROCEDURE Outer(a); BEGIN VAR b = a + 1; FUNCTION Inner(c); BEGIN Result := a * 100 + b * 10 + c; "
         "END; "
         "R := R * 1000 + Inner(3); END; R := 0; Outer(1); Outer(2);",
         123233},
        // A call that failed leaves nothing behind for the next ones.
        {"FUNCTION F(n); BEGIN IF n = 0 THEN Result := 1 / n ELSE Result := F(n - 1) + n; END; "
         "FUNCTION G(n); BEGIN IF n = 0 THEN Result := 0 ELSE Result := G(n - 1) + n; END; "
         "R := 0; TRY R := F(3); EXCEPT R := G(3) * 10; END; R := R + G(4);",
         70},
    });
}

TEST(Interpreter, APreparedScriptSeesTheNamesTheHostChangedBetweenRuns) {
    ScriptHost host;
    TMacro macro(host.Env);
    // The text is set once and the runs below share it, so X must be looked up afresh in each run,
    // also after one that failed.
    macro.Set_MacroText("VAR i; FOR i := 1 TO 2 DO R := X;");
    EXPECT_THROW(macro.Execute(host.Vars), EMacroError);
    host.Vars->AddIdent("X", 5, ikConst, {});
    macro.Execute(host.Vars);
    EXPECT_EQ(host.R(), Variant(5));
    host.Vars->RemoveIdent("X");
    // Pad goes in ahead of X, and X comes back as a variable instead of a constant, so nothing
    // remembered about the name from the previous run still holds.
    host.Vars->AddIdent("Pad", 0, ikVar, {});
    host.Vars->AddIdent("X", 6, ikVar, {});
    macro.Execute(host.Vars);
    EXPECT_EQ(host.R(), Variant(6));
    host.Vars->RemoveIdent("X");
    try {
        macro.Execute(host.Vars);
        ADD_FAILURE() << "no error";
    } catch (const EMacroError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error at line 1: Undeclared identifier: 'X'"));
    }
}

// The right operand is an operation that moves the left operand's variable while it runs: the
// left value is the one read before.
TEST(Interpreter, AnOperandKeepsItsValueWhenTheNextOneMovesItsVariable) {
    ScriptHost host;
    // The operation below is stored in this list, so it captures a plain pointer: a shared one
    // would make the list own itself and never be freed.
    IIdentList* vars = host.Vars.get();
    vars->AddIdent("X", 1, ikVar, {});
    int grown = 0;
    vars->AddIdent("Grow", {}, ikOper, [vars, &grown](IEnvirons*, TVarParams) {
        // A batch of new names disturbs the list while the left operand is waiting; grown keeps
        // the names distinct from call to call.
        for (int i = 0; i < 20; ++i)
            vars->AddIdent(QStringLiteral("G%1_%2").arg(grown).arg(i), 0, ikVar, {});
        ++grown;
        vars->SetVariable("X", {}, 100);
        return Variant(10);
    });
    // X was read as 1 before Grow set it to 100, so the sum is 1 + 10.
    EXPECT_EQ(host.Run("R := X + Grow;"), Variant(11));
    // X enters as 100 from the previous run: 100 - 10 is 90, then a fresh read of X adds 100.
    EXPECT_EQ(host.Run("R := X - Grow; R := R + X;"), Variant(190));
    EXPECT_EQ(host.Run("IF X < Grow THEN R := 1 ELSE R := 2;"), Variant(2));
}

TEST(Interpreter, ACallerVariableAddedWhileALoopRunsHidesTheModuleNameFromThenOn) {
    ScriptHost host;
    IIdentList* vars = host.Vars.get();
    vars->AddIdent("Shadow", {}, ikOper, [vars](IEnvirons*, TVarParams) {
        vars->AddIdent("Next", 7, ikVar, {});
        return Variant();
    });
    // The first pass takes 1 from the module, then the new variable answers 7 twice: 1, 17, 177.
    EXPECT_EQ(host.Run("USES Test; VAR i; R := 0; FOR i := 1 TO 3 DO BEGIN R := R * 10 + Next; "
                       "IF i = 1 THEN Shadow; END;"),
              Variant(177));
    // With the variable gone the module answers again, and 2 shows that its counter did not move
    // during the last two passes.
    vars->RemoveIdent("Next");
    EXPECT_EQ(host.Run("USES Test; R := Next;"), Variant(2));
}

TEST(Interpreter, CallerVariablesOfAHostListAreAskedOnEveryRead) {
    ScriptHost host;
    // The bag serves as the caller's list: it declares no names in advance and takes the
    // assignments to R and Next as new entries.
    const auto bag = std::make_shared<nux::test::TBagObject>();
    TMacro macro(host.Env);
    macro.Set_MacroText(
        "USES Test; VAR i; R := 0; FOR i := 1 TO 2 DO BEGIN R := R * 1000 + Next; Next := 100; END;");
    macro.Execute(bag);
    bool found = false;
    // In the first pass the bag has no Next, so the module gives 1. The assignment then puts 100
    // into the bag, and the second pass reads it there: 1 * 1000 + 100.
    EXPECT_EQ(bag->GetVariable("R", {}, found), Variant(1100));
}

TEST(Interpreter, AnArgumentIsReleasedWhenTheCallEnds) {
    ScriptHost host;
    // Weak, so that watching the bag does not keep it alive.
    std::weak_ptr<IVarList> made;
    host.Vars->AddIdent("Make", {}, ikOper, [&made](IEnvirons*, TVarParams) {
        auto bag = std::make_shared<nux::test::TBagObject>();
        made = bag;
        return Variant(std::move(bag));
    });
    host.Vars->AddIdent("Alive", {}, ikOper,
                        [&made](IEnvirons*, TVarParams) { return Variant(!made.expired()); });
    // Inside F the parameter still holds the bag and Alive gives True. When the right operand
    // runs, the call has ended and the bag must already be gone, before the statement itself is
    // finished.
    EXPECT_EQ(host.Run("FUNCTION F(o); BEGIN Result := Alive; END; R := F(Make) AND NOT Alive;"),
              Variant(true));
}

TEST(Interpreter, ALoopSeesTheNamesAnOperationMovesWhileItRuns) {
    ScriptHost host;
    IIdentList* vars = host.Vars.get(); // the list holds the operation
    vars->AddIdent("X", 1, ikVar, {});
    // Files X again after a new name, with a value ten higher.
    int moves = 0;
    // X is added again behind a fresh Z name, so a reference to its old entry would no longer lead
    // to it. The value is taken out first because the removal drops the entry.
    vars->AddIdent("Shuffle", {}, ikOper, [vars, &moves](IEnvirons*, TVarParams) {
        bool found = false;
        const Variant x = vars->GetVariable("X", {}, found);
        vars->RemoveIdent("X");
        vars->AddIdent(QStringLiteral("Z%1").arg(++moves), x, ikVar, {});
        vars->AddIdent("X", x + Variant(10), ikVar, {});
        return Variant();
    });
    // The passes read X as 1, 11 and 21, because Shuffle adds 10 after the assignment has written
    // X back unchanged: R goes 1, 111, 11121.
    EXPECT_EQ(host.Run("VAR i; R := 0; FOR i := 1 TO 3 DO BEGIN R := R * 100 + X; X := X + 0; Shuffle; END;"),
              Variant(11121));
    // The control variable itself moves: every value goes to where it is now.
    EXPECT_EQ(host.Run("R := 0; FOR X := 1 TO 3 DO BEGIN R := R * 10 + X; Shuffle; END;"), Variant(123));
    // The loop's third value was 3 and the Shuffle after it made that 13; the end of the loop does
    // not write the variable again.
    EXPECT_EQ(host.Run("R := X;"), Variant(13));
}

TEST(Interpreter, ErrorsBeforeASyntaxErrorAreEvaluatedAsTheReaderWould) {
    ScriptHost host;
    // The arguments of a designator are evaluated while it is parsed; the call itself is not made.
    EXPECT_EQ(host.Error("USES Test; Log(Log('inner')) + 1;"),
              QStringLiteral("Error at line 1: ';' expected, but '+' found"));
    // A single entry, from the argument: had the outer Log run too, inner would stand here twice.
    EXPECT_EQ(host.Log, QStringList{QStringLiteral("inner")});
}

TEST(Interpreter, AnElementAssignmentEvaluatesTheIndexThenTheValue) {
    ScriptHost host;
    // Log gives back its argument, so the index is 1 and the value 2, and the log shows the order
    // in which they were evaluated.
    EXPECT_EQ(host.Run("USES Test; VAR a = Arr(2); a[Log(1)] := Log(2); R := a[1];"), Variant(2));
    EXPECT_EQ(host.Log, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST(Interpreter, CallerVariablesComeBeforeModulesAndTheLastModuleFirst) {
    ScriptHost host;
    host.Env->RegisterModule(QStringLiteral("A"), std::vector<TIdent>{Constant(QStringLiteral("X"), 1)});
    host.Env->RegisterModule(QStringLiteral("B"), std::vector<TIdent>{Constant(QStringLiteral("X"), 2)});
    // The later module wins. A qualifier gets past that order: B.X * 10 + A.X is 21 although A
    // comes last there.
    EXPECT_EQ(host.Run("USES A, B; R := X;"), Variant(2));
    EXPECT_EQ(host.Run("USES B, A; R := X;"), Variant(1));
    EXPECT_EQ(host.Run("USES B, A; R := B.X * 10 + A.X;"), Variant(21));
    host.Vars->AddIdent(QStringLiteral("IsNull"), 5, ikVar, {});
    EXPECT_EQ(host.Run("USES Common; R := ISNULL;"), Variant(5));
}

// Handlers are not exclusive: Fail raises an EConvertError, which runs both the handler for that
// class and the one for Exception, giving 'ce'. An exception that matches no handler still ends at
// the TRY statement, and the script goes on. Class names ignore case, and a base class catches its
// descendants, as EMathError does for a division by zero.
TEST(Interpreter, ExceptionHandling) {
    // A finally part runs after normal completion, EXIT and errors alike. After EXIT it turns 1
    // into 11, yet the assignment of 100 is still skipped; after an error it runs before the outer
    // handler, giving 'fe'.
    runTable({
        {"USES Test; R := ''; TRY Fail('bad'); EXCEPT ON EConvertError DO R := R + 'c'; ON Exception DO R := "
         "R + 'e'; "
         "ON EZeroDivide DO R := R + 'z'; END;",
         QStringLiteral("ce")},
        {"TRY R := 1 / 0; EXCEPT ON EConvertError DO R := 'c'; END; R := R + 'after';",
         QStringLiteral("after")},
        {"TRY R := 1 / 0; EXCEPT ON emathError DO R := 'math'; END;", QStringLiteral("math")},
        {"TRY R := 1 / 0; EXCEPT R := 'any'; END;", QStringLiteral("any")},
        {"USES Test; TRY RAISE Exc('EConvertError', 'm'); EXCEPT ON EConvertError DO R := 'caught'; END;",
         QStringLiteral("caught")},
        {"USES Test; RAISE Exc('EZeroDivide', 'own text');", {}, "Error at line 1: own text"},
        {"RAISE 5;", {}, "Error at line 1: Exception object expected"},
        {"USES Test; RAISE Bag();", {}, "Error at line 1: Exception object expected"},
        {"RAISE;", {}, "Error at line 1: Raise is only allowed in exception handling block"},
        {"TRY R := 1; END;", {}, "Error at line 1: 'except' expected, but 'END' found"},
        {"USES Test; TRY Fail('x'); EXCEPT ON E: Exception DO R := 1; END;",
         {},
         "Error at line 1: 'do' expected, but ':' found"},
        {"TRY R := 1; EXCEPT R := 2; END; R := R + 10;", 11},
        {"TRY R := 1; FINALLY R := R + 1; END;", 2},
        {"R := 1; TRY EXIT; EXCEPT R := 5; END; R := 9;", 1}, // EXIT is not caught
        {"TRY R := 1; EXIT; FINALLY R := R + 10; END; R := 100;", 11},
        {"TRY TRY R := 1 / 0; FINALLY R := 'f'; END; EXCEPT R := R + 'e'; END;", QStringLiteral("fe")},
        // A bare RAISE only marks the handler: the exception is raised again when the handler ends.
        {"TRY R := 1 / 0; EXCEPT TRY RAISE; EXCEPT R := 'inner'; END; END;",
         {},
         "Error at line 1: Floating point division by zero"},
        // Re-raised from a handler: reported at the line of the first raise.
        {"TRY\n  R := 1;\n  R := 1 / 0;\nEXCEPT\n  R := 2;\n  RAISE;\nEND;",
         {},
         "Error at line 3: Floating point division by zero"},
        // Through a finally part: reported at the END that closes it.
        {"TRY\n  R := 1 / 0;\nFINALLY\n  R := 5;\nEND;",
         {},
         "Error at line 5: Floating point division by zero"},
    });
}

TEST(Interpreter, FinallyRunsUnderAPendingBreakOrContinue) {
    // The pending jump waits while FINALLY runs and takes effect afterwards. With BREAK at i = 2
    // the part runs twice, so R is 2 * 10 + 2 = 22. In the WHILE row it adds 1, 2 and 3, the last
    // under the pending BREAK, giving 6.
    runTable({
        {"VAR i; R := 0; FOR i := 1 TO 3 DO TRY IF i = 2 THEN BREAK; FINALLY R := R + 1; END; R := R * 10 + "
         "i;",
         22},
        {"VAR i; R := 0; FOR i := 1 TO 3 DO TRY CONTINUE; FINALLY R := R + 1; END; R := R * 10 + i;", 33},
        {"VAR i = 0; R := 0; WHILE i < 5 DO BEGIN i := i + 1; TRY IF i = 3 THEN BREAK; FINALLY R := R + i; "
         "END; END;",
         6},
    });
}

TEST(Interpreter, ALoopKeepsAPendingReraise) {
    ScriptHost host;
    EXPECT_EQ(host.Error("USES Test; VAR i;\nTRY\n  Fail('boom');\nEXCEPT\n  FOR i := 1 TO 3 DO RAISE;\n  R "
                         ":= 'lost';\nEND;"),
              QStringLiteral("Error at line 3: 'FAIL': boom"));
    EXPECT_EQ(host.R(), Variant());
    // This condition stays true, so the run can end only if the mark stops the loop.
    EXPECT_EQ(host.Error("USES Test; TRY Fail('again'); EXCEPT WHILE 1 = 1 DO RAISE; END;"),
              QStringLiteral("Error at line 1: 'FAIL': again"));
    EXPECT_EQ(host.Error("USES Test; TRY Fail('x'); EXCEPT REPEAT RAISE; UNTIL 1 = 2; END;"),
              QStringLiteral("Error at line 1: 'FAIL': x"));
}

TEST(Interpreter, ExecuteReturnsTheMainListScope) {
    ScriptHost host;
    TMacro macro(host.Env);
    macro.Set_MacroText("VAR a = 1, b; b := a + 1; BEGIN VAR hidden = 3; END;");
    const IVarListPtr scope = macro.Execute(nullptr);
    ASSERT_TRUE(scope);
    bool found = false;
    EXPECT_EQ(scope->GetVariable("b", {}, found), Variant(2));
    EXPECT_TRUE(found);
    // The value is ignored: found must turn false, because the name belonged to an inner block.
    scope->GetVariable("hidden", {}, found);
    EXPECT_FALSE(found);

    macro.Set_MacroText("R := 1;");
    // R belongs to the caller, so the script has no scope of its own to return and the result is
    // null, as for the empty text below.
    EXPECT_EQ(macro.Execute(host.Vars), nullptr); // nothing declared
    macro.Set_MacroText(QString());
    EXPECT_EQ(macro.Execute(host.Vars), nullptr);
}

TEST(Interpreter, APreparedScriptRunsAgain) {
    ScriptHost host;
    TMacro macro(host.Env);
    macro.Set_MacroText(
        "USES Test; VAR i; FUNCTION F(x); BEGIN Result := x + Next; END; FOR i := 1 TO 3 DO R := F(R);");
    // F reads R before the loop first assigns it, so it needs a number to start from.
    host.Vars->SetVariable("R", {}, 0);
    macro.Execute(host.Vars);
    EXPECT_EQ(host.R(), Variant(6));
    EXPECT_TRUE(macro.GetPrepared());
    macro.Execute(host.Vars);
    // The module's counter and R both carry over: the second run adds 4, 5 and 6 to the 6 already
    // there.
    EXPECT_EQ(host.R(), Variant(6 + 4 + 5 + 6));
}

TEST(Interpreter, ScopesAndProcedureContextsAreFreedAfterTheRun) {
    ScriptHost host;
    std::weak_ptr<IVarList> kept;
    {
        TMacro macro(host.Env);
        // F and P are declared in the scope they also use as their context, so scope and
        // procedures could keep one another alive in a ring of shared pointers.
        macro.Set_MacroText(
            "VAR v = 1; FUNCTION F(x); BEGIN Result := x + v; END; PROCEDURE P; BEGIN v := F(v); END; P;");
        const IVarListPtr scope = macro.Execute(nullptr);
        ASSERT_TRUE(scope);
        // Observes the scope without owning it; the macro and the strong reference both end with
        // this block.
        kept = scope;
        bool found = false;
        EXPECT_EQ(scope->GetVariable("V", {}, found), Variant(2));
    }
    EXPECT_TRUE(kept.expired());
}

TEST(Interpreter, RunawayRecursionRaisesStackOverflow) {
    ScriptHost host;
    try {
        // The recursion has no end condition, so the interpreter must turn it into an exception
        // that a caller can catch.
        host.Run("FUNCTION F(n); BEGIN Result := F(n + 1); END; R := F(0);");
        ADD_FAILURE() << "no error";
    } catch (const EStackOverflow& e) {
        // Only the start and the end are compared, since the line prefixes pile up with the depth
        // reached.
        EXPECT_TRUE(e.Message().startsWith("Error at line 1: Error at line 1: "));
        EXPECT_TRUE(e.Message().endsWith("Stack overflow"));
    }
}

TEST(Interpreter, ExecuteMacroRunsOnTheGlobalEnvironment) {
    const IIdentListPtr vars = CreateIdentList(nullptr, nullptr);
    // R has to be declared first: a script cannot create a variable in such a list by assigning to
    // an unknown name.
    vars->AddIdent("R", {}, ikVar, {});
    ExecuteMacro("R := 6 * 7;", vars);
    bool found = false;
    EXPECT_EQ(vars->GetVariable("R", {}, found), Variant(42));
}

} // namespace

namespace {

TEST(Interpreter, AProcedureRemovedWhileItRunsFinishesItsCall) {
    ScriptHost host;
    const IIdentListPtr vars = host.Vars;
    IIdentList* list = vars.get(); // the list holds the operation
    // Runs from inside P and takes away P, the other names and its own entry. The captured pointer
    // is read again after Clear, so the interpreter has to keep the running operation alive until
    // it returns. R is added back because the outer statement still has to store its result there.
    vars->AddIdent("Drop", {}, ikOper, [list](IEnvirons*, TVarParams) {
        list->RemoveIdent("P");
        list->Clear(); // the operation itself goes too
        list->AddIdent("R", {}, ikVar, {});
        return Variant();
    });
    const IMacroPtr body = CreateMacro(host.Env);
    // The body goes on after Drop: x and Result belong to the scope of the call, not to the
    // cleared list, so 21 * 2 still comes out.
    body->Set_MacroText("Drop; Result := x * 2;");
    const QString params[] = {"x"};
    vars->AddProc("P", vars, params, body, true);
    TMacro macro(host.Env);
    macro.Set_MacroText("R := P(21);");
    macro.Execute(vars);
    EXPECT_EQ(host.R(), Variant(42));
    EXPECT_EQ(host.Error("R := P(1);"), QStringLiteral("Error at line 1: Undeclared identifier: 'P'"));
}

TEST(Interpreter, AScriptFunctionRemovedDeepInItsRecursionFinishesEveryCall) {
    ScriptHost host;
    // Captured by reference because the scope that holds F is returned only after the script has
    // run; it must be set before DropF is called.
    IIdentList* declared = nullptr;
    host.Vars->AddIdent("DropF", {}, ikOper, [&declared](IEnvirons*, TVarParams) {
        declared->RemoveIdent("F");
        return Variant();
    });
    TMacro macro(host.Env);
    // This run only declares F. The recursion starts later, through GetVariable, and reaches DropF
    // at n = 0 with four calls of F open.
    macro.Set_MacroText("FUNCTION F(n); BEGIN IF n > 0 THEN Result := F(n - 1) + n "
                        "ELSE BEGIN DropF; Result := 100; END; END;");
    const IVarListPtr scope = macro.Execute(host.Vars);
    declared = dynamic_cast<IIdentList*>(scope.get());
    ASSERT_TRUE(declared);
    bool found = false;
    const Variant three[] = {3};
    // The removal happens at the bottom, and the calls above still finish: 100 + 1 + 2 + 3 = 106.
    EXPECT_EQ(scope->GetVariable("F", three, found), Variant(106));
    EXPECT_TRUE(found);
    // With F gone, the same request gives an empty value and a false found instead of an error.
    EXPECT_EQ(scope->GetVariable("F", three, found), Variant());
    EXPECT_FALSE(found);
}

TEST(Interpreter, ACallScopeKeptByItsBodyOutlivesTheCall) {
    ScriptHost host;
    // A body of the host's own keeps the scope of its call.
    class TKeepingMacro : public IMacro {
    public:
        IVarListPtr Execute(const IVarListPtr& Vars) override {
            // Sharing ownership of Vars lets the scope of the call outlast the call itself.
            Kept = Vars;
            return nullptr;
        }
        QString Get_MacroText() const override { return {}; }
        void Set_MacroText(const QString&) override {}
        IVarListPtr Kept;
    };
    const auto keeping = std::make_shared<TKeepingMacro>();
    {
        const IIdentListPtr context = CreateIdentList(nullptr, host.Env);
        context->AddIdent("Outer", "from the context", ikVar, {});
        const QString params[] = {"x"};
        context->AddProc("Keep", context, params, keeping, false);
        const Variant args[] = {1};
        bool found = false;
        // Reading the name with arguments makes the call; the value is of no interest, only the
        // scope that the body keeps.
        context->GetVariable("Keep", args, found);
    }
    ASSERT_TRUE(keeping->Kept);
    bool found = false;
    // The test's own reference to the context ended with the block, so the kept scope must hold it
    // for Outer to be found.
    EXPECT_EQ(keeping->Kept->GetVariable("Outer", {}, found), Variant("from the context"));
    EXPECT_EQ(keeping->Kept->GetVariable("x", {}, found), Variant(1));
    keeping->Kept.reset(); // the kept scope holds the context, which holds this body
}

} // namespace

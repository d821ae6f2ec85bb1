/*
 * Feeds deeply nested script text and deep script recursion to the interpreter and checks that
 * both end in EStackOverflow with a line number, while moderate depth still gives a value. Scripts
 * are built by repeating fragments and run through a ScriptHost; the outcome is read from the
 * error message, from R or from the host's log. Two of the tests run on a thread of a chosen stack
 * size, because the depth that fits depends on the stack.
 */
#include "ScriptHost.h"

#include "support/Raised.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

namespace {

using namespace nux;
using nux::test::MessageOf;
using nux::test::ScriptHost;
using plat::Variant;

QString repeated(const char* text, int count) {
    return QString::fromUtf8(text).repeated(count);
}

// Deeper than the 8 MiB main stack holds when every level recurses.
constexpr int Deep = 30000;

// Runs work on a new thread with a stack of the given size and waits for it.
void onThreadWithStack(size_t stackSize, const std::function<void()>& work) {
    // The ASSERT macros return from this helper only, so after a failed thread set-up the caller
    // carries on with its results unfilled.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes.
    // The work must catch its own exceptions, since one leaving a thread's start routine ends the
    // process.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // Passing the address of the caller's work is sound because the join below keeps this frame
    // alive until the thread ends. The const_cast only gets it through void*; the trampoline
    // restores the const.
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The texts nested past every budget, each on the third line of its script.
struct DeepText {
    const char* what;
    QString text;
};

// Openers and closers balance, so depth is the one thing wrong with a text: with 2 in place of
// Deep the first would be "R := ((1));". In "IF passed over" R is 0, so the outer condition is
// false and the nested part is skipped, not run; skipping must respect the budget too.
std::vector<DeepText> deepTexts() {
    return {
        {"brackets", "R := " + repeated("(", Deep) + "1" + repeated(")", Deep) + ";"},
        {"arguments", "R := Log" + repeated("(Log", Deep) + repeated(")", Deep) + ";"},
        {"BEGIN", repeated("BEGIN ", Deep) + "R := 1;" + repeated(" END", Deep) + ";"},
        {"TRY FINALLY", repeated("TRY ", Deep) + "R := 1;" + repeated(" FINALLY END", Deep) + ";"},
        {"WHILE", repeated("WHILE R = 0 DO ", Deep) + "R := 1;"},
        {"IF", repeated("IF R = 0 THEN ", Deep) + "R := 1;"},
        {"IF passed over", "IF R = 1 THEN " + repeated("IF R = 0 THEN ", Deep) + "R := 1;"},
        {"REPEAT", repeated("REPEAT ", Deep) + "R := 1;" + repeated(" UNTIL 1 = 1", Deep) + ";"},
        {"FOR", "VAR i; " + repeated("FOR i := 1 TO 1 DO ", Deep) + "R := 1;"},
        {"CASE", repeated("CASE 1 OF 1: ", Deep) + "R := 1;" + repeated(" END;", Deep)},
    };
}

TEST(ScriptNesting, ATextNestedTooDeepRaisesStackOverflowAtItsLine) {
    for (const DeepText& deep : deepTexts()) {
        SCOPED_TRACE(deep.what);
        ScriptHost host;
        EXPECT_EQ(MessageOf<EStackOverflow>([&] { host.Run("USES Test; R := 0;\n\n" + deep.text); }),
                  "Error at line 3: Stack overflow");
    }
}

TEST(ScriptNesting, TheScriptsOwnHandlerCatchesTheError) {
    ScriptHost host;
    EXPECT_EQ(
        host.Run("TRY R := " + repeated("(", Deep) + "1" + repeated(")", Deep) + "; EXCEPT R := 5; END;"),
        Variant(5));
    // An inner TRY raises before R := 1 is reached and an enclosing empty EXCEPT swallows the
    // error, so R keeps its 0.
    EXPECT_EQ(host.Run("R := 0; " + repeated("TRY ", Deep) + "R := 1;" + repeated(" EXCEPT END", Deep) + ";"),
              Variant(0));
}

TEST(ScriptNesting, ALongMemberChainRaisesStackOverflow) {
    ScriptHost host;
    // b.A is b itself; the FINALLY breaks the cycle again.
    EXPECT_EQ(MessageOf<EStackOverflow>([&] {
                  host.Run("USES Test; VAR b = Bag(); b.A := b;\nTRY R := b" + repeated(".A", Deep) +
                           "; FINALLY b.A := 0; END;");
              }),
              "Error at line 2: Stack overflow");
}

TEST(ScriptNesting, WhatTheReaderEvaluatedBeforeTheTooDeepPartRunsFirst) {
    ScriptHost host;
    EXPECT_EQ(MessageOf<EStackOverflow>([&] {
                  host.Run("USES Test; R := Log(Log(1)) + " + repeated("(", Deep) + "1" +
                           repeated(")", Deep) + ";");
              }),
              "Error at line 1: Stack overflow");
    // One entry, not two: the inner Log had run when the error came, while the outer call, which
    // would log 1 again, had not.
    EXPECT_EQ(host.Log, QStringList{"1"});
}

TEST(ScriptNesting, TextsWithinTheBudgetRun) {
    const int n = 400;
    ScriptHost host;
    // 400 ones inside the brackets and the innermost 1 add up to 401.
    EXPECT_EQ(host.Run("R := " + repeated("(1 + ", n) + "1" + repeated(")", n) + ";"), Variant(n + 1));
    EXPECT_EQ(host.Run(repeated("BEGIN IF 1 = 1 THEN ", n) + "R := 7;" + repeated(" END;", n)), Variant(7));
    // Each level adds one to R on the way in, before the next TRY opens, which gives 400.
    EXPECT_EQ(host.Run("R := 0; " + repeated("TRY R := R + 1; ", n) + repeated(" FINALLY END", n) + ";"),
              Variant(n));
}

TEST(ScriptNesting, LongRunsOfOperationsAndElseIfLaddersNeedNoNesting) {
    ScriptHost host;
    const QString uses = "USES Common; ";
    QString sum = "R := 1";
    QString terms = "R := 0";
    for (int i = 1; i < Deep; ++i) {
        sum += " + 1";
        // Odd i subtracts 6 and even i adds 6. From 1 to 29999 there is one more odd number than
        // even, which leaves -6, a floating-point value because of the division.
        terms += i % 2 ? " - 2 * 3" : " + 12 / 2";
    }
    EXPECT_EQ(host.Run(sum + ";"), Variant(Deep));
    EXPECT_EQ(host.Run(terms + ";"), Variant(-6.0));
    EXPECT_EQ(host.Run(uses + "R := 1 = 1" + repeated(" = true", Deep) + ";"), Variant(true));
    // NOT works on bits here: NOT 0 is -1 and NOT -1 is 0. An odd count, 30001, therefore ends at
    // -1.
    EXPECT_EQ(host.Run("R := " + repeated("NOT ", Deep + 1) + "0;"), Variant(-1));

    // ELSE IF ladders, run and passed over, with the rung taken near the end.
    QString ladder;
    for (int i = 0; i < Deep; ++i)
        ladder += QStringLiteral("IF k = %1 THEN R := %1 ELSE ").arg(i);
    ladder += "R := -1;";
    EXPECT_EQ(host.Run("VAR k = " + QString::number(Deep - 2) + "; " + ladder), Variant(Deep - 2));
    // R is 5, so the whole ladder is skipped and only the last statement runs, giving 6. Had the
    // skip ended early, a rung would have changed R.
    EXPECT_EQ(host.Run("VAR k = 3; R := 5; IF R = 0 THEN " + ladder + " R := R + 1;"), Variant(6));
    // A long run of comparisons is a condition.
    EXPECT_EQ(host.Run(uses + "R := 0; WHILE R < 3" + repeated(" = true", Deep) + " DO R := R + 1;"),
              Variant(3));
}

TEST(ScriptNesting, ASmallThreadStackRunsOutOfBudgetNotOfStack) {
    ScriptHost host;
    const QString within = "R := " + repeated("(", 999) + "2" + repeated(")", 999) + ";";
    const QStringList scripts = {
        within,
        "R := " + repeated("(", Deep) + "1" + repeated(")", Deep) + ";",
        repeated("TRY ", 999) + "R := 1;" + repeated(" FINALLY END", 999) + ";",
        "FUNCTION F(n); BEGIN IF n > 0 THEN Result := F(n - 1) + 1 ELSE Result := 0; END; R := F(399);",
    };
    TMacro prepared(host.Env);
    // The text is set here, but its first Execute happens on the small stack, so the later Execute
    // shows whether a failed attempt left anything behind.
    prepared.Set_MacroText(within);
    QStringList messages;
    onThreadWithStack(256 * 1024, [&] {
        for (const QString& script : scripts)
            messages << MessageOf<EStackOverflow>([&] { host.Run(script); });
        messages << MessageOf<EStackOverflow>([&] { prepared.Execute(host.Vars); });
    });
    // Also catches a thread that never started, which would leave the list empty and the loop
    // below with nothing to check.
    ASSERT_EQ(messages.size(), scripts.size() + 1);
    for (const QString& message : messages) {
        // Start and end are compared apart because a recursive script may put further "Error at
        // line" prefixes in between.
        EXPECT_TRUE(message.startsWith("Error at line 1: ")) << message.toStdString();
        EXPECT_TRUE(message.endsWith("Stack overflow")) << message.toStdString();
    }
    // What failed for want of stack was not kept: with stack enough the same script runs.
    prepared.Execute(host.Vars);
    EXPECT_EQ(host.R(), Variant(2));
}

TEST(ScriptNesting, RecursionGoesAsDeepAsTheStackHoldsThenRaisesStackOverflow) {
    ScriptHost host;
    const QString recursive =
        "FUNCTION F(n); BEGIN IF n > 0 THEN Result := F(n - 1) + 1 ELSE Result := 0; END;\nR := F(%1);";
    Variant deep;
    QString tooDeep;
    // A host's stack of 64 MiB holds well over 5,000 levels, with a sanitizer's frames too.
    onThreadWithStack(64 * 1024 * 1024, [&] { deep = host.Run(recursive.arg(5000)); });
    onThreadWithStack(1024 * 1024,
                      [&] { tooDeep = MessageOf<EStackOverflow>([&] { host.Run(recursive.arg(5000)); }); });
    EXPECT_EQ(deep, Variant(5000));
    EXPECT_TRUE(tooDeep.startsWith("Error at line 2: Error at line 1: ")) << tooDeep.left(80).toStdString();
    EXPECT_TRUE(tooDeep.endsWith("Stack overflow"));
    // The run is over and the same host runs on.
    EXPECT_EQ(host.Run(recursive.arg(10)), Variant(10));
}

} // namespace

/*
 * Checks a tag list: a macro computes a set of named tags, and reading a tag runs the macro if its
 * results are not up to date. The macro sees the variables of a context that the list is given and
 * may change them. The fixture uses this to count runs, with a macro that adds 1 to Runs in the
 * context each time. The tests then read tags, change the lines or the context and compare the
 * values and the count.
 */
#include "ScriptHost.h"

#include "script/TagList.h"

#include "data/NDataStoreForms.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::MessageOf;
using plat::Variant;

// Counts its reads: how often the macro ran.
struct TagListTest : testing::Test {
    // GlobEnvirons is shared by all the tests, so Common is registered just the first time. A and
    // B are declared without values, which the macro supplies: A = 10 + 1 = 11 and B = 22. The
    // comment in the second line must end with that line, or the assignments after it would be
    // lost.
    TagListTest() {
        if (!GlobEnvirons->GetModule("Common"))
            RegisterCommonModule(GlobEnvirons);
        context = CreateIdentList(nullptr, GlobEnvirons);
        context->AddIdent("Base", 10, ikVar, {});
        context->AddIdent("Runs", 0, ikVar, {});
        tags.Idents()->AddIdent("A", Variant(), ikVar, {});
        tags.Idents()->AddIdent("B", Variant(), ikVar, {});
        tags.SetContext(context);
        tags.SetMacro(
            {"VAR hidden = 1;", "Runs := Runs + 1; // counted", "A := Base + hidden;", "B := A * 2;"});
    }
    // Tells a tag that does not exist from one with an empty value, by returning a marker text for
    // the first.
    Variant read(const QString& name) {
        bool found = false;
        Variant v = tags.GetVariable(name, {}, found);
        return found ? v : Variant("(not found)");
    }
    // Reads the counter from the context and not through tags, so asking for it can't start a run.
    int runs() {
        bool found = false;
        return context->GetVariable("Runs", {}, found).AsInt32();
    }
    IIdentListPtr context;
    TTagList tags;
};

TEST_F(TagListTest, TheMacroRunsOnceUntilItsLinesOrItsContextChange) {
    EXPECT_EQ(read("A"), Variant(11));
    // The second read finds B, in any case, from the run that computed A.
    EXPECT_EQ(read("b"), Variant(22));
    EXPECT_EQ(runs(), 1);
    EXPECT_TRUE(tags.Prepared());
    QStringList lines = tags.Macro();
    // Line index 2 is the one that sets A, so A becomes 15 and B 30.
    lines[2] = "A := Base + 5;";
    tags.SetMacro(lines);
    EXPECT_FALSE(tags.Prepared());
    EXPECT_EQ(read("B"), Variant(30));
    EXPECT_EQ(runs(), 2);
    // Setting the same lines again computes the tags again.
    tags.SetMacro(tags.Macro());
    EXPECT_FALSE(tags.Prepared());
    EXPECT_EQ(read("B"), Variant(30));
    EXPECT_EQ(runs(), 3);
    const IIdentListPtr other = CreateIdentList(nullptr, GlobEnvirons);
    other->AddIdent("Base", 1, ikVar, {});
    other->AddIdent("Runs", 0, ikVar, {});
    // The edited macro is kept and the values come from the new context: 1 + 5 = 6. The fixture's
    // context is then switched as well, so that runs() reads the new counter, which started at 0.
    tags.SetContext(other);
    EXPECT_EQ(read("A"), Variant(6));
    context = other;
    EXPECT_EQ(runs(), 1);
}

TEST_F(TagListTest, ContextNamesShowOnlyWithPassContextAndMacroVariablesNever) {
    EXPECT_EQ(read("Base"), Variant("(not found)"));
    EXPECT_EQ(read("hidden"), Variant("(not found)"));
    tags.SetPassContext(true);
    EXPECT_EQ(read("Base"), Variant(10));
    // PassContext opens the context's names to readers, but a VAR declared inside the macro stays
    // private to it.
    EXPECT_EQ(read("hidden"), Variant("(not found)"));
    tags.SetPassContext(false);
    EXPECT_EQ(read("Base"), Variant("(not found)"));
    // The macro assigns A, yet a caller can't: SetVariable raises.
    EXPECT_EQ(MessageOf<ENucore>([&] { tags.SetVariable("A", {}, 1); }), STagListReadOnly.toString());
}

TEST_F(TagListTest, AMacroThatRaisesRunsAgainOnTheNextReadAndLeavesTheContextUnlinked) {
    context->SetVariable("Base", {}, "x");
    EXPECT_EQ(MessageOf([&] { read("A"); }),
              "Error at line 3: Could not convert variant of type (UnicodeString) into type (Double)");
    EXPECT_FALSE(tags.Prepared());
    // The scope is no longer chained to the context, though the run failed.
    EXPECT_EQ(tags.Idents()->GetPrevVars(), nullptr);
    context->SetVariable("Base", {}, 1);
    EXPECT_EQ(read("A"), Variant(2));
    EXPECT_EQ(runs(), 2);
}

TEST_F(TagListTest, TheFormResourceKeepsTheTagNamesOnlyWhenThereAreSome) {
    TNPropertyWriter writer;
    tags.DefineProperties(writer);
    ASSERT_EQ(writer.Properties.size(), 1u);
    EXPECT_EQ(writer.Properties[0].first, "Idents");
    TTagList copy;
    TNPropertyReader reader(writer.Properties);
    copy.DefineProperties(reader);
    ASSERT_EQ(copy.Idents()->GetCount(), 2);
    EXPECT_EQ(copy.Idents()->GetName(0), "A");
    EXPECT_EQ(copy.Idents()->GetName(1), "B");
    // Two names are stored as three values, the first of them the count 2. The values computed for
    // the tags are not stored.
    const auto& values = writer.Properties[0].second.at(0).Values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].second, Variant(2));

    TTagList empty;
    TNPropertyWriter none;
    empty.DefineProperties(none);
    EXPECT_TRUE(none.Properties.empty());
}

} // namespace

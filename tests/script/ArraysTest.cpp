/*
 * Checks how script arrays convert indexes, guard element access and convert stored values.
 * Reading and writing take the index list in the same form and must fail with the same messages,
 * so one table of bad accesses serves both.
 */
#include "script/arrays.h"

#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::MessageOf;
using plat::Variant;

TEST(ScriptArrays, IndexesComeFromAnyValue) {
    // Halves go to the even neighbour: 2.5 gives 2, but 3.5 gives 4. Text is converted as a
    // number.
    const Variant values[] = {1, 2.5, "7", 3.5};
    EXPECT_EQ(VarArrayToInt(values), (TIntegerArray{1, 2, 7, 4}));
    EXPECT_TRUE(VarArrayToInt({}).empty());
}

TEST(ScriptArrays, ElementAccessChecksTheArrayTheIndexCountAndEveryBound) {
    // The first index runs from 1 to 2 and the second from 0 to 1, so {2, 1} is the last element.
    Variant grid = plat::VarArrayCreate({{1, 2}, {0, 1}}, plat::varVariant);
    nux::VarArrayPut(grid, "x", std::vector<qint32>{2, 1});
    EXPECT_EQ(nux::VarArrayGet(grid, std::vector<qint32>{2, 1}), Variant("x"));
    EXPECT_TRUE(nux::VarArrayGet(grid, std::vector<qint32>{1, 0}).IsEmpty());

    const struct {
        Variant array;
        std::vector<qint32> indexes;
        QStringView message;
    } bad[] = {
        {Variant(5), {0}, SVariableNotArray},   {Variant::Null(), {}, SVariableNotArray},
        {grid, {1}, SArrayBoundsViolation},     {grid, {1, 0, 0}, SArrayBoundsViolation},
        {grid, {0, 0}, SArrayBoundsViolation},  {grid, {3, 0}, SArrayBoundsViolation},
        {grid, {1, -1}, SArrayBoundsViolation}, {grid, {1, 2}, SArrayBoundsViolation},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(testing::PrintToString(c.indexes));
        EXPECT_EQ(MessageOf<EArray>([&] { nux::VarArrayGet(c.array, c.indexes); }), c.message.toString());
        // Writing needs a variant that can be changed, and the table is const.
        Variant target = c.array;
        EXPECT_EQ(MessageOf<EArray>([&] { nux::VarArrayPut(target, 1, c.indexes); }), c.message.toString());
    }
}

TEST(ScriptArrays, AnElementOfATypedArrayTakesTheElementType) {
    Variant texts = plat::VarArrayCreate({{0, 1}}, plat::varOleStr);
    // The number 12 is stored as text because the array holds strings; below, "41" becomes a
    // number.
    nux::VarArrayPut(texts, 12, std::vector<qint32>{1});
    const Variant text = nux::VarArrayGet(texts, std::vector<qint32>{1});
    EXPECT_EQ(text.Kind(), plat::VariantKind::String);
    EXPECT_EQ(text, Variant("12"));
    Variant numbers = plat::VarArrayCreate({{0, 0}}, plat::varInteger);
    nux::VarArrayPut(numbers, "41", std::vector<qint32>{0});
    EXPECT_EQ(nux::VarArrayGet(numbers, std::vector<qint32>{0}), Variant(41));
}

} // namespace

// The column short-hand: a new column at the end, or the field's column moved there and renamed.
#include "controls/DBColumnUtils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;

// Adds three columns to a grid, then adds the first one again under the same field name in another
// case, and checks what is reset, moved or kept.
TEST(DBColumnUtils, AddColumnAppendsOrMovesTheFieldsColumnToTheEnd) {
    TNDBGrid grid;
    TNColumn* id = AddColumn(&grid, "ID", plat::fvtNon, "Код");
    TNColumn* summa = AddColumn(&grid, "SUMMA", plat::fvtStaticText, "Сумма");
    TNColumn* name = AddColumn(&grid, "NAME", plat::fvtCount, "Имя");
    ASSERT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(name->Index(), 2);
    EXPECT_EQ(summa->FieldName(), "SUMMA");
    EXPECT_EQ(summa->Width(), 110);
    EXPECT_EQ(summa->DefWidth(), 110);
    EXPECT_TRUE(summa->IsSticked());
    EXPECT_EQ(summa->Footer().ValueType, plat::fvtStaticText);
    EXPECT_EQ(summa->Footer().Value, "0");
    EXPECT_EQ(name->Footer().Value, "") << "only a static text gets the value";
    EXPECT_EQ(summa->Title().Caption, QStringLiteral("Сумма"));
    EXPECT_TRUE(summa->ToolTips());

    // A width other than 110 is set first, so the check below shows that the second call resets
    // it.
    id->SetWidth(40);
    // The lookup ignores case: "id" finds the column made for "ID", so the count stays 3 and the
    // column takes the new spelling as its field name.
    TNColumn* again = AddColumn(&grid, "id", plat::fvtSum, "Номер");
    EXPECT_EQ(again, id);
    EXPECT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(id->Index(), 2) << "moved to the end";
    EXPECT_EQ(summa->Index(), 0);
    EXPECT_EQ(id->DefIndex(), 0) << "the state is recorded before the move";
    EXPECT_EQ(id->Width(), 110);
    EXPECT_EQ(id->Footer().ValueType, plat::fvtSum);
    EXPECT_EQ(id->Title().Caption, QStringLiteral("Номер"));
    EXPECT_EQ(id->FieldName(), "id");
}

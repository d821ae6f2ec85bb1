// The change log on its own: how changes fold, what a delivery takes, and its own checks.

#include "data/NDataStoreChangeLog.h"

#include "core/NError.h"
#include "platform/Exceptions.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace nux {
namespace {

// One Record call to replay; crkClear concerns no single row and is paired with -1.
struct TStep {
    TNChangeRowKind Kind;
    qint32 RowID;
};

// Picks the letter by using Kind as an index, so the enumerators must keep the order insert,
// update, delete, clear from 0. Each entry ends in a space, and an empty delivery gives "".
std::string Describe(const TNChangeData& data) {
    std::string text;
    for (const TNChangeRow& change : data)
        text += "IUDC"[change.Kind] + std::to_string(change.RowID) + " ";
    return text;
}

TNRow NoRow(const TNBinaryRow&) {
    return {};
}

TEST(ChangeLog, FoldsChangesOfOneRow) {
    // An insert absorbs later updates and is cancelled by a delete, while a delete replaces an
    // earlier update. A clear drops what came before it, so I1 vanishes in the sixth case. A
    // delete followed by an insert of the same row stays as two entries, in that order.
    const struct {
        std::vector<TStep> Steps;
        std::string Delivered;
    } cases[] = {
        {{{crkInsert, 1}, {crkUpdate, 1}}, "I1 "},
        {{{crkUpdate, 1}, {crkUpdate, 1}}, "U1 "},
        {{{crkInsert, 1}, {crkDelete, 1}}, ""},
        {{{crkUpdate, 1}, {crkDelete, 1}}, "D1 "},
        {{{crkInsert, 1}, {crkInsert, 2}, {crkDelete, 1}, {crkUpdate, 2}}, "I2 "},
        {{{crkInsert, 1}, {crkClear, -1}, {crkInsert, 2}}, "C-1 I2 "},
        {{{crkDelete, 1}, {crkInsert, 1}}, "D1 I1 "},
    };
    for (const auto& c : cases) {
        TNChangeLog log;
        for (const TStep& step : c.Steps)
            log.Record(step.Kind, step.RowID);
        const TNChangeData data = log.Take(true, 0, NoRow);
        EXPECT_EQ(Describe(data), c.Delivered);
        // Taking the changes also empties the log, so nothing is delivered twice.
        EXPECT_EQ(log.LiveCount(), 0);
    }
}

TEST(ChangeLog, RefusesChangesAfterADelete) {
    TNChangeLog log;
    log.Record(crkUpdate, 4);
    log.Record(crkDelete, 4);
    EXPECT_EQ(test::MessageOf<ENError>([&] { log.Record(crkUpdate, 4); }),
              QStringLiteral("Update after delete row not allowed"));
    EXPECT_EQ(test::MessageOf<ENError>([&] { log.Record(crkDelete, 4); }),
              QStringLiteral("Delete after delete row not allowed"));
    // The two refused calls left the log as it was: the update folded into the delete, and that
    // single entry is still delivered.
    EXPECT_EQ(Describe(log.Take(true, 0, NoRow)), "D4 ");
}

TEST(ChangeLog, DeliversTheValuesOfDeletedRowsOfTheStoresWidth) {
    TNBinaryRowBuilder builder;
    builder.AddLong(false, 7);
    builder.AddStr(u"seven");
    const TNBinaryRow deleted = builder.Build();
    // Returns the cell count as text, so "2" in a delivered row proves that the converter ran on
    // the two-cell binary row.
    const auto toRow = [](const TNBinaryRow& row) {
        return TNRow{TNRowItem(QString::number(row.CellCount()))};
    };
    TNChangeLog log;
    log.Record(crkDelete, 7, deleted);
    // A row passed along with the delete is delivered as it stands, in place of a converted one.
    log.Record(crkDelete, 8, deleted, TNRow{TNRowItem(QStringLiteral("given"))});
    TNChangeData data = log.Take(true, 2, toRow);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(NRowToStrArray(data[0].Row), QStringList{QStringLiteral("2")});
    EXPECT_EQ(NRowToStrArray(data[1].Row), QStringList{QStringLiteral("given")});

    // A store that changed its fields since gets no values it could misread.
    log.Record(crkDelete, 9, deleted);
    // The width is now 3 against two cells: the delete itself is still delivered, only without
    // values.
    data = log.Take(true, 3, toRow);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_TRUE(data[0].Row.empty());
}

TEST(ChangeLog, ChecksItselfAgainstTheRowsHeld) {
    // Row 3 is absent because its insert and delete cancel out below.
    std::set<qint32> rows = {1, 2};
    const auto holds = [&rows](qint32 rowID) { return rows.contains(rowID); };
    TNChangeLog log;
    log.Record(crkInsert, 1);
    log.Record(crkInsert, 2);
    log.Record(crkInsert, 3);
    log.Record(crkDelete, 3);
    log.Record(crkUpdate, 2); // builds the row-id lookup, which the check compares too
    EXPECT_NO_THROW(log.CheckInvariants(holds));

    // The log still holds an insert for row 2, which the set no longer has.
    rows.erase(2);
    EXPECT_TRUE(test::MessageOf<plat::EAssertionFailed>([&] {
                    log.CheckInvariants(holds);
                }).contains(QStringLiteral("an entry contradicts the rows")));
    // Cancels the pending insert of row 2, leaving only row 1, which is held.
    log.Record(crkDelete, 2);
    EXPECT_NO_THROW(log.CheckInvariants(holds));
}

} // namespace
} // namespace nux

// Data cursors over a store, with and without a grid's selection, and the field-demand updater.
#include "data/NDataIntf.h"
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

// Plays the part of a grid's selection. The bookmarks come back in the order they were pushed, and
// an empty list means that nothing is selected.
struct FakeSelection : INSelectedBookmarks {
    int SelectedCount() const override { return int(bookmarks.size()); }
    TBookmark SelectedBookmark(int Index) const override { return bookmarks.at(size_t(Index)); }
    std::vector<TBookmark> bookmarks;
};

// Plays the part of a grid's columns. A column's field pointer may be null, as for a plain column
// known by its name alone, and the fields it points to belong to the test.
struct FakeColumns : INGridColumns {
    struct Column {
        QString name;
        bool visible;
        plat::TField* field;
    };
    int ColumnCount() const override { return int(columns.size()); }
    bool ColumnVisible(int Index) const override { return columns[size_t(Index)].visible; }
    QString ColumnFieldName(int Index) const override { return columns[size_t(Index)].name; }
    plat::TField* ColumnField(int Index) const override { return columns[size_t(Index)].field; }
    std::vector<Column> columns;
};

// A store with IDs from 1 up to the given count, and a data set over it ordered by ID. Zero rows
// give an open but empty set.
struct CursorEnv {
    explicit CursorEnv(int rows) {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
        // SPARE is declared but not utilized, so the rows below carry just two values and a cursor
        // reads this field as null.
        store.Fields().AddField(QStringLiteral("SPARE"), dtString, 10)->SetUtilized(false);
        store.Open();
        for (int i = 1; i <= rows; ++i)
            store.AddRow(Row({i, QStringLiteral("n%1").arg(i)}));
        // The data set gets its store and its order before it is opened.
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
    }
    std::vector<qint64> walk(IDataCursor& cursor) {
        std::vector<qint64> ids;
        for (cursor.First(); !cursor.IsEof(); cursor.Next()) {
            ids.push_back(cursor.GetValueByName(QStringLiteral("ID")).AsInt64());
            // Stops a cursor that never reaches its end. The tests use at most five rows, so a
            // longer list is already a failure and the comparison reports it.
            if (ids.size() > 100)
                break;
        }
        return ids;
    }
    TNDataStore store;
    TNDataSet ds;
};

TEST(DataCursor, TheLoopVisitsEveryRowOnce) {
    // No row, one row and two rows are the sizes at which a loop is most likely to skip or repeat
    // something at its ends.
    for (int rows : {0, 1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        CursorEnv env(rows);
        std::shared_ptr<IDataCursor> cursor;
        GetDataStoreCursorIntf(0, &env.store, &env.ds, nullptr, cursor);
        std::vector<qint64> expected;
        for (int i = 1; i <= rows; ++i)
            expected.push_back(i);
        EXPECT_EQ(env.walk(*cursor), expected);
        EXPECT_EQ(cursor->IsEmpty(), rows == 0);

        // The selection: the rows selected, or the current row when none is.
        FakeSelection selection;
        // The same variable now receives a cursor over the selection, which is still empty at this
        // point.
        GetDataStoreCursorIntf(DataCursorSelection, &env.store, &env.ds, &selection, cursor);
        if (rows > 0) {
            // Moving the data set to its last row makes that the current one, so the walk gives
            // the single ID equal to the row count.
            env.ds.Last();
            EXPECT_EQ(env.walk(*cursor), std::vector<qint64>{rows});
        } else {
            EXPECT_TRUE(env.walk(*cursor).empty());
        }
        std::vector<qint64> picked;
        // Picks every second row from the end, so five rows give 5, 3, 1. The walk has to follow
        // the order of the selection and not that of the index. The cursor was made before these
        // bookmarks were added, so it must read the selection anew.
        for (int i = rows; i >= 1; i -= 2) {
            // Positions in the store start at 0, so the row with ID i is at i - 1.
            selection.bookmarks.push_back(env.store.GetBookmark(i - 1));
            picked.push_back(i);
        }
        EXPECT_EQ(env.walk(*cursor), picked);
    }
}

TEST(DataCursor, PositionsStayOnTheRowsAndValuesByField) {
    CursorEnv env(3);
    std::shared_ptr<IDataCursor> cursor;
    GetDataStoreCursorIntf(0, &env.store, &env.ds, nullptr, cursor);
    cursor->Last();
    // Moving on from the last row leaves the cursor on it and sets the end flag. Prior on the
    // first row does the same with the start flag.
    cursor->Next();
    EXPECT_EQ(cursor->GetValueByName(QStringLiteral("ID")), Variant(qint64(3))) << "Next on the last stays";
    EXPECT_TRUE(cursor->IsEof());
    cursor->First();
    cursor->Prior();
    EXPECT_EQ(cursor->GetValueByName(QStringLiteral("ID")), Variant(qint64(1)));
    EXPECT_TRUE(cursor->IsBof());
    // SPARE counts as a field of the cursor although the store holds no value for it.
    EXPECT_EQ(cursor->GetFieldCount(), 3);
    EXPECT_TRUE(cursor->GetValueByName(QStringLiteral("SPARE")).IsNull())
        << "a field the store does not hold";
    Variant value;
    EXPECT_TRUE(TDataCursorEx::GetFieldValue(*cursor, QStringLiteral("NAME"), value));
    EXPECT_EQ(value, Variant(QStringLiteral("n1")));
    // An unknown name gives false here and also clears the value left by the call before, while
    // GetValueByName throws for the same name.
    EXPECT_FALSE(TDataCursorEx::GetFieldValue(*cursor, QStringLiteral("NOPE"), value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_THROW(cursor->GetValueByName(QStringLiteral("NOPE")), plat::EListError);
}

TEST(DataCursor, TheDemandUpdaterMarksWhatTheGridShows) {
    CursorEnv env(2);
    // The store is closed while its fields and index are changed, and opened again before the
    // updater runs.
    env.store.Close();
    env.store.Fields().AddField(QStringLiteral("REF"), dtLong);
    env.store.Fields().AddField(QStringLiteral("CODE"), dtString, 5);
    env.store.Fields().AddField(QStringLiteral("DOC"), dtLong);
    env.store.SetIndexFields(QStringLiteral("-DOC"));
    env.store.Open();
    // The grid columns below point to these two local fields, so they have to live as long as the
    // updater uses the grid.
    plat::TField lookup;
    lookup.SetFieldKind(plat::fkLookup);
    lookup.SetKeyFields(QStringLiteral("REF"));
    plat::TField calc;
    calc.SetFieldKind(plat::fkCalculated);
    FakeColumns grid;
    // One column of each sort: a plain one, a lookup, a calculated one and a hidden one. The
    // hidden SPARE must not be demanded.
    grid.columns = {{QStringLiteral("NAME"), true, nullptr},
                    {QStringLiteral("CITY"), true, &lookup},
                    {QStringLiteral("TOTAL"), true, &calc},
                    {QStringLiteral("SPARE"), false, nullptr}};
    TNDataStoreFields_DemandUpdater updater(&grid, &env.ds);
    EXPECT_TRUE(updater.Update(false));
    // Lists the names in the order of the store's fields, not in the order they were demanded, so
    // CODE comes before DOC below.
    const auto demanded = [&] {
        QStringList names;
        for (TNField* field : env.store.Fields())
            if (field->Demand())
                names << field->Name();
        return names;
    };
    // ID is always fetched; the lookup column demands its key, the calculated one nothing.
    EXPECT_EQ(demanded(), (QStringList{"ID", "NAME", "REF", "DOC"}));
    // Names further fields that a column depends on. CODE joins the list through this, and REF
    // stays on it.
    updater.OnGetLinkedFields = [](plat::TField*, QStringList& fields) {
        fields = {QStringLiteral("CODE")};
        return true;
    };
    // A name that the store does not know is passed over: the update still succeeds and the list
    // shows no trace of it.
    updater.OnGetAlwaysDemandFields = [](QStringList& fields) {
        fields = {QStringLiteral("ID"), QStringLiteral("NOT_A_FIELD")};
        return true;
    };
    EXPECT_TRUE(updater.Update(false));
    EXPECT_EQ(demanded(), (QStringList{"ID", "NAME", "REF", "CODE", "DOC"}));
    TNDataStoreFields_DemandUpdater empty(&grid, nullptr);
    // Without a data set there is nothing to mark, and the updater reports that with false instead
    // of an exception.
    EXPECT_FALSE(empty.Update(false));
}

} // namespace

/*
 * Links a store, a dataset indexed by ID, a data source and a grid as members of one test class.
 * The constructor leaves the grid unattached: a test first puts rows into the store, with
 * fillLocal or by itself, and then calls show(), which attaches the grid, opens the dataset and
 * lets pending events run. The click helpers come after that, since they compute their points from
 * the laid-out sections. The destructor detaches the grid before it closes the dataset.
 */
#pragma once

// A shown TNDBGrid over a TNDataSet over a local store, and helpers that drive it with real key
// and mouse events.

#include "controls/NDBGrid.h"
#include "data/NDataStore.h"

#include "support/UiTest.h"

#include <QHeaderView>
#include <QTest>

namespace nux::test {

// ID (dtLong), NAME (dtString 20), SUMMA (dtCurrency), CNT (dtLong); names sort against the ids.
inline void AddGridColumns(TNDataStore& store) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 20);
    store.Fields().AddField(QStringLiteral("SUMMA"), dtCurrency);
    store.Fields().AddField(QStringLiteral("CNT"), dtLong);
}

// Names count down while ids count up: of five rows, id 1 is "Имя 05" and id 5 is "Имя 01", so
// sorting by either column reverses the other. Two digits keep text order equal to number order up
// to 99 rows. The sum is 1.50 times the id.
inline TNRow GridRow(int id, int rows) {
    return TNRow({id, QStringLiteral("Имя %1").arg(rows + 1 - id, 2, 10, QLatin1Char('0')),
                  plat::Currency::FromRaw(id * 15000), qint64(id)});
}

class TGridTest : public TUiTest {
protected:
    TGridTest() {
        store.SetName(QStringLiteral("store"));
        AddGridColumns(store);
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        source.SetDataSet(&ds);
        grid.SetName(QStringLiteral("Grid1"));
        grid.resize(520, 320);
    }
    ~TGridTest() override {
        grid.SetDataSource(nullptr);
        ds.Close();
    }

    void fillLocal(int rows) {
        store.Open();
        for (int id = 1; id <= rows; ++id)
            store.AddRow(GridRow(id, rows));
    }
    void show() {
        grid.SetDataSource(&source);
        if (!ds.Active())
            ds.Open();
        grid.show();
        grid.setFocus();
        QCoreApplication::processEvents();
    }
    qint64 currentId() { return ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(); }
    // The ids of the selected rows, in the list's order.
    std::vector<qint64> selectedIds() {
        std::vector<qint64> ids;
        for (const plat::TBookmark& bookmark : grid.GetSelection().Items()) {
            int position = -1;
            // A bookmark whose row is no longer in the store is left out.
            if (store.GetByRowID(ds.BookmarkToRowID(bookmark), position))
                ids.push_back(store.GetAsLong(store.GetFieldIndex(QStringLiteral("ID")), position));
        }
        // Sorted ascending, so the result does not depend on the order in which rows were
        // selected.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Finds the grid row by the shown text of its ID cell; -1 when no row shows that id.
    int row(qint64 id) {
        for (int r = 0; r < grid.DataRowCount(); ++r)
            if (grid.GetCellText(r, grid.FindColumnByName(QStringLiteral("ID"))) == QString::number(id))
                return r;
        return -1;
    }

    void clickTitle(const QString& fieldName, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* header = grid.horizontalHeader();
        // A column's section can differ from its index, so it is asked for instead of assumed.
        const int section = grid.SectionOfColumn(grid.ColumnByName(fieldName));
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
    }
    void clickIndicator(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* indicator = grid.verticalHeader();
        const QPoint at(indicator->width() / 2,
                        indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2);
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, modifiers, at);
    }
    void clickCell(int row, const QString& fieldName, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int section = grid.SectionOfColumn(grid.ColumnByName(fieldName));
        const QRect cell = grid.visualRect(grid.DataModel()->index(row, section));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&grid, Qt::Key(k), modifiers);
    }
    // A typed character, Cyrillic ones too.
    void type(QChar c) {
        // The event carries text and no key code, and goes to the grid directly, whichever widget
        // has the focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&grid, &press);
    }

    // Members are destroyed in reverse order, so the grid goes before the source, dataset and
    // store it refers to.
    TNDataStore store;
    TNDataSet ds;
    plat::TDataSource source;
    TNDBGrid grid;
};

} // namespace nux::test

#pragma once

// A Qt table model over any data set that reads its held records by position (HasRecordAccess):
// a row is painted from a buffer of the model's own, so painting never moves the data set's
// cursor. The model follows the data set through a data link, fetches further rows when a view
// asks for them, and keeps a selection model's current row and the data set's cursor together.

#include "platform/DB.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>
#include <memory>

class QItemSelectionModel;

namespace nux {

class TNDataSetModel : public QAbstractTableModel {
public:
    explicit TNDataSetModel(plat::TDataSet* DataSet, QObject* Parent = nullptr);
    ~TNDataSetModel() override;

    plat::TDataSet* DataSet() const { return FDataSource->DataSet(); }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;

    // The row of the data set's current record, -1 when it has none.
    int CurrentRow() const;
    // Moves the data set's cursor to the record of a row.
    void SetCurrentRow(int Row);
    // The selection model's current row follows the data set's cursor and moves it.
    void BindSelection(QItemSelectionModel* Selection);
    // Told after the cursor moved to another row.
    std::function<void(int Row)> OnCurrentRowChanged;

private:
    class TLink;
    friend class TLink;

    void Reset();
    void SyncRows();
    void CursorMoved();
    // The field shown in a column.
    plat::TField* ColumnField(int Column) const;
    bool ReadRow(int Row) const;

    std::unique_ptr<plat::TDataSource> FDataSource;
    std::unique_ptr<TLink> FLink;
    std::vector<plat::TField*> FColumns;
    int FRowCount = 0;
    int FCurrentRow = -1;
    mutable plat::TRecordBufferPtr FBuffer;
    mutable int FBufferRow = -1;
    QPointer<QItemSelectionModel> FSelection;
    bool FSyncingSelection = false;
};

} // namespace nux

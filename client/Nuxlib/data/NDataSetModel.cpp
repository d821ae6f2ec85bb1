/*
 * Shows the held records of a data set as the rows of a Qt table, with its visible fields as the
 * columns. Events reach the model through a data link: a change of activity or layout rebuilds
 * everything, while a change of data or a scroll adjusts the row count and then reports the
 * cursor. Cell text is made from one record read into the model's buffer. The cursor and a bound
 * selection drive each other, and a shared flag stops a move from echoing back.
 */
#include "data/NDataSetModel.h"

#include <QItemSelectionModel>

namespace nux {

using namespace plat;

class TNDataSetModel::TLink : public TDataLink {
public:
    explicit TLink(TNDataSetModel& Model) : FModel(Model) {}

protected:
    void ActiveChanged() override { FModel.Reset(); }
    void LayoutChanged() override { FModel.Reset(); }
    void DataSetChanged() override {
        FModel.SyncRows();
        FModel.CursorMoved();
    }
    void DataSetScrolled(int) override {
        FModel.SyncRows();
        FModel.CursorMoved();
    }
    void RecordChanged(TField*) override {
        // The buffer may still hold this row as it was before the change; forgetting its number
        // makes the next paint read it again.
        FModel.FBufferRow = -1;
        const int row = FModel.CurrentRow();
        if (row >= 0 && row < FModel.FRowCount)
            emit FModel.dataChanged(FModel.index(row, 0), FModel.index(row, FModel.columnCount() - 1));
    }

private:
    TNDataSetModel& FModel;
};

TNDataSetModel::TNDataSetModel(TDataSet* DataSet, QObject* Parent)
    : QAbstractTableModel(Parent), FDataSource(std::make_unique<TDataSource>()),
      FLink(std::make_unique<TLink>(*this)) {
    FDataSource->SetDataSet(DataSet);
    FLink->SetDataSource(FDataSource.get());
    Reset();
}

TNDataSetModel::~TNDataSetModel() {
    // The link lets go first, so an event raised while the data set is detached has no way back
    // into the model.
    FLink->SetDataSource(nullptr);
    FDataSource->SetDataSet(nullptr);
}

void TNDataSetModel::Reset() {
    beginResetModel();
    FColumns.clear();
    // A null buffer stands for "nothing to show": CurrentRow, SyncRows, data and canFetchMore all
    // test it.
    FBuffer.reset();
    FBufferRow = -1;
    FRowCount = 0;
    TDataSet* dataSet = DataSet();
    if (dataSet && dataSet->Active() && dataSet->HasRecordAccess()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields()[i]->Visible())
                FColumns.push_back(dataSet->Fields()[i]);
        FRowCount = std::max(dataSet->HeldRecordCount(), 0);
        FBuffer = dataSet->NewRecordBuffer();
    }
    endResetModel();
    // Comes after endResetModel, because a selection can only be given indexes of the finished
    // layout.
    CursorMoved();
}

// The held rows may have grown, shrunk or changed order; rows keep no identity here, so the
// count is adjusted at the end and every row is told to paint again.
void TNDataSetModel::SyncRows() {
    TDataSet* dataSet = DataSet();
    if (!FBuffer || !dataSet || !dataSet->Active())
        return;
    // Even with an unchanged count, the buffered row number may now belong to another record.
    FBufferRow = -1;
    const int count = std::max(dataSet->HeldRecordCount(), 0);
    if (count > FRowCount) {
        // Growing from 50 to 80 rows announces rows 50 to 79; shrinking from 80 to 50 removes the
        // same ones.
        beginInsertRows(QModelIndex(), FRowCount, count - 1);
        FRowCount = count;
        endInsertRows();
    } else if (count < FRowCount) {
        beginRemoveRows(QModelIndex(), count, FRowCount - 1);
        FRowCount = count;
        endRemoveRows();
    }
    if (FRowCount > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRowCount - 1, int(FColumns.size()) - 1));
}

void TNDataSetModel::CursorMoved() {
    const int row = CurrentRow();
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    if (FSelection && !FSyncingSelection) {
        // setCurrentIndex signals at once; with the flag up, the handler from BindSelection
        // ignores it and does not move the cursor again.
        FSyncingSelection = true;
        if (row >= 0 && row < FRowCount)
            FSelection->setCurrentIndex(index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            FSelection->clearCurrentIndex();
        FSyncingSelection = false;
    }
    // Runs also when the selection itself caused the move and the block above was skipped.
    if (OnCurrentRowChanged)
        OnCurrentRowChanged(row);
}

int TNDataSetModel::CurrentRow() const {
    TDataSet* dataSet = DataSet();
    if (!FBuffer || !dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    const int recNo = dataSet->RecNo();
    // RecNo counts from one: record 1 is row 0, and zero or less means no row.
    return recNo > 0 ? recNo - 1 : -1;
}

void TNDataSetModel::SetCurrentRow(int Row) {
    TDataSet* dataSet = DataSet();
    const int current = CurrentRow();
    if (current < 0 || Row < 0 || Row >= FRowCount || Row == current)
        return;
    // The move is relative: from row 3 to row 10 it is MoveBy(7).
    dataSet->MoveBy(Row - current);
}

void TNDataSetModel::BindSelection(QItemSelectionModel* Selection) {
    FSelection = Selection;
    if (!Selection)
        return;
    connect(Selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!FSyncingSelection && current.isValid()) {
                    FSyncingSelection = true;
                    try {
                        SetCurrentRow(current.row());
                    } catch (...) {
                        // Left up after a failed move, the flag would make the model ignore the
                        // selection from then on.
                        FSyncingSelection = false;
                        throw;
                    }
                    FSyncingSelection = false;
                }
            });
    // CurrentRow never returns -2, so CursorMoved cannot leave early.
    FCurrentRow = -2; // tell the selection where the cursor stands now
    CursorMoved();
}

int TNDataSetModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : FRowCount;
}

int TNDataSetModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FColumns.size());
}

TField* TNDataSetModel::ColumnField(int Column) const {
    return Column >= 0 && Column < int(FColumns.size()) ? FColumns[size_t(Column)] : nullptr;
}

bool TNDataSetModel::ReadRow(int Row) const {
    if (FBufferRow == Row)
        return true;
    // Forgotten before the read, so a failed one leaves no row number for a half-filled buffer.
    FBufferRow = -1;
    if (!DataSet()->ReadHeldRecord(Row, FBuffer.get()))
        return false;
    FBufferRow = Row;
    return true;
}

QVariant TNDataSetModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= FRowCount || !FBuffer)
        return {};
    TField* field = ColumnField(Index.column());
    if (!field)
        return {};
    if (Role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = field->Alignment() == taRightJustify ? Qt::AlignRight
                                         : field->Alignment() == taCenter     ? Qt::AlignHCenter
                                                                              : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    if (Role != Qt::DisplayRole && Role != Qt::EditRole)
        return {};
    if (!ReadRow(Index.row()))
        return {};
    // While the scope lives the field reads the model's buffer, so the text is that of the painted
    // row and not of the cursor's record.
    TActiveBufferScope scope(*DataSet(), FBuffer.get());
    return field->DisplayText();
}

QVariant TNDataSetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    if (Orientation == Qt::Vertical)
        return Section + 1;
    TField* field = ColumnField(Section);
    return field ? QVariant(field->DisplayLabel()) : QVariant();
}

bool TNDataSetModel::canFetchMore(const QModelIndex& Parent) const {
    TDataSet* dataSet = DataSet();
    return !Parent.isValid() && FBuffer && dataSet && dataSet->Active() && dataSet->CanFetchMore();
}

void TNDataSetModel::fetchMore(const QModelIndex& Parent) {
    if (!canFetchMore(Parent))
        return;
    DataSet()->FetchMore();
    // If a data event has already counted the new rows, the counts are equal here and nothing is
    // inserted twice.
    SyncRows();
}

} // namespace nux

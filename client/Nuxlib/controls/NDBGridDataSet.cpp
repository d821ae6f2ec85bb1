/*
 * Searches a data set and computes column figures for the grid. The totals and the column width
 * come from one walk over the held records, which are read into a separate buffer rather than by
 * stepping the cursor. The search does move the cursor, with controls disabled meanwhile. Fields
 * are resolved once before the walk and then read whichever record is in the active buffer.
 */
#include "controls/NDBGridDataSet.h"

#include "qo_lib_rt/Rvbcd.h"

#include <algorithm>

namespace nux::grid {

using namespace plat;

namespace {

// Runs visit for each held record with the data set's fields reading that record.
template <typename F> void forEachHeldRecord(TDataSet& dataSet, F&& visit) {
    // A closed data set gets no visits, so the sums keep their starting value and the width stays
    // that of the title.
    if (!dataSet.Active() || !dataSet.HasRecordAccess())
        return;
    TRecordBufferPtr buffer = dataSet.NewRecordBuffer();
    const int count = dataSet.HeldRecordCount();
    for (int i = 0; i < count; ++i) {
        if (!dataSet.ReadHeldRecord(i, buffer.get()))
            continue;
        TActiveBufferScope scope(dataSet, buffer.get());
        visit();
    }
}

} // namespace

bool IsFilterActive(const TNDataSet& DataSet) {
    return DataSet.Filtered();
}

bool LocateRecord(TDataSet& DataSet, const QString& FieldNames, const Variant& Values) {
    if (!DataSet.Active() || DataSet.IsEmpty())
        return false;
    const TBookmark start = DataSet.GetBookmark();
    DataSet.DisableControls();
    bool found = false;
    try {
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            if (DataSet.FieldValues(FieldNames) == Values) {
                found = true;
                break;
            }
        // Only a failed search goes back; a hit leaves the cursor on the matching record.
        if (!found)
            DataSet.GotoBookmark(start);
    } catch (...) {
        DataSet.EnableControls();
        throw;
    }
    DataSet.EnableControls();
    return found;
}

Currency GetSumAmount(TDataSet& DataSet, const QString& FieldName) {
    const TField* field = DataSet.FieldByName(FieldName);
    Currency total;
    forEachHeldRecord(DataSet, [&] {
        if (!field->IsNull())
            total += field->AsCurrency();
    });
    return total;
}

TBcd GetSumAmountBCD(TDataSet& DataSet, const QString& FieldName) {
    const TField* field = DataSet.FieldByName(FieldName);
    TBcd total = NullBcd;
    bool first = true;
    forEachHeldRecord(DataSet, [&] {
        if (field->IsNull())
            return;
        // The first value is copied, not added to NullBcd, so a column of nulls alone returns
        // NullBcd.
        if (first)
            total = field->AsBCD();
        else
            qo::BcdAdd(total, field->AsBCD(), total);
        first = false;
    });
    return total;
}

int GetMaxColumnSize(TDataSet& DataSet, const QString& FieldName, const QFontMetrics& Metrics) {
    const TField* field = DataSet.FieldByName(FieldName);
    int widest = Metrics.horizontalAdvance(field->DisplayLabel());
    forEachHeldRecord(DataSet,
                      [&] { widest = std::max(widest, Metrics.horizontalAdvance(field->DisplayText())); });
    return widest;
}

} // namespace nux::grid

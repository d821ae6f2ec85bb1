#pragma once

// What the grid asks of its data set beyond the platform's data-set base: the filter state, a
// search by field values, column totals and the widest text of a column. Kept together so that
// the grid follows the data set's own operations in one place as they grow.

#include "data/NDataSet.h"

#include <QFontMetrics>

namespace nux::grid {

// The data set shows a subset of the store's rows.
bool IsFilterActive(const TNDataSet& DataSet);
// Moves to the first record whose fields (";"-separated) hold the values (one value for one
// field, else an array); False, and the cursor where it was, when none does.
bool LocateRecord(plat::TDataSet& DataSet, const QString& FieldNames, const plat::Variant& Values);
// Totals of a field over the data set's rows (held rows; the caller makes sure all are fetched).
// A total that does not fit raises the platform's invalid-operation error.
plat::Currency GetSumAmount(plat::TDataSet& DataSet, const QString& FieldName);
plat::TBcd GetSumAmountBCD(plat::TDataSet& DataSet, const QString& FieldName);
// The widest display text of a field over the held rows and its title, in pixels.
int GetMaxColumnSize(plat::TDataSet& DataSet, const QString& FieldName, const QFontMetrics& Metrics);

} // namespace nux::grid

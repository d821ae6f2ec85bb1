#pragma once

// The column short-hand for grids built in code, beside the data set's field helpers.

#include "controls/NDBGrid.h"

namespace nux {

inline constexpr int AddedColumnWidth = 110;

// The grid's column for the field, or a new one appended: the field name, width 110, the
// footer's value type (a static-text footer shows "0"), the design state recorded, tool tips on,
// then moved to the last place under the caption.
TNColumn* AddColumn(TNDBGrid* Grid, const QString& FieldName, plat::TFooterValueType FooterValueType,
                    const QString& Caption);

} // namespace nux

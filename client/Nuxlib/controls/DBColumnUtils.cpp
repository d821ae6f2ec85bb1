/*
 * Takes the column the grid finds under the field name, or adds one, then sets both up the same
 * way, so a column that was there before is restyled and moved too.
 */
#include "controls/DBColumnUtils.h"

namespace nux {

TNColumn* AddColumn(TNDBGrid* Grid, const QString& FieldName, plat::TFooterValueType FooterValueType,
                    const QString& Caption) {
    TNColumn* column = Grid->FindColumnByName(FieldName);
    if (!column)
        column = static_cast<TNColumn*>(Grid->Columns().Add());
    column->SetFieldName(FieldName);
    column->SetWidth(AddedColumnWidth);
    column->Footer().ValueType = FooterValueType;
    if (FooterValueType == plat::fvtStaticText)
        column->Footer().Value = QStringLiteral("0");
    column->StickState();
    column->SetToolTips(true);
    // At least one column exists by now, so the index cannot be -1.
    column->SetIndex(Grid->Columns().Count() - 1);
    column->Title().Caption = Caption;
    return column;
}

} // namespace nux

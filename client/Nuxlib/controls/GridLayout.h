#pragma once

// The layout of a TNDBGrid kept in the current user's registry below RegGridsPath. The key of a
// grid (below HKEY_CURRENT_USER) holds:
//
//   value               kind     content
//   "TextHeight"        integer  height in pixels of "0" in the grid's font when it was written
//   "SetupWindowLeft"   integer  SetupWindowRect.Left of the column settings dialog
//   "SetupWindowTop"    integer  its Top
//   "SetupWindowWidth"  integer  its Width
//   "SetupWindowHeight" integer  its Height
//   "Sort"              string   the sorted columns' field names in sort order, joined by ",",
//                                each after "-" when it sorts descending; empty when none is
//
// and one subkey per saved column (IsSave), named by its FieldName, holding "Width" (integer,
// pixels at "TextHeight"), "Visible" (integer 1 or 0) and "Index" (integer, its position among
// all the grid's columns). A "TextHeight" of 0 or less counts as missing.
//
// The key of a grid is its name after the names its owners give, nearest last: a form (a window)
// its class name without the first letter, a frame its own name; other widgets give nothing.

#include <QString>

class QWidget;

namespace nux {

inline constexpr QStringView SInvalidGridRegistryPath = u"Неверный путь к параметрам сетки в реестре";

// A widget that is not a window but owns the grids inside it, as a frame does: its name becomes
// part of their registry keys.
void SetIsFrame(QWidget* Widget, bool Value = true);
bool IsFrame(const QWidget* Widget);

} // namespace nux

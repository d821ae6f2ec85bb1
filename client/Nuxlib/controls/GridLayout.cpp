/*
 * Keeps the column layout of a grid in the registry and can return it to the design state. The
 * grid has one key for its window rectangle, text height and sort, and a subkey per saved column,
 * named by its field. GlSave and GlLoad work out the key and pass it to GlSaveEx and GlLoadEx.
 * Loading and restoring share an order: the columns' own properties, then the unsaved columns to
 * the front, with the sort indexes set inside the same layout bracket, and the sort itself applied
 * after the bracket has closed.
 */
#include "controls/GridLayout.h"

#include "controls/NDBGrid.h"
#include "core/FormParams.h"
#include "core/NLists.h"
#include "core/NSettings.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <algorithm>

namespace nux {

using namespace plat;

namespace {

// The mark set by SetIsFrame; GetRegistryKeyString gives marked widgets a level of their own in
// the key.
constexpr char frameProperty[] = "nuxIsFrame";

// These names are the stored format: after a change to one of them, layouts saved earlier would no
// longer be found under it.
const QString textHeightValue = QStringLiteral("TextHeight");
const QString setupLeftValue = QStringLiteral("SetupWindowLeft");
const QString setupTopValue = QStringLiteral("SetupWindowTop");
const QString setupWidthValue = QStringLiteral("SetupWindowWidth");
const QString setupHeightValue = QStringLiteral("SetupWindowHeight");
const QString sortValue = QStringLiteral("Sort");
const QString widthValue = QStringLiteral("Width");
const QString visibleValue = QStringLiteral("Visible");
const QString indexValue = QStringLiteral("Index");

void checkKey(const QString& key) {
    if (key.isEmpty())
        throw Exception(SInvalidGridRegistryPath.toString());
}

// The integer value, or nothing when it is missing or of another kind.
std::optional<int> readInteger(const TRegistry& registry, const QString& name) {
    if (registry.GetDataType(name) != TRegDataType::rdInteger)
        return std::nullopt;
    return registry.ReadInteger(name);
}

QString columnKey(const QString& gridKey, const TNColumn& column) {
    return gridKey + QLatin1Char('\\') + column.FieldName();
}

// A snapshot of the columns. Callers change indexes while they walk it, and a walk by index over
// the grid itself could then skip a column or meet it twice.
std::vector<TNColumn*> columnsInOrder(const TNDBGrid& grid) {
    std::vector<TNColumn*> columns;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        columns.push_back(grid.Column(i));
    return columns;
}

// Moves the column to index: the column standing there first takes the column's own index.
void moveColumnTo(TNDBGrid& grid, TNColumn& column, int index) {
    // Together the two calls exchange two columns and leave the others in place, so a column
    // already at its target stays there when the targets differ. The index must be an existing
    // one; callers compare it with the column count first.
    grid.Column(index)->SetIndex(column.Index());
    column.SetIndex(index);
}

// The columns outside the saved layout go to the front, in their design order.
void placeUnsavedColumns(TNDBGrid& grid) {
    // The columns are collected before the first move, then take 0, 1, 2 and so on: unsaved
    // columns with design indexes 4 and 1 end at 1 and 0. This has to follow the placing of the
    // saved columns, whose exchanges could move these away from the front.
    std::vector<TNColumn*> unsaved;
    for (TNColumn* column : columnsInOrder(grid))
        if (!column->IsSave())
            unsaved.push_back(column);
    std::stable_sort(unsaved.begin(), unsaved.end(),
                     [](const TNColumn* a, const TNColumn* b) { return a->DefIndex() < b->DefIndex(); });
    for (int i = 0; i < int(unsaved.size()); ++i)
        unsaved[size_t(i)]->SetIndex(i);
}

// Sort indexes 1, 2, ... in ascending order of a key above 0; one column per key, the first in
// column order.
template <class Key> std::vector<TNColumn*> columnsBySortKey(const TNDBGrid& grid, Key key) {
    // Keys 3, 1, 3, 0 in columns 0 to 3 give columns 1 and 0: column 2 repeats a key and column 3
    // has none. The list holds column indexes, so no column may move before they are turned back
    // into pointers.
    T2Int64List order;
    for (TNColumn* column : columnsInOrder(grid))
        if (key(*column) > 0)
            order.Add(key(*column), column->Index());
    std::vector<TNColumn*> result;
    for (int i = 0; i < order.Count(); ++i)
        result.push_back(grid.Column(int(order.Values(i))));
    return result;
}

QString sortText(const TNDBGrid& grid) {
    QStringList items;
    // A column outside the saved layout counts as unsorted, so it does not get into the text.
    const auto sortIndex = [](const TNColumn& column) {
        return column.IsSave() ? column.Title().SortIndex : 0;
    };
    // The minus stands for smUpEh, and applySort reads it the same way. Price first with smUpEh
    // and Name second with smDownEh give "-Price,Name".
    for (const TNColumn* column : columnsBySortKey(grid, sortIndex))
        items << (column->Title().SortMarker == smUpEh ? QStringLiteral("-") : QString()) +
                     column->FieldName();
    return items.join(QLatin1Char(','));
}

void applySort(const QString& text, TNDBGrid& grid) {
    int counter = 1;
    for (QString item : text.split(QLatin1Char(','))) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        TSortMarkerEh marker = smDownEh;
        if (item.startsWith(QLatin1Char('-'))) {
            marker = smUpEh;
            item.remove(0, 1);
        }
        // The counter advances just for columns that are found, so a field gone from the grid
        // leaves no gap: "A,-Gone,B" numbers A 1 and B 2.
        if (TNColumn* column = grid.ColumnByNameWithoutException(item)) {
            column->Title().SortMarker = marker;
            column->Title().SortIndex = counter++;
        }
    }
}

// One column's part of a read layout, from its open subkey.
void loadColumn(TNDBGrid& grid, TNColumn& column, const TRegistry& registry, int textHeight,
                int savedHeight) {
    if (!column.IsSave())
        return;
    // A missing value, or one of another type, leaves the column's present visibility; the width
    // and index below are treated alike.
    if (registry.GetDataType(visibleValue) == TRegDataType::rdInteger)
        column.SetVisible(registry.ReadBool(visibleValue));
    // Scales the width with the form's text height: 100 saved at height 13 becomes 123 at height
    // 16. The divisor must be above 0, which GlLoadEx sees to.
    if (const std::optional<int> width = readInteger(registry, widthValue))
        column.SetWidth(MulDiv(*width, textHeight, savedHeight));
    const std::optional<int> index = readInteger(registry, indexValue);
    // An index beyond the present columns, as from a layout saved when the grid had more of them,
    // is ignored and the column stays where it is.
    if (index && *index >= 0 && *index < grid.Columns().Count() && *index != column.Index())
        moveColumnTo(grid, column, *index);
}

// The design state of one column.
void restoreColumn(TNDBGrid& grid, TNColumn& column) {
    if (!column.IsSticked())
        return;
    // An unsaved column gets its design visibility, width and marker here, but its place comes
    // from placeUnsavedColumns. Sort indexes are left to GlRestore, which numbers them across all
    // the columns.
    if (column.IsSave() && column.DefIndex() < grid.Columns().Count())
        moveColumnTo(grid, column, column.DefIndex());
    column.SetVisible(column.DefVisible());
    column.SetWidth(column.DefWidth());
    column.Title().SortMarker = column.DefSortMarker();
}

// The sort the markers now stand for; what it raises is shown, not passed on.
void applySortMarking(TNDBGrid& grid) {
    try {
        grid.ApplySortMarking();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
}

// Ends a layout bracket also when the reading raises.
class TLayoutBracket {
public:
    explicit TLayoutBracket(TNDBGrid& grid) : FGrid(grid) { FGrid.BeginLayout(); }
    ~TLayoutBracket() { FGrid.EndLayout(); }
    TLayoutBracket(const TLayoutBracket&) = delete;
    TLayoutBracket& operator=(const TLayoutBracket&) = delete;

private:
    TNDBGrid& FGrid;
};

} // namespace

void SetIsFrame(QWidget* Widget, bool Value) {
    Widget->setProperty(frameProperty, Value);
}

// A widget that was never marked has no such property, and the invalid value reads as false.
bool IsFrame(const QWidget* Widget) {
    return Widget->property(frameProperty).toBool();
}

QString TNDBGrid::GetRegistryKeyString() const {
    QString result = Name();
    // Walks outwards to the last parent and puts each name in front; plain containers add nothing.
    // Grid1 in frame Frame1 in a window with the form key Main gives Main\Frame1\Grid1. The walk
    // does not stop at the first window, so windows further out add their keys too.
    for (const QWidget* owner = parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->isWindow())
            result = FormKey(owner) + QLatin1Char('\\') + result;
        else if (IsFrame(owner))
            result = owner->objectName() + QLatin1Char('\\') + result;
    }
    result = RegGridsPath + result;
    const QString doubled = QStringLiteral("\\\\");
    // An empty name leaves two backslashes side by side. One pass turns three in a row into two,
    // hence the loop.
    while (result.contains(doubled))
        result.replace(doubled, QStringLiteral("\\"));
    return result;
}

// The full key of GlSave and GlLoad; nothing for an empty Key when the grid has no owner.
std::optional<QString> TNDBGrid::layoutKey(const QString& Key) {
    if (!Key.isEmpty())
        return RegGridsPath + Key;
    if (!parentWidget())
        return std::nullopt;
    QString key = GetRegistryKeyString();
    if (OnRegSaveLoad) {
        // Cleared first, so that an answer from an earlier call is not taken for this one. What
        // the handler sets replaces the whole key, RegGridsPath included.
        OverridenRegistryKeyString.clear();
        OnRegSaveLoad(*this);
        if (!OverridenRegistryKeyString.isEmpty())
            key = OverridenRegistryKeyString;
    }
    return key;
}

void TNDBGrid::GlSave(const QString& Key) {
    if (const std::optional<QString> key = layoutKey(Key))
        GlSaveEx(*key);
}

void TNDBGrid::GlLoad(const QString& Key) {
    if (const std::optional<QString> key = layoutKey(Key))
        GlLoadEx(*key);
}

void TNDBGrid::GlSaveEx(const QString& Key) {
    checkKey(Key);
    TRegistry registry;
    // If the key cannot be opened, nothing is saved and no exception is raised.
    if (!registry.OpenKey(Key, true))
        return;
    // Stored beside the widths because they are in pixels of the present font; loading needs it to
    // scale them.
    registry.WriteInteger(textHeightValue, FormTextHeight(this));
    registry.WriteInteger(setupLeftValue, SetupWindowRect.Left);
    registry.WriteInteger(setupTopValue, SetupWindowRect.Top);
    registry.WriteInteger(setupWidthValue, SetupWindowRect.Width);
    registry.WriteInteger(setupHeightValue, SetupWindowRect.Height);
    for (TNColumn* column : columnsInOrder(*this)) {
        // Opening the subkey moves the same registry object away from the grid's key, which is why
        // that key is opened again below before the sort is written.
        if (!column->IsSave() || !registry.OpenKey(columnKey(Key, *column), true))
            continue;
        registry.WriteInteger(widthValue, column->Width());
        registry.WriteBool(visibleValue, column->Visible());
        registry.WriteInteger(indexValue, column->Index());
    }
    if (registry.OpenKey(Key, true))
        registry.WriteString(sortValue, sortText(*this));
}

void TNDBGrid::GlLoadEx(const QString& Key) {
    checkKey(Key);
    TRegistry registry;
    // With no saved layout the grid stays as it is, sort included.
    if (!registry.OpenKeyReadOnly(Key))
        return;
    {
        // The inner block ends the bracket before applySortMarking runs, also when a read raises.
        TLayoutBracket bracket(*this);
        SetupWindowRect = {readInteger(registry, setupLeftValue).value_or(0),
                           readInteger(registry, setupTopValue).value_or(0),
                           readInteger(registry, setupWidthValue).value_or(0),
                           readInteger(registry, setupHeightValue).value_or(0)};
        // A missing sort and an empty one differ: missing keeps the grid's present sort, empty
        // clears it.
        const bool hasSort = registry.ValueExists(sortValue);
        const QString sort = hasSort ? registry.ReadString(sortValue) : QString();
        if (hasSort)
            for (TNColumn* column : columnsInOrder(*this))
                column->ResetSort();
        const int textHeight = FormTextHeight(this);
        // A missing, zero or negative height becomes 0, and then the present height is passed
        // instead, so the widths are taken unscaled.
        const int savedHeight = std::max(readInteger(registry, textHeightValue).value_or(0), 0);
        for (TNColumn* column : columnsInOrder(*this)) {
            TRegistry columnRegistry;
            if (columnRegistry.OpenKeyReadOnly(columnKey(Key, *column)))
                loadColumn(*this, *column, columnRegistry, textHeight,
                           savedHeight > 0 ? savedHeight : textHeight);
        }
        // Follows the loop because loadColumn may exchange a saved column with an unsaved one.
        placeUnsavedColumns(*this);
        if (!sort.isEmpty())
            applySort(sort, *this);
    }
    applySortMarking(*this);
}

// Works from the columns' design values alone and leaves the registry untouched, so a saved layout
// comes back with the next GlLoad.
void TNDBGrid::GlRestore() {
    {
        TLayoutBracket bracket(*this);
        for (TNColumn* column : columnsInOrder(*this))
            restoreColumn(*this, *column);
        int sortIndex = 1;
        const auto defSortIndex = [](const TNColumn& column) { return column.DefSortIndex(); };
        // Closes gaps in the design numbering: design sort indexes 2 and 5 become 1 and 2.
        for (TNColumn* column : columnsBySortKey(*this, defSortIndex))
            column->Title().SortIndex = sortIndex++;
        placeUnsavedColumns(*this);
    }
    applySortMarking(*this);
}

} // namespace nux

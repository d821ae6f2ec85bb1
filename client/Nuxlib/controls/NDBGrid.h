#pragma once

// TNDBGrid, the application's data grid over a TNDataSet: its own column class with a recorded
// design state, a subscription to the store's change events, row selection with a check-box
// mode, in-place editing rules, title-click sorting on the client or by a new fetch from the
// server, and footers with the server's totals or those of the selected rows. The grid is spread
// over topic files: NDBGrid.cpp (columns, store, selection, keys, painting), NDBGridSort.cpp and
// NDBGridFooters.cpp.

#include "core/NDataTypes.h"
#include "data/NDataIntf.h"
#include "data/NDataSet.h"
#include "platform/DBGridEh.h"

#include <functional>
#include <vector>

namespace nux {

class TNDBGrid;
class TNDataStore;

inline constexpr QStringView SNDBGridColumnNotFound = u"В NDBGride \"%s\" не найдена колонка %s";

enum TSelectCode { scClick, scSelectAll, scUnselectAll, scInvertAll };

// A column's lookup settings; looked-up values are not cached unless the column's field caches
// them.
class TNDBGridColumnLookupDataEh : public plat::TDBGridColumnLookupDataEh {
public:
    explicit TNDBGridColumnLookupDataEh(plat::TColumnEh& Column) : plat::TDBGridColumnLookupDataEh(Column) {
        FLookupCache = false;
    }
};

class TNColumn : public plat::TColumnEh {
public:
    explicit TNColumn(plat::TDBGridColumnsEh* Collection);

    // The lookup settings take the field's LookupCache.
    void SetField(plat::TField* Value) override;

    // The column may be offered in the column settings and follows its field's visibility.
    bool PropVisible() const { return FPropVisible; }
    void SetPropVisible(bool Value) { FPropVisible = Value; }
    // The column settings show the column's check box disabled.
    bool PropReadOnly() const { return FPropReadOnly; }
    void SetPropReadOnly(bool Value) { FPropReadOnly = Value; }
    // The column takes part in the saved layout.
    bool IsSave() const { return FIsSave; }
    void SetIsSave(bool Value);
    bool IsSticked() const { return FIsSticked; }
    int DefIndex() const { return FDefIndex; }
    int DefWidth() const { return FDefWidth; }
    plat::TSortMarkerEh DefSortMarker() const { return FDefSortMarker; }
    int DefSortIndex() const { return FDefSortIndex; }
    bool DefVisible() const { return FDefVisible; }

    // Records the design state: the position among the saved columns, width, sort, visibility.
    void StickState();
    void ResetSort();

    // Empty (and a plain text column) while there is no field, no data set or no record.
    QString DisplayText() const override;
    TColumnEhType GetBarType() const override;

protected:
    std::unique_ptr<plat::TDBGridColumnLookupDataEh> CreateLookupData() override;

private:
    bool hasNoData() const;

    bool FIsSticked = false;
    int FDefIndex = 0;
    int FDefWidth = 0;
    plat::TSortMarkerEh FDefSortMarker = plat::smNoneEh;
    int FDefSortIndex = 0;
    bool FDefVisible = true;
    bool FIsSave = true;
    bool FPropVisible = true;
    bool FPropReadOnly = false;
};

using TNColumnList = std::vector<TNColumn*>;
// The grid's list of selected rows by the name data cursors know it by.
using TNBookmarkList = plat::TBookmarkListEh;

// Where the running selection change comes from; each flag is set only while its operation runs.
class TNDBGridSelectionParams {
public:
    bool UserMouseAction() const { return FUserMouseAction; }
    bool UserKeyAction() const { return FUserKeyAction; }
    bool UserTitleIndicatorAction() const { return FUserTitleIndicatorAction; }
    // A mouse or key action of the user (the indicator title's flag is not counted).
    bool GetUserAction() const { return FUserMouseAction || FUserKeyAction; }

private:
    friend class TNDBGrid;
    bool FUserMouseAction = false;
    bool FUserKeyAction = false;
    bool FUserTitleIndicatorAction = false;
};

// Data cursors walk the grid's selected rows and the field-demand updater reads its columns
// through the two interfaces of the data layer.
class TNDBGrid : public plat::TDBGridEh, public INSelectedBookmarks, public INGridColumns {
public:
    using TGetSortFieldEvent = std::function<void(TNDBGrid& Sender, plat::TField*& Field)>;
    using TOnSetIndexFieldsEvent = std::function<void(TNDBGrid& Sender, QString& IndexFields)>;
    using TAfterSetIndexFieldsEvent = std::function<void(TNDBGrid& Sender)>;
    using TNotifyEvent = std::function<void(TNDBGrid& Sender)>;
    using TSelectionChangeEvent = std::function<void(TNDBGrid& Sender, TSelectCode SelCode)>;
    using TGetCellAltParamsEvent = std::function<void(TNDBGrid& Sender, plat::TColumnEh* Column, QFont& AFont,
                                                      QColor& ABackground, plat::TGridDrawState State)>;
    using TCanEditShowEvent = std::function<void(TNDBGrid& Sender, plat::TColumnEh* Column, bool& CanShow)>;
    using TColumnDragEvent =
        std::function<void(int& Origin, int& Destination, const QPoint& MousePt, bool& AllowMove)>;

    explicit TNDBGrid(QWidget* Parent = nullptr);
    ~TNDBGrid() override;

    // After the grid's columns were set up as a form defines them: title defaults, then every
    // column records its design state.
    void Loaded();

    // --- columns ---
    TNColumn* Column(int Index) const { return static_cast<TNColumn*>(Columns()[Index]); }
    // By field name, letters compared without case; the first in column order wins.
    TNColumn* FindColumnByName(const QString& Name) const;
    bool ColumnByName(const QString& Name, TNColumn*& Column) const;
    // Raises "В NDBGride "%s" не найдена колонка %s" when there is none.
    TNColumn* ColumnByName(const QString& Name) const;
    TNColumn* ColumnByNameWithoutException(const QString& Name) const { return FindColumnByName(Name); }
    bool SafeFreeColumn(const QString& Name);
    void HideColumnEx(const QString& Name);
    // Appends every column in order; the count, or 0 for a null list or no columns.
    int GetColumnList(TNColumnList* List) const;
    TNColumn* SelectedColumn() const;
    // Every column with a field name follows its field's Visible; hidden ones leave the layout.
    void UpdateColumnsVisibility();
    void StickState();

    // --- data ---
    // False (nothing fetched) when the link is inactive or the data set is not a TNDataSet.
    bool FetchAll(int Count);
    bool Refetch();
    TNDataSet* NDataSet() const;
    // The store whose events the grid receives; null when not subscribed.
    TNDataStore* DataStore() const { return FDataStore; }

    // --- sorting ---
    bool AutoSort() const { return FAutoSort; }
    void SetAutoSort(bool Value) { FAutoSort = Value; }
    // Sorting goes to the server while not all rows are fetched.
    bool ServerSort() const { return FServerSort; }
    void SetServerSort(bool Value) { FServerSort = Value; }
    // The field a column with Field sorts by.
    plat::TField* GetSortField(plat::TField* Field);
    // ";"-separated names appended to every sort; the store's key fields when empty.
    QString GetMainIndex() const;
    // Empty items and leading "-" are dropped: the main index carries no direction.
    void SetMainIndex(const QString& Value);
    // The index fields the sort markers stand for now.
    QString SortIndexFields();

    // --- footers ---
    // The footer text of the column of FieldName (which must exist) and footer row.
    QString GetFooterText(const QString& FieldName, int Row);

    // --- selection ---
    bool AlternateSelection() const;
    void SetAlternateSelection(bool Value);
    // All rows are fetched first; nothing is selected when the fetch fails or is stopped.
    void SelectAll();
    void UnselectAll();
    void InvertAll();
    bool IsMultiSelect() const;
    bool GetIsSelected() const;
    // True when the selected rows (two or more) all hold the same value in the field.
    bool FieldSelectionRowsIsEqual(const QString& FieldName);
    TNBookmarkList& GetSelection() { return SelectedRows(); }
    plat::TDBGridEhSelection& GetSelectionEh() { return Selection(); }
    const TNDBGridSelectionParams& SelectionParams() const { return FSelectionParams; }
    void SelectionChange(TSelectCode SelCode);

    // --- editing ---
    bool CanStartInplaceEditing();

    // --- the data layer's view of the grid ---
    int SelectedCount() const override;
    TBookmark SelectedBookmark(int Index) const override;
    int ColumnCount() const override { return Columns().Count(); }
    bool ColumnVisible(int Index) const override { return Column(Index)->Visible(); }
    QString ColumnFieldName(int Index) const override { return Column(Index)->FieldName(); }
    plat::TField* ColumnField(int Index) const override { return Column(Index)->Field(); }

    // --- settings and events ---
    bool ShowFindIfCharPressed = false;
    int LastSizingIndex() const { return FLastSizingIndex; }

    TGetSortFieldEvent OnGetSortField;
    TOnSetIndexFieldsEvent OnSetIndexFields;
    TAfterSetIndexFieldsEvent AfterSetIndexFields;
    TNotifyEvent OnSelectionChange;
    TSelectionChangeEvent OnAdvancedSelectionChange;
    TGetCellAltParamsEvent OnGetCellAltParams;
    TCanEditShowEvent OnCanEditShow;
    TNotifyEvent OnColWidthsChanged;
    TColumnDragEvent OnBeginColumnDrag;
    TColumnDragEvent OnEndColumnDrag;
    // A typed character asks for find in list (ShowFindIfCharPressed), with the field and text.
    std::function<void(TNDBGrid& Sender, const QString& FieldName, const QString& Text)> OnFindInList;

    bool CanEditShow() override;
    bool CanEditAcceptKey(QChar& Key) override;

    // --- layout in the registry (GridLayout.cpp), column settings (GridProp_Form.cpp), find in
    // list (SearchWait.cpp) -----------------------------------------------------------------------
    struct TWindowRect {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
    };
    // An empty Key: nothing without an owner, else GetRegistryKeyString or the key OnRegSaveLoad
    // gives through OverrideRegistryKeyString; otherwise RegGridsPath + Key.
    void GlSave(const QString& Key = {});
    void GlLoad(const QString& Key = {});
    // At a full key; an empty one raises "Неверный путь к параметрам сетки в реестре".
    void GlSaveEx(const QString& Key);
    void GlLoadEx(const QString& Key);
    // The design-time layout.
    void GlRestore();
    QString GetRegistryKeyString() const;
    void OverrideRegistryKeyString(const QString& Value) { OverridenRegistryKeyString = Value; }
    // Shows the column settings dialog; True when it was closed with OK.
    bool SetupColumns();
    // Opens find in list, over all columns for an empty FieldName; a Text of the one character 0
    // keeps the dialog's previous text.
    void Find(const QString& FieldName, const QString& Text);
    void CreateFinder();
    void DoFind();
    void PerformFind(class TSearchForm& SearchForm, bool& Found);
    TWindowRect SetupWindowRect;
    TNotifyEvent OnRegSaveLoad;
    QString OverridenRegistryKeyString;
    QPointer<class TFindReplaceDialog> Finder;
    QPointer<TSearchForm> SF;
    QString FFindInField;

private:
    std::optional<QString> layoutKey(const QString& Key);
    // Typed characters (OnFindInList unless the host sets its own) and hiding.
    static QObject* InstallServices(TNDBGrid& Grid);
    QObject* FServices = InstallServices(*this);

protected:
    std::unique_ptr<QAbstractItemModel> CreateModel(plat::TDataSet* DataSet) override;
    std::unique_ptr<plat::TColumnEh> CreateColumn(plat::TDBGridColumnsEh* Collection) override;
    void LinkActive(bool Value) override;
    void DoSortMarkingChanged() override;
    void IndicatorTitleMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift) override;
    void GetCellParams(plat::TColumnEh* Column, QFont& AFont, QColor& Background, QColor& TextColor,
                       plat::TGridDrawState State) override;
    void DrawColumnCell(QPainter& Painter, const QRect& Rect, int DataCol, plat::TColumnEh* Column,
                        plat::TGridDrawState State, const QString& Text, const QFont& Font,
                        const QColor& Background, const QColor& TextColor) override;
    void GetFooterParams(int DataCol, int Row, plat::TColumnEh* Column, QFont& AFont, QColor& Background,
                         Qt::Alignment& Alignment, plat::TGridDrawState State, QString& Text) override;
    void SelectionChanged() override;
    void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
    void KeyPress(QChar& Key) override;
    void MouseDown(const plat::TGridMouseInfo& Info) override;
    void DblClick(const plat::TGridMouseInfo& Info) override;
    void ColWidthsChanged() override;
    bool CheckBeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) override;
    bool EndColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) override;
    void VScrollAction(int Action, int TrackPosition) override;
    virtual void DoGetCellAltParams(plat::TColumnEh* Column, QFont& AFont, QColor& ABackground,
                                    plat::TGridDrawState State);
    virtual void DoCanEditShow(plat::TColumnEh* Column, bool& CanShow);

public:
    Qt::CheckState IndicatorTitleCheckState() const override;

private:
    void DataStoreEvent(TNDataStore& Store, TEventCode Code, const TNChangeData& Changes);
    void unsubscribe();
    void markAllRows(bool invert);
    void shiftSelect(const plat::TBookmark& anchor);
    void serverSort(QString IndexFields);
    void clientSort(QString IndexFields, const plat::TBookmark& Bookmark);
    bool keypadKey(int Key, Qt::KeyboardModifiers Shift) const;
    QString footerSum(TNDataSet& DataSet, const plat::TField* Field, const QString& FieldName);
    QString selectionSum(TNDataSet& DataSet, const plat::TField* Field, const QString& FieldName);

    bool FOnSelectionChangedExecuting = false;
    QString FMainIndex = QStringLiteral("ID");
    bool FAutoSort = true;
    bool FServerSort = false;
    TNDataStore* FDataStore = nullptr;
    TEventHandle* FDataStoreEvent = nullptr;
    int FLastSizingIndex = -1;
    TNDBGridSelectionParams FSelectionParams;
    plat::TBookmark FLastSelectedBM;
    bool FShiftSelection = false;
};

// The colours every TNDBGrid paints its current row and its selected rows with (a pair is used
// only when both colours differ from plat::clNone; plat::clDefault leaves that part unchanged).
void SetGridSelectedRowColor(const QColor& CurrentRowFont, const QColor& CurrentRowBackground,
                             const QColor& SelectedRowFont, const QColor& SelectedRowBackground);

// Makes sure the store has a field FieldName (utilized), the data set a field of the matching class
// and the grid a column for it, titled Caption.
void AddFieldToGrid(TNDataStore& Store, plat::TDataSet& DataSet, TNDBGrid& Grid, const QString& FieldName,
                    const QString& Caption, TNDataType DataType, int Size, bool Visible);

} // namespace nux

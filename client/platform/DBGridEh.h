#pragma once

// The platform's data grid over a data set: an ordered collection of columns bound to fields,
// a title bar that paints numbered sort markers and reports title clicks, a footer bar under the
// rows that keeps to the columns as they scroll and resize, an indicator column with the current
// row's arrow, row check boxes and a three-state box in the corner, the list of selected rows
// (by bookmark), an in-place editor that writes through the data set and an in-place incremental
// search.
//
// The grid is a QTableView over a table model of the data set that a derived grid supplies
// (CreateModel): one model column per visible field, in field order, one model row per held
// record. The model keeps the data set's cursor and the view's current row together. Columns map
// to the model's sections by their field; the collection's order is the sections' visual order.
//
// What a derived grid changes is done by overriding the operations below, named as the grids of
// the platform name them (KeyDown, KeyPress, MouseDown, GetCellParams, GetFooterParams, ...). The
// option flags are bit sets; only those the grid's logic tests have an effect, the others are kept
// for the code that sets them.

#include "platform/DB.h"

#include <QFont>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace plat {

class TDBGridEh;

// A set of flags of one enumeration, as the platform's sets are.
template <typename E> class TFlagSet {
public:
    constexpr TFlagSet() = default;
    constexpr TFlagSet(std::initializer_list<E> flags) {
        for (E flag : flags)
            FBits |= bit(flag);
    }
    constexpr bool Contains(E flag) const { return (FBits & bit(flag)) != 0; }
    constexpr TFlagSet& Include(E flag) {
        FBits |= bit(flag);
        return *this;
    }
    constexpr TFlagSet& Exclude(E flag) {
        FBits &= ~bit(flag);
        return *this;
    }
    constexpr TFlagSet With(E flag) const { return TFlagSet(*this).Include(flag); }
    constexpr TFlagSet Without(E flag) const { return TFlagSet(*this).Exclude(flag); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr quint64 Bits() const { return FBits; }
    constexpr bool operator==(const TFlagSet&) const = default;

private:
    static constexpr quint64 bit(E flag) { return quint64(1) << unsigned(flag); }
    quint64 FBits = 0;
};

enum TGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect
};
using TGridOptions = TFlagSet<TGridOption>;

enum TGridOptionEh {
    dghFixed3D,
    dghFrozen3D,
    dghFooter3D,
    dghResizeWholeRightPart,
    dghHighlightFocus,
    dghClearSelection,
    dghFitRowHeightToText,
    dghAutoSortMarking,
    dghMultiSortMarking,
    dghEnterAsTab,
    dghTraceColSizing,
    dghIncSearch,
    dghPreferIncSearch,
    dghRowHighlight,
    dghDblClickOptimizeColWidth,
    dghColumnResize,
    dghColumnMove,
    dghHotTrack,
    dghExtendVertLines
};
using TGridOptionsEh = TFlagSet<TGridOptionEh>;

enum TDBGridEhAllowedSelection { gstRecordBookmarks, gstRectangle, gstColumns, gstAll };
using TDBGridEhAllowedSelections = TFlagSet<TDBGridEhAllowedSelection>;

// The five kinds of selection, in the platform's order.
enum TDBGridEhSelectionType { gstRecordBookmarksType, gstRectangleType, gstColumnsType, gstAllType, gstNon };

enum TDBGridEhAllowedOperation { alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh };
using TDBGridEhAllowedOperations = TFlagSet<TDBGridEhAllowedOperation>;

enum TIndicatorOption { gioShowRowIndicatorEh, gioShowRowselCheckboxesEh };
using TIndicatorOptions = TFlagSet<TIndicatorOption>;

// "Down" sorts ascending, "up" descending.
enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };

enum TFooterValueType { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed, gdCurrent, gdRowSelected };
using TGridDrawState = TFlagSet<TGridDrawStateItem>;

// A colour setting that may be "none" (not set) or "default" (leave the part as it is).
inline const QColor clNone = QColor::fromRgba(0x1FFFFFFF);
inline const QColor clDefault = QColor::fromRgba(0x20000000);
inline bool IsColorNone(const QColor& color) {
    return color.rgba() == clNone.rgba();
}
inline bool IsColorDefault(const QColor& color) {
    return color.rgba() == clDefault.rgba();
}

class TColumnEh;

struct TColumnTitleEh {
    QString Caption;
    TSortMarkerEh SortMarker = smNoneEh;
    // 1, 2, ... in the order of a multi-column sort; 0 when not sorted.
    int SortIndex = 0;
    // Unset: the grid's column defaults decide.
    std::optional<bool> TitleButton;
    std::optional<Qt::Alignment> Alignment;
};

struct TColumnFooterEh {
    TFooterValueType ValueType = fvtNon;
    // Empty: the column's own field.
    QString FieldName;
    QString Value;
    std::optional<Qt::Alignment> Alignment;
};

// What columns take when their own setting is not made.
struct TColumnDefValuesEh {
    bool TitleButton = false;
    Qt::Alignment TitleAlignment = Qt::AlignLeft;
    bool EndEllipsis = false;
};

class TDBGridColumnsEh;

// The lookup settings of a column.
class TDBGridColumnLookupDataEh {
public:
    explicit TDBGridColumnLookupDataEh(TColumnEh& column) : FColumn(column) {}
    virtual ~TDBGridColumnLookupDataEh() = default;
    TDBGridColumnLookupDataEh(const TDBGridColumnLookupDataEh&) = delete;
    TDBGridColumnLookupDataEh& operator=(const TDBGridColumnLookupDataEh&) = delete;

    TColumnEh& Column() const { return FColumn; }
    // Looked-up values are kept once read.
    bool LookupCache() const { return FLookupCache; }
    void SetLookupCache(bool value) { FLookupCache = value; }

protected:
    bool FLookupCache = true;

private:
    TColumnEh& FColumn;
};

class TColumnEh {
public:
    explicit TColumnEh(TDBGridColumnsEh* collection);
    virtual ~TColumnEh();
    TColumnEh(const TColumnEh&) = delete;
    TColumnEh& operator=(const TColumnEh&) = delete;

    TDBGridEh* Grid() const;
    TDBGridColumnsEh* Collection() const { return FCollection; }
    // Setting the index moves the column there; the others keep their order.
    int Index() const;
    void SetIndex(int value);

    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    // The bound field; null while the grid's data set is closed or has no such field.
    TField* Field() const { return FField; }
    virtual void SetField(TField* value);

    TColumnTitleEh& Title() { return FTitle; }
    const TColumnTitleEh& Title() const { return FTitle; }
    // The caption shown: the title's own, else the field's display label, else the field name.
    QString TitleCaption() const;
    bool TitleButton() const;
    int Width() const { return FWidth; }
    void SetWidth(int value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // A cell whose text does not fit shows the whole text as a tool tip under the mouse.
    bool ToolTips() const { return FToolTips; }
    void SetToolTips(bool value) { FToolTips = value; }
    // Unset: the field's alignment.
    std::optional<Qt::Alignment> Alignment;
    Qt::Alignment CellAlignment() const;

    // The first footer row, and all of them when more than one is defined.
    TColumnFooterEh& Footer() { return FFooter; }
    const TColumnFooterEh& Footer() const { return FFooter; }
    std::vector<TColumnFooterEh>& Footers() { return FFooters; }
    const std::vector<TColumnFooterEh>& Footers() const { return FFooters; }

    // The text the column shows for the current record of its data set.
    virtual QString DisplayText() const;
    // Column kinds by what they show: text, check box, picture, memo.
    enum TColumnEhType { ctCommon, ctKeyPickList, ctCheckboxes, ctGraphicData, ctMemo };
    virtual TColumnEhType GetBarType() const;

    // True while the column's width has been set, not taken from its field.
    bool WidthStored() const { return FWidthStored; }

    // Made by CreateLookupData on first use.
    TDBGridColumnLookupDataEh& LookupParams();

protected:
    virtual std::unique_ptr<TDBGridColumnLookupDataEh> CreateLookupData();

private:
    friend class TDBGridColumnsEh;
    friend class TDBGridEh;
    TDBGridColumnsEh* FCollection;
    QString FFieldName;
    TField* FField = nullptr;
    TColumnTitleEh FTitle;
    TColumnFooterEh FFooter;
    std::vector<TColumnFooterEh> FFooters;
    int FWidth = 64;
    bool FWidthStored = false;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FToolTips = false;
    std::unique_ptr<TDBGridColumnLookupDataEh> FLookupParams;
};

// The grid's columns in their order; the collection owns them.
class TDBGridColumnsEh {
public:
    using TFactory = std::function<std::unique_ptr<TColumnEh>(TDBGridColumnsEh*)>;

    TDBGridColumnsEh(TDBGridEh* grid, TFactory factory);
    ~TDBGridColumnsEh();

    TDBGridEh* Grid() const { return FGrid; }
    int Count() const { return int(FItems.size()); }
    TColumnEh* operator[](int index) const { return FItems.at(size_t(index)).get(); }
    TColumnEh* Items(int index) const { return (*this)[index]; }
    int IndexOf(const TColumnEh* column) const;
    // A new column of the collection's item class at the end.
    TColumnEh* Add();
    void Delete(int index);
    void Clear();
    void Move(int from, int to);
    // Columns the grid made for every visible field because none were defined; they are made
    // again whenever the data set opens.
    bool DefaultState() const { return FDefault; }
    void SetDefaultState(bool value) { FDefault = value; }
    // Changes of the collection reach the grid once the outermost bracket ends.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

private:
    friend class TColumnEh;
    friend class TDBGridEh;
    void changed();

    TDBGridEh* FGrid;
    TFactory FFactory;
    std::vector<std::unique_ptr<TColumnEh>> FItems;
    int FUpdating = 0;
    bool FPending = false;
    bool FDefault = false;
};

// The selected rows by their bookmarks, in the order they were selected (until sorted).
class TBookmarkListEh {
public:
    explicit TBookmarkListEh(TDBGridEh* grid) : FGrid(grid) {}

    int Count() const { return int(FItems.size()); }
    const TBookmark& operator[](int index) const { return FItems.at(size_t(index)); }
    const std::vector<TBookmark>& Items() const { return FItems; }
    bool Contains(const TBookmark& bookmark) const { return FSet.contains(bookmark); }
    // The data set's current record.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    void Select(const TBookmark& bookmark, bool value);
    void Clear();
    // Drops the bookmarks whose records are gone.
    bool Refresh();
    // Orders the list by a comparison of two bookmarks (negative, 0, positive).
    void CustomSort(const std::function<int(const TBookmark&, const TBookmark&)>& compare);
    // Many changes tell the grid once, when the outermost bracket ends.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

private:
    void changed();

    TDBGridEh* FGrid;
    std::vector<TBookmark> FItems;
    QSet<TBookmark> FSet;
    int FUpdating = 0;
    bool FPending = false;
};

class TDBGridEhSelection {
public:
    explicit TDBGridEhSelection(TDBGridEh* grid) : FGrid(grid), FRows(grid) {}

    // Record bookmarks while rows are listed, "all" after SelectAll until the rows change,
    // "none" otherwise.
    TDBGridEhSelectionType SelectionType() const;
    TBookmarkListEh& Rows() { return FRows; }
    const TBookmarkListEh& Rows() const { return FRows; }
    void SelectAll();
    void Clear();

private:
    friend class TBookmarkListEh;
    TDBGridEh* FGrid;
    TBookmarkListEh FRows;
    bool FAll = false;
};

// Where a mouse press or double click landed.
struct TGridMouseInfo {
    Qt::MouseButton Button = Qt::LeftButton;
    Qt::KeyboardModifiers Modifiers;
    QPoint Position;     // in the grid's coordinates
    int Row = -1;        // model row, -1 outside the rows
    int DataColumn = -1; // column index in the collection, -1 for the indicator or outside
    bool InIndicator = false;
    bool InTitle = false;
    // In the title, on the sizing border at the right of this column; -1 elsewhere.
    int SizingColumn = -1;
};

// Ctrl+Delete asks this before it deletes the current row while dgConfirmDelete is set.
inline constexpr QStringView SDeleteRecordQuestion = u"Удалить запись?";
inline constexpr QStringView SConfirmCaption = u"Подтверждение";

// The key that starts the in-place incremental search; a process-wide setting.
extern QKeyCombination DBGridEhInplaceSearchKey;

class TDBGridEh : public QTableView {
public:
    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    // The component name messages use.
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // --- data --------------------------------------------------------------------------------
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const;
    // The grid's link to its data source is active (the data set is open).
    bool DataLinkActive() const;
    TDataLink& DataLink();
    QAbstractItemModel* DataModel() const { return FModel.get(); }
    // Held rows the grid shows.
    int DataRowCount() const;
    // The model row of the data set's current record, -1 when none.
    int CurrentDataRow() const;
    // The bookmark of a shown row, read without moving the cursor.
    TBookmark RowBookmark(int row) const;
    bool RowSelected(int row) const;

    // --- columns -----------------------------------------------------------------------------
    TDBGridColumnsEh& Columns() { return *FColumns; }
    const TDBGridColumnsEh& Columns() const { return *FColumns; }
    TColumnDefValuesEh& ColumnDefValues() { return FColumnDefValues; }
    // The column of the current cell (collection index); -1 when there is none.
    int SelectedIndex() const;
    void SetSelectedIndex(int value);
    TField* SelectedField() const;
    // Grid columns count the indicator column when it is shown.
    int DataToRawColumn(int dataColumn) const;
    int RawToDataColumn(int rawColumn) const;
    // The first columns stay at the left while the others scroll; the Home key stops after them.
    int FrozenCols() const { return FFrozenCols; }
    void SetFrozenCols(int value);
    // The width the frozen columns take at the left of the rows.
    int FrozenWidth() const;
    // The columns with a sort marker, in sort order.
    std::vector<TColumnEh*> SortMarkedColumns() const;
    // The column shown over a model section; null when none is.
    TColumnEh* ColumnOfSection(int section) const;
    int SectionOfColumn(const TColumnEh* column) const;

    // --- options -----------------------------------------------------------------------------
    TGridOptions Options() const { return FOptions; }
    virtual void SetOptions(TGridOptions value);
    TGridOptionsEh OptionsEh() const { return FOptionsEh; }
    virtual void SetOptionsEh(TGridOptionsEh value);
    TDBGridEhAllowedSelections AllowedSelections() const { return FAllowedSelections; }
    void SetAllowedSelections(TDBGridEhAllowedSelections value) { FAllowedSelections = value; }
    TDBGridEhAllowedOperations AllowedOperations() const { return FAllowedOperations; }
    void SetAllowedOperations(TDBGridEhAllowedOperations value) { FAllowedOperations = value; }
    TIndicatorOptions IndicatorOptions() const { return FIndicatorOptions; }
    void SetIndicatorOptions(TIndicatorOptions value);
    bool DrawMemoText() const { return FDrawMemoText; }
    void SetDrawMemoText(bool value) { FDrawMemoText = value; }
    // Footer rows under the data rows; 0 hides the footer bar.
    int FooterRowCount() const { return FFooterRowCount; }
    void SetFooterRowCount(int value);

    // --- selection ---------------------------------------------------------------------------
    TDBGridEhSelection& Selection() { return FSelection; }
    TBookmarkListEh& SelectedRows() { return FSelection.Rows(); }

    // --- editing -----------------------------------------------------------------------------
    bool EditorMode() const;
    virtual void SetEditorMode(bool value);
    // The in-place editor while it is shown, else null.
    QLineEdit* InplaceEditor() const;
    // The text the grid will write into the current cell's field.
    QString EditText() const { return FEditText; }
    void SetEditText(const QString& text);
    // Writes a pending edit into the field (the data set goes into edit state first).
    void UpdateData();

    // --- in-place search ---------------------------------------------------------------------
    // Typed characters then search the current column's texts for a row starting with them.
    void StartInplaceSearch(const QString& text, int timeOut = -1, bool allRows = true);
    void StopInplaceSearch();
    bool InplaceSearching() const { return FSearching; }
    const QString& InplaceSearchText() const { return FSearchText; }

    // --- painting ----------------------------------------------------------------------------
    // Painting and the columns' changes are held while brackets are open.
    void BeginLayout();
    void EndLayout();
    void InvalidateFooter();
    void InvalidateIndicatorTitle();
    // The footer bar's area, in the grid's coordinates.
    QRect FooterRect() const;
    QRect FooterCellRect(int dataColumn, int row) const;
    QRect IndicatorTitleRect() const;
    // The footer text as painted (after GetFooterParams).
    QString FooterCellText(int dataColumn, int row, QFont* font = nullptr);
    QString GetCellText(int row, const TColumnEh* column) const;
    // The tool tip of the data cell at a point of the viewport: its text when its column shows
    // tool tips and the text is wider than the cell; empty otherwise.
    QString CellToolTip(const QPoint& viewportPos) const;
    // Numbers the sort-marked columns 1, 2, ... in their order and applies the sort, as after a
    // title click (a layout that was read sets the markers and calls this).
    void ApplySortMarking();

    // --- events ------------------------------------------------------------------------------
    std::function<void(TDBGridEh& sender, TColumnEh& column)> OnTitleClick;
    std::function<void(TDBGridEh& sender)> OnTopLeftChanged;
    std::function<void(TDBGridEh& sender)> OnDblClick;
    std::function<void(TDBGridEh& sender)> OnSortMarkingChanged;

    // Cells of frozen columns lie at the left of the rows however far the others scrolled.
    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // What the box in the indicator title shows.
    virtual Qt::CheckState IndicatorTitleCheckState() const;
    // Painting the indicator's boxes.
    static void DrawCheckBox(QPainter& painter, const QRect& rect, Qt::CheckState state, bool pressed,
                             const QPalette& palette);

protected:
    // --- operations a derived grid changes ---------------------------------------------------
    // The table model over a data set; null shows no rows.
    virtual std::unique_ptr<QAbstractItemModel> CreateModel(TDataSet* dataSet);
    // The field of a model column (default: the data set's visible fields in order).
    virtual TField* ModelField(int section) const;
    // Columns of the grid's own class.
    virtual std::unique_ptr<TColumnEh> CreateColumn(TDBGridColumnsEh* collection);
    // The link to the data set became active or inactive.
    virtual void LinkActive(bool value);
    // The set of sort-marked columns changed.
    virtual void DoSortMarkingChanged();
    // The marker the first click on an unmarked title sets.
    virtual TSortMarkerEh GetFirstSortMarkerState(TColumnEh& column);
    // A click on a column's title: sort marking, then OnTitleClick.
    virtual void TitleClick(TColumnEh& column, Qt::KeyboardModifiers modifiers);
    // A press on the indicator title: selects all rows, or clears a selection.
    virtual void IndicatorTitleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    virtual void GetCellParams(TColumnEh* column, QFont& font, QColor& background, QColor& textColor,
                               TGridDrawState state);
    virtual void DrawColumnCell(QPainter& painter, const QRect& rect, int dataColumn, TColumnEh* column,
                                TGridDrawState state, const QString& text, const QFont& font,
                                const QColor& background, const QColor& textColor);
    void DefaultDrawColumnCell(QPainter& painter, const QRect& rect, TColumnEh* column, TGridDrawState state,
                               const QString& text, const QFont& font, const QColor& background,
                               const QColor& textColor);
    // The indicator title (the corner); the default paints the row-selection box when check boxes
    // are shown.
    virtual void DrawIndicatorCell(QPainter& painter, const QRect& rect, bool pressed);
    virtual void GetFooterParams(int dataColumn, int row, TColumnEh* column, QFont& font, QColor& background,
                                 Qt::Alignment& alignment, TGridDrawState state, QString& text);
    // The selection changed (rows selected or unselected, all selected, cleared).
    virtual void SelectionChanged();
    virtual bool CanEditShow();
    // Whether the in-place editor takes a typed character (which may be changed; 0 swallows it).
    virtual bool CanEditAcceptKey(QChar& key);
    // A key went down; setting key to 0 consumes it. The default is the grid's navigation.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers modifiers);
    // A character was typed (after KeyDown); setting it to 0 consumes it.
    virtual void KeyPress(QChar& key);
    virtual void MouseDown(const TGridMouseInfo& info);
    virtual void DblClick(const TGridMouseInfo& info);
    virtual void ColWidthsChanged();
    // A title is about to be dragged, or was dropped elsewhere (grid column indexes, the indicator
    // counted); False refuses the move.
    virtual bool CheckBeginColumnDrag(int& origin, int& destination, const QPoint& mousePt);
    virtual bool EndColumnDrag(int& origin, int& destination, const QPoint& mousePt);
    // An action of the vertical scroll bar (QAbstractSlider::SliderAction) before it is applied.
    virtual void VScrollAction(int action, int trackPosition);
    // Starts an edit of the current cell with this text (a typed character); the caret after it.
    void ShowEditorWithText(const QString& text);
    void MoveToRow(int row);
    // The platform's handling of a key, without the derived grid's rules.
    void DefaultKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    // Ctrl+Delete: the current row is deleted when the grid and its data set allow it, after a
    // confirmation while dgConfirmDelete is set.
    void DeleteCurrentRow();

    // --- Qt ----------------------------------------------------------------------------------
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class TLink;
    class TTitleBar;
    class TIndicatorBar;
    class TFooterBar;
    class TCornerBox;
    class TCellDelegate;
    class TFrozenCells;
    class TFrozenTitles;
    friend class TLink;
    friend class TFrozenCells;
    friend class TFrozenTitles;
    friend class TTitleBar;
    friend class TIndicatorBar;
    friend class TFooterBar;
    friend class TCornerBox;
    friend class TCellDelegate;
    friend class TDBGridColumnsEh;
    friend class TBookmarkListEh;
    friend class TColumnEh;
    friend class TDBGridEhSelection;

    void linkActiveChanged();
    void syncCurrent();
    QString footerText(int dataColumn, int row, QFont& font, QColor& background, Qt::Alignment& alignment);
    void titleSizingDoubleClicked(int section, QMouseEvent* event);
    void recreateModel();
    void modelReset();
    void bindColumns();
    void makeDefaultColumns();
    bool defaultColumnsFit() const;
    void applyColumns();
    void columnsChanged();
    void selectionListChanged();
    void sectionResized(int section, int oldSize, int newSize);
    void sectionMoved(int section, int oldVisual, int newVisual);
    void paintCell(QPainter& painter, const QRect& rect, const QModelIndex& index);
    void titleClicked(int section);
    void indicatorPressed(int row, QMouseEvent* event);
    void indicatorTitlePressed(QMouseEvent* event);
    TGridMouseInfo mouseInfo(const QPoint& viewportPos, Qt::MouseButton button,
                             Qt::KeyboardModifiers modifiers) const;
    void layoutBars();
    // The frozen columns are drawn over the scrolled ones while the rows are scrolled sideways.
    bool freezing() const;
    bool isFrozen(int section) const;
    int sectionLeft(int section) const;
    void placeFrozen();
    void closeEditor(bool commit);
    void placeEditor();
    bool searchKey(QKeyEvent* event);
    bool searchFrom(int row, const QString& text);
    int defaultColumnWidth(const TField* field) const;
    void cycleSortMarker(TColumnEh& column, Qt::KeyboardModifiers modifiers);
    void renumberSortMarkers(const std::vector<TColumnEh*>& order);

    std::unique_ptr<TLink> FLink;
    std::unique_ptr<TDBGridColumnsEh> FColumns;
    std::unique_ptr<QAbstractItemModel> FModel;
    std::vector<TField*> FSectionFields;
    std::vector<TColumnEh*> FSectionColumns;
    TColumnDefValuesEh FColumnDefValues;
    TDBGridEhSelection FSelection;
    TTitleBar* FTitleBar = nullptr;
    TIndicatorBar* FIndicatorBar = nullptr;
    TFooterBar* FFooterBar = nullptr;
    TCornerBox* FCornerBox = nullptr;
    TFrozenCells* FFrozenCells = nullptr;
    TFrozenTitles* FFrozenTitles = nullptr;
    QPointer<QLineEdit> FEditor;
    QString FEditText;
    bool FEditModified = false;
    bool FClosingEditor = false;
    bool FSearching = false;
    QString FSearchText;
    mutable TRecordBufferPtr FRowBuffer;
    TGridOptions FOptions;
    TGridOptionsEh FOptionsEh;
    TDBGridEhAllowedSelections FAllowedSelections;
    TDBGridEhAllowedOperations FAllowedOperations{alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh};
    TIndicatorOptions FIndicatorOptions{gioShowRowIndicatorEh};
    int FFooterRowCount = 0;
    int FFrozenCols = 0;
    int FLayoutLock = 0;
    bool FDrawMemoText = false;
    bool FApplyingColumns = false;
    bool FSyncingCurrent = false;
    bool FInGeometry = false;
    QMouseEvent* FMouseEvent = nullptr;
    QKeyEvent* FKeyEvent = nullptr;
    int FSelectedIndex = 0;
};

} // namespace plat

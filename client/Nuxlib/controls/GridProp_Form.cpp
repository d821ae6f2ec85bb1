/*
 * Fills a check list from a grid's columns when the dialog is shown, and writes visibility and
 * order back to the grid on OK or Apply. ReadProp keeps each listed column's pointer in its item
 * and its index in FIndexColumns; WriteProp pairs the reordered items with those slots, so the
 * list must keep its length in between. Drags inside the list end in DropItem, while buttons and
 * shortcuts reach MoveItems through two shared actions. Both routes take items out, insert them
 * again and then call UpdateActions. SetupColumns runs the dialog modally and keeps its geometry
 * in the grid.
 */
#include "controls/GridProp_Form.h"

#include "controls/NDBGrid.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QStyle>

namespace nux {

using namespace plat;

namespace {

// Marks a drag whose payload is the pressed row as decimal text, written by mouseMoveEvent and
// parsed by dropEvent.
constexpr char itemMimeType[] = "application/x-nux-grid-column-item";
// Horizontal plus vertical travel in pixels: 2 across and 1 down make 3 and start a drag, 1 and 1
// do not.
constexpr int dragThreshold = 3;
constexpr QStringView SUpCaption = u"Вверх";
constexpr QStringView SDownCaption = u"Вниз";

// The design of the form at 96 pixels per inch; the right and bottom margins of what is
// anchored there.
constexpr QSize clientSize(378, 285);
constexpr QSize minimumFormSize(376, 148);
constexpr int bevelMargin = 6;
constexpr int bevelRight = 101;
constexpr QPoint listAt(19, 32);
constexpr int listRight = 113;
constexpr int listBottom = 38;
constexpr int buttonsRight = 88;
constexpr QSize buttonSize(79, 23);
constexpr int panelBottom = 32;
constexpr QSize panelSize(135, 25);

TButton* button(QStringView caption, QWidget* parent, int top) {
    auto* result = new TButton(caption.toString(), parent);
    // With auto-default on, a QPushButton in a dialog becomes the default button when it gets the
    // focus and would take Enter from OK.
    result->setAutoDefault(false);
    result->setGeometry(QRect(QPoint(clientSize.width() - buttonsRight, top), buttonSize));
    return result;
}

} // namespace

// --- the list -----------------------------------------------------------------------------------

TFieldListBox::TFieldListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    // The view's built-in drag stays off because mouseMoveEvent starts its own, with the row as
    // payload.
    setDragEnabled(false);
}

// A press with another button, or on no item, leaves -1, which keeps mouseMoveEvent from starting
// a drag.
void TFieldListBox::mousePressEvent(QMouseEvent* event) {
    FPressPos = event->position().toPoint();
    const QListWidgetItem* pressed = itemAt(FPressPos);
    FPressRow = event->button() == Qt::LeftButton && pressed ? row(pressed) : -1;
    QListWidget::mousePressEvent(event);
}

void TFieldListBox::mouseMoveEvent(QMouseEvent* event) {
    if (FPressRow < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - FPressPos).manhattanLength() < dragThreshold) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(itemMimeType), QByteArray::number(FPressRow));
    // Cleared before exec, which does not return until the drag ends, so that one press starts one
    // drag at most.
    FPressRow = -1;
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself after the
    // drag.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

void TFieldListBox::dragEnterEvent(QDragEnterEvent* event) {
    // The payload is a bare row number, meaningful in the list it came from; a drag from another
    // widget or application has a different or null source.
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(itemMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFieldListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, so the list does not change here: the move is left to OnDropItem,
// and without a handler the order stays as it was.
void TFieldListBox::dropEvent(QDropEvent* event) {
    if (event->source() != this)
        return;
    const int from = event->mimeData()->data(QString::fromLatin1(itemMimeType)).toInt();
    event->acceptProposedAction();
    if (OnDropItem)
        OnDropItem(from, event->position().toPoint());
}

// --- the form -----------------------------------------------------------------------------------

TGridPropForm::TGridPropForm(TNDBGrid* AOwner)
    : TDialog(AOwner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(SGridPropCaption.toString());
    setSizeGripEnabled(true);
    createControls();
    // The bevel holds the label in whatever font it is drawn.
    const int bevelWidth = clientSize.width() - bevelMargin - bevelRight;
    // The designed bevel is 378 - 6 - 101 = 271 wide and the label starts 13 inside it. A label
    // 260 wide needs 260 + 26 = 286, so the form and its minimum width grow by 15; a label up to
    // 245 wide adds nothing.
    const int extra = std::max(0, Label1->sizeHint().width() + 2 * (Label1->x() - bevelMargin) - bevelWidth);
    setMinimumSize(minimumFormSize.width() + extra, minimumFormSize.height());
    resize(clientSize.width() + extra, clientSize.height());
    // Showing the form, OK and Apply go through these two handlers, so replacing or clearing one
    // changes what they do.
    OnReadProp = [](TGridPropForm& sender) { sender.ReadProp(); };
    OnWriteProp = [](TGridPropForm& sender) { sender.WriteProp(); };
}

void TGridPropForm::createControls() {
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label1 = new QLabel(SGridPropLabel.toString(), this);
    Label1->move(19, 17);
    FieldListBox = new TFieldListBox(this);
    FieldListBox->setObjectName(QStringLiteral("FieldListBox"));
    FieldListBox->OnDropItem = [this](int from, const QPoint& at) { DropItem(from, at); };
    Label1->setBuddy(FieldListBox);

    OKButton = button(SGridPropOK, this, 13);
    OKButton->SetDefault(true);
    CancelButton = button(SGridPropCancel, this, 45);
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(mrCancel);
    ApplyButton = button(SGridPropApply, this, 77);
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    QObject::connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });

    UpAction = new QAction(style()->standardIcon(QStyle::SP_ArrowUp), SUpCaption.toString(), this);
    UpAction->setToolTip(SGridPropUpHint.toString());
    UpAction->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Up));
    DownAction = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), SDownCaption.toString(), this);
    DownAction->setToolTip(SGridPropDownHint.toString());
    DownAction->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Down));
    // A QAction answers its shortcut through the widgets it was added to; having the form as
    // parent is not enough.
    addAction(UpAction);
    addAction(DownAction);
    QObject::connect(UpAction, &QAction::triggered, this, [this] { UpActionExecute(); });
    QObject::connect(DownAction, &QAction::triggered, this, [this] { DownActionExecute(); });

    Panel1 = new QWidget(this);
    Panel1->resize(panelSize);
    // Text, icon and hint are copied once, while the enabled state follows the action's changed
    // signal. A click triggers the action, so button and shortcut run the same code.
    const auto actionButton = [this](QAction* action, const QRect& geometry) {
        auto* result = new TButton(action->text(), Panel1);
        result->setIcon(action->icon());
        result->setToolTip(action->toolTip());
        result->setAutoDefault(false);
        result->setGeometry(geometry);
        QObject::connect(result, &QPushButton::clicked, action, &QAction::trigger);
        QObject::connect(action, &QAction::changed, result,
                         [result, action] { result->setEnabled(action->isEnabled()); });
        return result;
    };
    UpButton = actionButton(UpAction, QRect(1, 1, 58, 23));
    DownButton = actionButton(DownAction, QRect(70, 1, 65, 23));

    QObject::connect(FieldListBox, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Taking an item out and inserting it again does not emit rowsMoved, which is why MoveItems
    // and DropItem call UpdateActions themselves.
    QObject::connect(FieldListBox->model(), &QAbstractItemModel::rowsMoved, this,
                     [this] { UpdateActions(); });
}

void TGridPropForm::OKButtonClick() {
    if (OnWriteProp)
        OnWriteProp(*this);
    // Set after the write, so the grid already has the new layout when ShowModal returns.
    SetModalResult(mrOk);
}

void TGridPropForm::ApplyButtonClick() {
    if (OnWriteProp)
        OnWriteProp(*this);
}

// Anchors the controls by hand, so createControls must have run. At the designed 378 by 285 the
// bevel is 271 by 273, the list 246 by 215, the buttons stand at x 290 and the panel at 6 + (271 -
// 135) / 2 = 74, 253.
void TGridPropForm::resizeEvent(QResizeEvent* event) {
    TDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    Bevel1->setGeometry(bevelMargin, bevelMargin, w - bevelMargin - bevelRight, h - 2 * bevelMargin);
    FieldListBox->setGeometry(listAt.x(), listAt.y(), w - listAt.x() - listRight,
                              h - listAt.y() - listBottom);
    for (TButton* each : {OKButton, CancelButton, ApplyButton})
        each->move(w - buttonsRight, each->y());
    Panel1->move(Bevel1->x() + (Bevel1->width() - Panel1->width()) / 2, h - panelBottom);
}

void TGridPropForm::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as after minimizing; reading the grid
    // again then would discard changes not yet applied.
    if (!event->spontaneous() && OnReadProp)
        OnReadProp(*this);
}

TNDBGrid* TGridPropForm::grid() const {
    // The cast relies on the constructor, which takes a TNDBGrid as the parent; the form must not
    // be given another parent.
    return static_cast<TNDBGrid*>(parentWidget());
}

TNColumn* TGridPropForm::ItemColumn(int Position) const {
    // Position must be a row of the list. The list does not own the column, so columns must not be
    // deleted while their items are in use.
    return static_cast<TNColumn*>(FieldListBox->item(Position)->data(Qt::UserRole).value<void*>());
}

// Rebuilds list and slots together, so that FIndexColumns has one ascending entry per item. If the
// second of four columns has PropVisible false, the slots are 0, 2, 3.
void TGridPropForm::ReadProp() {
    FieldListBox->clear();
    FIndexColumns.clear();
    TNDBGrid* owner = grid();
    for (int i = 0; i < owner->Columns().Count(); ++i) {
        TNColumn* column = owner->Column(i);
        if (column->FieldName().isEmpty() || !column->PropVisible())
            continue;
        auto* item = new QListWidgetItem(column->TitleCaption(), FieldListBox);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(column));
        item->setCheckState(column->Visible() ? Qt::Checked : Qt::Unchecked);
        // A read-only column can still be moved, only not checked or unchecked.
        if (column->PropReadOnly()) {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        }
        FIndexColumns.push_back(i);
    }
    // The caret, not a selection: a multiple-selection list starts with nothing selected.
    if (owner->Columns().Count() > 0 && FieldListBox->count() > 0)
        FieldListBox->selectionModel()->setCurrentIndex(FieldListBox->model()->index(0, 0),
                                                        QItemSelectionModel::NoUpdate);
    UpdateActions();
}

// With columns A B C D, B not listed and the list reordered to D A C, slots 0, 2, 3 receive D, A,
// C; slot 1 is not marked as listed and keeps B, giving D B A C.
void TGridPropForm::WriteProp() {
    TNDBGrid* owner = grid();
    const int count = owner->Columns().Count();
    // The final order at once: the listed columns take their slots in list order, the others stay.
    std::vector<TNColumn*> order(size_t(count), nullptr);
    std::vector<bool> listed(size_t(count), false);
    for (int i = 0; i < FieldListBox->count(); ++i) {
        TNColumn* column = ItemColumn(i);
        column->SetVisible(FieldListBox->item(i)->checkState() == Qt::Checked);
        order[size_t(FIndexColumns[size_t(i)])] = column;
        listed[size_t(column->Index())] = true;
    }
    for (int i = 0; i < count; ++i)
        if (!listed[size_t(i)])
            order[size_t(i)] = owner->Column(i);
    owner->Columns().BeginUpdate();
    // Slots are filled from 0 upward, so each SetIndex brings a column from place i or later and
    // leaves the places already filled alone.
    for (int i = 0; i < count; ++i)
        order[size_t(i)]->SetIndex(i);
    owner->Columns().EndUpdate();
    owner->Refetch();
}

bool TGridPropForm::isSelected(int position) const {
    return FieldListBox->item(position)->isSelected();
}

// The mapping is its own inverse: with 5 items, position 1 from the bottom is row 3, and 3 maps
// back to 1.
int TGridPropForm::physical(int position, bool up) const {
    return up ? position : FieldListBox->count() - 1 - position;
}

// Compares the span with the number selected: rows 2, 3, 4 span 3 and are 3, but rows 2 and 4 span
// 3 and are 2. No selection or a single row counts as unbroken.
bool TGridPropForm::SelectedWithoutBreaks() const {
    int first = -1;
    int last = -1;
    int selected = 0;
    for (int i = 0; i < FieldListBox->count(); ++i)
        if (isSelected(i)) {
            if (first < 0)
                first = i;
            last = i;
            ++selected;
        }
    return selected <= 1 || last - first + 1 == selected;
}

void TGridPropForm::UpdateActions() {
    const int count = FieldListBox->count();
    const bool any = count > 0 && !FieldListBox->selectedItems().isEmpty();
    const bool unbroken = SelectedWithoutBreaks();
    // A broken selection can move either way, because closing its gaps works even at an edge; an
    // unbroken run stops at the edge it touches. Testing any first keeps isSelected from asking an
    // empty list for a row.
    UpAction->setEnabled(any && (!unbroken || !isSelected(0)));
    DownAction->setEnabled(any && (!unbroken || !isSelected(count - 1)));
}

void TGridPropForm::MoveItem(int A, int B) {
    // A is a row of the list without the item: in a b c d, moving from B = 1 to A = 2 takes out b
    // and inserts it into a c d, giving a c b d, with the caret on c.
    QListWidgetItem* item = FieldListBox->takeItem(B);
    const bool selected = item->isSelected();
    FieldListBox->insertItem(A, item);
    item->setSelected(selected);
    FieldListBox->selectionModel()->setCurrentIndex(FieldListBox->model()->index(B, 0),
                                                    QItemSelectionModel::NoUpdate);
}

void TGridPropForm::MoveItems(bool Up) {
    std::vector<int> selected;
    for (int p = 0; p < FieldListBox->count(); ++p)
        if (isSelected(physical(p, Up)))
            selected.push_back(p);
    if (selected.empty())
        return;
    // Holds back itemSelectionChanged, so UpdateActions does not run on a half-moved list; it is
    // called once at the end instead.
    const QSignalBlocker blocker(FieldListBox);
    FieldListBox->setUpdatesEnabled(false);
    // One place toward the top in the counting of the direction: the neighbour before it goes
    // after it.
    const auto stepUp = [&](int p) { MoveItem(physical(p, Up), physical(p - 1, Up)); };
    if (!SelectedWithoutBreaks()) {
        // The first selected item stays and the others close up to it: selected positions 1, 4, 5
        // become 1, 2, 3. Going in ascending order means each item meets the one already placed
        // and stops there.
        for (size_t k = 1; k < selected.size(); ++k)
            for (int p = selected[k]; p > 0 && !isSelected(physical(p - 1, Up)); --p)
                stepUp(p);
    } else {
        // The unselected neighbour hops over the run one item at a time: in a run at 2 and 3, the
        // item from 1 goes to 2, then to 3, and the run ends at 1 and 2.
        for (int p : selected)
            if (p > 0)
                stepUp(p);
    }
    FieldListBox->setUpdatesEnabled(true);
    UpdateActions();
}

// The target row is read before the item is taken out. Dragging row 1 onto row 4 therefore puts it
// after the item it was dropped on, and dragging row 4 onto row 1 puts it before.
void TGridPropForm::DropItem(int FromIndex, const QPoint& At) {
    const int count = FieldListBox->count();
    if (FromIndex < 0 || FromIndex >= count)
        return;
    int target = -1;
    if (const QListWidgetItem* under = FieldListBox->itemAt(At))
        target = FieldListBox->row(under);
    else if (At.x() >= 0 && At.x() < FieldListBox->viewport()->width() &&
             At.y() > FieldListBox->visualItemRect(FieldListBox->item(count - 1)).bottom())
        target = count;
    if (target < 0)
        return;
    QListWidgetItem* item = FieldListBox->takeItem(FromIndex);
    // Taking the item out shortened the list by one, so a drop below the last item has to come
    // down from count to count - 1.
    target = std::min(target, FieldListBox->count());
    FieldListBox->insertItem(target, item);
    item->setSelected(false);
    FieldListBox->selectionModel()->setCurrentIndex(FieldListBox->model()->index(target, 0),
                                                    QItemSelectionModel::NoUpdate);
    UpdateActions();
}

// --- the grid's operation -----------------------------------------------------------------------

bool TNDBGrid::SetupColumns() {
    TGridPropForm form(this);
    // A coordinate of 0 or less counts as not remembered: the form keeps its own, and if both are
    // so it is not moved at all.
    if (SetupWindowRect.Left > 0 || SetupWindowRect.Top > 0)
        form.move(SetupWindowRect.Left > 0 ? SetupWindowRect.Left : form.x(),
                  SetupWindowRect.Top > 0 ? SetupWindowRect.Top : form.y());
    form.resize(SetupWindowRect.Width > 0 ? SetupWindowRect.Width : form.width(),
                SetupWindowRect.Height > 0 ? SetupWindowRect.Height : form.height());
    const TModalResult result = form.ShowModal();
    // Remembered whichever way the dialog was closed, for the next call.
    SetupWindowRect = {form.x(), form.y(), form.width(), form.height()};
    return result == mrOk;
}

} // namespace nux

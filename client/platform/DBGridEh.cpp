/*
 * Draws and drives a database grid on top of QTableView: a data link feeds it, and a model made
 * for each opening supplies the cells. Columns, kept in their own collection, are matched to model
 * sections by field, and the section maps built then serve painting, sizing, dragging and hit
 * testing. The current row is kept equal in both directions: syncCurrent carries the data set's
 * position into the view, currentChanged carries the view's into the data set, and one flag stops
 * them from calling each other without end. Title bar, indicator, corner box, footer and frozen
 * columns are separate widgets that call back into the grid and are placed again after each scroll
 * or layout change. Virtual methods with empty or plain bodies are the points where derived grids
 * add behaviour.
 */
#include "platform/DBGridEh.h"

#include "platform/Application.h"
#include "platform/Threads.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace plat {

QKeyCombination DBGridEhInplaceSearchKey = QKeyCombination(Qt::ControlModifier, Qt::Key_Return);

// --- the grid's parts ---------------------------------------------------------------------------

class TDBGridEh::TTitleBar : public QHeaderView {
public:
    explicit TTitleBar(TDBGridEh* grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Interactive);
        setMinimumSectionSize(8);
    }
    // Opens the protected section painting to TFrozenTitles, so a frozen title is drawn by the
    // same code as the title it covers.
    void paintTitle(QPainter* painter, const QRect& rect, int logicalIndex) const {
        paintSection(painter, rect, logicalIndex);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const TColumnEh* column = FGrid->ColumnOfSection(logicalIndex);
        if (!column)
            return;
        QRect textRect = rect.adjusted(4, 1, -4, -1);
        const TColumnTitleEh& title = column->Title();
        if (title.SortMarker != smNoneEh) {
            // With several sorted columns the marker also carries its rank, so it takes 18 pixels
            // instead of 10. paintMarker tells the two cases apart by this width alone, so its
            // test against 10 must change together with these numbers.
            const int markerWidth = FGrid->SortMarkedColumns().size() > 1 ? 18 : 10;
            QRect marker(textRect.right() - markerWidth + 1, textRect.top(), markerWidth, textRect.height());
            paintMarker(painter, marker, title);
            // The caption ends left of the marker. With textRect.right() at 95 and a width of 10,
            // the marker starts at 86 and the caption stops at 84.
            textRect.setRight(marker.left() - 2);
        }
        const Qt::Alignment alignment =
            title.Alignment.value_or(FGrid->FColumnDefValues.TitleAlignment) | Qt::AlignVCenter;
        painter->setPen(palette().color(QPalette::ButtonText));
        // The width can be negative here: a section at its minimum of 8 pixels has nothing left
        // after the two margins of 4, and a marker then takes away more. Hence the floor of 0
        // before eliding.
        const QString caption =
            fontMetrics().elidedText(column->TitleCaption(), Qt::ElideRight, std::max(textRect.width(), 0));
        painter->drawText(textRect, int(alignment), caption);
    }

    // Asks the grid whether a column drag may begin before the base class sees the press. A
    // refusal switches movable sections off for this one gesture, so the press still works as a
    // click but cannot drag.
    void mousePressEvent(QMouseEvent* event) override {
        const int at = logicalIndexAt(event->position().toPoint());
        FDragRefused = false;
        if (sectionsMovable() && at >= 0 && event->button() == Qt::LeftButton) {
            const TColumnEh* column = FGrid->ColumnOfSection(at);
            // The hook speaks in raw column numbers. A section without a column gives -1, which
            // becomes 0 when the indicator counts as a column. Values the hook writes into origin
            // and destination are not used further here; only its answer counts.
            int origin = FGrid->DataToRawColumn(column ? FGrid->FColumns->IndexOf(column) : -1);
            int destination = origin;
            bool allowed = true;
            RunHandled([&] {
                allowed = FGrid->CheckBeginColumnDrag(origin, destination,
                                                      mapTo(FGrid, event->position().toPoint()));
            });
            if (!allowed) {
                FDragRefused = true;
                setSectionsMovable(false);
            }
        }
        QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QHeaderView::mouseReleaseEvent(event);
        // Movability comes back after the base class has handled the release, so the whole gesture
        // ran with dragging off.
        if (FDragRefused) {
            FDragRefused = false;
            setSectionsMovable(true);
        }
    }

    // Finds the border under the pointer by probing 4 pixels to either side. With a border at 102
    // and a double click at 100, the probes at 96 and 104 hit different sections, and the one that
    // comes first on screen is the one being sized.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const int x = event->position().toPoint().x();
        for (int delta : {-4, 4}) {
            const int left = logicalIndexAt(x + delta);
            const int right = logicalIndexAt(x - delta);
            if (left >= 0 && right >= 0 && left != right) {
                // Inside a sizing border: the section at its left.
                const int sized = visualIndex(left) < visualIndex(right) ? left : right;
                RunHandled([&] { FGrid->titleSizingDoubleClicked(sized, event); });
                return;
            }
        }
        const int at = logicalIndexAt(x);
        // The last section has no neighbour, so the probe beyond its right edge finds nothing and
        // the loop above misses it. Its final 4 pixels are tested separately.
        if (at >= 0 && x > sectionViewportPosition(at) + sectionSize(at) - 4) {
            RunHandled([&] { FGrid->titleSizingDoubleClicked(at, event); });
            return;
        }
        QHeaderView::mouseDoubleClickEvent(event);
    }

private:
    void paintMarker(QPainter* painter, const QRect& rect, const TColumnTitleEh& title) const {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The triangle sits in the first 10 pixels of the marker, which leaves the rest for the
        // rank.
        const QPointF centre(rect.left() + 5, rect.center().y() + 0.5);
        QPainterPath path;
        if (title.SortMarker == smDownEh) {
            path.moveTo(centre.x() - 4, centre.y() - 2);
            path.lineTo(centre.x() + 4, centre.y() - 2);
            path.lineTo(centre.x(), centre.y() + 3);
        } else {
            path.moveTo(centre.x() - 4, centre.y() + 3);
            path.lineTo(centre.x() + 4, centre.y() + 3);
            path.lineTo(centre.x(), centre.y() - 2);
        }
        path.closeSubpath();
        painter->fillPath(path, palette().color(QPalette::Dark).darker(130));
        if (rect.width() > 10) {
            QFont small = font();
            small.setPixelSize(std::max(8, fontMetrics().height() * 2 / 3));
            painter->setFont(small);
            painter->setPen(palette().color(QPalette::ButtonText));
            painter->drawText(QRect(rect.left() + 10, rect.top(), rect.width() - 10, rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, QString::number(title.SortIndex));
        }
        painter->restore();
    }

    TDBGridEh* FGrid;
    bool FDragRefused = false;
};

// The narrow bar left of the rows. It shows the state of the current row and a tick box for each
// row, and hands its mouse presses to the grid instead of letting QHeaderView select or resize
// rows.
class TDBGridEh::TIndicatorBar : public QHeaderView {
public:
    explicit TIndicatorBar(TDBGridEh* grid) : QHeaderView(Qt::Vertical, grid), FGrid(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setHighlightSections(false);
    }

    int ArrowWidth() const { return FGrid->FIndicatorOptions.Contains(gioShowRowIndicatorEh) ? 12 : 0; }
    int BoxWidth() const { return FGrid->FIndicatorOptions.Contains(gioShowRowselCheckboxesEh) ? 18 : 0; }
    // Arrow 12, box 18 and 2 spare pixels make 32. With neither part switched on the sum would be
    // 2, so 11 is the least width and leaves a visible strip.
    QSize sizeHint() const override {
        return QSize(std::max(ArrowWidth() + BoxWidth() + 2, 11), QHeaderView::sizeHint().height());
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        if (ArrowWidth() > 0 && logicalIndex == FGrid->currentIndex().row())
            paintArrow(painter, QRect(rect.left() + 1, rect.top(), ArrowWidth(), rect.height()));
        // The box stands right of the space kept for the arrow, on every row and not just the
        // current one, so the boxes line up. RowSelected reads the record of a row to compare
        // bookmarks, but only while something is selected.
        if (BoxWidth() > 0) {
            const QRect box(rect.left() + 1 + ArrowWidth(), rect.top(), BoxWidth(), rect.height());
            DrawCheckBox(*painter, box, FGrid->RowSelected(logicalIndex) ? Qt::Checked : Qt::Unchecked, false,
                         palette());
        }
    }

    // The base class is not called, and the other mouse handlers are empty as well, so QHeaderView
    // never sees half a gesture.
    void mousePressEvent(QMouseEvent* event) override {
        const int row = logicalIndexAt(event->position().toPoint());
        RunHandled([&] { FGrid->indicatorPressed(row, event); });
    }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    // The mark follows the state of the data set: a star while inserting, a text cursor shape
    // while editing, otherwise a triangle. Without a data set the state counts as dsInactive and
    // gives the triangle.
    void paintArrow(QPainter* painter, const QRect& rect) const {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(palette().color(QPalette::ButtonText));
        TDataSet* dataSet = FGrid->DataSet();
        const TDataSetState state = dataSet ? dataSet->State() : dsInactive;
        const QPoint c = rect.center();
        if (state == dsInsert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (state == dsEdit) {
            painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        } else {
            QPainterPath path;
            path.moveTo(c.x() - 2, c.y() - 4);
            path.lineTo(c.x() + 3, c.y() + 0.5);
            path.lineTo(c.x() - 2, c.y() + 5);
            path.closeSubpath();
            painter->fillPath(path, palette().color(QPalette::ButtonText));
        }
        painter->restore();
    }

    TDBGridEh* FGrid;
};

// The box where indicator and title bar meet. Pressing it selects everything or clears the
// selection; FPressed only changes how the tick box is filled while the button is down.
class TDBGridEh::TCornerBox : public QWidget {
public:
    explicit TCornerBox(TDBGridEh* grid) : QWidget(grid), FGrid(grid) {}
    bool Pressed() const { return FPressed; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        RunHandled([&] { FGrid->DrawIndicatorCell(painter, rect(), FPressed); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        FPressed = true;
        update();
        RunHandled([&] { FGrid->indicatorTitlePressed(event); });
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        FPressed = false;
        update();
    }

private:
    TDBGridEh* FGrid;
    bool FPressed = false;
};

// The strip of totals below the rows. It keeps no data: texts, fonts and cell places are asked
// from the grid at each paint, so whatever changes them has to call update on this bar.
class TDBGridEh::TFooterBar : public QWidget {
public:
    explicit TFooterBar(TDBGridEh* grid) : QWidget(grid), FGrid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        RunHandled([&] { paintFooter(painter); });
    }

private:
    void paintFooter(QPainter& painter) {
        const QPalette& pal = palette();
        painter.fillRect(rect(), pal.color(QPalette::Button));
        // FooterCellRect answers in the grid's coordinates. Subtracting the position of this bar
        // turns them into its own.
        const QPoint origin = pos();
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        // Under the indicator a plain strip; the cells scroll with the columns and stay right of it.
        const int indicatorWidth = FGrid->viewport()->geometry().left() - origin.x();
        if (indicatorWidth > 0)
            painter.drawLine(indicatorWidth - 1, 0, indicatorWidth - 1, height());
        // The scrolled cells first, right of the frozen ones; then the frozen ones.
        const int frozen = FGrid->freezing() ? FGrid->FrozenWidth() : 0;
        // Clipping keeps scrolled cells from showing under the frozen ones. With an indicator of
        // 32 and frozen columns of 100 pixels, the first pass may paint from 132 on and the second
        // from 32 on. When nothing is scrolled sideways frozen is 0, and both passes may use the
        // full width.
        for (int pass = 0; pass < 2; ++pass) {
            const int left = indicatorWidth + (pass == 0 ? frozen : 0);
            painter.setClipRect(QRect(left, 0, width() - left, height()));
            paintCells(painter, origin, pass == 1);
        }
    }

    void paintCells(QPainter& painter, const QPoint& origin, bool frozen) {
        const QPalette& pal = palette();
        for (int dataColumn = 0; dataColumn < FGrid->Columns().Count(); ++dataColumn) {
            const TColumnEh* column = FGrid->Columns()[dataColumn];
            const int section = FGrid->SectionOfColumn(column);
            // isFrozen does not depend on scrolling, so the leading columns are left to the second
            // pass even when the overlay is not shown. Each visible column is thus painted in
            // exactly one pass.
            if (!column->Visible() || section < 0 || FGrid->isFrozen(section) != frozen)
                continue;
            for (int row = 0; row < FGrid->FFooterRowCount; ++row) {
                const QRect cell = FGrid->FooterCellRect(dataColumn, row).translated(-origin);
                if (cell.right() < 0 || cell.left() > width())
                    continue;
                // footerText changes these three through references, so they start afresh for each
                // cell. Otherwise one cell's bold font or colour would carry over to the next.
                QFont font = FGrid->font();
                QColor background = pal.color(QPalette::Window);
                Qt::Alignment alignment = column->CellAlignment();
                const QString text = FGrid->footerText(dataColumn, row, font, background, alignment);
                painter.fillRect(cell.adjusted(0, 1, -1, -1), background);
                painter.setPen(pal.color(QPalette::Mid));
                painter.drawLine(cell.topRight(), cell.bottomRight());
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
                painter.setFont(font);
                painter.setPen(pal.color(QPalette::WindowText));
                const QRect textRect = cell.adjusted(3, 1, -4, -1);
                painter.drawText(textRect, int(alignment | Qt::AlignVCenter),
                                 QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
            }
        }
    }

    TDBGridEh* FGrid;
};

// The cells of the frozen columns over the left of the rows, while the others are scrolled
// sideways. The mouse passes through: indexAt knows where the frozen cells are.
class TDBGridEh::TFrozenCells : public QWidget {
public:
    explicit TFrozenCells(TDBGridEh* grid) : QWidget(grid->viewport()), FGrid(grid) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        RunHandled([&] { paintCells(painter); });
    }

private:
    // Repeats for the frozen columns what the table view does for its rows: the same cell painter,
    // the same line colour from the style, and rows placed by rowViewportPosition so that they
    // meet the scrolled part without a step.
    void paintCells(QPainter& painter) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        QAbstractItemModel* model = FGrid->FModel.get();
        if (!model)
            return;
        const int grid = FGrid->showGrid() ? 1 : 0;
        QStyleOption option;
        option.initFrom(FGrid);
        const QColor lines =
            QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, FGrid)));
        // rowAt gives -1 when there is no row at the top, as with an empty model. Starting from 0
        // then lets the loop end by itself.
        const int first = std::max(FGrid->rowAt(0), 0);
        for (int row = first; row < model->rowCount(); ++row) {
            const int top = FGrid->rowViewportPosition(row);
            if (top >= height())
                break;
            const int rowHeight = FGrid->rowHeight(row);
            for (int section = 0; section < model->columnCount(); ++section) {
                if (!FGrid->isFrozen(section))
                    continue;
                const QRect cell(FGrid->sectionLeft(section), top, FGrid->FTitleBar->sectionSize(section),
                                 rowHeight);
                // With grid lines on, the cell gives up its last pixel column and row, where the
                // lines are drawn next.
                FGrid->paintCell(painter, cell.adjusted(0, 0, -grid, -grid), model->index(row, section));
                if (grid) {
                    painter.setPen(lines);
                    painter.drawLine(cell.topRight(), cell.bottomRight());
                    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
                }
            }
        }
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(width() - 1, 0, width() - 1, height());
    }

    TDBGridEh* FGrid;
};

// The titles of the frozen columns over the left of the title bar; a click sorts as on the title
// it covers.
class TDBGridEh::TFrozenTitles : public QWidget {
public:
    // The parent is the title bar's viewport, so the title bar must exist before this widget is
    // created.
    explicit TFrozenTitles(TDBGridEh* grid) : QWidget(grid->FTitleBar->viewport()), FGrid(grid) { hide(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        RunHandled([&] {
            for (int section = 0; section < FGrid->FTitleBar->count(); ++section)
                if (FGrid->isFrozen(section))
                    FGrid->FTitleBar->paintTitle(&painter, titleRect(section), section);
        });
    }
    // Remembers the section under the press. It counts as a click only if the left button is
    // released over the same section, so moving away before releasing cancels it.
    void mousePressEvent(QMouseEvent* event) override { FPressed = sectionAt(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int section = sectionAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && section >= 0 && section == FPressed)
            RunHandled([&] { FGrid->titleClicked(section); });
        FPressed = -1;
    }

private:
    QRect titleRect(int section) const {
        return QRect(FGrid->sectionLeft(section), 0, FGrid->FTitleBar->sectionSize(section), height());
    }
    int sectionAt(const QPoint& point) const {
        for (int section = 0; section < FGrid->FTitleBar->count(); ++section)
            if (FGrid->isFrozen(section) && titleRect(section).contains(point))
                return section;
        return -1;
    }

    TDBGridEh* FGrid;
    // Section under the last press, or -1 when no press is pending. The test for a section of at
    // least 0 on release keeps two misses from matching each other.
    int FPressed = -1;
};

// Sends the painting of ordinary cells to TDBGridEh::paintCell, the same method TFrozenCells uses,
// so both look alike.
class TDBGridEh::TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TDBGridEh* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        RunHandled([&] { FGrid->paintCell(*painter, option.rect, index); });
    }

private:
    TDBGridEh* FGrid;
};

// Turns the notices of the data set into calls on the grid. Anything that may have moved the
// current record ends in syncCurrent, which returns early when the row is already right.
class TDBGridEh::TLink : public TDataLink {
public:
    explicit TLink(TDBGridEh& grid) : FGrid(grid) { SetVisualControl(true); }

protected:
    void ActiveChanged() override { FGrid.linkActiveChanged(); }
    void DataSetChanged() override { FGrid.syncCurrent(); }
    void DataSetScrolled(int) override { FGrid.syncCurrent(); }
    // The indicator mark differs between browsing, editing and inserting, so a change of the
    // editing state repaints that bar.
    void EditingChanged() override { FGrid.FIndicatorBar->viewport()->update(); }
    void RecordChanged(TField*) override { FGrid.viewport()->update(); }
    void LayoutChanged() override { FGrid.syncCurrent(); }

private:
    TDBGridEh& FGrid;
};

// --- the grid -----------------------------------------------------------------------------------

TDBGridEh::TDBGridEh(QWidget* parent)
    : QTableView(parent), FLink(std::make_unique<TLink>(*this)),
      FColumns(std::make_unique<TDBGridColumnsEh>(
          this, [this](TDBGridColumnsEh* collection) { return CreateColumn(collection); })),
      FSelection(this), FOptions{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                                 dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit},
      FOptionsEh{dghFixed3D, dghHighlightFocus, dghClearSelection}, FAllowedSelections{gstRecordBookmarks,
                                                                                       gstRectangle,
                                                                                       gstColumns, gstAll} {
    FTitleBar = new TTitleBar(this);
    setHorizontalHeader(FTitleBar);
    FIndicatorBar = new TIndicatorBar(this);
    setVerticalHeader(FIndicatorBar);
    // The grid decides what a double click on a sizing border does.
    disconnect(FTitleBar, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
    // Pressing a title sorts; it neither selects the column nor moves the current row.
    disconnect(FTitleBar, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(FTitleBar, SIGNAL(sectionEntered(int)), this, nullptr);
    disconnect(FIndicatorBar, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(FIndicatorBar, SIGNAL(sectionEntered(int)), this, nullptr);
    // A view does not take ownership of its delegate. The delegate is freed because the grid is
    // its parent.
    setItemDelegate(new TCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is switched off because selected rows are kept as bookmarks in
    // FSelection. The current index still works and marks the focused cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(true);
    // Other code relies on these two units: layoutBars sets the vertical range in rows, and
    // scrollTo corrects the horizontal value in pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // These widgets come after the two headers because they attach to them or to the viewport.
    // Layout calls that arrive earlier are turned away by the null tests in layoutBars and
    // placeFrozen.
    FCornerBox = new TCornerBox(this);
    FFrozenCells = new TFrozenCells(this);
    FFrozenTitles = new TFrozenTitles(this);
    FFooterBar = new TFooterBar(this);
    FFooterBar->hide();
    // All rows share one height, which is also the smallest allowed. The footer rows and the
    // scroll range are computed from this default size rather than from single rows.
    const int rowHeight = fontMetrics().height() + 6;
    FIndicatorBar->setDefaultSectionSize(rowHeight);
    FIndicatorBar->setMinimumSectionSize(rowHeight);
    FTitleBar->setFixedHeight(fontMetrics().height() + 10);
    connect(FTitleBar, &QHeaderView::sectionClicked, this,
            [this](int section) { RunHandled([&] { titleClicked(section); }); });
    connect(FTitleBar, &QHeaderView::sectionResized, this, &TDBGridEh::sectionResized);
    connect(FTitleBar, &QHeaderView::sectionMoved, this, &TDBGridEh::sectionMoved);
    // When this signal arrives the slider position already shows where the action leads, while the
    // value of the bar is still the old one.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        RunHandled([&] { VScrollAction(action, verticalScrollBar()->sliderPosition()); });
    });
    // Runs the defaults through the setter once all parts exist, since it shows or hides the
    // headers and lays out the bars.
    SetOptions(FOptions);
}

// The order matters. The link is detached first, so that any notice this raises still finds
// columns and model alive; the view then lets go of the model before the model is destroyed.
TDBGridEh::~TDBGridEh() {
    FLink->SetDataSource(nullptr);
    if (FEditor)
        delete FEditor.data();
    setModel(nullptr);
    FModel.reset();
}

// Every event the grid itself receives passes through RunHandled here. The answer of the base
// class is carried out of the lambda in result.
bool TDBGridEh::event(QEvent* event) {
    bool result = false;
    RunHandled([&] { result = QTableView::event(event); });
    return result;
}

// Tooltips are answered by the grid: one is shown only where CellToolTip returns a text. The
// rectangle passed to showText makes the tip vanish as soon as the pointer leaves the cell.
bool TDBGridEh::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = CellToolTip(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
        }
        // True even without a tip, so the base class does not look for one of its own.
        return true;
    }
    bool result = false;
    RunHandled([&] { result = QTableView::viewportEvent(event); });
    return result;
}

// --- data ---------------------------------------------------------------------------------------

TDataSource* TDBGridEh::DataSource() const {
    return FLink->DataSource();
}

void TDBGridEh::SetDataSource(TDataSource* value) {
    if (value == FLink->DataSource())
        return;
    FLink->SetDataSource(value);
    // A link that is not active after the change gets the closed state applied here directly,
    // whether or not it reported a change itself. That unbinds the columns and repaints.
    if (!FLink->Active())
        linkActiveChanged();
}

TDataSet* TDBGridEh::DataSet() const {
    return FLink->DataSet();
}

bool TDBGridEh::DataLinkActive() const {
    return FLink->Active();
}

TDataLink& TDBGridEh::DataLink() {
    return *FLink;
}

int TDBGridEh::DataRowCount() const {
    return FModel ? FModel->rowCount() : 0;
}

// Row of the data set's current record, counted from 0, or -1 when there is no model, no open data
// set or no record.
int TDBGridEh::CurrentDataRow() const {
    TDataSet* dataSet = DataSet();
    if (!FModel || !dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    // Record numbers start at 1: record 5 is row 4. A number of 0 or less means there is no
    // numbered record to show.
    const int recNo = dataSet->RecNo();
    return recNo > 0 ? recNo - 1 : -1;
}

// Gives the bookmark of any row without making it the current one. The record is read into a
// buffer of the grid, and that buffer stands in as the active one just while GetBookmark runs. An
// empty bookmark comes back when the data set is closed or the row cannot be read.
TBookmark TDBGridEh::RowBookmark(int row) const {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || !dataSet->HasRecordAccess())
        return TBookmark();
    // The buffer is created on first need and reused, because painting asks for many rows. It
    // belongs to the present layout of the data set, so linkActiveChanged and modelReset drop it.
    if (!FRowBuffer)
        FRowBuffer = dataSet->NewRecordBuffer();
    if (!dataSet->ReadHeldRecord(row, FRowBuffer.get()))
        return TBookmark();
    TActiveBufferScope scope(*dataSet, FRowBuffer.get());
    return dataSet->GetBookmark();
}

bool TDBGridEh::RowSelected(int row) const {
    // The count is tested first so that painting without a selection reads no records at all.
    return FSelection.Rows().Count() > 0 && FSelection.Rows().Contains(RowBookmark(row));
}

// Hook that supplies the model for an opened data set. This version has none, and the grid then
// stays without sections while its columns are still bound to fields.
std::unique_ptr<QAbstractItemModel> TDBGridEh::CreateModel(TDataSet*) {
    return nullptr;
}

// Field shown by a model section, on the rule that sections follow the visible fields in order.
// With fields A, B hidden and C, section 1 is C: the counter moves only for visible fields because
// the test before it fails for the others.
TField* TDBGridEh::ModelField(int section) const {
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return nullptr;
    int visible = 0;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields()[i]->Visible() && visible++ == section)
            return dataSet->Fields()[i];
    return nullptr;
}

void TDBGridEh::LinkActive(bool) {}

std::unique_ptr<TColumnEh> TDBGridEh::CreateColumn(TDBGridColumnsEh* collection) {
    return std::make_unique<TColumnEh>(collection);
}

// Brings the grid into line with an opened or closed data set. On closing, the columns lose their
// fields so that none of them points into a closed data set, but the column objects with their
// widths and markers stay.
void TDBGridEh::linkActiveChanged() {
    const bool active = FLink->Active();
    FRowBuffer.reset();
    if (active) {
        // A new model on every opening: the data set may be another one at the same address.
        recreateModel();
        // recreateModel binds the columns too, but only if CreateModel returned a model. This call
        // covers the grid without one.
        bindColumns();
    } else {
        closeEditor(false);
        StopInplaceSearch();
        for (int i = 0; i < FColumns->Count(); ++i)
            (*FColumns)[i]->SetField(nullptr);
    }
    LinkActive(active);
    syncCurrent();
    layoutBars();
    viewport()->update();
}

void TDBGridEh::recreateModel() {
    closeEditor(false);
    // The view must release the old model before the assignment below destroys it.
    setModel(nullptr);
    FModel = CreateModel(DataSet());
    FSectionFields.clear();
    FSectionColumns.clear();
    if (!FModel)
        return;
    setModel(FModel.get());
    // Connected after setModel, so the view and its headers have already handled a reset when the
    // grid's slot runs; Qt calls slots in the order they were connected. The sections that
    // applyColumns moves and hides therefore exist by then.
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] { modelReset(); });
    const auto rowsChanged = [this] {
        syncCurrent();
        FFooterBar->update();
        FCornerBox->update();
    };
    connect(FModel.get(), &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(FModel.get(), &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this, [this] { syncCurrent(); });
    // The new model has not emitted a reset, so the maps are filled by a direct call.
    modelReset();
}

// Rebuilds the list of fields by section and then binds the columns. This order is needed because
// applyColumns finds the section of a column by looking up its field in that list.
void TDBGridEh::modelReset() {
    FRowBuffer.reset();
    FSectionFields.clear();
    if (FModel)
        for (int section = 0; section < FModel->columnCount(); ++section)
            FSectionFields.push_back(ModelField(section));
    if (FLink->Active())
        bindColumns();
    syncCurrent();
}

// Connects columns to the fields of the open data set by name, making default columns if needed,
// and then hands the result to the title bar through applyColumns.
void TDBGridEh::bindColumns() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // While this is set, columnsChanged and the title bar's slots return at once. Without it, the
    // changes made below could start another binding from within this one.
    FApplyingColumns = true;
    // Columns set up by the program are kept as they are. Only an empty collection, or a default
    // one that no longer matches the visible fields, is made again.
    if (FColumns->Count() == 0 || (FColumns->DefaultState() && !defaultColumnsFit()))
        makeDefaultColumns();
    for (int i = 0; i < FColumns->Count(); ++i) {
        TColumnEh* column = (*FColumns)[i];
        const QString name = column->FieldName();
        column->SetField(name.isEmpty() ? nullptr : dataSet->FindField(name));
        // The name is written back after SetField, whatever that did to it. A column whose field
        // is missing now keeps its name and can bind again when a later data set has the field.
        column->FFieldName = name;
    }
    FApplyingColumns = false;
    applyColumns();
}

// Fills the collection directly with one column for each visible field, in field order, and marks
// it as default. The caller must have checked that there is a data set and must hold
// FApplyingColumns. Old column objects are destroyed, so pointers to them end here.
void TDBGridEh::makeDefaultColumns() {
    TDataSet* dataSet = DataSet();
    FColumns->FItems.clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields()[i];
        if (!field->Visible())
            continue;
        FColumns->FItems.push_back(CreateColumn(FColumns.get()));
        FColumns->FItems.back()->SetField(field);
    }
    FColumns->FDefault = true;
}

// Default columns are made again only when the data set's visible fields changed, so that their
// widths and sort markers outlive a reopening.
bool TDBGridEh::defaultColumnsFit() const {
    TDataSet* dataSet = DataSet();
    int column = 0;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields()[i];
        if (!field->Visible())
            continue;
        // Names are compared position by position. Columns A, B against fields A, B, C fail here
        // at C; against field A alone the loop passes and the count at the end, 1 against 2, gives
        // the answer.
        if (column >= FColumns->Count() || (*FColumns)[column]->FieldName() != field->FieldName())
            return false;
        ++column;
    }
    return column == FColumns->Count();
}

// Width in pixels for a column without a stored one: the display width of the field held between 4
// and 40 characters, but at least enough for the caption. With characters of 6 pixels, a display
// width of 2 gives 4 * 6 + 8 = 32; a caption of 60 pixels raises that to 74.
int TDBGridEh::defaultColumnWidth(const TField* field) const {
    const QFontMetrics metrics = fontMetrics();
    const int chars = field ? std::clamp(field->DisplayWidth(), 4, 40) : 10;
    int width = chars * metrics.averageCharWidth() + 8;
    if (field)
        width = std::max(width, metrics.horizontalAdvance(field->DisplayLabel()) + 14);
    return width;
}

// Carries the column collection over to the title bar: which section belongs to which column, its
// place, width and visibility. All sections are hidden first, so fields without a column stay out
// of sight.
void TDBGridEh::applyColumns() {
    if (!FModel)
        return;
    FApplyingColumns = true;
    const int sections = FModel->columnCount();
    FSectionColumns.assign(size_t(sections), nullptr);
    for (int section = 0; section < sections; ++section)
        FTitleBar->setSectionHidden(section, true);
    int visual = 0;
    for (int i = 0; i < FColumns->Count(); ++i) {
        TColumnEh* column = (*FColumns)[i];
        int section = -1;
        // A section can be taken only once. If two columns name the same field, the first gets the
        // section and the second is left without one.
        for (int s = 0; s < int(FSectionFields.size()); ++s)
            if (column->Field() && FSectionFields[size_t(s)] == column->Field() &&
                !FSectionColumns[size_t(s)]) {
                section = s;
                break;
            }
        if (section < 0)
            continue;
        FSectionColumns[size_t(section)] = column;
        // Columns are placed from the left, so a move never disturbs those already placed. For
        // sections A, B, C and columns C, A: C moves from 2 to 0, which gives C, A, B, and A is
        // then already at 1.
        FTitleBar->moveSection(FTitleBar->visualIndex(section), visual++);
        // The default width goes straight into FWidth without marking it as stored, so it is
        // worked out again next time, for instance when the caption has changed.
        if (!column->WidthStored())
            column->FWidth = defaultColumnWidth(column->Field());
        FTitleBar->resizeSection(section, column->Width());
        FTitleBar->setSectionHidden(section, !column->Visible());
    }
    FApplyingColumns = false;
    FTitleBar->viewport()->update();
    placeFrozen();
}

// Called when the collection or a column changes. Changes made while columns are being applied are
// ignored here, as the running bindColumns or applyColumns will carry them over itself.
void TDBGridEh::columnsChanged() {
    if (FApplyingColumns)
        return;
    if (FLink->Active())
        bindColumns();
    viewport()->update();
}

TColumnEh* TDBGridEh::ColumnOfSection(int section) const {
    return section >= 0 && section < int(FSectionColumns.size()) ? FSectionColumns[size_t(section)] : nullptr;
}

int TDBGridEh::SectionOfColumn(const TColumnEh* column) const {
    for (size_t s = 0; s < FSectionColumns.size(); ++s)
        if (FSectionColumns[s] == column)
            return int(s);
    return -1;
}

// Takes over a width the user dragged. Hiding a section also reports a size of 0, and applyColumns
// sets sizes as well; the flag keeps both from being stored as the user's choice.
void TDBGridEh::sectionResized(int section, int, int newSize) {
    if (FApplyingColumns)
        return;
    if (TColumnEh* column = ColumnOfSection(section)) {
        column->FWidth = newSize;
        column->FWidthStored = true;
        RunHandled([&] { ColWidthsChanged(); });
    }
    placeFrozen();
    placeEditor();
}

// Reorders the collection after a title was dragged, then lets EndColumnDrag accept or refuse the
// result. The section map holds pointers to the columns, and sorting moves only their owners, so
// the map stays valid.
void TDBGridEh::sectionMoved(int section, int, int) {
    if (FApplyingColumns)
        return;
    TColumnEh* moved = ColumnOfSection(section);
    // Taken before the sort, while the collection still has the old order. For columns A, B, C
    // with an indicator, dragging A to the end gives origin 1 and, after the sort, destination 3.
    int origin = DataToRawColumn(moved ? FColumns->IndexOf(moved) : -1);
    // The collection follows the order the user dragged the titles into.
    std::stable_sort(FColumns->FItems.begin(), FColumns->FItems.end(), [this](const auto& a, const auto& b) {
        const int sa = SectionOfColumn(a.get());
        const int sb = SectionOfColumn(b.get());
        // Columns without a section have no place on screen. They sort to the end and, the sort
        // being stable, keep their order among themselves.
        const int va = sa < 0 ? INT_MAX : FTitleBar->visualIndex(sa);
        const int vb = sb < 0 ? INT_MAX : FTitleBar->visualIndex(sb);
        return va < vb;
    });
    int destination = DataToRawColumn(moved ? FColumns->IndexOf(moved) : -1);
    if (moved && !EndColumnDrag(origin, destination, mapFromGlobal(QCursor::pos()))) {
        // Refused: the column goes back where it stood.
        FColumns->Move(FColumns->IndexOf(moved), RawToDataColumn(origin));
        return;
    }
    FFooterBar->update();
}

// Hook asked when a title is pressed, before a drag can start. Returning false keeps the column in
// place.
bool TDBGridEh::CheckBeginColumnDrag(int&, int&, const QPoint&) {
    return true;
}

// Hook asked after the collection was reordered. Both numbers are raw columns passed by reference,
// and on refusal the column goes back to origin as the hook left it.
bool TDBGridEh::EndColumnDrag(int&, int&, const QPoint&) {
    return true;
}

int TDBGridEh::SelectedIndex() const {
    if (const TColumnEh* column = ColumnOfSection(currentIndex().column()))
        return FColumns->IndexOf(column);
    // Without rows the selected column is the one last chosen.
    return FSelectedIndex < FColumns->Count() ? FSelectedIndex : (FColumns->Count() > 0 ? 0 : -1);
}

// Chooses a column by its place in the collection; numbers out of range are ignored. The choice is
// remembered even when there is no row to put the current cell on, and syncCurrent uses it once
// rows appear.
void TDBGridEh::SetSelectedIndex(int value) {
    if (value < 0 || value >= FColumns->Count())
        return;
    FSelectedIndex = value;
    if (!FModel)
        return;
    const int section = SectionOfColumn((*FColumns)[value]);
    // Either source may be -1, the view before it has a current cell or the data set when it has
    // no record, so the larger one is taken. If both are -1, no cell is made current.
    const int row = std::max(currentIndex().row(), CurrentDataRow());
    if (section >= 0 && row >= 0)
        selectionModel()->setCurrentIndex(FModel->index(row, section), QItemSelectionModel::NoUpdate);
}

TField* TDBGridEh::SelectedField() const {
    const int index = SelectedIndex();
    return index >= 0 ? (*FColumns)[index]->Field() : nullptr;
}

// Raw columns count the indicator as column 0 when it is shown. Data column 2 is then raw column
// 3, and -1 for no column becomes the indicator itself.
int TDBGridEh::DataToRawColumn(int dataColumn) const {
    return dataColumn + (FOptions.Contains(dgIndicator) ? 1 : 0);
}

int TDBGridEh::RawToDataColumn(int rawColumn) const {
    return rawColumn - (FOptions.Contains(dgIndicator) ? 1 : 0);
}

// Sorted columns by rank, not by place. Equal ranks keep the order of the collection, which
// matters when ApplySortMarking gets markers that were set without ranks.
std::vector<TColumnEh*> TDBGridEh::SortMarkedColumns() const {
    std::vector<TColumnEh*> marked;
    for (int i = 0; i < FColumns->Count(); ++i)
        if ((*FColumns)[i]->Title().SortMarker != smNoneEh)
            marked.push_back((*FColumns)[i]);
    std::stable_sort(marked.begin(), marked.end(), [](const TColumnEh* a, const TColumnEh* b) {
        return a->Title().SortIndex < b->Title().SortIndex;
    });
    return marked;
}

// --- options ------------------------------------------------------------------------------------

void TDBGridEh::SetOptions(TGridOptions value) {
    // Must be worked out before FOptions is overwritten. Turning multiple selection off drops the
    // rows selected so far.
    const bool multiSelectGone = FOptions.Contains(dgMultiSelect) && !value.Contains(dgMultiSelect);
    FOptions = value;
    // The table view has one switch for its grid lines, so either option shows both the column and
    // the row lines.
    setShowGrid(value.Contains(dgColLines) || value.Contains(dgRowLines));
    FTitleBar->setVisible(value.Contains(dgTitles));
    FIndicatorBar->setVisible(value.Contains(dgIndicator));
    FTitleBar->setSectionResizeMode(value.Contains(dgColumnResize) ? QHeaderView::Interactive
                                                                   : QHeaderView::Fixed);
    setTabKeyNavigation(value.Contains(dgTabs));
    if (multiSelectGone)
        FSelection.Clear();
    updateGeometries();
    viewport()->update();
}

void TDBGridEh::SetOptionsEh(TGridOptionsEh value) {
    FOptionsEh = value;
    FTitleBar->setSectionsMovable(value.Contains(dghColumnMove));
    viewport()->update();
}

void TDBGridEh::SetIndicatorOptions(TIndicatorOptions value) {
    FIndicatorOptions = value;
    // The switched parts change the width the bar asks for, so its size is negotiated again before
    // the bars around it are placed.
    FIndicatorBar->updateGeometry();
    updateGeometries();
    FIndicatorBar->viewport()->update();
    FCornerBox->update();
}

void TDBGridEh::SetFooterRowCount(int value) {
    FFooterRowCount = std::max(value, 0);
    updateGeometries();
    FFooterBar->update();
}

// --- geometry -----------------------------------------------------------------------------------

void TDBGridEh::updateGeometries() {
    if (FInGeometry)
        return; // the footer's margin moved the viewport; the bars are being placed already
    FInGeometry = true;
    // The base class sets the viewport margins for the two headers and leaves none at the bottom.
    // layoutBars must therefore run after it to put the room for the footer back.
    QTableView::updateGeometries();
    layoutBars();
    FInGeometry = false;
}

// Places the footer, the indicator and the corner box around the viewport, then the frozen
// overlays. It reads everything from the present geometry, so it can be run again at any time.
void TDBGridEh::layoutBars() {
    if (!FFooterBar || !FCornerBox)
        return; // still being built
    const QMargins margins = viewportMargins();
    // One extra pixel holds the line along the top: two footer rows of 20 need 41.
    const int footerHeight =
        FFooterRowCount > 0 ? FFooterRowCount * FIndicatorBar->defaultSectionSize() + 1 : 0;
    // Setting the margins resizes the viewport and comes back through updateGeometries, so it is
    // done only on a real difference. The viewport rectangle below is read after this, already
    // shortened.
    if (margins.bottom() != footerHeight)
        setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight);
    const QRect view = viewport()->geometry();
    // isHidden tells whether the bar was switched off. isVisible would also be false while the
    // grid's window has not been shown yet, and the layout would come out wrong.
    const bool indicator = !FIndicatorBar->isHidden();
    const int indicatorWidth = indicator ? FIndicatorBar->width() : 0;
    if (indicator)
        FIndicatorBar->setGeometry(view.left() - indicatorWidth, view.top(), indicatorWidth, view.height());
    if (footerHeight > 0) {
        FFooterBar->setGeometry(view.left() - indicatorWidth, view.bottom() + 1,
                                view.width() + indicatorWidth, footerHeight);
        FFooterBar->show();
        FFooterBar->raise();
    } else {
        FFooterBar->hide();
    }
    const bool corner = indicator && !FTitleBar->isHidden();
    FCornerBox->setVisible(corner);
    if (corner) {
        FCornerBox->setGeometry(view.left() - indicatorWidth, view.top() - FTitleBar->height(),
                                indicatorWidth, FTitleBar->height());
        FCornerBox->raise();
    }
    placeFrozen();
    // Rows hidden under the footer must stay reachable.
    if (footerHeight > 0 && FModel) {
        const int rows = FModel->rowCount();
        const int rowHeight = std::max(FIndicatorBar->defaultSectionSize(), 1);
        // Only whole rows count. A view of 205 pixels with rows of 20 shows 10, so 100 rows give a
        // range of 0 to 90 and the last row can be scrolled fully above the footer. With fewer
        // rows than fit, the range is 0.
        const int visibleRows = std::max(view.height() / rowHeight, 1);
        verticalScrollBar()->setPageStep(visibleRows);
        verticalScrollBar()->setRange(0, std::max(rows - visibleRows, 0));
    }
}

QRect TDBGridEh::FooterRect() const {
    return FFooterBar->isHidden() ? QRect() : FFooterBar->geometry();
}

// Place of a footer cell in the grid's coordinates, empty when the column has no section or the
// footer is hidden. Sideways it follows sectionLeft, so frozen columns keep their totals below
// them. With the footer at 300 and rows of 20, row 1 starts at 300 + 1 + 20 = 321.
QRect TDBGridEh::FooterCellRect(int dataColumn, int row) const {
    const TColumnEh* column = (*FColumns)[dataColumn];
    const int section = SectionOfColumn(column);
    if (section < 0 || FFooterBar->isHidden())
        return QRect();
    const QRect footer = FFooterBar->geometry();
    const int rowHeight = FIndicatorBar->defaultSectionSize();
    return QRect(viewport()->geometry().left() + sectionLeft(section), footer.top() + 1 + row * rowHeight,
                 FTitleBar->sectionSize(section), rowHeight);
}

// --- frozen columns -----------------------------------------------------------------------------

void TDBGridEh::SetFrozenCols(int value) {
    FFrozenCols = std::max(value, 0);
    placeFrozen();
}

// Frozen columns are counted in the collection, hidden ones included. With 2 frozen and A hidden
// in A, B, C, only B is frozen.
bool TDBGridEh::isFrozen(int section) const {
    const TColumnEh* column = ColumnOfSection(section);
    return column && column->Visible() && FColumns->IndexOf(column) < FFrozenCols;
}

int TDBGridEh::FrozenWidth() const {
    int width = 0;
    for (int section = 0; section < int(FSectionColumns.size()); ++section)
        if (isFrozen(section))
            width += FTitleBar->sectionSize(section);
    return width;
}

// The overlays are needed only once the grid is scrolled sideways. Before that the leading columns
// stand in their normal place, and the plain table view paints them and finds them.
bool TDBGridEh::freezing() const {
    return FFrozenCols > 0 && horizontalOffset() > 0;
}

// Where a section starts in the viewport: a frozen one at the left, after the frozen ones before
// it; the others where they scrolled to.
int TDBGridEh::sectionLeft(int section) const {
    if (!freezing() || !isFrozen(section))
        return FTitleBar->sectionViewportPosition(section);
    // Adds up the frozen sections in screen order until it meets the wanted one. With A at 50 and
    // B at 70 pixels, B starts at 50.
    int left = 0;
    for (int visual = 0; visual < FTitleBar->count(); ++visual) {
        const int other = FTitleBar->logicalIndex(visual);
        if (other == section)
            break;
        if (isFrozen(other))
            left += FTitleBar->sectionSize(other);
    }
    return left;
}

// Shows or hides the two overlays and fits them to the frozen width. It has to run after anything
// that changes the sideways offset, a column width or the set of frozen columns.
void TDBGridEh::placeFrozen() {
    if (!FFrozenCells)
        return; // still being built
    const bool shown = freezing() && FrozenWidth() > 0;
    FFrozenCells->setVisible(shown);
    FFrozenTitles->setVisible(shown);
    if (shown) {
        FFrozenCells->setGeometry(0, 0, FrozenWidth(), viewport()->height());
        FFrozenTitles->setGeometry(0, 0, FrozenWidth(), FTitleBar->height());
        FFrozenCells->raise();
        FFrozenTitles->raise();
        if (FEditor)
            FEditor->raise(); // an editor of a frozen cell stays on top
        FFrozenCells->update();
        FFrozenTitles->update();
    }
    FFooterBar->update();
}

// Over the frozen area the base class would find the scrolled cell hidden underneath, so the
// frozen sections are searched here by their place on screen.
QModelIndex TDBGridEh::indexAt(const QPoint& point) const {
    if (freezing() && FModel && point.x() >= 0 && point.x() < FrozenWidth()) {
        const int row = rowAt(point.y());
        for (int section = 0; section < FModel->columnCount() && row >= 0; ++section)
            if (isFrozen(section) && point.x() >= sectionLeft(section) &&
                point.x() < sectionLeft(section) + FTitleBar->sectionSize(section))
                return FModel->index(row, section);
        // Below the last row there is no cell. Going on to the base class is avoided because the
        // area belongs to the frozen columns.
        return QModelIndex();
    }
    return QTableView::indexAt(point);
}

// The counterpart of indexAt: a frozen cell is reported where it is seen, not where its section
// has scrolled to.
QRect TDBGridEh::visualRect(const QModelIndex& index) const {
    QRect rect = QTableView::visualRect(index);
    if (index.isValid() && freezing() && isFrozen(index.column()))
        rect.moveLeft(sectionLeft(index.column()));
    return rect;
}

// A frozen cell is always in sight sideways: only the rows scroll to it. A cell of a scrolled
// column is not left under the frozen ones.
void TDBGridEh::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (FFrozenCols <= 0 || !index.isValid())
        return;
    if (isFrozen(index.column())) {
        // The base class may have scrolled sideways to reach the section's own place, so the
        // earlier position is put back.
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    // With 120 frozen pixels and the cell starting at 80, 40 pixels of it are covered, and the bar
    // goes back by 40. A result of 0 or less means the cell is clear of the frozen part.
    const int covered = FrozenWidth() - FTitleBar->sectionViewportPosition(index.column());
    if (covered > 0 && horizontalOffset() > 0)
        horizontalScrollBar()->setValue(std::max(horizontalScrollBar()->value() - covered, 0));
}

QRect TDBGridEh::IndicatorTitleRect() const {
    return FCornerBox->isHidden() ? QRect() : FCornerBox->geometry();
}

// The overlays and an open editor are placed by the new offset, so they follow after the base
// class has scrolled. The event fires for each scroll, sideways or down.
void TDBGridEh::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    placeFrozen();
    placeEditor();
    if (dx != 0)
        FFooterBar->update();
    if (OnTopLeftChanged)
        OnTopLeftChanged(*this);
}

// Holds back painting and column updates during a group of changes. Calls may be nested and each
// needs its EndLayout: the outermost pair switches painting, while the collection is told of every
// level.
void TDBGridEh::BeginLayout() {
    if (FLayoutLock++ == 0)
        setUpdatesEnabled(false);
    FColumns->BeginUpdate();
}

void TDBGridEh::EndLayout() {
    // The collection is released first, so that whatever it then applies is still done with
    // painting off and shows up in a single repaint.
    FColumns->EndUpdate();
    if (--FLayoutLock == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
        FFooterBar->update();
    }
}

void TDBGridEh::InvalidateFooter() {
    FFooterBar->update();
}

void TDBGridEh::InvalidateIndicatorTitle() {
    FCornerBox->update();
}

// --- current row --------------------------------------------------------------------------------

void TDBGridEh::syncCurrent() {
    // Moves the current cell to the data set's record and keeps the column. The bars are repainted
    // before the early returns, because the state of the data set may have changed although its
    // row did not.
    FIndicatorBar->viewport()->update();
    FCornerBox->update();
    if (!FModel || FSyncingCurrent)
        return;
    const int row = CurrentDataRow();
    if (row < 0 || row >= FModel->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    int section = current.isValid() ? current.column() : -1;
    // The column is chosen in steps: that of the current cell, then the one last selected, then
    // the first visible one from the left. A hidden section is never kept if a visible one can be
    // found.
    if ((section < 0 || FTitleBar->isSectionHidden(section)) && FSelectedIndex < FColumns->Count())
        section = SectionOfColumn((*FColumns)[FSelectedIndex]); // the column chosen last
    if (section < 0 || FTitleBar->isSectionHidden(section))
        section = FTitleBar->logicalIndex(0);
    for (int visual = 0;
         section >= 0 && FTitleBar->isSectionHidden(section) && visual < FModel->columnCount(); ++visual)
        section = FTitleBar->logicalIndex(visual);
    if (section < 0)
        return;
    // The flag tells currentChanged that this move came from the data set. Without it the view
    // would ask the data set to move in turn.
    FSyncingCurrent = true;
    selectionModel()->setCurrentIndex(FModel->index(row, section), QItemSelectionModel::NoUpdate);
    FSyncingCurrent = false;
    scrollTo(currentIndex());
    FFooterBar->update();
}

// The other direction: when the user moves to another cell, the data set is moved to that row. An
// open editor is closed first, while its own record is still the current one.
void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
    FIndicatorBar->viewport()->update();
    // Recorded before the checks below, so the chosen column is remembered for moves that come
    // from syncCurrent as well.
    if (const TColumnEh* column = ColumnOfSection(current.column()))
        FSelectedIndex = FColumns->IndexOf(column);
    if (FSyncingCurrent || !current.isValid())
        return;
    if (FEditor && (current.row() != previous.row() || current.column() != previous.column()))
        closeEditor(true);
    const int row = CurrentDataRow();
    if (row >= 0 && current.row() != row) {
        // The data set reports its move while MoveBy is still running. With the flag set,
        // syncCurrent leaves the view alone until the move is complete.
        FSyncingCurrent = true;
        try {
            // The distance is relative: from row 4 to row 7 it is 3, from 7 back to 4 it is -3.
            DataSet()->MoveBy(current.row() - row);
        } catch (...) {
            // The flag must not survive an exception, or the grid would stop following the data
            // set. The exception itself goes on to the caller.
            FSyncingCurrent = false;
            throw;
        }
        FSyncingCurrent = false;
        // The data set may have ended up on another row than asked. This puts the view on the row
        // it really has.
        syncCurrent();
    }
}

// Moves the data set and lets the view follow. Callers that depend on the row must compare
// CurrentDataRow afterwards, as MouseDown does, because the row may be out of range or the move
// may not arrive there.
void TDBGridEh::MoveToRow(int row) {
    const int current = CurrentDataRow();
    if (current < 0 || row < 0 || row >= DataRowCount())
        return;
    if (row != current)
        DataSet()->MoveBy(row - current);
    syncCurrent();
}

// --- painting -----------------------------------------------------------------------------------

QString TDBGridEh::GetCellText(int row, const TColumnEh* column) const {
    // A column without a section, such as one whose field is missing, gives an empty text.
    const int section = SectionOfColumn(column);
    if (!FModel || section < 0)
        return QString();
    return FModel->data(FModel->index(row, section), Qt::DisplayRole).toString();
}

// Gives the full text of a cell only if the column wants tips and the text does not fit. In a cell
// of 80 pixels there is room for 74, so a text of 75 gets a tip.
QString TDBGridEh::CellToolTip(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    const TColumnEh* column = index.isValid() ? ColumnOfSection(index.column()) : nullptr;
    if (!column || !column->ToolTips())
        return QString();
    const QString text = GetCellText(index.row(), column);
    // The cell's text margins, as the cells are painted.
    const int room = visualRect(index).width() - 6;
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

// Works out state, colours, font and text of one cell and passes them on through GetCellParams and
// DrawColumnCell. Ordinary and frozen cells both come through here.
void TDBGridEh::paintCell(QPainter& painter, const QRect& rect, const QModelIndex& index) {
    TColumnEh* column = ColumnOfSection(index.column());
    const QModelIndex current = currentIndex();
    const bool currentRow = index.row() == current.row();
    const bool focusedCell = currentRow && index.column() == current.column();
    const bool rowSelected = RowSelected(index.row());
    TGridDrawState state;
    // gdSelected covers more than the focused cell: all cells of the current row under
    // dgRowSelect, and all cells of rows in the selection list. gdRowSelected below is set for the
    // latter alone.
    if (focusedCell || (currentRow && FOptions.Contains(dgRowSelect)) || rowSelected)
        state.Include(gdSelected);
    if (focusedCell && hasFocus())
        state.Include(gdFocused);
    if (currentRow)
        state.Include(gdCurrent);
    if (rowSelected)
        state.Include(gdRowSelected);
    const QPalette& pal = palette();
    QColor background = pal.color(QPalette::Base);
    QColor textColor = pal.color(QPalette::Text);
    const bool showSelection = hasFocus() || FOptions.Contains(dgAlwaysShowSelection);
    // Rows in the selection list stay highlighted with or without focus. The current cell or row
    // is highlighted only with focus; without it, it turns to the button colour if
    // dgAlwaysShowSelection is set and is otherwise drawn plain.
    if (rowSelected) {
        background = pal.color(QPalette::Highlight);
        textColor = pal.color(QPalette::HighlightedText);
    }
    if (state.Contains(gdSelected) && !rowSelected && showSelection) {
        background = hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
        textColor = hasFocus() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText);
    }
    // Inside a selected row the focused cell would look like its neighbours, so it is made darker.
    if (rowSelected && focusedCell && hasFocus())
        background = background.darker(125);
    QFont font = this->font();
    // Called after the defaults are settled, so what a derived grid sets here wins over the
    // selection colours.
    GetCellParams(column, font, background, textColor, state);
    QString text = index.data(Qt::DisplayRole).toString();
    if (column && column->GetBarType() == TColumnEh::ctMemo && !FDrawMemoText)
        text = QStringLiteral("(MEMO)");
    DrawColumnCell(painter, rect, column ? FColumns->IndexOf(column) : -1, column, state, text, font,
                   background, textColor);
}

void TDBGridEh::GetCellParams(TColumnEh*, QFont&, QColor&, QColor&, TGridDrawState) {}

void TDBGridEh::DrawColumnCell(QPainter& painter, const QRect& rect, int, TColumnEh* column,
                               TGridDrawState state, const QString& text, const QFont& font,
                               const QColor& background, const QColor& textColor) {
    DefaultDrawColumnCell(painter, rect, column, state, text, font, background, textColor);
}

// Fills the cell and draws its text on one line, shortened to fit. During a search the matched
// beginning in the current cell is drawn on its own background, in the letters of the cell and not
// in those typed.
void TDBGridEh::DefaultDrawColumnCell(QPainter& painter, const QRect& rect, TColumnEh* column,
                                      TGridDrawState state, const QString& text, const QFont& font,
                                      const QColor& background, const QColor& textColor) {
    painter.fillRect(rect, background);
    const QRect textRect = rect.adjusted(3, 0, -3, 0);
    const Qt::Alignment alignment = (column ? column->CellAlignment() : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, textRect.width());
    // The shortened text is compared, so a match that the ellipsis cuts into is not marked and the
    // cell is drawn the normal way.
    if (FSearching && state.Contains(gdCurrent) && column && FColumns->IndexOf(column) == SelectedIndex() &&
        !FSearchText.isEmpty() && shown.startsWith(FSearchText, Qt::CaseInsensitive)) {
        // The part of the text the search matched.
        const int textWidth = metrics.horizontalAdvance(shown);
        // The marked part and the rest are drawn separately from the left, so the starting point
        // for the alignment is worked out here. A right-aligned text of 40 pixels with the right
        // edge at 96 starts at 56.
        int left = textRect.left();
        if (alignment & Qt::AlignRight)
            left = textRect.right() - textWidth;
        else if (alignment & Qt::AlignHCenter)
            left = textRect.left() + (textRect.width() - textWidth) / 2;
        const QRect found(left, rect.top() + 2, metrics.horizontalAdvance(shown.left(FSearchText.size())),
                          rect.height() - 4);
        painter.fillRect(found, QColor(255, 235, 120));
        painter.setPen(Qt::black);
        painter.drawText(found, Qt::AlignLeft | Qt::AlignVCenter, shown.left(FSearchText.size()));
        painter.setPen(textColor);
        painter.drawText(
            QRect(found.right() + 1, rect.top(), textRect.right() - found.right(), rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, shown.mid(FSearchText.size()));
        return;
    }
    painter.setPen(textColor);
    painter.drawText(textRect, int(alignment), shown);
}

void TDBGridEh::DrawCheckBox(QPainter& painter, const QRect& rect, Qt::CheckState state, bool pressed,
                             const QPalette& palette) {
    // The box is at most 13 pixels and keeps a pixel free on each side. In the indicator's 18 by
    // 20 cell it is 13 wide and starts 2 from the left and 3 from the top. At 4 or less nothing is
    // drawn.
    const int size = std::min({13, rect.width() - 2, rect.height() - 2});
    if (size <= 4)
        return;
    const QRect box(rect.left() + (rect.width() - size) / 2, rect.top() + (rect.height() - size) / 2, size,
                    size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, pressed ? palette.color(QPalette::Button) : palette.color(QPalette::Base));
    painter.setPen(palette.color(QPalette::Dark));
    // An outline of one pixel reaches one pixel past the given width and height, hence the smaller
    // rectangle.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const QColor mark =
        state == Qt::PartiallyChecked ? palette.color(QPalette::Mid) : palette.color(QPalette::Text);
    if (state == Qt::PartiallyChecked) {
        painter.fillRect(box.adjusted(3, 3, -3, -3), mark);
    } else if (state == Qt::Checked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(mark, 2);
        painter.setPen(pen);
        const QPointF a(box.left() + size * 0.22, box.top() + size * 0.52);
        const QPointF b(box.left() + size * 0.42, box.top() + size * 0.72);
        const QPointF c(box.left() + size * 0.78, box.top() + size * 0.28);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
    }
    painter.restore();
}

void TDBGridEh::DrawIndicatorCell(QPainter& painter, const QRect& rect, bool pressed) {
    QStyleOptionHeader option;
    option.initFrom(FTitleBar);
    option.rect = rect;
    option.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, FTitleBar);
    if (FIndicatorOptions.Contains(gioShowRowselCheckboxesEh) && FLink->Active()) {
        // Measured from the right edge so that it lines up with the boxes of the rows. With arrow
        // and box the bar is 32 wide: 31 - 18 = 13 here, and 1 + 12 = 13 in the rows. Without the
        // arrow both come to 1.
        const QRect box(rect.right() - FIndicatorBar->BoxWidth(), rect.top(), FIndicatorBar->BoxWidth(),
                        rect.height());
        DrawCheckBox(painter, box, IndicatorTitleCheckState(), pressed, palette());
    }
}

// Ticked only when all is selected as such. Any other selection, even one that happens to hold
// every row, shows as partial.
Qt::CheckState TDBGridEh::IndicatorTitleCheckState() const {
    switch (FSelection.SelectionType()) {
    case gstAllType:
        return Qt::Checked;
    case gstNon:
        return Qt::Unchecked;
    default:
        return Qt::PartiallyChecked;
    }
}

// Finds the text of a footer cell and adjusts the caller's font, background and alignment. It
// serves both painting and FooterCellText, so the two agree.
QString TDBGridEh::footerText(int dataColumn, int row, QFont& font, QColor& background,
                              Qt::Alignment& alignment) {
    TColumnEh* column = (*FColumns)[dataColumn];
    const TColumnFooterEh* footer = nullptr;
    // The list of footers goes first, and the column's single footer stands in only for row 0.
    // With two entries and three footer rows, the third has no footer and starts out empty.
    if (row < int(column->Footers().size()))
        footer = &column->Footers()[size_t(row)];
    else if (row == 0)
        footer = &column->Footer();
    QString text;
    if (footer) {
        if (footer->Alignment)
            alignment = *footer->Alignment;
        if (footer->ValueType == fvtStaticText)
            text = footer->Value;
        else if (footer->ValueType == fvtFieldValue) {
            TDataSet* dataSet = DataSet();
            // The value is that of the data set's current record, not a total. A footer without a
            // field name takes the column's field; a closed data set or an unknown name gives an
            // empty text.
            TField* field = dataSet && dataSet->Active()
                                ? dataSet->FindField(footer->FieldName.isEmpty() ? column->FieldName()
                                                                                 : footer->FieldName)
                                : nullptr;
            text = field ? field->DisplayText() : QString();
        }
    }
    // Called for cells without a footer and for other value types too, so a derived grid can
    // supply the text here, a sum for example.
    GetFooterParams(dataColumn, row, column, font, background, alignment, TGridDrawState(), text);
    return text;
}

// Footer text as it would be painted, starting from the same defaults. The font is handed out only
// if the caller passes a place for it.
QString TDBGridEh::FooterCellText(int dataColumn, int row, QFont* font) {
    QFont scratch = this->font();
    QColor background = palette().color(QPalette::Window);
    Qt::Alignment alignment = (*FColumns)[dataColumn]->CellAlignment();
    const QString text = footerText(dataColumn, row, scratch, background, alignment);
    if (font)
        *font = scratch;
    return text;
}

void TDBGridEh::GetFooterParams(int, int, TColumnEh*, QFont&, QColor&, Qt::Alignment&, TGridDrawState,
                                QString&) {}

// --- selection ----------------------------------------------------------------------------------

void TDBGridEh::selectionListChanged() {
    // Each of these shows the selection in its own way: row colours, tick boxes, the box in the
    // corner and footers that depend on it. They are marked for repainting before the hook runs.
    viewport()->update();
    FIndicatorBar->viewport()->update();
    FCornerBox->update();
    FFooterBar->update();
    SelectionChanged();
}

void TDBGridEh::SelectionChanged() {}

// --- sorting ------------------------------------------------------------------------------------

void TDBGridEh::titleClicked(int section) {
    TColumnEh* column = ColumnOfSection(section);
    // Titles that do not act as buttons neither sort nor raise the click event. Clicks on frozen
    // titles arrive here as well.
    if (!column || !column->TitleButton())
        return;
    TitleClick(*column, QApplication::keyboardModifiers());
}

void TDBGridEh::TitleClick(TColumnEh& column, Qt::KeyboardModifiers modifiers) {
    // The markers change before the event is raised, so a handler already sees the new sorting.
    if (FOptionsEh.Contains(dghAutoSortMarking))
        cycleSortMarker(column, modifiers);
    if (OnTitleClick)
        OnTitleClick(*this, column);
}

// Hook for the direction a column gets when it is first sorted; later clicks only switch between
// the two directions.
TSortMarkerEh TDBGridEh::GetFirstSortMarkerState(TColumnEh&) {
    return smDownEh;
}

// A plain click makes the column the only sorted one (its direction turned when it was sorted);
// Ctrl with multi-column marking adds it at the end, or turns its direction.
void TDBGridEh::cycleSortMarker(TColumnEh& column, Qt::KeyboardModifiers modifiers) {
    std::vector<TColumnEh*> marked = SortMarkedColumns();
    const bool wasMarked = column.Title().SortMarker != smNoneEh;
    // The direction is settled from the state before any marker is touched. The code below only
    // decides which columns stay marked.
    const TSortMarkerEh next = !wasMarked                              ? GetFirstSortMarkerState(column)
                               : column.Title().SortMarker == smDownEh ? smUpEh
                                                                       : smDownEh;
    // With A ranked 1 and B ranked 2, Ctrl on C adds it as 3, while Ctrl on A turns A and leaves
    // it at 1. A plain click on B clears A, turns B and makes it 1.
    if (FOptionsEh.Contains(dghMultiSortMarking) && modifiers.testFlag(Qt::ControlModifier)) {
        if (!wasMarked)
            marked.push_back(&column);
    } else {
        for (TColumnEh* other : marked)
            if (other != &column) {
                other->Title().SortMarker = smNoneEh;
                other->Title().SortIndex = 0;
            }
        marked = {&column};
    }
    column.Title().SortMarker = next;
    renumberSortMarkers(marked);
    FTitleBar->viewport()->update();
    DoSortMarkingChanged();
}

// Gives the ranks 1, 2, 3 and so on in the given order, closing any gaps. Columns that are not in
// the list keep what they have, so the caller clears those itself.
void TDBGridEh::renumberSortMarkers(const std::vector<TColumnEh*>& order) {
    int index = 0;
    for (TColumnEh* column : order)
        column->Title().SortIndex = ++index;
}

// For markers set by the program: ranks 2 and 5 become 1 and 2, then the titles are repainted and
// the change is announced as after a click.
void TDBGridEh::ApplySortMarking() {
    renumberSortMarkers(SortMarkedColumns());
    FTitleBar->viewport()->update();
    DoSortMarkingChanged();
}

void TDBGridEh::DoSortMarkingChanged() {
    if (OnSortMarkingChanged)
        OnSortMarkingChanged(*this);
}

// --- mouse --------------------------------------------------------------------------------------

TGridMouseInfo TDBGridEh::mouseInfo(const QPoint& viewportPos, Qt::MouseButton button,
                                    Qt::KeyboardModifiers modifiers) const {
    // Row and column keep their defaults when the point hits no cell. The position is given in the
    // grid's coordinates, as for presses in the indicator and the titles.
    TGridMouseInfo info;
    info.Button = button;
    info.Modifiers = modifiers;
    info.Position = viewport()->mapTo(this, viewportPos);
    const QModelIndex index = indexAt(viewportPos);
    if (index.isValid()) {
        info.Row = index.row();
        const TColumnEh* column = ColumnOfSection(index.column());
        info.DataColumn = column ? FColumns->IndexOf(column) : -1;
    }
    return info;
}

void TDBGridEh::mousePressEvent(QMouseEvent* event) {
    // MouseDown gets only the described press, yet must pass the real event to the table view. It
    // is held here for the length of the call; for presses in the indicator it stays null, and the
    // table view is left out.
    FMouseEvent = event;
    MouseDown(mouseInfo(event->position().toPoint(), event->button(), event->modifiers()));
    FMouseEvent = nullptr;
}

void TDBGridEh::indicatorPressed(int row, QMouseEvent* event) {
    TGridMouseInfo info;
    info.Button = event->button();
    info.Modifiers = event->modifiers();
    info.Position = FIndicatorBar->mapTo(this, event->position().toPoint());
    info.Row = row;
    info.InIndicator = true;
    MouseDown(info);
}

// Common handling of presses in cells and in the indicator. The editor is closed before anything
// moves, so its cell is still the current one at that time.
void TDBGridEh::MouseDown(const TGridMouseInfo& info) {
    if (FEditor)
        closeEditor(true);
    setFocus(Qt::MouseFocusReason);
    if (info.InIndicator) {
        if (info.Row < 0)
            return;
        MoveToRow(info.Row);
        // The selection list works on the current record, so the row must really have become
        // current before it is changed. A plain click turns the row's mark over, while Shift only
        // ever sets it.
        if (FOptions.Contains(dgMultiSelect) && info.Button == Qt::LeftButton &&
            CurrentDataRow() == info.Row) {
            TBookmarkListEh& rows = FSelection.Rows();
            rows.SetCurrentRowSelected(info.Modifiers.testFlag(Qt::ShiftModifier) ||
                                       !rows.CurrentRowSelected());
        }
        return;
    }
    if (FMouseEvent)
        QTableView::mousePressEvent(FMouseEvent);
    // The base class has moved the current row by now. If the data set did not follow to the
    // pressed row, the mark is left alone, since it would go to another record.
    if (FOptions.Contains(dgMultiSelect) && info.Modifiers.testFlag(Qt::ControlModifier) && info.Row >= 0 &&
        CurrentDataRow() == info.Row)
        FSelection.Rows().SetCurrentRowSelected(!FSelection.Rows().CurrentRowSelected());
}

void TDBGridEh::indicatorTitlePressed(QMouseEvent* event) {
    IndicatorTitleMouseDown(event->button(), event->modifiers());
}

void TDBGridEh::IndicatorTitleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers) {
    if (button != Qt::LeftButton || !FOptions.Contains(dgMultiSelect))
        return;
    // With nothing selected a click selects all; with any selection at all, even a partial one, it
    // clears.
    if (FSelection.SelectionType() == gstNon)
        FSelection.SelectAll();
    else
        FSelection.Clear();
}

// The base class is not called: a double click reaches derived grids through DblClick and programs
// through OnDblClick.
void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* event) {
    DblClick(mouseInfo(event->position().toPoint(), event->button(), event->modifiers()));
}

// Describes a double click on a sizing border for DblClick. This version of DblClick does nothing
// for titles, so a derived grid can use SizingColumn to fit the width, and OnDblClick is not
// raised for it.
void TDBGridEh::titleSizingDoubleClicked(int section, QMouseEvent* event) {
    TGridMouseInfo info;
    info.Button = event->button();
    info.Modifiers = event->modifiers();
    info.Position = FTitleBar->mapTo(this, event->position().toPoint());
    info.InTitle = true;
    const TColumnEh* column = ColumnOfSection(section);
    info.SizingColumn = column ? FColumns->IndexOf(column) : -1;
    info.DataColumn = info.SizingColumn;
    DblClick(info);
}

void TDBGridEh::DblClick(const TGridMouseInfo& info) {
    if (info.InTitle)
        return;
    if (OnDblClick)
        OnDblClick(*this);
}

// Hook called after the user changed a column width, when the column already holds the new one.
void TDBGridEh::ColWidthsChanged() {}

// Hook for actions on the vertical scroll bar, given the action and the slider position it leads
// to.
void TDBGridEh::VScrollAction(int, int) {}

} // namespace plat

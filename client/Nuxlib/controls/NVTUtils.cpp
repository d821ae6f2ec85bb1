/*
 * Searches a tree from a small popup as the user types, and moves focus between neighbouring
 * nodes. The search box borrows the tree: its constructor saves the tree's options and draw
 * handler, DoInit puts its own in place, and the destructor restores them. The text label doubles
 * as the search state: key presses change it, DoSearch compares nodes with it, and the draw
 * handler marks its occurrences in the cells. TVTPr works without the box and picks the nearest
 * sibling or the parent when focus has to move.
 */
#include "controls/NVTUtils.h"

#include <QLabel>
#include <QPainter>

namespace nux {

using plat::PVirtualNode;
using plat::TVirtualStringTree;

void TVTSearchBox::RunSearch(TVirtualStringTree* Tree, const QString& Text, bool SearchVisibleOnly) {
    // The box lives on the stack, so the tree has its own handler and options back when this
    // method returns. The first search runs before the popup is shown.
    TVTSearchBox box(Tree);
    box.SetSearchText(Text);
    box.SetSearchVisibleOnly(SearchVisibleOnly);
    box.DoSearch(false, true);
    box.ShowPopup();
}

TVTSearchBox::TVTSearchBox(TVirtualStringTree* Tree) : qo::TNCustomPopup(Tree), FTree(Tree) {
    FTextPrefix = new QLabel(SVTSearchPrefix.toString(), this);
    FText = new QLabel(this);
    // Saved before DoInit, which changes the paint options and the handler; saving afterwards
    // would restore the popup's own settings to the tree.
    FSaveSelectionOptions = Tree->SelectionOptions();
    FSavePaintOptions = Tree->PaintOptions();
    FSaveDrawTextEvent = Tree->OnDrawText;
    DoInit();
}

TVTSearchBox::~TVTSearchBox() {
    DoDone();
}

void TVTSearchBox::DoInit() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    setPalette(colours);
    setAutoFillBackground(true);
    // Starts from the tree's font but strips its emphasis, so that the bold prefix stands out from
    // the search text.
    QFont plain = FTree->font();
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    setFont(plain);
    QFont bold = plain;
    bold.setBold(true);
    FTextPrefix->setFont(bold);
    FTextPrefix->adjustSize();
    FTextPrefix->move(4, 2);
    FText->setFont(plain);
    FText->move(FTextPrefix->x() + FTextPrefix->width(), 2);
    FTree->SetPaintOptions(FTree->PaintOptions() | plat::toPopupMode);
    // The handler captures this, so it must not outlive the box; DoDone takes it off the tree
    // again.
    FTree->OnDrawText = [this](TVirtualStringTree& sender, QPainter& canvas, PVirtualNode node, int column,
                               const QString& text, const QRect& rect, bool& defaultDraw) {
        DoDrawSearchText(sender, canvas, node, column, text, rect, defaultDraw);
    };
    UpdateBounds();
}

void TVTSearchBox::DoDone() {
    if (!FTree)
        return;
    FTree->SetPaintOptions(FSavePaintOptions);
    // DoSearch may have removed toMultiSelect, so the selection options need restoring as well.
    FTree->SetSelectionOptions(FSaveSelectionOptions);
    FTree->OnDrawText = FSaveDrawTextEvent;
    FTree->Invalidate();
}

// Runs on each text change because the width follows the text. The box stands just above the
// tree's contents: a prefix 16 pixels high gives a height of 20 and a top edge 22 pixels above
// them.
void TVTSearchBox::UpdateBounds() {
    FText->adjustSize();
    const QPoint origin = FTree->mapToGlobal(FTree->contentsRect().topLeft());
    const int width = FText->x() + FText->width() + 4;
    const int height = FTextPrefix->height() + 4;
    setGeometry(origin.x() - 2, origin.y() - height - 2, width, height);
}

QString TVTSearchBox::SearchText() const {
    return FText->text();
}

void TVTSearchBox::SetSearchText(const QString& Value) {
    FText->setText(Value);
    UpdateBounds();
}

// A key that is used is set to null; control characters other than backspace are left for the
// caller. Backspace on an empty text is used up without a new search.
void TVTSearchBox::KeyPress(QChar& Key) {
    QString text = SearchText();
    bool changed = false;
    if (Key == u'\b') {
        if (!text.isEmpty()) {
            text.chop(1);
            changed = true;
        }
        Key = QChar();
    } else if (Key >= u' ') {
        text += Key;
        changed = true;
        Key = QChar();
    }
    if (changed) {
        SetSearchText(text);
        // The search starts at the focused node itself, so typing one more letter stays on that
        // node while it still matches.
        DoSearch(false, true);
    }
}

void TVTSearchBox::KeyDown(int& Key, Qt::KeyboardModifiers) {
    switch (Key) {
    case Qt::Key_Escape:
    case Qt::Key_Alt:
        CloseUp();
        break;
    case Qt::Key_Up:
        DoSearch(true, false);
        break;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DoSearch(true, true);
        break;
    default:
        break;
    }
    // Cleared for unhandled keys too, not just for those in the switch.
    Key = 0;
}

PVirtualNode TVTSearchBox::Step(PVirtualNode Node, bool Forward) const {
    if (FSearchVisibleOnly)
        return Forward ? FTree->GetNextVisible(Node) : FTree->GetPreviousVisible(Node);
    return Forward ? FTree->GetNext(Node) : FTree->GetPrevious(Node);
}

PVirtualNode TVTSearchBox::WrapStart(bool Forward) const {
    if (FSearchVisibleOnly)
        return Forward ? FTree->GetFirstVisible() : FTree->GetLastVisible();
    return Forward ? FTree->GetFirst() : FTree->GetLast();
}

// With Next the walk begins one step past the focused node, otherwise on it, and it ends at a
// match or back at the start. With nodes A, B, C and the focus on B, a forward search visits C,
// then A; B itself is tested only when Next is false.
void TVTSearchBox::DoSearch(bool Next, bool Forward) {
    const PVirtualNode start = FTree->FocusedNode();
    const QString wanted = SearchText().toUpper();
    PVirtualNode node = start;
    if (Next) {
        node = start ? Step(start, Forward) : nullptr;
        if (!node)
            node = WrapStart(Forward);
    }
    bool wrapped = false;
    bool found = false;
    while (node) {
        // Visibility is tested in both modes, so stepping through the whole tree passes hidden
        // nodes without focusing them. An empty search text is contained in any string, so the
        // first visible node reached matches.
        if (FTree->IsVisible(node) && FTree->Text(node, FTree->FocusedColumn()).toUpper().contains(wanted)) {
            FTree->SetFocusedNode(node);
            if (!FTree->Selected(node)) {
                FTree->SetSelectionOptions(FTree->SelectionOptions() & ~plat::toMultiSelect);
                FTree->SetSelected(node, true);
            }
            FTree->ScrollIntoView(node, false);
            found = true;
            break;
        }
        node = Step(node, Forward);
        // One wrap is allowed. This ends the walk even if the start is never met again, as when
        // the focused node is not among the visible ones being stepped through.
        if (!node && !wrapped) {
            node = WrapStart(Forward);
            wrapped = true;
        }
        if (node == start)
            break;
    }
    // The colour tells whether the typed text was found at all. Stepping on with the arrow keys
    // leaves it alone, since finding no further match does not mean the text is absent.
    if (!Next)
        SetTextColor(found ? FoundColor : NotFoundColor);
    // The marked pieces depend on the search text, so cells need repainting even when the focus
    // has not moved.
    FTree->Invalidate();
}

void TVTSearchBox::SetTextColor(const QColor& Color) {
    QPalette colours = FText->palette();
    colours.setColor(QPalette::WindowText, Color);
    FText->setPalette(colours);
}

void TVTSearchBox::DoDrawSearchText(TVirtualStringTree& Sender, QPainter& TargetCanvas, PVirtualNode Node,
                                    int Column, const QString& Text, const QRect& CellRect,
                                    bool& DefaultDraw) {
    const QString upperText = Text.toUpper();
    const QString upperSearch = SearchText().toUpper();
    // Cells without a match go to the tree's earlier handler, if there is one; without it
    // DefaultDraw keeps the value it came with.
    if (upperSearch.isEmpty() || !upperText.contains(upperSearch)) {
        if (FSaveDrawTextEvent)
            FSaveDrawTextEvent(Sender, TargetCanvas, Node, Column, Text, CellRect, DefaultDraw);
        return;
    }
    DefaultDraw = false;
    const QColor cellColour = TargetCanvas.pen().color();
    const QColor matchColour = Sender.palette().color(QPalette::WindowText);
    const QFontMetrics metrics = TargetCanvas.fontMetrics();
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    int left = CellRect.left();
    // Draws one piece and moves left past it, so pieces must come in text order. An invalid
    // background colour means that none is painted.
    auto drawPiece = [&](const QString& piece, const QColor& colour, const QColor& background) {
        if (piece.isEmpty())
            return;
        const int width = metrics.horizontalAdvance(piece);
        const QRect rect(left, CellRect.top(), width, CellRect.height());
        if (background.isValid())
            TargetCanvas.fillRect(rect, background);
        TargetCanvas.setPen(colour);
        TargetCanvas.drawText(rect, flags, piece);
        left += width;
    };
    qsizetype from = 0;
    // For "Banana" and "an" the matches are at 1 and 3: "B" is drawn plain, "an" marked, an empty
    // piece skipped, "an" marked, and the rest "a" plain after the loop.
    for (qsizetype at = upperText.indexOf(upperSearch); at >= 0; at = upperText.indexOf(upperSearch, from)) {
        drawPiece(Text.mid(from, at - from), cellColour, QColor());
        drawPiece(Text.mid(at, upperSearch.size()), matchColour, MatchBackground);
        from = at + upperSearch.size();
    }
    drawPiece(Text.mid(from), cellColour, QColor());
    // The last piece may have changed the pen, so the caller gets its colour back.
    TargetCanvas.setPen(cellColour);
}

// --- TVTPr -----------------------------------------------------------------------------------

PVirtualNode TVTPr::GetNextFocusedNode(TVirtualStringTree* Tree, PVirtualNode Node) {
    // A null node stands for the focused one. The order of choice is next visible sibling,
    // previous visible sibling, parent.
    if (!Node)
        Node = Tree->FocusedNode();
    if (!Node)
        return nullptr;
    if (PVirtualNode next = Tree->GetNextVisibleSibling(Node))
        return next;
    if (PVirtualNode previous = Tree->GetPreviousVisibleSibling(Node))
        return previous;
    // The parent of a top-level node is the tree's internal root, which must not be handed out as
    // a node to focus; null is returned instead.
    return Node->Parent == Tree->RootNode() ? nullptr : Node->Parent;
}

void TVTPr::FocusNextNode(TVirtualStringTree* Tree) {
    // With no neighbour to go to, the focus stays where it is.
    if (PVirtualNode next = GetNextFocusedNode(Tree, Tree->FocusedNode()))
        Tree->SetFocusedNode(next);
}

void TVTPr::SelectFocusedNode(TVirtualStringTree* Tree) {
    if (PVirtualNode focused = Tree->FocusedNode(); focused && !Tree->IsVisible(focused))
        FocusNextNode(Tree);
    // The focus is read again because FocusNextNode may just have moved it off a hidden node.
    if (PVirtualNode focused = Tree->FocusedNode()) {
        Tree->SetSelected(focused, true);
        Tree->ScrollIntoView(focused, true);
    }
}

// Null stands for the tree's first node. If the node is hidden, the selection ends up on the
// neighbour that SelectFocusedNode moves to.
void TVTPr::SelectNode(TVirtualStringTree* Tree, PVirtualNode Node) {
    if (!Node)
        Node = Tree->GetFirst();
    Tree->SetFocusedNode(Node);
    SelectFocusedNode(Tree);
}

} // namespace nux

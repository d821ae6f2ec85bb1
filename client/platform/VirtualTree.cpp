/*
 * Implements a tree view that makes node records on demand and takes its texts from handlers. Qt's
 * requests reach the model, which turns an index into a parent node and a row and asks the tree;
 * GetChild counts the parent's children, makes the record if its slot is empty and initialises it.
 * Counts, expansion and visibility live in the nodes, and changes reach the view one by one or,
 * between BeginUpdate and EndUpdate, as one model reset followed by reapplyViewState. Records
 * belong to their parent's Children, so a node pointer lasts until that node or an ancestor is
 * deleted, cut off by a smaller child count or cleared.
 */
#include "platform/VirtualTree.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cstring>

namespace plat {

// An index names its node by the parent node (internal pointer) and the row, so views may
// make indexes of rows they never show without making their nodes.
class TVirtualTreeModel : public QAbstractItemModel {
public:
    explicit TVirtualTreeModel(TVirtualStringTree& tree) : FTree(tree) {}

    // Goes through GetChild, so it may make the node and run OnInitNode and OnInitChildren. Use
    // madeNodeAt where a mere question must not have that effect.
    PVirtualNode nodeAt(const QModelIndex& index) const {
        if (!index.isValid())
            return nullptr;
        return FTree.GetChild(static_cast<PVirtualNode>(index.internalPointer()), index.row());
    }
    // Looks without making anything: null means the slot is empty or lies past the end of
    // Children, not that the row does not exist.
    PVirtualNode madeNodeAt(const QModelIndex& index) const {
        if (!index.isValid())
            return nullptr;
        // The pointer can be followed without a check because indexes of top-level rows carry the
        // root node here, not null.
        const auto& children = static_cast<PVirtualNode>(index.internalPointer())->Children;
        return std::size_t(index.row()) < children.size() ? children[std::size_t(index.row())].get()
                                                          : nullptr;
    }
    // The root has no index of its own; it maps to the invalid index, which is how Qt names the
    // parent of top-level rows.
    QModelIndex indexOf(PVirtualNode node, int column = 0) const {
        if (!node || node == FTree.RootNode())
            return {};
        return createIndex(node->Index, column, node->Parent);
    }

    // Checks the row against the parent's count, which may run OnInitChildren for that parent, but
    // leaves the row's own node unmade.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        PVirtualNode node = parent.isValid() ? nodeAt(parent) : FTree.RootNode();
        if (row < 0 || column < 0 || column >= FTree.ColumnCount() || row >= FTree.ChildCount(node))
            return {};
        return createIndex(row, column, node);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return {};
        // The pointer in a child's index already is the parent node, so no search is needed; for a
        // top-level child it is the root and the result is invalid.
        return indexOf(static_cast<PVirtualNode>(child.internalPointer()));
    }
    int rowCount(const QModelIndex& parent) const override {
        // By Qt's convention only column 0 has children; without this test the cells of further
        // columns would repeat the same subtree.
        if (parent.column() > 0)
            return 0;
        // This is where a lazily filled node gets its count: ChildCount runs OnInitChildren the
        // first time the view wants the rows below it.
        return FTree.ChildCount(parent.isValid() ? nodeAt(parent) : FTree.RootNode());
    }
    int columnCount(const QModelIndex&) const override { return FTree.ColumnCount(); }
    // Asked of every row while laying out: a node not made yet has no children until its
    // initialisation says so, which lays the rows out again.
    bool hasChildren(const QModelIndex& parent) const override {
        if (!parent.isValid())
            return FTree.RootNodeCount() > 0;
        const PVirtualNode node = madeNodeAt(parent);
        // HasChildren reads the count and the flag only, so a node can show as expandable before
        // OnInitChildren has been asked how many children it has.
        return parent.column() == 0 && node && FTree.HasChildren(node);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        PVirtualNode node = nodeAt(index);
        if (!node)
            return {};
        if (role == Qt::DisplayRole)
            return FTree.Text(node, index.column());
        if (role == Qt::CheckStateRole && checkable(node, index.column())) {
            switch (node->CheckState) {
            case TCheckState::csCheckedNormal:
                return Qt::Checked;
            case TCheckState::csMixedNormal:
                return Qt::PartiallyChecked;
            case TCheckState::csUncheckedNormal:
                return Qt::Unchecked;
            }
        }
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // A null node is caught by checkable below, before anything is written to it.
        PVirtualNode node = nodeAt(index);
        if (role != Qt::CheckStateRole || !checkable(node, index.column()))
            return false;
        const auto state = Qt::CheckState(value.toInt());
        FTree.SetCheckState(node, state == Qt::Checked            ? TCheckState::csCheckedNormal
                                  : state == Qt::PartiallyChecked ? TCheckState::csMixedNormal
                                                                  : TCheckState::csUncheckedNormal);
        // The new state is stored before the handler runs, so the handler can read it from the
        // node. SetCheckState called by the program does not raise OnChecked; only an edit through
        // the model does.
        if (FTree.OnChecked)
            FTree.OnChecked(FTree, node);
        return true;
    }
    // Views ask every row for its flags while laying out; a node not made yet is not made for
    // that, and counts as checkable wherever the tree shows check boxes.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const PVirtualNode node = madeNodeAt(index);
        if (node ? checkable(node, index.column())
                 : index.column() == 0 && (FTree.MiscOptions() & toCheckSupport))
            result |= Qt::ItemIsUserCheckable;
        if (node && node->CheckType == TCheckType::ctTriStateCheckBox)
            result |= Qt::ItemIsUserTristate;
        return result;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FTree.FColumns.size())
            return FTree.FColumns[section];
        return {};
    }

    // Reports the whole row as changed: with three columns, the cells from column 0 to column 2 of
    // this node.
    void rowsChanged(PVirtualNode node) {
        const QModelIndex first = indexOf(node, 0);
        emit dataChanged(first, indexOf(node, FTree.ColumnCount() - 1));
    }
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;

private:
    // A check box needs all of these: a node, column 0, toCheckSupport in the tree's options and a
    // check type other than ctNone. data, setData and flags share this test, so a box that is not
    // shown cannot be toggled either.
    bool checkable(PVirtualNode node, int column) const {
        return node && column == 0 && (FTree.MiscOptions() & toCheckSupport) &&
               node->CheckType != TCheckType::ctNone;
    }

    TVirtualStringTree& FTree;
};

// Draws the cell without its text, then lets OnDrawText draw the text or leave it to us.
class TVirtualTreeDelegate : public QStyledItemDelegate {
public:
    explicit TVirtualTreeDelegate(TVirtualStringTree& tree) : QStyledItemDelegate(&tree), FTree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // The active state makes the style and the colour group below use the focused window's
        // colours although another window has the focus.
        if (FTree.PaintOptions() & toPopupMode)
            cell.state |= QStyle::State_Active;
        const QString text = cell.text;
        // With the text removed, the style draws the rest of the cell, such as background,
        // selection and check box. Left in, the text would be drawn twice, or under what the
        // handler draws.
        cell.text.clear();
        QStyle* style = FTree.style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, &FTree);

        // The text is inset on both sides by the style's focus margin plus one pixel: with a
        // margin of 2, the rectangle loses 3 pixels on the left and 3 on the right.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &FTree) + 1;
        const QRect textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &cell, &FTree).adjusted(margin, 0, -margin, 0);
        // Disabled wins over active, so a disabled cell stays grey even in popup mode.
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        const bool selected = cell.state & QStyle::State_Selected;
        // The painter is shared by all cells of a paint pass; save and restore keep the font, the
        // pen and whatever the handler changes from reaching the next cell.
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Starts as true, so the text is drawn here when there is no handler or when the handler
        // leaves the flag alone. The handler gets the full text; shortening with an ellipsis is
        // part of the default drawing only.
        bool defaultDraw = true;
        if (FTree.OnDrawText)
            FTree.OnDrawText(FTree, *painter, FTree.NodeAt(index), index.column(), text, textRect,
                             defaultDraw);
        if (defaultDraw) {
            const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        painter->restore();
    }

private:
    TVirtualStringTree& FTree;
};

// setModel comes before the connection to selectionModel because it installs a new selection
// model; a connection made earlier would stay with the old one. The expanded and collapsed
// handlers copy the user's clicks into the nodes, which the visible walks and reapplyViewState
// read.
TVirtualStringTree::TVirtualStringTree(QWidget* parent)
    : QTreeView(parent), FRoot(std::make_unique<TVirtualNode>()),
      FModel(std::make_unique<TVirtualTreeModel>(*this)) {
    // The root counts as initialised, so OnInitNode and OnInitChildren are not run for it, and as
    // expanded, so walks over visible nodes can enter it.
    FRoot->States |= vsInitialized | vsChildrenInitialized | vsExpanded;
    // One height for all rows spares the view from measuring each row, which would read its text
    // and so make its node.
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setModel(FModel.get());
    setItemDelegate(new TVirtualTreeDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (PVirtualNode node = NodeAt(index))
            node->States |= vsExpanded;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (PVirtualNode node = NodeAt(index))
            node->States &= quint16(~vsExpanded);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (OnFocusChanged)
            OnFocusChanged(*this, NodeAt(current), FFocusedColumn);
    });
}

// The view lets go of the model first, so that it does not read nodes while they are being freed.
// The explicit freeSubtree is needed for OnFreeNode: destroying FRoot by itself would drop the
// records without telling the program.
TVirtualStringTree::~TVirtualStringTree() {
    setModel(nullptr);
    freeSubtree(*FRoot);
}

// Affects nodes made from now on; existing data areas keep their size. With size 0 no area is
// allocated and GetNodeData returns null.
void TVirtualStringTree::SetNodeDataSize(int value) {
    FNodeDataSize = std::max(0, value);
}

std::unique_ptr<TVirtualNode> TVirtualStringTree::makeNode(PVirtualNode parent, int index) {
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = parent;
    node->Index = index;
    if (FNodeDataSize > 0) {
        node->Data = std::make_unique<std::byte[]>(std::size_t(FNodeDataSize));
        std::memset(node->Data.get(), 0, std::size_t(FNodeDataSize));
    }
    ++FNodesMade;
    return node;
}

void TVirtualStringTree::initNode(PVirtualNode node) {
    if (node->States & vsInitialized)
        return;
    // Set before the handler runs, so a handler that reads this node's text or fetches the node
    // again does not start the initialisation a second time.
    node->States |= vsInitialized;
    TVirtualNodeInitStates states = ivsNone;
    // Top-level nodes report a null parent, so handlers do not get to see the hidden root.
    if (OnInitNode)
        OnInitNode(*this, node->Parent == FRoot.get() ? nullptr : node->Parent, node, states);
    // hasChildren answered no while the node was not made, so the view must lay its rows out again
    // to show the expander. During an update the closing reset does that.
    if (states & ivsHasChildren) {
        node->States |= vsHasChildren;
        if (!Updating())
            scheduleDelayedItemsLayout();
    }
    if (states & ivsExpanded)
        node->States |= vsExpanded;
}

// Asks for the count once: the flag set first also stops a handler that calls ChildCount from
// coming back here. SetHasChildren with true clears the flag, so a node that still has no children
// is asked again.
void TVirtualStringTree::initChildren(PVirtualNode node) {
    if (node->States & vsChildrenInitialized)
        return;
    node->States |= vsChildrenInitialized;
    // A count already set by the program is kept, and a node that never claimed children is not
    // asked.
    if ((node->States & vsHasChildren) && node->ChildCount == 0 && OnInitChildren) {
        int count = 0;
        OnInitChildren(*this, node, count);
        node->ChildCount = std::max(0, count);
        // The promise of children was empty, so the claim is withdrawn and HasChildren turns
        // false.
        if (node->ChildCount == 0)
            node->States &= quint16(~vsHasChildren);
    }
}

// Null as parent means the root. An index outside 0 to ChildCount - 1 gives null, which the
// sibling and child walks rely on to end.
PVirtualNode TVirtualStringTree::GetChild(PVirtualNode parent, int index) {
    parent = nodeOrRoot(parent);
    initChildren(parent);
    if (index < 0 || index >= parent->ChildCount)
        return nullptr;
    auto& children = parent->Children;
    // Slots are added only as far as the index read: reading child 5 of a million gives six slots,
    // with a record in the last and the others empty unless read before.
    if (std::size_t(index) >= children.size())
        children.resize(std::size_t(index) + 1);
    auto& slot = children[std::size_t(index)];
    if (!slot)
        slot = makeNode(parent, index);
    initNode(slot.get());
    return slot.get();
}

int TVirtualStringTree::ChildCount(PVirtualNode node) {
    node = nodeOrRoot(node);
    initChildren(node);
    return node->ChildCount;
}

// Setting a count, even an unchanged one, settles the matter: OnInitChildren is not asked for this
// node afterwards. Negative values count as 0.
void TVirtualStringTree::SetChildCount(PVirtualNode node, int value) {
    node = nodeOrRoot(node);
    value = std::max(0, value);
    node->States |= vsChildrenInitialized;
    if (value == node->ChildCount)
        return;
    const bool tell = !Updating();
    const int old = node->ChildCount;
    if (value > old) {
        // Growing from 3 to 5 announces rows 3 to 4. Only the number changes; the new nodes are
        // made when they are read.
        if (tell)
            FModel->beginInsertRows(IndexOf(node), old, value - 1);
        node->ChildCount = value;
        if (tell)
            FModel->endInsertRows();
    } else {
        // The announcement comes while the nodes still exist, because the view may look at them in
        // response, for instance to move the current index away. Shrinking from 5 to 3 announces
        // rows 3 to 4.
        if (tell)
            FModel->beginRemoveRows(IndexOf(node), value, old - 1);
        // Children may be shorter than the count, so rows that were not read have nothing to free
        // and raise no OnFreeNode.
        for (std::size_t i = std::size_t(value); i < node->Children.size(); ++i) {
            if (node->Children[i])
                freeSubtree(*node->Children[i]);
        }
        if (node->Children.size() > std::size_t(value))
            node->Children.resize(std::size_t(value));
        node->ChildCount = value;
        if (tell)
            FModel->endRemoveRows();
    }
}

PVirtualNode TVirtualStringTree::AddChild(PVirtualNode parent) {
    parent = nodeOrRoot(parent);
    // Children still to be counted are counted first, so the new one goes after them: if
    // OnInitChildren says 2, the new child gets index 2 and the count becomes 3. Otherwise
    // SetChildCount would mark the node as counted and those two would be lost.
    initChildren(parent);
    SetChildCount(parent, parent->ChildCount + 1);
    if (parent != FRoot.get())
        parent->States |= vsHasChildren;
    return GetChild(parent, parent->ChildCount - 1);
}

// Children go before their parent, without recursion, so that a deep chain cannot exhaust the
// stack; each node's children are gone before the node is.
void TVirtualStringTree::freeSubtree(TVirtualNode& top) {
    // A node on the way down and the next of its slots to look at.
    struct TStep {
        TVirtualNode* node;
        std::size_t next;
    };
    // For a top node with children A and B, where A has a child A1, the nodes are finished in the
    // order A1, A, B, top.
    std::vector<TStep> stack{{&top, 0}};
    while (!stack.empty()) {
        TStep& step = stack.back();
        const auto& children = step.node->Children;
        while (step.next < children.size() && !children[step.next])
            ++step.next;
        if (step.next < children.size()) {
            // The position is advanced before the push, since growing the vector may move the
            // entries and leave step dangling; nothing uses step after the push.
            TVirtualNode* child = children[step.next++].get();
            stack.push_back({child, 0});
            continue;
        }
        TVirtualNode* done = step.node;
        stack.pop_back();
        // Destroys the child records, whose own Children are already empty, so destructors do not
        // nest deeply. The node itself is left to the caller, who must release it.
        done->Children.clear();
        // The root was neither counted by makeNode nor shown to the program, so it gets no
        // OnFreeNode and does not lower the count.
        if (done != FRoot.get()) {
            if (OnFreeNode && (done->States & vsInitialized))
                OnFreeNode(*this, done);
            // Undoes the increment in makeNode, so NodesMade gives the records that exist now.
            --FNodesMade;
        }
    }
}

// Index must match the slot, because model indexes and sibling walks are built from it. After
// child 2 of five is removed, the records with Index 3 and 4 become 2 and 3; empty slots get
// theirs when they are made.
void TVirtualStringTree::renumber(PVirtualNode parent, int from) {
    for (std::size_t i = std::size_t(from); i < parent->Children.size(); ++i) {
        if (parent->Children[i])
            parent->Children[i]->Index = int(i);
    }
}

void TVirtualStringTree::DeleteNode(PVirtualNode node) {
    if (!node || node == FRoot.get())
        return;
    PVirtualNode parent = node->Parent;
    const int place = node->Index;
    const bool tell = !Updating();
    if (tell)
        FModel->beginRemoveRows(IndexOf(parent), place, place);
    // Holds the record until the method returns, so it outlives OnFreeNode and the end of the
    // removal. By the time OnFreeNode runs, the parent's list, count and numbering no longer
    // include the node.
    std::unique_ptr<TVirtualNode> removed = std::move(parent->Children[std::size_t(place)]);
    parent->Children.erase(parent->Children.begin() + place);
    --parent->ChildCount;
    renumber(parent, place);
    freeSubtree(*removed);
    if (tell)
        FModel->endRemoveRows();
}

// The update bracket turns the clearing into one reset; inside a program's own bracket it joins
// that one. The root itself stays.
void TVirtualStringTree::Clear() {
    BeginUpdate();
    freeSubtree(*FRoot);
    FRoot->ChildCount = 0;
    EndUpdate();
}

int TVirtualStringTree::TotalCount() {
    int count = 0;
    for (PVirtualNode node = GetFirst(); node; node = GetNext(node))
        ++count;
    return count;
}

// Top-level nodes have level 0 and their children level 1; null and the root also give 0.
int TVirtualStringTree::GetNodeLevel(PVirtualNode node) const {
    int level = 0;
    for (PVirtualNode p = node ? node->Parent : nullptr; p && p != FRoot.get(); p = p->Parent)
        ++level;
    return level;
}

// --- walking ---------------------------------------------------------------------------------

PVirtualNode TVirtualStringTree::GetFirstChild(PVirtualNode node) {
    return GetChild(node, 0);
}

PVirtualNode TVirtualStringTree::GetLastChild(PVirtualNode node) {
    // Without children the index is -1, for which GetChild returns null.
    return GetChild(node, ChildCount(node) - 1);
}

PVirtualNode TVirtualStringTree::GetNextSibling(PVirtualNode node) {
    return node && node != FRoot.get() ? GetChild(node->Parent, node->Index + 1) : nullptr;
}

PVirtualNode TVirtualStringTree::GetPreviousSibling(PVirtualNode node) {
    return node && node != FRoot.get() ? GetChild(node->Parent, node->Index - 1) : nullptr;
}

// Climbs until a node on the way up has a next sibling. With A holding A1 and A2, followed by B,
// the step from A2 finds no sibling, climbs to A and returns B; from B it reaches the root and
// ends with null.
PVirtualNode TVirtualStringTree::nextSkippingSubtree(PVirtualNode node) {
    for (; node && node != FRoot.get(); node = node->Parent) {
        if (PVirtualNode next = GetNextSibling(node))
            return next;
    }
    return nullptr;
}

// Goes to the first child, then on past the subtree. Expansion and visibility play no part, so a
// full walk counts and makes everything it passes.
PVirtualNode TVirtualStringTree::GetNext(PVirtualNode node) {
    if (!node)
        return nullptr;
    if (PVirtualNode child = GetFirstChild(node))
        return child;
    return nextSkippingSubtree(node);
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent if
// there is no such sibling. In the example of A, A1, A2 and B, the step from B goes to A and down
// to A2.
PVirtualNode TVirtualStringTree::GetPrevious(PVirtualNode node) {
    if (!node || node == FRoot.get())
        return nullptr;
    PVirtualNode previous = GetPreviousSibling(node);
    if (!previous)
        return node->Parent == FRoot.get() ? nullptr : node->Parent;
    while (PVirtualNode last = GetLastChild(previous))
        previous = last;
    return previous;
}

PVirtualNode TVirtualStringTree::GetLast() {
    PVirtualNode last = GetLastChild(nullptr);
    while (last) {
        PVirtualNode child = GetLastChild(last);
        if (!child)
            break;
        last = child;
    }
    return last;
}

bool TVirtualStringTree::expandable(PVirtualNode node) {
    // Expanded is tested first, so the children of a collapsed node are not counted just for a
    // walk past it.
    return Expanded(node) && ChildCount(node) > 0;
}

bool TVirtualStringTree::FullyVisible(PVirtualNode node) const {
    if (!IsVisible(node))
        return false;
    // The node's own expansion does not matter, only that of its ancestors; the loop stops below
    // the root.
    for (PVirtualNode p = node->Parent; p && p != FRoot.get(); p = p->Parent) {
        if (!IsVisible(p) || !Expanded(p))
            return false;
    }
    return true;
}

PVirtualNode TVirtualStringTree::GetFirstVisible() {
    PVirtualNode node = GetFirst();
    while (node && !IsVisible(node))
        node = nextSkippingSubtree(node);
    return node;
}

// Enters the children only of a node that is itself visible and expanded. A hidden node is passed
// together with its whole subtree, whatever the flags of its descendants say.
PVirtualNode TVirtualStringTree::GetNextVisible(PVirtualNode node) {
    if (!node)
        return nullptr;
    PVirtualNode next = IsVisible(node) && expandable(node) ? GetFirstChild(node) : nextSkippingSubtree(node);
    while (next && !IsVisible(next))
        next = nextSkippingSubtree(next);
    return next;
}

// Follows the last visible child downwards until a node is collapsed, has no children or has only
// hidden ones, and returns that node. The node passed in must be visible already.
PVirtualNode TVirtualStringTree::lastVisibleIn(PVirtualNode node) {
    while (expandable(node)) {
        PVirtualNode child = GetLastChild(node);
        while (child && !IsVisible(child))
            child = GetPreviousSibling(child);
        if (!child)
            break;
        node = child;
    }
    return node;
}

// Tries the earlier siblings from near to far, then the parent. A hidden parent is not returned,
// and the search goes on from its place one level up.
PVirtualNode TVirtualStringTree::GetPreviousVisible(PVirtualNode node) {
    while (node && node != FRoot.get()) {
        for (PVirtualNode sibling = GetPreviousSibling(node); sibling;
             sibling = GetPreviousSibling(sibling)) {
            if (IsVisible(sibling))
                return lastVisibleIn(sibling);
        }
        node = node->Parent;
        if (node != FRoot.get() && IsVisible(node))
            return node;
    }
    return nullptr;
}

PVirtualNode TVirtualStringTree::GetLastVisible() {
    PVirtualNode node = GetLastChild(nullptr);
    while (node && !IsVisible(node))
        node = GetPreviousSibling(node);
    return node ? lastVisibleIn(node) : nullptr;
}

PVirtualNode TVirtualStringTree::GetNextVisibleSibling(PVirtualNode node) {
    // Steps before testing, so the starting node is not returned; a null start stays null and ends
    // the loop.
    do
        node = GetNextSibling(node);
    while (node && !IsVisible(node));
    return node;
}

PVirtualNode TVirtualStringTree::GetPreviousVisibleSibling(PVirtualNode node) {
    do
        node = GetPreviousSibling(node);
    while (node && !IsVisible(node));
    return node;
}

void TVirtualStringTree::SetVisible(PVirtualNode node, bool value) {
    if (!node || node == FRoot.get() || IsVisible(node) == value)
        return;
    // The flag is kept in the node even during an update, when the view is not told;
    // reapplyViewState hides the row after the reset.
    node->States = value ? quint16(node->States | vsVisible) : quint16(node->States & ~vsVisible);
    if (!Updating())
        setRowHidden(node->Index, IndexOf(node->Parent), !value);
}

void TVirtualStringTree::SetExpanded(PVirtualNode node, bool value) {
    if (!node || node == FRoot.get())
        return;
    node->States = value ? quint16(node->States | vsExpanded) : quint16(node->States & ~vsExpanded);
    // The view's signal comes back to the handler from the constructor, which sets the same flag
    // again without effect.
    if (!Updating())
        setExpanded(IndexOf(node), value);
}

bool TVirtualStringTree::HasChildren(PVirtualNode node) {
    node = nodeOrRoot(node);
    return node->ChildCount > 0 || (node->States & vsHasChildren);
}

// Claiming children reopens the counting, so the next ChildCount may run OnInitChildren.
// Withdrawing the claim leaves an existing count alone, and HasChildren stays true while that
// count is above 0.
void TVirtualStringTree::SetHasChildren(PVirtualNode node, bool value) {
    node = nodeOrRoot(node);
    node->States = value ? quint16(node->States | vsHasChildren) : quint16(node->States & ~vsHasChildren);
    if (value)
        node->States &= quint16(~vsChildrenInitialized);
}

// --- focus, selection, checks ----------------------------------------------------------------

PVirtualNode TVirtualStringTree::FocusedNode() const {
    return NodeAt(currentIndex());
}

// NoUpdate moves the focus without touching the selection; use SetSelected for that.
void TVirtualStringTree::SetFocusedNode(PVirtualNode node) {
    selectionModel()->setCurrentIndex(IndexOf(node), QItemSelectionModel::NoUpdate);
}

bool TVirtualStringTree::Selected(PVirtualNode node) const {
    return node && selectionModel()->isSelected(IndexOf(node));
}

void TVirtualStringTree::SetSelected(PVirtualNode node, bool value) {
    if (!node || node == FRoot.get())
        return;
    // Whole rows are selected because GetSelected asks Qt for selectedRows, which lists only rows
    // selected in all columns.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    if (!value)
        flags |= QItemSelectionModel::Deselect;
    else if (FSelectionOptions & toMultiSelect)
        flags |= QItemSelectionModel::Select;
    else
        flags |= QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(IndexOf(node), flags);
}

std::vector<PVirtualNode> TVirtualStringTree::GetSelected() const {
    std::vector<PVirtualNode> nodes;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        nodes.push_back(NodeAt(index));
    return nodes;
}

void TVirtualStringTree::ClearSelection() {
    selectionModel()->clearSelection();
}

void TVirtualStringTree::ScrollIntoView(PVirtualNode node, bool center) {
    if (!node || node == FRoot.get())
        return;
    // Only the ancestors are expanded, since a row under a collapsed one has no place to scroll
    // to; the node's own expansion stays as it is.
    for (PVirtualNode p = node->Parent; p && p != FRoot.get(); p = p->Parent)
        SetExpanded(p, true);
    scrollTo(IndexOf(node), center ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void TVirtualStringTree::SetCheckType(PVirtualNode node, TCheckType value) {
    if (!node)
        return;
    node->CheckType = value;
    if (!Updating())
        FModel->rowsChanged(node);
}

// Null is ignored. During an update only the node changes, as the closing reset makes the view
// read everything again.
void TVirtualStringTree::SetCheckState(PVirtualNode node, TCheckState value) {
    if (!node)
        return;
    node->CheckState = value;
    if (!Updating())
        FModel->rowsChanged(node);
}

// --- options, columns, text ------------------------------------------------------------------

void TVirtualStringTree::SetSelectionOptions(quint32 value) {
    FSelectionOptions = value;
    setSelectionMode(value & toMultiSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    setSelectionBehavior(value & toFullRowSelect ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
    // Leaving multiple selection with several rows selected keeps just the current row; one
    // selected row or none is left as it is.
    if (!(value & toMultiSelect) && selectionModel()->selectedRows().size() > 1) {
        const QModelIndex current = currentIndex();
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TVirtualStringTree::SetPaintOptions(quint32 value) {
    FPaintOptions = value;
    setRootIsDecorated(value & toShowRoot);
    viewport()->update();
}

void TVirtualStringTree::SetMiscOptions(quint32 value) {
    FMiscOptions = value;
    viewport()->update();
}

void TVirtualStringTree::SetColumns(const QStringList& captions) {
    // A reset is needed because the number of columns may change, and the view's expanded and
    // hidden rows must then be put back from the nodes.
    FModel->beginResetModel();
    FColumns = captions;
    FModel->endResetModel();
    setHeaderHidden(captions.isEmpty());
    reapplyViewState(FRoot.get());
}

// Null, the root or a missing handler gives an empty string. The handler is called on each request
// and nothing is cached, so Invalidate is enough to show changed texts.
QString TVirtualStringTree::Text(PVirtualNode node, int column) {
    QString text;
    if (node && node != FRoot.get() && OnGetText) {
        initNode(node);
        OnGetText(*this, node, column, TVSTTextType::ttNormal, text);
    }
    return text;
}

// Brackets may nest: of two BeginUpdate calls the first opens the reset, and of the two EndUpdate
// calls the second closes it. Each BeginUpdate needs its EndUpdate, or the model stays in the
// reset.
void TVirtualStringTree::BeginUpdate() {
    if (FUpdateCount++ == 0)
        FModel->beginResetModel();
}

void TVirtualStringTree::EndUpdate() {
    if (--FUpdateCount > 0)
        return;
    FModel->endResetModel();
    // Must follow the end of the reset, which would otherwise wipe the restored state. Expansion
    // and hidden rows come back this way; the current index and the selection go with the reset.
    reapplyViewState(FRoot.get());
}

// A reset forgets what the view expanded and hid; the nodes remember it.
void TVirtualStringTree::reapplyViewState(PVirtualNode top) {
    std::vector<PVirtualNode> pending{top};
    while (!pending.empty()) {
        const PVirtualNode node = pending.back();
        pending.pop_back();
        for (auto& child : node->Children) {
            if (!child)
                continue;
            if (!(child->States & vsVisible))
                setRowHidden(child->Index, IndexOf(node), true);
            if (child->States & vsExpanded)
                setExpanded(IndexOf(child.get()), true);
            pending.push_back(child.get());
        }
    }
}

void TVirtualStringTree::Invalidate() {
    viewport()->update();
}

QModelIndex TVirtualStringTree::IndexOf(PVirtualNode node) const {
    return FModel->indexOf(node);
}

// May make and initialise the node, as nodeAt does; an invalid index gives null.
PVirtualNode TVirtualStringTree::NodeAt(const QModelIndex& index) const {
    return FModel->nodeAt(index);
}

} // namespace plat

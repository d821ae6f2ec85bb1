/*
 * Keeps a tree of nodes in plain vectors and shows it through a one-column item model whose
 * indexes carry node pointers. Changes to the rows are announced around the edit: a single insert
 * or removal by its row, a bracketed build or a sort by one model reset. A null parent stands for
 * the root level, so siblingsOf serves both cases. Each node stores its own row, which the model
 * and the sibling steps read without a search, so an insert, removal or sort must end in renumber.
 */
#include "platform/TreeView.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace plat {

// Each model index points at its node; the nodes outlive their indexes except across a
// removal or a reset, which the model announces.
class TTreeViewModel : public QAbstractItemModel {
public:
    explicit TTreeViewModel(TTreeNodes& nodes) : FNodes(nodes) {}

    QModelIndex IndexOf(const TTreeNode* node) const {
        // The row comes from the node's stored index; a null node gives the invalid index, which
        // in Qt stands for the invisible root.
        return node ? createIndex(node->Index(), 0, const_cast<TTreeNode*>(node)) : QModelIndex();
    }
    static TTreeNode* NodeAt(const QModelIndex& index) {
        return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const auto& siblings = FNodes.siblingsOf(NodeAt(parent));
        if (column != 0 || row < 0 || row >= int(siblings.size()))
            return {};
        return createIndex(row, 0, siblings[std::size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        const TTreeNode* node = NodeAt(child);
        return node ? IndexOf(node->Parent()) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.column() > 0)
            return 0;
        return int(FNodes.siblingsOf(NodeAt(parent)).size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override {
        const TTreeNode* node = NodeAt(parent);
        // May be true while rowCount is 0: a marked node shows its button before its children are
        // added.
        return node ? node->HasChildren() : !FNodes.FRoots.empty();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const TTreeNode* node = NodeAt(index);
        if (node && (role == Qt::DisplayRole || role == Qt::EditRole))
            return node->Text();
        return {};
    }

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    void NodeChanged(const TTreeNode* node) {
        const QModelIndex index = IndexOf(node);
        emit dataChanged(index, index);
    }

private:
    TTreeNodes& FNodes;
};

// --- TTreeNode -------------------------------------------------------------------------------

// A deep subtree is taken apart without recursion: every node below is emptied of its children
// before it goes.
TTreeNode::~TTreeNode() {
    std::vector<std::unique_ptr<TTreeNode>> pending = std::move(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<TTreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren)
            pending.push_back(std::move(child));
        node->FChildren.clear();
    }
}

void TTreeNode::SetText(const QString& value) {
    FText = value;
    // Inside an update the coming reset makes the view read the texts anew, so a single change is
    // not told.
    if (TTreeView* view = TreeView(); view && !FOwner->Updating())
        view->FModel->NodeChanged(this);
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(SysConst::SListIndexError, {index});
    return FChildren[std::size_t(index)].get();
}

int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* node = FParent; node; node = node->FParent)
        ++level;
    return level;
}

int TTreeNode::AbsoluteIndex() const {
    int index = 0;
    // Each step up adds the subtrees before the node, and 1 for the parent itself. With roots A
    // (children B, C) and D, C gets 1 for B and 1 for A, which makes 2.
    for (const TTreeNode* node = this; node; node = node->FParent) {
        const auto& siblings = FOwner->siblingsOf(node->FParent);
        for (int i = 0; i < node->FIndex; ++i)
            index += TTreeNodes::subtreeCount(siblings[std::size_t(i)].get());
        if (node->FParent)
            ++index;
    }
    return index;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& siblings = FOwner->siblingsOf(FParent);
    return FIndex + 1 < int(siblings.size()) ? siblings[std::size_t(FIndex + 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    return FIndex > 0 ? FOwner->siblingsOf(FParent)[std::size_t(FIndex - 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
    if (!FChildren.empty())
        return FChildren.front().get();
    // Without children, climb until the node or an ancestor has a next sibling. The last node of
    // the tree finds none and gives null, which is what end() holds.
    for (const TTreeNode* node = this; node; node = node->FParent) {
        if (TTreeNode* next = node->GetNextSibling())
            return next;
    }
    return nullptr;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const {
    for (const TTreeNode* parent = FParent; parent; parent = parent->FParent) {
        if (parent == node)
            return true;
    }
    return false;
}

TTreeView* TTreeNode::TreeView() const {
    return FOwner ? FOwner->Owner() : nullptr;
}

// Children, place and the children mark stay as they are. FData is copied as a bare number, so
// both nodes then refer to the same data.
void TTreeNode::Assign(const TTreeNode& source) {
    SetText(source.FText);
    FData = source.FData;
    FImageIndex = source.FImageIndex;
    FSelectedIndex = source.FSelectedIndex;
    FStateIndex = source.FStateIndex;
}

void TTreeNode::Delete() {
    FOwner->Delete(this);
}

// --- TTreeNodes ------------------------------------------------------------------------------

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Item(int index) const {
    if (index < 0 || index >= FCount)
        throw EListError(SysConst::SListIndexError, {index});
    // Skips whole subtrees on the way down, so the cost follows the depth and the fan-out.
    const std::vector<std::unique_ptr<TTreeNode>>* siblings = &FRoots;
    // Item(2) with roots A (children B, C) and D: A spans 3, so 2 lies inside; minus 1 for A
    // leaves 1 among its children; B spans 1 and leaves 0, which is C. The range check above
    // ensures that some sibling holds the index.
    for (;;) {
        for (const auto& node : *siblings) {
            const int size = subtreeCount(node.get());
            if (index < size) {
                if (index == 0)
                    return node.get();
                --index;
                siblings = &node->FChildren;
                break;
            }
            index -= size;
        }
    }
}

int TTreeNodes::subtreeCount(const TTreeNode* node) {
    // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack. The
    // node itself counts, so the result is at least 1.
    int count = 0;
    std::vector<const TTreeNode*> pending{node};
    while (!pending.empty()) {
        const TTreeNode* next = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& child : next->FChildren)
            pending.push_back(child.get());
    }
    return count;
}

std::unique_ptr<TTreeNode> TTreeNodes::createNode() {
    TTreeNodeClass nodeClass = nullptr;
    if (FOwner && FOwner->OnCreateNodeClass)
        FOwner->OnCreateNodeClass(*FOwner, nodeClass);
    auto node = nodeClass ? nodeClass() : std::make_unique<TTreeNode>();
    node->FOwner = this;
    return node;
}

int TTreeNodes::insertPlace(TTreeNode* parent, const QString& text) const {
    const auto& siblings = siblingsOf(parent);
    if (!FOwner || FOwner->FSortType == TSortType::stNone || FOwner->FSortType == TSortType::stData)
        return int(siblings.size());
    // The search needs siblings already in text order. Equal texts go after those present: "b"
    // into a, b, c lands at 2, so equal nodes keep the order in which they were added.
    const auto place =
        std::upper_bound(siblings.begin(), siblings.end(), text, [](const QString& t, const auto& node) {
            return QString::localeAwareCompare(t, node->FText) < 0;
        });
    return int(place - siblings.begin());
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
    // The copy is an rvalue and picks the overload below; passing text itself would call this one
    // again.
    return AddChild(parent, QString(text));
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, QString&& text) {
    auto node = createNode();
    node->FText = std::move(text);
    node->FParent = parent;
    auto& siblings = siblingsOf(parent);
    const int place = insertPlace(parent, node->FText);
    // Inside an update a reset is already open, so rows are told only outside one. The begin call
    // must come before the vector changes, the end call after the numbers are right.
    const bool tell = FOwner && !Updating();
    if (tell)
        FOwner->FModel->beginInsertRows(FOwner->IndexOf(parent), place, place);
    TTreeNode* added = node.get();
    siblings.insert(siblings.begin() + place, std::move(node));
    // This also gives the new node its index: inserted at 1 among 3, it gets 1, and the old 1 and
    // 2 become 2 and 3.
    renumber(parent, place);
    ++FCount;
    if (tell)
        FOwner->FModel->endInsertRows();
    return added;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
    return AddChild(sibling ? sibling->FParent : nullptr, text);
}

void TTreeNodes::renumber(TTreeNode* parent, int from) {
    auto& siblings = siblingsOf(parent);
    for (std::size_t i = std::size_t(from); i < siblings.size(); ++i)
        siblings[i]->FIndex = int(i);
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node || node->FOwner != this)
        return;
    TTreeNode* parent = node->FParent;
    const int place = node->FIndex;
    const bool tell = FOwner && !Updating();
    if (tell)
        FOwner->FModel->beginRemoveRows(FOwner->IndexOf(parent), place, place);
    FCount -= subtreeCount(node);
    auto& siblings = siblingsOf(parent);
    // Held until the method returns, so the node is destroyed after endRemoveRows, when the
    // model's persistent indexes to it are no longer valid. The erase then drops only an empty
    // pointer.
    std::unique_ptr<TTreeNode> removed = std::move(siblings[std::size_t(place)]);
    siblings.erase(siblings.begin() + place);
    renumber(parent, place);
    if (tell)
        FOwner->FModel->endRemoveRows();
}

void TTreeNodes::Clear() {
    BeginUpdate();
    FRoots.clear();
    FCount = 0;
    EndUpdate();
}

void TTreeNodes::BeginUpdate() {
    // Only the outermost pair opens and closes the reset, so the calls must balance. A reset makes
    // QTreeView forget its expanded and current items.
    if (FUpdateCount++ == 0 && FOwner)
        FOwner->FModel->beginResetModel();
}

void TTreeNodes::EndUpdate() {
    if (--FUpdateCount == 0 && FOwner)
        FOwner->FModel->endResetModel();
}

void TTreeNodes::sortChildren(TTreeNode* parent, bool recurse) {
    auto& siblings = siblingsOf(parent);
    // Stable, so nodes with equal texts keep their order, in line with insertPlace.
    std::stable_sort(siblings.begin(), siblings.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a->FText, b->FText) < 0;
    });
    renumber(parent, 0);
    if (recurse) {
        for (auto& child : siblings)
            sortChildren(child.get(), true);
    }
}

// --- TTreeView -------------------------------------------------------------------------------

TTreeView::TTreeView(QWidget* parent, TComponent* owner)
    : QTreeView(parent), TComponent(owner), FItems(this), FModel(std::make_unique<TTreeViewModel>(FItems)) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setModel(FModel.get());
}

TTreeView::~TTreeView() {
    Destroying();
    // The view lets go of the model before the members are destroyed; FModel then goes before
    // FItems, which it refers to.
    setModel(nullptr);
}

void TTreeView::SetSortType(TSortType value) {
    if (value == FSortType)
        return;
    FSortType = value;
    // stData changes only the stored setting, since sorting here is by text alone; going from
    // stText to stBoth sorts again.
    if (value == TSortType::stText || value == TSortType::stBoth)
        AlphaSort(true);
}

void TTreeView::AlphaSort(bool recurse) {
    FItems.BeginUpdate();
    FItems.sortChildren(nullptr, recurse);
    FItems.EndUpdate();
}

TTreeNode* TTreeView::Selected() const {
    return NodeAt(currentIndex());
}

void TTreeView::SetSelected(TTreeNode* node) {
    // Null becomes an invalid index, which leaves nothing current.
    setCurrentIndex(IndexOf(node));
}

void TTreeView::FullExpand() {
    expandAll();
}

QModelIndex TTreeView::IndexOf(const TTreeNode* node) const {
    return FModel->IndexOf(node);
}

TTreeNode* TTreeView::NodeAt(const QModelIndex& index) const {
    return TTreeViewModel::NodeAt(index);
}

} // namespace plat

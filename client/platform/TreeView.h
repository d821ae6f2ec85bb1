#pragma once

// The platform's tree view: nodes that the program creates and owns through the view, each
// with a text, a data pointer, image indexes and children. The nodes are plain objects; Qt
// sees them through a model of our own, so a large tree costs its nodes and not a Qt item
// per node, and a build inside BeginUpdate/EndUpdate tells the view once.
//
// "Item list order" is the order of the nodes read from the top: each node followed by its
// subtree. The view creates its nodes through OnCreateNodeClass, which may name a derived
// node class; without the handler it creates TTreeNode.

#include "platform/Component.h"

#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class TTreeNode;
class TTreeNodes;
class TTreeView;

using TTreeNodeClass = std::unique_ptr<TTreeNode> (*)();
using TTVCreateNodeClassEvent = std::function<void(TTreeView& sender, TTreeNodeClass& nodeClass)>;

enum class TSortType { stNone, stData, stText, stBoth };

class TTreeNode {
public:
    TTreeNode() = default;
    virtual ~TTreeNode();
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    const QString& Text() const { return FText; }
    void SetText(const QString& value);
    quintptr Data() const { return FData; }
    void SetData(quintptr value) { FData = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int value) { FSelectedIndex = value; }
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int value) { FStateIndex = value; }
    // A node may say it has children before they are added (the button shows).
    bool HasChildren() const { return !FChildren.empty() || FHasChildrenMark; }
    void SetHasChildren(bool value) { FHasChildrenMark = value; }

    TTreeNode* Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TTreeNode* Item(int index) const;
    // The place among its siblings.
    int Index() const { return FIndex; }
    int Level() const;
    // The place in the item list order; counts the nodes before it.
    int AbsoluteIndex() const;
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
    TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in item list order.
    TTreeNode* GetNext() const;
    bool HasAsParent(const TTreeNode* node) const;
    TTreeNodes* Owner() const { return FOwner; }
    TTreeView* TreeView() const;

    // Text, data pointer, images and state of another node.
    virtual void Assign(const TTreeNode& source);
    // Removes the node and its subtree from its tree; the node is destroyed.
    void Delete();

private:
    friend class TTreeNodes;

    QString FText;
    quintptr FData = 0;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    int FStateIndex = -1;
    bool FHasChildrenMark = false;
    int FIndex = 0;
    TTreeNode* FParent = nullptr;
    TTreeNodes* FOwner = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

// The nodes of one tree view.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* owner) : FOwner(owner) {}
    ~TTreeNodes();

    TTreeView* Owner() const { return FOwner; }
    // All nodes of the tree.
    int Count() const { return FCount; }
    // The node at that place of the item list; EListError outside 0..Count-1.
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front().get(); }
    int RootCount() const { return int(FRoots.size()); }
    TTreeNode* Root(int index) const { return FRoots.at(std::size_t(index)).get(); }

    // A new node as the last child of parent (a root node without one).
    TTreeNode* AddChild(TTreeNode* parent, const QString& text);
    TTreeNode* AddChild(TTreeNode* parent, QString&& text);
    // Room for that many children of parent, for a builder that knows how many will come.
    void ReserveChildren(TTreeNode* parent, int count) { siblingsOf(parent).reserve(std::size_t(count)); }
    // A new node as the last sibling of sibling (a root node without one).
    TTreeNode* Add(TTreeNode* sibling, const QString& text);
    void Delete(TTreeNode* node);
    void Clear();
    // Changes inside the bracket reach the view once, at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // The node that follows `node` in item list order, or the first one.
    class Iterator {
    public:
        explicit Iterator(TTreeNode* node) : FNode(node) {}
        TTreeNode* operator*() const { return FNode; }
        Iterator& operator++() {
            FNode = FNode->GetNext();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FNode != other.FNode; }

    private:
        TTreeNode* FNode;
    };
    Iterator begin() const { return Iterator(GetFirstNode()); }
    Iterator end() const { return Iterator(nullptr); }

private:
    friend class TTreeNode;
    friend class TTreeView;
    friend class TTreeViewModel;

    std::vector<std::unique_ptr<TTreeNode>>& siblingsOf(TTreeNode* parent) {
        return parent ? parent->FChildren : FRoots;
    }
    const std::vector<std::unique_ptr<TTreeNode>>& siblingsOf(const TTreeNode* parent) const {
        return parent ? parent->FChildren : FRoots;
    }
    std::unique_ptr<TTreeNode> createNode();
    int insertPlace(TTreeNode* parent, const QString& text) const;
    static int subtreeCount(const TTreeNode* node);
    void renumber(TTreeNode* parent, int from);
    void sortChildren(TTreeNode* parent, bool recurse);

    TTreeView* FOwner;
    std::vector<std::unique_ptr<TTreeNode>> FRoots;
    int FCount = 0;
    int FUpdateCount = 0;
};

class TTreeViewModel;

class TTreeView : public QTreeView, public TComponent {
public:
    explicit TTreeView(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TTreeView() override;

    QString ClassName() const override { return QStringLiteral("TTreeView"); }

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }
    // Turning sorting on sorts the whole tree by text; nodes added later go to their place.
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType value);
    void AlphaSort(bool recurse = true);

    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    void FullExpand();

    TTVCreateNodeClassEvent OnCreateNodeClass;

    // The model index of a node, for Qt's own calls on the view.
    QModelIndex IndexOf(const TTreeNode* node) const;
    TTreeNode* NodeAt(const QModelIndex& index) const;

private:
    friend class TTreeNodes;
    friend class TTreeNode;

    TTreeNodes FItems;
    std::unique_ptr<TTreeViewModel> FModel;
    TSortType FSortType = TSortType::stNone;
};

} // namespace plat

#pragma once

// The platform's virtual string tree: a tree that holds no texts of its own. Each node has a
// data area of NodeDataSize bytes for the program; texts come from OnGetText, a node is
// initialised (OnInitNode) the first time anything reads it, and the children of a node that
// says it has some (ivsHasChildren) are counted by OnInitChildren when they are first needed.
// Child counts are numbers: the node records behind them are made when a node is read, so a
// tree of a million nodes costs what has been shown or walked, not a million records.
//
// Qt sees the tree through a model whose indexes point at the parent node and carry the row,
// so making an index never makes a node. Focus is the view's current index, selection its
// selection model; the options are the platform's option sets.

#include <QStringList>
#include <QTreeView>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace plat {

struct TVirtualNode;
using PVirtualNode = TVirtualNode*;

enum TVirtualNodeState : quint16 {
    vsInitialized = 0x01,
    vsChildrenInitialized = 0x02,
    vsHasChildren = 0x04,
    vsExpanded = 0x08,
    vsVisible = 0x10,
};

enum TVirtualNodeInitState : quint8 { ivsNone = 0, ivsHasChildren = 0x01, ivsExpanded = 0x02 };
using TVirtualNodeInitStates = quint8;

enum class TCheckType : quint8 { ctNone, ctCheckBox, ctTriStateCheckBox };
enum class TCheckState : quint8 { csUncheckedNormal, csCheckedNormal, csMixedNormal };

// Selection options.
enum TVTSelectionOption : quint32 { toMultiSelect = 0x01, toFullRowSelect = 0x02 };
// Paint options. toPopupMode: the tree paints as focused while another window (a popup of
// its own) has the focus.
enum TVTPaintOption : quint32 {
    toPopupMode = 0x01,
    toShowButtons = 0x02,
    toShowRoot = 0x04,
    toShowTreeLines = 0x08
};
// Miscellaneous options.
enum TVTMiscOption : quint32 { toCheckSupport = 0x01 };

enum class TVSTTextType { ttNormal, ttStatic };

struct TVirtualNode {
    PVirtualNode Parent = nullptr;
    int Index = 0; // the place among its siblings
    int ChildCount = 0;
    quint16 States = vsVisible;
    TCheckType CheckType = TCheckType::ctNone;
    TCheckState CheckState = TCheckState::csUncheckedNormal;
    // Records of the children read so far; entries past its end, or empty ones, are children
    // not made yet.
    std::vector<std::unique_ptr<TVirtualNode>> Children;
    std::unique_ptr<std::byte[]> Data;
};

class TVirtualTreeModel;

class TVirtualStringTree : public QTreeView {
public:
    using TVTGetTextEvent = std::function<void(TVirtualStringTree& sender, PVirtualNode node, int column,
                                               TVSTTextType textType, QString& cellText)>;
    using TVTInitNodeEvent = std::function<void(TVirtualStringTree& sender, PVirtualNode parentNode,
                                                PVirtualNode node, TVirtualNodeInitStates& initialStates)>;
    using TVTInitChildrenEvent =
        std::function<void(TVirtualStringTree& sender, PVirtualNode node, int& childCount)>;
    using TVTFreeNodeEvent = std::function<void(TVirtualStringTree& sender, PVirtualNode node)>;
    // The text of a cell is drawn by the handler unless it leaves defaultDraw on. The canvas
    // carries the cell's font and text colour; cellRect is the text's part of the cell.
    using TVTDrawTextEvent =
        std::function<void(TVirtualStringTree& sender, QPainter& targetCanvas, PVirtualNode node, int column,
                           const QString& text, const QRect& cellRect, bool& defaultDraw)>;
    using TVTFocusChangeEvent =
        std::function<void(TVirtualStringTree& sender, PVirtualNode node, int column)>;
    using TVTChangeEvent = std::function<void(TVirtualStringTree& sender, PVirtualNode node)>;

    explicit TVirtualStringTree(QWidget* parent = nullptr);
    ~TVirtualStringTree() override;

    // --- nodes ---------------------------------------------------------------------------
    // Bytes of every node's data area, zero-filled; set before the first node is made.
    int NodeDataSize() const { return FNodeDataSize; }
    void SetNodeDataSize(int value);
    void* GetNodeData(PVirtualNode node) const { return node ? node->Data.get() : nullptr; }
    template <class T> T* GetNodeData(PVirtualNode node) const { return static_cast<T*>(GetNodeData(node)); }

    // The hidden node above the top-level nodes.
    PVirtualNode RootNode() const { return FRoot.get(); }
    int RootNodeCount() const { return FRoot->ChildCount; }
    void SetRootNodeCount(int value) { SetChildCount(nullptr, value); }
    // Children counted on demand (OnInitChildren) are counted here.
    int ChildCount(PVirtualNode node);
    void SetChildCount(PVirtualNode node, int value);
    // A new last child of parent (a top-level node without one).
    PVirtualNode AddChild(PVirtualNode parent);
    void DeleteNode(PVirtualNode node);
    void Clear();
    // Nodes made so far, the root not counted; for tests of what showing a tree costs.
    std::size_t NodesMade() const { return FNodesMade; }
    // Every node, all made and initialised on the way.
    int TotalCount();
    // The node's child at index, made and initialised when it is read first.
    PVirtualNode GetChild(PVirtualNode parent, int index);
    int GetNodeLevel(PVirtualNode node) const;

    // --- walking (the root is never returned) ---------------------------------------------
    PVirtualNode GetFirst() { return GetFirstChild(nullptr); }
    PVirtualNode GetLast();
    PVirtualNode GetFirstChild(PVirtualNode node);
    PVirtualNode GetLastChild(PVirtualNode node);
    PVirtualNode GetNextSibling(PVirtualNode node);
    PVirtualNode GetPreviousSibling(PVirtualNode node);
    PVirtualNode GetNext(PVirtualNode node);
    PVirtualNode GetPrevious(PVirtualNode node);
    // Visible: the node's own flag is on, and its parents are expanded and visible.
    PVirtualNode GetFirstVisible();
    PVirtualNode GetLastVisible();
    PVirtualNode GetNextVisible(PVirtualNode node);
    PVirtualNode GetPreviousVisible(PVirtualNode node);
    PVirtualNode GetNextVisibleSibling(PVirtualNode node);
    PVirtualNode GetPreviousVisibleSibling(PVirtualNode node);

    bool IsVisible(PVirtualNode node) const { return node && (node->States & vsVisible); }
    void SetVisible(PVirtualNode node, bool value);
    bool FullyVisible(PVirtualNode node) const;
    bool Expanded(PVirtualNode node) const { return node && (node->States & vsExpanded); }
    void SetExpanded(PVirtualNode node, bool value);
    bool HasChildren(PVirtualNode node);
    void SetHasChildren(PVirtualNode node, bool value);

    // --- focus, selection, checks ---------------------------------------------------------
    PVirtualNode FocusedNode() const;
    void SetFocusedNode(PVirtualNode node);
    int FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(int value) { FFocusedColumn = value; }
    bool Selected(PVirtualNode node) const;
    // Without multiple selection, selecting a node deselects the others.
    void SetSelected(PVirtualNode node, bool value);
    std::vector<PVirtualNode> GetSelected() const;
    void ClearSelection();
    // The node, made visible (its parents expanded), is scrolled into view.
    void ScrollIntoView(PVirtualNode node, bool center);
    TCheckType CheckType(PVirtualNode node) const { return node ? node->CheckType : TCheckType::ctNone; }
    void SetCheckType(PVirtualNode node, TCheckType value);
    TCheckState CheckState(PVirtualNode node) const {
        return node ? node->CheckState : TCheckState::csUncheckedNormal;
    }
    void SetCheckState(PVirtualNode node, TCheckState value);

    // --- options, columns, text ------------------------------------------------------------
    quint32 SelectionOptions() const { return FSelectionOptions; }
    void SetSelectionOptions(quint32 value);
    quint32 PaintOptions() const { return FPaintOptions; }
    void SetPaintOptions(quint32 value);
    quint32 MiscOptions() const { return FMiscOptions; }
    void SetMiscOptions(quint32 value);
    // Column captions; without columns the tree has one column and no header.
    void SetColumns(const QStringList& captions);
    int ColumnCount() const { return std::max(1, int(FColumns.size())); }
    // OnGetText's text for the cell; empty without the handler.
    QString Text(PVirtualNode node, int column);
    // Changes inside the bracket reach the view once, at the last EndUpdate; expanded and
    // hidden nodes stay so.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // Repaints every row.
    void Invalidate();

    QModelIndex IndexOf(PVirtualNode node) const;
    PVirtualNode NodeAt(const QModelIndex& index) const;

    TVTGetTextEvent OnGetText;
    TVTInitNodeEvent OnInitNode;
    TVTInitChildrenEvent OnInitChildren;
    TVTFreeNodeEvent OnFreeNode;
    TVTDrawTextEvent OnDrawText;
    TVTFocusChangeEvent OnFocusChanged;
    TVTChangeEvent OnChecked;

private:
    friend class TVirtualTreeModel;
    friend class TVirtualTreeDelegate;

    PVirtualNode nodeOrRoot(PVirtualNode node) const { return node ? node : FRoot.get(); }
    std::unique_ptr<TVirtualNode> makeNode(PVirtualNode parent, int index);
    void initNode(PVirtualNode node);
    void initChildren(PVirtualNode node);
    void freeSubtree(TVirtualNode& node);
    void renumber(PVirtualNode parent, int from);
    PVirtualNode nextSkippingSubtree(PVirtualNode node);
    PVirtualNode lastVisibleIn(PVirtualNode node);
    bool expandable(PVirtualNode node);
    void reapplyViewState(PVirtualNode top);

    std::unique_ptr<TVirtualNode> FRoot;
    std::unique_ptr<TVirtualTreeModel> FModel;
    QStringList FColumns;
    std::size_t FNodesMade = 0;
    int FNodeDataSize = 0;
    int FFocusedColumn = 0;
    int FUpdateCount = 0;
    quint32 FSelectionOptions = 0;
    quint32 FPaintOptions = toShowButtons | toShowRoot | toShowTreeLines;
    quint32 FMiscOptions = 0;
};

} // namespace plat

/*
 * Exercises TVirtualStringTree through one fixture whose text callback builds each label from the
 * node's position, so expected walks and cells can be written as plain strings. Trees are grown
 * either by hand with AddChild or on demand from a root count and init callbacks. The tests then
 * check walking, the Qt model, node data, freeing, focus and selection. The fixture owns a widget,
 * so a QApplication must exist before any test is constructed.
 */
#include "platform/VirtualTree.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace plat;

namespace {

struct TNumberData {
    int Number;
};

// A tree whose nodes say their place: "3" at the top, "3.1" below it.
struct VirtualTreeTest : testing::Test {
    VirtualTreeTest() {
        // Set before any node exists, because tests write a TNumberData through GetNodeData as
        // soon as AddChild returns.
        tree.SetNodeDataSize(sizeof(TNumberData));
        tree.OnGetText = [this](TVirtualStringTree& sender, PVirtualNode node, int column, TVSTTextType,
                                QString& text) {
            ++textCalls;
            text = path(sender, node) + (column > 0 ? QStringLiteral("/%1").arg(column) : QString());
        };
    }
    // Climbs the Parent links up to the root node, which adds no part itself, and prepends each
    // zero-based Index plus one. Indexes 0, 1, 0 from the top down give "1.2.1". The node must
    // belong to sender, or the climb never meets its root.
    static QString path(TVirtualStringTree& sender, PVirtualNode node) {
        QStringList parts;
        for (PVirtualNode n = node; n != sender.RootNode(); n = n->Parent)
            parts.prepend(QString::number(n->Index + 1));
        return parts.join(u'.');
    }
    // Starts with from itself and stops when step returns null, so a null start gives an empty
    // list. Taking the step as a member pointer lets one loop serve the forward, backward and
    // visible-only walks.
    QStringList walk(PVirtualNode (TVirtualStringTree::*step)(PVirtualNode), PVirtualNode from) {
        QStringList texts;
        for (PVirtualNode node = from; node; node = (tree.*step)(node))
            texts << tree.Text(node, 0);
        return texts;
    }
    // 1(1.1,1.2(1.2.1)) 2 3(3.1)
    void smallTree() {
        const PVirtualNode one = tree.AddChild(nullptr);
        tree.AddChild(one);
        tree.AddChild(tree.AddChild(one));
        tree.AddChild(nullptr);
        tree.AddChild(tree.AddChild(nullptr));
    }

    TVirtualStringTree tree;
    int textCalls = 0;
};

TEST_F(VirtualTreeTest, AMillionNodesCostOnlyTheNodesShown) {
    int inits = 0;
    tree.OnInitNode = [&](TVirtualStringTree& sender, PVirtualNode parent, PVirtualNode node,
                          TVirtualNodeInitStates& states) {
        ++inits;
        // The callback gets a null parent for a top-level node, although the node's own Parent
        // field points to the root node.
        EXPECT_EQ(parent == nullptr, node->Parent == sender.RootNode());
        sender.GetNodeData<TNumberData>(node)->Number = node->Index * 2;
        // Marks the node as openable without giving a number; OnInitChildren supplies the 1000
        // later.
        states |= ivsHasChildren;
    };
    tree.OnInitChildren = [](TVirtualStringTree&, PVirtualNode, int& count) { count = 1000; };
    tree.SetRootNodeCount(1'000'000);
    tree.resize(300, 200);
    tree.show();
    // Events are processed and the viewport is painted before counting, so that the rows on screen
    // have really been asked for.
    QApplication::processEvents();
    tree.viewport()->grab();
    EXPECT_GT(tree.NodesMade(), 0u);
    // The limit is loose because the number of rows in 200 pixels depends on the style and font.
    // It still fails if nodes are made for the whole range.
    EXPECT_LT(tree.NodesMade(), 200u);
    EXPECT_EQ(std::size_t(inits), tree.NodesMade());

    // Jumping to the end may add only another screenful; making every row passed on the way would
    // break the next limit.
    tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    QApplication::processEvents();
    tree.viewport()->grab();
    EXPECT_LT(tree.NodesMade(), 400u);
    const PVirtualNode last = tree.GetLastChild(nullptr);
    EXPECT_EQ(tree.Text(last, 0), "1000000");
    // The last Index is 999,999, and the init callback stored twice that.
    EXPECT_EQ(tree.GetNodeData<TNumberData>(last)->Number, 1'999'998);

    // Children are counted when the node opens, and only the shown ones are made.
    tree.SetExpanded(last, true);
    QApplication::processEvents();
    tree.viewport()->grab();
    EXPECT_EQ(tree.ChildCount(last), 1000);
    EXPECT_LT(tree.NodesMade(), 600u);
}

TEST_F(VirtualTreeTest, WalksFollowTheItemOrderAndVisibleWalksSkipCollapsedAndHiddenNodes) {
    smallTree();
    EXPECT_EQ(walk(&TVirtualStringTree::GetNext, tree.GetFirst()),
              QStringList({"1", "1.1", "1.2", "1.2.1", "2", "3", "3.1"}));
    EXPECT_EQ(walk(&TVirtualStringTree::GetPrevious, tree.GetLast()),
              QStringList({"3.1", "3", "2", "1.2.1", "1.2", "1.1", "1"}));
    EXPECT_EQ(walk(&TVirtualStringTree::GetNextVisible, tree.GetFirstVisible()),
              QStringList({"1", "2", "3"}));

    const PVirtualNode one = tree.GetFirst();
    tree.SetExpanded(one, true);
    tree.SetExpanded(tree.GetLastChild(one), true);
    // Hides 1.1 while its parent is open, so the visible walks must step over it and go on to 1.2.
    tree.SetVisible(tree.GetFirstChild(one), false);
    EXPECT_EQ(walk(&TVirtualStringTree::GetNextVisible, tree.GetFirstVisible()),
              QStringList({"1", "1.2", "1.2.1", "2", "3"}));
    EXPECT_EQ(walk(&TVirtualStringTree::GetPreviousVisible, tree.GetLastVisible()),
              QStringList({"3", "2", "1.2.1", "1.2", "1"}));
    EXPECT_TRUE(tree.FullyVisible(tree.GetFirstChild(tree.GetLastChild(one))));
    // 3.1 is not hidden itself, but its parent 3 is still collapsed.
    EXPECT_FALSE(tree.FullyVisible(tree.GetLastChild(nullptr)->Children[0].get()));
    // Hiding 1 also takes its open branch out of the visible walk, so 2 comes first. TotalCount
    // still includes hidden nodes.
    tree.SetVisible(tree.GetFirst(), false);
    EXPECT_EQ(tree.GetFirstVisible(), tree.GetChild(nullptr, 1));
    EXPECT_EQ(tree.GetNextVisibleSibling(tree.GetChild(nullptr, 1)), tree.GetChild(nullptr, 2));
    EXPECT_EQ(tree.GetPreviousVisibleSibling(tree.GetChild(nullptr, 1)), nullptr);
    EXPECT_EQ(tree.TotalCount(), 7);
}

TEST_F(VirtualTreeTest, TheModelShowsTextsColumnsAndCheckBoxes) {
    // Attached before the tree is filled, so the tester also watches the row and column changes
    // that follow. Fatal mode aborts on the first broken model rule.
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    smallTree();
    tree.SetColumns({QStringLiteral("Name"), QStringLiteral("Extra")});
    const QAbstractItemModel& model = *tree.model();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Extra");
    // A plain QModelIndex is good only while the structure stays put, so it is taken after all
    // nodes and columns are in place.
    const QModelIndex one = model.index(0, 0);
    EXPECT_EQ(model.rowCount(one), 2);
    EXPECT_EQ(model.data(model.index(1, 1, one)).toString(), "1.2/1");
    EXPECT_EQ(model.parent(model.index(0, 0, model.index(1, 0, one))), model.index(1, 0, one));

    PVirtualNode checked = nullptr;
    tree.OnChecked = [&](TVirtualStringTree&, PVirtualNode node) { checked = node; };
    tree.SetMiscOptions(toCheckSupport);
    tree.SetCheckType(tree.GetFirst(), TCheckType::ctCheckBox);
    EXPECT_TRUE(model.flags(one) & Qt::ItemIsUserCheckable);
    // Node 2 has no check type, so the tree-wide option alone must not make it checkable.
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(tree.model()->setData(one, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(checked, tree.GetFirst());
    EXPECT_EQ(tree.CheckState(tree.GetFirst()), TCheckState::csCheckedNormal);
    EXPECT_EQ(model.data(one, Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(VirtualTreeTest, NodesKeepTheirDataUntilFreedAndUpdatesKeepTheViewState) {
    std::vector<int> freed;
    tree.OnFreeNode = [&](TVirtualStringTree& sender, PVirtualNode node) {
        freed.push_back(sender.GetNodeData<TNumberData>(node)->Number);
    };
    tree.BeginUpdate();
    for (int i = 0; i < 3; ++i) {
        const PVirtualNode node = tree.AddChild(nullptr);
        EXPECT_EQ(tree.GetNodeData<TNumberData>(node)->Number, 0);
        // Parents hold 10 to 12 and their children 20 to 22, so the freed list shows both which
        // nodes went and in what order.
        tree.GetNodeData<TNumberData>(node)->Number = 10 + i;
        tree.GetNodeData<TNumberData>(tree.AddChild(node))->Number = 20 + i;
    }
    tree.SetExpanded(tree.GetFirst(), true);
    tree.SetVisible(tree.GetChild(nullptr, 2), false);
    tree.EndUpdate();
    // Expansion and hiding were set inside the update block and must have reached the view once it
    // ended.
    EXPECT_TRUE(tree.isExpanded(tree.IndexOf(tree.GetFirst())));
    EXPECT_TRUE(tree.isRowHidden(2, QModelIndex()));

    tree.DeleteNode(tree.GetChild(nullptr, 1));
    // The child goes before its parent, and its data is still readable inside OnFreeNode.
    EXPECT_EQ(freed, std::vector<int>({21, 11}));
    EXPECT_EQ(tree.RootNodeCount(), 2);
    // The former third node moves up to Index 1 but keeps its own data, 12.
    EXPECT_EQ(tree.GetChild(nullptr, 1)->Index, 1);
    EXPECT_EQ(tree.GetNodeData<TNumberData>(tree.GetChild(nullptr, 1))->Number, 12);
    // Frees the remaining four nodes, making six in all. The fixture's tree outlives the local
    // vector, so emptying it here means no node is left to call the handler afterwards.
    tree.Clear();
    EXPECT_EQ(freed.size(), 6u);
    EXPECT_EQ(tree.NodesMade(), 0u);
}

// Freeing by recursion would need a stack frame for each of the 300,000 levels. Each node stores
// its level, so the handler can check that levels fall by exactly one, from 299,999 to 0.
TEST_F(VirtualTreeTest, AChainDeeperThanTheStackIsFreedChildrenFirst) {
    constexpr int depth = 300'000;
    int freed = 0;
    int lastLevel = -1;
    tree.OnFreeNode = [&](TVirtualStringTree& sender, PVirtualNode node) {
        const int level = sender.GetNodeData<TNumberData>(node)->Number;
        if (lastLevel >= 0) {
            EXPECT_EQ(level, lastLevel - 1);
        }
        lastLevel = level;
        ++freed;
    };
    tree.BeginUpdate();
    // Null puts the first node at the top level; each later one goes under the node just made.
    PVirtualNode node = nullptr;
    for (int level = 0; level < depth; ++level) {
        node = tree.AddChild(node);
        tree.GetNodeData<TNumberData>(node)->Number = level;
    }
    tree.EndUpdate();
    tree.Clear();
    EXPECT_EQ(freed, depth);
    EXPECT_EQ(lastLevel, 0);
}

TEST_F(VirtualTreeTest, FocusAndSelectionFollowTheOptions) {
    smallTree();
    std::vector<PVirtualNode> focusChanges;
    tree.OnFocusChanged = [&](TVirtualStringTree&, PVirtualNode node, int) { focusChanges.push_back(node); };
    const PVirtualNode two = tree.GetChild(nullptr, 1);
    tree.SetFocusedNode(two);
    EXPECT_EQ(tree.FocusedNode(), two);
    EXPECT_EQ(focusChanges, std::vector<PVirtualNode>({two}));
    // Moving the focus must not select the node.
    EXPECT_FALSE(tree.Selected(two));

    tree.SetSelected(tree.GetFirst(), true);
    tree.SetSelected(two, true);
    // Without toMultiSelect, selecting 2 replaces the earlier selection of 1.
    EXPECT_EQ(tree.GetSelected(), std::vector<PVirtualNode>({two}));
    tree.SetSelectionOptions(toMultiSelect);
    tree.SetSelected(tree.GetFirst(), true);
    EXPECT_EQ(tree.GetSelected().size(), 2u);
    // Dropping the option with two nodes selected must cut the selection to one; which one stays
    // is not checked.
    tree.SetSelectionOptions(0);
    EXPECT_EQ(tree.GetSelected().size(), 1u);
    // The target is 3.1 under the collapsed 3, so the call has to open its parent.
    tree.ScrollIntoView(tree.GetFirstChild(tree.GetLastChild(nullptr)), true);
    EXPECT_TRUE(tree.Expanded(tree.GetLastChild(nullptr)));
}

} // namespace

/*
 * Checks the tree view's flat item list, sorting, node creation and deletion against small named
 * trees, and then against one very deep chain. The fixture's tree is filled by fill and read back
 * through itemTexts, which lists the nodes in display order, so a structural change shows as a
 * changed list of texts. Some checks also go through the Qt model to confirm that it agrees with
 * the nodes.
 */
#include "platform/TreeView.h"

#include "platform/Exceptions.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Create has the shape of a node class handler's result, so a dynamic_cast can tell nodes made
// through it from plain ones.
struct TTaggedNode : TTreeNode {
    static std::unique_ptr<TTreeNode> Create() { return std::make_unique<TTaggedNode>(); }
};

QStringList itemTexts(const TTreeView& tree) {
    QStringList texts;
    for (int i = 0; i < tree.Items().Count(); ++i)
        texts << tree.Items()[i]->Text();
    return texts;
}

struct TreeViewTest : testing::Test {
    // b(b2,b1(b11)) a c
    void fill() {
        TTreeNode* b = tree.Items().AddChild(nullptr, QStringLiteral("b"));
        tree.Items().AddChild(b, QStringLiteral("b2"));
        tree.Items().AddChild(tree.Items().AddChild(b, QStringLiteral("b1")), QStringLiteral("b11"));
        // Add takes a sibling, not a parent: "a" becomes a root after b, while AddChild with
        // nullptr also makes roots.
        tree.Items().Add(b, QStringLiteral("a"));
        tree.Items().AddChild(nullptr, QStringLiteral("c"));
    }
    TTreeView tree;
};

TEST_F(TreeViewTest, TheItemListIsEachNodeFollowedByItsSubtree) {
    // The tester is attached before fill so that it watches the row insertions as they happen;
    // Fatal aborts on the first model error.
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill();
    EXPECT_EQ(itemTexts(tree), QStringList({"b", "b2", "b1", "b11", "a", "c"}));
    EXPECT_EQ(tree.Items().Count(), 6);
    for (int i = 0; i < tree.Items().Count(); ++i)
        EXPECT_EQ(tree.Items()[i]->AbsoluteIndex(), i);
    QStringList walked;
    for (TTreeNode* node : tree.Items())
        walked << node->Text();
    EXPECT_EQ(walked, itemTexts(tree));
    EXPECT_EQ(tree.Items()[3]->Level(), 2);
    EXPECT_TRUE(tree.Items()[3]->HasAsParent(tree.Items()[0]));
    EXPECT_THROW(tree.Items()[6], EListError);
    // Node b has two children, b2 and b1, so index 2 is the first one past the end.
    EXPECT_THROW(tree.Items()[0]->Item(2), EListError);

    // Entry 2 is b1, and its child b11 goes with it, leaving four of the six nodes.
    tree.Items()[2]->Delete();
    EXPECT_EQ(itemTexts(tree), QStringList({"b", "b2", "a", "c"}));
    EXPECT_EQ(tree.model()->rowCount(tree.IndexOf(tree.Items()[0])), 1);
    // AbsoluteIndex counts through the whole list, Index among siblings: c is entry 3 but the
    // third root, so 2.
    EXPECT_EQ(tree.Items()[3]->Index(), 2);
}

TEST_F(TreeViewTest, SortingByTextSortsTheTreeAndPlacesNewNodes) {
    fill();
    tree.SetSortType(TSortType::stText);
    EXPECT_EQ(itemTexts(tree), QStringList({"a", "b", "b1", "b11", "b2", "c"}));
    tree.Items().AddChild(nullptr, QStringLiteral("ab"));
    EXPECT_EQ(tree.Items().Root(1)->Text(), "ab");
    tree.SetSortType(TSortType::stNone);
    // Without sorting a new node goes last, though "0" would sort first.
    tree.Items().AddChild(nullptr, QStringLiteral("0"));
    EXPECT_EQ(tree.Items().Root(tree.Items().RootCount() - 1)->Text(), "0");
}

TEST_F(TreeViewTest, NodesComeFromTheNodeClassHandlerAndAssignCopiesTheirContent) {
    tree.OnCreateNodeClass = [](TTreeView&, TTreeNodeClass& nodeClass) { nodeClass = &TTaggedNode::Create; };
    TTreeNode* node = tree.Items().AddChild(nullptr, QStringLiteral("x"));
    EXPECT_NE(dynamic_cast<TTaggedNode*>(node), nullptr);
    EXPECT_EQ(node->TreeView(), &tree);
    node->SetData(7);
    node->SetImageIndex(2);
    node->SetStateIndex(3);
    TTreeNode* copy = tree.Items().AddChild(nullptr, QString());
    copy->Assign(*node);
    EXPECT_EQ(copy->Text(), "x");
    EXPECT_EQ(copy->Data(), 7u);
    EXPECT_EQ(copy->ImageIndex(), 2);
    EXPECT_EQ(copy->StateIndex(), 3);
    EXPECT_EQ(tree.model()->data(tree.IndexOf(copy)).toString(), "x");
    tree.SetSelected(copy);
    EXPECT_EQ(tree.Selected(), copy);
    tree.Items().Clear();
    EXPECT_EQ(tree.Items().Count(), 0);
    EXPECT_EQ(tree.model()->rowCount(), 0);
}

} // namespace

namespace {

TEST(TreeViewDepthTest, AChainDeeperThanTheStackIsCountedAndTakenApart) {
    TTreeView tree;
    // At this depth a recursive count or teardown with a stack frame per level would overflow the
    // stack.
    constexpr int depth = 300'000;
    tree.Items().BeginUpdate();
    TTreeNode* node = nullptr;
    for (int i = 0; i < depth; ++i)
        node = tree.Items().AddChild(node, QString());
    tree.Items().EndUpdate();
    EXPECT_EQ(tree.Items().Count(), depth);
    EXPECT_EQ(node->Level(), depth - 1);
    // Deleting the node on level 1 takes 299,999 nodes with it and leaves the root.
    tree.Items().GetFirstNode()->GetFirstChild()->Delete();
    EXPECT_EQ(tree.Items().Count(), 1);
    tree.Items().AddChild(tree.Items().GetFirstNode(), QStringLiteral("again"));
    tree.Items().Clear();
    EXPECT_EQ(tree.Items().Count(), 0);
}

} // namespace

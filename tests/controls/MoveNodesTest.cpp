/*
 * Builds two small trees, moves nodes from one to the other with MoveNode or MoveNodes, and
 * compares both trees afterwards as one-line texts. A node is identified by its type name together
 * with its record ID, and that identity decides whether the target gets a new node or an existing
 * one is updated. The tests fill the source themselves and add target nodes where a match is
 * needed. TreeShape prints siblings in order with children in parentheses, so one string checks
 * texts, nesting and order together.
 */
#include "controls/NuxTreeUtils.h"

#include "TreeFixture.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

const QString Group = QStringLiteral("GROUP");
const QString Folder = QStringLiteral("FOLDER");
const QString Item = QStringLiteral("ITEM");

// GoogleTest constructs a new fixture object for each test, so both trees start empty and no move
// carries over into the next test.
struct MoveNodesTest : testing::Test {
    // The cast is unchecked. It holds because the tree creates its nodes as TDSTreeNode, so a tree
    // passed here must be one that MakeDSTree set up.
    TDSTreeNode* add(plat::TTreeView& tree, plat::TTreeNode* parent, const QString& text, const QString& type,
                     int id) {
        auto* node = static_cast<TDSTreeNode*>(tree.Items().AddChild(parent, text));
        node->SetTypeName(type);
        node->SetRecID(id);
        return node;
    }
    // source: g1(f1(a,b),f2(c)) g2(d)
    void fillSource() {
        // IDs count within a type: group 1, folder 1 and item 1 all exist. In depth-first order
        // the absolute indexes are g1 0, f1 1, a 2, b 3, f2 4, c 5, g2 6, d 7, so Items()[2] is a.
        auto* g1 = add(*source, nullptr, "g1", Group, 1);
        auto* f1 = add(*source, g1, "f1", Folder, 1);
        add(*source, f1, "a", Item, 1);
        add(*source, f1, "b", Item, 2);
        auto* f2 = add(*source, g1, "f2", Folder, 2);
        add(*source, f2, "c", Item, 3);
        auto* g2 = add(*source, nullptr, "g2", Group, 2);
        add(*source, g2, "d", Item, 4);
    }
    // Both index arguments are -1, so type and id pick the source node. The empty target type and
    // null target ID leave the target parent unset.
    TDSTreeNode* moveById(const QString& type, int id, const QString& cleanup, bool copyPath,
                          bool withChildren, bool cleanupAny = false, bool merge = false) {
        return MoveNode(source.get(), target.get(), -1, -1, type, QString(), Variant(id), Variant(), cleanup,
                        copyPath, withChildren, cleanupAny, merge);
    }

    std::unique_ptr<plat::TTreeView> source = MakeDSTree(QStringLiteral("Source"));
    std::unique_ptr<plat::TTreeView> target = MakeDSTree(QStringLiteral("Target"));
};

TEST_F(MoveNodesTest, ALeafWhoseIdentityIsInTheTargetUpdatesThatNode) {
    fillSource();
    auto* old = add(*target, nullptr, "old a", Item, 1);
    // The value is set on the source leaf so that the check on the old target node shows the data
    // travelling with the text.
    source->Items()[2]->SetData(42);
    TDSTreeNode* moved = moveById(Item, 1, QString(), false, false);
    // The same pointer comes back: item 1 already exists in the target, so that node is rewritten
    // and no second one is added.
    EXPECT_EQ(moved, old);
    EXPECT_EQ(TreeShape(*target), "a");
    EXPECT_EQ(old->Data(), 42u);
    EXPECT_EQ(TreeShape(*source), "g1(f1(b),f2(c)) g2(d)");
}

TEST_F(MoveNodesTest, WithoutChildrenANodeWithChildrenIsCopiedAndStays) {
    fillSource();
    TDSTreeNode* moved = moveById(Folder, 1, QString(), false, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(TreeShape(*target), "f1");
    EXPECT_EQ(moved->TypeName(), Folder);
    EXPECT_FALSE(moved->HasChildren());
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b),f2(c)) g2(d)");

    // The second call finds the f1 left by the first one through folder 1, so the children land
    // under it and no second f1 appears.
    moved = moveById(Folder, 1, QString(), false, true);
    EXPECT_EQ(TreeShape(*target), "f1(a,b)");
    EXPECT_EQ(TreeShape(*source), "g1(f2(c)) g2(d)");
}

TEST_F(MoveNodesTest, CopyPathRecreatesTheAncestorsOnceAndSiblingsReuseThem) {
    fillSource();
    moveById(Item, 1, QString(), true, false);
    EXPECT_EQ(TreeShape(*target), "g1(f1(a))");
    // Group 1 and folder 1 now exist in the target, so b is put below them. A second g1 here would
    // mean the ancestors were not matched by identity.
    moveById(Item, 2, QString(), true, false);
    EXPECT_EQ(TreeShape(*target), "g1(f1(a,b))");
    moveById(Item, 3, QString(), true, false);
    EXPECT_EQ(TreeShape(*target), "g1(f1(a,b),f2(c))");
    // Without CopyPath and a target parent the node goes to the root.
    moveById(Item, 4, QString(), false, false);
    EXPECT_EQ(TreeShape(*target), "g1(f1(a,b),f2(c)) d");
}

TEST_F(MoveNodesTest, ATargetParentByIndexOrIdentityTakesTheNode) {
    fillSource();
    add(*target, nullptr, "t1", Group, 7);
    add(*target, nullptr, "t2", Group, 8);
    // Target index 1 is t2. CopyPath is on, yet no g2 is created: a given target parent takes the
    // node directly.
    MoveNode(source.get(), target.get(), -1, 1, Item, QString(), Variant(4), Variant(), QString(), true,
             false, false, false);
    // Source index 2 is still a, since d stood behind it, and the parent is found as group 7,
    // which is t1.
    MoveNode(source.get(), target.get(), 2, -1, QString(), Group, Variant(), Variant(7), QString(), true,
             false, false, false);
    EXPECT_EQ(TreeShape(*target), "t1(a) t2(d)");
    EXPECT_THROW(MoveNode(source.get(), target.get(), 99, -1, QString(), Group, Variant(), Variant(7),
                          QString(), true, false, false, false),
                 plat::EListError);
    // Without a target tree the node is only taken away.
    EXPECT_EQ(MoveNode(source.get(), nullptr, -1, -1, Item, QString(), Variant(2), Variant(), QString(),
                       false, false, false, false),
              nullptr);
    // The refused index 99 changed nothing; a, b and d are gone. f1 and g2 stay although empty,
    // because no cleanup was asked for.
    EXPECT_EQ(TreeShape(*source), "g1(f1,f2(c)) g2");
}

TEST_F(MoveNodesTest, EmptiedAncestorsOfListedTypesAreCleanedUpwards) {
    fillSource();
    // c was the only child of f2, so f2 goes. g1 still holds f1 and is not a listed type either.
    moveById(Item, 3, QStringLiteral("FOLDER"), false, false);
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b)) g2(d)");
    // Listed types are separated by semicolons. Taking d empties g2, which matches GROUP.
    moveById(Item, 4, QStringLiteral("GROUP;FOLDER"), false, false);
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b))");
    // After a leaves, f1 still holds b and stays; the next move empties it.
    moveById(Item, 1, QStringLiteral("FOLDER"), false, false);
    moveById(Item, 2, QStringLiteral("FOLDER"), false, false);
    // The folder went; the group is not listed and stays.
    EXPECT_EQ(TreeShape(*source), "g1");
}

TEST_F(MoveNodesTest, CleanupAnyRemovesEmptiedAncestorsOfEveryTypeOnlyWithoutListedTypes) {
    fillSource();
    moveById(Item, 4, QString(), false, false, false);
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b),f2(c)) g2");
    // With nothing listed, the last flag decides: the call above left g2 empty in place, this one
    // removes the emptied f2.
    moveById(Item, 3, QString(), false, false, true);
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b)) g2");
}

TEST_F(MoveNodesTest, MergeChildrenUpdatesChildrenAlreadyInTheTarget) {
    fillSource();
    add(*target, nullptr, "old b", Item, 2);
    moveById(Folder, 1, QString(), false, true, false, false);
    // Without merging, item 2 stands in the target twice: the old root node and the b that came
    // with f1.
    EXPECT_EQ(TreeShape(*target), "old b f1(a,b)");
    target->Items().Clear();
    // The source was not cleared, so a full second set is appended to what the first move left.
    // Folder 1 is still unique, because the first f1 has been moved away.
    fillSource();
    add(*target, nullptr, "old b", Item, 2);
    moveById(Folder, 1, QString(), false, true, false, true);
    // Merging updates the old b where it stands, at the root, and f1 arrives with a alone.
    EXPECT_EQ(TreeShape(*target), "b f1(a)");
}

TEST_F(MoveNodesTest, MoveNodesMovesAChildListedWithItsParentOnce) {
    fillSource();
    // b is listed beside its parent f1, so it travels with the subtree and must not be handled a
    // second time.
    TNodeList nodes{GetDSNode(source.get(), Folder, Variant(1)), GetDSNode(source.get(), Item, Variant(2)),
                    GetDSNode(source.get(), Item, Variant(4))};
    MoveNodes(source.get(), target.get(), nodes, QStringLiteral("GROUP"), true, true);
    // A completed call empties the caller's list, so no pointer to a moved or removed node is left
    // in it.
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(TreeShape(*target), "g1(f1(a,b)) g2(d)");
    EXPECT_EQ(TreeShape(*source), "g1(f2(c))");
}

TEST_F(MoveNodesTest, MoveNodesWithoutATargetRemovesListedSubtreesOnce) {
    fillSource();
    // c lies inside g1, so removing g1 already takes it. Removing d then empties g2, which the
    // GROUP cleanup removes.
    TNodeList nodes{GetDSNode(source.get(), Group, Variant(1)), GetDSNode(source.get(), Item, Variant(3)),
                    GetDSNode(source.get(), Item, Variant(4))};
    MoveNodes(source.get(), nullptr, nodes, QStringLiteral("GROUP"), false, true);
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(TreeShape(*source), "");
}

TEST_F(MoveNodesTest, MoveNodesReusesTargetNodesAndRootNodesGoToTheRoot) {
    fillSource();
    auto* g1 = add(*target, nullptr, "target g1", Group, 1);
    add(*target, g1, "old c", Item, 3);
    TNodeList nodes{GetDSNode(source.get(), Item, Variant(3)), GetDSNode(source.get(), Item, Variant(1)),
                    GetDSNode(source.get(), Group, Variant(2))};
    MoveNodes(source.get(), target.get(), nodes, QString(), true, false);
    // The reused ancestor keeps its text "target g1", while the listed c renames "old c" in place.
    // The path of c still adds f2, and f1 is added for a.
    EXPECT_EQ(TreeShape(*target), "target g1(c,f2,f1(a)) g2");
    // g2 keeps its child and stays; f2 was emptied and went: with no listed types any type goes.
    EXPECT_EQ(TreeShape(*source), "g1(f1(b)) g2(d)");
}

TEST_F(MoveNodesTest, ATreeWithoutTheNodeClassHandlerStopsTheMoveBeforeAnythingChanges) {
    fillSource();
    target->OnCreateNodeClass = nullptr;
    EXPECT_EQ(MessageOf([&] { moveById(Item, 1, QString(), true, true); }),
              "У дерева Target не определен обработчик OnCreateNodeClass");
    TNodeList nodes{source->Items()[2]};
    EXPECT_EQ(MessageOf([&] { MoveNodes(source.get(), target.get(), nodes, QString(), true, true); }),
              "У дерева Target не определен обработчик OnCreateNodeClass");
    // The failed call leaves the list filled, unlike a completed one, so the caller can still use
    // its nodes.
    EXPECT_EQ(nodes.size(), 1u);
    EXPECT_EQ(TreeShape(*source), "g1(f1(a,b),f2(c)) g2(d)");
}

} // namespace

/*
 * Loads rows linked by a parent key from a store or a data set into a virtual tree and compares
 * the nesting as text. copyRow() fills a new node's data area from the loader's current row,
 * OnGetText turns the stored id into the node's text, and shape() reads that text back
 * recursively. The tree, the store and the load counter are shared by these steps, so the node
 * data size has to be set before the first node is added.
 */
#include "controls/NDBVTUtils.h"

#include "TreeFixture.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::PVirtualNode;
using plat::Variant;

namespace {

struct TNodeRow {
    qint64 Id;
    qint64 Parent;
};

struct LoaderTest : testing::Test {
    LoaderTest() {
        store.SetName(QStringLiteral("tree_rows"));
        AddTreeColumns(store);
        tree.SetNodeDataSize(sizeof(TNodeRow));
        tree.OnGetText = [](plat::TVirtualStringTree& sender, PVirtualNode node, int, plat::TVSTTextType,
                            QString& text) {
            text = QString::number(sender.GetNodeData<TNodeRow>(node)->Id);
        };
    }
    // The loader hands over a node, its data area and the row to copy. The lambda captures the
    // fixture to check that the area belongs to that node and to count the loads.
    TDBVirtualTreeLoader::TNodeLoadProc copyRow() {
        return [this](PVirtualNode node, void* data, TNDataSet& dataSet) {
            auto* row = static_cast<TNodeRow*>(data);
            row->Id = dataSet.FieldByName(QStringLiteral("ID"))->AsLargeInt();
            row->Parent = dataSet.FieldByName(QStringLiteral("PARENT_ID"))->AsLargeInt();
            EXPECT_EQ(tree.GetNodeData(node), data);
            ++loaded;
        };
    }
    // A null parent stands for the top level. Siblings are joined by commas and children follow in
    // parentheses, so 1 with children 11 and 12 gives "1(11,12)"; a leaf adds no parentheses.
    QString shape(PVirtualNode parent) {
        QStringList children;
        for (PVirtualNode child = tree.GetFirstChild(parent); child; child = tree.GetNextSibling(child)) {
            const QString below = shape(child);
            children << tree.Text(child, 0) + (below.isEmpty() ? QString() : u'(' + below + u')');
        }
        return children.join(u',');
    }

    TNDataStore store;
    plat::TVirtualStringTree tree;
    int loaded = 0;
};

TEST_F(LoaderTest, AStoreOfThreeLevelsGivesThreeLevelsInIndexOrder) {
    // Child 31 comes before its parent 3, child 12 before 1, and 2 before 1, so neither the
    // nesting nor the order can come from the order of insertion.
    AddTreeRows(
        store,
        {{31, 3, "c"}, {2, {}, "b"}, {12, 1, "l"}, {1, {}, "a"}, {11, 1, "k"}, {111, 11, "x"}, {3, {}, "z"}});
    TDBVirtualTreeLoader::LoadDataStore(&tree, &store, QStringLiteral("ID"), QStringLiteral("PARENT_ID"),
                                        nullptr, Variant::Null(), copyRow());
    EXPECT_EQ(shape(nullptr), "1(11(111),12),2,3(31)");
    EXPECT_EQ(loaded, 7);
    // Goes 1, 11, 111; levels count from 0.
    const PVirtualNode x = tree.GetFirstChild(tree.GetFirstChild(tree.GetFirst()));
    EXPECT_EQ(tree.GetNodeLevel(x), 2);
    EXPECT_EQ(tree.GetNodeData<TNodeRow>(x)->Parent, 11);
}

TEST_F(LoaderTest, ADataSetLoadsUnderAGivenNodeFromItsParentKey) {
    AddTreeRows(store, {{1, {}, "a"}, {11, 1, "k"}, {12, 1, "l"}, {121, 12, "m"}});
    TNDataSet dataSet;
    dataSet.SetDataStore(&store);
    dataSet.SetIndexFields(QStringLiteral("PARENT_ID;ID"));
    dataSet.Open();
    const PVirtualNode top = tree.AddChild(nullptr);
    // The loader does not fill the node it is given, so its id is set here for shape() to print.
    tree.GetNodeData<TNodeRow>(top)->Id = 1;
    TDBVirtualTreeLoader::LoadDataSet(&tree, &dataSet, QStringLiteral("ID"), QStringLiteral("PARENT_ID"), top,
                                      Variant(1), copyRow());
    EXPECT_EQ(shape(nullptr), "1(11,12(121))");
    EXPECT_THROW(TDBVirtualTreeLoader::LoadDataSet(&tree, &dataSet, QStringLiteral("NOPE"),
                                                   QStringLiteral("PARENT_ID"), top, Variant(1), copyRow()),
                 plat::EDatabaseError);
}

// Record numbers of a data set with a key range count from the range's start, not from the
// store index's first row: each level still begins at its first row.
TEST_F(LoaderTest, ADataSetWithAKeyRangeLoadsEveryChildInTheRange) {
    AddTreeRows(store, {{1, {}, "a"}, {11, 1, "k"}, {12, 1, "l"}, {111, 11, "x"}});
    store.IndexDefs().Add(QStringLiteral("PARENT_ID;ID"));
    TNDataSet dataSet;
    dataSet.SetDataStore(&store);
    dataSet.SetIndexFields(QStringLiteral("PARENT_ID;ID"));
    dataSet.Open();
    // The range starts at parent 1 and has no upper bound: the row with a null parent stays out,
    // 111 with parent 11 stays in.
    dataSet.SetRange({Variant(1)}, {});
    TDBVirtualTreeLoader::LoadDataSet(&tree, &dataSet, QStringLiteral("ID"), QStringLiteral("PARENT_ID"),
                                      nullptr, Variant(1), copyRow());
    EXPECT_EQ(shape(nullptr), "11(111),12");
}

TEST_F(LoaderTest, KeysThatGoRoundAreShownOnceAndReported) {
    // Below 2 comes 3, below 3 comes 2 again and 4.
    AddTreeRows(store, {{2, 3, "b"}, {3, 2, "c"}, {4, 3, "d"}});
    TReportedErrors reported;
    const PVirtualNode top = tree.AddChild(nullptr);
    tree.GetNodeData<TNodeRow>(top)->Id = 2;
    TDBVirtualTreeLoader::LoadDataStore(&tree, &store, QStringLiteral("ID"), QStringLiteral("PARENT_ID"), top,
                                        Variant(2), copyRow());
    // The second 2 is shown below 3 but not entered again, which ends the circle.
    EXPECT_EQ(shape(nullptr), "2(3(2,4))");
    ASSERT_EQ(reported.Messages().size(), 1);
    EXPECT_EQ(reported.Classes().front(), "ENError");
    EXPECT_TRUE(reported.Messages().front().endsWith(u"образуют цикл: 2"))
        << reported.Messages().front().toStdString();
}

} // namespace

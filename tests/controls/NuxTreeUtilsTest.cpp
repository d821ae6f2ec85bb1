/*
 * Builds trees from data sets, stores and XML and compares them with short text such as
 * "one(two,three)", where brackets hold children. In the data set tests rows go into the store, ds
 * reads them by its ID index, and build() passes them to BuildTree or BuildTree2; TreeShape and
 * GetDSNode then show what came out. The builders add to what the tree already holds, so a test
 * clears it between two builds it wants to compare. Circles in the parent keys are collected
 * through TReportedErrors.
 */
#include "controls/NuxTreeUtils.h"

#include "TreeFixture.h"

#include "platform/Format.h"
#include "platform/SysConst.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

const QString Id = QStringLiteral("ID");
const QString Parent = QStringLiteral("PARENT_ID");
const QString Group = QStringLiteral("GROUP_ID");
const QString Name = QStringLiteral("NAME");
const QString Code = QStringLiteral("CODE");
// Type names for nodes made from rows and from groups; they keep a row and a group with the same
// id apart in GetDSNode.
const QString NodeType = QStringLiteral("ITEM");
const QString GroupType = QStringLiteral("GROUP");

struct TreeBuildTest : testing::Test {
    TreeBuildTest() {
        store.SetName(QStringLiteral("store"));
        AddTreeColumns(store);
        ds.SetName(QStringLiteral("DS1"));
        ds.SetDataStore(&store);
        ds.SetIndexFields(Id);
    }
    // Runs either builder with the same arguments, so a test can compare their results. No code
    // field is passed, and groups are off unless asked for.
    void build(bool second, const QString& nameField = Name, bool createGroups = false,
               TNodeList* list = nullptr) {
        if (second)
            BuildTree2(tree.get(), &ds, Id, Parent, Group, nameField, QString(), NodeType, GroupType,
                       createGroups, list);
        else
            BuildTree(tree.get(), &ds, Id, Parent, Group, nameField, QString(), NodeType, GroupType,
                      createGroups, list);
    }

    TNDataStore store;
    TNDataSet ds;
    std::unique_ptr<plat::TTreeView> tree = MakeDSTree(QStringLiteral("TreeView1"));
};

TEST_F(TreeBuildTest, BothDataSetBuildersNestTheFixtureAndNameTheNodes) {
    // A row lists id, parent, name, group and code; trailing values may be left out, and an empty
    // parent makes a root.
    AddTreeRows(store, {{1, {}, "one"}, {2, 1, "two"}, {3, 1, "three"}, {4, 2, "four"}});
    for (bool second : {false, true}) {
        tree->Items().Clear();
        TNodeList made;
        build(second, Name, false, &made);
        // Under one, BuildTree keeps the rows' order, two before three, while BuildTree2 sorts by
        // text and puts three first.
        EXPECT_EQ(TreeShape(*tree), second ? "one(three,two(four))" : "one(two(four),three)");
        ASSERT_EQ(made.size(), 4u);
        TDSTreeNode* four = GetDSNode(tree.get(), NodeType, Variant(4));
        ASSERT_NE(four, nullptr);
        EXPECT_EQ(four->Text(), "four");
        EXPECT_EQ(four->TypeName(), NodeType);
        EXPECT_EQ(static_cast<TDSTreeNode*>(four->Parent())->RecID(), Variant(2));
        // Row 4 exists, but the type must match too, or the result is null.
        EXPECT_EQ(GetDSNode(tree.get(), QStringLiteral("OTHER"), Variant(4)), nullptr);
        EXPECT_EQ(GetDSNode(tree.get(), Variant(3))->Text(), "three");
    }
}

TEST_F(TreeBuildTest, ReadingThroughTheFieldsGivesWhatReadingTheStoreGives) {
    AddTreeRows(store, {{1, {}, "one", 5, "c1"}, {2, 1, "two", {}, "c2"}, {3, 1, "three"}, {4, 2, "four"}});
    auto built = [&] {
        tree->Items().Clear();
        BuildTree(tree.get(), &ds, Id, Parent, Group, Name, Code, NodeType, GroupType, true, nullptr);
        QStringList ids;
        for (plat::TTreeNode* node : tree->Items()) {
            // The variant type is listed with the id, since ids of different types can have the
            // same text.
            const Variant& id = static_cast<TDSTreeNode*>(node)->RecID();
            ids << plat::VarTypeAsText(id.VarType()) + u':' + plat::VarToStrDef(id, QStringLiteral("null"));
        }
        return TreeShape(*tree) + u' ' + ids.join(u',');
    };
    const QString fromStore = built();
    // Row one hangs under the node of group 5, which has no text. A missing code still gives
    // brackets, as in "four ()". The ids run through the tree from top to bottom, children before
    // the next sibling.
    EXPECT_EQ(fromStore, "(one (c1)(two (c2)(four ()),three ())) Int64:5,Int64:1,Int64:2,Int64:4,Int64:3");
    // A filtered data set is walked record by record through its fields.
    ds.SetOnFilterRecord([](plat::TDataSet&, bool& accept) { accept = true; });
    // The filter accepts every record, so the rows are the same and a difference can come only
    // from the way of reading.
    ds.SetFiltered(true);
    EXPECT_EQ(built(), fromStore);
}

// The builders walk the data set from its first record to its last: a key range leaves out
// the rows outside it, whichever way the rows are read.
TEST_F(TreeBuildTest, ADataSetWithAKeyRangeGivesOnlyTheRowsInTheRange) {
    AddTreeRows(store, {{1, {}, "one"}, {2, 1, "two"}, {3, 1, "three"}, {4, 2, "four"}});
    store.IndexDefs().Add(Id); // the data set walks the store's index
    ds.Open();
    // Rows 1 and 2 are in the range; 4 stays out although its parent 2 is inside.
    ds.SetRange({Variant(1)}, {Variant(2)});
    for (bool second : {false, true}) {
        tree->Items().Clear();
        build(second);
        EXPECT_EQ(TreeShape(*tree), "one(two)") << (second ? "BuildTree2" : "BuildTree");
    }
}

TEST_F(TreeBuildTest, StoreIdListsGoBelowDepthFirstAndAboveNearestFirst) {
    AddTreeRows(store, {{1, {}, "one"}, {2, 1, "two"}, {3, 1, "three"}, {4, 2, "four"}});
    // The walk goes below 2 before it takes 3. The start id itself is not listed.
    EXPECT_EQ(getLowerLevelNodeList(1, &store, Id, Parent), "2,4,3");
    EXPECT_EQ(getLowerLevelNodeList(4, &store, Id, Parent), "");
    EXPECT_EQ(getHigherLevelNodeList(4, &store, Id, Parent), "2,1");
    EXPECT_EQ(getHigherLevelNodeList(1, &store, Id, Parent), "");
    EXPECT_EQ(MessageOf([&] { getLowerLevelNodeList(1, &store, Id, QStringLiteral("UP")); }),
              "Не найдено поле UP в наборе данных store");
    EXPECT_EQ(MessageOf([&] { getHigherLevelNodeList(1, &store, QStringLiteral("KEY"), Parent); }),
              "Не найдено поле KEY в наборе данных store");
}

TEST_F(TreeBuildTest, BuildTreeKeepsRowOrderAndBuildTree2SortsSiblingsByText) {
    // C after a and b shows that the sort ignores case: by character code C would come first.
    AddTreeRows(store, {{1, {}, "root"}, {2, 1, "b"}, {3, 1, "a"}, {4, 1, "C"}, {5, 3, "z"}, {6, 3, "y"}});
    build(false);
    EXPECT_EQ(TreeShape(*tree), "root(b,a(z,y),C)");
    tree->Items().Clear();
    build(true);
    EXPECT_EQ(TreeShape(*tree), "root(a(y,z),b,C)");
}

TEST_F(TreeBuildTest, BothBuildersAgreeOnAWideTreeWhoseNamesSortAsItsRows) {
    store.Open();
    // Row id hangs below id / 2, which gives a binary tree with root 1. Names are padded to four
    // digits so that text order equals id order; without padding n10 would sort before n2.
    for (int id = 1; id <= 600; ++id) {
        store.AddRow(TNRow({id, id == 1 ? TNRowItem(QString()) : TNRowItem(id / 2), TNRowItem(QString()),
                            QStringLiteral("n%1").arg(id, 4, 10, QChar(u'0')), TNRowItem(QString())}));
    }
    build(false);
    const QString first = TreeShape(*tree);
    EXPECT_EQ(tree->Items().Count(), 600);
    EXPECT_EQ(GetDSNode(tree.get(), NodeType, Variant(600))->Parent()->Text(), "n0300");
    // 37, 18, 9, 4, 2, 1: five steps up to the root at level 0.
    EXPECT_EQ(GetDSNode(tree.get(), NodeType, Variant(37))->Level(), 5);
    tree->Items().Clear();
    build(true);
    EXPECT_EQ(TreeShape(*tree), first);
}

TEST_F(TreeBuildTest, NamesAndCodesMakeTheNodeText) {
    AddTreeRows(store, {{1, {}, "one", {}, "01"}, {2, 1, "two", {}, "02"}});
    build(false, QString());
    EXPECT_EQ(TreeShape(*tree), "НЕТ(НЕТ)");
    tree->Items().Clear();
    BuildTree2(tree.get(), &ds, Id, Parent, Group, Name, Code, NodeType, GroupType, false, nullptr);
    EXPECT_EQ(TreeShape(*tree), "one (01)(two (02))");
}

TEST_F(TreeBuildTest, ARowWithAMissingParentIsDroppedByBuildTreeAndRootedByBuildTree2) {
    // No row has the id 99. BuildTree therefore reaches neither 5 nor its child 6, while
    // BuildTree2 makes 5 a root and keeps 6 below it.
    AddTreeRows(store, {{1, {}, "one"}, {2, 1, "two"}, {5, 99, "stray"}, {6, 5, "below stray"}});
    build(false);
    EXPECT_EQ(TreeShape(*tree), "one(two)");
    tree->Items().Clear();
    build(true);
    // "below stray" waits for its parent, though the id 5 sorts before 99.
    EXPECT_EQ(TreeShape(*tree), "one(two) stray(below stray)");
}

TEST_F(TreeBuildTest, GroupNodesAreFoundAmongTheNodesThatWereThereBefore) {
    // The three rows share group 7, but row 3 has a parent and hangs below it; only rows 1 and 2
    // go directly under group nodes.
    AddTreeRows(store, {{1, {}, "one", 7}, {2, {}, "two", 7}, {3, 1, "three", 7}});
    build(false, Name, true);
    // The group made for the first row is not found for the second.
    EXPECT_EQ(TreeShape(*tree), "(one(three)) (two)");
    EXPECT_EQ(GetDSNode(tree.get(), GroupType, Variant(7))->Count(), 1);

    // A second build finds the first group node the tree now holds.
    build(false, Name, true);
    // Both new roots join the first group, next to the old one(three); the second group stays as
    // it was.
    EXPECT_EQ(TreeShape(*tree), "(one(three),one(three),two) (two)");
}

TEST_F(TreeBuildTest, BuildersRefuseATreeWithoutTheNodeClassHandlerAndRestoreSorting) {
    AddTreeRows(store, {{1, {}, "b"}, {2, {}, "a"}});
    auto bare = std::make_unique<plat::TTreeView>();
    bare->SetName(QStringLiteral("Tree2"));
    const QString expected = "У дерева Tree2 не определен обработчик OnCreateNodeClass";
    EXPECT_EQ(
        MessageOf([&] { BuildTree(bare.get(), &ds, Id, Parent, Group, Name, NodeType, GroupType, false); }),
        expected);
    EXPECT_EQ(
        MessageOf([&] { BuildTree2(bare.get(), &ds, Id, Parent, Group, Name, NodeType, GroupType, false); }),
        expected);
    EXPECT_EQ(MessageOf([&] {
                  BuildTree(bare.get(), &store, Id, Parent, Group, Name, NodeType, GroupType, false);
              }),
              expected);
    EXPECT_EQ(bare->Items().Count(), 0);

    // The builder must hand the tree back with the sort setting it had. With stText on, the rows b
    // and a end up as a, b.
    tree->SetSortType(plat::TSortType::stText);
    build(false);
    EXPECT_EQ(tree->SortType(), plat::TSortType::stText);
    EXPECT_EQ(TreeShape(*tree), "a b");

    // A node class that is no TDSTreeNode stops the build; sorting still comes back.
    bare->OnCreateNodeClass = [](plat::TTreeView&, plat::TTreeNodeClass& nodeClass) {
        nodeClass = [] { return std::make_unique<plat::TTreeNode>(); };
    };
    bare->SetSortType(plat::TSortType::stText);
    // The build ends in an exception here, so the sort setting has to be restored on that path as
    // well, and no node may stay behind.
    EXPECT_THROW(BuildTree(bare.get(), &ds, Id, Parent, Group, Name, NodeType, GroupType, false),
                 plat::EInvalidCast);
    EXPECT_EQ(bare->SortType(), plat::TSortType::stText);
    EXPECT_EQ(bare->Items().Count(), 0);
    EXPECT_EQ(MessageOf<plat::EDatabaseError>([&] {
                  BuildTree(tree.get(), &ds, Id, QStringLiteral("NOPE"), Group, Name, NodeType, GroupType,
                            false);
              }),
              "DS1: " + plat::Format(plat::SysConst::SFieldNotFound, {QStringLiteral("NOPE")}));
}

TEST_F(TreeBuildTest, NothingHappensWithoutTreeSourceOrKeyField) {
    AddTreeRows(store, {{1, {}, "one"}});
    BuildTree(nullptr, &ds, Id, Parent, Group, Name, NodeType, GroupType, false);
    // The cast picks the data set overload; a bare nullptr would fit the store's as well.
    BuildTree(tree.get(), static_cast<TNDataSet*>(nullptr), Id, Parent, Group, Name, NodeType, GroupType,
              false);
    BuildTree(tree.get(), &ds, QString(), Parent, Group, Name, NodeType, GroupType, false);
    EXPECT_EQ(tree->Items().Count(), 0);
    // Leaving early also means that ds was not opened.
    EXPECT_FALSE(ds.Active());
}

TEST_F(TreeBuildTest, StoreBuilderNestsInKeyOrderWithTextIds) {
    // The rows are out of key order, yet two comes before three in the result. Row 1 has no group
    // and row 9 has group 4, so the two roots get separate group nodes.
    AddTreeRows(store, {{3, 1, "three"}, {1, {}, "one"}, {9, {}, "nine", 4}, {2, 1, "two"}, {5, 2, "five"}});
    BuildTree(tree.get(), &store, Id, Parent, Group, Name, NodeType, GroupType, true);
    EXPECT_EQ(TreeShape(*tree), "(one(two(five),three)) (nine)");
    // This overload stores ids as text, so the lookup uses "5" and the kind is checked below.
    const TDSTreeNode* five = GetDSNode(tree.get(), NodeType, Variant(QStringLiteral("5")));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->RecID().Kind(), plat::VariantKind::String);
    EXPECT_EQ(GetDSNode(tree.get(), GroupType, Variant(QStringLiteral("4")))->Text(), "");

    tree->Items().Clear();
    // Without a parent field the rows become a flat list in the order in which they were added.
    BuildTree(tree.get(), &store, Id, QString(), QString(), Name, NodeType, GroupType, false);
    EXPECT_EQ(TreeShape(*tree), "three one nine two five");
    EXPECT_THROW(
        BuildTree(tree.get(), &store, Id, Parent, Group, QStringLiteral("NOPE"), NodeType, GroupType, false),
        plat::Exception);
}

TEST_F(TreeBuildTest, ParentCyclesAreReportedAndEverythingElseIsKept) {
    // 2 and 3 are each other's parent; 4 hangs below 3 and 6 below 2.
    AddTreeRows(store, {{1, {}, "one"}, {2, 3, "two"}, {3, 2, "three"}, {4, 3, "four"}, {6, 2, "six"}});
    TReportedErrors reported;
    // Below 2 comes 3, which has the children 2 and 4. The 2 was there already, so it is reported
    // and skipped, and 6 follows.
    EXPECT_EQ(getLowerLevelNodeList(2, &store, Id, Parent), "3,4,6");
    // 4 goes up to 3 and 2; the parent of 2 is 3 again, which is reported and ends the walk.
    EXPECT_EQ(getHigherLevelNodeList(4, &store, Id, Parent), "3,2");
    ASSERT_EQ(reported.Messages().size(), 2);
    EXPECT_EQ(reported.Classes(), QStringList({"ENError", "ENError"}));
    EXPECT_EQ(reported.Messages()[0], "Ссылки на родителя в наборе данных store образуют цикл: 2");
    EXPECT_EQ(reported.Messages()[1], "Ссылки на родителя в наборе данных store образуют цикл: 3");

    // Builders that take every row once never go round the circle, and need not report it.
    build(false);
    // No root leads to the circle, so BuildTree leaves out 2 and 3 and what hangs below them.
    EXPECT_EQ(TreeShape(*tree), "one");
    tree->Items().Clear();
    build(true);
    // BuildTree2 places each row once: three becomes a root and takes four and two, while six
    // stands as a root though its parent is two.
    EXPECT_EQ(TreeShape(*tree), "one six three(four,two)");
    EXPECT_EQ(reported.Messages().size(), 2);
}

TEST_F(TreeBuildTest, SortedNodeListsFindIdentitiesAcrossTypes) {
    AddTreeRows(store, {{1, {}, "one"}, {2, 1, "two"}, {3, {}, "three"}});
    build(false);
    auto* named = tree->Items().AddChild(nullptr, QStringLiteral("named"));
    static_cast<TDSTreeNode*>(named)->SetTypeName(QStringLiteral("A"));
    static_cast<TDSTreeNode*>(named)->SetRecID(QStringLiteral("x"));
    TNodeList list;
    // The lookups below take this sorted list instead of the tree. The type comes first in the
    // order, so the "A" node stands before the ITEM nodes.
    SortNodesList(tree.get(), list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.front(), named);
    EXPECT_EQ(GetDSNode(list, NodeType, Variant(2))->Text(), "two");
    EXPECT_EQ(GetDSNode(list, NodeType, Variant(QStringLiteral("3")))->Text(), "three");
    EXPECT_EQ(GetDSNode(list, QStringLiteral("A"), Variant(QStringLiteral("x"))), named);
    EXPECT_EQ(GetDSNode(list, NodeType, Variant(QStringLiteral("x"))), nullptr);
    EXPECT_EQ(GetDSNode(list, NodeType, Variant(9)), nullptr);
}

struct XmlTreeTest : testing::Test {
    std::unique_ptr<plat::TTreeView> tree = MakeDSTree(QStringLiteral("XmlTree"));
};

TEST_F(XmlTreeTest, ElementChildrenHangUnderTheirGroupsAndWrappersHoldSubElements) {
    // The list element has no id and gets no node: Ann and Bob hang directly below the dept. Each
    // dept gets its own group node with the dept's name, even 1 and 2, which share grp 10.
    const auto doc = qo::TXmlDocument::Load(QStringLiteral(
        R"(<root><dept id="1" grp="10" name="Sales" flag=""><list><emp id="5" name="Ann"/><emp id="6" name="Bob"/></list></dept>)"
        R"(<dept id="2" grp="10" name="Stock"/><dept id="3" grp="x" name="Other"/></root>)"));
    BuildTree(tree.get(), doc.DocumentElement(), QStringLiteral("id"), QStringLiteral("grp"),
              QStringLiteral("name"), GroupType, QStringLiteral("flag"), true);
    EXPECT_EQ(TreeShape(*tree), "Sales(Sales(Ann,Bob)) Stock(Stock) Other(Other)");
    const TDSTreeNode* ann = GetDSNode(tree.get(), QStringLiteral("emp"), Variant(5));
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->RecID(), Variant(QStringLiteral("5")));
    // Data tells whether the flag attribute is there: dept 1 has it, though empty, and gets 1;
    // dept 2 lacks it and gets 0.
    EXPECT_EQ(GetDSNode(tree.get(), QStringLiteral("dept"), Variant(1))->Data(), 1u);
    EXPECT_EQ(GetDSNode(tree.get(), QStringLiteral("dept"), Variant(2))->Data(), 0u);
    EXPECT_NE(GetDSNode(tree.get(), GroupType, Variant(-1)), nullptr); // "x" is no number
}

TEST_F(XmlTreeTest, ANodeListPlacesParentsFirstAndEachElementOnce) {
    // Element 3 comes before its parent 2 and still ends up below it. The second element with id 2
    // is left out, so 5 elements give 4 nodes.
    const auto doc = qo::TXmlDocument::Load(QStringLiteral(
        R"(<r><n id="3" up="2" t="c"/><n id="1" t="a"/><n id="2" up="1" t="b"/><n id="4" up="1" t="d"/>)"
        R"(<n id="2" up="1" t="b again"/></r>)"));
    const auto nodes = doc.DocumentElement().SelectNodes(QStringLiteral("n"));
    BuildTree(tree.get(), nodes, QStringLiteral("id"), QStringLiteral("up"), QStringLiteral("t"));
    EXPECT_EQ(TreeShape(*tree), "a(b(c),d)");
    EXPECT_EQ(tree->Items().Count(), 4);
}

TEST_F(XmlTreeTest, ANodeListWhoseParentsGoRoundIsPlacedAndReported) {
    // 1 and 2 name each other as parent, so there is no root. The link from 2 back to 1 is cut: 2
    // becomes the root with 1 below it, and 3 hangs below 1 as usual.
    const auto doc = qo::TXmlDocument::Load(
        QStringLiteral(R"(<r><n id="1" up="2" t="a"/><n id="2" up="1" t="b"/><n id="3" up="1" t="c"/></r>)"));
    // For a node list the message names the tree in place of a data set.
    tree->SetName(QStringLiteral("Links"));
    TReportedErrors reported;
    BuildTree(tree.get(), doc.DocumentElement().SelectNodes(QStringLiteral("n")), QStringLiteral("id"),
              QStringLiteral("up"), QStringLiteral("t"));
    EXPECT_EQ(TreeShape(*tree), "b(a(c))");
    EXPECT_EQ(reported.Messages(),
              QStringList({"Ссылки на родителя в наборе данных Links образуют цикл: 1"}));
}

} // namespace

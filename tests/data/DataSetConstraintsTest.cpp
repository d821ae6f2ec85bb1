// Key constraints between data sets: refused and cascaded deletes of master rows, what the
// detail data sets look like afterwards, and how the constraints share the data sets' events.
#include "data/DataSetConstraints.h"

#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "support/ArrayDataSet.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

// A store with an index over ID and a data set named name over it.
struct TTable {
    // The data set is left closed, so a test can add rows and hook keys before opening it. ID has
    // to be the first field, because ids() reads column 0.
    TTable(const QString& name, const std::vector<std::pair<QString, TNDataType>>& fields) {
        store.SetName(name + QStringLiteral("_STORE"));
        for (const auto& [field, type] : fields)
            store.Fields().AddField(field, type, type == dtString ? 20 : 0);
        store.Open();
        store.IndexDefs().Add(QStringLiteral("ID"));
        ds.SetName(name);
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
    }
    void add(std::initializer_list<TNRowItem> row) { store.AddRow(Row(row)); }
    // The ids the store holds, in ascending order.
    std::vector<qint64> ids() const {
        // Reads the store directly, so a filter on the data set hides nothing from it. Sorting
        // makes the result independent of where the rows sit in the store.
        std::vector<qint64> result;
        for (int i = 0; i < store.FetchedCount(); ++i)
            result.push_back(store.GetAsLong(0, i));
        std::sort(result.begin(), result.end());
        return result;
    }
    qint64 currentId() const { return ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(); }
    // A failed ASSERT returns only from this helper; the calling test is marked as failed but runs
    // on.
    void moveTo(qint64 id) { ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), Variant(id), 0)); }

    // The store is declared first so that the data set over it is destroyed before it.
    TNDataStore store;
    TNDataSet ds;
};

// Three master rows: 1 is referenced by details 10 and 12, 2 by 11 and 13, and 3 by none. The data
// sets are opened before the keys are attached, so the keys meet data sets that are already
// active.
struct TMasterDetail {
    TMasterDetail() {
        for (qint64 id : {1, 2, 3})
            master.add({id, QStringLiteral("m%1").arg(id)});
        for (auto [id, masterId] : std::vector<std::pair<qint64, qint64>>{{10, 1}, {11, 2}, {12, 1}, {13, 2}})
            detail.add({id, masterId, QStringLiteral("d%1").arg(id)});
        master.ds.Open();
        detail.ds.Open();
        primaryKey.SetName(QStringLiteral("PK_MASTER"));
        primaryKey.SetConstraintFields(QStringLiteral("ID"));
        primaryKey.SetDataSet(&master.ds);
        foreignKey.SetName(QStringLiteral("FK_DETAIL"));
        foreignKey.SetConstraintFields(QStringLiteral("MASTER_ID"));
        foreignKey.SetDataSet(&detail.ds);
        foreignKey.SetPrimaryKey(&primaryKey);
    }

    TTable master{QStringLiteral("MASTER"), {{"ID", dtLong}, {"NAME", dtString}}};
    TTable detail{QStringLiteral("DETAIL"), {{"ID", dtLong}, {"MASTER_ID", dtLong}, {"NOTE", dtString}}};
    // Declared after the tables, so both keys are destroyed while the data sets they are hooked to
    // still exist.
    TPrimaryKey primaryKey;
    TForeignKey foreignKey;
};

struct TDeleteCase {
    const char* Name;
    qint64 MasterId;
    TDeleteAction Action;
    bool Enabled;
    bool HandlerLifts; // an OnConstraintVioletion handler that sets ShowException to False
    const char* Error; // empty: the master row goes
    std::vector<qint64> DetailIdsLeft;
    int HandlerCalls;
    // Must name a row that survives the delete, since the test expects the detail data set to
    // stand there afterwards. The cascade from master 2 removes 11 and 13, so that case uses 12.
    qint64 DetailRow = 13; // the detail row the detail data set stands on throughout
};

// Found by GoogleTest through the argument's namespace; failures then print the case name instead
// of the raw bytes of the struct.
void PrintTo(const TDeleteCase& c, std::ostream* os) {
    *os << c.Name;
}

class ConstraintDelete : public testing::TestWithParam<TDeleteCase> {};

} // namespace

TEST_P(ConstraintDelete, ScenarioTable) {
    const TDeleteCase& c = GetParam();
    TMasterDetail env;
    env.foreignKey.SetDeleteAction(c.Action);
    env.foreignKey.SetEnabled(c.Enabled);
    int handlerCalls = 0;
    if (c.HandlerLifts)
        env.foreignKey.OnConstraintVioletion = [&](TCustomConstraint& sender, const Variant& key,
                                                   bool& show) {
            EXPECT_EQ(&sender, &env.foreignKey);
            // A key of one field arrives as the plain value, not as an array of one element.
            EXPECT_EQ(key, Variant(c.MasterId));
            // The flag comes in as true on each call, even after an earlier call lowered it.
            EXPECT_TRUE(show);
            ++handlerCalls;
            show = false;
        };
    // The search for referencing rows has to move through the detail data set, so it is placed on
    // a known row first and checked against that row at the end.
    env.detail.moveTo(c.DetailRow);
    env.master.moveTo(c.MasterId);

    if (*c.Error) {
        // A refusal has to leave the master row in the store and the master data set still
        // standing on it.
        EXPECT_EQ(MessageOf<EConstraintError>([&] { env.master.ds.Delete(); }), QString::fromUtf8(c.Error));
        EXPECT_EQ(env.master.ids(), (std::vector<qint64>{1, 2, 3}));
        EXPECT_EQ(env.master.currentId(), c.MasterId);
    } else {
        env.master.ds.Delete();
        std::vector<qint64> left{1, 2, 3};
        std::erase(left, c.MasterId);
        EXPECT_EQ(env.master.ids(), left);
    }
    EXPECT_EQ(env.detail.ids(), c.DetailIdsLeft);
    EXPECT_EQ(handlerCalls, c.HandlerCalls);
    EXPECT_EQ(env.detail.currentId(), c.DetailRow) << "the detail data set is back on its row";
    EXPECT_FALSE(env.detail.ds.ControlsDisabled());
}

// Deleting master 1 with the refusal lifted removes 10 and 12 just as a cascade does. With the key
// disabled the same rows stay, pointing at a master that is gone. The cascade with a handler
// expects zero calls: there is no refusal to ask about.
INSTANTIATE_TEST_SUITE_P(
    MasterDetail, ConstraintDelete,
    testing::Values(TDeleteCase{"NoDetailRows", 3, daNone, true, false, "", {10, 11, 12, 13}, 0},
                    TDeleteCase{"RefusedNamesTheKeyAndTheDetail",
                                1,
                                daNone,
                                true,
                                false,
                                "Violation of FOREIGN KEY constraint \"FK_DETAIL\" on dataset \"DETAIL\"",
                                {10, 11, 12, 13},
                                0},
                    // Once in the first phase, then before each of the two deletes.
                    TDeleteCase{"HandlerLiftsTheRefusal", 1, daNone, true, true, "", {11, 13}, 3},
                    TDeleteCase{"Cascade", 1, daCascade, true, false, "", {11, 13}, 0},
                    TDeleteCase{"CascadeAsksNoHandler", 2, daCascade, true, true, "", {10, 12}, 0, 12},
                    TDeleteCase{"DisabledKeyIsSkipped", 1, daNone, false, false, "", {10, 11, 12, 13}, 0}),
    [](const testing::TestParamInfo<TDeleteCase>& info) { return std::string(info.param.Name); });

// The field order differs between the tables and the keys on purpose: the master stores YEAR
// before CODE, while both keys name the code first. Fields pair up by their place in the two
// lists, CODE with P_CODE and YEAR with P_YEAR.
TEST(Constraints, TwoFieldKeyGoesAsAnArrayInTheOrderOfTheFields) {
    TTable master{QStringLiteral("PERIODS"), {{"ID", dtLong}, {"YEAR", dtLong}, {"CODE", dtString}}};
    TTable detail{QStringLiteral("ENTRIES"), {{"ID", dtLong}, {"P_CODE", dtString}, {"P_YEAR", dtLong}}};
    master.add({1, 2024, "A"});
    master.add({2, 2024, "B"});
    detail.add({10, "A", 2024});
    // Rows 11 and 12 each share just one of the two values with master 1, so a comparison of a
    // single field would wrongly count one of them as a reference.
    detail.add({11, "B", 2024});
    detail.add({12, "A", 2023});
    master.ds.Open();
    detail.ds.Open();
    TPrimaryKey primaryKey;
    primaryKey.SetConstraintFields(QStringLiteral("CODE;YEAR"));
    primaryKey.SetDataSet(&master.ds);
    TForeignKey foreignKey;
    foreignKey.SetName(QStringLiteral("FK_ENTRIES"));
    foreignKey.SetConstraintFields(QStringLiteral("P_CODE;P_YEAR"));
    foreignKey.SetDataSet(&detail.ds);
    foreignKey.SetPrimaryKey(&primaryKey);
    EXPECT_EQ(primaryKey.ConstraintFields(), QStringLiteral("CODE;YEAR"));

    master.moveTo(1);
    std::vector<QStringList> keys;
    // Turns the values into text so that a string and a number can be compared in one list.
    const auto texts = [](const Variant& key) {
        QStringList result;
        for (const Variant& value : plat::VarArrayElements(key))
            result << plat::VarToStr(value);
        return result;
    };
    EXPECT_EQ(texts(primaryKey.GetFieldValues()), QStringList({"A", "2024"}));
    // Leaves the flag alone, so the refusal stands. A single recorded key shows that the delete
    // stopped at the first referencing row.
    foreignKey.OnConstraintVioletion = [&](TCustomConstraint&, const Variant& key, bool&) {
        ASSERT_TRUE(plat::VarIsArray(key));
        keys.push_back(texts(key));
    };
    EXPECT_THROW(master.ds.Delete(), EConstraintError);
    EXPECT_EQ(keys, std::vector<QStringList>{QStringList({"A", "2024"})});

    foreignKey.OnConstraintVioletion = nullptr;
    foreignKey.SetDeleteAction(daCascade);
    master.ds.Delete();
    EXPECT_EQ(master.ids(), std::vector<qint64>{2});
    EXPECT_EQ(detail.ids(), (std::vector<qint64>{11, 12})) << "both fields must match";
}

TEST(Constraints, FilterBookmarkAndControlsComeBackAfterARefusal) {
    TMasterDetail env;
    // Hides row 12, one of the two details of master 1; row 10, the visible one, is removed below.
    env.detail.ds.SetOnFilterRecord([](plat::TDataSet& ds, bool& accept) {
        accept = ds.FieldByName(QStringLiteral("ID"))->AsLargeInt() != 12;
    });
    env.detail.ds.SetFiltered(true);
    env.detail.moveTo(13);
    env.master.moveTo(1);
    // The only reference the filter shows is row 10: make it go first, so that what refuses is the
    // row the filter hides.
    env.detail.store.DeleteRow(0);
    ASSERT_EQ(env.detail.ids(), (std::vector<qint64>{11, 12, 13}));
    // The row was deleted straight in the store, past the data set, so the data set has to read
    // its rows anew before it is moved.
    env.detail.ds.Resync(0);
    env.detail.moveTo(13);

    EXPECT_THROW(env.master.ds.Delete(), EConstraintError) << "a filtered detail is searched unfiltered";
    EXPECT_TRUE(env.detail.ds.Filtered());
    // Two of the three remaining rows pass the filter, so the filter is really applied again and
    // not merely flagged as on.
    EXPECT_EQ(env.detail.ds.RecordCount(), 2);
    EXPECT_EQ(env.detail.currentId(), 13);
    EXPECT_FALSE(env.detail.ds.ControlsDisabled());

    // Controls disabled by the caller stay disabled.
    env.detail.ds.DisableControls();
    EXPECT_THROW(env.master.ds.Delete(), EConstraintError);
    EXPECT_TRUE(env.detail.ds.ControlsDisabled());
    // One call is enough to enable the controls again, so the refused delete left the nesting
    // count just as it found it.
    env.detail.ds.EnableControls();
    EXPECT_FALSE(env.detail.ds.ControlsDisabled());

    env.foreignKey.SetDeleteAction(daCascade);
    env.master.ds.Delete();
    // The cascade reaches row 12 although the filter hides it; otherwise a reference to a missing
    // master would stay behind unseen.
    EXPECT_EQ(env.detail.ids(), (std::vector<qint64>{11, 13}));
    EXPECT_TRUE(env.detail.ds.Filtered());
    EXPECT_EQ(env.detail.currentId(), 13);
}

TEST(Constraints, NestedCascadesRunDownAndANestedRefusalDeletesNothing) {
    TMasterDetail env;
    TTable lines{QStringLiteral("LINES"), {{"ID", dtLong}, {"DETAIL_ID", dtLong}}};
    lines.add({100, 10});
    lines.add({101, 11});
    lines.add({102, 12});
    lines.ds.Open();
    TPrimaryKey detailKey;
    detailKey.SetConstraintFields(QStringLiteral("ID"));
    detailKey.SetDataSet(&env.detail.ds);
    TForeignKey linesKey;
    linesKey.SetName(QStringLiteral("FK_LINES"));
    linesKey.SetConstraintFields(QStringLiteral("DETAIL_ID"));
    linesKey.SetDataSet(&lines.ds);
    linesKey.SetPrimaryKey(&detailKey);
    // Only the upper key cascades. The key of the lines keeps its default action, which refuses,
    // so the whole chain has to be examined before the first row goes.
    env.foreignKey.SetDeleteAction(daCascade);
    env.detail.moveTo(11);
    env.master.moveTo(1);

    // Row 12 of the detail is referenced by line 102, which refuses: neither row 10 (deletable on
    // its own once line 100 is gone) nor anything else may have gone.
    EXPECT_EQ(MessageOf<EConstraintError>([&] { env.master.ds.Delete(); }),
              QString::fromUtf8("Violation of FOREIGN KEY constraint \"FK_LINES\" on dataset \"LINES\""));
    EXPECT_EQ(env.master.ids(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(env.detail.ids(), (std::vector<qint64>{10, 11, 12, 13}));
    EXPECT_EQ(lines.ids(), (std::vector<qint64>{100, 101, 102}));
    EXPECT_EQ(env.detail.currentId(), 11);

    linesKey.SetDeleteAction(daCascade);
    env.master.ds.Delete();
    EXPECT_EQ(env.master.ids(), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(env.detail.ids(), (std::vector<qint64>{11, 13}));
    EXPECT_EQ(lines.ids(), std::vector<qint64>{101});
}

namespace {

// A data set whose deletes leave the row where it is.
class TUndeletableDataSet : public TArrayDataSet {
public:
    using TArrayDataSet::TArrayDataSet;

protected:
    // The delete runs its normal course up to this point and reports no error, yet the row is
    // still there afterwards.
    void InternalDelete() override {}
};

} // namespace

TEST(Constraints, CascadeThatDeletesNothingRaisesInsteadOfLooping) {
    TMasterDetail env;
    TUndeletableDataSet detail({{"ID", plat::ftLargeint}, {"MASTER_ID", plat::ftLargeint}});
    detail.SetName(QStringLiteral("STUCK"));
    detail.Open();
    // The row references master 3, which has no rows in the ordinary detail table, so the stuck
    // key alone decides the outcome.
    detail.AppendRows({{Variant(qint64(10)), Variant(qint64(3))}});
    TForeignKey stuck;
    stuck.SetName(QStringLiteral("FK_STUCK"));
    stuck.SetConstraintFields(QStringLiteral("MASTER_ID"));
    stuck.SetDataSet(&detail);
    stuck.SetDeleteAction(daCascade);
    stuck.SetPrimaryKey(&env.primaryKey);
    env.master.moveTo(3);

    // A cascade that repeats while a referencing row is found would never end here, so it has to
    // notice that the row is still present. The master row stays as well.
    EXPECT_EQ(
        MessageOf<EConstraintError>([&] { env.master.ds.Delete(); }),
        QString::fromUtf8(
            "FOREIGN KEY constraint \"FK_STUCK\": the referencing row of dataset \"STUCK\" could not be "
            "deleted"));
    EXPECT_EQ(env.master.ids(), (std::vector<qint64>{1, 2, 3}));
}

TEST(Constraints, HooksAreSharedAndUnhookingOneKeepsTheOthers) {
    TMasterDetail env;
    int ownHandler = 0;
    // Unhooked and hooked again around the test's own handler, so that this handler comes ahead of
    // the key's in the list.
    env.primaryKey.SetDataSet(nullptr);
    env.master.ds.BeforeDelete.Add([&](plat::TDataSet&) { ++ownHandler; });
    env.primaryKey.SetDataSet(&env.master.ds);
    TPrimaryKey second;
    second.SetConstraintFields(QStringLiteral("ID"));
    second.SetDataSet(&env.master.ds);
    TUniqueKey unique;
    unique.SetConstraintFields(QStringLiteral("NAME"));
    unique.SetDataSet(&env.master.ds);

    // The second primary key goes away from the data set before the later hooks: they stay.
    second.SetDataSet(nullptr);
    env.master.moveTo(1);
    EXPECT_THROW(env.master.ds.Delete(), EConstraintError);
    // The count is 1 although the delete was refused: the test's handler had already run when the
    // key raised.
    EXPECT_EQ(ownHandler, 1) << "the handler hooked before runs first";

    // Without the primary key nothing looks for references any more, so master 1 goes although
    // details 10 and 12 still name it.
    env.primaryKey.SetDataSet(nullptr);
    env.master.ds.Delete();
    EXPECT_EQ(ownHandler, 2);
    EXPECT_EQ(env.master.ids(), (std::vector<qint64>{2, 3}));
    // What is left before a delete is the test's own handler, and before a post the hook of the
    // unique key, which goes with that key just below.
    EXPECT_EQ(env.master.ds.BeforeDelete.Count(), 1);
    EXPECT_EQ(env.master.ds.BeforePost.Count(), 1);
    unique.SetDataSet(nullptr);
    EXPECT_EQ(env.master.ds.BeforePost.Count(), 0);
    EXPECT_EQ(env.master.ds.AfterOpen.Count(), 0);
}

TEST(Constraints, UniqueKeyLetsAnEditBePostedOnce) {
    TMasterDetail env;
    TUniqueKey unique;
    unique.SetConstraintFields(QStringLiteral("NAME"));
    unique.SetDataSet(&env.master.ds);
    int posts = 0;
    env.master.ds.BeforePost.Add([&](plat::TDataSet&) { ++posts; });
    env.master.moveTo(2);
    env.master.ds.Edit();
    // Master 1 already has this name, so the post would fail if the key compared values.
    env.master.ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("m1"));
    env.master.ds.Post();
    EXPECT_EQ(posts, 1);
    // The arguments are column, then row position: NAME of the second row, which is id 2.
    EXPECT_EQ(env.master.store.GetAsString(1, 1), QStringLiteral("m1")) << "no uniqueness check";
    EXPECT_EQ(env.master.currentId(), 2);
}

TEST(Constraints, FieldsAreLookedUpWhenTheDataSetOpens) {
    TTable table{QStringLiteral("T"), {{"ID", dtLong}}};
    TPrimaryKey key;
    // A closed data set accepts an unknown field name in silence; the lookup, and the error, wait
    // for the opening.
    key.SetDataSet(&table.ds);
    key.SetConstraintFields(QStringLiteral("NOPE"));
    EXPECT_EQ(MessageOf<plat::EDatabaseError>([&] { table.ds.Open(); }),
              QString::fromUtf8("T: Field 'NOPE' not found"));
    key.SetConstraintFields(QStringLiteral("ID"));
    table.ds.Open();
    // On an open data set the names are looked up at once, so the setter itself raises.
    EXPECT_EQ(MessageOf<plat::EDatabaseError>([&] { key.SetConstraintFields(QStringLiteral("ID;NOPE")); }),
              QString::fromUtf8("T: Field 'NOPE' not found"));
}

TEST(Constraints, LinksAreDroppedWhicheverSideGoesFirst) {
    // Held by pointers so that each side can be destroyed at a chosen moment, first the data set
    // and then the primary key. The one left behind must find its link cleared, not dangling.
    auto master = std::make_unique<TTable>(QStringLiteral("M"),
                                           std::vector<std::pair<QString, TNDataType>>{{"ID", dtLong}});
    auto primaryKey = std::make_unique<TPrimaryKey>();
    TForeignKey foreignKey;
    primaryKey->SetConstraintFields(QStringLiteral("ID"));
    primaryKey->SetDataSet(&master->ds);
    foreignKey.SetPrimaryKey(primaryKey.get());
    foreignKey.SetPrimaryKey(primaryKey.get());
    EXPECT_EQ(primaryKey->ForeignKeys().size(), 1u) << "registered once";

    master.reset();
    EXPECT_EQ(primaryKey->DataSet(), nullptr);
    primaryKey.reset();
    EXPECT_EQ(foreignKey.PrimaryKey(), nullptr);
}

TEST(Constraints, LoadedHooksWhatWasSetWhileLoading) {
    TMasterDetail env;
    // Takes the fixture's own key off the data set, so the hooks counted below can come only from
    // the loaded one.
    env.primaryKey.SetDataSet(nullptr);
    TPrimaryKey loaded;
    loaded.BeginLoading();
    loaded.SetConstraintFields(QStringLiteral("ID"));
    loaded.SetDataSet(&env.master.ds);
    EXPECT_EQ(env.master.ds.BeforeDelete.Count(), 0) << "nothing is hooked while loading";
    // The foreign key can be linked before loading ends. The refusal at the end shows that it
    // moved over to the loaded key and takes part in the check.
    env.foreignKey.SetPrimaryKey(&loaded);
    loaded.EndLoading();
    EXPECT_EQ(env.master.ds.BeforeDelete.Count(), 1);
    env.master.moveTo(1);
    EXPECT_THROW(env.master.ds.Delete(), EConstraintError);
}

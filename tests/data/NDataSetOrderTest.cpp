// The data set's own order: sorting by calculated and lookup values, the filter, and keeping
// both in step with every change of the store and of the lookup store.
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "platform/Exceptions.h"
#include "platform/TextCompare.h"
#include "support/ArrayDataSet.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

using namespace nux;
using namespace nux::test;
using plat::TField;

namespace {

// Orders: ID, REF (a key into the lookup store), AMT. Calculated CALC = AMT mod 7; lookup
// LNAME = the name of the lookup row REF. The filter takes rows whose AMT is not a multiple of 3.
struct OrderEnv {
    // Both data sets stay closed here, so a test can still change the lookup, the filter or the
    // sort fields before it opens them.
    OrderEnv() {
        names.Fields().AddField(QStringLiteral("ID"), dtLong);
        names.Fields().AddField(QStringLiteral("NAME"), dtString, 20);
        names.Open();
        lookup.SetName(QStringLiteral("LDS"));
        lookup.SetDataStore(&names);
        lookup.SetIndexFields(QStringLiteral("ID"));

        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("REF"), dtLong);
        store.Fields().AddField(QStringLiteral("AMT"), dtLong);
        store.Open();
        ds.SetName(QStringLiteral("DS"));
        ds.AddField<plat::TLargeintField>(QStringLiteral("ID"));
        ds.AddField<plat::TLargeintField>(QStringLiteral("REF"));
        ds.AddField<plat::TLargeintField>(QStringLiteral("AMT"));
        TField* calc = ds.AddField<plat::TLargeintField>(QStringLiteral("CALC"));
        calc->SetFieldKind(plat::fkCalculated);
        lname = ds.AddField<plat::TWideStringField>(QStringLiteral("LNAME"));
        lname->SetFieldKind(plat::fkLookup);
        lname->SetKeyFields(QStringLiteral("REF"));
        lname->SetLookupDataSet(&lookup);
        lname->SetLookupKeyFields(QStringLiteral("ID"));
        lname->SetLookupResultField(QStringLiteral("NAME"));
        ds.OnCalcFields = [](plat::TDataSet& d) {
            d.FieldByName(QStringLiteral("CALC"))
                ->SetAsLargeInt(d.FieldByName(QStringLiteral("AMT"))->AsLargeInt() % 7);
        };
        ds.SetDataStore(&store);
    }
    // The lookup data set opens first because sorting by LNAME needs the names while ds is
    // opening. Sort fields and filter are set before ds.Open, so the first order is built with
    // both. Passing false for filtered leaves a filter that the test set earlier in force.
    void open(const QString& indexFields, bool filtered) {
        lookup.Open();
        ds.SetIndexFields(indexFields);
        if (filtered) {
            // Column 2 is AMT; an AMT of 0 counts as a multiple of 3, so its row is hidden.
            ds.SetOnFilter(
                [](TNDataStore&, const TNRow& row, bool& accept) { accept = row[2].ToInt64() % 3 != 0; });
            ds.SetFiltered(true);
        }
        ds.Open();
    }
    // Walks the whole data set in its own order and so moves the cursor; a test that needs a
    // certain record has to position again afterwards.
    std::vector<qint64> visible() {
        std::vector<qint64> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.push_back(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt());
        return ids;
    }

    // Members are destroyed from the bottom up, so ds goes before its store, and lookup before
    // names.
    TNDataStore names;
    TNDataSet lookup;
    TNDataStore store;
    TNDataSet ds;
    TField* lname = nullptr;
    TArrayDataSet other{{{"ID", plat::ftInteger}, {"NAME", plat::ftWideString, 20}}};
};

// The same rows sorted by brute force.
struct Model {
    struct Order {
        qint64 Ref;
        qint64 Amt;
    };
    std::map<qint64, Order> orders;
    std::map<qint64, QString> names;
    bool filtered = true;
    bool byLookup = false;

    std::vector<qint64> sorted() const {
        std::vector<qint64> ids;
        for (const auto& [id, order] : orders)
            if (!filtered || order.Amt % 3 != 0)
                ids.push_back(id);
        // A missing lookup row and an empty name both come out as no value, because the store
        // holds empty text as null.
        const auto name = [&](qint64 id) -> std::optional<QString> {
            const auto it = names.find(orders.at(id).Ref);
            if (it == names.end() || it->second.isEmpty())
                return std::nullopt;
            return it->second;
        };
        // The ID decides between equal sort values, two missing names included. That makes the
        // order strict and matches the ";ID" at the end of the data set's sort fields.
        std::sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) {
            if (byLookup) {
                const auto na = name(a);
                const auto nb = name(b);
                if (na != nb) {
                    if (!na || !nb)
                        return !na; // null is the lowest value
                    return plat::CompareTextTotal(*na, *nb) < 0;
                }
            } else if (orders.at(a).Amt % 7 != orders.at(b).Amt % 7) {
                return orders.at(a).Amt % 7 < orders.at(b).Amt % 7;
            }
            return a < b;
        });
        return ids;
    }
};

// FindByKey yields a place in the ID index and Get turns it into a store position, the number that
// UpdateRow and DeleteRow take. Positions shift with deletes, so the result is good only until the
// next change.
int storePositionOf(TNDataStore& store, qint64 id) {
    int position = -1;
    EXPECT_TRUE(store.IndexDefs()
                    .FindKey(QStringLiteral("ID"), false, true)
                    ->FindByKey(QStringList{QString::number(id)}, position));
    return store.IndexDefs().FindKey(QStringLiteral("ID"), false, true)->Get(position);
}

// Makes every change twice, in the store and in the brute-force model, and compares the visible
// IDs after each event. The steps depend on the arguments alone, so a failure can be repeated from
// the seed in the trace.
void runRandomModel(bool byLookup, unsigned seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << (byLookup ? " by lookup" : " by calculated"));
    OrderEnv env;
    Model model;
    model.byLookup = byLookup;
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so n must be above 0. The standard fixes the numbers mt19937 yields, and a
    // plain remainder keeps the steps the same across standard libraries.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList letters = {QStringLiteral("ёж"),
                                 QStringLiteral("Ель"),
                                 QStringLiteral("abc"),
                                 QStringLiteral("Abd"),
                                 QStringLiteral("я"),
                                 QStringLiteral("zz"),
                                 QString()};
    // REFs are added in rising order from 1, and the renaming step relies on their being equal to
    // the row IDs when it passes a REF to GetByRowID.
    for (qint64 ref = 1; ref <= 5; ++ref) {
        const QString name = letters[pick(int(letters.size()))];
        env.names.AddRow(Row({ref, name}));
        model.names[ref] = name;
    }
    qint64 nextID = 1;
    const auto insert = [&] {
        const qint64 id = nextID++;
        const qint64 ref = 1 + pick(7); // 6 and 7 have no lookup row
        const qint64 amt = pick(50);
        env.store.AddRow(Row({id, ref, amt}));
        model.orders[id] = {ref, amt};
    };
    for (int i = 0; i < 20; ++i)
        insert();
    env.open(byLookup ? QStringLiteral("LNAME;ID") : QStringLiteral("CALC;ID"), true);
    ASSERT_EQ(env.visible(), model.sorted());

    // Needs at least one order: the step below inserts when there is none, so it does not get here
    // with an empty map.
    const auto someID = [&]() -> qint64 {
        auto it = model.orders.begin();
        std::advance(it, pick(int(model.orders.size())));
        return it->first;
    };
    const auto step = [&] {
        // Of 100 steps on average 35 insert, 30 update, 23 delete, 9 rename a lookup row and 3
        // clear the store. With no orders left, a step inserts whatever number was drawn.
        const int kind = pick(100);
        if (kind < 35 || model.orders.empty()) {
            insert();
        } else if (kind < 65) {
            const qint64 id = someID();
            const qint64 amt = pick(50);
            const qint64 ref = 1 + pick(7);
            env.store.UpdateRow(storePositionOf(env.store, id), Row({id, ref, amt}));
            model.orders[id] = {ref, amt};
        } else if (kind < 88) {
            const qint64 id = someID();
            env.store.DeleteRow(storePositionOf(env.store, id));
            model.orders.erase(id);
        } else if (kind < 97) {
            // A lookup row gets another name: rows sorted by it move.
            const qint64 ref = 1 + pick(5);
            const QString name = letters[pick(int(letters.size()))];
            int position = -1;
            ASSERT_TRUE(env.names.GetByRowID(qint32(ref), position));
            env.names.UpdateRow(position, Row({ref, name}));
            model.names[ref] = name;
        } else {
            env.store.Clear();
            model.orders.clear();
        }
    };
    for (int event = 0; event < 250; ++event) {
        if (pick(6) == 0) {
            // Several changes delivered together.
            env.store.BeginUpdate();
            // Two to six changes in one bracket. Once the bracket has emptied the store, its
            // remaining steps are skipped. A renaming step changes names, which this bracket does
            // not cover.
            const int count = 2 + pick(5);
            for (int i = 0; i < count; ++i)
                if (!model.orders.empty() || i == 0)
                    step();
            env.store.EndUpdate();
        } else {
            step();
        }
        ASSERT_EQ(env.visible(), model.sorted()) << "after event " << event;
        ASSERT_EQ(env.ds.RecordCount(), int(model.sorted().size()));
    }
}

TEST(DataSetOrderModel, SortedByACalculatedFieldFollowsEveryChange) {
    for (unsigned seed : {1u, 2u, 3u})
        runRandomModel(false, seed);
}

TEST(DataSetOrderModel, SortedByALookupFieldFollowsEveryChange) {
    for (unsigned seed : {11u, 12u, 13u})
        runRandomModel(true, seed);
}

TEST(DataSetOrder, AnExactStoreIndexWithoutFilterIsWalkedAndAFilterSwitchesToTheOwnOrder) {
    OrderEnv env;
    for (qint64 id = 1; id <= 6; ++id)
        env.store.AddRow(Row({id, 1, id}));
    env.store.IndexDefs().Add(QStringLiteral("AMT"));
    const int indexes = env.store.IndexDefs().Count();
    env.open(QStringLiteral("AMT"), false);
    EXPECT_TRUE(env.ds.StoreIndex().Bound()) << "the store's index over AMT";
    // The data set leaves the store's indexes alone: an order the store has no index for is its own.
    env.ds.SetIndexFields(QStringLiteral("-AMT"));
    // The minus asks for descending order. The store's ascending index is not walked backwards for
    // this; the data set builds an order of its own.
    EXPECT_FALSE(env.ds.StoreIndex().Bound());
    EXPECT_EQ(env.store.IndexDefs().Count(), indexes);
    EXPECT_EQ(env.visible(), (std::vector<qint64>{6, 5, 4, 3, 2, 1}));
    env.ds.SetIndexFields(QStringLiteral("AMT"));
    EXPECT_TRUE(env.ds.StoreIndex().Bound());
    env.ds.SetFiltered(true); // Filtered without a handler is no active filter
    EXPECT_TRUE(env.ds.StoreIndex().Bound());
    env.ds.SetFiltered(false);
    env.ds.SetOnFilter(
        [](TNDataStore&, const TNRow& row, bool& accept) { accept = row[0].ToInt64() % 2 == 0; });
    env.ds.SetFiltered(true);
    // The index over AMT still fits the sort but holds rows the filter rejects, so the data set
    // has to keep an order of its own.
    EXPECT_FALSE(env.ds.StoreIndex().Bound());
    EXPECT_EQ(env.visible(), (std::vector<qint64>{2, 4, 6}));
}

TEST(DataSetOrder, EqualSortValuesRefuseTheOwnOrder) {
    OrderEnv env;
    env.store.AddRow(Row({1, 1, 8}));
    env.store.AddRow(Row({2, 1, 15})); // 15 mod 7 = 8 mod 7
    try {
        // CALC is 1 for both rows and nothing breaks the tie; "CALC;ID" would.
        env.open(QStringLiteral("CALC"), false);
        ADD_FAILURE() << "opened";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Ошибка при построении индекса по полям CALC. Значения индекса в "
                                 "наборе данных дублируются"));
    }
    EXPECT_FALSE(env.ds.Active());
}

TEST(DataSetOrder, DeletesLowerTheStorePositionsAboveThem) {
    OrderEnv env;
    for (qint64 id = 1; id <= 10; ++id)
        env.store.AddRow(Row({id, 1, 20 - id}));
    env.open(QStringLiteral("CALC;ID"), false);
    env.store.BeginUpdate();
    // IDs 1 to 10 are at positions 0 to 9, so these calls remove ID 8 and then ID 4. Going from
    // the higher position down keeps the second number valid.
    env.store.DeleteRow(7);
    env.store.DeleteRow(3);
    env.store.EndUpdate();
    // The positions kept in the order have to drop with the deletes below them: ID 10 goes from 9
    // to 7, ID 5 from 4 to 3. The row cached for a position must be the row the store has there.
    for (int place = 0; place < env.ds.StoreIndex().GetRecordCount(); ++place) {
        const int position = env.ds.StoreIndex().Get(place);
        ASSERT_LT(position, env.store.FetchedCount());
        EXPECT_EQ(env.ds.GetCachedRow(position).RowID(), env.store.GetRowID(position));
    }
    Model model;
    model.filtered = false;
    for (qint64 id : {1, 2, 3, 5, 6, 7, 9, 10})
        model.orders[id] = {1, 20 - id};
    EXPECT_EQ(env.visible(), model.sorted());
}

TEST(DataSetOrder, TheDirectLookupMatchesDateKeysByTheirNString) {
    TNDataStore days;
    days.Fields().AddField(QStringLiteral("DAY"), dtDateTime);
    days.Fields().AddField(QStringLiteral("TITLE"), dtString, 20);
    days.Open();
    days.AddRow(Row({u"2024-03-05", u"fifth"}));
    TNDataSet dayLookup;
    dayLookup.SetDataStore(&days);
    dayLookup.SetIndexFields(QStringLiteral("DAY"));
    dayLookup.Open();
    TNDataStore events;
    events.Fields().AddField(QStringLiteral("ID"), dtLong);
    events.Fields().AddField(QStringLiteral("DAY"), dtDateTime);
    events.Open();
    events.AddRow(Row({1, u"2024-03-05"}));
    TNDataSet ds;
    ds.AddField<plat::TLargeintField>(QStringLiteral("ID"));
    ds.AddField<plat::TDateTimeField>(QStringLiteral("DAY"));
    TField* title = ds.AddField<plat::TWideStringField>(QStringLiteral("TITLE"));
    title->SetFieldKind(plat::fkLookup);
    title->SetKeyFields(QStringLiteral("DAY"));
    title->SetLookupDataSet(&dayLookup);
    title->SetLookupKeyFields(QStringLiteral("DAY"));
    title->SetLookupResultField(QStringLiteral("TITLE"));
    ds.SetDataStore(&events);
    // TITLE is a sort field, so opening ds already needs the lookup to match the two DAY keys; a
    // failed match would leave the title null.
    ds.SetIndexFields(QStringLiteral("TITLE;ID"));
    ds.Open();
    ASSERT_EQ(ds.CalcField(0).FCalcKind, ckDirectLookup);
    EXPECT_EQ(title->AsString(), QStringLiteral("fifth"));
    EXPECT_EQ(ds.GetCachedRow(0).GetStringValue(2, dtString), QStringLiteral("fifth"));
}

// Which way a lookup field takes.
TEST(DataSetOrder, LookupDecisionTable) {
    struct Case {
        const char* what;
        std::function<void(OrderEnv&)> setUp;
        TNCalcKind kind;
    };
    const std::vector<Case> cases = {
        {"a plain lookup", [](OrderEnv&) {}, ckDirectLookup},
        {"a filtered lookup data set",
         [](OrderEnv& env) {
             // The handler accepts all rows, so it is the active filter itself, not a rejected
             // row, that rules out the direct way.
             env.lookup.SetOnFilter([](TNDataStore&, const TNRow&, bool& accept) { accept = true; });
             env.lookup.SetFiltered(true);
         },
         ckCalc},
        {"a lookup data set with a range",
         [](OrderEnv& env) {
             env.lookup.Open();
             env.lookup.SetRange({qint64(1)}, {});
         },
         ckCalc},
        {"two key fields",
         [](OrderEnv& env) {
             env.lname->SetKeyFields(QStringLiteral("REF;AMT"));
             env.lname->SetLookupKeyFields(QStringLiteral("ID;ID"));
         },
         ckCalc},
        {"a lookup data set of another kind",
         [](OrderEnv& env) {
             // The lookup data set need not be a TNDataSet; one of a different class falls back to
             // the general calculation.
             env.other.Open();
             env.other.AppendRows({{1, "one"}});
             env.lname->SetLookupDataSet(&env.other);
         },
         ckCalc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrderEnv env;
        env.store.AddRow(Row({1, 1, 1}));
        c.setUp(env);
        env.names.Open();
        if (!env.lookup.Active())
            env.lookup.Open();
        env.ds.SetIndexFields(QStringLiteral("ID"));
        env.ds.Open();
        EXPECT_EQ(env.ds.CalcField(env.ds.GetCalcFieldIndex(QStringLiteral("LNAME"))).FCalcKind, c.kind);
    }
}

} // namespace

namespace {

// The chunked list against a plain vector, across many chunk splits and removals.
TEST(DataSetIndexList, AgreesWithAPlainSortedVector) {
    std::mt19937 random(7);
    TNDataSetIndexList list;
    std::vector<int> model;
    // Tells the list's search whether an item is below the key (-1), above it (1) or equal (0).
    // The list has to be sorted by the same measure.
    const auto byValue = [](int key) {
        return [key](const TNOrderItem& item) {
            return item.Position < key ? -1 : item.Position > key ? 1 : 0;
        };
    };
    for (int step = 0; step < 20000; ++step) {
        if (model.empty() || random() % 3 != 0) {
            const int value = int(random() % 100000);
            // lower_bound gives the first place that keeps the order, so a duplicate goes in front
            // of its equals: 5 into 3, 5, 8 gets place 1.
            const int place = int(std::lower_bound(model.begin(), model.end(), value) - model.begin());
            ASSERT_EQ(list.LowerBound(byValue(value)), place);
            model.insert(model.begin() + place, value);
            list.Insert(place, TNOrderItem{{}, value});
        } else {
            const int index = int(random() % model.size());
            list.Erase(index);
            model.erase(model.begin() + index);
        }
        ASSERT_EQ(list.Count(), int(model.size()));
        // Comparing all items is costly, so it is done once in 997 steps; the count is checked
        // after each step and the place at each insert.
        if (step % 997 == 0) {
            for (int i = 0; i < list.Count(); ++i)
                ASSERT_EQ(list.At(i), model[size_t(i)]) << "at " << i << " after step " << step;
            if (!model.empty()) {
                const int last = model.back();
                EXPECT_EQ(list.IndexOf(last, byValue(last)),
                          int(std::lower_bound(model.begin(), model.end(), last) - model.begin()));
            }
        }
    }
    std::vector<TNOrderItem> items;
    for (int value : model)
        items.push_back({{}, value});
    list.Assign(items);
    // Adding one to all positions keeps their order, so the list can still be searched; a function
    // that reordered them would break LowerBound.
    list.Transform([](int position) { return position + 1; });
    for (int i = 0; i < list.Count(); i += 101)
        EXPECT_EQ(list.At(i), model[size_t(i)] + 1);
    // Positions moved by one: the first item of the largest value is where it was.
    EXPECT_EQ(list.LowerBound(byValue(model.back() + 1)),
              int(std::lower_bound(model.begin(), model.end(), model.back()) - model.begin()));
}

} // namespace

namespace {

// A lookup field that computes its own value.
class TwiceField : public plat::TLargeintField, public INExternalCalcField {
public:
    // Writes the result into the field itself, from AMT of the current row. AMT 6 gives 12.
    void Calculate() override {
        SetAsLargeInt(2 * DataSet()->FieldByName(QStringLiteral("AMT"))->AsLargeInt());
    }
};

TEST(DataSetOrder, ExternalCalculationsSortAndTotal) {
    OrderEnv env;
    for (qint64 id = 1; id <= 4; ++id)
        env.store.AddRow(Row({id, 1, 10 - id}));
    env.ds.Close();
    auto twice = std::make_unique<TwiceField>();
    twice->SetFieldName(QStringLiteral("TWICE"));
    // The field gets full lookup settings, yet the INExternalCalcField interface decides: the
    // value comes from Calculate and is 2 * AMT, not NAME.
    twice->SetFieldKind(plat::fkLookup);
    twice->SetKeyFields(QStringLiteral("REF"));
    twice->SetLookupDataSet(&env.lookup);
    twice->SetLookupKeyFields(QStringLiteral("ID"));
    twice->SetLookupResultField(QStringLiteral("NAME"));
    env.ds.AddField(std::move(twice));
    env.open(QStringLiteral("TWICE"), false);
    ASSERT_EQ(env.ds.CalcField(env.ds.GetCalcFieldIndex(QStringLiteral("TWICE"))).FCalcKind, ckExternalCalc);
    // IDs 1 to 4 have AMT 9, 8, 7, 6 and TWICE 18, 16, 14, 12, so ID 4 comes first.
    EXPECT_EQ(env.visible(), (std::vector<qint64>{4, 3, 2, 1}));
    env.ds.First();
    EXPECT_EQ(env.ds.FieldByName(QStringLiteral("TWICE"))->AsLargeInt(), 12);
    // A total over calculated values: CALC = AMT mod 7 over AMT 9, 8, 7, 6.
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("CALC")), plat::Currency::FromInt64(2 + 1 + 0 + 6));
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("TWICE")), plat::Currency::FromInt64(60));
}

TEST(DataSetOrder, AFilterWhoseAnswersChangedIsAppliedRowByRow) {
    OrderEnv env;
    for (qint64 id = 1; id <= 5; ++id)
        env.store.AddRow(Row({id, 1, id}));
    qint64 hidden = 3;
    // Captures hidden by reference, so assigning to it changes the filter's answers without
    // touching the store.
    env.ds.SetOnFilter(
        [&](TNDataStore&, const TNRow& row, bool& accept) { accept = row[0].ToInt64() != hidden; });
    env.ds.SetFiltered(true);
    env.open(QStringLiteral("AMT;ID"), false);
    EXPECT_EQ(env.visible(), (std::vector<qint64>{1, 2, 4, 5}));
    const TNChangeData changes{{crkUpdate, 3, {}}, {crkUpdate, 5, {}}};
    // The two calls bracket the change of the answers: this one runs while row 3 is still hidden
    // and row 5 visible, the second after they have swapped. The list names just these two rows.
    env.ds.BeforeFilterUpdate(changes);
    hidden = 5;
    env.ds.AfterFilterUpdate(changes);
    EXPECT_EQ(env.visible(), (std::vector<qint64>{1, 2, 3, 4}));
}

} // namespace

namespace {

TEST(DataSetOrder, AnUnknownSortFieldChangesNothing) {
    OrderEnv env;
    for (qint64 id = 1; id <= 3; ++id)
        env.store.AddRow(Row({id, 1, 10 - id}));
    // AMT 9, 8, 7 gives CALC 2, 1, 0, so the order is 3, 2, 1, which differs from the store's.
    env.open(QStringLiteral("CALC;ID"), false);
    const std::vector<qint64> before = env.visible();
    // AMT exists and NOPE does not, so the whole list has to be checked before the old order is
    // given up.
    EXPECT_THROW(env.ds.SetIndexFields(QStringLiteral("AMT;NOPE")), plat::EDatabaseError);
    EXPECT_EQ(env.ds.IndexFields(), QStringLiteral("CALC;ID"));
    EXPECT_EQ(env.visible(), before);
}

} // namespace

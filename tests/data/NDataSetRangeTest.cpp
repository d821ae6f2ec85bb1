// Key ranges over a data set's order, by type and direction, over its own order and over a store
// index; and ranges that reach beyond the rows a provider store holds.
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"
#include "support/PacketFetcher.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace nux;
using namespace nux::test;
using plat::Variant;

namespace {

// One key type to test. The lists keys and values run in parallel, so the same position in both
// means the same key: an empty text in keys goes with an unset Variant in values.
struct TypeCase {
    const char* name;
    TNDataType type;
    int length;
    // Row keys as N-strings ("" is null), and the same values as the range is given them.
    std::vector<TNRowItem> keys;
    std::vector<Variant> values;
};

std::vector<TypeCase> typeCases() {
    using plat::Currency;
    const auto date = [](int y, int m, int d) { return Variant::FromDateTime(plat::EncodeDate(y, m, d)); };
    return {
        // Texts above "я" and outside Cyrillic stay inside an open end.
        {"string",
         dtString,
         12,
         {u"", u"a", u"б", u"я", u"яяяяяяяяяяя", u"中文", u"ѣ"},
         {Variant(), Variant(u"a"), Variant(u"б"), Variant(u"я"), Variant(u"яяяяяяяяяяя"), Variant(u"中文"),
          Variant(u"ѣ")}},
        {"long",
         dtLong,
         0,
         {u"", u"-5", u"0", u"7", u"9223372036854775807"},
         {Variant(), Variant(qint64(-5)), Variant(qint64(0)), Variant(qint64(7)),
          Variant(qint64(9223372036854775807LL))}},
        {"date",
         dtDateTime,
         0,
         {u"", u"1899-12-30T00:00:01.000", u"2024-01-01", u"3999-12-31", u"4500-06-01"},
         {Variant(), Variant::FromDateTime(plat::EncodeDateTime(1899, 12, 30, 0, 0, 1, 0)), date(2024, 1, 1),
          date(3999, 12, 31), date(4500, 6, 1)}},
        {"currency",
         dtCurrency,
         0,
         {u"", CurrencyToNString(Currency::FromRaw(-15000)), CurrencyToNString(Currency::FromRaw(1)),
          CurrencyToNString(Currency::MaxValue())},
         {Variant(), Variant(Currency::FromRaw(-15000)), Variant(Currency::FromRaw(1)),
          Variant(Currency::MaxValue())}},
    };
}

// A store and a data set sorted by K and then ID. Key i gets the IDs 2i and 2i+1, so an ID halved
// gives the key's position: IDs 6 and 7 both belong to key 3.
struct RangeEnv {
    RangeEnv(const TypeCase& c, bool descending, bool storeIndex) {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("K"), c.type, c.length);
        store.Open();
        // Two rows per key, so that a bound on K alone takes both.
        for (size_t i = 0; i < c.keys.size(); ++i)
            for (int copy = 0; copy < 2; ++copy)
                store.AddRow(Row({qint64(i * 2 + copy), c.keys[i]}));
        const QString fields = descending ? QStringLiteral("-K;ID") : QStringLiteral("K;ID");
        // The definition uses the data set's own field list and is in place before it opens. The
        // check of Bound below makes sure that the variant really runs the way its trace message
        // says.
        if (storeIndex)
            store.IndexDefs().Add(fields);
        ds.SetDataStore(&store);
        ds.SetIndexFields(fields);
        ds.Open();
        EXPECT_EQ(ds.StoreIndex().Bound(), storeIndex);
    }
    std::vector<qint64> visible() {
        std::vector<qint64> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.push_back(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt());
        return ids;
    }
    // Declared before ds, so it is destroyed after it and the data set does not outlive the store
    // it reads.
    TNDataStore store;
    TNDataSet ds;
};

TEST(DataSetRange, BoundsByTypeAndDirection) {
    for (const TypeCase& c : typeCases()) {
        for (bool descending : {false, true}) {
            for (bool storeIndex : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << (descending ? " descending" : " ascending")
                                                << (storeIndex ? " on a store index" : " in its own order"));
                RangeEnv env(c, descending, storeIndex);
                // Read before the first SetRange, so it holds all the rows in the engine's own
                // order.
                const std::vector<qint64> all = env.visible();
                ASSERT_EQ(all.size(), c.keys.size() * 2);
                // Each key's rank in the unranged order: the range is checked against the order the
                // engine sorts by, whatever the direction.
                std::vector<int> order; // key indexes in sort order
                // Rows of one key stand next to each other, so a key is added only when it differs
                // from the last one: IDs 2, 3, 0, 1 give the order 1, 0.
                for (qint64 id : all)
                    if (order.empty() || order.back() != int(id / 2))
                        order.push_back(int(id / 2));
                const int n = int(order.size());
                const auto rankOf = [&](qint64 id) {
                    return int(std::find(order.begin(), order.end(), int(id / 2)) - order.begin());
                };
                // Both bounds are inclusive and an absent one is open. With five keys, start 1 and
                // end 3 keep three keys, thus six rows.
                const auto expected = [&](std::optional<int> start, std::optional<int> end) {
                    std::vector<qint64> ids;
                    for (qint64 id : all)
                        if ((!start || rankOf(id) >= *start) && (!end || rankOf(id) <= *end))
                            ids.push_back(id);
                    return ids;
                };
                struct Bounds {
                    std::optional<int> start, end; // ranks
                };
                // The shortest key list has four entries, so n - 2 is at least 2 and the last case
                // always has its start after its end.
                const std::vector<Bounds> cases = {{1, std::nullopt},
                                                   {std::nullopt, 1},
                                                   {1, n - 2},
                                                   {n - 1, std::nullopt},
                                                   {std::nullopt, n - 1},
                                                   {std::nullopt, std::nullopt},
                                                   {n - 2, 1}}; // the last: start beyond end, empty
                for (const Bounds& b : cases) {
                    SCOPED_TRACE(testing::Message() << "start " << (b.start ? *b.start : -1) << " end "
                                                    << (b.end ? *b.end : -1));
                    // An open end is an empty list, which differs from a list with a null Variant
                    // in it: that one is a bound on the null key.
                    std::vector<Variant> startValues;
                    std::vector<Variant> endValues;
                    if (b.start)
                        startValues.push_back(c.values[size_t(order[size_t(*b.start)])]);
                    if (b.end)
                        endValues.push_back(c.values[size_t(order[size_t(*b.end)])]);
                    // Each call replaces the range before it, so the cases can share one data set.
                    env.ds.SetRange(startValues, endValues);
                    const std::vector<qint64> want = expected(b.start, b.end);
                    EXPECT_EQ(env.visible(), want);
                    EXPECT_EQ(env.ds.RecordCount(), int(want.size()));
                }
            }
        }
    }
}

// With the long keys, key 0 owns IDs 4 and 5. A bound on K alone would take both rows, while K and
// ID together leave only ID 4.
TEST(DataSetRange, ABoundGivenInFullNarrowsToOneRowAndBadValuesChangeNothing) {
    RangeEnv env(typeCases()[1], false, false);
    env.ds.SetRange({Variant(qint64(0)), Variant(qint64(4))}, {Variant(qint64(0)), Variant(qint64(4))});
    EXPECT_EQ(env.visible(), (std::vector<qint64>{4}));
    // The record number counts within the range: ID 4 is row 1 here, though it is not the first
    // row of the store.
    EXPECT_EQ(env.ds.RecNo(), 1);
    EXPECT_THROW(env.ds.SetRange({Variant(u"not a number")}, {}), ENError);
    EXPECT_EQ(env.visible(), (std::vector<qint64>{4})) << "a refused range leaves the old one";
    EXPECT_THROW(env.ds.SetRange({Variant(1), Variant(2), Variant(3)}, {}), ENError)
        << "more values than sort fields";
    env.ds.SetRange({}, {});
    EXPECT_EQ(env.visible().size(), 10u);
    // A row outside the range is never located.
    env.ds.SetRange({Variant(qint64(7))}, {});
    // ID 4 with key 0 is in the store but lies before the start at key 7. ID 7 below is found
    // because it belongs to key 7, whose rows are 6 and 7.
    EXPECT_FALSE(
        env.ds.Locate(QStringLiteral("K;ID"), plat::VarArrayOf({Variant(qint64(0)), Variant(qint64(4))}), 0));
    EXPECT_FALSE(env.ds.Locate(QStringLiteral("ID"), Variant(qint64(4)), 0));
    EXPECT_TRUE(env.ds.Locate(QStringLiteral("ID"), Variant(qint64(7)), 0));
}

// IDs 1 to 20 in the first two packets do not pass the end at 22, so a third is needed. It brings
// IDs up to 30, and the last 15 of the 45 rows stay unfetched.
TEST(DataSetRange, AnEndBeyondTheHeldRowsFetchesUntilItIsInside) {
    TNDataStore store;
    AddPacketColumns(store);
    auto fetcher = AttachPacketFetcher(store, 45, 10);
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    ds.SetRange({Variant(qint64(3))}, {Variant(qint64(22))});
    EXPECT_EQ(store.FetchedCount(), 30) << "the packet that holds a row past the end";
    // IDs 3 to 22 make 20 rows; the count is that of the range and neither the 30 rows held nor
    // the 45 of the provider.
    EXPECT_EQ(ds.RecordCount(), 20);
    std::vector<qint64> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt());
    EXPECT_EQ(ids.front(), 3);
    EXPECT_EQ(ids.back(), 22);
    EXPECT_EQ(ids.size(), 20u);
}

} // namespace

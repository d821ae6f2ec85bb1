// Locating, lookups and totals of a data set.
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/PacketFetcher.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <random>

using namespace nux;
using namespace nux::test;
using plat::Currency;
using plat::Variant;

namespace {

// --- the differential test -------------------------------------------------------------------

const QStringList strings = {QString(),
                             QStringLiteral("Абв"),
                             QStringLiteral("абв"),
                             QStringLiteral("аБВг"),
                             QStringLiteral("abc"),
                             QStringLiteral("ABCD"),
                             QStringLiteral("ёж"),
                             QStringLiteral("Ёж")};

// Forty rows drawn from the generator passed in, one number per row, so two stores built from
// equally seeded generators hold the same rows whatever indexes they get. Few distinct values per
// column make duplicates and nulls common.
struct SearchStore {
    explicit SearchStore(std::mt19937& random, const QStringList& indexes) {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("S"), dtString, 8);
        store.Fields().AddField(QStringLiteral("L"), dtLong);
        store.Fields().AddField(QStringLiteral("D"), dtDateTime);
        store.Fields().AddField(QStringLiteral("C"), dtCurrency);
        store.Open();
        for (int id = 1; id <= 40; ++id) {
            const unsigned r = random();
            const int l = int(r % 5);
            const TNRowItem name = strings[int((r >> 4) % unsigned(strings.size()))];
            const TNRowItem number = l == 4 ? TNRowItem() : TNRowItem(l);
            const TNRowItem date = (r >> 8) % 3 == 0 ? TNRowItem() : TNRowItem(u"2024-05-01");
            const TNRowItem amount =
                (r >> 10) % 3 == 0
                    ? TNRowItem()
                    : TNRowItem(CurrencyToNString(Currency::FromRaw(qint64((r >> 12) % 3) * 5000)));
            store.AddRow(Row({id, name, number, date, amount}));
        }
        for (const QString& index : indexes)
            store.IndexDefs().Add(index);
    }
    TNDataStore store;
};

// The brute-force rule for one key field.
bool matches(TNDataStore& store, int position, const QString& field, const Variant& key,
             plat::TLocateOptions options) {
    const int index = store.GetFieldIndex(field);
    const TNDataType type = store.Fields().UtilizedItem(index)->DataType();
    const TNBinaryRow row = store.GetBinaryRow(position);
    const TNCellView cell = row.Cell(index);
    // Null is judged by the key's text, so an empty string as a key counts as null just as
    // Variant::Null does.
    const QString keyText = VarToStr(key);
    if (cell.IsNull())
        return keyText.isEmpty();
    // Needed before the prefix test, because every text starts with an empty one and a null key
    // would match all the filled cells under loPartialKey.
    if (keyText.isEmpty())
        return false;
    switch (type) {
    case dtString: {
        const QString text = GetStr(cell);
        // Both options bear on string fields alone; the other types below compare for equality
        // whatever the options are.
        const auto cs = options & plat::loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options & plat::loPartialKey ? text.startsWith(keyText, cs) : text.compare(keyText, cs) == 0;
    }
    case dtLong:
        return QString::number(GetLong(cell)) == keyText;
    case dtDateTime:
        return Variant::FromDateTime(GetDateTime(cell)) == key;
    case dtCurrency:
        return Variant(GetCurrency(cell)) == key;
    default:
        return false;
    }
}

// Builds random stores, indexes and queries, 12 seeds with 150 queries each, and asks three ways
// whether a row exists: the indexed store, a store without index definitions and the brute-force
// rule.
TEST(DataSetLocate, LocateRecordAgreesWithBruteForceWhateverTheIndexes) {
    const QStringList indexChoices = {QStringLiteral("S;ID"),   QStringLiteral("L;ID"),
                                      QStringLiteral("L;S;ID"), QStringLiteral("D;L;ID"),
                                      QStringLiteral("C;ID"),   QStringLiteral("ID")};
    // Some of these are the leading fields of an index above, such as L;S of L;S;ID, and others,
    // such as S;L;C, are as a whole the start of none.
    const QStringList keyChoices = {
        QStringLiteral("S"),    QStringLiteral("L"),     QStringLiteral("L;S"),
        QStringLiteral("D;L"),  QStringLiteral("C"),     QStringLiteral("ID"),
        QStringLiteral("L;ID"), QStringLiteral("S;L;C"), QStringLiteral("L;S;ID")};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        QStringList indexes;
        for (const QString& index : indexChoices)
            if (random() % 2)
                indexes << index;
        // Rows come from generators of their own with the same seed, because draws from random for
        // the indexes would otherwise shift the rows and the two stores would differ.
        std::mt19937 rowsRandom(seed * 7);
        SearchStore indexed(rowsRandom, indexes);
        std::mt19937 sameRows(seed * 7);
        SearchStore bare(sameRows, {});
        TNDataSet ds;
        ds.SetDataStore(&indexed.store);
        ds.SetIndexFields(random() % 2 ? QStringLiteral("L;ID") : QStringLiteral("ID"));
        ds.Open();
        TNDataSet bareDs;
        bareDs.SetDataStore(&bare.store);
        bareDs.SetIndexFields(QStringLiteral("ID"));
        bareDs.Open();
        for (int query = 0; query < 150; ++query) {
            const QString keyFields = keyChoices[int(random() % unsigned(keyChoices.size()))];
            const plat::TLocateOptions options = plat::TLocateOptions(random() % 4);
            std::vector<Variant> values;
            const QStringList names = keyFields.split(QLatin1Char(';'));
            for (const QString& name : names) {
                const unsigned r = random();
                if (r % 6 == 0) {
                    values.push_back(Variant::Null());
                } else if (name == QStringLiteral("S")) {
                    const QString text = strings[int(r % unsigned(strings.size()))];
                    // Cutting to two letters can give keys that only loPartialKey matches: аБ
                    // begins аБВг and equals no stored text.
                    values.push_back(Variant(r % 3 == 0 ? text.left(2) : text));
                } else if (name == QStringLiteral("D")) {
                    values.push_back(Variant::FromDateTime(r % 2 ? plat::EncodeDate(2024, 5, 1)
                                                                 : plat::EncodeDate(2020, 1, 1)));
                } else if (name == QStringLiteral("C")) {
                    values.push_back(Variant(Currency::FromRaw(qint64(r % 4) * 5000)));
                } else {
                    // IDs are drawn up to 44 while the rows end at 40, and L up to 5 while the
                    // rows end at 3, so misses occur among the hits.
                    values.push_back(Variant(qint64(r % (name == QStringLiteral("ID") ? 45 : 6))));
                }
            }
            const Variant keyValues = values.size() == 1 ? values.front() : plat::VarArrayOf(values);
            SCOPED_TRACE(testing::Message() << "query " << query << " " << keyFields.toStdString()
                                            << " options " << int(options));
            const auto bruteForce = [&](TNDataStore& store, int position) {
                for (int i = 0; i < int(names.size()); ++i)
                    if (!matches(store, position, names[i], values[size_t(i)], options))
                        return false;
                return true;
            };
            bool any = false;
            for (int position = 0; position < indexed.store.FetchedCount(); ++position)
                any = any || bruteForce(indexed.store, position);
            const int found = ds.LocateRecord(keyFields, keyValues, options);
            // Only whether a row is found must agree. Several rows can match and the search is
            // free to return any of them, so the row itself is checked against the rule instead of
            // against a fixed position.
            ASSERT_EQ(found >= 0, any);
            if (found >= 0) {
                EXPECT_TRUE(bruteForce(indexed.store, found));
            }
            EXPECT_EQ(bareDs.LocateRecord(keyFields, keyValues, options) >= 0, any) << "without indexes";
            // Locate has to land on the very row that LocateRecord reported, not merely on another
            // match.
            if (found >= 0) {
                ASSERT_TRUE(ds.Locate(keyFields, keyValues, options));
                EXPECT_EQ(ds.GetStoreRecordIndex(), found);
            }
        }
    }
}

// Three kinds of bad key get three answers: an unknown field raises with its name, a value that
// cannot be converted counts as not found, and a wrong number of values raises.
TEST(DataSetLocate, UnknownKeyFieldsAndValuesThatDoNotConvert) {
    std::mt19937 random(5);
    SearchStore s(random, {});
    TNDataSet ds;
    ds.SetDataStore(&s.store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    try {
        ds.LocateRecord(QStringLiteral("NOPE"), Variant(1), 0);
        ADD_FAILURE() << "located";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Lookup key field is not found in data store. FieldName :NOPE"));
    }
    EXPECT_EQ(ds.LocateRecord(QStringLiteral("L"), Variant(u"not a number"), 0), -1);
    EXPECT_THROW(ds.LocateRecord(QStringLiteral("L;S"), Variant(1), 0), ENError)
        << "one value for two fields";
}

// The scan names the key field it cannot use; the walk of an index past its leading fields
// says only what is wrong with it.
TEST(DataSetLocate, KeyFieldsTheSearchCannotUseRaiseTheTextOfItsWay) {
    TNDataStore store;
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("QTY"), dtLong);
    store.Fields().AddField(QStringLiteral("BIG"), dtBCD);
    // A field that is not utilized has no cell in the row, which is why the row below has three
    // values for four fields.
    store.Fields().AddField(QStringLiteral("HIDDEN"), dtString, 5)->SetUtilized(false);
    store.Open();
    store.AddRow(Row({1, 2, u""}));
    // Keys that start with QTY can use this index, while the first three cases have no index that
    // begins with their field and fall to the scan.
    store.IndexDefs().Add(QStringLiteral("QTY"));
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    // QTY 2 is on the row, so the walk finds an entry for the leading field and goes on to the
    // second one, where the error lies.
    const Variant onRow = plat::VarArrayOf({Variant(qint64(2)), Variant(qint64(1))});
    const struct {
        const char* keyFields;
        Variant values;
        QString message;
    } cases[] = {
        {"NOPE", Variant(qint64(1)),
         QStringLiteral("Lookup key field is not found in data store. FieldName :NOPE")},
        {"HIDDEN", Variant(u"a"),
         QStringLiteral("Lookup key field is not utilized in data store. FieldName :HIDDEN")},
        {"BIG", Variant(u"1"), QStringLiteral("Unsupported datatype")},
        {"QTY;NOPE", onRow, QStringLiteral("Lookup key field is not found in data store")},
        {"QTY;HIDDEN", onRow, QStringLiteral("Lookup key field is not utilized in data store")},
        {"QTY;BIG", onRow, QStringLiteral("Unsupported data type")},
    };
    // Messages are compared letter by letter: the scan says datatype in one word and the walk data
    // type in two, so a shared text for both would fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyFields);
        EXPECT_EQ(MessageOf<ENError>([&] { ds.LocateRecord(QString::fromLatin1(c.keyFields), c.values, 0); }),
                  c.message);
    }
}

// --- HasRow, bookmarks by row id -------------------------------------------------------------

struct NamesEnv {
    // Three rows whose totals later tests rely on: AMT adds up to 3.75, QTY to 9 and BIG to 1.75,
    // with BIG null on row 2.
    NamesEnv() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
        store.Fields().AddField(QStringLiteral("AMT"), dtCurrency);
        store.Fields().AddField(QStringLiteral("QTY"), dtLong);
        store.Fields().AddField(QStringLiteral("BIG"), dtBCD);
        store.Open();
        add(1, u"x", 1.25, 2, u"0.5");
        add(2, u"x", 2.5, 3, u"");
        add(3, u"y", 0, 4, u"1.25");
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
    }
    void add(qint64 id, const char16_t* name, double amount, qint64 qty, const char16_t* big) {
        QString bcd = QString::fromUtf16(big);
        // The number is written with a point and StrToBcd reads the separator of the format
        // settings, so the point is exchanged first. An empty text skips this and stays empty,
        // which makes the cell null.
        if (!bcd.isEmpty())
            bcd = BCDToNString(
                plat::StrToBcd(bcd.replace(QLatin1Char('.'), plat::FormatSettings().DecimalSeparator)));
        store.AddRow(Row({id, name, CurrencyToNString(Currency::FromDouble(amount)), qty, bcd}));
    }
    TNDataStore store;
    TNDataSet ds;
};

// With four arguments, the third is the ID of a row to pass over; with three, it is the options.
// Passing over row 1 still finds row 2, but y is on row 3 alone and passing over that one leaves
// nothing.
TEST(DataSetLocate, HasRowWithAnExceptedIDFindsAnyOtherRowAndKeepsTheCursor) {
    NamesEnv env;
    // The cursor goes to row 3 while the hits for x are rows 1 and 2, so a search that moved it
    // would show in the check below.
    env.ds.Last();
    EXPECT_TRUE(env.ds.HasRow(QStringLiteral("NAME"), Variant(u"x"), 1, 0)) << "row 2 is another x";
    EXPECT_TRUE(env.ds.HasRow(QStringLiteral("NAME"), Variant(u"x"), 2, 0));
    EXPECT_FALSE(env.ds.HasRow(QStringLiteral("NAME"), Variant(u"y"), 3, 0));
    EXPECT_TRUE(env.ds.HasRow(QStringLiteral("NAME"), Variant(u"Y"), plat::loCaseInsensitive));
    EXPECT_FALSE(env.ds.HasRow(QStringLiteral("NAME"), Variant(u"Y"), 0));
    EXPECT_EQ(env.ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 3) << "the cursor stays";
    EXPECT_TRUE(env.ds.LocateByRowID(2));
    EXPECT_EQ(env.ds.FieldByName(QStringLiteral("ID"))->AsLargeInt(), 2);
    EXPECT_FALSE(env.ds.LocateByRowID(99));
    // Index values belong to the sort fields of the data set. With ID as the only one, they are a
    // bare value and not an array.
    EXPECT_TRUE(env.ds.LocateIndexValues(Variant(qint64(1))));
    EXPECT_EQ(env.ds.GetIndexValues(), Variant(qint64(1)));
}

// --- lookup ----------------------------------------------------------------------------------

TEST(DataSetLookup, DirectReadsAndTheFullCalculation) {
    NamesEnv env;
    // One result field gives a bare value, and two give an array in the order the fields were
    // named.
    EXPECT_EQ(env.ds.Lookup(QStringLiteral("ID"), Variant(qint64(2)), QStringLiteral("NAME")), Variant(u"x"));
    const Variant both = env.ds.Lookup(QStringLiteral("ID"), Variant(qint64(3)), QStringLiteral("NAME;QTY"));
    ASSERT_TRUE(plat::VarIsArray(both));
    EXPECT_EQ(plat::VarArrayGet(both, {0}), Variant(u"y"));
    EXPECT_EQ(plat::VarArrayGet(both, {1}), Variant(qint64(4)));
    EXPECT_TRUE(env.ds.Lookup(QStringLiteral("ID"), Variant(qint64(9)), QStringLiteral("NAME")).IsNull());

    // A handler that adds the missing row gets one more search.
    int calls = 0;
    // The first search for 9 misses and calls the handler, which adds the row and sets tryAgain;
    // the second search then finds nine. A single call shows that the handler is not asked again
    // after the hit.
    env.ds.OnLookupNotFoound = [&](TNDataSet&, const QString& columns, bool& tryAgain) {
        ++calls;
        EXPECT_EQ(columns, QStringLiteral("ID"));
        env.store.AddRow(Row({9, u"nine", u"", 0, u""}));
        tryAgain = true;
    };
    EXPECT_EQ(env.ds.Lookup(QStringLiteral("ID"), Variant(qint64(9)), QStringLiteral("NAME")),
              Variant(u"nine"));
    EXPECT_EQ(calls, 1);
}

TEST(DataSetLookup, CalculatedResultsAndAFilterTakeTheFullCalculation) {
    TNDataStore store;
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("QTY"), dtLong);
    store.Open();
    store.AddRow(Row({1, 5}));
    store.AddRow(Row({2, 6}));
    TNDataSet ds;
    // Fields are declared before opening, because TWICE has no column in the store and must come
    // from the handler. The handler in turn reads QTY through its declared field.
    ds.AddField<plat::TLargeintField>(QStringLiteral("ID"));
    ds.AddField<plat::TLargeintField>(QStringLiteral("QTY"));
    ds.AddField<plat::TLargeintField>(QStringLiteral("TWICE"))->SetFieldKind(plat::fkCalculated);
    ds.OnCalcFields = [](plat::TDataSet& d) {
        d.FieldByName(QStringLiteral("TWICE"))
            ->SetAsLargeInt(2 * d.FieldByName(QStringLiteral("QTY"))->AsLargeInt());
    };
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    // The cursor is on row 1, whose result would be 10; 12 proves that the calculation ran on row
    // 2, the one looked up.
    EXPECT_EQ(ds.Lookup(QStringLiteral("ID"), Variant(qint64(2)), QStringLiteral("TWICE")),
              Variant(qint64(12)));
    ds.SetOnFilter([](TNDataStore&, const TNRow& row, bool& accept) { accept = row[0].ToInt64() != 2; });
    ds.SetFiltered(true);
    EXPECT_TRUE(ds.Lookup(QStringLiteral("ID"), Variant(qint64(2)), QStringLiteral("QTY")).IsNull());
    EXPECT_EQ(ds.Lookup(QStringLiteral("ID"), Variant(qint64(1)), QStringLiteral("QTY")), Variant(qint64(5)));
}

// --- totals ----------------------------------------------------------------------------------

TEST(DataSetTotals, LongCurrencyAndBcdWithFilters) {
    NamesEnv env;
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("AMT")), Currency::FromDouble(3.75));
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("QTY")), Currency::FromInt64(9));
    EXPECT_EQ(
        plat::BcdToStr(env.ds.GetSumAmountBCD(QStringLiteral("BIG"))),
        plat::BcdToStr(plat::StrToBcd(QStringLiteral("1") + plat::FormatSettings().DecimalSeparator + "75")));
    // X stands for rows 1 and 2, whose quantities 2 and 3 give 5.
    EXPECT_EQ(
        env.ds.GetFilteredSumAmount(QStringLiteral("QTY"), QStringLiteral("NAME"), {QStringLiteral("X")}),
        Currency::FromInt64(5))
        << "filter values match regardless of case";
    // An unknown filter field raises, whereas an unknown field to sum gives zero at the end of
    // this test.
    EXPECT_THROW(
        env.ds.GetFilteredSumAmount(QStringLiteral("QTY"), QStringLiteral("NOPE"), {QStringLiteral("x")}),
        plat::Exception);
    env.ds.SetOnFilter([](TNDataStore&, const TNRow& row, bool& accept) { accept = row[0].ToInt64() != 1; });
    env.ds.SetFiltered(true);
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("AMT")), Currency::FromDouble(2.5));
    EXPECT_EQ(env.ds.GetSumAmount(QStringLiteral("UNKNOWN")), Currency());
}

// The two values add up to 1800000000000000, for which an exception is wanted instead of a wrapped
// total. The second half sums a currency column as BCD and expects 0.5 exactly.
TEST(DataSetTotals, AmountsConvertExactlyAndLongTotalsRaiseOnOverflow) {
    TNDataStore store;
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("N"), dtLong);
    store.Open();
    store.AddRow(Row({1, qint64(900000000000000LL)}));
    store.AddRow(Row({2, qint64(900000000000000LL)}));
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    EXPECT_THROW(ds.GetSumAmount(QStringLiteral("N")), plat::Exception) << "beyond what a total can hold";

    NamesEnv env;
    env.store.Clear();
    env.add(1, u"a", 0.5, 0, u"");
    EXPECT_EQ(plat::BcdToDouble(env.ds.GetSumAmountBCD(QStringLiteral("AMT"))), 0.5);
    env.store.Clear();
    EXPECT_TRUE(plat::BcdIsZero(env.ds.GetSumAmountBCD(QStringLiteral("AMT"))));
}

// Opening holds just the first 10 of 25 rows, which would sum to 55. The total refuses such a
// store instead of fetching the rest, so a caller has to fetch everything first; then 1 to 25 give
// 325.
TEST(DataSetTotals, AStoreNotFullyFetchedFailsItsCheck) {
    TNDataStore store;
    AddPacketColumns(store);
    auto fetcher = AttachPacketFetcher(store);
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    EXPECT_THROW(ds.GetSumAmount(QStringLiteral("ID")), plat::EAssertionFailed);
    store.FetchAll(-1);
    EXPECT_EQ(ds.GetSumAmount(QStringLiteral("ID")), Currency::FromInt64(25 * 26 / 2));
}

} // namespace

namespace {

TEST(DataSetValues, WidestTextCompareAndTheIteratorInSortOrder) {
    NamesEnv env;
    env.ds.SetIndexFields(QStringLiteral("-ID"));
    EXPECT_EQ(
        env.ds.GetMaxColumnSize(QStringLiteral("QTY"), [](QStringView text) { return int(text.size()) * 7; }),
        7);
    EXPECT_EQ(env.ds.GetMaxColumnSize(QStringLiteral("NOPE"), [](QStringView) { return 99; }), 0);
    std::vector<QString> ids;
    env.ds.RecordIterator([&](int place, const TNRow& row) {
        EXPECT_EQ(place, int(ids.size()));
        ids.push_back(row[0].ToString());
    });
    EXPECT_EQ(ids, (std::vector<QString>{"3", "2", "1"}));
    // Positions in GetBookmark are those of the store, where ID 1 is at 0 and ID 3 at 2 whatever
    // the data set's order.
    const QString first = BookmarkToStr(env.store.GetBookmark(0));
    const QString third = BookmarkToStr(env.store.GetBookmark(2));
    EXPECT_GT(env.ds.Compare(first, third), 0) << "ID 1 comes after ID 3 in a descending order";
    EXPECT_EQ(env.ds.Compare(first, first), 0);
    EXPECT_EQ(env.ds.Compare(QStringLiteral("nothing"), first), -1);
    EXPECT_EQ(env.ds.GetFieldIndexByFieldName(QStringLiteral("QTY")), 3);
    // The 2 is a position in the store: ID 3 with quantity 4. Place 2 of the descending order
    // would be ID 1 with quantity 2.
    EXPECT_EQ(env.ds.GetAsInt64(QStringLiteral("QTY"), 2), 4);
}

} // namespace

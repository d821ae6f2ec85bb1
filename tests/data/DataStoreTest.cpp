/*
 * Exercises TNDataStore from the caller's side: row changes, unique and descending indexes, row
 * ids, lookups, typed reading, numbered rows, change events, provider mode and copying. The
 * fixture supplies a closed, named store; a test defines fields and often indexes, opens it, and
 * compares positions, ids, texts or exact error messages. Row positions are zero-based and follow
 * row id order, while an index has places of its own, so the two numbers must not be mixed up. One
 * test applies random changes to both the store and a std::map that predicts which changes must be
 * refused, and compares the two after each step.
 */
#include "data/NDataStore.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

using namespace nux;
using nux::test::MessageOf;
using nux::test::Row;
using nux::test::StoreInvariantsHold;

namespace {

// The names given to the form and the store appear in the error texts the tests compare, so
// renaming either one breaks those expectations.
struct Store : testing::Test {
    Store() {
        form.setObjectName(QStringLiteral("Form1"));
        store.SetName(QStringLiteral("ds"));
    }
    // Leaves ID as field 0 and NAME as field 1, limited to 10 characters. Callers run it before
    // opening the store.
    void idName() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
    }
    QObject form;
    // Declared after form because it takes the form's address: members are built in declaration
    // order and destroyed in reverse, so the form outlives the store.
    TNDataStore store{&form};
};

// --- the model-based test --------------------------------------------------------------------

// What a row holds, as the reference keeps it. Equal keys are decided here independently of
// the store: numbers by value, texts exactly, dates by the millisecond, null only equal to null.
struct ModelRow {
    qint64 id;
    QString name;
    std::optional<qint64> amount; // ten-thousandths
    std::optional<qint64> dateMs;
    // Read only when dateMs holds a value. toRow formats this date, while clashes compares dateMs,
    // so the two must be set together.
    plat::TDateTime date;

    // The order of the values must match the order in which the random test adds its fields: ID,
    // NAME, AMOUNT, DATE. A default TNRowItem stands for null.
    TNRow toRow() const {
        return {TNRowItem(static_cast<long long>(id)), TNRowItem(name),
                amount ? TNRowItem(CurrencyToNString(plat::Currency::FromRaw(*amount))) : TNRowItem(),
                dateMs ? TNRowItem(DateTimeToNString(date)) : TNRowItem()};
    }
};

// Draws from small ranges on purpose: with 30 ids, seven names, nine amounts and four days, key
// clashes are frequent enough to exercise the refusal paths. The bound of 7 must stay equal to the
// number of names.
ModelRow randomRow(QRandomGenerator& random) {
    static const char16_t* const names[] = {u"", u"a", u"A", u"б", u"Б", u"ё", u"z"};
    ModelRow row;
    row.id = random.bounded(30) + 1;
    row.name = QString::fromUtf16(names[random.bounded(7)]);
    // About one row in six keeps a null amount. Otherwise the draw 0 to 8 becomes -20000 to 20000
    // in steps of 5000, which is -2 to 2 in halves.
    if (random.bounded(6) != 0)
        row.amount = (qint64(random.bounded(9)) - 4) * 5000;
    if (random.bounded(5) != 0) {
        // Whole days plus less than half a millisecond: equal dates must be found equal.
        row.date = plat::EncodeDate(2020, 1, 1) + random.bounded(4) + random.bounded(4) * 0.0001 / 86400.0;
        // The largest offset, three steps of 0.0001 s, is 0.3 ms past midnight and still has to
        // give the same dateMs as midnight itself.
        row.dateMs = plat::DateTimeToMilliseconds(row.date);
    }
    return row;
}

// One term for each unique index of the random test: ID, -AMOUNT and NAME;DATE. The last needs
// both parts equal. Two empty optionals compare equal, so two null amounts clash too; with nine
// amounts plus null, the store can never hold more than ten rows there.
bool clashes(const ModelRow& a, const ModelRow& b) {
    return a.id == b.id || a.amount == b.amount || (a.name == b.name && a.dateMs == b.dateMs);
}

// Walks the map and the store in step, which works because std::map iterates by ascending row id
// and store positions follow the same order. A failed ASSERT leaves only this function, so the
// caller has to check for it.
void expectStoreMatches(TNDataStore& store, const std::map<qint32, ModelRow>& model) {
    ASSERT_EQ(store.FetchedCount(), int(model.size()));
    int position = 0;
    for (const auto& [rowID, row] : model) {
        ASSERT_EQ(store.GetRowID(position), rowID);
        const TNRow expected = row.toRow();
        const TNRow actual = store.GetRow(position);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i].ToString(), expected[i].ToString()) << "row id " << rowID << " field " << i;
        ++position;
    }
    // The descending index over AMOUNT, against an order computed here: amounts from the
    // highest, null (the lowest value) last.
    std::vector<std::optional<qint64>> amounts;
    for (const auto& entry : model)
        amounts.push_back(entry.second.amount);
    // Gives a strict ordering even with nulls: a value goes before a null, and two nulls compare
    // as not less, which std::sort requires.
    std::sort(amounts.begin(), amounts.end(), [](const auto& a, const auto& b) {
        if (!a || !b)
            return a.has_value() && !b.has_value();
        return *a > *b;
    });
    TNIndexDef* byAmount = store.IndexDefs().FindKey(QStringLiteral("-AMOUNT"), false, false);
    ASSERT_NE(byAmount, nullptr);
    for (int place = 0; place < byAmount->Count(); ++place) {
        // Cell 2 is AMOUNT. The raw values are compared, so the check does not depend on how a
        // currency is formatted.
        const TNCellView cell = byAmount->GetBinaryRow(place).Cell(2);
        ASSERT_EQ(cell.IsNull(), !amounts[size_t(place)].has_value());
        if (!cell.IsNull()) {
            ASSERT_EQ(GetCurrency(cell).Raw(), *amounts[size_t(place)]);
        }
    }
}

// Fixed seeds make a failure repeatable, and the traces name the seed and step. The store stays
// open throughout; Clear empties it for each seed while the model starts anew.
TEST_F(Store, RandomChangesKeepEveryIndexCompleteSortedAndUnique) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 8);
    store.Fields().AddField(QStringLiteral("AMOUNT"), dtCurrency);
    store.Fields().AddField(QStringLiteral("DATE"), dtDateTime);
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("-AMOUNT"));
    store.IndexDefs().Add(QStringLiteral("NAME;DATE"));
    store.Open();

    for (quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        QRandomGenerator random(seed);
        store.Clear();
        std::map<qint32, ModelRow> model;
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // An empty model forces an add, since there is no row to update or delete. Otherwise 0
            // to 10 adds, 11 to 15 updates and 16 to 19 deletes, so adds make up 55 percent.
            const quint32 action = model.empty() ? 0 : random.bounded(20);
            const ModelRow row = randomRow(random);
            if (action < 11) {
                const bool clash = std::any_of(model.begin(), model.end(),
                                               [&](const auto& entry) { return clashes(entry.second, row); });
                // Read before the add because the id is consumed whether the add succeeds or is
                // refused. Deriving it from the store also avoids assuming that Clear resets the
                // counter.
                const qint32 nextID = store.CurrentRowID() + 1;
                if (clash) {
                    EXPECT_THROW(store.AddRow(row.toRow()), ENError);
                } else {
                    // A new row gets the highest id so far, so it lands at the end and its
                    // position equals the old row count.
                    ASSERT_EQ(store.AddRow(row.toRow()), int(model.size()));
                    model[nextID] = row;
                }
                EXPECT_EQ(store.CurrentRowID(), nextID);
            } else {
                const int position = int(random.bounded(quint32(model.size())));
                auto target = std::next(model.begin(), position);
                if (action < 16) {
                    // The row being replaced is left out of the comparison: an update may keep its
                    // own keys and must clash only with other rows.
                    const bool clash = std::any_of(model.begin(), model.end(), [&](const auto& entry) {
                        return entry.first != target->first && clashes(entry.second, row);
                    });
                    if (clash) {
                        EXPECT_THROW(store.UpdateRow(position, row.toRow()), ENError);
                    } else {
                        store.UpdateRow(position, row.toRow());
                        target->second = row;
                    }
                } else {
                    store.DeleteRow(position);
                    model.erase(target);
                }
            }
            ASSERT_TRUE(StoreInvariantsHold(store));
            expectStoreMatches(store, model);
            // Needed because a fatal failure inside expectStoreMatches returns only from that
            // helper; without this check the loop would go on with a store and model that already
            // differ.
            if (HasFatalFailure())
                return;
        }
    }
}

// --- rows, ids and indexes -------------------------------------------------------------------

TEST_F(Store, DuplicateKeyIsRefusedAndLeavesOneRow) {
    idName();
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.Open();
    store.AddRow(Row({1, u"a"}));
    EXPECT_EQ(
        MessageOf<ENError>([&] {
            store.AddRow(Row({1, u"b"}));
        }),
        QStringLiteral("Запись с указанными значениями индексных полей (ID=\"1\") уже присутствует в наборе "
                       "данных ds"));
    EXPECT_EQ(store.FetchedCount(), 1);
    EXPECT_EQ(store.CurrentRowID(), 2); // the failed add used up an id

    TNIndexDef* violated = nullptr;
    // The handler receives the index that was violated and an action preset to ivaFail. Changing
    // it to ivaAbort turns the refusal into EAbort instead of ENError; the row is kept out either
    // way.
    store.OnIndexViolation = [&](TNIndexDef& index, TIndexViolationAction& action) {
        violated = &index;
        EXPECT_EQ(action, ivaFail);
        action = ivaAbort;
    };
    EXPECT_THROW(store.AddRow(Row({1, u"c"})), plat::EAbort);
    EXPECT_EQ(violated, store.IndexDefs()[0]);
    store.OnIndexViolation = [](TNIndexDef&, TIndexViolationAction&) {};
    EXPECT_THROW(store.AddRow(Row({1, u"d"})), ENError); // ivaFail raises the message
    EXPECT_EQ(store.FetchedCount(), 1);
    EXPECT_EQ(store.GetRow(0)[1].ToString(), QStringLiteral("a"));
    EXPECT_TRUE(StoreInvariantsHold(store));
}

// With two indexes, a clash found in the second must also undo what the update did in the first.
// The old key must still be found, the new one must not, and listeners must hear nothing.
TEST_F(Store, RejectedUpdateLeavesTheStoreExactlyAsItWas) {
    idName();
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("NAME"));
    store.Open();
    store.AddRow(Row({1, u"a"}));
    store.AddRow(Row({2, u"b"}));
    store.AddRow(Row({3, u"c"}));
    int deliveries = 0;
    TEventHandle* handle =
        store.AddEvent([&](TNDataStore&, TEventCode, const TNChangeData&) { ++deliveries; }, 9);
    const TNBinaryRow before = store.GetBinaryRow(0);

    // The new ID passes the first index; the name clashes in the second.
    EXPECT_THROW(store.UpdateRow(0, Row({10, u"c"})), ENError);
    EXPECT_TRUE(store.GetBinaryRow(0).SameRow(before));
    EXPECT_EQ(store.GetRow(0)[0].ToString(), QStringLiteral("1"));
    int place;
    EXPECT_TRUE(store.IndexDefs()[0]->FindByKey(QStringList{QStringLiteral("1")}, place));
    EXPECT_FALSE(store.IndexDefs()[0]->FindByKey(QStringList{QStringLiteral("10")}, place));
    EXPECT_TRUE(StoreInvariantsHold(store));
    EXPECT_EQ(deliveries, 0);

    store.UpdateRow(0, Row({10, u"d"}));
    // The ids are now 2, 3 and 10, so 10 stands at place 2. The index compares numbers; ordered as
    // text, 10 would come first.
    EXPECT_EQ(store.IndexDefs()[0]->GetRow(2)[0].ToString(), QStringLiteral("10"));
    EXPECT_EQ(deliveries, 1);
    // The listener refers to a local counter, while the store belongs to the fixture and outlives
    // this function, so it is removed before the counter goes away.
    store.DeleteEvent(handle);
}

TEST_F(Store, DeletingAPositionClosesTheGap) {
    idName();
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("-NAME"));
    store.Open();
    for (int i = 1; i <= 5; ++i)
        store.AddRow(Row({i, QString(QChar(u'a' + i))}));
    // Position 2 holds id 3. Later rows move up by one position but keep their ids, so ids 4 and 5
    // end at positions 2 and 3.
    store.DeleteRow(2);
    ASSERT_EQ(store.FetchedCount(), 4);
    const qint32 ids[] = {1, 2, 4, 5};
    for (int position = 0; position < 4; ++position)
        EXPECT_EQ(store.GetRowID(position), ids[position]);
    EXPECT_TRUE(StoreInvariantsHold(store));

    int position = -1;
    EXPECT_FALSE(store.GetByRowID(3, position));
    EXPECT_EQ(position, 2); // where id 3 would be
    EXPECT_TRUE(store.GetByRowID(4, position));
    EXPECT_EQ(position, 2);
    // An id above all the others reports the row count, 4, as the place where it would go.
    EXPECT_FALSE(store.GetByRowID(99, position));
    EXPECT_EQ(position, 4);
}

// An update puts a new row in place of the old one and does not alter it, so a TNBinaryRow taken
// earlier keeps its text. It stays readable after the row is deleted and the store closed, and the
// replacement keeps row id 1.
TEST_F(Store, RowsReadersHoldSurviveUpdateAndDelete) {
    idName();
    store.Open();
    store.AddRow(Row({1, u"first"}));
    const TNBinaryRow held = store.GetBinaryRow(0);
    store.UpdateRow(0, Row({1, u"second"}));
    EXPECT_EQ(GetStr(held.Cell(1)), QStringLiteral("first"));
    const TNBinaryRow again = store.GetBinaryRow(0);
    store.DeleteRow(0);
    store.Close();
    EXPECT_EQ(GetStr(again.Cell(1)), QStringLiteral("second"));
    EXPECT_EQ(again.RowID(), 1);
}

TEST_F(Store, RowIdCounterNeverWraps) {
    idName();
    store.Open();
    store.AddRow(Row({1, u"a"}));
    // Leaves exactly one id: the next add takes the maximum qint32, and the one after it must fail
    // without adding a row.
    store.SetCurrentRowID(std::numeric_limits<qint32>::max() - 1);
    store.AddRow(Row({2, u"b"}));
    EXPECT_EQ(store.GetRowID(1), std::numeric_limits<qint32>::max());
    EXPECT_EQ(MessageOf<ENError>([&] {
                  store.AddRow(Row({3, u"c"}));
              }),
              QStringLiteral("DataStore \"ds\": no row ids are left"));
    EXPECT_EQ(store.FetchedCount(), 2);
    // Moving the counter back to 5 is refused as well, as that could hand out ids already used.
    EXPECT_THROW(store.SetCurrentRowID(5), plat::EAssertionFailed);
    store.Close(); // clearing never resets the counter
    store.Open();
    EXPECT_THROW(store.AddRow(Row({3, u"c"})), ENError);
}

TEST_F(Store, RowsMustHaveOneValuePerUtilizedField) {
    idName();
    store.Open();
    EXPECT_THROW(store.AddRow(Row({1})), plat::EAssertionFailed);
    EXPECT_THROW(store.AddRow(Row({1, u"a", u"b"})), plat::EAssertionFailed);
    EXPECT_THROW(store.GetRow(0), plat::EAssertionFailed);
    // GetRow asserts on a position that does not exist, while GetSafeRow answers with an empty
    // row.
    EXPECT_EQ(store.GetSafeRow(0).size(), 0u);
    EXPECT_EQ(store.FetchedCount(), 0);
}

TEST_F(Store, StringLengthIsCheckedOnAdd) {
    idName();
    store.Open();
    // The text has 11 characters against the field's limit of 10, and the refused row is not
    // stored.
    EXPECT_EQ(MessageOf<plat::Exception>([&] {
                  store.AddRow(Row({1, u"12345678901"}));
              }),
              QStringLiteral("DataStore  \"ds\": длина строки превышает допустимую длину поля \"NAME\""));
    store.AddRow(Row({1, u"1234\r\n6789"})); // counted with LF line breaks: 9 characters
    EXPECT_EQ(store.FetchedCount(), 1);
}

// The key text alone selects the order; no index is defined beforehand. Fewer values than key
// fields match on the leading fields, and the result is the row's position in the store, not its
// place in the index.
TEST_F(Store, PrefixSearchFindsTheFirstRowInIndexOrder) {
    store.Fields().AddField(QStringLiteral("A"), dtLong);
    store.Fields().AddField(QStringLiteral("B"), dtLong);
    store.Open();
    store.AddRow(Row({2, 1}));
    store.AddRow(Row({1, 5}));
    store.AddRow(Row({1, 3}));
    store.AddRow(Row({1, TNRowItem()}));
    int position;
    ASSERT_TRUE(store.FindRecByIndex(QStringLiteral("A;B"), plat::Variant(1), position));
    EXPECT_EQ(position, 3); // B null sorts first
    ASSERT_TRUE(store.FindRecByIndex(QStringLiteral("A;-B"), plat::Variant(1), position));
    EXPECT_EQ(position, 1); // descending B: 5 comes first, null last
    // With both values given the match is exact: A = 1 and B = 3 is the third row added, position
    // 2.
    ASSERT_TRUE(store.FindRecByIndex(QStringLiteral("A;B"), plat::VarArrayOf({1, 3}), position));
    EXPECT_EQ(position, 2);
    // A failed search also sets the position to -1, so an earlier hit is not left behind.
    EXPECT_FALSE(store.FindRecByIndex(QStringLiteral("A;B"), plat::Variant(3), position));
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(store.FindRecByIndex(QStringLiteral("A"), plat::Variant::Null(), position));
    EXPECT_EQ(MessageOf<ENError>([&] {
                  store.FindRecByIndex(QStringLiteral("A;B"), plat::VarArrayOf({1, 2, 3}), position);
              }),
              QStringLiteral("KeyValues length more than key field count"));
}

TEST_F(Store, LookupValuesGivesOneValueOrAnArray) {
    idName();
    store.Fields().AddField(QStringLiteral("SUM"), dtCurrency);
    store.Fields().AddField(QStringLiteral("HIDDEN"), dtString)->SetUtilized(false);
    store.Open();
    // Three values for four fields: HIDDEN is not utilized, so rows carry no value for it and
    // reading it later raises an error.
    store.AddRow(Row({7, u"seven", u"1,5"}));
    EXPECT_EQ(store.LookupValues(QStringLiteral("NAME"), QStringLiteral("ID"), plat::Variant(7)),
              plat::Variant(QStringLiteral("seven")));
    // Two result fields give an array in the order asked for, so element 1 is SUM and keeps its
    // currency type. A single field gives a plain value, and a key that is not found gives null.
    const plat::Variant both =
        store.LookupValues(QStringLiteral("NAME;SUM"), QStringLiteral("ID"), plat::Variant(7));
    ASSERT_TRUE(plat::VarIsArray(both));
    EXPECT_EQ(plat::VarArrayGet(both, {1}).Kind(), plat::VariantKind::Currency);
    EXPECT_TRUE(store.LookupValues(QStringLiteral("NAME"), QStringLiteral("ID"), plat::Variant(8)).IsNull());
    EXPECT_EQ(MessageOf<plat::Exception>([&] {
                  store.LookupValues(QStringLiteral("HIDDEN"), QStringLiteral("ID"), plat::Variant(7));
              }),
              QStringLiteral("Для поля \"ds:HIDDEN\" значение не хранииться (Utilized = False)."));
    EXPECT_EQ(GetSumAmount(store, QStringLiteral("SUM")), plat::Currency::FromRaw(15000));
    EXPECT_EQ(TNRowHelper::GetValue(store.GetRow(0), store, QStringLiteral("NAME")), QStringLiteral("seven"));
    EXPECT_TRUE(TNRowHelper::GetValues({}, store, QStringLiteral("NAME")).IsNull());
}

TEST_F(Store, TypedGettersConvertOrRefuse) {
    store.Fields().AddField(QStringLiteral("S"), dtString);
    store.Fields().AddField(QStringLiteral("D"), dtDateTime);
    store.Fields().AddField(QStringLiteral("L"), dtLong);
    store.Fields().AddField(QStringLiteral("C"), dtCurrency);
    store.Fields().AddField(QStringLiteral("B"), dtBCD);
    store.Open();
    store.AddRow(Row({u"12", u"2020-02-29T10:00:00.000", 42, u"2,5", u"1,25"}));
    store.AddRow(Row({u"", u"", u"", u"3,5", u""}));
    const QString notSupported = QStringLiteral("Данный вид преобразования не поддерживается.");
    const QString unknown = QStringLiteral("Неизвестный тип данных");

    // These getters take the field index first and the row position second, the reverse of
    // GetRow(position)[field].
    EXPECT_EQ(store.GetAsString(1, 0), QStringLiteral("29.02.2020 10:00:00"));
    EXPECT_EQ(store.GetAsString(3, 0), QStringLiteral("2,5"));
    EXPECT_EQ(store.GetAsString(4, 0), QStringLiteral("1,25"));
    EXPECT_EQ(store.GetAsString(2, 1), QString());
    // Text is converted when it reads as a number. For currency, 2.5 gives 2 and 3.5 gives 4,
    // because a half goes to the even neighbour.
    EXPECT_EQ(store.GetAsLong(0, 0), 12);
    EXPECT_EQ(store.GetAsLong(3, 0), 2); // halves to even
    EXPECT_EQ(store.GetAsLong(3, 1), 4);
    EXPECT_EQ(store.GetAsCurrency(2, 0), plat::Currency::FromInt64(42));
    EXPECT_EQ(store.GetAsCurrency(0, 0), plat::Currency::FromInt64(12));
    EXPECT_EQ(store.GetAsDateTime(0, 1), 0.0);
    EXPECT_EQ(plat::BcdToStr(store.GetAsBCD(4, 0)), QStringLiteral("1,25"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsLong(1, 0); }), notSupported);
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsDateTime(2, 0); }), notSupported);
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsCurrency(1, 0); }), notSupported);
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsBCD(3, 0); }), notSupported);
    // BCD fields are refused with a different message from the unsupported conversions above, so
    // the two cases must stay apart.
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsLong(4, 0); }), unknown);
    EXPECT_EQ(MessageOf<ENError>([&] { store.GetAsDateTime(4, 0); }), unknown);
}

// N is kept by the store: within each value of G the rows are numbered from 1 without gaps, and
// any insert, delete or move renumbers the others in its group.
TEST_F(Store, NumberFieldNumbersRowsWithinTheirGroup) {
    store.Fields().AddField(QStringLiteral("G"), dtLong);
    TNField* n = store.Fields().AddField(QStringLiteral("N"), dtLong);
    store.Fields().AddField(QStringLiteral("X"), dtString);
    n->SetIsNumber(true);
    n->SetAltFields(QStringLiteral("G"));
    store.Open();
    ASSERT_EQ(store.GetNumFieldIndex(), 1);
    // Lists the rows by position as X=N, so a changed number shows up even though the rows
    // themselves do not move.
    auto numbers = [&] {
        QStringList list;
        for (int position = 0; position < store.FetchedCount(); ++position)
            list.append(store.GetRow(position)[2].ToString() + QLatin1Char('=') +
                        store.GetRow(position)[1].ToString());
        return list.join(QLatin1Char(' '));
    };
    store.AddRow(Row({1, u"", u"a"}));
    store.AddRow(Row({1, u"", u"b"}));
    store.AddRow(Row({2, u"", u"c"}));
    EXPECT_EQ(numbers(), QStringLiteral("a=1 b=2 c=1"));
    store.DeleteRow(0);
    EXPECT_EQ(numbers(), QStringLiteral("b=1 c=1"));
    // Asking for number 1 in group 1 puts d first there and pushes b from 1 to 2; c is in group 2
    // and keeps its number.
    store.AddRow(Row({1, 1, u"d"}));
    EXPECT_EQ(numbers(), QStringLiteral("b=2 c=1 d=1"));
    store.AddRow(Row({1, 7, u"e"})); // a number past the group's end goes last
    EXPECT_EQ(numbers(), QStringLiteral("b=2 c=1 d=1 e=3"));
    // Moving d into group 2 before c closes its gap in group 1 and opens one in group 2.
    store.UpdateRow(2, Row({2, 1, u"d"}));
    // In group 1, b drops from 2 to 1 and e from 3 to 2; in group 2, d takes 1 and c moves up to
    // 2.
    EXPECT_EQ(numbers(), QStringLiteral("b=1 c=2 d=1 e=2"));
    // Within a group the rows in between move toward the gap.
    store.AddRow(Row({2, u"", u"f"}));
    store.UpdateRow(2, Row({2, 3, u"d"}));
    // f joined group 2 as number 3. Moving d from 1 to 3 then shifts c from 2 to 1 and f from 3 to
    // 2, while b and e in group 1 stay put.
    EXPECT_EQ(numbers(), QStringLiteral("b=1 c=1 d=3 e=2 f=2"));
    EXPECT_TRUE(StoreInvariantsHold(store));
    store.Close();
    EXPECT_EQ(store.GetNumFieldIndex(), -1);
}

// Without AltFields the whole store is one group, so inserting c as number 1 changes both a and b.
// Each changed row must reach listeners as an update next to the insert.
TEST_F(Store, RenumberedRowsAreReportedAsUpdates) {
    store.Fields().AddField(QStringLiteral("N"), dtLong)->SetIsNumber(true);
    store.Fields().AddField(QStringLiteral("X"), dtString);
    store.Open();
    store.AddRow(Row({u"", u"a"}));
    store.AddRow(Row({u"", u"b"}));
    std::vector<std::pair<TNChangeRowKind, qint32>> seen;
    TEventHandle* handle = store.AddEvent(
        [&](TNDataStore&, TEventCode, const TNChangeData& data) {
            for (const TNChangeRow& change : data)
                seen.emplace_back(change.Kind, change.RowID);
        },
        9);
    store.AddRow(Row({1, u"c"}));
    const std::vector<std::pair<TNChangeRowKind, qint32>> expected = {
        {crkInsert, 3}, {crkUpdate, 2}, {crkUpdate, 1}};
    std::vector<std::pair<TNChangeRowKind, qint32>> sorted = seen;
    // The insert must come first, so it is left out of the sort. The order of the updates is not
    // fixed, so they are sorted by descending id before comparing.
    std::sort(sorted.begin() + 1, sorted.end(), [](auto a, auto b) { return a.second > b.second; });
    EXPECT_EQ(sorted, expected);
    store.DeleteEvent(handle);
}

// Plays the server in provider mode: Refetch fills the store with numbered rows in one go, and
// FetchNextPacket never has more to give.
struct FakeFetcher : INDataStoreFetcher {
    int rows = 120;
    int refetches = 0;
    void InitServer(TNDataStore&) override {}
    bool Refetch(TNDataStore& store) override {
        ++refetches;
        store.BeginUpdate();
        // The unchecked calls are needed because Clear and AddRow refuse to work on a store in
        // provider mode.
        store.ClearUnchecked();
        store.Init();
        for (int i = 1; i <= rows; ++i)
            store.AddRowUnchecked(Row({i, u"x"}));
        store.SetActiveState(true);
        store.SetServerRecordCount(-1);
        store.EndUpdate();
        return true;
    }
    bool FetchNextPacket(TNDataStore&, bool) override { return false; }
};

TEST_F(Store, ProviderModeCountsAndRefusals) {
    idName();
    store.SetProviderName(QStringLiteral("PROV"));
    // Without a fetcher of its own the store fetches through NServer, which has no driver here.
    EXPECT_EQ(MessageOf<plat::Exception>([&] { store.Open(); }),
              QStringLiteral("Server connection is not initialized"));
    EXPECT_FALSE(store.Active());
    auto fetcher = std::make_shared<FakeFetcher>();
    store.SetFetcher(fetcher);
    store.Open();
    EXPECT_EQ(store.FetchedCount(), 120);
    // With the server count at -1 the total is an estimate, 500 above the 120 rows fetched.
    // MaxSize then caps it at 300, and a known server count of 150 replaces it.
    EXPECT_EQ(store.RecordCount(), 620);
    store.SetMaxSize(300);
    EXPECT_EQ(store.RecordCount(), 300);
    store.SetServerRecordCount(150);
    EXPECT_EQ(store.RecordCount(), 150);
    EXPECT_FALSE(store.AllFetched());

    EXPECT_EQ(MessageOf<ENError>([&] {
                  store.AddRow(Row({500, u"y"}));
              }),
              QStringLiteral("Changing data for DataStore \"ds\" in provider mode is not allowed"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.Clear(); }),
              QStringLiteral("Unable to clear data for non-local data set"));
    store.SetAllowChangeData(true);
    store.AddRow(Row({500, u"y"}));
    EXPECT_EQ(MessageOf<ENError>([&] { store.SetProviderName(QStringLiteral("OTHER")); }),
              QStringLiteral("DataStore \"ds\" should be closed"));
    // An open store refuses another provider name but accepts an empty one, which makes it local.
    // The count is then simply the rows held: 120 fetched plus the one added.
    store.SetProviderName(QString());
    EXPECT_TRUE(store.IsLocal());
    EXPECT_EQ(store.RecordCount(), 121);
    store.Close();
    EXPECT_EQ(store.RecordCount(), 0);
}

// Field names are compared without regard to case, so A and a count as the same name. The check
// comes with Open, not AddField, and the store stays closed.
TEST_F(Store, OpeningRefusesRepeatedFieldNames) {
    store.Fields().AddField(QStringLiteral("A"), dtLong);
    store.Fields().AddField(QStringLiteral("a"), dtLong);
    EXPECT_EQ(MessageOf<ENError>([&] { store.Open(); }),
              QStringLiteral("Дублирующееся название поля в DataStore. DataStore: ds Form: Form1 Поле: A"));
    EXPECT_FALSE(store.Active());
}

TEST_F(Store, CopyInToKeepsRowIdsAndSharesTheRows) {
    idName();
    store.Open();
    store.AddRow(Row({1, u"a"}));
    store.AddRow(Row({2, u"b"}));
    store.AddRow(Row({3, u"c"}));
    store.DeleteRow(1);
    TNDataStore dest;
    dest.SetName(QStringLiteral("copy"));
    dest.Fields().AddField(QStringLiteral("ID"), dtLong);
    dest.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
    // The source has no such index, so the copy has to build it for the destination from the rows
    // it receives.
    dest.IndexDefs().Add(QStringLiteral("NAME"));
    store.CopyInTo(dest);
    ASSERT_EQ(dest.FetchedCount(), 2);
    EXPECT_EQ(dest.GetRowID(0), 1);
    // The gap left by deleting id 2 is carried over: the second row is still id 3, not renumbered
    // to 2.
    EXPECT_EQ(dest.GetRowID(1), 3);
    EXPECT_EQ(dest.CurrentRowID(), store.CurrentRowID());
    EXPECT_TRUE(dest.GetBinaryRow(1).SameRow(store.GetBinaryRow(1)));
    EXPECT_TRUE(StoreInvariantsHold(dest));

    // The same fields in another order are enough for a refusal, since rows hold their values by
    // field position.
    TNDataStore other;
    other.SetName(QStringLiteral("other"));
    other.Fields().AddField(QStringLiteral("NAME"), dtString);
    other.Fields().AddField(QStringLiteral("ID"), dtLong);
    EXPECT_EQ(
        MessageOf<ENError>([&] { store.CopyInTo(other); }),
        QStringLiteral("Unable to copy data for different data store.\r\nSource - ds (Owner - Form1)\r\n"
                       "Dest - other (Owner - NULL)"));
    other.Close();
    other.SetProviderName(QStringLiteral("P"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.CopyInTo(other); }),
              QStringLiteral("Unable to copy data for non-local data set"));
}

TEST_F(Store, BulkLoadInIndexOrderAndOutOfIt) {
    idName();
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("-NAME"));
    store.Open();
    store.BeginUpdate();
    // 7919 and 5000 share no factor, so the products modulo 5000 hit each value from 0 to 4999
    // exactly once: the ID index is filled out of order yet without duplicates.
    for (int i = 0; i < 5000; ++i) // enough rows for the index to span many chunks
        store.AddRow(Row({(i * 7919) % 5000, QString::number(i)}));
    store.EndUpdate();
    EXPECT_TRUE(StoreInvariantsHold(store));
    // Runs from the end so that a deletion does not shift the positions still to come. Positions
    // 4999, 4996 and so on down to 1 go, which is 1667 rows and leaves 3333.
    for (int position = store.FetchedCount() - 1; position >= 0; position -= 3)
        store.DeleteRow(position);
    EXPECT_TRUE(StoreInvariantsHold(store));
    EXPECT_EQ(store.FetchedCount(), 3333);
    // Row ids left with gaps: every id is found at its place, every missing one is not.
    int expected = 0;
    // Starts at 0 and ends one past the last id, so ids below and above the whole range are tried
    // as well.
    for (qint32 rowID = 0; rowID <= store.CurrentRowID() + 1; ++rowID) {
        int position = -1;
        // Ids were position plus 1, so the deleted ones are 2, 5, 8 up to 5000. The running count
        // of held ids is the expected position for a hit, and also the insertion place for a miss.
        const bool held = rowID >= 1 && rowID <= 5000 && (rowID - 2) % 3 != 0;
        ASSERT_EQ(store.GetByRowID(rowID, position), held) << rowID;
        ASSERT_EQ(position, expected) << rowID;
        expected += held ? 1 : 0;
    }
}

} // namespace

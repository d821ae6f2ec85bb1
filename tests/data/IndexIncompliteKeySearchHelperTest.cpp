// The walk over the rows of a key prefix, its XML output and its sums.
#include "data/IndexIncompliteKeySearchHelper.h"

#include "StoreChecks.h"

#include "core/NStringUtils.h"
#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::Currency;

namespace {

// Gives each test a store of three documents. The lines of DOC 2 are added as 2, 1, 3, so a walk
// that yields 1, 2, 3 proves that the order comes from the index and not from the order of adding.
struct LinesEnv {
    LinesEnv() {
        store.Fields().AddField(QStringLiteral("DOC"), dtLong);
        store.Fields().AddField(QStringLiteral("LINE"), dtLong);
        store.Fields().AddField(QStringLiteral("KIND"), dtString, 5);
        store.Fields().AddField(QStringLiteral("SUM"), dtCurrency);
        store.Open();
        // The SUM cells are given as text, so an amount goes from double through Currency to its
        // NString form.
        const auto amount = [](double value) { return CurrencyToNString(Currency::FromDouble(value)); };
        store.AddRow(Row({1, 1, u"a", amount(1.5)}));
        store.AddRow(Row({2, 2, u"b", amount(10)}));
        // This row serves two edge cases. Its SUM is empty, which the totals must take as zero,
        // and it was added third, which the row ID check relies on.
        store.AddRow(Row({2, 1, u"A", u""}));
        store.AddRow(Row({2, 3, u"c", amount(0.25)}));
        store.AddRow(Row({3, 1, u"a", amount(7)}));
    }
    TNDataStore store;
};

// The key has to be a leading run of whole field names from the index list, matched with letter
// case. LINE is in the index but not first, and DO begins the text of DOC without being a field
// name.
TEST(IndexIncompliteKeySearchHelper, KeyFieldsMustLeadTheIndexFieldsAsWritten) {
    LinesEnv env;
    TIndexIncompliteKeySearchHelper helper;
    struct Case {
        const char* keys;
        bool accepted;
    };
    for (const Case& c : {Case{"DOC", true}, Case{"DOC;LINE", true}, Case{"LINE", false}, Case{"doc", false},
                          Case{"DO", false}}) {
        SCOPED_TRACE(c.keys);
        // One value is needed for each key field: DOC alone takes 2, DOC;LINE takes 2 and 1.
        QStringList values = {QStringLiteral("2")};
        if (QString::fromLatin1(c.keys).contains(QLatin1Char(';')))
            values << QStringLiteral("1");
        try {
            // A refused key throws, so the next line is reached just for accepted ones, and the
            // handler checks the refused ones and their message.
            helper.FindFirst(env.store, QStringLiteral("DOC;LINE"), QString::fromLatin1(c.keys), values);
            EXPECT_TRUE(c.accepted);
        } catch (const plat::Exception& e) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(e.Message(), SInvalidIncompliteKey.toString());
        }
    }
    EXPECT_THROW(helper.FindFirst(env.store, QStringLiteral("-DOC;LINE"), QStringLiteral("DOC"),
                                  {QStringLiteral("2")}),
                 plat::Exception)
        << "a descending first field never takes a key";
}

TEST(IndexIncompliteKeySearchHelper, TheWalkStopsAtTheEndOfThePrefix) {
    LinesEnv env;
    TIndexIncompliteKeySearchHelper helper;
    std::vector<QString> lines;
    // The walk starts on the first row with DOC 2, and Finded turns false once the following index
    // row belongs to another document.
    for (helper.FindFirst(env.store, QStringLiteral("DOC;LINE"), QStringLiteral("DOC"),
                          {QStringLiteral("2")});
         helper.Finded(); helper.FindNext())
        lines.push_back(helper.Row()[1].ToString());
    EXPECT_EQ(lines, (std::vector<QString>{"1", "2", "3"}));
    // Without arguments the search goes back to the start of the prefix set last, even though the
    // walk has already run past its end.
    helper.FindFirst();
    EXPECT_EQ(helper.RowID(), 3) << "the row of line 1 was added third";
    // DOC 3 is last in the index, so here the walk ends because the rows run out, not because a
    // different key follows.
    for (helper.FindFirst(env.store, QStringLiteral("DOC;LINE"), QStringLiteral("DOC"),
                          {QStringLiteral("3")});
         helper.Finded(); helper.FindNext())
        EXPECT_EQ(helper.Row()[0].ToString(), QStringLiteral("3"));
    EXPECT_EQ(helper.RecordIndex(), -1) << "past the last held row";
    // A key without rows is no error: the helper stands on nothing and gives -1 for both the
    // position and the row ID.
    helper.FindFirst(env.store, QStringLiteral("DOC;LINE"), QStringLiteral("DOC"), {QStringLiteral("9")});
    EXPECT_FALSE(helper.Finded());
    EXPECT_EQ(helper.RecordIndex(), -1);
    EXPECT_EQ(helper.RowID(), -1);
}

TEST(IndexIncompliteKeySearchHelper, XmlElementsOfTheMatchingRows) {
    LinesEnv env;
    const qo::TXmlDocument document = qo::TXmlDocument::New();
    const qo::TXmlElement root = document.CreateElement(QStringLiteral("ROOT"));
    document.AppendChild(root);
    // One LINE element is made for each accepted row of DOC 2. The names in A;B pair up with the
    // values x and y, which are written on each element as constant attributes.
    GetXMLData(root, QStringLiteral("LINE"), env.store, QStringLiteral("DOC;LINE"), QStringLiteral("DOC"),
               {QStringLiteral("2")}, QStringLiteral("A;B"), {QStringLiteral("x"), QStringLiteral("y")}, true,
               [](TNDataStore&, const TNRow& row, bool& accept) {
                   accept = row[1].ToString() != QStringLiteral("2");
               });
    const std::vector<qo::TXmlNode> lines = root.ChildNodes();
    ASSERT_EQ(lines.size(), 2u);
    for (const qo::TXmlNode& node : lines) {
        const qo::TXmlElement line(node);
        EXPECT_FALSE(line.HasAttribute(QStringLiteral("DOC")));
        EXPECT_TRUE(line.HasAttribute(QStringLiteral("LINE")));
        EXPECT_EQ(line.GetAttribute(QStringLiteral("A")), QStringLiteral("x"));
        EXPECT_EQ(line.GetAttribute(QStringLiteral("B")), QStringLiteral("y"));
    }
    EXPECT_EQ(qo::TXmlElement(lines[1]).GetAttribute(QStringLiteral("LINE")), QStringLiteral("3"));
}

TEST(IndexIncompliteKeySearchHelper, SumsCountEmptyValuesAsZero) {
    LinesEnv env;
    // The three amounts of DOC 2 are 10, empty and 0.25, which makes 10.25.
    EXPECT_EQ(GetSumAmountWhere(env.store, QStringLiteral("SUM"), QStringLiteral("DOC;LINE"),
                                QStringLiteral("DOC"), {QStringLiteral("2")}),
              Currency::FromDouble(10.25));
    // The wanted KIND is a capital C while the row holds a small c, so this match ignores letter
    // case and picks the single amount 0.25.
    EXPECT_EQ(GetSelectedSumAmount(env.store, QStringLiteral("SUM"), QStringLiteral("DOC;LINE"),
                                   QStringLiteral("DOC"), {QStringLiteral("2")}, QStringLiteral("KIND"),
                                   {QStringLiteral("C")}),
              Currency::FromDouble(0.25));
    // The new amount has 13 digits before the point. Added to 10.25 it gives 10000000000009.25,
    // which takes 14 digits before the point and two after it.
    env.store.AddRow(Row({2, 4, u"d", CurrencyToNString(Currency::FromInt64(9999999999999LL))}));
    EXPECT_THROW(GetSumAmountWhere(env.store, QStringLiteral("SUM"), QStringLiteral("DOC;LINE"),
                                   QStringLiteral("DOC"), {QStringLiteral("2")}),
                 plat::Exception)
        << "a total beyond 15 digits";
}

} // namespace

#include "qo_lib_rt/Nsysutils.h"
#include "qo_lib_rt/Strutil.h"

#include "platform/Exceptions.h"
#include "platform/TextCompare.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace plat;
using qo::TfxVarPr;

namespace {

struct TestObject : IInterface {};

Variant text(const char16_t* s) {
    return Variant(QString::fromUtf16(s));
}

TEST(TfxVarPr, CompareValueExTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Variant a;
        Variant b;
        bool caseInsensitive;
        int expected;
        const char* what;
    } cases[] = {
        // numbers by value across their kinds
        {5, 5.0, false, 0, "Int32 = Double"},
        {2, 30000000000LL, false, -1, "Int32 < Int64"},
        {Currency::FromRaw(15000), 1.5, false, 0, "Currency = Double"},
        {Currency::FromRaw(15000), 2, false, -1, "Currency < Int32"},
        {2.5, 2, false, 1, "Double > Int32"},
        {(1LL << 53) + 1, double(1LL << 53), false, 1, "Int64 beyond a double's precision"},
        {true, -1, false, 0, "True is -1 against a number"},
        {false, true, false, -1, "False < True"},
        {Variant::FromDateTime(45000.5), 45000.5, false, 0, "Date against its day count"},
        // text: the engine's total order, or letter case ignored with the flag
        {u"abc", u"ABC", true, 0, "case ignored"},
        {u"a", u"B", false, -1, "letter case is no primary difference"},
        {u"Б", u"а", false, 1, "Cyrillic by alphabet"},
        {u"ёж", u"жук", false, -1, "ё beside е, before ж"},
        {u"ёж", u"ЕЖ", true, 1, "ё still differs from е without case"},
        {u"10", u"9", false, -1, "digits in text compare as text"},
        {u"", u"a", false, -1, "empty text first"},
        // Null first; Unassigned acts as 0 or ''
        {Variant::Null(), Variant::Null(), false, 0, "Null = Null"},
        {Variant::Null(), 0, false, -1, "Null before 0"},
        {Variant::Null(), u"", false, -1, "Null before ''"},
        {Variant(), Variant::Null(), false, 1, "Unassigned after Null"},
        {Variant(), Variant(), false, 0, "Unassigned = Unassigned"},
        {Variant(), 0, false, 0, "Unassigned as 0"},
        {Variant(), u"", false, 0, "Unassigned as ''"},
        {Variant(), 1, false, -1, "Unassigned before 1"},
        // text against numbers converts the text
        {u"5", 5, false, 0, "number text = number"},
        {u"10", 9, false, 1, "number text compares as a number"},
        {u"1,5", 1.5, false, 0, "with the settings' separator"},
        // arrays element by element
        {VarArrayOf({1, u"a"}), VarArrayOf({1, u"b"}), false, -1, "arrays by their elements"},
        {VarArrayOf({1}), VarArrayOf({1, 2}), false, -1, "a prefix first"},
        {VarArrayOf({u"A", 2}), VarArrayOf({u"a", 2.0}), true, 0, "the flag reaches the elements"},
        {Variant::Null(), VarArrayOf({1}), false, -1, "Null before an array"},
        // what VarCompareValue leaves unordered still has a place
        {nan, nan, false, 0, "NaN = NaN"},
        {nan, 1e308, false, 1, "NaN after every number"},
        {Variant(std::make_shared<TestObject>()), 5, false, 1, "objects after plain values"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TfxVarPr::CompareValueEx(c.a, c.b, c.caseInsensitive), c.expected) << c.what;
        EXPECT_EQ(TfxVarPr::CompareValueEx(c.b, c.a, c.caseInsensitive), -c.expected)
            << c.what << " (reversed)";
    }
}

TEST(TfxVarPr, CompareValueExWithoutTheFlagIsTotalOnText) {
    // The index order: only identical strings are equal, and the pairs that letter case
    // alone tells apart still order the same way from both sides.
    EXPECT_NE(TfxVarPr::CompareValueEx(text(u"abc"), text(u"ABC"), false), 0);
    EXPECT_EQ(TfxVarPr::CompareValueEx(text(u"abc"), text(u"ABC"), false),
              qo::TStringComparer::StrCompDef(u"abc", u"ABC") < 0 ? -1 : 1);
    EXPECT_EQ(TfxVarPr::CompareValueEx(text(u"ABC"), text(u"abc"), false),
              -TfxVarPr::CompareValueEx(text(u"abc"), text(u"ABC"), false));
    EXPECT_EQ(TfxVarPr::CompareValueEx(text(u"abc"), text(u"abc"), false), 0);
}

TEST(TfxVarPr, CompareValueExObjectsByIdentity) {
    const auto first = std::make_shared<TestObject>();
    const auto second = std::make_shared<TestObject>();
    EXPECT_EQ(TfxVarPr::CompareValueEx(Variant(first), Variant(first), false), 0);
    const int r = TfxVarPr::CompareValueEx(Variant(first), Variant(second), false);
    EXPECT_NE(r, 0);
    EXPECT_EQ(TfxVarPr::CompareValueEx(Variant(second), Variant(first), false), -r);
}

TEST(TfxVarPr, CompareValueExRaisesForPairsWithoutAnOrder) {
    EXPECT_THROW(TfxVarPr::CompareValueEx(text(u"abc"), 5, false), EVariantTypeCastError);
    EXPECT_THROW(TfxVarPr::CompareValueEx(VarArrayOf({1}), 1, false), EVariantInvalidOpError);
    EXPECT_THROW(TfxVarPr::CompareValueEx(text(u"x"), VarArrayOf({u"x"}), true), EVariantInvalidOpError);
}

TEST(TfxVarPr, ToArrayOfVariant) {
    using Values = std::vector<Variant>;
    EXPECT_EQ(TfxVarPr::ToArrayOfVariant(5), Values{5});
    EXPECT_EQ(TfxVarPr::ToArrayOfVariant(text(u"a")), Values{text(u"a")});

    const Values fromNull = TfxVarPr::ToArrayOfVariant(Variant::Null());
    ASSERT_EQ(fromNull.size(), 1u);
    EXPECT_TRUE(fromNull[0].IsNull());
    const Values fromEmpty = TfxVarPr::ToArrayOfVariant(Variant());
    ASSERT_EQ(fromEmpty.size(), 1u);
    EXPECT_TRUE(fromEmpty[0].IsEmpty());

    const Values elements = TfxVarPr::ToArrayOfVariant(VarArrayOf({1, Variant::Null(), text(u"x")}));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Kind(), VariantKind::Int32);
    EXPECT_TRUE(elements[1].IsNull());
    EXPECT_EQ(elements[2], text(u"x"));

    EXPECT_TRUE(TfxVarPr::ToArrayOfVariant(VarArrayCreate({{0, -1}}, varVariant)).empty());

    Variant grid = VarArrayCreate({{0, 1}, {1, 2}}, varInteger);
    VarArrayPut(grid, 10, {0, 1});
    VarArrayPut(grid, 11, {1, 1});
    VarArrayPut(grid, 20, {0, 2});
    VarArrayPut(grid, 21, {1, 2});
    EXPECT_EQ(TfxVarPr::ToArrayOfVariant(grid), (Values{10, 11, 20, 21}));
}

TEST(TfxVarPr, ToIntReadsWhatItCanAndFallsBackToTheDefault) {
    const struct {
        Variant value;
        int expected;
    } cases[] = {
        {7, 7},
        {text(u"12"), 12},
        {text(u" 3"), 3},
        {text(u"$10"), 16},
        {text(u"-4"), -4},
        {2.5, 2},
        {3.5, 4},
        {true, -1},
        {Currency::FromRaw(25000), 2},
        {text(u"abc"), 99},
        {text(u""), 99},
        {Variant::Null(), 99},
        {Variant(), 99},
        {1e10, 99},
        {text(u"99999999999"), 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfxVarPr::ToInt(c.value, 99), c.expected) << ::testing::PrintToString(c.value);
    EXPECT_EQ(TfxVarPr::ToInt(text(u"")), 0);
}

TEST(TfxStrPr, AppendAndExtractValRoundTrip) {
    QString list;
    qo::TfxStrPr::Append(list, QStringLiteral("2"));
    qo::TfxStrPr::Append(list, QStringLiteral("4"));
    qo::TfxStrPr::Append(list, QString());
    qo::TfxStrPr::Append(list, QStringLiteral("3"));
    EXPECT_EQ(list, QStringLiteral("2,4,,3"));

    QStringList items;
    while (!list.isEmpty())
        items.append(qo::TfxStrPr::ExtractVal(list));
    EXPECT_EQ(items, (QStringList{QStringLiteral("2"), QStringLiteral("4"), QString(), QStringLiteral("3")}));

    QString pairs = QStringLiteral("a; b;");
    EXPECT_EQ(qo::TfxStrPr::ExtractVal(pairs, QStringLiteral("; ")), QStringLiteral("a"));
    EXPECT_EQ(pairs, QStringLiteral("b;"));
    EXPECT_EQ(qo::TfxStrPr::ExtractVal(pairs, QStringLiteral("; ")), QStringLiteral("b;"));
    EXPECT_TRUE(pairs.isEmpty());

    QString whole = QStringLiteral("a,b");
    EXPECT_EQ(qo::TfxStrPr::ExtractVal(whole, QString()), QStringLiteral("a,b"));
    EXPECT_TRUE(whole.isEmpty());
}

TEST(TfxStrPr, JoinPutsTheSeparatorOnlyBetween) {
    const QString crcr = QStringLiteral("\r\r");
    EXPECT_EQ(qo::TfxStrPr::Join({QStringLiteral("Ошибка 1"), QStringLiteral("Ошибка 2")}, crcr),
              QStringLiteral("Ошибка 1\r\rОшибка 2"));
    EXPECT_EQ(qo::TfxStrPr::Join({QStringLiteral("одна")}, crcr), QStringLiteral("одна"));
    EXPECT_EQ(qo::TfxStrPr::Join({}, crcr), QString());
}

TEST(TStringArrayPr, AppendReturnsTheIndexAndClearEmpties) {
    qo::TStringArray array;
    EXPECT_EQ(qo::TStringArrayPr::Append(array, QStringLiteral("a")), 0);
    EXPECT_EQ(qo::TStringArrayPr::Append(array, QStringLiteral("b")), 1);
    EXPECT_EQ(array, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    qo::TStringArrayPr::Clear(array);
    EXPECT_TRUE(array.isEmpty());
}

class DeveloperModeEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("NUX_DEVELOPER_MODE"))
            FSaved = qgetenv("NUX_DEVELOPER_MODE");
    }
    void TearDown() override {
        if (FSaved)
            qputenv("NUX_DEVELOPER_MODE", *FSaved);
        else
            qunsetenv("NUX_DEVELOPER_MODE");
    }

private:
    std::optional<QByteArray> FSaved;
};

TEST_F(DeveloperModeEnvironment, OnlyWhenTheVariableIsOne) {
    qunsetenv("NUX_DEVELOPER_MODE");
    EXPECT_FALSE(qo::IsDeveloperMode());
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}};
    for (const auto& c : cases) {
        qputenv("NUX_DEVELOPER_MODE", c.value);
        EXPECT_EQ(qo::IsDeveloperMode(), c.expected) << c.value;
    }
}

TEST(TStringComparer, StrCompDefIsTheEngineTotalOrder) {
    using qo::TStringComparer;
    EXPECT_LT(TStringComparer::StrCompDef(u"a", u"B"), 0);
    EXPECT_LT(TStringComparer::StrCompDef(u"ёлка", u"жук"), 0);
    EXPECT_LT(TStringComparer::StrCompDef(u"Z", u"а"), 0);
    EXPECT_EQ(TStringComparer::StrCompDef(u"Текст", u"Текст"), 0);
    const int r = TStringComparer::StrCompDef(u"текст", u"Текст");
    EXPECT_NE(r, 0);
    EXPECT_EQ(TStringComparer::StrCompDef(u"Текст", u"текст") < 0, r > 0);
    EXPECT_EQ(r < 0, CompareTextTotal(u"текст", u"Текст") < 0);
}

} // namespace

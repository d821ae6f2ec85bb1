/*
 * Checks how strings are ordered, from plain code unit comparison through collation to
 * CompareTextTotal, which must separate any two different strings. The collation tests are skipped
 * when the Qt build has none, while TScopedOrdinalCollation forces the fallback so that it is
 * tested in either case. ExpectTotalOrder holds the rules of a total order and runs over the same
 * awkward strings in both modes. The last test repeats the comparisons on several threads at once
 * and expects the results of a single thread.
 */
#include "platform/TextCompare.h"

#include "support/Printers.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace plat;

namespace {

// Reduces a result to -1, 0 or 1, for comparers that promise a sign but no particular magnitude.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

QString S(const char16_t* text) {
    return QString::fromUtf16(text);
}

struct Ordered {
    const char16_t* a;
    const char16_t* b;
    int expected; // sign
};

TEST(TextCompare, OrdinalComparers) {
    // Code unit order is not alphabetical: Ё (0x401) lies before the other Russian letters, so я
    // (0x44F) is greater. The emoji begins with the surrogate 0xD83D, which is below 0xFFFF
    // although its code point is higher.
    const Ordered compareStr[] = {
        {u"", u"", 0},       {u"", u"a", -1},
        {u"ab", u"abc", -1}, {u"abc", u"abd", -1},
        {u"A", u"a", -1},    {u"Б", u"а", -1},
        {u"я", u"Ё", 1},     {u"a", u"a", 0},
        {u"Z", u"a", -1},    {u"\U0001F600", u"\uFFFF", -1}, // code units, not code points
    };
    for (const Ordered& c : compareStr)
        EXPECT_EQ(Sign(CompareStr(c.a, c.b)), c.expected)
            << S(c.a).toStdString() << " / " << S(c.b).toStdString();

    // Only ASCII letters are folded, so Cyrillic а (0x430) stays above А (0x410).
    const Ordered compareText[] = {
        {u"abc", u"ABC", 0}, {u"abc", u"abd", -1}, {u"ab", u"ABC", -1},
        {u"", u"", 0},       {u"a", u"_", -1}, // letters compare as upper case: 'A' (0x41) < '_' (0x5F)
        {u"Z", u"[", -1},    {u"а", u"А", 1},  // no folding outside ASCII
        {u"x", u"", 1},
    };
    for (const Ordered& c : compareText)
        EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.expected)
            << S(c.a).toStdString() << " / " << S(c.b).toStdString();

    EXPECT_TRUE(SameText(u"Hello", u"hELLO"));
    EXPECT_FALSE(SameText(u"Привет", u"ПРИВЕТ"));
    EXPECT_FALSE(SameText(u"a", u"a "));
}

TEST(TextCompare, FixedCollation) {
    if (!CollationAvailable())
        GTEST_SKIP() << "no collation in this Qt build; the fallback is tested separately";
    // An accent counts only when the base letters are equal. "Ёлка" follows "елка" for its accent,
    // but "ель" follows "Ёлка" because the third letters, ь and к, decide first.
    const Ordered text[] = {
        {u"а", u"А", 0},          {u"Привет", u"пРИВЕТ", 0},
        {u"б", u"В", -1},         {u"ё", u"ж", -1},
        {u"е", u"ё", -1},         {u"Ёлка", u"елка", 1},
        {u"Яблоко", u"арбуз", 1}, {u"abc", u"ABC", 0},
        {u"", u"а", -1},          {u"ель", u"Ёлка", 1} /* ё is е but for an accent */,
        {u"10", u"9", -1},        {u"b", u"A", 1},
        {u"Zebra", u"арбуз", -1} /* Latin before Cyrillic */,
    };
    for (const Ordered& c : text) {
        // Compared without Sign: the result has to be exactly -1, 0 or 1, which ExpectTotalOrder
        // relies on too.
        EXPECT_EQ(AnsiCompareText(c.a, c.b), c.expected)
            << S(c.a).toStdString() << " / " << S(c.b).toStdString();
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.expected == 0);
    }
    // Case breaks ties and no more: а comes before А, yet Б still comes before в because the
    // letters differ.
    const Ordered str[] = {
        {u"а", u"А", -1}, // lower case first
        {u"Б", u"в", -1}, {u"ё", u"Ж", -1}, {u"abc", u"abc", 0}, {u"abc", u"Abc", -1},
    };
    for (const Ordered& c : str) {
        EXPECT_EQ(AnsiCompareStr(c.a, c.b), c.expected)
            << S(c.a).toStdString() << " / " << S(c.b).toStdString();
        EXPECT_EQ(AnsiSameStr(c.a, c.b), c.expected == 0);
    }
}

TEST(TextCompare, OrdinalFallback) {
    // The fallback lasts as long as this object, so it needs a name; an unnamed temporary would be
    // gone at the end of the statement.
    TScopedOrdinalCollation fallback;
    // Unlike CompareText, the fallback folds Cyrillic letters as well.
    EXPECT_EQ(AnsiCompareText(u"абвЁ", u"АБВё"), 0);
    EXPECT_TRUE(AnsiSameText(u"Straße", u"STRAßE"));
    EXPECT_LT(AnsiCompareText(u"abc", u"ABD"), 0);
    // Б (0x411) is below а (0x430), the reverse of the alphabetical order that collation gives.
    EXPECT_LT(AnsiCompareStr(u"Б", u"а"), 0); // code units
    EXPECT_GT(AnsiCompareStr(u"а", u"А"), 0);
    EXPECT_FALSE(AnsiSameStr(u"а", u"А"));
}

// Strings that collations like to tell apart or to merge.
QStringList TrickyStrings() {
    const char16_t* texts[] = {
        u"",        u" ",       u"  ",   u"a",          u"A",    u"b",      u"B",      u"ab",      u"aB",
        u"Ab",      u"a b",     u"a-b",  u"a_b",        u"a.b",  u"-",      u"_",      u".",       u"1",
        u"10",      u"2",       u"а",    u"А",          u"б",    u"Б",      u"е",      u"Е",       u"ё",
        u"Ё",       u"ж",       u"ёлка", u"Ёлка",       u"елка", u"Елка",   u"ель",    u"е\u0308", u"\u0001",
        u"a\u0001", u"\u0001a", u"ß",    u"ss",         u"SS",   u"é",      u"e",      u"E",       u"e\u0301",
        u"Ａ",      u"ﬁ",       u"fi",   u"\U0001F600", u"№",    u"Пароль", u"пароль", u"ПАРОЛЬ",
    };
    QStringList list;
    for (const char16_t* t : texts)
        list << QString::fromUtf16(t);
    return list;
}

void ExpectTotalOrder(const QStringList& strings) {
    const int n = int(strings.size());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Swapping the arguments must swap the sign.
            const int ab = Sign(CompareTextTotal(strings[i], strings[j]));
            const int ba = Sign(CompareTextTotal(strings[j], strings[i]));
            EXPECT_EQ(ab, -ba) << strings[i].toStdString() << " / " << strings[j].toStdString();
            // Zero is reserved for identical strings, so pairs that collation treats as equal
            // still need a tie-break.
            EXPECT_EQ(ab == 0, strings[i] == strings[j])
                << strings[i].toStdString() << " / " << strings[j].toStdString();
            // Refines the case-insensitive collation.
            const int text = AnsiCompareText(strings[i], strings[j]);
            // A difference found by AnsiCompareText must survive unchanged. When it reports a tie,
            // the total order is free to choose.
            if (text != 0) {
                EXPECT_EQ(ab, text) << strings[i].toStdString() << " / " << strings[j].toStdString();
            }
        }
    }
    // Tests transitivity on all triples. std::stable_sort below has undefined behaviour if its
    // predicate breaks this rule. The cost grows with the cube of the list length, so keep the
    // list short.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                if (CompareTextTotal(strings[i], strings[j]) < 0 &&
                    CompareTextTotal(strings[j], strings[k]) < 0) {
                    EXPECT_LT(CompareTextTotal(strings[i], strings[k]), 0)
                        << strings[i].toStdString() << " < " << strings[j].toStdString() << " < "
                        << strings[k].toStdString();
                }

    QStringList sorted = strings;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return CompareTextTotal(a, b) < 0; });
    for (int i = 0; i + 1 < n; ++i)
        EXPECT_LT(CompareTextTotal(sorted[i], sorted[i + 1]), 0)
            << sorted[i].toStdString() << " / " << sorted[i + 1].toStdString();
    // The order does not depend on where the strings started.
    QStringList reversed = strings;
    // A stable sort leaves tied elements in input order, so any tie would make the result from the
    // reversed list differ from the first one.
    std::reverse(reversed.begin(), reversed.end());
    std::stable_sort(reversed.begin(), reversed.end(),
                     [](const QString& a, const QString& b) { return CompareTextTotal(a, b) < 0; });
    EXPECT_EQ(reversed, sorted);
}

TEST(TextCompare, TotalOrderWithCollation) {
    if (!CollationAvailable())
        GTEST_SKIP() << "no collation in this Qt build";
    ExpectTotalOrder(TrickyStrings());
    // Together these lines give а < А < б and е < ё < ж: case and accent separate strings without
    // moving them past the next letter.
    EXPECT_LT(CompareTextTotal(u"а", u"А"), 0);
    EXPECT_LT(CompareTextTotal(u"А", u"б"), 0);
    EXPECT_LT(CompareTextTotal(u"е", u"ё"), 0);
    EXPECT_LT(CompareTextTotal(u"ё", u"ж"), 0);
}

TEST(TextCompare, TotalOrderWithOrdinalFallback) {
    TScopedOrdinalCollation fallback;
    ExpectTotalOrder(TrickyStrings());
    // Code units put the capital first here, the opposite of the order under collation.
    EXPECT_LT(CompareTextTotal(u"А", u"а"), 0);
}

TEST(TextCompare, SameResultsOnEveryThread) {
    const QStringList strings = TrickyStrings();
    // Computed on this thread before the others start, as the reference for all of them.
    std::vector<int> expected;
    for (const QString& a : strings)
        for (const QString& b : strings)
            expected.push_back(CompareTextTotal(a, b));
    // Each thread writes to its own element, so no lock is needed. The outer vector has its full
    // size before the first thread starts, since growing it later would invalidate the captured
    // references.
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&strings, &result] {
            // Repetition makes it likelier that the threads overlap. Clearing first keeps the
            // length equal to that of expected, so the last round is what gets compared.
            for (int round = 0; round < 20; ++round) {
                result.clear();
                for (const QString& a : strings)
                    for (const QString& b : strings)
                        result.push_back(CompareTextTotal(a, b));
            }
        });
    // The results may be read only after the join, and destroying a std::thread that is still
    // joinable would terminate the program.
    for (std::thread& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace

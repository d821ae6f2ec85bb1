#include "qo_lib_rt/Generics.h"

#include "qo_lib_rt/Strutil.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace plat;
using qo::TKeyIndex;

namespace {

using Index = TKeyIndex<QString>;

template <class T> std::vector<Variant> keysOf(const TKeyIndex<T>& index) {
    std::vector<Variant> keys;
    for (int i = 0; i < index.Count(); ++i)
        keys.push_back(index.KeyValue(i));
    return keys;
}

QStringList dataOf(const Index& index) {
    QStringList data;
    for (int i = 0; i < index.Count(); ++i)
        data.append(index.KeyData(i));
    return data;
}

Variant text(const char16_t* s) {
    return Variant(QString::fromUtf16(s));
}

TEST(TKeyIndex, SortedKeepsKeyOrderAndFindsInsertionPoints) {
    Index index(TDuplicates::dupError, false, true);
    EXPECT_EQ(index.AddKey(5, QStringLiteral("five")), 0);
    EXPECT_EQ(index.AddKey(1, QStringLiteral("one")), 0);
    EXPECT_EQ(index.AddKey(3.0, QStringLiteral("three")), 1);
    EXPECT_EQ(index.AddKey(Variant::Null(), QStringLiteral("root")), 0);
    EXPECT_EQ(index.AddKey(Currency::FromRaw(45000), QStringLiteral("four and a half")), 3);
    ASSERT_EQ(index.Count(), 5);
    EXPECT_TRUE(index.KeyValue(0).IsNull());
    EXPECT_EQ(dataOf(index), (QStringList{"root", "one", "three", "four and a half", "five"}));

    const struct {
        Variant key;
        bool found;
        int position;
    } lookups[] = {
        {Variant::Null(), true, 0},
        {0, false, 1},
        {1, true, 1},
        {3, true, 2},
        {4, false, 3},
        {4.5, true, 3},
        {6, false, 5},
        {text(u"5"), true, 4},
    };
    for (const auto& l : lookups) {
        int position = -1;
        EXPECT_EQ(index.FindKey(l.key, position), l.found) << ::testing::PrintToString(l.key);
        EXPECT_EQ(position, l.position) << ::testing::PrintToString(l.key);
        EXPECT_EQ(index.KeyExist(l.key), l.found);
    }
}

TEST(TKeyIndex, DuplicateAsErrorRaisesAndLeavesTheIndexAsItWas) {
    for (const bool sorted : {true, false}) {
        Index index(TDuplicates::dupError, false, sorted);
        index.AddKey(text(u"abc"), QStringLiteral("first"));
        index.AddKey(text(u"ABC"), QStringLiteral("other case"));
        try {
            index.AddKey(text(u"abc"), QStringLiteral("second"));
            ADD_FAILURE() << "no error, sorted " << sorted;
        } catch (const qo::EKeyIndexError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Значение ключа \"abc\" уже есть в индексе"));
            EXPECT_TRUE(e.InheritsFrom(u"EListError"));
            EXPECT_EQ(e.ClassName(), QStringLiteral("EKeyIndexError"));
        }
        EXPECT_EQ(index.Count(), 2) << sorted;
        int position = -1;
        ASSERT_TRUE(index.FindKey(text(u"abc"), position));
        EXPECT_EQ(index.KeyData(position), QStringLiteral("first")) << sorted;
    }

    Index arrays(TDuplicates::dupError, false, true);
    arrays.AddKey(VarArrayOf({1, text(u"a")}), QString());
    EXPECT_THROW(
        {
            try {
                arrays.AddKey(VarArrayOf({1.0, text(u"a")}), QString());
            } catch (const qo::EKeyIndexError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Значение ключа \"1, a\" уже есть в индексе"));
                throw;
            }
        },
        qo::EKeyIndexError);
}

TEST(TKeyIndex, CompareFlagDecidesWhetherLetterCaseMakesAnotherKey) {
    Index caseInsensitive(TDuplicates::dupIgnore, true, true);
    EXPECT_EQ(caseInsensitive.AddKey(text(u"Ключ"), QStringLiteral("first")), 0);
    EXPECT_EQ(caseInsensitive.AddKey(text(u"КЛЮЧ"), QStringLiteral("second")), 0);
    EXPECT_EQ(caseInsensitive.Count(), 1);
    EXPECT_EQ(caseInsensitive.KeyData(0), QStringLiteral("first"));
    EXPECT_TRUE(caseInsensitive.KeyExist(text(u"ключ")));

    Index caseSensitive(TDuplicates::dupIgnore, false, true);
    caseSensitive.AddKey(text(u"Ключ"), QString());
    caseSensitive.AddKey(text(u"КЛЮЧ"), QString());
    EXPECT_EQ(caseSensitive.Count(), 2);
    EXPECT_FALSE(caseSensitive.KeyExist(text(u"ключ")));
}

TEST(TKeyIndex, SortedTextFollowsTheEngineOrder) {
    Index index(TDuplicates::dupError, false, true);
    for (const char16_t* key : {u"ж", u"Б", u"ё", u"а", u"е", u"б", u"Z", u"a"})
        index.AddKey(text(key), QString());
    const std::vector<Variant> keys = keysOf(index);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_LT(qo::TStringComparer::StrCompDef(keys[i - 1].StringValue(), keys[i].StringValue()), 0)
            << keys[i - 1].StringValue().toStdString() << " before " << keys[i].StringValue().toStdString();
    }
    int position = -1;
    ASSERT_TRUE(index.FindKey(text(u"ё"), position));
    EXPECT_EQ(index.KeyValue(position - 1), text(u"е"));
    EXPECT_EQ(index.KeyValue(position + 1), text(u"ж"));
}

TEST(TKeyIndex, DuplicatesIgnoredReturnTheEntryAlreadyThere) {
    for (const bool sorted : {true, false}) {
        Index index(TDuplicates::dupIgnore, false, sorted);
        index.AddKey(9, QStringLiteral("nine"));
        index.AddKey(2, QStringLiteral("two"));
        EXPECT_EQ(index.AddKey(2.0, QStringLiteral("again")), sorted ? 0 : 1);
        EXPECT_EQ(index.Count(), 2);
        EXPECT_EQ(dataOf(index), sorted ? QStringList({"two", "nine"}) : QStringList({"nine", "two"}));
    }
}

TEST(TKeyIndex, SortedDuplicatesAcceptedFindTheFirstOfTheEqualKeys) {
    // Runs of equal keys at the start, the middle and the end, of lengths that put the
    // search's first hit anywhere inside the run.
    for (int run = 1; run <= 9; ++run) {
        for (const int key : {0, 5, 10}) {
            Index index(TDuplicates::dupAccept, false, true);
            for (int other : {0, 2, 4, 6, 8, 10})
                if (other != key)
                    index.AddKey(other, QString());
            for (int i = 0; i < run; ++i)
                index.AddKey(key, QString::number(i));
            int position = -1;
            ASSERT_TRUE(index.FindKey(key, position));
            int first = 0;
            while (index.KeyValue(first) != Variant(key))
                ++first;
            EXPECT_EQ(position, first) << "run " << run << " of key " << key;
            // Each new duplicate went before the equal ones.
            EXPECT_EQ(index.KeyData(position), QString::number(run - 1));
            EXPECT_EQ(index.KeyData(position + run - 1), QStringLiteral("0"));
        }
    }
}

TEST(TKeyIndex, DeleteKeyRemovesEveryEntryOfTheKey) {
    Index sorted(TDuplicates::dupAccept, false, true);
    for (const int key : {3, 1, 2, 2, 4, 2})
        sorted.AddKey(key, QString());
    EXPECT_TRUE(sorted.DeleteKey(2));
    EXPECT_EQ(keysOf(sorted), (std::vector<Variant>{1, 3, 4}));
    EXPECT_FALSE(sorted.DeleteKey(2));

    Index unsorted(TDuplicates::dupAccept, false, false);
    for (const int key : {2, 1, 2, 3, 2})
        unsorted.AddKey(key, QString::number(key));
    EXPECT_TRUE(unsorted.DeleteKey(2.0));
    EXPECT_EQ(keysOf(unsorted), (std::vector<Variant>{1, 3}));
    EXPECT_FALSE(unsorted.DeleteKey(Variant::Null()));
}

TEST(TKeyIndex, UnsortedKeepsTheOrderOfAddition) {
    Index index(TDuplicates::dupAccept, false, false);
    EXPECT_EQ(index.AddKey(7, QStringLiteral("a")), 0);
    EXPECT_EQ(index.AddKey(3, QStringLiteral("b")), 1);
    EXPECT_EQ(index.AddKey(7, QStringLiteral("c")), 2);
    EXPECT_EQ(index.AddKey(Variant::Null(), QStringLiteral("d")), 3);
    EXPECT_EQ(dataOf(index), (QStringList{"a", "b", "c", "d"}));

    int position = -1;
    EXPECT_TRUE(index.FindKey(7, position));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(index.FindKey(Variant::Null(), position));
    EXPECT_EQ(position, 3);
    EXPECT_FALSE(index.FindKey(5, position));
    EXPECT_EQ(position, index.Count());
}

TEST(TKeyIndex, EntriesAreReadAndWrittenByPosition) {
    Index index(TDuplicates::dupError, false, true);
    index.AddKey(1, QStringLiteral("one"));
    index.AddKey(2, QStringLiteral("two"));
    index.SetKeyData(0, QStringLiteral("uno"));
    index.KeyData(1) += QStringLiteral("!");
    index.SetKeyValue(1, 20);
    index.SetRec(0, {10, QStringLiteral("ten")});
    EXPECT_EQ(keysOf(index), (std::vector<Variant>{10, 20}));
    EXPECT_EQ(dataOf(index), (QStringList{"ten", "two!"}));
    EXPECT_EQ(index.Rec(1).Data, QStringLiteral("two!"));

    index.Delete(0);
    EXPECT_EQ(keysOf(index), (std::vector<Variant>{20}));
    for (const int bad : {-1, 1}) {
        try {
            index.KeyValue(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
        EXPECT_THROW(index.Delete(bad), EListError);
        EXPECT_THROW(index.SetKeyData(bad, QString()), EListError);
    }
    index.Clear();
    EXPECT_EQ(index.Count(), 0);
    EXPECT_FALSE(index.KeyExist(20));
}

TEST(TKeyIndex, HoldsMoveOnlyListsUnderParentKeys) {
    // The grouping of rows under their parent id: find the list of the key or add one, then
    // take lists out again.
    using Rows = std::vector<std::unique_ptr<int>>;
    TKeyIndex<Rows> index(TDuplicates::dupError, false, true);
    const struct {
        Variant parent;
        int row;
    } rows[] = {{Variant::Null(), 1}, {1, 2}, {1, 3}, {2, 4}, {Variant::Null(), 5}};
    for (const auto& r : rows) {
        int position = -1;
        if (!index.FindKey(r.parent, position))
            position = index.AddKey(r.parent, Rows());
        index.KeyData(position).push_back(std::make_unique<int>(r.row));
    }
    ASSERT_EQ(index.Count(), 3);

    int position = -1;
    ASSERT_TRUE(index.FindKey(Variant::Null(), position));
    Rows roots = std::move(index.KeyData(position));
    index.Delete(position);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(*roots[0], 1);
    EXPECT_EQ(*roots[1], 5);
    EXPECT_EQ(keysOf(index).size(), 2u);
    EXPECT_EQ(index.KeyData(0).size(), 2u);
    EXPECT_EQ(*index.KeyData(1)[0], 4);
}

} // namespace

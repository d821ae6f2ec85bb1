/*
 * Pins down what string lists do with delimited text, line text, name and value pairs, sorting,
 * objects, change events and files. Each test builds its own lists, drives them through their
 * public calls and compares the contents as a QStringList taken with Items(). Expected failures go
 * through MessageOf, which gives the text of the raised exception, and several tests then check
 * that the list kept its contents. File tests work in a temporary folder that belongs to the
 * fixture. The last part runs the same changes on a hashed and a plain list and demands equal
 * answers.
 */
#include "platform/StringList.h"

#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/TextCompare.h"
#include "support/Printers.h"
#include "support/Raised.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace plat;
using nux::test::MessageOf;

namespace {

// Comparing the copy checks count, order and letter case in one go; attached objects are not part
// of it.
QStringList Items(const TStringList& list) {
    QStringList items;
    for (int i = 0; i < list.Count(); ++i)
        items << list.Strings(i);
    return items;
}

// Items go in one by one through Add, so on a sorted list Add would choose their positions. Tests
// that need a given starting order call this before SetSorted.
void Fill(TStringList& list, const QStringList& items) {
    list.Clear();
    for (const QString& item : items)
        list.Add(item);
}

// --- delimited text ---------------------------------------------------------------------

struct ParseCase {
    // Input for the delimited tests and for the line text test alike.
    QString text;
    QStringList items;
};

// Without strict mode, blanks and control characters separate items just as the comma does, and
// blanks around a comma merge with it: "  a , b " gives "a" and "b". A quote counts only at the
// start of an item, so a"b stays whole, while the closing quote in "ab"cd ends the item without
// any delimiter.
TEST(StringListDelimited, CommaTextParsing) {
    const ParseCase cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b c", {"a", "b", "c"}},
        {"  a , b ", {"a", "b"}},
        {"x\t\ny", {"x", "y"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}}, // a blank after the last delimiter: no empty item
        {",", {"", ""}},
        {",a", {"", "a"}},
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        {"", {}},
        {"   ", {}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
        {"\"a,b", {"a,b"}}, // an unclosed quote runs to the end
        {"a\"b,c", {"a\"b", "c"}},
        {"\" a \" , \"\" ,z", {" a ", "", "z"}},
        {QString::fromUtf16(u"Иванов Иван,\"Петров, Пётр\""),
         {QString::fromUtf16(u"Иванов"), QString::fromUtf16(u"Иван"), QString::fromUtf16(u"Петров, Пётр")}},
    };
    for (const ParseCase& c : cases) {
        TStringList list;
        // SetCommaText must replace what the list holds. Without this item the cases that expect
        // an empty list would pass even if the call did nothing.
        list.Add("stale");
        list.SetCommaText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
    }
}

// In strict mode only the delimiter splits and blanks belong to the items: "a, " gives "a" and "
// ", where the lenient parser gives "a" alone. Quotes still protect a delimiter inside an item.
TEST(StringListDelimited, StrictDelimiterParsing) {
    const ParseCase cases[] = {
        {"a b,c", {"a b", "c"}},
        {" a , b ", {" a ", " b "}},
        {"a,", {"a", ""}},
        {"a, ", {"a", " "}},
        {"\"a,b\",c", {"a,b", "c"}},
        {",", {"", ""}},
        {"", {}},
        {"a,,\"\"", {"a", "", ""}},
    };
    for (const ParseCase& c : cases) {
        TStringList list;
        // The mode has to be set first because it takes effect while the text is being parsed.
        list.SetStrictDelimiter(true);
        list.SetDelimitedText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
    }
}

TEST(StringListDelimited, OwnDelimiterAndQuote) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Five items come out, not four: strict mode is off, so the blank in "b c" splits as well. The
    // doubled quote in 'it''s' stands for one.
    list.SetDelimitedText("a;b c;'d;e';'it''s'");
    EXPECT_EQ(Items(list), QStringList({"a", "b", "c", "d;e", "it's"}));
    // Quotes return only where an item needs them: d;e holds the delimiter and it's holds the
    // quote character.
    EXPECT_EQ(list.DelimitedText(), "a;b;c;'d;e';'it''s'");
    // CommaText keeps to ',' and '"' whatever the list's own settings.
    EXPECT_EQ(list.CommaText(), "a,b,c,d;e,it's");
    // Strict mode does not reach SetCommaText either: the blank in "x y,z" still splits, which
    // gives three items.
    list.SetStrictDelimiter(true);
    list.SetCommaText("x y,z");
    EXPECT_EQ(Items(list), QStringList({"x", "y", "z"}));
}

struct FormatCase {
    QStringList items;
    // Expected from CommaText in either mode, and from DelimitedText while strict mode is off.
    QString nonStrict;
    // Expected from DelimitedText once strict mode is on; blanks, tabs and line breaks no longer
    // call for quotes.
    QString strict;
};

// An empty list and a list with one empty string must differ in writing, or reading back could not
// tell them apart: the first gives no text, the second a pair of quotes. From two items on the
// delimiters carry the count, so two empty strings are written as a single comma.
TEST(StringListDelimited, TextOfItemsAndRoundTrip) {
    const FormatCase cases[] = {
        {{}, "", ""},
        {{""}, "\"\"", "\"\""},
        {{"", ""}, ",", ","},
        {{"", "", ""}, ",,", ",,"},
        {{"a", "b"}, "a,b", "a,b"},
        {{"a b", "c"}, "\"a b\",c", "a b,c"},
        {{"a\"b"}, "\"a\"\"b\"", "\"a\"\"b\""},
        {{"a,b"}, "\"a,b\"", "\"a,b\""},
        {{"a", ""}, "a,", "a,"},
        {{"", "a"}, ",a", ",a"},
        {{" "}, "\" \"", " "},
        {{"tab\tx", "line\nbreak"}, "\"tab\tx\",\"line\nbreak\"", "tab\tx,line\nbreak"},
        {{QString::fromUtf16(u"Пётр I"), QString::fromUtf16(u"ООО \"Ромашка\"")},
         QString::fromUtf16(u"\"Пётр I\",\"ООО \"\"Ромашка\"\"\""),
         QString::fromUtf16(u"Пётр I,\"ООО \"\"Ромашка\"\"\"")},
    };
    for (const FormatCase& c : cases) {
        TStringList list;
        Fill(list, c.items);
        EXPECT_EQ(list.CommaText(), c.nonStrict);
        EXPECT_EQ(list.DelimitedText(), c.nonStrict);
        TStringList back;
        back.SetCommaText(list.CommaText());
        EXPECT_EQ(Items(back), c.items) << c.nonStrict.toStdString();

        list.SetStrictDelimiter(true);
        EXPECT_EQ(list.DelimitedText(), c.strict);
        // Switching the mode changes DelimitedText but leaves CommaText as it was.
        EXPECT_EQ(list.CommaText(), c.nonStrict);
        TStringList strictBack;
        // The reader needs the same mode as the writer: the strict text "a b,c" read leniently
        // would give three items instead of two.
        strictBack.SetStrictDelimiter(true);
        strictBack.SetDelimitedText(c.strict);
        EXPECT_EQ(Items(strictBack), c.items) << c.strict.toStdString();
    }
}

// --- line text --------------------------------------------------------------------------

TEST(StringListText, SplitsAtAnyLineBreakAndJoinsWithCrLf) {
    // CR LF counts as one break, but LF CR as two, hence the empty item in the middle of "a\n\rb".
    // A break ends a line and does not start another, so "a\r\n" is one item and "a\r\n\r\n" is
    // "a" and an empty one.
    const ParseCase cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"", {}},
        {"a\n\rb", {"a", "", "b"}},
        {" x \r\n\ty", {" x ", "\ty"}},
    };
    for (const ParseCase& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
    }
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    Fill(list, {"a", "", "b"});
    // Text puts a break after the last item too, so trailing empty items survive being read back.
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

// Once the list has its own line break, CR and LF are ordinary characters inside an item.
TEST(StringListText, OwnLineBreak) {
    TStringList list;
    list.SetLineBreak("|");
    list.SetText("a|b|");
    EXPECT_EQ(Items(list), QStringList({"a", "b"}));
    list.SetText("a||b\r\nc");
    EXPECT_EQ(Items(list), QStringList({"a", "", "b\r\nc"}));
    // The closing break is written although the text that was set did not end with one.
    EXPECT_EQ(list.Text(), "a||b\r\nc|");
}

// --- names and values -------------------------------------------------------------------

TEST(StringListValues, NamesValuesAndIndexOfName) {
    TStringList list;
    // Indexes used below: 0 Server, 1 PORT, 2 flag, 3 the item with an empty name, 4 Path, 5 port.
    // Name and value part at the first separator, so the value of Path is "a=b".
    list.SetText("Server=host\r\nPORT=8080\r\nflag\r\n=anonymous\r\nPath=a=b\r\nport=9090");
    EXPECT_EQ(list.Names(0), "Server");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Names(3), "");
    EXPECT_EQ(list.Values("server"), "host");
    EXPECT_EQ(list.Values("Port"), "8080"); // the first match, letter case ignored
    EXPECT_EQ(list.Values("Path"), "a=b");
    EXPECT_EQ(list.Values("flag"), ""); // no separator, no name
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("PORT"), 1);
    // Names gives an empty string for items 2 and 3 alike, but a search for the empty name finds
    // item 3 alone, since "flag" has no separator.
    EXPECT_EQ(list.IndexOfName(""), 3);
    EXPECT_EQ(list.IndexOfName("flag"), -1);
    EXPECT_EQ(list.ValueFromIndex(4), "a=b");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    // An index out of range gives an empty value here, whereas Names raises an error for one.
    EXPECT_EQ(list.ValueFromIndex(-1), "");

    // The first match is rewritten whole with the name as passed, so PORT=8080 becomes port=1. The
    // later port=9090 stays.
    list.SetValues("port", "1");
    EXPECT_EQ(list.Strings(1), "port=1");
    list.SetValues("New", "v");
    EXPECT_EQ(list.Strings(list.Count() - 1), "New=v");
    // An empty value deletes the item, and for a name that is absent it adds nothing. The count
    // goes from 6 to 7 with New, back to 6 here, and stays there.
    list.SetValues("Server", "");
    EXPECT_EQ(list.IndexOfName("Server"), -1);
    list.SetValues("absent", "");
    EXPECT_EQ(list.Count(), 6);
    // With Server gone, index 0 is the former index 1; its name is kept and the value replaced.
    list.SetValueFromIndex(0, "x");
    EXPECT_EQ(list.Strings(0), "port=x");

    list.SetNameValueSeparator(':');
    list.Add("Key:Value");
    EXPECT_EQ(list.Values("key"), "Value");
}

TEST(StringListValues, SortedListKeepsOrderAndObjects) {
    TStringList list;
    list.SetSorted(true);
    list.AddObject("b=2", 20);
    list.AddObject("c=3", 30);
    list.SetValues("a", "1");
    list.SetValues("c", "0"); // changes in place on an unsorted list; moves here if need be
    list.SetValues("b", "9");
    EXPECT_EQ(Items(list), QStringList({"a=1", "b=9", "c=0"}));
    // Adding "a=1" moved b from index 0 to 1, and its object 20 had to move along and outlive the
    // new value. The fatal check keeps a null pointer from being dereferenced on the next line.
    ASSERT_NE(list.ObjectAs<int>(1), nullptr);
    EXPECT_EQ(*list.ObjectAs<int>(1), 20);
    EXPECT_EQ(*list.ObjectAs<int>(2), 30);
    // Allowed on a sorted list, although replacing a whole string with SetStrings is refused
    // there.
    list.SetValueFromIndex(0, "z");
    EXPECT_EQ(Items(list), QStringList({"a=z", "b=9", "c=0"}));
    list.SetValues("b", "");
    EXPECT_EQ(Items(list), QStringList({"a=z", "c=0"}));
}

// --- sorted lists and duplicates --------------------------------------------------------

TEST(StringListSorted, DuplicateModes) {
    // No mode is set, so this shows the default: a duplicate is dropped silently.
    TStringList ignoring;
    ignoring.SetSorted(true);
    EXPECT_EQ(ignoring.Add("beta"), 0);
    EXPECT_EQ(ignoring.Add("alpha"), 0);
    EXPECT_EQ(ignoring.AddObject("BETA", 7), 1); // equal without regard to case: the existing index
    EXPECT_EQ(Items(ignoring), QStringList({"alpha", "beta"}));
    // The object passed with the dropped duplicate is dropped too; the existing item does not take
    // it over.
    EXPECT_FALSE(ignoring.Objects(1).has_value());

    TStringList accepting;
    accepting.SetSorted(true);
    accepting.SetDuplicates(TDuplicates::dupAccept);
    accepting.AddObject("b", 1);
    accepting.AddObject("a", 0);
    EXPECT_EQ(accepting.AddObject("B", 2), 1); // before the equal one
    EXPECT_EQ(accepting.AddObject("c", 3), 3);
    EXPECT_EQ(Items(accepting), QStringList({"a", "B", "b", "c"}));
    // IndexOf gives the first of the equal strings, which here is "B", not the "b" that was asked
    // for.
    EXPECT_EQ(accepting.IndexOf("b"), 1);

    TStringList refusing;
    refusing.SetSorted(true);
    refusing.SetDuplicates(TDuplicates::dupError);
    refusing.Add("x");
    // The refusal must come before the insertion, so the count stays 1.
    EXPECT_EQ(MessageOf<EStringListError>([&] { refusing.Add("X"); }),
              "String list does not allow duplicates");
    EXPECT_EQ(refusing.Count(), 1);

    TStringList caseSensitive;
    // With letter case in force "x" and "X" are different strings, so the mode that forbids
    // duplicates accepts both.
    caseSensitive.SetCaseSensitive(true);
    caseSensitive.SetSorted(true);
    caseSensitive.SetDuplicates(TDuplicates::dupError);
    caseSensitive.Add("x");
    EXPECT_NO_THROW(caseSensitive.Add("X"));
    EXPECT_EQ(caseSensitive.Count(), 2);
}

// On a hit Find gives the first of the equal items, on a miss the place where the key would be
// inserted. In b, d, d, f the key "D" gives 1, "e" gives 3, and "g" gives 4, which equals the
// count.
TEST(StringListSorted, FindReturnsTheLowerBound) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupAccept);
    for (const char* s : {"b", "d", "d", "f"})
        list.Add(s);
    const struct {
        const char* key;
        bool found;
        int index;
    } cases[] = {{"a", false, 0}, {"b", true, 0},  {"c", false, 1},
                 {"D", true, 1},  {"e", false, 3}, {"g", false, 4}};
    for (const auto& c : cases) {
        // Starts at a value Find should not return, so a call that leaves the index untouched
        // fails the check.
        int index = -1;
        EXPECT_EQ(list.Find(c.key, index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    TStringList empty;
    int index = -1;
    EXPECT_FALSE(empty.Find("a", index));
    EXPECT_EQ(index, 0);
}

TEST(StringListSorted, RussianOrderAndResorting) {
    TStringList list;
    Fill(list, {QString::fromUtf16(u"яблоко"), QString::fromUtf16(u"ель"), QString::fromUtf16(u"Ёж"),
                QString::fromUtf16(u"Арбуз"), QString::fromUtf16(u"жук")});
    list.SetSorted(true);
    // The full order depends on the collation in use, so it is checked only when one is available.
    // The lookups after it must hold either way.
    if (CollationAvailable()) {
        // Ё sorts as Е (Ёж before ель), not after Я as its code would put it.
        EXPECT_EQ(Items(list), QStringList({QString::fromUtf16(u"Арбуз"), QString::fromUtf16(u"Ёж"),
                                            QString::fromUtf16(u"ель"), QString::fromUtf16(u"жук"),
                                            QString::fromUtf16(u"яблоко")}));
    }
    int index = -1;
    EXPECT_TRUE(list.Find(QString::fromUtf16(u"ЁЖ"), index));
    EXPECT_EQ(list.Strings(index), QString::fromUtf16(u"Ёж"));
    EXPECT_EQ(list.IndexOf(QString::fromUtf16(u"ЯБЛОКО")), 4);

    TStringList cased;
    Fill(cased, {"B", "b", "A", "a"});
    cased.SetSorted(true);
    EXPECT_EQ(Items(cased), QStringList({"A", "a", "B", "b"})); // equal strings keep their order
    cased.SetCaseSensitive(true);                               // sorted again by the new rule
    // A strict comparison of neighbours proves the order without fixing which of "A" and "a" comes
    // first.
    for (int i = 0; i + 1 < cased.Count(); ++i)
        EXPECT_LT(AnsiCompareStr(cased.Strings(i), cased.Strings(i + 1)), 0) << i;
    // Under the old rule "A" and "a" were equal, so a search still using it could return the wrong
    // one of the pair.
    for (const char* key : {"a", "A", "b", "B"}) {
        EXPECT_TRUE(cased.Find(key, index)) << key;
        EXPECT_EQ(cased.Strings(index), key);
    }
}

TEST(StringListSorted, OperationsThatWouldBreakTheOrderAreRefused) {
    TStringList list;
    list.SetSorted(true);
    list.Add("a");
    list.Add("b");
    const QString text = "Operation not allowed on sorted list";
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "z"); }), text);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "z"); }), text);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 1); }), text);
    // Each refusal has to come before any change, so both items are still in place.
    EXPECT_EQ(Items(list), QStringList({"a", "b"}));
}

// --- index checks and editing -----------------------------------------------------------

TEST(StringList, IndexErrorsCarryTheIndex) {
    TStringList list;
    Fill(list, {"a", "b"});
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(2); }), "List index out of bounds (2)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
    // Insert accepts an index equal to the count, which appends; with two items 2 is valid and 3
    // is the first one refused.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(3, "x"); }), "List index out of bounds (3)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Objects(5); }), "List index out of bounds (5)");
    // The message names the index at fault, not simply the first argument: 0 is valid here and 2
    // is not.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 2); }), "List index out of bounds (2)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 2); }), "List index out of bounds (2)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Names(9); }), "List index out of bounds (9)");
    list.Insert(2, "c");
    EXPECT_EQ(Items(list), QStringList({"a", "b", "c"}));
}

TEST(StringList, EditingKeepsObjectsWithTheirStrings) {
    TStringList list;
    auto shared = std::make_shared<int>(42);
    list.AddObject("one", 1);
    list.AddObject("two", shared);
    list.AddObject("three", QString("3"));
    // An insertion without an object must shift the objects after it together with their strings.
    list.Insert(0, "zero");
    EXPECT_EQ(list.IndexOf("TWO"), 2);
    list.Exchange(0, 3);
    EXPECT_EQ(Items(list), QStringList({"three", "one", "two", "zero"}));
    // The target index counts after the item is taken out: "three" leaves index 0, the others
    // close up, and it goes in at 2, behind "two".
    list.Move(0, 2);
    EXPECT_EQ(Items(list), QStringList({"one", "two", "three", "zero"}));
    EXPECT_EQ(*list.ObjectAs<QString>(2), "3");
    EXPECT_EQ(list.ObjectAs<int>(1), nullptr); // stored as a shared_ptr, not an int
    EXPECT_EQ(*list.ObjectAs<std::shared_ptr<int>>(1)->get(), 42);
    // One reference is held here and one by the list, so exchanging and moving left no extra
    // copies behind.
    EXPECT_EQ(shared.use_count(), 2);
    // Deleting an item releases its object at once, which brings the count of owners down to 1.
    list.Delete(1);
    EXPECT_EQ(shared.use_count(), 1);
    list.SetObjects(0, {});
    EXPECT_FALSE(list.Objects(0).has_value());
    list.SetStrings(2, "nil");
    EXPECT_EQ(Items(list), QStringList({"one", "three", "nil"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("one"), -1);
}

TEST(StringList, SortAndCustomSort) {
    TStringList list;
    Fill(list, {"ccc", "a", "BB", "b", "dddd"});
    // The comparer receives indexes and reads the strings through the list. By length "a" and "b"
    // tie at 1 and keep the order in which they were added.
    list.CustomSort([](const TStringList& l, int i, int j) {
        return int(l.Strings(i).size()) - int(l.Strings(j).size());
    });
    EXPECT_EQ(Items(list), QStringList({"a", "b", "BB", "ccc", "dddd"}));
    list.Sort();
    EXPECT_EQ(Items(list), QStringList({"a", "b", "BB", "ccc", "dddd"}));
    Fill(list, {"5", "3", "9", "1", "7", "2", "8", "4", "6", "0"});
    list.Sort();
    EXPECT_EQ(list.CommaText(), "0,1,2,3,4,5,6,7,8,9");
    // A comparer that is no order at all must not take the sort outside the list.
    list.CustomSort([](const TStringList&, int, int) { return -1; });
    // Only the count can be checked, as no particular order follows from such a comparer.
    EXPECT_EQ(list.Count(), 10);
    // A comparer that fails leaves the list as it was.
    Fill(list, {"b", "a"});
    EXPECT_THROW(list.CustomSort([](const TStringList&, int, int) -> int { throw EConvertError("x"); }),
                 EConvertError);
    EXPECT_EQ(Items(list), QStringList({"b", "a"}));
}

TEST(StringList, AddStringsAssignAndEquals) {
    TStringList source;
    source.SetDelimiter(';');
    source.SetStrictDelimiter(true);
    source.SetNameValueSeparator(':');
    source.AddObject("b", 2);
    source.AddObject("a", 1);

    TStringList target;
    target.SetSorted(true);
    target.Add("old");
    // Assign replaces the contents and takes over the delimiter, strict mode and name separator,
    // but the target keeps its own sorting. The source order b, a therefore arrives as a, b, each
    // with its object.
    target.Assign(source);
    EXPECT_EQ(Items(target), QStringList({"a", "b"})); // the target stays sorted
    EXPECT_EQ(target.Delimiter(), ';');
    EXPECT_TRUE(target.StrictDelimiter());
    EXPECT_EQ(target.NameValueSeparator(), ':');
    EXPECT_EQ(*target.ObjectAs<int>(0), 1);
    EXPECT_TRUE(target.Sorted());

    // Assigning a list to itself must not empty it before the items are copied.
    target.Assign(target);
    EXPECT_EQ(target.Count(), 2);

    TStringList doubled;
    Fill(doubled, {"x", "y"});
    // The list grows while it is also the source, so a loop running up to the live count would not
    // end. Two items must become exactly four.
    doubled.AddStrings(doubled);
    EXPECT_EQ(Items(doubled), QStringList({"x", "y", "x", "y"}));

    TStringList a, b;
    Fill(a, {"x", "y"});
    Fill(b, {"x", "y"});
    EXPECT_TRUE(a.Equals(b));
    // Equals respects letter case even though lookups ignore it by default.
    b.SetStrings(1, "Y");
    EXPECT_FALSE(a.Equals(b));
    b.Add("z");
    EXPECT_FALSE(a.Equals(b));
}

TEST(StringList, ChangeEventsAndUpdateBrackets) {
    TStringList list;
    QStringList log;
    // Both handlers log the count at the moment of the call, which shows that "changing" comes
    // before the edit and "change" after it.
    list.SetOnChanging(
        [&](TStringList& sender) { log << QStringLiteral("changing %1").arg(sender.Count()); });
    list.SetOnChange([&](TStringList& sender) { log << QStringLiteral("change %1").arg(sender.Count()); });
    list.Add("a");
    EXPECT_EQ(log, QStringList({"changing 0", "change 1"}));

    log.clear();
    // Nested brackets act as one: "changing" is sent once with the old count, the inner EndUpdate
    // is silent and the outer one sends "change". One item added and one deleted leave the count
    // at 1.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(log, QStringList({"changing 1"}));
    list.EndUpdate();
    EXPECT_EQ(log, QStringList({"changing 1", "change 1"}));

    log.clear();
    list.SetText("1\r\n2\r\n3");
    list.SetCommaText("x,y");
    // Replacing the whole text sends one pair of events, not one per item: the count goes from 1
    // to 3, then from 3 to 2.
    EXPECT_EQ(log, QStringList({"changing 1", "change 3", "changing 3", "change 2"}));

    log.clear();
    list.Clear();
    list.Clear(); // nothing to clear: no events
    list.Sort();
    EXPECT_EQ(log, QStringList({"changing 2", "change 0"}));
    list.EndUpdate(); // unbalanced: ignored
    // An extra EndUpdate must not take the counter below zero, or the next bracket would start
    // from a wrong depth.
    EXPECT_EQ(list.UpdateCount(), 0);
}

// --- files ------------------------------------------------------------------------------

class StringListFile : public testing::Test {
protected:
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    // A file that cannot be opened reads as empty, so a comparison with expected contents fails.
    QByteArray Read(const QString& name) const {
        QFile file(PathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns void because a fatal assertion may only stand in such a function; it leaves this
    // function, not the calling test. The file is closed when it goes out of scope, so the list
    // can read it afterwards.
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The X's are replaced by random characters. Each test has its own fixture object, and the
    // folder is removed with it.
    QTemporaryDir FDir{nux::test::TemporaryRoot() + QStringLiteral("/lists-XXXXXX")};
};

TEST_F(StringListFile, Utf8IsTheDefault) {
    TStringList list;
    Fill(list, {QString::fromUtf16(u"Сумма=12,50"), "", QString::fromUtf16(u"日本")});
    list.SaveToFile(PathOf("u.txt"));
    // Equality with the plain UTF-8 bytes also proves that no byte order mark is written.
    EXPECT_EQ(Read("u.txt"), list.Text().toUtf8());
    TStringList back;
    back.LoadFromFile(PathOf("u.txt"));
    EXPECT_TRUE(back.Equals(list));

    // A leading byte order mark must be dropped on loading, or it would become part of the first
    // item.
    Write("bom.txt", "\xEF\xBB\xBF\xD0\xB0\r\nb");
    back.LoadFromFile(PathOf("bom.txt"));
    EXPECT_EQ(Items(back), QStringList({QString::fromUtf16(u"а"), "b"}));
}

TEST_F(StringListFile, AnsiCodePage) {
    Write("a.txt", "\xCF\xE0\xF0\xEE\xEB\xFC=\xB9 1\nnext");
    TStringList list;
    list.LoadFromFile(PathOf("a.txt"), CP_ACP);
    EXPECT_EQ(Items(list), QStringList({QString::fromUtf16(u"Пароль=№ 1"), "next"}));
    // This character exists in neither code page used below and is written as a question mark.
    list.Add(QString::fromUtf16(u"日"));
    list.SaveToFile(PathOf("b.txt"), 1251);
    // Saving writes the list's own line breaks, so the single LF of the source file comes back as
    // CR LF and the last line gets one too.
    EXPECT_EQ(Read("b.txt"), QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC=\xB9 1\r\nnext\r\n?\r\n"));
    list.SaveToFile(PathOf("c.txt"), OemCodePage);
    EXPECT_EQ(Read("c.txt"), QByteArray("\x8F\xA0\xE0\xAE\xAB\xEC=\xFC 1\r\nnext\r\n?\r\n"));
}

TEST_F(StringListFile, FailuresRaiseFileErrors) {
    TStringList list;
    list.Add("keep");
    const QString missing = PathOf("missing.txt");
    const QString message = MessageOf<EFOpenError>([&] { list.LoadFromFile(missing); });
    // Only the start is compared; the rest of the message is left open.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)))
        << message.toStdString();
    // The file has to be opened before the old contents are dropped, so a failed load leaves the
    // list intact.
    EXPECT_EQ(Items(list), QStringList({"keep"}));

    // SaveToFile does not create the folders in a path, so their absence is enough to make it
    // fail.
    const QString unwritable = PathOf("no/such/folder/x.txt");
    const QString created = MessageOf<EFCreateError>([&] { list.SaveToFile(unwritable); });
    EXPECT_TRUE(created.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(unwritable)))
        << created.toStdString();
}

// --- hashed lookups ---------------------------------------------------------------------

// The hashed list must answer exactly as the searching list does after every kind of change.
TEST(HashedStringList, AgreesWithSearchingLookups) {
    THashedStringList hashed;
    TStringList plain;
    const QStringList keys = {
        "alpha", "ALPHA", "beta", "k=1", "K=2", QString::fromUtf16(u"Ключ=з"), QString::fromUtf16(u"ключ"),
        "gamma", "none"};
    const auto check = [&](const char* step) {
        // Contents come first, since comparing indexes means nothing once the lists differ. A
        // failure here leaves only the lambda.
        ASSERT_TRUE(hashed.Equals(plain)) << step;
        for (const QString& key : keys) {
            EXPECT_EQ(hashed.IndexOf(key), plain.IndexOf(key)) << step << ' ' << key.toStdString();
            EXPECT_EQ(hashed.IndexOfName(key), plain.IndexOfName(key)) << step << ' ' << key.toStdString();
        }
        for (const QString& name : {QString("k"), QString::fromUtf16(u"КЛЮЧ"), QString("alpha")})
            EXPECT_EQ(hashed.IndexOfName(name), plain.IndexOfName(name)) << step << ' ' << name.toStdString();
    };
    // The lookups after one step precede the change in the next, so positions remembered from
    // before a change would show up as wrong answers.
    const auto both = [&](const std::function<void(TStringList&)>& change, const char* step) {
        change(hashed);
        change(plain);
        check(step);
    };
    check("empty");
    both([](TStringList& l) { l.Add("beta"); }, "add");
    both([](TStringList& l) { l.Add("Alpha"); }, "add again");
    both([](TStringList& l) { l.Add("ALPHA"); }, "duplicate");
    both([](TStringList& l) { l.Add("k=1"); }, "name");
    // Shifts every item by one: "alpha" is now found at 0, where "Alpha" answered at 1 before.
    both([](TStringList& l) { l.Insert(0, "alpha"); }, "insert at front");
    both([](TStringList& l) { l.Delete(1); }, "delete");
    both([](TStringList& l) { l.SetStrings(0, "K=2"); }, "replace");
    both([](TStringList& l) { l.Exchange(0, 2); }, "exchange");
    both([](TStringList& l) { l.Add(QString::fromUtf16(u"Ключ=з")); }, "cyrillic");
    both([](TStringList& l) { l.Sort(); }, "sort");
    // Deletes just the first of the two items named k; the lookup must then find the remaining
    // one.
    both([](TStringList& l) { l.SetValues("k", ""); }, "values");
    both([](TStringList& l) { l.SetCommaText("gamma,alpha,ALPHA,k=1"); }, "comma text");
    both([](TStringList& l) { l.Clear(); }, "clear");
}

TEST(HashedStringList, CaseSensitivityChangesTheKeys) {
    THashedStringList list;
    list.Add("Key");
    EXPECT_EQ(list.IndexOf("KEY"), 0);
    // The lookup before each switch matters: answers prepared under one case rule must not be used
    // under the other.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("KEY"), -1);
    EXPECT_EQ(list.IndexOf("Key"), 0);
    list.SetCaseSensitive(false);
    EXPECT_EQ(list.IndexOf("key"), 0);
}

TEST(HashedStringList, ChangeHandlerThatEditsTheList) {
    THashedStringList list;
    list.Add("a");
    EXPECT_EQ(list.IndexOf("a"), 0);
    bool busy = false;
    list.SetOnChange([&](TStringList& sender) {
        // Deleting fires this handler again. Without the flag it would call itself and go on
        // deleting until the index is out of range.
        if (busy)
            return;
        busy = true;
        sender.Delete(0); // the handler removes "a" right after "b" is appended
        busy = false;
    });
    list.Add("b");
    EXPECT_EQ(list.IndexOf("a"), -1);
    // "b" was appended at 1 and moved to 0 when the handler deleted "a", so the lookup must
    // reflect the inner change, not the position at which it was added.
    EXPECT_EQ(list.IndexOf("b"), 0);
}

} // namespace

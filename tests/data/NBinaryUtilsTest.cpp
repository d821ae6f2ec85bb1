/*
 * Checks the binary form of row data, from a single cell up to rows shared between threads. The
 * cell tests write a value through a setter, read it back as bytes, text or variant, and compare
 * cells in either direction. The row tests pack cells with a builder and follow the memory block
 * behind the finished row through renumbering, arenas and release on other threads. The last tests
 * convert, order and encode loose row items. Fractions in text are written with a comma
 * throughout, as in 1,5.
 */
#include "data/NBinaryUtils.h"

#include "core/NError.h"

#include "platform/Bcd.h"
#include "platform/Classes.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace nux;

namespace {

// The null flag comes last here but before the value in SetLong, so the two arguments change
// places.
TNCell longCell(qint64 v, bool isNull = false) {
    TNCell c;
    SetLong(c, isNull, v);
    return c;
}

// Builds a cell by parsing text with the NString flag on, so bad text throws and a line feed is
// stored as a carriage return and line feed.
TNCell cellOf(TNDataType type, const QString& nstring) {
    TNCell c;
    SetString(c, nstring, type, true);
    return c;
}

// Reduces a result to -1, 0 or 1 for checks where the size of the number does not matter: 5 gives
// 1 - 0 = 1, and -5 gives 0 - 1 = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Cells, LayoutIsFlagWordThenValue) {
    TNCell c = longCell(0x0102030405060708LL);
    // Two bytes of flag word and eight bytes of value.
    ASSERT_EQ(c.View().Size, 10u);
    // The flag word 1 marks a value that is present. Both parts are stored low byte first, so the
    // number starts with 8 and ends with 1.
    const quint8 expected[] = {1, 0, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(c.View().Data, expected, sizeof expected));

    TNCell s;
    SetStr(s, u"ab");
    // The flag word, two characters and a closing zero character, at two bytes each.
    ASSERT_EQ(s.View().Size, 8u); // 2 * (2 + 2)
    const quint8 text[] = {1, 0, 'a', 0, 'b', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(s.View().Data, text, sizeof text));

    SetStr(s, u"");
    // Empty text gets no closing zero: the cell shrinks to the bare flag word and counts as null.
    EXPECT_EQ(s.View().Size, 2u);
    EXPECT_TRUE(s.View().IsNull());

    TNCell b;
    SetBCD(b, plat::StrToBcd(QStringLiteral("1,5")), false);
    // The flag word takes 2 of the 36 bytes, which leaves 34 for the BCD value.
    EXPECT_EQ(b.View().Size, 36u);
}

TEST(Cells, NullKeepsOldValueBytesButReadsAsZero) {
    TNCell c = longCell(42);
    // With the null flag set the value 7 is ignored and just the flag word changes.
    SetLong(c, true, 7);
    EXPECT_TRUE(c.View().IsNull());
    // The bytes still hold 42, so a reader has to look at the flag before it takes the value.
    EXPECT_EQ(GetLong(c), 0);
    qint64 raw;
    // The value starts at offset 2, which is not aligned for a 64-bit number, so it is copied out
    // rather than read through a cast pointer.
    std::memcpy(&raw, c.View().Data + 2, 8);
    EXPECT_EQ(raw, 42);
}

TEST(Cells, EveryTypeRoundTripsThroughItsNString) {
    // The cases sit at the ends of the ranges. The lowest Currency is the lowest 64-bit integer
    // divided by 10000, and the BCD number has 30 digits before the comma, too many for a 64-bit
    // integer or a double.
    const struct {
        TNDataType type;
        const char16_t* text;
    } cases[] = {
        {dtString, u"строка"},
        {dtString, u"two\nlines"},
        {dtDateTime, u"2017-07-13T10:20:30.040"},
        {dtDateTime, u"2017-07-13"},
        {dtLong, u"-9223372036854775808"},
        {dtLong, u"9223372036854775807"},
        {dtCurrency, u"-922337203685477,5808"},
        {dtCurrency, u"12,5"},
        {dtBCD, u"123456789012345678901234567890,123"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const TNCell cell = cellOf(c.type, text);
        EXPECT_FALSE(cell.View().IsNull());
        EXPECT_EQ(GetString(cell, c.type, true), text);
        TNCell copy;
        // The copy must give the same text and also compare as equal, which covers CopyValue and
        // CompareValue for each type in the table.
        CopyValue(cell, copy, c.type);
        EXPECT_EQ(GetString(copy, c.type, true), text);
        EXPECT_EQ(CompareValue(cell, copy, true, c.type, 0, true), 0);
    }
}

TEST(Cells, EmptyTextIsNullForEveryType) {
    for (TNDataType type : {dtString, dtDateTime, dtLong, dtCurrency, dtBCD}) {
        SCOPED_TRACE(int(type));
        const TNCell cell = cellOf(type, QString());
        EXPECT_TRUE(cell.View().IsNull());
        // The size of a null cell depends on the type: a null string is the 2-byte flag word
        // alone, while a null currency still has its full 10 bytes.
        EXPECT_EQ(cell.View().Size, NullCellSize(type));
        EXPECT_EQ(GetString(cell, type, true), QString());
    }
}

TEST(Cells, LineBreaksFollowTheNStringFlags) {
    TNCell c;
    // With the flag on, the line feed is widened on the way in and narrowed again on the way out.
    // Reading with the flag off shows what the cell really holds.
    SetString(c, QStringLiteral("a\nb"), dtString, true);
    EXPECT_EQ(GetStr(c), QStringLiteral("a\r\nb"));
    EXPECT_EQ(GetString(c, dtString, true), QStringLiteral("a\nb"));
    EXPECT_EQ(GetString(c, dtString, false), QStringLiteral("a\r\nb"));
    // With the flag off the text is stored untouched, so the lone line feed stays.
    SetString(c, QStringLiteral("a\nb"), dtString, false);
    EXPECT_EQ(GetStr(c), QStringLiteral("a\nb"));
}

TEST(Cells, BadTextLeavesTheCellAsItWas) {
    // Each bad text starts out plausible or has the right shape, such as a date with month 13, so
    // it is the conversion that must refuse it.
    const struct {
        TNDataType type;
        const char* good;
        const char* bad;
    } cases[] = {
        {dtLong, "12", "12x"},
        {dtCurrency, "1,5", "1,5,5"},
        {dtDateTime, "2017-07-13", "2017-13-45"},
        {dtBCD, "1,5", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        TNCell cell = cellOf(c.type, QString::fromLatin1(c.good));
        // The setter has to finish the conversion before it writes to the cell. If it wrote first,
        // the old value would be lost when the exception comes.
        EXPECT_THROW(SetString(cell, QString::fromLatin1(c.bad), c.type, true), plat::Exception);
        EXPECT_EQ(GetString(cell, c.type, true), QString::fromLatin1(c.good));
    }
}

TEST(Cells, BinaryHasNoCellForm) {
    TNCell cell = longCell(5);
    try {
        SetString(cell, QStringLiteral("1"), dtBinary, true);
        // Reached when nothing was thrown, which would otherwise let the test pass without
        // checking the error.
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown type"));
        EXPECT_EQ(e.Code(), -1);
    }
    // The refused write left the earlier number in place.
    EXPECT_EQ(GetLong(cell), 5);
    EXPECT_THROW(CopyValue(cell, cell, dtBinary), ENError);
    EXPECT_THROW(CompareValue(cell, cell, true, dtBinary, 0, true), ENError);
    // Reading as text is the exception among these calls: it returns an empty string instead of
    // throwing.
    EXPECT_EQ(GetString(cell, dtBinary, true), QString());
}

TEST(Cells, VariantsByType) {
    // A null string cell becomes an empty string variant, while the null cells of the other types
    // checked here become a Null variant.
    EXPECT_EQ(GetVariant(cellOf(dtString, {}), dtString, true).Kind(), plat::VariantKind::String);
    EXPECT_EQ(GetVariant(cellOf(dtString, {}), dtString, true).StringValue(), QString());
    EXPECT_TRUE(GetVariant(cellOf(dtLong, {}), dtLong, true).IsNull());
    EXPECT_TRUE(GetVariant(cellOf(dtDateTime, {}), dtDateTime, true).IsNull());
    EXPECT_EQ(GetVariant(cellOf(dtLong, QStringLiteral("7")), dtLong, true).Kind(), plat::VariantKind::Int64);
    EXPECT_EQ(GetVariant(cellOf(dtCurrency, QStringLiteral("1,5")), dtCurrency, true).CurrencyValue(),
              plat::Currency::FromRaw(15000));
    EXPECT_EQ(GetVariant(cellOf(dtDateTime, QStringLiteral("2017-07-13")), dtDateTime, true).Kind(),
              plat::VariantKind::Date);
    EXPECT_EQ(GetVariant(cellOf(dtBCD, QStringLiteral("2,25")), dtBCD, true).DoubleValue(), 2.25);
    // A binary type yields the Empty variant, which is not the same as Null.
    EXPECT_TRUE(GetVariant(longCell(1), dtBinary, true).IsEmpty());
}

TEST(CompareValue, NullPlacementAndDirection) {
    const TNCell null = longCell(0, true);
    // A null cell reads as zero, which is greater than this number. A comparison that went by the
    // values and skipped the flags would therefore put the null on the wrong side.
    const TNCell lowest = longCell(std::numeric_limits<qint64>::min());
    const struct {
        bool ascending;
        bool nullsLow;
        int nullVsValue;
    } cases[] = {
        {true, true, -1},   // nulls first ascending
        {false, true, 1},   // and last descending
        {true, false, 1},   // nulls high: last ascending
        {false, false, -1}, // first descending
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ascending << c.nullsLow);
        // The null comes first when the two flags agree and last when they differ. Swapping the
        // arguments must flip the sign, and two nulls tie in each case.
        EXPECT_EQ(CompareValue(null, lowest, c.ascending, dtLong, 0, c.nullsLow), c.nullVsValue);
        EXPECT_EQ(CompareValue(lowest, null, c.ascending, dtLong, 0, c.nullsLow), -c.nullVsValue);
        EXPECT_EQ(CompareValue(null, null, c.ascending, dtLong, 0, c.nullsLow), 0);
    }
}

TEST(CompareValue, OrdersEveryType) {
    // Some pairs are chosen to catch shortcuts. Comparing -1 with 0 as unsigned bits would reverse
    // them, and the two large currencies differ by 0,0001, which a double of that size cannot
    // hold, so they would look equal.
    const struct {
        TNDataType type;
        const char16_t* low;
        const char16_t* high;
    } cases[] = {
        {dtLong, u"-9223372036854775808", u"9223372036854775807"},
        {dtLong, u"-1", u"0"},
        {dtCurrency, u"-0,0001", u"0"},
        {dtCurrency, u"922337203685477", u"922337203685477,0001"},
        {dtBCD, u"1,49", u"1,5"},
        {dtBCD, u"-100", u"2"},
        {dtDateTime, u"2017-07-13T23:59:59.999", u"2017-07-14"},
        {dtString, u"a", u"b"},
        {dtString, u"B", u"c"}, // letter case does not come first
        {dtString, u"a", u"A"}, // but breaks the tie
        {dtString, u"z", u"а"}, // Latin before Cyrillic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.low).toStdString());
        const TNCell low = cellOf(c.type, QString::fromUtf16(c.low));
        const TNCell high = cellOf(c.type, QString::fromUtf16(c.high));
        EXPECT_EQ(CompareValue(low, high, true, c.type, 0, true), -1);
        EXPECT_EQ(CompareValue(high, low, true, c.type, 0, true), 1);
        // For the descending direction just the sign is checked, since the size of the number is
        // not part of what this test asks for.
        EXPECT_EQ(sign(CompareValue(low, high, false, c.type, 0, true)), 1);
    }
    // BCD values compare as numbers, so a trailing zero makes no difference.
    EXPECT_EQ(CompareValue(cellOf(dtBCD, QStringLiteral("1,5")), cellOf(dtBCD, QStringLiteral("1,50")), true,
                           dtBCD, 0, true),
              0);
    // A null QString and an empty one both become null cells, and these are equal.
    EXPECT_EQ(
        CompareValue(cellOf(dtString, {}), cellOf(dtString, QStringLiteral("")), true, dtString, 0, true), 0);
}

TEST(CompareValue, DateTimesCompareByWholeMillisecondsTransitively) {
    const plat::TDateTime base = plat::EncodeDateTime(2020, 2, 29, 12, 0, 0, 0);
    // A TDateTime counts in days, so one millisecond is a small fraction of 1.
    const double ms = 1.0 / plat::MSecsPerDay;
    TNCell a, b, c, d;
    // Rounded to whole milliseconds after the base, the offsets 0, 0.4, 0.6 and 1.2 become 0, 0, 1
    // and 1. That makes a equal to b, c equal to d, and the first pair earlier than the second.
    SetDateTime(a, false, base);
    SetDateTime(b, false, base + 0.4 * ms);
    SetDateTime(c, false, base + 0.6 * ms);
    SetDateTime(d, false, base + 1.2 * ms);
    EXPECT_EQ(CompareValue(a, b, true, dtDateTime, 0, true), 0); // the same millisecond
    // A tolerance would make a = c and c = d but a < d; whole milliseconds keep the order.
    EXPECT_EQ(CompareValue(a, c, true, dtDateTime, 0, true), -1);
    EXPECT_EQ(CompareValue(c, d, true, dtDateTime, 0, true), 0);
    EXPECT_EQ(CompareValue(a, d, true, dtDateTime, 0, true), -1);
}

TEST(BinaryRows, BuilderKeepsEveryCellAndItsSize) {
    TNBinaryRowBuilder builder;
    builder.AddLong(false, 5);
    builder.AddStr(u"текст");
    builder.AddNull(dtCurrency);
    builder.AddString(QStringLiteral("2,5"), dtBCD, true);
    builder.AddStr(u"");
    // Build hands the collected cells over to the row and leaves the builder empty, ready for the
    // next row.
    const TNBinaryRow row = builder.Build();
    ASSERT_EQ(row.CellCount(), 5);
    EXPECT_EQ(builder.Count(), 0);
    EXPECT_EQ(GetLong(row[0]), 5);
    EXPECT_EQ(GetStr(row[1]), QStringLiteral("текст"));
    // The flag word, five letters and the closing zero: 2 + 10 + 2 = 14 bytes.
    EXPECT_EQ(row[1].Size, 14u);
    EXPECT_TRUE(row[2].IsNull());
    // A null currency still takes the room of its value, 2 + 8 bytes.
    EXPECT_EQ(row[2].Size, 10u);
    EXPECT_EQ(GetString(row[3], dtBCD, true), QStringLiteral("2,5"));
    EXPECT_TRUE(row[4].IsNull());
    // A new row has ID 0 until WithRowID gives it another.
    EXPECT_EQ(row.RowID(), 0);

    const std::vector<TNCell> cells = row.ToCells();
    // Taking the row apart into cells and packing them again must give the same bytes, the null
    // cells included.
    const TNBinaryRow again = TNBinaryRow::FromCells(cells);
    for (int i = 0; i < row.CellCount(); ++i) {
        // A difference in size ends the test here, before memcmp could read past the end of a
        // shorter cell.
        ASSERT_EQ(again[i].Size, row[i].Size);
        EXPECT_EQ(0, std::memcmp(again[i].Data, row[i].Data, row[i].Size));
    }
}

TEST(BinaryRows, LargeRowsUseWideOffsets) {
    // The text takes 2 + 80000 + 2 = 80004 bytes, so the second cell starts beyond 65535, the
    // highest offset that 16 bits can hold.
    const QString big(40000, QLatin1Char('x'));
    TNBinaryRowBuilder builder;
    builder.AddStr(big);
    builder.AddLong(false, -3);
    const TNBinaryRow row = builder.Build();
    EXPECT_EQ(GetStr(row[0]), big);
    EXPECT_EQ(GetLong(row[1]), -3);
}

TEST(BinaryRows, RowIdGoesOnACopyWhenTheRowIsShared) {
    TNBinaryRowBuilder builder;
    builder.AddLong(false, 1);
    TNBinaryRow alone = builder.Build();
    const detail::TNRowBlock* block = alone.Block();
    // The row is the sole owner of its block and is given up by the move, so the ID is written in
    // place and the block stays the same.
    alone = std::move(alone).WithRowID(7);
    EXPECT_EQ(alone.Block(), block);
    EXPECT_EQ(alone.RowID(), 7);

    const TNBinaryRow reader = alone; // somebody still reads the row
    // The temporary is one more handle on a block that two rows already use. Writing the ID in
    // place would change what the reader sees, so the new ID goes on a copy.
    TNBinaryRow stored = TNBinaryRow(alone).WithRowID(8);
    EXPECT_EQ(reader.RowID(), 7);
    EXPECT_EQ(stored.RowID(), 8);
    EXPECT_FALSE(stored.SameRow(reader));
    EXPECT_EQ(GetLong(stored[0]), 1);
}

// Rows carved from one arena: each lives on its own after the arena is gone, is freed from any
// thread, and a row the arena has no room for gets a block of its own.
TEST(BinaryRows, ArenaRowsOutliveTheArenaOnAnyThread) {
    TNBinaryRowBuilder builder;
    // The rows grow with i: the text has 0, 7, 14 and then 21 letters, and the first one is null
    // because it is empty.
    auto add = [&](int i) {
        builder.AddLong(false, i);
        builder.AddStr(QString(i * 7, QChar(u'ж')));
        builder.AddNull(dtBCD);
    };
    // The arena's room is measured for the first three rows exactly. Clear drops the cells after
    // each measurement without making a row.
    size_t room = 0;
    for (int i = 0; i < 3; ++i) {
        add(i);
        room += TNRowArena::RecordSize(builder.BlockSize());
        builder.Clear();
    }
    std::vector<TNBinaryRow> rows;
    {
        // The inner block ends the arena's life before any of its rows is read below.
        TNRowArena arena(room);
        for (int i = 0; i < 4; ++i) {
            add(i);
            // The fourth row finds the room used up and gets its own block. Build also empties the
            // builder, so the next add starts a fresh row.
            rows.push_back(builder.Build(arena));
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[size_t(i)].Block()->InArena, i < 3 ? 1 : 0) << i;
        EXPECT_EQ(GetLong(rows[size_t(i)][0]), i);
        EXPECT_EQ(GetStr(rows[size_t(i)][1]), QString(i * 7, QChar(u'ж')));
        EXPECT_TRUE(rows[size_t(i)][2].IsNull());
    }
    // A second handle on an arena row, which makes that row shared and stays alive until the end
    // of the test.
    const TNBinaryRow kept = rows[1];
    rows[1] = std::move(rows[1]).WithRowID(5); // shared: the new id goes on a copy of its own
    EXPECT_EQ(rows[1].Block()->InArena, 0);
    EXPECT_EQ(kept.RowID(), 0);

    std::vector<std::thread> threads;
    // The row is moved into the thread's function, so the thread holds that handle and lets go of
    // it there. The lambda is mutable because it assigns to its captured row.
    for (TNBinaryRow& row : rows)
        threads.emplace_back([row = std::move(row)]() mutable { row = TNBinaryRow(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GetStr(kept[1]), QString(7, QChar(u'ж'))); // the last row keeps the arena's memory
}

// Rows of many sizes, small ones from the pool of slots and large ones from malloc, made on
// some threads and let go on others while more are made: every row keeps its cells, and slots
// given back are handed out again without overlapping a live row.
TEST(BinaryRows, RowsMadeAndFreedOnManyThreadsKeepTheirCells) {
    constexpr int Threads = 4;
    constexpr int Rows = 20000;
    // The seed fixes both length and letter, so a row can be checked with nothing but itself. Seed
    // 157 gives 157 % 150 = 7 letters, and 157 % 26 = 1 makes them b.
    auto make = [](int seed) {
        TNBinaryRowBuilder builder;
        builder.AddLong(false, seed);
        builder.AddStr(QString(seed % 150, QChar(u'a' + seed % 26)));
        return builder.Build();
    };
    // Works the text out again from the number in the first cell. If another row had written over
    // either cell, the two would no longer fit together.
    auto intact = [](const TNBinaryRow& row) {
        const int seed = int(GetLong(row[0]));
        return GetStr(row[1]) == QString(seed % 150, QChar(u'a' + seed % 26));
    };
    // Each thread appends to its own vector, and the outer vector keeps its size, so no lock is
    // needed.
    std::vector<std::vector<TNBinaryRow>> made(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // The seeds of the threads do not overlap: thread 0 uses 0 to 19999, thread 1 goes on
            // from 20000.
            for (int i = 0; i < Rows; ++i)
                made[size_t(t)].push_back(make(t * Rows + i));
        });
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    // One counter for each thread, read after the join, so the threads share no counter and the
    // checks run on the main thread.
    std::vector<int> broken(Threads, 0);
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // Lets go of another thread's rows, every other one, and makes rows of its own meanwhile.
            std::vector<TNBinaryRow>& theirs = made[size_t((t + 1) % Threads)];
            std::vector<TNBinaryRow> own;
            for (int i = 0; i < Rows; i += 2) {
                // Assigning an empty row releases the old one on this thread, though another
                // thread made it.
                theirs[size_t(i)] = TNBinaryRow();
                // These seeds start at 80000, above those of the first round, so a new row never
                // carries the number of an old one.
                own.push_back(make(Threads * Rows + t * Rows + i));
            }
            for (const TNBinaryRow& row : own)
                broken[size_t(t)] += intact(row) ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(broken[size_t(t)], 0) << t;
        // The odd rows were never released. They must have kept their cells while the slots of
        // their neighbours were given back and used again.
        for (int i = 1; i < Rows; i += 2)
            ASSERT_TRUE(intact(made[size_t(t)][size_t(i)])) << t << ' ' << i;
    }
}

TEST(RowItems, ConversionsFromAndToValues) {
    EXPECT_EQ(TNRowItem(7).ToInt(), 7);
    EXPECT_EQ(TNRowItem(7).ToString(), QStringLiteral("7"));
    // Text that is no number gives 0 as an integer, but throws as a currency or a float. The forms
    // with a default return that default instead.
    EXPECT_EQ(TNRowItem(u"x").ToInt(), 0);
    EXPECT_EQ(TNRowItem(u"x").ToInt64(), 0);
    EXPECT_THROW(TNRowItem(u"x").ToCurr(), plat::EConvertError);
    EXPECT_THROW(TNRowItem(u"x").ToFloat(), plat::EConvertError);
    EXPECT_EQ(TNRowItem(u"x").ToCurrDef(plat::Currency::FromRaw(10000)), plat::Currency::FromRaw(10000));
    EXPECT_EQ(TNRowItem(u"x").ToIntDef(-1), -1);
    EXPECT_EQ(TNRowItem(plat::Currency::FromRaw(15000)).ToString(), QStringLiteral("1,5"));
    EXPECT_EQ(TNRowItem(0.25).ToString(), QStringLiteral("0,25"));
    EXPECT_EQ(TNRowItem(plat::Variant::Null()).ToString(), QString());
    // This number does not fit in 32 bits, so it shows that ToInt64 does not pass through a plain
    // int.
    EXPECT_EQ(TNRowItem(9000000000LL).ToInt64(), 9000000000LL);
    // Digits in a text item do not turn it into a number: the variant stays a string.
    EXPECT_EQ(TNRowItem(u"12").ToVariant().Kind(), plat::VariantKind::String);
    EXPECT_TRUE(TNRowItem().IsEmpty());
}

TEST(RowItems, OrderByLengthFirstThenExactText) {
    // The shorter text comes first whatever its letters are, and the letters decide between texts
    // of equal length.
    EXPECT_LT(NRowItemCompare(TNRowItem(u"b"), TNRowItem(u"aa")), 0);
    EXPECT_LT(NRowItemCompare(TNRowItem(u"a"), TNRowItem(u"b")), 0);
    EXPECT_NE(NRowItemCompare(TNRowItem(u"a"), TNRowItem(u"A")), 0);
    EXPECT_EQ(NRowItemCompare(TNRowItem(), TNRowItem(u"")), 0);
    // The lengths 1 and 257 differ by 256, so a length cut down to one byte would make them look
    // alike.
    EXPECT_FALSE(NRowItemEqual(TNRowItem(QString(1, 'x')), TNRowItem(QString(257, 'x'))));
    EXPECT_TRUE(NRowItemEqual(TNRowItem(u"ё"), TNRowItem(u"ё")));
}

TEST(RowItems, BytesAreTheAnsiCodePageAndRefuseWhatItCannotHold) {
    const TNRowItem item(u"Сумма");
    // One byte for each letter, and FromBytes must turn the same five bytes back into the word.
    EXPECT_EQ(item.Data(), QByteArray("\xD1\xF3\xEC\xEC\xE0"));
    EXPECT_EQ(TNRowItem::FromBytes(QByteArray("\xD1\xF3\xEC\xEC\xE0")).ToString(), QStringLiteral("Сумма"));
    // Characters outside the code page raise an error, for items and bookmarks alike, rather than
    // being replaced and silently lost.
    EXPECT_THROW(TNRowItem(u"日本").Data(), plat::EEncodingError);
    EXPECT_THROW(StringToTBookmark(QStringLiteral("日本")), plat::EEncodingError);
    // The leading spaces belong to the bookmark and must survive both conversions.
    EXPECT_EQ(BookmarkToStr(StringToTBookmark(QStringLiteral("  42"))), QStringLiteral("  42"));
}

TEST(RowItems, ReadFromStreamReadsWhatIsThere) {
    plat::TBytesStream stream(QByteArray("\xE0\xE1\xE2"));
    TNRowItem item;
    // A missing stream counts as nothing to read and gives 0 instead of an error.
    EXPECT_EQ(item.ReadFromStream(nullptr, 3), 0);
    EXPECT_EQ(item.ReadFromStream(&stream, 1000000000), 3); // a lying size allocates nothing big
    EXPECT_EQ(item.ToString(), QStringLiteral("абв"));
}

} // namespace

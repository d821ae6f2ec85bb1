/*
 * Checks the forms in which a data store leaves memory and comes back: its byte stream, files,
 * bookmarks, XML rows and form properties. Most tests define fields on a store, open it, add rows,
 * write one of these forms and compare it with expected bytes or with what a second store reads
 * back. Streams that a store would not write itself are put together item by item with a small
 * byte builder, so damaged and older layouts can be fed to a load. The target of a load must
 * already have matching definitions and must be closed. A few tests swap the global format
 * settings or count change events, since the result depends on them.
 */
#include "data/NDataStore.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/Xmlutils.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace nux;
using nux::test::MessageOf;
using nux::test::Row;
using nux::test::StoreInvariantsHold;

namespace {

// The items of a store stream, written by hand.
struct Bytes {
    QByteArray data;
    // Appends the value low byte first, so i32(2) gives 02 00 00 00. The cast to unsigned makes
    // the shift of a negative value plain: i32(-1) gives four FF bytes, which the tests use as a
    // negative count.
    Bytes& i32(qint32 v) {
        for (int i = 0; i < 4; ++i)
            data.append(char((quint32(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // Same byte order as i32 but eight bytes wide; the store's version is the one item written at
    // this width.
    Bytes& i64(qint64 v) {
        for (int i = 0; i < 8; ++i)
            data.append(char((quint64(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // Text goes as a four-byte length and then the bytes themselves, with no terminator. An empty
    // text is therefore just four zero bytes, and a length with no text behind it can be forged by
    // calling i32 alone.
    Bytes& str(const QByteArray& ansi) {
        i32(qint32(ansi.size()));
        data.append(ansi);
        return *this;
    }
};

// The shape that smallStream describes. The order of the two calls matters, because a load
// compares field names by position.
void defineIdName(TNDataStore& store) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
}

// Each call writes to a fresh stream, so the result starts at the store's first byte and two
// results can be compared directly. An exception from the save passes through to the caller.
QByteArray saved(TNDataStore& store) {
    plat::TBytesStream stream;
    store.SaveToStream(stream);
    return stream.Bytes();
}

// The stream of the store with ID and NAME and the rows (1, a) and (2, empty).
QByteArray smallStream() {
    // Adds up to 85 bytes: 66 up to and including the row count, 10 for the first row (two lengths
    // and two characters) and 9 for the second, whose empty name is a bare length.
    return Bytes()
        .i32(2)
        .str("ID")
        .str("NAME")
        .str("") // no current index list
        .i32(0)  // parameters
        .i32(1)  // header values: RECORD_COUNT always goes
        .str("RECORD_COUNT")
        .str("")
        .i32(0) // not finished
        .i64(0) // version
        .i32(2) // rows
        .str("1")
        .str("a")
        .str("2")
        .str("")
        .data;
}

// Gives each test a closed store named ds without fields. Tests that expect the name in a message
// but use a store of their own have to set it again.
struct Forms : testing::Test {
    Forms() {
        form.setObjectName(QStringLiteral("Form1"));
        store.SetName(QStringLiteral("ds"));
    }
    // Must stay declared before the store: members are built in this order and destroyed in
    // reverse, so the form exists when its address is passed on and outlives the store.
    QObject form;
    TNDataStore store{&form};
};

TEST_F(Forms, SmallStreamHasTheseBytes) {
    defineIdName(store);
    store.Open();
    store.AddRow(Row({1, u"a"}));
    store.AddRow(Row({2, u""}));
    EXPECT_EQ(saved(store), smallStream());
}

TEST_F(Forms, StreamLoadsIntoAStoreOfTheSameShape) {
    defineIdName(store);
    // The extra bytes stand for whatever follows the store in a larger stream. The load has to
    // stop at the end of its own 85 bytes instead of reading on or rejecting them.
    plat::TBytesStream stream(smallStream() + QByteArray("tail"));
    store.LoadFromStream(stream);
    EXPECT_TRUE(store.Active());
    // The flag in the stream is 0, yet the store counts as finished after a load.
    EXPECT_TRUE(store.Finished());
    ASSERT_EQ(store.FetchedCount(), 2);
    EXPECT_EQ(store.GetRow(0)[1].ToString(), QStringLiteral("a"));
    // An empty text in the stream becomes a null cell, not an empty string.
    EXPECT_TRUE(store.GetBinaryRow(1).Cell(1).IsNull());
    EXPECT_EQ(stream.Position(), smallStream().size()); // just after the store's data
    // The store is open after the first load, so the second is refused for that reason; the unread
    // tail would have given a different message.
    EXPECT_EQ(MessageOf<ENError>([&] { store.LoadFromStream(stream); }),
              QStringLiteral("DataStore \"ds\" should be closed"));
}

TEST_F(Forms, EveryCutOfAStreamFailsToRead) {
    const QByteArray full = smallStream();
    // Runs over every length from 0 to 84. Up to 66 bytes the stream ends in or right after the
    // part before the rows; from 76 bytes on the first row is complete and the second one is cut.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        TNDataStore target;
        defineIdName(target);
        // A value from before the load, so that a target left closed can be seen to have dropped
        // it: the header value must then read as empty, not 9.
        target.Header().GetHeadValue(QStringLiteral("RECORD_COUNT"))->SetAsNString(QStringLiteral("9"));
        plat::TBytesStream stream(full.left(cut));
        EXPECT_EQ(MessageOf<ENError>([&] { target.LoadFromStream(stream); }),
                  QStringLiteral("Error reading stream"));
        // Checks that fail leave it closed; a row cut short leaves the rows before it.
        if (target.Active())
            EXPECT_LT(target.FetchedCount(), 2);
        else
            EXPECT_EQ(target.Header().GetHeadValue(QStringLiteral("RECORD_COUNT"))->AsNString(), QString());
    }
}

TEST_F(Forms, NegativeAndImpossibleCountsAreRefused) {
    // The two pieces split the layout where the cases break it: this one ends after the index
    // list, so a parameter count comes next, and the tail runs from the parameter count through
    // the version, so a row count comes next.
    const QByteArray header = Bytes().i32(2).str("ID").str("NAME").str("").data;
    const QByteArray tail = Bytes().i32(0).i32(1).str("RECORD_COUNT").str("").i32(0).i64(0).data;
    // Counts and lengths that are negative or larger than the bytes behind them. For example 1 <<
    // 30 announces 1073741824 bytes of text with none following. All of them must end in the same
    // read error, so a count has to be held against the stream and not taken at its word.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"negative field count", Bytes().i32(-1).data},
        {"negative name length", Bytes().i32(2).i32(-5).data},
        {"name longer than the stream", Bytes().i32(2).i32(1 << 30).data},
        {"negative parameter count", header + Bytes().i32(-1).data},
        {"parameters beyond the stream", header + Bytes().i32(100000000).data},
        {"negative header count", header + Bytes().i32(0).i32(-2).data},
        {"negative row count", header + tail + Bytes().i32(-1).data},
        {"two billion rows in no bytes",
         header + tail + Bytes().i32(std::numeric_limits<qint32>::max()).data},
        {"a cell longer than the stream", header + tail + Bytes().i32(1).str("1").i32(1 << 30).data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNDataStore target;
        defineIdName(target);
        plat::TBytesStream stream(c.bytes);
        EXPECT_EQ(MessageOf<ENError>([&] { target.LoadFromStream(stream); }),
                  QStringLiteral("Error reading stream"));
        // Holds for the last case too: its first cell, 1, is complete, but a row whose second cell
        // fails is not added.
        EXPECT_EQ(target.FetchedCount(), 0);
    }
}

TEST_F(Forms, StreamsOfAnotherShapeAreRefused) {
    const QByteArray valid = smallStream();
    // The stream stops right after the parameter's value. The expected messages therefore also
    // show that a parameter is checked as soon as it is read; reading any further would end in the
    // stream error instead.
    auto withParam = [](const char* name, const char* value) {
        return Bytes().i32(2).str("ID").str("NAME").str("").i32(1).str(name).str(value).data;
    };
    // Each case pairs a way to define the target with a stream that does not fit it. The streams
    // are well formed as far as they go, so the message must name the mismatch and not a read
    // error.
    const struct {
        const char* name;
        std::function<void(TNDataStore&)> define;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"fields in another order",
         [](TNDataStore& s) {
             // Both names exist in the target, but the stream has ID where the target has NAME.
             // Fields are matched by position, so the message is about ID although the store does
             // have such a field.
             s.Fields().AddField(QStringLiteral("NAME"), dtString);
             s.Fields().AddField(QStringLiteral("ID"), dtLong);
         },
         valid, "Field ID not found"},
        {"more names than fields", [](TNDataStore& s) { s.Fields().AddField(QStringLiteral("ID"), dtLong); },
         valid, "Field NAME not found"},
        {"fewer names than fields",
         [](TNDataStore& s) {
             defineIdName(s);
             // The stream runs out of names before the target runs out of fields, so here the
             // message names the store's own field X and not one from the stream.
             s.Fields().AddField(QStringLiteral("X"), dtLong);
         },
         valid, "Field X not found"},
        {"another index list",
         [](TNDataStore& s) {
             defineIdName(s);
             s.SetIndexFields(QStringLiteral("ID"));
         },
         valid, "Server index fields do not match"},
        {"an unknown parameter", [](TNDataStore& s) { defineIdName(s); }, withParam("P", "1"),
         "Param P not found"},
        {"another parameter value",
         [](TNDataStore& s) {
             defineIdName(s);
             s.Params().AddParam(QStringLiteral("P"), dtLong)->SetAsNString(QStringLiteral("2"));
         },
         withParam("P", "1"), "ds: Parameter values do not match"},
        {"an unknown header value", [](TNDataStore& s) { defineIdName(s); },
         Bytes().i32(2).str("ID").str("NAME").str("").i32(0).i32(1).str("SUM_X").str("1").data,
         "Header value SUM_X not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNDataStore target;
        target.SetName(QStringLiteral("ds"));
        c.define(target);
        plat::TBytesStream stream(c.bytes);
        EXPECT_EQ(MessageOf<ENError>([&] { target.LoadFromStream(stream); }), QString::fromUtf8(c.message));
        EXPECT_FALSE(target.Active());
    }
}

// A load ends as adding its rows one by one would: the first row that repeats an earlier row's
// key, in the first index where it does, fails; the rows before it stay, indexed and announced.
TEST_F(Forms, ARepeatedKeyInAStreamKeepsTheRowsBeforeIt) {
    // Rows to save, how many of them the load must keep, and the expected message, or null when
    // the load must succeed.
    const struct {
        const char* name;
        std::vector<TNRow> rows;
        int kept;
        const char16_t* message;
    } cases[] = {
        {"unique keys", {Row({3, u"c"}), Row({1, u"a"}), Row({2, u"b"})}, 3, nullptr},
        {"ID repeats before NAME does",
         {Row({3, u"c"}), Row({1, u"a"}), Row({2, u"b"}), Row({1, u"d"}), Row({5, u"b"})},
         3,
         u"Запись с указанными значениями индексных полей (ID=\"1\") уже присутствует в наборе данных ds"},
        {"both repeat in one row",
         {Row({3, u"c"}), Row({1, u"a"}), Row({1, u"a"})},
         2,
         u"Запись с указанными значениями индексных полей (NAME=\"a\") уже присутствует в наборе данных ds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has no indexes, so it accepts the repeated keys that the target will refuse and can
        // write them to the stream.
        TNDataStore source;
        defineIdName(source);
        source.Open();
        for (const TNRow& row : c.rows)
            source.AddRow(row);
        const QByteArray bytes = saved(source);

        TNDataStore target;
        target.SetName(QStringLiteral("ds"));
        defineIdName(target);
        // The order of the two definitions decides the message. With rows (1, a) and (1, a) both
        // indexes see a repeat and NAME, being first, is reported. With (1, d) after (1, a) only
        // ID repeats, so ID is reported, and the later row (5, b) is not reached.
        target.IndexDefs().Add(QStringLiteral("NAME"));
        target.IndexDefs().Add(QStringLiteral("ID"));
        int inserts = 0;
        // Subscribed before the load, so the events of the rows kept by a failing load are counted
        // as well.
        nux::test::CountInserts(target, inserts);
        plat::TBytesStream stream(bytes);
        if (c.message)
            EXPECT_EQ(MessageOf<ENError>([&] { target.LoadFromStream(stream); }),
                      QString::fromUtf16(c.message));
        else
            target.LoadFromStream(stream);
        ASSERT_EQ(target.FetchedCount(), c.kept);
        EXPECT_EQ(inserts, c.kept);
        // The failing row used up its id, as a failed add does.
        EXPECT_EQ(target.CurrentRowID(), c.message ? c.kept + 1 : c.kept);
        EXPECT_TRUE(StoreInvariantsHold(target));
        // Looks up each kept row by its ID and expects its place in the stream, which shows that
        // the index is usable even after the load has thrown.
        for (int position = 0; position < c.kept; ++position) {
            int found = -1;
            EXPECT_TRUE(
                target.FindRecByIndex(QStringLiteral("ID"), c.rows[size_t(position)][0].ToInt64(), found));
            EXPECT_EQ(found, position);
        }
    }
}

TEST_F(Forms, ParametersAndHeaderValuesFindTheirItemsByName) {
    // Names travel upper-cased; items named in another letter case must still be found.
    auto define = [](TNDataStore& s) {
        defineIdName(s);
        // Source and target get the same parameter value, because a load refuses a stream whose
        // parameter values differ from the target's.
        s.Params()
            .AddParam(QStringLiteral("DateFrom"), dtDateTime)
            ->SetAsNString(QStringLiteral("2020-01-31"));
        s.Header().AddHeadValue(QStringLiteral("Sum_Amount"), dtCurrency);
    };
    define(store);
    store.Open();
    // Item 0 is RECORD_COUNT, which the header has from the start, so the value added in define is
    // item 1.
    store.Header().Items(1)->SetAsNString(QStringLiteral("12,5"));
    const QByteArray bytes = saved(store);
    EXPECT_TRUE(bytes.contains("DATEFROM"));
    TNDataStore target;
    define(target);
    plat::TBytesStream stream(bytes);
    target.LoadFromStream(stream);
    EXPECT_EQ(target.Header().Items(1)->AsNString(), QStringLiteral("12,5"));
}

// The two layouts differ in the number after the header values. Without a RECORD_COUNT header
// value, that number is the count itself, here 57. With one, the count is the header text, here
// 120, and the number is the finished flag. Taking one for the other would turn a count into a
// flag.
TEST_F(Forms, OlderStreamsKeepTheRecordCountInPlaceOfTheFinishedFlag) {
    defineIdName(store);
    const QByteArray older =
        Bytes().i32(2).str("ID").str("NAME").str("").i32(0).i32(0).i32(57).i64(3).i32(0).data;
    plat::TBytesStream stream(older);
    store.LoadFromStream(stream);
    EXPECT_EQ(store.ServerRecordCount(), 57);
    EXPECT_EQ(store.Version(), 3);
    EXPECT_TRUE(store.Finished());

    TNDataStore newer;
    defineIdName(newer);
    plat::TBytesStream counted(Bytes()
                                   .i32(2)
                                   .str("ID")
                                   .str("NAME")
                                   .str("")
                                   .i32(0)
                                   .i32(1)
                                   .str("RECORD_COUNT")
                                   .str("120")
                                   .i32(1)
                                   .i64(0)
                                   .i32(0)
                                   .data);
    newer.LoadFromStream(counted);
    EXPECT_EQ(newer.ServerRecordCount(), 120);
}

TEST_F(Forms, LoadedTextKeepsItsBareLineFeeds) {
    defineIdName(store);
    store.Fields()[1]->SetLength(0);
    plat::TBytesStream stream(Bytes()
                                  .i32(2)
                                  .str("ID")
                                  .str("NAME")
                                  .str("")
                                  .i32(0)
                                  .i32(1)
                                  .str("RECORD_COUNT")
                                  .str("")
                                  .i32(0)
                                  .i64(0)
                                  .i32(1)
                                  .str("1")
                                  .str("a\nb")
                                  .data);
    store.LoadFromStream(stream);
    // A bare LF in the stream must arrive as it is and not be widened to CR LF.
    EXPECT_EQ(GetStr(store.GetBinaryRow(0).Cell(1)), QStringLiteral("a\nb"));
    // Saving writes line breaks as LF whatever they were.
    store.UpdateRow(0, Row({1, u"c\r\nd"}));
    // The four length bytes say 3, although the updated text has four characters, so the length is
    // taken after the line break is shortened. The size 7 is passed because the literal holds zero
    // bytes, at which a plain conversion would stop.
    EXPECT_TRUE(saved(store).contains(QByteArray("\x03\0\0\0c\nd", 7)));
}

TEST_F(Forms, AllFiveTypesRoundTripInTheAnsiCodePageUnderBothSeparators) {
    // Amounts are read and written with the separator in force, so the text of the amounts below
    // is built with the same character. The settings object lives for one pass of the loop.
    for (QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        SCOPED_TRACE(separator.toLatin1());
        plat::TFormatSettings settings = plat::TFormatSettings::Russian();
        settings.DecimalSeparator = separator;
        plat::TScopedFormatSettings scoped(settings);
        const QString point(separator);

        TNDataStore source;
        source.Fields().AddField(QStringLiteral("S"), dtString);
        source.Fields().AddField(QStringLiteral("D"), dtDateTime);
        source.Fields().AddField(QStringLiteral("L"), dtLong);
        source.Fields().AddField(QStringLiteral("C"), dtCurrency);
        source.Fields().AddField(QStringLiteral("B"), dtBCD);
        source.Params().AddParam(QStringLiteral("ИМЯ"), dtString)->SetAsNString(QStringLiteral("Ёлка"));
        source.Open();
        // Values at the edge of their types: the smallest 64-bit integer, the same integer as an
        // amount with four implied decimals, a time with milliseconds, and a decimal of 30 digits
        // that no 64-bit integer could carry.
        const TNRow values =
            Row({u"Сумма «итого» №5", u"2017-07-13T10:20:30.040", u"-9223372036854775808",
                 QStringLiteral("-922337203685477") + point + QStringLiteral("5808"),
                 QStringLiteral("12345678901234567890") + point + QStringLiteral("0123456789")});
        source.AddRow(values);
        source.AddRow(Row({u"", u"", u"", u"", u""}));
        const QByteArray bytes = saved(source);
        // The literal is split before the 5 because a hex escape takes in all hex digits that
        // follow it, and would otherwise swallow the 5.
        EXPECT_TRUE(bytes.contains("\xD1\xF3\xEC\xEC\xE0 \xAB\xE8\xF2\xEE\xE3\xEE\xBB \xB9"
                                   "5"));            // cp1251
        EXPECT_TRUE(bytes.contains("\xC8\xCC\xDF")); // the parameter's name

        TNDataStore target;
        target.Fields().AddField(QStringLiteral("S"), dtString);
        target.Fields().AddField(QStringLiteral("D"), dtDateTime);
        target.Fields().AddField(QStringLiteral("L"), dtLong);
        target.Fields().AddField(QStringLiteral("C"), dtCurrency);
        target.Fields().AddField(QStringLiteral("B"), dtBCD);
        // Name and value repeat the source's; with another value the load would be refused before
        // it reached the rows.
        target.Params().AddParam(QStringLiteral("ИМЯ"), dtString)->SetAsNString(QStringLiteral("Ёлка"));
        plat::TBytesStream stream(bytes);
        target.LoadFromStream(stream);
        ASSERT_EQ(target.FetchedCount(), 2);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(target.GetRow(0)[i].ToString(), values[i].ToString());
            EXPECT_TRUE(target.GetBinaryRow(1).Cell(int(i)).IsNull());
        }
        // Without this the second save would differ from the first in the finished flag, since the
        // source was saved with 0.
        target.SetFinished(false); // a loaded store counts as finished
        EXPECT_EQ(saved(target), bytes);
    }
}

// Every text a stream may carry reads as AddRow reads the same text, canonical or not.
TEST_F(Forms, CellsReadFromAStreamAsFromARow) {
    // Some of these texts are valid, some are not, and the table does not say which: adding the
    // text as a row decides it, and the stream only has to agree. A new case therefore needs no
    // expected value.
    const struct {
        TNDataType type;
        const char* text;
    } cases[] = {
        {dtLong, "-9223372036854775808"},
        {dtLong, "9223372036854775807"},
        {dtLong, "$FF"},
        {dtLong, " 12"},
        {dtLong, "-0"},
        {dtLong, "9223372036854775808"},
        {dtLong, "12x"},
        {dtCurrency, "1,5"},
        {dtCurrency, "-0,0001"},
        {dtCurrency, "1,50005"},
        {dtCurrency, "1.5"},
        {dtCurrency, "-922337203685477,5808"},
        {dtCurrency, "922337203685477,5808"},
        {dtCurrency, ",5"},
        {dtCurrency, "7"},
        {dtDateTime, "2017-07-13"},
        {dtDateTime, "2017/07/13"},
        {dtDateTime, "2017-07-13T10:20:30.040"},
        {dtDateTime, "2017-02-30"},
        {dtDateTime, "10:20:30.040"},
        {dtDateTime, "1899-12-29T06:00:00.000"},
        {dtString, "plain"},
        {dtString, "two\r\nlines"},
        {dtString, "\xC0\xE1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray bytes(c.text);
        auto define = [&](TNDataStore& s) { s.Fields().AddField(QStringLiteral("V"), c.type); };
        TNDataStore viaRow;
        define(viaRow);
        viaRow.Open();
        QString expected;
        bool rowFails = false;
        try {
            // The stream carries code page bytes while a row takes Unicode text, so the bytes are
            // decoded first; both paths then start from the same characters.
            viaRow.AddRow({TNRowItem(plat::AnsiDecode(bytes))});
            expected = viaRow.GetRowFieldString(0, 0);
        } catch (const plat::Exception&) {
            rowFails = true;
        }
        TNDataStore viaStream;
        define(viaStream);
        plat::TBytesStream stream(Bytes()
                                      .i32(1)
                                      .str("V")
                                      .str("")
                                      .i32(0)
                                      .i32(1)
                                      .str("RECORD_COUNT")
                                      .str("")
                                      .i32(0)
                                      .i64(0)
                                      .i32(1)
                                      .str(bytes)
                                      .data);
        if (rowFails) {
            // Only the failure is compared, not the message, as the two paths may word it
            // differently.
            EXPECT_THROW(viaStream.LoadFromStream(stream), plat::Exception);
        } else {
            viaStream.LoadFromStream(stream);
            EXPECT_EQ(viaStream.GetRowFieldString(0, 0), expected);
            const TNCellView a = viaStream.GetBinaryRow(0).Cell(0);
            const TNCellView b = viaRow.GetBinaryRow(0).Cell(0);
            // Must stop the test on a difference, or the comparison below could read past the end
            // of the shorter cell. Comparing the stored bytes catches values that merely print
            // alike.
            ASSERT_EQ(a.Size, b.Size);
            EXPECT_EQ(0, std::memcmp(a.Data, b.Data, a.Size));
        }
    }
}

TEST_F(Forms, AmountsAreWrittenAsTheirNStrings) {
    store.Fields().AddField(QStringLiteral("C"), dtCurrency);
    store.Open();
    // Raw amounts count ten-thousandths, so 125000 is 12.5, -5000 is -0.5 and 10000 is 1. They
    // cover zero, the smallest steps, a whole number and both ends of the range.
    const qint64 raws[] = {0,
                           1,
                           -1,
                           125000,
                           -5000,
                           10000,
                           std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()};
    for (qint64 raw : raws) {
        // Adding the amount in binary form keeps text parsing out of the test; what is checked is
        // the writing alone.
        TNBinaryRowBuilder builder;
        builder.AddCurrency(false, plat::Currency::FromRaw(raw));
        store.AddBinaryRow(builder.Build());
    }
    for (QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        plat::TFormatSettings settings = plat::TFormatSettings::Russian();
        settings.DecimalSeparator = separator;
        plat::TScopedFormatSettings scoped(settings);
        const QByteArray bytes = saved(store);
        for (qint64 raw : raws) {
            // The expected text is made under the same settings as the save, so it has the same
            // separator. It is searched for together with its length prefix, so that the text of 1
            // cannot be found inside a longer number.
            const QByteArray text = CurrencyToNString(plat::Currency::FromRaw(raw)).toLatin1();
            EXPECT_TRUE(bytes.contains(Bytes().str(text).data)) << text.toStdString();
        }
    }
}

TEST_F(Forms, TextTheCodePageCannotHoldIsAnErrorNotAQuestionMark) {
    defineIdName(store);
    store.Open();
    store.AddRow(Row({1, u"日本"}));
    plat::TBytesStream stream;
    EXPECT_THROW(store.SaveToStream(stream), plat::EEncodingError);
    // The offending text sits in the last item of the stream, after names and counts that could be
    // written without trouble. A size of 0 shows that all text is converted before the first byte
    // goes out.
    EXPECT_EQ(stream.Size(), 0); // nothing written part-way
    // With NAME as the key a bookmark holds the text itself, so it meets the same code page limit.
    store.SetKeyFields(QStringLiteral("NAME"));
    EXPECT_THROW(store.GetBookmark(0), plat::EEncodingError);
}

TEST_F(Forms, SaveToFileNeverLeavesATruncatedFile) {
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.dat"));
    defineIdName(store);
    store.Open();
    store.AddRow(Row({1, u"a"}));
    store.SaveToFile(fileName);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    EXPECT_EQ(good, saved(store));

    // Makes the next save to the same name fail after a good file already exists there.
    store.AddRow(Row({2, u"日本"}));
    EXPECT_THROW(store.SaveToFile(fileName), plat::EEncodingError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), good);
    file.close();
    // After the failed save the folder must hold the one file and no half-written leftover beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("store.dat")});

    TNDataStore loaded;
    defineIdName(loaded);
    loaded.LoadFromFile(fileName);
    EXPECT_EQ(loaded.FetchedCount(), 1);
}

TEST_F(Forms, RowIdBookmarks) {
    defineIdName(store);
    store.Open();
    for (int i = 1; i <= 45; ++i)
        store.AddRow(Row({i, u"x"}));
    // Without key fields a bookmark is the row's id, right-aligned in 11 characters. Ids start at
    // 1, so the row at position 41 has id 42, written as nine spaces and two digits.
    EXPECT_EQ(store.GetBookmarkSize(), 11);
    const TBookmark bookmark = store.GetBookmark(41);
    EXPECT_EQ(bookmark, QByteArray("         42"));
    int position = -1;
    EXPECT_TRUE(store.FindBookmark(bookmark, position));
    EXPECT_EQ(position, 41);
    EXPECT_TRUE(store.FindBookmark(static_cast<const void*>(bookmark.constData()), position));
    EXPECT_EQ(position, 41);
    // Another row moves up to position 41, but the bookmark holds the id and not the position, so
    // it must not find that row.
    store.DeleteRow(41);
    EXPECT_FALSE(store.FindBookmark(bookmark, position));
    EXPECT_FALSE(store.FindBookmark(QString(), position));
    EXPECT_EQ(position, -1);
    // The cast picks the overload for raw memory, where a null pointer has to count as not found.
    EXPECT_FALSE(store.FindBookmark(static_cast<const void*>(nullptr), position));
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(store.FindBookmark(QStringLiteral("garbage"), position));
}

TEST_F(Forms, KeyBookmarksHaveFixedWidthPieces) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 6);
    store.Fields().AddField(QStringLiteral("D"), dtDateTime);
    store.Fields().AddField(QStringLiteral("C"), dtCurrency);
    store.Open();
    store.AddRow(Row({7, u" a", u"2020-02-29", u"-1,5"}));
    store.AddRow(Row({8, u"a", u"", u""}));
    store.AddRow(Row({u"", u"b", u"2020-03-01T10:00:00.005", u"2"}));

    store.SetKeyFields(QStringLiteral("ID"));
    // A number takes 20 characters, aligned right. A null key is written as a marker padded to the
    // same width, so pieces keep their places whatever they hold.
    EXPECT_EQ(store.GetBookmarkSize(), 20);
    EXPECT_EQ(store.GetBookmark(0), QByteArray(19, ' ') + "7");
    EXPECT_EQ(store.GetBookmark(2), QByteArray("              <null>"));

    store.SetKeyFields(QStringLiteral("NAME;D;C"));
    // The widths of NAME (its defined length), D and C. Text is padded on the right, dates and
    // amounts on the left. The amount goes as its raw number, -1,5 as -15000, which keeps the
    // decimal separator out of the bookmark.
    EXPECT_EQ(store.GetBookmarkSize(), 6 + 23 + 20);
    EXPECT_EQ(store.GetBookmark(0), QByteArray(" a    2020-02-29T00:00:00.000              -15000"));
    EXPECT_EQ(store.GetBookmark(1),
              QByteArray("a     ") + QByteArray(17, ' ') + "<null>" + QByteArray(14, ' ') + "<null>");
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        int found = -1;
        // " a" finds its own row, not the row "a": pieces are trimmed on the right only.
        EXPECT_TRUE(store.FindBookmark(store.GetBookmark(position), found));
        EXPECT_EQ(found, position);
    }
    int found = -1;
    EXPECT_FALSE(
        store.FindBookmark(QStringLiteral("zz    2020-02-29T00:00:00.000              -15000"), found));
    EXPECT_EQ(found, -1);
}

TEST_F(Forms, XmlRowsInEveryStoreType) {
    defineIdName(store);
    TNField* memo = store.Fields().AddField(QStringLiteral("Memo"), dtString);
    // The three visible fields go to three places: ID to an attribute, NAME to a child element and
    // Memo to a CDATA section.
    memo->SetXMLStoreType(qo::xstCData);
    store.Fields()[1]->SetXMLStoreType(qo::xstElement);
    store.Fields().AddField(QStringLiteral("LOCAL"), dtLong)->SetLocalOnly(true);
    store.Open();
    // The memo text contains the sequence that ends a CDATA section, so it cannot be written as
    // one section unchanged; reading it back must still give the whole text.
    store.AddRow(Row({1, u"a&b", u"x]]>y", 5}));
    store.AddRow(Row({2, u"", u"", u""}));

    qo::TXmlDocument doc = qo::XMLPr::NewDoc(QStringLiteral("DATA"));
    store.GetXMLData(doc.DocumentElement(), QStringLiteral("ROW"));
    const qo::TXmlElement first = doc.DocumentElement().FirstChildElement(QStringLiteral("ROW"));
    EXPECT_EQ(first.GetAttribute(QStringLiteral("ID")), QStringLiteral("1"));
    EXPECT_EQ(first.FirstChildElement(QStringLiteral("NAME")).Text(), QStringLiteral("a&b"));
    EXPECT_EQ(qo::GetTextCDATA(first, QStringLiteral("Memo")), QStringLiteral("x]]>y"));
    EXPECT_FALSE(first.HasAttribute(QStringLiteral("LOCAL")));
    qo::TXmlElement local = doc.CreateElement(QStringLiteral("R"));
    // Writing a single row this way includes the local field, which the export of all rows leaves
    // out.
    store.GetXMLRowLocal(0, local);
    EXPECT_EQ(local.GetAttribute(QStringLiteral("LOCAL")), QStringLiteral("5"));

    TNDataStore copy;
    defineIdName(copy);
    // The copy needs the same store types as the source, since they tell it where in a row to look
    // for each field.
    copy.Fields().AddField(QStringLiteral("Memo"), dtString)->SetXMLStoreType(qo::xstCData);
    copy.Fields()[1]->SetXMLStoreType(qo::xstElement);
    copy.Fields().AddField(QStringLiteral("LOCAL"), dtLong)->SetLocalOnly(true);
    copy.PutXMLData(doc.DocumentElement().Xml());
    ASSERT_EQ(copy.FetchedCount(), 2);
    EXPECT_EQ(copy.GetRow(0)[1].ToString(), QStringLiteral("a&b"));
    EXPECT_EQ(copy.GetRow(0)[2].ToString(), QStringLiteral("x]]>y"));
    EXPECT_EQ(copy.GetRow(0)[3].ToString(), QString()); // local fields stay empty

    TNDataStore provider;
    defineIdName(provider);
    provider.SetProviderName(QStringLiteral("P"));
    // Loading XML replaces the rows a store has, and a store with a provider name refuses that.
    EXPECT_EQ(MessageOf<ENError>([&] { provider.PutXMLData(doc.DocumentElement()); }),
              QStringLiteral("Unable to clear data for non-local data set"));
}

TEST_F(Forms, XmlRowsAddedWithDefaultsAndUpdated) {
    defineIdName(store);
    store.Fields().AddField(QStringLiteral("KIND"), dtString);
    store.Open();
    const qo::TXmlDocument doc = qo::LoadFromXML(
        QStringLiteral("<D><ROW ID=\"1\" NAME=\"a\"/><row ID=\"9\"/><ROW ID=\"2\" KIND=\"own\"/></D>"));
    // The two lists run in parallel, field names and their defaults. A default fills in where the
    // row has no such attribute: the first row gets def, while the last keeps its own value.
    store.AddXMLRows(doc.DocumentElement(), QStringLiteral("ROW"), {QStringLiteral("KIND")},
                     {QStringLiteral("def")});
    ASSERT_EQ(store.FetchedCount(), 2); // "row" is another name
    EXPECT_EQ(store.GetRow(0)[2].ToString(), QStringLiteral("def"));
    EXPECT_EQ(store.GetRow(1)[2].ToString(), QStringLiteral("own"));

    store.UpdateXMLRow(0, qo::LoadFromXML(QStringLiteral("<R NAME=\"b\"/>")).DocumentElement(), false);
    EXPECT_EQ(store.GetRow(0)[0].ToString(), QStringLiteral("1")); // absent fields keep their values
    EXPECT_EQ(store.GetRow(0)[1].ToString(), QStringLiteral("b"));
}

TEST_F(Forms, XmlByNumberOrderAndGroup) {
    store.Fields().AddField(QStringLiteral("G"), dtLong);
    TNField* n = store.Fields().AddField(QStringLiteral("N"), dtLong);
    // N numbers the rows within each value of G. Row c is alone in group 2 and gets 1. In group 1
    // row b came first, but row a asks for number 1, so b ends up with 2.
    n->SetIsNumber(true);
    n->SetAltFields(QStringLiteral("G"));
    store.Fields().AddField(QStringLiteral("X"), dtString);
    qo::TXmlDocument doc = qo::XMLPr::NewDoc(QStringLiteral("D"));
    store.Open();
    store.AddRow(Row({2, u"", u"c"}));
    store.AddRow(Row({1, u"", u"b"}));
    store.AddRow(Row({1, 1, u"a"}));
    store.GetXMLDataSortByNum(doc.DocumentElement(), QStringLiteral("R"));
    QStringList order;
    for (qo::TXmlElement r = doc.DocumentElement().FirstChildElement(); r; r = r.NextSiblingElement())
        order.append(r.GetAttribute(QStringLiteral("X")) + r.GetAttribute(QStringLiteral("N")));
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("a1 b2 c1"));

    qo::TXmlDocument group = qo::XMLPr::NewDoc(QStringLiteral("D"));
    // The values are those of G and then N, so 1 and 2 select row b alone. Read the other way
    // round they would select c.
    store.GetXMLDataSortByNum(group.DocumentElement(), QStringLiteral("R"),
                              {QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_TRUE(group.DocumentElement().FirstChildElement());
    EXPECT_EQ(group.DocumentElement().FirstChildElement().GetAttribute(QStringLiteral("X")),
              QStringLiteral("b"));
    EXPECT_FALSE(group.DocumentElement().FirstChildElement().NextSiblingElement());

    TNDataStore plain;
    plain.Fields().AddField(QStringLiteral("A"), dtLong);
    plain.Open();
    EXPECT_EQ(
        MessageOf<ENError>([&] { plain.GetXMLDataSortByNum(doc.DocumentElement(), QStringLiteral("R")); }),
        QStringLiteral("DataStore does not have num field"));
}

TEST_F(Forms, DefinitionsTravelAsFormResourceProperties) {
    defineIdName(store);
    store.Fields()[1]->SetLocalOnly(true);
    store.Fields()[1]->SetXMLStoreType(qo::xstCData);
    store.Params()
        .AddParam(QStringLiteral("DateFrom"), dtDateTime)
        ->SetAsNString(QStringLiteral("2020-01-31"));
    store.Header().AddHeadValue(QStringLiteral("SUM_AMOUNT"), dtCurrency);
    store.IndexDefs().Add(QStringLiteral("-NAME;ID"))->SetName(QStringLiteral("ByName"));

    TNPropertyWriter writer;
    store.DefineProperties(writer);
    // One property each for fields, parameters, header values and index definitions.
    ASSERT_EQ(writer.Properties.size(), 4u);
    EXPECT_EQ(writer.Properties[0].first, QStringLiteral("FieldData"));
    EXPECT_EQ(writer.Properties[1].second[0].Value(QStringLiteral("_Value")), plat::Variant(u"2020-01-31"));

    TNDataStore read;
    // Reading definitions is bracketed by this call and EndLoading, as when a form is being
    // loaded.
    read.BeginLoading();
    TNPropertyReader reader(writer.Properties);
    read.DefineProperties(reader);
    read.EndLoading();
    EXPECT_TRUE(read.Fields().IsEqual(store.Fields()));
    EXPECT_TRUE(read.Params().IsEqual(store.Params()));
    EXPECT_TRUE(read.Header().IsEqual(store.Header()));
    EXPECT_TRUE(read.IndexDefs().IsEqual(store.IndexDefs()));
    EXPECT_EQ(read.Fields()[1]->XMLStoreType(), qo::xstCData);
    EXPECT_EQ(read.Params().Items(0)->XMLName(), QStringLiteral("DateFrom"));
    EXPECT_EQ(read.Params().Items(0)->AsNString(), QStringLiteral("2020-01-31"));
    EXPECT_EQ(read.IndexDefs()[0]->Name(), QStringLiteral("ByName"));

    // In an inherited form only what differs from the ancestor is written.
    TNPropertyWriter inherited(&read);
    store.DefineProperties(inherited);
    EXPECT_TRUE(inherited.Properties.empty());
    // Changes one header value, so the header property differs from the ancestor and must be
    // written while the other three stay out.
    store.Header().Items(1)->SetUtilized(false);
    TNPropertyWriter changed(&read);
    store.DefineProperties(changed);
    ASSERT_EQ(changed.Properties.size(), 1u);
    EXPECT_EQ(changed.Properties[0].first, QStringLiteral("HeadData"));
}

TEST_F(Forms, AStoreReadFromAFormOpensWhenItWasActive) {
    defineIdName(store);
    TNPropertyWriter writer;
    store.DefineProperties(writer);
    TNDataStore read;
    read.BeginLoading();
    TNPropertyReader reader(writer.Properties);
    read.DefineProperties(reader);
    // Arrives while loading is still in progress. The store reports itself active at once, and
    // once loading has ended it must really be open, which the added row confirms.
    read.SetActive(true);
    EXPECT_FALSE(read.FetchedCount());
    EXPECT_TRUE(read.Active()); // as read
    read.EndLoading();
    EXPECT_TRUE(read.Active());
    read.AddRow(Row({1, u"a"}));
    EXPECT_EQ(read.FetchedCount(), 1);
}

TEST_F(Forms, TextWrittenToAStreamHasNoByteOrderMark) {
    plat::TBytesStream stream;
    // Without an encoding the text goes out in the ANSI code page, one byte per letter here.
    TStringBuilderHelper::WriteToStream(QStringLiteral("Яa"), &stream, nullptr);
    TStringBuilderHelper::WriteToStream(QStringLiteral("Я"), &stream, &plat::TEncoding::Unicode());
    // Empty text and, in the next call, a null stream are both accepted and write nothing.
    TStringBuilderHelper::WriteToStream(QString(), &stream, nullptr);
    TStringBuilderHelper::WriteToStream(QStringLiteral("x"), nullptr, nullptr);
    // The three bytes groups follow one another directly: two code page bytes, then one UTF-16
    // letter with its low byte first. The literal is split so that the letter a is not read as
    // part of the hex escape before it.
    EXPECT_EQ(stream.Bytes(), QByteArray("\xDF"
                                         "a"
                                         "\x2F\x04"));
    EXPECT_THROW(TStringBuilderHelper::WriteToStream(QStringLiteral("日"), &stream, nullptr),
                 plat::EEncodingError);
}

} // namespace

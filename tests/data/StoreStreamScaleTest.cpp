// Streams of stores large enough to be written and read on several threads: the bytes and the
// rows must be those of the one-thread way, and every failure must end as it does there.

#include "data/NDataStore.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace nux;
using nux::test::MessageOf;
using nux::test::StoreInvariantsHold;

namespace {

constexpr int Many = StreamParallelRows;
constexpr int Chunk = StreamChunkRows;

// A stream that is not a memory stream and hands out at most a few hundred bytes per read.
class TrickleStream : public plat::TStream {
public:
    explicit TrickleStream(QByteArray bytes = {}) : FBytes(std::move(bytes)) {}
    qint64 Read(void* buffer, qint64 count) override {
        const qint64 n = std::min({count, qint64(333), qint64(FBytes.size()) - FPosition});
        if (n <= 0)
            return 0;
        std::memcpy(buffer, FBytes.constData() + FPosition, size_t(n));
        FPosition += n;
        return n;
    }
    qint64 Write(const void* buffer, qint64 count) override {
        if (FPosition + count > FBytes.size())
            FBytes.resize(qsizetype(FPosition + count));
        std::memcpy(FBytes.data() + FPosition, buffer, size_t(count));
        FPosition += count;
        return count;
    }
    qint64 Seek(qint64 offset, plat::TSeekOrigin origin) override {
        const qint64 base = origin == plat::TSeekOrigin::soBeginning ? 0
                            : origin == plat::TSeekOrigin::soCurrent ? FPosition
                                                                     : FBytes.size();
        FPosition = base + offset;
        return FPosition;
    }
    const QByteArray& Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
    qint64 FPosition = 0;
};

void define(TNDataStore& store) {
    store.SetName(QStringLiteral("big"));
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString);
    store.Fields().AddField(QStringLiteral("AMOUNT"), dtCurrency);
    store.Fields().AddField(QStringLiteral("DATE"), dtDateTime);
    store.Fields().AddField(QStringLiteral("RATE"), dtBCD);
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("-NAME;DATE"));
}

// The N-strings of row i: nulls, line breaks, Cyrillic, negative amounts, dates with a time.
QStringList cellsOf(int i) {
    const qint64 id = (qint64(i) * 7919) % 1'000'003 - 500'000;
    QString name;
    switch (i % 5) {
    case 0:
        name = QStringLiteral("Счёт %1").arg(i);
        break;
    case 1:
        name = QStringLiteral("line %1\na").arg(i);
        break;
    case 2:
        break; // null
    default:
        name = QStringLiteral("Name %1").arg(i);
    }
    const QString amount =
        i % 7 == 3 ? QString() : CurrencyToNString(plat::Currency::FromRaw((qint64(i) - 20'000) * 1234));
    // NAME;DATE is unique: a day per row, and no row without both.
    const plat::TDateTime date =
        plat::EncodeDate(1950, 1, 1) + i + (i % 3 == 0 ? 0.25 + i % 1000 / 86'400'000.0 : 0);
    const bool noDate = i % 11 == 4 && i % 5 != 2;
    const QString rate =
        i % 4 == 0
            ? QString()
            : BCDToNString(plat::StrToBcd(QString::number(i) + plat::FormatSettings().DecimalSeparator +
                                          QStringLiteral("125")));
    return {LongToNString(id), name, amount, noDate ? QString() : DateTimeToNString(date), rate};
}

TNRow rowOf(const QStringList& cells) {
    TNRow row;
    for (const QString& cell : cells)
        row.push_back(cell);
    return row;
}

// The stream of a store of this shape with the given rows, built item by item.
QByteArray streamOf(const std::vector<QStringList>& rows) {
    TNDataStore empty;
    define(empty);
    empty.Open();
    plat::TBytesStream header;
    empty.SaveToStream(header);
    QByteArray bytes = header.Bytes();
    bytes.chop(4); // its row count
    auto int32 = [&bytes](qint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
    };
    int32(qint32(rows.size()));
    for (const QStringList& row : rows)
        for (const QString& cell : row) {
            const QByteArray ansi = plat::AnsiEncode(cell, plat::TUnmappable::Raise);
            int32(qint32(ansi.size()));
            bytes.append(ansi);
        }
    return bytes;
}

std::vector<QStringList> tableOf(int count) {
    std::vector<QStringList> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(cellsOf(i));
    return rows;
}

void expectRows(TNDataStore& store, const std::vector<QStringList>& rows, int count) {
    ASSERT_EQ(store.FetchedCount(), count);
    for (int position = 0; position < count; ++position) {
        ASSERT_EQ(store.GetRowID(position), position + 1);
        ASSERT_EQ(store.GetRowStrings(position), rows[size_t(position)]) << position;
    }
    ASSERT_TRUE(StoreInvariantsHold(store));
}

struct StreamScale : testing::Test {
    // Both decimal separators: the threads must write and read amounts as the caller's settings say.
    static std::vector<plat::TFormatSettings> settings() {
        plat::TFormatSettings point = plat::TFormatSettings::Russian();
        point.DecimalSeparator = QLatin1Char('.');
        return {plat::TFormatSettings::Russian(), point};
    }
};

TEST_F(StreamScale, BytesAndRowsAreTheSameOnEitherSideOfTheThreshold) {
    for (const plat::TFormatSettings& format : settings()) {
        const plat::TScopedFormatSettings scoped(format);
        const bool comma = format.DecimalSeparator == QLatin1Char(',');
        for (const int count :
             comma ? std::vector<int>{0, 1, Many - 1, Many, Many + Chunk + 1} : std::vector<int>{Many + 1}) {
            SCOPED_TRACE(testing::Message()
                         << count << " rows, separator " << format.DecimalSeparator.toLatin1());
            const std::vector<QStringList> rows = tableOf(count);
            TNDataStore source;
            define(source);
            source.Open();
            source.BeginUpdate();
            for (const QStringList& row : rows)
                source.AddRow(rowOf(row));
            source.EndUpdate();

            const QByteArray expected = streamOf(rows);
            plat::TBytesStream memory;
            memory.WriteBuffer("x", 1); // the stream goes on from the position
            source.SaveToStream(memory);
            ASSERT_EQ(memory.Bytes(), "x" + expected);
            TrickleStream trickle;
            source.SaveToStream(trickle);
            ASSERT_EQ(trickle.Bytes(), expected);

            for (const bool fromMemory : {true, false}) {
                SCOPED_TRACE(fromMemory ? "from a memory stream" : "from another stream");
                TNDataStore target;
                define(target);
                plat::TBytesStream bytes(expected + "tail");
                TrickleStream other(expected + "tail");
                plat::TStream& in = fromMemory ? static_cast<plat::TStream&>(bytes) : other;
                target.LoadFromStream(in);
                EXPECT_EQ(in.Position(), expected.size()); // just after the rows
                expectRows(target, rows, count);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A cut or a broken count anywhere fails with the rows before it kept and indexed, whichever
// thread meets it; so does a value that is no number.
TEST_F(StreamScale, ABrokenRowKeepsTheRowsBeforeItWhateverChunkItIsIn) {
    const int count = Many + Chunk + 3;
    const std::vector<QStringList> rows = tableOf(count);
    const QByteArray whole = streamOf(rows);
    const qsizetype rowsStart = streamOf({}).size();
    // Where each row starts in the stream.
    std::vector<qsizetype> starts{0};
    for (const QStringList& row : rows) {
        qsizetype size = 0;
        for (const QString& cell : row)
            size += 4 + plat::AnsiEncode(cell).size();
        starts.push_back(starts.back() + size);
    }
    QString badNumber;
    {
        std::vector<QStringList> one{cellsOf(0)};
        one[0][0] = QStringLiteral("12x");
        TNDataStore small;
        define(small);
        plat::TBytesStream in(streamOf(one));
        badNumber = MessageOf<plat::Exception>([&] { small.LoadFromStream(in); });
        EXPECT_EQ(small.FetchedCount(), 0);
    }
    ASSERT_NE(badNumber, QStringLiteral("<no exception>"));

    for (const int broken : {0, Chunk - 1, Chunk, Many + 1, count - 1}) {
        const qsizetype at = rowsStart + starts[size_t(broken)];
        const struct {
            const char* what;
            QByteArray bytes;
            QString message;
        } cases[] = {
            {"cut in a count", whole.left(at + 2), SErrorReadingStream.toString()},
            {"cut in a text", whole.left(at + 6), SErrorReadingStream.toString()},
            {"count past the end", whole.left(at) + QByteArray("\xff\xff\xff\x7f", 4) + whole.mid(at + 4),
             SErrorReadingStream.toString()},
            {"negative count", whole.left(at) + QByteArray("\xfe\xff\xff\xff", 4) + whole.mid(at + 4),
             SErrorReadingStream.toString()},
            {"no number",
             [&] {
                 std::vector<QStringList> bad = rows;
                 bad[size_t(broken)][0] = QStringLiteral("12x");
                 return streamOf(bad);
             }(),
             badNumber},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at row " << broken);
            TNDataStore target;
            define(target);
            plat::TBytesStream in(c.bytes);
            EXPECT_EQ(MessageOf<plat::Exception>([&] { target.LoadFromStream(in); }), c.message);
            // A stream cut so short that it cannot hold the rows it counts is refused before any.
            const bool refused = c.bytes.size() - rowsStart < qsizetype(count) * 4 * 5;
            const int kept = refused ? 0 : broken;
            EXPECT_EQ(target.Active(), !refused);
            EXPECT_EQ(target.CurrentRowID(), kept);
            expectRows(target, rows, kept);
            if (HasFatalFailure())
                return;
        }
    }
}

// A key that repeats an earlier row's is reported for the first row that repeats one, in any
// index, and the rows before it stay, as in a small stream.
TEST_F(StreamScale, RepeatedKeysEndTheLoadAtTheFirstRowThatRepeats) {
    const struct {
        const char* what;
        int count;
        int idFrom, idRepeat;     // row idRepeat gets the ID of row idFrom
        int nameFrom, nameRepeat; // the same for NAME and DATE; -1: none
        int badNumber;            // a row whose ID is no number; -1: none
        int kept;
        const char* index;
    } cases[] = {
        {"small, ID", 100, 10, 60, -1, -1, -1, 60, "ID"},
        {"big, ID in a later chunk", Many + Chunk + 10, 5, Many + Chunk, -1, -1, -1, Many + Chunk, "ID"},
        {"big, ID in the same chunk", Many + 10, Chunk + 1, Chunk + 2, -1, -1, -1, Chunk + 2, "ID"},
        {"big, NAME;DATE first", Many + Chunk + 10, 5, Many + Chunk, 7, Chunk * 2, -1, Chunk * 2, "NAME"},
        {"big, a bad number first", Many + Chunk + 10, 5, Many + Chunk, -1, -1, Chunk * 3, Chunk * 3,
         nullptr},
        {"big, the repeat first", Many + Chunk + 10, 5, Chunk * 2, -1, -1, Chunk * 3, Chunk * 2, "ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QStringList> rows = tableOf(c.count);
        rows[size_t(c.idRepeat)][0] = rows[size_t(c.idFrom)][0];
        if (c.nameFrom >= 0) {
            rows[size_t(c.nameRepeat)][1] = rows[size_t(c.nameFrom)][1];
            rows[size_t(c.nameRepeat)][3] = rows[size_t(c.nameFrom)][3];
        }
        if (c.badNumber >= 0)
            rows[size_t(c.badNumber)][0] = QStringLiteral("x");
        TNDataStore target;
        define(target);
        int inserts = 0;
        nux::test::CountInserts(target, inserts);
        plat::TBytesStream in(streamOf(rows));
        const QString message = MessageOf<plat::Exception>([&] { target.LoadFromStream(in); });
        if (c.index) {
            EXPECT_TRUE(
                message.startsWith(QStringLiteral("Запись с указанными значениями индексных полей (") +
                                   QString::fromLatin1(c.index)))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(QStringLiteral(" big"))) << message.toStdString();
        }
        // The repeating row used up its id, as a failed add does; a row that could not be read
        // did not.
        EXPECT_EQ(target.CurrentRowID(), c.kept + (c.index ? 1 : 0));
        EXPECT_EQ(inserts, c.kept);
        expectRows(target, rows, c.kept);
        if (HasFatalFailure())
            return;
    }
}

} // namespace

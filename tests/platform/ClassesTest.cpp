/*
 * Checks how streams over memory, strings and files move their position, grow, shrink, copy and
 * fail, and how text encodings turn strings into bytes. The tests share a pattern: put a stream
 * into a known state, make one call, then compare position, size and raw bytes, because a call may
 * get one right and another wrong. FixedBlockStream stands in where the base-class code of TStream
 * has to run, and FileStreamTest gives file tests a directory of their own. Expected bytes that
 * contain zeros are built with an explicit length, since a QByteArray made from a plain literal
 * stops at the first zero.
 */
#include "platform/Classes.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"
#include "support/Printers.h"
#include "support/Raised.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace plat;
using nux::test::MessageOf;

namespace {

QByteArray readFile(const QString& fileName) {
    QFile file(fileName);
    // EXPECT rather than ASSERT, because ASSERT contains a plain return and cannot be used in a
    // function that returns a value. If the open fails, the failure is recorded and the result is
    // empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // A failed ASSERT leaves only this helper; the calling test carries on. The bytes are flushed
    // when the QFile goes out of scope, so a test can open the file as soon as this returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Builds the expected reason from the same error number at run time, so the tests don't depend on
// the platform's wording or language.
QString osText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A stream that is not a memory stream: a fixed block that accepts no more than it holds, so
// short writes and the generic paths of TStream can be seen.
class FixedBlockStream : public TStream {
public:
    explicit FixedBlockStream(QByteArray block) : FBlock(std::move(block)) {}

    qint64 Read(void* buffer, qint64 count) override {
        // Transfers what is left, at most count. With 10 bytes and the position at 8, a request
        // for 5 gives 2; at position 12 the difference is -2 and the clamp makes it 0, which
        // callers see as the end.
        const qint64 n = std::clamp(FBlock.size() - FPosition, qint64(0), count);
        std::memcpy(buffer, FBlock.constData() + FPosition, size_t(n));
        FPosition += n;
        ++FReads;
        return n;
    }
    qint64 Write(const void* buffer, qint64 count) override {
        const qint64 n = std::clamp(FBlock.size() - FPosition, qint64(0), count);
        // The non-const data() detaches the QByteArray first, so bytes shared with the caller's
        // array are not changed by a write.
        std::memcpy(FBlock.data() + FPosition, buffer, size_t(n));
        FPosition += n;
        return n;
    }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override {
        // The end is the size of the block, which writes never change. TStream can therefore work
        // out a size by seeking, as this class supplies no size of its own.
        const qint64 base = origin == soFromBeginning ? 0
                            : origin == soFromCurrent ? FPosition
                                                      : FBlock.size();
        FPosition = base + offset;
        return FPosition;
    }

    const QByteArray& Block() const { return FBlock; }
    int Reads() const { return FReads; }

private:
    QByteArray FBlock;
    qint64 FPosition = 0;
    // Counts calls, not bytes, including calls that return 0, so a test can tell block-wise
    // copying from many tiny reads.
    int FReads = 0;
};

// GoogleTest builds a new fixture object for each test, so every test gets an empty directory,
// which QTemporaryDir removes when the fixture is destroyed. A fatal failure in SetUp skips the
// test body.
class FileStreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString path(const QString& name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
};

// --- memory streams ---------------------------------------------------------------------

TEST(MemoryStream, SeekFromEachOriginAndBeyondTheEnd) {
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    const struct {
        qint64 offset;
        TSeekOrigin origin;
        qint64 expected;
    } cases[] = {
        {2, soFromBeginning, 2}, {1, soFromCurrent, 3}, {-1, soFromEnd, 4},
        {-4, soFromCurrent, 0},  {3, soFromEnd, 8},     {0, TSeekOrigin::soBeginning, 0},
    };
    // The cases run on one stream and build on each other: soFromCurrent starts where the previous
    // case stopped. So 2 + 1 = 3, then 5 - 1 = 4 from the end, 4 - 4 = 0, and 5 + 3 = 8.
    // Reordering them changes the expected values.
    for (const auto& c : cases) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected) << c.offset;
        EXPECT_EQ(stream.Position(), c.expected);
    }
    // The seek to 8 must not have grown the stream; only a write or SetSize does that.
    EXPECT_EQ(stream.Size(), 5);

    char buffer[8] = {};
    stream.SetPosition(8);
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    stream.SetPosition(3);
    // Two bytes remain from position 3 of 5, so a request for 8 is cut short without an error, and
    // the position stops at the end.
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    EXPECT_EQ(QByteArray(buffer, 2), "lo");
    EXPECT_EQ(stream.Position(), 5);
}

TEST(MemoryStream, SeekBeforeTheStartRaisesAndKeepsThePosition) {
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    stream.SetPosition(1);
    // The target would be 1 - 2 = -1. The later calls also aim at -1, from the end (3 - 4) and
    // directly, and the final check shows that none of them moved the position.
    EXPECT_EQ(MessageOf<EStreamError>([&] { stream.Seek(-2, soFromCurrent); }), SysConst::SSeekError);
    EXPECT_THROW(stream.Seek(-4, soFromEnd), EStreamError);
    EXPECT_THROW(stream.SetPosition(-1), EStreamError);
    EXPECT_EQ(stream.Position(), 1);
}

TEST(MemoryStream, WritingBeyondTheEndFillsTheGapWithZeros) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdefgh", 8);
    // Shrinking keeps the block, so the old bytes are still behind the end.
    stream.SetSize(2);
    stream.SetPosition(6);
    stream.WriteBuffer("Z", 1);
    EXPECT_EQ(stream.Size(), 7);
    // Offsets 2 to 5 must read as zero. If the gap were not cleared, the old "cdef" would show up
    // there again.
    EXPECT_EQ(QByteArray(stream.Memory(), 7), QByteArray("ab\0\0\0\0Z", 7));
}

TEST(MemoryStream, SetSizeZeroFillsGrowthAndPullsThePositionBack) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetSize(3);
    EXPECT_EQ(stream.Size(), 3);
    // The write left the position at 6, beyond the new size, so it is pulled back to 3. Further
    // down, position 1 lies inside the stream and survives the resize to 5.
    EXPECT_EQ(stream.Position(), 3);
    stream.SetPosition(1);
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(QByteArray(stream.Memory(), 5), QByteArray("abc\0\0", 5)); // not "abcde"
    EXPECT_THROW(stream.SetSize(-1), EStreamError);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStream, WriteSpaceIsAWriteTheCallerFills) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    stream.SetPosition(4);
    std::memcpy(stream.WriteSpace(4), "WXYZ", 4); // over the end: the stream grows
    // WriteSpace has already advanced the position by the full count, 4 + 4 = 8, before the caller
    // fills the bytes. Its pointer is used at once, since a later growing write may move the
    // block.
    EXPECT_EQ(stream.Position(), 8);
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), "abcdWXYZ");
    stream.SetPosition(1);
    std::memcpy(stream.WriteSpace(2), "12", 2); // inside: nothing else changes
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), "a12dWXYZ");
    stream.SetPosition(10);
    std::memcpy(stream.WriteSpace(1), "!", 1); // past the end: the gap is zero
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), QByteArray("a12dWXYZ\0\0!", 11));
    // A zero-length request at the end yields the address just behind the last byte and grows
    // nothing. The size check below covers this call and the refused negative one.
    EXPECT_EQ(stream.WriteSpace(0), stream.Memory() + 11);
    EXPECT_THROW(stream.WriteSpace(-1), EWriteError);
    EXPECT_EQ(stream.Size(), 11);

    // A stream over shared bytes gets its own copy before it is written.
    const QByteArray shared("shared");
    TBytesStream bytes(shared);
    std::memcpy(bytes.WriteSpace(1), "S", 1);
    EXPECT_EQ(bytes.Bytes(), "Shared");
    EXPECT_EQ(shared, "shared");
}

TEST(MemoryStream, ManySmallWritesKeepEveryByte) {
    TMemoryStream stream;
    const QByteArray expected = nux::test::RandomBytes(300000, 7);
    for (qsizetype at = 0; at < expected.size(); at += 3)
        stream.WriteBuffer(expected.constData() + at, std::min<qsizetype>(3, expected.size() - at));
    EXPECT_EQ(stream.Size(), expected.size());
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), expected);
}

TEST(MemoryStream, WritingItsOwnContentWhileGrowing) {
    TMemoryStream stream;
    stream.WriteBuffer("abcd", 4);
    // The source pointer lies inside the block that has to grow, so the write must keep the old
    // bytes reachable until they are copied. Twelve doublings of 4 bytes give 4 * 4096 = 16384.
    for (int i = 0; i < 12; ++i) // every round doubles the size and usually moves the block
        stream.WriteBuffer(std::as_const(stream).Memory(), stream.Size());
    EXPECT_EQ(stream.Size(), 4 << 12);
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), QByteArray("abcd").repeated(1 << 12));
}

TEST(Stream, ReadBufferAndWriteBufferRaiseOnShortTransfers) {
    TMemoryStream memory;
    memory.WriteBuffer("abc", 3);
    memory.SetPosition(1);
    char buffer[4];
    // From position 1 only two of the three bytes are left. Read would return 2; ReadBuffer turns
    // that short count into an exception.
    EXPECT_EQ(MessageOf<EReadError>([&] { memory.ReadBuffer(buffer, 3); }), SysConst::SReadError);
    memory.SetPosition(0);
    memory.ReadBuffer(buffer, 3);
    EXPECT_EQ(QByteArray(buffer, 3), "abc");
    // The position is at the end here, yet asking for nothing must not count as a short read.
    memory.ReadBuffer(buffer, 0);

    FixedBlockStream fixed(QByteArray(4, '.'));
    fixed.WriteBuffer("ab", 2);
    // Two of the four places are taken, so Write accepts only "cd" and reports 2 instead of 3,
    // which WriteBuffer must raise.
    EXPECT_EQ(MessageOf<EWriteError>([&] { fixed.WriteBuffer("cde", 3); }), SysConst::SWriteError);
    EXPECT_THROW(fixed.ReadBuffer(buffer, -1), EReadError);
}

TEST(Stream, SizeFromSeeksKeepsThePositionAndSetSizeIsRefused) {
    FixedBlockStream fixed(QByteArray("0123456789"));
    fixed.SetPosition(4);
    // The size comes from TStream, which has to seek to the end and back; the next check catches a
    // missing return to 4.
    EXPECT_EQ(fixed.Size(), 10);
    EXPECT_EQ(fixed.Position(), 4);
    EXPECT_EQ(MessageOf<EStreamError>([&] { fixed.SetSize(3); }), SysConst::SStreamSetSize);
}

TEST(Stream, FixedSizeValuesAreLittleEndian) {
    TMemoryStream stream;
    stream.WriteBufferData(qint32(0x01020304));
    stream.WriteBufferData(quint16(0xA1B2));
    stream.WriteBufferData(-2.5);
    stream.WriteBufferData(Currency::FromRaw(-123456789));
    stream.WriteBufferData(true);
    EXPECT_EQ(stream.Size(), 4 + 2 + 8 + 8 + 1);
    // The lowest byte comes first: 0x01020304 becomes 04 03 02 01 and 0xA1B2 becomes b2 a1. The
    // double starts at offset 4 + 2 = 6.
    EXPECT_EQ(QByteArray(stream.Memory(), 6).toHex(), "04030201b2a1");
    EXPECT_EQ(QByteArray(stream.Memory() + 6, 8).toHex(), "00000000000004c0"); // -2.5, IEEE 754

    // The values carry no type marks, so they must be read back in the order and with the types
    // they were written. After the bool the stream is used up, and one more read raises.
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadValue<qint32>(), 0x01020304);
    EXPECT_EQ(stream.ReadValue<quint16>(), 0xA1B2);
    EXPECT_EQ(stream.ReadValue<double>(), -2.5);
    EXPECT_EQ(stream.ReadValue<Currency>().Raw(), -123456789);
    EXPECT_TRUE(stream.ReadValue<bool>());
    EXPECT_THROW(stream.ReadValue<qint16>(), EReadError);
}

TEST(Stream, CopyFromCountZeroTakesTheWholeSourceFromTheStart) {
    TMemoryStream source;
    source.WriteBuffer("0123456789", 10);
    source.SetPosition(7);
    TMemoryStream target;
    target.WriteBuffer(">", 1);
    // A count of 0 means everything, so the source is rewound from 7 to 0 first. The target is not
    // rewound: the ten bytes land after ">".
    EXPECT_EQ(target.CopyFrom(source, 0), 10);
    EXPECT_EQ(QByteArray(target.Memory(), target.Size()), ">0123456789");
    EXPECT_EQ(source.Position(), 10);

    source.SetPosition(2);
    EXPECT_EQ(target.CopyFrom(source, 3), 3);
    EXPECT_EQ(QByteArray(target.Memory(), target.Size()), ">0123456789234");
    EXPECT_EQ(source.Position(), 5);
    // Only 5 bytes remain after position 5. An explicit count is a demand, so a source that runs
    // short raises instead of copying less.
    EXPECT_THROW(target.CopyFrom(source, 6), EReadError);
}

TEST(Stream, CopyFromAStreamThatIsNotInMemoryGoesInBlocks) {
    const QByteArray content = nux::test::RandomBytes(2 * 1024 * 1024 + 5, 11);
    FixedBlockStream source(content);
    source.SetPosition(100);
    TMemoryStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), content.size());
    EXPECT_EQ(QByteArray(target.Memory(), target.Size()), content);
    // The content is two blocks of 1 MiB plus 5 bytes, so three reads are enough at that block
    // size. A different block size in CopyFrom changes this number.
    EXPECT_EQ(source.Reads(), 3); // not one call per byte

    source.SetPosition(content.size() - 2);
    EXPECT_THROW(target.CopyFrom(source, 3), EReadError);
}

TEST(BytesStream, SharesTheGivenBytesUntilWritten) {
    QByteArray original("abcdef");
    TBytesStream stream(original);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 6);
    stream.SetPosition(2);
    stream.WriteBuffer("XY", 2);
    // The first write must detach the stream's bytes; otherwise the caller's array would change
    // along with it.
    EXPECT_EQ(original, "abcdef");
    EXPECT_EQ(stream.Bytes(), "abXYef");
}

TEST(BytesStream, BytesHoldExactlyTheSizeWhateverTheCapacity) {
    TBytesStream stream;
    stream.SetCapacity(4096);
    stream.WriteBuffer("abc", 3);
    EXPECT_GE(stream.Capacity(), 4096);
    // Bytes() must cut off the spare capacity: 3 bytes here, although at least 4096 are reserved.
    EXPECT_EQ(stream.Bytes(), "abc");
    stream.SetSize(1);
    EXPECT_EQ(stream.Bytes(), "a");
}

// --- encodings and string streams -------------------------------------------------------

TEST(StringStream, Utf8IsTheDefaultAndNoMarkIsWritten) {
    const QString text = QStringLiteral("Сумма: 5 €");
    TStringStream stream(text);
    EXPECT_EQ(stream.Bytes(), text.toUtf8());
    EXPECT_EQ(stream.DataString(), text);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Encoding().EncodingName(), QStringLiteral("UTF-8"));

    // A string stream starts at position 0 even though it has content, so without this seek the
    // "!" would overwrite the first byte.
    stream.Seek(0, soFromEnd);
    stream.WriteString(QStringLiteral("!"));
    EXPECT_EQ(stream.DataString(), text + QLatin1Char('!'));
    stream.SetPosition(0);
    // The count is in bytes, not characters: five Cyrillic letters of two bytes each plus the
    // colon make 11. A count that ended inside a letter would split it.
    EXPECT_EQ(stream.ReadString(11), QStringLiteral("Сумма:"));
    EXPECT_EQ(stream.ReadString(1000), QStringLiteral(" 5 €!"));
    EXPECT_EQ(stream.ReadString(5), QString());
}

TEST(StringStream, AnsiAndOemCodePages) {
    TStringStream ansi(QStringLiteral("Сумма €"), TEncoding::ANSI());
    // One byte per character, with the Cyrillic letters and the euro sign at their places in code
    // page 1251.
    EXPECT_EQ(ansi.Bytes().toHex(), "d1f3ecece02088");
    EXPECT_EQ(ansi.DataString(), QStringLiteral("Сумма €"));
    TStringStream oem(QStringLiteral("Ёж ☺"), TEncoding::OEM());
    EXPECT_EQ(oem.Bytes().toHex(), "f0a6203f"); // no '☺' in 866: '?'
    EXPECT_TRUE(TEncoding::ANSI().GetPreamble().isEmpty());
}

TEST(StringStream, Utf16InBothByteOrders) {
    const QString text = QStringLiteral("Яa\U0001F600");
    TStringStream little(text, TEncoding::Unicode());
    // U+1F600 lies outside the 16-bit range and is stored as the surrogate pair D83D DE00. The
    // byte order is swapped within each unit, while the order of the two units stays the same.
    EXPECT_EQ(little.Bytes().toHex(), "2f0461003dd800de");
    EXPECT_EQ(little.DataString(), text);
    TStringStream big(text, TEncoding::BigEndianUnicode());
    EXPECT_EQ(big.Bytes().toHex(), "042f0061d83dde00");
    EXPECT_EQ(big.DataString(), text);
    // A trailing odd byte is no character.
    EXPECT_EQ(TEncoding::Unicode().GetString(QByteArray("a\0b", 3)), QStringLiteral("a"));
}

TEST(StringStream, FromBytesKeepsThemAsTheyAre) {
    TStringStream stream(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFok"));
    EXPECT_EQ(stream.Size(), 8);
    EXPECT_EQ(stream.DataString(), QStringLiteral("\uFEFF\uFEFFok")); // marks are text here
}

// A null encoding asks for detection, with the third argument as the fallback; the result is the
// number of mark bytes to skip. An incomplete mark such as EF BB counts as none. Encodings are
// compared by address, so each accessor must return the same object on every call.
TEST(Encoding, GetBufferEncodingDetectsMarks) {
    const struct {
        QByteArray bytes;
        const TEncoding* expected;
        qsizetype length;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBFx"), &TEncoding::UTF8(), 3},
        {QByteArray("\xFF\xFEx\0", 4), &TEncoding::Unicode(), 2},
        {QByteArray("\xFE\xFF\0x", 4), &TEncoding::BigEndianUnicode(), 2},
        {QByteArray("\xEF\xBB"), &TEncoding::Unicode(), 0},
        {QByteArray(), &TEncoding::Unicode(), 0},
    };
    for (const auto& c : cases) {
        const TEncoding* encoding = nullptr;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.bytes, encoding, TEncoding::Unicode()), c.length)
            << c.bytes.toHex().toStdString();
        EXPECT_EQ(encoding, c.expected) << c.bytes.toHex().toStdString();
    }
    // With an encoding already given, only its own mark is looked for: FF FE is no UTF-8 mark and
    // gives 0, while EF BB BF gives 3. The given pointer stays unchanged.
    const TEncoding* given = &TEncoding::UTF8();
    EXPECT_EQ(TEncoding::GetBufferEncoding(QByteArray("\xFF\xFEx\0", 4), given, TEncoding::UTF8()), 0);
    EXPECT_EQ(TEncoding::GetBufferEncoding(QByteArray("\xEF\xBB\xBF"), given, TEncoding::Unicode()), 3);
    EXPECT_EQ(given, &TEncoding::UTF8());
}

// --- file streams -----------------------------------------------------------------------

TEST_F(FileStreamTest, OpenErrorsNameTheFullPathAndTheSystemReason) {
    const QString missing = path(QStringLiteral("missing.bin"));
    // The two-argument arg() fills both places in one pass, so a percent sign in the path cannot
    // be taken for a placeholder.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream stream(missing, fmOpenRead); }),
              QStringLiteral("Cannot open file \"%1\". %2").arg(missing, osText(ENOENT)));
    // POSIX open() accepts a directory for reading, so the stream has to detect this case itself
    // to report EISDIR.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream stream(FDir.path(), fmOpenRead | fmShareDenyWrite); }),
              QStringLiteral("Cannot open file \"%1\". %2").arg(FDir.path(), osText(EISDIR)));

    const QString inMissingFolder = path(QStringLiteral("no/such/folder/x.bin"));
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream stream(inMissingFolder, fmCreate); }),
              QStringLiteral("Cannot create file \"%1\". %2").arg(inMissingFolder, osText(ENOENT)));
    EXPECT_THROW(TFileStream stream(FDir.path(), fmCreate), EFCreateError);
}

TEST_F(FileStreamTest, ErrorMessageExpandsARelativeName) {
    // The message must show the absolute path with the ".." folded away, so the made-up folder
    // does not appear in the expected text.
    const QString relative = QStringLiteral("no-such-folder-4711/../no-such-file-4711.bin");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream stream(relative, fmOpenReadWrite); }),
              QStringLiteral("Cannot open file \"%1\". %2")
                  .arg(QDir::current().filePath(QStringLiteral("no-such-file-4711.bin")), osText(ENOENT)));
}

// Each block ends its stream before the next one opens the file, so the share modes don't collide
// and readFile sees the finished content.
TEST_F(FileStreamTest, ModesDecideAccessAndCreateTruncates) {
    const QString name = path(QStringLiteral("data.bin"));
    writeFile(name, "0123456789");
    char buffer[16];
    {
        TFileStream reading(name, fmOpenRead | fmShareDenyNone);
        EXPECT_EQ(reading.Size(), 10);
        EXPECT_EQ(reading.Read(buffer, 16), 10);
        EXPECT_EQ(reading.Read(buffer, 16), 0);
        EXPECT_THROW(reading.WriteBuffer("x", 1), EWriteError);
    }
    {
        TFileStream writing(name, fmOpenWrite | fmShareExclusive);
        EXPECT_THROW(writing.ReadBuffer(buffer, 1), EReadError);
        writing.SetPosition(8);
        writing.WriteBuffer("AB", 2);
        // Seeks to 10 + 2 = 12, so the "!" makes the file 13 bytes long and offsets 10 and 11 read
        // as zero.
        writing.Seek(2, soFromEnd);
        writing.WriteBuffer("!", 1);
    }
    EXPECT_EQ(readFile(name), QByteArray("01234567AB\0\0!", 13));
    {
        TFileStream both(name, fmOpenReadWrite);
        both.SetPosition(2);
        both.WriteBuffer("cd", 2);
        both.SetPosition(1);
        both.ReadBuffer(buffer, 4);
        EXPECT_EQ(QByteArray(buffer, 4), "1cd4");
        EXPECT_THROW(both.Seek(-1, soFromBeginning), EStreamError);
    }
    {
        TFileStream created(name, fmCreate | fmShareExclusive);
        EXPECT_EQ(created.Size(), 0);
        created.WriteBuffer("new", 3);
        created.SetPosition(0);
        created.ReadBuffer(buffer, 3); // fmCreate also reads
        EXPECT_EQ(QByteArray(buffer, 3), "new");
    }
    EXPECT_EQ(readFile(name), "new");
}

TEST_F(FileStreamTest, SetSizeMovesThePositionToTheNewSize) {
    const QString name = path(QStringLiteral("size.bin"));
    TFileStream stream(name, fmCreate);
    stream.WriteBuffer("abcdef", 6);
    stream.SetPosition(1);
    // Unlike a memory stream, which keeps a position that still fits, a file stream moves to the
    // new size both when shrinking and when growing: from 1 to 3, then to 5.
    stream.SetSize(3);
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.Position(), 3);
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 5);
    stream.SetPosition(0);
    char buffer[5];
    stream.ReadBuffer(buffer, 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("abc\0\0", 5));
}

TEST_F(FileStreamTest, MemoryStreamFileRoundTrip) {
    QByteArray content;
    // Every byte value occurs once, so a translation of line ends or a stop at a zero byte would
    // show up.
    for (int i = 0; i < 256; ++i)
        content.append(char(i));
    content += nux::test::RandomBytes(100000, 3);

    TMemoryStream stream;
    stream.WriteBuffer(content.constData(), content.size());
    stream.SetPosition(17);
    const QString name = path(QStringLiteral("round.bin"));
    stream.SaveToFile(name);
    // Saving writes the whole content whatever the position is, and must leave that position at
    // 17.
    EXPECT_EQ(stream.Position(), 17);
    EXPECT_EQ(readFile(name), content);

    TMemoryStream loaded;
    // Old content makes sure that loading replaces the stream's bytes rather than adding to them.
    loaded.WriteBuffer("old content", 11);
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_EQ(QByteArray(loaded.Memory(), loaded.Size()), content);

    EXPECT_THROW(loaded.LoadFromFile(path(QStringLiteral("absent.bin"))), EFOpenError);
    EXPECT_EQ(loaded.Size(), content.size()); // a failed load keeps what was there
    EXPECT_THROW(stream.SaveToFile(path(QStringLiteral("absent/round.bin"))), EFCreateError);
}

TEST_F(FileStreamTest, StreamsCopyBetweenFileAndMemory) {
    const QByteArray content = nux::test::RandomBytes(3 * 1024 * 1024 + 1, 5);
    const QString name = path(QStringLiteral("copy.bin"));
    writeFile(name, content);
    TFileStream file(name, fmOpenRead);
    TMemoryStream memory;
    memory.LoadFromStream(file);
    EXPECT_EQ(QByteArray(memory.Memory(), memory.Size()), content);

    TFileStream copy(path(QStringLiteral("copy2.bin")), fmCreate);
    // The load has already read from this file; the count of 0 starts again at its beginning, so
    // no seek is needed.
    EXPECT_EQ(copy.CopyFrom(file, 0), content.size());
    memory.SetPosition(0);
    copy.CopyFrom(memory, 0);
    EXPECT_EQ(copy.Size(), 2 * content.size());
    // The copy stream is still open here, so the comparison holds only if its writes have already
    // reached the file and are not waiting in a buffer.
    EXPECT_EQ(readFile(copy.FileName()), content + content);
}

} // namespace

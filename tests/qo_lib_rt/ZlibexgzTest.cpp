/*
 * Checks gzip compression and decompression on streams, comparing the results with the input, with
 * zlib's own file functions and with the in-memory form. The two helpers wrap the stream calls
 * with new streams, so a test states only content, level or limit. Tests that care about the
 * stream position, or about what has reached the output after an error, build their streams
 * themselves. Bad data, a crossed output limit and a bad level are expected to raise.
 */
#include "qo_lib_rt/Zlibexgz.h"

#include "platform/Classes.h"
#include "support/Printers.h"
#include "support/TestData.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using plat::TBytesStream;
using plat::TMemoryStream;

namespace {

// The input stream is new, so the whole content is read, and the result holds one gzip member and
// nothing else.
QByteArray compress(const QByteArray& content, int level = qo::GZDefaultCompression) {
    TBytesStream in(content);
    TBytesStream out;
    qo::GZCompressStream(in, out, level);
    return out.Bytes();
}

// The default limit is the largest qint64, so it has no effect unless a test passes its own.
// Errors are not caught here; the damage and limit tests rely on them reaching the caller.
QByteArray decompress(const QByteArray& member, qint64 maxOutput = std::numeric_limits<qint64>::max()) {
    TBytesStream in(member);
    TBytesStream out;
    qo::GZDecompressStream(in, out, maxOutput);
    return out.Bytes();
}

// Reads a gzip file the way gunzip does, through zlib's own file layer.
QByteArray gunzipFile(const QString& fileName) {
    gzFile file = gzopen(fileName.toLocal8Bit().constData(), "rb");
    EXPECT_NE(file, nullptr);
    QByteArray content;
    char block[4096];
    int n = 0;
    // gzread gives 0 at the end of the data and a negative number on an error. Both end the loop,
    // so the check of n after it is what tells a complete read from a broken one.
    while ((n = gzread(file, block, sizeof block)) > 0)
        content.append(block, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(gzclose(file), Z_OK);
    return content;
}

TEST(Zlibexgz, RoundTripAtEveryKindOfLevel) {
    // Empty input, a single byte, repetitive UTF-8 text and 1 MiB of random bytes, which hardly
    // shrinks and so gives a long compressed stream too.
    const QByteArray contents[] = {
        QByteArray(),
        QByteArray("a"),
        QStringLiteral("Сумма прописью; ").repeated(50).toUtf8(),
        nux::test::RandomBytes(1024 * 1024, 1),
    };
    for (const QByteArray& content : contents)
        for (const int level : {qo::GZDefaultCompression, 0, 1, 9}) {
            const QByteArray member = compress(content, level);
            EXPECT_EQ(decompress(member), content) << content.size() << " bytes at level " << level;
        }
}

TEST(Zlibexgz, OutputIsAGzipMemberThatGunzipReads) {
    const QByteArray content = QByteArray("payload ").repeated(1000) + nux::test::RandomBytes(5000, 2);
    const QByteArray member = compress(content);
    // A gzip member has a 10-byte header and an 8-byte trailer, so 18 is a lower bound. ASSERT
    // stops the test before the header bytes are looked at.
    ASSERT_GE(member.size(), 18);
    EXPECT_EQ(member.left(3).toHex(), "1f8b08"); // magic, deflate
    // The random 5000 bytes do not shrink, but the 8000 bytes of repeated text nearly vanish, so
    // the total must fall below 13000.
    EXPECT_LT(member.size(), content.size());

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("payload.gz"));
    TMemoryStream file;
    file.WriteBuffer(member.constData(), member.size());
    file.SaveToFile(fileName);
    EXPECT_EQ(gunzipFile(fileName), content);
}

TEST(Zlibexgz, ReadsAMemberWrittenByZlibsFileLayer) {
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("written.gz"));
    const QByteArray content = nux::test::RandomBytes(70000, 3) + QByteArray(70000, 'z');
    gzFile file = gzopen(fileName.toLocal8Bit().constData(), "wb9");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, content.constData(), unsigned(content.size())), content.size());
    // Closing writes the rest of the data and the trailer, so it has to come before the file is
    // opened for reading.
    ASSERT_EQ(gzclose(file), Z_OK);

    plat::TFileStream in(fileName, plat::fmOpenRead);
    TBytesStream out;
    qo::GZDecompressStream(in, out);
    EXPECT_EQ(out.Bytes(), content);
    // The trailer must be consumed as well: the position ends at the file size, not at the end of
    // the deflate data.
    EXPECT_EQ(in.Position(), in.Size());
}

TEST(Zlibexgz, DecompressStartsAtThePositionAndStopsAfterTheMember) {
    const QByteArray content = nux::test::RandomBytes(200000, 4);
    const QByteArray member = compress(content);
    TBytesStream in(QByteArray("gzipv2") + member + QByteArray("TAIL"));
    // "gzipv2" is 6 bytes long, so position 6 is the first byte of the member.
    in.SetPosition(6);
    TBytesStream out;
    // A byte already in the output shows that the content is added after it and does not replace
    // it.
    out.WriteBuffer(">", 1);
    qo::GZDecompressStream(in, out);
    EXPECT_EQ(out.Bytes(), ">" + content);
    // Reading in blocks can run past the member, yet the position must end right after it, so that
    // the caller can go on with "TAIL".
    EXPECT_EQ(in.Position(), 6 + member.size());
    char tail[4];
    in.ReadBuffer(tail, 4);
    EXPECT_EQ(QByteArray(tail, 4), "TAIL");
}

TEST(Zlibexgz, CompressTakesTheInputFromItsPosition) {
    TBytesStream in(QByteArray("skip|keep"));
    // "skip|" takes 5 bytes. The 4 bytes of "keep" follow, so the input ends at position 9.
    in.SetPosition(5);
    TBytesStream out;
    qo::GZCompressStream(in, out);
    EXPECT_EQ(decompress(out.Bytes()), "keep");
    EXPECT_EQ(in.Position(), 9);
}

TEST(Zlibexgz, DamagedDataRaises) {
    const QByteArray member = compress(QByteArray("some text to damage ").repeated(200));
    QByteArray flippedBody = member;
    // The middle byte lies in the deflate data, well away from header and trailer.
    flippedBody[member.size() / 2] = char(flippedBody[member.size() / 2] ^ 0x55);
    QByteArray wrongCrc = member;
    // The trailer is a 4-byte CRC followed by a 4-byte length, low byte first. Offset size - 6
    // falls in the CRC; size - 1 is the top byte of the length, so flipping its lowest bit turns
    // 4000 into 4000 + 16777216.
    wrongCrc[member.size() - 6] = char(wrongCrc[member.size() - 6] ^ 1);
    QByteArray wrongLength = member;
    wrongLength[member.size() - 1] = char(wrongLength[member.size() - 1] ^ 1);
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("plain text, not gzip"),
        member.left(2),
        member.left(member.size() - 4),
        member.left(member.size() / 2),
        flippedBody,
        wrongCrc,
        wrongLength,
    };
    for (const QByteArray& data : cases) {
        // A try block instead of EXPECT_THROW, because the message and the class names of the
        // exception are checked too.
        try {
            decompress(data);
            ADD_FAILURE() << "no error for " << data.left(24).toHex().toStdString();
        } catch (const qo::EZDecompressionError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_TRUE(e.InheritsFrom(u"EZLibError"));
            EXPECT_EQ(e.ClassName(), QStringLiteral("EZDecompressionError"));
        }
    }
}

TEST(Zlibexgz, OutputLimitStopsAnInflatingMember) {
    const QByteArray zeros(10 * 1024 * 1024, '\0');
    const QByteArray member = compress(zeros, 9);
    // Ten MiB of zeros shrink about a thousandfold, so a tiny input stands for a huge output.
    ASSERT_LT(member.size(), 20000);

    // The limit is inclusive: output of exactly that size passes, and one byte less raises.
    EXPECT_EQ(decompress(member, zeros.size()), zeros);
    EXPECT_THROW(decompress(member, zeros.size() - 1), qo::EZDecompressionError);

    TBytesStream in(member);
    TBytesStream out;
    EXPECT_THROW(qo::GZDecompressStream(in, out, 1024 * 1024), qo::EZDecompressionError);
    // Whatever was written before the error must itself stay within the limit.
    EXPECT_LE(out.Size(), 1024 * 1024);
    EXPECT_EQ(decompress(compress(QByteArray()), 0), QByteArray());
}

// The in-memory form gives what the stream form gives: the same bytes, or an error with the same
// text, and the length of the member it read.
TEST(Zlibexgz, BufferFormAgreesWithTheStreamForm) {
    const QByteArray text = nux::test::RandomBytes(300000, 7).toHex();
    const QByteArray member = compress(text);
    const QByteArray zeros = compress(QByteArray(3 * 1024 * 1024, '\0'), 9);
    QByteArray lyingLength = zeros; // the trailer claims 4 GiB - 1
    // A buffer sized from the trailer alone would need almost 4 GiB here; the call must end in the
    // same error as the stream form.
    lyingLength.replace(lyingLength.size() - 4, 4, QByteArray(4, '\xff'));
    QByteArray flipped = member;
    flipped[member.size() / 2] = char(flipped[member.size() / 2] ^ 0x55);
    const struct {
        QByteArray Data;
        qint64 MaxOutput;
    } cases[] = {
        {member, std::numeric_limits<qint64>::max()},
        {member + "TAIL", std::numeric_limits<qint64>::max()},
        {member, text.size()},
        {member, text.size() - 1},
        {zeros, 3 * 1024 * 1024},
        {zeros, 100000},
        {lyingLength, std::numeric_limits<qint64>::max()},
        {compress(QByteArray()), 0},
        {QByteArray(), 100},
        {member.left(member.size() / 2), std::numeric_limits<qint64>::max()},
        {member.left(member.size() - 4), std::numeric_limits<qint64>::max()},
        {flipped, std::numeric_limits<qint64>::max()},
    };
    // Turns a result or an error into one pair, so both forms can be compared directly. An error
    // gives its text and -1, and partial output is dropped.
    const auto outcome = [](const auto& unpack) {
        try {
            return unpack();
        } catch (const qo::EZDecompressionError& e) {
            return std::pair{QByteArray("error: ") + e.Message().toUtf8(), qint64(-1)};
        }
    };
    for (const auto& c : cases) {
        const auto stream = outcome([&] {
            TBytesStream in(c.Data);
            TBytesStream out;
            qo::GZDecompressStream(in, out, c.MaxOutput);
            return std::pair{out.Bytes(), in.Position()};
        });
        const auto buffer = outcome([&] {
            qint64 consumed = -1;
            QByteArray bytes = qo::GZDecompressBuffer(c.Data, c.MaxOutput, &consumed);
            return std::pair{bytes, consumed};
        });
        EXPECT_EQ(buffer.first, stream.first)
            << "case of " << c.Data.size() << " bytes, limit " << c.MaxOutput;
        // For member + "TAIL" both must report the length of the member without the 4 extra bytes.
        EXPECT_EQ(buffer.second, stream.second) << "case of " << c.Data.size() << " bytes";
    }
}

TEST(Zlibexgz, LevelOutOfRangeRaises) {
    // zlib's levels run from -1, its default, to 9, so these are the nearest values outside.
    for (const int level : {-2, 10}) {
        TBytesStream in(QByteArray("x"));
        TBytesStream out;
        EXPECT_THROW(qo::GZCompressStream(in, out, level), qo::EZCompressionError) << level;
        // The level must be refused before even a header is written.
        EXPECT_EQ(out.Size(), 0);
    }
}

} // namespace

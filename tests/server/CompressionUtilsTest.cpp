/*
 * Checks the escaped array text, in which a semicolon or a line feed ends a value, and the payload
 * compression, in which a six-character marker stands before gzip data. Array tests compare
 * VarArrayToEscapedStr and EscapedStrToVarArray with fixed text and then run one into the other.
 * Compression tests pack or unpack one side with the test support's gzip; the marker is "gzipv2"
 * for bytes and streams and "gzipv1" for Base64 text. The cap on unpacked size belongs to the
 * process, so a test that changes it must end with SetMaxUnzippedSize(0), or later tests would run
 * under its cap.
 */
#include "server/CompressionUtils.h"

#include "platform/Classes.h"
#include "qo_lib_rt/Strutil.h"
#include "qo_lib_rt/Zlibexgz.h"
#include "support/Printers.h"
#include "doubles/ServerDouble.h"
#include "support/TestData.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

using nux::TBytes;
// The test support's gzip goes to zlib directly, so that the codec is never checked only
// against itself.
using nux::test::GunzipBytes;
using nux::test::GzipBytes;
using plat::Variant;

namespace {

Variant stringArray(const std::vector<QString>& values) {
    std::vector<Variant> items(values.begin(), values.end());
    return plat::VarArrayOf(items);
}

// Walks from the array's own low bound to its high bound, so an array without elements gives an
// empty vector.
std::vector<QString> elements1(const Variant& array) {
    std::vector<QString> out;
    for (int i = plat::VarArrayLowBound(array, 1); i <= plat::VarArrayHighBound(array, 1); ++i)
        out.push_back(plat::VarToStr(plat::VarArrayGet(array, {i})));
    return out;
}

// The second count is 0 because a one-dimensional read takes its size from the first count alone.
Variant read1(const QString& text, int count) {
    Variant result;
    nux::EscapedStrToVarArray(text, count, 0, true, result);
    return result;
}

} // namespace

// --- escaped array text: writing ---------------------------------------------------------

TEST(EscapedArrayText, WritesEachSpecialCharacterEscapedAndCarriageReturnsAsTheyAre) {
    // The carriage return gets no backslash, and the reader drops carriage returns, so "g\rh"
    // would come back as "gh". The other three special characters survive a round trip.
    const Variant values = stringArray({"a;b", "c\\d", "e\nf", "g\rh"});
    EXPECT_EQ(nux::VarArrayToEscapedStr(values), QString("a\\;b;c\\\\d;e\\\nf;g\rh"));
}

TEST(EscapedArrayText, EmptyFormsTable) {
    struct Case {
        const char* name;
        Variant value;
        QString expected;
    };
    // An array with one empty value writes empty text, so "emptyArray" is what keeps "no values"
    // apart from it. Two empty values give one semicolon, as separators stand between values and
    // not after the last.
    const Case cases[] = {
        {"unassigned", Variant(), "emptyArray"},
        {"null", Variant::Null(), "emptyArray"},
        {"upper bound -1", plat::VarArrayCreate({{0, -1}}, plat::varVariant), "emptyArray"},
        {"one empty value", stringArray({""}), ""},
        {"two empty values", stringArray({"", ""}), ";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nux::VarArrayToEscapedStr(c.value), c.expected);
    }
}

TEST(EscapedArrayText, ElementsOfOtherKindsGoThroughVarToStr) {
    const Variant values =
        plat::VarArrayOf({Variant(12), Variant::Null(), Variant(qint64(-5)), Variant(true)});
    // Null leaves nothing between its two semicolons, so the text no longer tells it from an empty
    // string.
    EXPECT_EQ(nux::VarArrayToEscapedStr(values), QString("12;;-5;True"));
}

TEST(EscapedArrayText, ValueThatIsNoArrayRaises) {
    EXPECT_THROW(nux::VarArrayToEscapedStr(Variant("x")), plat::EVariantInvalidArgError);
}

// --- escaped array text: reading ---------------------------------------------------------

TEST(EscapedArrayText, ReadsOneDimensionalTable) {
    struct Case {
        const char* name;
        QString text;
        int count;
        std::vector<QString> expected;
    };
    // A value is stored when its terminator arrives, which is why "x;y" loses y. In the escape row
    // the carriage return after the backslash is dropped while the escape stays pending, so the
    // semicolon that follows becomes text and the value is "a;b". A line feed also sets the
    // position back to 0, so z in "a;b;c\nz;" replaces a while b and c stay.
    const Case cases[] = {
        {"line-feed terminated", "x;y\n", 2, {"x", "y"}},
        {"last value unterminated is dropped", "x;y", 2, {"x", ""}},
        {"carriage return after escape", "a\\\r;b;", 1, {"a;b"}},
        {"carriage returns dropped", "a\r\rb;\r", 1, {"ab"}},
        {"escaped line feed and backslash", "e\\\nf;c\\\\d;", 2, {"e\nf", "c\\d"}},
        {"second line writes over the first", "a;b;c\nz;", 3, {"z", "b", "c"}},
        {"emptyArray holds no terminator", "emptyArray", 3, {"", "", ""}},
        {"empty text", "", 2, {"", ""}},
        {"Cyrillic passes", "Счёт;№ 5;", 2, {"Счёт", "№ 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant result = read1(c.text, c.count);
        EXPECT_EQ(plat::VarArrayDimCount(result), 1);
        EXPECT_EQ(elements1(result), c.expected);
    }
}

TEST(EscapedArrayText, ReadsTwoDimensionsWithPositionFirstAndRowSecond) {
    Variant result;
    // The semicolon moves the first index and the line feed moves the second, so b, the second
    // value of the first line, is found at {1, 0} and c at {0, 1}.
    nux::EscapedStrToVarArray("a;b\nc;d\n", 2, 2, false, result);
    ASSERT_EQ(plat::VarArrayDimCount(result), 2);
    EXPECT_EQ(plat::VarArrayGet(result, {0, 0}), Variant("a"));
    EXPECT_EQ(plat::VarArrayGet(result, {1, 0}), Variant("b"));
    EXPECT_EQ(plat::VarArrayGet(result, {0, 1}), Variant("c"));
    EXPECT_EQ(plat::VarArrayGet(result, {1, 1}), Variant("d"));
    EXPECT_EQ(plat::VarArrayElementType(result), plat::varOleStr);
}

TEST(EscapedArrayText, ShortRowsLeaveTheirOtherPositionsEmpty) {
    Variant result;
    // The first line feed ends row 0 after one value. In row 1 the leading semicolon stores an
    // empty value at position 0, and b lands at position 1.
    nux::EscapedStrToVarArray("a\n;b\n", 2, 3, false, result);
    EXPECT_EQ(plat::VarArrayGet(result, {0, 0}), Variant("a"));
    EXPECT_EQ(plat::VarArrayGet(result, {1, 0}), Variant(""));
    EXPECT_EQ(plat::VarArrayGet(result, {0, 1}), Variant(""));
    EXPECT_EQ(plat::VarArrayGet(result, {1, 1}), Variant("b"));
    // No text reaches row 2. Its element still equals an empty string and not an unassigned
    // variant, because the elements are strings from the start.
    EXPECT_EQ(plat::VarArrayGet(result, {0, 2}), Variant(""));
}

// Counts come from the server's answer: text that holds more values than they announce must
// raise, never write past the array.
TEST(EscapedArrayText, PositionsOutsideTheGivenCountsRaise) {
    struct Case {
        const char* name;
        QString text;
        int count1;
        int count2;
        bool oneDimensional;
    };
    // A terminator stores a value even when no characters precede it, so a lone "\n" already asks
    // for position 0 of row 0 and raises when the first count is 0.
    const Case cases[] = {
        {"one more value than Count1", "a;b;c;", 2, 0, true},
        {"zero count", "a;", 0, 0, true},
        {"one more position in a row", "a;b;c\n", 2, 1, false},
        {"one more row than Count2", "a;b\nc;d\ne;f\n", 2, 2, false},
        {"rows but no positions", "\n", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value shows whether a failed read touches the caller's variant: it must be
        // assigned only once the whole text has found its place.
        Variant result("untouched");
        EXPECT_THROW(nux::EscapedStrToVarArray(c.text, c.count1, c.count2, c.oneDimensional, result),
                     plat::EVariantBadIndexError);
        EXPECT_EQ(result, Variant("untouched"));
    }
}

TEST(EscapedArrayText, CountsThatCannotBeAnArrayRaiseBeforeAllocating) {
    // The text is empty in these calls, so the errors come from the counts alone. In the last one
    // the product matters: 100000 * 100000 is 10,000,000,000 elements, more than 32 bits can hold.
    Variant result;
    EXPECT_THROW(nux::EscapedStrToVarArray("", -1, 0, true, result), plat::EVariantArrayCreateError);
    EXPECT_THROW(nux::EscapedStrToVarArray("", 2, -3, false, result), plat::EVariantArrayCreateError);
    EXPECT_THROW(nux::EscapedStrToVarArray("", 0x7FFFFFFF, 0, true, result), plat::EVariantArrayCreateError);
    EXPECT_THROW(nux::EscapedStrToVarArray("", 100000, 100000, false, result),
                 plat::EVariantArrayCreateError);
    EXPECT_TRUE(result.IsEmpty());
}

TEST(EscapedArrayText, RandomValuesSurviveTheRoundTrip) {
    // A fixed seed makes a failing round fail again with the same values.
    QRandomGenerator generator(20240501);
    // There is no carriage return in this set, since the reader drops it and a value holding one
    // would not come back equal.
    const char16_t alphabet[] = u"ab;\\\nЖ ё1=&\t";
    for (int round = 0; round < 50; ++round) {
        // The upper limit of bounded is exclusive: 1 to 19 values, each 0 to 11 characters long.
        // The -1 in the character pick below keeps the literal's closing NUL out.
        std::vector<QString> values(generator.bounded(1, 20));
        for (QString& value : values) {
            const int length = generator.bounded(0, 12);
            for (int k = 0; k < length; ++k)
                value.append(QChar(alphabet[generator.bounded(int(std::size(alphabet) - 1))]));
        }
        const QString text = nux::VarArrayToEscapedStr(stringArray(values));
        // The writer leaves the last value unterminated; the reader stores only terminated ones.
        EXPECT_EQ(elements1(read1(text + ";", int(values.size()))), values) << text.toStdString();
    }
}

TEST(EscapedArrayText, RowsOfAWrittenTableReadBackInTwoDimensions) {
    const std::vector<std::vector<QString>> rows = {{"1", "a;b"}, {"2", "line\nbreak"}, {"3", ""}};
    // The line feed added after each row also terminates its last value, so no extra semicolon is
    // needed here. The break inside "line\nbreak" is written escaped and therefore does not start
    // a new row.
    QString text;
    for (const auto& row : rows)
        text += nux::VarArrayToEscapedStr(stringArray(row)) + "\n";
    Variant result;
    nux::EscapedStrToVarArray(text, 2, 3, false, result);
    // The array takes position first and row second, while rows holds them the other way round,
    // hence {i, j} against rows[j][i].
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(plat::VarToStr(plat::VarArrayGet(result, {i, j})), rows[j][i]) << i << "," << j;
}

// --- payload compression -------------------------------------------------------------------

TEST(PayloadCompression, BodiesUpTo8192BytesTravelPlainAndLongerOnesMarked) {
    for (const int size : {0, 1, 8191, 8192}) {
        SCOPED_TRACE(size);
        TBytes bytes = nux::test::RandomBytes(size, 7);
        // ZipBytes works in place, so the bytes are copied before the call to have something to
        // compare with.
        const TBytes original = bytes;
        nux::ZipBytes(bytes);
        EXPECT_EQ(bytes, original);
    }
    for (const int size : {8193, 100000}) {
        SCOPED_TRACE(size);
        // The content must not end in a control byte or a blank, because UnzipBytes cuts those off
        // and the comparison after the round trip would fail.
        const TBytes original = QByteArray(size, 'q');
        TBytes bytes = original;
        nux::ZipBytes(bytes);
        ASSERT_TRUE(bytes.startsWith("gzipv2"));
        EXPECT_EQ(GunzipBytes(bytes.mid(6)), original);
        nux::UnzipBytes(bytes);
        EXPECT_EQ(bytes, original);
    }
}

TEST(PayloadCompression, PrefixGoesBeforeTheMember) {
    TBytes bytes("content");
    nux::GZCompressBytes(bytes, "abc", 3);
    ASSERT_TRUE(bytes.startsWith("abc"));
    EXPECT_EQ(GunzipBytes(bytes.mid(3)), QByteArray("content"));
    // The 3 is only an offset to skip. The prefix itself is not compared with anything, and it is
    // gone from the result.
    nux::GZDecompressBytes(bytes, 3);
    EXPECT_EQ(bytes, QByteArray("content"));
}

TEST(PayloadCompression, UnpackedContentLosesTrailingControlBytes) {
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray expected;
    };
    // Bytes up to 0x20 are cut from the end until a higher one is met: " a\0b\x01" loses its last
    // byte and keeps the NUL before b. Contents with an inner NUL are given with their length,
    // because a QByteArray made from a plain literal would stop there.
    const Case cases[] = {
        {"blanks and line breaks", "<answer/> \r\n\t ", "<answer/>"},
        {"inner blanks stay", QByteArray(" a\0b\x01", 5), QByteArray(" a\0b", 4)},
        {"only control bytes", QByteArray(" \r\n\x00\x1f", 5), ""},
        {"empty", "", ""},
        {"byte 0x21 stays", "x!", "x!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bytes = "gzipv2" + GzipBytes(c.content);
        nux::UnzipBytes(bytes);
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST(PayloadCompression, UnzipStreamTrimsOnlyMarkedStreams) {
    TBytes bytes;
    plat::TBytesStream plain(QByteArray("plain text \r\n"));
    nux::UnzipStream(plain, bytes);
    EXPECT_EQ(bytes, QByteArray("plain text \r\n"));

    plat::TBytesStream marked("gzipv2" + GzipBytes("packed \n"));
    // The stream is moved off its start to show that UnzipStream still finds the marker at byte 0.
    marked.SetPosition(3);
    nux::UnzipStream(marked, bytes);
    EXPECT_EQ(bytes, QByteArray("packed"));

    // Four bytes cannot hold the six-byte marker, so the stream counts as plain and comes back
    // whole.
    plat::TBytesStream shortStream(QByteArray("gzip"));
    nux::UnzipStream(shortStream, bytes);
    EXPECT_EQ(bytes, QByteArray("gzip"));
}

TEST(PayloadCompression, OnlyTheExactMarkerCountsAndBytesAfterTheMemberAreNotRead) {
    TBytes shortBuffer("gzipv");
    nux::UnzipBytes(shortBuffer);
    EXPECT_EQ(shortBuffer, QByteArray("gzipv"));

    // The data after "gzipv1" is valid gzip, yet the buffer stays as it is: for bytes that marker
    // means nothing.
    TBytes otherMarker = "gzipv1" + GzipBytes("x");
    const TBytes otherCopy = otherMarker;
    nux::UnzipBytes(otherMarker);
    EXPECT_EQ(otherMarker, otherCopy);

    // Unpacking ends with the gzip member, so the trailer neither raises nor shows up in the
    // content.
    TBytes withTrailer = "gzipv2" + GzipBytes("member") + "trailing garbage";
    nux::UnzipBytes(withTrailer);
    EXPECT_EQ(withTrailer, QByteArray("member"));
}

TEST(PayloadCompression, DamagedMemberRaises) {
    // A gzip member closes with an eight-byte trailer, so cutting four bytes leaves the compressed
    // data complete. The missing half of the trailer is enough to raise.
    TBytes truncated = "gzipv2" + GzipBytes(QByteArray(5000, 'z')).chopped(4);
    EXPECT_THROW(nux::UnzipBytes(truncated), qo::EZDecompressionError);
    TBytes notGzip("gzipv2 this is not gzip");
    EXPECT_THROW(nux::UnzipBytes(notGzip), qo::EZDecompressionError);
}

// A few kilobytes that unpack to a gigabyte must be refused, not allocated.
TEST(PayloadCompression, UnpackingStopsAtTheCap) {
    // The content is 4 MiB of zero bytes, which trimming would reduce to nothing. It still raises
    // under a 1 MiB cap, so the cap applies to the unpacked bytes before trimming.
    const QByteArray bomb = GzipBytes(QByteArray(4 << 20, '\0'));
    TBytes bytes = "gzipv2" + bomb;
    EXPECT_THROW(nux::UnzipBytes(bytes, 1 << 20), qo::EZDecompressionError);
    plat::TBytesStream stream("gzipv2" + bomb);
    TBytes out;
    EXPECT_THROW(nux::UnzipStream(stream, out, 1 << 20), qo::EZDecompressionError);

    // Content of exactly the cap's size is allowed; the limit is inclusive.
    TBytes fits = "gzipv2" + GzipBytes(QByteArray(1 << 20, 'a'));
    nux::UnzipBytes(fits, 1 << 20);
    EXPECT_EQ(fits.size(), 1 << 20);
    static_assert(nux::DefaultMaxUnzippedSize == qint64(256) << 20);
    EXPECT_EQ(nux::MaxUnzippedSize(), nux::DefaultMaxUnzippedSize);
}

// The text decoded from unpacked bytes takes memory beside them, two bytes a character.
TEST(PayloadCompression, TheCapCountsTheDecodedTextToo) {
    constexpr qint64 mib = qint64(1) << 20;
    const QByteArray latin(int(mib), 'a'); // 1 MiB of bytes, 2 MiB of text
    const QByteArray cyrillic = QString(int(mib / 2), QChar(0x0416)).toUtf8(); // 1 MiB, 1 MiB
    struct Case {
        QByteArray text;
        qint64 cap;
        bool fits;
    };
    // The limit is unpacked bytes plus two bytes for each character. Latin text needs 1 + 2 = 3
    // MiB. The Cyrillic text has half as many characters at two UTF-8 bytes each, so it needs 1 +
    // 1 = 2 MiB. One byte less than the sum raises, and in the last row the unpacked bytes alone
    // are already too many.
    const Case cases[] = {
        {latin, 3 * mib, true},    {latin, 3 * mib - 1, false},    {latin, 2 * mib, false},
        {cyrillic, 2 * mib, true}, {cyrillic, 2 * mib - 1, false}, {latin, mib - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes, cap " << c.cap);
        plat::TBytesStream stream("gzipv2" + GzipBytes(c.text));
        if (c.fits)
            EXPECT_EQ(nux::UnzipStreamText(stream, c.cap), QString::fromUtf8(c.text));
        else
            EXPECT_THROW(nux::UnzipStreamText(stream, c.cap), qo::EZDecompressionError);
    }
    // A plain stream is no unpacking: the cap leaves it alone.
    plat::TBytesStream plain(latin);
    EXPECT_EQ(nux::UnzipStreamText(plain, mib).size(), mib);
}

TEST(PayloadCompression, TheCapIsAProcessSetting) {
    const QString packed = nux::Base64EncodeAndZipString(QString(1 << 20, QLatin1Char('x')));
    TBytes bytes = "gzipv2" + GzipBytes(QByteArray(1 << 20, 'x'));
    // Under 2 MiB the Base64 text fails, since its 1 MiB of bytes and 2 MiB of decoded characters
    // count together. The same content as bytes fits, because UnzipBytes decodes no text.
    nux::SetMaxUnzippedSize(2 << 20);
    EXPECT_THROW(nux::Base64DecodeAndUnZipString(packed), qo::EZDecompressionError);
    // Unpacking replaces the buffer, and the packed bytes are needed again for the lower cap
    // below.
    TBytes copy = bytes;
    nux::UnzipBytes(copy);
    EXPECT_EQ(copy.size(), 1 << 20);
    nux::SetMaxUnzippedSize(1 << 19);
    EXPECT_THROW(nux::UnzipBytes(bytes), qo::EZDecompressionError);
    // Zero brings back the default and does not mean a cap of zero, so the text refused above now
    // unpacks.
    nux::SetMaxUnzippedSize(0);
    EXPECT_EQ(nux::MaxUnzippedSize(), nux::DefaultMaxUnzippedSize);
    EXPECT_EQ(nux::Base64DecodeAndUnZipString(packed).size(), 1 << 20);
}

TEST(PayloadCompression, OffsetOutsideTheBufferRaises) {
    TBytes bytes("abc");
    // The offset is checked before any gzip data is read: the error is ERangeError, not the
    // decompression error that damaged data gives.
    EXPECT_THROW(nux::GZDecompressBytes(bytes, 4), plat::ERangeError);
    EXPECT_THROW(nux::GZDecompressBytes(bytes, -1), plat::ERangeError);
}

TEST(PayloadCompression, Base64FormRoundTripsUtf8Text) {
    const QString text = "Отчёт № 1\n<TASK a=\"1\"/>";
    const QString packed = nux::Base64EncodeAndZipString(text);
    ASSERT_TRUE(packed.startsWith("gzipv1"));
    // Taken apart by hand, the form is the marker, then Base64, then gzip, then UTF-8.
    EXPECT_EQ(GunzipBytes(qo::Base64DecodeArray(packed.mid(6))), text.toUtf8());
    EXPECT_EQ(nux::Base64DecodeAndUnZipString(packed), text);
}

TEST(PayloadCompression, Base64FormAcceptsLineBrokenTextAndPassesUnmarkedText) {
    const QByteArray content(3000, 'w');
    // Breaking the Base64 every 20 characters puts line breaks inside the data, and the decoder
    // has to skip them. The "\r\n" packed with the content is a separate matter: it is trimmed
    // after unpacking, as for bytes.
    const QString broken = "gzipv1" + qo::Base64EncodeArray(GzipBytes(content + "\r\n"), 20);
    ASSERT_TRUE(broken.contains("\r\n"));
    EXPECT_EQ(nux::Base64DecodeAndUnZipString(broken), QString(content));
    EXPECT_EQ(nux::Base64DecodeAndUnZipString("plain text"), QString("plain text"));
    // "gzipv2" marks bytes and streams only; in front of text it is ordinary content and passes
    // unchanged.
    EXPECT_EQ(nux::Base64DecodeAndUnZipString("gzipv2abc"), QString("gzipv2abc"));
}

#include "platform/Codepage.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace plat;

namespace {

QByteArray AllHighBytes() {
    QByteArray bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.append(char(b));
    return bytes;
}

// Restores the process ANSI code page a test changes.
class ScopedAnsiCodePage {
public:
    explicit ScopedAnsiCodePage(int codePage) : FPrevious(AnsiCodePage()) { SetAnsiCodePage(codePage); }
    ~ScopedAnsiCodePage() { SetAnsiCodePage(FPrevious); }

private:
    int FPrevious;
};

struct KnownBytes {
    const char16_t* text;
    int codePage;
    QByteArray bytes;
};

class CodepageKnownBytes : public testing::TestWithParam<KnownBytes> {};

TEST_P(CodepageKnownBytes, EncodesAndDecodesExactly) {
    const KnownBytes& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(EncodeCodePage(text, c.codePage, TUnmappable::Raise), c.bytes);
    EXPECT_EQ(DecodeCodePage(c.bytes, c.codePage), text);
    EXPECT_TRUE(CanEncode(text, c.codePage));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CodepageKnownBytes,
    testing::Values(KnownBytes{u"Пароль", 1251, QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC")},
                    KnownBytes{u"Пароль", 866, QByteArray("\x8F\xA0\xE0\xAE\xAB\xEC")},
                    KnownBytes{u"Ёё№", 1251, QByteArray("\xA8\xB8\xB9")},
                    KnownBytes{u"Ёё№", 866, QByteArray("\xF0\xF1\xFC")},
                    KnownBytes{u"АЯая", 1251, QByteArray("\xC0\xDF\xE0\xFF")},
                    KnownBytes{u"АЯая", 866, QByteArray("\x80\x9F\xA0\xEF")},
                    KnownBytes{u"€ «»\u00A0—", 1251, QByteArray("\x88\x20\xAB\xBB\xA0\x97")},
                    KnownBytes{u"╔═╗\u00A0°", 866, QByteArray("\xC9\xCD\xBB\xFF\xF8")},
                    KnownBytes{u"Ґґ\u0098", 1251, QByteArray("\xA5\xB4\x98")},
                    KnownBytes{u"abc 09\t\r\n", 1251, QByteArray("abc 09\t\r\n")},
                    KnownBytes{u"Сумма: 12,50", CP_UTF8,
                               QByteArray("\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0: 12,50")}));

TEST(Codepage, TablesMatchQtCodecs) {
    const struct {
        int codePage;
        const char* name;
    } codecs[] = {{1251, "windows-1251"}, {866, "IBM866"}};
    int compared = 0;
    for (const auto& codec : codecs) {
        QStringDecoder decoder(codec.name);
        if (!decoder.isValid())
            continue; // this Qt has no such codec; the fixed byte tables still hold
        ++compared;
        const QString expected = decoder(AllHighBytes());
        const QString actual = DecodeCodePage(AllHighBytes(), codec.codePage);
        ASSERT_EQ(actual.size(), 128);
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(actual[i].unicode(), expected[i].unicode())
                << codec.name << " byte 0x" << std::hex << (0x80 + i);
    }
    if (compared == 0)
        GTEST_SKIP() << "Qt has neither windows-1251 nor IBM866";
}

TEST(Codepage, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b <= 0xFF; ++b)
        all.append(char(b));
    for (const int codePage : {1251, 866}) {
        const QString text = DecodeCodePage(all, codePage);
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(EncodeCodePage(text, codePage, TUnmappable::Raise), all) << codePage;
    }
}

TEST(Codepage, UnmappableCharactersBecomeOneQuestionMarkEach) {
    const struct {
        const char16_t* text;
        int codePage;
        QByteArray bytes;
    } cases[] = {
        {u"a日b", 1251, "a?b"}, {u"€", 866, "?"},
        {u"╔", 1251, "?"},      {u"x\U0001F600y", 1251, "x?y"}, // a surrogate pair is one character
        {u"é", 1251, "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeCodePage(QString::fromUtf16(c.text), c.codePage), c.bytes) << c.codePage;
    const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xD800)), QChar(u'b'), QChar(char16_t(0xDC00))};
    EXPECT_EQ(EncodeCodePage(QStringView(lone, 4), 1251), QByteArray("a?b?"));
}

TEST(Codepage, StrictModeRaisesNamingTheCharacter) {
    const struct {
        const char16_t* text;
        int codePage;
        const char* code;
    } cases[] = {
        {u"ок日", 1251, "U+65E5"},
        {u"цена €", 866, "U+20AC"},
        {u"\U0001F600", 1251, "U+1F600"},
    };
    for (const auto& c : cases) {
        try {
            EncodeCodePage(QString::fromUtf16(c.text), c.codePage, TUnmappable::Raise);
            ADD_FAILURE() << "no error for " << c.code;
        } catch (const EEncodingError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.code))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::number(c.codePage))) << e.Message().toStdString();
        }
    }
    const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xDC01))};
    EXPECT_THROW(EncodeCodePage(QStringView(lone, 2), CP_UTF8, TUnmappable::Raise), EEncodingError);
}

TEST(Codepage, CanEncodeAgreesWithStrictEncoding) {
    const char16_t* texts[] = {u"", u"Пароль", u"Ёё№€", u"╔═╗", u"日本", u"\U0001F600", u"abc"};
    for (const int codePage : {1251, 866}) {
        for (const char16_t* t : texts) {
            const QString text = QString::fromUtf16(t);
            bool encodes = true;
            try {
                EncodeCodePage(text, codePage, TUnmappable::Raise);
            } catch (const EEncodingError&) {
                encodes = false;
            }
            EXPECT_EQ(CanEncode(text, codePage), encodes) << codePage << ' ' << text.toStdString();
        }
    }
    EXPECT_TRUE(CanEncode(u"日本\U0001F600", CP_UTF8));
    const QChar lone[] = {QChar(char16_t(0xD800))};
    EXPECT_FALSE(CanEncode(QStringView(lone, 1), CP_UTF8));
}

TEST(Codepage, AnsiFollowsTheProcessSetting) {
    EXPECT_EQ(AnsiCodePage(), 1251);
    EXPECT_EQ(AnsiEncode(u"Ёж"), QByteArray("\xA8\xE6"));
    EXPECT_EQ(AnsiDecode("\xA8\xE6"), QString::fromUtf16(u"Ёж"));
    EXPECT_EQ(EncodeCodePage(u"Ёж", CP_ACP), QByteArray("\xA8\xE6"));
    {
        ScopedAnsiCodePage oem(866);
        EXPECT_EQ(AnsiEncode(u"Ёж"), QByteArray("\xF0\xA6"));
        EXPECT_EQ(AnsiDecode("\xF0\xA6"), QString::fromUtf16(u"Ёж"));
    }
    EXPECT_EQ(OemEncode(u"Ёж"), QByteArray("\xF0\xA6"));
    EXPECT_EQ(DecodeCodePage("\xF0\xA6", CP_OEMCP), QString::fromUtf16(u"Ёж"));
}

TEST(Codepage, UnsupportedCodePagesRaise) {
    EXPECT_THROW(SetAnsiCodePage(1252), EEncodingError);
    EXPECT_THROW(SetAnsiCodePage(CP_UTF8), EEncodingError);
    EXPECT_EQ(AnsiCodePage(), 1251);
    EXPECT_THROW(EncodeCodePage(u"a", 1252), EEncodingError);
    EXPECT_THROW(DecodeCodePage("a", 437), EEncodingError);
    EXPECT_THROW(CanEncode(u"a", 20866), EEncodingError);
    EXPECT_FALSE(IsCodePageSupported(1252));
    EXPECT_TRUE(IsCodePageSupported(866));
}

TEST(Codepage, EmbeddedNulAndEmptyText) {
    const QString withNul(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("б"));
    EXPECT_EQ(EncodeCodePage(withNul, 1251, TUnmappable::Raise), QByteArray("a\0\xE1", 3));
    EXPECT_EQ(DecodeCodePage(QByteArray("a\0\xE1", 3), 1251), withNul);
    EXPECT_TRUE(EncodeCodePage(QString(), 1251).isEmpty());
    EXPECT_TRUE(DecodeCodePage(QByteArray(), 866).isEmpty());
}

} // namespace

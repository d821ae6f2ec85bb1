#include "qo_lib_rt/Strutil.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"
#include "support/TestData.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const struct {
    QByteArray bytes;
    QString text;
} Rfc4648[] = {
    {"", QString()},
    {"f", QStringLiteral("Zg==")},
    {"fo", QStringLiteral("Zm8=")},
    {"foo", QStringLiteral("Zm9v")},
    {"foob", QStringLiteral("Zm9vYg==")},
    {"fooba", QStringLiteral("Zm9vYmE=")},
    {"foobar", QStringLiteral("Zm9vYmFy")},
};

TEST(Base64, Rfc4648VectorsBothWays) {
    for (const auto& c : Rfc4648) {
        EXPECT_EQ(qo::Base64EncodeArray(c.bytes), c.text);
        EXPECT_EQ(qo::Base64DecodeArray(c.text), c.bytes) << c.text.toStdString();
        QString unpadded = c.text;
        unpadded.remove(QLatin1Char('='));
        EXPECT_EQ(qo::Base64DecodeArray(unpadded), c.bytes) << unpadded.toStdString();
    }
    EXPECT_EQ(qo::Base64EncodeArray(QByteArray("\xFB\xFF\xBF")), QStringLiteral("+/+/"));
    EXPECT_EQ(qo::Base64DecodeArray(QStringLiteral("+/+/")), QByteArray("\xFB\xFF\xBF"));
}

TEST(Base64, EncoderBreaksLinesWithCrLfAndNoTrailingBreak) {
    const QByteArray bytes = nux::test::RandomBytes(200, 9); // 268 characters: 3 full lines and 40 more
    const QString text = qo::Base64EncodeArray(bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].size(), 76) << i;
    EXPECT_EQ(lines[3].size(), 268 - 3 * 76);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 3);
    EXPECT_EQ(text.count(QLatin1Char('\r')), 3);
    EXPECT_EQ(lines.join(QString()), QString::fromLatin1(bytes.toBase64()));

    EXPECT_EQ(qo::Base64EncodeArray(nux::test::RandomBytes(57, 1)).size(), 76); // exactly one line, no break
    EXPECT_EQ(qo::Base64EncodeArray(nux::test::RandomBytes(114, 1)).size(), 76 + 2 + 76);
    EXPECT_EQ(qo::Base64EncodeArray(bytes, 0), QString::fromLatin1(bytes.toBase64()));
    EXPECT_EQ(qo::Base64EncodeArray(QByteArray("foobar"), 4), QStringLiteral("Zm9v\r\nYmFy"));
}

TEST(Base64, DecoderSkipsLineBreaksBlanksAndTabsAnywhere) {
    const QByteArray bytes = nux::test::RandomBytes(1000, 5);
    EXPECT_EQ(qo::Base64DecodeArray(qo::Base64EncodeArray(bytes)), bytes); // CR LF every 76
    EXPECT_EQ(qo::Base64DecodeArray(
                  qo::Base64EncodeArray(bytes, 7).replace(QLatin1String("\r\n"), QLatin1String("\n"))),
              bytes);
    EXPECT_EQ(qo::Base64DecodeArray(QStringLiteral(" Zm\t9v\r\n Ym\nE = \r\n")), QByteArray("fooba"));
    EXPECT_EQ(qo::Base64DecodeArray(QStringLiteral("\r\n \t")), QByteArray());
}

TEST(Base64, DecoderRejectsForeignCharactersAndBrokenGroups) {
    const QString cases[] = {
        QStringLiteral("Zm9v!"), QStringLiteral("Zm9-"),     QStringLiteral("Zm_v"),
        QStringLiteral("Zm9vЖ"), QStringLiteral("Zg==Zg=="), QStringLiteral("Zg=a"),
        QStringLiteral("Zm9v="), QStringLiteral("Zg==="),    QStringLiteral("Z"),
        QStringLiteral("Zm9vY"), QStringLiteral("=Zg"),      QStringLiteral("Zm9vYmFy\x01"),
    };
    for (const QString& text : cases)
        EXPECT_THROW(qo::Base64DecodeArray(text), plat::EConvertError) << text.toStdString();
    try {
        qo::Base64DecodeArray(QStringLiteral("Zm9v!"));
    } catch (const plat::EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1Char('!'))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1Char('5'))) << e.Message().toStdString();
    }
}

TEST(Strutil, StrBeginWith) {
    EXPECT_TRUE(qo::StrBeginWith(QStringLiteral("gzipv1H4sI"), QStringLiteral("gzipv1")));
    EXPECT_FALSE(qo::StrBeginWith(QStringLiteral("gzipv"), QStringLiteral("gzipv1")));
    EXPECT_FALSE(qo::StrBeginWith(QStringLiteral("GZIPV1"), QStringLiteral("gzipv1")));
    EXPECT_TRUE(qo::StrBeginWith(QStringLiteral("Ошибка:"), QStringLiteral("ошибка"), Qt::CaseInsensitive));
    EXPECT_TRUE(qo::StrBeginWith(QStringLiteral("x"), QString()));
    EXPECT_TRUE(qo::StrBeginWith(QString(), QString()));
}

} // namespace

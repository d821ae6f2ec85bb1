#include "qo_lib_rt/Md5.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

TEST(Md5, Rfc1321Vectors) {
    const struct {
        QByteArray input;
        QString digest;
    } cases[] = {
        {"", QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {"a", QStringLiteral("0cc175b9c0f1b6a831c399e269772661")},
        {"abc", QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
        {"message digest", QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0")},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         QStringLiteral("57edf4a22be3c955ac49da2e2107b67a")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qo::MD5DigestToStr(qo::MD5String(c.input)), c.digest) << c.input.toStdString();
}

TEST(Md5, DigestBytesAndLetterCase) {
    const qo::TMD5Digest digest = qo::MD5String("abc");
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
    EXPECT_EQ(qo::MD5DigestToStr(digest, qo::THexCase::Upper),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(qo::MD5DigestToStr(qo::MD5String(""), qo::THexCase::Upper),
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(Md5, HashesTheBytesAsGiven) {
    // The same text in two encodings is two different digests: the caller picks the bytes.
    const QString text = QStringLiteral("Пароль");
    EXPECT_NE(qo::MD5String(text.toUtf8()), qo::MD5String(QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC")));
    EXPECT_EQ(qo::MD5String(QByteArray("a\0b", 3)), qo::MD5String(QByteArray("a\0b", 3)));
    EXPECT_NE(qo::MD5String(QByteArray("a\0b", 3)), qo::MD5String(QByteArray("a")));
}

} // namespace

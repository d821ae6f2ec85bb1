/*
 * Exercises RSA signature checking, the SHA-1 and stream helpers, and DES decryption against data
 * made on the spot. The fixture draws a fresh RSA key and signs with the private half, then
 * CheckHash gets the matching public key, a foreign one or damaged input. For DES, OpenSSL
 * encrypts padded blocks and DESDecrypt has to give the original bytes back. Most failures are
 * told apart by the text of the exception, so those messages are part of what is tested. The
 * define has to stand above the OpenSSL headers, which otherwise mark the single DES calls as
 * deprecated.
 */
#define OPENSSL_SUPPRESS_DEPRECATED // single DES to make the test data

#include "CertFactory.h"

#include "crypto/TurboCryptUtils.h"

#include "platform/Codepage.h"
#include "qo_lib_rt/Strutil.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/des.h>

#include <algorithm>
#include <memory>

namespace nux {
namespace {

using TBignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// The deleter is a plain function pointer, so a TBignum cannot be default-constructed: BN_free has
// to be handed over each time.
TBignum bignum() {
    return TBignum(BN_new(), BN_free);
}

// Pads with zero bytes at the high end up to size, which must be at least BN_num_bytes(value) for
// the conversion to succeed. 65537 in three bytes comes out as 01 00 01.
QByteArray littleEndian(const BIGNUM* value, int size) {
    QByteArray bytes(size, '\0');
    BN_bn2lebinpad(value, reinterpret_cast<unsigned char*>(bytes.data()), size);
    return bytes;
}

// An RSA key of the given size from two primes, with signatures in the library's block form.
class TRsaFixture {
public:
    explicit TRsaFixture(int bits) {
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
        BN_set_word(FE.get(), 65537);
        // Draws again until the modulus has exactly the asked number of bits, because Sign builds
        // its block to bits / 8 bytes, and until the exponent is invertible modulo phi, without
        // which there is no private key.
        do {
            BN_generate_prime_ex(FP.get(), bits / 2, 0, nullptr, nullptr, nullptr);
            BN_generate_prime_ex(FQ.get(), bits / 2, 0, nullptr, nullptr, nullptr);
            BN_mul(FN.get(), FP.get(), FQ.get(), context.get());
            TBignum p1 = bignum(), q1 = bignum(), phi = bignum();
            BN_sub(p1.get(), FP.get(), BN_value_one());
            BN_sub(q1.get(), FQ.get(), BN_value_one());
            BN_mul(phi.get(), p1.get(), q1.get(), context.get());
            // A member and not a local, because the loop condition cannot see variables declared
            // inside the body.
            FHaveInverse = BN_mod_inverse(FD.get(), FE.get(), phi.get(), context.get()) != nullptr;
        } while (BN_num_bits(FN.get()) != bits || !FHaveInverse);
        FSize = bits / 8;
    }

    // SEQUENCE { INTEGER modulus, INTEGER exponent }, least significant bytes first, Base64.
    QString PublicKey() const {
        // Ordinary DER stores integers most significant byte first; here the content is reversed
        // while tags and lengths stay as usual. The exponent 01 00 01 reads the same both ways, so
        // only the modulus would reveal a wrong order.
        const QByteArray modulus = littleEndian(FN.get(), BN_num_bytes(FN.get()));
        const QByteArray exponent = littleEndian(FE.get(), BN_num_bytes(FE.get()));
        return qo::Base64EncodeArray(
            test::DerTlv(0x30, test::DerTlv(0x02, modulus) + test::DerTlv(0x02, exponent)));
    }

    // The data in a block of type 01 opened with the private key, least significant byte first.
    QString Sign(const QByteArray& data) const {
        // The block fills the modulus size exactly: a 20-byte digest under a 256-bit key gives 1 +
        // 10 + 1 + 20 = 32 bytes. Its top byte is 01 while the modulus has its highest bit set, so
        // the number stays below the modulus. The data can be at most FSize - 2 bytes.
        QByteArray block(1, '\x01');
        block += QByteArray(FSize - 2 - data.size(), '\xFF');
        // Ends the FF filling and so marks where the data begins. It is appended as a char, since
        // a "\0" string literal would add nothing.
        block += '\0';
        block += data;
        TBignum m(
            BN_bin2bn(reinterpret_cast<const unsigned char*>(block.constData()), int(block.size()), nullptr),
            BN_free);
        TBignum s = bignum();
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
        BN_mod_exp(s.get(), m.get(), FD.get(), FN.get(), context.get());
        // Padded to the full key size, so a signature whose number happens to be small still has
        // the expected length.
        return qo::Base64EncodeArray(littleEndian(s.get(), FSize));
    }

private:
    TBignum FP = bignum(), FQ = bignum(), FN = bignum(), FE = bignum(), FD = bignum();
    bool FHaveInverse = false;
    int FSize = 0;
};

// The digest covers the ANSI bytes of the text, not its UTF-16 or UTF-8 form. CheckHash can accept
// a signature made from it only by hashing the same bytes.
QByteArray digestOf(const QString& text) {
    const TSHA1Digest digest = GetHashSHA1(plat::AnsiEncode(text));
    return QByteArray(reinterpret_cast<const char*>(digest.data()), int(digest.size()));
}

TEST(CheckHash, TrueForTheSignedTextAndFalseForAnother) {
    for (const int bits : {256, 512}) {
        SCOPED_TRACE(bits);
        const TRsaFixture key(bits);
        const QString text = QStringLiteral("Лицензия: ООО «Ромашка», до 31.12.2027");
        const QString signature = key.Sign(digestOf(text));
        EXPECT_TRUE(CheckHash(text, signature, key.PublicKey()));
        EXPECT_FALSE(CheckHash(text + ".", signature, key.PublicKey()));
        EXPECT_FALSE(CheckHash(text, key.Sign(digestOf("другой текст")), key.PublicKey()));
        // Another key opens the block to garbage, or refuses it.
        bool accepted = false;
        // The second key is random, so either outcome can occur from run to run; accepted stays
        // false when the call raises.
        try {
            accepted = CheckHash(text, signature, TRsaFixture(bits).PublicKey());
        } catch (const plat::Exception&) {
        }
        EXPECT_FALSE(accepted);
    }
}

TEST(CheckHash, AnOpenedSignatureOfAnotherLengthRaises) {
    // These blocks open correctly under the right key but carry 16 and 0 bytes where a SHA-1
    // digest has 20. That raises, whereas a digest of the right length that merely differs gives
    // false.
    const TRsaFixture key(256);
    EXPECT_EQ(test::MessageOf([&] { CheckHash("x", key.Sign(QByteArray(16, 'a')), key.PublicKey()); }),
              "Неверный размер потока");
    EXPECT_EQ(test::MessageOf([&] { CheckHash("x", key.Sign(QByteArray()), key.PublicKey()); }),
              "Неверный размер потока");
}

TEST(CheckHash, MalformedKeysAndSignaturesRaise) {
    const TRsaFixture key(256);
    const QString signature = key.Sign(digestOf("x"));
    EXPECT_EQ(test::MessageOf([&] { CheckHash("x", signature, qo::Base64EncodeArray("garbage")); }),
              "Неверный ключ RSA");
    EXPECT_EQ(test::MessageOf([&] { CheckHash("x", signature, ""); }), "Неверный ключ RSA");
    // Eight Base64 characters are only 6 bytes, against the 32 of the key.
    EXPECT_EQ(test::MessageOf([&] { CheckHash("x", signature.left(8), key.PublicKey()); }),
              "Неверный блок данных RSA");
    // The length is right here, but 32 bytes of FF make a number that is not below a 256-bit
    // modulus.
    EXPECT_EQ(test::MessageOf(
                  [&] { CheckHash("x", qo::Base64EncodeArray(QByteArray(32, '\xFF')), key.PublicKey()); }),
              "Неверный блок данных RSA");
    EXPECT_THROW(CheckHash("x", "@@@@", key.PublicKey()), plat::EConvertError);
}

TEST(HashHelpers, SHA1OfTextAndStream) {
    const TSHA1Digest expected = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                  0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(GetHashSHA1(QByteArray("abc")), expected);
    plat::TMemoryStream stream;
    TStrmHelper::WriteString(stream, "abc");
    EXPECT_EQ(stream.Position(), 3);
    // The stream still stands at position 3, its end, so the hash covers the whole stream and not
    // just what follows the position.
    EXPECT_EQ(GetHashSHA1(stream), expected);
}

TEST(StreamHelpers, AnsiTextAndBase64InPlace) {
    plat::TMemoryStream stream;
    TStrmHelper::WriteString(stream, "");
    TStrmHelper::WriteStringDecodeB64(stream, "");
    DecodeBase64Stream(stream);
    EXPECT_EQ(stream.Size(), 0);

    TStrmHelper::WriteString(stream, QStringLiteral("Жё"));
    EXPECT_EQ(QByteArray(stream.Memory(), int(stream.Size())), QByteArray("\xC6\xB8"));

    plat::TMemoryStream decoded;
    TStrmHelper::WriteStringDecodeB64(decoded, "0J/RgNC40LLQtdGC\r\nIQ==");
    // Unlike WriteString, which leaves the position after the text, this one ends at the start,
    // ready for reading. The line break inside the Base64 is skipped.
    EXPECT_EQ(decoded.Position(), 0);
    EXPECT_EQ(QString::fromUtf8(decoded.Memory(), int(decoded.Size())), "Привет!");
}

TEST(GenDESkey, LowBytesOfTheFirstEightCharacters) {
    // Characters give the low byte of their UTF-16 code, with no code page involved: Ж is U+0416
    // and becomes 0x16. Short keys are filled with zeros and characters after the eighth are
    // ignored.
    struct Case {
        QString Key;
        TDESKey Expected;
    } cases[] = {
        {"abc", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"0123456789", {'0', '1', '2', '3', '4', '5', '6', '7'}},
        {QStringLiteral("Жa"), {0x16, 'a', 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GenDESkey(c.Key), c.Expected) << c.Key.toStdString();
}

// Encrypts each 8-byte block on its own, so the size must be a multiple of 8: the loop copies 8
// bytes at every step. The key is set unchecked because keys made from characters need not have
// the parity bits a checked call insists on.
QByteArray desEncryptBlocks(const QByteArray& blocks, const TDESKey& key) {
    DES_cblock keyBlock;
    std::copy(key.begin(), key.end(), keyBlock);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&keyBlock, &schedule);
    QByteArray out(blocks.size(), '\0');
    for (qsizetype at = 0; at < blocks.size(); at += 8) {
        DES_cblock in, result;
        std::copy_n(blocks.constData() + at, 8, in);
        DES_ecb_encrypt(&in, &result, &schedule, DES_ENCRYPT);
        std::copy_n(result, 8, out.data() + at);
    }
    return out;
}

// The data with its last block holding the count of its own bytes that belong to the data.
QByteArray withCountByte(const QByteArray& data) {
    QByteArray blocks = data;
    // "Hello" gets two zeros and the count 5. "12345678" has a tail of 0 and so gains a whole
    // block with the count 0, which keeps the last byte a count in that case too.
    const int tail = int(data.size() % 8);
    blocks += QByteArray(7 - tail, '\0');
    blocks += char(tail);
    return blocks;
}

QByteArray desDecrypt(const QByteArray& cipher, const TDESKey& key) {
    plat::TMemoryStream in;
    in.WriteBuffer(cipher.constData(), cipher.size());
    plat::TMemoryStream out;
    DESDecrypt(in, out, key);
    return QByteArray(out.Memory(), int(out.Size()));
}

TEST(DESDecrypt, KnownBlockAndTheCountByte) {
    const TDESKey key = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    // The classic single-DES vector, followed by an empty last block.
    const QByteArray cipher =
        QByteArray::fromHex("85E813540F0AB405") + desEncryptBlocks(QByteArray(8, '\0'), key);
    // Blocks are independent, so the separately encrypted closing block can simply be appended to
    // the vector; it adds no bytes to the result.
    EXPECT_EQ(desDecrypt(cipher, key), QByteArray::fromHex("0123456789ABCDEF"));

    const TDESKey textKey = GenDESkey("секрет12");
    for (const QByteArray& data :
         {QByteArray("Hello"), QByteArray("12345678"), QByteArray("1234567890abcdefXYZ"), QByteArray()})
        EXPECT_EQ(desDecrypt(desEncryptBlocks(withCountByte(data), textKey), textKey), data)
            << data.toStdString();
    EXPECT_EQ(desDecrypt(QByteArray(), textKey), QByteArray());
}

TEST(DESDecrypt, RefusesACountAbove7AndAPartialBlock) {
    const TDESKey key = GenDESkey("key");
    // Seven bytes are the most that fit beside the count, so 8 is the first value refused. The FF
    // case must be refused too, whether the byte is read as 255 or as -1.
    QByteArray block("abcdefg");
    block += char(8);
    EXPECT_EQ(test::MessageOf([&] { desDecrypt(desEncryptBlocks(block, key), key); }), "Неверные данные DES");
    block[7] = char(0xFF);
    EXPECT_EQ(test::MessageOf([&] { desDecrypt(desEncryptBlocks(block, key), key); }), "Неверные данные DES");
    EXPECT_EQ(test::MessageOf([&] { desDecrypt(QByteArray(12, 'x'), key); }), "Неверные данные DES");
}

} // namespace
} // namespace nux

#define OPENSSL_SUPPRESS_DEPRECATED // single DES exists only in the low-level interface

#include "crypto/TurboCryptUtils.h"

#include "crypto/CryptErrors.h"
#include "crypto/DerReader.h"

#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "qo_lib_rt/Strutil.h"

#include <openssl/bn.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <algorithm>

namespace nux {

namespace {

using TBignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

TBignum newBignum(const QByteArray& bigEndian) {
    return TBignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.constData()),
                             int(bigEndian.size()), nullptr),
                   BN_free);
}

QByteArray reversed(QByteArrayView bytes) {
    QByteArray copy = bytes.toByteArray();
    std::reverse(copy.begin(), copy.end());
    return copy;
}

QByteArray readAll(plat::TStream& stream) {
    stream.SetPosition(0);
    QByteArray bytes(stream.Size(), '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

// An INTEGER of the key stream: least significant byte first.
QByteArray keyNumber(const TDerElement& element) {
    QByteArrayView contents = element.Contents;
    if (contents.size() > 1 && contents[0] == 0 && quint8(contents[1]) > 0x80)
        contents = contents.sliced(1);
    if (contents.isEmpty())
        throw plat::Exception(SInvalidRSAKey);
    return reversed(contents);
}

// The data of an opened block: 01 or 02, non-zero padding, 00, data.
QByteArray unpadBlock(const QByteArray& block) {
    qsizetype at = 0;
    while (at < block.size() && block[at] == 0)
        ++at;
    if (at >= block.size() || (block[at] != 1 && block[at] != 2))
        throw plat::Exception(SInvalidRSABlock);
    ++at;
    while (at < block.size() && block[at] != 0)
        ++at;
    if (at >= block.size())
        throw plat::Exception(SInvalidRSABlock);
    return block.mid(at + 1);
}

} // namespace

void TStrmHelper::WriteString(plat::TStream& stream, const QString& text) {
    if (text.isEmpty())
        return;
    const QByteArray bytes = plat::AnsiEncode(text);
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TStrmHelper::WriteStringDecodeB64(plat::TStream& stream, const QString& text) {
    if (text.isEmpty())
        return;
    WriteString(stream, text);
    DecodeBase64Stream(stream);
}

void DecodeBase64Stream(plat::TStream& stream) {
    if (stream.Size() == 0)
        return;
    const QByteArray decoded = qo::Base64DecodeArray(QString::fromLatin1(readAll(stream)));
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(decoded.constData(), decoded.size());
    stream.SetPosition(0);
}

TSHA1Digest GetHashSHA1(const QByteArray& ansiText) {
    TSHA1Digest digest{};
    unsigned int length = 0;
    EVP_Digest(ansiText.constData(), size_t(ansiText.size()), digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

TSHA1Digest GetHashSHA1(plat::TStream& stream) {
    return GetHashSHA1(readAll(stream));
}

TDESKey GenDESkey(const QString& key) {
    TDESKey bytes{};
    for (qsizetype i = 0; i < qMin<qsizetype>(key.size(), 8); ++i)
        bytes[size_t(i)] = quint8(key[i].unicode() & 0xFF);
    return bytes;
}

struct TRSAKey::TNumbers {
    TBignum Modulus{nullptr, BN_free};
    TBignum Exponent{nullptr, BN_free};
};

TRSAKey::TRSAKey(TAsymKeySize keySize) : FNumbers(std::make_unique<TNumbers>()), FKeySize(keySize) {}
TRSAKey::~TRSAKey() = default;

void TRSAKey::LoadFromStream(plat::TStream& stream) {
    const qint64 start = stream.Position();
    QByteArray bytes(stream.Size() - start, '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    try {
        TDerReader outer(bytes);
        TDerReader numbers(outer.Expect(DerSequence).Contents);
        const QByteArray modulus = keyNumber(numbers.Expect(DerInteger));
        const QByteArray exponent = keyNumber(numbers.Expect(DerInteger));
        SetNumbers(modulus, exponent);
    } catch (const plat::EOSError&) {
        throw plat::Exception(SInvalidRSAKey);
    }
}

void TRSAKey::SetNumbers(const QByteArray& modulus, const QByteArray& exponent) {
    FNumbers->Modulus = newBignum(modulus);
    FNumbers->Exponent = newBignum(exponent);
    if (!FNumbers->Modulus || !FNumbers->Exponent || BN_is_zero(FNumbers->Modulus.get()) ||
        BN_is_zero(FNumbers->Exponent.get()))
        throw plat::Exception(SInvalidRSAKey);
}

int TRSAKey::ModulusSize() const {
    return FNumbers->Modulus ? BN_num_bytes(FNumbers->Modulus.get()) : 0;
}

QByteArray TRSAKey::Apply(const QByteArray& block) const {
    if (!FNumbers->Modulus)
        throw plat::Exception(SInvalidRSAKey);
    const TBignum input = newBignum(block);
    if (BN_cmp(input.get(), FNumbers->Modulus.get()) >= 0)
        throw plat::Exception(SInvalidRSABlock);
    TBignum output(BN_new(), BN_free);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
    if (!BN_mod_exp(output.get(), input.get(), FNumbers->Exponent.get(), FNumbers->Modulus.get(),
                    context.get()))
        throw plat::Exception(SInvalidRSABlock);
    QByteArray result(ModulusSize(), '\0');
    BN_bn2binpad(output.get(), reinterpret_cast<unsigned char*>(result.data()), int(result.size()));
    return result;
}

void RSADecrypt(plat::TStream& inStream, plat::TStream& outStream, const TRSAKey& key) {
    const QByteArray input = readAll(inStream);
    const int blockSize = key.ModulusSize();
    if (blockSize == 0 || input.size() % blockSize != 0)
        throw plat::Exception(SInvalidRSABlock);
    for (qsizetype at = 0; at < input.size(); at += blockSize) {
        const QByteArray data = unpadBlock(key.Apply(reversed(QByteArrayView(input).sliced(at, blockSize))));
        outStream.WriteBuffer(data.constData(), data.size());
    }
}

void DESDecrypt(plat::TStream& inStream, plat::TStream& outStream, const TDESKey& key) {
    QByteArray data = readAll(inStream);
    if (data.isEmpty())
        return;
    if (data.size() % 8 != 0)
        throw plat::Exception(SInvalidDESData);
    DES_cblock keyBlock;
    std::copy(key.begin(), key.end(), keyBlock);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&keyBlock, &schedule);
    // Each block is read whole before it is written, so the blocks are decrypted in place.
    auto* blocks = reinterpret_cast<DES_cblock*>(data.data());
    for (qsizetype i = 0; i < data.size() / 8; ++i)
        DES_ecb_encrypt(&blocks[i], &blocks[i], &schedule, DES_DECRYPT);
    const int count = quint8(data.back());
    // A count above 7 would take bytes from beyond the block.
    if (count > 7)
        throw plat::Exception(SInvalidDESData);
    outStream.WriteBuffer(data.constData(), data.size() - 8 + count);
}

bool CheckHash(const QString& text, const QString& signature, const QString& publicKey) {
    const TSHA1Digest digest = GetHashSHA1(plat::AnsiEncode(text));

    plat::TMemoryStream keyStream;
    TStrmHelper::WriteStringDecodeB64(keyStream, publicKey);
    TRSAKey key(TAsymKeySize::aks256);
    keyStream.SetPosition(0);
    key.LoadFromStream(keyStream);

    plat::TMemoryStream signatureStream;
    TStrmHelper::WriteStringDecodeB64(signatureStream, signature);
    plat::TMemoryStream result;
    RSADecrypt(signatureStream, result, key);
    if (result.Size() != qint64(digest.size()))
        throw plat::Exception(SInvalidStreamSize);
    return std::equal(digest.begin(), digest.end(), reinterpret_cast<const quint8*>(result.Memory()));
}

} // namespace nux

#pragma once

// Stream routines over SHA-1, RSA and DES in the byte formats of the block-cipher library the
// system's keys and signatures were made with, and the check of a Base64 RSA signature.
//
// RSA key stream: SEQUENCE { INTEGER modulus, INTEGER exponent } in DER form, each INTEGER's
// contents being the number least significant byte first (a first 00 byte followed by a byte
// above 0x80 is dropped). An RSA stream is a run of blocks as long as the modulus, each a
// number least significant byte first; a block opened with the public key is, most
// significant byte first, 01 or 02, padding bytes other than 00, one 00, then the data.
//
// DES stream: single DES in ECB mode; the last byte of the last block is the count (0 to 7)
// of that block's bytes that belong to the data, so data of a whole number of blocks ends
// with a block of its own.
//
// These formats are kept for the signatures and data that exist: 256-bit RSA keys and single
// DES are far too weak to protect anything new.

#include "platform/Classes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

namespace nux {

inline const QString SInvalidStreamSize = QStringLiteral("Неверный размер потока");
inline const QString SInvalidRSAKey = QStringLiteral("Неверный ключ RSA");
inline const QString SInvalidRSABlock = QStringLiteral("Неверный блок данных RSA");
inline const QString SInvalidDESData = QStringLiteral("Неверные данные DES");

// The key-size ordinals of the library; the block length comes from the loaded modulus.
enum class TAsymKeySize { aks128, aks256, aks512, aks768, aks1024 };

class TStrmHelper {
public:
    // Appends the text's bytes in the ANSI code page (nothing for an empty text).
    static void WriteString(plat::TStream& stream, const QString& text);
    // For a non-empty text: WriteString, then DecodeBase64Stream on the same stream.
    static void WriteStringDecodeB64(plat::TStream& stream, const QString& text);
};

// The whole stream, read from position 0, becomes its Base64-decoded bytes; position 0 after.
// An empty stream stays as it is.
void DecodeBase64Stream(plat::TStream& stream);

using TSHA1Digest = std::array<quint8, 20>;
TSHA1Digest GetHashSHA1(plat::TStream& stream);
TSHA1Digest GetHashSHA1(const QByteArray& ansiText);

using TDESKey = std::array<quint8, 8>;
// Byte i is the low 8 bits of the key's i-th UTF-16 unit; past the end of the key, 0.
TDESKey GenDESkey(const QString& key);

class TRSAKey {
public:
    explicit TRSAKey(TAsymKeySize keySize = TAsymKeySize::aks256);
    ~TRSAKey();
    TRSAKey(const TRSAKey&) = delete;
    TRSAKey& operator=(const TRSAKey&) = delete;

    // Reads the key stream from the position to its end; a stream that holds no key raises.
    void LoadFromStream(plat::TStream& stream);
    // Modulus and exponent, most significant byte first.
    void SetNumbers(const QByteArray& modulus, const QByteArray& exponent);
    int ModulusSize() const;
    // c^e mod n of one block, most significant byte first, ModulusSize bytes long.
    QByteArray Apply(const QByteArray& block) const;

private:
    struct TNumbers;
    std::unique_ptr<TNumbers> FNumbers;
    TAsymKeySize FKeySize;
};

// The input from position 0 opened block by block with the key; the data is appended.
void RSADecrypt(plat::TStream& inStream, plat::TStream& outStream, const TRSAKey& key);
// The input from position 0 decrypted; a count byte above 7 or a partial block raises.
void DESDecrypt(plat::TStream& inStream, plat::TStream& outStream, const TDESKey& key);
// True when the Base64 signature, opened with the Base64 public key, is the SHA-1 digest of
// the text's ANSI bytes; an opened signature of another length than 20 bytes raises.
bool CheckHash(const QString& text, const QString& signature, const QString& publicKey);

} // namespace nux

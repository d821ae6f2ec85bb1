#pragma once

// A reader of DER encodings for the structures libcrypto does not decode (the first-version
// basic constraints and authority key identifier, the issuer's signature tool) and for raw
// INTEGER contents, whose leading sign byte certificate texts keep.
//
// One element is tag, length, contents:
//   | bytes    | meaning                                                        |
//   | 1        | tag: class (2 bits), constructed (1 bit), number (5 bits < 31) |
//   | 1        | length < 0x80, or 0x80 + n followed by n big-endian bytes      |
//   | length   | contents                                                       |
// High tag numbers and the indefinite length are not DER and are refused.

#include <QByteArray>
#include <QByteArrayView>

namespace nux {

struct TDerElement {
    quint8 Tag = 0;
    QByteArrayView Contents; // a view into the buffer the reader was given

    bool IsContext(int number) const { return (Tag & 0xC0) == 0x80 && (Tag & 0x1F) == number; }
};

// Reads the elements of one level in order. Malformed input raises the decode error of CryptErrors.h.
class TDerReader {
public:
    explicit TDerReader(QByteArrayView data) : FData(data) {}

    bool AtEnd() const { return FPosition >= FData.size(); }
    TDerElement Next();
    // The next element, which must carry the tag.
    TDerElement Expect(quint8 tag);

private:
    QByteArrayView FData;
    qsizetype FPosition = 0;
};

inline constexpr quint8 DerBoolean = 0x01;
inline constexpr quint8 DerInteger = 0x02;
inline constexpr quint8 DerBitString = 0x03;
inline constexpr quint8 DerOctetString = 0x04;
inline constexpr quint8 DerObjectId = 0x06;
inline constexpr quint8 DerSequence = 0x30;

// The text of a string element (UTF8, printable, IA5, numeric, T61, BMP, universal);
// ECryptError for any other tag.
QString DerStringText(const TDerElement& element);

} // namespace nux

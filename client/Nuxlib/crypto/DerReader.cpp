/*
 * Walks DER data element by element and turns string elements into text. A reader keeps a position
 * that moves past an element once its header and length have been checked, so a caller repeats
 * Next or Expect until AtEnd. Contents are views, so the source buffer must outlive them; a nested
 * level is read by giving the contents to another reader.
 */
#include "crypto/DerReader.h"

#include "crypto/CryptErrors.h"

#include <QList>
#include <QString>

namespace nux {

TDerElement TDerReader::Next() {
    const auto byteAt = [this](qsizetype at) {
        if (at >= FData.size())
            RaiseDecodeError(QStringLiteral("DER element past the end of its data"));
        return quint8(FData[at]);
    };
    TDerElement element;
    element.Tag = byteAt(FPosition);
    if ((element.Tag & 0x1F) == 0x1F)
        RaiseDecodeError(QStringLiteral("DER high tag number"));
    qsizetype at = FPosition + 1;
    qsizetype length = byteAt(at++);
    // Long form: the low seven bits count the length bytes that follow. For 82 01 00 the count is
    // 2 and the length becomes (1 << 8) | 0 = 256.
    if (length & 0x80) {
        const int count = int(length & 0x7F);
        if (count == 0 || count > 4)
            RaiseDecodeError(QStringLiteral("DER length"));
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byteAt(at++);
    }
    // Compared with the bytes that remain, not by adding to the position, so a huge length cannot
    // overflow the sum.
    if (length > FData.size() - at)
        RaiseDecodeError(QStringLiteral("DER element past the end of its data"));
    element.Contents = FData.sliced(at, length);
    FPosition = at + length;
    return element;
}

TDerElement TDerReader::Expect(quint8 tag) {
    const TDerElement element = Next();
    if (element.Tag != tag)
        RaiseDecodeError(QStringLiteral("unexpected DER tag 0x%1").arg(element.Tag, 2, 16, QLatin1Char('0')));
    return element;
}

QString DerStringText(const TDerElement& element) {
    const QByteArrayView bytes = element.Contents;
    switch (element.Tag) {
    case 0x0C: // UTF8String
        return QString::fromUtf8(bytes);
    case 0x12: // NumericString
    case 0x13: // PrintableString
    case 0x16: // IA5String
    case 0x1A: // VisibleString
    case 0x14: // TeletexString, read as Latin-1 as the CryptoAPI does
        return QString::fromLatin1(bytes);
    case 0x1E: { // BMPString: UTF-16 big-endian
        QString text;
        // Two bytes make one UTF-16 unit, so 04 10 gives U+0410; an odd last byte is ignored.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            text += QChar(char16_t((quint8(bytes[i]) << 8) | quint8(bytes[i + 1])));
        return text;
    }
    case 0x1C: { // UniversalString: UCS-4 big-endian
        QList<char32_t> points;
        // Takes whole groups of four bytes; one to three left over at the end are ignored.
        for (qsizetype i = 0; i + 3 < bytes.size(); i += 4)
            points.append(char32_t((quint8(bytes[i]) << 24) | (quint8(bytes[i + 1]) << 16) |
                                   (quint8(bytes[i + 2]) << 8) | quint8(bytes[i + 3])));
        return QString::fromUcs4(points.constData(), points.size());
    }
    default:
        RaiseDecodeError(QStringLiteral("DER string of tag 0x%1").arg(element.Tag, 2, 16, QLatin1Char('0')));
    }
}

} // namespace nux

#pragma once

// Text helpers of the in-house runtime library.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace qo {

// Every CR LF pair becomes a single LF; lone CRs stay.
QString CRLF2LF(const QString& text);
// Every LF not already preceded by a CR becomes CR LF, so the conversion can be applied
// twice without doubling CRs.
QString LF2CRLF(const QString& text);

// True when text starts with prefix (always for an empty prefix).
bool StrBeginWith(const QString& text, const QString& prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Base64 with the standard alphabet (RFC 4648). The decoder skips CR, LF, blanks and tabs
// wherever they stand and takes the text with or without its "=" padding; any other
// character, padding before the end, or a final group of a single character raises
// EConvertError.
QByteArray Base64DecodeArray(const QString& text);
// Lines of lineLength characters joined by CR LF, with no break after the last line;
// lineLength 0 (or less) gives one line.
QString Base64EncodeArray(const QByteArray& bytes, int lineLength = 76);

class TStringComparer {
public:
    // The default order of text in every index and sort of the data engine. It is
    // plat::CompareTextTotal, so that all of them share one total order: letter case is
    // ignored first and decides only between otherwise equal strings; 0 only for identical
    // strings.
    static int StrCompDef(QStringView a, QStringView b);
};

} // namespace qo

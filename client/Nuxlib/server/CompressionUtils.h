#pragma once

// Two codecs of the server protocol: the escaped array text in which lists and tables of values
// travel inside requests and answers, and the compressed payload forms ("gzipv2" + gzip data
// for job requests and results, "gzipv1" + Base64 of gzip data as text).

#include "platform/Classes.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

namespace nux {

using TBytes = QByteArray;

// The two six-byte markers, kept once: "gzipv1" at 0, "gzipv2" at 6.
inline constexpr char GZipMarkers[] = "gzipv1gzipv2";
inline constexpr int GZipMarkerLength = 6;

// Bodies up to this size travel plain; anything longer is compressed.
inline constexpr int ZipThreshold = 8192;

// The cap on what unpacking may cost, so that a small reply can never inflate without bound:
// the unpacked bytes, and for a text the UTF-16 text decoded from them as well (two bytes a
// character). A process setting, by default in proportion to what a client can hold beside its
// data; a size of 0 or less brings the default back.
inline constexpr qint64 DefaultMaxUnzippedSize = qint64(256) << 20;
qint64 MaxUnzippedSize();
void SetMaxUnzippedSize(qint64 Size);

// The escaped array reader refuses arrays of more elements than this: counts come from the wire.
inline constexpr qint64 MaxEscapedArrayElements = qint64(1) << 25;

// Bytes := the prefix (when given) followed by one gzip member of the old Bytes.
void GZCompressBytes(TBytes& Bytes, const char* Prefix, int PrefixLen);
void GZCompressBytes(TBytes& Bytes);
// Bytes := the gzip member starting at Offset, unpacked, with trailing bytes below 0x21 dropped.
// Bytes after the member are not read. Raises qo::EZDecompressionError for bad data or output
// beyond MaxSize.
void GZDecompressBytes(TBytes& Bytes, int Offset, qint64 MaxSize = MaxUnzippedSize());

// "gzipv2" + gzip data when Bytes is longer than ZipThreshold; otherwise unchanged.
void ZipBytes(TBytes& Bytes);
// Unpacks in place when Bytes begins with "gzipv2"; otherwise unchanged.
void UnzipBytes(TBytes& Bytes, qint64 MaxSize = MaxUnzippedSize());
// Bytes := the whole stream, unpacked (and trimmed) when it begins with "gzipv2". True when it
// was unpacked.
bool UnzipStream(plat::TStream& Stream, TBytes& Bytes, qint64 MaxSize = MaxUnzippedSize());
// The UTF-8 text of the whole stream, unpacked when it begins with "gzipv2"; the text of
// unpacked bytes counts against MaxSize with them.
QString UnzipStreamText(plat::TStream& Stream, qint64 MaxSize = MaxUnzippedSize());

// "gzipv1" + Base64 (one line) of the gzip data of Bytes.
QString Base64EncodeAndZipBytes(const TBytes& Bytes);
// Of the UTF-8 bytes of Text, without a byte-order mark.
QString Base64EncodeAndZipString(const QString& Text);
// The reverse of Base64EncodeAndZipString; a text without the "gzipv1" marker is returned as it is.
// The Base64 text may be broken into lines.
QString Base64DecodeAndUnZipString(const QString& Text);

// The values of a one-dimensional array separated by ";", with "\" before each line feed, ";"
// and "\" inside a value; "emptyArray" for null, unassigned or an array without elements.
QString VarArrayToEscapedStr(const plat::Variant& Values);

// Result := an array of strings read from Text: bounds 0..Count1-1 when OneDimensional, otherwise
// [0..Count1-1 (position in the row), 0..Count2-1 (row)]. Every value ends with ";" or a line
// feed, a line feed also ends a row, "\" makes the next character literal and carriage returns
// are dropped; text after the last terminator is not stored. A position outside the bounds
// raises plat::EVariantBadIndexError; counts below zero or of more than MaxEscapedArrayElements
// elements raise plat::EVariantArrayCreateError. Result is set only on success.
void EscapedStrToVarArray(const QString& Text, int Count1, int Count2, bool OneDimensional,
                          plat::Variant& Result);

} // namespace nux

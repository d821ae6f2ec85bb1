#pragma once

// Byte strings of the platform: the process ANSI code page (1251 unless set otherwise) and
// the OEM code page 866, each converted through its own table. Bytes below 0x80 are ASCII.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace plat {

// Code page numbers with a meaning of their own, as the platform's conversion calls take them.
inline constexpr int CP_ACP = 0;   // the process ANSI code page
inline constexpr int CP_OEMCP = 1; // the OEM code page
inline constexpr int CP_UTF8 = 65001;

inline constexpr int DefaultAnsiCodePage = 1251;
inline constexpr int OemCodePage = 866;

// What encoding does with a character the code page cannot hold.
enum class TUnmappable {
    Replace, // writes '?', one per character (a surrogate pair is one character)
    Raise,   // throws EEncodingError naming the character: text is never silently changed
};

// The process ANSI code page. Only single-byte code pages with a table (1251, 866) are
// accepted; anything else raises EEncodingError and leaves the setting alone.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

QByteArray AnsiEncode(QStringView text, TUnmappable mode = TUnmappable::Replace);
QString AnsiDecode(QByteArrayView bytes);
QByteArray OemEncode(QStringView text, TUnmappable mode = TUnmappable::Replace);
QString OemDecode(QByteArrayView bytes);

// Conversions for an explicit code page: 1251, 866, CP_UTF8, and CP_ACP / CP_OEMCP for the
// process settings. Other code pages raise EEncodingError. Decoding never fails: every byte
// of both tables has a character, and invalid UTF-8 becomes U+FFFD.
QByteArray EncodeCodePage(QStringView text, int codePage, TUnmappable mode = TUnmappable::Replace);
QString DecodeCodePage(QByteArrayView bytes, int codePage);

// True when every character of text has a byte form in the code page (for UTF-8: no
// unpaired surrogate).
bool CanEncode(QStringView text, int codePage);
bool IsCodePageSupported(int codePage);

} // namespace plat

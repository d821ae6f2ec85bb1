#pragma once

// Common routines of the core that need no widgets: choice helpers, the Russian text of
// intervals and counted words, names and ages, literal and escaped forms of a text,
// delimited-text and hexadecimal helpers, mask validation and file helpers.

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>

struct QMetaObject;

namespace plat {
class TBCDField;
class TField;
class TStringList;
struct ExceptionClassInfo;
struct TFormatSettings;
} // namespace plat

namespace nux {

// --- choice -----------------------------------------------------------------------------
template <class T> T IfElse(bool ACondition, const T& A, const T& B) {
    return ACondition ? A : B;
}
// Tagged values of different kinds meet here.
plat::Variant IfElse(bool ACondition, const plat::Variant& A, const plat::Variant& B);

plat::Variant IfNull(const plat::Variant& V, const plat::Variant& ADefault);

QString Nvl(const QString& S, const QString& ADefault);
template <class T>
requires std::is_arithmetic_v<T> T Nvl(T A, T ADefault) {
    return A == 0 ? ADefault : A;
}
// Objects and untyped pointers; character pointers are texts, not objects.
template <class T>
requires(std::is_class_v<T> || std::is_void_v<T>) T* Nvl(T* A, T* ADefault) {
    return A ? A : ADefault;
}
template <class T> std::shared_ptr<T> Nvl(const std::shared_ptr<T>& A, const std::shared_ptr<T>& ADefault) {
    return A ? A : ADefault;
}

// The platform's text-to-Int64 conversion: bad text raises EConvertError.
qint64 StrToId(const QString& AText);
QString IdToStr(qint64 AId);

// Format that never fails: when the arguments do not fit the format (or formatting fails in
// any other way) the format text comes back unchanged, so that a wrong argument list never
// hides the error being reported with it.
QString TryFormat(QStringView AFormat, std::span<const plat::TVarRec> Args);
inline QString TryFormat(QStringView AFormat, std::initializer_list<plat::TVarRec> Args) {
    return TryFormat(AFormat, std::span<const plat::TVarRec>(Args.begin(), Args.size()));
}

// --- intervals and counted words --------------------------------------------------------
// The form of a Russian noun after the number: 1 "день", 2 "дня", 5 "дней", 21 "день";
// a number with a fraction takes the "few" form, a negative number the "many" form.
QString NumWordTail(double ANumber, const QString& AOne, const QString& AFew, const QString& AMany);

enum TTimeFormat : quint8 {
    tfAuto = 0,
    tfFull = 1,
    tfYears = 2,
    tfDays = 3,
    tfDaysLong = 4,
    tfHours = 5,
    tfHoursLong = 6,
    tfMinutes = 7,
    tfSeconds = 8,
    tfMSecs = 9,
    tfClock = 10,
    tfTimer = 11
};

// The length of the interval (its sign ignored) as Russian text: "1 год 35 дней",
// "1 день 12 ч", "01:30:00". The interval is rounded to whole milliseconds before it is
// split, so 3 s never reads as "2 с". An interval that is not finite or lies beyond the
// range of dates raises EInvalidOp.
QString IntervalToStr(plat::TDateTime AInterval, TTimeFormat AFormat = tfAuto);

// --- text and numbers -------------------------------------------------------------------
// The value of AName in a comma-separated list of name=value items; empty when absent.
QString InvokeParam(const QString& AList, const QString& AName);
// The two parameter texts joined by a carriage return; an empty one is left out.
QString MergeParams(const QString& A, const QString& B);
// True for '0'..'9' only.
bool IsNumber(QChar C);
// The character's code AND 15: the value of a digit.
int CharToInt(QChar C);
QString GetFillsString(int ACount, QChar C);
// The text as a script string literal: printable characters (codes 32..127 and 192..255) in
// quoted runs with quotes doubled, every other character as #code: 'a''b'#10. An empty text
// gives ''.
QString LangStr(const QString& AText);
// True when the class or one of its ancestors has the name, letter case ignored. A Qt class
// name may carry its namespace: "nux::TForm" also answers to "TForm".
bool ClassIs(const QMetaObject* AClass, QStringView AName);
bool ClassIs(const plat::ExceptionClassInfo& AClass, QStringView AName);
// 'Петров И.С.' with a surname; 'Иван Петрович' without one.
QString MkFIO(const QString& AFirstName, const QString& ASurname, const QString& APatronymic);
// Whole years from the birth date to ADate; the day before a birthday counts the year before.
int GetAge(plat::TDateTime ABirthDate, plat::TDateTime ADate);
// & < > " ' LF CR as &amp; &lt; &gt; &quot; &apos; &#10; &#13;.
QString XMLEncode(const QString& AText);
// Text of the OEM code page (866) and back, one byte per character.
QString StrDOS2Win(const QByteArray& AText);
QByteArray StrWin2Dos(const QString& AText);
// Occurrences of APart in AText that do not overlap; 0 when either is empty.
int CountOfSubstr(const QString& APart, const QString& AText);
// 0 for an empty text, else 1 + the number of delimiters.
int GetItemsCount(const QString& AText, QChar ADelimiter);
// The piece number AIndex (from 0) between delimiters; empty when there is none.
QString GetItem(const QString& AText, QChar ADelimiter, int AIndex);
// The first item, then every further non-empty item, each after the delimiter when the
// text so far is not empty.
QString StringsCat(const QString& ADelimiter, const plat::TStringList& AList);
// Every item joined by the delimiter, empty ones included.
QString StringsCat(const QString& ADelimiter, const QStringList& AItems);
// Upper-case hexadecimal, two digits a byte. The text form goes through the ANSI code page.
QString StrToHex(const QByteArray& AText);
QString StrToHex(const QString& AText);
// The bytes of hexadecimal digits (either case); reading stops at the first pair that is
// not hexadecimal, and an odd last digit is ignored.
QByteArray HexToStr(const QByteArray& AHex);
QString HexToStr(const QString& AHex);
QString DeleteDash(const QString& AText);
QString DeleteDots(const QString& AText);
// The number as the float format shows it, read back: StrToFloatFormat("0.00", "1,236")
// is 1.24. A text that is not a number counts as 0.
double StrToFloatFormat(const QString& AFormat, const QString& AText);
double StrToFloatFormat(const QString& AFormat, const QString& AText, const plat::TFormatSettings& ASettings);
// A total as its column shows it: formatted with the field's display format when the field
// is numeric and has one, otherwise with thousands separators and two decimals. The field
// may be null.
QString FormatSum(plat::Currency AValue, const plat::TField* AField);
// The text the BCD field would show for the amount: for display its display format, for
// editing its edit format when it has one (else the display format); without a format, the
// currency layout (display) or fixed decimals (editing) with the settings' CurrencyDecimals
// for a currency field, the general form otherwise. A null field counts as one without
// formats.
QString CurrToStrForBCDField(plat::Currency AValue, const plat::TBCDField* AField, bool AForDisplay);
// Checks a value against the platform's edit mask ("!>LL-000;1;_"): every required
// position must hold a character of its kind and not the mask's blank. On failure
// APosition is the 0-based position of the offending character. An empty value passes.
bool ValidateByMask(const QString& AMask, const QString& AValue, int& APosition);
bool ValidateByMask(const QString& AMask, const QString& AValue);
qint64 CurrToInt64(plat::Currency AValue);
plat::Currency Int64ToCurr(qint64 AValue);

// --- files and folders ------------------------------------------------------------------
// Attribute bits of directory entries. Here an entry is hidden when its name starts with
// '.', read-only when its owner may not write it, and every plain file has the archive bit.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

// The names of the entries of AFolder matching AMask (wildcards * and ?, letter case
// ignored, "*.*" for every name) whose attribute bits all lie within AAttributes, each
// followed by CR LF, in the order the file system gives them. "." and ".." are not entries.
QString GetFileList(const QString& AFolder, const QString& AMask, int AAttributes);
// The size of the first entry matching the name (wildcards allowed); 0 when there is none
// and for a folder.
qint64 GetFileSize(const QString& AFileName);
// A current folder on the drives A: or B: is left for the program's folder.
void ChangeFloppyDir();
// A help file on the network ("\\server\share\file.chm") is read from a local copy, kept in
// a private cache folder and refreshed when the network file is newer. Any other name, or a
// copy that could not be made, gives the name itself. Raises Exception "Пользовательская
// директория не была обнаружена" when there is no cache folder.
QString CheckHelpNetwork(const QString& AFileName);

inline constexpr const char16_t* SUserFolderNotFound = u"Пользовательская директория не была обнаружена";

} // namespace nux

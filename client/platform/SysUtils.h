#pragma once

// Number and text routines of the platform's run-time library, with its exact rules and
// error texts. Routines that depend on the decimal separator have an overload taking
// explicit settings; the others use FormatSettings().

#include "platform/Currency.h"

#include <QString>

#include <string>

namespace plat {

struct TFormatSettings;

// --- integers ---------------------------------------------------------------------------
// StrToInt / StrToInt64 accept leading spaces, one sign, then decimal digits '0'..'9' or
// hexadecimal after '$', "0x" or "0X" (read as the two's-complement bit pattern, so
// "$FFFFFFFF" is -1 for StrToInt). Anything else (trailing blanks included), an empty text
// or a value out of range raises EConvertError "'%s' is not a valid integer value".
QString IntToStr(qint64 value);
// Upper-case hexadecimal of the value's bit pattern in its own width, at least `digits`
// long: IntToHex(-1, 2) is "FFFFFFFF" for an int and sixteen F for a 64-bit value.
QString IntToHex(qint64 value, int digits);
QString IntToHex(int value, int digits);
inline QString IntToHex(unsigned value, int digits) {
    return IntToHex(int(value), digits);
}
inline QString IntToHex(long value, int digits) {
    return IntToHex(qint64(value), digits);
}
inline QString IntToHex(unsigned long value, int digits) {
    return IntToHex(qint64(value), digits);
}
inline QString IntToHex(unsigned long long value, int digits) {
    return IntToHex(qint64(value), digits);
}
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);
bool TryStrToInt(const QString& text, int& value);
bool TryStrToInt64(const QString& text, qint64& value);
int StrToIntDef(const QString& text, int defaultValue);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);

// --- floating point ---------------------------------------------------------------------
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The decimal digits of a value as the platform's FloatToDecimal gives them: the value is
// 0.Digits x 10^Exponent; Digits holds no leading zeros and no trailing zeros (empty for 0).
// Exponent is 0x7FFF for infinities and 0x8000 for NaN.
struct TFloatRec {
    int Exponent = 0;
    bool Negative = false;
    std::string Digits;
};

// Rounds to `precision` significant digits (1..18) and to at most `decimals` digits after
// the point, halves away from zero, on the exact decimal expansion of the value. A value
// that rounds to zero gives the zero record (not negative).
TFloatRec FloatToDecimal(double value, int precision, int decimals);
// The exact amount rounded to `decimals` (0..4) digits after the point, halves away from zero.
TFloatRec CurrToDecimal(Currency value, int decimals);

// FloatToStr: ffGeneral with 15 digits ("0,1", "1E20", "1,23456789012346E17").
// ffGeneral is the fixed form while the value has at most `precision` integer digits and
// is at least 0.0001 ("0,0001"); otherwise scientific with no exponent sign for positive
// exponents ("1E-5", "1E15"). `digits` is the minimum of exponent digits (0..4).
// ffExponent: `precision` digits and a signed exponent of at least `digits` digits
// ("1,23450000000000E+003"). ffFixed, ffNumber (thousands separators) and ffCurrency
// (CurrencyString in the layouts CurrencyFormat / NegCurrFormat) have `digits` decimals
// (0..18) and fall back to ffGeneral when the value has more integer digits than `precision`.
// Infinities and NaN are "INF", "-INF" and "NAN".
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);
// The same layouts for an exact decimal (currency, BCD): one formatter for all three. The
// record is rounded like FloatToDecimal, with no upper limit on the precision.
QString FloatRecToStrF(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings);
// FormatFloat's pattern language (see Format.h) applied to exact decimal digits, rounded to
// the pattern's places halves away from zero. An empty pattern gives ffGeneral keeping
// every digit.
QString FormatFloatRec(QStringView format, const TFloatRec& rec, const TFormatSettings& settings);

// StrToFloat accepts spaces around, a sign, digits with the settings' decimal separator
// (not the thousands separator) and an exponent; "INF" and "NAN" are refused. The value is
// the correctly rounded double; one too small reads as zero, one too large for a double
// fails. A failure raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString& text);
double StrToFloat(const QString& text, const TFormatSettings& settings);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double defaultValue);

// --- currency ---------------------------------------------------------------------------
// CurrToStr: the shortest decimal text, no thousands separator ("12,5", "-0,0001", "0").
// CurrToStrF is FloatToStrF over the exact amount with 19 digits of precision.
QString CurrToStr(Currency value);
QString CurrToStr(Currency value, const TFormatSettings& settings);
QString CurrToStrF(Currency value, TFloatFormat format, int digits);
QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);
// StrToCurr reads the text exactly (no detour through a double); more than four decimals
// are rounded to four, halves to even as the platform's floating-point store does.
// Errors as StrToFloat.
Currency StrToCurr(const QString& text);
Currency StrToCurr(const QString& text, const TFormatSettings& settings);
bool TryStrToCurr(const QString& text, Currency& value);
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& settings);
Currency StrToCurrDef(const QString& text, Currency defaultValue);
// Halves to even; NaN, infinities and values out of range raise EConvertError
// "'%s' is not a valid currency value".
Currency FloatToCurr(double value);

// --- booleans ---------------------------------------------------------------------------
// BoolToStr(True) is "-1" unless useBoolStrs, then "True"; StrToBool takes "True"/"False"
// in any letter case or a number (nonzero is True), else EConvertError
// "'%s' is not a valid boolean value".
QString BoolToStr(bool value, bool useBoolStrs = false);
bool StrToBool(const QString& text);
bool TryStrToBool(const QString& text, bool& value);

// --- text -------------------------------------------------------------------------------
// Trim removes characters up to and including the blank (code 32 and below) at both ends.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);
// The platform's UpperCase/LowerCase touch only 'a'..'z'; the Ansi forms follow the locale.
QString UpperCase(const QString& text);
QString LowerCase(const QString& text);
QString AnsiUpperCase(const QString& text);
QString AnsiLowerCase(const QString& text);
// QuotedStr doubles the quotes inside; AnsiDequotedStr undoes it.
QString QuotedStr(const QString& text, QChar quote = QLatin1Char('\''));
QString AnsiDequotedStr(const QString& text, QChar quote);
// StringReplace with the platform's flags.
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString& text, const QString& from, const QString& to, int flags);
// 1-based positions, 0 when absent, as the platform's Pos.
int Pos(const QString& sub, const QString& text, int offset = 1);
// Copy(text, index, count) with the platform's clamping (1-based).
QString Copy(const QString& text, int index, int count);

} // namespace plat

#pragma once

// The platform's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u e f g n m p s x and "*" for width or precision taken from the arguments.
// - d: Integer or Int64; the precision is the minimum of digits, zeros after the sign.
//   u: the unsigned view of the argument's 32 or 64 bits; x: upper-case hexadecimal of them.
// - e (precision 15, "1,23450000000000E+003"), f (2 decimals), g (15 digits, as FloatToStr),
//   n (2 decimals, thousands separators), m (CurrencyDecimals, the currency layout): an
//   Extended or a Currency, the latter formatted from its exact digits.
// - p: a pointer as 16 hexadecimal digits; s: a String or Char, the precision cutting it.
// - Width pads with blanks on the left, or on the right after "-". "%1:s" takes argument 1
//   (0-based) and the specifications after it continue from there. "%%" is one '%'.
// A type that does not fit its argument, an unknown type or an unfinished "%" directive
// raises EConvertError "Format '%s' invalid or incompatible with argument"; a missing
// argument raises EConvertError "No argument for format '%s'" (both with the format text).

#include "platform/Currency.h"

#include <QString>

#include <initializer_list>
#include <span>

namespace plat {

struct TFormatSettings;

// One argument of Format, as the platform's open array of constants carries it.
class TVarRec {
public:
    enum class Kind { Integer, Int64, Extended, Currency, String, Char, Boolean, Pointer };

    TVarRec(int v) : FKind(Kind::Integer), FInt(v) {}
    TVarRec(unsigned v) : FKind(Kind::Int64), FInt(qint64(v)) {}
    TVarRec(long v) : FKind(Kind::Int64), FInt(v) {}
    TVarRec(long long v) : FKind(Kind::Int64), FInt(v) {}
    TVarRec(unsigned long v) : FKind(Kind::Int64), FInt(qint64(v)) {}
    TVarRec(unsigned long long v) : FKind(Kind::Int64), FInt(qint64(v)) {}
    TVarRec(double v) : FKind(Kind::Extended), FDouble(v) {}
    TVarRec(long double v) : FKind(Kind::Extended), FDouble(double(v)) {}
    TVarRec(Currency v) : FKind(Kind::Currency), FInt(v.Raw()) {}
    TVarRec(const QString& v) : FKind(Kind::String), FString(v) {}
    TVarRec(QStringView v) : FKind(Kind::String), FString(v.toString()) {}
    TVarRec(const char16_t* v) : FKind(Kind::String), FString(QString::fromUtf16(v)) {}
    TVarRec(const char* v) : FKind(Kind::String), FString(QString::fromUtf8(v)) {}
    TVarRec(QChar v) : FKind(Kind::Char), FString(v) {}
    TVarRec(bool v) : FKind(Kind::Boolean), FInt(v ? 1 : 0) {}
    TVarRec(const void* v) : FKind(Kind::Pointer), FInt(qint64(reinterpret_cast<quintptr>(v))) {}

    Kind kind() const { return FKind; }
    qint64 integer() const { return FInt; } // Integer, Int64, Boolean, Pointer
    double extended() const { return FDouble; }
    Currency currency() const { return Currency::FromRaw(FInt); }
    const QString& string() const { return FString; } // String, Char

private:
    Kind FKind;
    qint64 FInt = 0;
    double FDouble = 0;
    QString FString;
};

QString Format(QStringView format, std::span<const TVarRec> args);
QString Format(QStringView format, std::span<const TVarRec> args, const TFormatSettings& settings);
inline QString Format(QStringView format, std::initializer_list<TVarRec> args) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()));
}
inline QString Format(QStringView format, std::initializer_list<TVarRec> args,
                      const TFormatSettings& settings) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

// The platform's FormatFloat / FormatCurr pattern language: up to three sections separated
// by ';' (positive, negative, zero), the placeholders '0' (a digit always) and '#' (a digit
// when there is one), '.' for the decimal separator, ',' before the point for thousands
// grouping, "E+", "E-", "e+", "e-" and the '0's after them for scientific form, text in
// quotes and any other character taken literally. A missing or empty negative section
// means the positive one with '-'; a value that rounds to zero takes the zero section when
// there is one, else the positive one without sign. An empty pattern gives FloatToStr /
// CurrToStr. Rounding is half away from zero: FormatFloat first takes the value's 15
// significant digits, so binary noise does not count (FormatFloat("0.0", 0.15) is "0,2");
// FormatCurr rounds the exact amount.
QString FormatFloat(QStringView format, double value);
QString FormatFloat(QStringView format, double value, const TFormatSettings& settings);
QString FormatCurr(QStringView format, Currency value);
QString FormatCurr(QStringView format, Currency value, const TFormatSettings& settings);

} // namespace plat

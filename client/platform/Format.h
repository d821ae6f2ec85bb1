#pragma once

// The platform's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u e f g n m p s x and "*" for width or precision taken from the arguments.
// A type that does not fit its argument raises EConvertError
// "Format '%s' invalid or incompatible with argument"; a missing argument raises
// EConvertError "No argument for format '%s'".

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
inline QString Format(QStringView format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

// The platform's FormatFloat / FormatCurr pattern language: up to three sections separated
// by ';' (positive, negative, zero), the placeholders '0' and '#', '.' for the decimal
// separator, ',' for thousands grouping, "E+", "E-", "e+", "e-" for scientific form, and
// text in quotes taken literally.
QString FormatFloat(QStringView format, double value);
QString FormatFloat(QStringView format, double value, const TFormatSettings& settings);
QString FormatCurr(QStringView format, Currency value);
QString FormatCurr(QStringView format, Currency value, const TFormatSettings& settings);

} // namespace plat

/*
 * Converts typed N-strings to and from display texts and platform values by switching on the data
 * type. The ValTo functions read an N-string and the ToVal functions write one, while ValToStr and
 * StrToVal link it with the display text. Each switch returns from the types it handles, and the
 * others break out to one shared throw, so an unsupported type never yields a value. Whether an
 * empty input is accepted depends on both the function and the type.
 */
#include "core/NDataTypes.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <limits>

namespace nux {

namespace {

// Indexed by the ordinal of TNDataType, so the order must follow the enum.
constexpr const char16_t* TypeNames[NDataTypeCount] = {u"dtString",   u"dtDateTime", u"dtLong",
                                                       u"dtCurrency", u"dtBCD",      u"dtBinary"};

// Being noreturn, it lets the conversions end after their switch without a return value.
[[noreturn]] void unknownDataType() {
    throw ENError(QString::fromUtf16(SUnknownDataType), -1);
}

// A day count rounded to the nearest whole day, halves to even as the platform's Round.
qint64 roundDays(plat::TDateTime value) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double days = std::nearbyint(value);
    // The negated comparison also catches NaN, which fails every ordering test. The bound lies
    // just below 2^63, so the cast that follows stays in range.
    if (!(std::fabs(days) < 9.2e18))
        throw plat::EInvalidOp(plat::SysConst::SInvalidOp.toString());
    return qint64(days);
}

} // namespace

const plat::TDateTime MIN_DATE = plat::EncodeDate(1900, 1, 1);
const plat::TDateTime MAX_DATE = plat::EncodeDate(4000, 1, 1);
const qint64 MIN_LONG = std::numeric_limits<qint64>::min();
const qint64 MAX_LONG = std::numeric_limits<qint64>::max();
const plat::TBcd MIN_BCD_VALUE = plat::MakeBcdOfNines(plat::MaxBcdDigits, 0, true);
const plat::TBcd MAX_BCD_VALUE = plat::MakeBcdOfNines(plat::MaxBcdDigits, 0, false);
// These texts must stay below the two BCD values, since initialization within a unit follows the
// order of definition.
const QString MIN_BCD = plat::FormatBcd(u"0", MIN_BCD_VALUE);
const QString MAX_BCD = plat::FormatBcd(u"0", MAX_BCD_VALUE);

QString NDataTypeName(TNDataType dataType) {
    if (dataType >= NDataTypeCount)
        unknownDataType();
    return QString::fromUtf16(TypeNames[dataType]);
}

bool NDataTypeFromName(const QString& name, TNDataType& dataType) {
    for (int i = 0; i < NDataTypeCount; ++i) {
        if (name.compare(QString::fromUtf16(TypeNames[i]), Qt::CaseInsensitive) == 0) {
            dataType = TNDataType(i);
            return true;
        }
    }
    // The caller's dataType is left untouched when nothing matches.
    return false;
}

QString ValToStr(const QString& value, TNDataType dataType) {
    switch (dataType) {
    case dtString:
    case dtLong:
    case dtCurrency:
        return value;
    case dtDateTime:
        return value.isEmpty() ? QString() : plat::DateTimeToStr(NStringToDateTime(value));
    case dtBCD:
        return value.isEmpty() ? QString() : plat::BcdToStr(plat::StrToBcd(value));
    case dtBinary:
        break;
    }
    unknownDataType();
}

QString StrToVal(TNDataType dataType, const QString& text) {
    switch (dataType) {
    case dtString:
        return text;
    case dtDateTime:
        // An empty text stays an empty value and never reaches the parser; the number types below
        // do the same.
        return text.isEmpty() ? QString() : DateTimeToNString(plat::StrToDateTime(text));
    case dtLong:
        return text.isEmpty() ? QString() : LongToNString(plat::StrToInt64(text));
    case dtCurrency:
        return text.isEmpty() ? QString() : CurrencyToNString(plat::StrToCurr(text));
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

plat::TDateTime ValToDateTime(const QString& value, TNDataType dataType) {
    switch (dataType) {
    case dtString:
        return plat::StrToDateTime(value);
    case dtDateTime:
        return NStringToDateTime(value);
    case dtLong:
        return plat::TDateTime(plat::StrToInt64(value));
    case dtCurrency:
        // The fraction becomes the time of day, so 2.25 is day 2 at 06:00.
        return plat::StrToCurr(value).ToDouble();
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

plat::Currency ValToCurr(const QString& value, TNDataType dataType) {
    switch (dataType) {
    case dtString:
    case dtLong:
    case dtCurrency:
        // Empty gives a default Currency for these three types; the date case has no such shortcut
        // and passes the text to its parser.
        return value.isEmpty() ? plat::Currency() : plat::StrToCurr(value);
    case dtDateTime:
        return plat::Currency::FromDouble(NStringToDateTime(value));
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

qint64 ValToLong(const QString& value, TNDataType dataType) {
    switch (dataType) {
    case dtString:
    case dtLong:
        return value.isEmpty() ? 0 : plat::StrToInt64(value);
    case dtDateTime:
        // A date is rounded to the nearest day but a currency is truncated: 10.75 gives 11 here
        // and 10 in the case below.
        return roundDays(NStringToDateTime(value));
    case dtCurrency:
        return plat::StrToCurr(value).Trunc();
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

QString DateTimeToVal(TNDataType dataType, plat::TDateTime value) {
    switch (dataType) {
    case dtString:
        return plat::DateTimeToStr(value);
    case dtDateTime:
        return DateTimeToNString(value);
    case dtLong:
        // The time of day is lost, and a time after noon moves the result to the next day.
        return plat::IntToStr(roundDays(value));
    case dtCurrency:
        return plat::CurrToStr(plat::Currency::FromDouble(value));
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

QString CurrToVal(TNDataType dataType, plat::Currency value) {
    switch (dataType) {
    case dtString:
    case dtCurrency:
        return plat::CurrToStr(value);
    case dtDateTime:
        return DateTimeToNString(value.ToDouble());
    case dtLong:
        // Drops the fraction, unlike the rounding in DateTimeToVal.
        return plat::IntToStr(value.Trunc());
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

QString LongToVal(TNDataType dataType, qint64 value) {
    switch (dataType) {
    case dtString:
    case dtLong:
        return plat::IntToStr(value);
    case dtDateTime:
        return DateTimeToNString(plat::TDateTime(value));
    case dtCurrency:
        return plat::CurrToStr(plat::Currency::FromInt64(value));
    case dtBCD:
    case dtBinary:
        break;
    }
    unknownDataType();
}

} // namespace nux

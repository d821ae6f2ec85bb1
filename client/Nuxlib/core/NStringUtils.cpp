/*
 * Converts values to and from their N-string text. Numbers and line breaks pass straight to
 * library routines, while date-times have a fixed layout that is built digit by digit and read
 * back by position, the length of the text choosing the form. VariantToNString settles the empty
 * case and then picks one of these writers by data type. The functions share no mutable state and
 * report unusable input by raising.
 */
#include "core/NStringUtils.h"

#include "core/NError.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"
#include "qo_lib_rt/Strutil.h"

namespace nux {

namespace {

constexpr QStringView SCannotConvertToDateTime = u"Can not convert string to TDateTime: %s";
constexpr int DateLength = 10;
constexpr int TimeLength = 12;
// 10 for the date, 1 for the "T" and 12 for the time.
constexpr int DateTimeLength = 23;
constexpr int LongestDateTimeLength = 29;

// Fills from the right with leading zeros: 7 at width 3 gives "007". Width must not exceed the 8
// places of buffer, and higher digits that do not fit are dropped.
void appendDigits(QString& out, int value, int width) {
    char buffer[8];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buffer[i] = char('0' + value % 10);
    out.append(QLatin1String(buffer, width));
}

// Digits at fixed positions are read as the platform reads them, so a non-digit raises
// its conversion error and a value out of range its encoding error.
int field(const QString& text, int position, int length) { return plat::StrToInt(text.mid(position, length)); }

plat::TDateTime readDate(const QString& text) {
    // Only the digit positions are read; the characters between them are not looked at.
    return plat::EncodeDate(field(text, 0, 4), field(text, 5, 2), field(text, 8, 2));
}

} // namespace

QString LongToNString(qint64 value) { return plat::IntToStr(value); }

qint64 NStringToLong(const QString& text) { return plat::StrToInt64(text); }

QString CurrencyToNString(plat::Currency value) { return plat::CurrToStr(value); }

plat::Currency NStringToCurrency(const QString& text) { return plat::StrToCurr(text); }

QString BCDToNString(const plat::TBcd& value) { return plat::BcdToStr(value); }

plat::TBcd NStringToBCD(const QString& text) { return plat::StrToBcd(text); }

QString StringToNString(const QString& text) { return qo::CRLF2LF(text); }

QString NStringToString(const QString& text) { return qo::LF2CRLF(text); }

QString DateTimeToNString(plat::TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    plat::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    // This is the day on which TDateTime is 0, so a value of 0.5 has no date and gives
    // "12:00:00.000".
    const bool zeroDate = year == 1899 && month == 12 && day == 30;
    const bool midnight = hour == 0 && minute == 0 && second == 0 && msec == 0;
    QString result;
    result.reserve(DateTimeLength);
    if (!zeroDate) {
        appendDigits(result, year, 4);
        result += QLatin1Char('-');
        appendDigits(result, month, 2);
        result += QLatin1Char('-');
        appendDigits(result, day, 2);
        // Stopping before the "T" keeps a plain date at the 10 characters by which
        // NStringToDateTime knows it.
        if (midnight)
            return result;
        result += QLatin1Char('T');
    } else if (midnight) {
        return result;
    }
    appendDigits(result, hour, 2);
    result += QLatin1Char(':');
    appendDigits(result, minute, 2);
    result += QLatin1Char(':');
    appendDigits(result, second, 2);
    result += QLatin1Char('.');
    appendDigits(result, msec, 3);
    return result;
}

plat::TDateTime NStringToDateTime(const QString& text) {
    const qsizetype length = text.size();
    if (length == 0)
        return 0;
    if (length == DateLength)
        return readDate(text);
    if (length == TimeLength)
        return plat::EncodeTime(field(text, 0, 2), field(text, 3, 2), field(text, 6, 2), field(text, 9, 3));
    // Lengths 21 to 23 carry one to three fraction digits. A text of 19, which has no fraction,
    // matches no form and ends in the exception below.
    if (length >= 21 && length <= LongestDateTimeLength) {
        // Longer forms carry more fraction digits or a zone suffix, which are ignored. The
        // fraction is a whole number of milliseconds: ".5" is 5 ms, as the server writes it.
        const QString s = text.left(DateTimeLength);
        // The fraction starts at position 20: a text of 22 characters ending in ".25" gives 25 ms.
        return plat::EncodeDateTime(field(s, 0, 4), field(s, 5, 2), field(s, 8, 2), field(s, 11, 2),
                                    field(s, 14, 2), field(s, 17, 2), plat::StrToInt(s.mid(20)));
    }
    throw plat::Exception(SCannotConvertToDateTime, {text});
}

QString VariantToNString(const plat::Variant& value, TNDataType dataType) {
    // Tested before the type, so Null never reaches a typed conversion and an empty value of an
    // unsupported type gives the empty text instead of raising.
    if (plat::VarToStr(value).isEmpty())
        return QString();
    switch (dataType) {
    case dtString:
        return StringToNString(plat::VarToStr(value));
    case dtDateTime:
        return DateTimeToNString(value.AsDateTime());
    case dtLong:
        return LongToNString(value.AsInt64());
    case dtCurrency:
        return CurrencyToNString(value.AsCurrency());
    // These two have no text form here and share the exception with values outside the
    // enumeration.
    case dtBCD:
    case dtBinary:
        break;
    }
    throw ENError(QString::fromUtf16(SUnknownDataType), -1);
}

} // namespace nux

/*
 * Derives from a database field's type, formats, size and precision the two numbers that limit
 * typing in a numeric editor: decimals and total digits. Both functions go through the field types
 * by dynamic_cast, which gives null for a null field, so that every test fails and the closing
 * default is returned. The digit count calls the accuracy function for a BCD field without a
 * precision.
 */
#include "qo_lib_rt/Rvdbnumedit.h"

#include "platform/DBFields.h"
#include "platform/FormatSettings.h"

#include <algorithm>

namespace qo {

namespace {

// The digit places after the point in the first section of a FormatFloat pattern; -1 when
// the pattern has no digit placeholder at all (it says nothing about decimals).
int formatDecimals(const QString& format) {
    bool anyDigit = false;
    bool afterPoint = false;
    int decimals = 0;
    QChar quote;
    for (const QChar c : format) {
        // Quoted text is literal, so digits and points inside it do not count: #,##0.00 "0.5"
        // still gives 2.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // The zeros of an exponent are not decimals, so 0.00E+00 stops here with 2; a
            // semicolon ends the first section.
            quote = c;
        } else if (c == QLatin1Char(';') || c == QLatin1Char('E') || c == QLatin1Char('e')) {
            break;
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            anyDigit = true;
            if (afterPoint)
                ++decimals;
        }
    }
    return anyDigit ? decimals : -1;
}

int formattedDecimals(const plat::TNumericField& field) {
    // An edit format without any digit placeholder gives -1; the display format is not tried in
    // its place.
    const QString format = field.EditFormat().isEmpty() ? field.DisplayFormat() : field.EditFormat();
    return format.isEmpty() ? -1 : formatDecimals(format);
}

} // namespace

int GetNumericFieldAccuracy(const plat::TField* AField) {
    if (dynamic_cast<const plat::TIntegerField*>(AField) || dynamic_cast<const plat::TLargeintField*>(AField))
        return 0;
    const auto* numeric = dynamic_cast<const plat::TNumericField*>(AField);
    if (!numeric)
        return -1;
    const int currencyDecimals = plat::FormatSettings().CurrencyDecimals;
    const int formatted = formattedDecimals(*numeric);
    if (const auto* bcd = dynamic_cast<const plat::TBCDField*>(AField)) {
        // A Size of 0 counts as 4. With Size 2 and the format 0.000 the result is min(3, 2) = 2.
        const int scale = bcd->Size() > 0 ? std::min(bcd->Size(), 4) : 4;
        if (formatted >= 0)
            return std::min(formatted, scale);
        return bcd->IsCurrency() ? std::min(currencyDecimals, scale) : scale;
    }
    if (const auto* fmtBcd = dynamic_cast<const plat::TFMTBCDField*>(AField)) {
        if (formatted >= 0)
            return std::min(formatted, plat::MaxBcdPlaces);
        if (fmtBcd->IsCurrency())
            return currencyDecimals;
        return fmtBcd->Size() > 0 ? fmtBcd->Size() : -1;
    }
    if (const auto* real = dynamic_cast<const plat::TFloatField*>(AField)) {
        if (formatted >= 0)
            return formatted;
        return real->IsCurrency() ? currencyDecimals : -1;
    }
    return formatted;
}

int GetNumericFieldDigitsCount(const plat::TField* AField) {
    // Testing the narrow types first keeps their 5 even where they derive from TIntegerField,
    // whose test would give 10.
    if (dynamic_cast<const plat::TSmallintField*>(AField) || dynamic_cast<const plat::TWordField*>(AField))
        return 5;
    if (dynamic_cast<const plat::TIntegerField*>(AField))
        return 10;
    if (dynamic_cast<const plat::TLargeintField*>(AField))
        return 19;
    // Without a precision, a non-currency field of Size 2 and no format gives 15 + 2 = 17.
    if (const auto* bcd = dynamic_cast<const plat::TBCDField*>(AField))
        return bcd->Precision() > 0 ? bcd->Precision() : 15 + std::max(GetNumericFieldAccuracy(AField), 0);
    if (const auto* fmtBcd = dynamic_cast<const plat::TFMTBCDField*>(AField))
        return std::max(fmtBcd->Precision(), 0);
    if (const auto* real = dynamic_cast<const plat::TFloatField*>(AField))
        return real->Precision();
    return 0;
}

} // namespace qo

#pragma once

// The N-string: the one text form in which every value crosses a boundary of the system
// (rows, parameters, header values, store streams, the fetch protocol). The empty text
// means "no value" for every type.

#include "core/NDataTypes.h"

#include "platform/Bcd.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>

namespace plat {
class Variant;
}

namespace nux {

QString LongToNString(qint64 value);
// The empty text is not a number here: it raises the platform's conversion error.
qint64 NStringToLong(const QString& text);
QString CurrencyToNString(plat::Currency value);
plat::Currency NStringToCurrency(const QString& text);
QString BCDToNString(const plat::TBcd& value);
plat::TBcd NStringToBCD(const QString& text);
// Line breaks travel as a single LF.
QString StringToNString(const QString& text);
QString NStringToString(const QString& text);

// "YYYY-MM-DD", "HH:MM:SS.ZZZ" or both joined by "T"; a date at midnight is the date alone,
// a time on day zero the time alone, the zero date-time the empty text.
QString DateTimeToNString(plat::TDateTime value);
// Read by the length of the text: 0, 10, 12, 21 to 23, and 24 to 29 (cut to 23).
plat::TDateTime NStringToDateTime(const QString& text);

// The empty text for a variant whose text is empty (Null, Unassigned, ''), for every type;
// otherwise the N-string of the value as the given type.
QString VariantToNString(const plat::Variant& value, TNDataType dataType);

} // namespace nux

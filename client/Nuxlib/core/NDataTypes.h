#pragma once

// The six value types of the data engine and the conversions between a typed N-string, a
// display text and the platform's values.

#include "platform/Bcd.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>

namespace nux {

// Ordinals are fixed: form resources keep a type by its name, provider metadata by its ordinal.
enum TNDataType : quint8 {
    dtString = 0,
    dtDateTime = 1,
    dtLong = 2,
    dtCurrency = 3,
    dtBCD = 4,
    dtBinary = 5
};

inline constexpr int NDataTypeCount = 6;
// "dtString" ... "dtBinary".
QString NDataTypeName(TNDataType dataType);
// The type of a name (letter case ignored); false when there is none.
bool NDataTypeFromName(const QString& name, TNDataType& dataType);

inline constexpr const char16_t* SUnknownDataType = u"Unknown Data type";

// Value limits published for the host and the form modules.
extern const plat::TDateTime MIN_DATE;
extern const plat::TDateTime MAX_DATE;
extern const qint64 MIN_LONG;
extern const qint64 MAX_LONG;
extern const plat::TBcd MIN_BCD_VALUE;
extern const plat::TBcd MAX_BCD_VALUE;
extern const QString MIN_BCD;
extern const QString MAX_BCD;

// Value is an N-string of the given type; a display text is what a user sees and types.
// A type an operation does not handle raises ENError "Unknown Data type" with code -1.
QString ValToStr(const QString& value, TNDataType dataType);
// Number texts come back in their canonical N-string form, never as typed.
QString StrToVal(TNDataType dataType, const QString& text);
plat::TDateTime ValToDateTime(const QString& value, TNDataType dataType);
plat::Currency ValToCurr(const QString& value, TNDataType dataType);
qint64 ValToLong(const QString& value, TNDataType dataType);
QString DateTimeToVal(TNDataType dataType, plat::TDateTime value);
QString CurrToVal(TNDataType dataType, plat::Currency value);
QString LongToVal(TNDataType dataType, qint64 value);

} // namespace nux

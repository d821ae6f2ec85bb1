#pragma once

// The limits a numeric editor puts on what is typed into a field (see NumEditKeyPress2): how
// many digits may follow the decimal separator and how many digits the number may have.

namespace plat {
class TField;
}

namespace qo {

// The decimals the field's edit text shows, limited by what its type stores: the digit
// places after the point in the first section of its edit format (else its display format);
// without a format, CurrencyDecimals for a currency field, else the type's own scale (a BCD
// amount 4 or its Size when that is smaller, an FMTBcd its Size). 0 for integer fields; -1
// (no limit) for floating-point fields without a format, for non-numeric fields and for null.
int GetNumericFieldAccuracy(const plat::TField* AField);

// The digits the field's number may have in all: 5 for 16-bit, 10 for 32-bit and 19 for
// 64-bit integers; a BCD amount its Precision, else the currency type's 15 integer digits
// plus the accuracy; an FMTBcd its Precision; a floating-point field its Precision (15).
// 0 (no limit) for an FMTBcd without precision, for non-numeric fields and for null.
int GetNumericFieldDigitsCount(const plat::TField* AField);

} // namespace qo

#pragma once

// Typed readers of element attributes, the text forms of values in requests and answers, and
// element copies. Attribute values are texts; a missing attribute reads as the empty text.

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

namespace plat {
class TDataSet;
}

namespace nux {

QString GetStrAttr(const qo::TXmlElement& AElement, const QString& AName);
// The default only when the attribute is missing: present but empty gives the empty text.
QString GetStrAttrDef(const qo::TXmlElement& AElement, const QString& AName, const QString& ADefault);
// The text read by StrToInt64; 0 (GetIntAttrDef: the default) when missing or not a number.
qint64 GetIntAttr(const qo::TXmlElement& AElement, const QString& AName);
qint64 GetIntAttrDef(const qo::TXmlElement& AElement, const QString& AName, qint64 ADefault);
// The text read with the process's decimal separator; 0 when missing or not a number.
plat::Currency GetCurAttr(const qo::TXmlElement& AElement, const QString& AName);
// False for the empty text; otherwise the Variant conversion to Boolean ("true"/"false" in
// any letter case, or a number, non-zero being true). Other texts raise EVariantTypeCastError.
bool GetBoolAttr(const qo::TXmlElement& AElement, const QString& AName);
// True exactly when the text is the integer 1 ("1", "01").
bool GetBool01Attr(const qo::TXmlElement& AElement, const QString& AName);
// 0 for the empty text, else the N-string date-time (raising for a text that is none).
plat::TDateTime GetDateAttr(const qo::TXmlElement& AElement, const QString& AName);
// The text as a String value, Null when it is empty or the attribute is missing.
plat::Variant GetAttrValue(const qo::TXmlElement& AElement, const QString& AName);

// "1" or "0".
QString BoolTo01Str(bool AValue);
// The N-string date-time forms.
plat::TDateTime XMLToDateTime(const QString& AText);
QString DateTimeToXML(plat::TDateTime AValue);
// AResult is AValue, except that a 64-bit integer becomes its decimal text, so that it can
// cross interfaces that carry no 64-bit integers.
void correctVarInt64(const plat::Variant& AValue, plat::Variant& AResult);

// A new element of AElement's document, not inserted anywhere, named ANewName (AElement's tag
// name when ANewName is empty), with every attribute of AElement in order and a deep copy of
// every child node in order.
qo::TXmlElement cloneElement(const qo::TXmlElement& AElement, const QString& ANewName);

// AFieldNames split as the platform's delimited text at ';' (blanks also separate, double
// quotes group). One name gives that attribute's value, Null when it is missing; otherwise an
// array indexed from 0 with one element per name in order, each the attribute's value or
// Null. No names give an empty array. A present but empty attribute gives the empty text.
plat::Variant GetFieldValuesFromXML(const QString& AFieldNames, const qo::TXmlElement& AElement);

// The names of the data set's fields in field order, joined by ";"; empty without fields.
QString GetFieldNames(const plat::TDataSet& ADataSet);
// Tidies the text fields of the record being edited (edit or insert state): memo fields, and
// wide-string fields except those named exactly DESCRIPTION, DESCRIPTION_LINES,
// PI_BUDGET_CODE and BUDGET_CODE, lose leading and trailing blanks and control characters; a
// value left empty becomes null; a value that does not change is not written.
void TrimStrFields(plat::TDataSet& ADataSet);

// A process-wide counter for temporary ids: 0 at load, decreased by one and returned on each
// call (-1, -2, -3, ...). Safe from any thread: two calls never return the same value.
int Gen_ID();

} // namespace nux

#pragma once

// Short-hands for building stores and data sets in code: field and header definitions of a
// store, and typed persistent fields of a data set with their display settings and handlers.
// A helper reuses an item of the same name and reconfigures it, so calling it twice makes no
// second item; header definitions are the exception and are always added.

#include "data/NDataStore.h"
#include "platform/DB.h"

namespace nux {

inline constexpr QStringView SInvalidCast = u"Invalid class typecast";

// Displays ",0.00;-,0.00; ": thousands, two decimals, zero as a blank.
inline constexpr QStringView SCurrencyDisplayFormat = u",0.00;-,0.00; ";
inline constexpr QStringView SCurrencyEditFormat = u"#.##";
// Six decimals, the negative section without thousands, zero as a blank.
inline constexpr QStringView SBCDDisplayFormat = u",0.000000;-0.000000; ";

// The store's field definition of that name, or a new one: data type, LocalOnly, utilized,
// length 0.
TNField* AddFieldDef(TNDataStore* DataStore, const QString& FieldName, TNDataType DataType, bool LocalOnly);
TNField* AddCurrencyFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly);
TNField* AddBCDFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly);
TNField* AddLargeintFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly);
// Always a new header item, not utilized.
TNHeadValue* AddHeaderDef(TNDataStore* DataStore, const QString& Name, TNDataType DataType, int Length);
// The header value "SUM_" + field name that carries a column's total.
TNHeadValue* AddCurrencyHeaderDef(TNDataStore* DataStore, const QString& FieldName);

// Persistent fields. A field of the name that exists must be of the routine's class (else
// EInvalidCast "Invalid class typecast") and is reconfigured in its place; otherwise the data
// set gets a new one. The three handlers replace the field's own, empty ones clearing them.
plat::TBCDField* AddCurrencyField(plat::TDataSet* DataSet, const QString& FieldName,
                                  const QString& DisplayLabel, plat::TFieldNotifyEvent OnChange = {},
                                  plat::TFieldGetTextEvent OnGetText = {},
                                  plat::TFieldSetTextEvent OnSetText = {});
plat::TFMTBCDField* AddBCDField(plat::TDataSet* DataSet, const QString& FieldName,
                                const QString& DisplayLabel, plat::TFieldNotifyEvent OnChange = {},
                                plat::TFieldGetTextEvent OnGetText = {},
                                plat::TFieldSetTextEvent OnSetText = {});
plat::TLargeintField* AddLargeintField(plat::TDataSet* DataSet, const QString& FieldName,
                                       const QString& DisplayLabel, plat::TFieldNotifyEvent OnChange = {},
                                       plat::TFieldGetTextEvent OnGetText = {},
                                       plat::TFieldSetTextEvent OnSetText = {});
plat::TWideStringField* AddStringField(plat::TDataSet* DataSet, const QString& FieldName,
                                       const QString& DisplayLabel, int Size,
                                       plat::TFieldNotifyEvent OnChange = {},
                                       plat::TFieldGetTextEvent OnGetText = {},
                                       plat::TFieldSetTextEvent OnSetText = {});
// A calculated wide-string field.
plat::TWideStringField* AddCalculableField(plat::TDataSet* DataSet, const QString& FieldName,
                                           const QString& DisplayLabel, int Size,
                                           plat::TFieldNotifyEvent OnChange = {},
                                           plat::TFieldGetTextEvent OnGetText = {},
                                           plat::TFieldSetTextEvent OnSetText = {});

} // namespace nux

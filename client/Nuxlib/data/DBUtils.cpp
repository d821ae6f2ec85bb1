/*
 * Builds store definitions and data set fields by find-or-create, then applies a fixed set of
 * settings. The store helpers for currency, BCD and large integers differ only in the data type
 * they hand to AddFieldDef. The data set helpers all pass through the addField template, each
 * supplying its field class and a callback with that class's settings. Header definitions skip the
 * lookup.
 */
#include "data/DBUtils.h"

#include <memory>

namespace nux {

using plat::TDataSet;
using plat::TField;

namespace {

constexpr int BCDFieldSize = 32;
constexpr int BCDFieldPrecision = 16;

// The data set's field of the name, which must be a T, or a new T it owns; the field's own
// settings are then made by configure, before the handlers.
template <class T, class Configure>
T* addField(TDataSet* DataSet, const QString& FieldName, const QString& DisplayLabel,
            plat::TFieldNotifyEvent OnChange, plat::TFieldGetTextEvent OnGetText,
            plat::TFieldSetTextEvent OnSetText, Configure&& configure) {
    // The raw pointer serves both cases; the smart pointer is filled only for a new field, so that
    // field is freed if a setting throws before the data set takes it over.
    T* field = nullptr;
    std::unique_ptr<T> created;
    if (TField* existing = DataSet->FindField(FieldName)) {
        // The class is checked before anything is changed, so a field of another class is left as
        // it was. The static_cast below has no check of its own and depends on this one.
        if (!existing->InheritsFrom(T::StaticClass()))
            throw plat::EInvalidCast(SInvalidCast.toString());
        field = static_cast<T*>(existing);
    } else {
        created = std::make_unique<T>();
        field = created.get();
    }
    field->SetFieldName(FieldName);
    // On a reused field the earlier handlers are still attached while these settings are applied;
    // the new ones replace them at the end.
    configure(*field);
    field->SetDisplayLabel(DisplayLabel);
    // A new field joins the data set only once its name, settings and label are in place. The move
    // empties the smart pointer, so the lines after it must go through the raw one.
    if (created)
        DataSet->AddField(std::move(created));
    field->OnChange = std::move(OnChange);
    field->OnGetText = std::move(OnGetText);
    field->OnSetText = std::move(OnSetText);
    return field;
}

} // namespace

// A reused definition has its data type, flags and length overwritten, so a length set on it
// earlier goes back to 0. A caller that needs a length must set it after this call.
TNField* AddFieldDef(TNDataStore* DataStore, const QString& FieldName, TNDataType DataType, bool LocalOnly) {
    TNField* field = nullptr;
    // FieldByName hands the definition it finds back through its second argument; Add runs only
    // when it reports none.
    if (!DataStore->Fields().FieldByName(FieldName, field))
        field = DataStore->Fields().Add();
    field->SetName(FieldName);
    field->SetDataType(DataType);
    field->SetLocalOnly(LocalOnly);
    field->SetUtilized(true);
    field->SetLength(0);
    return field;
}

TNField* AddCurrencyFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly) {
    return AddFieldDef(DataStore, FieldName, dtCurrency, LocalOnly);
}

TNField* AddBCDFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly) {
    return AddFieldDef(DataStore, FieldName, dtBCD, LocalOnly);
}

// Large integers are dtLong on the store side, whereas AddLargeintField makes a TLargeintField on
// the data set side.
TNField* AddLargeintFieldDef(TNDataStore* DataStore, const QString& FieldName, bool LocalOnly) {
    return AddFieldDef(DataStore, FieldName, dtLong, LocalOnly);
}

// Unlike AddFieldDef it takes the length from the caller and leaves the item marked not utilized.
TNHeadValue* AddHeaderDef(TNDataStore* DataStore, const QString& Name, TNDataType DataType, int Length) {
    TNHeadValue* item = DataStore->Header().AddHeadValue(Name, DataType, Length);
    item->SetUtilized(false);
    return item;
}

// For the field Amount the header item is named SUM_Amount, so code that looks up the total must
// build the name with the same prefix.
TNHeadValue* AddCurrencyHeaderDef(TNDataStore* DataStore, const QString& FieldName) {
    return AddHeaderDef(DataStore, QStringLiteral("SUM_") + FieldName, dtCurrency, 0);
}

// Sets both a display and an edit format, so the text being edited follows "#.##" while the shown
// text has thousands and two decimals.
plat::TBCDField* AddCurrencyField(TDataSet* DataSet, const QString& FieldName, const QString& DisplayLabel,
                                  plat::TFieldNotifyEvent OnChange, plat::TFieldGetTextEvent OnGetText,
                                  plat::TFieldSetTextEvent OnSetText) {
    return addField<plat::TBCDField>(DataSet, FieldName, DisplayLabel, std::move(OnChange),
                                     std::move(OnGetText), std::move(OnSetText), [](plat::TBCDField& field) {
                                         field.SetDisplayFormat(SCurrencyDisplayFormat.toString());
                                         field.SetEditFormat(SCurrencyEditFormat.toString());
                                         field.SetSize(0);
                                     });
}

// No edit format is set here, so a reused field keeps the one it had.
plat::TFMTBCDField* AddBCDField(TDataSet* DataSet, const QString& FieldName, const QString& DisplayLabel,
                                plat::TFieldNotifyEvent OnChange, plat::TFieldGetTextEvent OnGetText,
                                plat::TFieldSetTextEvent OnSetText) {
    return addField<plat::TFMTBCDField>(DataSet, FieldName, DisplayLabel, std::move(OnChange),
                                        std::move(OnGetText), std::move(OnSetText),
                                        [](plat::TFMTBCDField& field) {
                                            field.SetDisplayFormat(SBCDDisplayFormat.toString());
                                            field.SetSize(BCDFieldSize);
                                            field.SetPrecision(BCDFieldPrecision);
                                        });
}

plat::TLargeintField* AddLargeintField(TDataSet* DataSet, const QString& FieldName,
                                       const QString& DisplayLabel, plat::TFieldNotifyEvent OnChange,
                                       plat::TFieldGetTextEvent OnGetText,
                                       plat::TFieldSetTextEvent OnSetText) {
    return addField<plat::TLargeintField>(DataSet, FieldName, DisplayLabel, std::move(OnChange),
                                          std::move(OnGetText), std::move(OnSetText),
                                          [](plat::TLargeintField& field) { field.SetSize(0); });
}

// Size is captured by value in the callback, which runs inside addField before this call returns.
// The field kind is not touched, so reusing a field made by AddCalculableField does not reset it
// here.
plat::TWideStringField* AddStringField(TDataSet* DataSet, const QString& FieldName,
                                       const QString& DisplayLabel, int Size,
                                       plat::TFieldNotifyEvent OnChange, plat::TFieldGetTextEvent OnGetText,
                                       plat::TFieldSetTextEvent OnSetText) {
    return addField<plat::TWideStringField>(DataSet, FieldName, DisplayLabel, std::move(OnChange),
                                            std::move(OnGetText), std::move(OnSetText),
                                            [Size](plat::TWideStringField& field) { field.SetSize(Size); });
}

// Differs from AddStringField only in marking the field calculated. An existing wide-string field
// of that name is turned into a calculated one.
plat::TWideStringField* AddCalculableField(TDataSet* DataSet, const QString& FieldName,
                                           const QString& DisplayLabel, int Size,
                                           plat::TFieldNotifyEvent OnChange,
                                           plat::TFieldGetTextEvent OnGetText,
                                           plat::TFieldSetTextEvent OnSetText) {
    return addField<plat::TWideStringField>(DataSet, FieldName, DisplayLabel, std::move(OnChange),
                                            std::move(OnGetText), std::move(OnSetText),
                                            [Size](plat::TWideStringField& field) {
                                                // The kind is set before addField adds a new field,
                                                // so the data set receives it already marked as
                                                // calculated.
                                                field.SetFieldKind(plat::fkCalculated);
                                                field.SetSize(Size);
                                            });
}

} // namespace nux

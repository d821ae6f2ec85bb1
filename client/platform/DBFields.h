#pragma once

// The platform's field objects and field definitions.
//
// A field reads and writes its value through its data set (GetFieldData / SetFieldData) in the
// buffer form of its type; it holds no value itself. Buffer forms (the native form unless
// noted; the fields marked "non-native" ask for the second form, NativeFormat False):
//
//   TStringField        Size + 1 bytes: ANSI code page text, zero-terminated
//   TWideStringField    (Size + 1) * 2 bytes: UTF-16, zero-terminated (non-native, same form)
//   TSmallintField      2 bytes signed;  TWordField 2 bytes unsigned
//   TIntegerField       4 bytes signed (also TAutoIncField);  TLargeintField 8 bytes signed
//   TBooleanField       2 bytes: 0 False, anything else True (-1 written)
//   TFloatField         8-byte double (also TCurrencyField)
//   TBCDField           native a 34-byte TBcd; non-native an 8-byte Currency
//   TFMTBCDField        a 34-byte TBcd (non-native, same form)
//   TDateTimeField      native 8-byte double of milliseconds since 0001-01-01 (the platform's
//                       time stamp); non-native an 8-byte TDateTime
//   TDateField          native 4 bytes: days since 0001-01-01 plus one; non-native TDateTime
//   TTimeField          native 4 bytes: milliseconds since midnight; non-native TDateTime
//   TBytesField         Size bytes;  TVarBytesField a 2-byte length and Size bytes
//   blob and memo       no buffer: the value travels through the data set's blob stream
//
// Value conversions follow the platform: a null value reads as 0, False, "" or date 0; text is
// read with the process format settings; failures raise the platform's errors ("Cannot access
// field '%s' as type %s", "'%s' is not a valid integer value for field '%s'", ...).

#include "platform/Bcd.h"
#include "platform/Component.h"
#include "platform/Currency.h"
#include "platform/DBTypes.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace plat {

class TDataSet;
class TEncoding;
class TField;
class TFields;
class TStream;

// A field class as a value: its name, its ancestor and how to make one, so that code can pick
// the class of a field type (DefaultFieldClass) and compare classes as the platform does.
struct TFieldClassInfo {
    const char* Name;
    const TFieldClassInfo* Parent;
    std::unique_ptr<TField> (*Create)();
};
using TFieldClass = const TFieldClassInfo*;

// The class the platform creates for a field of the type; null for types it has none for.
TFieldClass DefaultFieldClass(TFieldType type);

using TFieldNotifyEvent = std::function<void(TField& sender)>;
using TFieldGetTextEvent = std::function<void(TField& sender, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField& sender, const QString& text)>;

// The values of a lookup field's lookup data set, read once when the field keeps a cache.
class TLookupList {
public:
    void Add(const Variant& key, const Variant& value);
    void Clear();
    int Count() const { return int(FItems.size()); }
    // The value stored for key (keys of several fields are arrays, compared element by
    // element); Null when none or when key is Null.
    Variant ValueOfKey(const Variant& key) const;

private:
    std::vector<std::pair<Variant, Variant>> FItems;
};

class TField : public TComponent {
public:
    explicit TField(TComponent* owner = nullptr);
    ~TField() override;

    static TFieldClass StaticClass();
    virtual TFieldClass FieldClass() const { return StaticClass(); }
    QString ClassName() const override;
    // True when the field's class is cls or derives from it.
    bool InheritsFrom(TFieldClass cls) const;

    // --- place in the data set -------------------------------------------------------------
    TDataSet* DataSet() const { return FDataSet; }
    // Attaches the field to a closed data set (or detaches it with null) without giving it
    // away; a field owned by the data set comes through TDataSet::AddField instead.
    void SetDataSet(TDataSet* dataSet);
    // Position among the data set's fields.
    int Index() const;
    void SetIndex(int index);
    // The field definition's number for data fields (1-based), -1 for calculated and lookup
    // fields, 0 while the data set is closed.
    int FieldNo() const { return FFieldNo; }
    // The start of the field's slot in the calculated area of a record buffer (calculated and
    // lookup fields; each slot is one null byte followed by DataSize bytes).
    int Offset() const { return FOffset; }

    // --- definition ------------------------------------------------------------------------
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    // DisplayLabel when set, else FieldName.
    QString DisplayName() const;
    QString DisplayLabel() const { return DisplayName(); }
    void SetDisplayLabel(const QString& label);
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
    bool Lookup() const { return FFieldKind == fkLookup; }
    void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int size);
    // Bytes of the field's buffer form (0 for blobs).
    virtual int DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : GetDefaultWidth(); }
    void SetDisplayWidth(int width);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    // Not read-only, data or lookup kind, and the data set can modify.
    bool CanModify() const;

    // --- lookup ----------------------------------------------------------------------------
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& names);
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    // Setting the data set itself raises "Circular datalinks are not allowed".
    void SetLookupDataSet(TDataSet* dataSet);
    const QString& LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const QString& names);
    const QString& LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const QString& name);
    bool LookupCache() const { return FLookupCache; }
    void SetLookupCache(bool value);
    TLookupList& LookupList() { return FLookupList; }
    // Reads the lookup data set into the lookup list (its position and activity restored).
    void RefreshLookupList();
    // The platform's lookup: from the cache, or the lookup data set's Lookup of the current
    // key values; the result becomes the field's value.
    void CalcLookupValue();

    // --- values ----------------------------------------------------------------------------
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    virtual Variant AsVariant() const;
    // Null and Unassigned clear the field.
    void SetAsVariant(const Variant& value);
    virtual QString AsString() const;
    virtual void SetAsString(const QString& value);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int value);
    virtual qint64 AsLargeInt() const;
    virtual void SetAsLargeInt(qint64 value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    // By default through AsFloat, as the platform does.
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    virtual TBcd AsBCD() const;
    virtual void SetAsBCD(const TBcd& value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray& value);

    // The text for editing (OnGetText with displayText False, else GetText(False)).
    QString Text() const;
    // OnSetText when assigned, else SetAsString.
    void SetText(const QString& text);
    // The text for display: the display format applies.
    QString DisplayText() const;
    virtual bool IsNull() const;
    virtual void Clear();
    // The value before the current edit (the data set's old-value state); Null for
    // calculated and lookup fields.
    Variant OldValue() const;
    // Asks the controls to focus this field's editor.
    void FocusControl();

    // Runs OnValidate with buffer as the value being written; reads of the field inside the
    // handler see that value.
    void Validate(TConstValueBuffer buffer);
    // The data set's GetFieldData for this field; False for null. Inside OnValidate, the value
    // being written.
    bool GetData(TValueBuffer buffer, bool nativeFormat = true) const;
    void SetData(TConstValueBuffer buffer, bool nativeFormat = true);

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    virtual QString GetText(bool displayText) const;
    // SetAsVariant of a value that is neither Null nor Unassigned.
    virtual void SetVarValue(const Variant& value);
    virtual int GetDefaultWidth() const { return 10; }
    virtual void CheckTypeSize(int size) const;
    void SetDataType(TFieldType type) { FDataType = type; }
    [[noreturn]] void AccessError(QStringView typeName) const;
    [[noreturn]] void RangeError(double value, double minimum, double maximum) const;
    // Tells the controls of a change of a display property.
    void PropertyChanged(bool layoutAffected);
    // Assigns a display property; the controls hear of it only when it changes.
    template <typename T> void changeProperty(T& property, const T& value, bool layoutAffected) {
        if (value != property) {
            property = value;
            PropertyChanged(layoutAffected);
        }
    }
    virtual void Bind(bool binding);
    // Drops what the field buffers for the record being edited (blob changes).
    virtual void FreeBuffers() {}
    // The value in the field's buffer form, for fields whose form is a fixed-size value.
    template <typename T> bool getValue(T& value, bool nativeFormat = true) const;
    template <typename T> void setValue(const T& value, bool nativeFormat = true);

    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TFieldDef;
    friend class TFields;
    void checkInactive() const;
    void validateLookupInfo(bool all);

    TDataSet* FDataSet = nullptr;
    QString FFieldName;
    QString FDisplayLabel;
    TFieldKind FFieldKind = fkData;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FFieldNo = 0;
    int FOffset = 0;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    int FDisplayWidth = 0;
    TAlignment FAlignment = taLeftJustify;
    QString FKeyFields;
    TDataSet* FLookupDataSet = nullptr;
    QString FLookupKeyFields;
    QString FLookupResultField;
    bool FLookupCache = false;
    TLookupList FLookupList;
    mutable bool FValidating = false;
    mutable TConstValueBuffer FValueBuffer;
    mutable bool FValueBufferSet = false;
};

// Declares what every field class carries: its class value and its creation.
#define PLAT_FIELD_CLASS(Name, Base)                                                                         \
public:                                                                                                      \
    static ::plat::TFieldClass StaticClass() {                                                               \
        static const ::plat::TFieldClassInfo info{                                                           \
            #Name, Base::StaticClass(),                                                                      \
            []() -> std::unique_ptr<::plat::TField> { return std::make_unique<Name>(); }};                   \
        return &info;                                                                                        \
    }                                                                                                        \
    ::plat::TFieldClass FieldClass() const override {                                                        \
        return StaticClass();                                                                                \
    }                                                                                                        \
                                                                                                             \
private:

// Text in the process ANSI code page.
class TStringField : public TField {
    PLAT_FIELD_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent* owner = nullptr);
    int DataSize() const override { return Size() + 1; }
    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    TBcd AsBCD() const override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    // True when the text starts with T, t, Y or y; written as "T" or "F".
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;

protected:
    void SetVarValue(const Variant& value) override;
    int GetDefaultWidth() const override { return Size(); }
    void CheckTypeSize(int size) const override;
    // The text from the buffer form (ANSI here, UTF-16 for wide strings).
    virtual bool readText(QString& text) const;
    virtual void writeText(const QString& text);
};

class TWideStringField : public TStringField {
    PLAT_FIELD_CLASS(TWideStringField, TStringField)
public:
    explicit TWideStringField(TComponent* owner = nullptr);
    int DataSize() const override { return (Size() + 1) * 2; }

protected:
    bool readText(QString& text) const override;
    void writeText(const QString& text) override;
};

// Numbers: DisplayFormat and EditFormat in the platform's FormatFloat syntax.
class TNumericField : public TField {
    PLAT_FIELD_CLASS(TNumericField, TField)
public:
    explicit TNumericField(TComponent* owner = nullptr);
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& format);
    const QString& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString& format);

protected:
    // The format for the text: EditFormat for editing when set, else DisplayFormat.
    QString formatFor(bool displayText) const;
    // How a number without a format string reads: a currency number shows ffCurrency and edits
    // ffFixed with the settings' CurrencyDecimals, any other number is ffGeneral.
    struct TPlainFormat {
        TFloatFormat Format;
        int Digits;
    };
    TPlainFormat plainFormat(bool displayText) const;

    // Currency and Precision belong to the float and decimal fields, which make them public.
    bool IsCurrency() const { return FCurrency; }
    void SetCurrency(bool value) { changeProperty(FCurrency, value, false); }
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }

private:
    QString FDisplayFormat;
    QString FEditFormat;
    bool FCurrency = false;
    int FPrecision = 15;
};

// A number field with MinValue and MaxValue: a write outside them raises the field's range error,
// unless both are 0.
template <typename T> class TRangedField : public TNumericField {
public:
    T MinValue() const { return FMinValue; }
    void SetMinValue(T value) { FMinValue = value; }
    T MaxValue() const { return FMaxValue; }
    void SetMaxValue(T value) { FMaxValue = value; }

protected:
    using TNumericField::TNumericField;
    void checkRange(T value) const {
        if ((FMinValue != T() || FMaxValue != T()) && (value < FMinValue || value > FMaxValue))
            RangeError(asDouble(value), asDouble(FMinValue), asDouble(FMaxValue));
    }

private:
    static double asDouble(T value) {
        if constexpr (std::is_same_v<T, Currency>)
            return value.ToDouble();
        else
            return double(value);
    }

    T FMinValue{};
    T FMaxValue{};
};

class TIntegerField : public TRangedField<int> {
    PLAT_FIELD_CLASS(TIntegerField, TNumericField)
public:
    explicit TIntegerField(TComponent* owner = nullptr);
    int DataSize() const override { return 4; }

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override { return AsInteger(); }
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override { return AsInteger(); }
    void SetAsFloat(double value) override;
    TBcd AsBCD() const override;
    void SetAsBCD(const TBcd& value) override;
    bool AsBoolean() const override { return AsInteger() != 0; }
    void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    int GetDefaultWidth() const override { return 11; }
    // Reads and writes the value in the buffer width of the class.
    virtual bool readInteger(qint32& value) const;
    virtual void writeInteger(qint32 value);
};

// An integer field whose buffer form is the narrower Stored, with the range of Stored.
template <typename Stored> class TNarrowIntegerField : public TIntegerField {
public:
    int DataSize() const override { return int(sizeof(Stored)); }

protected:
    TNarrowIntegerField(TComponent* owner, TFieldType dataType);
    bool readInteger(qint32& value) const override;
    void writeInteger(qint32 value) override;
};

class TSmallintField : public TNarrowIntegerField<qint16> {
    PLAT_FIELD_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent* owner = nullptr);

protected:
    int GetDefaultWidth() const override { return 6; }
};

class TWordField : public TNarrowIntegerField<quint16> {
    PLAT_FIELD_CLASS(TWordField, TIntegerField)
public:
    explicit TWordField(TComponent* owner = nullptr);

protected:
    int GetDefaultWidth() const override { return 5; }
};

class TAutoIncField : public TIntegerField {
    PLAT_FIELD_CLASS(TAutoIncField, TIntegerField)
public:
    explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TRangedField<qint64> {
    PLAT_FIELD_CLASS(TLargeintField, TNumericField)
public:
    explicit TLargeintField(TComponent* owner = nullptr);
    int DataSize() const override { return 8; }

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    // A value outside the 32-bit range raises ERangeError rather than losing its high bits.
    int AsInteger() const override;
    void SetAsInteger(int value) override { SetAsLargeInt(value); }
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override { return double(AsLargeInt()); }
    void SetAsFloat(double value) override;
    TBcd AsBCD() const override { return Int64ToBcd(AsLargeInt()); }
    void SetAsBCD(const TBcd& value) override { SetAsLargeInt(BcdToInt64(value)); }
    bool AsBoolean() const override { return AsLargeInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    int GetDefaultWidth() const override { return 15; }
};

class TFloatField : public TRangedField<double> {
    PLAT_FIELD_CLASS(TFloatField, TNumericField)
public:
    explicit TFloatField(TComponent* owner = nullptr);
    int DataSize() const override { return 8; }
    // Without a format, a currency field shows ffCurrency and edits ffFixed with the
    // settings' CurrencyDecimals.
    using TNumericField::IsCurrency;
    using TNumericField::SetCurrency;
    // Significant digits of the general format (2..15, default 15).
    using TNumericField::Precision;
    void SetPrecision(int value);

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    // Rounded to the nearest (halves to even).
    int AsInteger() const override;
    void SetAsInteger(int value) override { SetAsFloat(value); }
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override { SetAsFloat(double(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    TBcd AsBCD() const override { return DoubleToBcd(AsFloat()); }
    void SetAsBCD(const TBcd& value) override { SetAsFloat(BcdToDouble(value)); }

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
};

class TCurrencyField : public TFloatField {
    PLAT_FIELD_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent* owner = nullptr);
};

// A currency amount (4 decimals, the Currency type); Size is the number of decimals (0..4).
class TBCDField : public TRangedField<Currency> {
    PLAT_FIELD_CLASS(TBCDField, TNumericField)
public:
    explicit TBCDField(TComponent* owner = nullptr);
    int DataSize() const override { return int(sizeof(TBcd)); }
    using TNumericField::IsCurrency;
    using TNumericField::Precision;
    using TNumericField::SetCurrency;
    using TNumericField::SetPrecision;

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override { SetAsCurrency(Currency::FromInt64(value)); }
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override { SetAsCurrency(Currency::FromInt64(value)); }
    double AsFloat() const override { return AsCurrency().ToDouble(); }
    void SetAsFloat(double value) override { SetAsCurrency(Currency::FromDouble(value)); }
    Currency AsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    TBcd AsBCD() const override;
    void SetAsBCD(const TBcd& value) override;

    // The text of value as this field shows it (display) or edits it: the platform's rule for
    // a BCD field's text, for any amount.
    QString CurrencyText(Currency value, bool displayText) const;

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    void CheckTypeSize(int size) const override;
};

// An exact decimal of up to 64 digits; Size is the number of decimals, Precision the digits.
// Its Value is a Double (the nearest one), as the Variant has no decimal kind; AsBCD is exact.
class TFMTBCDField : public TNumericField {
    PLAT_FIELD_CLASS(TFMTBCDField, TNumericField)
public:
    explicit TFMTBCDField(TComponent* owner = nullptr);
    int DataSize() const override { return int(sizeof(TBcd)); }
    using TNumericField::IsCurrency;
    using TNumericField::Precision;
    using TNumericField::SetCurrency;
    using TNumericField::SetPrecision;

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override { return BcdToInteger(AsBCD()); }
    void SetAsInteger(int value) override { SetAsBCD(IntegerToBcd(value)); }
    qint64 AsLargeInt() const override { return BcdToInt64(AsBCD()); }
    void SetAsLargeInt(qint64 value) override { SetAsBCD(Int64ToBcd(value)); }
    double AsFloat() const override { return BcdToDouble(AsBCD()); }
    void SetAsFloat(double value) override { SetAsBCD(DoubleToBcd(value)); }
    // A value out of the currency range raises EBcdOverflowException.
    Currency AsCurrency() const override;
    void SetAsCurrency(Currency value) override;
    TBcd AsBCD() const override;
    void SetAsBCD(const TBcd& value) override;

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    void CheckTypeSize(int size) const override;
};

class TBooleanField : public TField {
    PLAT_FIELD_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent* owner = nullptr);
    int DataSize() const override { return 2; }
    // "True;False" by default: the texts for True and for False.
    QString DisplayValues() const { return FDisplayValues; }
    void SetDisplayValues(const QString& values);

    Variant AsVariant() const override;
    QString AsString() const override;
    // The text matches a leading part of the True or False text (letter case ignored); the
    // empty text clears, unless one of the texts is empty.
    void SetAsString(const QString& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    int AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(int value) override { SetAsBoolean(value != 0); }

protected:
    void SetVarValue(const Variant& value) override;
    int GetDefaultWidth() const override;

private:
    QString FDisplayValues;
    QString FTrueText;
    QString FFalseText;
};

class TDateTimeField : public TField {
    PLAT_FIELD_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent* owner = nullptr);
    // A date or a time alone takes 4 bytes, a time stamp 8.
    int DataSize() const override { return isDateOrTime() ? 4 : 8; }
    // FormatDateTime syntax; for display only (editing uses the settings' formats).
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& format);

    Variant AsVariant() const override;
    QString AsString() const override { return GetText(false); }
    void SetAsString(const QString& value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    int GetDefaultWidth() const override { return isDateOrTime() ? 10 : 18; }

private:
    bool isDateOrTime() const { return DataType() == ftDate || DataType() == ftTime; }

    QString FDisplayFormat;
};

class TDateField : public TDateTimeField {
    PLAT_FIELD_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent* owner = nullptr);
};

class TTimeField : public TDateTimeField {
    PLAT_FIELD_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent* owner = nullptr);
};

// Fixed binary data; Value is a byte array (varByte elements).
class TBinaryField : public TField {
    PLAT_FIELD_CLASS(TBinaryField, TField)
public:
    explicit TBinaryField(TComponent* owner = nullptr);
    int DataSize() const override { return Size(); }
    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;

protected:
    void SetVarValue(const Variant& value) override;
    void CheckTypeSize(int size) const override;
};

class TBytesField : public TBinaryField {
    PLAT_FIELD_CLASS(TBytesField, TBinaryField)
public:
    explicit TBytesField(TComponent* owner = nullptr);
};

class TVarBytesField : public TBinaryField {
    PLAT_FIELD_CLASS(TVarBytesField, TBinaryField)
public:
    explicit TVarBytesField(TComponent* owner = nullptr);
    int DataSize() const override { return Size() + 2; }
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;
};

// Data of any length through the data set's blob stream. The display text is "(Blob)", upper
// case when the field holds data; the edit text is the content.
class TBlobField : public TField {
    PLAT_FIELD_CLASS(TBlobField, TField)
public:
    explicit TBlobField(TComponent* owner = nullptr);
    bool IsBlob() const override { return true; }
    // Set by blob streams that wrote the field during the current edit.
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    qint64 BlobSize() const;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    // A modified blob is null when its stream is empty; otherwise the data set's null flag.
    bool IsNull() const override;
    void Clear() override;

    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;

protected:
    void SetVarValue(const Variant& value) override;
    QString GetText(bool displayText) const override;
    void CheckTypeSize(int size) const override;
    void FreeBuffers() override { FModified = false; }
    // Text to bytes and back for AsString (the ANSI code page for binary blobs and memos).
    virtual const TEncoding& textEncoding() const;

private:
    // The data set's blob stream for the field; a field without a data set raises.
    std::unique_ptr<TStream> openBlob(TBlobStreamMode mode) const;
    // As openBlob, and a data set that gives no stream raises the access error.
    std::unique_ptr<TStream> writeBlob();

    bool FModified = false;
};

// Text in a blob; its bytes are in Encoding (the ANSI code page unless the data set says
// otherwise).
class TMemoField : public TBlobField {
    PLAT_FIELD_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent* owner = nullptr);
    const TEncoding& Encoding() const { return *FEncoding; }
    void SetEncoding(const TEncoding& encoding) { FEncoding = &encoding; }
    Variant AsVariant() const override;

protected:
    const TEncoding& textEncoding() const override { return *FEncoding; }

private:
    const TEncoding* FEncoding;
};

// Text in a blob as UTF-16.
class TWideMemoField : public TBlobField {
    PLAT_FIELD_CLASS(TWideMemoField, TBlobField)
public:
    explicit TWideMemoField(TComponent* owner = nullptr);
    Variant AsVariant() const override;

protected:
    const TEncoding& textEncoding() const override;
};

// --- the fields of a data set ---------------------------------------------------------------
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
    ~TFields();
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return int(FList.size()); }
    TField* operator[](int index) const { return Fields(index); }
    // An index out of range raises "Field index out of range".
    TField* Fields(int index) const;
    int IndexOf(const TField* field) const;
    // By FieldName, letter case ignored; null when none.
    TField* FindField(const QString& fieldName) const;
    // Raises "Field '%s' not found" (with the data set's name) when none.
    TField* FieldByName(const QString& fieldName) const;
    TField* FieldByNumber(int fieldNo) const;
    // Every name of a ';'-separated list must be a field.
    void CheckFieldNames(const QString& fieldNames) const;
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    friend class TDataSet;
    friend class TField;
    void add(TField* field);
    void remove(TField* field);
    void move(TField* field, int index);
    TField* adopt(std::unique_ptr<TField> field);
    std::unique_ptr<TField> release(TField* field);
    // Destroys the fields the data set owns and detaches the others.
    void clear();

    TDataSet* FDataSet;
    std::vector<TField*> FList;
    std::vector<std::unique_ptr<TField>> FOwned;
};

// --- field definitions ----------------------------------------------------------------------
class TFieldDefs;

class TFieldDef {
public:
    TFieldDef(TFieldDefs* owner, const QString& name, TFieldType dataType, int size, bool required,
              int fieldNo);

    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int precision) { FPrecision = precision; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int fieldNo) { FFieldNo = fieldNo; }
    bool InternalCalcField() const { return FInternalCalcField; }
    void SetInternalCalcField(bool value) { FInternalCalcField = value; }
    TFieldClass FieldClass() const { return DefaultFieldClass(FDataType); }

    // A field of the default class for the definition, owned by the data set and attached to
    // it. A type without a class raises "Field '%s' is of an unknown type".
    TField* CreateField(TDataSet* dataSet) const;

private:
    TFieldDefs* FOwner;
    QString FName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    bool FRequired;
    int FFieldNo;
    bool FInternalCalcField = false;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}

    // FieldNo is the new definition's position plus one.
    TFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    TFieldDef& operator[](int index) const { return *FItems.at(index); }
    // Letter case ignored; -1 when none.
    int IndexOf(const QString& name) const;
    // Raises "Field '%s' not found" when none.
    TFieldDef& Find(const QString& name) const;
    TDataSet* DataSet() const { return FDataSet; }

    // False when the definitions must be read again from the data set's source.
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Reads the definitions (InternalInitFieldDefs) unless they are up to date.
    void Update();

private:
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TFieldDef>> FItems;
    bool FUpdated = false;
};

} // namespace plat

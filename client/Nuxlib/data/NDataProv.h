#pragma once

// A forward-only reader of a named server data provider: it reads the rows packet by packet
// through the global session object (NServer.Fetch), each request carrying the index fields'
// values of the last row received so that the server goes on after it, and offers the current
// row's values by field index or name, or copies them into a data set.
//
// Beside it, what the provider readers share: the parameter list they send, the field types a
// provider's value types are shown with, and the reading of the server's date-time texts.

#include "core/NDataTypes.h"
#include "platform/Component.h"
#include "platform/DB.h"
#include "platform/Variant.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace nux {

struct TNServerFieldDef;
struct TNFetchRequest;

inline constexpr QStringView SParamNotFoundInList = u"Parameter '%s' not found";
inline constexpr QStringView SDataFieldNotFound = u"Item not found";
inline constexpr QStringView SDataFieldIndexOutOfBounds = u"List index out of bounds (%d)";

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// One parameter of a provider request: a name and a value.
class TParam {
public:
    TParam(const QString& Name, plat::TFieldType DataType, TParamType ParamType)
        : FName(Name), FDataType(DataType), FParamType(ParamType) {}

    const QString& Name() const { return FName; }
    plat::TFieldType DataType() const { return FDataType; }
    TParamType ParamType() const { return FParamType; }
    const plat::Variant& Value() const { return FValue; }
    void SetValue(const plat::Variant& Value) { FValue = Value; }
    // The value's N-string, by the kind of value it holds.
    QString AsNString() const;

private:
    QString FName;
    plat::TFieldType FDataType;
    TParamType FParamType;
    plat::Variant FValue;
};

// The platform's parameter list: names compared without regard to letter case.
class TParams {
public:
    TParams() = default;
    TParams(const TParams& Other) { Assign(Other); }
    TParams& operator=(const TParams& Other) {
        Assign(Other);
        return *this;
    }

    int Count() const { return int(FItems.size()); }
    TParam& operator[](int Index) const { return *FItems.at(size_t(Index)); }
    TParam* FindParam(const QString& Name) const;
    // Raises "Parameter '%s' not found" when there is none.
    TParam& ParamByName(const QString& Name) const;
    TParam& CreateParam(plat::TFieldType DataType, const QString& Name, TParamType ParamType);
    void Assign(const TParams& Source);
    void Clear() { FItems.clear(); }

    // The value of a parameter, unassigned when there is none.
    plat::Variant ParamValue(const QString& Name) const;
    // Creates an input parameter of the value's type when there is none, then sets it.
    void SetParamValue(const QString& Name, const plat::Variant& Value);
    // The names and the N-string values for a request.
    void AddToRequest(TNFetchRequest& Request) const;

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// The field type a provider field is shown with: dtString a wide string of its length (a wide
// memo when the length is 0), dtDateTime a date-time, dtLong a large integer, dtCurrency BCD,
// dtBCD FMT BCD, dtBinary a blob.
plat::TFieldType ProviderFieldType(TNDataType DataType, int Length);
// The server's date-time text ("yyyy-mm-dd", "T" or a blank, "hh:nn:ss", "." and the
// milliseconds), read with the process's other format settings.
plat::TDateTime ProviderTextToDateTime(const QString& Text);
// A value of a packet as a reader gives it: a string field's text as it is; for other types the
// empty text is null, a date-time text its moment, any other text itself.
plat::Variant ProviderTextToValue(const QString& Text, plat::TFieldType FieldType);

// The request of a reader for a packet: its parameters, its fields, the index fields at
// IndexColumns of Fields with the key of the last row received (none for a first packet).
TNFetchRequest ProviderFetchRequest(const QString& ProviderName, const TParams& Params,
                                    const QStringList& Fields, const std::vector<int>& IndexColumns,
                                    const QStringList& LastKey, int MaxRows, plat::Currency DataVersion);
// The texts of a row of a packet's [field, row] cells at the columns.
QStringList PacketRowTexts(std::span<const plat::Variant> Cells, int FieldCount, int Row,
                           const std::vector<int>& Columns);

class TNDataProvider;

class TNDataField {
public:
    TNDataField(const TNServerFieldDef& Def, int FieldIndex);

    const QString& FieldName() const { return FFieldName; }
    int FieldIndex() const { return FFieldIndex; }
    plat::TFieldType FieldType() const { return FFieldType; }
    int Size() const { return FSize; }

private:
    QString FFieldName;
    int FFieldIndex;
    plat::TFieldType FFieldType;
    int FSize;
};

// The reader's fields in provider order, found by their exact names.
class TNDataFields {
public:
    int Count() const { return int(FItems.size()); }
    const TNDataField& operator[](int Index) const;
    const TNDataField* Find(const QString& Name) const;
    // The dictionary's "Item not found" when there is none.
    const TNDataField& FieldByName(const QString& Name) const;
    QStringList Names() const;
    void Add(const TNServerFieldDef& Def);
    void Clear();
    // The list matches the provider.
    bool Actual() const { return FActual; }
    void Invalidate() { FActual = false; }
    // The provider's fields that the reader wants, in provider order (nothing when Actual).
    void Init(const TNDataProvider& Reader);

private:
    std::vector<TNDataField> FItems;
    QHash<QString, int> FDict;
    bool FActual = false;
};

class TNDataProvider : public plat::TComponent {
    PLAT_COMPONENT_CLASS(TNDataProvider)
public:
    explicit TNDataProvider(plat::TComponent* AOwner = nullptr);

    const QString& ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& Value);
    // The fields wanted, separated by ";"; empty: all.
    const QString& DataFieldNames() const { return FDataFieldNames; }
    void SetDataFieldNames(const QString& Value);
    const QString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& Value) { FIndexFieldNames = Value; }
    // Rows per request.
    int FetchDelta() const { return FFetchDelta; }
    void SetFetchDelta(int Value) { FFetchDelta = Value; }
    TParams& Params() { return FParams; }
    void SetParams(const TParams& Value) { FParams.Assign(Value); }
    plat::Variant ParamValue(const QString& Name) const { return FParams.ParamValue(Name); }
    void SetParamValue(const QString& Name, const plat::Variant& Value) {
        FParams.SetParamValue(Name, Value);
    }
    const TNDataFields& Fields() const { return FFields; }

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    void Open();
    void Close();
    void Next();
    // No packet is held: the provider had no more rows (the platform's EOF, a name C takes).
    bool Eof() const { return FFetchData.IsEmpty(); }
    plat::Variant FieldValue(int Index) const;
    plat::Variant FieldValues(const QString& Name) const;
    // The ids the server reported deleted with the packet that was read last.
    const QStringList& Deleted_IDs() const { return FDeleted_IDs; }
    // Every field of the reader that the data set has by name gets the current row's value.
    void AssignTo(plat::TDataSet& DataSet) const;

private:
    void fetch();
    int packetRowCount() const;

    QString FProviderName;
    QString FDataFieldNames;
    QString FIndexFieldNames = QStringLiteral("ID");
    TNDataFields FFields;
    TParams FParams;
    bool FActive = false;
    int FRecIndex = 0;
    plat::Currency FRecVersion;
    bool FFetchFinished = false;
    int FFetchDelta = 500;
    plat::Variant FFetchData; // [field, row] of the current packet; unassigned at the end
    int FFetchFieldCount = 0;
    QStringList FDeleted_IDs;
    QStringList FLastIndexFields_Values; // empty for a first packet
};

} // namespace nux

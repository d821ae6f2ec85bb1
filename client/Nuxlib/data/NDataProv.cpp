/*
 * Builds fetch requests from parameters, field names and the last key, and hands the rows of each
 * answer out one at a time. Open loads the field list if it is stale, resets the paging state and
 * fetches; Next moves within the packet and fetches again when it runs out. fetch keeps the last
 * row's index texts, the data version and the finished flag for the next request. FieldValue
 * decodes cells of the held packet on demand, using one index for both the field list and the
 * packet's columns, so their orders must agree.
 */
#include "data/NDataProv.h"

#include "core/NStringUtils.h"
#include "platform/FormatSettings.h"
#include "server/NServerFetch.h"
#include "server/NServerMain.h"

namespace nux {

using plat::Variant;
using plat::VariantKind;

// --- parameters ---------------------------------------------------------------------------------

namespace {

// Gives SetParamValue the type for a parameter it has to create. Kinds that are not listed give
// ftUnknown, and the parameter is created all the same.
plat::TFieldType fieldTypeOfValue(const Variant& Value) {
    switch (Value.Kind()) {
    case VariantKind::Boolean:
        return plat::ftBoolean;
    case VariantKind::Int32:
        return plat::ftInteger;
    case VariantKind::Int64:
        return plat::ftLargeint;
    case VariantKind::Double:
        return plat::ftFloat;
    case VariantKind::Currency:
        return plat::ftCurrency;
    case VariantKind::Date:
        return plat::ftDateTime;
    case VariantKind::String:
        return plat::ftWideString;
    default:
        return plat::ftUnknown;
    }
}

} // namespace

// The kind of the held value picks the text form, not the declared DataType: a parameter created
// as ftInteger that now holds a Double is written as dtBCD.
QString TParam::AsNString() const {
    switch (FValue.Kind()) {
    case VariantKind::Int32:
    case VariantKind::Int64:
    case VariantKind::Boolean:
        return VariantToNString(FValue, dtLong);
    case VariantKind::Currency:
        return VariantToNString(FValue, dtCurrency);
    case VariantKind::Double:
        return VariantToNString(FValue, dtBCD);
    case VariantKind::Date:
        return VariantToNString(FValue, dtDateTime);
    default:
        return VariantToNString(FValue, dtString);
    }
}

// The first match in list order wins. The pointer stays good while the list grows, since the items
// are held by pointer, but not after Clear or Assign.
TParam* TParams::FindParam(const QString& Name) const {
    for (const auto& item : FItems)
        if (item->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& Name) const {
    if (TParam* param = FindParam(Name))
        return *param;
    // Must raise: no value is returned after it.
    plat::DatabaseErrorFmt(SParamNotFoundInList, {Name});
}

// Names are not checked for duplicates here. A second parameter of the same name is sent with
// requests, but a lookup by name finds the first.
TParam& TParams::CreateParam(plat::TFieldType DataType, const QString& Name, TParamType ParamType) {
    FItems.push_back(std::make_unique<TParam>(Name, DataType, ParamType));
    return *FItems.back();
}

void TParams::Assign(const TParams& Source) {
    // Without this test the clear below would empty the source before it is copied.
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& item : Source.FItems)
        FItems.push_back(std::make_unique<TParam>(*item));
}

Variant TParams::ParamValue(const QString& Name) const {
    const TParam* param = FindParam(Name);
    return param ? param->Value() : Variant::Unassigned();
}

void TParams::SetParamValue(const QString& Name, const Variant& Value) {
    TParam* param = FindParam(Name);
    // The type is fixed by the first value. Setting 5 and later a text leaves DataType at
    // ftInteger, while AsNString follows the text.
    if (!param)
        param = &CreateParam(fieldTypeOfValue(Value), Name, ptInput);
    param->SetValue(Value);
}

void TParams::AddToRequest(TNFetchRequest& Request) const {
    // The two lists run in parallel: the name at place i belongs to the value at place i, so both
    // are appended in the same step.
    for (const auto& item : FItems) {
        Request.ParamNames << item->Name();
        Request.ParamValues << item->AsNString();
    }
}

// --- values of a packet -------------------------------------------------------------------------

plat::TFieldType ProviderFieldType(TNDataType DataType, int Length) {
    switch (DataType) {
    case dtString:
        return Length == 0 ? plat::ftWideMemo : plat::ftWideString;
    case dtDateTime:
        return plat::ftDateTime;
    case dtLong:
        return plat::ftLargeint;
    case dtCurrency:
        return plat::ftBCD;
    case dtBCD:
        return plat::ftFMTBcd;
    case dtBinary:
        return plat::ftBlob;
    }
    return plat::ftUnknown;
}

plat::TDateTime ProviderTextToDateTime(const QString& Text) {
    // A copy is changed, so the settings of the process stay as they are.
    plat::TFormatSettings settings = plat::FormatSettings();
    settings.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    settings.DateSeparator = u'-';
    settings.TimeSeparator = u':';
    settings.DecimalSeparator = u'.';
    QString text = Text;
    // "2024-03-05T10:20:30.500" becomes "2024-03-05 10:20:30.500", the form that the settings
    // above describe.
    text.replace(u'T', u' ');
    return plat::StrToDateTime(text, settings);
}

Variant ProviderTextToValue(const QString& Text, plat::TFieldType FieldType) {
    // Tested before the empty check, so an empty string stays an empty string and does not turn
    // into null.
    if (FieldType == plat::ftWideString || FieldType == plat::ftString)
        return Variant(Text);
    if (Text.isEmpty())
        return Variant::Null();
    if (FieldType == plat::ftDateTime)
        return Variant::FromDateTime(ProviderTextToDateTime(Text));
    return Variant(Text);
}

TNFetchRequest ProviderFetchRequest(const QString& ProviderName, const TParams& Params,
                                    const QStringList& Fields, const std::vector<int>& IndexColumns,
                                    const QStringList& LastKey, int MaxRows, plat::Currency DataVersion) {
    TNFetchRequest request;
    request.ProviderName = ProviderName;
    Params.AddToRequest(request);
    request.Fields = Fields;
    // The columns are places in Fields and must lie within it. LastKey has to hold its texts in
    // the same column order, or names and values would not pair up.
    for (int column : IndexColumns)
        request.IndexFieldNames << Fields[column];
    request.IndexFieldValues = LastKey;
    request.MaxRows = MaxRows;
    request.DataVersion = DataVersion;
    return request;
}

QStringList PacketRowTexts(std::span<const Variant> Cells, int FieldCount, int Row,
                           const std::vector<int>& Columns) {
    QStringList texts;
    // Cells of one row lie together: with 4 fields, column 1 of row 2 is cell 2 * 4 + 1 = 9.
    const size_t start = size_t(Row) * size_t(FieldCount);
    for (int column : Columns)
        texts << Cells[start + size_t(column)].StringValue();
    return texts;
}

// --- fields -------------------------------------------------------------------------------------

TNDataField::TNDataField(const TNServerFieldDef& Def, int FieldIndex)
    : FFieldName(Def.Name), FFieldIndex(FieldIndex), FFieldType(ProviderFieldType(Def.DataType, Def.Length)),
      FSize(Def.DataType == dtString ? Def.Length : 0) {}

const TNDataField& TNDataFields::operator[](int Index) const {
    if (Index < 0 || Index >= Count())
        throw plat::EListError(SDataFieldIndexOutOfBounds, {Index});
    return FItems[size_t(Index)];
}

const TNDataField* TNDataFields::Find(const QString& Name) const {
    const auto found = FDict.constFind(Name);
    // The pointer leads into FItems, so a later Add or Clear can invalidate it.
    return found == FDict.constEnd() ? nullptr : &FItems[size_t(*found)];
}

const TNDataField& TNDataFields::FieldByName(const QString& Name) const {
    if (const TNDataField* field = Find(Name))
        return *field;
    throw plat::EListError(SDataFieldNotFound.toString());
}

QStringList TNDataFields::Names() const {
    QStringList names;
    for (const TNDataField& field : FItems)
        names << field.FieldName();
    return names;
}

void TNDataFields::Add(const TNServerFieldDef& Def) {
    // Count is read before the item is added, so both lines use the same index: with 3 fields
    // held, the new one gets 3. A repeated name makes the dictionary point at the later field.
    FDict.insert(Def.Name, Count());
    FItems.emplace_back(Def, Count());
    FActual = false;
}

void TNDataFields::Clear() {
    FItems.clear();
    FDict.clear();
    FActual = false;
}

void TNDataFields::Init(const TNDataProvider& Reader) {
    if (FActual)
        return;
    // Cleared before the metadata is asked for. If that call raises, the list is empty and still
    // not actual, so the next Open tries again.
    Clear();
    const QStringList wanted = Reader.DataFieldNames().isEmpty()
                                   ? QStringList()
                                   : Reader.DataFieldNames().split(u';', Qt::SkipEmptyParts);
    TNServerMetadata metadata;
    NServer.GetMetadata(Reader.ProviderName(), metadata);
    // Wanted names are matched exactly, and one the provider lacks is passed over silently. An
    // index field left out here makes fetch raise in FieldByName.
    for (const TNServerFieldDef& def : metadata.Fields)
        if (wanted.isEmpty() || wanted.contains(def.Name))
            Add(def);
    FActual = true;
}

// --- the reader ---------------------------------------------------------------------------------

TNDataProvider::TNDataProvider(plat::TComponent* AOwner) : plat::TComponent(AOwner) {}

void TNDataProvider::SetProviderName(const QString& Value) {
    // Only marks the list as stale. An open reader goes on with its present fields until the next
    // Open runs Init.
    if (Value != FProviderName)
        FFields.Invalidate();
    FProviderName = Value;
}

void TNDataProvider::SetDataFieldNames(const QString& Value) {
    if (Value != FDataFieldNames)
        FFields.Invalidate();
    FDataFieldNames = Value;
}

void TNDataProvider::SetActive(bool Value) {
    if (Value)
        Open();
    else
        Close();
}

void TNDataProvider::Open() {
    if (FActive)
        return;
    // The fields come first because fetch sends their names and looks up the index columns among
    // them.
    FFields.Init(*this);
    FLastIndexFields_Values.clear();
    FRecVersion = plat::Currency();
    FFetchFinished = false;
    FDeleted_IDs.clear();
    fetch();
    // Set last, so a fetch that raises leaves the reader inactive.
    FActive = true;
}

void TNDataProvider::Close() {
    if (!FActive)
        return;
    // The field list is kept, so opening again needs no metadata unless a name has changed since.
    FFetchData = Variant::Unassigned();
    FActive = false;
}

void TNDataProvider::Next() {
    if (!FActive || Eof())
        return;
    // Deleted ids are offered until the first Next after their packet, even when that step stays
    // within the packet.
    FDeleted_IDs.clear();
    // With 500 rows held, the step from index 499 gives 500, which is not below the count, so the
    // packet is used up.
    if (++FRecIndex < packetRowCount())
        return;
    if (FFetchFinished)
        FFetchData = Variant::Unassigned();
    else
        fetch();
}

int TNDataProvider::packetRowCount() const {
    // Also keeps the division below from a zero field count.
    if (FFetchData.IsEmpty() || FFetchFieldCount == 0)
        return 0;
    return int(plat::VarArrayElements(FFetchData).size()) / FFetchFieldCount;
}

void TNDataProvider::fetch() {
    FRecIndex = 0;
    std::vector<int> indexColumns;
    for (const QString& name : FIndexFieldNames.split(u';', Qt::SkipEmptyParts))
        indexColumns.push_back(FFields.FieldByName(name).FieldIndex());
    const TNFetchPacket packet =
        NServer.Fetch(ProviderFetchRequest(FProviderName, FParams, FFields.Names(), indexColumns,
                                           FLastIndexFields_Values, FFetchDelta, FRecVersion));
    FFetchFinished = packet.Finished;
    FRecVersion = packet.DataVersion;
    FDeleted_IDs = packet.Deleted;
    // An empty packet leaves no data, which Eof reports as the end. The key of the last row
    // received is left as it was.
    if (packet.RowCount == 0 || packet.FieldCount == 0) {
        FFetchData = Variant::Unassigned();
        return;
    }
    FFetchData = packet.RowsArray();
    FFetchFieldCount = packet.FieldCount;
    // The last row, at RowCount - 1, supplies the key the next request continues from.
    FLastIndexFields_Values = PacketRowTexts(plat::VarArrayElements(FFetchData), FFetchFieldCount,
                                             packet.RowCount - 1, indexColumns);
}

Variant TNDataProvider::FieldValue(int Index) const {
    // The index is checked before Eof, so a bad one raises even when no row is left.
    const TNDataField& field = FFields[Index];
    if (Eof())
        return Variant::Null();
    const Variant& cell =
        plat::VarArrayElements(FFetchData)[size_t(FRecIndex) * size_t(FFetchFieldCount) + size_t(Index)];
    return ProviderTextToValue(plat::VarToStr(cell), field.FieldType());
}

Variant TNDataProvider::FieldValues(const QString& Name) const {
    return FieldValue(FFields.FieldByName(Name).FieldIndex());
}

void TNDataProvider::AssignTo(plat::TDataSet& DataSet) const {
    // At the end FieldValue gives null, so the matching fields of the data set are set to null.
    for (int i = 0; i < FFields.Count(); ++i)
        if (plat::TField* field = DataSet.FindField(FFields[i].FieldName()))
            field->SetValue(FieldValue(i));
}

} // namespace nux

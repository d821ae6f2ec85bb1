/*
 * Turns the bytes of a data set's records into typed field values and back, and keeps the lists of
 * fields and field definitions. The typed getters and setters go through getValue and setValue, or
 * a buffer of their own, to GetData and SetData, which pass raw bytes to the owning data set; blob
 * fields take a stream from it instead. A null is the False of a read and the empty buffer of a
 * write. While OnValidate runs, reads are answered from the value being written, so a handler sees
 * the new value. Lookup fields copy values out of a second data set, either from a cached list or
 * by a search. Properties that shape the record, such as size, kind and lookup names, change only
 * while the data set is closed.
 */
#include "platform/DBFields.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/DB.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace plat {

namespace {

template <typename T> TFieldClass classOf() {
    return T::StaticClass();
}

// Key comparison for the lookup cache. A key of several fields is an array, compared element by
// element and in order; an array never equals a single value, nor an array of another length.
bool variantsEqual(const Variant& a, const Variant& b) {
    if (VarIsArray(a) || VarIsArray(b)) {
        if (!VarIsArray(a) || !VarIsArray(b))
            return false;
        const std::span<const Variant> x = VarArrayElements(a);
        const std::span<const Variant> y = VarArrayElements(b);
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!variantsEqual(x[i], y[i]))
                return false;
        return true;
    }
    // Values of kinds that cannot be compared raise an error; counting them as different lets a
    // search through a list go on to its next item.
    try {
        return VarCompareValue(a, b) == vrEqual;
    } catch (const EVariantError&) {
        return false;
    }
}

// The bounds run from 0 to size - 1. The step through quint8 keeps bytes above 127 positive where
// char is signed: the byte FF becomes 255, not -1.
Variant bytesToVariant(const QByteArray& bytes) {
    Variant array = VarArrayCreate({{0, int(bytes.size()) - 1}}, varByte);
    for (int i = 0; i < bytes.size(); ++i)
        VarArrayPut(array, Variant(int(quint8(bytes[i]))), {i});
    return array;
}

// A value that is no array is stored as its ANSI text. Array elements keep only their low eight
// bits, so 256 is stored as 0.
QByteArray variantToBytes(const Variant& value) {
    if (!VarIsArray(value))
        return AnsiEncode(VarToStr(value));
    QByteArray bytes;
    for (const Variant& element : VarArrayElements(value))
        bytes.append(char(quint8(element.AsInt32())));
    return bytes;
}

// Reads from the start wherever the stream stands, and leaves it moved.
QByteArray readAll(TStream& stream) {
    QByteArray bytes(qsizetype(stream.Size()), Qt::Uninitialized);
    stream.SetPosition(0);
    // The array starts uninitialized, so it is cut to the count Read reports; otherwise a short
    // read would leave random bytes at the end.
    if (!bytes.isEmpty())
        bytes.resize(qsizetype(stream.Read(bytes.data(), bytes.size())));
    return bytes;
}

// A view, not a copy: the array must stay alive and unchanged for as long as the span is used.
TConstValueBuffer constBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const quint8*>(bytes.constData()), size_t(bytes.size())};
}

// The field's buffer form, DataSize bytes; false when the field is null.
bool readBuffer(const TField& field, QByteArray& bytes) {
    // Zeros first, so that bytes the data set leaves unwritten read as padding or as a text's end.
    // After a False the array still has its full length, so callers must test the result.
    bytes = QByteArray(field.DataSize(), '\0');
    return field.GetData(TValueBuffer(reinterpret_cast<quint8*>(bytes.data()), size_t(bytes.size())));
}

// False for NaN, as for every value outside the range.
bool fitsInt32(double value) {
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

// 2^63 itself is out of range; every double below it converts exactly.
bool fitsInt64(double value) {
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// For getters that narrow a stored number. It raises ERangeError, whereas the setters report
// RangeError with the field's name and limits.
int checkedInt32(qint64 value) {
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw ERangeError(SysConst::SRangeError.toString());
    return int(value);
}

// An amount too large for Currency raises instead of coming back cut off.
Currency bcdToCurrency(const TBcd& value) {
    Currency amount;
    if (!BCDToCurr(value, amount))
        throw EBcdOverflowException(SysConst::SBcdOverflow.toString());
    return amount;
}

TBcd currencyToBcd(Currency value) {
    TBcd bcd;
    CurrToBCD(value, bcd);
    return bcd;
}

} // namespace

// Several types share a class whose constructor sets just one of them: ftFixedChar gives a
// TStringField, which starts as ftString. TFieldDef::CreateField therefore sets the data type
// again afterwards. Null means the type has no field class, which the caller must test.
TFieldClass DefaultFieldClass(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return classOf<TStringField>();
    case ftWideString:
    case ftFixedWideChar:
        return classOf<TWideStringField>();
    case ftSmallint:
        return classOf<TSmallintField>();
    case ftInteger:
        return classOf<TIntegerField>();
    case ftWord:
        return classOf<TWordField>();
    case ftAutoInc:
        return classOf<TAutoIncField>();
    case ftLargeint:
        return classOf<TLargeintField>();
    case ftBoolean:
        return classOf<TBooleanField>();
    case ftFloat:
        return classOf<TFloatField>();
    case ftCurrency:
        return classOf<TCurrencyField>();
    case ftBCD:
        return classOf<TBCDField>();
    case ftFMTBcd:
        return classOf<TFMTBCDField>();
    case ftDate:
        return classOf<TDateField>();
    case ftTime:
        return classOf<TTimeField>();
    case ftDateTime:
        return classOf<TDateTimeField>();
    case ftBytes:
        return classOf<TBytesField>();
    case ftVarBytes:
        return classOf<TVarBytesField>();
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return classOf<TBlobField>();
    case ftMemo:
    case ftFmtMemo:
        return classOf<TMemoField>();
    case ftWideMemo:
        return classOf<TWideMemoField>();
    default:
        return nullptr;
    }
}

// --- TLookupList ------------------------------------------------------------------------------
void TLookupList::Add(const Variant& key, const Variant& value) {
    // Keys are not checked for duplicates; ValueOfKey answers with the one added first.
    FItems.emplace_back(key, value);
}

void TLookupList::Clear() {
    FItems.clear();
}

// A linear search. An empty key gives null without searching, and so does an unknown key, so the
// caller cannot tell a missing key from a null value.
Variant TLookupList::ValueOfKey(const Variant& key) const {
    if (VarIsNull(key) || VarIsClear(key))
        return Variant::Null();
    for (const auto& [itemKey, value] : FItems)
        if (variantsEqual(itemKey, key))
            return value;
    return Variant::Null();
}

// --- TField -----------------------------------------------------------------------------------
TField::TField(TComponent* owner) : TComponent(owner) {}

// Lets go of both data sets, so that neither keeps a pointer to a dead field.
TField::~TField() {
    Destroying();
    if (FLookupDataSet)
        RemoveFreeNotification(FLookupDataSet);
    // TFields::clear sets FDataSet to null before it destroys the fields it owns, so this part is
    // skipped then and the list is not changed while it is being emptied.
    if (FDataSet) {
        // The data set's buffers and maps were laid out with this field.
        try {
            // An exception leaving a destructor would end the program. Errors of closing stop
            // here, and the removal below still takes place.
            FDataSet->Close();
        } catch (...) {
        }
        FDataSet->FFields.remove(this);
        FDataSet = nullptr;
    }
}

// The address of this one object is the identity of the class: InheritsFrom compares such
// pointers, and the null Parent here ends its walk.
TFieldClass TField::StaticClass() {
    static const TFieldClassInfo info{"TField", nullptr, nullptr};
    return &info;
}

QString TField::ClassName() const {
    return QString::fromLatin1(FieldClass()->Name);
}

// Starts with the field's own class, so a class counts as inheriting from itself.
bool TField::InheritsFrom(TFieldClass cls) const {
    for (TFieldClass c = FieldClass(); c; c = c->Parent)
        if (c == cls)
            return true;
    return false;
}

// Moves the field between data sets, or detaches it for null. All checks come before the first
// change, so a failure leaves the field where it was.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    // A field in FOwned would still be destroyed by its old data set after moving to the new one.
    PLAT_ASSERT(!FDataSet || FDataSet->FFields.FOwned.empty() ||
                    std::none_of(FDataSet->FFields.FOwned.begin(), FDataSet->FFields.FOwned.end(),
                                 [this](const std::unique_ptr<TField>& f) { return f.get() == this; }),
                "A field its data set owns leaves it through RemoveField");
    if (FDataSet)
        FDataSet->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        // No field is excepted, because this one is not yet in the new data set's list.
        dataSet->CheckFieldName(FFieldName, nullptr);
    }
    if (FDataSet)
        FDataSet->FFields.remove(this);
    FDataSet = dataSet;
    if (dataSet)
        dataSet->FFields.add(this);
}

int TField::Index() const {
    return FDataSet ? FDataSet->FFields.IndexOf(this) : -1;
}

// The position is clamped by TFields::move, so an index of 99 among three fields means the last
// place. Without a data set there is no order to change.
void TField::SetIndex(int index) {
    if (!FDataSet)
        return;
    FDataSet->FFields.move(this, index);
    PropertyChanged(true);
}

void TField::SetFieldName(const QString& name) {
    // Names compare without regard to case, so a change from "Id" to "ID" is no new name and is
    // allowed even while the data set is open.
    if (FDataSet && AnsiCompareText(name, FFieldName) != 0) {
        FDataSet->CheckInactive();
        FDataSet->CheckFieldName(name, this);
    }
    FFieldName = name;
    // A label equal to the name is kept as empty, so DisplayName goes on following the name when
    // it changes later. SetDisplayLabel keeps the same rule.
    if (FDisplayLabel == name)
        FDisplayLabel.clear();
}

QString TField::DisplayName() const {
    return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel;
}

void TField::SetDisplayLabel(const QString& label) {
    changeProperty(FDisplayLabel, label == FFieldName ? QString() : label, true);
}

// Setting the present kind again does nothing, even on an open data set; a different one needs it
// closed, since the kind decides how the field is bound.
void TField::SetFieldKind(TFieldKind kind) {
    if (kind != FFieldKind) {
        checkInactive();
        FFieldKind = kind;
    }
}

// CheckTypeSize is virtual, and each class allows its own range; the size stays as it was when the
// check raises.
void TField::SetSize(int size) {
    checkInactive();
    CheckTypeSize(size);
    FSize = size;
}

// The base has no variable size, so only 0 passes. Classes with a length or a number of decimals
// override this.
void TField::CheckTypeSize(int size) const {
    if (size != 0)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

void TField::SetReadOnly(bool value) {
    changeProperty(FReadOnly, value, true);
}

void TField::SetVisible(bool value) {
    changeProperty(FVisible, value, true);
}

void TField::SetDisplayWidth(int width) {
    changeProperty(FDisplayWidth, width, true);
}

void TField::SetAlignment(TAlignment alignment) {
    changeProperty(FAlignment, alignment, false);
}

// A data field needs a field number, which it gets when bound, so it cannot be modified before. A
// lookup field is changed through its key fields, so each of them must pass this same test. The
// remaining kinds are refused.
bool TField::CanModify() const {
    if (FReadOnly || !FDataSet)
        return false;
    switch (FFieldKind) {
    case fkData:
    case fkInternalCalc:
        return FFieldNo > 0 && FDataSet->CanModify();
    case fkLookup:
        for (TField* key : FDataSet->GetFieldList(FKeyFields))
            if (!key->CanModify())
                return false;
        // Without key fields the loop above refuses nothing, so the empty list has to be refused
        // here.
        return !FKeyFields.isEmpty();
    default:
        return false;
    }
}

void TField::SetKeyFields(const QString& names) {
    checkInactive();
    FKeyFields = names;
}

// The field does not own the lookup data set. It asks to be notified of its end, and Notification
// then drops the pointer; the request to the previous data set is withdrawn first.
void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet && dataSet == FDataSet)
        DatabaseError(SysConst::SCircularDataLink.toString(), this);
    if (dataSet == FLookupDataSet)
        return;
    checkInactive();
    if (FLookupDataSet)
        RemoveFreeNotification(FLookupDataSet);
    FLookupDataSet = dataSet;
    if (dataSet)
        FreeNotification(dataSet);
}

void TField::SetLookupKeyFields(const QString& names) {
    checkInactive();
    FLookupKeyFields = names;
}

void TField::SetLookupResultField(const QString& name) {
    checkInactive();
    FLookupResultField = name;
}

// Allowed while the data set is open. Bind has already run by then, so the list must be filled
// here. Switching off leaves the list in place, but CalcLookupValue no longer reads it.
void TField::SetLookupCache(bool value) {
    if (value == FLookupCache)
        return;
    FLookupCache = value;
    if (value && FDataSet && FDataSet->Active() && FFieldKind == fkLookup)
        RefreshLookupList();
}

// With all False only the field's own key names are checked. With all True the lookup data set,
// its key names and its result field must be there as well. The field must belong to a data set.
void TField::validateLookupInfo(bool all) {
    if ((all && (!FLookupDataSet || FLookupKeyFields.isEmpty() || FLookupResultField.isEmpty())) ||
        FKeyFields.isEmpty())
        DatabaseErrorFmt(SysConst::SLookupInfoError, {DisplayName()});
    FDataSet->Fields().CheckFieldNames(FKeyFields);
    if (all) {
        // The names can only be checked against an open data set. It stays open afterwards;
        // closing it again is up to the caller.
        FLookupDataSet->Open();
        FLookupDataSet->Fields().CheckFieldNames(FLookupKeyFields);
        // Called only for the error it raises when the result field is unknown.
        FLookupDataSet->FieldByName(FLookupResultField);
    }
}

// Reads the whole lookup data set into the cached list and puts its position and open state back
// afterwards. Without a lookup data set only the key names are checked and the list stays as it
// is.
void TField::RefreshLookupList() {
    if (!FLookupDataSet) {
        validateLookupInfo(false);
        return;
    }
    // Must be read before validateLookupInfo, which opens the data set.
    const bool wasActive = FLookupDataSet->Active();
    validateLookupInfo(true);
    TDataSet& lookup = *FLookupDataSet;
    // The two guards also work when reading raises. They run in reverse order of declaration:
    // controls are enabled first, and then the data set is closed if it was closed before.
    struct Restore {
        TDataSet& dataSet;
        bool active;
        ~Restore() {
            if (!active)
                dataSet.Close();
        }
    } restore{lookup, wasActive};
    FLookupList.Clear();
    lookup.DisableControls();
    struct Enable {
        TDataSet& dataSet;
        ~Enable() { dataSet.EnableControls(); }
    } enable{lookup};
    // A data set opened just for this is closed again at the end, so it has no position worth
    // keeping.
    const TBookmark position = wasActive ? lookup.GetBookmark() : TBookmark();
    lookup.First();
    while (!lookup.Eof()) {
        // Both key lists must name their fields in matching order. For two key fields FieldValues
        // gives an array such as [7, 'A'], and CalcLookupValue searches with an array of the same
        // shape.
        FLookupList.Add(lookup.FieldValues(FLookupKeyFields), lookup.FieldValues(FLookupResultField));
        lookup.Next();
    }
    // The bookmark is null when the data set was empty, and the record it marks may no longer be
    // there; in both cases the cursor stays at the end.
    if (!position.isNull() && lookup.BookmarkValid(position))
        lookup.GotoBookmark(position);
}

// With a cache the list answers; otherwise the lookup data set is searched, provided it is open.
// If neither applies, nothing is written here. A null result clears the field through
// SetAsVariant.
void TField::CalcLookupValue() {
    if (FLookupCache)
        SetAsVariant(FLookupList.ValueOfKey(FDataSet->FieldValues(FKeyFields)));
    else if (FLookupDataSet && FLookupDataSet->Active())
        SetAsVariant(
            FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->FieldValues(FKeyFields), FLookupResultField));
}

// Only lookup fields have work to do, and only when binding. With a cache the lookup data set may
// be closed again, as the list holds all that is needed. Without one it is left open, because
// CalcLookupValue skips a closed one.
void TField::Bind(bool binding) {
    if (FFieldKind == fkLookup && binding) {
        if (FLookupCache)
            RefreshLookupList();
        else
            validateLookupInfo(true);
    }
}

// The lookup data set is being destroyed; the pointer would otherwise outlive it.
void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLookupDataSet)
        FLookupDataSet = nullptr;
}

// A field that belongs to no data set can be changed freely, which is how TFieldDef::CreateField
// sets one up before adding it.
void TField::checkInactive() const {
    if (FDataSet)
        FDataSet->CheckInactive();
}

// Must not return: the default getters below end with this call and have no value to give back. A
// field class overrides the accessors it supports, and the others raise with the type asked for.
void TField::AccessError(QStringView typeName) const {
    DatabaseErrorFmt(SysConst::SFieldAccessError, {DisplayName(), typeName});
}

void TField::RangeError(double value, double minimum, double maximum) const {
    DatabaseErrorFmt(SysConst::SFieldRangeError, {value, DisplayName(), minimum, maximum});
}

// A closed data set has nothing on show, so it is told nothing. layoutAffected chooses between a
// layout change and a mere refresh of the data.
void TField::PropertyChanged(bool layoutAffected) {
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

Variant TField::AsVariant() const {
    AccessError(u"Variant");
}
// Null and unassigned values both clear the field, so the SetVarValue overrides need not deal with
// either when called from here.
void TField::SetAsVariant(const Variant& value) {
    if (VarIsNull(value) || VarIsClear(value))
        Clear();
    else
        SetVarValue(value);
}
void TField::SetVarValue(const Variant&) {
    AccessError(u"Variant");
}
QString TField::AsString() const {
    AccessError(u"String");
}
void TField::SetAsString(const QString&) {
    AccessError(u"String");
}
int TField::AsInteger() const {
    AccessError(u"Integer");
}
void TField::SetAsInteger(int) {
    AccessError(u"Integer");
}
qint64 TField::AsLargeInt() const {
    AccessError(u"LargeInt");
}
void TField::SetAsLargeInt(qint64) {
    AccessError(u"LargeInt");
}
double TField::AsFloat() const {
    AccessError(u"Float");
}
void TField::SetAsFloat(double) {
    AccessError(u"Float");
}
// Goes through double by default; the BCD classes override the pair to keep decimal amounts exact.
Currency TField::AsCurrency() const {
    return Currency::FromDouble(AsFloat());
}
void TField::SetAsCurrency(Currency value) {
    SetAsFloat(value.ToDouble());
}
TBcd TField::AsBCD() const {
    AccessError(u"BCD");
}
void TField::SetAsBCD(const TBcd&) {
    AccessError(u"BCD");
}
TDateTime TField::AsDateTime() const {
    AccessError(u"DateTime");
}
void TField::SetAsDateTime(TDateTime) {
    AccessError(u"DateTime");
}
bool TField::AsBoolean() const {
    AccessError(u"Boolean");
}
void TField::SetAsBoolean(bool) {
    AccessError(u"Boolean");
}
QByteArray TField::AsBytes() const {
    AccessError(u"Bytes");
}
void TField::SetAsBytes(const QByteArray&) {
    AccessError(u"Bytes");
}

QString TField::GetText(bool) const {
    return AsString();
}

// The text for editing; DisplayText does the same with True, for showing. A handler replaces the
// built-in text completely and starts from an empty string, so one that assigns nothing yields an
// empty text.
QString TField::Text() const {
    QString text;
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, false);
    else
        text = GetText(false);
    return text;
}

// With a handler set, the field itself stores nothing; the handler has to write the value.
void TField::SetText(const QString& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

QString TField::DisplayText() const {
    QString text;
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, true);
    else
        text = GetText(true);
    return text;
}

// An empty buffer asks only whether there is a value, without copying it.
bool TField::IsNull() const {
    return !GetData({});
}

// Writing an empty buffer is how null is stored. A buffer of zeros would be a value, such as 0.
void TField::Clear() {
    SetData({});
}

Variant TField::OldValue() const {
    if (!FDataSet)
        DatabaseErrorFmt(SysConst::SDataSetMissing, {DisplayName()});
    return FDataSet->stateFieldValue(dsOldValue, this);
}

// The links receive the address of this local pointer. It is valid only during the call, so they
// must not keep it.
void TField::FocusControl() {
    if (!FDataSet || !FDataSet->Active())
        return;
    TField* field = this;
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<qintptr>(&field));
}

// Runs OnValidate with the pending value in place of the stored one. Inside SetData the buffer is
// already set, so that one is kept and the argument serves only a call from elsewhere.
void TField::Validate(TConstValueBuffer buffer) {
    if (!OnValidate)
        return;
    const bool hadBuffer = FValueBufferSet;
    if (!hadBuffer) {
        FValueBuffer = buffer;
        FValueBufferSet = true;
    }
    // From here on GetData answers from the pending buffer, so AsInteger, AsString and the others
    // show the handler the new value.
    FValidating = true;
    // Also runs when the handler raises, so later reads go back to the record. A buffer that
    // SetData put there is left for SetData to clear.
    struct Reset {
        const TField& field;
        bool hadBuffer;
        ~Reset() {
            field.FValidating = false;
            if (!hadBuffer) {
                field.FValueBuffer = {};
                field.FValueBufferSet = false;
            }
        }
    } reset{*this, hadBuffer};
    OnValidate(*this);
}

bool TField::GetData(TValueBuffer buffer, bool nativeFormat) const {
    if (!FDataSet)
        DatabaseErrorFmt(SysConst::SDataSetMissing, {DisplayName()});
    if (FValidating) {
        // An empty pending buffer means null is being written, and the field must read as null to
        // the handler.
        if (FValueBuffer.empty())
            return false;
        // Copied as it stands, with no conversion, so it has to be read in the form it was written
        // in; nativeFormat plays no part here. The smaller size limits the copy.
        if (!buffer.empty())
            std::memcpy(buffer.data(), FValueBuffer.data(), std::min(buffer.size(), FValueBuffer.size()));
        return true;
    }
    return FDataSet->GetFieldData(this, buffer, nativeFormat);
}

void TField::SetData(TConstValueBuffer buffer, bool nativeFormat) {
    if (!FDataSet)
        DatabaseErrorFmt(SysConst::SDataSetMissing, {DisplayName()});
    // Kept for Validate for the length of this call. It is only a view of the caller's bytes, so
    // the guard below must clear it even when the write fails.
    FValueBuffer = buffer;
    FValueBufferSet = true;
    struct Reset {
        const TField& field;
        ~Reset() {
            field.FValueBuffer = {};
            field.FValueBufferSet = false;
        }
    } reset{*this};
    FDataSet->SetFieldData(this, buffer, nativeFormat);
}

// For a null field value keeps what the caller put there, which is why the getters start from 0.
// The sizes must agree: T has to be the type stored in the form asked for.
template <typename T> bool TField::getValue(T& value, bool nativeFormat) const {
    std::array<quint8, sizeof(T)> bytes{};
    if (!GetData(TValueBuffer(bytes), nativeFormat))
        return false;
    // Copying bytes avoids reading a T from an address that may not be aligned for it; setValue
    // does the same the other way.
    std::memcpy(&value, bytes.data(), sizeof(T));
    return true;
}

template <typename T> void TField::setValue(const T& value, bool nativeFormat) {
    std::array<quint8, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &value, sizeof(T));
    SetData(TConstValueBuffer(bytes), nativeFormat);
}

// --- TStringField / TWideStringField ----------------------------------------------------------
TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    // A virtual call in a constructor reaches the override of the class being constructed, so this
    // size is tested by TStringField's own CheckTypeSize and not by the base, which would refuse
    // 20.
    SetSize(20);
}

void TStringField::CheckTypeSize(int size) const {
    if (size < 0)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

// TWideStringField overrides this and writeText; the other accessors are built on the two and work
// for both classes.
bool TStringField::readText(QString& text) const {
    QByteArray bytes;
    if (!readBuffer(*this, bytes))
        return false;
    // The text ends at its first zero byte, or at the end of the buffer when there is none: 'a',
    // 'b', 0, 0 gives "ab".
    text = AnsiDecode(QByteArrayView(bytes.constData(), qstrnlen(bytes.constData(), size_t(bytes.size()))));
    return true;
}

void TStringField::writeText(const QString& text) {
    QByteArray bytes = AnsiEncode(text);
    // readText looks for this terminator. The text is passed on whole, without being cut to Size
    // here.
    bytes.append('\0');
    SetData(constBytes(bytes));
}

Variant TStringField::AsVariant() const {
    QString text;
    return readText(text) ? Variant(text) : Variant::Null();
}

// Null reads as an empty text; AsVariant and IsNull tell the two apart.
QString TStringField::AsString() const {
    QString text;
    readText(text);
    return text;
}

void TStringField::SetAsString(const QString& value) {
    writeText(value);
}
void TStringField::SetVarValue(const Variant& value) {
    SetAsString(VarToStr(value));
}
// Numbers and dates are converted from the text each time. A null field reaches StrToInt as an
// empty string, not as 0.
int TStringField::AsInteger() const {
    return StrToInt(AsString());
}
void TStringField::SetAsInteger(int value) {
    SetAsString(IntToStr(value));
}
qint64 TStringField::AsLargeInt() const {
    return StrToInt64(AsString());
}
void TStringField::SetAsLargeInt(qint64 value) {
    SetAsString(IntToStr(value));
}
double TStringField::AsFloat() const {
    return StrToFloat(AsString());
}
void TStringField::SetAsFloat(double value) {
    SetAsString(FloatToStr(value));
}
TBcd TStringField::AsBCD() const {
    return StrToBcd(AsString());
}
TDateTime TStringField::AsDateTime() const {
    return StrToDateTime(AsString());
}
void TStringField::SetAsDateTime(TDateTime value) {
    SetAsString(DateTimeToStr(value));
}

// Only the first character counts: "Yes", "true" and "T" are True, while "1", "No" and an empty or
// null text are False.
bool TStringField::AsBoolean() const {
    const QString text = AsString();
    return !text.isEmpty() && QStringView(u"TtYy").contains(text.at(0));
}

void TStringField::SetAsBoolean(bool value) {
    SetAsString(value ? QStringLiteral("T") : QStringLiteral("F"));
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
    SetDataType(ftWideString);
}

bool TWideStringField::readText(QString& text) const {
    // One unit more than Size, for the terminator: a size of 20 takes 21 units, or 42 bytes. The
    // second buffer form is used, here and in writeText.
    std::vector<char16_t> units(size_t(Size()) + 1, u'\0');
    if (!GetData(TValueBuffer(reinterpret_cast<quint8*>(units.data()), units.size() * 2), false))
        return false;
    // fromUtf16 without a length reads up to a zero unit, so one must be there even if the data
    // set filled the whole buffer.
    units.back() = u'\0';
    text = QString::fromUtf16(units.data());
    return true;
}

void TWideStringField::writeText(const QString& text) {
    // The extra unit stays zero and ends the text: "Ab" is written as three units, six bytes.
    std::vector<char16_t> units(size_t(text.size()) + 1, u'\0');
    std::memcpy(units.data(), text.utf16(), size_t(text.size()) * 2);
    SetData(TConstValueBuffer(reinterpret_cast<const quint8*>(units.data()), units.size() * 2), false);
}

// --- numbers ----------------------------------------------------------------------------------
TNumericField::TNumericField(TComponent* owner) : TField(owner) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const QString& format) {
    changeProperty(FDisplayFormat, format, false);
}

void TNumericField::SetEditFormat(const QString& format) {
    changeProperty(FEditFormat, format, false);
}

// The display format also serves for editing when no edit format is set. An empty result means
// neither applies, and the caller uses its plain form.
QString TNumericField::formatFor(bool displayText) const {
    return displayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
}

// The form used without a format string. Currency fields show a currency amount but offer a plain
// fixed number for editing, both with the decimals of the format settings.
TNumericField::TPlainFormat TNumericField::plainFormat(bool displayText) const {
    if (!FCurrency)
        return {TFloatFormat::ffGeneral, 0};
    return {displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed,
            FormatSettings().CurrencyDecimals};
}

TIntegerField::TIntegerField(TComponent* owner) : TRangedField(owner) {
    SetDataType(ftInteger);
}

// This and writeInteger are the only places that know how wide the stored number is; the narrow
// classes override both and inherit the rest.
bool TIntegerField::readInteger(qint32& value) const {
    return getValue(value);
}
void TIntegerField::writeInteger(qint32 value) {
    setValue(value);
}

Variant TIntegerField::AsVariant() const {
    qint32 value = 0;
    return readInteger(value) ? Variant(int(value)) : Variant::Null();
}

QString TIntegerField::AsString() const {
    qint32 value = 0;
    return readInteger(value) ? IntToStr(value) : QString();
}

// An empty text means null, not 0. Text that is no integer raises with the field's name, before
// anything is written.
void TIntegerField::SetAsString(const QString& value) {
    if (value.isEmpty()) {
        Clear();
        return;
    }
    int number = 0;
    if (!TryStrToInt(value, number))
        DatabaseErrorFmt(SysConst::SInvalidIntegerValue, {value, DisplayName()});
    SetAsInteger(number);
}

int TIntegerField::AsInteger() const {
    qint32 value = 0;
    readInteger(value);
    return value;
}

// The integer setters end here, so the range is checked in one place and before the write.
void TIntegerField::SetAsInteger(int value) {
    checkRange(value);
    writeInteger(value);
}

// Checked before the cast, which would cut the value: 4294967297 would become 1.
void TIntegerField::SetAsLargeInt(qint64 value) {
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        RangeError(double(value), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    SetAsInteger(int(value));
}

void TIntegerField::SetAsFloat(double value) {
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    // The rounded value is tested, so 2147483647.4 still fits.
    const double rounded = std::nearbyint(value);
    if (!fitsInt32(rounded))
        RangeError(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    SetAsInteger(int(rounded));
}

TBcd TIntegerField::AsBCD() const {
    return IntegerToBcd(AsInteger());
}
void TIntegerField::SetAsBCD(const TBcd& value) {
    SetAsInteger(BcdToInteger(value));
}
void TIntegerField::SetVarValue(const Variant& value) {
    SetAsInteger(value.AsInt32());
}

QString TIntegerField::GetText(bool displayText) const {
    qint32 value = 0;
    if (!readInteger(value))
        return QString();
    const QString format = formatFor(displayText);
    return format.isEmpty() ? IntToStr(value) : FormatFloat(format, value);
}

template <typename Stored>
TNarrowIntegerField<Stored>::TNarrowIntegerField(TComponent* owner, TFieldType dataType)
    : TIntegerField(owner) {
    SetDataType(dataType);
    // These limits keep writeInteger's cast from changing a value: 40000 in a qint16 would turn
    // into -25536, but checkRange sees it first.
    SetMinValue(std::numeric_limits<Stored>::min());
    SetMaxValue(std::numeric_limits<Stored>::max());
}

// Reads just the bytes of the stored type and widens the result, which is 0 for a null field.
template <typename Stored> bool TNarrowIntegerField<Stored>::readInteger(qint32& value) const {
    Stored stored = 0;
    const bool result = getValue(stored);
    value = stored;
    return result;
}

template <typename Stored> void TNarrowIntegerField<Stored>::writeInteger(qint32 value) {
    setValue(Stored(value));
}

// The template's members are defined in this source file, so other files can link only to the
// widths instantiated here. A further width needs its own line.
template class TNarrowIntegerField<qint16>;
template class TNarrowIntegerField<quint16>;

TSmallintField::TSmallintField(TComponent* owner) : TNarrowIntegerField(owner, ftSmallint) {}

TWordField::TWordField(TComponent* owner) : TNarrowIntegerField(owner, ftWord) {}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftAutoInc);
}

TLargeintField::TLargeintField(TComponent* owner) : TRangedField(owner) {
    SetDataType(ftLargeint);
}

Variant TLargeintField::AsVariant() const {
    qint64 value = 0;
    return getValue(value) ? Variant(value) : Variant::Null();
}

QString TLargeintField::AsString() const {
    qint64 value = 0;
    return getValue(value) ? IntToStr(value) : QString();
}

void TLargeintField::SetAsString(const QString& value) {
    if (value.isEmpty()) {
        Clear();
        return;
    }
    qint64 number = 0;
    if (!TryStrToInt64(value, number))
        DatabaseErrorFmt(SysConst::SInvalidIntegerValue, {value, DisplayName()});
    SetAsLargeInt(number);
}

// The stored value may need 64 bits; one outside the 32-bit range raises instead of being cut.
int TLargeintField::AsInteger() const {
    return checkedInt32(AsLargeInt());
}

qint64 TLargeintField::AsLargeInt() const {
    qint64 value = 0;
    getValue(value);
    return value;
}

void TLargeintField::SetAsLargeInt(qint64 value) {
    checkRange(value);
    setValue(value);
}

void TLargeintField::SetAsFloat(double value) {
    // Rounds halves to even like TIntegerField. The test leaves out 2^63, which a double can hold
    // but qint64 cannot.
    const double rounded = std::nearbyint(value);
    if (!fitsInt64(rounded))
        RangeError(value, -9223372036854775808.0, 9223372036854775807.0);
    SetAsLargeInt(qint64(rounded));
}

void TLargeintField::SetVarValue(const Variant& value) {
    SetAsLargeInt(value.AsInt64());
}

QString TLargeintField::GetText(bool displayText) const {
    qint64 value = 0;
    if (!getValue(value))
        return QString();
    const QString format = formatFor(displayText);
    // A format string takes the value through double, which holds every integer only up to 2^53.
    // Without a format all digits are kept.
    return format.isEmpty() ? IntToStr(value) : FormatFloat(format, double(value));
}

TFloatField::TFloatField(TComponent* owner) : TRangedField(owner) {
    SetDataType(ftFloat);
}

void TFloatField::SetPrecision(int value) {
    // Values outside the range are adjusted, not refused: 0 becomes 2 and 20 becomes 15. Controls
    // are told only if the precision really changes.
    value = std::clamp(value, 2, 15);
    if (value != Precision()) {
        TNumericField::SetPrecision(value);
        PropertyChanged(false);
    }
}

Variant TFloatField::AsVariant() const {
    double value = 0;
    return getValue(value) ? Variant(value) : Variant::Null();
}

QString TFloatField::AsString() const {
    double value = 0;
    return getValue(value) ? FloatToStr(value) : QString();
}

void TFloatField::SetAsString(const QString& value) {
    if (value.isEmpty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number))
        DatabaseErrorFmt(SysConst::SInvalidFloatValue, {value, DisplayName()});
    SetAsFloat(number);
}

// Rounds, not truncates: 1.7 gives 2. NaN and values too large for the result raise, as in
// AsLargeInt.
int TFloatField::AsInteger() const {
    const double rounded = std::nearbyint(AsFloat());
    if (!fitsInt32(rounded))
        throw ERangeError(SysConst::SRangeError.toString());
    return int(rounded);
}

qint64 TFloatField::AsLargeInt() const {
    const double rounded = std::nearbyint(AsFloat());
    if (!fitsInt64(rounded))
        throw ERangeError(SysConst::SRangeError.toString());
    return qint64(rounded);
}

double TFloatField::AsFloat() const {
    double value = 0;
    getValue(value);
    return value;
}

void TFloatField::SetAsFloat(double value) {
    checkRange(value);
    setValue(value);
}

void TFloatField::SetVarValue(const Variant& value) {
    SetAsFloat(value.AsDouble());
}

// Null gives an empty text whatever the format. A format string comes first; the plain form is
// used only without one.
QString TFloatField::GetText(bool displayText) const {
    double value = 0;
    if (!getValue(value))
        return QString();
    const QString format = formatFor(displayText);
    if (!format.isEmpty())
        return FormatFloat(format, value);
    const TPlainFormat plain = plainFormat(displayText);
    return FloatToStrF(value, plain.Format, Precision(), plain.Digits);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftCurrency);
    // The flag makes plainFormat choose the currency forms; reading and writing stay those of
    // TFloatField.
    SetCurrency(true);
}

TBCDField::TBCDField(TComponent* owner) : TRangedField(owner) {
    SetDataType(ftBCD);
    SetSize(4);
    SetPrecision(0);
}

// Size is the number of decimals here, and Currency holds four of them.
void TBCDField::CheckTypeSize(int size) const {
    if (size < 0 || size > 4)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

Variant TBCDField::AsVariant() const {
    // False asks for the second buffer form, a Currency, so the data set does the conversion from
    // its native form. The accessors of this class must agree on it, as getValue copies the bytes
    // blindly.
    Currency value;
    return getValue(value, false) ? Variant(value) : Variant::Null();
}

QString TBCDField::AsString() const {
    Currency value;
    return getValue(value, false) ? CurrToStr(value) : QString();
}

void TBCDField::SetAsString(const QString& value) {
    if (value.isEmpty())
        Clear();
    else
        SetAsCurrency(StrToCurr(value));
}

// Rounded to 64 bits first and then checked, so an amount beyond the 32-bit range raises.
int TBCDField::AsInteger() const {
    return checkedInt32(AsCurrency().Round());
}

qint64 TBCDField::AsLargeInt() const {
    return AsCurrency().Round();
}

Currency TBCDField::AsCurrency() const {
    Currency value;
    getValue(value, false);
    return value;
}

void TBCDField::SetAsCurrency(Currency value) {
    checkRange(value);
    setValue(value, false);
}

TBcd TBCDField::AsBCD() const {
    Currency value;
    return getValue(value, false) ? currencyToBcd(value) : NullBcd;
}

// Raises on overflow before anything is written; a value that fits still passes the range check in
// SetAsCurrency.
void TBCDField::SetAsBCD(const TBcd& value) {
    SetAsCurrency(bcdToCurrency(value));
}

void TBCDField::SetVarValue(const Variant& value) {
    SetAsCurrency(value.AsCurrency());
}

// Kept apart from GetText because it needs only a value, not the field's data.
QString TBCDField::CurrencyText(Currency value, bool displayText) const {
    const QString format = formatFor(displayText);
    if (!format.isEmpty())
        return FormatCurr(format, value);
    const TPlainFormat plain = plainFormat(displayText);
    return CurrToStrF(value, plain.Format, plain.Digits);
}

QString TBCDField::GetText(bool displayText) const {
    Currency value;
    return getValue(value, false) ? CurrencyText(value, displayText) : QString();
}

TFMTBCDField::TFMTBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftFMTBcd);
    SetSize(8);
}

// Size again counts decimals, but the upper limit is far wider than that of TBCDField and follows
// from MaxBcdPlaces.
void TFMTBCDField::CheckTypeSize(int size) const {
    if (size < 0 || size > MaxBcdPlaces + 1)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

Variant TFMTBCDField::AsVariant() const {
    TBcd value;
    // The variant holds a double, so digits beyond its precision are lost; AsBCD and AsString keep
    // them.
    return getValue(value, false) ? Variant(BcdToDouble(value)) : Variant::Null();
}

QString TFMTBCDField::AsString() const {
    TBcd value;
    return getValue(value, false) ? BcdToStr(value) : QString();
}

void TFMTBCDField::SetAsString(const QString& value) {
    if (value.isEmpty())
        Clear();
    else
        SetAsBCD(StrToBcd(value));
}

// Raises if the stored number does not fit a Currency, which has a much smaller range.
Currency TFMTBCDField::AsCurrency() const {
    return bcdToCurrency(AsBCD());
}

void TFMTBCDField::SetAsCurrency(Currency value) {
    SetAsBCD(currencyToBcd(value));
}

TBcd TFMTBCDField::AsBCD() const {
    TBcd value;
    return getValue(value, false) ? value : NullBcd;
}

void TFMTBCDField::SetAsBCD(const TBcd& value) {
    setValue(value, false);
}

void TFMTBCDField::SetVarValue(const Variant& value) {
    // Text, currency amounts and integers each take a setter of their own, so they are not first
    // turned into a double by AsDouble. Only the remaining kinds are.
    switch (value.Kind()) {
    case VariantKind::String:
        SetAsString(value.StringValue());
        break;
    case VariantKind::Currency:
        SetAsCurrency(value.CurrencyValue());
        break;
    case VariantKind::Int32:
    case VariantKind::Int64:
        SetAsLargeInt(value.Int64Value());
        break;
    default:
        SetAsFloat(value.AsDouble());
    }
}

QString TFMTBCDField::GetText(bool displayText) const {
    TBcd value;
    if (!getValue(value, false))
        return QString();
    const QString format = formatFor(displayText);
    if (!format.isEmpty())
        return FormatBcd(format, value);
    const TPlainFormat plain = plainFormat(displayText);
    return BcdToStrF(value, plain.Format, Precision(), plain.Digits);
}

// --- TBooleanField ----------------------------------------------------------------------------
TBooleanField::TBooleanField(TComponent* owner)
    : TField(owner), FTrueText(SysConst::STextTrue.toString()), FFalseText(SysConst::STextFalse.toString()) {
    SetDataType(ftBoolean);
}

// "Yes;No" gives the two texts. "Yes" alone leaves the false text empty, and an empty string
// brings back the defaults. Only the first separator counts, so "a;b;c" makes the false text
// "b;c".
void TBooleanField::SetDisplayValues(const QString& values) {
    if (values == FDisplayValues)
        return;
    FDisplayValues = values;
    FTrueText = SysConst::STextTrue.toString();
    FFalseText = SysConst::STextFalse.toString();
    if (!values.isEmpty()) {
        const qsizetype separator = values.indexOf(QLatin1Char(';'));
        FTrueText = separator < 0 ? values : values.left(separator);
        FFalseText = separator < 0 ? QString() : values.mid(separator + 1);
    }
    PropertyChanged(true);
}

Variant TBooleanField::AsVariant() const {
    // Stored as a 16-bit number in which anything but 0 is True.
    qint16 value = 0;
    return getValue(value) ? Variant(value != 0) : Variant::Null();
}

QString TBooleanField::AsString() const {
    qint16 value = 0;
    return getValue(value) ? (value != 0 ? FTrueText : FFalseText) : QString();
}

void TBooleanField::SetAsString(const QString& value) {
    if (value.isEmpty()) {
        // Empty input stands for the value whose text is empty, with False tried first; only when
        // both have a text does it mean null.
        if (FFalseText.isEmpty())
            SetAsBoolean(false);
        else if (FTrueText.isEmpty())
            SetAsBoolean(true);
        else
            Clear();
        return;
    }
    // A beginning is enough, in either case of letters, and False is tried first. With "On;Off",
    // "o" gives False and "on" gives True. Input longer than the text, such as "Offs", does not
    // match.
    if (AnsiCompareText(value, FFalseText.left(value.size())) == 0)
        SetAsBoolean(false);
    else if (AnsiCompareText(value, FTrueText.left(value.size())) == 0)
        SetAsBoolean(true);
    else
        DatabaseErrorFmt(SysConst::SInvalidBoolValue, {value, DisplayName()});
}

bool TBooleanField::AsBoolean() const {
    qint16 value = 0;
    getValue(value);
    return value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    // True is written as -1, with all 16 bits set; readers must test for non-zero and not for 1.
    setValue(qint16(value ? -1 : 0));
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBoolean(value.AsBoolean());
}

// Wide enough for the longer text: "Yes;No" gives 3.
int TBooleanField::GetDefaultWidth() const {
    return int(std::max(FTrueText.size(), FFalseText.size()));
}

// --- date and time ----------------------------------------------------------------------------
TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    SetDataType(ftDateTime);
}

void TDateTimeField::SetDisplayFormat(const QString& format) {
    changeProperty(FDisplayFormat, format, false);
}

Variant TDateTimeField::AsVariant() const {
    // The second buffer form, a date-time held in a double, is used for all three types; dates and
    // times differ only in their text.
    double value = 0;
    return getValue(value, false) ? Variant::FromDateTime(value) : Variant::Null();
}

void TDateTimeField::SetAsString(const QString& value) {
    if (value.isEmpty())
        Clear();
    else if (DataType() == ftDate)
        SetAsDateTime(StrToDate(value));
    else if (DataType() == ftTime)
        SetAsDateTime(StrToTime(value));
    else
        SetAsDateTime(StrToDateTime(value));
}

TDateTime TDateTimeField::AsDateTime() const {
    double value = 0;
    // A null field leaves the 0 in place, which is itself a valid date-time; IsNull tells the
    // difference.
    getValue(value, false);
    return value;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
    setValue(double(value), false);
}

void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTime(value.AsDateTime());
}

QString TDateTimeField::GetText(bool displayText) const {
    double value = 0;
    if (!getValue(value, false))
        return QString();
    QString format;
    // The display format is for showing only. Text for editing follows the date or time settings;
    // a full date-time without a display format passes an empty format on.
    if (displayText && !FDisplayFormat.isEmpty())
        format = FDisplayFormat;
    else if (DataType() == ftDate)
        format = FormatSettings().ShortDateFormat;
    else if (DataType() == ftTime)
        format = FormatSettings().LongTimeFormat;
    return FormatDateTime(format, value);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftTime);
}

// --- binary -----------------------------------------------------------------------------------
TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {
    SetDataType(ftBytes);
}

void TBinaryField::CheckTypeSize(int size) const {
    if (size < 0)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

Variant TBinaryField::AsVariant() const {
    return IsNull() ? Variant::Null() : bytesToVariant(AsBytes());
}

QString TBinaryField::AsString() const {
    return AnsiDecode(AsBytes());
}

void TBinaryField::SetAsString(const QString& value) {
    SetAsBytes(AnsiEncode(value));
}

// Gives the full DataSize bytes, including the zeros SetAsBytes added, since the length written is
// not stored.
QByteArray TBinaryField::AsBytes() const {
    QByteArray bytes;
    return readBuffer(*this, bytes) ? bytes : QByteArray();
}

// The record's slot has a fixed length, so the value is cut or filled with zeros. With a DataSize
// of 16, three bytes get 13 zeros, and of 20 bytes the first 16 are kept.
void TBinaryField::SetAsBytes(const QByteArray& value) {
    QByteArray bytes = value.left(DataSize());
    bytes.append(QByteArray(DataSize() - bytes.size(), '\0'));
    SetData(constBytes(bytes));
}

void TBinaryField::SetVarValue(const Variant& value) {
    SetAsBytes(variantToBytes(value));
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftBytes);
    SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftVarBytes);
    SetSize(16);
}

// The buffer starts with a 16-bit length, followed by the data and padding, so unlike the base
// this returns just the bytes that were written.
QByteArray TVarBytesField::AsBytes() const {
    QByteArray bytes;
    if (!readBuffer(*this, bytes))
        return QByteArray();
    quint16 length = 0;
    std::memcpy(&length, bytes.constData(), 2);
    // Size limits a stored length that is larger than the field.
    return bytes.mid(2, std::min<int>(length, Size()));
}

void TVarBytesField::SetAsBytes(const QByteArray& value) {
    // Cut to Size before the length is taken, so that the prefix matches the data behind it. Three
    // bytes are stored as the length 3, the bytes and zeros up to DataSize.
    const QByteArray data = value.left(Size());
    const quint16 length = quint16(data.size());
    QByteArray bytes(2, '\0');
    std::memcpy(bytes.data(), &length, 2);
    bytes.append(data);
    bytes.append(QByteArray(DataSize() - bytes.size(), '\0'));
    SetData(constBytes(bytes));
}

// --- blobs ------------------------------------------------------------------------------------
TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    SetDataType(ftBlob);
}

void TBlobField::CheckTypeSize(int size) const {
    if (size < 0)
        DatabaseError(SysConst::SInvalidFieldSize.toString());
}

// AsString and SetAsString convert with this encoding, so a text blob class only has to override
// it.
const TEncoding& TBlobField::textEncoding() const {
    return TEncoding::ANSI();
}

// The caller owns the stream and must allow for null, which means the data set offers none. The
// cast is needed because CreateBlobStream takes a field it may change.
std::unique_ptr<TStream> TBlobField::openBlob(TBlobStreamMode mode) const {
    if (!DataSet())
        DatabaseErrorFmt(SysConst::SDataSetMissing, {DisplayName()});
    return DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), mode);
}

// Writers cannot go on without a stream, so null becomes an access error here; readers treat it as
// an empty blob.
std::unique_ptr<TStream> TBlobField::writeBlob() {
    std::unique_ptr<TStream> blob = openBlob(bmWrite);
    if (!blob)
        AccessError(u"Blob");
    return blob;
}

qint64 TBlobField::BlobSize() const {
    if (!DataSet())
        return 0;
    std::unique_ptr<TStream> stream = openBlob(bmRead);
    return stream ? stream->Size() : 0;
}

void TBlobField::LoadFromStream(TStream& stream) {
    writeBlob()->CopyFrom(stream, 0);
}

// An absent or empty blob leaves the target stream untouched and is no error.
void TBlobField::SaveToStream(TStream& stream) const {
    std::unique_ptr<TStream> blob = openBlob(bmRead);
    if (blob && blob->Size() > 0)
        stream.CopyFrom(*blob, 0);
}

bool TBlobField::IsNull() const {
    // Once the blob has been changed its present length decides, so one that was emptied counts as
    // null. Before that the data set's answer is used.
    if (FModified && DataSet()) {
        std::unique_ptr<TStream> stream = openBlob(bmRead);
        return !stream || stream->Size() == 0;
    }
    return TField::IsNull();
}

// Opens the blob for writing and writes nothing; the stream is destroyed at the end of the
// statement. Unlike SetAsBytes with an empty value, it does not raise when there is no stream.
void TBlobField::Clear() {
    openBlob(bmWrite);
}

QByteArray TBlobField::AsBytes() const {
    std::unique_ptr<TStream> stream = openBlob(bmRead);
    return stream ? readAll(*stream) : QByteArray();
}

void TBlobField::SetAsBytes(const QByteArray& value) {
    std::unique_ptr<TStream> stream = writeBlob();
    if (!value.isEmpty())
        stream->WriteBuffer(value.constData(), value.size());
}

Variant TBlobField::AsVariant() const {
    return IsNull() ? Variant::Null() : bytesToVariant(AsBytes());
}

QString TBlobField::AsString() const {
    return textEncoding().GetString(AsBytes());
}

void TBlobField::SetAsString(const QString& value) {
    SetAsBytes(textEncoding().GetBytes(value));
}

// An array is taken as raw bytes; any other value is stored as text in the field's encoding.
void TBlobField::SetVarValue(const Variant& value) {
    if (VarIsArray(value))
        SetAsBytes(variantToBytes(value));
    else
        SetAsString(VarToStr(value));
}

// Controls show the type's name in brackets instead of the content: in capitals when the blob
// holds something, as it is spelled when null. For editing the content itself is returned.
QString TBlobField::GetText(bool displayText) const {
    if (!displayText)
        return AsString();
    const QString text = QLatin1Char('(') + FieldTypeName(DataType()) + QLatin1Char(')');
    return IsNull() ? text : text.toUpper();
}

// The field keeps a pointer to the encoding, not a copy.
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner), FEncoding(&TEncoding::ANSI()) {
    SetDataType(ftMemo);
}

// Memos give their text, where the blob base gives an array of bytes.
Variant TMemoField::AsVariant() const {
    return IsNull() ? Variant::Null() : Variant(AsString());
}

TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftWideMemo);
}

Variant TWideMemoField::AsVariant() const {
    return IsNull() ? Variant::Null() : Variant(AsString());
}

const TEncoding& TWideMemoField::textEncoding() const {
    return TEncoding::Unicode();
}

// --- TFields ----------------------------------------------------------------------------------
TFields::~TFields() {
    clear();
}

// An index outside 0 to Count() - 1 raises, so callers never get null from here.
TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        DatabaseError(SysConst::SFieldIndexError.toString(), FDataSet);
    return FList[size_t(index)];
}

int TFields::IndexOf(const TField* field) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == field)
            return int(i);
    return -1;
}

// Ignores case and returns null for an unknown name; FieldByName is the variant that raises.
TField* TFields::FindField(const QString& fieldName) const {
    for (TField* field : FList)
        if (AnsiCompareText(field->FieldName(), fieldName) == 0)
            return field;
    return nullptr;
}

TField* TFields::FieldByName(const QString& fieldName) const {
    TField* field = FindField(fieldName);
    if (!field)
        DatabaseErrorFmt(SysConst::SFieldNotFound, {fieldName}, FDataSet);
    return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* field : FList)
        if (field->FieldNo() == fieldNo)
            return field;
    return nullptr;
}

// Each name is looked up only for the error raised at the first unknown one.
void TFields::CheckFieldNames(const QString& fieldNames) const {
    for (const QString& name : SplitFieldNames(fieldNames))
        FieldByName(name);
}

void TFields::add(TField* field) {
    FList.push_back(field);
}

// Takes the field off the list only. If the data set owns it, it stays alive in FOwned until
// release or clear.
void TFields::remove(TField* field) {
    std::erase(FList, field);
}

void TFields::move(TField* field, int index) {
    const int current = IndexOf(field);
    if (current < 0)
        return;
    // The index is the field's place in the finished list, since the field is taken out before it
    // is put back: moving A to 2 in A, B, C gives B, C, A.
    index = std::clamp(index, 0, Count() - 1);
    FList.erase(FList.begin() + current);
    FList.insert(FList.begin() + index, field);
}

// Ownership and the list are separate: an adopted field is not listed until add is called, and a
// listed field need not be owned.
TField* TFields::adopt(std::unique_ptr<TField> field) {
    TField* raw = field.get();
    FOwned.push_back(std::move(field));
    return raw;
}

// Null means the data set did not own the field, which then still belongs to someone else. The
// list is not changed.
std::unique_ptr<TField> TFields::release(TField* field) {
    for (auto it = FOwned.begin(); it != FOwned.end(); ++it)
        if (it->get() == field) {
            // Moved out before the erase, which would otherwise destroy the field.
            std::unique_ptr<TField> owned = std::move(*it);
            FOwned.erase(it);
            return owned;
        }
    return nullptr;
}

// The back pointers go first: a field destroyed with FOwned would otherwise close the data set and
// change FList from its destructor. Fields owned elsewhere live on, detached.
void TFields::clear() {
    for (TField* field : FList)
        field->FDataSet = nullptr;
    FList.clear();
    FOwned.clear();
}

// --- field definitions ------------------------------------------------------------------------
TFieldDef::TFieldDef(TFieldDefs* owner, const QString& name, TFieldType dataType, int size, bool required,
                     int fieldNo)
    : FOwner(owner), FName(name), FDataType(dataType), FSize(size), FRequired(required), FFieldNo(fieldNo) {}

// Sets the field up completely before the data set gets it, while no data set can object to the
// changes. If a step raises, the unfinished field is destroyed with its pointer.
TField* TFieldDef::CreateField(TDataSet* dataSet) const {
    const TFieldClass fieldClass = FieldClass();
    if (!fieldClass)
        DatabaseErrorFmt(SysConst::SUnknownFieldType, {FName}, dataSet);
    std::unique_ptr<TField> field = fieldClass->Create();
    field->SetSize(FSize);
    field->SetFieldName(FName);
    field->SetRequired(FRequired);
    // Replaces the type set by the class's constructor, as one class serves several types.
    field->SetDataType(FDataType);
    // Only the two BCD classes take a precision from the definition; 0 leaves the class's own
    // default.
    if (FPrecision > 0) {
        if (auto* bcd = dynamic_cast<TBCDField*>(field.get()))
            bcd->SetPrecision(FPrecision);
        else if (auto* fmtBcd = dynamic_cast<TFMTBCDField*>(field.get()))
            fmtBcd->SetPrecision(FPrecision);
    }
    if (FInternalCalcField)
        field->SetFieldKind(fkInternalCalc);
    // The data set becomes the owner; the pointer returned is only borrowed.
    return dataSet->AddField(std::move(field));
}

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required) {
    // Numbers follow the order of adding and start at 1: Count() is read before the new item is in
    // the list.
    FItems.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required, Count() + 1));
    // Each definition is allocated on its own, so this reference stays valid when later additions
    // make the vector grow.
    return *FItems.back();
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (AnsiCompareText(FItems[i]->Name(), name) == 0)
            return int(i);
    return -1;
}

// Raises for an unknown name, so the reference is always to an existing definition; IndexOf is
// there for a mere test.
TFieldDef& TFieldDefs::Find(const QString& name) const {
    const int index = IndexOf(name);
    if (index < 0)
        DatabaseErrorFmt(SysConst::SFieldNotFound, {name}, FDataSet);
    return *FItems[size_t(index)];
}

// Does nothing while the definitions are up to date or when there is no data set to read them
// from.
void TFieldDefs::Update() {
    if (!FUpdated && FDataSet)
        FDataSet->InitFieldDefs();
}

} // namespace plat

/*
 * Holds the fields, parameters and header values a store is built from, and carries reported
 * changes from an item up to its store. An item's setter calls Changed; the collection then calls
 * the virtual Update at once or, inside a BeginUpdate bracket, waits for the outer EndUpdate. For
 * fields, Update closes an open store, renumbers the utilized fields and opens it again, so a
 * field position holds only until the next reported change. Items with a value keep it as text in
 * the form of their type, so type and text have to change together.
 */
#include "data/NDataStoreDefs.h"

#include "data/NDataStore.h"
#include "data/NDataStoreImpl.h"

#include "core/NStringUtils.h"
#include "platform/StringList.h"

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

const char16_t* const AlwaysFetchedNames[] = {
    u"ID", u"VERSION", u"DOCUMENT_ID", u"DOCUMENTCLASS_ID", u"DISPSTATUS_ID", u"PARDISPSTATUS_ID"};

// Compares the whole name and ignores letter case: "Document_Id" matches, "PARENT_ID" does not.
bool isAlwaysFetched(const QString& name) {
    for (const char16_t* fetched : AlwaysFetchedNames)
        if (name.compare(QStringView(fetched), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Must not return: the header template GetValue calls it as its last statement and has no result
// to give after it.
void detail::RaiseItemNotFound(QStringView Format, const QString& Name) {
    raiseError(fmt(Format, {Name}));
}

// --- collections ------------------------------------------------------------------------------

TNCollectionItem::~TNCollectionItem() = default;

// Found by searching the collection, so it costs time in proportion to the count and moves down
// when an earlier item is deleted. It is -1 while the item's constructor runs, since AddItem
// stores the item only afterwards.
int TNCollectionItem::Index() const {
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Item(i) == this)
            return i;
    return -1;
}

QString TNCollectionItem::GetDisplayName() const {
    return {};
}

void TNCollectionItem::Changed(bool AllItems) {
    FCollection->Changed(AllItems ? nullptr : this);
}

TNCollection::~TNCollection() = default;

TNCollectionItem* TNCollection::Item(int Index) const {
    PLAT_ASSERT(Index >= 0 && Index < Count(), QStringLiteral("Collection index out of bounds"));
    return FItems[size_t(Index)].get();
}

// Frees the item, so pointers to it end here, and moves later items down by one place.
void TNCollection::Delete(int Index) {
    PLAT_ASSERT(Index >= 0 && Index < Count(), QStringLiteral("Collection index out of bounds"));
    FItems.erase(FItems.begin() + Index);
    Changed(nullptr);
}

void TNCollection::Clear() {
    if (FItems.empty())
        return;
    BeginUpdate();
    FItems.clear();
    EndUpdate();
}

void TNCollection::BeginUpdate() {
    ++FUpdateCount;
}

void TNCollection::EndUpdate() {
    PLAT_ASSERT(FUpdateCount > 0, QStringLiteral("EndUpdate without BeginUpdate"));
    // A bracket in which nothing changed reports nothing (a field change would reopen the store).
    if (--FUpdateCount == 0 && std::exchange(FChangedInUpdate, false))
        Update(nullptr);
}

void TNCollection::Update(TNCollectionItem*) {}

// A bracket does not remember which item changed; EndUpdate reports null, the collection as a
// whole, even for a single item.
void TNCollection::Changed(TNCollectionItem* Item) {
    if (FUpdateCount == 0)
        Update(Item);
    else
        FChangedInUpdate = true;
}

// --- items ------------------------------------------------------------------------------------

TNCustomItem::TNCustomItem(TNCollection* Collection) : TNCollectionItem(Collection) {}

// A collection without a store has nothing to check, so its items can be changed freely.
void TNCustomItem::CheckClosed() const {
    if (TNDataStore* store = Collection()->DataStore())
        store->CheckActive(false);
}

void TNCustomItem::Assign(const TNCustomItem& Source) {
    SetDataType(Source.DataType());
    SetLength(Source.Length());
    SetName(Source.XMLName());
    SetUtilized(Source.Utilized());
}

// Each of the four setters reports on its own; a bracket on the collection folds the four reports
// into one.
void TNCustomItem::AssignDef(const QString& Name, TNDataType DataType, int Length, int Scale) {
    SetName(Name);
    SetDataType(DataType);
    SetLength(Length);
    SetScale(Scale);
}

void TNCustomItem::SetDataType(TNDataType Value) {
    CheckClosed();
    FDataType = Value;
    Changed();
}

// Both spellings are set together: "DocId" is kept for lookups and "DOCID" for display and
// comparison.
void TNCustomItem::SetName(const QString& Value) {
    CheckClosed();
    FXMLName = Value;
    FName = upper(Value);
    Changed();
}

void TNCustomItem::SetLength(int Value) {
    FLength = Value;
    Changed();
}

void TNCustomItem::SetScale(int Value) {
    FScale = Value;
    Changed();
}

// Like length and scale, this makes no closed check. For a field of an open store, the report
// makes TNFields::Update close and reopen it around the renumbering.
void TNCustomItem::SetUtilized(bool Value) {
    FUtilized = Value;
    Changed();
}

void TNCustomValue::Assign(const TNCustomItem& Source) {
    // Runs first because it sets the type through the virtual SetDataType, which converts the old
    // value. The source's raw text then replaces that result and fits the type just taken over.
    TNCustomItem::Assign(Source);
    if (const auto* value = dynamic_cast<const TNCustomValue*>(&Source))
        FValue = value->FValue;
}

void TNCustomValue::SetDataType(TNDataType Value) {
    CheckClosed();
    // Reads the value under the old type, so FDataType may change only after this line. If the
    // conversion raises, neither member has been touched.
    const QString converted = StrToVal(Value, ValToStr(FValue, FDataType));
    FValue = converted;
    FDataType = Value;
    Changed();
}

QString TNCustomValue::AsString() const {
    return ValToStr(FValue, FDataType);
}

// The text is converted before it is stored, so a conversion that raises keeps the old value and
// reports nothing. The other typed setters work the same way.
void TNCustomValue::SetAsString(const QString& Value) {
    FValue = StrToVal(FDataType, Value);
    Changed();
}

plat::TDateTime TNCustomValue::AsDateTime() const {
    return ValToDateTime(FValue, FDataType);
}

void TNCustomValue::SetAsDateTime(plat::TDateTime Value) {
    FValue = DateTimeToVal(FDataType, Value);
    Changed();
}

plat::Currency TNCustomValue::AsCurrency() const {
    return ValToCurr(FValue, FDataType);
}

void TNCustomValue::SetAsCurrency(plat::Currency Value) {
    FValue = CurrToVal(FDataType, Value);
    Changed();
}

qint64 TNCustomValue::AsLong() const {
    return ValToLong(FValue, FDataType);
}

void TNCustomValue::SetAsLong(qint64 Value) {
    FValue = LongToVal(FDataType, Value);
    Changed();
}

void TNCustomValue::SetAsNString(const QString& Value) {
    // The parsed numbers are dropped; the conversions run only to raise on malformed text, before
    // FValue is replaced. Date texts are stored without a check.
    switch (FDataType) {
    case dtString:
    case dtDateTime:
        break;
    case dtLong:
        if (!Value.isEmpty())
            plat::StrToInt64(Value);
        break;
    case dtCurrency:
        if (!Value.isEmpty())
            plat::StrToCurr(Value);
        break;
    case dtBCD:
    case dtBinary:
        raiseError(QString::fromUtf16(SUnknownDataType));
    }
    FValue = Value;
}

void TNParam::SetName(const QString& Value) {
    FXMLName = Value;
    FName = upper(Value);
    Changed();
}

void TNParam::SetDataType(TNDataType Value) {
    const QString converted = StrToVal(Value, ValToStr(FValue, FDataType));
    FValue = converted;
    FDataType = Value;
    Changed();
}

TNField::TNField(TNCollection* Collection) : TNCustomItem(Collection) {
    if (TNDataStore* store = Collection->DataStore(); store && store->FActive)
        throw plat::Exception(fmt(SCreateFieldActive, {store->Name()}));
}

void TNField::Assign(const TNCustomItem& Source) {
    TNCustomItem::Assign(Source);
    // A source that is not a field, such as a parameter, gives only the common part.
    if (const auto* field = dynamic_cast<const TNField*>(&Source)) {
        FLocalOnly = field->FLocalOnly;
        FIsNumber = field->FIsNumber;
        FXMLStoreType = field->FXMLStoreType;
        FAltFields = field->FAltFields;
    }
}

void TNField::SetName(const QString& Value) {
    // The base call makes the closed check, so on an open store the fetch mark stays as it was.
    TNCustomItem::SetName(Value);
    if (isAlwaysFetched(Value))
        FFetchRequired = true;
}

// Not reported to the collection, so an open store is not closed and reopened for it.
void TNField::SetLocalOnly(bool Value) {
    FLocalOnly = Value;
}

// A store has at most one number field through this setter, and the mark changes only while the
// store is closed. Setting the value it already has returns early and is allowed on an open store.
void TNField::SetIsNumber(bool Value) {
    if (Value == FIsNumber)
        return;
    if (TNDataStore* store = Collection()->DataStore()) {
        if (Value)
            for (const TNField* other : store->Fields())
                if (other != this && other->IsNumber())
                    throw plat::Exception(fmt(SNumFieldExists, {store->Name()}));
        if (store->FActive)
            throw plat::Exception(fmt(SNumFieldActive, {store->Name()}));
    }
    FIsNumber = Value;
}

void TNField::SetAltFields(const QString& Value) {
    FAltFields = Value;
}

void TNField::SetXMLStoreType(qo::TXMLStoreType Value) {
    FXMLStoreType = Value;
}

void TNField::SetFetchRequired(bool Value) {
    FFetchRequired = Value || isAlwaysFetched(FName);
}

// With duplicate names the first item wins. Index is set to -1 on failure too, which IndexOf
// relies on.
bool TNCustomItems::FindItem(const QString& Name, int& Index) const {
    for (int i = 0; i < Count(); ++i) {
        if (CustomItem(i)->XMLName() == Name) {
            Index = i;
            return true;
        }
    }
    Index = -1;
    return false;
}

TNCustomItem* TNCustomItems::FindItem(const QString& Name) const {
    int index;
    return FindItem(Name, index) ? CustomItem(index) : nullptr;
}

int TNCustomItems::IndexOf(const QString& Name) const {
    int index;
    FindItem(Name, index);
    return index;
}

bool TNCustomItems::IsEqual(const TNCustomItems& Other) const {
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TNCustomItem* a = CustomItem(i);
        const TNCustomItem* b = Other.CustomItem(i);
        // Name is the upper-case form, so items given as "Id" and "ID" count as equal here
        // although a lookup tells them apart. Scale, demand and values are not compared.
        if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->Length() != b->Length() ||
            a->Utilized() != b->Utilized())
            return false;
    }
    return true;
}

TNField* TNFields::AddField(const QString& Name, TNDataType DataType, int Length) {
    // The bracket turns the four reports, from adding the field and setting its name, type and
    // length, into one.
    BeginUpdate();
    TNField* field = nullptr;
    try {
        field = Add();
        field->SetName(Name);
        field->SetDataType(DataType);
        field->SetLength(Length);
    } catch (...) {
        // A null field means that Add itself raised and there is nothing to remove. Otherwise the
        // half-built field goes before EndUpdate, so Update never sees it.
        if (field)
            Delete(field->Index());
        EndUpdate();
        throw;
    }
    EndUpdate();
    return field;
}

bool TNFields::FieldByName(const QString& Name, TNField*& Field) const {
    Field = static_cast<TNField*>(FindItem(Name));
    return Field != nullptr;
}

TNField* TNFields::FieldByName(const QString& Name) const {
    TNField* field;
    if (FieldByName(Name, field))
        return field;
    const QString storeName = DataStore() ? DataStore()->Name() : QString();
    throw plat::Exception(QStringLiteral("TNDataStore.") + storeName + QLatin1Char('\r') +
                          fmt(SFieldNotFound, {Name}));
}

int TNFields::GetFieldIndex(const QString& Name) const {
    const TNField* field = static_cast<TNField*>(FindItem(Name));
    return field ? field->FieldIndex() : -1;
}

bool TNFields::GetFieldIndex(const QString& Name, int& Index) const {
    Index = GetFieldIndex(Name);
    return Index >= 0;
}

// A field that exists but is not utilized has index -1 and therefore raises the same message as an
// absent one.
int TNFields::FieldIndexByName(const QString& Name) const {
    const int index = GetFieldIndex(Name);
    if (index < 0) {
        const QString storeName = DataStore() ? DataStore()->Name() : QString();
        throw plat::Exception(QStringLiteral("TNDataStore.") + storeName + QLatin1Char('\r') +
                              fmt(SFieldNotFound, {Name}));
    }
    return index;
}

// Positions count utilized fields only: with A and C utilized and B not, A gets 0, B gets -1 and C
// gets 1, while C's place in the collection is 2.
void TNFields::UpdateUtilizedFields() {
    FUtilizedFields.clear();
    for (int i = 0; i < Count(); ++i) {
        TNField* field = Items(i);
        if (field->Utilized()) {
            field->FFieldIndex = int(FUtilizedFields.size());
            FUtilizedFields.push_back(field);
        } else {
            field->FFieldIndex = -1;
        }
    }
}

// Fields never equal a collection of another kind, even when names and types agree.
bool TNFields::IsEqual(const TNCustomItems& Other) const {
    const auto* other = dynamic_cast<const TNFields*>(&Other);
    if (!other || !TNCustomItems::IsEqual(Other))
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->LocalOnly() != other->Items(i)->LocalOnly())
            return false;
    return true;
}

void TNFields::Update(TNCollectionItem* Item) {
    TNCustomItems::Update(Item);
    TNDataStore* store = DataStore();
    if (!store) {
        UpdateUtilizedFields();
        return;
    }
    // Remembered before closing, so that a store that was closed on entry stays closed at the end.
    const bool wasOpen = store->FActive;
    if (wasOpen)
        store->SetActive(false);
    UpdateUtilizedFields();
    // Index fields refer to utilized positions, which a field change may have moved.
    if (!store->Loading())
        store->UpdateIndexDefs();
    // Posted after the renumbering and before the reopening, so the new positions are in place
    // when the event goes out.
    store->PostEvent(evFields);
    if (wasOpen)
        store->SetActive(true);
}

// Uses the upper-case name and the raw value, not the display text: a parameter given as "docId"
// with raw value 5 becomes DOCID=5.
QString TNParams::GetParamValues() const {
    plat::TStringList list;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Utilized())
            list.Add(Items(i)->Name() + QLatin1Char('=') + Items(i)->AsNString());
    return list.CommaText();
}

} // namespace nux

/*
 * Keeps sorted lists of a store's rows, one per index definition, and answers key searches on
 * them. SetFieldNames turns a field list into fields, then Rebuild fills the entry list from the
 * row table and refuses repeated keys. Searches by key text build a whole row with KeyRow and go
 * through FindKeyRow to LowerBound, so they rank by the same comparison that sorted the entries.
 * An entry carries a number for the first field, the row block and a row position that may be out
 * of date until Get corrects it. The collection also remembers recent lookups by field list as
 * plain pointers, which have to be dropped before an index changes or goes away.
 */
#include "data/NDataStoreIndex.h"

#include "data/NDataStore.h"
#include "data/NDataStoreImpl.h"
#include "data/NRowTable.h"

#include "core/NStringUtils.h"
#include "platform/StringList.h"

#include <limits>

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

// Nulls rank lowest, so they get the lowest number there is. A cell that really holds this number
// gets the same key, which is why equal keys are still compared through the rows.
constexpr qint64 NullKey = std::numeric_limits<qint64>::min();

// Splits an index field list as the platform's delimited text does: at ";" and at blanks.
QStringList splitFieldList(const QString& text) {
    plat::TStringList list;
    list.SetDelimiter(QLatin1Char(';'));
    list.SetDelimitedText(text);
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list[i]);
    return result;
}

} // namespace

// --- index definitions --------------------------------------------------------------------------

namespace {

struct TIndexEntryName {
    QString Name;
    bool Ascending;
};

// The text is put in upper case first, so "a;-b" gives A ascending and B descending. The order of
// the entries is the order in which the index compares fields.
std::vector<TIndexEntryName> parseEntries(const QString& text) {
    std::vector<TIndexEntryName> entries;
    for (QString name : splitFieldList(upper(text))) {
        bool ascending = true;
        if (name.startsWith(QLatin1Char('-'))) {
            ascending = false;
            name.remove(0, 1);
        }
        entries.push_back({name, ascending});
    }
    return entries;
}

} // namespace

TNIndexDef::TNIndexDef(TNCollection* Collection)
    : TNCollectionItem(Collection), FIndexList(std::make_unique<TNIndexList>()) {}

TNIndexDef::~TNIndexDef() {
    // The remembered lookups hold plain pointers to indexes, so they go before this one is freed.
    // The cast holds during the collection's own destruction too, because ~TNIndexDefs destroys
    // its items itself, while its members still exist.
    static_cast<TNIndexDefs*>(Collection())->ForgetKeys();
    // The store may point at this index as its numbering index. Pointer and flag are reset
    // together, since the flag alone sends loaded rows down the numbering path.
    if (TNDataStore* store = DataStore(); store && store->FNumIndex == this) {
        store->FNumIndex = nullptr;
        store->FHasNumField = false;
    }
}

TNDataStore* TNIndexDef::DataStore() const {
    return Collection()->DataStore();
}

QString TNIndexDef::GetDisplayName() const {
    QString text = FieldNames();
    if (!FName.isEmpty())
        text += QStringLiteral(" (") + FName + QLatin1Char(')');
    return text;
}

void TNIndexDef::SetName(const QString& Value) {
    FName = Value;
    Changed();
}

QString TNIndexDef::FieldNames() const {
    QStringList names;
    for (const TNIndexField& field : FFields)
        names.append(field.Ascending ? field.FieldName : QLatin1Char('-') + field.FieldName);
    return names.join(QLatin1Char(';'));
}

// Appends to fields entry by entry, so an unknown name raises with the earlier ones already
// appended; SetFieldNames then discards them all.
void TNIndexDef::ParseFields(const QString& Value, std::vector<TNIndexField>& fields) const {
    const std::vector<TIndexEntryName> entries = parseEntries(Value);
    PLAT_ASSERT(!entries.empty(), QStringLiteral("Index field list is empty"));
    TNDataStore* store = DataStore();
    for (const TIndexEntryName& entry : entries) {
        const TNField* field =
            store ? static_cast<const TNField*>(store->Fields().FindItem(entry.Name)) : nullptr;
        // A field that is not utilized is refused like an unknown one: FieldIndex is used as a
        // cell position in the row, and rows have cells for utilized fields alone.
        if (!field || !field->Utilized()) {
            const QString storeName = store ? store->Name() : QString();
            const QString ownerName = store ? store->OwnerNameOrNotAssigned() : SOwnerNotAssigned.toString();
            raiseError(fmt(SIndexFieldNotFound, {entry.Name, storeName, ownerName}));
        }
        fields.push_back(
            {field->Name(), entry.Ascending, field->DataType(), field->Length(), field->FieldIndex()});
    }
}

// Replaces the fields but leaves the entries alone. Entries sorted by the old fields would make
// the binary searches wrong, so the caller has to rebuild or clear the list as well.
void TNIndexDef::SetFields(std::vector<TNIndexField> Fields) {
    static_cast<TNIndexDefs*>(Collection())->ForgetKeys();
    FFields = std::move(Fields);
    // Only the first field can supply the inline key; an index that begins with a string compares
    // through the rows throughout.
    FInlineKey = !FFields.empty() && (FFields[0].DataType == dtLong || FFields[0].DataType == dtCurrency ||
                                      FFields[0].DataType == dtDateTime);
}

void TNIndexDef::SetFieldNames(const QString& Value) {
    std::vector<TNIndexField> fields;
    bool unique = false;
    try {
        ParseFields(Value, fields);
        SetFields(std::move(fields));
        unique = Rebuild();
    } catch (...) {
        // Fields and entries go together: with its fields left in place, the index would still
        // count as maintained over an incomplete list.
        SetFields({});
        FIndexList->Clear();
        throw;
    }
    // Rebuild has already left the entry list empty here, so dropping the fields is enough. The
    // error is raised outside the try block, and Changed is reached only on success.
    if (!unique) {
        SetFields({});
        TNDataStore* store = DataStore();
        raiseError(
            fmt(SIndexDuplicates, {Value, store ? store->Name() : QString(),
                                   store ? store->OwnerNameOrNotAssigned() : SOwnerNotAssigned.toString()}));
    }
    Changed();
}

int TNIndexDef::Count() const {
    return FIndexList->Count();
}

int TNIndexDef::Get(int Index) const {
    const TNIndexEntry& entry = FIndexList->At(Index);
    FLastPlace = Index;
    const detail::TNRowTable& rows = *DataStore()->FData;
    // No row has been erased since the positions were last known to be right, so the stored one
    // holds.
    if (FExactAt == rows.Erasures())
        return entry.Position;
    // The stored position serves as the starting hint, and the answer is written back for the next
    // call. FExactAt stays as it was, because this corrects one entry and says nothing about the
    // others.
    const int position = rows.PositionOf(entry.Row, entry.Position);
    entry.Position = position;
    return position;
}

TNBinaryRow TNIndexDef::GetBinaryRow(int Index) const {
    // The entry holds the row itself: the row table is not needed to reach it.
    FLastPlace = Index;
    return detail::TNRowAccess::Share(FIndexList->At(Index).Row);
}

TNRow TNIndexDef::GetRow(int Index) const {
    return DataStore()->ConvertBinaryRowToRow(GetBinaryRow(Index));
}

int TNIndexDef::CompareRows(const TNBinaryRow& Row1, const TNBinaryRow& Row2) const {
    for (const TNIndexField& field : FFields) {
        if (const int c = nux::CompareValue(Row1.Cell(field.FieldIndex), Row2.Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

QString TNIndexDef::KeyText(const TNBinaryRow& Row) const {
    QStringList parts;
    for (const TNIndexField& field : FFields)
        parts.append(field.FieldName + QStringLiteral("=\"") +
                     GetString(Row.Cell(field.FieldIndex), field.DataType, true) + QLatin1Char('"'));
    return parts.join(QStringLiteral(", "));
}

// Gives 0 for every row when there is no inline key. Dates become whole milliseconds, so that all
// inline keys compare as integers.
qint64 TNIndexDef::EntryKey(const TRowBlock* Row) const {
    if (!FInlineKey)
        return 0;
    const TNIndexField& field = FFields.front();
    const TNCellView cell = Row->Cell(field.FieldIndex);
    if (cell.IsNull())
        return NullKey;
    if (field.DataType == dtDateTime)
        return plat::DateTimeToMilliseconds(GetDateTime(cell));
    return GetLong(cell); // a currency's count of ten-thousandths orders as the amount
}

// The order of the whole index: negative when Row1 comes first, 0 when the keys are equal. With
// inline keys 5 and 7 on a descending field, c is -1 and the result is 1, which puts 7 before 5.
int TNIndexDef::CompareBlocks(qint64 Key1, const TRowBlock* Row1, qint64 Key2, const TRowBlock* Row2) const {
    if (FInlineKey && Key1 != Key2) {
        const int c = Key1 < Key2 ? -1 : 1;
        return FFields.front().Ascending ? c : -c;
    }
    // Equal inline keys settle nothing yet: later fields may differ, and a null shares its key
    // with the lowest number.
    for (const TNIndexField& field : FFields) {
        if (const int c = nux::CompareValue(Row1->Cell(field.FieldIndex), Row2->Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

int TNIndexDef::ComparePrefix(const TRowBlock* Row1, const TRowBlock* Row2, int Count) const {
    for (int i = 0; i < Count && i < FieldCount(); ++i) {
        const TNIndexField& field = FFields[size_t(i)];
        if (const int c = nux::CompareValue(Row1->Cell(field.FieldIndex), Row2->Cell(field.FieldIndex),
                                            field.Ascending, field.DataType, field.Length, true))
            return c;
    }
    return 0;
}

// The place of the first entry not ranked before the key, from 0 to Count. Key must be the
// EntryKey of Row, or the shortcut through the numbers contradicts the cells.
int TNIndexDef::LowerBound(qint64 Key, const TRowBlock* Row) const {
    const int count = FIndexList->Count();
    // Rows mostly arrive in index order: a key past the last entry needs one comparison.
    if (count == 0)
        return 0;
    const TNIndexEntry& last = FIndexList->Back();
    if (CompareBlocks(last.Key, last.Row, Key, Row) < 0)
        return count;
    return FIndexList->LowerBound(
        [&](const TNIndexEntry& entry) { return CompareBlocks(entry.Key, entry.Row, Key, Row) < 0; });
}

int TNIndexDef::PlaceOf(const TRowBlock* Row) const {
    // A row found through the index is mostly changed or deleted next.
    if (FLastPlace >= 0 && FLastPlace < FIndexList->Count() && FIndexList->At(FLastPlace).Row == Row)
        return FLastPlace;
    const int place = LowerBound(EntryKey(Row), Row);
    // The key leads to a place, but the block itself must match: a different row with an equal key
    // counts as not held.
    return place < FIndexList->Count() && FIndexList->At(place).Row == Row ? place : -1;
}

bool TNIndexDef::Rebuild() {
    FIndexList->Clear();
    TNDataStore* store = DataStore();
    // Positions are numbered afresh below, so they are exact for the present count of erasures.
    FExactAt = store ? store->FData->Erasures() : NeverExact;
    if (!Maintained())
        return true;
    std::vector<TNIndexEntry> entries;
    entries.reserve(size_t(store->FetchedCount()));
    // ForEach visits the rows in table order, so the number of entries so far is the position of
    // the next row.
    store->FData->ForEach([&](const TRowBlock* row) {
        entries.push_back({EntryKey(row), row, qint32(entries.size())});
    });
    std::sort(entries.begin(), entries.end(), [this](const TNIndexEntry& a, const TNIndexEntry& b) {
        return CompareBlocks(a.Key, a.Row, b.Key, b.Row) < 0;
    });
    // After sorting, equal keys are neighbours: 3, 1, 3 becomes 1, 3, 3 and the last pair compares
    // as 0. The list was cleared at the start and is filled only past this check, so a repeat
    // leaves it empty.
    for (size_t i = 1; i < entries.size(); ++i)
        if (CompareBlocks(entries[i - 1].Key, entries[i - 1].Row, entries[i].Key, entries[i].Row) == 0)
            return false;
    FIndexList->Assign(std::move(entries));
    return true;
}

// Builds a row of full width, since comparisons pick cells by field position. Fields without a
// given key become null.
TNBinaryRow TNIndexDef::KeyRow(const QStringList& Keys) const {
    if (Keys.size() > FieldCount())
        raiseError(SKeyValuesTooLong.toString());
    const TNFields& fields = DataStore()->Fields();
    // Maps each cell position to the key meant for it, or -1. For an index B;A over fields A, B, C
    // and two keys, it holds 1, 0, -1: A takes the second key, B the first, and C is null.
    QVarLengthArray<int, 32> keyOf(fields.UtilizedCount(), -1);
    for (int i = 0; i < Keys.size(); ++i)
        keyOf[FFields[size_t(i)].FieldIndex] = i;
    thread_local TNBinaryRowBuilder builder;
    // The builder is kept per thread between calls, and a call that raised part-way may have left
    // cells in it.
    builder.Clear();
    for (int position = 0; position < fields.UtilizedCount(); ++position) {
        const TNDataType type = fields.UtilizedItem(position)->DataType();
        if (keyOf[position] >= 0)
            builder.AddString(Keys[keyOf[position]], type, false);
        else
            builder.AddNull(type);
    }
    return builder.Build();
}

bool TNIndexDef::FindKeyRow(const TNBinaryRow& Key, int& Index) const {
    const qint64 key = EntryKey(Key.Block());
    // Index is set before the outcome is known, so a failed search still tells where the key
    // belongs.
    Index = LowerBound(key, Key.Block());
    if (Index >= FIndexList->Count())
        return false;
    const TNIndexEntry& entry = FIndexList->At(Index);
    return CompareBlocks(entry.Key, entry.Row, key, Key.Block()) == 0;
}

bool TNIndexDef::FindNumberKey(qint64 Key, int& Index) const {
    PLAT_ASSERT(FInlineKey && FieldCount() == 1, QStringLiteral("Index without a number key"));
    // The null key is the lowest number too: only the rows can tell them apart.
    if (Key == NullKey)
        return FindByKey(QStringList{plat::IntToStr(Key)}, Index);
    // Descending keys rank by their complement, which turns the order round without overflow.
    const bool ascending = FFields.front().Ascending;
    // Keys 7, 5, 3 in descending order become -8, -6, -4, which ascend; a search for 5 looks for
    // -6 and finds place 1. A key that is absent gets the place where it would go.
    Index = FIndexList->RankLowerBound(
        [ascending](const TNIndexEntry& entry) { return ascending ? entry.Key : ~entry.Key; },
        ascending ? Key : ~Key);
    return Index < FIndexList->Count() && FIndexList->At(Index).Key == Key;
}

bool TNIndexDef::Find(const TNRow& Row, int& Index) const {
    return FindBinaryRow(DataStore()->CreateBinaryRow(Row, false), Index);
}

bool TNIndexDef::FindBinaryRow(const TNBinaryRow& Row, int& Index) const {
    DataStore()->CheckRowWidth(Row.CellCount());
    return FindKeyRow(Row, Index);
}

bool TNIndexDef::FindByKey(const QStringList& Keys, int& Index) const {
    return FindKeyRow(KeyRow(Keys), Index);
}

bool TNIndexDef::FindByKey(std::span<const TNRowItem> Keys, int& Index) const {
    QStringList keys;
    for (const TNRowItem& key : Keys)
        keys.append(key.ToString());
    return FindByKey(keys, Index);
}

bool TNIndexDef::FindByKeyValues(const plat::Variant& Values, int& Index) const {
    QStringList keys;
    // Dates are turned into N-strings explicitly, because KeyRow reads its keys in that form.
    auto add = [&keys](const plat::Variant& value) {
        keys.append(value.Kind() == plat::VariantKind::Date ? DateTimeToNString(value.DateValue())
                                                            : plat::VarToStr(value));
    };
    if (plat::VarIsArray(Values))
        for (const plat::Variant& value : plat::VarArrayElements(Values))
            add(value);
    else
        add(Values);
    return FindByKey(keys, Index);
}

bool TNIndexDef::FindByKeyValues(std::span<const TNRowItem> Values, int& Index) const {
    return FindByKey(Values, Index);
}

// Writes Index only on a match, which FindByKeyWithCheck relies on. For an index A;-B with rows
// (1,9), (1,4), (2,7), the key 1 finds place 0, while a whole key with B null would land at place
// 2, since nulls come last in a descending field.
bool TNIndexDef::PrefixSearch(const QStringList& Keys, int& Index) const {
    const TNBinaryRow key = KeyRow(Keys);
    const int count = int(Keys.size());
    // Only the given fields take part, so that the first row with the prefix is found whatever
    // the direction of the fields after them.
    const int place = FIndexList->LowerBound(
        [&](const TNIndexEntry& entry) { return ComparePrefix(entry.Row, key.Block(), count) < 0; });
    if (place >= FIndexList->Count())
        return false;
    const TRowBlock* row = FIndexList->At(place).Row;
    // The place found may belong to a greater prefix, so the given keys are checked against the
    // row, here as texts compared by the rules of row items.
    for (int i = 0; i < count; ++i) {
        const TNIndexField& field = FFields[size_t(i)];
        if (TNRowItem(GetString(row->Cell(field.FieldIndex), field.DataType, true)) != TNRowItem(Keys[i]))
            return false;
    }
    Index = place;
    return true;
}

bool TNIndexDef::FindByKeyWithCheck(const QStringList& Keys, int& Index) const {
    // A leading part of the key finds the first row with that part in index order, also when
    // a row with nulls in the other fields matches it exactly.
    if (Keys.size() < FieldCount()) {
        // Called for the Index it sets, not for its result: when no row has the prefix, the caller
        // still gets the place where the key would go.
        FindByKey(Keys, Index);
        int place;
        if (PrefixSearch(Keys, place)) {
            Index = place;
            return true;
        }
        return false;
    }
    // With all fields given, the exact search goes first; the prefix search then gives keys a
    // second chance under its own text comparison.
    if (FindByKey(Keys, Index))
        return true;
    int place;
    if (PrefixSearch(Keys, place)) {
        Index = place;
        return true;
    }
    return false;
}

bool TNIndexDef::FindByKeyWithCheck(std::span<const TNRowItem> Keys, int& Index) const {
    QStringList keys;
    for (const TNRowItem& key : Keys)
        keys.append(key.ToString());
    return FindByKeyWithCheck(keys, Index);
}

TNIndexDef* TNIndexDefs::Add(const QString& FieldNames) {
    BeginUpdate();
    TNIndexDef* index = nullptr;
    try {
        index = Add();
        index->SetFieldNames(FieldNames);
    } catch (...) {
        // The index is still null if adding the item itself failed. Otherwise it is removed before
        // EndUpdate, so the collection is back to its former items when the update ends.
        if (index)
            Delete(index->Index());
        EndUpdate();
        throw;
    }
    EndUpdate();
    return index;
}

// Remembered lists are matched by their text as given, so "a;b" and "A;B" are remembered
// separately though they find the same index.
TNIndexDef* TNIndexDefs::FindKey(const QString& FieldNames, bool Partial, bool CreateIfMissing) {
    // Only indexes found are remembered (a later index may match a list that found none), and
    // changing or freeing any index forgets them all.
    for (const TFoundKey& found : FFoundKeys)
        if (found.Partial == Partial && found.FieldNames == FieldNames)
            return found.Index;
    auto remember = [&](TNIndexDef* index) {
        // At most eight lookups are kept, the oldest making way, so the linear scan above stays
        // short.
        if (FFoundKeys.size() >= 8)
            FFoundKeys.erase(FFoundKeys.begin());
        FFoundKeys.push_back({FieldNames, Partial, index});
        return index;
    };
    const std::vector<TIndexEntryName> entries = parseEntries(FieldNames);
    for (int i = 0; i < Count(); ++i) {
        TNIndexDef* index = Items(i);
        const std::vector<TNIndexField>& fields = index->Fields();
        // Partial lets an index have more fields than asked for: A;B;-C answers "A;B" but not
        // "A;-B", as directions must agree too. An empty list matches the first index when
        // Partial.
        if (Partial ? fields.size() < entries.size() : fields.size() != entries.size())
            continue;
        bool same = true;
        for (size_t j = 0; j < entries.size() && same; ++j)
            same = fields[j].FieldName == entries[j].Name && fields[j].Ascending == entries[j].Ascending;
        if (same)
            return remember(index);
    }
    return CreateIfMissing ? Add(FieldNames) : nullptr;
}

// The order of the indexes counts, while their own names and the types of their fields do not.
bool TNIndexDefs::IsEqual(const TNIndexDefs& Other) const {
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const std::vector<TNIndexField>& a = Items(i)->Fields();
        const std::vector<TNIndexField>& b = Other.Items(i)->Fields();
        if (a.size() != b.size())
            return false;
        for (size_t j = 0; j < a.size(); ++j)
            if (a[j].FieldName != b[j].FieldName || a[j].Ascending != b[j].Ascending)
                return false;
    }
    return true;
}

void TNIndexDefs::Update(TNCollectionItem* Item) {
    TNCollection::Update(Item);
    if (TNDataStore* store = DataStore())
        store->PostEvent(evIndex);
}

} // namespace nux

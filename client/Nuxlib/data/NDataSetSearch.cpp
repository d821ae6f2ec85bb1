// Search, lookup and value totals of a data set.
//
// A search takes the cheapest way: the data set's own order for an exact key over its sort
// fields, a store index whose leading fields the key names, or a scan of the held rows. Every
// way matches a key field by the same rules (one matcher), so the answer never depends on which
// indexes the store happens to have.

#include "data/NDataSet.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "core/Utils.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace nux {

using namespace plat;

namespace {

std::vector<Variant> keyValueList(const Variant& KeyValues, int Count) {
    // A single key field takes the value as it stands, so an array is not unpacked here. Several
    // fields need an array of exactly that many elements.
    if (Count == 1)
        return {KeyValues};
    if (!VarIsArray(KeyValues))
        throw ENError(SKeyValueCount.toString().arg(1).arg(Count), -1);
    const std::span<const Variant> elements = VarArrayElements(KeyValues);
    if (int(elements.size()) != Count)
        throw ENError(SKeyValueCount.toString().arg(qsizetype(elements.size())).arg(Count), -1);
    return {elements.begin(), elements.end()};
}

// One key field against a cell. The key is converted once; Cyrillic and Latin letters fold
// alike, and an empty key matches a null cell for every type.
class TKeyMatcher {
public:
    TKeyMatcher(const Variant& Key, TNDataType Type, int FieldIndex, TLocateOptions Options)
        : FType(Type), FFieldIndex(FieldIndex), FOptions(Options), FKey(Key) {
        FText = VarToStr(Key);
        FEmpty = FText.isEmpty();
        switch (Type) {
        case dtString:
            // The cells are compared with this form directly, so the folding is done once for the
            // whole search.
            FText = StringToNString(FText);
            break;
        case dtLong:
            // A text that is no number leaves the flag down: Matches then refuses every filled
            // cell, and the search finds nothing instead of raising.
            FNumeric = TryStrToInt64(FText, FNumber);
            break;
        case dtDateTime:
        // Nothing to prepare: Matches wraps the cell as a Variant and compares it with the key
        // itself.
        case dtCurrency:
            break;
        default:
            // Types without a matching rule, dtBCD among them, are refused here, before any row is
            // looked at.
            throw ENError(SUnsupportedDatatype.toString(), -1);
        }
    }
    bool Matches(const TNBinaryRow& Row) const {
        const TNCellView cell = Row.Cell(FFieldIndex);
        if (cell.IsNull())
            return FEmpty;
        // Without this test an empty key with loPartialKey would match every text, since each one
        // starts with the empty string.
        if (FEmpty)
            return false;
        switch (FType) {
        case dtString: {
            const QStringView text = GetStrView(cell);
            const Qt::CaseSensitivity cs =
                FOptions & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // "Iv" finds "Ivanov" this way. The option acts on strings only; the other types
            // always compare whole values.
            if (FOptions & loPartialKey)
                return text.startsWith(FText, cs);
            return text.compare(FText, cs) == 0;
        }
        case dtLong:
            return FNumeric && GetLong(cell) == FNumber;
        case dtDateTime:
            return Variant::FromDateTime(GetDateTime(cell)) == FKey;
        case dtCurrency:
            return Variant(GetCurrency(cell)) == FKey;
        default:
            return false;
        }
    }

private:
    TNDataType FType;
    int FFieldIndex;
    TLocateOptions FOptions;
    Variant FKey;
    QString FText;
    qint64 FNumber = 0;
    bool FNumeric = false;
    bool FEmpty = false;
};

// A key value as the N-string text of a sort or index field; False for a number that is none,
// which nothing can match.
bool keyText(TNDataType Type, const Variant& Value, QString& Text) {
    switch (Type) {
    case dtLong: {
        Text = VarToStr(Value);
        qint64 number = 0;
        // An empty value is valid and stays empty: it is the key that looks for null cells.
        if (Text.isEmpty())
            return true;
        if (!TryStrToInt64(Text.trimmed(), number))
            return false;
        // Printing the parsed number gives one spelling per value, so " 7 " and "7" become the
        // same key.
        Text = LongToNString(number);
        return true;
    }
    case dtString:
    case dtDateTime:
    case dtCurrency:
    case dtBCD:
        try {
            Text = VariantToNString(Value, Type);
        } catch (const ENError&) {
            throw;
        } catch (const plat::Exception& e) {
            throw ENError(e.Message(), -1);
        }
        return true;
    default:
        throw ENError(SUnknownType.toString(), -1);
    }
}

// The key text into a cell, as a key row holds it.
void putKeyText(TNCell& Cell, const QString& Text, TNDataType Type) {
    // A string is folded as TKeyMatcher folds its key, so the index way and the scan compare the
    // same form.
    if (Type == dtString)
        SetStr(Cell, StringToNString(Text));
    else
        SetString(Cell, Text, Type, false);
}

std::vector<TNDataSetIndexField> fieldsOf(const TNIndexDef& Index) {
    std::vector<TNDataSetIndexField> fields;
    // The values are matched to the members by position, so their order must follow that of
    // TNDataSetIndexField.
    for (const TNIndexField& field : Index.Fields())
        fields.push_back({field.FieldName, field.Ascending, field.DataType, field.Length, field.FieldIndex});
    return fields;
}

} // namespace

bool TNBookmarksList::Find(const TBookmark& Bookmark, int& Index) const {
    // A linear search; on a miss Index is -1 and the result false.
    const auto it = std::find(begin(), end(), Bookmark);
    Index = it == end() ? -1 : int(it - begin());
    return Index != -1;
}

// --- locating ------------------------------------------------------------------------------------

bool TNDataSet::CreateRow(const std::vector<TNDataSetIndexField>& Fields,
                          const std::vector<Variant>& KeyValues, int Count, TNCachedRow& Row) const {
    // The row starts out fresh, so fields past Count hold no value from an earlier key. KeyValues
    // must have a value for each field that is filled.
    Row.SetDataSet(*this, true);
    QString text;
    for (int i = 0; i < Count && i < int(Fields.size()); ++i) {
        const TNDataSetIndexField& field = Fields[size_t(i)];
        // False tells the caller that no row can match, which is an answer and not an error.
        if (!keyText(field.DataType, KeyValues[size_t(i)], text))
            return false;
        Row.SetStringValue(field.FieldIndex, text, field.DataType);
    }
    return true;
}

// The result is a position in the store, not a place in the data set's order; -1 means not found.
int TNDataSet::LocateRecord(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    return LocateRecordWhere(KeyFields, KeyValues, Options, {});
}

int TNDataSet::LocateRecordWhere(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                                 const std::function<bool(int Position)>& Accept) {
    CheckBrowseMode();
    CatchUpWithStore();
    // Searches mostly repeat the same key fields: their parsed form is kept.
    if (KeyFields != FSearchKeyFields) {
        FSearchUpperKeyFields = UpperCase(KeyFields);
        // Empty parts are dropped, so "ID;" names one field, and the number of names decides how
        // many values are expected.
        FSearchNames = FSearchUpperKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        FSearchKeyFields = KeyFields;
    }
    const QString& keyFields = FSearchUpperKeyFields;
    const QStringList& names = FSearchNames;
    const std::vector<Variant> values = keyValueList(KeyValues, int(names.size()));
    const auto accepted = [&](int position) { return !Accept || Accept(position); };

    // 1. An exact key over the data set's own sort fields: one search in its order.
    if (!FStoreIndex->Bound() && Options == 0 && UpperCase(DeleteDash(FIndexFields)) == keyFields) {
        // This way needs the same fields in the same order and no options, because Find compares
        // whole keys in the data set's sort order.
        std::vector<TNDataSetIndexField> fields;
        for (int i = 0; i < FStoreIndex->GetFieldCount(); ++i)
            fields.push_back(FStoreIndex->GetIndexField(i));
        TNCachedRow key;
        if (!CreateRow(fields, values, int(fields.size()), key))
            return -1;
        int place = -1;
        if (!FStoreIndex->Find(key, place))
            return -1;
        // Find answers with a place in the order; Get turns it into the store position that
        // callers expect.
        const int position = FStoreIndex->Get(place);
        // The own order holds only rows that pass the filter; a range it does not know.
        return CheckForRange(GetCachedRow(position), true, true) && accepted(position) ? position : -1;
    }

    // 2. The store index with the longest run of leading key fields.
    TNIndexDef* best = nullptr;
    // The loop below ends as soon as one index covers the whole key, since no longer run is
    // possible.
    int run = 0;
    const TNIndexDefs& defs = FDataStore->IndexDefs();
    for (int i = 0; i < defs.Count() && run < int(names.size()); ++i) {
        TNIndexDef* index = defs.Items(i);
        int n = 0;
        while (n < index->FieldCount() && n < int(names.size()) && index->Field(n) == names[n]) {
            // Under a partial or case-insensitive search, matching texts need not stand together
            // in the index, so the run stops before a string field and the matchers take it over.
            // Number fields ahead of it still count.
            if (Options != 0 && index->Fields()[size_t(n)].DataType == dtString)
                break;
            ++n;
        }
        // For the key A;B;C, an index on A, B, D gives a run of 2 and one on B, A gives 0. Between
        // equal runs the first index stays.
        if (n > run) {
            run = n;
            best = index;
        }
    }

    // Stays empty when the index covers every key field; matches then accepts each row of the
    // walk.
    std::vector<TKeyMatcher> matchers;
    const auto resolve = [&](int from) {
        const bool scan = from == 0; // else the fields past an index's leading ones
        for (int i = from; i < int(names.size()); ++i) {
            TNField* field = nullptr;
            if (!FDataStore->Fields().FieldByName(names[i], field))
                throw ENError(
                    scan ? SLookupKeyNotFound.toString() + names[i] : SIndexLookupKeyNotFound.toString(), -1);
            // The store knows the field but has no cell for it, so there is nothing to compare.
            if (field->FieldIndex() < 0)
                throw ENError(scan ? SLookupKeyNotUtilized.toString() + names[i]
                                   : SIndexLookupKeyNotUtilized.toString(),
                              -1);
            // On a scan a BCD field gets past this line and is refused by the matcher's
            // constructor instead.
            if (!scan && field->DataType() == dtBCD)
                throw ENError(SUnsupportedDataType.toString(), -1);
            matchers.emplace_back(values[size_t(i)], field->DataType(), field->FieldIndex(), Options);
        }
    };
    const auto matches = [&](const TNBinaryRow& row) {
        for (const TKeyMatcher& matcher : matchers)
            if (!matcher.Matches(row))
                return false;
        return true;
    };
    // Without a range or a filter the row's calculated values are not needed.
    const bool narrowed = RangeActive() || Filtered();
    const auto candidate = [&](int position) {
        // Callers test the key before this, so the range, the filter handlers and Accept run only
        // for rows that already match.
        return (!narrowed || PassesRangeAndFilter(GetCachedRow(position))) && accepted(position);
    };

    // 3. No index: a scan of the held rows.
    if (!best) {
        resolve(0);
        // Rows still unfetched are not searched. The first hit here is the one with the lowest
        // store position, while the index way below returns the first in index order.
        const int count = FDataStore->FetchedCount();
        for (int position = 0; position < count; ++position)
            if (matches(FDataStore->GetBinaryRow(position)) && candidate(position))
                return position;
        return -1;
    }

    // 4. The index: the first row of its first run fields by the index's own prefix search, the
    // other key fields matched on the walk from there. The key is held as cells of its own
    // rather than a whole key row.
    const std::vector<TNDataSetIndexField> fields = fieldsOf(*best);
    // The key is kept in two forms: cells for comparing rows on the walk, and texts in prefix for
    // the index's own search.
    std::vector<TNCell> keyCells(static_cast<size_t>(run));
    QStringList prefix(run);
    QString text;
    for (int i = 0; i < run; ++i) {
        const TNDataSetIndexField& field = fields[size_t(i)];
        const Variant& value = values[size_t(i)];
        // A whole number for a number field needs no text round trip.
        if (field.DataType == dtLong &&
            (value.Kind() == VariantKind::Int64 || value.Kind() == VariantKind::Int32)) {
            const qint64 number =
                value.Kind() == VariantKind::Int64 ? value.Int64Value() : value.Int32Value();
            SetLong(keyCells[size_t(i)], false, number);
            prefix[i] = LongToNString(number);
            // Both forms are set for this field, so the text conversion below and the filling of
            // prefix further down pass it by.
            continue;
        }
        if (!keyText(field.DataType, value, text))
            return -1;
        putKeyText(keyCells[size_t(i)], text, field.DataType);
    }
    for (int i = 0; i < run; ++i) {
        if (fields[size_t(i)].DataType == dtBCD)
            throw ENError(SUnsupportedDataType.toString(), -1);
        // A new QStringList holds null strings, so this fills only the fields that did not take
        // the whole-number path.
        if (prefix[i].isNull())
            prefix[i] = GetString(keyCells[size_t(i)].View(), fields[size_t(i)].DataType, true);
    }
    int lo = -1;
    if (!best->FindByKeyWithCheck(prefix, lo))
        return -1;
    const auto comparePrefix = [&](const TNBinaryRow& row) {
        for (int i = 0; i < run; ++i) {
            const TNDataSetIndexField& field = fields[size_t(i)];
            // The first field that differs decides, so zero means that all the leading fields are
            // equal.
            if (const int c = CompareValue(row.Cell(field.FieldIndex), keyCells[size_t(i)].View(),
                                           field.Ascending, field.DataType, field.Length, true))
                return c;
        }
        return 0;
    };
    // Comes after the prefix search: when the prefix is not found, the remaining names are not
    // even looked up.
    resolve(run);
    for (int place = lo; place < best->Count(); ++place) {
        const TNBinaryRow row = best->GetBinaryRow(place);
        // Rows with equal leading fields stand together, so the first different one ends the
        // search. For the key A;C = 5;9 over an index on A with rows (5,7), (5,9), (6,9), the
        // first is skipped, the second returned, and the third would have ended the walk.
        if (comparePrefix(row) != 0)
            return -1;
        if (!matches(row))
            continue;
        const int position = best->Get(place);
        if (candidate(position))
            return position;
    }
    return -1;
}

bool TNDataSet::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    const int position = LocateRecord(KeyFields, KeyValues, Options);
    if (position < 0)
        return false;
    DoBeforeScroll();
    // The found row becomes the cursor's key, and FindKey then looks for its place in the data
    // set's own order. The search went through the store, so a row missing from that order comes
    // to light only here, as an error.
    FCurIndexPos = GetCachedRow(position);
    FBeforeBOF = false;
    FAfterEOF = false;
    int place = -1;
    if (!FindKey(place))
        throw ENError(SFilterChangedWithoutSoftRefresh.toString() + GetName(), -1);
    FKnownPlace = place; // the record is read at once: no second search for it
    try {
        Resync(rmExact | rmCenter);
    } catch (...) {
        // The known place holds for this one resync; left behind, it would stand in for the search
        // of some other record.
        FKnownPlace = -1;
        throw;
    }
    FKnownPlace = -1;
    DataEvent(deDataSetScroll, 0);
    DoAfterScroll();
    return true;
}

bool TNDataSet::Locate(const QString& KeyFields, const TNRow& Values, TLocateOptions Options) {
    std::vector<Variant> values;
    // Every value goes on as text; the key conversion turns it into the type of its field.
    for (const TNRowItem& item : Values)
        values.emplace_back(item.ToString());
    // One value is passed bare, because for a single field a one-element array would be taken as
    // the key itself.
    return Locate(KeyFields, values.size() == 1 ? values.front() : VarArrayOf(values), Options);
}

bool TNDataSet::HasRow(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // Only searches: the cursor is not placed on the row that was found.
    return LocateRecord(KeyFields, KeyValues, Options) >= 0;
}

bool TNDataSet::HasRow(const QString& KeyFields, const Variant& KeyValues, qint64 ExceptID,
                       TLocateOptions Options) {
    // Any other matching row counts, not only the first one found.
    const int idIndex = FDataStore->Fields().FieldIndexByName(QStringLiteral("ID"));
    const QString except = QString::number(ExceptID);
    return LocateRecordWhere(KeyFields, KeyValues, Options, [&](int position) {
               // The ID is compared as decimal text. Refusing the excepted row here lets a walk
               // over the held rows go on to the next match.
               return FDataStore->GetRowFieldString(position, idIndex) != except;
           }) >= 0;
}

bool TNDataSet::LocateByRowID(qint32 RowID) {
    int position = -1;
    if (!FDataStore->GetByRowID(RowID, position))
        return false;
    const TBookmark bookmark = FDataStore->GetBookmark(position);
    // Being held by the store is not enough: the bookmark must also be valid in this data set
    // before the cursor is moved to it.
    if (!BookmarkValid(bookmark))
        return false;
    GotoBookmark(bookmark);
    PLAT_ASSERT(GetRowID() == RowID, QStringLiteral("TNDataSet.LocateByRowID: RowID = ARowID"));
    return true;
}

bool TNDataSet::LocateIndexValues(const Variant& Values) {
    // Without values there is no key to look for, so no search is made.
    if (Values.IsEmpty() || Values.IsNull())
        return false;
    return Locate(DeleteDash(FIndexFields), Values, 0);
}

Variant TNDataSet::GetIndexValues() {
    // The values come in the order of the sort fields, which is the form LocateIndexValues takes
    // back.
    return FieldValues(DeleteDash(FIndexFields));
}

Variant TNDataSet::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultFields) {
    int position = LocateRecord(KeyFields, KeyValues, 0);
    if (position < 0 && OnLookupNotFoound) {
        // The handler may ask for one more search, for instance after adding the missing row; a
        // second miss gives Null without asking again.
        bool tryAgain = false;
        OnLookupNotFoound(*this, KeyFields, tryAgain);
        if (tryAgain)
            position = LocateRecord(KeyFields, KeyValues, 0);
    }
    if (position < 0)
        return Variant::Null();
    const QStringList names = UpperCase(ResultFields).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // With no range and no filter, results that are plain store fields are read straight from the
    // row, and no record is calculated.
    if (!Filtered() && !RangeActive()) {
        std::vector<Variant> values;
        const TNBinaryRow row = FDataStore->GetBinaryRow(position);
        for (const QString& name : names) {
            const int index = FDataStore->GetFieldIndex(name);
            // The name is not a store field. Leaving early makes values shorter than names, so the
            // size test below fails and the full calculation takes over: for one store field and
            // one calculated field it compares 1 with 2.
            if (index < 0)
                break;
            const TNDataType type = FDataStore->Fields().UtilizedItem(index)->DataType();
            if (type == dtBCD)
                throw ENError(SUnsupportedDataType.toString(), -1);
            const TNCellView cell = row.Cell(index);
            values.push_back(cell.IsNull() ? Variant::Null() : GetVariant(cell, type, false));
        }
        if (values.size() == size_t(names.size()))
            return values.size() == 1 ? values.front() : VarArrayOf(values);
    }
    // Calculated and lookup results, a filter or a range: the whole record is calculated.
    const TRecordBuffer buffer = TempBuffer();
    const TNCachedRow& row = GetCachedRow(position);
    // The record is built in the temporary buffer, so the cursor and its own record are left
    // alone.
    RecordToBuffer(row, buffer);
    const TBookmark bookmark = FDataStore->GetBookmark(position);
    // The copy is cut to the smaller of the two sizes, so a long bookmark cannot run over the end
    // of its slot in the buffer.
    std::memcpy(buffer + FBookmarkOfs, bookmark.constData(),
                size_t(std::min<qsizetype>(bookmark.size(), BookmarkSize())));
    const TDataSetState saved = SetTempState(dsCalcFields);
    FCalcBuffer = buffer;
    Variant result = Variant::Null();
    try {
        if (PassesRangeAndFilter(row)) {
            // The check above works in TempBuffer too and may run a filter handler, so the
            // calculation buffer is pointed at the record again before its fields are calculated.
            FCalcBuffer = buffer;
            CalculateFields(buffer);
            result = FieldValues(ResultFields);
        }
    } catch (...) {
        // The dsCalcFields state is undone on this way out as well, or the data set would stay in
        // it after a failing handler.
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

int TNDataSet::Compare(const QString& Bookmark1, const QString& Bookmark2) {
    if (!FDataStore)
        throw ENError(QStringLiteral("DataStore should be assigned: DataSet ") + GetName(), -1);
    if (!Active())
        throw ENError(QStringLiteral("DataSet should be active: DataSet ") + GetName(), -1);
    int first = -1;
    int second = -1;
    if (!FDataStore->FindBookmark(Bookmark1, first))
        first = -1;
    if (!FDataStore->FindBookmark(Bookmark2, second))
        second = -1;
    // Covers the same row twice and also two unknown bookmarks, both of which are -1. A single
    // unknown one sorts before any known row.
    if (first == second)
        return 0;
    if (first < 0)
        return -1;
    if (second < 0)
        return 1;
    // Known rows compare by the data set's sort order, not by their position in the store.
    return FStoreIndex->Compare(GetCachedRow(first), GetCachedRow(second));
}

void TNDataSet::RecordIterator(const IRowHandler& Handler) {
    CatchUpWithStore();
    // Visits the whole order from the first place on and does not apply the range. The count is
    // read again on each turn, so the loop follows a handler that changes it.
    for (int place = 0; place < IndexCount(); ++place)
        Handler(place, FDataStore->GetRow(FStoreIndex->Get(place)));
}

// --- values and totals ---------------------------------------------------------------------------

int TNDataSet::GetFieldIndexByFieldName(const QString& Name) const {
    const int index = FDataStore->GetFieldIndex(Name);
    if (index >= 0)
        return index;
    const int calc = GetCalcFieldIndex(Name);
    // Calculated fields are numbered after the store's: with 10 utilized fields, calculated field
    // 2 gets index 12. An unknown name gives -1.
    return calc >= 0 ? FDataStore->Fields().UtilizedCount() + calc : -1;
}

void TNDataSet::SetSumFieldUsed(TNCalcFieldInfo& Info) {
    if (Info.FUseInCalc)
        return;
    // FUseInCalc stays up, so the refresh is made on the first use only. FNeedCalc is up just
    // while the refresh runs and comes down again even if that fails.
    Info.FUseInCalc = true;
    Info.FNeedCalc = true;
    try {
        SoftRefreshCache(nullptr);
    } catch (...) {
        Info.FNeedCalc = false;
        throw;
    }
    Info.FNeedCalc = false;
}

TNCellView TNDataSet::GetBinaryData(const QString& FieldName, int Position) {
    const int index = FDataStore->GetFieldIndex(FieldName);
    if (index >= 0)
        return GetCachedRow(Position).GetValuePtr(index);
    const int calc = GetCalcFieldIndex(FieldName);
    if (calc < 0)
        return {};
    // The order matters: the field is enlisted for calculation, the record is calculated, and only
    // then does its cache cell hold the value.
    SetSumFieldUsed(*FCalcFields[size_t(calc)]);
    CalcCacheRecord(Position, false, false);
    return GetCachedRow(Position).Cache()[calc].View();
}

Currency TNDataSet::GetAsCurrency(const QString& FieldName, int Position) {
    return GetCurrency(GetBinaryData(FieldName, Position));
}

qint64 TNDataSet::GetAsInt64(const QString& FieldName, int Position) {
    return GetLong(GetBinaryData(FieldName, Position));
}

TBcd TNDataSet::GetAsCurrencyBCD(const QString& FieldName, int Position) {
    const int index = FDataStore->GetFieldIndex(FieldName);
    const int calc = index < 0 ? GetCalcFieldIndex(FieldName) : -1;
    if (index < 0 && calc < 0)
        return NullBcd;
    // The cell view is read according to a type given from outside, so the type is found first,
    // from the store field or the calculated one.
    const TNDataType type = index >= 0 ? FDataStore->Fields().UtilizedItem(index)->DataType()
                                       : FCalcFields[size_t(calc)]->FDataType;
    const TNCellView cell = GetBinaryData(FieldName, Position);
    TBcd result = NullBcd;
    if (type == dtBCD) {
        GetBCD(cell, result);
        return result;
    }
    // Any other type is read as currency and then turned into BCD.
    CurrToBCD(GetCurrency(cell), result);
    return result;
}

// Carries two sums of which one is in use: whole numbers add up in Amount, currency and BCD in
// Bcd, and IsBcd tells which to read.
struct TNDataSet::TTotals {
    Currency Amount;
    TBcd Bcd = IntegerToBcd(0);
    bool IsBcd = false;
};

TNDataSet::TTotals TNDataSet::SumTotals(const QString& FieldName, const QString& FilterField,
                                        const QStringList& FilterValues) {
    if (!FDataStore->Active())
        throw ENError(QStringLiteral("DataStore \"%1\" is closed").arg(FDataStore->Name()), -1);
    TTotals totals;
    // With rows still unfetched the sum would cover only part of the data.
    PLAT_ASSERT(FDataStore->FetchedCount() == FDataStore->RecordCount(),
                QStringLiteral("TNDataSet.GetSumAmount: FDataStore.FetchedCount = FDataStore.RecordCount"));
    int index = FDataStore->GetFieldIndex(FieldName);
    TNDataType type = dtString;
    if (index >= 0) {
        type = FDataStore->Fields().UtilizedItem(index)->DataType();
    } else {
        const int calc = GetCalcFieldIndex(FieldName);
        if (calc < 0)
            return totals;
        TNCalcFieldInfo& info = *FCalcFields[size_t(calc)];
        // Must come before the loop, which reads the calculated cells straight from the cached
        // rows.
        SetSumFieldUsed(info);
        type = info.FDataType;
        index = FDataStore->Fields().UtilizedCount() + calc;
    }
    totals.IsBcd = type == dtBCD || type == dtCurrency;
    int filterIndex = -1;
    TNDataType filterType = dtString;
    // The filter needs both a field and at least one value; with either missing, every row of the
    // order is added.
    if (!FilterField.isEmpty() && !FilterValues.isEmpty()) {
        const TNField* field = FDataStore->FieldByName(FilterField); // an unknown name raises
        filterIndex = field->FieldIndex();
        filterType = field->DataType();
    }
    // Walks the data set's order, so rows that the filter keeps out are not summed.
    for (int place = 0; place < IndexCount(); ++place) {
        const TNCachedRow& row = GetCachedRow(FStoreIndex->Get(place));
        // Values are compared as text and without regard to case, so FilterValues must be written
        // the way GetStringValue prints the cell.
        if (filterIndex >= 0 &&
            !FilterValues.contains(row.GetStringValue(filterIndex, filterType), Qt::CaseInsensitive))
            continue;
        const TNCellView cell = row.GetValuePtr(index);
        switch (type) {
        case dtLong:
            totals.Amount += Currency::FromInt64(GetLong(cell)); // raises on overflow
            break;
        case dtCurrency: {
            TBcd value = NullBcd;
            // Null and zero cells add nothing, and neither does an amount that cannot be turned
            // into BCD.
            if (!cell.IsNull() && CurrToBCD(GetCurrency(cell), value) && !BcdIsZero(value))
                totals.Bcd = totals.Bcd + value;
            break;
        }
        case dtBCD: {
            TBcd value = NullBcd;
            GetBCD(cell, value);
            if (!cell.IsNull() && !BcdIsZero(value))
                totals.Bcd = totals.Bcd + value;
            break;
        }
        default:
            // Strings, dates and other types have no sum, so the total stays at zero.
            break;
        }
    }
    return totals;
}

Currency TNDataSet::GetSumAmount(const QString& FieldName) {
    return GetFilteredSumAmount(FieldName, QString(), QStringList());
}

Currency TNDataSet::GetFilteredSumAmount(const QString& FieldName, const QString& FilterField,
                                         const QStringList& FilterValues) {
    const TTotals totals = SumTotals(FieldName, FilterField, FilterValues);
    if (!totals.IsBcd)
        return totals.Amount;
    Currency result;
    // Currency values are added up in BCD too, so only the final total has to fit into a Currency;
    // one that cannot be converted raises.
    if (!BCDToCurr(totals.Bcd, result))
        throw ENError(QStringLiteral("Ошибка преобразования BCD-поля ") + FieldName, -1);
    return result;
}

TBcd TNDataSet::GetSumAmountBCD(const QString& FieldName) {
    const TTotals totals = SumTotals(FieldName, QString(), QStringList());
    if (totals.IsBcd)
        return totals.Bcd;
    // Exact: the amount's ten-thousandths become the decimal's digits.
    TBcd result = NullBcd;
    CurrToBCD(totals.Amount, result);
    return result;
}

int TNDataSet::GetMaxColumnSize(const QString& FieldName, const std::function<int(QStringView)>& TextWidth) {
    const int index = GetFieldIndexByFieldName(FieldName);
    if (index < 0)
        return 0;
    // Splits the common numbering again: with 10 store fields, index 12 is calculated field 2.
    const int dataCount = FDataStore->Fields().UtilizedCount();
    const TNDataType type = index < dataCount ? FDataStore->Fields().UtilizedItem(index)->DataType()
                                              : FCalcFields[size_t(index - dataCount)]->FDataType;
    int widest = 0;
    // Measures every fetched row of the store, whether or not the filter or range shows it. The
    // unit is whatever TextWidth returns, and with no rows the result is 0.
    for (int position = 0; position < FDataStore->FetchedCount(); ++position)
        widest = std::max(widest, TextWidth(GetCachedRow(position).GetStringValue(index, type)));
    return widest;
}

} // namespace nux

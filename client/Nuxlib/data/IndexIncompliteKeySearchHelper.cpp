/*
 * Walks a store index from the first row with a given partial key to the first row without it, and
 * turns the rows on the way into XML elements or a sum. The long FindFirst keeps the store, the
 * index, the key values and the key's field positions; the index search then gives a starting
 * position, and CheckPosition turns a position into a loaded row or an ended walk. FindNext moves
 * one position on and runs the same check, so the loops below are FindFirst, Finded, FindNext. A
 * pointer to the store is kept, so the store must outlive the walk.
 */
#include "data/IndexIncompliteKeySearchHelper.h"

#include "core/CurrUtils.h"
#include "platform/Exceptions.h"

namespace nux {

using namespace plat;

void TIndexIncompliteKeySearchHelper::FindFirst(TNDataStore& Store, const QString& IndexFields,
                                                const QString& KeyFields, const QStringList& KeyValues) {
    // The text test of the key fields: a descending first index field ("-DOC") never accepts.
    const QString index = QLatin1Char(';') + IndexFields + QLatin1Char(';');
    // The semicolons make the match end at a field border: ";DOC;LINE;" starts with ";DOC;", but
    // key fields "DO" give ";DO;" and raise.
    if (!index.startsWith(QLatin1Char(';') + KeyFields + QLatin1Char(';')))
        throw plat::Exception(SInvalidIncompliteKey.toString());
    FDataStore = &Store;
    FIndexDef = Store.IndexDefs().FindKey(IndexFields, true, true);
    FKeyValues = KeyValues;
    FKeyFields = KeyFields.split(QLatin1Char(';'));
    // A helper may be used again with another key; positions left from the last one would be
    // compared with the new values.
    FFieldIndex.clear();
    for (const QString& field : FKeyFields)
        FFieldIndex.push_back(Store.GetFieldIndex(field));
    FindFirst();
}

void TIndexIncompliteKeySearchHelper::FindFirst() {
    if (!FIndexDef) {
        Reset();
        return;
    }
    // The search's own result is not looked at. The position alone tells, and -1 ends the walk in
    // CheckPosition.
    FPos = -1;
    FIndexDef->FindByKey(FKeyValues, FPos);
    CheckPosition();
}

// Call it while Finded is true; it relies on the index and position the last search left.
void TIndexIncompliteKeySearchHelper::FindNext() {
    ++FPos;
    CheckPosition();
}

void TIndexIncompliteKeySearchHelper::Reset() {
    FFinded = false;
    FRecordIndex = -1;
    FRowID = -1;
    FRow.clear();
}

// Ends the walk at the first row whose key differs, which works because rows with one leading key
// stand together in the index. For key "5" over rows (5,1), (5,2), (6,1), positions 0 and 1 are
// accepted and position 2 resets.
void TIndexIncompliteKeySearchHelper::CheckPosition() {
    if (FPos < 0 || FPos >= FDataStore->FetchedCount() || FPos >= FIndexDef->Count()) {
        Reset();
        return;
    }
    // The index position is turned into the store's own record number, which the row, the row id
    // and the XML output go by.
    FRecordIndex = FIndexDef->Get(FPos);
    FRowID = -1;
    FRow = FDataStore->GetSafeRow(FRecordIndex);
    // The shorter list sets the length, so fewer values than key fields compare just the fields
    // that have a value.
    for (size_t i = 0; i < FFieldIndex.size() && i < size_t(FKeyValues.size()); ++i) {
        const int field = FFieldIndex[i];
        if (field < 0 || size_t(field) >= FRow.size() ||
            FRow[size_t(field)] != TNRowItem(FKeyValues[qsizetype(i)])) {
            Reset();
            return;
        }
    }
    FFinded = true;
}

// The id is fetched from the store on first request and kept until the next CheckPosition; without
// a row it is -1.
qint32 TIndexIncompliteKeySearchHelper::GetRowID() {
    if (FFinded && FRowID < 0)
        FRowID = FDataStore->GetRowID(FRecordIndex);
    return FFinded ? FRowID : -1;
}

void GetXMLData(const qo::TXmlElement& Parent, const QString& ElementName, TNDataStore& Store,
                const QString& IndexFields, const QString& KeyFields, const QStringList& KeyValues,
                const QString& AttrNames, const QStringList& AttrValues, bool RemoveKeyFields,
                const TNRowFilter& Filter) {
    const QStringList names = AttrNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList keyFields = KeyFields.split(QLatin1Char(';'));
    TIndexIncompliteKeySearchHelper helper;
    for (helper.FindFirst(Store, IndexFields, KeyFields, KeyValues); helper.Finded(); helper.FindNext()) {
        bool accept = true;
        if (Filter)
            Filter(Store, helper.Row(), accept);
        if (!accept)
            continue;
        const qo::TXmlElement element = Parent.OwnerDocument().CreateElement(ElementName);
        Parent.AppendChild(element);
        Store.GetXMLRow(helper.RecordIndex(), element);
        // The store has written the key attributes by now, so they are taken off again before the
        // added ones are set.
        if (RemoveKeyFields)
            for (const QString& key : keyFields)
                element.RemoveAttribute(key);
        // Names and values pair up to the shorter list, and empty names are already dropped:
        // "A;;B" with x and y gives A=x, B=y. Being set last, they replace a row attribute of the
        // same name.
        for (qsizetype i = 0; i < names.size() && i < AttrValues.size(); ++i)
            element.SetAttribute(names[i], AttrValues[i]);
    }
}

void GetXMLData(const qo::TXmlElement& Parent, const QString& ElementName, TNDataStore& Store,
                const QString& IndexFields, const QString& KeyFields, const QStringList& KeyValues,
                bool RemoveKeyFields, const TNRowFilter& Filter) {
    GetXMLData(Parent, ElementName, Store, IndexFields, KeyFields, KeyValues, QString(), {}, RemoveKeyFields,
               Filter);
}

Currency GetSelectedSumAmount(TNDataStore& Store, const QString& SumField, const QString& IndexFields,
                              const QString& KeyFields, const QStringList& KeyValues,
                              const QString& FilterField, const QStringList& FilterValues) {
    const int sumIndex = Store.FieldIndexByName(SumField);
    // With no filter field the index is -1, which lets every matching row through;
    // GetSumAmountWhere relies on this.
    const int filterIndex = FilterField.isEmpty() ? -1 : Store.FieldIndexByName(FilterField);
    Currency total;
    TIndexIncompliteKeySearchHelper helper;
    for (helper.FindFirst(Store, IndexFields, KeyFields, KeyValues); helper.Finded(); helper.FindNext()) {
        const TNRow& row = helper.Row();
        if (filterIndex >= 0 &&
            !FilterValues.contains(row[size_t(filterIndex)].ToString(), Qt::CaseInsensitive))
            continue;
        // The limit on digits is applied at each addition, so it concerns the partial sums as well
        // as the final one.
        total = NumericSum(total, row[size_t(sumIndex)].ToCurrDef(Currency()), 15, 2);
    }
    return total;
}

Currency GetSumAmountWhere(TNDataStore& Store, const QString& SumField, const QString& IndexFields,
                           const QString& KeyFields, const QStringList& KeyValues) {
    return GetSelectedSumAmount(Store, SumField, IndexFields, KeyFields, KeyValues, QString(), {});
}

} // namespace nux

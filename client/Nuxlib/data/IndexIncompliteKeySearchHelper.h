#pragma once

// A walk over the rows of a store whose leading index fields have given values (all lines of
// one document in a store indexed by document and line), without a data set; and the routines
// that write those rows as XML elements or add up a field over them.

#include "data/NDataStore.h"

#include "qo_lib_rt/XmlDom.h"

#include <functional>

namespace nux {

inline constexpr QStringView SInvalidIncompliteKey =
    u"TIndexIncompliteKeySearchHelper: недопустимое использование ключевых полей для указанного индекса, при "
    u"неполном указании индексных значений";

// A filter on a store row, as the data set's OnFilter.
using TNRowFilter = std::function<void(TNDataStore& DataStore, const TNRow& Row, bool& Accept)>;

class TIndexIncompliteKeySearchHelper {
public:
    // KeyFields must be a leading part of IndexFields, as written ("DOC" of "DOC;LINE"); key
    // values are N-strings. The index is created on the store when it has none.
    void FindFirst(TNDataStore& Store, const QString& IndexFields, const QString& KeyFields,
                   const QStringList& KeyValues);
    // Searches again with the index and key given last.
    void FindFirst();
    // The next row in index order; Finded turns False past the last matching row.
    void FindNext();
    void Reset();

    TNIndexDef* IndexDef() const { return FIndexDef; }
    bool Finded() const { return FFinded; }
    int RecordIndex() const { return FRecordIndex; }
    qint32 GetRowID();
    qint32 RowID() { return GetRowID(); }
    const TNRow& GetRow() const { return FRow; }
    const TNRow& Row() const { return FRow; }

private:
    void CheckPosition();

    bool FFinded = false;
    TNDataStore* FDataStore = nullptr;
    TNIndexDef* FIndexDef = nullptr;
    int FPos = -1;
    QStringList FKeyFields;
    QStringList FKeyValues;
    std::vector<int> FFieldIndex;
    TNRow FRow;
    int FRecordIndex = -1;
    qint32 FRowID = -1;
};

// One element named ElementName under Parent for every matching row the filter accepts, the
// row's values as attributes; RemoveKeyFields drops the key fields' attributes, and AttrNames
// (";"-separated) with AttrValues add attributes of their own.
void GetXMLData(const qo::TXmlElement& Parent, const QString& ElementName, TNDataStore& Store,
                const QString& IndexFields, const QString& KeyFields, const QStringList& KeyValues,
                const QString& AttrNames, const QStringList& AttrValues, bool RemoveKeyFields,
                const TNRowFilter& Filter = {});
void GetXMLData(const qo::TXmlElement& Parent, const QString& ElementName, TNDataStore& Store,
                const QString& IndexFields, const QString& KeyFields, const QStringList& KeyValues,
                bool RemoveKeyFields, const TNRowFilter& Filter = {});
// The sum of SumField over the matching rows, an empty or unreadable value counting 0; the total
// keeps 15 digits and 2 places, and one that does not fit raises.
plat::Currency GetSumAmountWhere(TNDataStore& Store, const QString& SumField, const QString& IndexFields,
                                 const QString& KeyFields, const QStringList& KeyValues);
// As GetSumAmountWhere, over the rows whose FilterField text is one of FilterValues (letter case
// counts for nothing).
plat::Currency GetSelectedSumAmount(TNDataStore& Store, const QString& SumField, const QString& IndexFields,
                                    const QString& KeyFields, const QStringList& KeyValues,
                                    const QString& FilterField, const QStringList& FilterValues);

} // namespace nux

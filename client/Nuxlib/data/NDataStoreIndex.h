#pragma once

// The index definitions of a store: each a unique sorted index over the store's rows.

#include "data/NBinaryUtils.h"
#include "data/NDataStoreDefs.h"

#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace nux {

class TNDataStore;
class TNIndexList;

enum TIndexViolationAction { ivaFail, ivaAbort };

// A unique sorted index over the rows of its store. Field list syntax: names separated by
// ";", a leading "-" marking a descending field ("A;B;-C"); nulls are the lowest value.
class TNIndexDef : public TNCollectionItem {
public:
    explicit TNIndexDef(TNCollection* Collection);
    ~TNIndexDef() override;

    QString GetDisplayName() const override;
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    // The names in upper case, "-" before each descending one; the empty list is the empty text.
    QString FieldNames() const;
    // Validates the list against the store's utilized fields and rebuilds the index; a failure
    // leaves the index without fields and rows.
    void SetFieldNames(const QString& Value);
    int FieldCount() const { return int(FFields.size()); }
    QString Field(int Index) const { return FFields.at(size_t(Index)).FieldName; }
    bool Ascending(int Index) const { return FFields.at(size_t(Index)).Ascending; }
    const std::vector<TNIndexField>& Fields() const { return FFields; }
    TNDataStore* DataStore() const;

    // Rows in index order.
    int Count() const;
    // The row position of the entry at place Index.
    int Get(int Index) const;
    TNBinaryRow GetBinaryRow(int Index) const;
    TNRow GetRow(int Index) const;

    // Found: an entry with an equal key; Index is its place, else where the key would go.
    bool Find(const TNRow& Row, int& Index) const;
    bool FindBinaryRow(const TNBinaryRow& Row, int& Index) const;
    // Keys are N-strings for the leading index fields; the others count as null.
    bool FindByKey(const QStringList& Keys, int& Index) const;
    bool FindByKey(std::span<const TNRowItem> Keys, int& Index) const;
    // A value, or a variant array of values, or row items; dates go in as their N-string.
    bool FindByKeyValues(const plat::Variant& Values, int& Index) const;
    bool FindByKeyValues(std::span<const TNRowItem> Values, int& Index) const;
    // FindByKey, also matching the first row whose leading fields equal every given key: the
    // search by a leading part of the key.
    bool FindByKeyWithCheck(const QStringList& Keys, int& Index) const;
    bool FindByKeyWithCheck(std::span<const TNRowItem> Keys, int& Index) const;
    // The comparison of the index: field by field with each field's direction.
    int CompareRows(const TNBinaryRow& Row1, const TNBinaryRow& Row2) const;
    // NAME="value" for each index field, joined by ", ".
    QString KeyText(const TNBinaryRow& Row) const;

private:
    friend class TNDataStore;
    friend class TNIndexDefs;
    using TRowBlock = detail::TNRowBlock;

    TNBinaryRow KeyRow(const QStringList& Keys) const;
    bool FindKeyRow(const TNBinaryRow& Key, int& Index) const;
    // FindByKey of one number for an index over one dtLong field.
    bool FindNumberKey(qint64 Key, int& Index) const;
    bool PrefixSearch(const QStringList& Keys, int& Index) const;
    void ParseFields(const QString& Value, std::vector<TNIndexField>& Fields) const;
    void SetFields(std::vector<TNIndexField> Fields);
    // False, with the index left empty, when two rows have equal keys.
    bool Rebuild();
    // The inline key of a row: the first field's value when it is a number or a date.
    qint64 EntryKey(const TRowBlock* Row) const;
    int CompareBlocks(qint64 Key1, const TRowBlock* Row1, qint64 Key2, const TRowBlock* Row2) const;
    int ComparePrefix(const TRowBlock* Row1, const TRowBlock* Row2, int Count) const;
    int LowerBound(qint64 Key, const TRowBlock* Row) const;
    // The place of the row's entry; -1 when the index does not hold it.
    int PlaceOf(const TRowBlock* Row) const;
    bool Maintained() const { return !FFields.empty(); }

    std::unique_ptr<TNIndexList> FIndexList;
    std::vector<TNIndexField> FFields;
    QString FName;
    bool FInlineKey = false;
    mutable int FLastPlace = -1; // the place Get last read, checked before it is trusted
    // The row table's count of erasures when every entry's position was last known to be right:
    // while it stands, the entries' positions are taken as they are.
    quint64 FExactAt = NeverExact;
    static constexpr quint64 NeverExact = ~quint64(0);
};

class TNIndexDefs : public TNCollection {
public:
    explicit TNIndexDefs(TNDataStore* DataStore) : TNCollection(DataStore) {}
    ~TNIndexDefs() override { DestroyItems(); }

    TNIndexDef* Items(int Index) const { return static_cast<TNIndexDef*>(Item(Index)); }
    TNIndexDef* operator[](int Index) const { return Items(Index); }
    TNIndexDef* Add() { return AddItem<TNIndexDef>(); }
    // A new index over the list; when the list fails, no index is added.
    TNIndexDef* Add(const QString& FieldNames);
    // Not Partial: the first index with exactly these fields and directions. Partial: the first
    // whose leading fields are these. None: a new one with CreateIfMissing, else null.
    TNIndexDef* FindKey(const QString& FieldNames, bool Partial, bool CreateIfMissing);
    // Same count and, index by index, the same field names and directions.
    bool IsEqual(const TNIndexDefs& Other) const;

protected:
    // Posts evIndex to the store.
    void Update(TNCollectionItem* Item) override;

private:
    friend class TNIndexDef;
    // Indexes found for field lists lately: lookups by key name their index on every call.
    struct TFoundKey {
        QString FieldNames;
        bool Partial;
        TNIndexDef* Index;
    };
    void ForgetKeys() { FFoundKeys.clear(); }
    std::vector<TFoundKey> FFoundKeys;
};

} // namespace nux

#pragma once

// Sorted and hashed containers the data engine and the grid build on. Every search is a
// binary search that returns the lower bound, so one call tells whether a key is present
// and where it would go.

#include "platform/StringList.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace nux {

// A list of pointer-sized items kept in the order of Compare(KeyOf(item)). Subclasses
// give the order and the key; the base compares the items themselves as signed integers.
class TSortedList {
public:
    TSortedList();
    virtual ~TSortedList();
    TSortedList(const TSortedList&) = delete;
    TSortedList& operator=(const TSortedList&) = delete;

    // index is the first position whose key is not below key (Count when all are below);
    // true when the key there equals key.
    bool Find(const void* key, int& index) const;
    // Inserts the item at its place and returns it; -1 (nothing inserted) when an equal key
    // is present and the list is Unique. Without Unique, the item goes before equal ones.
    int Add(void* item);
    // At index (0..Count), without regard to order.
    void Insert(int index, void* item);
    virtual void Delete(int index);
    void Clear();

    void* Items(int index) const;
    // Does not re-sort.
    void SetItems(int index, void* item);
    int Count() const { return FCount; }
    // A larger count adds null items, a smaller one deletes from the end.
    virtual void SetCount(int newCount);
    bool Unique() const { return FUnique; }
    void SetUnique(bool unique) { FUnique = unique; }
    int Capacity() const { return FCapacity; }
    virtual void SetCapacity(int newCapacity);

protected:
    virtual int Compare(const void* key1, const void* key2) const;
    virtual const void* KeyOf(void* item) const;

    int FCount = 0;
    int FCapacity = 0;
    bool FUnique = true;
    std::vector<void*> FList; // FCapacity slots

private:
    void Grow();
};

// 64-bit integers, kept sorted when created so.
class TInt64List {
public:
    explicit TInt64List(bool sorted);
    virtual ~TInt64List();
    TInt64List(const TInt64List&) = delete;
    TInt64List& operator=(const TInt64List&) = delete;

    // Sorted: inserted at the lower bound (before equal values); otherwise appended.
    int Add(qint64 item);
    // Raises EListError on a list created unsorted.
    bool Find(qint64 key, int& index) const;
    void Insert(int index, qint64 item);
    void Delete(int index);
    void Clear();

    qint64 Items(int index) const;
    void SetItems(int index, qint64 item);
    bool Sorted() const { return FSorted; }
    int Count() const { return FCount; }
    void SetCount(int newCount);
    int Capacity() const { return FCapacity; }
    void SetCapacity(int newCapacity);

protected:
    virtual int Compare(qint64 item1, qint64 item2) const;

    int FCount = 0;
    int FCapacity = 0;
    std::vector<qint64> FList; // FCapacity slots
    bool FSorted;

private:
    void Grow();
};

// Key/value pairs of 64-bit integers sorted by key, keys unique. The pairs are stored in the
// order they were added (closed up on Delete); the inherited items are storage positions
// sorted by the key at each.
class T2Int64List : public TSortedList {
public:
    T2Int64List();

    // The sorted index of the new pair, or -1 when the key is present (the pair is not kept).
    int Add(qint64 item, qint64 value);
    bool Find(qint64 item, int& index) const;
    // Removes the pair at sorted index.
    void Delete(int index) override;
    // The pair at storage position index (0..Count-1).
    void GetNotSorted(int index, qint64& item, qint64& value) const;

    qint64 Items(int index) const;
    void SetItems(int index, qint64 item);
    qint64 Values(int index) const;
    void SetValues(int index, qint64 value);

    void SetCount(int newCount) override;
    void SetCapacity(int newCapacity) override;

protected:
    int Compare(const void* key1, const void* key2) const override;
    const void* KeyOf(void* item) const override;

private:
    int PositionAt(int index) const;

    // Capacity + 1 long: Add stores the new pair at position Count before inserting it.
    std::vector<qint64> FA1; // keys
    std::vector<qint64> FA2; // values
};

// A string list created sorted; duplicates are ignored with ignoreDup, accepted otherwise.
class TSortedStrList : public plat::TStringList {
public:
    explicit TSortedStrList(bool ignoreDup);
};

// A map from string keys (letter case ignored) to object references of type T, e.g. a
// plain pointer to an object owned elsewhere, or a std::shared_ptr to share its ownership.
// A default T is "no object".
template <class T> class THashSet : public plat::THashedStringList {
public:
    T DoGet(const QString& key) const {
        const int index = IndexOf(key);
        return index < 0 ? T{} : ObjectAt(index);
    }
    // Adds the key without looking for it first.
    void DoPut(const QString& key, T value) { AddObject(key, std::move(value)); }
    // Removes the key and returns its object.
    T DeleteValue(const QString& key) {
        const int index = IndexOf(key);
        if (index < 0)
            return T{};
        T value = ObjectAt(index);
        Delete(index);
        return value;
    }
    // Stores value under key and returns the object it replaced.
    T PutValue(const QString& key, T value) {
        T previous = DeleteValue(key);
        DoPut(key, std::move(value));
        return previous;
    }

private:
    T ObjectAt(int index) const {
        const T* value = ObjectAs<T>(index);
        return value ? *value : T{};
    }
};

// A 64-bit value in a pointer-sized slot: an 8-byte block holding value, freed (and the
// pointer set to null) by DealocateInt64.
void* AlocateInt64(qint64 value);
void DealocateInt64(void*& p);

} // namespace nux

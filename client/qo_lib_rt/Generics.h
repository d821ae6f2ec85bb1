#pragma once

// Generic containers of the in-house runtime library.

#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "platform/Variant.h"
#include "qo_lib_rt/Nsysutils.h"

#include <QStringView>

#include <utility>
#include <vector>

namespace qo {

inline constexpr QStringView SErrKeyValueDuplicate = u"Значение ключа \"%s\" уже есть в индексе";

// A key added twice to an index that refuses duplicates.
class EKeyIndexError : public plat::EListError {
public:
    using EListError::EListError;
    PLAT_EXCEPTION_BODY(EKeyIndexError, plat::EListError)
};

template <class T> struct TKeyRec {
    plat::Variant Key;
    T Data;
};

namespace detail {
[[noreturn]] void raiseKeyValueDuplicate(const plat::Variant& key);
[[noreturn]] void raiseKeyIndexOutOfBounds(int index);
} // namespace detail

// Data of any type under Variant keys compared with TfxVarPr::CompareValueEx. A sorted
// index keeps its entries in key order and finds keys by binary search; an unsorted one
// keeps the order of addition and searches linearly. Duplicates says what a key that is
// already present does on AddKey: dupIgnore keeps the entry there, dupAccept adds another
// one, dupError raises EKeyIndexError. T may be a move-only type.
template <class T> class TKeyIndex {
public:
    TKeyIndex(plat::TDuplicates duplicates, bool compareFlag, bool sorted)
        : FDuplicates(duplicates), FCompareFlag(compareFlag), FSorted(sorted) {}

    // Sorted: index is the position of the key, or where it would be inserted; with
    // duplicates accepted it is the first of the equal keys. Not sorted: the first position
    // of the key, or Count when it is absent.
    bool FindKey(const plat::Variant& key, int& index) const {
        return FSorted ? findSorted(key, index) : findLinear(key, index);
    }
    bool KeyExist(const plat::Variant& key) const {
        int index;
        return FindKey(key, index);
    }

    // The position of the new entry, or of the entry already there when duplicates are
    // ignored. On a sorted index an accepted duplicate goes before the equal keys.
    int AddKey(const plat::Variant& key, T data) {
        int index = Count();
        if (FSorted || FDuplicates != plat::TDuplicates::dupAccept) {
            if (FindKey(key, index)) {
                if (FDuplicates == plat::TDuplicates::dupIgnore)
                    return index;
                if (FDuplicates == plat::TDuplicates::dupError)
                    detail::raiseKeyValueDuplicate(key);
            }
        }
        FIndex.insert(FIndex.begin() + index, TKeyRec<T>{key, std::move(data)});
        return index;
    }
    // Deletes every entry with the key; true when there was one.
    bool DeleteKey(const plat::Variant& key) {
        int index;
        if (!FindKey(key, index))
            return false;
        if (FSorted) {
            int end = index + 1;
            while (end < Count() && compare(FIndex[std::size_t(end)].Key, key) == 0)
                ++end;
            FIndex.erase(FIndex.begin() + index, FIndex.begin() + end);
        } else {
            std::erase_if(FIndex, [&](const TKeyRec<T>& rec) { return compare(rec.Key, key) == 0; });
        }
        return true;
    }
    void Delete(int index) {
        checkIndex(index);
        FIndex.erase(FIndex.begin() + index);
    }
    void Clear() { FIndex.clear(); }
    int Count() const { return int(FIndex.size()); }

    // Positions out of 0..Count-1 raise EListError. A new key must keep a sorted index in
    // order: it is stored where it is put.
    const TKeyRec<T>& Rec(int index) const { return FIndex[checkIndex(index)]; }
    void SetRec(int index, TKeyRec<T> rec) { FIndex[checkIndex(index)] = std::move(rec); }
    const plat::Variant& KeyValue(int index) const { return Rec(index).Key; }
    void SetKeyValue(int index, const plat::Variant& key) { FIndex[checkIndex(index)].Key = key; }
    const T& KeyData(int index) const { return Rec(index).Data; }
    T& KeyData(int index) { return FIndex[checkIndex(index)].Data; }
    void SetKeyData(int index, T data) { FIndex[checkIndex(index)].Data = std::move(data); }

    plat::TDuplicates Duplicates() const { return FDuplicates; }
    bool CompareFlag() const { return FCompareFlag; }
    bool Sorted() const { return FSorted; }

private:
    int compare(const plat::Variant& a, const plat::Variant& b) const {
        return TfxVarPr::CompareValueEx(a, b, FCompareFlag);
    }

    // Lower bound; without duplicates the first equal key met is the only one.
    bool findSorted(const plat::Variant& key, int& index) const {
        bool found = false;
        int low = 0;
        int high = Count() - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int c = compare(FIndex[std::size_t(middle)].Key, key);
            if (c < 0) {
                low = middle + 1;
            } else {
                high = middle - 1;
                if (c == 0) {
                    found = true;
                    if (FDuplicates != plat::TDuplicates::dupAccept)
                        low = middle;
                }
            }
        }
        index = low;
        return found;
    }

    bool findLinear(const plat::Variant& key, int& index) const {
        for (index = 0; index < Count(); ++index) {
            if (compare(FIndex[std::size_t(index)].Key, key) == 0)
                return true;
        }
        return false;
    }

    std::size_t checkIndex(int index) const {
        if (index < 0 || index >= Count())
            detail::raiseKeyIndexOutOfBounds(index);
        return std::size_t(index);
    }

    std::vector<TKeyRec<T>> FIndex;
    plat::TDuplicates FDuplicates;
    bool FCompareFlag;
    bool FSorted;
};

} // namespace qo

#pragma once

// Plain records that carry business objects between forms. Entities are shared: an entity
// lives while a list or any other holder keeps a reference to it.

#include <QtGlobal>

#include <memory>
#include <vector>

namespace nux {

class TEntity {
public:
    TEntity() = default;
    virtual ~TEntity();
    TEntity(const TEntity&) = delete;
    TEntity& operator=(const TEntity&) = delete;

    qint64 Id() const { return FId; }
    void SetId(qint64 AId);

protected:
    // Every setter calls it, also when the value does not change.
    virtual void Changed();

private:
    qint64 FId = 0;
};

// Raises EListError "List index out of bounds (n)".
[[noreturn]] void RaiseListIndexError(int AIndex);

// The platform's generic object list with shared ownership: an item stays alive while the
// list holds it, and removing it frees it only when no one else holds it.
template <class T> class TSharedObjectList {
public:
    using value_type = std::shared_ptr<T>;

    int Count() const { return int(FItems.size()); }
    const std::shared_ptr<T>& Items(int AIndex) const { return FItems.at(std::size_t(AIndex)); }
    const std::shared_ptr<T>& operator[](int AIndex) const { return Items(AIndex); }
    int Add(std::shared_ptr<T> AItem) {
        FItems.push_back(std::move(AItem));
        return Count() - 1;
    }
    void Insert(int AIndex, std::shared_ptr<T> AItem) {
        FItems.insert(FItems.begin() + CheckedIndex(AIndex, Count()), std::move(AItem));
    }
    void Delete(int AIndex) { FItems.erase(FItems.begin() + CheckedIndex(AIndex, Count() - 1)); }
    // The index the item had, -1 when it was not in the list.
    int Remove(const std::shared_ptr<T>& AItem) {
        const int index = IndexOf(AItem);
        if (index >= 0)
            Delete(index);
        return index;
    }
    int IndexOf(const std::shared_ptr<T>& AItem) const {
        for (int i = 0; i < Count(); ++i)
            if (FItems[std::size_t(i)] == AItem)
                return i;
        return -1;
    }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    static std::size_t CheckedIndex(int AIndex, int AMax) {
        if (AIndex < 0 || AIndex > AMax)
            RaiseListIndexError(AIndex);
        return std::size_t(AIndex);
    }

    std::vector<std::shared_ptr<T>> FItems;
};

template <class T> class TEntityList : public TSharedObjectList<T> {
public:
    // The first item with the id; null for the id 0, which no stored entity is looked up by.
    std::shared_ptr<T> Find(qint64 AId) const {
        if (AId == 0)
            return nullptr;
        for (const std::shared_ptr<T>& item : *this)
            if (item && item->Id() == AId)
                return item;
        return nullptr;
    }
};

} // namespace nux

#pragma once

// The definitions a store is built from: its fields, fetch parameters and header values, each an
// owned collection of named items in the manner of the platform's collections.

#include "data/NDataStoreTexts.h"

#include "core/NDataTypes.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "qo_lib_rt/Nxmlutils.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace nux {

class TNDataStore;

class TNCollection;

// An item of an owned collection, in the manner of the platform's collection items: a change
// of a published property is reported to the collection, which passes it on to its store.
class TNCollectionItem {
public:
    virtual ~TNCollectionItem();
    TNCollectionItem(const TNCollectionItem&) = delete;
    TNCollectionItem& operator=(const TNCollectionItem&) = delete;

    TNCollection* Collection() const { return FCollection; }
    int Index() const;
    virtual QString GetDisplayName() const;

protected:
    explicit TNCollectionItem(TNCollection* Collection) : FCollection(Collection) {}
    // Reports the change of this item (AllItems: of the whole collection).
    void Changed(bool AllItems = false);

private:
    TNCollection* FCollection;
};

class TNCollection {
public:
    virtual ~TNCollection();
    TNCollection(const TNCollection&) = delete;
    TNCollection& operator=(const TNCollection&) = delete;

    int Count() const { return int(FItems.size()); }
    TNCollectionItem* Item(int Index) const;
    void Delete(int Index);
    void Clear();
    // Changes inside a bracket are reported once, at the outer EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    TNDataStore* DataStore() const { return FDataStore; }

protected:
    explicit TNCollection(TNDataStore* DataStore) : FDataStore(DataStore) {}
    // A change of Item, or of the collection as a whole when Item is null.
    virtual void Update(TNCollectionItem* Item);
    // Frees the items without reporting it, for destructors.
    void DestroyItems() { FItems.clear(); }
    // Creates an item of the derived class and adds it; a constructor that raises adds nothing.
    template <class T> T* AddItem() {
        auto item = std::make_unique<T>(this);
        T* result = item.get();
        FItems.push_back(std::move(item));
        Changed(nullptr);
        return result;
    }

private:
    friend class TNCollectionItem;
    void Changed(TNCollectionItem* Item);

    TNDataStore* FDataStore;
    std::vector<std::unique_ptr<TNCollectionItem>> FItems;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

// The common part of fields, parameters and header values. Name is upper case; XMLName keeps
// the name as it was given, and lookups by name compare it exactly.
class TNCustomItem : public TNCollectionItem {
public:
    explicit TNCustomItem(TNCollection* Collection);

    virtual void Assign(const TNCustomItem& Source);
    QString GetDisplayName() const override { return FName; }
    // Name, type, length and scale of a server field definition.
    void AssignDef(const QString& Name, TNDataType DataType, int Length, int Scale);

    TNDataType DataType() const { return FDataType; }
    virtual void SetDataType(TNDataType Value);
    const QString& Name() const { return FName; }
    virtual void SetName(const QString& Value);
    int Length() const { return FLength; }
    void SetLength(int Value);
    int Scale() const { return FScale; }
    void SetScale(int Value);
    bool Utilized() const { return FUtilized; }
    void SetUtilized(bool Value);
    bool Demand() const { return FDemand; }
    void SetDemand(bool Value) { FDemand = Value; }
    const QString& XMLName() const { return FXMLName; }

protected:
    // The store must be closed to change what it is built from.
    void CheckClosed() const;

    QString FName;
    QString FXMLName;
    TNDataType FDataType = dtString;
    int FLength = 0;
    bool FUtilized = true;
    int FScale = 0;
    bool FDemand = true;
};

// An item with a value: an N-string of the item's type.
class TNCustomValue : public TNCustomItem {
public:
    using TNCustomItem::TNCustomItem;

    void Assign(const TNCustomItem& Source) override;
    // Re-expresses the value in the new type (through its display text); a value the new type
    // cannot take raises and leaves the item as it was.
    void SetDataType(TNDataType Value) override;

    QString AsString() const;
    void SetAsString(const QString& Value);
    plat::TDateTime AsDateTime() const;
    void SetAsDateTime(plat::TDateTime Value);
    plat::Currency AsCurrency() const;
    void SetAsCurrency(plat::Currency Value);
    qint64 AsLong() const;
    void SetAsLong(qint64 Value);
    // The raw N-string. Setting checks numbers (the empty text passes) and reports no change;
    // dtBCD and dtBinary raise ENError "Unknown Data type".
    const QString& AsNString() const { return FValue; }
    void SetAsNString(const QString& Value);

protected:
    QString FValue;
};

// A fetch parameter, sent with every request for a packet.
class TNParam : public TNCustomValue {
public:
    using TNCustomValue::TNCustomValue;
    // The display text.
    QString Value() const { return AsString(); }
    void SetValue(const QString& Value) { SetAsString(Value); }
    // Parameters may be renamed and retyped while the store is open.
    void SetName(const QString& Value) override;
    void SetDataType(TNDataType Value) override;
};

// A header value: a scalar that comes with a packet, such as the total row count.
class TNHeadValue : public TNCustomValue {
public:
    using TNCustomValue::TNCustomValue;
};

class TNField : public TNCustomItem {
public:
    // Raises when the owning store is open.
    explicit TNField(TNCollection* Collection);

    void Assign(const TNCustomItem& Source) override;
    void SetName(const QString& Value) override;

    // Position among the utilized fields; -1 when not utilized.
    int FieldIndex() const { return FFieldIndex; }
    // Held locally only, never asked from the server.
    bool LocalOnly() const { return FLocalOnly; }
    void SetLocalOnly(bool Value);
    // The store's number field: the row's ordinal within its group (the AltFields list).
    bool IsNumber() const { return FIsNumber; }
    void SetIsNumber(bool Value);
    const QString& AltFields() const { return FAltFields; }
    void SetAltFields(const QString& Value);
    // How the XML forms write the field.
    qo::TXMLStoreType XMLStoreType() const { return FXMLStoreType; }
    void SetXMLStoreType(qo::TXMLStoreType Value);
    // Always fetched from the server; the always-fetched names (ID, VERSION, ...) cannot clear it.
    bool FetchRequired() const { return FFetchRequired; }
    void SetFetchRequired(bool Value);
    // Demand := Value or FetchRequired.
    void UpdateDemand(bool Value) { FDemand = Value || FFetchRequired; }

private:
    friend class TNFields;
    int FFieldIndex = -1;
    bool FLocalOnly = false;
    bool FIsNumber = false;
    QString FAltFields;
    qo::TXMLStoreType FXMLStoreType = qo::xstAttribute;
    bool FFetchRequired = false;
};

// Fields, parameters and header values: items found by their name as given.
class TNCustomItems : public TNCollection {
public:
    using TNCollection::TNCollection;

    TNCustomItem* CustomItem(int Index) const { return static_cast<TNCustomItem*>(Item(Index)); }
    // The item whose name as given equals Name exactly (letter case counts).
    bool FindItem(const QString& Name, int& Index) const;
    TNCustomItem* FindItem(const QString& Name) const;
    int IndexOf(const QString& Name) const;
    int GetItemIndex(const QString& Name) const { return IndexOf(Name); }
    // Same count and, item by item, the same name, type, length and utilized mark.
    virtual bool IsEqual(const TNCustomItems& Other) const;
};

class TNFields : public TNCustomItems {
public:
    explicit TNFields(TNDataStore* DataStore) : TNCustomItems(DataStore) {}

    TNField* Items(int Index) const { return static_cast<TNField*>(Item(Index)); }
    TNField* operator[](int Index) const { return Items(Index); }
    TNField* Add() { return AddItem<TNField>(); }
    TNField* AddField(const QString& Name, TNDataType DataType, int Length = 0);
    bool FieldByName(const QString& Name, TNField*& Field) const;
    // Raises the general exception "<store class>.<store name>" CR "Поле с именем ... не найдено."
    TNField* FieldByName(const QString& Name) const;
    // The utilized position; -1 when the field is absent or not utilized.
    int GetFieldIndex(const QString& Name) const;
    bool GetFieldIndex(const QString& Name, int& Index) const;
    // As GetFieldIndex, raising FieldByName's message for a negative result.
    int FieldIndexByName(const QString& Name) const;
    int UtilizedCount() const { return int(FUtilizedFields.size()); }
    TNField* UtilizedItem(int Index) const { return FUtilizedFields.at(size_t(Index)); }
    const std::vector<TNField*>& UtilizedFields() const { return FUtilizedFields; }
    void UpdateUtilizedFields();
    // Also compares LocalOnly; Other must be fields.
    bool IsEqual(const TNCustomItems& Other) const override;

    class Iterator {
    public:
        Iterator(const TNFields* fields, int index) : FFields(fields), FIndex(index) {}
        TNField* operator*() const { return FFields->Items(FIndex); }
        Iterator& operator++() {
            ++FIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FIndex != other.FIndex; }

    private:
        const TNFields* FFields;
        int FIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }

protected:
    // Closes an open store, rebuilds the utilized list, posts evFields and reopens the store.
    void Update(TNCollectionItem* Item) override;

private:
    std::vector<TNField*> FUtilizedFields;
};

namespace detail {
[[noreturn]] void RaiseItemNotFound(QStringView Format, const QString& Name);
} // namespace detail

// Parameters and header values: items with a value, of one item class each.
template <class T> class TNValueItems : public TNCustomItems {
public:
    T* Items(int Index) const { return static_cast<T*>(Item(Index)); }
    T* Add() { return AddItem<T>(); }
    T* AddValue(const QString& Name, TNDataType DataType, int Length = 0) {
        T* item = Add();
        item->SetName(Name);
        item->SetDataType(DataType);
        item->SetLength(Length);
        return item;
    }
    // ENError with the collection's message when absent.
    T* GetValue(const QString& Name) const {
        if (auto* item = static_cast<T*>(FindItem(Name)))
            return item;
        detail::RaiseItemNotFound(FNotFound, Name);
    }
    void ClearValues() {
        for (int i = 0; i < Count(); ++i)
            Items(i)->SetAsNString(QString());
    }

protected:
    TNValueItems(TNDataStore* DataStore, QStringView NotFound)
        : TNCustomItems(DataStore), FNotFound(NotFound) {}

private:
    QStringView FNotFound;
};

class TNParams : public TNValueItems<TNParam> {
public:
    explicit TNParams(TNDataStore* DataStore) : TNValueItems(DataStore, SParamNotFound) {}

    TNParam* AddParam(const QString& Name, TNDataType DataType, int Length = 0) {
        return AddValue(Name, DataType, Length);
    }
    // ENError "Параметр %s не найден в наборе данных" when absent.
    TNParam* GetParam(const QString& Name) const { return GetValue(Name); }
    // The utilized parameters as NAME=value pairs in the platform's comma text form.
    QString GetParamValues() const;
};

class TNHeader : public TNValueItems<TNHeadValue> {
public:
    explicit TNHeader(TNDataStore* DataStore) : TNValueItems(DataStore, SHeadValueNotFound) {}

    TNHeadValue* AddHeadValue(const QString& Name, TNDataType DataType, int Length = 0) {
        return AddValue(Name, DataType, Length);
    }
    // ENError "Заголовок %s не найден в наборе данных" when absent.
    TNHeadValue* GetHeadValue(const QString& Name) const { return GetValue(Name); }
};

} // namespace nux

#pragma once

// The data store: the in-memory table of the data engine. A store is described by four owned
// collections (fields, fetch parameters, header values, index definitions), holds its rows as
// immutable shared binary rows numbered by row ids, keeps every index unique and sorted,
// answers lookups by key, logs every change and announces it to its subscribers in a fixed
// priority order, and can be written out as a stream, a file, XML, form-resource properties and
// bookmarks.
//
// Local mode (no provider name): rows are added, changed and deleted by the program. Provider
// mode: rows come in packets from a server data provider through the store's fetcher (see
// INDataStoreFetcher); local changes are refused unless AllowChangeData is set.
//
// Used from the user interface thread only. Handlers may re-enter the store: change it,
// subscribe and unsubscribe (themselves or others) while a change is being delivered.

#include "data/NBinaryUtils.h"

#include "core/IKnownProgress.h"
#include "core/NDataTypes.h"
#include "server/NServerMain.h"

#include "platform/StringList.h"
#include "platform/Variant.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/XmlDom.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plat {
class TEncoding;
class TStream;
} // namespace plat

namespace nux {

class TNDataStore;
class TNIndexDef;
class TNIndexList;

namespace detail {
class TNRowTable;
class TNLogIndex;
} // namespace detail

// --- texts ---------------------------------------------------------------------------------

inline constexpr QStringView SFieldNotUtilized =
    u"Для поля \"%s:%s\" значение не хранииться (Utilized = False).";
inline constexpr QStringView SStringTooLong =
    u"DataStore  \"%s\": длина строки превышает допустимую длину поля \"%s\"";
inline constexpr QStringView SFieldNotFound = u"Поле с именем \"%s\" не найдено.";
inline constexpr QStringView SParamNotFound = u"Параметр %s не найден в наборе данных";
inline constexpr QStringView SHeadValueNotFound = u"Заголовок %s не найден в наборе данных";
inline constexpr QStringView SIndexFieldNotFound =
    u"Индексное поле \"%s\" не найдено в наборе данных \"%s\" (форма:\"%s\")";
inline constexpr QStringView SIndexDuplicates =
    u"Ошибка при построении индекса по полям %s. Значения индекса в наборе данных дублируются. "
    u"Набор данных \"%s\" (форма:\"%s\")";
inline constexpr QStringView SOwnerNotAssigned = u"not assigned";
inline constexpr QStringView SNumFieldExists = u"The datastore \"%s\" has num field already";
inline constexpr QStringView SNumFieldActive =
    u"Can not change the isNumber property for active datastore \"%s\"";
inline constexpr QStringView SCreateFieldActive =
    u"Can not create fields when the datastore \"%s\" is active";
inline constexpr QStringView SShouldBeClosed = u"DataStore \"%s\" should be closed";
inline constexpr QStringView SShouldBeOpen = u"DataStore \"%s\" should be open";
inline constexpr QStringView SProviderModeChange =
    u"Changing data for DataStore \"%s\" in provider mode is not allowed";
inline constexpr QStringView SClearNonLocal = u"Unable to clear data for non-local data set";
inline constexpr QStringView SConversionNotSupported = u"Данный вид преобразования не поддерживается.";
inline constexpr QStringView SUnknownDataTypeRu = u"Неизвестный тип данных";
inline constexpr QStringView SDuplicateFieldName =
    u"Дублирующееся название поля в DataStore. DataStore: %s Form: %s Поле: %s";
inline constexpr QStringView SNumFieldNonLocal = u"Unable to use num field for non-local data set";
inline constexpr QStringView SNumFieldNotUtilized =
    u"The num field \"%s\" of the datastore \"%s\" is not utilized";
inline constexpr QStringView SIndexViolation =
    u"Запись с указанными значениями индексных полей (%s) уже присутствует в наборе данных %s";
inline constexpr QStringView SIndexBroken = u"Index is broken";
inline constexpr QStringView SKeyValuesTooLong = u"KeyValues length more than key field count";
inline constexpr QStringView SCopyNonLocal = u"Unable to copy data for non-local data set";
inline constexpr QStringView SCopyDifferent = u"Unable to copy data for different data store.";
inline constexpr QStringView SRowIDsExhausted = u"DataStore \"%s\": no row ids are left";
inline constexpr QStringView SRowCountMismatch = u"DataStore \"%s\": the row has %d values for %d fields";
inline constexpr QStringView SNoFetcher =
    u"DataStore \"%s\": no packet fetch is available for provider \"%s\"";
inline constexpr QStringView SFetchIndexFieldNotFound = u"Index field not found";
inline constexpr QStringView SProviderNameEmpty = u"Provider name is empty - local dataset mode";
inline constexpr QStringView SFetchAllDescription = u"Получение данных с сервера приложений";
inline constexpr QStringView SFetchAllAction = u"Загрузка записей";
inline constexpr QStringView SFetchAllElapsed = u"Затраченное время: ";
// Above this many rows FetchAll shows its progress window.
inline constexpr int FetchAllWindowThreshold = 50;
inline constexpr QStringView SUpdateAfterDelete = u"Update after delete row not allowed";
inline constexpr QStringView SDeleteAfterDelete = u"Delete after delete row not allowed";
inline constexpr QStringView SErrorReadingStream = u"Error reading stream";
inline constexpr QStringView SStreamFieldNotFound = u"Field %s not found";
inline constexpr QStringView SServerIndexFieldsMismatch = u"Server index fields do not match";
inline constexpr QStringView SStreamParamNotFound = u"Param %s not found";
inline constexpr QStringView SParamValuesMismatch = u"%s: Parameter values do not match";
inline constexpr QStringView SStreamHeadValueNotFound = u"Header value %s not found";
inline constexpr QStringView SNoNumField = u"DataStore does not have num field";

inline constexpr QStringView RecordCountName = u"RECORD_COUNT";

// --- the definition collections ---------------------------------------------------------------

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

class TNParams : public TNCustomItems {
public:
    explicit TNParams(TNDataStore* DataStore) : TNCustomItems(DataStore) {}

    TNParam* Items(int Index) const { return static_cast<TNParam*>(Item(Index)); }
    TNParam* Add() { return AddItem<TNParam>(); }
    TNParam* AddParam(const QString& Name, TNDataType DataType, int Length = 0);
    // ENError "Параметр %s не найден в наборе данных" when absent.
    TNParam* GetParam(const QString& Name) const;
    void ClearValues();
    // The utilized parameters as NAME=value pairs in the platform's comma text form.
    QString GetParamValues() const;
};

class TNHeader : public TNCustomItems {
public:
    explicit TNHeader(TNDataStore* DataStore) : TNCustomItems(DataStore) {}

    TNHeadValue* Items(int Index) const { return static_cast<TNHeadValue*>(Item(Index)); }
    TNHeadValue* Add() { return AddItem<TNHeadValue>(); }
    TNHeadValue* AddHeadValue(const QString& Name, TNDataType DataType, int Length = 0);
    // ENError "Заголовок %s не найден в наборе данных" when absent.
    TNHeadValue* GetHeadValue(const QString& Name) const;
    void ClearValues();
};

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

// --- change log and events ---------------------------------------------------------------------

enum TEventCode : quint8 { evData = 0, evIndex = 1, evFields = 2, evDestroy = 3, evClose = 4 };
enum TNChangeRowKind : quint8 { crkInsert = 0, crkUpdate = 1, crkDelete = 2, crkClear = 3 };

struct TNChangeRow {
    TNChangeRowKind Kind = crkInsert;
    qint32 RowID = -1;
    // The values of a deleted row; empty for the other kinds.
    TNRow Row;
};
using TNChangeData = std::vector<TNChangeRow>;

using TNDataStoreEvent =
    std::function<void(TNDataStore& DataStore, TEventCode EventCode, const TNChangeData& Data)>;
using TNDataStoreChanged = TNDataStoreEvent;

// One subscription; the subscriber keeps it to unsubscribe with DeleteEvent.
class TEventHandle {
public:
    TEventHandle(TNDataStoreEvent Event, QString Key) : FEvent(std::move(Event)), FKey(std::move(Key)) {}
    const QString& Key() const { return FKey; }

private:
    friend class TNDataStore;
    TNChangeData FBuffer; // changes not yet delivered to this subscriber
    TNDataStoreEvent FEvent;
    QString FKey;
    bool FRegistered = true;
};

// --- form resources ------------------------------------------------------------------------------

// A collection as a form resource keeps it: each item a list of named values.
struct TNPropertyItem {
    std::vector<std::pair<QString, plat::Variant>> Values;
    // Unassigned when the item has no such value.
    plat::Variant Value(const QString& Name) const;
    void Add(const QString& Name, const plat::Variant& Value) { Values.emplace_back(Name, Value); }
};
using TNPropertyCollection = std::vector<TNPropertyItem>;

// The neutral property writer and reader of form resources, in the manner of the platform's
// filer: a component defines its extra properties and the filer either reads or writes them.
class TNFiler {
public:
    using TReader = std::function<void(const TNPropertyCollection& Data)>;
    using TWriter = std::function<TNPropertyCollection()>;

    virtual ~TNFiler() = default;
    // The component this one inherits from in an inherited form; null otherwise.
    virtual const TNDataStore* Ancestor() const { return nullptr; }
    // HasData: whether the writer is to write this property at all.
    virtual void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                                bool HasData) = 0;
};

// Writes the defined properties into Properties (only those that have data).
class TNPropertyWriter : public TNFiler {
public:
    explicit TNPropertyWriter(const TNDataStore* Ancestor = nullptr) : FAncestor(Ancestor) {}
    const TNDataStore* Ancestor() const override { return FAncestor; }
    void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                        bool HasData) override;

    std::vector<std::pair<QString, TNPropertyCollection>> Properties;

private:
    const TNDataStore* FAncestor;
};

// Reads those defined properties that Properties holds.
class TNPropertyReader : public TNFiler {
public:
    explicit TNPropertyReader(std::vector<std::pair<QString, TNPropertyCollection>> Properties)
        : FProperties(std::move(Properties)) {}
    void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                        bool HasData) override;

private:
    std::vector<std::pair<QString, TNPropertyCollection>> FProperties;
};

// --- the packet fetch seam ----------------------------------------------------------------------

// Fills provider-mode stores from their server data providers; the store calls it whenever it
// needs a packet. Stores fetch through the session object (TNServerDataStoreFetcher over
// NServer) unless another fetcher is set, for the store or for all of them.
class INDataStoreFetcher {
public:
    virtual ~INDataStoreFetcher() = default;
    // Makes sure the session the fetches go through is usable.
    virtual void InitServer(TNDataStore& DataStore) = 0;
    // Clears the store and loads the first packet; true when more rows can be fetched.
    virtual bool Refetch(TNDataStore& DataStore) = 0;
    // The next packet, or with Refresh the changes since the store's version.
    virtual bool FetchNextPacket(TNDataStore& DataStore, bool Refresh) = 0;
    // The provider's field definitions; by default from NServer.
    virtual void GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata);
};

// The fetch of packets from a server provider through a session object.
//
// A first packet replaces every row held; a load that fails part-way leaves the store empty and
// closed, so that it can be opened again. A later packet deletes the rows of the ids the server
// reports deleted, replaces the rows whose key the primary index holds and adds the others; the
// data version and the finished mark are taken only once the packet has merged, so a packet that
// fails is asked for again. The codes 420 and 442 on a later packet start over from a first one.
class TNServerDataStoreFetcher : public INDataStoreFetcher {
public:
    // Server: the session object the packets come through; null for NServer.
    explicit TNServerDataStoreFetcher(TNServer* Server = nullptr) : FServer(Server) {}

    // In design mode an inactive session is opened for design.
    void InitServer(TNDataStore& DataStore) override;
    bool Refetch(TNDataStore& DataStore) override;
    bool FetchNextPacket(TNDataStore& DataStore, bool Refresh) override;
    void GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) override;

private:
    struct TRequest;
    struct TPacket;

    TNServer& Server() const { return FServer ? *FServer : NServer; }
    // Parameters, demanded fields, the current index list and the header names of the store.
    static TRequest BuildRequest(TNDataStore& DataStore);
    TPacket Fetch(const TRequest& Request, const plat::Variant& IndexFieldValues, int MaxRows,
                  qint64 Version) const;
    // The packet's row j with one item per utilized field: the fields asked for take the next
    // value, the others stay empty.
    static TNRow PacketRow(const TNDataStore& DataStore, const TRequest& Request, const TPacket& Packet,
                           int Row);
    static plat::Variant LastKey(TNDataStore& DataStore);
    static void TakeRecordCount(TNDataStore& DataStore, const TPacket& Packet, bool EvenWhenUnknown);
    static bool Result(TNDataStore& DataStore, bool More);

    TNServer* FServer;
};

// The fetcher of every store that has none of its own; null puts the fetch through NServer back.
void SetDefaultDataStoreFetcher(std::shared_ptr<INDataStoreFetcher> Fetcher);
std::shared_ptr<INDataStoreFetcher> DefaultDataStoreFetcher();

// --- the store ------------------------------------------------------------------------------------

// Streams of at least this many rows are written and read on all the machine's cores, in pieces
// of StreamChunkRows rows, and their indexes are sorted the same way; smaller ones on the calling
// thread alone. Either way the bytes and the rows are the same.
inline constexpr int StreamParallelRows = 32768;
inline constexpr int StreamChunkRows = 8192;

class TNDataStore {
public:
    using TIndexViolationEvent = std::function<void(TNIndexDef& Index, TIndexViolationAction& Action)>;
    using TGetPrimaryIndexEvent = std::function<TNIndexDef*(TNDataStore& DataStore)>;
    using TServerInsertRowEvent = std::function<void(TNDataStore& DataStore, TNRow& Row, bool& Processed)>;
    using TServerDeleteRowEvent =
        std::function<void(TNDataStore& DataStore, const plat::Variant& ID, bool& Processed)>;
    using TNotifyEvent = std::function<void(TNDataStore& DataStore)>;

    // The owner is the form the store belongs to; its object name appears in messages.
    explicit TNDataStore(QObject* Owner = nullptr);
    // Tells the subscribers (evDestroy) and closes the store.
    virtual ~TNDataStore();
    TNDataStore(const TNDataStore&) = delete;
    TNDataStore& operator=(const TNDataStore&) = delete;

    // --- component ---
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    QObject* Owner() const { return FOwner; }
    // The owner's name, empty when there is none.
    QString OwnerName() const;
    // While a form resource is read: Active only notes the value, applied by EndLoading.
    void BeginLoading() { FLoading = true; }
    void EndLoading();
    bool Loading() const { return FLoading; }
    bool Designing() const { return FDesigning; }
    void SetDesigning(bool Value) { FDesigning = Value; }

    // --- definitions ---
    TNFields& Fields() { return *FFields; }
    const TNFields& Fields() const { return *FFields; }
    TNHeader& Header() { return *FHeader; }
    const TNHeader& Header() const { return *FHeader; }
    TNParams& Params() { return *FParams; }
    const TNParams& Params() const { return *FParams; }
    TNIndexDefs& IndexDefs() { return *FIndexDefs; }
    const TNIndexDefs& IndexDefs() const { return *FIndexDefs; }

    TNField* FieldByName(const QString& Name) const { return FFields->FieldByName(Name); }
    int GetFieldIndex(const QString& Name) const { return FFields->GetFieldIndex(Name); }
    bool GetFieldIndex(const QString& Name, int& Index) const { return FFields->GetFieldIndex(Name, Index); }
    int FieldIndexByName(const QString& Name) const { return FFields->FieldIndexByName(Name); }

    // --- state ---
    bool Active() const { return FLoading ? FDesignActive : FActive; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    // ENError "DataStore "%s" should be closed" / "... should be open".
    void CheckActive(bool Expected) const;
    // ENError in provider mode without AllowChangeData.
    void CheckLocalMode() const;
    void Init();
    // Local mode only: removes every row.
    void Clear();
    // Clear without the local-mode check: how a fetcher empties a provider-mode store.
    void ClearUnchecked();

    const QString& ProviderName() const { return FProviderName; }
    // Another non-empty name only while closed; the empty text at any time.
    void SetProviderName(const QString& Value);
    bool IsLocal() const { return FProviderName.isEmpty(); }
    bool AllowChangeData() const { return FAllowChangeData; }
    void SetAllowChangeData(bool Value) { FAllowChangeData = Value; }
    int PacketSize() const { return FPacketSize; }
    void SetPacketSize(int Value) { FPacketSize = Value; }
    int MaxSize() const { return FMaxSize; }
    void SetMaxSize(int Value) { FMaxSize = Value; }
    bool FetchLocked() const { return FFetchLocked; }
    void SetFetchLocked(bool Value) { FFetchLocked = Value; }
    bool AlwaysRefresh() const { return FAlwaysRefresh; }
    void SetAlwaysRefresh(bool Value) { FAlwaysRefresh = Value; }
    bool Finished() const { return FFinished; }
    void SetFinished(bool Value) { FFinished = Value; }
    qint64 Version() const { return FVersion; }
    void SetVersion(qint64 Value) { FVersion = Value; }
    // The row count the server reported; -1 when unknown.
    int ServerRecordCount() const { return FRecordCount; }
    void SetServerRecordCount(int Value) { FRecordCount = Value; }

    // 0 when closed; in provider mode the server's count (or the rows held + 500), at most
    // MaxSize; otherwise the rows held.
    int RecordCount() const;
    int GetRecordCount() const { return RecordCount(); }
    int FetchedCount() const;
    // True for a local store, or when the server said it sent the last packet.
    bool AllFetched() const;
    bool GetAllFetched() const { return AllFetched(); }

    // --- packet fetch (through the fetcher) ---
    void SetFetcher(std::shared_ptr<INDataStoreFetcher> Fetcher) { FFetcher = std::move(Fetcher); }
    void InitServer();
    bool Refetch();
    bool FetchNextPacket(bool Refresh);
    bool Refresh() { return FetchNextPacket(true); }
    // Packets until every row (or at least Count rows) is held; false when the user stopped it.
    // Above FetchAllWindowThreshold rows a progress window shows the count and has a stop
    // button. It also stops when a packet brings no row, however the server marks it.
    bool FetchAll(int Count = -1);
    // The store becomes open in changes-only mode without fetching; the rows held stay.
    void StartFromVersion(qint64 Version);
    // The store closed: its definitions replaced by the provider's, utilized by name as before.
    void FetchMetaData();
    // For the fetcher: the store counts as open (or not) while it loads a first packet.
    void SetActiveState(bool Value) { FActive = Value; }
    // Every field named in the current index list becomes demanded.
    void ReDemand();

    // --- rows ---
    int AddRow(const TNRow& Row);
    void UpdateRow(int Position, const TNRow& Row);
    void DeleteRow(int Position);
    // As the three above, without the local-mode check.
    int AddRowUnchecked(const TNRow& Row);
    void UpdateRowUnchecked(int Position, const TNRow& Row);
    void DeleteRowUnchecked(int Position);
    // The row must have one cell per utilized field; the store keeps it (under a row id).
    int AddBinaryRow(TNBinaryRow Row);
    void UpdateBinaryRow(int Position, TNBinaryRow Row);

    TNRow GetRow(int Position) const;
    // An empty row for a position out of range.
    TNRow GetSafeRow(int Position) const;
    // The stored row itself, shared.
    TNBinaryRow GetBinaryRow(int Position) const;
    qint32 GetRowID(int Position) const;
    // The last row id given out. The counter never goes back below an id the store holds, and
    // it never wraps: an add past the largest id raises.
    qint32 CurrentRowID() const { return FCurrentRowID; }
    void SetCurrentRowID(qint32 Value);
    // Found: Position is the row's; else where a row with that id would be.
    bool GetByRowID(qint32 RowID, int& Position) const;
    QString GetRowFieldString(int Position, int FieldIndex) const;
    QStringList GetRowStrings(int Position) const;

    QString GetAsString(int FieldIndex, int Position) const;
    plat::TDateTime GetAsDateTime(int FieldIndex, int Position) const;
    plat::Currency GetAsCurrency(int FieldIndex, int Position) const;
    plat::TBcd GetAsBCD(int FieldIndex, int Position) const;
    qint64 GetAsLong(int FieldIndex, int Position) const;

    TNBinaryRow CreateBinaryRow(const TNRow& Row, bool CheckLength) const;
    TNRow ConvertBinaryRowToRow(const TNBinaryRow& BinaryRow) const;
    TNBinaryRow CopyBinaryRow(const TNBinaryRow& BinaryRow) const;
    static void FreeBinaryRow(TNBinaryRow& BinaryRow) { BinaryRow = TNBinaryRow(); }
    // A dtString field with a Length: the general exception when the value is longer.
    void CheckLengthValue(const TNField& Field, const QString& Value) const;
    int CompareValue(TNCellView P1, TNCellView P2, const TNIndexField& IndexField, bool NullsLow) const;

    // --- indexes and lookup ---
    // The current index field list (names with an optional leading "-").
    QString IndexFields() const;
    void SetIndexFields(const QString& Value);
    QStringList IndexFieldList() const;
    // The current list's names joined by ";" without the "-" marks.
    QString IndexFieldNames() const;
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& Value);
    // The index over ID (or the one OnGetPrimaryIndex gives).
    TNIndexDef* GetIDIndex();
    // The index of the current list, or the ID index when the list is empty.
    TNIndexDef* GetCurIndex();
    void UpdateIndexDefs();

    bool FindRecByIndex(const QString& IndexFieldNames, const plat::Variant& KeyValues, int& Position);
    bool FindRecByIndex(const plat::Variant& KeyValues, int& Position);
    // The values of ResultFields (names, or one text with ";" between them) from the row found:
    // one value for one name, else a variant array; Null when no row matches.
    bool LookupValues(const QStringList& ResultFields, const QString& IndexFieldNames,
                      const plat::Variant& KeyValues, plat::Variant& Values);
    bool LookupValues(const QString& ResultFields, const QString& IndexFieldNames,
                      const plat::Variant& KeyValues, plat::Variant& Values);
    plat::Variant LookupValues(const QString& ResultFields, const QString& IndexFieldNames,
                               const plat::Variant& KeyValues);
    plat::Variant LookupValues(const QString& ResultFields, const plat::Variant& KeyValues);

    bool HeadersUtilized() const;
    void SetHeadersUtilized(bool Value);
    void SetFieldsFetchRequired(bool Value);
    // Names is a variant array of field names (or one name).
    void SetUnRequiredFields(const plat::Variant& Names);
    // Dest (local) is cleared and gets every row with its row id.
    void CopyInTo(TNDataStore& Dest);

    // --- number field ---
    // The utilized position of the number field; -1 when none is in use.
    int GetNumFieldIndex() const { return FHasNumField ? FNumFieldIdx : -1; }
    TNIndexDef* NumIndex() const { return FHasNumField ? FNumIndex : nullptr; }

    // --- change log and events ---
    // Priority below 10. Subscribers are called in the order of their keys IntToStr(10 -
    // Priority) as text: priorities 9, 0, 8, 7 ... 1, the newest first among equals.
    TEventHandle* AddEvent(TNDataStoreEvent Handler, int Priority);
    void DeleteEvent(TEventHandle* Handle);
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdating; }
    void PostEvent(TEventCode Code);
    void AddChangeDataToBuffer(TNChangeRowKind Kind, qint32 RowID, const TNRow& Row = {});
    void ClearChangeDataBuffer();
    static TNChangeData MergeChangeBuffers(const TNChangeData& Pending, const TNChangeData& New);

    // --- streams and files ---
    // The stream form: the utilized field names, the current index list, the parameters and
    // header values, the finished flag, the version, and every row as N-strings in the ANSI
    // code page. The store must be open. Text the code page cannot hold raises EEncodingError,
    // and then nothing is written.
    void SaveToStream(plat::TStream& Stream);
    // The store must be closed and have the stream's fields, index list and parameter values.
    // A count the rest of the stream cannot hold, and a read past its end, raise ENError "Error
    // reading stream". A failed check leaves the store closed; a row cut short leaves it open
    // with the rows before it. A loaded store counts as finished.
    void LoadFromStream(plat::TStream& Stream);
    // Written beside the file and put in its place only once complete.
    void SaveToFile(const QString& FileName);
    void LoadFromFile(const QString& FileName);

    // --- XML ---
    void GetXMLData(const qo::TXmlNode& Parent, const QString& RowName);
    void GetXMLRow(int Position, const qo::TXmlElement& Element);
    void GetXMLRowLocal(int Position, const qo::TXmlElement& Element);
    int AddXMLRow(const qo::TXmlElement& Element, bool IncludeLocal);
    int AddXMLRow(const qo::TXmlElement& Element, const QStringList& Defaults);
    void AddXMLRows(const qo::TXmlElement& Element, const QString& RowName);
    void AddXMLRows(const qo::TXmlElement& Element, const QString& RowName, const QStringList& FieldNames,
                    const QStringList& Values);
    void UpdateXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal);
    void PutXMLData(const qo::TXmlElement& Element);
    void PutXMLData(const QString& Text);
    void GetXMLDataSortByNum(const qo::TXmlNode& Parent, const QString& RowName,
                             const QStringList& GroupValues = {});

    // --- form resources ---
    // FieldData, ParamData, HeadData, IndexDefData.
    void DefineProperties(TNFiler& Filer);

    // --- bookmarks ---
    // Without KeyFields: the row id as "%11d". With them: one fixed-width piece per field of the
    // key index: a string padded to its field's Length, a date-time "YYYY-MM-DDTHH:MM:SS.ZZZ", a
    // number or an amount (in ten-thousandths) right-aligned in 20; "<null>" right-aligned for
    // null. Strings lose trailing blanks only, so leading blanks stay part of the key.
    TBookmark GetBookmark(int Position);
    int GetBookmarkSize();
    bool FindBookmark(const QString& Bookmark, int& Position);
    bool FindBookmark(const TBookmark& Bookmark, int& Position);
    bool FindBookmark(const void* Bookmark, int& Position);

    // --- events ---
    TIndexViolationEvent OnIndexViolation;
    TGetPrimaryIndexEvent OnGetPrimaryIndex;
    TServerInsertRowEvent OnServerInsertRow;
    TServerDeleteRowEvent OnServerDeleteRow;
    TNDataStoreChanged OnDataStoreChanged;
    TNotifyEvent OnBeforeFetch;
    TNotifyEvent OnAfterFetch;

private:
    friend class TNIndexDef;
    friend class TNIndexDefs;
    friend class TNFields;
    friend class TNCustomItem;
    friend class TNField;

    struct TRowChange;
    using TRowChanges = QVarLengthArray<TRowChange, 2>;
    struct TLogEntry {
        qint32 RowID;
        qint32 PrevSameID; // the previous live entry with this row id, -1 when none
        qint32 DeletedRow; // the place of the deleted row's values, -1 when none
        TNChangeRowKind Kind;
        bool Removed;
    };

    QString StoreName() const;
    QString OwnerNameOrNotAssigned() const;
    [[noreturn]] void RaiseViolation(TNIndexDef& Index, const TNBinaryRow& Row);
    qint32 NextRowID();
    void CheckPosition(int Position) const;
    void CheckRowWidth(int Count) const;
    TNCellView CellAt(int Position, int FieldIndex) const;
    const TNField& UtilizedField(int FieldIndex) const;
    // Checks every index first and changes the store only when all of them accept the rows.
    void CommitChanges(TRowChanges& Changes);
    void LogChanges(const TRowChanges& Changes, TNChangeRowKind Kind);
    void PlanNumbering(TRowChanges& Changes);
    // A row of the stream form: each cell from its N-string bytes, with the checks of AddRow.
    struct TStreamText;
    void AddStreamCell(TNBinaryRowBuilder& Builder, const TNField& Field, QByteArrayView Bytes,
                       TStreamText& Text, QChar DecimalSeparator) const;
    // The rows of a stream's row section, built on all cores and added in order; Used is how many
    // of the bytes they took. A failure is handed back with the rows before it added.
    std::exception_ptr LoadRowsInParallel(QByteArrayView Bytes, qint32 RowCount, qint64& Used);
    // Indexes the rows a load put into the empty store, with the outcome of adding them one by one.
    void IndexLoadedRows();
    TNBinaryRow WithNumber(const TNBinaryRow& Row, qint64 Number) const;
    template <class F> void InBracket(F&& Work);
    void LogChange(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row);
    void AppendLog(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row);
    void IndexLog();
    void ResetLog();
    TNChangeData TakeLog(bool Build);
    INDataStoreFetcher* Fetcher() const;
    void DeliverData(const std::shared_ptr<bool>& Alive);
    void DeliverOther(TEventCode Code, const std::shared_ptr<bool>& Alive);
    struct TStreamParts;
    TStreamParts StreamData() const;
    void FillXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal);
    TNRow XMLRow(const qo::TXmlElement& Element, bool IncludeLocal, const QStringList* Defaults) const;
    TNIndexDef* KeyIndex();
    TNPropertyCollection WriteItems(const TNCustomItems& Items) const;
    void ReadItems(TNCustomItems& Items, const TNPropertyCollection& Data);

    QString FName;
    QPointer<QObject> FOwner;
    bool FLoading = false;
    bool FDesigning = false;

    int FPacketSize = 100;
    std::unique_ptr<TNParams> FParams;
    std::unique_ptr<TNHeader> FHeader;
    std::unique_ptr<TNFields> FFields;
    std::unique_ptr<TNIndexDefs> FIndexDefs;
    plat::TStringList FIndexFields;
    std::vector<std::shared_ptr<TEventHandle>> FEvents; // in delivery order
    QString FProviderName;
    int FRecordCount = -1;
    qint32 FCurrentRowID = 0;
    int FUpdating = 0;
    qint64 FVersion = 0;
    std::unique_ptr<detail::TNRowTable> FData;
    bool FActive = false;
    bool FDesignActive = false;
    int FNumFieldIdx = -1;
    bool FHasNumField = false;
    TNIndexDef* FNumIndex = nullptr;
    QString FNumFieldName;
    QString FKeyFields;
    bool FNeedEvent = false;
    bool FAlwaysRefresh = false;
    bool FAllowChangeData = false;
    bool FFinished = false;
    int FMaxSize = 0;
    bool FFetchLocked = false;
    std::shared_ptr<INDataStoreFetcher> FFetcher;
    // The progress window of a FetchAll that runs; owned by that call.
    IKnownProgress* FForm = nullptr;
    mutable TNBinaryRowBuilder FBuilder;

    // The change log: entries in order, removed ones kept as tombstones until delivery.
    std::vector<TLogEntry> FLog;
    int FLogLive = 0;
    bool FLogIndexed = false;
    std::unique_ptr<detail::TNLogIndex> FLogLatest; // row id -> latest live entry
    std::vector<TNBinaryRow> FLogDeletedRows;       // the rows of delete entries
    std::unordered_map<qint32, TNRow> FLogRows;     // entry -> explicit values

    // False once the store is destroyed, for deliveries still on the stack.
    std::shared_ptr<bool> FAlive;
};

// --- row helpers ----------------------------------------------------------------------------------

struct TNRowHelper {
    // The item at the field's utilized position.
    static QString GetValue(const TNRow& Row, const TNDataStore& DataStore, const QString& FieldName);
    // Fields: names, or one text with ";" between them. An empty row gives Null, one name its
    // value, more names a variant array of string variants.
    static plat::Variant GetValues(const TNRow& Row, const TNDataStore& DataStore, const QStringList& Fields);
    static plat::Variant GetValues(const TNRow& Row, const TNDataStore& DataStore, const QString& Fields);
    static QStringList ToStringArray(const TNRow& Row) { return NRowToStrArray(Row); }
};

struct TNRowStringsHelper {
    static TNRow ToNRow(const QStringList& Strings);
};

struct TNBinaryRowHelper {
    // As TNRowHelper::GetValues, from the cells with their types; a field that is not utilized
    // raises the general exception "Для поля ... значение не хранииться (Utilized = False).".
    static plat::Variant GetValues(const TNBinaryRow& Row, const TNDataStore& DataStore,
                                   const QStringList& Fields);
    static plat::Variant GetValues(const TNBinaryRow& Row, const TNDataStore& DataStore,
                                   const QString& Fields);
};

struct TStringBuilderHelper {
    // Writes the text without a byte-order mark: UTF-16 as its code units, any other encoding as
    // its bytes; a null encoding means the ANSI code page, which refuses what it cannot hold.
    // Nothing for a null stream or an empty text.
    static void WriteToStream(const QString& Text, plat::TStream* Stream, const plat::TEncoding* Encoding);
};

// The sum of the field's values over the rows held; values that are no amount count 0.
plat::Currency GetSumAmount(TNDataStore& DataStore, const QString& FieldName);

} // namespace nux

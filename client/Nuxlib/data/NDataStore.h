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
// This header is the door; the store's parts have rooms of their own: the definitions
// (NDataStoreDefs.h), the indexes (NDataStoreIndex.h), the change log (NDataStoreChangeLog.h),
// the stream form (NDataStoreStream.h), the form resources (NDataStoreForms.h) and the fetch from
// a server provider (NDataStoreFetcher.h). The sources of the store class follow the same topics:
// NDataStore.cpp (state, rows, lookups), NDataStoreEvents.cpp, NDataStoreStream.cpp,
// NDataStoreXml.cpp, NDataStoreForms.cpp, NDataStoreBookmarks.cpp.
//
// Used from the user interface thread only. Handlers may re-enter the store: change it,
// subscribe and unsubscribe (themselves or others) while a change is being delivered.

#include "data/NBinaryUtils.h"
#include "data/NDataStoreChangeLog.h"
#include "data/NDataStoreDefs.h"
#include "data/NDataStoreForms.h"
#include "data/NDataStoreIndex.h"
#include "data/NDataStoreStream.h"
#include "data/NDataStoreTexts.h"

#include "core/IKnownProgress.h"
#include "core/NDataTypes.h"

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
struct TNServerMetadata;

namespace detail {
class TNRowTable;
} // namespace detail

// --- change events ----------------------------------------------------------------------------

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

// --- the packet fetch seam ----------------------------------------------------------------------

// Fills provider-mode stores from their server data providers; the store calls it whenever it
// needs a packet: its own fetcher, else the default one. The module makes the fetch through the
// session object (TNServerDataStoreFetcher, NDataStoreFetcher.h) the default.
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

// The fetcher of every store that has none of its own; with none, such a store cannot fetch.
void SetDefaultDataStoreFetcher(std::shared_ptr<INDataStoreFetcher> Fetcher);
std::shared_ptr<INDataStoreFetcher> DefaultDataStoreFetcher();

// --- the store ------------------------------------------------------------------------------------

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

    // --- checks ---
    // Raises plat::EAssertionFailed, naming what is broken, unless the rows are in row-id order
    // below the current row id, every index holds each row once in strictly ascending key order
    // and finds it at its place, and the change log agrees with the rows held. Built in every
    // build type, so that the tests of a release build check the same; it costs the whole store.
    void CheckInvariants() const;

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
    // Logs the change and announces it (at once, or at the end of the bracket).
    void LogChange(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row);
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

    // The changes not yet delivered to the subscribers.
    TNChangeLog FChangeLog;

    // False once the store is destroyed, for deliveries still on the stack.
    std::shared_ptr<bool> FAlive;
};

template <class F> inline void TNDataStore::InBracket(F&& Work) {
    BeginUpdate();
    try {
        Work();
    } catch (...) {
        // The error being raised is the one to report, not one a subscriber raises meanwhile.
        try {
            EndUpdate();
        } catch (...) {
        }
        throw;
    }
    EndUpdate();
}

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

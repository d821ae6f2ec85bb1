#include "data/NDataStoreFetcher.h"

#include "data/NDataStoreImpl.h"
#include "data/NParallel.h"
#include "data/NRowTable.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Rvcomobj.h"
#include "qo_lib_rt/Xmlutils.h"

#include <algorithm>

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

int highBound(const plat::Variant& array, int dimension) {
    return plat::VarIsArray(array) ? plat::VarArrayHighBound(array, dimension) : -1;
}

bool isRestartCode(qint32 code) {
    return code == 420 || code == 442;
}

} // namespace

struct TNServerDataStoreFetcher::TRequest {
    TNFetchRequest Fetch;
    std::vector<bool> Asked; // per utilized field: its value comes in the packet
};

struct TNServerDataStoreFetcher::TPacket {
    plat::Variant Rows;
    QStringList Header;
    QStringList Deleted;
    bool Finished = false;
    qint64 Version = 0;
    int RecordCount = -1;
};

void INDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    NServer.GetMetadata(DataStore.ProviderName(), Metadata);
}

void TNServerDataStoreFetcher::InitServer(TNDataStore& DataStore) {
    if (DataStore.Designing() && !Server().Active())
        Server().OpenForDesign();
}

void TNServerDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    Server().GetMetadata(DataStore.ProviderName(), Metadata);
}

TNServerDataStoreFetcher::TRequest TNServerDataStoreFetcher::BuildRequest(TNDataStore& DataStore) {
    TRequest request;
    TNFetchRequest& fetch = request.Fetch;
    fetch.ProviderName = DataStore.ProviderName();
    for (int i = 0; i < DataStore.Params().Count(); ++i) {
        const TNParam* param = DataStore.Params().Items(i);
        if (param->Utilized()) {
            fetch.ParamNames << param->XMLName();
            fetch.ParamValues << param->AsNString();
        }
    }

    DataStore.ReDemand();
    for (const TNField* field : DataStore.Fields().UtilizedFields()) {
        const bool asked = !field->LocalOnly() && field->Demand();
        request.Asked.push_back(asked);
        if (asked)
            fetch.Fields << field->XMLName();
    }
    fetch.IndexFieldNames = DataStore.IndexFieldList();
    for (int i = 0; i < DataStore.Header().Count(); ++i)
        if (const TNHeadValue* item = DataStore.Header().Items(i); item->Utilized())
            fetch.HeadFields << item->XMLName();
    return request;
}

TNServerDataStoreFetcher::TPacket TNServerDataStoreFetcher::Fetch(const TRequest& Request,
                                                                  const QStringList& IndexFieldValues,
                                                                  int MaxRows, qint64 Version) const {
    TNFetchRequest fetch = Request.Fetch;
    fetch.IndexFieldValues = IndexFieldValues;
    fetch.MaxRows = MaxRows;
    fetch.DataVersion = qo::Int64ToCurr(Version);
    TNFetchPacket answer = Server().Fetch(fetch);
    TPacket packet;
    packet.Rows = answer.RowsArray();
    packet.Header = std::move(answer.HeaderValues);
    packet.Deleted = std::move(answer.Deleted);
    packet.Finished = answer.Finished;
    packet.Version = qo::CurrToInt64(answer.DataVersion);
    packet.RecordCount = answer.RecordCount;
    return packet;
}

TNRow TNServerDataStoreFetcher::PacketRow(const TNDataStore& DataStore, const TRequest& Request,
                                          const TPacket& Packet, int Row) {
    TNRow row;
    row.reserve(DataStore.Fields().UtilizedCount());
    // The packet's values lie field by field within a row, row after row: [field, row].
    const std::span<const plat::Variant> values = plat::VarArrayElements(Packet.Rows);
    const std::size_t width = std::size_t(highBound(Packet.Rows, 1) + 1);
    const auto asked = std::size_t(std::count(Request.Asked.begin(), Request.Asked.end(), true));
    // The server's field count comes from the wire: a row must carry one value per field asked.
    if (width != asked || (Row + 1) * width > values.size())
        raiseError(fmt(SFetchValueCount, {int(width), int(asked)}));
    std::size_t at = std::size_t(Row) * width;
    for (const bool asked : Request.Asked) {
        if (asked)
            row.emplace_back(plat::VarToStr(values[at++]));
        else
            row.emplace_back();
    }
    return row;
}

QStringList TNServerDataStoreFetcher::LastKey(TNDataStore& DataStore) {
    TNIndexDef* index = DataStore.GetCurIndex();
    const TNRow last = index->GetRow(DataStore.FetchedCount() - 1);
    QStringList key;
    for (QString name : DataStore.IndexFieldList()) {
        if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        const int position = DataStore.GetFieldIndex(name);
        if (position < 0)
            raiseError(SFetchIndexFieldNotFound.toString());
        key << NRowItemToString(last.at(std::size_t(position)));
    }
    return key;
}

void TNServerDataStoreFetcher::TakeRecordCount(TNDataStore& DataStore, const TPacket& Packet,
                                               bool EvenWhenUnknown) {
    int count = Packet.RecordCount;
    if (count == -1)
        count = Packet.Finished ? DataStore.FetchedCount() : -1;
    DataStore.SetServerRecordCount(count);
    if (count >= 0 || EvenWhenUnknown)
        if (TNCustomItem* item = DataStore.Header().FindItem(RecordCountName.toString()))
            static_cast<TNHeadValue*>(item)->SetAsNString(plat::IntToStr(count));
}

bool TNServerDataStoreFetcher::Result(TNDataStore& DataStore, bool More) {
    if (DataStore.MaxSize() >= 1 && DataStore.MaxSize() <= DataStore.FetchedCount()) {
        DataStore.SetFetchLocked(true);
        return false;
    }
    return More;
}

bool TNServerDataStoreFetcher::Refetch(TNDataStore& DataStore) {
    if (DataStore.IsLocal())
        return false;
    const TRequest request = BuildRequest(DataStore);
    const TPacket packet = Fetch(request, {}, DataStore.PacketSize(), 0);

    DataStore.BeginUpdate();
    try {
        // Every row held goes, whether the store counts as open or not: a first load that failed
        // before must not leave its rows for this one to collide with.
        DataStore.ClearUnchecked();
        DataStore.Init();
        DataStore.SetActiveState(false);
        for (int j = 0; j <= highBound(packet.Rows, 2); ++j) {
            TNRow row = PacketRow(DataStore, request, packet, j);
            bool processed = false;
            if (DataStore.OnServerInsertRow)
                DataStore.OnServerInsertRow(DataStore, row, processed);
            if (!processed)
                DataStore.AddRowUnchecked(row);
        }
        TNHeader& header = DataStore.Header();
        header.ClearValues();
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value < packet.Header.size())
                item->SetAsNString(packet.Header[value++]);
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
        DataStore.SetActiveState(true);
        TakeRecordCount(DataStore, packet, true);
        if (packet.Version > 0)
            DataStore.GetCurIndex();
    } catch (...) {
        // Nothing of the failed load stays: the store is empty, closed and can be opened again.
        try {
            DataStore.ClearUnchecked();
            DataStore.SetActiveState(false);
            DataStore.SetVersion(0);
            DataStore.SetFinished(false);
            DataStore.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    DataStore.EndUpdate();
    const bool more = Result(DataStore, !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

bool TNServerDataStoreFetcher::FetchNextPacket(TNDataStore& DataStore, bool Refresh) {
    if (DataStore.OnBeforeFetch)
        DataStore.OnBeforeFetch(DataStore);
    DataStore.CheckActive(true);
    if (DataStore.IsLocal())
        return false;
    InitServer(DataStore);
    const qint64 version = DataStore.Version();
    if (!DataStore.AlwaysRefresh() &&
        (DataStore.FetchedCount() == 0 || version == 0 || (Refresh && version == -1)))
        return Refetch(DataStore);

    const TRequest request = BuildRequest(DataStore);
    const bool noKey = DataStore.AlwaysRefresh() || (Refresh && DataStore.Finished());
    const QStringList lastKey = noKey ? QStringList() : LastKey(DataStore);
    int maxRows = 0;
    if (!Refresh) {
        maxRows = DataStore.PacketSize();
        if (DataStore.MaxSize() >= 1)
            maxRows = std::min(maxRows, DataStore.MaxSize() - DataStore.FetchedCount());
    }
    TPacket packet;
    try {
        packet = Fetch(request, lastKey, maxRows, version);
    } catch (const ENError& e) {
        if (!isRestartCode(e.Code()))
            throw;
        return Refetch(DataStore);
    }

    DataStore.BeginUpdate();
    try {
        TNIndexDef* primary = DataStore.GetIDIndex();
        const int idPosition = DataStore.GetFieldIndex(QStringLiteral("ID"));
        // Through the primary index when it leads with ID, else row by row.
        const bool byIndex = primary->FieldCount() > 0 && primary->Field(0) == u"ID";
        const auto findId = [&](const plat::Variant& id, const QString& idText, int& position) {
            if (byIndex)
                return DataStore.FindRecByIndex(primary->FieldNames(), id, position) &&
                       DataStore.GetRowFieldString(position, idPosition) == idText;
            for (position = 0; position < DataStore.FetchedCount(); ++position)
                if (DataStore.GetRowFieldString(position, idPosition) == idText)
                    return true;
            return false;
        };
        for (const QString& deleted : packet.Deleted) {
            const plat::Variant id(deleted);
            bool processed = false;
            if (DataStore.OnServerDeleteRow)
                DataStore.OnServerDeleteRow(DataStore, id, processed);
            if (processed || idPosition < 0)
                continue;
            const QString idText = plat::VarToStr(id);
            int position = -1;
            while (findId(id, idText, position))
                DataStore.DeleteRowUnchecked(position);
        }
        for (int j = 0; j <= highBound(packet.Rows, 2); ++j) {
            TNRow row = PacketRow(DataStore, request, packet, j);
            bool processed = false;
            if (DataStore.OnServerInsertRow)
                DataStore.OnServerInsertRow(DataStore, row, processed);
            if (processed)
                continue;
            // The row is checked and made once, for the search and for the store.
            TNBinaryRow binary = DataStore.CreateBinaryRow(row, true);
            int place = -1;
            if (primary->FindBinaryRow(binary, place))
                DataStore.UpdateBinaryRow(primary->Get(place), std::move(binary));
            else
                DataStore.AddBinaryRow(std::move(binary));
        }
        TNHeader& header = DataStore.Header();
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value < packet.Header.size())
                item->SetAsNString(packet.Header[value++]);
        TakeRecordCount(DataStore, packet, false);
        // Only a packet that merged whole moves the store on to its version.
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
    } catch (...) {
        try {
            DataStore.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    DataStore.EndUpdate();
    const bool more = Result(DataStore, Refresh ? !DataStore.AllFetched() : !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

void TNDataStore::FetchMetaData() {
    CheckActive(false);
    if (FProviderName.isEmpty())
        raiseError(SProviderNameEmpty.toString());
    InitServer();
    INDataStoreFetcher* fetcher = Fetcher();
    if (!fetcher)
        raiseError(fmt(SNoFetcher, {FName, FProviderName}));
    TNServerMetadata metadata;
    fetcher->GetMetadata(*this, metadata);

    const QString indexFields = IndexFields();
    const auto utilizedNames = [](const TNCustomItems& items) {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            if (items.CustomItem(i)->Utilized())
                names << items.CustomItem(i)->Name();
        return names;
    };
    const QStringList fields = utilizedNames(*FFields);
    const QStringList params = utilizedNames(*FParams);
    const QStringList header = utilizedNames(*FHeader);

    FIndexDefs->Clear();
    FFields->Clear();
    FHeader->Clear();
    FParams->Clear();
    const auto add = [](const std::vector<TNServerFieldDef>& defs, const QStringList& utilized, auto&& make) {
        for (const TNServerFieldDef& def : defs) {
            TNCustomItem* item = make();
            item->AssignDef(def.Name, def.DataType, def.Length, def.Scale);
            item->SetUtilized(utilized.contains(item->Name(), Qt::CaseInsensitive));
        }
    };
    add(metadata.Fields, fields, [this] { return FFields->Add(); });
    add(metadata.Header, header, [this] { return FHeader->Add(); });
    add(metadata.Params, params, [this] { return FParams->Add(); });
    SetIndexFields(indexFields);
}

} // namespace nux

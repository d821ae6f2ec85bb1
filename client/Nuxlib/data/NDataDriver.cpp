/*
 * Fills a memory table with the rows of a server data provider, packet by packet. FetchData sends
 * the version and the index values left by the previous packet and keeps the new ones for the
 * next, so packets have to be applied in the order they were asked for. RefreshReader clears that
 * state, and the next request then starts from the beginning. A refresh takes the same path with a
 * row limit of 0, and whether the table already holds records decides if incoming rows are matched
 * by ID or simply appended.
 */
#include "data/NDataDriver.h"

#include "server/NServerFetch.h"
#include "server/NServerMain.h"

namespace nux {

using plat::TMemTableDataEh;
using plat::TMTDataStructEh;
using plat::Variant;

namespace {

const QString IdField = QStringLiteral("ID");

// The decimals an FMT BCD field keeps when the provider gives no scale.
constexpr int DefaultBcdScale = 16;
constexpr int BcdPrecision = 32;
constexpr int CurrencyDecimals = 4;

// The third argument of AddField depends on the type: a length for text, a number of decimals for
// the BCD types. A scale counts only above zero, so Scale 2 stays 2 while Scale 0 becomes 16.
void addProviderField(TMTDataStructEh& DataStruct, const TNServerFieldDef& Def) {
    const plat::TFieldType type = ProviderFieldType(Def.DataType, Def.Length);
    switch (type) {
    case plat::ftWideString:
        DataStruct.AddField(Def.Name, type, Def.Length);
        break;
    case plat::ftBCD:
        DataStruct.AddField(Def.Name, type, CurrencyDecimals);
        break;
    case plat::ftFMTBcd:
        DataStruct.AddField(Def.Name, type, Def.Scale > 0 ? Def.Scale : DefaultBcdScale, BcdPrecision);
        break;
    default:
        DataStruct.AddField(Def.Name, type);
        break;
    }
}

} // namespace

TNDataDriver::TNDataDriver(plat::TComponent* AOwner) : plat::TDataDriverEh(AOwner) {}

void TNDataDriver::CheckProviderName() const {
    if (FProviderName.isEmpty())
        throw plat::Exception(SDriverProviderNameEmpty, {Name()});
}

void TNDataDriver::DefaultBuildDataStruct(TMTDataStructEh& DataStruct) {
    CheckProviderName();
    TNServerMetadata metadata;
    NServer.GetMetadata(FProviderName, metadata);
    for (const TNServerFieldDef& def : metadata.Fields)
        addProviderField(DataStruct, def);
}

void TNDataDriver::RefreshReader() {
    FLastIndexFields_Values.clear();
    FVersion = plat::Currency();
    FFetchCount = 0;
    // ReadData returns 0 at once while this flag is set, so a restart has to clear it along with
    // the stored values.
    FFetchFinished = false;
}

int TNDataDriver::ReadData(TMemTableDataEh& MemTableData, int Count) {
    if (FFetchFinished)
        return 0;
    int added = 0;
    // The limit is checked between packets and may be passed: with Count 700 and packets of 500
    // added rows, two packets are read and 1000 is returned. A Count of 0 requests nothing.
    while (Count < 0 || added < Count) {
        const int packetAdded = FetchData(MemTableData, FFetchDelta);
        added += packetAdded;
        if (FFetchFinished || packetAdded == 0)
            break;
    }
    if (FFetchFinished)
        SetProviderEOF(MemTableData, true);
    return added;
}

void TNDataDriver::RefreshFetched() {
    plat::TMemTableEh* table = Consumer();
    if (!table || !table->Active() || table->RecordsList().Count() == 0)
        return;
    plat::TRecordsListEh& records = table->RecordsList();
    records.BeginUpdate();
    try {
        FetchData(table->MemTableData(), 0);
    } catch (...) {
        records.EndUpdate();
        throw;
    }
    records.EndUpdate();
}

int TNDataDriver::FetchData(TMemTableDataEh& MemTableData, int MaxRows) {
    FFetchActive = true;
    // The destructor clears the flag on each way out, also when the server call or a record update
    // throws.
    struct Done {
        bool& Active;
        ~Done() { Active = false; }
    } done{FFetchActive};

    const TMTDataStructEh& dataStruct = MemTableData.DataStruct();
    std::vector<int> indexColumns;
    // Index names that the table's structure lacks are left out; the others keep the order of
    // FIndexFieldNames, and the stored values follow that same order.
    for (const QString& name : FIndexFieldNames.split(u';', Qt::SkipEmptyParts))
        if (const int column = dataStruct.FieldIndex(name); column >= 0)
            indexColumns.push_back(column);
    const TNFetchRequest request =
        ProviderFetchRequest(FProviderName, FParams, dataStruct.FieldNames(), indexColumns,
                             FLastIndexFields_Values, MaxRows, FVersion);
    const TNFetchPacket packet = NServer.Fetch(request);
    FFetchFinished = packet.Finished;
    FVersion = packet.DataVersion;

    plat::TRecordsListEh& records = MemTableData.RecordsList();
    if (!records.HasIndex(IdField))
        records.AddIndex(IdField);
    // Also true from the second packet of an ordinary read, so a row whose ID the table already
    // holds updates that record instead of adding another.
    const bool refresh = records.Count() > 0;
    const int idColumn = dataStruct.FieldIndex(IdField);
    // The span in cells owns nothing, so the array stays in this variable for as long as the loop
    // reads from it.
    const Variant rows = packet.RowCount > 0 ? packet.RowsArray() : Variant();
    const std::span<const Variant> cells =
        packet.RowCount > 0 ? plat::VarArrayElements(rows) : std::span<const Variant>();
    const size_t fieldCount = size_t(packet.FieldCount);
    int added = 0;

    records.BeginUpdate();
    try {
        // Deletions go before the rows: an ID that is both deleted and sent in one packet ends up
        // as a new record. IDs the table does not hold are passed over.
        if (refresh)
            for (const QString& id : packet.Deleted) {
                const int position = records.FindByIndex(IdField, id);
                if (position >= 0)
                    records.DeleteRecord(position);
            }
        for (int row = 0; row < packet.RowCount && FFetchActive; ++row) {
            // The cells lie row after row in one flat array: with 3 fields, row 2, column 1 is
            // cell 7. Columns are numbered as in the table's structure, whose field names were
            // sent with the request in that order.
            const auto text = [&](int column) {
                return cells[size_t(row) * fieldCount + size_t(column)].StringValue();
            };
            const int position = refresh ? records.FindByIndex(IdField, text(idColumn)) : -1;
            plat::TMemoryRecordPtr addedRecord = position < 0 ? records.NewRecord() : nullptr;
            plat::TMemoryRecordEh& rec = position < 0 ? *addedRecord : records.Rec(position);
            for (int column = 0; column < dataStruct.Count(); ++column)
                records.SetValue(rec, column, ProviderTextToValue(text(column), dataStruct[column].DataType));
            // An updated record changes neither the counters nor the stored index values, so it
            // does not move the point from which the next packet continues.
            if (position >= 0) {
                records.RecordChanged(rec);
                continue;
            }
            // Stored for each added row and not once per packet, so that if FFetchActive is
            // cleared midway the next request continues after the last row added.
            FLastIndexFields_Values = PacketRowTexts(cells, packet.FieldCount, row, indexColumns);
            ++added;
            ++FFetchCount;
            records.FetchRecord(std::move(addedRecord));
        }
    } catch (...) {
        records.EndUpdate();
        throw;
    }
    records.EndUpdate();
    return added;
}

std::unique_ptr<plat::TMemTableEh> TNDataDriver::GetDSCursor(const QString& ProviderName,
                                                             const QString& FieldNames, int) {
    auto table = std::make_unique<plat::TMemTableEh>();
    auto driver = std::make_unique<TNDataDriver>();
    driver->SetProviderName(ProviderName);
    // The reference outlives the move below, since only the ownership of the driver passes to the
    // table.
    TNDataDriver& reader = *driver;
    table->SetOwnedDataDriver(std::move(driver));
    if (!FieldNames.isEmpty()) {
        const QStringList wanted = FieldNames.split(u';', Qt::SkipEmptyParts);
        TMTDataStructEh all;
        reader.DefaultBuildDataStruct(all);
        // The reduced structure has to be in place before Open, because FetchData requests exactly
        // the fields the table's structure names. A wanted name the provider does not have matches
        // nothing and is ignored.
        TMTDataStructEh& kept = table->DataStruct();
        kept.Clear();
        for (int i = 0; i < all.Count(); ++i)
            if (wanted.contains(all[i].FieldName, Qt::CaseInsensitive))
                kept.AddField(all[i].FieldName, all[i].DataType, all[i].Size, all[i].Precision);
        table->SetPersistentStructure(true);
    }
    table->Open();
    return table;
}

} // namespace nux

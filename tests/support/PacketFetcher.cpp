/*
 * Fills a data store with numbered rows in packets: Refetch empties the store and restarts the
 * count, then leaves the first packet to FetchNextPacket, which serves the later ones too.
 */
#include "support/PacketFetcher.h"

namespace nux::test {

bool TPacketFetcher::Refetch(TNDataStore& store) {
    // This runs before the store is touched, so an exception from it leaves the old rows and
    // Served as they were.
    if (FailFirst)
        FailFirst();
    store.BeginUpdate();
    store.ClearUnchecked();
    store.Init();
    Served = 0;
    store.SetActiveState(true);
    store.SetServerRecordCount(Total);
    store.EndUpdate();
    return FetchNextPacket(store, false);
}

bool TPacketFetcher::FetchNextPacket(TNDataStore& store, bool) {
    ++Packets;
    store.BeginUpdate();
    for (int i = 0; i < PacketRows && Served < Total; ++i) {
        ++Served;
        store.AddRowUnchecked(TNRow({Served, QStringLiteral("n%1").arg(Served)}));
    }
    store.SetFinished(Served >= Total);
    store.EndUpdate();
    // With 25 rows in packets of 10, the calls add 10, 10 and 5 rows and return true, true and
    // false.
    return Served < Total;
}

void AddPacketColumns(TNDataStore& store) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 10);
}

std::shared_ptr<TPacketFetcher> AttachPacketFetcher(TNDataStore& store, int total, int packetRows) {
    auto fetcher = std::make_shared<TPacketFetcher>();
    fetcher->Total = total;
    fetcher->PacketRows = packetRows;
    store.SetProviderName(QStringLiteral("PROV"));
    store.SetFetcher(fetcher);
    return fetcher;
}

} // namespace nux::test

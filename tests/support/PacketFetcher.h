#pragma once

// A provider double for the tests of what sits on a data store: it fills the store in packets
// as a server provider does, without a server.

#include "data/NDataStore.h"

#include <functional>
#include <memory>

namespace nux::test {

// Serves Total rows (ID 1.., NAME "n<ID>") in packets of PacketRows; a failure can be scripted
// for the first packet.
struct TPacketFetcher : INDataStoreFetcher {
    int Total = 25;
    int PacketRows = 10;
    int Served = 0;
    int Packets = 0;
    std::function<void()> FailFirst;

    void InitServer(TNDataStore&) override {}
    bool Refetch(TNDataStore& store) override;
    bool FetchNextPacket(TNDataStore& store, bool refresh) override;
};

// The columns the fetcher fills: ID (dtLong) and NAME (dtString, 10).
void AddPacketColumns(TNDataStore& store);

// Makes a fetcher of total rows in packets of packetRows the store's provider.
std::shared_ptr<TPacketFetcher> AttachPacketFetcher(TNDataStore& store, int total = 25, int packetRows = 10);

} // namespace nux::test

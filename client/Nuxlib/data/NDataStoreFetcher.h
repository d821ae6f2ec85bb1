#pragma once

// The fetch of a provider-mode store's packets from the application server: the one part of the
// store that uses the server layer. The module makes it the stores' default fetcher.

#include "data/NDataStore.h"

#include "server/NServerMain.h"

namespace nux {

// The fetch of packets from a server provider through a session object.
//
// A first packet replaces every row held; a load that fails part-way leaves the store empty and
// closed, so that it can be opened again. A later packet deletes the rows of the ids the server
// reports deleted, replaces the rows whose key the primary index holds and adds the others; the
// data version and the finished mark are taken only once the packet has merged, so a packet that
// fails is asked for again. The codes 420 and 442 on a later packet start over from a first one.
class TNServerDataStoreFetcher : public INDataStoreFetcher {
public:
    // Packets whose rows take at least this many characters are read on several cores.
    static constexpr qsizetype ParallelPacketChars = 32768;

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
    TPacket Fetch(const TNDataStore& DataStore, const TRequest& Request, const QStringList& IndexFieldValues,
                  int MaxRows, qint64 Version) const;
    // The packet's rows, one cell per utilized field: the fields asked for take the next value,
    // the others stay empty. Read straight from the escaped text, with the errors of the escaped
    // array reader for values outside the counts and ENError for counts the request and the text
    // cannot hold.
    static void ReadRows(const TNDataStore& DataStore, const TRequest& Request, const TNFetchRequest& Asked,
                         const TNFetchPacket& Answer, TPacket& Packet);
    static QStringList LastKey(TNDataStore& DataStore);
    static void TakeRecordCount(TNDataStore& DataStore, const TPacket& Packet, bool EvenWhenUnknown);
    static bool Result(TNDataStore& DataStore, bool More);

    TNServer* FServer;
};

} // namespace nux

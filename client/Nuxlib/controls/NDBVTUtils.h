#pragma once

// Fills a virtual tree level by level from a data set or a store whose rows carry a key and
// a parent key: the rows of one parent are read through the data set's order on parent key
// then key, and the form copies what it needs from each row into the node's data area.

#include "data/NDataSet.h"
#include "data/NDataStore.h"
#include "platform/Variant.h"
#include "platform/VirtualTree.h"

#include <functional>

namespace nux {

class TDBVirtualTreeLoader {
public:
    struct TNodeKey {
        plat::PVirtualNode Node = nullptr;
        plat::Variant Key;
        static TNodeKey Create(plat::PVirtualNode Node, const plat::Variant& Key) { return {Node, Key}; }
    };
    // Called with the new node, its data area and the data set standing on the row.
    using TNodeLoadProc = std::function<void(plat::PVirtualNode Node, void* NodeData, TNDataSet& DataSet)>;

    // The children of AParentNode (the roots without one), whose AParentKey equals
    // AParentKeyValue, and everything below them. The data set's index fields must begin with
    // the parent key followed by the key.
    static void LoadDataSet(plat::TVirtualStringTree* Tree, TNDataSet* DataSet, const QString& AKey,
                            const QString& AParentKey, plat::PVirtualNode AParentNode,
                            const plat::Variant& AParentKeyValue, const TNodeLoadProc& ANodeLoadProc);
    // Through a data set of its own over the store, ordered on AParentKey;AKey.
    static void LoadDataStore(plat::TVirtualStringTree* Tree, TNDataStore* Store, const QString& AKey,
                              const QString& AParentKey, plat::PVirtualNode AParentNode,
                              const plat::Variant& AParentKeyValue, const TNodeLoadProc& ANodeLoadProc);
    // One level, then each of its nodes in turn. Ancestors holds the parent key values on
    // the way down: a row whose key is among them closes a circle in the parent links and is
    // shown without its children, and its key goes to Cycle.
    static void DoLoadDataSet(plat::TVirtualStringTree* Tree, TNDataSet* DataSet, const QString& AKey,
                              const QString& AParentKey, plat::PVirtualNode AParentNode,
                              const plat::Variant& AParentKeyValue, const TNodeLoadProc& ANodeLoadProc,
                              std::vector<plat::Variant>& Ancestors, QStringList& Cycle);
};

} // namespace nux

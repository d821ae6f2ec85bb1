#pragma once

// The store the store-form targets read into, and their seeds write from: one field of every
// type that rows carry as text, a unique index on ID and a second index, as stores of real forms have.

#include "data/NDataStore.h"

namespace nux::fuzz {

inline void DefineFuzzStore(TNDataStore& store) {
    store.SetName(QStringLiteral("ds"));
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 40);
    store.Fields().AddField(QStringLiteral("SUM"), dtCurrency);
    store.Fields().AddField(QStringLiteral("DATE"), dtDateTime);
    store.Fields().AddField(QStringLiteral("AMOUNT"), dtBCD);
    store.Fields()[1]->SetXMLStoreType(qo::xstElement);
    store.Fields()[4]->SetXMLStoreType(qo::xstCData);
    store.IndexDefs().Add(QStringLiteral("ID"));
    store.IndexDefs().Add(QStringLiteral("NAME;-SUM"));
}

} // namespace nux::fuzz

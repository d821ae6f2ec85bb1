// The XML form of store rows, put into an open store that may already hold rows.

#include "FuzzInput.h"
#include "StoreShape.h"

NUX_FUZZ_TARGET(input) {
    nux::TNDataStore store;
    nux::fuzz::DefineFuzzStore(store);
    store.Open();
    if (input.Selector() & 1)
        store.AddRow({nux::TNRowItem(1LL), nux::TNRowItem(QStringLiteral("held")), nux::TNRowItem(), nux::TNRowItem(),
                      nux::TNRowItem()});
    nux::fuzz::ReadGuarded([&] { store.PutXMLData(input.Rest().Text()); });
}

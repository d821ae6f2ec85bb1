// The store's stream form, as a saved file or a cached packet brings it, loaded into a store of
// the shape it was written from.

#include "FuzzInput.h"
#include "StoreShape.h"

#include "platform/Classes.h"

NUX_FUZZ_TARGET(input) {
    nux::TNDataStore store;
    nux::fuzz::DefineFuzzStore(store);
    plat::TBytesStream stream(input.Bytes());
    nux::fuzz::ReadGuarded([&] { store.LoadFromStream(stream); });
}

// What runs when the host loads the module and when it unloads it. This unit is linked after
// every layer, so their own initialisation has run by the time this one does.

#include "core/NSettings.h"
#include "data/NDataStoreFetcher.h"
#include "dialogs/DialogsModule.h"
#include "server/NServerHandlers.h"

#include "platform/Exceptions.h"

namespace nux {

const char* ModuleName() {
    return "Nuxlib";
}

namespace {

struct TModuleLifetime {
    TModuleLifetime() {
        try {
            SetLogPath();
        } catch (const plat::Exception&) {
            // No per-user folder now: the boot log sets its path on its first record instead.
        }
        RegisterDialogs();
        TNServerStdHandler::Install();
        // Stores without a fetcher of their own fill themselves through the session object.
        SetDefaultDataStoreFetcher(std::make_shared<TNServerDataStoreFetcher>());
    }
    ~TModuleLifetime() {
        SetDefaultDataStoreFetcher(nullptr);
        TNServerStdHandler::Uninstall();
        UnregisterDialogs();
    }
};

const TModuleLifetime moduleLifetime;

} // namespace

} // namespace nux

// The shared module as a host loads it: its start-up and unload code run without the test
// program linking any layer.

#include "support/TestEnvironment.h"

#include "server/NServerResult.h"

#include <QDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(Module, LoadsSetsTheBootLogFolderAndUnloads) {
    void* handle = dlopen(NUX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "_ZN3nux10ModuleNameEv"), nullptr);
    // The per-user folders point into the test's temporary root (see the test main).
    EXPECT_TRUE(QDir(nux::test::TemporaryRoot() + QStringLiteral("/data/QOR2/ClientLog")).exists());
    // The standard error handlers are in place: the default one among them.
    using TDefaultHandler = nux::TNServerResultHandlerProc (*)();
    const auto defaultHandler =
        reinterpret_cast<TDefaultHandler>(dlsym(handle, "_ZN3nux21TNServerErrorHandlers14DefaultHandlerEv"));
    ASSERT_NE(defaultHandler, nullptr);
    EXPECT_TRUE(bool(defaultHandler()));
    EXPECT_EQ(dlclose(handle), 0);
}

} // namespace

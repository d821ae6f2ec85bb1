/*
 * Runs queued calls on the thread that made the dispatcher and polls a condition between them.
 * Signal does nothing, so a queued call waits until the test drains it. The scoped class drains
 * its dispatcher once more before the previous one comes back.
 */
#include "support/TestDispatcher.h"

#include <QThread>

namespace nux::test {

namespace {
// How often a condition that no call announces is looked at again.
constexpr auto RecheckInterval = std::chrono::milliseconds(5);
} // namespace

TTestDispatcher::TTestDispatcher() : plat::TUiDispatcher(QThread::currentThread()) {}

bool TTestDispatcher::ProcessUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        ProcessPending();
        if (Done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Asks for at most 5 ms, or for what is left: 3 ms before the deadline the wait is 3 ms.
        WaitForWork(
            std::min(RecheckInterval, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

void TTestDispatcher::ProcessPending() {
    RunPending();
}

void TTestDispatcher::Signal() {}

TScopedTestDispatcher::TScopedTestDispatcher()
    : FDispatcher(std::make_shared<TTestDispatcher>()), FPrevious(plat::SetUiDispatcher(FDispatcher)) {}

TScopedTestDispatcher::~TScopedTestDispatcher() {
    FDispatcher->ProcessPending();
    plat::SetUiDispatcher(FPrevious);
}

} // namespace nux::test

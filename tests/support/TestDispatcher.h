#pragma once

// A dispatcher whose user interface thread is the test's own: nothing runs until the test
// drains the calls, so a test decides exactly when statuses and results arrive.

#include "platform/Threads.h"

#include <chrono>
#include <functional>
#include <memory>

namespace nux::test {

class TTestDispatcher : public plat::TUiDispatcher {
public:
    // The thread that makes it is its user interface thread.
    TTestDispatcher();

    // Runs the calls that arrive until Done holds; false when the time passed first. Done is
    // tested after every call and at least every few milliseconds, so conditions that other
    // threads change without a call arriving are seen too.
    bool ProcessUntil(const std::function<bool()>& Done,
                      std::chrono::milliseconds Timeout = std::chrono::seconds(20));
    // Runs what is waiting now, without waiting for more.
    void ProcessPending();

protected:
    void Signal() override;
};

// Puts a test dispatcher in place while it lives, and the previous one back afterwards.
class TScopedTestDispatcher {
public:
    TScopedTestDispatcher();
    ~TScopedTestDispatcher();
    TScopedTestDispatcher(const TScopedTestDispatcher&) = delete;
    TScopedTestDispatcher& operator=(const TScopedTestDispatcher&) = delete;

    TTestDispatcher& operator*() const { return *FDispatcher; }
    TTestDispatcher* operator->() const { return FDispatcher.get(); }

private:
    std::shared_ptr<TTestDispatcher> FDispatcher;
    std::shared_ptr<plat::TUiDispatcher> FPrevious;
};

} // namespace nux::test

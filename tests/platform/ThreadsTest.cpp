/*
 * Runs the user interface dispatcher, the thread pool and the event with real threads. In the
 * dispatcher tests a worker calls Synchronize or Queue while the test's own thread runs those
 * calls through ProcessUntil, WaitFor, ProcessPending or the Qt event loop; results are checked
 * after the worker is joined. The pool and event tests hold work back and release it through
 * TEvent, with atomics carrying the counts between threads.
 */
#include "platform/Threads.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "support/TestDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using nux::test::TScopedTestDispatcher;

namespace {

// Runs the Qt event loop until done holds or the time passes.
bool processEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Given a time limit, processEvents returns once nothing is pending, so the loop gets back
        // to done and the deadline instead of blocking for an event that may not come.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(Dispatcher, SynchronizeRunsOnTheUserInterfaceThreadAndReturnsItsException) {
    TScopedTestDispatcher ui;
    std::atomic<bool> ranOnUi = false;
    std::atomic<bool> caught = false;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        ui->Synchronize([&] { ranOnUi = ui->IsUiThread(); });
        try {
            // The exception is thrown on the user interface thread but must surface here, in the
            // worker's own call, so the try block stands in the worker.
            ui->Synchronize([] { throw plat::EConvertError("bad"); });
        } catch (const plat::EConvertError& e) {
            caught = e.Message() == u"bad";
        }
        finished = true;
    });
    ASSERT_TRUE(ui->ProcessUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnUi);
    EXPECT_TRUE(caught);
}

// The user interface thread waits for a worker that reports to it: the reports are run while it
// waits, instead of both waiting for each other.
TEST(Dispatcher, WaitForOnTheUserInterfaceThreadServesBlockingCalls) {
    TScopedTestDispatcher ui;
    std::atomic<int> reports = 0;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            ui->Synchronize([&] { ++reports; });
        finished = true;
        // The flag is not set by a dispatched call, so the waiting thread has to be woken to look
        // at it again; setting it before Wake makes sure it is then found true.
        ui->Wake();
    });
    ui->WaitFor([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(reports, 3);
}

TEST(Dispatcher, QueuedCallsRunInOrderAndTheirExceptionsGoToTheApplication) {
    TScopedTestDispatcher ui;
    QStringList order;
    QStringList reported;
    const plat::TExceptionEvent previous =
        plat::SetOnException([&](const std::exception& e) { reported << plat::ExceptionMessage(e); });
    std::thread worker([&] {
        ui->Queue([&] { order << "a"; });
        ui->Queue([] { throw plat::EConvertError("queued failure"); });
        // EAbort is dropped without a report, so the handler sees one message although two queued
        // calls throw.
        ui->Queue([] { throw plat::EAbort("silent"); });
        ui->Queue([&] { order << "b"; });
    });
    worker.join();
    // Nothing has pumped the queue yet, so the finished worker shows that Queue does not wait for
    // its calls.
    EXPECT_TRUE(order.isEmpty());
    ui->ProcessPending();
    plat::SetOnException(previous);
    EXPECT_EQ(order, QStringList({"a", "b"}));
    EXPECT_EQ(reported, QStringList({"queued failure"}));
}

TEST(Dispatcher, QtDispatcherRunsCallsFromTheEventLoopOfTheMainThread) {
    const auto qt = std::make_shared<plat::TQtUiDispatcher>();
    ASSERT_TRUE(qt->IsUiThread());
    std::atomic<bool> queuedOnMain = false;
    std::atomic<bool> syncOnMain = false;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        EXPECT_FALSE(qt->IsUiThread());
        qt->Queue([&] { queuedOnMain = qt->IsUiThread(); });
        // Queue was called first, so by the time this blocking call returns the queued one has run
        // too; the checks after join rely on that order.
        qt->Synchronize([&] { syncOnMain = qt->IsUiThread(); });
        finished = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(queuedOnMain);
    EXPECT_TRUE(syncOnMain);
}

TEST(ThreadPool, RunsEveryPieceOfWorkWithinItsThreadLimit) {
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> done = 0;
    plat::TEvent release;
    {
        plat::TThreadPool pool(3);
        for (int i = 0; i < 10; ++i)
            pool.Run([&] {
                const int now = ++running;
                int seen = most.load();
                // A failed exchange reloads seen, so the loop ends once another thread has
                // recorded a peak at least as high as now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Blocking here keeps the started pieces alive together, so a pool that ignored
                // its limit would push the peak above 3.
                release.WaitFor();
                --running;
                ++done;
            });
        EXPECT_LE(pool.ThreadCount(), 3);
        release.SetEvent();
    } // waits for all of it
    EXPECT_EQ(done, 10);
    EXPECT_LE(most, 3);
}

TEST(ThreadPool, IdleThreadsEndAndNewWorkStartsNewOnes) {
    plat::TEvent ran; // outlives the pool's threads
    plat::TThreadPool pool(4, std::chrono::milliseconds(1));
    std::atomic<int> done = 0;
    pool.Run([&] { ++done; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.ThreadCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(pool.ThreadCount(), 0);
    pool.Run([&] {
        // The count goes up before the event is set, so the waiting test reads 2.
        ++done;
        ran.SetEvent();
    });
    EXPECT_TRUE(ran.WaitFor(std::chrono::seconds(20)));
    EXPECT_EQ(done, 2);
}

TEST(Event, WaitForReturnsWhenSetAndTimesOutOtherwise) {
    plat::TEvent event;
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
    std::thread setter([&] { event.SetEvent(); });
    EXPECT_TRUE(event.WaitFor(std::chrono::seconds(20)));
    setter.join();
    EXPECT_TRUE(event.IsSet());
    event.ResetEvent();
    EXPECT_FALSE(event.IsSet());
}

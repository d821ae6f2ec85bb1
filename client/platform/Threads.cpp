/*
 * Wakes threads on a flag, carries calls to the user interface thread and runs work on a bounded
 * set of workers. A blocking call is put in a list, Signal asks the interface thread for a round,
 * and the caller sleeps until its call is marked done; queued calls take the same road with nobody
 * waiting. The dispatcher's generation counter, raised under the lock, keeps an early wake from
 * being lost. Exceptions that escape a worker's work travel back through the dispatcher's queue.
 */
#include "platform/Threads.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace plat {

// --- TEvent ------------------------------------------------------------------------------

void TEvent::SetEvent() {
    // Notified under the lock: a waiter that returns may free the event at once.
    std::lock_guard guard(FLock);
    FSet = true;
    FChanged.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard guard(FLock);
    FSet = false;
}

bool TEvent::IsSet() const {
    std::lock_guard guard(FLock);
    return FSet;
}

bool TEvent::WaitFor(std::chrono::milliseconds Timeout) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, Timeout, [this] { return FSet; });
}

void TEvent::WaitFor() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FSet; });
}

// --- TUiDispatcher -----------------------------------------------------------------------

void RunHandled(const std::function<void()>& Work) {
    try {
        Work();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
}

TUiDispatcher::TUiDispatcher(QThread* UiThread) : FUiThread(UiThread) {}

bool TUiDispatcher::IsUiThread() const {
    return QThread::currentThread() == FUiThread;
}

TUiDispatcher::~TUiDispatcher() = default;

void TUiDispatcher::Synchronize(std::function<void()> Work) {
    // Waiting here would block the one thread that could run the call, so it runs directly, ahead
    // of calls already listed.
    if (IsUiThread()) {
        Work();
        return;
    }
    // Shared with CheckSynchronize, which may still hold the call when this thread wakes and
    // returns.
    auto call = std::make_shared<TSyncCall>();
    call->Work = std::move(Work);
    {
        std::unique_lock lock(FLock);
        FSyncCalls.push_back(call);
        ++FGeneration;
        FChanged.notify_all();
    }
    // The notify above reaches an interface thread blocked in WaitFor; Signal reaches one that
    // sits in its event loop. Either may serve the call.
    Signal();
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return call->Done; });
    if (call->Error)
        std::rethrow_exception(call->Error);
}

void TUiDispatcher::Queue(std::function<void()> Work) {
    {
        std::lock_guard guard(FLock);
        FQueued.push_back(std::move(Work));
        ++FGeneration;
    }
    FChanged.notify_all();
    Signal();
}

bool TUiDispatcher::CheckSynchronize() {
    if (!IsUiThread())
        return false;
    bool ran = false;
    for (;;) {
        std::shared_ptr<TSyncCall> call;
        {
            std::lock_guard guard(FLock);
            if (FSyncCalls.empty())
                return ran;
            call = FSyncCalls.front();
            // Taken out before it runs, so a nested CheckSynchronize from inside the call cannot
            // run it twice.
            FSyncCalls.pop_front();
        }
        try {
            call->Work();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard guard(FLock);
            call->Done = true;
            ++FGeneration;
        }
        FChanged.notify_all();
        ran = true;
    }
}

void TUiDispatcher::WaitFor(const std::function<bool()>& Done) {
    const bool serve = IsUiThread();
    for (;;) {
        // Read before Done is tested: if seen is 7 and a Wake comes between the test and the wait,
        // the counter is 8 and the wait returns at once. Read later, that Wake would be slept
        // through.
        quint64 seen;
        {
            std::lock_guard guard(FLock);
            seen = FGeneration;
        }
        if (serve)
            CheckSynchronize();
        if (Done())
            return;
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FGeneration != seen; });
    }
}

void TUiDispatcher::Wake() {
    {
        std::lock_guard guard(FLock);
        ++FGeneration;
    }
    FChanged.notify_all();
}

void TUiDispatcher::RunPending() {
    CheckSynchronize();
    // With 3 calls waiting, at most 3 run, even if the first queues a fourth. A nested round may
    // take some of them; RunOneQueued then returns false and ends the loop early.
    std::size_t count;
    {
        std::lock_guard guard(FLock);
        count = FQueued.size();
    }
    // Calls queued by the calls run here wait for the next round, so one round always ends.
    while (count-- > 0 && RunOneQueued()) {
    }
}

bool TUiDispatcher::RunOneQueued() {
    std::function<void()> work;
    {
        std::lock_guard guard(FLock);
        if (FQueued.empty())
            return false;
        work = std::move(FQueued.front());
        FQueued.pop_front();
    }
    RunHandled(work);
    // Serves blocked threads between queued calls, so they need not wait for the whole round.
    CheckSynchronize();
    return true;
}

void TUiDispatcher::WaitForWork(std::chrono::milliseconds Timeout) {
    std::unique_lock lock(FLock);
    if (!FSyncCalls.empty() || !FQueued.empty())
        return;
    const quint64 seen = FGeneration;
    FChanged.wait_for(lock, Timeout, [&] { return FGeneration != seen; });
}

// --- TQtUiDispatcher ---------------------------------------------------------------------

namespace {

// Qt's main thread is the one that made the application object; without one, this thread.
QThread* applicationThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return app->thread();
    return QThread::currentThread();
}

} // namespace

TQtUiDispatcher::TQtUiDispatcher()
    : TUiDispatcher(applicationThread()), FReceiver(std::make_unique<QObject>()) {
    // A queued invocation runs in the receiver's thread, and a worker may be the first to ask for
    // the dispatcher, so the receiver is moved to the application's thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        FReceiver->moveToThread(app->thread());
}

TQtUiDispatcher::~TQtUiDispatcher() = default;

void TQtUiDispatcher::Signal() {
    // Posted events of a receiver that is gone are dropped by Qt, so a late call finds nothing.
    QMetaObject::invokeMethod(
        FReceiver.get(), [this] { RunPending(); }, Qt::QueuedConnection);
}

// --- the dispatcher in use ---------------------------------------------------------------

namespace {

std::mutex& dispatcherLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TUiDispatcher>& dispatcherSlot() {
    static std::shared_ptr<TUiDispatcher> slot;
    return slot;
}

} // namespace

std::shared_ptr<TUiDispatcher> UiDispatcher() {
    std::lock_guard guard(dispatcherLock());
    std::shared_ptr<TUiDispatcher>& slot = dispatcherSlot();
    if (!slot)
        slot = std::make_shared<TQtUiDispatcher>();
    return slot;
}

std::shared_ptr<TUiDispatcher> SetUiDispatcher(std::shared_ptr<TUiDispatcher> Dispatcher) {
    std::lock_guard guard(dispatcherLock());
    // The old dispatcher goes out to the caller, so if this was its last holder it is destroyed
    // after the lock is free.
    std::shared_ptr<TUiDispatcher> previous = std::move(dispatcherSlot());
    dispatcherSlot() = std::move(Dispatcher);
    return previous;
}

// --- TThreadPool -------------------------------------------------------------------------

TThreadPool::TThreadPool(int MaxThreads, std::chrono::milliseconds IdleTimeout)
    : FMaxThreads(std::max(1, MaxThreads)), FIdleTimeout(IdleTimeout) {}

TThreadPool::~TThreadPool() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(FLock);
        FStopping = true;
        FChanged.notify_all();
        // Work handed in still runs: wait until the queue is empty and every thread has ended.
        FChanged.wait(lock, [this] { return FAlive == 0; });
        threads = std::move(FThreads);
    }
    // FAlive reaches 0 before a thread has quite returned; the join waits for its real end.
    // Destroying a joinable std::thread would end the program.
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
}

void TThreadPool::Run(std::function<void()> Work) {
    std::vector<std::thread> ended;
    {
        std::lock_guard guard(FLock);
        FWork.push_back(std::move(Work));
        for (std::thread::id id : FFinished) {
            const auto at = std::find_if(FThreads.begin(), FThreads.end(),
                                         [id](const std::thread& thread) { return thread.get_id() == id; });
            if (at != FThreads.end()) {
                ended.push_back(std::move(*at));
                FThreads.erase(at);
            }
        }
        FFinished.clear();
        // A woken worker counts as idle until it gets the lock, and its work is still queued too,
        // so the two numbers are compared: 1 idle and 2 queued starts a thread, 1 and 1 does not.
        if (FIdle < int(FWork.size()) && FAlive < FMaxThreads) {
            ++FAlive;
            FThreads.emplace_back([this] { workerLoop(); });
        }
    }
    FChanged.notify_all();
    for (std::thread& thread : ended)
        thread.join();
}

int TThreadPool::ThreadCount() const {
    std::lock_guard guard(FLock);
    return FAlive;
}

void TThreadPool::workerLoop() {
    std::unique_lock lock(FLock);
    for (;;) {
        if (FWork.empty()) {
            if (FStopping)
                break;
            ++FIdle;
            // False only when the time ran out with no work and no stop. The lock is held from
            // this answer to the exit, so Run cannot slip work in between.
            const bool woken =
                FChanged.wait_for(lock, FIdleTimeout, [this] { return !FWork.empty() || FStopping; });
            --FIdle;
            if (!woken)
                break;
            continue;
        }
        std::function<void()> work = std::move(FWork.front());
        FWork.pop_front();
        lock.unlock();
        try {
            work();
        } catch (const std::exception& e) {
            // Only the text travels, since e is gone once this handler ends. The queued call
            // throws a new Exception on the interface thread, where RunHandled catches it.
            const QString message = QString::fromUtf8(e.what());
            UiDispatcher()->Queue([message] { throw Exception(message); });
        } catch (...) {
            UiDispatcher()->Queue([] { HandleUnknownException(); });
        }
        lock.lock();
    }
    --FAlive;
    // A thread cannot join itself, so it leaves its id for the next Run; the notify lets the
    // destructor test FAlive again.
    FFinished.push_back(std::this_thread::get_id());
    FChanged.notify_all();
}

} // namespace plat

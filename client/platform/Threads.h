#pragma once

// Threads of the platform: the event that wakes a waiting thread, the dispatcher that carries
// calls to the user interface thread (blocking and queued), and a pool of worker threads.
//
// Work of other threads reaches the user interface thread only through the dispatcher. A call
// that blocks its thread (Synchronize) is served also while the user interface thread itself
// waits in WaitFor, as the platform's thread wait does, so a worker that reports to a waiting
// user interface thread can never deadlock it.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class QThread;

namespace plat {

// A manual-reset event: SetEvent wakes every waiter and stays set until ResetEvent.
class TEvent {
public:
    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // True when the event was set before the time passed (or was set already).
    bool WaitFor(std::chrono::milliseconds Timeout);
    void WaitFor();

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet = false;
};

// Runs Work on the calling thread; what it raises goes to HandleException (EAbort silently) and
// goes no further. Event handlers and queued calls run through it, so nothing they raise reaches
// the event loop.
void RunHandled(const std::function<void()>& Work);

// Carries work to the user interface thread. The implementation decides how that thread is
// woken (Qt's event loop, or a test that drains the calls itself).
class TUiDispatcher {
public:
    virtual ~TUiDispatcher();
    TUiDispatcher(const TUiDispatcher&) = delete;
    TUiDispatcher& operator=(const TUiDispatcher&) = delete;

    bool IsUiThread() const;

    // Runs Work on the user interface thread and waits until it has run; on that thread it
    // runs at once. An exception of Work is raised again in the calling thread.
    void Synchronize(std::function<void()> Work);
    // Hands Work to the user interface thread and returns at once. An exception of Work goes to
    // HandleException there (EAbort silently), never into the event loop.
    void Queue(std::function<void()> Work);

    // On the user interface thread: runs the blocking calls that wait for it. True when any ran.
    bool CheckSynchronize();
    // Blocks until Done holds. On the user interface thread the blocking calls of other threads
    // are run meanwhile; queued calls wait for the event loop. Done is tested again after every
    // Wake and every call that arrives.
    void WaitFor(const std::function<bool()>& Done);
    // Tells the waiters of WaitFor that their condition may have changed.
    void Wake();

protected:
    // UiThread is the thread whose calls count as the user interface thread's.
    explicit TUiDispatcher(QThread* UiThread);

    // Asks the user interface thread to run RunPending soon; called from any thread.
    virtual void Signal() = 0;
    // Runs the blocking calls, then the queued calls that were there when it began.
    void RunPending();
    // Runs one queued call; false when none waits.
    bool RunOneQueued();
    // Waits until a call arrives, Wake is called or the time passes.
    void WaitForWork(std::chrono::milliseconds Timeout);

private:
    struct TSyncCall {
        std::function<void()> Work;
        std::exception_ptr Error;
        bool Done = false;
    };

    QThread* const FUiThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TSyncCall>> FSyncCalls;
    std::deque<std::function<void()>> FQueued;
    quint64 FGeneration = 0; // bumped by every arrival and every Wake
};

// The dispatcher of a Qt application: calls run from the event loop of the thread that owns
// the application object.
class TQtUiDispatcher : public TUiDispatcher {
public:
    TQtUiDispatcher();
    ~TQtUiDispatcher() override;

protected:
    void Signal() override;

private:
    std::unique_ptr<QObject> FReceiver;
};

// The dispatcher in use: the one set, else a Qt dispatcher made on first use. Holders keep it
// alive while they use it, even when another one is set meanwhile.
std::shared_ptr<TUiDispatcher> UiDispatcher();
// Returns the one it replaces; null puts the Qt dispatcher back.
std::shared_ptr<TUiDispatcher> SetUiDispatcher(std::shared_ptr<TUiDispatcher> Dispatcher);

// Worker threads made on demand up to a limit; work beyond it waits in order for a free thread.
// Threads that stay idle for a while end. Destruction waits for every piece of work handed in.
class TThreadPool {
public:
    explicit TThreadPool(int MaxThreads, std::chrono::milliseconds IdleTimeout = std::chrono::seconds(60));
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Work must not let an exception escape; one that does is handed to HandleException
    // through the dispatcher's queue.
    void Run(std::function<void()> Work);

    int MaxThreads() const { return FMaxThreads; }
    int ThreadCount() const;

private:
    void workerLoop();

    const int FMaxThreads;
    const std::chrono::milliseconds FIdleTimeout;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FWork;
    std::vector<std::thread> FThreads;
    std::vector<std::thread::id> FFinished; // threads that ended, joined by the next Run
    int FIdle = 0;
    int FAlive = 0;
    bool FStopping = false;
};

} // namespace plat

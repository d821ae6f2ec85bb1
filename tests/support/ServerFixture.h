#pragma once

// The fixture of the end-to-end tests of the server client: the application server double on
// loopback, a session object whose HTTP driver uses the back end the test is run with, a test
// dispatcher standing for the user interface thread, and clocks for the polling pauses.

#include "server/NServerJobs.h"
#include "server/NServerMain.h"
#include "server/NServerResult.h"

#include "core/NError.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "support/FakeBridgeControl.h"
#include "support/Printers.h"
#include "doubles/ServerDouble.h"
#include "support/TestDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace nux::test {

// Pauses that take no time: each is recorded and moves the clock on.
class TFakeJobClock : public INServerJobClock {
public:
    void Pause(int Milliseconds, plat::TEvent&) override {
        std::lock_guard guard(FLock);
        FPauses.push_back(Milliseconds);
        FNow += Milliseconds;
    }
    qint64 Now() const {
        std::lock_guard guard(FLock);
        return FNow;
    }
    std::vector<int> Pauses() const {
        std::lock_guard guard(FLock);
        return FPauses;
    }

private:
    mutable std::mutex FLock;
    qint64 FNow = 0;
    std::vector<int> FPauses;
};

// Every pause lasts until the test lets it end (or the polling task is woken), so a test can act
// while a job is between two status queries.
class TGatedJobClock : public INServerJobClock {
public:
    void Pause(int Milliseconds, plat::TEvent& Wakeup) override {
        std::unique_lock lock(FLock);
        FPauses.push_back(Milliseconds);
        FChanged.notify_all();
        while (FReleased == 0) {
            lock.unlock();
            const bool woken = Wakeup.WaitFor(std::chrono::milliseconds(5));
            lock.lock();
            if (woken) {
                ++FWoken;
                return;
            }
        }
        --FReleased;
    }
    // Waits until count pauses have begun.
    bool WaitForPauses(int count) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return int(FPauses.size()) >= count; });
    }
    void Release(int count = 1) {
        std::lock_guard guard(FLock);
        FReleased += count;
    }
    int Woken() const {
        std::lock_guard guard(FLock);
        return FWoken;
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<int> FPauses;
    int FReleased = 0;
    int FWoken = 0;
};

// Puts a job clock in place while it lives.
class TScopedJobClock {
public:
    explicit TScopedJobClock(std::shared_ptr<INServerJobClock> clock)
        : FPrevious(SetNServerJobClock(std::move(clock))) {}
    ~TScopedJobClock() { SetNServerJobClock(FPrevious); }

private:
    std::shared_ptr<INServerJobClock> FPrevious;
};

// The code of a driver's error: an ENError's (the HTTP driver), an OLE error's (the CORBA
// driver's bridge); 0 for other exceptions.
inline qint32 ErrorCodeOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const ENError*>(&e))
        return error->Code();
    if (const auto* error = dynamic_cast<const plat::EOleSysError*>(&e))
        return error->ErrorCode();
    return 0;
}

inline const char* const HttpBackEnds[] = {"INDY", "WINHTTP"};
// The HTTP driver with either back end, and the CORBA driver through the fake bridge plugin,
// whose objects reach the same double.
inline const char* const ServerModes[] = {"INDY", "WINHTTP", "CORBA"};

class TServerTest : public testing::TestWithParam<const char*> {
protected:
    TServerTest() {
        if (Bridged())
            FakeBridgeReset();
        TNServerErrorHandlers::Clear();
        App.AddUser(QStringLiteral("ivanov"), QStringLiteral("Пароль1"));
    }
    ~TServerTest() override {
        // Nothing may run on into the next test.
        EXPECT_TRUE(Ui->ProcessUntil([] { return NServerRunningJobCount() == 0; }));
        Ui->ProcessPending();
        Server.Done();
        TNServerErrorHandlers::Clear();
    }

    bool Bridged() const { return QLatin1String(GetParam()) == QLatin1String("CORBA"); }

    // A session object over the double, with the driver of the test's back end.
    void InitServer(TNServer& server, bool serverCompression = true, bool clientCompression = true) {
        plat::TMemIniFile ini{QString()};
        ini.WriteString("SERVER", "ServerCompression", serverCompression ? "TRUE" : "FALSE");
        ini.WriteString("SERVER", "ClientCompression", clientCompression ? "TRUE" : "FALSE");
        if (Bridged()) {
            ini.WriteString("SERVER", "ServerMode", "CORBA");
            ini.WriteString("CORBA", "Server", QStringLiteral("127.0.0.1:%1").arg(App.Http().Port()));
            ini.WriteString("CORBA", "BridgeLibrary", QString::fromLatin1(FakeBridgeFile));
        } else {
            ini.WriteString("SERVER", "ServerMode", "HTTP");
            ini.WriteString("HTTP", "HttpLib", GetParam());
            ini.WriteString("HTTP", "URL", App.Url());
        }
        server.Init(&ini);
    }
    void Login(TNServer& server) {
        server.Open("ivanov", QStringLiteral("Пароль1"), 7, plat::EncodeDate(2024, 3, 1));
    }

    // The session is opened and the call log emptied of the login's calls.
    void Connect() {
        InitServer(Server);
        Login(Server);
        LoginCalls = int(App.Calls().size());
    }
    std::vector<AppCall> CallsAfterLogin() const {
        const std::vector<AppCall> all = App.Calls();
        return std::vector<AppCall>(all.begin() + LoginCalls, all.end());
    }

    AppServerDouble App;
    TScopedTestDispatcher Ui;
    TNServer Server;
    int LoginCalls = 0;
};

} // namespace nux::test

// Replays fuzz inputs through a target in the normal build: every file named, and every file in
// every folder named. Each input that once crashed or hung stays in the target's corpus folder,
// so a regression shows up in the plain test run. An input that runs longer than the watchdog
// allows counts as a hang.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr auto HangLimit = std::chrono::seconds(20);

class TWatchdog {
public:
    TWatchdog()
        : FThread([this] { Watch(); }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    void Start(const QString& name) {
        std::lock_guard lock(FMutex);
        FName = name;
        FDeadline = std::chrono::steady_clock::now() + HangLimit;
        FRunning = true;
        FWake.notify_one();
    }
    void Stop() {
        std::lock_guard lock(FMutex);
        FRunning = false;
    }

private:
    void Watch() {
        std::unique_lock lock(FMutex);
        while (!FDone) {
            if (FRunning && std::chrono::steady_clock::now() >= FDeadline) {
                std::fprintf(stderr, "hang: %s ran longer than %lld s\n", qPrintable(FName),
                             static_cast<long long>(HangLimit.count()));
                std::abort();
            }
            FWake.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    bool FRunning = false;
    QString FName;
    std::chrono::steady_clock::time_point FDeadline;
    std::thread FThread;
};

int RunFile(const QString& path, TWatchdog& watchdog) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    watchdog.Start(path);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    watchdog.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TWatchdog watchdog;
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString& name : names) {
                failures += RunFile(QDir(path).filePath(name), watchdog);
                ++inputs;
            }
        } else if (info.exists()) {
            failures += RunFile(path, watchdog);
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return failures == 0 ? 0 : 1;
}

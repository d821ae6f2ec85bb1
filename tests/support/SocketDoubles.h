#pragma once

// Raw loopback sockets for transport failures: a port that refuses connections, a server that
// resets every connection, and a server that answers every request with fixed bytes (for status
// lines no HTTP library would write).

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace nux::test {

// A port on 127.0.0.1 that is bound but never listens, so that connecting is refused and no
// other process can take the port meanwhile.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int Port() const { return FPort; }
    QString Url(const QString& path = QStringLiteral("/qor")) const;

private:
    int FSocket = -1;
    int FPort = 0;
};

// Accepts connections on 127.0.0.1; for each one calls serve(socket) on its own thread, then
// closes it.
class LoopbackListener {
public:
    LoopbackListener();
    virtual ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return FPort; }
    QString Url(const QString& path = QStringLiteral("/qor")) const;
    int Accepted() const { return FAccepted.load(); }

protected:
    // Starts accepting; derived classes call it at the end of their constructor.
    void start();
    // Stops accepting; derived classes call it first in their destructor.
    void stop();
    virtual void serve(int socket) = 0;

    // Reads one request (headers and a Content-Length body); false when the peer went away.
    static bool readRequest(int socket);

private:
    void acceptLoop();

    int FListener = -1;
    int FWakeUp[2] = {-1, -1};
    int FPort = 0;
    std::atomic<int> FAccepted{0};
    std::thread FThread;
};

// Reads the request's headers and then resets the connection (RST, no answer).
class ResetServer : public LoopbackListener {
public:
    ResetServer() { start(); }
    ~ResetServer() override { stop(); }

protected:
    void serve(int socket) override;
};

// Reads each request whole and answers it with the given bytes, then closes the connection.
class RawResponder : public LoopbackListener {
public:
    explicit RawResponder(QByteArray reply) : FReply(std::move(reply)) { start(); }
    ~RawResponder() override { stop(); }

protected:
    void serve(int socket) override;

private:
    QByteArray FReply;
};

} // namespace nux::test

#pragma once

// The loopback application server double at HTTP level: a cpp-httplib server on 127.0.0.1 with a
// port of its own, that decodes the client's form and binary bodies (with the "gzipv2" marker),
// records every request and answers with scripted replies. Beside it: a recording forward proxy.
// Its decoding is written here from the protocol, independently of the client's codecs.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace nux::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string HttpMethod;
    std::string Target; // as sent: origin form, or the absolute form a proxy receives
    HeaderList Headers;
    QByteArray RawBody;
    QByteArray Body; // unpacked when the body is marked "gzipv2"
    bool Compressed = false;
    std::vector<std::pair<QString, QString>> FormFields; // a form body's fields, decoded, in order
    QString Method; // the protocol method: the form field or the header "method"
    QString SessionId;
    QString Task; // the form field "task", or a binary body as UTF-8
    int PeerPort = 0;

    // The first value of the header (name without letter case); empty when absent.
    QString Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    QString Field(const QString& name) const;
    QString ContentType() const { return Header("Content-Type"); }
};

struct ScriptedReply {
    int Status = 200;
    QByteArray Body;
    std::string ContentType = "text/plain; charset=utf-8";
    HeaderList Headers;
    bool Zip = false; // send "gzipv2" + gzip of Body

    static ScriptedReply Text(const QString& text, int status = 200);
    static ScriptedReply Redirect(int status, const std::string& location);
};

// gzip (one member) and gunzip over zlib, for doubles and tests.
QByteArray GzipBytes(const QByteArray& content);
QByteArray GunzipBytes(const QByteArray& member);

class ServerDouble {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    // Listens at once on 127.0.0.1 on a free port.
    ServerDouble();
    ~ServerDouble();
    ServerDouble(const ServerDouble&) = delete;
    ServerDouble& operator=(const ServerDouble&) = delete;

    int Port() const { return FPort; }
    QString Url(const QString& path = QStringLiteral("/qor")) const;

    // Stops listening and drops every connection; Start listens again on the same port.
    void Stop();
    void Start();

    // Replies queued here are served first, in order; then the handler answers (by default 200
    // with the body "ok").
    void Queue(const ScriptedReply& reply);
    void SetHandler(Handler handler);
    // Every reply waits until this many requests are being answered at once (or a time-out
    // passes, which answers 504), so that a test can prove requests ran side by side.
    void HoldUntilConcurrent(int count);

    std::vector<RecordedRequest> Requests() const;
    RecordedRequest Request(int index) const;
    int RequestCount() const;

private:
    void listen(bool anyPort);
    void answer(const RecordedRequest& request, ScriptedReply& reply);
    ScriptedReply next(const RecordedRequest& request);

    int FPort = 0;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<RecordedRequest> FRequests;
    std::vector<ScriptedReply> FQueue;
    Handler FHandler;
    int FGate = 0;
    int FInFlight = 0;
    bool FGateOpen = false;
};

// A forward proxy that records what it receives (the absolute-form target, Proxy-Authorization)
// and passes each request on to its target.
class RecordingProxy {
public:
    RecordingProxy();
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    int Port() const { return FPort; }
    std::vector<RecordedRequest> Requests() const;

private:
    int FPort = 0;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<RecordedRequest> FRequests;
};

} // namespace nux::test

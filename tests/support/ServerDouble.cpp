/*
 * Runs HTTP servers on loopback that log what a client sends and answer it by script or by
 * forwarding. On a worker thread of the library a request's body is read whole, record turns it
 * into a RecordedRequest, and answer logs it, may hold it at the gate and takes the reply from
 * next, which applyReply sends. The proxy shares the reading, recording and shutdown code but
 * passes the request to its target. The log, queue, handler and gate are shared between worker and
 * test threads and guarded by FLock. Shutdown has a fixed order: stop the server, drop its
 * connections, join its thread.
 */
#include "support/ServerDouble.h"

#include <QByteArrayList>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <stdexcept>

namespace nux::test {

namespace {

// Bounds the wait at the gate, so that requests which do not overlap end in a 504 instead of
// hanging the test.
constexpr auto GateTimeout = std::chrono::seconds(20);
const char GzipV2Marker[] = "gzipv2";

bool isInternalHeader(const std::string& name) {
    // cpp-httplib adds the socket's addresses to the request's headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The form fields exactly as sent: split at "&" and the first "=", values percent-decoded as UTF-8.
std::vector<std::pair<QString, QString>> decodeForm(const QByteArray& body) {
    std::vector<std::pair<QString, QString>> fields;
    // Splitting an empty array yields one empty item, which would appear as a field without a
    // name.
    if (body.isEmpty())
        return fields;
    for (const QByteArray& item : body.split('&')) {
        // Only the first "=" separates: "task=a=b%26c" gives the name task and the value "a=b&c".
        // Names are not percent-decoded, and a "+" stays a "+". An item without "=" becomes a name
        // with an empty value.
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            fields.emplace_back(QString::fromUtf8(item), QString());
        else
            fields.emplace_back(QString::fromUtf8(item.left(equals)),
                                QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1))));
    }
    return fields;
}

RecordedRequest record(const httplib::Request& req, QByteArray body) {
    // Headers must be filled before ContentType and Header are asked, and FormFields before Field,
    // since these search the record itself.
    RecordedRequest rec;
    rec.HttpMethod = req.method;
    rec.Target = req.target;
    for (const auto& [name, value] : req.headers)
        if (!isInternalHeader(name))
            rec.Headers.emplace_back(name, value);
    rec.PeerPort = req.remote_port;
    rec.RawBody = std::move(body);
    rec.Compressed = rec.RawBody.startsWith(GzipV2Marker);
    // The 6 bytes skipped are the marker's length; the rest is one gzip member. A damaged member
    // throws from here, before the caller has logged the request.
    rec.Body = rec.Compressed ? GunzipBytes(rec.RawBody.mid(6)) : rec.RawBody;
    // A prefix test, because a charset may follow the media type. Form bodies carry method,
    // session and task as fields; for other bodies the first two come from headers and the whole
    // body is the task.
    if (rec.ContentType().startsWith("application/x-www-form-urlencoded")) {
        rec.FormFields = decodeForm(rec.Body);
        rec.Method = rec.Field("method");
        rec.SessionId = rec.Field("sessionid");
        rec.Task = rec.Field("task");
    } else {
        rec.Method = rec.Header("method");
        rec.SessionId = rec.Header("sessionid");
        rec.Task = QString::fromUtf8(rec.Body);
    }
    return rec;
}

void applyReply(const ScriptedReply& reply, httplib::Response& res) {
    res.status = reply.Status;
    for (const auto& [name, value] : reply.Headers)
        res.set_header(name.c_str(), value);
    // The same layout that record unpacks: the marker, then the gzip member.
    const QByteArray body = reply.Zip ? GzipV2Marker + GzipBytes(reply.Body) : reply.Body;
    res.set_content(body.toStdString(), reply.ContentType.c_str());
}

// The library's server waits out the keep-alive time of an idle connection before it stops;
// shutting the accepted sockets down (found by their local port) ends those waits at once.
void dropConnections(int localPort) {
    const int limit = int(::sysconf(_SC_OPEN_MAX));
    // Every possible descriptor of the process is tried. getsockname fails for those that are not
    // sockets, and only IPv4 matters because the servers bind to 127.0.0.1.
    for (int fd = 0; fd < limit; ++fd) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.ss_family != AF_INET)
            continue;
        // A client socket in the same process has the server's port as its peer port, not its
        // local one, so it is passed over.
        if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != localPort)
            continue;
        sockaddr_storage peer{};
        length = sizeof peer;
        // getpeername fails for a listening socket, so only accepted connections are shut down.
        // They are not closed here: the descriptor still belongs to the library, whose waiting
        // read now returns.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            ::shutdown(fd, SHUT_RDWR);
    }
}

void configure(httplib::Server& server) {
    // A connection occupies a worker while it is served, so a gate for more than 32 concurrent
    // requests could not open. The server takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    // In seconds. Idle connections live long enough for a client to reuse them, which is why
    // stopping needs dropConnections.
    server.set_keep_alive_timeout(30);
}

} // namespace

// --- RecordedRequest, ScriptedReply ------------------------------------------------------

QString RecordedRequest::Header(const std::string& name) const {
    for (const auto& [n, value] : Headers)
        if (sameName(n, name))
            return QString::fromStdString(value);
    return {};
}

// Tells a header that is present but empty from an absent one, which Header cannot do.
bool RecordedRequest::HasHeader(const std::string& name) const {
    for (const auto& header : Headers)
        if (sameName(header.first, name))
            return true;
    return false;
}

// Names match exactly, letter case included, and the first match wins. An absent field reads as
// empty, like one sent without a value.
QString RecordedRequest::Field(const QString& name) const {
    for (const auto& [n, value] : FormFields)
        if (n == name)
            return value;
    return {};
}

ScriptedReply ScriptedReply::Text(const QString& text, int status) {
    ScriptedReply reply;
    reply.Status = status;
    reply.Body = text.toUtf8();
    return reply;
}

ScriptedReply ScriptedReply::Redirect(int status, const std::string& location) {
    ScriptedReply reply;
    reply.Status = status;
    reply.Headers.emplace_back("Location", location);
    return reply;
}

// --- gzip --------------------------------------------------------------------------------

QByteArray GzipBytes(const QByteArray& content) {
    z_stream zs{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the largest possible output for this stream, so a single deflate call
    // with Z_FINISH can complete it; a result other than Z_STREAM_END is a failure.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(content.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int code = deflate(&zs, Z_FINISH);
    // The stream is released before the result is checked, so the throw does not leak it.
    deflateEnd(&zs);
    if (code != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.truncate(qsizetype(zs.total_out));
    return out;
}

QByteArray GunzipBytes(const QByteArray& member) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        throw std::runtime_error("inflateInit2");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.constData()));
    zs.avail_in = uInt(member.size());
    QByteArray out;
    char block[16384];
    int code = Z_OK;
    // Unpacks block by block, since the final size is not known: 40000 bytes come out as 16384,
    // 16384 and 7232. Empty or cut-off input makes inflate return Z_BUF_ERROR, which ends the loop
    // and leads to the throw below.
    while (code == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(block);
        zs.avail_out = sizeof block;
        code = inflate(&zs, Z_NO_FLUSH);
        out.append(block, qsizetype(sizeof block - zs.avail_out));
    }
    inflateEnd(&zs);
    if (code != Z_STREAM_END)
        throw std::runtime_error("inflate: damaged gzip member");
    return out;
}

// --- ServerDouble ------------------------------------------------------------------------

ServerDouble::ServerDouble() {
    // The handler is set before listening, because a request can arrive as soon as the port is
    // open.
    FHandler = [](const RecordedRequest&) { return ScriptedReply::Text("ok"); };
    listen(true);
}

ServerDouble::~ServerDouble() {
    Stop();
}

QString ServerDouble::Url(const QString& path) const {
    // The path is put in last, so percent sequences in it are not taken for place markers.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

void ServerDouble::listen(bool anyPort) {
    FServer = std::make_unique<httplib::Server>();
    configure(*FServer);
    const auto onPost = [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        // Reading the body here, not through the library's form parsing, keeps its size unlimited.
        QByteArray body;
        // The library hands over the body in pieces; returning true asks for the next one.
        reader([&](const char* data, size_t length) {
            body.append(data, qsizetype(length));
            return true;
        });
        ScriptedReply reply;
        answer(record(req, std::move(body)), reply);
        applyReply(reply, res);
    };
    const auto onGet = [this](const httplib::Request& req, httplib::Response& res) {
        ScriptedReply reply;
        answer(record(req, {}), reply);
        applyReply(reply, res);
    };
    FServer->Post(".*", onPost);
    FServer->Get(".*", onGet);
    // The first call picks a port; a restart binds the same one again, so URLs already handed out
    // stay valid. Binding happens on the caller's thread, so a failure reaches the caller as an
    // exception.
    if (anyPort) {
        FPort = FServer->bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("ServerDouble: no free port");
    } else if (!FServer->bind_to_port("127.0.0.1", FPort)) {
        throw std::runtime_error("ServerDouble: port " + std::to_string(FPort) + " is taken");
    }
    // The thread keeps a plain pointer to the server, which stays valid because Stop joins the
    // thread before it frees the server. The previous thread must already be joined here:
    // assigning over a running one ends the process.
    FThread = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    // The socket already listens; waiting for the accept loop keeps Stop from racing its start.
    while (!FServer->is_running())
        std::this_thread::yield();
}

void ServerDouble::Stop() {
    if (!FServer)
        return;
    // Stopping first keeps new connections out while the old ones are shut down. The join then
    // waits for running handlers, including one held at the gate, so calling Stop from a handler
    // would wait for itself. Log, queue and handler survive for a later Start.
    FServer->stop();
    dropConnections(FPort);
    // After a restart that threw because the port was taken, there is a server but no thread.
    if (FThread.joinable())
        FThread.join();
    FServer.reset();
}

void ServerDouble::Start() {
    if (!FServer)
        listen(false);
}

void ServerDouble::Queue(const ScriptedReply& reply) {
    std::lock_guard guard(FLock);
    FQueue.push_back(reply);
}

void ServerDouble::SetHandler(Handler handler) {
    std::lock_guard guard(FLock);
    FHandler = std::move(handler);
}

// Starts a fresh count with the gate closed; a count of 0 turns holding off.
void ServerDouble::HoldUntilConcurrent(int count) {
    std::lock_guard guard(FLock);
    FGate = count;
    FInFlight = 0;
    FGateOpen = false;
}

ScriptedReply ServerDouble::next(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard guard(FLock);
        if (!FQueue.empty()) {
            ScriptedReply reply = FQueue.front();
            FQueue.erase(FQueue.begin());
            return reply;
        }
        // The handler is copied under the lock and called outside it, so that it may itself call
        // Queue or Requests, and several requests can be handled side by side. A handler with
        // state of its own must therefore guard it.
        handler = FHandler;
    }
    return handler(request);
}

void ServerDouble::answer(const RecordedRequest& request, ScriptedReply& reply) {
    {
        std::unique_lock lock(FLock);
        // Logged before the gate, so a test can see requests that are still being held.
        FRequests.push_back(request);
        FChanged.notify_all();
        if (FGate > 0 && !FGateOpen) {
            ++FInFlight;
            FChanged.notify_all();
            // With a count of 2 the first request raises FInFlight to 1 and waits, releasing the
            // lock; the second raises it to 2, passes at once and wakes the first. The gate then
            // stays open until HoldUntilConcurrent is called again. A request that times out
            // returns before next and so uses up no queued reply.
            if (!FChanged.wait_for(lock, GateTimeout, [&] { return FGateOpen || FInFlight >= FGate; })) {
                reply = ScriptedReply::Text("requests did not arrive together", 504);
                return;
            }
            FGateOpen = true;
            FChanged.notify_all();
        }
    }
    reply = next(request);
}

std::vector<RecordedRequest> ServerDouble::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

RecordedRequest ServerDouble::Request(int index) const {
    std::lock_guard guard(FLock);
    // An index outside the log, negative ones included, throws std::out_of_range. The result is a
    // copy, so requests logged later do not disturb it.
    return FRequests.at(std::size_t(index));
}

int ServerDouble::RequestCount() const {
    std::lock_guard guard(FLock);
    return int(FRequests.size());
}

// --- RecordingProxy ----------------------------------------------------------------------

namespace {

// Besides headers that concern one connection only, this names those that the forwarding code or
// the library sets itself: Host, Content-Length and Content-Type would otherwise be sent twice.
bool isHopHeader(const std::string& name) {
    for (const char* hop : {"Proxy-Authorization", "Proxy-Connection", "Connection", "Keep-Alive", "Host",
                            "Content-Length", "Transfer-Encoding", "Content-Type"})
        if (sameName(name, hop))
            return true;
    return isInternalHeader(name);
}

void forward(const RecordedRequest& rec, const httplib::Request& req, httplib::Response& res) {
    const std::string& target = req.target;
    const std::size_t scheme = target.find("://");
    const std::size_t slash = scheme == std::string::npos ? std::string::npos : target.find('/', scheme + 3);
    if (slash == std::string::npos) {
        res.status = 400;
        res.set_content("absolute-form target expected", "text/plain");
        return;
    }
    httplib::Client client(target.substr(0, slash));
    // The proxy must stay transparent: redirects go back to the client, compressed bodies are not
    // unpacked, and the path is not encoded a second time.
    client.set_follow_location(false);
    client.set_decompress(false);
    client.set_url_encode(false);
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers)
        if (!isHopHeader(name))
            headers.emplace(name, value);
    const std::string path = target.substr(slash);
    // RawBody, not Body, is sent on, so a marked and compressed body arrives as the client sent
    // it.
    httplib::Result result = req.method == "POST" ? client.Post(path, headers, rec.RawBody.toStdString(),
                                                                rec.ContentType().toStdString())
                                                  : client.Get(path, headers);
    if (!result) {
        res.status = 502;
        res.set_content("upstream failed", "text/plain");
        return;
    }
    res.status = result->status;
    for (const auto& [name, value] : result->headers)
        if (!isHopHeader(name))
            res.set_header(name.c_str(), value);
    res.set_content(result->body, result->get_header_value("Content-Type").c_str());
}

} // namespace

RecordingProxy::RecordingProxy() : FServer(std::make_unique<httplib::Server>()) {
    configure(*FServer);
    FServer->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        QByteArray body;
        reader([&](const char* data, size_t length) {
            body.append(data, qsizetype(length));
            return true;
        });
        // Recorded before forwarding, so the request is in the log even when the target cannot be
        // reached. The lock is released first, so a slow target does not block other requests.
        const RecordedRequest rec = record(req, std::move(body));
        {
            std::lock_guard guard(FLock);
            FRequests.push_back(rec);
        }
        forward(rec, req, res);
    });
    FServer->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const RecordedRequest rec = record(req, {});
        {
            std::lock_guard guard(FLock);
            FRequests.push_back(rec);
        }
        forward(rec, req, res);
    });
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("RecordingProxy: no free port");
    FThread = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    while (!FServer->is_running())
        std::this_thread::yield();
}

RecordingProxy::~RecordingProxy() {
    FServer->stop();
    dropConnections(FPort);
    // No joinable check is needed: the constructor either started the thread or threw, and then no
    // destructor runs.
    FThread.join();
}

std::vector<RecordedRequest> RecordingProxy::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

} // namespace nux::test

#include "doubles/ServerDouble.h"

#include "platform/Codepage.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace nux::test {

namespace {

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
    if (body.isEmpty())
        return fields;
    for (const QByteArray& item : body.split('&')) {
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
    RecordedRequest rec;
    rec.HttpMethod = req.method;
    rec.Target = req.target;
    for (const auto& [name, value] : req.headers)
        if (!isInternalHeader(name))
            rec.Headers.emplace_back(name, value);
    rec.PeerPort = req.remote_port;
    rec.RawBody = std::move(body);
    rec.Compressed = rec.RawBody.startsWith(GzipV2Marker);
    rec.Body = rec.Compressed ? GunzipBytes(rec.RawBody.mid(6)) : rec.RawBody;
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
    const QByteArray body = reply.Zip ? GzipV2Marker + GzipBytes(reply.Body) : reply.Body;
    res.set_content(body.toStdString(), reply.ContentType.c_str());
}

// The library's server waits out the keep-alive time of an idle connection before it stops;
// shutting the accepted sockets down (found by their local port) ends those waits at once.
void dropConnections(int localPort) {
    const int limit = int(::sysconf(_SC_OPEN_MAX));
    for (int fd = 0; fd < limit; ++fd) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.ss_family != AF_INET)
            continue;
        if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != localPort)
            continue;
        sockaddr_storage peer{};
        length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            ::shutdown(fd, SHUT_RDWR);
    }
}

void configure(httplib::Server& server) {
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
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

bool RecordedRequest::HasHeader(const std::string& name) const {
    for (const auto& header : Headers)
        if (sameName(header.first, name))
            return true;
    return false;
}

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
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out(qsizetype(deflateBound(&zs, uLong(content.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int code = deflate(&zs, Z_FINISH);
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
    FHandler = [](const RecordedRequest&) { return ScriptedReply::Text("ok"); };
    listen(true);
}

ServerDouble::~ServerDouble() {
    Stop();
}

QString ServerDouble::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

void ServerDouble::listen(bool anyPort) {
    FServer = std::make_unique<httplib::Server>();
    configure(*FServer);
    const auto onPost = [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        // Reading the body here, not through the library's form parsing, keeps its size unlimited.
        QByteArray body;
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
    if (anyPort) {
        FPort = FServer->bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("ServerDouble: no free port");
    } else if (!FServer->bind_to_port("127.0.0.1", FPort)) {
        throw std::runtime_error("ServerDouble: port " + std::to_string(FPort) + " is taken");
    }
    FThread = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    // The socket already listens; waiting for the accept loop keeps Stop from racing its start.
    while (!FServer->is_running())
        std::this_thread::yield();
}

void ServerDouble::Stop() {
    if (!FServer)
        return;
    FServer->stop();
    dropConnections(FPort);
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
        handler = FHandler;
    }
    return handler(request);
}

void ServerDouble::answer(const RecordedRequest& request, ScriptedReply& reply) {
    {
        std::unique_lock lock(FLock);
        FRequests.push_back(request);
        FChanged.notify_all();
        if (FGate > 0 && !FGateOpen) {
            ++FInFlight;
            FChanged.notify_all();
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
    return FRequests.at(std::size_t(index));
}

int ServerDouble::RequestCount() const {
    std::lock_guard guard(FLock);
    return int(FRequests.size());
}

// --- RecordingProxy ----------------------------------------------------------------------

namespace {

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
    client.set_follow_location(false);
    client.set_decompress(false);
    client.set_url_encode(false);
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers)
        if (!isHopHeader(name))
            headers.emplace(name, value);
    const std::string path = target.substr(slash);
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
    FThread.join();
}

std::vector<RecordedRequest> RecordingProxy::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

} // namespace nux::test

// --- the application protocol ------------------------------------------------------------

namespace nux::test {

QString XmlItem::Attr(const QString& name) const {
    for (const auto& [n, value] : Attributes)
        if (n == name)
            return value;
    return {};
}

bool XmlItem::HasAttr(const QString& name) const {
    return std::any_of(Attributes.begin(), Attributes.end(), [&](const auto& a) { return a.first == name; });
}

QStringList XmlItem::AttrNames() const {
    QStringList names;
    for (const auto& attribute : Attributes)
        names << attribute.first;
    return names;
}

const XmlItem* XmlItem::Child(const QString& name) const {
    for (const XmlItem& child : Children)
        if (child.Name == name)
            return &child;
    return nullptr;
}

std::vector<const XmlItem*> XmlItem::ChildrenNamed(const QString& name) const {
    std::vector<const XmlItem*> found;
    for (const XmlItem& child : Children)
        if (child.Name == name)
            found.push_back(&child);
    return found;
}

XmlItem ParseXml(const QString& text) {
    QXmlStreamReader reader(text);
    std::vector<XmlItem> open;
    XmlItem root;
    bool done = false;
    while (!reader.atEnd() && !done) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlItem item;
            item.Name = reader.name().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                item.Attributes.emplace_back(attribute.qualifiedName().toString(),
                                             attribute.value().toString());
            open.push_back(std::move(item));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().Text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            XmlItem item = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                root = std::move(item);
                done = true;
            } else {
                open.back().Children.push_back(std::move(item));
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || !done)
        throw std::runtime_error("ParseXml: " + reader.errorString().toStdString());
    return root;
}

namespace {

void appendEscaped(QString& out, const QString& value) {
    for (const QChar c : value) {
        if (c == u'\n' || c == u';' || c == u'\\')
            out += u'\\';
        out += c;
    }
}

QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

QString EscapeList(const QStringList& values) {
    QString out;
    for (const QString& value : values) {
        appendEscaped(out, value);
        out += u';';
    }
    return out;
}

QString EscapeRows(const std::vector<QStringList>& rows) {
    QString out;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += u';';
            appendEscaped(out, row[i]);
        }
        out += u'\n';
    }
    return out;
}

QStringList UnescapeList(const QString& text) {
    QStringList values;
    if (text == u"emptyArray")
        return values;
    QString value;
    bool escaped = false;
    for (const QChar c : text) {
        if (escaped) {
            value += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u';') {
            values << value;
            value.clear();
        } else {
            value += c;
        }
    }
    values << value;
    return values;
}

QString ExpectedTrustCode(const XmlItem& task) {
    QString text = task.Name;
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += task.Attr(QString::fromLatin1(name));
    return md5Hex(plat::EncodeCodePage(text, 1251));
}

QString ExpectedPasswordForm(const QString& password) {
    return QStringLiteral("ver3:") + md5Hex(plat::EncodeCodePage(password, 1251)).toUpper();
}

QString ServerErrorText(int code, const QString& message, bool ignorable,
                        const std::vector<std::pair<QString, QString>>& ignoreParams, const QString& kind) {
    QString xml =
        QStringLiteral("<ERROR code=\"%1\"><MESSAGE><![CDATA[%2]]></MESSAGE>").arg(code).arg(message);
    if (ignorable) {
        xml += QStringLiteral("<IGNORE_PARAMS>");
        for (const auto& [c, param] : ignoreParams)
            xml += QStringLiteral("<IGNORE_PARAMS CODE=\"%1\" PARAM=\"%2\"/>").arg(c, param);
        xml += QStringLiteral("</IGNORE_PARAMS>");
    }
    xml += QStringLiteral("</ERROR>");
    return kind + xml;
}

void ProviderTable::Put(const QStringList& values) {
    ++Version;
    for (ProviderRow& row : Rows)
        if (row.Values.value(0) == values.value(0)) {
            row.Values = values;
            row.Version = Version;
            return;
        }
    Rows.push_back({values, Version});
}

void ProviderTable::Remove(const QString& id) {
    ++Version;
    Rows.erase(std::remove_if(Rows.begin(), Rows.end(),
                              [&](const ProviderRow& row) { return row.Values.value(0) == id; }),
               Rows.end());
    Deleted.emplace_back(id, Version);
}

int ProviderTable::FieldIndex(const QString& name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// --- AppServerDouble ---------------------------------------------------------------------

namespace {

QString xmlAttr(const QString& text) {
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'<', QStringLiteral("&lt;"));
    return out;
}

// Numbers compare as numbers, everything else as text.
int compareValues(const QString& a, const QString& b) {
    bool aNumber = false;
    bool bNumber = false;
    const qint64 x = a.toLongLong(&aNumber);
    const qint64 y = b.toLongLong(&bNumber);
    if (aNumber && bNumber)
        return x < y ? -1 : x > y ? 1 : 0;
    return a.compare(b);
}

qint64 versionNumber(const QString& text) {
    // The client writes its currency text with either decimal separator; versions are whole.
    QString whole = text;
    for (const QChar separator : {QChar(u'.'), QChar(u',')})
        if (const qsizetype at = whole.indexOf(separator); at >= 0)
            whole.truncate(at);
    return whole.toLongLong();
}

QString fieldsXml(const char* name, const std::vector<ProviderField>& fields) {
    QString xml = QStringLiteral("<%1>").arg(QLatin1String(name));
    for (const ProviderField& field : fields)
        xml += QStringLiteral("<field type=\"%1\" name=\"%2\" len=\"%3\" scale=\"%4\"/>")
                   .arg(field.Type)
                   .arg(xmlAttr(field.Name))
                   .arg(field.Length)
                   .arg(field.Scale);
    return xml + QStringLiteral("</%1>").arg(QLatin1String(name));
}

} // namespace

AppServerDouble::AppServerDouble() {
    FHttp.SetHandler([this](const RecordedRequest& request) { return answer(request); });
}

AppServerDouble::~AppServerDouble() {
    FHttp.Stop();
}

void AppServerDouble::AddUser(const QString& login, const QString& password) {
    std::lock_guard guard(FLock);
    FUsers[login] = password;
}

void AppServerDouble::SetSessionCheck(bool exists, bool canOverwrite) {
    std::lock_guard guard(FLock);
    FSessionExists = exists;
    FCanOverwrite = canOverwrite;
}

void AppServerDouble::ExpireSessions() {
    std::lock_guard guard(FLock);
    FSessions.clear();
}

int AppServerDouble::LiveSessionCount() const {
    std::lock_guard guard(FLock);
    return int(FSessions.size());
}

qint64 AppServerDouble::LastSessionId() const {
    std::lock_guard guard(FLock);
    return FLastSession;
}

void AppServerDouble::SetProvider(const QString& name, ProviderTable table) {
    std::lock_guard guard(FLock);
    FOrders.clear();
    FReplies.clear();
    FProviders[name] = std::move(table);
}

void AppServerDouble::EditProvider(const QString& name, const std::function<void(ProviderTable&)>& edit) {
    std::lock_guard guard(FLock);
    FOrders.clear();
    FReplies.clear();
    edit(FProviders[name]);
}

void AppServerDouble::SetReplyCache(bool on) {
    std::lock_guard guard(FLock);
    FCacheReplies = on;
    FReplies.clear();
}

void AppServerDouble::AddJob(const QString& element, const QString& action, int steps,
                             const QString& result) {
    std::lock_guard guard(FLock);
    FJobScripts[{element, action}] = {steps, result};
}

void AppServerDouble::SetCancelledResult(const QString& result) {
    std::lock_guard guard(FLock);
    FCancelledResult = result;
}

void AppServerDouble::AddError(const ScriptedError& error) {
    std::lock_guard guard(FLock);
    FErrors.push_back(error);
}

void AppServerDouble::AddAnswer(const QString& element, const QString& action, const QString& text) {
    AddError({element, action, text, {}, -1});
}

void AppServerDouble::AddTransfer(const QString& id, const QByteArray& bytes) {
    std::lock_guard guard(FLock);
    FTransfers[id] = {bytes, 0, {}};
}

void AppServerDouble::BreakTransfer(const QString& id, int part, const QString& answer) {
    std::lock_guard guard(FLock);
    FTransfers[id].Broken[part] = answer;
}

bool AppServerDouble::HasTransfer(const QString& id) const {
    std::lock_guard guard(FLock);
    return FTransfers.count(id) != 0;
}

void AppServerDouble::SetClock(std::function<qint64()> clock) {
    std::lock_guard guard(FLock);
    FClock = std::move(clock);
}

std::vector<AppCall> AppServerDouble::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

std::vector<AppCall> AppServerDouble::Calls(const QString& method) const {
    std::vector<AppCall> found;
    for (const AppCall& call : Calls())
        if (call.Method == method)
            found.push_back(call);
    return found;
}

std::vector<AppCall> AppServerDouble::Tasks(const QString& element, const QString& action) const {
    std::vector<AppCall> found;
    for (const AppCall& call : Calls(QStringLiteral("job_process")))
        if (call.Element() == element && (action.isEmpty() || call.Action() == action))
            found.push_back(call);
    return found;
}

int AppServerDouble::CallCount(const QString& method) const {
    return int(Calls(method).size());
}

ScriptedReply AppServerDouble::answer(const RecordedRequest& request) {
    const bool cacheable = request.Method == u"job_process" && request.Task.startsWith(u"<DATASETFETCH");
    if (cacheable) {
        std::lock_guard guard(FLock);
        if (FCacheReplies)
            if (const auto cached = FReplies.find(request.Task); cached != FReplies.end())
                return cached->second;
    }
    AppCall call;
    call.Method = request.Method;
    call.SessionId = request.SessionId;
    call.JobId = request.Field(QStringLiteral("job_id"));
    call.Field = request.Field(QStringLiteral("provider_name"));
    bool zip = false;
    {
        std::lock_guard guard(FLock);
        call.Stamp = FClock ? FClock() : 0;
    }
    QString reply;
    try {
        if (call.Method == u"job_process") {
            call.Task = ParseXml(request.Task);
            zip = call.Task.Attr(QStringLiteral("zip_result")) == u"1";
        }
        std::lock_guard guard(FLock);
        reply = process(call);
    } catch (const std::exception& e) {
        reply = ServerErrorText(-1, QString::fromUtf8(e.what()), false, {}, QStringLiteral("exception:"));
    }
    call.Reply = reply;
    {
        std::lock_guard guard(FLock);
        FCalls.push_back(call);
    }
    ScriptedReply scripted = ScriptedReply::Text(reply);
    scripted.Zip = zip && scripted.Body.size() > 8192;
    if (scripted.Zip) {
        // Packed here once, so that a cached reply is sent as it is.
        scripted.Body = "gzipv2" + GzipBytes(scripted.Body);
        scripted.Zip = false;
    }
    if (cacheable) {
        std::lock_guard guard(FLock);
        if (FCacheReplies)
            FReplies[request.Task] = scripted;
    }
    return scripted;
}

bool AppServerDouble::sessionLive(const QString& id) const {
    return std::find(FSessions.begin(), FSessions.end(), id.toLongLong()) != FSessions.end();
}

QString AppServerDouble::process(AppCall& call) {
    const bool sessionFree =
        call.Method == u"job_process" &&
        ((call.Element() == u"SESSIONPROVIDER" && call.Action() != u"logout") || call.Element() == u"PUBLIC");
    if (!sessionFree && !sessionLive(call.SessionId) &&
        !(call.Element() == u"SESSIONPROVIDER" && call.Action() == u"logout"))
        return ServerErrorText(SessionLostCode, QStringLiteral("Сессия не найдена"));
    if (call.Method == u"job_process")
        return processTask(call);
    if (call.Method == u"job_get_status")
        return jobStatus(call.JobId);
    if (call.Method == u"job_fetch")
        return jobFetch(call.JobId);
    if (call.Method == u"job_cancel")
        return jobCancel(call.JobId);
    if (call.Method == u"get_metadata")
        return metadata(call.Field);
    return ServerErrorText(-2, QStringLiteral("unknown method ") + call.Method);
}

QString AppServerDouble::processTask(const AppCall& call) {
    const XmlItem& task = call.Task;
    if (task.Attr(QStringLiteral("TRUST_CODE")) != ExpectedTrustCode(task))
        return ServerErrorText(TrustCodeMismatchCode, QStringLiteral("TRUST_CODE mismatch"));
    QStringList ignored;
    for (const XmlItem* item : task.ChildrenNamed(QStringLiteral("ignore_exception")))
        ignored << item->Attr(QStringLiteral("id"));
    for (auto at = FErrors.begin(); at != FErrors.end(); ++at) {
        if (at->Element != task.Name || (!at->Action.isEmpty() && at->Action != call.Action()))
            continue;
        const bool passes = !at->IgnoredBy.isEmpty() &&
                            std::all_of(at->IgnoredBy.begin(), at->IgnoredBy.end(),
                                        [&](const QString& code) { return ignored.contains(code); });
        if (passes)
            continue;
        const QString text = at->Text;
        if (at->Times > 0 && --at->Times == 0)
            FErrors.erase(at);
        return text;
    }
    const auto script = FJobScripts.find({task.Name, call.Action()});
    if (script != FJobScripts.end()) {
        const int id = FNextJob++;
        FJobs[id] = {script->second.Steps, 0, false, script->second.Result};
        return QStringLiteral("job started:%1").arg(id);
    }
    if (task.Name == u"SESSIONPROVIDER" || task.Name == u"PUBLIC")
        return sessionTask(task);
    if (task.Name == u"STOREDATAONCLIENTINFILEPROCESSOR")
        return transfer(task);
    if (task.Name == u"DATASETFETCH" && call.Action() == u"fetch")
        return fetch(task);
    return QStringLiteral("<RESULT/>");
}

QString AppServerDouble::sessionTask(const XmlItem& task) {
    const QString action = task.Attr(QStringLiteral("action"));
    if (action == u"check_sessions_count")
        return QStringLiteral("<RESULT session_already_exists=\"%1\" can_overwrite_session=\"%2\"/>")
            .arg(FSessionExists ? 1 : 0)
            .arg(FCanOverwrite ? 1 : 0);
    if (action == u"login") {
        const auto user = FUsers.find(task.Attr(QStringLiteral("LOGIN")));
        if (user == FUsers.end() ||
            task.Attr(QStringLiteral("PASSWORD")) != ExpectedPasswordForm(user->second))
            return ServerErrorText(BadLoginCode, QStringLiteral("Неверное имя пользователя или пароль"));
        FLastSession = FNextSession++;
        FSessions.push_back(FLastSession);
        return QStringLiteral("<RESULT SESSION_ID=\"%1\"/>").arg(FLastSession);
    }
    if (action == u"crtlogin") {
        // Any signed phrase passes; the user is named after the certificate's serial number.
        FLastSession = FNextSession++;
        FSessions.push_back(FLastSession);
        return QStringLiteral("<RESULT SESSION_ID=\"%1\" USER_NAME=\"cert-%2\"/>")
            .arg(FLastSession)
            .arg(task.Attr(QStringLiteral("CERTSN")));
    }
    if (action == u"logout") {
        FSessions.erase(std::remove(FSessions.begin(), FSessions.end(),
                                    task.Attr(QStringLiteral("SESSION_ID")).toLongLong()),
                        FSessions.end());
        return QStringLiteral("<RESULT/>");
    }
    return QStringLiteral("<RESULT/>");
}

QString AppServerDouble::fetch(const XmlItem& task) {
    const auto found = FProviders.find(task.Attr(QStringLiteral("providerName")));
    if (found == FProviders.end())
        return ServerErrorText(-4, QStringLiteral("unknown provider"));
    const ProviderTable& table = found->second;

    std::vector<int> columns;
    for (const QString& name : UnescapeList(task.Attr(QStringLiteral("fields")))) {
        const int index = table.FieldIndex(name);
        if (index < 0)
            return ServerErrorText(-5, QStringLiteral("unknown field ") + name);
        columns.push_back(index);
    }
    struct Key {
        int Column;
        bool Descending;
    };
    std::vector<Key> keys;
    for (QString name : UnescapeList(task.Attr(QStringLiteral("indexFieldNames")))) {
        const bool descending = name.startsWith(u'-');
        if (descending)
            name.remove(0, 1);
        const int index = table.FieldIndex(name);
        if (index < 0)
            return ServerErrorText(-5, QStringLiteral("unknown index field ") + name);
        keys.push_back({index, descending});
    }
    if (keys.empty())
        keys.push_back({0, false});
    const auto compareKey = [&keys](const QStringList& a, const QStringList& b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const int c = compareValues(a.value(keys[k].Column), b.value(keys[k].Column));
            if (c != 0)
                return keys[k].Descending ? -c : c;
        }
        return 0;
    };
    std::vector<const ProviderRow*>& ordered =
        FOrders[{task.Attr(QStringLiteral("providerName")), task.Attr(QStringLiteral("indexFieldNames"))}];
    if (ordered.size() != table.Rows.size()) {
        ordered.clear();
        for (const ProviderRow& row : table.Rows)
            ordered.push_back(&row);
        std::stable_sort(ordered.begin(), ordered.end(), [&](const ProviderRow* a, const ProviderRow* b) {
            return compareKey(a->Values, b->Values) < 0;
        });
    }

    const QStringList after = UnescapeList(task.Attr(QStringLiteral("indexFieldValues")));
    const int maxRows = task.Attr(QStringLiteral("maxRows")).toInt();
    const qint64 since = versionNumber(task.Attr(QStringLiteral("dataVersion")));
    std::vector<const ProviderRow*> packet;
    bool finished = true;
    if (maxRows == 0) {
        for (const ProviderRow* row : ordered)
            if (row->Version > since)
                packet.push_back(row);
    } else {
        QStringList last(int(table.Fields.size()));
        for (std::size_t k = 0; k < keys.size() && k < std::size_t(after.size()); ++k)
            last[keys[k].Column] = after[qsizetype(k)];
        auto from = ordered.begin();
        if (!after.isEmpty())
            from = std::upper_bound(ordered.begin(), ordered.end(), last,
                                    [&](const QStringList& key, const ProviderRow* row) {
                                        return compareKey(key, row->Values) < 0;
                                    });
        for (auto at = from; at != ordered.end(); ++at) {
            if (int(packet.size()) == maxRows) {
                finished = false;
                break;
            }
            packet.push_back(*at);
        }
    }
    std::vector<QStringList> rows;
    for (const ProviderRow* row : packet) {
        QStringList values;
        for (int column : columns)
            values << row->Values.value(column);
        rows.push_back(values);
    }
    QStringList header;
    for (const QString& name : UnescapeList(task.Attr(QStringLiteral("headFields")))) {
        const auto value = table.Header.find(name);
        header << (value == table.Header.end() ? QString() : value->second);
    }
    QStringList deleted;
    if (since > 0)
        for (const auto& [id, version] : table.Deleted)
            if (version > since)
                deleted << id;
    return QStringLiteral(
               "<DATAPACKET recordCount=\"%1\" fieldCount=\"%2\" rowCount=\"%3\" headerCount=\"%4\" "
               "deletedCount=\"%5\" dataVersion=\"%6\" finished=\"%7\">"
               "<RESULT><![CDATA[%8]]></RESULT><HEADER><![CDATA[%9]]></HEADER>")
               .arg(table.Rows.size())
               .arg(columns.size())
               .arg(rows.size())
               .arg(header.size())
               .arg(deleted.size())
               .arg(table.Version)
               .arg(finished ? 1 : 0)
               .arg(EscapeRows(rows), EscapeList(header)) +
           QStringLiteral("<DELETED><![CDATA[%1]]></DELETED></DATAPACKET>").arg(EscapeList(deleted));
}

QString AppServerDouble::metadata(const QString& provider) {
    const auto found = FProviders.find(provider);
    if (found == FProviders.end())
        return ServerErrorText(-4, QStringLiteral("unknown provider"));
    return QStringLiteral("<METADATA>") + fieldsXml("fields", found->second.Fields) +
           fieldsXml("header", found->second.HeaderFields) + fieldsXml("params", found->second.ParamFields) +
           QStringLiteral("</METADATA>");
}

QString AppServerDouble::jobStatus(const QString& id) {
    const auto found = FJobs.find(id.toInt());
    if (found == FJobs.end())
        return ServerErrorText(-6, QStringLiteral("unknown job"));
    Job& job = found->second;
    if (job.Cancelled)
        job.Completed = job.Steps;
    const QString status = QStringLiteral("<status global_work_amount=\"%1\" global_completion_status=\"%2\" "
                                          "global_task_name=\"Шаг %2\" local_work_amount=\"0\" "
                                          "local_completion_status=\"0\" local_task_name=\"\"/>")
                               .arg(job.Steps)
                               .arg(job.Completed);
    job.Completed = std::min(job.Completed + 1, job.Steps);
    return status;
}

QString AppServerDouble::jobFetch(const QString& id) {
    const auto found = FJobs.find(id.toInt());
    if (found == FJobs.end())
        return ServerErrorText(-6, QStringLiteral("unknown job"));
    return found->second.Cancelled ? FCancelledResult : found->second.Result;
}

QString AppServerDouble::transfer(const XmlItem& task) {
    const auto found = FTransfers.find(task.Attr(QStringLiteral("file_transfer_id")));
    if (found == FTransfers.end())
        return ServerErrorText(-7, QStringLiteral("unknown transfer id"));
    Transfer& file = found->second;
    if (task.Attr(QStringLiteral("action")) == u"dropPart") {
        FTransfers.erase(found);
        return QStringLiteral("<RESULT/>");
    }
    const auto broken = file.Broken.find(++file.Parts);
    if (broken != file.Broken.end())
        return broken->second;
    const qsizetype from = task.Attr(QStringLiteral("from")).toLongLong() - 1;
    const QByteArray part = file.Bytes.mid(from, task.Attr(QStringLiteral("length")).toInt());
    return QStringLiteral("<RESULT file_body_part_length=\"%1\"><![CDATA[%2]]></RESULT>")
        .arg(part.size())
        .arg(QString::fromLatin1(part.toBase64()));
}

QString AppServerDouble::jobCancel(const QString& id) {
    const auto found = FJobs.find(id.toInt());
    if (found == FJobs.end())
        return QStringLiteral("<RESULT ok=\"0\"/>");
    found->second.Cancelled = true;
    return QStringLiteral("<RESULT ok=\"1\"/>");
}

} // namespace nux::test

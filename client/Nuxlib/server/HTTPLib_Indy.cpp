/*
 * Sends HTTP requests through a pool of keep-alive cpp-httplib clients. A request takes an idle
 * pool entry or adds one, splits its URL into the server to connect to and the path to ask for,
 * and rebuilds the entry's client when server or proxy differ from the last use. After an
 * exception the client is dropped before the entry goes back to the pool. Connection failures
 * surface as socket errors with Windows numbers, which the error test compares later. One mutex
 * guards the pool list and the busy marks; a busy entry's client belongs to the thread that took
 * it.
 */
#include "server/HTTPLib_Indy.h"

#include "platform/SysUtils.h"

#include <QUrl>

#include <httplib.h>
#include <netdb.h>
#include <openssl/x509.h>

#include <mutex>
#include <vector>

namespace nux {

namespace {

constexpr QStringView SSocketError = u"Socket Error # %d\r\n%s";
constexpr QStringView SConnectionRefused = u"Connection refused.";
constexpr QStringView SConnectionReset = u"Connection reset by peer.";
constexpr QStringView SConnectionAborted = u"Software caused connection abort.";
constexpr QStringView SConnectionTimedOut = u"Connection timed out.";
constexpr QStringView SHostNotFound = u"Host not found.";
constexpr QStringView SNotImplemented = u"not impemented";
constexpr QStringView SInvalidRequestMethod = u"HTTP (INDY): invalid request method \"%s\"";
constexpr QStringView SUnknownProtocol = u"Unknown Protocol: \"%s\"";
constexpr QStringView SHttpLibraryError = u"HTTP (INDY): %s";

// Server work may take long; a waiting request must not give up on its own. Kept within what
// the library's millisecond poll timeouts can hold.
constexpr time_t RequestTimeoutSeconds = 24 * 60 * 60;

// One request URL taken apart. Host stays without the brackets of an IPv6 address, because it is
// used for name lookup, while Origin carries them.
struct TTarget {
    std::string Origin; // scheme://host:port, what a connection is made for
    std::string Host;
    std::string PathAndQuery;
};

// Scheme http, host srv, no port, no path and the query x=1 give the Origin port 80 and the
// PathAndQuery "/?x=1". A fragment is left out. Path and query come out percent-encoded, which is
// why the client's own encoding is switched off in clientFor().
TTarget targetOf(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw EIdException(SUnknownProtocol, {scheme});
    const QString host = parsed.host(QUrl::FullyEncoded);
    const int port = parsed.port(scheme == u"https" ? 443 : 80);
    // Only an IPv6 address contains a colon here; without brackets its colons could not be told
    // from the one before the port.
    const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (parsed.hasQuery())
        path += u'?' + parsed.query(QUrl::FullyEncoded);
    return {QStringLiteral("%1://%2:%3").arg(scheme, hostPart).arg(port).toStdString(), host.toStdString(),
            path.toStdString()};
}

// Asks the system resolver whether the name has any address; the addresses themselves are thrown
// away. It runs only after a connection has failed, to tell an unknown host from a refused
// connection.
bool hostResolves(const std::string& host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    return code == 0;
}

[[noreturn]] void raiseSocketError(int code, QStringView text) {
    throw EIdSocketError(code, plat::Format(SSocketError, {code, text.toString()}));
}

// Turns the library's error into an exception and never returns, so the case labels need no break.
[[noreturn]] void raiseTransportError(httplib::Error error, const std::string& host) {
    switch (error) {
    case httplib::Error::Connection:
        // The library reports an unknown host and a refused connection alike, so a second lookup
        // picks between 11001 and 10061.
        if (!hostResolves(host))
            raiseSocketError(WSAHOST_NOT_FOUND, SHostNotFound);
        raiseSocketError(WSAECONNREFUSED, SConnectionRefused);
    case httplib::Error::Read:
        raiseSocketError(WSAECONNRESET, SConnectionReset);
    case httplib::Error::Write:
        raiseSocketError(WSAECONNABORTED, SConnectionAborted);
    case httplib::Error::ConnectionTimeout:
        raiseSocketError(WSAETIMEDOUT, SConnectionTimedOut);
    // Other failures, such as a rejected certificate, become a plain EIdException without a socket
    // code, so SameError() does not count them as an unreachable server.
    default:
        throw EIdException(SHttpLibraryError, {QString::fromStdString(httplib::to_string(error))});
    }
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// "a=1; b=2" from the items of a ";"-separated list.
std::string cookieHeader(const QString& cookies) {
    QStringList items;
    for (const QString& item : cookies.split(u';')) {
        const QString trimmed = plat::Trim(item);
        // Doubled or trailing semicolons leave empty items, which are skipped: "a=1;; b=2;"
        // becomes "a=1; b=2".
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return utf8(items.join(u"; "));
}

// The name=value parts of the Set-Cookie headers, joined by "; ".
QString responseCookies(const httplib::Headers& headers) {
    QStringList cookies;
    const auto [first, last] = headers.equal_range("Set-Cookie");
    for (auto it = first; it != last; ++it) {
        const QString value = QString::fromStdString(it->second);
        // "sid=7; Path=/" yields "sid=7". Without a semicolon indexOf() gives -1, and left(-1)
        // returns the whole value.
        cookies << plat::Trim(value.left(value.indexOf(u';')));
    }
    return cookies.join(u"; ");
}

class TIndyHttpLib final : public IfxHttpLib {
public:
    ~TIndyHttpLib() override {
        std::lock_guard guard(FLock);
        FConnections.clear();
    }

    void DoRequest(const TfxHttpRequestParams& Params, IfxHttpResponsePtr& Response) override;
    bool SameError(const std::exception& E, int Kind) override;

    // Counts idle and busy entries alike, including those whose client was dropped after a
    // failure.
    int ConnectionCount() const {
        std::lock_guard guard(FLock);
        return int(FConnections.size());
    }

private:
    // A pool entry. Busy is read and written under FLock; Http and Key are touched without it, by
    // the thread that has set Busy.
    struct TConnection {
        std::unique_ptr<httplib::Client> Http;
        std::string Key; // origin and proxy the client was made for
        bool Busy = false;
    };

    TConnection& acquire();
    void release(TConnection& connection);
    httplib::Client& clientFor(TConnection& connection, const TTarget& target,
                               const TfxHttpRequestParams& params);
    IfxHttpResponsePtr perform(httplib::Client& http, const TTarget& target,
                               const TfxHttpRequestParams& params);

    mutable std::mutex FLock;
    // Entries are held by pointer so that references handed out by acquire() survive growth of the
    // vector. Entries are not removed before the destructor, so the size shows the highest number
    // of requests that ran at once.
    std::vector<std::unique_ptr<TConnection>> FConnections;
};

// The entry comes back already marked busy, under the same lock that found it, so two threads
// cannot get the same one. Each acquire() needs a release(), also when the request fails.
TIndyHttpLib::TConnection& TIndyHttpLib::acquire() {
    std::lock_guard guard(FLock);
    for (auto it = FConnections.rbegin(); it != FConnections.rend(); ++it)
        if (!(*it)->Busy) {
            (*it)->Busy = true;
            return **it;
        }
    FConnections.push_back(std::make_unique<TConnection>());
    FConnections.back()->Busy = true;
    return *FConnections.back();
}

void TIndyHttpLib::release(TConnection& connection) {
    std::lock_guard guard(FLock);
    connection.Busy = false;
}

// Returns the entry's client, or builds a new one if there is none or its key differs. The caller
// must hold the entry as busy, since nothing is locked here.
httplib::Client& TIndyHttpLib::clientFor(TConnection& connection, const TTarget& target,
                                         const TfxHttpRequestParams& params) {
    const bool proxy = !params.ProxyServer.isEmpty();
    // A port that is no number or lies outside 1 to 65535 becomes 80: "8080" is kept, "0" and
    // "70000" are not.
    int proxyPort = plat::StrToIntDef(params.ProxyPort, 80);
    if (proxyPort <= 0 || proxyPort > 65535)
        proxyPort = 80;
    // A user name or a password alone is enough for basic credentials, but automatic
    // authentication switches them off.
    const bool basic =
        proxy && !params.ProxyAutoAuth && !(params.ProxyUserName.isEmpty() && params.ProxyPassword.isEmpty());
    // Everything that is fixed when the client is built must be part of the key. If the proxy user
    // were missing, a request could go out over a connection opened for somebody else.
    std::string key = target.Origin;
    if (proxy)
        key +=
            " via " + utf8(params.ProxyServer) + ':' + std::to_string(proxyPort) +
            (basic ? " as " + utf8(params.ProxyUserName) + ':' + utf8(params.ProxyPassword) : std::string());
    if (connection.Http && connection.Key == key)
        return *connection.Http;

    // A connection serves one server (and proxy): another target means a new connection.
    connection.Http.reset();
    // The client is set up in a local variable and stored last. If a step throws, the entry is
    // left without a client, and the old key then matches nothing.
    auto http = std::make_unique<httplib::Client>(target.Origin);
    http->set_keep_alive(true);
    // Headers and body go out in separate writes; waiting for an acknowledgement in between costs
    // a delayed-ACK period on every request.
    http->set_tcp_nodelay(true);
    // Redirects go back to the caller as ordinary responses, and the body is passed on as it
    // arrived.
    http->set_follow_location(false);
    http->set_decompress(false);
    // The path is already encoded; encoding it again would turn "%20" into "%2520".
    http->set_url_encode(false);
    http->set_read_timeout(RequestTimeoutSeconds, 0);
    http->set_write_timeout(RequestTimeoutSeconds, 0);
    http->set_ca_cert_path(X509_get_default_cert_file(), X509_get_default_cert_dir());
    http->enable_server_certificate_verification(true);
    if (proxy) {
        http->set_proxy(utf8(params.ProxyServer), proxyPort);
        if (basic)
            http->set_proxy_basic_auth(utf8(params.ProxyUserName), utf8(params.ProxyPassword));
    }
    connection.Http = std::move(http);
    connection.Key = std::move(key);
    return *connection.Http;
}

IfxHttpResponsePtr TIndyHttpLib::perform(httplib::Client& http, const TTarget& target,
                                         const TfxHttpRequestParams& params) {
    // Headers is a multimap, so a custom header named like one of these is added beside it and
    // does not replace it.
    httplib::Headers headers{{"Accept", "*/*"}, {"Accept-Encoding", "identity"}};
    if (const plat::TStringList* custom = params.CustomHeaders)
        for (int i = 0; i < custom->Count(); ++i)
            headers.emplace(utf8(custom->Names(i)), utf8(custom->ValueFromIndex(i)));
    if (!params.Cookies.isEmpty())
        headers.emplace("Cookie", cookieHeader(params.Cookies));

    const QString method = params.Method.toUpper();
    // A placeholder: each branch below either assigns a real result or throws.
    httplib::Result result(nullptr, httplib::Error::Unknown);
    if (method == u"POST") {
        result = http.Post(target.PathAndQuery, headers, params.URLData.constData(),
                           size_t(params.URLData.size()), utf8(params.ContentType));
    } else if (method == u"GET") {
        if (!params.URLData.isEmpty())
            throw plat::Exception(SNotImplemented.toString());
        result = http.Get(target.PathAndQuery, headers);
    } else {
        throw plat::Exception(SInvalidRequestMethod, {params.Method});
    }
    // Only a failed transport ends here. A status such as 404 or 500 is a normal response.
    if (!result)
        raiseTransportError(result.error(), target.Host);

    const httplib::Response& response = *result;
    QStringList headerLines;
    for (const auto& [name, value] : response.headers)
        headerLines << QString::fromStdString(name) + u':' + QString::fromStdString(value);
    return std::make_shared<TfxHttpResponse>(response.status, QString::fromStdString(response.reason),
                                             headerLines, responseCookies(response.headers),
                                             QByteArray::fromStdString(response.body));
}

// Response is assigned only on success and keeps its old value when an exception leaves. acquire()
// stands before the try block, because there is nothing to give back if it fails itself.
void TIndyHttpLib::DoRequest(const TfxHttpRequestParams& Params, IfxHttpResponsePtr& Response) {
    TConnection& connection = acquire();
    try {
        const TTarget target = targetOf(Params.URL);
        Response = perform(clientFor(connection, target, Params), target, Params);
    } catch (...) {
        // The connection may be half-way through a request: never reuse it.
        connection.Http.reset();
        // The client must be gone before this call, because another thread may take the entry as
        // soon as it is released.
        release(connection);
        throw;
    }
    release(connection);
}

// Timeouts (10060) and unknown hosts (11001) do not count as an unreachable server, nor does an
// exception of another type.
bool TIndyHttpLib::SameError(const std::exception& E, int Kind) {
    if (Kind != HttpErrorServerUnreachable)
        return false;
    const auto* socketError = dynamic_cast<const EIdSocketError*>(&E);
    if (!socketError)
        return false;
    const int code = socketError->LastError();
    return code == WSAECONNREFUSED || code == WSAECONNRESET || code == WSAECONNABORTED;
}

} // namespace

EIdSocketError::EIdSocketError(int LastError, const QString& Message)
    : EIdException(Message), FLastError(LastError) {}

IfxHttpLibPtr GetIndyHttpLibIntf() {
    return std::make_shared<TIndyHttpLib>();
}

int IndyHttpLibConnectionCount(const IfxHttpLibPtr& Lib) {
    // The cast also yields null for an empty Lib, so that gives -1 too.
    const auto* pooled = dynamic_cast<const TIndyHttpLib*>(Lib.get());
    return pooled ? pooled->ConnectionCount() : -1;
}

} // namespace nux

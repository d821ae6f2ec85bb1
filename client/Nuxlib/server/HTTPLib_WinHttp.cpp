/*
 * Performs each HTTP request with a libcurl handle of its own. The back end creates a transfer
 * object, sets URL, method, proxy and headers on it and runs it once; libcurl calls back with
 * header lines and body pieces, which the transfer collects and turns into the response. A libcurl
 * error code is mapped to a WinHTTP code and thrown, and the error test later recognises an
 * unreachable server by that code. The back end keeps no state between requests; only the global
 * libcurl set-up is shared.
 */
#include "server/HTTPLib_WinHttp.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace nux {

namespace {

// The code is printed as a signed number: the timeout code 0x80072EE2 appears as -2147012894.
constexpr QStringView SErrorCodeSuffix = u"\rError code: %d";

// call_once makes threads that arrive together wait until the first has finished the set-up, so no
// handle is created before it.
void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

qint32 winHttpCodeOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return WinHttpErrorCannotConnect;
    // These mean that a connection existed and broke. SameError() accepts their common code as an
    // unreachable server, so moving a case in or out of this group changes what callers see as a
    // lost server.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return WinHttpErrorConnectionError;
    case CURLE_OPERATION_TIMEDOUT:
        return WinHttpErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return WinHttpErrorNameNotResolved;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return WinHttpErrorUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
        return WinHttpErrorInvalidUrl;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return WinHttpErrorSecureFailure;
    // Anything not listed, running out of memory for instance, ends up as an internal error.
    default:
        return WinHttpErrorInternal;
    }
}

// One transfer: the handle, its header list and what the callbacks collect.
class TCurlTransfer {
public:
    // Sets what holds for every transfer: no signals, because requests may run in any thread, no
    // redirects followed, and no limit on the total time. The callbacks get this object's address
    // as their user data.
    TCurlTransfer() : FHandle(curl_easy_init()) {
        if (!FHandle)
            raise(CURLE_FAILED_INIT);
        FError[0] = '\0';
        set(CURLOPT_ERRORBUFFER, FError);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_TIMEOUT, 0L);
        // HTTP/1.1 keeps the status text, which HTTP/2 does not have.
        set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_WRITEFUNCTION, &TCurlTransfer::onBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &TCurlTransfer::onHeader);
        set(CURLOPT_HEADERDATA, this);
    }
    ~TCurlTransfer() {
        // libcurl stores only a pointer to the header list, so the list must live until the
        // transfer is over and is freed here.
        curl_slist_free_all(FHeaders);
        curl_easy_cleanup(FHandle);
    }
    // A copy would free the same handle twice, and the callbacks would still point at the first
    // object.
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    // The value goes through a variadic C function, which converts nothing: a number must already
    // have the type the option expects, hence 1L, long(...) and curl_off_t at the calls. libcurl
    // copies string values, so temporaries may be passed, with CURLOPT_POSTFIELDS as the
    // exception.
    template <typename T> void set(CURLoption option, T value) {
        const CURLcode code = curl_easy_setopt(FHandle, option, value);
        if (code != CURLE_OK)
            raise(code);
    }
    void addHeader(const QString& line) {
        // The text is copied into the list. On failure the result is null and the old list is
        // unchanged, so FHeaders is replaced only after the test and the destructor can still free
        // it.
        curl_slist* grown = curl_slist_append(FHeaders, line.toUtf8().constData());
        if (!grown)
            raise(CURLE_OUT_OF_MEMORY);
        FHeaders = grown;
    }

    // Meant to be called once per object, since the collected body is not cleared. HTTP error
    // statuses do not throw; they come back in the response.
    IfxHttpResponsePtr perform() {
        set(CURLOPT_HTTPHEADER, FHeaders);
        const CURLcode code = curl_easy_perform(FHandle);
        if (code != CURLE_OK)
            raise(code);
        return std::make_shared<TfxHttpResponse>(FStatusCode, FStatusText, FHeaderLines, setCookie(), FBody);
    }

private:
    [[noreturn]] void raise(CURLcode code) const {
        const qint32 winHttpCode = winHttpCodeOf(code);
        // Prefers libcurl's detailed text for this transfer and falls back to its general text for
        // the code.
        QString message = QString::fromUtf8(FError[0] ? FError : curl_easy_strerror(code));
        message += plat::Format(SErrorCodeSuffix, {winHttpCode});
        throw plat::EOleSysError(message, winHttpCode);
    }

    // Gives the value of the first Set-Cookie line with its attributes, or an empty string when
    // there is none. Further cookies are found only in the header lines.
    QString setCookie() const {
        for (const QString& line : FHeaderLines) {
            const qsizetype colon = line.indexOf(u':');
            if (colon > 0 && line.left(colon).compare(u"Set-Cookie", Qt::CaseInsensitive) == 0)
                return plat::Trim(line.mid(colon + 1));
        }
        return {};
    }

    // Called once per piece of the body. Returning anything but the full byte count would make
    // libcurl abort the transfer.
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        static_cast<TCurlTransfer*>(self)->FBody.append(data, qsizetype(size * count));
        return size * count;
    }

    // Header lines arrive one by one; every status line (an interim 100, a proxy's answer to
    // CONNECT) starts the headers of a new response.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<TCurlTransfer*>(self);
        QByteArray line(data, qsizetype(size * count));
        // The blank line that ends the headers becomes empty here and is then ignored.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so three characters from 9
            // give 404 and the text is "Not Found". For "HTTP/1.1 200" there is no second space:
            // the rest of the line is the code and the text stays empty.
            const qsizetype codeStart = line.indexOf(' ');
            const qsizetype textStart = codeStart < 0 ? -1 : line.indexOf(' ', codeStart + 1);
            transfer->FStatusCode =
                codeStart < 0
                    ? 0
                    : line.mid(codeStart + 1, textStart < 0 ? -1 : textStart - codeStart - 1).toInt();
            transfer->FStatusText = textStart < 0 ? QString() : QString::fromLatin1(line.mid(textStart + 1));
            transfer->FHeaderLines.clear();
        } else if (!line.isEmpty()) {
            transfer->FHeaderLines << QString::fromLatin1(line);
            transfer->reserveBody(line);
        }
        return size * count;
    }

    // The body grows into room of its announced length, not by repeated doubling; the length
    // comes from the wire, so the room is capped.
    void reserveBody(const QByteArray& line) {
        constexpr QByteArrayView name = "content-length:";
        // 64 MiB. An announced 1 MiB is reserved in full; for an announced 1 GiB only 64 MiB are,
        // and appending grows the rest.
        constexpr qsizetype MaxReserve = qsizetype(64) << 20;
        // The size is tested first because first() must not be asked for more bytes than the line
        // has.
        if (line.size() <= name.size() || !line.first(name.size()).toLower().startsWith(name))
            return;
        bool ok = false;
        const qint64 length = line.sliced(name.size()).trimmed().toLongLong(&ok);
        // A length that cannot be parsed or is negative reserves nothing, and the body simply
        // grows as it arrives.
        if (ok && length > FBody.capacity())
            FBody.reserve(qsizetype(std::min<qint64>(length, MaxReserve)));
    }

    CURL* FHandle;
    curl_slist* FHeaders = nullptr;
    // libcurl writes into this buffer during the transfer, so it has to live as long as the
    // handle.
    char FError[CURL_ERROR_SIZE];
    QByteArray FBody;
    int FStatusCode = 0;
    QString FStatusText;
    QStringList FHeaderLines;
};

class TWinHttpLib final : public IfxHttpLib {
public:
    TWinHttpLib() { initializeCurlOnce(); }

    // The transfer is local, so handle and headers are freed on success and on exceptions alike.
    // Response is assigned only when the transfer succeeded.
    void DoRequest(const TfxHttpRequestParams& Params, IfxHttpResponsePtr& Response) override {
        TCurlTransfer transfer;
        transfer.set(CURLOPT_URL, Params.URL.toUtf8().constData());
        setMethod(transfer, Params);
        setProxy(transfer, Params);
        transfer.addHeader(QStringLiteral("Accept-Encoding: identity"));
        // The empty header stops libcurl from announcing a large POST with "Expect: 100-continue"
        // and waiting for the server's go-ahead.
        transfer.addHeader(QStringLiteral("Expect:"));
        // An empty value keeps libcurl from adding a content type of its own to a POST.
        transfer.addHeader(QStringLiteral("Content-Type:") +
                           (Params.ContentType.isEmpty() ? QString() : u' ' + Params.ContentType));
        if (!Params.Cookies.isEmpty())
            transfer.addHeader(QStringLiteral("Cookie: ") + Params.Cookies);
        if (const plat::TStringList* custom = Params.CustomHeaders)
            for (int i = 0; i < custom->Count(); ++i)
                transfer.addHeader(custom->Names(i) + QStringLiteral(": ") + custom->ValueFromIndex(i));
        Response = transfer.perform();
    }

    // Unresolved names, timeouts and TLS failures have codes of their own and give false.
    bool SameError(const std::exception& E, int Kind) override {
        if (Kind != HttpErrorServerUnreachable)
            return false;
        const auto* oleError = dynamic_cast<const plat::EOleSysError*>(&E);
        return oleError && (oleError->ErrorCode() == WinHttpErrorCannotConnect ||
                            oleError->ErrorCode() == WinHttpErrorConnectionError);
    }

private:
    // A GET that carries data goes through the custom request: the data below would otherwise turn
    // it into a POST, while the custom name keeps "GET" on the request line.
    static void setMethod(TCurlTransfer& transfer, const TfxHttpRequestParams& params) {
        const QString method = params.Method.toUpper();
        if (method == u"POST")
            transfer.set(CURLOPT_POST, 1L);
        else if (method == u"GET" && params.URLData.isEmpty())
            transfer.set(CURLOPT_HTTPGET, 1L);
        else
            transfer.set(CURLOPT_CUSTOMREQUEST, method.toUtf8().constData());
        // A POST without data still sets size and pointer; otherwise libcurl would try to read the
        // body from its read callback.
        if (method == u"POST" || !params.URLData.isEmpty()) {
            // With an explicit size the body may contain zero bytes.
            transfer.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(params.URLData.size()));
            // libcurl does not copy this data. It stays valid because the caller's parameters
            // outlive perform().
            transfer.set(CURLOPT_POSTFIELDS, params.URLData.constData());
        }
    }

    static void setProxy(TCurlTransfer& transfer, const TfxHttpRequestParams& params) {
        // Explicit values, so that proxy variables of the environment never apply.
        transfer.set(CURLOPT_NOPROXY, "");
        if (params.ProxyServer.isEmpty()) {
            // An empty string, unlike an option left unset, turns the proxy off even if the
            // environment names one.
            transfer.set(CURLOPT_PROXY, "");
            return;
        }
        const QString port = params.ProxyPort.isEmpty() ? QStringLiteral("80") : params.ProxyPort;
        transfer.set(CURLOPT_PROXY, (params.ProxyServer + u':' + port).toUtf8().constData());
        if (params.ProxyAutoAuth) {
            transfer.set(CURLOPT_PROXYAUTH, long(CURLAUTH_NEGOTIATE));
            // An empty name and password tell libcurl to use the credentials of the logged-in user
            // for Negotiate.
            transfer.set(CURLOPT_PROXYUSERPWD, ":");
        } else if (!params.ProxyUserName.isEmpty() || !params.ProxyPassword.isEmpty()) {
            transfer.set(CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            transfer.set(CURLOPT_PROXYUSERNAME, params.ProxyUserName.toUtf8().constData());
            transfer.set(CURLOPT_PROXYPASSWORD, params.ProxyPassword.toUtf8().constData());
        }
    }
};

} // namespace

IfxHttpLibPtr GetWinHttpLibIntf() {
    return std::make_shared<TWinHttpLib>();
}

} // namespace nux

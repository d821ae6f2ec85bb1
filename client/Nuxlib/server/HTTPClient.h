#pragma once

// The HTTP request layer of the server client: one request object over an exchangeable back end
// (a pool of keep-alive connections, or a new connection for every request), form encoding, URL
// helpers and the user's proxy setting. The layer follows 301 and 302 itself; the back ends never
// follow redirects.

#include "platform/Classes.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace nux {

// The SameError kind of a transport error that means the server cannot be reached.
inline constexpr int HttpErrorServerUnreachable = 901;

// At most this many requests are sent for one call, redirects included.
inline constexpr int HttpMaxRequests = 5;

inline constexpr QStringView HttpContentTypeBinary = u"application/octet-stream";
inline constexpr QStringView HttpContentTypeForm = u"application/x-www-form-urlencoded;charset=utf-8";

// One request as the back ends receive it.
struct TfxHttpRequestParams {
    TfxHttpRequestParams() = default;
    TfxHttpRequestParams(const QString& AMethod, const QString& AURL) : Method(AMethod), URL(AURL) {}

    QString Method; // "POST" or "GET"
    QString URL;
    QByteArray URLData;                               // the body; empty for none
    QString ContentType;                              // empty for none
    QString Cookies;                                  // name=value items separated by ";"
    const plat::TStringList* CustomHeaders = nullptr; // name=value lines, not owned
    QString ProxyServer;                              // empty for no proxy
    QString ProxyPort;
    bool ProxyAutoAuth = false; // true: the back end authenticates by itself; false: basic credentials
    QString ProxyUserName;
    QString ProxyPassword;
};

// One answer, read completely.
class IfxHttpResponse {
public:
    virtual ~IfxHttpResponse() = default;
    // The body, owned by the response.
    virtual plat::TStream& Document() = 0;
    // name:value lines; names compare without letter case.
    virtual const plat::TStringList& Headers() = 0;
    virtual QString Cookies() = 0;
    virtual int StatusCode() = 0;
    virtual QString StatusText() = 0;
};
using IfxHttpResponsePtr = std::shared_ptr<IfxHttpResponse>;

// The answer both back ends hand out.
class TfxHttpResponse : public IfxHttpResponse {
public:
    // headerLines are name:value lines.
    TfxHttpResponse(int statusCode, const QString& statusText, const QStringList& headerLines,
                    const QString& cookies, const QByteArray& body);

    plat::TStream& Document() override { return FDocument; }
    const plat::TStringList& Headers() override { return FHeaders; }
    QString Cookies() override { return FCookies; }
    int StatusCode() override { return FStatusCode; }
    QString StatusText() override { return FStatusText; }

private:
    int FStatusCode;
    QString FStatusText;
    plat::TStringList FHeaders;
    QString FCookies;
    plat::TBytesStream FDocument;
};

// A back end. DoRequest may be entered from several threads at once.
class IfxHttpLib {
public:
    virtual ~IfxHttpLib() = default;
    // Sends one request synchronously; transport failures raise.
    virtual void DoRequest(const TfxHttpRequestParams& Params, IfxHttpResponsePtr& Response) = 0;
    // Whether E is this back end's transport error of the kind (HttpErrorServerUnreachable).
    virtual bool SameError(const std::exception& E, int Kind) = 0;
};
using IfxHttpLibPtr = std::shared_ptr<IfxHttpLib>;

// The request object. Its settings (proxy, content type, custom headers) are shared by every
// thread that uses it and are set once, before requests run; headers that belong to one request
// travel with that request (the Headers argument of Post).
class IfxHttpRequest {
public:
    virtual ~IfxHttpRequest() = default;

    virtual QString ProxyServer() const = 0;
    virtual void SetProxyServer(const QString& Value) = 0;
    virtual QString ProxyPort() const = 0;
    virtual void SetProxyPort(const QString& Value) = 0;
    virtual bool ProxyAutoAuth() const = 0;
    virtual void SetProxyAutoAuth(bool Value) = 0;
    virtual QString ProxyUserName() const = 0;
    virtual void SetProxyUserName(const QString& Value) = 0;
    virtual QString ProxyPassword() const = 0;
    virtual void SetProxyPassword(const QString& Value) = 0;
    // When not empty, replaces the content type of every request.
    virtual QString ContentType() const = 0;
    virtual void SetContentType(const QString& Value) = 0;
    // name=value lines sent with every request that brings no headers of its own.
    virtual plat::TStringList& CustomHeaders() = 0;

    // Every form is true exactly when the final status is 200; the response is handed out in
    // every case.
    virtual bool Get(const QString& URL, const QString& Cookies, IfxHttpResponsePtr& Response) = 0;
    // On status 200 Text := the body as text.
    virtual bool Get(const QString& URL, const QString& Cookies, QString& Text) = 0;
    virtual bool Get(const QString& URL, QString& Text) = 0;
    // On status 200 the body is saved into the file.
    virtual bool GetFile(const QString& URL, const QString& FileName) = 0;
    // Posts Data as "application/octet-stream". Headers, when given, are this request's own
    // headers in place of CustomHeaders.
    virtual bool Post(const QString& URL, const QByteArray& Data, IfxHttpResponsePtr& Response,
                      const QString& Cookies, const plat::TStringList* Headers = nullptr) = 0;
    // Posts the UTF-8 bytes of Text as an url-encoded form.
    virtual bool Post(const QString& URL, const QString& Text, IfxHttpResponsePtr& Response,
                      const QString& Cookies, const plat::TStringList* Headers = nullptr) = 0;
    // On status 200 ResultText := the body as text and Cookies := the response's cookies.
    virtual bool PostText(const QString& URL, const QString& Text, QString& Cookies, QString& ResultText) = 0;
    virtual bool PostText(const QString& URL, const QString& Text, QString& ResultText) = 0;

    virtual bool SameError(const std::exception& E, int Kind) = 0;
    // Takes server and port from the user's proxy setting; true when one was found.
    virtual bool UseIEProxy() = 0;
};
using IfxHttpRequestPtr = std::shared_ptr<IfxHttpRequest>;

// The request object over a back end: redirects, status and settings.
class TfxHttpRequest : public IfxHttpRequest {
public:
    explicit TfxHttpRequest(IfxHttpLibPtr Lib);

    QString ProxyServer() const override { return FProxyServer; }
    void SetProxyServer(const QString& Value) override { FProxyServer = Value; }
    QString ProxyPort() const override { return FProxyPort; }
    void SetProxyPort(const QString& Value) override { FProxyPort = Value; }
    bool ProxyAutoAuth() const override { return FProxyAutoAuth; }
    void SetProxyAutoAuth(bool Value) override { FProxyAutoAuth = Value; }
    QString ProxyUserName() const override { return FProxyUserName; }
    void SetProxyUserName(const QString& Value) override { FProxyUserName = Value; }
    QString ProxyPassword() const override { return FProxyPassword; }
    void SetProxyPassword(const QString& Value) override { FProxyPassword = Value; }
    QString ContentType() const override { return FContentType; }
    void SetContentType(const QString& Value) override { FContentType = Value; }
    plat::TStringList& CustomHeaders() override { return FCustomHeaders; }

    bool Get(const QString& URL, const QString& Cookies, IfxHttpResponsePtr& Response) override;
    bool Get(const QString& URL, const QString& Cookies, QString& Text) override;
    bool Get(const QString& URL, QString& Text) override;
    bool GetFile(const QString& URL, const QString& FileName) override;
    bool Post(const QString& URL, const QByteArray& Data, IfxHttpResponsePtr& Response,
              const QString& Cookies, const plat::TStringList* Headers = nullptr) override;
    bool Post(const QString& URL, const QString& Text, IfxHttpResponsePtr& Response, const QString& Cookies,
              const plat::TStringList* Headers = nullptr) override;
    bool PostText(const QString& URL, const QString& Text, QString& Cookies, QString& ResultText) override;
    bool PostText(const QString& URL, const QString& Text, QString& ResultText) override;
    bool SameError(const std::exception& E, int Kind) override;
    bool UseIEProxy() override;

    const IfxHttpLibPtr& Lib() const { return FLib; }

    // Where a 301 or 302 with this Location leads from URL: the Location resolved against URL,
    // or the empty text when it must not be followed (no Location, a scheme other than http and
    // https, or a step from https down to http that would carry the request in clear).
    static QString RedirectTarget(const QString& URL, const QString& Location);

private:
    bool send(const QString& Method, const QString& URL, const QByteArray& Body, const QString& ContentType,
              const QString& Cookies, const plat::TStringList* Headers, IfxHttpResponsePtr& Response);

    IfxHttpLibPtr FLib;
    QString FProxyServer;
    QString FProxyPort;
    bool FProxyAutoAuth = false;
    QString FProxyUserName;
    QString FProxyPassword;
    QString FContentType;
    plat::TStringList FCustomHeaders;
};

// One form field.
struct TfxHttpParam {
    QString Name;
    plat::Variant Value;
};

// An ordered list of form fields; names compare without letter case.
class TfxHttpParams {
public:
    int Count() const { return int(FParams.size()); }
    const TfxHttpParam& Param(int Index) const;
    // Unassigned when the name is absent.
    plat::Variant Value(const QString& Name) const;
    // Replaces the value of an existing name, else appends.
    void SetValue(const QString& Name, const plat::Variant& Value);
    bool Find(const QString& Name, int& Index) const;
    void Clear() { FParams.clear(); }
    // Sets each entry of Other in its order.
    void Append(const TfxHttpParams& Other);
    // The entries joined by "&": the name as it stands, then, unless the value is null, "=" and
    // the value (a date-time through DateTime2XML, anything else through VarToStr and
    // URLEncodeValue). An unassigned value gives the name and "=".
    QString GetURLStr() const;

private:
    std::vector<TfxHttpParam> FParams;
};

// Static URL helpers for the host.
class TfxURLPr {
public:
    // The text before the first "://"; empty without one.
    static QString GetProtocol(const QString& URL);
    // The text before the first "?".
    static QString GetBaseHRef(const QString& URL);
    // Up to and including the first "/" after the "://" (the whole URL without one); empty
    // without "://".
    static QString GetRootHRef(const QString& URL);
    // HRef unchanged when empty or with a protocol; Base + HRef for "?..."; the protocol of Base,
    // ":" and HRef for "//..."; otherwise the root of Base and HRef with exactly one "/" between.
    static QString ExpandHRef(const QString& HRef, const QString& Base);
};

// Space and the ASCII punctuation marks (codes 32-47, 58-63, 91-96, 123-126; not "@") become
// "%" and two upper-case hexadecimal digits; every other character passes unchanged. Stops at
// the first character 0.
QString URLEncodeValue(const QString& Value);

// "YYYY-MM-DD" when the date part is not zero, then "T" (only after a date) and "HH:MM:SS.ZZZ"
// when the time part is not zero.
QString DateTime2XML(plat::TDateTime Value);

// The current user's proxy setting split at the first ":" into Server and Port; true when Server
// is not empty.
bool GetLanProxySettings(QString& Server, QString& Port);

// Where GetLanProxySettings reads the user's setting, as "host:port" (empty for none). The default
// source reads the value "ProxyServer" of the current user's registry key
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings" and, when there is none, the
// http_proxy (or HTTP_PROXY) environment variable, scheme, credentials and path dropped.
using TLanProxySource = std::function<QString()>;
void SetLanProxySource(TLanProxySource Source);

// A new request object over Lib; without one, over a new pooled back end.
void GetHttpIntf(IfxHttpLibPtr Lib, IfxHttpRequestPtr& Request);
void GetHttpIntf(IfxHttpRequestPtr& Request);
IfxHttpRequestPtr GetHttpIntf();

} // namespace nux

#include "server/HTTPClient.h"

#include "platform/Registry.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Nsysutils.h"
#include "server/HTTPLib_Indy.h"

#include <QUrl>

#include <mutex>

namespace nux {

using plat::TStringList;
using plat::Variant;

// --- TfxHttpResponse ---------------------------------------------------------------------

TfxHttpResponse::TfxHttpResponse(int statusCode, const QString& statusText, const QStringList& headerLines,
                                 const QString& cookies, const QByteArray& body)
    : FStatusCode(statusCode), FStatusText(statusText), FCookies(cookies), FDocument(body) {
    FHeaders.SetNameValueSeparator(QLatin1Char(':'));
    for (const QString& line : headerLines)
        FHeaders.Add(line);
}

// --- TfxHttpRequest ----------------------------------------------------------------------

TfxHttpRequest::TfxHttpRequest(IfxHttpLibPtr Lib) : FLib(std::move(Lib)) {}

QString TfxHttpRequest::RedirectTarget(const QString& URL, const QString& Location) {
    if (Location.isEmpty())
        return {};
    const QUrl current(URL);
    const QUrl target = current.resolved(QUrl(Location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    if (current.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme != u"https")
        return {};
    return target.toString(QUrl::FullyEncoded);
}

bool TfxHttpRequest::send(const QString& Method, const QString& URL, const QByteArray& Body,
                          const QString& ContentType, const QString& Cookies, const TStringList* Headers,
                          IfxHttpResponsePtr& Response) {
    TfxHttpRequestParams params(Method, URL);
    params.URLData = Body;
    params.ContentType = FContentType.isEmpty() ? ContentType : FContentType;
    params.Cookies = Cookies;
    params.CustomHeaders = Headers ? Headers : &FCustomHeaders;
    params.ProxyServer = FProxyServer;
    params.ProxyPort = FProxyPort;
    params.ProxyAutoAuth = FProxyAutoAuth;
    params.ProxyUserName = FProxyUserName;
    params.ProxyPassword = FProxyPassword;

    for (int request = 1;; ++request) {
        Response.reset();
        FLib->DoRequest(params, Response);
        const int status = Response->StatusCode();
        if ((status != 301 && status != 302) || request == HttpMaxRequests)
            break;
        const QString target = RedirectTarget(params.URL, plat::Trim(Response->Headers().Values("Location")));
        if (target.isEmpty())
            break;
        params.URL = target;
    }
    return Response->StatusCode() == 200;
}

bool TfxHttpRequest::Get(const QString& URL, const QString& Cookies, IfxHttpResponsePtr& Response) {
    return send(QStringLiteral("GET"), URL, {}, {}, Cookies, nullptr, Response);
}

bool TfxHttpRequest::Get(const QString& URL, const QString& Cookies, QString& Text) {
    IfxHttpResponsePtr response;
    const bool ok = Get(URL, Cookies, response);
    if (ok)
        Text = qo::TfxStreamPr::LoadText(response->Document());
    return ok;
}

bool TfxHttpRequest::Get(const QString& URL, QString& Text) {
    return Get(URL, QString(), Text);
}

bool TfxHttpRequest::GetFile(const QString& URL, const QString& FileName) {
    IfxHttpResponsePtr response;
    const bool ok = Get(URL, QString(), response);
    if (ok)
        qo::TfxStreamPr::SaveToFile(response->Document(), FileName);
    return ok;
}

bool TfxHttpRequest::Post(const QString& URL, const QByteArray& Data, IfxHttpResponsePtr& Response,
                          const QString& Cookies, const TStringList* Headers) {
    return send(QStringLiteral("POST"), URL, Data, HttpContentTypeBinary.toString(), Cookies, Headers,
                Response);
}

bool TfxHttpRequest::Post(const QString& URL, const QString& Text, IfxHttpResponsePtr& Response,
                          const QString& Cookies, const TStringList* Headers) {
    return send(QStringLiteral("POST"), URL, Text.toUtf8(), HttpContentTypeForm.toString(), Cookies, Headers,
                Response);
}

bool TfxHttpRequest::PostText(const QString& URL, const QString& Text, QString& Cookies,
                              QString& ResultText) {
    IfxHttpResponsePtr response;
    const bool ok = Post(URL, Text, response, QString());
    if (ok) {
        ResultText = qo::TfxStreamPr::LoadText(response->Document());
        Cookies = response->Cookies();
    }
    return ok;
}

bool TfxHttpRequest::PostText(const QString& URL, const QString& Text, QString& ResultText) {
    QString cookies;
    return PostText(URL, Text, cookies, ResultText);
}

bool TfxHttpRequest::SameError(const std::exception& E, int Kind) {
    return FLib->SameError(E, Kind);
}

bool TfxHttpRequest::UseIEProxy() {
    QString server;
    QString port;
    const bool found = GetLanProxySettings(server, port);
    FProxyServer = server;
    FProxyPort = port;
    return found;
}

// --- TfxHttpParams -----------------------------------------------------------------------

const TfxHttpParam& TfxHttpParams::Param(int Index) const {
    if (Index < 0 || Index >= Count())
        throw plat::EListError(plat::SysConst::SListIndexError, {Index});
    return FParams[std::size_t(Index)];
}

bool TfxHttpParams::Find(const QString& Name, int& Index) const {
    for (int i = 0; i < Count(); ++i)
        if (plat::AnsiSameText(FParams[std::size_t(i)].Name, Name)) {
            Index = i;
            return true;
        }
    return false;
}

Variant TfxHttpParams::Value(const QString& Name) const {
    int index = 0;
    return Find(Name, index) ? FParams[std::size_t(index)].Value : Variant();
}

void TfxHttpParams::SetValue(const QString& Name, const Variant& Value) {
    int index = 0;
    if (Find(Name, index))
        FParams[std::size_t(index)].Value = Value;
    else
        FParams.push_back({Name, Value});
}

void TfxHttpParams::Append(const TfxHttpParams& Other) {
    for (const TfxHttpParam& param : Other.FParams)
        SetValue(param.Name, param.Value);
}

QString TfxHttpParams::GetURLStr() const {
    QString result;
    for (const TfxHttpParam& param : FParams) {
        if (!result.isEmpty())
            result += u'&';
        result += param.Name;
        if (param.Value.IsNull())
            continue;
        result += u'=';
        if (param.Value.Kind() == plat::VariantKind::Date)
            result += DateTime2XML(param.Value.DateValue());
        else
            result += URLEncodeValue(plat::VarToStr(param.Value));
    }
    return result;
}

// --- TfxURLPr ----------------------------------------------------------------------------

namespace {

constexpr QStringView ProtocolMark = u"://";

} // namespace

QString TfxURLPr::GetProtocol(const QString& URL) {
    const qsizetype mark = URL.indexOf(ProtocolMark);
    return mark < 0 ? QString() : URL.left(mark);
}

QString TfxURLPr::GetBaseHRef(const QString& URL) {
    const qsizetype query = URL.indexOf(u'?');
    return query < 0 ? URL : URL.left(query);
}

QString TfxURLPr::GetRootHRef(const QString& URL) {
    const qsizetype mark = URL.indexOf(ProtocolMark);
    if (mark < 0)
        return {};
    const qsizetype slash = URL.indexOf(u'/', mark + ProtocolMark.size());
    return slash < 0 ? URL : URL.left(slash + 1);
}

QString TfxURLPr::ExpandHRef(const QString& HRef, const QString& Base) {
    if (HRef.isEmpty() || !GetProtocol(HRef).isEmpty())
        return HRef;
    if (HRef.startsWith(u'?'))
        return Base + HRef;
    if (HRef.startsWith(u"//"))
        return GetProtocol(Base) + u':' + HRef;
    QString root = GetRootHRef(Base);
    while (root.endsWith(u'/'))
        root.chop(1);
    qsizetype start = 0;
    while (start < HRef.size() && HRef[start] == u'/')
        ++start;
    return root + u'/' + HRef.mid(start);
}

// --- free routines -----------------------------------------------------------------------

QString URLEncodeValue(const QString& Value) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QString result;
    result.reserve(Value.size());
    for (const QChar ch : Value) {
        const char16_t c = ch.unicode();
        if (c == 0)
            break;
        const bool punctuation =
            (c >= 32 && c <= 47) || (c >= 58 && c <= 63) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
        if (!punctuation) {
            result += ch;
            continue;
        }
        result += u'%';
        result += QLatin1Char(hexDigits[c >> 4]);
        result += QLatin1Char(hexDigits[c & 0xF]);
    }
    return result;
}

QString DateTime2XML(plat::TDateTime Value) {
    const plat::TDateTime datePart = plat::DateOf(Value);
    const plat::TDateTime timePart = plat::TimeOf(Value);
    QString format;
    if (datePart != 0)
        format = QStringLiteral("YYYY-MM-DD");
    if (timePart != 0) {
        if (!format.isEmpty())
            format += u"\"T\"";
        format += u"HH:MM:SS.ZZZ";
    }
    return format.isEmpty() ? QString() : plat::FormatDateTime(format, Value);
}

namespace {

struct TLanProxyState {
    std::mutex Lock;
    TLanProxySource Source;
};

TLanProxyState& lanProxyState() {
    static TLanProxyState instance;
    return instance;
}

constexpr QStringView InternetSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

QString registryProxy() {
    plat::TRegistry registry;
    if (!registry.OpenKeyReadOnly(InternetSettingsKey.toString()))
        return {};
    return registry.ReadString(QStringLiteral("ProxyServer"));
}

// "http://user:password@host:port/" and "host:port" both give "host:port".
QString environmentProxy() {
    QString value = qEnvironmentVariable("http_proxy");
    if (value.isEmpty())
        value = qEnvironmentVariable("HTTP_PROXY");
    value = plat::Trim(value);
    if (value.isEmpty())
        return {};
    const qsizetype scheme = value.indexOf(ProtocolMark);
    if (scheme >= 0)
        value = value.mid(scheme + ProtocolMark.size());
    const qsizetype path = value.indexOf(u'/');
    if (path >= 0)
        value.truncate(path);
    const qsizetype credentials = value.lastIndexOf(u'@');
    if (credentials >= 0)
        value = value.mid(credentials + 1);
    return value;
}

} // namespace

void SetLanProxySource(TLanProxySource Source) {
    TLanProxyState& s = lanProxyState();
    std::lock_guard guard(s.Lock);
    s.Source = std::move(Source);
}

bool GetLanProxySettings(QString& Server, QString& Port) {
    TLanProxySource source;
    {
        TLanProxyState& s = lanProxyState();
        std::lock_guard guard(s.Lock);
        source = s.Source;
    }
    QString setting;
    if (source) {
        setting = source();
    } else {
        // The user's Internet settings where they are kept, else the proxy of the environment.
        setting = registryProxy();
        if (setting.isEmpty())
            setting = environmentProxy();
    }
    Server = qo::TfxStrPr::ExtractVal(setting, QStringLiteral(":"));
    Port = setting;
    return !Server.isEmpty();
}

void GetHttpIntf(IfxHttpLibPtr Lib, IfxHttpRequestPtr& Request) {
    Request = std::make_shared<TfxHttpRequest>(std::move(Lib));
}

void GetHttpIntf(IfxHttpRequestPtr& Request) {
    GetHttpIntf(GetIndyHttpLibIntf(), Request);
}

IfxHttpRequestPtr GetHttpIntf() {
    IfxHttpRequestPtr request;
    GetHttpIntf(request);
    return request;
}

} // namespace nux

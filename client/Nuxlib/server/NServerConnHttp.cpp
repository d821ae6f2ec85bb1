/*
 * Turns job and metadata operations into POSTs and hands back the answer text, either whole or
 * reduced to one number. The constructor picks the back end, stores the URL and then sets the
 * proxy on that back end. After that FormCall and BinaryCall do the sending: both take the current
 * FSessionID, read the response through ReadAnswer and pass a failed exchange, a bad status
 * included, to DoHandleErrors. Until AfterLogin has stored a session, the id sent is 0.
 */
#include "server/NServerConnHttp.h"

#include "core/NError.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "server/ClientIniParams.h"
#include "server/CompressionUtils.h"
#include "server/HTTPLib_Indy.h"
#include "server/HTTPLib_WinHttp.h"

namespace nux {

namespace {

constexpr QStringView HttpSection = u"HTTP";

} // namespace

TfxHTTPConnection::TfxHTTPConnection(const plat::TCustomIniFile* AIniFile) {
    const auto setting = [AIniFile](const char* key) {
        const QString name = QString::fromLatin1(key);
        return AIniFile ? AIniFile->ReadString(HttpSection.toString(), name, QString())
                        : GetClientIniParam(name);
    };
    const bool winHttp = plat::UpperCase(setting("HttpLib")) == u"WINHTTP";
    // The back end has to be in place before SetProxyParams runs, because that method writes
    // straight into FHTTP.
    GetHttpIntf(winHttp ? GetWinHttpLibIntf() : GetIndyHttpLibIntf(), FHTTP);
    FURL = setting("URL");
    SetProxyParams(setting("ProxyEnable"), setting("ProxyServer"), setting("ProxyPort"),
                   setting("ProxyAuthentication"), setting("ProxyUser"), setting("ProxyPassword"));
}

void TfxHTTPConnection::SetProxyParams(const QString& ProxyEnable, const QString& ProxyServer,
                                       const QString& ProxyPort, const QString& ProxyAuthentication,
                                       const QString& ProxyUser, const QString& ProxyPassword) {
    // An empty ProxyEnable with the server "gate" turns the proxy on, while "1", "yes" or "FALSE"
    // keep it off even though a server is named.
    const bool enabled =
        plat::UpperCase(ProxyEnable) == u"TRUE" || (ProxyEnable.isEmpty() && !ProxyServer.isEmpty());
    if (!enabled)
        return;
    if (ProxyServer.isEmpty()) {
        // When the user's proxy setting cannot be taken, the authentication step below is skipped
        // as well.
        if (!FHTTP->UseIEProxy())
            return;
    } else {
        FHTTP->SetProxyServer(ProxyServer);
        FHTTP->SetProxyPort(ProxyPort);
    }
    const QString authentication = plat::UpperCase(ProxyAuthentication);
    // A value such as "NONE" matches neither branch, yet the server and port set above stay in
    // force.
    if (authentication.isEmpty() || authentication == u"AUTO") {
        FHTTP->SetProxyAutoAuth(true);
    } else if (authentication == u"TRUE" || authentication == u"MANUAL") {
        FHTTP->SetProxyAutoAuth(false);
        FHTTP->SetProxyUserName(ProxyUser);
        FHTTP->SetProxyPassword(ProxyPassword);
    }
}

// No work is needed per login, since the back end is created once in the constructor and reused.
void TfxHTTPConnection::InitConnection(const QString&, bool) {}

// Compress governs only how the task is sent; both routes name the same server method and read the
// answer alike, so a packed reply is accepted on either.
void TfxHTTPConnection::ProcessJob(const QString& Task, bool Compress, QString& Result) {
    Result = Compress ? BinaryCall(QStringLiteral("job_process"), Task)
                      : FormCall(QStringLiteral("job_process"), QStringLiteral("task"), Task);
}

qint32 TfxHTTPConnection::StartJob(const QString& Task) {
    const QString answer = FormCall(QStringLiteral("job_start"), QStringLiteral("task"), Task);
    // The 0 is the fallback for an answer without job_id, so a result of 0 does not tell the
    // caller that a job has started.
    return qo::XMLResponsePr::ExtractInt(answer, QStringLiteral("job_id"), 0);
}

bool TfxHTTPConnection::CancelJob(qint32 JobID) {
    const QString answer =
        FormCall(QStringLiteral("job_cancel"), QStringLiteral("job_id"), plat::IntToStr(JobID));
    // An ok of 1 or more counts as cancelled; the fallback 0 and negative numbers give false.
    return qo::XMLResponsePr::ExtractInt(answer, QStringLiteral("ok"), 0) >= 1;
}

plat::Variant TfxHTTPConnection::GetJobStatus(qint32 JobID) {
    // The answer text goes into the Variant unparsed, so reading the status out of it is left to
    // the caller.
    return FormCall(QStringLiteral("job_get_status"), QStringLiteral("job_id"), plat::IntToStr(JobID));
}

void TfxHTTPConnection::FetchJob(qint32 JobID, QString& Result) {
    Result = FormCall(QStringLiteral("job_fetch"), QStringLiteral("job_id"), plat::IntToStr(JobID));
}

void TfxHTTPConnection::GetMetadata(const QString& ProviderName, plat::Variant& Metadata) {
    Metadata = FormCall(QStringLiteral("get_metadata"), QStringLiteral("provider_name"), ProviderName);
}

QString TfxHTTPConnection::FormCall(const QString& Method, const QString& FieldName,
                                    const QString& FieldValue) {
    TfxHttpParams fields;
    fields.SetValue(QStringLiteral("method"), Method);
    fields.SetValue(QStringLiteral("sessionid"), plat::IntToStr(FSessionID.load()));
    fields.SetValue(FieldName, FieldValue);
    // A form carries no headers of its own; those of a binary call on another thread stay there.
    const plat::TStringList noHeaders;
    // ReadAnswer stands inside the try so that a status error takes the same path as a failed
    // POST. DoHandleErrors does not return, which is why no value follows the catch.
    try {
        IfxHttpResponsePtr response;
        FHTTP->Post(FURL, fields.GetURLStr(), response, QString(), &noHeaders);
        return ReadAnswer(response);
    } catch (const std::exception& e) {
        DoHandleErrors(e);
    }
}

QString TfxHTTPConnection::BinaryCall(const QString& Method, const QString& Task) {
    plat::TStringList headers;
    // Header entries have the form name=value, for example method=job_process and sessionid=42.
    headers.Add(QStringLiteral("method=") + Method);
    headers.Add(QStringLiteral("sessionid=") + plat::IntToStr(FSessionID.load()));
    // The body is the bare UTF-8 task, without a field name or form encoding. ZipBytes works in
    // place, so the POST sends whatever form it leaves in body.
    TBytes body = Task.toUtf8();
    ZipBytes(body);
    try {
        IfxHttpResponsePtr response;
        FHTTP->Post(FURL, body, response, QString(), &headers);
        return ReadAnswer(response);
    } catch (const std::exception& e) {
        DoHandleErrors(e);
    }
}

QString TfxHTTPConnection::ReadAnswer(const IfxHttpResponsePtr& Response) {
    const int status = Response->StatusCode();
    if (status != 200) {
        // Trimming comes first so that a blank status text counts as missing: status 503 with the
        // text " " raises "HTTP status 503".
        const QString text = plat::Trim(Response->StatusText());
        throw plat::Exception(text.isEmpty() ? plat::Format(SHttpStatusWithoutText, {status}) : text);
    }
    return UnzipStreamText(Response->Document());
}

// Call this only from a catch block: the bare throw at its end raises the exception in flight with
// its original type, and with none in flight the program would terminate.
void TfxHTTPConnection::DoHandleErrors(const std::exception& E) {
    if (FHTTP->SameError(E, HttpErrorServerUnreachable))
        throw ENError(SErrNServerConnectionInvalid.toString() + QStringLiteral("\r\r") +
                          plat::ExceptionMessage(E),
                      ServerConnectionInvalidCode);
    throw;
}

} // namespace nux

#pragma once

// The connection driver for ServerMode "HTTP": every server call is a POST to one configured URL,
// either a form (method, session id, then the call's own field) or, for a task that may be
// compressed, a binary body with the method and the session id as headers.

#include "platform/IniFiles.h"
#include "server/HTTPClient.h"
#include "server/NServerIntf.h"

#include <QString>

#include <atomic>

namespace nux {

inline constexpr QStringView SHttpStatusWithoutText = u"HTTP status %d";

class TfxHTTPConnection : public INServerConnection {
public:
    // Settings come from AIniFile's section "HTTP" when it is given (missing keys are empty),
    // else from the client settings (GetClientIniParam): HttpLib ("WINHTTP" in any letter case
    // chooses the per-request back end, anything else the pooled one), URL and the proxy keys.
    explicit TfxHTTPConnection(const plat::TCustomIniFile* AIniFile = nullptr);

    // The proxy is on when ProxyEnable is "TRUE" (any letter case), or empty with a ProxyServer;
    // an enabled proxy without a server takes the user's proxy setting. ProxyAuthentication
    // empty or "AUTO" authenticates by itself; "TRUE" or "MANUAL" sends ProxyUser and
    // ProxyPassword; any other value changes nothing.
    void SetProxyParams(const QString& ProxyEnable, const QString& ProxyServer, const QString& ProxyPort,
                        const QString& ProxyAuthentication, const QString& ProxyUser,
                        const QString& ProxyPassword);

    QString GetConnectionMode() override { return QStringLiteral("HTTP"); }
    void InitConnection(const QString& Login, bool CertLogin) override;
    void DoneConnection() override { FSessionID = 0; }
    void AfterLogin(qint64 SessionID) override { FSessionID = SessionID; }
    void BeforeLogout() override {}
    // With Compress a binary body (compressed above 8192 bytes), else a form with the field "task".
    void ProcessJob(const QString& Task, bool Compress, QString& Result) override;
    qint32 StartJob(const QString& Task) override;
    bool CancelJob(qint32 JobID) override;
    plat::Variant GetJobStatus(qint32 JobID) override;
    void FetchJob(qint32 JobID, QString& Result) override;
    void GetMetadata(const QString& ProviderName, plat::Variant& Metadata) override;

    const IfxHttpRequestPtr& HTTP() const { return FHTTP; }
    const QString& URL() const { return FURL; }
    qint64 SessionID() const { return FSessionID; }

private:
    QString FormCall(const QString& Method, const QString& FieldName, const QString& FieldValue);
    QString BinaryCall(const QString& Method, const QString& Task);
    // A status other than 200 raises its status text; a body marked "gzipv2" is unpacked; the
    // bytes are read as UTF-8.
    static QString ReadAnswer(const IfxHttpResponsePtr& Response);
    // A failure that means the server cannot be reached becomes ENError
    // ServerConnectionInvalidCode; any other failure is raised again as it is.
    [[noreturn]] void DoHandleErrors(const std::exception& E);

    IfxHttpRequestPtr FHTTP;
    QString FURL;
    // Written only while no job runs (login, logout), read by job threads.
    std::atomic<qint64> FSessionID{0};
};

} // namespace nux

#pragma once

// The session with the application server: TNServer chooses and holds the connection driver,
// logs in and out with the session tasks of "SESSIONPROVIDER", keeps the session's identity, and
// is the entry point for jobs, data packets and provider metadata. One instance, NServer, serves
// the whole process.

#include "server/NServerFetch.h"
#include "server/NServerIntf.h"
#include "server/NServerJobs.h"

#include "core/NDataTypes.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/IniFiles.h"
#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace nux {

inline constexpr QStringView SServerNotInitialized = u"Server connection is not initialized";
inline constexpr QStringView SServerNotActive = u"Server connection not active";
inline constexpr QStringView SServerAlreadyActive = u"Server connection already active";
inline constexpr QStringView SSessionExistsRefused =
    u"Для пользователя с логином '%s' уже существует открытая сессия. Вход в систему невозможен.";
inline constexpr QStringView SSessionExistsConfirm =
    u"Для пользователя с логином '%s' уже существует открытая сессия, которая будет закрыта в случае "
    u"создания новой. Продолжить с закрытием старой сессии?";
inline constexpr QStringView SLogoutErrorPrefix = u"NServer logout error: ";
inline constexpr QStringView SJobStatusUnreadable = u"The job status answer has no \"status\" node";

// One field of a provider: a row field, a header value or a parameter.
struct TNServerFieldDef {
    QString Name;
    TNDataType DataType = dtString; // its ordinal travels on the wire
    qint32 Length = 0;
    qint32 Scale = 0;
    bool unused = false;

    friend bool operator==(const TNServerFieldDef&, const TNServerFieldDef&) = default;
};

struct TNServerMetadata {
    std::vector<TNServerFieldDef> Fields;
    std::vector<TNServerFieldDef> Header;
    std::vector<TNServerFieldDef> Params;

    // The children of the nodes "fields", "header" and "params", each with the attributes type,
    // name, len and scale; a missing node gives an empty list. A missing or non-numeric number
    // raises the platform's conversion error.
    void LoadFromXML(const QString& Text);
    // Three arrays (fields, header, params) of four arrays each: types, names, lengths, scales.
    void LoadFromVariant(const plat::Variant& Value);
};

// Makes the driver of a ServerMode other than "HTTP" in place of the bridge driver TCorbaIntf
// (tests, hosts with a driver of their own); an empty one brings TCorbaIntf back.
using TNServerBridgeFactory = std::function<INServerConnectionPtr(const plat::TCustomIniFile* AIniFile)>;
TNServerBridgeFactory SetNServerBridgeFactory(TNServerBridgeFactory Factory);

// Where the design environment keeps its settings file (IniFileName is looked for in this
// folder) and the password of the design-time login.
extern QString DesignSettingsFolder;
extern QString DesignPassword;

class TNServer {
public:
    TNServer();
    // Closes a session that is still open, swallowing errors.
    ~TNServer();
    TNServer(const TNServer&) = delete;
    TNServer& operator=(const TNServer&) = delete;

    // --- configuration ---
    // Done, then the driver that ServerMode (from AIniFile's section "SERVER", else the client
    // settings) chooses, and the three flags from the same place.
    void Init(const plat::TCustomIniFile* AIniFile = nullptr);
    // Done, then this driver; the flags stay as they are.
    void Init(INServerConnectionPtr Driver);
    // Close(False), then no driver.
    void Done();
    // Each flag is on when its text is empty or "TRUE" in any letter case.
    void SetServerParams(const QString& Interactive, const QString& ServerCompression,
                         const QString& ClientCompression);
    // ServerMode upper-cased.
    static QString GetServerMode(const plat::TCustomIniFile* AIniFile);
    void CheckInit() const;
    void CheckActive() const;
    void CheckInactive() const;

    bool Initialized() const { return Intf() != nullptr; }
    // The driver's mode; empty without a driver.
    QString ConnectionMode() const;
    // The driver, shared with the callers that use it (job polling threads among them).
    INServerConnectionPtr Intf() const;

    // --- sessions (user interface thread) ---
    void Open(const QString& UserName, const QString& Password, const QString& NewPassword, qint64 Budget_ID,
              plat::TDateTime WorkDate);
    void Open(const QString& UserName, const QString& Password, qint64 Budget_ID, plat::TDateTime WorkDate);
    void OpenCert(const QString& UserName, const QString& KeyPhrase, const QString& SignedPhrase,
                  const QString& CertSN, const QString& CertIssuerSN, const QString& Certificate,
                  qint64 Budget_ID, plat::TDateTime WorkDate);
    // The anonymous session of the user "nobody"; kept when it is open already.
    void OpenNoBody();
    void OpenForDesign();
    void InitForDesign();
    // Logs out when a session is open; a failure is logged, and raised only with RaiseErrors.
    void Close(bool RaiseErrors);

    // The lock of the standard handlers that talk to the user: AcquireInteractive takes it only
    // when nobody holds it.
    bool AcquireInteractive();
    void DisableInteractive();
    void EnableInteractive();

    // --- jobs and data (any thread) ---
    void ProcessJob(const QString& Task, QString& Result);
    qint32 StartJob(const QString& Task);
    bool CancelJob(qint32 JobID);
    // The driver's status, read from its text (the node "status") or array form. An answer that
    // cannot be read raises.
    void GetJobStatus(qint32 JobID, TNServerJobStatus& Status);
    void FetchJob(qint32 JobID, QString& Result);
    // A job over Request (sent from the calling thread), executed.
    void ExecJob(const qo::TXmlElement& Request, bool Wait, TNServerJobResultProc ResultProc,
                 INServerJobPtr& Job);

    void GetMetadata(const QString& ProviderName, TNServerMetadata& Metadata);
    // One packet of a provider's rows ("DATASETFETCH", "fetch"). A server error goes through the
    // handlers and, unhandled, raises ENError with the server's code; counts the escaped sections
    // do not fit raise the escaped array reader's errors.
    TNFetchPacket Fetch(const TNFetchRequest& Request);
    // The same for automation callers: the result is [0..fieldCount-1, 0..rowCount-1] of texts.
    // DataVersion goes in with the version held (0 for a first packet) and comes back with the
    // server's; HeaderValues and Deleted are one-dimensional arrays of texts.
    plat::Variant Fetch(const QString& ProviderName, const plat::Variant& ParamNames,
                        const plat::Variant& ParamValues, const plat::Variant& Fields,
                        const plat::Variant& IndexFieldNames, const plat::Variant& IndexFieldValues,
                        int MaxRows, const plat::Variant& HeadFields, plat::Variant& HeaderValues,
                        bool& Finished, plat::Currency& DataVersion, int& RecordCount,
                        plat::Variant& Deleted);

    // --- the session ---
    bool Active() const { return FActive; }
    qint64 SessionID() const { return FSessionID; }
    const QString& UserName() const { return FUserName; }
    qint64 Budget_ID() const { return FBudget_ID; }
    plat::TDateTime WorkDate() const { return FWorkDate; }
    bool Interactive() const { return FInteractive; }
    bool ClientCompression() const { return FClientCompression; }
    bool ServerCompression() const { return FServerCompression; }
    int InteractiveLockCount() const { return FInteractiveLockCount.load(); }

private:
    // Runs Work as the opening of a session: on any failure the session stays closed, the
    // driver's connection is released and the failure goes on unchanged.
    template <class F> void Opening(F&& Work);
    void CheckSessionsCount(const QString& UserName, const QString& CertSN, const QString& CertIssuerSN);
    void Login(const QString& UserName, const QString& Password, const QString& NewPassword, qint64 Budget_ID,
               plat::TDateTime WorkDate);
    void Logout();

    mutable std::mutex FIntfLock;
    INServerConnectionPtr FIntf;
    qint64 FSessionID = 0;
    bool FActive = false;
    QString FUserName;
    qint64 FBudget_ID = 0;
    plat::TDateTime FWorkDate = 0;
    bool FInteractive = false;
    // Handlers of waiting jobs on other threads take it too.
    std::atomic<int> FInteractiveLockCount{0};
    std::atomic<bool> FClientCompression{true};
    std::atomic<bool> FServerCompression{true};
};

// The process's session object: not interactive, both compressions on, no driver until a
// session is opened or Init is called.
extern TNServer NServer;

} // namespace nux

#pragma once

// The connection driver of every ServerMode other than "HTTP": the bridge objects of a bridge
// plugin (SERVINTFLib_TLB.h) speak to the application server; this driver finds and loads the
// plugin, builds the object locations, creates the objects in a fixed order for each login and
// carries tasks, results, job status and metadata across. Every failing bridge call raises
// plat::EOleSysError with the bridge's result code.
//
// The plugin, and the SSL certificate provider the setting SSLProvider names, are loaded only
// from the program's own folder (a plain file name) or from an absolute path given in the
// settings: never from the current folder or a relative path.

#include "server/NServerIntf.h"

#include "platform/IniFiles.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace nux {

inline constexpr QStringView SCorbaParamsNotFound =
    u"В ini-файле '%s' не найдены параметры соединения к серверу";
inline constexpr QStringView SLibraryNotFound = u"Необходимая библиотека \"%s\" не найдена!";
inline constexpr QStringView SNoTransactEngineEx = u"Ошибка получения интерфейса ITransactEngineEx";
inline constexpr QStringView SLibraryPathNotAllowed =
    u"Библиотека \"%s\" загружается только из папки программы или по абсолютному пути.";
inline constexpr QStringView SLibraryNotLoaded = u"Библиотека \"%s\" не загружена: %s";
inline constexpr QStringView SLibraryWrongAbi =
    u"Библиотека \"%s\" реализует версию %d интерфейса, а требуется версия %d.";
inline constexpr QStringView SBridgeCallFailed = u"Ошибка моста сервера приложений (код 0x%.8x).";

// The bridge plugin's file when the setting BridgeLibrary names none.
inline constexpr QStringView DefaultBridgeLibrary = u"libservintf.so";

class TBridgeLibrary;
class TBridgeObject;

class TCorbaIntf : public INServerConnection {
public:
    // Settings from AIniFile's section "CORBA" when given, else the client settings: the locations
    // SessionProvider, DataSetProvider and TransactEngine, the servers Server (host:port;...),
    // UseSSL, SSLProvider and BridgeLibrary.
    explicit TCorbaIntf(const plat::TCustomIniFile* AIniFile = nullptr);
    TCorbaIntf(const QString& SessionProviderLocation, const QString& DataSetProviderLocation,
               const QString& TransactEngineLocation);
    ~TCorbaIntf() override;

    // "corbaloc:iiop:1.2@" + server + "/" + ObjectName for each server, joined by ";".
    static QString GetLocation(const QStringList& Servers, const QString& ObjectName);
    // Fills each empty location from the servers; raises SCorbaParamsNotFound naming IniName when
    // one stays empty.
    void SetProviderLocations(const QString& Servers, const QString& IniName);
    // The plugin loaded (once per process and file); raises SLibraryNotFound when it is missing.
    void RegisterTypeLib();
    // Where a plugin named Name is loaded from: the program's folder for a plain file name, the
    // path itself when absolute; anything else raises SLibraryPathNotAllowed.
    static QString PluginPath(const QString& Name);
    static QString ProgramFolder();

    const QString& SessionProviderLocation() const { return FSessionProviderLocation; }
    const QString& DataSetProviderLocation() const { return FDataSetProviderLocation; }
    const QString& TransactEngineLocation() const { return FTransactEngineLocation; }
    bool UseSSL() const { return FUseSSL; }
    void SetBridgeLibrary(const QString& Name) { FBridgeLibraryName = Name; }

    QString GetConnectionMode() override;
    void InitConnection(const QString& Login, bool CertLogin) override;
    void DoneConnection() override;
    void AfterLogin(qint64 SessionID) override;
    void BeforeLogout() override;
    void ProcessJob(const QString& Task, bool Compress, QString& Result) override;
    qint32 StartJob(const QString& Task) override;
    bool CancelJob(qint32 JobID) override;
    plat::Variant GetJobStatus(qint32 JobID) override;
    void FetchJob(qint32 JobID, QString& Result) override;
    void GetMetadata(const QString& ProviderName, plat::Variant& Metadata) override;

private:
    using TObjectPtr = std::shared_ptr<TBridgeObject>;

    void InitializeSSLObject(const TObjectPtr& Orb, const QString& Login);
    void SetSessionID(qint32 ID);
    TObjectPtr createService(int ClassId, const QString& Location, bool Switch7);
    TObjectPtr engine() const;
    TObjectPtr engineEx() const;
    // The bytes of a job's answer through the extended job interface, unpacked, as text.
    QString jobAnswer(const std::function<int(TBridgeObject& Ex, int& Length, unsigned char*& Bytes)>& Call);

    QString FSessionProviderLocation;
    QString FDataSetProviderLocation;
    QString FTransactEngineLocation;
    QString FSSLCertificateProviderName;
    bool FUseSSL = false;
    QString FBridgeLibraryName = DefaultBridgeLibrary.toString();
    std::shared_ptr<TBridgeLibrary> FLibrary;

    // Job polling threads read these while the user interface thread sets them up and releases
    // them; a call in flight keeps its object alive.
    mutable std::mutex FLock;
    TObjectPtr FOrb;
    TObjectPtr FSessionProvider;
    TObjectPtr FDataSetProvider;
    TObjectPtr FTransactEngine;
};

} // namespace nux

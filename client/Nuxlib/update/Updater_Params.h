#pragma once

// The client's update settings in the registry section "Updater", the built-in list of the
// resources an update may replace, and the merge of the connection settings the server sends
// into the client settings file.

#include "update/RegParams.h"

#include "platform/IniFiles.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace nux {

class TUpdaterParams : public TParams {
public:
    // The parameters exist once Load (or Reset) has run.
    TUpdaterParams();

    // Creates UpdaterParams and loads it.
    static void Init();

    void SetDefault() override;

    // The kind of update as stored ("UpdateKind"); 3 leaves the choice to the server.
    int StoredUpdateKind() const;
    void SetStoredUpdateKind(int AValue);
    int ServerUpdateKind() const;
    void SetServerUpdateKind(int AValue);
    int CheckUpdate() const;
    void SetCheckUpdate(int AValue);
    QString Path() const;
    void SetPath(const QString& AValue);
    QString ExPathes() const;
    void SetExPathes(const QString& AValue);
    // The kind in force: the server's when it is known and the stored kind is 3.
    int UpdateKind() const;

    const QString& ResData() const { return FResData; }
    void SetResData(const QString& AValue) { FResData = AValue; }
    // Settings-file text: "[Section]" lines and their "name=value" lines.
    const QString& ConnectionIni() const { return FConnectionIni; }
    void SetConnectionIni(const QString& AValue) { FConnectionIni = AValue; }
    bool isTakedServer() const { return FTakedServer; }
    void SetisTakedServer(bool AValue) { FTakedServer = AValue; }

    // The resource list parsed; AData is its root element.
    void GetResData(qo::TXmlElement& AData) const;
    // The NAME of each resource of the list's wrapper whose REQUIRED is "1", in document
    // order; empty without a wrapper. Only required resources are ever listed, whatever
    // ARequiredOnly says.
    static QStringList GetResNames(const qo::TXmlElement& AData, bool ARequiredOnly);

    // The client settings file (IniFileName) in memory, with ConnectionIni's values written
    // over it. Only the connection keys of the sections SERVER, COMMON, HTTP and CORBA are
    // taken; any other key, and any key that names code for the client to load, is left out
    // and noted in the boot log. The caller saves the result.
    std::unique_ptr<plat::TMemIniFile> CreateConnectionIniFile() const;

private:
    static QString BuildResData();

    QString FResData;
    QString FConnectionIni;
    bool FTakedServer = false;
};

// Null until TUpdaterParams::Init.
extern std::unique_ptr<TUpdaterParams> UpdaterParams;

} // namespace nux

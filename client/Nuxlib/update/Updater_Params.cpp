/*
 * Puts the update settings on top of the registry parameters of TParams, builds the default
 * resource list as XML text and filters the server's connection settings into an in-memory copy of
 * the client settings file. Init creates the shared instance and loads it; the accessors of stored
 * settings find their parameters only after that, and their setters write changes to the registry
 * at once. The resource list, the connection text and the flag for a known server live in memory
 * only.
 */
#include "update/Updater_Params.h"

#include "core/NSettings.h"

#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Xmlutils.h"

#include <initializer_list>
#include <utility>

namespace nux {

std::unique_ptr<TUpdaterParams> UpdaterParams;

namespace {

const QString UpdaterSection = QStringLiteral("Updater");
// These are also the value names in the registry, so a changed spelling would leave settings
// already stored there unread.
const QString UpdateKindName = QStringLiteral("UpdateKind");
const QString ServerUpdateKindName = QStringLiteral("ServerUpdateKind");
const QString CheckUpdateName = QStringLiteral("CheckUpdate");
const QString PathName = QStringLiteral("Path");
const QString ExPathesName = QStringLiteral("ExPathes");

// The update kind that leaves the choice to the server.
constexpr int ServerChosenKind = 3;

// The file extension of the client's loadable runtime modules.
const QString ModuleExtension = QStringLiteral("so");

// The connection keys of the client settings file that the server may set, by section.
// SERVER and COMMON may also hold the driver keys. Keys that name code for the client to load
// (the SSL certificate class, the bridge library) are not among them.
const QStringList ServerKeys = {"ServerMode", "Interactive", "ClientCompression", "ServerCompression"};
const QStringList HttpKeys = {"HttpLib",     "URL",          "ProxyEnable",
                              "ProxyServer", "ProxyPort",    "ProxyAuthentication",
                              "ProxyUser",   "ProxyPassword"};
const QStringList CorbaKeys = {"SessionProvider", "DataSetProvider", "TransactEngine", "Server", "UseSSL"};

// An allow-list: a key missing from its section's row is refused, so a new connection setting must
// be added here before the server can set it.
const std::pair<QString, QStringList> ConnectionSections[] = {
    {"SERVER", ServerKeys + HttpKeys + CorbaKeys},
    {"COMMON", ServerKeys + HttpKeys + CorbaKeys},
    {"HTTP", HttpKeys},
    {"CORBA", CorbaKeys},
};

// Section and key are compared regardless of letter case, and an unknown section refuses every
// key. ProxyPort passes under HTTP, SERVER and COMMON, but not under CORBA.
bool IsConnectionKey(const QString& section, const QString& name) {
    for (const auto& [known, keys] : ConnectionSections)
        if (plat::SameText(section, known))
            return keys.contains(name, Qt::CaseInsensitive);
    return false;
}

// A host's MainController with markup characters in it still gives a well-formed list.
QString Item(const QString& path) {
    return QStringLiteral("<ITEM PATH=\"%1\"/>").arg(path.toHtmlEscaped());
}

} // namespace

// The resource list takes MainController as it stands at this moment; a later change of it does
// not reach the list. The base class starts in the section "Params", so the section is switched
// here, before anything is read or written.
TUpdaterParams::TUpdaterParams() : FResData(BuildResData()) {
    SetCurrentSection(UpdaterSection);
}

// A second call replaces the instance, and its listeners and in-memory texts go with it.
void TUpdaterParams::Init() {
    UpdaterParams = std::make_unique<TUpdaterParams>();
    UpdaterParams->Load();
}

// The kind of each default also fixes how the parameter is stored: the first three are integers,
// CheckUpdate included, and the last two are strings.
void TUpdaterParams::SetDefault() {
    SetParam(UpdateKindName, ServerChosenKind);
    SetParam(ServerUpdateKindName, 1);
    SetParam(CheckUpdateName, 1);
    SetParam(PathName, QString());
    SetParam(ExPathesName, QString());
}

int TUpdaterParams::StoredUpdateKind() const {
    return GetParam(UpdateKindName).AsInt32();
}

void TUpdaterParams::SetStoredUpdateKind(int AValue) {
    SetParam(UpdateKindName, AValue);
}

int TUpdaterParams::ServerUpdateKind() const {
    return GetParam(ServerUpdateKindName).AsInt32();
}

void TUpdaterParams::SetServerUpdateKind(int AValue) {
    SetParam(ServerUpdateKindName, AValue);
}

int TUpdaterParams::CheckUpdate() const {
    return GetParam(CheckUpdateName).AsInt32();
}

void TUpdaterParams::SetCheckUpdate(int AValue) {
    SetParam(CheckUpdateName, AValue);
}

QString TUpdaterParams::Path() const {
    return GetParam(PathName).AsString();
}

void TUpdaterParams::SetPath(const QString& AValue) {
    SetParam(PathName, AValue);
}

QString TUpdaterParams::ExPathes() const {
    return GetParam(ExPathesName).AsString();
}

void TUpdaterParams::SetExPathes(const QString& AValue) {
    SetParam(ExPathesName, AValue);
}

// With 3 stored and a server kind of 1, the result is 1 once the server's kind is known and 3
// before that. Any other stored kind, such as 2, wins in both cases.
int TUpdaterParams::UpdateKind() const {
    const int stored = StoredUpdateKind();
    return FTakedServer && stored == ServerChosenKind ? ServerUpdateKind() : stored;
}

// Each piece is preceded by its number of blanks and all are joined without line breaks, so the
// list is one long line. The outer RESOURCE has no NAME: it is the wrapper whose children
// GetResNames goes through.
QString TUpdaterParams::BuildResData() {
    const std::pair<int, QString> pieces[] = {
        {0, QStringLiteral("<RESOURCELIST CAPTION=\"Список ресурсов\">")},
        {2, QStringLiteral("<RESOURCE>")},
        {4, QStringLiteral("<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">")},
        {6, QStringLiteral("<ITEM>")},
        {8, Item(QStringLiteral("*.INI"))},
        {6, QStringLiteral("</ITEM>")},
        {4, QStringLiteral("</RESOURCE>")},
        {4, QStringLiteral(
                "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\">")},
        {6, QStringLiteral("<ITEM>")},
        {8, Item(QStringLiteral("UPDATER.EXE"))},
        {6, QStringLiteral("</ITEM>")},
        {4, QStringLiteral("</RESOURCE>")},
        {4, QStringLiteral("<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">")},
        {6, QStringLiteral("<ITEM>")},
        {8, Item(plat::AnsiUpperCase(MainController))},
        {8, Item(QStringLiteral("*.OCX"))},
        {8, Item(QStringLiteral("KILLCACHE.BAT"))},
        {8, Item(QStringLiteral("*.") + plat::AnsiUpperCase(ModuleExtension))},
        {6, QStringLiteral("</ITEM>")},
        {4, QStringLiteral("</RESOURCE>")},
        {2, QStringLiteral("</RESOURCE> ")},
        {0, QStringLiteral("</RESOURCELIST>")},
    };
    QString text;
    for (const auto& [blanks, piece] : pieces)
        text += QString(blanks, u' ') + piece;
    return text;
}

// The text is parsed anew on each call, so a list put in by SetResData counts from the next call
// on.
void TUpdaterParams::GetResData(qo::TXmlElement& AData) const {
    AData = qo::LoadFromXML(FResData).DocumentElement();
}

// Looks only inside the first RESOURCE child of the root. The built-in list gives UPDATER and
// CLIENT; INI is left out because its REQUIRED is "0".
QStringList TUpdaterParams::GetResNames(const qo::TXmlElement& AData, bool /*ARequiredOnly*/) {
    QStringList names;
    const qo::TXmlElement wrapper = AData.FirstChildElement(QStringLiteral("RESOURCE"));
    for (qo::TXmlElement resource = wrapper.FirstChildElement(); resource;
         resource = resource.NextSiblingElement())
        if (resource.GetAttribute(QStringLiteral("REQUIRED")) == u"1")
            names << resource.GetAttribute(QStringLiteral("NAME"));
    return names;
}

std::unique_ptr<plat::TMemIniFile> TUpdaterParams::CreateConnectionIniFile() const {
    // Starts from the file's present content, so keys the server does not send keep their values.
    auto settings = std::make_unique<plat::TMemIniFile>(IniFileName);
    // Serves only to parse the server's text into sections and keys, and is dropped on return.
    plat::TMemIniFile connection{QString()};
    plat::TStringList lines;
    lines.SetText(FConnectionIni);
    connection.SetStrings(lines);
    for (const QString& section : connection.ReadSections())
        for (const QString& name : connection.ReadSection(section)) {
            // Keys are checked one by one, so a refused key does not hold back the others in its
            // section. The log gets the section and the name, but not the value.
            if (IsConnectionKey(section, name))
                settings->WriteString(section, name, connection.ReadString(section, name, QString()));
            else
                LogRecord(QStringLiteral("WARNING: The server's connection setting [%1] %2 was not applied.")
                              .arg(section, name));
        }
    return settings;
}

} // namespace nux

/*
 * Connects the client to its CORBA server through a bridge plugin that is loaded at run time and
 * called through a table of C functions. The constructor works out where the three services are;
 * InitConnection() loads the bridge, starts the ORB and creates the services, AfterLogin() gives
 * them the session id, the job and metadata calls use them, and DoneConnection() lets them go.
 * Bridge objects are held by shared pointers that are copied under a lock, so a running call keeps
 * its object alive. Negative result codes become exceptions, and memory the bridge hands out is
 * returned to it.
 */
#include "server/NServerConnCorba.h"

#include "server/ClientIniParams.h"
#include "server/CompressionUtils.h"
#include "server/NServerMain.h"
#include "server/SERVINTFLib_TLB.h"
#include "server/SSLCertificateIntf.h"

#include "core/NSettings.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>

namespace nux {

namespace {

constexpr QStringView CorbaSection = u"CORBA";
// These names serve twice: as the setting that gives a service's location and as the object name
// at the end of a generated location.
const QString SessionProviderName = QStringLiteral("SessionProvider");
const QString DataSetProviderName = QStringLiteral("DataSetProvider");
const QString TransactEngineName = QStringLiteral("TransactEngine");

// A loaded plugin file. Plugins stay loaded for the life of the process: objects they made may
// be released late, from any thread.
void* openPlugin(const QString& Name) {
    static std::mutex lock;
    static std::map<QString, void*> loaded;
    const QString path = TCorbaIntf::PluginPath(Name);
    // The lock is held across dlopen(), so two threads asking for the same file load it once and
    // share the handle.
    std::lock_guard guard(lock);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    if (!QFileInfo(path).isFile())
        throw plat::Exception(SLibraryNotFound, {Name});
    // RTLD_NOW makes missing symbols fail here and not in the middle of a later call; RTLD_LOCAL
    // keeps the plugin's symbols from being used by libraries loaded afterwards.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw plat::Exception(SLibraryNotLoaded, {Name, QString::fromLocal8Bit(::dlerror())});
    // Only successes are remembered, so a plugin that failed to load is tried again on the next
    // call.
    loaded.emplace(path, handle);
    return handle;
}

// The plugin's table of the version this driver speaks.
template <class Table, class EntryProc>
const Table* pluginTable(const QString& Name, const char* Entry, uint32_t Version) {
    void* handle = openPlugin(Name);
    const auto entry = reinterpret_cast<EntryProc>(::dlsym(handle, Entry));
    if (!entry)
        throw plat::Exception(SLibraryNotLoaded,
                              {Name, QStringLiteral("no entry point ") + QString::fromLatin1(Entry)});
    const Table* table = entry(Version);
    // A table longer than this driver's structure is accepted, a shorter one is not: its last
    // entries would be read from beyond its end. A missing table is reported as version 0.
    if (!table || table->abi_version != Version || table->size < sizeof(Table))
        throw plat::Exception(SLibraryWrongAbi, {Name, table ? int(table->abi_version) : 0, int(Version)});
    return table;
}

// Zero and positive codes are success, negative ones failure. The exception carries the code and
// the plugin's own text, or a general message with the code if the plugin has none.
template <class Table> void check(const Table& Api, qor_result Code) {
    if (Code >= 0)
        return;
    const char* text = Api.last_error ? Api.last_error() : nullptr;
    const QString message =
        text && *text ? QString::fromUtf8(text) : plat::Format(SBridgeCallFailed, {quint32(Code)});
    throw plat::EOleSysError(message, Code);
}

// Makes a deep copy, so the caller can free the bridge's value right afterwards. A missing value
// and a kind not listed here both become Null.
plat::Variant toVariant(const qor_value* Value) {
    if (!Value)
        return plat::Variant::Null();
    switch (Value->kind) {
    case QOR_VALUE_BOOL:
        return plat::Variant(Value->integer != 0);
    case QOR_VALUE_INT:
        // Numbers that fit into 32 bits become int, larger ones long long: 7 is an int, 5000000000
        // is not.
        if (Value->integer >= INT32_MIN && Value->integer <= INT32_MAX)
            return plat::Variant(int(Value->integer));
        return plat::Variant((long long)Value->integer);
    case QOR_VALUE_STRING:
        return plat::Variant(QString::fromUtf8(Value->text, Value->count));
    case QOR_VALUE_ARRAY: {
        std::vector<plat::Variant> items;
        // A negative count reserves nothing, and the loop below then does not run either, so the
        // result is an empty array.
        items.reserve(std::size_t(std::max(Value->count, 0)));
        for (int i = 0; i < Value->count; ++i)
            items.push_back(toVariant(&Value->items[i]));
        return plat::VarArrayOf(items);
    }
    default:
        return plat::Variant::Null();
    }
}

// With an ini file the value comes from its CORBA section and is empty if missing; without one the
// client's own ini parameters are asked.
QString corbaSetting(const plat::TCustomIniFile* AIniFile, const QString& Name) {
    return AIniFile ? AIniFile->ReadString(CorbaSection.toString(), Name, QString())
                    : GetClientIniParam(Name);
}

} // namespace

// One object of the bridge, released when its last holder lets go. An interface asked for on an
// object (the extended job interface) keeps that object alive.
class TBridgeObject {
public:
    // Takes over the caller's reference to Object, which must not be released elsewhere. Owner is
    // given only for an interface that was obtained from another object.
    TBridgeObject(const qor_bridge& Api, qor_object* Object, std::shared_ptr<TBridgeObject> Owner = nullptr)
        : Api(Api), Object(Object), FOwner(std::move(Owner)) {}
    // This runs before the members are destroyed, so the interface is released first and its owner
    // afterwards.
    ~TBridgeObject() { Api.release(Object); }
    TBridgeObject(const TBridgeObject&) = delete;
    TBridgeObject& operator=(const TBridgeObject&) = delete;

    // Passes Object as the first argument and throws on a negative code, so callers need not look
    // at results.
    template <class F, class... Args> void Call(F Method, Args... args) {
        check(Api, Method(Object, args...));
    }

    // A plain reference is enough, even for an object that outlives its TBridgeLibrary: the table
    // belongs to a plugin that is never unloaded.
    const qor_bridge& Api;
    qor_object* const Object;

private:
    const std::shared_ptr<TBridgeObject> FOwner;
};

// The loaded bridge. Constructing it loads the plugin and checks its version, so an existing
// object means that the table can be used.
class TBridgeLibrary {
public:
    explicit TBridgeLibrary(const QString& Name)
        : Api(*pluginTable<qor_bridge, qor_bridge_entry_proc>(Name, QOR_BRIDGE_ENTRY,
                                                              QOR_BRIDGE_ABI_VERSION)) {}

    std::shared_ptr<TBridgeObject> Create(int ClassId) const {
        qor_object* object = nullptr;
        check(Api, Api.create_object(ClassId, &object));
        return std::make_shared<TBridgeObject>(Api, object);
    }

    const qor_bridge& Api;
};

// --- construction ------------------------------------------------------------------------

TCorbaIntf::TCorbaIntf(const plat::TCustomIniFile* AIniFile) {
    // Locations set one by one are read first; SetProviderLocations() then fills only the gaps
    // from "Server" and throws if one is still empty.
    FSessionProviderLocation = corbaSetting(AIniFile, SessionProviderName);
    FDataSetProviderLocation = corbaSetting(AIniFile, DataSetProviderName);
    FTransactEngineLocation = corbaSetting(AIniFile, TransactEngineName);
    SetProviderLocations(corbaSetting(AIniFile, QStringLiteral("Server")),
                         AIniFile ? AIniFile->FileName() : IniFileName);
    // Only the word "true", in any letter case, switches SSL on; "1" or "yes" leave it off.
    FUseSSL = plat::UpperCase(corbaSetting(AIniFile, QStringLiteral("UseSSL"))) == u"TRUE";
    FSSLCertificateProviderName = corbaSetting(AIniFile, QStringLiteral("SSLProvider"));
    const QString library = corbaSetting(AIniFile, QStringLiteral("BridgeLibrary"));
    // Without the setting the name FBridgeLibraryName already has stays in force.
    if (!library.isEmpty())
        FBridgeLibraryName = library;
}

TCorbaIntf::TCorbaIntf(const QString& SessionProviderLocation, const QString& DataSetProviderLocation,
                       const QString& TransactEngineLocation)
    : FSessionProviderLocation(SessionProviderLocation), FDataSetProviderLocation(DataSetProviderLocation),
      FTransactEngineLocation(TransactEngineLocation) {}

TCorbaIntf::~TCorbaIntf() {
    DoneConnection();
}

// Servers "h1:900" and "h2:900" with the name "DataSetProvider" give
// "corbaloc:iiop:1.2@h1:900/DataSetProvider;corbaloc:iiop:1.2@h2:900/DataSetProvider", one
// location per server in the order given.
QString TCorbaIntf::GetLocation(const QStringList& Servers, const QString& ObjectName) {
    QStringList locations;
    for (const QString& server : Servers)
        locations << QStringLiteral("corbaloc:iiop:1.2@") + server + u'/' + ObjectName;
    return locations.join(u';');
}

void TCorbaIntf::SetProviderLocations(const QString& Servers, const QString& IniName) {
    if (!Servers.isEmpty()) {
        const QStringList list = Servers.split(u';');
        for (auto [location, name] : {std::pair{&FSessionProviderLocation, &SessionProviderName},
                                      std::pair{&FDataSetProviderLocation, &DataSetProviderName},
                                      std::pair{&FTransactEngineLocation, &TransactEngineName}})
            if (location->isEmpty())
                *location = GetLocation(list, *name);
    }
    // All three are needed. The message names the ini file in which they were expected.
    if (FSessionProviderLocation.isEmpty() || FDataSetProviderLocation.isEmpty() ||
        FTransactEngineLocation.isEmpty())
        throw plat::Exception(SCorbaParamsNotFound, {IniName});
}

// Qt knows the program's folder only once an application object exists. Before that, the link the
// Linux kernel keeps to the running executable is followed.
QString TCorbaIntf::ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// A bare file name is looked for beside the program and an absolute path is taken as it is. A
// relative path with a slash, such as "lib/x.so", is refused, so the current directory never
// decides which file is loaded.
QString TCorbaIntf::PluginPath(const QString& Name) {
    if (Name.isEmpty())
        throw plat::Exception(SLibraryNotFound, {Name});
    if (!Name.contains(u'/'))
        return ProgramFolder() + u'/' + Name;
    if (QDir::isAbsolutePath(Name))
        return Name;
    throw plat::Exception(SLibraryPathNotAllowed, {Name});
}

void TCorbaIntf::RegisterTypeLib() {
    // Later calls keep the library that is already loaded, so reconnecting does not fetch the
    // table again.
    if (!FLibrary)
        FLibrary = std::make_shared<TBridgeLibrary>(FBridgeLibraryName);
}

// --- the connection ----------------------------------------------------------------------

QString TCorbaIntf::GetConnectionMode() {
    return QStringLiteral("CORBA");
}

// Returns the service only when it is fully set up. If a call throws, the local pointer releases
// the half-prepared object. FLibrary must be set, which InitConnection() sees to.
TCorbaIntf::TObjectPtr TCorbaIntf::createService(int ClassId, const QString& Location, bool Switch7) {
    TObjectPtr service = FLibrary->Create(ClassId);
    service->Call(service->Api.service_set_location, Location.toUtf8().constData());
    service->Call(service->Api.service_set_switch5, 1);
    if (Switch7)
        service->Call(service->Api.service_set_switch7, 0);
    return service;
}

// The order matters: the library has to be loaded before anything can be created, and the ORB is
// initialised and given its SSL data before the services are made.
void TCorbaIntf::InitConnection(const QString& Login, bool CertLogin) {
    RegisterTypeLib();
    const TObjectPtr orb = FLibrary->Create(QOR_CLASS_ORB_PROVIDER);
    {
        // The lock covers only the assignment; the bridge calls run outside it, so a slow one does
        // not block other threads.
        std::lock_guard guard(FLock);
        FOrb = orb;
    }
    orb->Call(orb->Api.orb_init, 1);
    // A certificate login skips this step even when SSL is switched on in the settings.
    if (!CertLogin && FUseSSL)
        InitializeSSLObject(orb, Login);
    // Each object is kept as soon as it exists, so that a failure further on releases it.
    const auto keep = [this](TObjectPtr& Field, TObjectPtr Object) {
        std::lock_guard guard(FLock);
        Field = std::move(Object);
    };
    keep(FDataSetProvider, createService(QOR_CLASS_DATASET_PROVIDER, FDataSetProviderLocation, true));
    keep(FTransactEngine, createService(QOR_CLASS_TRANSACT_ENGINE, FTransactEngineLocation, true));
    keep(FSessionProvider, createService(QOR_CLASS_SESSION_PROVIDER, FSessionProviderLocation, false));
}

// Fetches four texts from the SSL plugin and hands them to the ORB's SSL service. All of them are
// read before the service is touched, so a failing plugin leaves SSL not enabled.
void TCorbaIntf::InitializeSSLObject(const TObjectPtr& Orb, const QString& Login) {
    const qor_ssl_provider& ssl = *pluginTable<qor_ssl_provider, qor_ssl_provider_entry_proc>(
        FSSLCertificateProviderName, QOR_SSL_PROVIDER_ENTRY, QOR_SSL_PROVIDER_ABI_VERSION);
    qor_object* made = nullptr;
    check(ssl, ssl.create(&made));
    // Releases the provider on every way out, including exceptions from the calls below.
    const std::unique_ptr<qor_object, void (*)(qor_object*)> provider(made, ssl.release);
    const QByteArray login = Login.toUtf8();
    QByteArray texts[4];
    for (int method = 0; method < 4; ++method) {
        char* text = nullptr;
        // Texts 0 to 2 are asked for with the login, text 3 without one.
        check(ssl, ssl.get_text(provider.get(), method, method < 3 ? login.constData() : nullptr, &text));
        texts[method] = QByteArray(text ? text : "");
        // The text was allocated by the plugin and must be freed by it, which is why it is copied
        // first.
        ssl.free_memory(text);
    }
    qor_object* service = nullptr;
    Orb->Call(Orb->Api.orb_ssl_service, &service);
    // Takes over the object received from the ORB and releases it at the end of this method.
    TBridgeObject sslService(Orb->Api, service);
    sslService.Call(sslService.Api.ssl_enable, 1);
    // The setters are numbered from 2: text 0 goes to number 2 and text 3 to number 5.
    for (int method = 2; method <= 5; ++method)
        sslService.Call(sslService.Api.ssl_set_text, method, texts[method - 2].constData());
}

// Takes no lock itself; AfterLogin() calls it with FLock held. Services that do not exist are
// skipped.
void TCorbaIntf::SetSessionID(qint32 ID) {
    for (const TObjectPtr& service : {FSessionProvider, FTransactEngine, FDataSetProvider})
        if (service)
            service->Call(service->Api.service_set_session_id, ID);
}

// The pointers are moved out under the lock and the slow work follows outside it. New calls find
// no service from then on, while a call already running keeps its object through its own pointer.
// A second call finds empty pointers and does nothing.
void TCorbaIntf::DoneConnection() {
    TObjectPtr orb, session, dataSet, engine;
    {
        std::lock_guard guard(FLock);
        orb = std::move(FOrb);
        session = std::move(FSessionProvider);
        dataSet = std::move(FDataSetProvider);
        engine = std::move(FTransactEngine);
    }
    for (const TObjectPtr& service : {session, engine, dataSet}) {
        if (!service)
            continue;
        try {
            // Session id 0 takes the place of the old session's id before the objects are let go.
            service->Call(service->Api.service_set_session_id, 0);
        } catch (const std::exception&) {
            // Releasing goes on whatever the bridge says about the old session.
        }
    }
    // The services go first and the ORB they were created after goes last.
    dataSet.reset();
    engine.reset();
    session.reset();
    orb.reset();
}

void TCorbaIntf::AfterLogin(qint64 SessionID) {
    std::lock_guard guard(FLock);
    // The services take a 32-bit id, so only the low half is kept: 0x100000005 becomes 5, and
    // 0xFFFFFFFF becomes -1.
    SetSessionID(qint32(quint32(quint64(SessionID) & 0xffffffffu)));
}

void TCorbaIntf::BeforeLogout() {
    // Without a connection there is nothing to tell the server, so this returns quietly where the
    // job calls throw.
    if (const TObjectPtr service = engine())
        service->Call(service->Api.service_set_switch7, 0);
}

// Returns a copy made under the lock, so the engine stays alive for the caller even if
// DoneConnection() runs meanwhile. The copy may be empty.
TCorbaIntf::TObjectPtr TCorbaIntf::engine() const {
    std::lock_guard guard(FLock);
    return FTransactEngine;
}

namespace {

// A driver call before InitConnection or after DoneConnection.
template <class T> const T& connected(const T& Object) {
    // Hands back a reference to its argument. Callers that pass a temporary must copy the result
    // in the same statement, as they do here.
    if (!Object)
        throw plat::Exception(SServerNotActive.toString());
    return Object;
}

} // namespace

// Asks the engine for its extended interface on each call. The result holds the engine as its
// owner, so the engine cannot be released before it.
TCorbaIntf::TObjectPtr TCorbaIntf::engineEx() const {
    const TObjectPtr engine = connected(this->engine());
    qor_object* ex = nullptr;
    if (engine->Api.engine_query_ex(engine->Object, &ex) < 0 || !ex)
        throw plat::Exception(SNoTransactEngineEx.toString());
    return std::make_shared<TBridgeObject>(engine->Api, ex, engine);
}

// Runs a call that answers with a byte buffer and returns the text in it. The buffer is copied and
// given back to the bridge before the result code is checked, so it is not leaked when the call
// failed.
QString TCorbaIntf::jobAnswer(const std::function<int(TBridgeObject&, int&, unsigned char*&)>& Call) {
    const TObjectPtr ex = engineEx();
    int length = 0;
    unsigned char* bytes = nullptr;
    const qor_result code = Call(*ex, length, bytes);
    TBytes answer;
    try {
        // A missing buffer or a length of zero leaves the answer empty.
        if (code >= 0 && bytes && length > 0)
            answer = TBytes(reinterpret_cast<const char*>(bytes), length);
    } catch (...) {
        ex->Api.free_memory(bytes);
        throw;
    }
    ex->Api.free_memory(bytes);
    check(ex->Api, code);
    // Every answer passes through here, also that of a task sent uncompressed, since this method
    // does not know how the task was sent.
    UnzipBytes(answer);
    return QString::fromUtf8(answer);
}

// The length passed on is that of the bytes after compression. The lambda may refer to the local
// buffer because jobAnswer() calls it before returning. Result changes only on success.
void TCorbaIntf::ProcessJob(const QString& Task, bool Compress, QString& Result) {
    TBytes bytes = Task.toUtf8();
    if (Compress)
        ZipBytes(bytes);
    Result = jobAnswer([&bytes](TBridgeObject& Ex, int& Length, unsigned char*& Answer) {
        return Ex.Api.engine_ex_process_job(Ex.Object, int32_t(bytes.size()),
                                            reinterpret_cast<const uint8_t*>(bytes.constData()), &Length,
                                            &Answer);
    });
}

void TCorbaIntf::FetchJob(qint32 JobID, QString& Result) {
    Result = jobAnswer([JobID](TBridgeObject& Ex, int& Length, unsigned char*& Answer) {
        return Ex.Api.engine_ex_fetch_job(Ex.Object, JobID, &Length, &Answer);
    });
}

// Uses the plain engine interface, unlike ProcessJob(), and sends the task as zero-terminated
// UTF-8 text without compression.
qint32 TCorbaIntf::StartJob(const QString& Task) {
    const TObjectPtr service = connected(engine());
    int32_t id = 0;
    service->Call(service->Api.engine_start_job, Task.toUtf8().constData(), &id);
    return id;
}

bool TCorbaIntf::CancelJob(qint32 JobID) {
    const TObjectPtr service = connected(engine());
    int16_t cancelled = 0;
    service->Call(service->Api.engine_cancel_job, JobID, &cancelled);
    // The bridge answers with a 16-bit flag, of which any value but zero means yes.
    return cancelled != 0;
}

namespace {

// The value a bridge call hands out, converted and freed.
template <class F> plat::Variant valueOf(TBridgeObject& Service, F&& Call) {
    qor_value* value = nullptr;
    const qor_result code = Call(&value);
    plat::Variant result;
    try {
        // The empty value chosen for a failed call never reaches the caller, because check()
        // throws below, after the bridge's value has been freed.
        result = code >= 0 ? toVariant(value) : plat::Variant();
    } catch (...) {
        Service.Api.free_value(value);
        throw;
    }
    if (value)
        Service.Api.free_value(value);
    check(Service.Api, code);
    return result;
}

} // namespace

plat::Variant TCorbaIntf::GetJobStatus(qint32 JobID) {
    const TObjectPtr service = connected(engine());
    return valueOf(*service, [&](qor_value** value) {
        return service->Api.engine_job_status(service->Object, JobID, value);
    });
}

void TCorbaIntf::GetMetadata(const QString& ProviderName, plat::Variant& Metadata) {
    TObjectPtr service;
    {
        std::lock_guard guard(FLock);
        // Copied under the lock, as engine() does for the transaction engine, so the provider
        // outlives a disconnect during the call.
        service = FDataSetProvider;
    }
    connected(service);
    // Kept in a variable because the lambda uses the pointer to its bytes only later, inside
    // valueOf().
    const QByteArray name = ProviderName.toUtf8();
    Metadata = valueOf(*service, [&](qor_value** value) {
        return service->Api.dataset_get_metadata(service->Object, name.constData(), value);
    });
}

} // namespace nux

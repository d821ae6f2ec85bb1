// A bridge plugin for tests and for trying the CORBA driver against the loopback server double.
// Its objects speak to the application server through the server's HTTP protocol at the host and
// port of their object location ("corbaloc:iiop:1.2@host:port/Name"), so jobs, sessions and
// providers are served by the same scripted engine as the HTTP driver's. Every call is written
// to a log, in order, that tests read through fakebridge_log. It is also an SSL certificate
// provider whose four texts name the login.

#include "server/SERVINTFLib_TLB.h"
#include "server/SSLCertificateIntf.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Behind two tables of C function pointers, objects tagged with a kind either just log a call or
// turn it into one HTTP request and convert the reply. A service posts to the location and session
// stored on it, so both must be set before a call that reaches the server; an extended engine
// borrows them from the engine it was queried from, which must therefore outlive it. Replies come
// back as value trees or malloc'ed bytes, which the caller returns through the table's matching
// free function. The log and the test knobs are shared under one mutex, while the last error text
// is kept per thread.
enum class Kind { Orb, Ssl, Session, DataSet, Engine, EngineEx, SslProvider };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Orb:
        return "ORBProvider";
    case Kind::Ssl:
        return "SSLService";
    case Kind::Session:
        return "SessionProvider";
    case Kind::DataSet:
        return "DataSetProvider";
    case Kind::Engine:
        return "TransactEngine";
    case Kind::EngineEx:
        return "TransactEngineEx";
    case Kind::SslProvider:
        return "SSLCertificateProvider";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new kind lacks a name.
    return "?";
}

// The lock guards every other field. logText backs the pointer that fakebridge_log returns, so it
// lives here and not in that function.
struct State {
    std::mutex lock;
    std::vector<std::string> log;
    std::string logText;
    // Any non-zero value makes queryEx refuse with QOR_E_NOINTERFACE.
    int noEngineEx = 0;
    // Copied into the bridge table by qor_bridge_entry, so a change shows only after the next call
    // of that function.
    int abiVersion = int(QOR_BRIDGE_ABI_VERSION);
};

// Never destroyed: a driver may release its objects while the process exits.
State& state() {
    static State* value = new State;
    return *value;
}

// A plain buffer: a thread-local with a destructor in a loaded library outlives its code at exit.
thread_local char lastError[512];

// Takes the state lock itself. The mutex is not recursive, so a caller that already holds the lock
// would deadlock here.
void note(const std::string& line) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.log.push_back(line);
}

// Returns the code it was given, so that a caller can record the text and leave in one statement.
// Success does not clear the text; it means something only after a failed call on the same thread.
qor_result fail(qor_result code, const std::string& text) {
    // Leaves room for the terminator: a text of 600 bytes keeps its first 511, and the zero goes
    // to index 511.
    const std::size_t length = std::min(text.size(), sizeof lastError - 1);
    std::memcpy(lastError, text.data(), length);
    lastError[length] = '\0';
    return code;
}

} // namespace

// Stands at global scope because the table's function types name it; the same struct inside the
// unnamed namespace would be a different type.
struct qor_object {
    Kind kind;
    std::string location;
    int32_t sessionId = 0;
    // Borrowed, not owned: release leaves it alone, and it is null for the other kinds.
    qor_object* engine = nullptr; // of an EngineEx

    std::string name() const { return kindName(kind); }
};

namespace {

struct Endpoint {
    std::string host;
    int port = 0;
};

// Only the first of several locations separated by ';' is used.
// "corbaloc:iiop:1.2@localhost:8080/Engine" gives host "localhost" and port 8080. False means a
// missing '@', '/' or ':' or a port that is not positive; the endpoint may be partly filled by
// then.
bool endpointOf(const std::string& location, Endpoint& endpoint) {
    const std::string first = location.substr(0, location.find(';'));
    const std::size_t at = first.find('@');
    // The search starts at the '@', so a slash in front of it cannot be taken for the end of the
    // port.
    const std::size_t slash = first.find('/', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || slash == std::string::npos)
        return false;
    const std::string hostPort = first.substr(at + 1, slash - at - 1);
    // The last colon separates the port, which leaves earlier colons in the host part.
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return false;
    endpoint.host = hostPort.substr(0, colon);
    // atoi yields 0 for text without leading digits, and the test below turns that into a failure.
    endpoint.port = std::atoi(hostPort.substr(colon + 1).c_str());
    return endpoint.port > 0;
}

// One call of the server's protocol on behalf of an object; body is a form or, with binary, the
// task's bytes.
qor_result post(const qor_object& object, const std::string& method, const std::string& body, bool binary,
                std::string& reply) {
    Endpoint endpoint;
    if (!endpointOf(object.location, endpoint))
        return fail(QOR_E_INVALIDARG, "bad object location: " + object.location);
    // A client per call: no connection is shared between objects or threads, and keep-alive is off
    // because nothing would reuse it.
    httplib::Client client(endpoint.host, endpoint.port);
    // In seconds: a job may keep the server busy for up to an hour before it sends anything back.
    client.set_read_timeout(3600);
    client.set_write_timeout(3600);
    client.set_keep_alive(false);
    // The binary form carries method and session in headers, so the body stays exactly the task's
    // bytes. The other form puts them in front of the body: cancelling job 7 in session 3 sends
    // "method=job_cancel&sessionid=3&job_id=7". Values are not escaped here; callers pass text
    // through encoded first.
    const std::string session = std::to_string(object.sessionId);
    httplib::Result result =
        binary ? client.Post("/qor", {{"method", method}, {"sessionid", session}}, body,
                             "application/octet-stream")
               : client.Post("/qor", {},
                             "method=" + method + "&sessionid=" + session + (body.empty() ? "" : "&" + body),
                             "application/x-www-form-urlencoded;charset=utf-8");
    // No response at all, such as a refused connection or a timeout, is QOR_E_ABORT; a response
    // with a status other than 200 is QOR_E_FAIL. Reply is left untouched in both cases. An error
    // text sent with status 200 counts as success here and is left to the caller.
    if (!result)
        return fail(QOR_E_ABORT,
                    "Связь с сервером приложений прервана: " + httplib::to_string(result.error()));
    if (result->status != 200)
        return fail(QOR_E_FAIL, "HTTP " + std::to_string(result->status));
    reply = result->body;
    return QOR_OK;
}

// Keeps '&', '=' and '%' in a value from being read as form syntax: "a&b=1" becomes "a%26b%3D1".
std::string encoded(const std::string& value) {
    return QByteArray::fromStdString(value).toPercentEncoding().toStdString();
}

// A value tree handed out as one allocation: the root first, so that its address is the tree's.
struct Tree {
    qor_value root{};
    // Deques, because push_back leaves their existing elements in place. The values hold raw
    // pointers into these strings and vectors; a growing vector of strings would move them and
    // leave short texts' pointers dangling.
    std::deque<std::string> texts;
    std::deque<std::vector<qor_value>> arrays;

    // The length counts UTF-8 bytes, not characters: "№ 1" has three characters and length 5.
    qor_value text(const QString& value) {
        texts.push_back(value.toStdString());
        return {QOR_VALUE_STRING, int32_t(texts.back().size()), 0, texts.back().c_str(), nullptr};
    }
    qor_value integer(qint64 value) { return {QOR_VALUE_INT, 0, value, nullptr, nullptr}; }
    // Items are copied shallowly, so any texts or arrays they point to must belong to this same
    // tree, or they would not live as long as it does.
    qor_value array(std::vector<qor_value> items) {
        arrays.push_back(std::move(items));
        return {QOR_VALUE_ARRAY, int32_t(arrays.back().size()), 0, nullptr, arrays.back().data()};
    }
};
// Standard layout is what lets freeValue cast the root's address back to the tree. The assertion
// does not check the member order, so root has to stay first.
static_assert(std::is_standard_layout_v<Tree>);

// A number where the text is one, else the text itself (the driver's reader then refuses it).
qor_value numberOrText(Tree& tree, const QString& text) {
    // An absent attribute arrives as an empty string, which is no number, and so becomes a text of
    // length 0 and not the integer 0.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? tree.integer(value) : tree.text(text);
}

// The status element as six values; any other answer (an error text) as it came.
qor_value* statusValue(const std::string& reply) {
    auto* tree = new Tree;
    QXmlStreamReader reader(QString::fromStdString(reply));
    // A start element with another name is entered, so a status nested as a first child is found.
    // The search stops at the first end element or parse error; plain text therefore ends the loop
    // at once and is returned as a string below.
    while (reader.readNextStartElement()) {
        if (reader.name() != u"status")
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        // The reader of the tree goes by position: amount, completion and task name for the global
        // work, then the same three for the local work.
        tree->root =
            tree->array({numberOrText(*tree, a.value(QLatin1String("global_work_amount")).toString()),
                         numberOrText(*tree, a.value(QLatin1String("global_completion_status")).toString()),
                         tree->text(a.value(QLatin1String("global_task_name")).toString()),
                         numberOrText(*tree, a.value(QLatin1String("local_work_amount")).toString()),
                         numberOrText(*tree, a.value(QLatin1String("local_completion_status")).toString()),
                         tree->text(a.value(QLatin1String("local_task_name")).toString())});
        return &tree->root;
    }
    tree->root = tree->text(QString::fromStdString(reply));
    return &tree->root;
}

// fields, header and params, each as four arrays (types, names, lengths, scales).
qor_value* metadataValue(const std::string& reply) {
    auto* tree = new Tree;
    const QString text = QString::fromStdString(reply);
    // The prefix decides the shape of the result: a string root for any other answer, an array
    // root for metadata.
    if (!text.startsWith(u"<METADATA")) {
        tree->root = tree->text(text);
        return &tree->root;
    }
    std::vector<qor_value> sections;
    // Each section gets its own pass over the whole text, so the result has this order whatever
    // order the reply uses, and a section that is absent yields four empty arrays.
    for (const char16_t* section : {u"fields", u"header", u"params"}) {
        std::vector<qor_value> types, names, lengths, scales;
        QXmlStreamReader reader(text);
        bool inside = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QStringView(section))
                inside = true;
            else if (reader.isEndElement() && reader.name() == QStringView(section))
                inside = false;
            else if (inside && reader.isStartElement()) {
                const QXmlStreamAttributes a = reader.attributes();
                // The four arrays run in parallel: index i in each describes the same column, so
                // every element must add to all four, even when an attribute is missing.
                types.push_back(numberOrText(*tree, a.value(QLatin1String("type")).toString()));
                names.push_back(tree->text(a.value(QLatin1String("name")).toString()));
                lengths.push_back(numberOrText(*tree, a.value(QLatin1String("len")).toString()));
                scales.push_back(numberOrText(*tree, a.value(QLatin1String("scale")).toString()));
            }
        }
        sections.push_back(
            tree->array({tree->array(types), tree->array(names), tree->array(lengths), tree->array(scales)}));
    }
    tree->root = tree->array(sections);
    return &tree->root;
}

// Uses malloc because the caller frees the bytes through the table's std::free. Empty input still
// allocates one byte, since malloc(0) may return null.
uint8_t* copyBytes(const std::string& bytes) {
    auto* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// --- the bridge ------------------------------------------------------------------------------

qor_result createObject(int32_t classId, qor_object** object) {
    // The SSL service, the extended engine and the certificate provider are not made here; they
    // come from orbSslService, queryEx and sslProviderCreate. An unknown class leaves the output
    // pointer untouched.
    Kind kind;
    switch (classId) {
    case QOR_CLASS_ORB_PROVIDER:
        kind = Kind::Orb;
        break;
    case QOR_CLASS_SESSION_PROVIDER:
        kind = Kind::Session;
        break;
    case QOR_CLASS_DATASET_PROVIDER:
        kind = Kind::DataSet;
        break;
    case QOR_CLASS_TRANSACT_ENGINE:
        kind = Kind::Engine;
        break;
    default:
        return fail(QOR_E_INVALIDARG, "unknown class " + std::to_string(classId));
    }
    *object = new qor_object{kind, {}, 0, nullptr};
    note((*object)->name() + ".create");
    return QOR_OK;
}

// Serves both tables, and null is accepted. The log line has to come first because it reads the
// object's kind.
void release(qor_object* object) {
    if (!object)
        return;
    note(object->name() + ".release");
    delete object;
}

// Points into the calling thread's buffer: read it on the thread whose call failed, before another
// failure overwrites it, and do not free it.
const char* lastErrorText() {
    return lastError;
}

// Takes only the root that statusValue or metadataValue returned, not a nested value. All texts
// and arrays go with it.
void freeValue(qor_value* value) {
    delete reinterpret_cast<Tree*>(value);
}

qor_result orbInit(qor_object* orb, int32_t value) {
    note(orb->name() + ".init(" + std::to_string(value) + ")");
    return QOR_OK;
}

// The new object keeps no link to the ORB object, and the caller releases it separately.
qor_result orbSslService(qor_object* orb, qor_object** ssl) {
    note(orb->name() + ".sslService");
    *ssl = new qor_object{Kind::Ssl, {}, 0, nullptr};
    return QOR_OK;
}

qor_result sslEnable(qor_object* ssl, int32_t on) {
    note(ssl->name() + ".enable(" + std::to_string(on) + ")");
    return QOR_OK;
}

// The log shows the method by its number, as in "SSLService.2(abc)". Text must not be null, since
// it is appended as a C string.
qor_result sslSetText(qor_object* ssl, int32_t method, const char* text) {
    note(ssl->name() + "." + std::to_string(method) + "(" + text + ")");
    return QOR_OK;
}

// The string is copied but not parsed; a malformed location first shows up as QOR_E_INVALIDARG
// from a call that posts.
qor_result setLocation(qor_object* service, const char* location) {
    service->location = location;
    note(service->name() + ".location(" + location + ")");
    return QOR_OK;
}

// Held by this one object, so each service needs its own call; until then it posts session 0.
qor_result setSessionId(qor_object* service, int32_t id) {
    service->sessionId = id;
    note(service->name() + ".sessionId(" + std::to_string(id) + ")");
    return QOR_OK;
}

// Leaves a trace in the log only; the value is neither stored nor sent.
qor_result setSwitch5(qor_object* service, int32_t on) {
    note(service->name() + ".switch5(" + std::to_string(on) + ")");
    return QOR_OK;
}

qor_result setSwitch7(qor_object* service, int32_t on) {
    note(service->name() + ".switch7(" + std::to_string(on) + ")");
    return QOR_OK;
}

qor_result getMetadata(qor_object* provider, const char* name, qor_value** metadata) {
    // Logged before the request, so a call that fails still appears in its place in the log.
    note(provider->name() + ".metadata(" + name + ")");
    std::string reply;
    if (const qor_result code =
            post(*provider, "get_metadata", "provider_name=" + encoded(name), false, reply);
        code < 0)
        return code;
    *metadata = metadataValue(reply);
    return QOR_OK;
}

qor_result startJob(qor_object* engine, const char* task, int32_t* jobId) {
    note(engine->name() + ".startJob");
    std::string reply;
    if (const qor_result code = post(*engine, "job_start", "task=" + encoded(task), false, reply); code < 0)
        return code;
    // The 8 added below is the length of job_id=" including its quote; atoi then stops at the
    // closing quote, so job_id="42" gives 42.
    const std::size_t at = reply.find("job_id=\"");
    // Without a job id the reply is taken as the server's error text and becomes the last error.
    if (at == std::string::npos)
        return fail(QOR_E_FAIL, reply);
    *jobId = std::atoi(reply.c_str() + at + 8);
    return QOR_OK;
}

qor_result jobStatus(qor_object* engine, int32_t jobId, qor_value** status) {
    note(engine->name() + ".jobStatus(" + std::to_string(jobId) + ")");
    std::string reply;
    if (const qor_result code =
            post(*engine, "job_get_status", "job_id=" + std::to_string(jobId), false, reply);
        code < 0)
        return code;
    *status = statusValue(reply);
    return QOR_OK;
}

// The result is 0 when the reply contains ok="0" and otherwise -1, a 16-bit true with all bits
// set.
qor_result cancelJob(qor_object* engine, int32_t jobId, int16_t* cancelled) {
    note(engine->name() + ".cancelJob(" + std::to_string(jobId) + ")");
    std::string reply;
    if (const qor_result code = post(*engine, "job_cancel", "job_id=" + std::to_string(jobId), false, reply);
        code < 0)
        return code;
    *cancelled = reply.find("ok=\"0\"") == std::string::npos ? -1 : 0;
    return QOR_OK;
}

// The extended object reads location and session through the engine at the time of each call, so a
// later setSessionId on the engine applies to it too.
qor_result queryEx(qor_object* engine, qor_object** ex) {
    note(engine->name() + ".queryEx");
    {
        // The lock is taken only after note has released it, and the block ends before the
        // allocation.
        State& s = state();
        std::lock_guard guard(s.lock);
        if (s.noEngineEx)
            return fail(QOR_E_NOINTERFACE, "no ITransactEngineEx");
    }
    *ex = new qor_object{Kind::EngineEx, {}, 0, engine};
    return QOR_OK;
}

qor_result processJob(qor_object* ex, int32_t length, const uint8_t* bytes, int32_t* resultLength,
                      uint8_t** result) {
    // Built with an explicit length because a packed task may contain zero bytes.
    const std::string task(reinterpret_cast<const char*>(bytes), std::size_t(length));
    note(ex->name() + ".processJob(" + (task.rfind("gzipv2", 0) == 0 ? "gzipv2" : "plain") + ")");
    std::string reply;
    // Posts on behalf of the engine: the extended object's own location is empty and would be
    // refused.
    if (const qor_result code = post(*ex->engine, "job_process", task, true, reply); code < 0)
        return code;
    *resultLength = int32_t(reply.size());
    *result = copyBytes(reply);
    return QOR_OK;
}

qor_result fetchJob(qor_object* ex, int32_t jobId, int32_t* resultLength, uint8_t** result) {
    note(ex->name() + ".fetchJob(" + std::to_string(jobId) + ")");
    std::string reply;
    if (const qor_result code =
            post(*ex->engine, "job_fetch", "job_id=" + std::to_string(jobId), false, reply);
        code < 0)
        return code;
    *resultLength = int32_t(reply.size());
    *result = copyBytes(reply);
    return QOR_OK;
}

// --- the SSL certificate provider -------------------------------------------------------------

qor_result sslProviderCreate(qor_object** provider) {
    // The literal has to match kindName for this kind, because the release line is written from
    // there.
    note("SSLCertificateProvider.create");
    *provider = new qor_object{Kind::SslProvider, {}, 0, nullptr};
    return QOR_OK;
}

qor_result sslProviderText(qor_object*, int32_t method, const char* login, char** text) {
    // Method 2 with login "ivanov" gives "text2:ivanov"; a null login gives "text2", an empty one
    // "text2:". The log line is the same for null and empty.
    const std::string value =
        "text" + std::to_string(method) + (login ? std::string(":") + login : std::string());
    note("SSLCertificateProvider." + std::to_string(method) + "(" + (login ? login : "") + ")");
    *text = static_cast<char*>(std::malloc(value.size() + 1));
    // The extra byte copies the terminator. The caller frees the text through the table's
    // std::free.
    std::memcpy(*text, value.c_str(), value.size() + 1);
    return QOR_OK;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const qor_bridge* qor_bridge_entry(uint32_t) {
    // Filled by position, so the entries must follow the member order of qor_bridge.
    static qor_bridge table = {QOR_BRIDGE_ABI_VERSION,
                               sizeof(qor_bridge),
                               createObject,
                               release,
                               lastErrorText,
                               std::free,
                               freeValue,
                               orbInit,
                               orbSslService,
                               sslEnable,
                               sslSetText,
                               setLocation,
                               setSessionId,
                               setSwitch5,
                               setSwitch7,
                               getMetadata,
                               startJob,
                               jobStatus,
                               cancelJob,
                               queryEx,
                               processJob,
                               fetchJob};
    State& s = state();
    std::lock_guard guard(s.lock);
    // Rewritten on each call, so the knob must be set before the driver asks for the table. The
    // table is shared: pointers handed out earlier see the new version as well.
    table.abi_version = uint32_t(s.abiVersion);
    return &table;
}

__attribute__((visibility("default"))) const qor_ssl_provider* qor_ssl_provider_entry(uint32_t) {
    // Constant, unlike the bridge table: the abi_version knob does not reach it.
    static const qor_ssl_provider table = {QOR_SSL_PROVIDER_ABI_VERSION,
                                           sizeof(qor_ssl_provider),
                                           sslProviderCreate,
                                           release,
                                           lastErrorText,
                                           std::free,
                                           sslProviderText};
    return &table;
}

// --- test controls ---------------------------------------------------------------------------

// Every call so far, one per line; the text stays valid until the next call of this function.
__attribute__((visibility("default"))) const char* fakebridge_log() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Rebuilt from the whole log on each call; reading does not consume any lines.
    s.logText.clear();
    for (const std::string& line : s.log)
        s.logText += line + "\n";
    return s.logText.c_str();
}

// Empties the log and sets every knob back.
__attribute__((visibility("default"))) void fakebridge_reset() {
    // logText is left as it is, so a pointer from an earlier fakebridge_log call stays valid
    // across a reset.
    State& s = state();
    std::lock_guard guard(s.lock);
    s.log.clear();
    s.noEngineEx = 0;
    s.abiVersion = int(QOR_BRIDGE_ABI_VERSION);
}

// "no_engine_ex" (the engine has no extended job interface) or "abi_version" (the version the
// table claims).
__attribute__((visibility("default"))) void fakebridge_set(const char* knob, int value) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // An unknown knob name is ignored without a sign. The no_engine_ex value works from the next
    // queryEx on, even for engines that already exist.
    if (std::strcmp(knob, "no_engine_ex") == 0)
        s.noEngineEx = value;
    else if (std::strcmp(knob, "abi_version") == 0)
        s.abiVersion = value;
}

} // extern "C"

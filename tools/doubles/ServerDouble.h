#pragma once

// The loopback application server double. At HTTP level (ServerDouble): a cpp-httplib server on 127.0.0.1
// with a port of its own, that decodes the client's form and binary bodies (with the "gzipv2" marker),
// records every request and answers with scripted replies. Beside it: a recording forward proxy.
// Its decoding is written here from the protocol, independently of the client's codecs.
// Above it, AppServerDouble speaks the application protocol: sessions, provider fetch in packets,
// provider metadata, jobs that start and are polled, and scripted server errors.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace nux::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string HttpMethod;
    std::string Target; // as sent: origin form, or the absolute form a proxy receives
    HeaderList Headers;
    QByteArray RawBody;
    QByteArray Body; // unpacked when the body is marked "gzipv2"
    bool Compressed = false;
    std::vector<std::pair<QString, QString>> FormFields; // a form body's fields, decoded, in order
    QString Method; // the protocol method: the form field or the header "method"
    QString SessionId;
    QString Task; // the form field "task", or a binary body as UTF-8
    int PeerPort = 0;

    // The first value of the header (name without letter case); empty when absent.
    QString Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    QString Field(const QString& name) const;
    QString ContentType() const { return Header("Content-Type"); }
};

struct ScriptedReply {
    int Status = 200;
    QByteArray Body;
    std::string ContentType = "text/plain; charset=utf-8";
    HeaderList Headers;
    bool Zip = false; // send "gzipv2" + gzip of Body

    static ScriptedReply Text(const QString& text, int status = 200);
    static ScriptedReply Redirect(int status, const std::string& location);
};

// gzip (one member) and gunzip over zlib, for doubles and tests.
QByteArray GzipBytes(const QByteArray& content);
QByteArray GunzipBytes(const QByteArray& member);

class ServerDouble {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    // Listens at once on 127.0.0.1 on a free port.
    ServerDouble();
    ~ServerDouble();
    ServerDouble(const ServerDouble&) = delete;
    ServerDouble& operator=(const ServerDouble&) = delete;

    int Port() const { return FPort; }
    QString Url(const QString& path = QStringLiteral("/qor")) const;

    // Stops listening and drops every connection; Start listens again on the same port.
    void Stop();
    void Start();

    // Replies queued here are served first, in order; then the handler answers (by default 200
    // with the body "ok").
    void Queue(const ScriptedReply& reply);
    void SetHandler(Handler handler);
    // Every reply waits until this many requests are being answered at once (or a time-out
    // passes, which answers 504), so that a test can prove requests ran side by side.
    void HoldUntilConcurrent(int count);

    std::vector<RecordedRequest> Requests() const;
    RecordedRequest Request(int index) const;
    int RequestCount() const;

private:
    void listen(bool anyPort);
    void answer(const RecordedRequest& request, ScriptedReply& reply);
    ScriptedReply next(const RecordedRequest& request);

    int FPort = 0;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<RecordedRequest> FRequests;
    std::vector<ScriptedReply> FQueue;
    Handler FHandler;
    int FGate = 0;
    int FInFlight = 0;
    bool FGateOpen = false;
};

// A forward proxy that records what it receives (the absolute-form target, Proxy-Authorization)
// and passes each request on to its target.
class RecordingProxy {
public:
    RecordingProxy();
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    int Port() const { return FPort; }
    std::vector<RecordedRequest> Requests() const;

private:
    int FPort = 0;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<RecordedRequest> FRequests;
};

// --- the application protocol --------------------------------------------------------------

// An XML element as the double reads it: attributes in document order, child elements, and the
// text and CDATA content joined.
struct XmlItem {
    QString Name;
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<XmlItem> Children;
    QString Text;

    QString Attr(const QString& name) const; // empty when absent
    bool HasAttr(const QString& name) const;
    QStringList AttrNames() const;
    const XmlItem* Child(const QString& name) const;
    std::vector<const XmlItem*> ChildrenNamed(const QString& name) const;
};
// Throws std::runtime_error for text that is not well-formed.
XmlItem ParseXml(const QString& text);

// The escaped array text as the server writes it: "\" before LF, ";" and "\" in a value; every
// value of a list ends with ";"; the values of a row are separated by ";" and the row ends with LF.
QString EscapeList(const QStringList& values);
QString EscapeRows(const std::vector<QStringList>& rows);
// A list as the client sends it: "emptyArray" or the values separated by ";".
QStringList UnescapeList(const QString& text);

// The check value of a request: MD5 (lower-case hexadecimal) of the element's name and its
// attributes action, ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID and ref_name, in cp1251.
QString ExpectedTrustCode(const XmlItem& task);
// "ver3:" + upper-case MD5 of the password's cp1251 bytes.
QString ExpectedPasswordForm(const QString& password);

// An error answer: kind ("error:" or "exception:") + <ERROR code="..."> with MESSAGE and, when
// ignorable, IGNORE_PARAMS holding one IGNORE_PARAMS item per (code, param) pair.
QString ServerErrorText(int code, const QString& message, bool ignorable = false,
                        const std::vector<std::pair<QString, QString>>& ignoreParams = {},
                        const QString& kind = QStringLiteral("error:"));

// The session-lost and the bad-login codes of the double.
inline constexpr int SessionLostCode = 8;
inline constexpr int BadLoginCode = 1;
inline constexpr int TrustCodeMismatchCode = -3;

struct ProviderField {
    QString Name;
    int Type = 0; // the TNDataType ordinal
    int Length = 0;
    int Scale = 0;
};

struct ProviderRow {
    QStringList Values;
    qint64 Version = 1;
};

// The rows of a provider. Every change raises the table's version and stamps what it changed
// with it, so that a fetch since a version can send the changes and the deletions.
struct ProviderTable {
    std::vector<ProviderField> Fields; // the first is the row's id
    std::vector<ProviderField> HeaderFields;
    std::vector<ProviderField> ParamFields;
    std::vector<ProviderRow> Rows;
    std::vector<std::pair<QString, qint64>> Deleted; // id, version of the deletion
    std::map<QString, QString> Header;
    qint64 Version = 1;

    // Adds the row, or replaces the one with the same id.
    void Put(const QStringList& values);
    void Remove(const QString& id);
    int FieldIndex(const QString& name) const; // -1 when absent
};

// One protocol call the double answered.
struct AppCall {
    QString Method;
    QString SessionId;
    XmlItem Task;     // job_process: the task element
    QString JobId;    // job_* calls
    QString Field;    // get_metadata: the provider name
    qint64 Stamp = 0; // the clock's time when the call arrived
    QString Reply;

    QString Element() const { return Task.Name; }
    QString Action() const { return Task.Attr(QStringLiteral("action")); }
};

class AppServerDouble {
public:
    struct ScriptedError {
        QString Element;
        QString Action;
        QString Text; // the whole answer
        // The request goes through once it carries an "ignore_exception" with each of these ids;
        // empty: never.
        QStringList IgnoredBy;
        int Times = -1; // answers left; -1: no limit
    };

    AppServerDouble();
    ~AppServerDouble();
    AppServerDouble(const AppServerDouble&) = delete;
    AppServerDouble& operator=(const AppServerDouble&) = delete;

    ServerDouble& Http() { return FHttp; }
    QString Url() const { return FHttp.Url(); }

    // --- sessions: SESSIONPROVIDER check_sessions_count, login, logout ---
    void AddUser(const QString& login, const QString& password);
    void SetSessionCheck(bool exists, bool canOverwrite);
    // Every open session is forgotten: later calls with its id answer the code 8.
    void ExpireSessions();
    int LiveSessionCount() const;
    qint64 LastSessionId() const;

    // --- providers: DATASETFETCH fetch and get_metadata ---
    void SetProvider(const QString& name, ProviderTable table);
    void EditProvider(const QString& name, const std::function<void(ProviderTable&)>& edit);

    // --- jobs ---
    // Requests of this element and action answer "job started:N"; each status query reports the
    // next of steps steps (the first reports 0 of steps); once finished, job_fetch gives result.
    void AddJob(const QString& element, const QString& action, int steps, const QString& result);
    // What job_fetch gives for a cancelled job.
    void SetCancelledResult(const QString& result);

    // --- errors and other scripted answers ---
    void AddError(const ScriptedError& error);
    // Requests of this element and action (any action when empty) get this answer.
    void AddAnswer(const QString& element, const QString& action, const QString& text);

    // --- packets by transfer id: STOREDATAONCLIENTINFILEPROCESSOR getPart and dropPart ---
    // getPart answers the part asked for ("from" 1-based, "length") with file_body_part_length
    // and the Base64 bytes; past the end the length is 0. dropPart forgets the packet.
    void AddTransfer(const QString& id, const QByteArray& bytes);
    // The part-th getPart of the id (1-based) gets this answer instead.
    void BreakTransfer(const QString& id, int part, const QString& answer);
    bool HasTransfer(const QString& id) const;

    // Calls are stamped with this clock (0 without one).
    void SetClock(std::function<qint64()> clock);
    // Fetch requests that repeat one already answered get the same reply bytes again, without
    // the work of making them (benchmarks, where the client's side is what is measured).
    void SetReplyCache(bool on);

    std::vector<AppCall> Calls() const;
    std::vector<AppCall> Calls(const QString& method) const;
    // job_process calls of the element (and action, when given).
    std::vector<AppCall> Tasks(const QString& element, const QString& action = QString()) const;
    int CallCount(const QString& method) const;

private:
    struct Job {
        int Steps = 0;
        int Completed = 0;
        bool Cancelled = false;
        QString Result;
    };
    struct JobScript {
        int Steps = 0;
        QString Result;
    };

    ScriptedReply answer(const RecordedRequest& request);
    QString process(AppCall& call);
    QString processTask(const AppCall& call);
    QString sessionTask(const XmlItem& task);
    QString fetch(const XmlItem& task);
    QString metadata(const QString& provider);
    QString jobStatus(const QString& id);
    QString jobFetch(const QString& id);
    QString jobCancel(const QString& id);
    QString transfer(const XmlItem& task);
    bool sessionLive(const QString& id) const;

    ServerDouble FHttp;
    mutable std::mutex FLock;
    std::map<QString, QString> FUsers;
    bool FSessionExists = false;
    bool FCanOverwrite = true;
    std::vector<qint64> FSessions;
    qint64 FNextSession = 1000;
    qint64 FLastSession = 0;
    std::map<QString, ProviderTable> FProviders;
    std::map<std::pair<QString, QString>, JobScript> FJobScripts;
    std::map<int, Job> FJobs;
    int FNextJob = 17;
    QString FCancelledResult = QStringLiteral("<RESULT cancelled=\"1\"/>");
    std::vector<ScriptedError> FErrors;
    struct Transfer {
        QByteArray Bytes;
        int Parts = 0; // getPart calls answered
        std::map<int, QString> Broken;
    };
    std::map<QString, Transfer> FTransfers;
    std::function<qint64()> FClock;
    std::vector<AppCall> FCalls;
    bool FCacheReplies = false;
    std::map<QString, ScriptedReply> FReplies;
    // The rows of a provider in the order of an index list, kept until the provider changes.
    std::map<std::pair<QString, QString>, std::vector<const ProviderRow*>> FOrders;
};

} // namespace nux::test

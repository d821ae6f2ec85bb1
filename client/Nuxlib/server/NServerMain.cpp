/*
 * Connects the process to the application server through an interchangeable driver and carries
 * logins, jobs, metadata and row packets over it. Init picks the driver and stores it behind
 * FIntfLock. Both Open forms and OpenCert then connect, check for an existing session, log in and
 * set FActive last, with Opening undoing the connection if a step fails. Close goes the other way:
 * logout first, then release of the connection, while the driver itself stays until Done. Jobs and
 * metadata take their own shared copy of the driver through checkedDriver, and session work and
 * fetches are built as server tasks. Answers arrive as text or as variant arrays and are turned
 * into plain structures here.
 */
#include "server/NServerMain.h"

#include "server/ClientIniParams.h"
#include "server/CompressionUtils.h"
#include "server/HTTPClient.h"
#include "server/NServerConnCorba.h"
#include "server/NServerConnHttp.h"
#include "server/NServerExec.h"

#include "core/DialogSeams.h"
#include "core/NError.h"
#include "core/NSettings.h"
#include "platform/DialogBase.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Nxmlutils.h"

#include <QFile>
#include <QSysInfo>

namespace nux {

TNServer NServer;

// Joined to IniFileName by plain concatenation in InitForDesign, so a replacement value must keep
// the trailing separator.
QString DesignSettingsFolder = QStringLiteral("x:\\build\\client\\");
QString DesignPassword;

namespace {

constexpr QStringView ServerSection = u"SERVER";

// A function-local static is built on first use, so a factory can be installed even while other
// units are still constructing their globals. The reference lets the setter replace it in place.
TNServerBridgeFactory& bridgeFactory() {
    static TNServerBridgeFactory factory;
    return factory;
}

// The two sources never mix: once an ini file is given, a key missing from its section yields
// empty text and the client settings are not consulted.
QString serverSetting(const plat::TCustomIniFile* AIniFile, const QString& Name) {
    return AIniFile ? AIniFile->ReadString(ServerSection.toString(), Name, QString())
                    : GetClientIniParam(Name);
}

// Only empty text and the word itself count as on: "true" becomes "TRUE" and gives true, while
// "1", "yes" and "false" all give false.
bool flagOn(const QString& Text) {
    return Text.isEmpty() || plat::UpperCase(Text) == u"TRUE";
}

} // namespace

// Handing back the previous factory lets a caller put it back later. The new one takes effect at
// the next Init; a driver already made is not replaced.
TNServerBridgeFactory SetNServerBridgeFactory(TNServerBridgeFactory Factory) {
    TNServerBridgeFactory previous = std::move(bridgeFactory());
    bridgeFactory() = std::move(Factory);
    return previous;
}

// --- construction and configuration ------------------------------------------------------

TNServer::TNServer() = default;

// An exception leaving a destructor ends the process. Close(false) already holds back logout
// failures, so the catch is for whatever else Done may raise.
TNServer::~TNServer() {
    try {
        Done();
    } catch (...) {
        // Unloading never fails on a session that cannot be closed.
    }
}

// The old session has to be logged out while its own driver is still in place, hence Done first.
// If making the new driver then throws, the object is left without a driver and Initialized() is
// false.
void TNServer::Init(const plat::TCustomIniFile* AIniFile) {
    Done();
    const QString mode = GetServerMode(AIniFile);
    INServerConnectionPtr driver;
    if (mode == u"HTTP") {
        driver = std::make_shared<TfxHTTPConnection>(AIniFile);
    } else {
        // Everything except "HTTP" lands here, including an empty mode from a missing ServerMode
        // setting.
        const TNServerBridgeFactory& make = bridgeFactory();
        driver = make ? make(AIniFile) : std::make_shared<TCorbaIntf>(AIniFile);
    }
    {
        // The driver is built before the lock is taken, so its constructor does not run under
        // FIntfLock and other threads calling Intf() wait only for the pointer move.
        std::lock_guard guard(FIntfLock);
        FIntf = std::move(driver);
    }
    SetServerParams(serverSetting(AIniFile, QStringLiteral("Interactive")),
                    serverSetting(AIniFile, QStringLiteral("ServerCompression")),
                    serverSetting(AIniFile, QStringLiteral("ClientCompression")));
}

void TNServer::Init(INServerConnectionPtr Driver) {
    // Done locks FIntfLock itself and the mutex is not recursive, so it must finish before the
    // guard below is created.
    Done();
    std::lock_guard guard(FIntfLock);
    FIntf = std::move(Driver);
}

void TNServer::Done() {
    // Runs before the guard because Close calls Intf(), which takes the same mutex; locking first
    // would deadlock.
    Close(false);
    std::lock_guard guard(FIntfLock);
    // Drops only this object's reference. A thread that got the driver from Intf() keeps it alive
    // until its own call is over.
    FIntf.reset();
}

// FInteractive starts as false, yet empty text switches it on, so an Init whose settings do not
// mention Interactive makes the session interactive.
void TNServer::SetServerParams(const QString& Interactive, const QString& ServerCompression,
                               const QString& ClientCompression) {
    FInteractive = flagOn(Interactive);
    FServerCompression = flagOn(ServerCompression);
    FClientCompression = flagOn(ClientCompression);
}

QString TNServer::GetServerMode(const plat::TCustomIniFile* AIniFile) {
    // Upper-casing lets Init compare against "HTTP" exactly, so "http" and "Http" choose the same
    // driver.
    return plat::UpperCase(serverSetting(AIniFile, QStringLiteral("ServerMode")));
}

void TNServer::CheckInit() const {
    if (!Initialized())
        throw plat::Exception(SServerNotInitialized.toString());
}

void TNServer::CheckActive() const {
    if (!FActive)
        throw plat::Exception(SServerNotActive.toString());
}

void TNServer::CheckInactive() const {
    if (FActive)
        throw plat::Exception(SServerAlreadyActive.toString());
}

QString TNServer::ConnectionMode() const {
    // One copy serves both the test and the call; asking Intf() twice could give a null the second
    // time if another thread runs Done in between.
    const INServerConnectionPtr driver = Intf();
    return driver ? driver->GetConnectionMode() : QString();
}

INServerConnectionPtr TNServer::Intf() const {
    std::lock_guard guard(FIntfLock);
    return FIntf;
}

// --- the interactive lock ----------------------------------------------------------------

bool TNServer::AcquireInteractive() {
    // The exchange succeeds only from 0 to 1. With the count at 1 or more it fails, leaves the
    // count alone and writes the current value into this local, which is then dropped.
    int free = 0;
    return FInteractiveLockCount.compare_exchange_strong(free, 1);
}

// Counts up without looking at the holder, so it nests: if a handler already holds 1 this makes 2,
// and AcquireInteractive keeps failing until both have been released.
void TNServer::DisableInteractive() {
    ++FInteractiveLockCount;
}

// Gives back one DisableInteractive or one successful AcquireInteractive. A call without such a
// partner would take the count below zero, and AcquireInteractive, which needs exactly 0, would
// then fail.
void TNServer::EnableInteractive() {
    --FInteractiveLockCount;
}

// --- jobs --------------------------------------------------------------------------------

namespace {

// The returned shared pointer lives to the end of the calling expression, so the driver outlasts
// the call even if Done runs meanwhile. It tests for a driver, not for FActive.
INServerConnectionPtr checkedDriver(const TNServer& Server) {
    INServerConnectionPtr driver = Server.Intf();
    if (!driver)
        throw plat::Exception(SServerNotInitialized.toString());
    return driver;
}

} // namespace

void TNServer::ProcessJob(const QString& Task, QString& Result) {
    // Cleared before the driver is looked up, so a missing driver raises with an empty Result
    // instead of the text of an earlier job.
    Result.clear();
    checkedDriver(*this)->ProcessJob(Task, FClientCompression, Result);
}

qint32 TNServer::StartJob(const QString& Task) {
    return checkedDriver(*this)->StartJob(Task);
}

bool TNServer::CancelJob(qint32 JobID) {
    return checkedDriver(*this)->CancelJob(JobID);
}

void TNServer::GetJobStatus(qint32 JobID, TNServerJobStatus& Status) {
    const plat::Variant answer = checkedDriver(*this)->GetJobStatus(JobID);
    // The array form is positional: items 0 to 2 are the global amount, completion and task name,
    // items 3 to 5 the same for the local task. Text answers fall through to the XML reading
    // below.
    if (plat::VarIsArray(answer)) {
        const auto item = [&answer](int index) { return plat::VarArrayGet(answer, {index}); };
        Status.globalWorkAmount = item(0).AsInt32();
        Status.globalCompletionStatus = item(1).AsInt32();
        Status.globalTaskName = plat::VarToStr(item(2));
        Status.localWorkAmount = item(3).AsInt32();
        Status.localCompletionStatus = item(4).AsInt32();
        Status.localTaskName = plat::VarToStr(item(5));
        return;
    }
    const qo::TXmlDocument doc = qo::XMLPr::Load(plat::VarToStr(answer));
    const qo::TXmlElement status = qo::XMLPr::FindNode(doc, QStringLiteral("status"));
    if (!status)
        throw plat::EConvertError(SJobStatusUnreadable.toString());
    const auto number = [&status](const char* name) {
        return plat::StrToInt(status.GetAttribute(QString::fromLatin1(name)));
    };
    Status.globalWorkAmount = number("global_work_amount");
    Status.globalCompletionStatus = number("global_completion_status");
    Status.globalTaskName = status.GetAttribute(QStringLiteral("global_task_name"));
    Status.localWorkAmount = number("local_work_amount");
    Status.localCompletionStatus = number("local_completion_status");
    Status.localTaskName = status.GetAttribute(QStringLiteral("local_task_name"));
}

void TNServer::FetchJob(qint32 JobID, QString& Result) {
    Result.clear();
    checkedDriver(*this)->FetchJob(JobID, Result);
}

void TNServer::ExecJob(const qo::TXmlElement& Request, bool Wait, TNServerJobResultProc ResultProc,
                       INServerJobPtr& Job) {
    // Job is filled before Execute starts, so the caller's reference already exists while the job
    // runs.
    GetNServerJobIntf(*this, Request, NServerJobSendFromCaller, Job);
    Job->Execute(Wait, std::move(ResultProc));
}

// --- sessions ----------------------------------------------------------------------------

namespace {

const QString SessionProvider = QStringLiteral("SESSIONPROVIDER");

INServerTaskPtr sessionTask(TNServer& Server, const QString& Name, const QString& Action) {
    INServerTaskPtr task;
    GetNServerTaskIntf(Server, 1, Name, Action, task);
    return task;
}

// Ends an opening the user declined with EAbort, the exception kind meant to stop work without an
// error message. It still passes through Opening, which releases the connection.
[[noreturn]] void silentAbort() {
    throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
}

} // namespace

// Only the steps after the connection attempt belong in Work. The state checks stay outside,
// because a failure in here clears FActive and drops the driver's connection.
template <class F> void TNServer::Opening(F&& Work) {
    try {
        Work();
    } catch (...) {
        FActive = false;
        if (const INServerConnectionPtr driver = Intf())
            driver->DoneConnection();
        throw;
    }
}

void TNServer::Open(const QString& UserName, const QString& Password, const QString& NewPassword,
                    qint64 Budget_ID, plat::TDateTime WorkDate) {
    // Must come before both Init and Opening: Init would log out a running session through Done,
    // and a failure inside Opening would disconnect it. Here a second Open just raises and the
    // current session goes on.
    CheckInactive();
    // A driver survives Close, so reopening uses the one already chosen; settings are read here
    // only when there is none.
    if (!Initialized())
        Init();
    Opening([&] {
        const INServerConnectionPtr driver = checkedDriver(*this);
        driver->InitConnection(UserName, false);
        CheckSessionsCount(UserName, QString(), QString());
        Login(UserName, Password, NewPassword, Budget_ID, WorkDate);
        // Login has just stored the number from the server in FSessionID, so this cannot move
        // above it.
        driver->AfterLogin(FSessionID);
        // Set last, so that Active() does not report a session whose login or AfterLogin failed.
        FActive = true;
    });
}

void TNServer::Open(const QString& UserName, const QString& Password, qint64 Budget_ID,
                    plat::TDateTime WorkDate) {
    Open(UserName, Password, QString(), Budget_ID, WorkDate);
}

void TNServer::OpenCert(const QString& UserName, const QString& KeyPhrase, const QString& SignedPhrase,
                        const QString& CertSN, const QString& CertIssuerSN, const QString& Certificate,
                        qint64 Budget_ID, plat::TDateTime WorkDate) {
    CheckInactive();
    if (!Initialized())
        Init();
    Opening([&] {
        const INServerConnectionPtr driver = checkedDriver(*this);
        // The flag is true for a certificate login and false for a password login.
        driver->InitConnection(UserName, true);

        const INServerTaskPtr verify =
            sessionTask(*this, QStringLiteral("PUBLIC"), QStringLiteral("verify_cert"));
        verify->SetAttribute(QStringLiteral("signFormat"), QStringLiteral("0"));
        verify->SetAttribute(QStringLiteral("cert"), Certificate);
        // The result text is not used; this step matters only because an exception from it stops
        // the opening before the login is sent.
        verify->ExecResult();

        // The user name is left empty on purpose: it makes the check go by the certificate numbers
        // and puts CertSN into the messages.
        CheckSessionsCount(QString(), CertSN, CertIssuerSN);

        const INServerTaskPtr login = sessionTask(*this, SessionProvider, QStringLiteral("crtlogin"));
        login->SetAttribute(QStringLiteral("LOGIN"), UserName);
        login->SetAttribute(QStringLiteral("KEYPHRASE"), KeyPhrase);
        login->SetAttribute(QStringLiteral("SIGNEDPHRASE"), SignedPhrase);
        login->SetAttribute(QStringLiteral("CERTSN"), CertSN);
        login->SetAttribute(QStringLiteral("CERTISSUERSN"), CertIssuerSN);
        login->SetAttribute(QStringLiteral("CERTIFICATE"), Certificate);
        login->SetAttribute(QStringLiteral("BUDGET_ID"), plat::IntToStr(Budget_ID));
        login->SetAttribute(QStringLiteral("CURDATE"), DateTime2XML(WorkDate));
        const qo::TXmlElement answer = login->ExecXMLNode();
        FSessionID = plat::StrToInt64(answer.GetAttribute(QStringLiteral("SESSION_ID")));
        // Taken from the answer and not from the UserName argument, unlike Login, so UserName()
        // shows the name the server reported for the certificate.
        FUserName = answer.GetAttribute(QStringLiteral("USER_NAME"));
        FBudget_ID = Budget_ID;
        FWorkDate = WorkDate;

        driver->AfterLogin(FSessionID);
        FActive = true;
    });
}

void TNServer::CheckSessionsCount(const QString& UserName, const QString& CertSN,
                                  const QString& CertIssuerSN) {
    const INServerTaskPtr task = sessionTask(*this, SessionProvider, QStringLiteral("check_sessions_count"));
    task->SetAttribute(QStringLiteral("LOGIN"), UserName);
    // One filled number is enough to send both, the other then going out as empty text. The
    // password login passes two empty ones and sends neither.
    if (!CertSN.isEmpty() || !CertIssuerSN.isEmpty()) {
        // Both numbers travel, under the names the certificate login uses for them.
        task->SetAttribute(QStringLiteral("CERTSN"), CertSN);
        task->SetAttribute(QStringLiteral("CERTISSUERSN"), CertIssuerSN);
    }
    const qo::TXmlElement answer = task->ExecXMLNode();
    // Three outcomes follow. Anything but "1" lets the login go on; "1" with can_overwrite_session
    // "0" is refused with an error; "1" with another or no value there is put to the user.
    if (answer.GetAttribute(QStringLiteral("session_already_exists")) != u"1")
        return;
    const QString name = UserName.isEmpty() ? CertSN : UserName;
    if (answer.GetAttribute(QStringLiteral("can_overwrite_session")) == u"0")
        throw ENError(plat::Format(SSessionExistsRefused, {name}), 0);
    // Without a user to ask, the open session is not taken away.
    const TMsgDlgProc& ask = MsgDlgProc();
    if (!ask || ask(plat::mtConfirmation, plat::Format(SSessionExistsConfirm, {name}), QString(),
                    plat::mbYesNo) != plat::mrYes)
        silentAbort();
}

void TNServer::Login(const QString& UserName, const QString& Password, const QString& NewPassword,
                     qint64 Budget_ID, plat::TDateTime WorkDate) {
    const INServerTaskPtr task = sessionTask(*this, SessionProvider, QStringLiteral("login"));
    task->SetAttribute(QStringLiteral("LOGIN"), UserName);
    task->SetAttribute(QStringLiteral("PASSWORD"), EncodePassword(Password));
    // The attribute is left out altogether when no change is wanted, so an ordinary login does not
    // send an empty new password.
    if (!NewPassword.isEmpty())
        task->SetAttribute(QStringLiteral("NEW_PASSWORD"), EncodePassword(NewPassword));
    task->SetAttribute(QStringLiteral("BUDGET_ID"), plat::IntToStr(Budget_ID));
    task->SetAttribute(QStringLiteral("CURDATE"), DateTime2XML(WorkDate));
    const qo::TXmlElement answer = task->ExecXMLNode();
    // The identity fields are written only after the answer has arrived, so a refused login leaves
    // the previous values in place.
    FSessionID = plat::StrToInt64(answer.GetAttribute(QStringLiteral("SESSION_ID")));
    FUserName = UserName;
    FBudget_ID = Budget_ID;
    FWorkDate = WorkDate;
}

void TNServer::Logout() {
    const INServerTaskPtr task = sessionTask(*this, SessionProvider, QStringLiteral("logout"));
    task->SetAttribute(QStringLiteral("SESSION_ID"), plat::IntToStr(FSessionID));
    task->ExecResult();
}

void TNServer::OpenNoBody() {
    // The comparison ignores letter case, so a session opened as "NoBody" is kept too. Another
    // user's session is closed below, and a failed logout does not prevent the anonymous one.
    if (FActive && plat::LowerCase(FUserName) == u"nobody")
        return;
    Close(false);
    Open(QStringLiteral("nobody"), QString(), 0, plat::Date());
}

void TNServer::OpenForDesign() {
    // With true, a failed logout is raised and nothing is reopened. Close has marked the session
    // closed by then, so calling again goes straight on to the opening.
    Close(true);
    // Done ahead of Open, which would otherwise initialize itself from the client settings instead
    // of the design ones.
    if (!Initialized())
        InitForDesign();
    Open(QStringLiteral("root"), DesignPassword, 0, plat::Date());
}

void TNServer::InitForDesign() {
    QString path = IniFileName;
    if (!path.isEmpty()) {
        path = DesignSettingsFolder + path;
        // A settings file that does not exist is treated like an unnamed one, and both lead to the
        // built-in settings below.
        if (!QFile::exists(path))
            path.clear();
    }
    plat::TMemIniFile ini(path);
    if (path.isEmpty()) {
        // The section and key names must match those serverSetting reads. Interactive and the
        // compression keys are not written, so Init finds them empty and turns all three flags on.
        // For a machine named host1 the server becomes "host1:2001".
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("CORBA"));
        ini.WriteString(QStringLiteral("CORBA"), QStringLiteral("Server"),
                        QSysInfo::machineHostName() + QStringLiteral(":2001"));
    }
    Init(&ini);
}

void TNServer::Close(bool RaiseErrors) {
    // Makes repeated closing harmless: Done, the destructor and OpenNoBody can call this without
    // checking first.
    if (!FActive)
        return;
    const INServerConnectionPtr driver = Intf();
    std::exception_ptr failure;
    // Held while logging out, so that no standard handler starts a dialog about the logout; the
    // count always goes back down, whatever fails.
    DisableInteractive();
    // Logout comes before DoneConnection because its task needs the connection. Failures are
    // stored instead of thrown, so that the release, the lock count and FActive are all dealt with
    // first.
    try {
        if (driver)
            driver->BeforeLogout();
        Logout();
    } catch (const std::exception& e) {
        LogRecord(SLogoutErrorPrefix.toString() + plat::ExceptionMessage(e));
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (driver)
            driver->DoneConnection();
    } catch (...) {
        // The first failure wins: a logout error is not replaced by a later one from releasing the
        // connection.
        if (!failure)
            failure = std::current_exception();
    }
    EnableInteractive();
    // Cleared even after a failure, so the object can be opened again and Done can go on to drop
    // the driver.
    FActive = false;
    if (failure && RaiseErrors)
        std::rethrow_exception(failure);
}

// --- data packets and metadata -----------------------------------------------------------

namespace {

TNServerFieldDef fieldDef(const plat::Variant& Type, const plat::Variant& Name, const plat::Variant& Length,
                          const plat::Variant& Scale) {
    TNServerFieldDef def;
    // The number is cast straight to the enumeration, so the order of the TNDataType values is
    // part of the exchange with the server and must not be rearranged.
    def.DataType = TNDataType(Type.AsInt32());
    def.Name = plat::VarToStr(Name);
    def.Length = Length.AsInt32();
    def.Scale = Scale.AsInt32();
    return def;
}

// Null keeps a missing attribute distinct from one present but empty.
plat::Variant attributeValue(const qo::TXmlElement& Element, const QString& Name) {
    return Element.HasAttribute(Name) ? plat::Variant(Element.GetAttribute(Name)) : plat::Variant::Null();
}

} // namespace

void TNServerMetadata::LoadFromXML(const QString& Text) {
    const qo::TXmlDocument doc = qo::XMLPr::Load(Text);
    const std::pair<const char*, std::vector<TNServerFieldDef>*> sections[] = {
        {"fields", &Fields}, {"header", &Header}, {"params", &Params}};
    for (const auto& [name, defs] : sections) {
        defs->clear();
        const qo::TXmlElement node = qo::XMLPr::FindNode(doc, QString::fromLatin1(name));
        // Children are taken by position, whatever their tag names. A child with name="ID",
        // len="10" and scale="0" gives a field named ID with Length 10 and Scale 0.
        for (qo::TXmlElement item = node ? node.FirstChildElement() : qo::TXmlElement(); item;
             item = item.NextSiblingElement())
            defs->push_back(fieldDef(
                attributeValue(item, QStringLiteral("type")), attributeValue(item, QStringLiteral("name")),
                attributeValue(item, QStringLiteral("len")), attributeValue(item, QStringLiteral("scale"))));
    }
}

void TNServerMetadata::LoadFromVariant(const plat::Variant& Value) {
    // The order here is the order of the outer array: part 0 fills Fields, part 1 Header and part
    // 2 Params.
    std::vector<TNServerFieldDef>* sections[] = {&Fields, &Header, &Params};
    for (int i = 0; i < 3; ++i) {
        std::vector<TNServerFieldDef>& defs = *sections[i];
        defs.clear();
        const plat::Variant part = plat::VarArrayGet(Value, {i});
        const plat::Variant types = plat::VarArrayGet(part, {0});
        const plat::Variant names = plat::VarArrayGet(part, {1});
        const plat::Variant lengths = plat::VarArrayGet(part, {2});
        const plat::Variant scales = plat::VarArrayGet(part, {3});
        // Bounds start at 0, so names 0..4 give 5 fields and an empty array, with high bound -1,
        // gives none. The names set the count, and the other three arrays must be at least as
        // long.
        const int count = plat::VarArrayHighBound(names, 1) + 1;
        for (int k = 0; k < count; ++k)
            defs.push_back(fieldDef(plat::VarArrayGet(types, {k}), plat::VarArrayGet(names, {k}),
                                    plat::VarArrayGet(lengths, {k}), plat::VarArrayGet(scales, {k})));
    }
}

void TNServer::GetMetadata(const QString& ProviderName, TNServerMetadata& Metadata) {
    plat::Variant answer;
    checkedDriver(*this)->GetMetadata(ProviderName, answer);
    // The driver decides the form: text is read as XML, and anything else is taken as the nested
    // arrays.
    if (plat::VarIsStr(answer))
        Metadata.LoadFromXML(plat::VarToStr(answer));
    else
        Metadata.LoadFromVariant(answer);
}

namespace {

QString escapedList(const QStringList& values) {
    return VarArrayToEscapedStr(StringsToVarArray(values));
}

// A one-dimensional section of the answer as exactly Count texts.
QStringList escapedSection(const qo::TXMLResponseReader& answer, QStringView name, int count) {
    QString storage;
    plat::Variant values;
    // The text is copied out by toString() at once, so the local storage may go away when this
    // returns.
    EscapedStrToVarArray(answer.ExtractCData(name, storage).toString(), count, 0, true, values);
    return VarArrayToStrings(values);
}

} // namespace

TNFetchPacket TNServer::Fetch(const TNFetchRequest& Request) {
    const INServerTaskPtr task = sessionTask(*this, QStringLiteral("DATASETFETCH"), QStringLiteral("fetch"));
    task->SetAttribute(QStringLiteral("providerName"), Request.ProviderName);
    task->SetAttribute(QStringLiteral("paramNames"), escapedList(Request.ParamNames));
    task->SetAttribute(QStringLiteral("paramValues"), escapedList(Request.ParamValues));
    task->SetAttribute(QStringLiteral("fields"), escapedList(Request.Fields));
    task->SetAttribute(QStringLiteral("indexFieldNames"), escapedList(Request.IndexFieldNames));
    task->SetAttribute(QStringLiteral("indexFieldValues"), escapedList(Request.IndexFieldValues));
    task->SetAttribute(QStringLiteral("headFields"), escapedList(Request.HeadFields));
    task->SetAttribute(QStringLiteral("maxRows"), plat::IntToStr(Request.MaxRows));
    task->SetAttribute(QStringLiteral("dataVersion"), plat::CurrToStr(Request.DataVersion));
    // Read afresh for each packet, so a change through SetServerParams applies from the next
    // fetch.
    task->SetAttribute(QStringLiteral("zip_result"),
                       FServerCompression ? QStringLiteral("1") : QStringLiteral("0"));
    TNFetchPacket packet;
    // The answer is stored in the packet before the reader is made over it, and must stay
    // unchanged afterwards, because extracted sections can refer to its text.
    packet.Answer = task->ExecResult();

    // The server always sends every mark; a missing count reads as 0, a missing record count as
    // unknown (-1), and a missing version leaves the one given.
    const qo::TXMLResponseReader answer(packet.Answer,
                                        {u"recordCount", u"fieldCount", u"rowCount", u"headerCount",
                                         u"deletedCount", u"dataVersion", u"finished"},
                                        {u"RESULT", u"HEADER", u"DELETED"});
    packet.RecordCount = answer.ExtractInt(u"recordCount", -1);
    packet.FieldCount = answer.ExtractInt(u"fieldCount", 0);
    packet.RowCount = answer.ExtractInt(u"rowCount", 0);
    const int headerCount = answer.ExtractInt(u"headerCount", 0);
    const int deletedCount = answer.ExtractInt(u"deletedCount", 0);
    packet.DataVersion = Request.DataVersion;
    QString version;
    if (answer.TryExtractVal(u"dataVersion", version))
        packet.DataVersion = plat::StrToCurr(version);
    packet.Finished = answer.ExtractVal(u"finished") == u"1";
    // The rows stay as escaped text and are split only by RowsArray. The storage belongs to the
    // packet, so text that had to be assembled there lives as long as RowsText does.
    packet.RowsText = answer.ExtractCData(u"RESULT", packet.RowsStorage);
    // The product is formed in 64 bits: 70000 fields by 70000 rows is 4900000000, which would
    // overflow an int and could slip under the limit. Negative counts are refused first, since two
    // of them would multiply to a positive number.
    if (packet.FieldCount < 0 || packet.RowCount < 0 ||
        qint64(packet.FieldCount) * packet.RowCount > MaxEscapedArrayElements)
        throw plat::EVariantArrayCreateError(plat::SysConst::SVarArrayCreate.toString());
    packet.HeaderValues = escapedSection(answer, u"HEADER", headerCount);
    packet.Deleted = escapedSection(answer, u"DELETED", deletedCount);
    return packet;
}

plat::Variant TNServer::Fetch(const QString& ProviderName, const plat::Variant& ParamNames,
                              const plat::Variant& ParamValues, const plat::Variant& Fields,
                              const plat::Variant& IndexFieldNames, const plat::Variant& IndexFieldValues,
                              int MaxRows, const plat::Variant& HeadFields, plat::Variant& HeaderValues,
                              bool& Finished, plat::Currency& DataVersion, int& RecordCount,
                              plat::Variant& Deleted) {
    TNFetchRequest request;
    request.ProviderName = ProviderName;
    request.ParamNames = VarArrayToStrings(ParamNames);
    request.ParamValues = VarArrayToStrings(ParamValues);
    request.Fields = VarArrayToStrings(Fields);
    request.IndexFieldNames = VarArrayToStrings(IndexFieldNames);
    request.IndexFieldValues = VarArrayToStrings(IndexFieldValues);
    request.HeadFields = VarArrayToStrings(HeadFields);
    request.MaxRows = MaxRows;
    // DataVersion works in both directions: the caller's version is taken here, before the fetch,
    // and replaced by the packet's one below.
    request.DataVersion = DataVersion;
    const TNFetchPacket packet = Fetch(request);
    // The outputs change only when the whole answer has been read.
    plat::Variant rows = packet.RowsArray();
    HeaderValues = StringsToVarArray(packet.HeaderValues);
    Deleted = StringsToVarArray(packet.Deleted);
    Finished = packet.Finished;
    DataVersion = packet.DataVersion;
    RecordCount = packet.RecordCount;
    return rows;
}

} // namespace nux

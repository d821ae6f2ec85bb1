/*
 * Turns the text a server job returns into an error object and settles what becomes of that error.
 * GetError recognises the error by its prefix, or by walking the sub-task answers of a "TASK"
 * request, and adjusts the job's request and result so that the job can be repeated. HandleError
 * then offers the error to the handler registry, and what no handler settles is thrown. Two flags
 * must be kept apart: the Handled argument asks for another run, while the error's own FHandled
 * turns a later raise into a silent abort. The registry is shared by the whole process under one
 * mutex; error objects have no lock.
 */
#include "server/NServerResult.h"

#include "server/NServerJobs.h"

#include "core/NError.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Xmlutils.h"

#include <map>
#include <mutex>
#include <optional>

namespace nux {

namespace {

const QString IgnoreParamsName = QStringLiteral("IGNORE_PARAMS");
const QString IgnoreExceptionName = QStringLiteral("ignore_exception");

bool beginsWith(const QString& text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseSensitive);
}

// The first element at or after the node among its siblings that a TASK pairs: elements other
// than "ignore_exception".
qo::TXmlNode pairedFrom(qo::TXmlNode node) {
    // A request being repeated can carry "ignore_exception" elements added by ApplyIgnoreParams,
    // and text may stand between elements. Counting either would shift the pairing and match
    // sub-tasks with the wrong answers.
    while (node && (!node.IsElement() || node.NodeName() == IgnoreExceptionName))
        node = node.NextSibling();
    return node;
}

} // namespace

// --- TNServerErrorIntf -------------------------------------------------------------------

TNServerErrorIntf::TNServerErrorIntf(const QString& SourceType, const QString& SourceData,
                                     const QString& Message, qint32 Code)
    : FSourceType(SourceType), FSourceData(SourceData), FMessage(Message), FCode(Code) {}

std::shared_ptr<TNServerErrorIntf> TNServerErrorIntf::CreateFromXML(const QString& Text) {
    // The default constructor is private, so std::make_shared cannot reach it and plain new is
    // used.
    std::shared_ptr<TNServerErrorIntf> error(new TNServerErrorIntf());
    // The kind keeps its colon: "error:<e/>" has the colon at 5, so left(6) gives "error:" and
    // mid(6) gives "<e/>". Without a colon, indexOf returns -1, the kind becomes empty and the
    // whole text is the data.
    const qsizetype colon = Text.indexOf(u':');
    error->FSourceType = Text.left(colon + 1);
    error->FSourceData = Text.mid(colon + 1);
    qo::TXmlDocument doc;
    try {
        doc = qo::LoadFromXML(error->FSourceData);
    } catch (const qo::EXMLDocError&) {
        // Whatever the server sent is its error still: the caller gets it with the raw text, as
        // a plain server message, not as an XML error of its own.
        error->FMessage = SServerErrorHappened.toString() + QChar(13) + Text;
        // Only kind, text and message are filled in here; the code stays -1 and there are no
        // ignorable pairs.
        return error;
    }
    const qo::TXmlElement root = doc.DocumentElement();
    error->FMessage = GetServerErrorText(root, QStringLiteral("MESSAGE"));
    error->FExInfo = GetServerErrorText(root, QStringLiteral("ALTERMSG"));
    error->FParams = GetServerErrorText(root, QStringLiteral("PARAMS"));
    error->FCode = root.HasAttribute(QStringLiteral("code"))
                       ? plat::StrToIntDef(root.GetAttribute(QStringLiteral("code")), -1)
                       : -1;
    const qo::TXmlElement list = qo::GetFirstElement(root, IgnoreParamsName);
    // The presence of the outer element alone makes the error ignorable. With no pairs inside it,
    // GetHasIgnoreParams is true while IgnoreParamsAssigned is false. The pairs are nested
    // elements of the same name.
    error->FIgnorable = !list.IsNull();
    for (qo::TXmlElement item = list.FirstChildElement(); item; item = item.NextSiblingElement())
        if (item.TagName() == IgnoreParamsName)
            error->FIgnoreParams.emplace_back(item.GetAttribute(QStringLiteral("CODE")),
                                              item.GetAttribute(QStringLiteral("PARAM")));
    return error;
}

QString TNServerErrorIntf::GetIgnoreParamCode(int Index) const {
    if (Index < 0 || Index >= int(FIgnoreParams.size()))
        throw plat::EListError(plat::SysConst::SListIndexError, {Index});
    return FIgnoreParams[size_t(Index)].Code;
}

QString TNServerErrorIntf::GetIgnoreParamValue(int Index) const {
    if (Index < 0 || Index >= int(FIgnoreParams.size()))
        throw plat::EListError(plat::SysConst::SListIndexError, {Index});
    return FIgnoreParams[size_t(Index)].Param;
}

// Empty for the "exception:" and "QOR-" kinds, even when the text after "exception:" did load as
// XML.
QString TNServerErrorIntf::GetErrorXML() const {
    return FSourceType == SErrorKindError ? FSourceData : QString();
}

void TNServerErrorIntf::ApplyIgnoreParams(const INServerJobPtr& Job, bool ForAll) {
    const qo::TXmlElement request = Job->GetRequest();
    bool appended = false;
    for (const TIgnoreParam& pair : FIgnoreParams) {
        if (pair.Code.isEmpty())
            continue;
        if (ForAll)
            TIgnoreParams::AssignParam(request, pair.Code);
        else
            TIgnoreParams::AssignParam(request, pair.Code, pair.Param);
        appended = true;
    }
    // Reached when there are no pairs or when each has an empty code; the request then names the
    // error's own code, which is "-1" if the server gave none.
    if (!appended)
        TIgnoreParams::AssignParam(request, plat::IntToStr(FCode));
}

ENError TNServerErrorIntf::CreateException() const {
    ENError error(FSourceData, FMessage, FExInfo, FCode);
    error.SetParams(FParams);
    for (const TIgnoreParam& pair : FIgnoreParams)
        error.AddIgnoreParam(pair.Code, pair.Param);
    return error;
}

void TNServerErrorIntf::RaiseException() const {
    throw CreateException();
}

void TNServerErrorIntf::RaiseOrAbort() const {
    if (FHandled)
        throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
    throw CreateException();
}

// Takes ownership of the exception: the caller's pointer is empty afterwards in both throwing
// branches, so the same exception cannot be raised twice through it.
void TNServerErrorIntf::CheckRaise(std::unique_ptr<plat::Exception>& E) const {
    if (!E)
        return;
    if (FHandled) {
        E.reset();
        throw plat::EAbort(plat::SysConst::SOperationAborted.toString());
    }
    const std::unique_ptr<plat::Exception> error = std::move(E);
    error->Raise();
}

// The error must already be owned by a shared_ptr, otherwise shared_from_this throws
// std::bad_weak_ptr. When Handled comes back true nothing is thrown, whatever RaiseIfUnhandled
// says, because the job is to run again.
void TNServerErrorIntf::HandleError(const INServerJobPtr& Job, bool& Handled, bool RaiseIfUnhandled) {
    TNServerErrorHandlers::Handle(Job, shared_from_this(), Handled);
    if (!Handled && RaiseIfUnhandled)
        RaiseOrAbort();
}

// --- TNServerResult ----------------------------------------------------------------------

bool TNServerResult::GetError(const QString& Text, INServerErrorPtr& Error) {
    Error.reset();
    if (beginsWith(Text, SErrorKindError) || beginsWith(Text, SErrorKindException)) {
        Error = TNServerErrorIntf::CreateFromXML(Text);
        return true;
    }
    if (beginsWith(Text, SErrorKindQor)) {
        const qsizetype dash = Text.indexOf(u'-');
        // Takes the four characters after the first dash: "QOR-1234: text" has it at 3, so mid(4,
        // 4) gives "1234" and the code 1234. Four characters that do not form a number give -1.
        const qint32 code = plat::StrToIntDef(Text.mid(dash + 1, 4), -1);
        Error = std::make_shared<TNServerErrorIntf>(SErrorKindQor.toString(), Text,
                                                    SServerErrorHappened.toString() + QChar(13) + Text, code);
        return true;
    }
    return false;
}

bool TNServerResult::GetError(const INServerJobPtr& Job, INServerErrorPtr& Error) {
    Error.reset();
    const QString result = Job->GetResult();
    // A plain error text is tested first because it is not XML and must not reach LoadFromXML
    // below. A "TASK" result that fails to load there throws out of this method.
    if (GetError(result, Error)) {
        Job->SetResult(QString());
        return true;
    }
    const qo::TXmlElement request = Job->GetRequest();
    if (request.TagName() != u"TASK")
        return false;
    const qo::TXmlDocument answer = qo::LoadFromXML(result);
    if (!DoCheckTaskErrors(request, answer.DocumentElement(), Error))
        return false;
    Job->SetResult(answer.Xml());
    return true;
}

// Stops at the first failure. With sub-tasks A, B and C answered true, false and true, A is
// removed, B gives the error and C is never looked at, so a repeat sends B and C. Removals are
// made during the walk and therefore stand even when it returns false.
bool TNServerResult::DoCheckTaskErrors(const qo::TXmlElement& Request, const qo::TXmlElement& Result,
                                       INServerErrorPtr& Error) {
    Error.reset();
    qo::TXmlNode sent = Request.FirstChild();
    qo::TXmlNode answered = Result.FirstChild();
    for (;;) {
        sent = pairedFrom(sent);
        answered = pairedFrom(answered);
        if (!sent || !answered)
            return false;
        const QString completed = qo::TXmlElement(answered).GetAttribute(QStringLiteral("completed"));
        // The added "error:" prefix guarantees that GetError recognises the text, so this branch
        // returns true.
        if (completed == u"false")
            return GetError(SErrorKindError.toString() + qo::GetTextCDATA(answered, QStringLiteral("errStr")),
                            Error);
        if (completed == u"true") {
            // Step to the next sibling before removing the node, since a detached node no longer
            // leads to the rest of the list.
            const qo::TXmlNode done = sent;
            sent = sent.NextSibling();
            Request.RemoveChild(done);
        } else {
            // An answer whose "completed" is absent or has another value is not an error, but its
            // sub-task stays in the request.
            sent = sent.NextSibling();
        }
        answered = answered.NextSibling();
    }
}

bool TNServerResult::ExtractWarningsHints(const qo::TXmlElement& Node, QStringList& Warnings,
                                          QStringList& Hints) {
    Warnings.clear();
    Hints.clear();
    const auto collect = [&](const qo::TXmlElement& node) {
        for (qo::TXmlNode child = node.FirstChild(); child;) {
            // Fetched before RemoveChild can detach the child, so that the loop can go on.
            const qo::TXmlNode next = child.NextSibling();
            const QString name = child.IsElement() ? child.NodeName() : QString();
            QStringList* into = name == u"WARNINGS" ? &Warnings : name == u"HINTS" ? &Hints : nullptr;
            if (into) {
                for (const qo::TXmlNode& item : child.ChildNodes())
                    into->append(item.Text());
                node.RemoveChild(child);
            }
            child = next;
        }
    };
    if (Node.TagName() == u"TASK") {
        for (qo::TXmlElement child = Node.FirstChildElement(); child; child = child.NextSiblingElement())
            collect(child);
    } else {
        collect(Node);
    }
    // An empty WARNINGS or HINTS element is removed too but adds nothing, so the node may have
    // changed although the result is false.
    return !Warnings.isEmpty() || !Hints.isEmpty();
}

// --- TNServerErrorHandlers ---------------------------------------------------------------

namespace {

// Lock guards both members. Default lies outside the optional map, so the default handler works at
// design time as well.
struct TRegistry {
    std::mutex Lock;
    // None at design time.
    std::optional<std::map<qint64, TNServerResultHandlerProc>> Handlers;
    TNServerResultHandlerProc Default;
};

TRegistry& registry() {
    static TRegistry value;
    // Runs once, on the first use of the registry: design time is judged then and not asked about
    // again.
    static const bool made = [] {
        if (!qo::IsDesignTime())
            value.Handlers.emplace();
        return true;
    }();
    (void)made;
    return value;
}

} // namespace

void TNServerErrorHandlers::RegisterHandler(qint64 Code, TNServerResultHandlerProc Handler) {
    TRegistry& reg = registry();
    std::lock_guard guard(reg.Lock);
    if (!reg.Handlers)
        return;
    // emplace never replaces an entry, so on a duplicate the earlier handler stays in force. To
    // change a handler, unregister its code first.
    if (!reg.Handlers->emplace(Code, std::move(Handler)).second)
        throw plat::EListError(plat::SysConst::SGenericDuplicateItem.toString());
}

void TNServerErrorHandlers::UnregisterHandler(qint64 Code) {
    TRegistry& reg = registry();
    std::lock_guard guard(reg.Lock);
    if (reg.Handlers)
        reg.Handlers->erase(Code);
}

// An empty function switches the default off; the returned one lets a caller restore it later.
TNServerResultHandlerProc TNServerErrorHandlers::SetDefaultHandler(TNServerResultHandlerProc Handler) {
    TRegistry& reg = registry();
    std::lock_guard guard(reg.Lock);
    TNServerResultHandlerProc previous = std::move(reg.Default);
    reg.Default = std::move(Handler);
    return previous;
}

TNServerResultHandlerProc TNServerErrorHandlers::DefaultHandler() {
    TRegistry& reg = registry();
    std::lock_guard guard(reg.Lock);
    return reg.Default;
}

void TNServerErrorHandlers::Handle(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled) {
    Handled = false;
    TNServerResultHandlerProc byCode;
    TNServerResultHandlerProc fallback;
    {
        // Handlers are copied under the lock and called after it is released. A handler may
        // therefore register or unregister handlers itself; with the non-recursive mutex still
        // held, that would deadlock.
        TRegistry& reg = registry();
        std::lock_guard guard(reg.Lock);
        if (reg.Handlers) {
            const auto found = reg.Handlers->find(qint64(Error->GetCode()));
            if (found != reg.Handlers->end())
                byCode = found->second;
        }
        fallback = reg.Default;
    }
    if (byCode)
        byCode(Job, Error, Handled);
    // The test reads the error's own mark, not Handled. After a code handler that only asks for
    // another run, the default handler is still called and can change Handled.
    if (!Error->GetHandled() && fallback)
        fallback(Job, Error, Handled);
}

void TNServerErrorHandlers::Clear() {
    TRegistry& reg = registry();
    std::lock_guard guard(reg.Lock);
    // Empties the map but keeps it, so registration works again afterwards.
    if (reg.Handlers)
        reg.Handlers->clear();
    reg.Default = nullptr;
}

} // namespace nux

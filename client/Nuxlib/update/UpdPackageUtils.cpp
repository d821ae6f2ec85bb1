/*
 * Carries out the client's side of an update as a dialogue with the server: each step sends an
 * UPDPACKAGE element through ExecXML, and most steps decide on the attributes of the parsed
 * answer. RunOfflineUpdate looks for a waiting package and passes it to RunUpdate, which
 * validates, asks the user where needed, launches and then ends the client. ResetUpdate uses the
 * same validation request but leaves the client running. The only state kept between calls is the
 * replaceable procedure that ends the client.
 */
#include "update/UpdPackageUtils.h"

#include "core/NError.h"
#include "core/NSettings.h"
#include "core/NXMLUtils.h"
#include "core/uCommon.h"
#include "server/ServIntf.h"

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/XmlDom.h"
#include "qo_lib_rt/Xmlutils.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace nux {

namespace {

constexpr int AskFlags = MB_OKCANCEL | MB_ICONWARNING;               // 0x31
constexpr int StopFlags = MB_OK | MB_ICONSTOP;                       // 0x10
constexpr int ConfirmLaunchFlags = MB_OKCANCEL | MB_ICONINFORMATION; // 0x41
constexpr int ClosingFlags = MB_OK | MB_ICONINFORMATION;             // 0x40

// Nothing reads the code with which the client ends for an update.
constexpr int UpdateExitCode = 0;

using TAttributes = std::initializer_list<std::pair<QString, QString>>;

// The request element, its values set as attributes (never spliced into markup), in the order
// the server is used to: action first.
qo::TXmlElement Request(const QString& action, TAttributes attributes = {}) {
    const qo::TXmlDocument document = qo::TXmlDocument::New();
    const qo::TXmlElement request = document.CreateElement(QStringLiteral("UPDPACKAGE"));
    document.SetDocumentElement(request);
    request.SetAttribute(QStringLiteral("action"), action);
    for (const auto& [name, value] : attributes)
        request.SetAttribute(name, value);
    return request;
}

// The root element of the server's answer.
qo::TXmlElement Ask(const qo::TXmlElement& request) {
    // For requests whose answer decides something; callers that only need the server to act use
    // ExecXML directly and drop the text.
    return qo::LoadFromXML(ExecXML(request)).DocumentElement();
}

// The attribute as an integer by the platform's conversion: a missing or non-numeric value
// raises the conversion error.
int IntegerAttr(const qo::TXmlElement& element, const QString& name) {
    return GetAttrValue(element, name).AsInt32();
}

// The meaning of valid_kind in the answer depends on ignoreStatus: a missing archive is 3 when the
// status counts and 2 when it is ignored, because the code for a wrong status drops out. Each
// caller therefore has its own switch.
qo::TXmlElement Validate(const QString& id, const QString& version, bool ignoreStatus) {
    if (ignoreStatus)
        return Ask(Request(QStringLiteral("is_update_valid"),
                           {{"ignore_dispstatus", "1"}, {"ID", id}, {"VERSION", version}}));
    return Ask(Request(QStringLiteral("is_update_valid"), {{"ID", id}, {"VERSION", version}}));
}

// Anything but OK counts as a refusal.
bool Confirmed(const QString& text) {
    return ShowMessage(text, AskFlags) == IDOK;
}

// Both formats passed in take two texts in this order: the package's source build, then the
// system's version from max_build.
QString BuildMismatchText(QStringView format, const qo::TXmlElement& answer) {
    return plat::Format(format, {GetStrAttr(answer, QStringLiteral("SOURCE_BUILD")),
                                 GetStrAttr(answer, QStringLiteral("max_build"))});
}

void ShowArchiveMissing(const qo::TXmlElement& answer) {
    const QString path = GetStrAttr(answer, QStringLiteral("BUNDLE_PATH"));
    ShowMessage(path.isEmpty() ? SUpdateNoArchive.toString() : plat::Format(SUpdateArchiveNotFound, {path}),
                StopFlags);
}

// The whole answer goes into the message, so that the user can pass it on to support.
[[noreturn]] void RaiseUnrecognised(const qo::TXmlElement& answer) {
    throw plat::Exception(SUpdateUnrecognisedAnswer, {answer.Xml()});
}

[[noreturn]] void EndProcessAtOnce(int code) {
    // The registry file is replaced whole on every change: a change another thread is making
    // is waited for, so that it lands rather than stopping halfway.
    plat::CurrentUserHive()->KeyExists({});
    FlushLog();
    std::fflush(nullptr);
    // Runs no destructors and no atexit handlers, and need not flush C streams, which is why the
    // log and the streams are flushed before it.
    std::_Exit(code);
}

// A local static is built on first use, so the procedure can be set at any point of start-up. The
// reference lets SetEndClientProc swap it in place.
TEndClientProc& EndClientProc() {
    static TEndClientProc proc;
    return proc;
}

// An installed procedure may return, and RunUpdate then returns to its caller; the default one
// never does.
void EndClient() {
    if (const TEndClientProc& proc = EndClientProc())
        proc(UpdateExitCode);
    else
        EndProcessAtOnce(UpdateExitCode);
}

void CheckTuned() {
    const qo::TXmlElement answer = Ask(Request(QStringLiteral("is_tuned")));
    if (IntegerAttr(answer, QStringLiteral("tuned")) == 0)
        throw plat::Exception(SUpdateNotTuned.toString());
}

} // namespace

TEndClientProc SetEndClientProc(TEndClientProc AProc) {
    return std::exchange(EndClientProc(), std::move(AProc));
}

void RunOfflineUpdate() {
    try {
        const qo::TXmlElement answer = Ask(Request(QStringLiteral("has_update_offline")));
        const QString id = GetStrAttr(answer, QStringLiteral("ID"));
        // An ID of blanks alone counts as no update, even when is_offline is 1.
        if (GetIntAttr(answer, QStringLiteral("is_offline")) == 1 && !plat::Trim(id).isEmpty())
            RunUpdate(id, GetStrAttr(answer, QStringLiteral("VERSION")),
                      GetStrAttr(answer, QStringLiteral("old_build")),
                      GetStrAttr(answer, QStringLiteral("new_build")), true);
    } catch (const ENError& error) {
        // The try block also spans RunUpdate, so code 21 raised by its validation or launch
        // request is only logged too. Other server errors go on to the caller.
        if (error.Code() != UpdateNoRightsCode)
            throw;
        LogRecord(SOfflineUpdateNoRights.toString());
    }
}

// AOffline leaves out only the question about stopping the system; a doubtful status or build is
// still put to the user. With valid_kind 1 and AOffline false the user confirms twice, and the
// launch then carries forced="1".
void RunUpdate(const QString& AId, const QString& AVersion, const QString& AOldBuild,
               const QString& ANewBuild, bool AOffline) {
    CheckTuned();
    const qo::TXmlElement answer = Validate(AId, AVersion, false);
    bool go = false;
    bool forced = false;
    // A missing valid_kind raises in IntegerAttr rather than passing for 0, the code that lets the
    // update go ahead.
    switch (IntegerAttr(answer, QStringLiteral("valid_kind"))) {
    case 0:
        go = true;
        break;
    case 1:
        go = Confirmed(
            plat::Format(SUpdateStatusNotInitial, {GetStrAttr(answer, QStringLiteral("DISPSTATUS"))}));
        forced = true;
        break;
    case 2:
        go = Confirmed(BuildMismatchText(SUpdateBuildMismatch, answer));
        forced = true;
        break;
    case 3:
        ShowArchiveMissing(answer);
        break;
    default:
        RaiseUnrecognised(answer);
    }
    if (!go)
        return;

    QString word = SUpdateFound.toString();
    if (!AOffline) {
        if (ShowMessage(SUpdateStopSystem.toString(), ConfirmLaunchFlags) != IDOK)
            return;
        word = SUpdateInitiated.toString();
    }
    // The launch answer tells nothing the client acts on: it ends either way.
    if (forced)
        ExecXML(Request(QStringLiteral("launch_update"), {{"forced", "1"}, {"ID", AId}}));
    else
        ExecXML(Request(QStringLiteral("launch_update"), {{"ID", AId}}));
    // SUpdateClosing begins with a space, so the word is simply put before it. The client ends
    // only after this message has been answered.
    ShowMessage(word + plat::Format(SUpdateClosing, {AOldBuild, ANewBuild}), ClosingFlags);
    EndClient();
}

// Kind 0 resets the status without a question, kind 1 asks about the differing builds first, and
// kind 2 only reports the missing archive.
void ResetUpdate(const QString& AId, const QString& AVersion) {
    const qo::TXmlElement answer = Validate(AId, AVersion, true);
    bool go = false;
    switch (IntegerAttr(answer, QStringLiteral("valid_kind"))) {
    case 0:
        go = true;
        break;
    case 1:
        go = Confirmed(BuildMismatchText(SResetBuildMismatch, answer));
        break;
    case 2:
        ShowArchiveMissing(answer);
        break;
    default:
        RaiseUnrecognised(answer);
    }
    if (go)
        ExecXML(Request(QStringLiteral("reset_update_status"), {{"ID", AId}, {"VERSION", AVersion}}));
}

} // namespace nux

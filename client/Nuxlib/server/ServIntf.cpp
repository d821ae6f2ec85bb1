/*
 * Free functions through which client code runs XML tasks on the global NServer, parses their
 * results and reaches the user interface. ExecXML returns the raw result text; ParseResult loads
 * such a text, strips its warnings and hints and hands back the cleaned root. Message boxes and
 * the login form are run through the UI dispatcher, so these calls may come from other threads.
 * The registered login form is shared state behind a mutex.
 */
#include "server/ServIntf.h"

#include "core/DialogSeams.h"
#include "core/NError.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "qo_lib_rt/Xmlutils.h"

#include <mutex>

namespace nux {

namespace {

bool sameName(const QString& Name, QStringView Expected) {
    return Name.compare(Expected, Qt::CaseInsensitive) == 0;
}

// The items of a WARNINGS or HINTS element: its children, less the blanks between them.
std::vector<qo::TXmlNode> items(const qo::TXmlNode& List) {
    std::vector<qo::TXmlNode> found;
    // Blank text must be left out because the number of items decides on numbering: a single
    // indented item would otherwise count as three nodes and get a number.
    for (const qo::TXmlNode& child : List.ChildNodes())
        if (child.IsElement() || !child.Text().trimmed().isEmpty())
            found.push_back(child);
    return found;
}

// Appends the items to Text and counts the numbered ones on in Number.
void collect(const qo::TXmlNode& List, QString& Text, int& Number) {
    // Number runs on across lists, but a list with one item neither shows nor uses a number. Lists
    // of 2, 1 and 2 items come out as "1.", "2.", one unnumbered line, "3.", "4.".
    const std::vector<qo::TXmlNode> found = items(List);
    const bool numbered = found.size() > 1;
    for (const qo::TXmlNode& item : found) {
        if (numbered)
            Text += QString::number(Number++) + QStringLiteral(". ");
        Text += item.Text() + QStringLiteral("\r\n");
    }
}

struct TLoginFormSlot {
    std::mutex Lock;
    ILoginFormPtr Form;
};

TLoginFormSlot& loginForm() {
    static TLoginFormSlot slot;
    return slot;
}

} // namespace

QString ExecXML(const QString& Text) {
    const qo::TXmlDocument doc = qo::LoadFromXML(Text);
    INServerTaskPtr task;
    GetNServerTaskIntf(NServer, doc.DocumentElement(), task);
    return task->ExecResult();
}

QString ExecXML(const qo::TXmlElement& Element) {
    return ExecXML(Element.Xml());
}

// The two unnamed parameters are ignored; they have no influence on the job.
int ExecJobXML(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished, QObject*, int) {
    return ExecJobXMLWith(Element, std::move(OnFinished));
}

qo::TXmlElement ParseResult(const QString& Text, QString& Warnings, QString& Hints) {
    Warnings.clear();
    Hints.clear();
    if (Text.isEmpty())
        return qo::TXmlDocument::New().DocumentElement();
    const qo::TXmlElement root = qo::LoadFromXML(Text).DocumentElement();
    // For a "TASK" the loop below visits each sub-task result. Otherwise it starts at the root,
    // which has no sibling elements, and so runs once. An empty "TASK" skips it.
    qo::TXmlElement start = root;
    if (sameName(root.TagName(), u"TASK"))
        start = root.FirstChildElement();
    int warning = 1;
    int hint = 1;
    for (qo::TXmlElement element = start; element; element = element.NextSiblingElement()) {
        for (qo::TXmlElement child = element.FirstChildElement(); child;) {
            // Must be read before the removal below, which cuts the child off from its siblings.
            const qo::TXmlElement next = child.NextSiblingElement();
            const bool warnings = sameName(child.TagName(), u"WARNINGS");
            if (warnings || sameName(child.TagName(), u"HINTS")) {
                if (warnings)
                    collect(child, Warnings, warning);
                else
                    collect(child, Hints, hint);
                element.RemoveChild(child);
            }
            child = next;
        }
    }
    return root;
}

// Not a pure parser: it may open message boxes and wait for the user. Use the overload with three
// parameters to receive the texts instead.
qo::TXmlElement ParseResult(const QString& Text) {
    QString warnings;
    QString hints;
    const qo::TXmlElement root = ParseResult(Text, warnings, hints);
    if (!warnings.isEmpty() || !hints.isEmpty())
        ShowWarningsAndHints(warnings, hints);
    return root;
}

QString ParseServerResult(const QString& Text) {
    const qo::TXmlElement root = ParseResult(Text);
    return root ? root.Xml() : QString();
}

void ShowWarningsAndHints(const QString& Warnings, const QString& Hints) {
    // With no dialog procedure installed, the messages are dropped silently.
    const TMsgDlgProc& show = MsgDlgProc();
    if (!show)
        return;
    // The lambda captures by reference, so this relies on Synchronize returning only after it has
    // run. Warnings and hints get separate boxes, warnings first.
    plat::UiDispatcher()->Synchronize([&] {
        if (!Warnings.isEmpty())
            show(plat::mtWarning, Warnings, QString(), {plat::mbOK});
        if (!Hints.isEmpty())
            show(plat::mtInformation, Hints, QString(), {plat::mbOK});
    });
}

void RegisterLoginForm(ILoginFormPtr Form) {
    TLoginFormSlot& slot = loginForm();
    std::lock_guard guard(slot.Lock);
    slot.Form = std::move(Form);
}

void UnregisterLoginForm() {
    RegisterLoginForm(nullptr);
}

bool ReLogin() {
    ILoginFormPtr form;
    {
        TLoginFormSlot& slot = loginForm();
        std::lock_guard guard(slot.Lock);
        // The copy keeps the form alive if it is unregistered meanwhile. The lock is released
        // before Synchronize, since a UI thread waiting in RegisterLoginForm could otherwise never
        // run the login.
        form = slot.Form;
    }
    if (!form)
        return false;
    bool loggedIn = false;
    plat::UiDispatcher()->Synchronize([&] { loggedIn = form->ReLogin(); });
    return loggedIn;
}

plat::Variant Fetch(const QString& ProviderName, const plat::Variant& ParamNames,
                    const plat::Variant& ParamValues, const plat::Variant& Fields,
                    const plat::Variant& IndexFieldNames, const plat::Variant& IndexFieldValues, int MaxRows,
                    const plat::Variant& HeadFields, plat::Variant& HeaderValues, qint16& Finished,
                    plat::Currency& DataVersion, int& RecordCount, plat::Variant& Deleted) {
    bool finished = Finished != 0;
    const plat::Variant rows =
        NServer.Fetch(ProviderName, ParamNames, ParamValues, Fields, IndexFieldNames, IndexFieldValues,
                      MaxRows, HeadFields, HeaderValues, finished, DataVersion, RecordCount, Deleted);
    // True goes back as -1, the COM form of a true VARIANT_BOOL, while any nonzero value is
    // accepted on the way in: a caller passing 1 gets -1 or 0. If the fetch throws, Finished keeps
    // its old value.
    Finished = finished ? -1 : 0;
    return rows;
}

QString GetErrorMsg(const std::exception& E) {
    // The pointer form of dynamic_cast gives null for other exception types, which then take the
    // general path below.
    if (const auto* error = dynamic_cast<const ENError*>(&E))
        return error->Msg();
    return plat::ExceptionMessage(E);
}

} // namespace nux

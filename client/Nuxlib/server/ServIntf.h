#pragma once

// The small public face of the server client for the other subsystems: a request text or element
// run as a server task on NServer, result texts read with their warnings and hints, and the login
// form that the host registers for a repeated login. The script engine and the update actions
// reach the server only through here. (The bridge library of the CORBA driver is another thing:
// see NServerConnCorba.)

#include "server/JobResultHandler.h"
#include "server/NServerMain.h"

#include "platform/Exceptions.h"
#include "qo_lib_rt/XmlDom.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>

namespace nux {

inline constexpr QStringView IID_ILoginForm = u"{59043197-F6FD-4AF2-A98B-26BB9732D650}";

// The host's login window for a repeated login after the server lost the session.
class ILoginForm {
public:
    virtual ~ILoginForm() = default;
    // True when the user logged in again.
    virtual bool ReLogin() = 0;
};

using ILoginFormPtr = std::shared_ptr<ILoginForm>;

// The text loaded as an XML document, run on NServer as a waiting task with the flags 240; the
// result text. An unhandled server error raises ENError. May be called from any thread that may
// block.
QString ExecXML(const QString& Text);
QString ExecXML(const qo::TXmlElement& Element);
// Runs the element as a job (waiting unless it has the attribute "timeout") and hands the result
// or the error to OnFinished (see TJobFinishedEvent). The job id while the job runs on on the
// server, else -1. Form and Flag do not influence the call.
int ExecJobXML(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished, QObject* Form = nullptr,
               int Flag = 0);

// The result document's root element without its WARNINGS and HINTS, whose texts are collected,
// each followed by CR LF; the items of a WARNINGS or HINTS element that holds more than one are
// numbered "1. ", "2. " ..., one count for warnings and one for hints, running on across the
// sub-results of a "TASK" result. An empty text gives a null element.
qo::TXmlElement ParseResult(const QString& Text, QString& Warnings, QString& Hints);
// The same, showing the warnings and hints.
qo::TXmlElement ParseResult(const QString& Text);
// ParseResult(Text) and the root element's XML text.
QString ParseServerResult(const QString& Text);
// A non-empty Warnings as a warning, then a non-empty Hints as an information, each with OK.
void ShowWarningsAndHints(const QString& Warnings, const QString& Hints);

void RegisterLoginForm(ILoginFormPtr Form);
void UnregisterLoginForm();
// False without a registered login form; otherwise the form's ReLogin, on the user interface
// thread.
bool ReLogin();

// For an ENError its Msg, for any other exception its message.
QString GetErrorMsg(const std::exception& E);

// TNServer::Fetch on NServer for automation callers, with Finished as a 16-bit Boolean (-1 true,
// 0 false).
plat::Variant Fetch(const QString& ProviderName, const plat::Variant& ParamNames,
                    const plat::Variant& ParamValues, const plat::Variant& Fields,
                    const plat::Variant& IndexFieldNames, const plat::Variant& IndexFieldValues, int MaxRows,
                    const plat::Variant& HeadFields, plat::Variant& HeaderValues, qint16& Finished,
                    plat::Currency& DataVersion, int& RecordCount, plat::Variant& Deleted);

} // namespace nux

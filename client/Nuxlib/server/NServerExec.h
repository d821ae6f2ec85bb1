#pragma once

// Server tasks: one request to the application server written as an XML element (its name names
// the server object, its attribute "action" the operation, further attributes and CDATA children
// the arguments) together with the session that runs it, and the ways of running it. Every task
// runs as a server job; errors in its result are offered to the handler registry and, unhandled,
// raised as ENError.

#include "server/NServerJobs.h"
#include "server/NServerResult.h"

#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

#include <functional>
#include <memory>

namespace nux {

class TNServer;

inline constexpr QStringView IID_INServerTask = u"{12950A17-2D55-4ACA-A9DB-7538B64A9D0A}";
inline constexpr QStringView SInvalidProcType = u"GetNServerTaskIntf: Invalid ProcType!";

// Execution flags.
inline constexpr int NServerExecStatus = 16;            // a status window while the job runs on
inline constexpr int NServerExecModal = 32;             // shown modally: Exec returns when it closes
inline constexpr int NServerExecCancelButton = 64;      // "Отмена" cancels the job
inline constexpr int NServerExecBackgroundButton = 128; // "Скрыть" closes the window, the job runs on
inline constexpr int NServerExecDefaultFlags = 240;

// The job ended; Error is the server error of its result (none when there is no error). Setting
// Retry runs the job again.
using TNServerTaskResultProc =
    std::function<void(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Retry)>;
using TNServerResultDataProc = std::function<void(const QString& ResultText, const INServerErrorPtr& Error)>;

class INServerTask {
public:
    virtual ~INServerTask() = default;

    virtual TNServer& GetServer() const = 0;
    virtual qo::TXmlElement GetRequest() const = 0;
    virtual QString GetXML() const = 0;
    // Null when absent.
    virtual plat::Variant GetAttribute(const QString& Name) const = 0;
    virtual void SetAttribute(const QString& Name, const plat::Variant& Value) = 0;
    // The text of the CDATA section of the child element Name.
    virtual QString GetCData(const QString& Name) const = 0;
    // The child element Name, made or emptied, holding one CDATA section with the value's text.
    virtual void SetCData(const QString& Name, const plat::Variant& Value) = 0;

    // With Wait the call returns once the job has ended and its result callback has run; without
    // it, once the job has ended or runs on on the server, the callback following on the user
    // interface thread.
    virtual void Exec(bool Wait, int Flags, INServerJobPtr& Job, TNServerTaskResultProc ResultProc) = 0;
    virtual void Exec(bool Wait, int Flags, INServerJobPtr& Job, TNServerResultDataProc DataProc) = 0;
    // ResultText is the result when the job has ended by the time the call returns.
    virtual void Exec(bool Wait, int Flags, QString& ResultText) = 0;
    virtual QString Exec(bool Wait, int Flags) = 0;
    virtual void Exec(bool Wait, INServerJobPtr& Job, TNServerTaskResultProc ResultProc) = 0;
    virtual void Exec(bool Wait, INServerJobPtr& Job, TNServerResultDataProc DataProc) = 0;
    virtual void Exec(bool Wait, TNServerResultDataProc DataProc) = 0;
    // Waiting, with the flags 240.
    virtual void ExecResult(QString& ResultText) = 0;
    virtual QString ExecResult() = 0;
    // The result loaded as an XML document: its root element.
    virtual qo::TXmlElement ExecXMLNode() = 0;
};

using INServerTaskPtr = std::shared_ptr<INServerTask>;

// A task over the element (held, not copied) and the session.
void GetNServerTaskIntf(TNServer& Server, const qo::TXmlElement& Request, INServerTaskPtr& Task);
void GetNServerTaskIntf(const qo::TXmlElement& Request, INServerTaskPtr& Task);
// A task over a new document: ProcType 1 names its root Name in upper case, ProcType 2 makes the
// root "REFERENCE" with ref_name = Name; a non-empty Action becomes the attribute "action".
// Another ProcType raises SInvalidProcType.
void GetNServerTaskIntf(TNServer& Server, int ProcType, const QString& Name, const QString& Action,
                        INServerTaskPtr& Task);
void GetNServerTaskIntf(int ProcType, const QString& Name, const QString& Action, INServerTaskPtr& Task);
void GetNServerTaskIntf(TNServer& Server, const QString& Name, const QString& Action, INServerTaskPtr& Task);
void GetNServerTaskIntf(const QString& Name, const QString& Action, INServerTaskPtr& Task);

} // namespace nux

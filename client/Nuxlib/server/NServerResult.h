#pragma once

// Server errors: the text forms in which a job's result reports an error, the error object made
// from them, the check of composite "TASK" requests for failed sub-tasks, the warnings and hints
// of a result, and the process-wide registry of error handlers (one per code, plus a default).

#include "core/INServerErrorInfo.h"
#include "core/NError.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace nux {

class INServerJob;
using INServerJobPtr = std::shared_ptr<INServerJob>;

inline constexpr QStringView IID_INServerError = u"{0912C4C7-5ED7-48FA-A084-593C2DA0CD9D}";

// The kinds of error text, as a result text begins.
inline constexpr QStringView SErrorKindError = u"error:";
inline constexpr QStringView SErrorKindException = u"exception:";
inline constexpr QStringView SErrorKindQor = u"QOR-";
// The message of a "QOR-" error, followed by a carriage return and the server's text.
inline constexpr QStringView SServerErrorHappened = u"Произошла серверная ошибка";

class INServerError : public INServerErrorInfo {
public:
    // "error:", "exception:" or "QOR-".
    virtual QString GetKind() const = 0;
    // The text after the kind; for "QOR-" the whole message.
    virtual QString GetText() const = 0;
    virtual QString GetParams() const = 0;
    // -1 when the server gave none.
    virtual qint32 GetCode() const = 0;
    virtual int GetIgnoreParamCount() const = 0;
    virtual QString GetIgnoreParamCode(int Index) const = 0;
    virtual QString GetIgnoreParamValue(int Index) const = 0;
    // A handler has dealt with the error: nothing more is to be done about it.
    virtual bool GetHandled() const = 0;
    virtual void SetHandled(bool Value) = 0;

    // Appends to the job's request one "ignore_exception" per ignorable pair with a code (its
    // "param" too unless ForAll), or, when that appends nothing, one with the error's own code.
    virtual void ApplyIgnoreParams(const INServerJobPtr& Job, bool ForAll) = 0;
    // An ENError with this error's text, message, extra information, code, parameters and pairs.
    virtual ENError CreateException() const = 0;
    [[noreturn]] virtual void RaiseException() const = 0;
    // The silent abort when handled, else RaiseException.
    [[noreturn]] virtual void RaiseOrAbort() const = 0;
    // With an exception given: the silent abort when handled (the exception dropped), else it
    // is raised. Without one, nothing happens.
    virtual void CheckRaise(std::unique_ptr<plat::Exception>& E) const = 0;
    // Offers the error to the registry; then, still unhandled and asked to, RaiseOrAbort.
    // Handled comes back True when a handler wants the job to run again.
    virtual void HandleError(const INServerJobPtr& Job, bool& Handled, bool RaiseIfUnhandled) = 0;
};

using INServerErrorPtr = std::shared_ptr<INServerError>;

class TNServerErrorIntf : public INServerError, public std::enable_shared_from_this<TNServerErrorIntf> {
public:
    TNServerErrorIntf(const QString& SourceType, const QString& SourceData, const QString& Message,
                      qint32 Code);
    // From "error:" or "exception:" followed by an error element. Raises qo::EXMLDocError when
    // the element does not load.
    static std::shared_ptr<TNServerErrorIntf> CreateFromXML(const QString& Text);

    QString GetKind() const override { return FSourceType; }
    QString GetText() const override { return FSourceData; }
    QString GetMessage() const override { return FMessage; }
    QString GetAlterMsg() const override { return FExInfo; }
    QString GetParams() const override { return FParams; }
    qint32 GetCode() const override { return FCode; }
    bool GetHasIgnoreParams() const override { return FIgnorable; }
    bool IgnoreParamsAssigned() const override { return !FIgnoreParams.empty(); }
    int GetIgnoreParamCount() const override { return int(FIgnoreParams.size()); }
    QString GetIgnoreParamCode(int Index) const override;
    QString GetIgnoreParamValue(int Index) const override;
    QString GetErrorXML() const override;
    bool GetHandled() const override { return FHandled; }
    void SetHandled(bool Value) override { FHandled = Value; }

    void ApplyIgnoreParams(const INServerJobPtr& Job, bool ForAll) override;
    ENError CreateException() const override;
    [[noreturn]] void RaiseException() const override;
    [[noreturn]] void RaiseOrAbort() const override;
    void CheckRaise(std::unique_ptr<plat::Exception>& E) const override;
    void HandleError(const INServerJobPtr& Job, bool& Handled, bool RaiseIfUnhandled) override;

private:
    TNServerErrorIntf() = default;

    QString FSourceType;
    QString FSourceData;
    QString FMessage;
    QString FExInfo;
    QString FParams;
    bool FIgnorable = false;
    std::vector<TIgnoreParam> FIgnoreParams;
    qint32 FCode = -1;
    bool FHandled = false;
};

struct TNServerResult {
    // Error := the error the text reports; False (and no error) when it reports none.
    static bool GetError(const QString& Text, INServerErrorPtr& Error);
    // The error of the job's result. A result that is an error text is cleared; a "TASK" request
    // whose result marks a sub-task failed gets the result document's XML as its result, and
    // loses the sub-tasks that completed.
    static bool GetError(const INServerJobPtr& Job, INServerErrorPtr& Error);
    // Pairs the children of a "TASK" request and of its result in order (both sides skipping
    // what is not an element and "ignore_exception" elements): the first result child with
    // completed="false" gives the error of its "errStr"; request children whose answer says
    // completed="true" are removed, so that a repeated request leaves them out.
    static bool DoCheckTaskErrors(const qo::TXmlElement& Request, const qo::TXmlElement& Result,
                                  INServerErrorPtr& Error);
    // Collects the texts of the WARNINGS and HINTS children of the node (of each child of a
    // "TASK" node) and removes those children. True when anything was collected.
    static bool ExtractWarningsHints(const qo::TXmlElement& Node, QStringList& Warnings, QStringList& Hints);
};

// Job: the job whose result held the error; setting Handled asks for the job to run again;
// Error->SetHandled(true) says that the error needs nothing more.
using TNServerResultHandlerProc =
    std::function<void(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled)>;

// The registry of error handlers, one per error code, and the default handler that sees every
// error that is still not handled. There is none while the module runs at design time: then
// registrations are ignored and no code handler runs.
struct TNServerErrorHandlers {
    // Raises plat::EListError when the code has a handler already.
    static void RegisterHandler(qint64 Code, TNServerResultHandlerProc Handler);
    static void UnregisterHandler(qint64 Code);
    // Returns the one it replaces.
    static TNServerResultHandlerProc SetDefaultHandler(TNServerResultHandlerProc Handler);
    static TNServerResultHandlerProc DefaultHandler();
    // Handled := False; the handler of the error's code, then, while the error is not marked
    // handled, the default handler. Handlers run outside any lock: they may show dialogs.
    static void Handle(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled);
    // Forgets every handler and the default (module unload, tests).
    static void Clear();
};

} // namespace nux

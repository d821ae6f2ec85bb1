#pragma once

// The callbacks with which callers of the XML request path learn that a job has ended, and the
// result handler that hands them the result or the error.

#include "server/NServerExec.h"

#include "platform/Exceptions.h"

#include <QString>

#include <functional>
#include <memory>

namespace nux {

// A job started by ExecJobXML has ended. E carries the error that is raised after the call
// unless the callable clears it; none when the job succeeded.
using TJobFinishedEvent = std::function<void(const QString& ResultText, std::unique_ptr<plat::Exception>& E)>;

// The result handler of ExecJobXML and ExecJobXMLEx: the result goes to OnFinished; an error
// goes to the handler registry first (without raising), and, when nobody asks for a retry, to
// OnFinished as E, which is then raised unless the error was marked handled. An OnFinished that
// clears E has dealt with the error: nothing is raised and nobody else is asked.
TNServerTaskResultProc JobResultHandler(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished);

// Runs the element's XML as a task on NServer with the flags 240 and that result handler:
// waiting unless the element has the attribute "timeout". The job id while the job runs on on
// the server, else -1.
int ExecJobXMLWith(const qo::TXmlElement& Element, TJobFinishedEvent OnFinished);

} // namespace nux

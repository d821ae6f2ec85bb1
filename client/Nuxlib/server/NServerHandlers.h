#pragma once

// The error handlers every server call gets without asking, installed when the module loads:
// the default handler for errors the user may ignore, the handler of the code 8 (the server lost
// the session) and that of 0x80004004 (the connection to the server was lost). Only one of them
// talks to the user at a time (the session object's interactive lock); a second one that meets
// the lock held does nothing, and its error takes its normal course. Their dialogs run on the user
// interface thread, whichever thread delivers the job's result.

#include "server/NServerResult.h"

#include "core/NError.h"
#include "platform/Dialogs.h"

#include <QString>

namespace nux {

inline constexpr qint64 SessionLostErrorCode = 8;
inline constexpr QStringView SRestoreConnection =
    u"Нет соединения с сервером приложений.\r\rПопробовать восстановить?";

struct TNServerStdHandler {
    // A confirmation for the error code: the error's message with the buttons. Yes sets the
    // request's attribute AttrName to 1 and Cancel sets it to 0, both sending the request again;
    // any other answer ends the call silently (every answer marks the error handled).
    static void RegisterConfirm(qint64 Code, const QString& AttrName, plat::TMsgDlgButtons Buttons);

    // The three handlers put in place (module load) and taken away again (unload, tests).
    static void Install();
    static void Uninstall();

    // The handlers themselves (TNServerResultHandlerProc).
    static void DefaultHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled);
    static void SessionLostHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error, bool& Handled);
    static void ConnectionLostHandler(const INServerJobPtr& Job, const INServerErrorPtr& Error,
                                      bool& Handled);
};

} // namespace nux

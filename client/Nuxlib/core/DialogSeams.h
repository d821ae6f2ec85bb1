#pragma once

// The dialogs that the server client's standard handlers show. The server client calls
// them through these seams; the dialogs register them at start-up and tests register fakes.
// A seam left empty means there is no user to ask: the caller decides what that means.

#include "core/INServerErrorInfo.h"

#include "platform/Dialogs.h"

#include <QString>

#include <functional>

namespace nux {

// The error dialog: 6 ignore this time, 14 ignore for all parameters, 2 no, OK or closed.
using TServerErrorDlgProc = std::function<int(const INServerErrorInfo& Error)>;
// Returns the one it replaces.
TServerErrorDlgProc SetServerErrorDlgProc(TServerErrorDlgProc AProc);
const TServerErrorDlgProc& ServerErrorDlgProc();

// The message dialog of the given type with the message, the extra information (shown on
// demand) and the buttons; returns the modal result.
using TMsgDlgProc = std::function<int(plat::TMsgDlgType DlgType, const QString& Msg, const QString& Info,
                                      plat::TMsgDlgButtons Buttons)>;
TMsgDlgProc SetMsgDlgProc(TMsgDlgProc AProc);
const TMsgDlgProc& MsgDlgProc();

// Closes the host's main window without asking the user (the session was lost and nobody
// logged in again), which ends the application. Empty: nothing closes.
using TCloseMainFormProc = std::function<void()>;
TCloseMainFormProc SetCloseMainFormProc(TCloseMainFormProc AProc);
const TCloseMainFormProc& CloseMainFormProc();

} // namespace nux

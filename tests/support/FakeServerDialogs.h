#pragma once

// The server client's dialog seams answered by a test: the error dialog, the message dialog
// (confirmations, warnings, information) and the host's close-main-window hook. Each call is
// written down; the answers come from functions the test sets. Everything is put back when the
// object goes.

#include "core/DialogSeams.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace nux::test {

class TFakeServerDialogs {
public:
    TFakeServerDialogs();
    ~TFakeServerDialogs();
    TFakeServerDialogs(const TFakeServerDialogs&) = delete;
    TFakeServerDialogs& operator=(const TFakeServerDialogs&) = delete;

    // The error dialog's result (6, 14 or 2); by default 2.
    std::function<int(const INServerErrorInfo&)> OnErrorDlg;
    // The message dialog's result; by default 7 (No) for a confirmation, 1 (OK) otherwise.
    std::function<int(plat::TMsgDlgType, const QString&, plat::TMsgDlgButtons)> OnMsgDlg;

    // "error: <message>", "confirmation: <text>", "warning: <text>", "information: <text>".
    QStringList Shown;
    int MainFormClosed = 0;

private:
    TServerErrorDlgProc FErrorDlg;
    TMsgDlgProc FMsgDlg;
    TCloseMainFormProc FClose;
};

} // namespace nux::test

/*
 * Keeps three replaceable callbacks, each in its own slot with a setter that hands back the
 * previous one and a getter that gives access to the current one.
 */
#include "core/DialogSeams.h"

namespace nux {

namespace {
// A static inside a function is created on first use, so a callback can be registered even while
// other globals are being initialised.
TServerErrorDlgProc& serverErrorDlg() {
    static TServerErrorDlgProc value;
    return value;
}

TMsgDlgProc& msgDlg() {
    static TMsgDlgProc value;
    return value;
}

TCloseMainFormProc& closeMainForm() {
    static TCloseMainFormProc value;
    return value;
}
} // namespace

TServerErrorDlgProc SetServerErrorDlgProc(TServerErrorDlgProc AProc) {
    TServerErrorDlgProc previous = std::move(serverErrorDlg());
    serverErrorDlg() = std::move(AProc);
    return previous;
}

// The reference is to the slot itself, so it shows later replacements.
const TServerErrorDlgProc& ServerErrorDlgProc() {
    return serverErrorDlg();
}

TMsgDlgProc SetMsgDlgProc(TMsgDlgProc AProc) {
    TMsgDlgProc previous = std::move(msgDlg());
    msgDlg() = std::move(AProc);
    return previous;
}

const TMsgDlgProc& MsgDlgProc() {
    return msgDlg();
}

TCloseMainFormProc SetCloseMainFormProc(TCloseMainFormProc AProc) {
    TCloseMainFormProc previous = std::move(closeMainForm());
    closeMainForm() = std::move(AProc);
    return previous;
}

const TCloseMainFormProc& CloseMainFormProc() {
    return closeMainForm();
}

} // namespace nux

#pragma once

// The one-call dialogs of the module: information, warning, error and fatal error boxes,
// the questions, the two details dialogs and the text input. Each one, once the user has
// closed it, writes an account of itself into LastDlgText for the host's logs.
//
// An empty caption means the application's title. The results are the Windows ID codes
// (1 OK, 2 cancel, 3 abort, 4 retry, 5 ignore, 6 yes, 7 no); 0 when the box could not be
// shown. Extra is OR-ed into the message-box flags, for instance to choose the default button.

#include <QString>

#include <exception>

namespace nux {

// The last dialog of this family: its kind, caption and text, one a line, and the button
// chosen when it is one the dialog names. Replaced by every dialog, never appended to.
extern QString LastDlgText;

enum TDlgKind { dkError, dkAbortRetryIgnore };
enum TDlgState { dsBrief, dsDetail };
// The state the user last chose in a details dialog that had details; every new details
// dialog opens in it.
extern TDlgState DlgState;

inline constexpr unsigned InfoFlags = 0x42040;
inline constexpr unsigned WarnFlags = 0x42030;
inline constexpr unsigned ErrorFlags = 0x42010;
inline constexpr unsigned FatalErrorFlags = 0x12010;
inline constexpr unsigned YesNoFlags = 0x42024;
inline constexpr unsigned YesNoCancelFlags = 0x42023;
inline constexpr unsigned OkCancelFlags = 0x42021;
inline constexpr unsigned AbortRetryIgnoreFlags = 0x42032;

int Info(const QString& Msg, const QString& Caption = QString());
int Warn(const QString& Msg, const QString& Caption = QString());
int Error(const QString& Msg, const QString& Caption = QString());
// The message of E.
int Error(const std::exception* E, const QString& Caption = QString());
// Msg, a line break and E's own message.
int Error(const QString& Msg, const std::exception* E, const QString& Caption = QString());
// The details dialog with the message, and the details behind "Подробно >>".
int ErrorDtl(const QString& Msg, const QString& Details, const QString& Caption = QString());
// E's message, with its details and call stack as the details; nothing for a null E (0).
int ErrorDtl(const std::exception* E, const QString& Caption = QString());
// Shows that work cannot go on; it does not end the process.
int FatalError(const QString& Msg, const QString& Caption = QString());
int FatalError(const QString& Msg, const std::exception* E, const QString& Caption = QString());
int YesNo(const QString& Msg, const QString& Caption = QString(), int Extra = 0);
int YesNoCancel(const QString& Msg, const QString& Caption = QString(), int Extra = 0);
int OkCancel(const QString& Msg, const QString& Caption = QString(), int Extra = 0);
int AbortRetryIgnore(const QString& Msg, const QString& Caption = QString(), int Extra = 0);
int AbortRetryIgnore(const std::exception* E, const QString& Caption);
int AbortRetryIgnore(const QString& Msg, const std::exception* E, const QString& Caption);
int AbortRetryIgnoreDtl(const QString& Msg, const QString& Details, const QString& Caption = QString());
int AbortRetryIgnoreDtl(const std::exception* E, const QString& Caption = QString());
// The text input: true when accepted, Value then holds what was typed. The value goes into
// LastDlgText, so it is no place for secrets.
bool Input(QString& Value, const QString& Prompt, const QString& Caption = QString());

// The details an exception brings to a details dialog: its details text followed by a blank
// line when there is one, then "[CALL STACK] " and the stack when it has one.
QString ExceptionDetailsText(const std::exception* E);

} // namespace nux

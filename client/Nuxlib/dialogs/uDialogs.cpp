/*
 * Shows message boxes, details dialogs and a text prompt, and records each one in the global
 * LastDlgText after it closes. The public functions pick a kind text, flags and button names, then
 * end in showBox or showDetails; Input calls the platform prompt directly. Overloads taking an
 * exception turn it into text first and hand over to the string overload. As the record is written
 * after the modal call returns, a dialog opened while another is up is replaced in LastDlgText
 * once the outer one closes.
 */
#include "dialogs/uDialogs.h"

#include "dialogs/uDialogs.DtlDlgForm.h"

#include "core/OrlixException.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include <initializer_list>
#include <utility>

namespace nux {

QString LastDlgText;
TDlgState DlgState = dsBrief;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The kind texts form the first line of the record only; they are not passed to the box or the
// form.
constexpr QStringView SKindInfo = u"ИНФОРМАЦИЯ";
constexpr QStringView SKindWarn = u"ВНИМАНИЕ";
constexpr QStringView SKindError = u"ОШИБКА";
constexpr QStringView SKindFatalError = u"КРИТИЧЕСКАЯ ОШИБКА";
constexpr QStringView SKindYesNo = u"ЗАПРОС (ДА-НЕТ)";
constexpr QStringView SKindYesNoCancel = u"ЗАПРОС (ДА-НЕТ-ОТМЕНА)";
constexpr QStringView SKindOkCancel = u"ЗАПРОС (OK-ОТМЕНА)";
constexpr QStringView SKindAbortRetryIgnore = u"ЗАПРОС (ПРЕРВАТЬ-ПОВТОРИТЬ-ПРОПУСТИТЬ)";
constexpr QStringView SKindInput = u"ЗАПРОС \"ВВОД ТЕКСТА\"";

// Button names for the record. The message box receives flags, not these captions, so changing a
// name here does not change what the user sees.
constexpr QStringView SButtonYes = u"Да";
constexpr QStringView SButtonNo = u"Нет";
constexpr QStringView SButtonCancel = u"Отмена";
constexpr QStringView SButtonOk = u"OK";
constexpr QStringView SButtonAbort = u"Прервать";
constexpr QStringView SButtonRetry = u"Повторить";
constexpr QStringView SButtonIgnore = u"Пропустить";

constexpr QStringView SFatalHeader = u"Критическая ошибка:";
constexpr QStringView SFatalFooter1 = u"Дальнейшее продолжение работы невозможно.";
constexpr QStringView SFatalFooter2 = u"Обратитесь в службу поддержки продукта.";
constexpr QStringView SInputValue = u"Введено значение: ";

constexpr QStringView SCallStack = u"[CALL STACK] ";

using TButtonNames = std::initializer_list<std::pair<int, QStringView>>;

// An empty table makes buttonName return an empty string, so the record of a plain message gets no
// button line.
constexpr TButtonNames NoButtons = {};
constexpr TButtonNames YesNoButtons = {{plat::IDYES, SButtonYes}, {plat::IDNO, SButtonNo}};
constexpr TButtonNames YesNoCancelButtons = {
    {plat::IDYES, SButtonYes}, {plat::IDNO, SButtonNo}, {plat::IDCANCEL, SButtonCancel}};
constexpr TButtonNames OkCancelButtons = {{plat::IDOK, SButtonOk}, {plat::IDCANCEL, SButtonCancel}};
constexpr TButtonNames AbortRetryIgnoreButtons = {
    {plat::IDABORT, SButtonAbort}, {plat::IDRETRY, SButtonRetry}, {plat::IDIGNORE, SButtonIgnore}};

// Callers resolve the caption once, before showing, so the dialog and its record carry the same
// one.
QString captionOrTitle(const QString& Caption) {
    return Caption.isEmpty() ? plat::ApplicationTitle() : Caption;
}

// A result outside the table, such as 0 for a box that could not be shown, gives an empty string.
QString buttonName(int Result, TButtonNames Names) {
    for (const auto& [result, name] : Names) {
        if (result == Result)
            return name.toString();
    }
    return QString();
}

// A YesNo with caption "App" and text "Save?" answered with yes is stored as four lines: ЗАПРОС
// (ДА-НЕТ), App, Save? and (Выбрана кнопка'Да'). Text may itself contain line breaks, so its part
// can span several lines.
void StoreLastDlgText(QStringView Kind, const QString& Caption, const QString& Text, const QString& Button) {
    QString text = Kind.toString() + CRLF + Caption + CRLF + Text;
    if (!Button.isEmpty())
        text += CRLF + QStringLiteral("(Выбрана кнопка'") + Button + QStringLiteral("')");
    LastDlgText = text;
}

// Shows Shown, records Recorded.
int showBox(QStringView Kind, const QString& Shown, const QString& Recorded, const QString& Caption,
            unsigned Flags, TButtonNames Names) {
    const QString caption = captionOrTitle(Caption);
    const int result = plat::MessageBox(Shown, caption, Flags);
    StoreLastDlgText(Kind, caption, Recorded, buttonName(result, Names));
    return result;
}

// For boxes whose record equals what was shown; FatalError calls the longer overload because its
// two texts differ.
int showBox(QStringView Kind, const QString& Msg, const QString& Caption, unsigned Flags,
            TButtonNames Names) {
    return showBox(Kind, Msg, Msg, Caption, Flags, Names);
}

// A null E gives an empty string, so callers that append this to Msg and a line break show Msg
// with a trailing break.
QString ownMessage(const std::exception* E) {
    return E ? plat::ExceptionMessage(*E) : QString();
}

int showDetails(TDlgKind Kind, QStringView KindText, const QString& Msg, const QString& Details,
                const QString& Caption, TButtonNames Names) {
    const QString caption = captionOrTitle(Caption);
    int result = 0;
    {
        // The inner block destroys the form before the record is written; result is declared
        // outside it to survive.
        TDtlDlgForm form;
        form.SetKind(Kind);
        form.SetCaption(caption);
        form.SetMessage(Msg);
        form.SetDetails(Details);
        result = form.ShowModal();
    }
    // The details are recorded whether or not the user opened them, a blank line after the
    // message.
    StoreLastDlgText(KindText, caption, Msg + CRLF + CRLF + Details, buttonName(result, Names));
    return result;
}

} // namespace

// The separator depends on the details alone: details "D" without a stack give "D" and two line
// breaks, a stack without details starts directly with its heading, and neither gives an empty
// string.
QString ExceptionDetailsText(const std::exception* E) {
    QString details = GetErrorDetails(E);
    if (!details.isEmpty())
        details += CRLF + CRLF;
    const QString stack = GetErrorCallStack(E);
    if (!stack.isEmpty())
        details += SCallStack.toString() + CRLF + stack;
    return details;
}

int Info(const QString& Msg, const QString& Caption) {
    return showBox(SKindInfo, Msg, Caption, InfoFlags, NoButtons);
}

int Warn(const QString& Msg, const QString& Caption) {
    return showBox(SKindWarn, Msg, Caption, WarnFlags, NoButtons);
}

int Error(const QString& Msg, const QString& Caption) {
    return showBox(SKindError, Msg, Caption, ErrorFlags, NoButtons);
}

int Error(const std::exception* E, const QString& Caption) {
    return Error(GetErrorMessage(E), Caption);
}

int Error(const QString& Msg, const std::exception* E, const QString& Caption) {
    return Error(Msg + CRLF + ownMessage(E), Caption);
}

int ErrorDtl(const QString& Msg, const QString& Details, const QString& Caption) {
    return showDetails(dkError, SKindError, Msg, Details, Caption, NoButtons);
}

int ErrorDtl(const std::exception* E, const QString& Caption) {
    // No dialog appears for a null E, and LastDlgText keeps the account of the previous one.
    if (!E)
        return 0;
    return ErrorDtl(GetErrorMessage(E), ExceptionDetailsText(E), Caption);
}

int FatalError(const QString& Msg, const QString& Caption) {
    // The header and the two closing lines are for the user only; the record receives the bare
    // Msg, already marked by its kind.
    const QString shown = SFatalHeader.toString() + CRLF + CRLF + Msg + CRLF + CRLF +
                          SFatalFooter1.toString() + CRLF + SFatalFooter2.toString();
    return showBox(SKindFatalError, shown, Msg, Caption, FatalErrorFlags, NoButtons);
}

int FatalError(const QString& Msg, const std::exception* E, const QString& Caption) {
    return FatalError(Msg + CRLF + GetErrorMessage(E), Caption);
}

// Extra can add flag bits but not clear the built-in ones: 0x100, which makes the second button
// the default, turns 0x42024 into 0x42124.
int YesNo(const QString& Msg, const QString& Caption, int Extra) {
    return showBox(SKindYesNo, Msg, Caption, unsigned(Extra) | YesNoFlags, YesNoButtons);
}

int YesNoCancel(const QString& Msg, const QString& Caption, int Extra) {
    return showBox(SKindYesNoCancel, Msg, Caption, unsigned(Extra) | YesNoCancelFlags, YesNoCancelButtons);
}

int OkCancel(const QString& Msg, const QString& Caption, int Extra) {
    return showBox(SKindOkCancel, Msg, Caption, unsigned(Extra) | OkCancelFlags, OkCancelButtons);
}

int AbortRetryIgnore(const QString& Msg, const QString& Caption, int Extra) {
    return showBox(SKindAbortRetryIgnore, Msg, Caption, unsigned(Extra) | AbortRetryIgnoreFlags,
                   AbortRetryIgnoreButtons);
}

// The exception overloads pass 0 as Extra, so their callers cannot choose another default button.
int AbortRetryIgnore(const std::exception* E, const QString& Caption) {
    return AbortRetryIgnore(GetErrorMessage(E), Caption, 0);
}

int AbortRetryIgnore(const QString& Msg, const std::exception* E, const QString& Caption) {
    return AbortRetryIgnore(Msg + CRLF + ownMessage(E), Caption, 0);
}

int AbortRetryIgnoreDtl(const QString& Msg, const QString& Details, const QString& Caption) {
    return showDetails(dkAbortRetryIgnore, SKindAbortRetryIgnore, Msg, Details, Caption,
                       AbortRetryIgnoreButtons);
}

int AbortRetryIgnoreDtl(const std::exception* E, const QString& Caption) {
    // The caller gets 0 without a dialog, so code that branches on abort, retry and ignore has to
    // expect a fourth result.
    if (!E)
        return 0;
    return AbortRetryIgnoreDtl(GetErrorMessage(E), ExceptionDetailsText(E), Caption);
}

bool Input(QString& Value, const QString& Prompt, const QString& Caption) {
    const QString caption = captionOrTitle(Caption);
    const bool accepted = plat::InputQuery(caption, Prompt, Value);
    // An accepted input is recorded with its value in quotes and no button line: prompt "Name" and
    // value "Ann" give Name, then Введено значение: 'Ann'. A cancelled one records the prompt and
    // the cancel button, without the value.
    if (accepted)
        StoreLastDlgText(SKindInput, caption,
                         Prompt + CRLF + SInputValue.toString() + QLatin1Char('\'') + Value +
                             QLatin1Char('\''),
                         QString());
    else
        StoreLastDlgText(SKindInput, caption, Prompt, SButtonCancel.toString());
    return accepted;
}

} // namespace nux

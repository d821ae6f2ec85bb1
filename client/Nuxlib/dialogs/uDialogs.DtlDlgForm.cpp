/*
 * Lays out the details dialog at fixed positions and switches it between kinds and between a brief
 * and an unfolded height. SetKind assigns captions, results and key roles to the same three
 * buttons, while SetState folds the memo according to FDetails. DlgState lives outside the class
 * and carries the user's last choice from one dialog to the next; it is applied whenever the
 * window shows or becomes active. Details should therefore be set before the dialog is shown.
 */
#include "dialogs/uDialogs.DtlDlgForm.h"

#include "platform/Application.h"
#include "platform/WinSeams.h"
#include "qo_lib_rt/Strutil.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace nux {

namespace {

constexpr QStringView SOk = u"OK";
constexpr QStringView SAbort = u"Прервать";
constexpr QStringView SRetry = u"Повторить";
constexpr QStringView SIgnore = u"Пропустить";
constexpr QStringView SDetailOn = u"Подробно >>";
constexpr QStringView SDetailOff = u"<< Кратко";

constexpr int FormWidth = 360;
// The layout hangs on these values: buttons end at 115 + 25 = 140, the brief window is 150 high,
// and the unfolded one is 151 + 132 = 283, which leaves 5 below the memo of 127. Four buttons of
// 85 with gaps of 4 start at 3, 92, 181 and 270.
constexpr int ButtonTop = 115;
constexpr int DetailsTop = 151;

plat::TButton* makeButton(QWidget* parent, const char* name, int left) {
    auto* button = new plat::TButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, ButtonTop, 85, 25);
    return button;
}

QPlainTextEdit* makeMemo(QWidget* parent, const char* name, const QRect& rect) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setGeometry(rect);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// Sets every role explicitly, because the same button changes its meaning between kinds, and shows
// it again in case an earlier dkError had hidden it.
void setButton(plat::TButton* button, QStringView caption, int result, bool isDefault, bool isCancel) {
    button->setText(caption.toString());
    button->SetModalResult(result);
    button->SetDefault(isDefault);
    button->SetCancel(isCancel);
    button->show();
}

} // namespace

TDtlDlgForm::TDtlDlgForm(QWidget* Owner)
    : plat::TDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DtlDlgForm"));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    SetKeyPreview(true);

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setGeometry(9, 9, 32, 32);
    memMessage = makeMemo(this, "memMessage", QRect(50, 9, 305, 93));
    memMessage->setFocusPolicy(Qt::NoFocus);
    memMessage->viewport()->setBackgroundRole(QPalette::Window);
    btn1 = makeButton(this, "btn1", 3);
    btn2 = makeButton(this, "btn2", 92);
    btn3 = makeButton(this, "btn3", 181);
    btnState = makeButton(this, "btnState", 270);
    connect(btnState, &QPushButton::clicked, this, [this] { btnStateClick(); });
    memDetails = makeMemo(this, "memDetails", QRect(3, DetailsTop, 354, 127));

    SetCaption(QString());
    SetMessage(QString());
    // Details are emptied before SetState runs, so building a dialog leaves the remembered
    // DlgState untouched.
    SetDetails(QString());
    SetKind(dkError);
    SetState(dsBrief);
}

void TDtlDlgForm::SetKind(TDlgKind Kind) {
    FKind = Kind;
    if (Kind == dkError) {
        btn1->hide();
        btn2->hide();
        // An earlier dkAbortRetryIgnore leaves btn2 as default and cancel button; both roles must
        // be cleared so that btn3 alone answers Enter and Escape. btn1 is never given the cancel
        // role, so it needs no reset.
        btn1->SetDefault(false);
        btn2->SetDefault(false);
        btn2->SetCancel(false);
        setButton(btn3, SOk, plat::mrOk, true, true);
        img->setPixmap(plat::LoadSystemIcon(plat::IDI_HAND).pixmap(32, 32));
        btn3->setFocus();
        SetModalResult(plat::mrOk);
        return;
    }
    // Any kind other than dkError gets the three buttons.
    setButton(btn1, SAbort, plat::mrAbort, false, false);
    setButton(btn2, SRetry, plat::mrRetry, true, true);
    setButton(btn3, SIgnore, plat::mrIgnore, false, false);
    img->setPixmap(plat::LoadSystemIcon(plat::IDI_EXCLAMATION).pixmap(32, 32));
    btn2->setFocus();
    SetModalResult(plat::mrIgnore);
}

void TDtlDlgForm::SetState(TDlgState State) {
    // A forced brief state is not remembered. If DlgState is dsDetail and this dialog has no
    // details, it shows brief while DlgState stays dsDetail, so the next dialog with details opens
    // unfolded.
    if (!FDetails.isEmpty())
        DlgState = State;
    else
        State = dsBrief;
    FState = State;
    memDetails->setVisible(State == dsDetail);
    setFixedSize(FormWidth, State == dsBrief ? DetailsTop - 1 : DetailsTop + 132);
    btnState->setText((State == dsBrief ? SDetailOn : SDetailOff).toString());
}

void TDtlDlgForm::SetCaption(const QString& Text) {
    setWindowTitle(Text.isEmpty() ? plat::ApplicationTitle() : Text);
}

void TDtlDlgForm::SetMessage(const QString& Text) {
    // The text is kept with its own line ends for the clipboard; the memo gets the converted copy.
    FMessage = Text;
    memMessage->setPlainText(qo::CRLF2LF(Text));
}

void TDtlDlgForm::SetDetails(const QString& Text) {
    FDetails = Text;
    memDetails->setPlainText(qo::CRLF2LF(Text));
    // Only the button follows at once; the fold itself is decided at the next SetState, which
    // showing the dialog triggers.
    btnState->setEnabled(!Text.isEmpty());
}

void TDtlDlgForm::btnStateClick() {
    SetState(FState == dsBrief ? dsDetail : dsBrief);
}

void TDtlDlgForm::FormShow() {
    plat::CenterOnWorkArea(this);
    switch (FKind) {
    case dkError:
        plat::MessageBeep(plat::MB_BEEP_HAND);
        break;
    case dkAbortRetryIgnore:
        plat::MessageBeep(plat::MB_BEEP_EXCLAMATION);
        break;
    default:
        plat::MessageBeep(plat::MB_BEEP_ASTERISK);
        break;
    }
}

void TDtlDlgForm::FormActivate() {
    SetState(DlgState);
}

void TDtlDlgForm::showEvent(QShowEvent* event) {
    plat::TDialog::showEvent(event);
    FormShow();
    // Applies the remembered state on showing too, without waiting for an activation change. If
    // one follows, it sets the same state again.
    FormActivate();
}

void TDtlDlgForm::changeEvent(QEvent* event) {
    plat::TDialog::changeEvent(event);
    // Coming back to this window picks up a fold state that another dialog may have stored in
    // DlgState meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TDtlDlgForm::FormKeyDown(QKeyEvent* event) {
    // The modifiers must be exactly Ctrl: Ctrl+Shift+C is not handled here.
    if (event->key() != Qt::Key_C || event->modifiers() != Qt::ControlModifier)
        return false;
    QString text = FMessage;
    // The copy matches what is visible: brief gives the message alone, unfolded gives the message,
    // a CRLF and the details.
    if (FState == dsDetail)
        text += QStringLiteral("\r\n") + FDetails;
    QApplication::clipboard()->setText(text);
    return true;
}

} // namespace nux

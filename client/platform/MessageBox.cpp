/*
 * Turns a word of MB_ flags into a layout of buttons, icon and default button, and shows a modal
 * form built from it. A call to MessageBox goes to the presenter that is set or, when that is
 * empty, to ShowMessageBoxForm, which builds the form and returns its modal result. The buttons
 * carry their ID codes as modal results, so the code of the pressed button comes back without
 * translation. The presenter is the one state that calls share; each form keeps its own copy of
 * the layout.
 */
#include "platform/MessageBox.h"

#include "platform/Application.h"
#include "platform/WinSeams.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace plat {

namespace {

// The captions of a Russian desktop's message boxes.
constexpr QStringView SOkCaption = u"OK";
constexpr QStringView SCancelCaption = u"Отмена";
constexpr QStringView SAbortCaption = u"Прервать";
constexpr QStringView SRetryCaption = u"Повторить";
constexpr QStringView SIgnoreCaption = u"Пропустить";
constexpr QStringView SYesCaption = u"Да";
constexpr QStringView SNoCaption = u"Нет";
constexpr QStringView SCloseCaption = u"Закрыть";
constexpr QStringView SHelpCaption = u"Справка";
// The same word as for IDRETRY; the two buttons differ by their ID code, not by what the user
// reads.
constexpr QStringView STryAgainCaption = u"Повторить";
constexpr QStringView SContinueCaption = u"Продолжить";

// An empty function here means the default form. As a local static it is built at the first call,
// so it can also be set during static initialisation.
TMessageBoxPresenter& presenter() {
    static TMessageBoxPresenter value;
    return value;
}

// The default case serves MB_ICONASTERISK; the form asks only when the layout has an icon, so 0
// doesn't get here.
int iconToSystemIcon(unsigned icon) {
    switch (icon) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    default:
        return IDI_ASTERISK;
    }
}

} // namespace

TMessageBoxLayout MessageBoxLayout(unsigned flags) {
    TMessageBoxLayout layout;
    switch (flags & MB_TYPEMASK) {
    case MB_OK:
        layout.Buttons = {IDOK};
        layout.EscapeResult = IDOK;
        break;
    case MB_OKCANCEL:
        layout.Buttons = {IDOK, IDCANCEL};
        layout.EscapeResult = IDCANCEL;
        break;
    // EscapeResult stays 0 here, as for MB_YESNO: with no neutral answer among the buttons, the
    // user has to press one.
    case MB_ABORTRETRYIGNORE:
        layout.Buttons = {IDABORT, IDRETRY, IDIGNORE};
        break;
    case MB_YESNOCANCEL:
        layout.Buttons = {IDYES, IDNO, IDCANCEL};
        layout.EscapeResult = IDCANCEL;
        break;
    case MB_YESNO:
        layout.Buttons = {IDYES, IDNO};
        break;
    case MB_RETRYCANCEL:
        layout.Buttons = {IDRETRY, IDCANCEL};
        layout.EscapeResult = IDCANCEL;
        break;
    case MB_CANCELTRYCONTINUE:
        layout.Buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        layout.EscapeResult = IDCANCEL;
        break;
    default:
        // An unknown type leaves Buttons empty and skips the icon and the other flags;
        // ShowMessageBoxForm takes the empty list as the sign not to show a box.
        return layout;
    }
    // Help joins before the default button is worked out, so it counts as a position: MB_YESNO
    // with MB_HELP and MB_DEFBUTTON3 makes Help the default.
    if (flags & MB_HELP)
        layout.Buttons.push_back(IDHELP);
    // The masked bits shifted down give a zero-based index: MB_DEFBUTTON2 is 0x100, so 1. MB_YESNO
    // with MB_DEFBUTTON3 gives 2, beyond its two buttons, and falls back to 0.
    const int defaultButton = int((flags & MB_DEFMASK) >> 8);
    layout.DefaultButton = defaultButton < int(layout.Buttons.size()) ? defaultButton : 0;
    const unsigned icon = flags & MB_ICONMASK;
    // Icon values above 0x40, such as 0x50, count as no icon.
    layout.Icon = icon <= MB_ICONASTERISK ? icon : 0;
    layout.TopMost = (flags & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0;
    layout.SetForeground = (flags & MB_SETFOREGROUND) != 0;
    return layout;
}

QString MessageBoxButtonCaption(int id) {
    switch (id) {
    case IDOK:
        return SOkCaption.toString();
    case IDCANCEL:
        return SCancelCaption.toString();
    case IDABORT:
        return SAbortCaption.toString();
    case IDRETRY:
        return SRetryCaption.toString();
    case IDIGNORE:
        return SIgnoreCaption.toString();
    case IDYES:
        return SYesCaption.toString();
    case IDNO:
        return SNoCaption.toString();
    case IDCLOSE:
        return SCloseCaption.toString();
    case IDHELP:
        return SHelpCaption.toString();
    case IDTRYAGAIN:
        return STryAgainCaption.toString();
    case IDCONTINUE:
        return SContinueCaption.toString();
    default:
        return QString();
    }
}

TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter value) {
    TMessageBoxPresenter previous = std::move(presenter());
    presenter() = std::move(value);
    return previous;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
    // A presenter gets the flags as they came, even with an unknown button type; that check
    // belongs to the default form alone.
    if (const TMessageBoxPresenter& current = presenter())
        return current(text, caption, flags);
    return ShowMessageBoxForm(text, caption, flags);
}

int ShowMessageBoxForm(const QString& text, const QString& caption, unsigned flags) {
    // Without buttons EscapeResult is 0 too, so a form shown here would offer the user no way to
    // end it.
    if (MessageBoxLayout(flags).Buttons.empty())
        return 0;
    TMessageBoxForm form(text, caption, flags);
    return form.ShowModal();
}

// --- TMessageBoxForm -------------------------------------------------------------------------

TMessageBoxForm::TMessageBoxForm(const QString& text, const QString& caption, unsigned flags)
    : TDialog(nullptr, Qt::Dialog), FLayout(MessageBoxLayout(flags)) {
    // CustomizeWindowHint drops Qt's default title bar controls, so the close box appears only
    // when it is added below.
    Qt::WindowFlags windowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FLayout.EscapeResult != 0)
        windowFlags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (FLayout.TopMost)
        windowFlags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(windowFlags);
    setWindowTitle(caption);
    setObjectName(QStringLiteral("MessageBox"));

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    if (FLayout.Icon != 0) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("Icon"));
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(LoadSystemIcon(iconToSystemIcon(FLayout.Icon)).pixmap(extent, extent));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    FText = new QLabel(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
    FText->setObjectName(QStringLiteral("Text"));
    // Plain text keeps Qt from reading a message with angle brackets as rich text.
    FText->setTextFormat(Qt::PlainText);
    FText->setWordWrap(true);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long lines wrap at about five eighths of the work area, as the desktop's boxes do.
    const int widest = WorkArea(this).width() * 5 / 8;
    FText->setMaximumWidth(widest);
    // The minimum is the width the text takes when wrapped at widest, so short texts give a narrow
    // box and long ones don't collapse into a tall column. With a work area 1920 wide, widest is
    // 1200: a text of 300 gets 300, a long paragraph at most 1200.
    FText->setMinimumWidth(
        qMin(widest, FText->fontMetrics()
                         .boundingRect(QRect(0, 0, widest, 10000), Qt::TextWordWrap, FText->text())
                         .width()));
    top->addWidget(FText, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (size_t index = 0; index < FLayout.Buttons.size(); ++index) {
        const int id = FLayout.Buttons[index];
        auto* button = new TButton(MessageBoxButtonCaption(id), this);
        button->setObjectName(QStringLiteral("Button%1").arg(id));
        // Help asks for help and leaves the box open.
        button->SetModalResult(id == IDHELP ? mrNone : id);
        button->setMinimumWidth(75);
        buttons->addWidget(button);
        // FButtons runs parallel to FLayout.Buttons; Button() relies on equal positions in both.
        FButtons.push_back(button);
        if (int(index) == FLayout.DefaultButton) {
            button->SetDefault(true);
            button->setFocus();
        }
    }

    auto* main = new QVBoxLayout(this);
    // The window keeps the size its contents ask for, and the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->setContentsMargins(16, 16, 16, 12);
    main->setSpacing(16);
    main->addLayout(top);
    main->addLayout(buttons);
}

TButton* TMessageBoxForm::Button(int id) const {
    for (size_t index = 0; index < FLayout.Buttons.size(); ++index) {
        if (FLayout.Buttons[index] == id)
            return FButtons[index];
    }
    return nullptr;
}

// Escape and the close box only work for a box that has a cancel button or OK alone.
void TMessageBoxForm::reject() {
    if (FLayout.EscapeResult != 0)
        SetModalResult(FLayout.EscapeResult);
}

void TMessageBoxForm::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt doesn't close the window by itself; reject() alone decides,
    // and does nothing when EscapeResult is 0.
    event->ignore();
    reject();
}

void TMessageBoxForm::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    CenterOnWorkArea(this);
    if (FLayout.SetForeground)
        raise();
    // The MB_ICON value also picks the system sound; a box without an icon makes none here.
    if (FLayout.Icon != 0)
        MessageBeep(FLayout.Icon);
}

} // namespace plat

/*
 * Builds a message window, shows it modally and hands back its modal result. The one-call members
 * all end in ShowDlg, which stores the inputs through Setup and lets Init size the window before
 * it is shown. Errors get an OK button and a toggle for extra information at the side, other types
 * a row of buttons below the text. Sizing runs in a fixed order, because the message settles the
 * width and FTopHeight that the information and the buttons are then measured against.
 * AlignFormSize turns these heights into the window's size, and LayoutPanels places the panels by
 * hand.
 */
#include "dialogs/Msg_Dlg.h"

#include "core/NError.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/WinSeams.h"
#include "qo_lib_rt/Strutil.h"
#include "qo_lib_rt/XmlDom.h"
#include "qo_lib_rt/Xmlutils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace nux {

namespace {

constexpr QStringView SEmptyError = u"Ошибка";
constexpr QStringView SOk = u"OK";
// The captions of the two actions that take turns on btnInfo.
constexpr QStringView SShowInfo = u">>";
constexpr QStringView SHideInfo = u"<<";

// Unscaled pixel sizes. MemoWidth, the measuring in InitMsg and the placing in LayoutPanels all
// count on the same values.
constexpr int IconPanelWidth = 42;
constexpr int InfoButtonsWidth = 75;
constexpr int ButtonsPanelHeight = 27;
constexpr int MemoTextMargin = 4;
constexpr int InfoMemoMargin = 6;

// One line of the button table. Result is what the window returns and need not be the button's own
// code: No and Cancel both give mrCancel, so a caller cannot tell them apart. Default only marks a
// candidate; InitButtons gives it to the first one in table order.
struct TButtonKind {
    plat::TMsgDlgBtn Button;
    QStringView Caption;
    int Result;
    bool Default;
    // Cancel: always, or unless the set also holds abort.
    enum { NoCancel, Cancel, CancelUnlessAbort } CancelRule;
};

// In the platform's order of the set. Help has no action here and gets no button.
constexpr TButtonKind ButtonKinds[] = {
    {plat::mbYes, u"Да", plat::mrYes, true, TButtonKind::NoCancel},
    {plat::mbNo, u"Нет", plat::mrCancel, false, TButtonKind::CancelUnlessAbort},
    // A Cyrillic О and a Latin K, as the users have always seen it.
    {plat::mbOK, u"\u041EK", plat::mrOk, true, TButtonKind::NoCancel},
    {plat::mbCancel, u"Нет", plat::mrCancel, false, TButtonKind::CancelUnlessAbort},
    {plat::mbAbort, u"Отмена", plat::mrAbort, false, TButtonKind::Cancel},
    {plat::mbRetry, u"Повторить", plat::mrRetry, false, TButtonKind::NoCancel},
    {plat::mbIgnore, u"Игнорировать", plat::mrIgnore, false, TButtonKind::NoCancel},
    {plat::mbAll, u"Все", plat::mrAll, false, TButtonKind::NoCancel},
    {plat::mbNoToAll, u"Нет для всех", plat::mrNoToAll, false, TButtonKind::NoCancel},
    {plat::mbYesToAll, u"Да для всех", plat::mrYesToAll, false, TButtonKind::NoCancel},
    {plat::mbClose, u"Закрыть", plat::mrClose, false, TButtonKind::NoCancel},
};

// A memo whose text margins can be set on each side.
class TMarginMemo : public QPlainTextEdit {
public:
    // With the document's own margin at 0, the viewport margins are the only space around the
    // text, which the sums in InitMsg depend on.
    explicit TMarginMemo(QWidget* parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        document()->setDocumentMargin(0);
    }
    using QAbstractScrollArea::setViewportMargins;
};

QWidget* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

// Asked of the style, since the width of a scroll bar differs from one style to another.
int scrollBarWidth(const QWidget* widget) {
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

// QPlainTextEdit has no alignment setter of its own, so this goes through the document's default
// option. Changing a copy of it keeps the other settings, such as wrapping.
void setTextAlignment(QPlainTextEdit* memo, Qt::Alignment alignment) {
    QTextOption option = memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    memo->document()->setDefaultTextOption(option);
}

// Gives 0 for a type without an icon, on which Init clears the picture.
int iconOf(plat::TMsgDlgType type) {
    switch (type) {
    case plat::mtWarning:
        return plat::IDI_EXCLAMATION;
    case plat::mtError:
        return plat::IDI_HAND;
    case plat::mtInformation:
        return plat::IDI_ASTERISK;
    case plat::mtConfirmation:
        return plat::IDI_QUESTION;
    default:
        return 0;
    }
}

} // namespace

// --- the one-call members ---------------------------------------------------------------------

int TMsgDlg::ShowDlg(plat::TMsgDlgType DlgType, QWidget*, const QString& Msg, const QString& Info,
                     plat::TMsgDlgButtons Buttons) {
    // The dialog lives on the stack for just this call and has no parent; the widget passed as
    // owner is not used.
    TMsgDlg dialog;
    dialog.Setup(DlgType, Msg, Info, Buttons);
    return dialog.ShowModal();
}

int TMsgDlg::ShowConfirmation(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons) {
    return ShowDlg(plat::mtConfirmation, Owner, Msg, QString(), Buttons);
}

int TMsgDlg::ShowInformation(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons) {
    return ShowDlg(plat::mtInformation, Owner, Msg, QString(), Buttons);
}

int TMsgDlg::ShowWarning(QWidget* Owner, const QString& Msg, plat::TMsgDlgButtons Buttons) {
    return ShowDlg(plat::mtWarning, Owner, Msg, QString(), Buttons);
}

// Splits an exception into a main text and extra information. An OLE exception may carry both in
// an XML document, an ENError has them as separate values, and anything else gives its message
// with Info left empty.
void TMsgDlg::ExceptionTexts(const std::exception& E, QString& Msg, QString& Info) {
    Msg = plat::ExceptionMessage(E);
    Info.clear();
    if (dynamic_cast<const plat::EOleException*>(&E)) {
        try {
            const qo::TXmlDocument document = qo::TXmlDocument::Load(Msg);
            const qo::TXmlElement root = document.DocumentElement();
            Msg = qo::GetTextCDATA(root, QStringLiteral("MESSAGE"));
            Info = qo::GetTextCDATA(root, QStringLiteral("ALTERMSG"));
        } catch (const plat::Exception&) {
            // Not an error document: the raw message is shown.
        }
    } else if (const auto* error = dynamic_cast<const ENError*>(&E)) {
        Msg = error->Msg();
        Info = error->Info();
    }
    // Both texts leave with CRLF breaks. InitMsg and InitInfo go back to LF for measuring and
    // display, while CopyInfo puts the CRLF form on the clipboard.
    Msg = qo::LF2CRLF(Msg);
    Info = qo::LF2CRLF(Info);
}

// The button set stays empty because an error window uses btnOk in the side panel and never shows
// the bottom row.
int TMsgDlg::ShowException(QWidget* Owner, const std::exception& E) {
    QString msg;
    QString info;
    ExceptionTexts(E, msg, info);
    return ShowDlg(plat::mtError, Owner, msg, info, plat::TMsgDlgButtons());
}

// --- the form ---------------------------------------------------------------------------------

TMsgDlg::TMsgDlg()
    : plat::TDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MsgDlg"));
    // No Qt layout manages these panels. Their positions come from LayoutPanels, so a new widget
    // has to be placed there too.
    pnlTop = makePanel(this, "pnlTop");
    pnlIcon = makePanel(pnlTop, "pnlIcon");
    imgIcon = new QLabel(pnlIcon);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    pnlMsg = makePanel(pnlTop, "pnlMsg");
    memMsg = new TMarginMemo(pnlMsg);
    memMsg->setObjectName(QStringLiteral("memMsg"));
    memMsg->setFrameShape(QFrame::NoFrame);
    memMsg->viewport()->setBackgroundRole(QPalette::Button);
    // Selecting with the mouse only: a read-only text shows no caret then.
    memMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Off to begin with; InitMsg turns the vertical bar on only for a text that is too tall.
    memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnlInfoBtns = makePanel(pnlTop, "pnlInfoBtns");
    btnOk = new plat::TButton(SOk.toString(), pnlInfoBtns);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->SetModalResult(plat::mrOk);
    btnOk->setGeometry(4, 6, InfoButtonsWidth - 8, 23);
    btnInfo = new plat::TButton(pnlInfoBtns);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnInfo->setGeometry(4, 33, InfoButtonsWidth - 8, 23);
    pnlButtons = makePanel(this, "pnlButtons");
    pnlInfo = makePanel(this, "pnlInfo");
    memInfo = new QPlainTextEdit(pnlInfo);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Permanently shown, so InitInfo can take its width off before it wraps the text.
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    actShowInfo = new QAction(SShowInfo.toString(), this);
    actHideInfo = new QAction(SHideInfo.toString(), this);
    actCopyInfo = new QAction(this);
    actCopyInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // A shortcut works only once its action has been added to a widget; this is what brings Ctrl+C
    // to life.
    addAction(actShowInfo);
    addAction(actHideInfo);
    addAction(actCopyInfo);
    connect(actShowInfo, &QAction::triggered, this, [this] { SetInfoVisible(true); });
    connect(actHideInfo, &QAction::triggered, this, [this] { SetInfoVisible(false); });
    connect(actCopyInfo, &QAction::triggered, this, [this] { CopyInfo(); });
    // The button is not tied to an action by Qt, so the enabled state is copied by hand, and only
    // while the button stands for actShowInfo. The setEnabled call in Init reaches the button this
    // way.
    connect(actShowInfo, &QAction::changed, this, [this] {
        if (FBtnInfoAction == actShowInfo)
            btnInfo->setEnabled(actShowInfo->isEnabled());
    });
    connect(btnInfo, &QPushButton::clicked, this, [this] {
        if (FBtnInfoAction)
            FBtnInfoAction->trigger();
    });
    SetBtnInfoAction(actShowInfo);
    // A starting size only: InitMsg corrects the width by the difference between the memo and its
    // text.
    resize(429, 188);
}

void TMsgDlg::Setup(plat::TMsgDlgType DlgType, const QString& Msg, const QString& Info,
                    plat::TMsgDlgButtons Buttons) {
    FDlgType = DlgType;
    FInfo = Info;
    FMsg = Msg;
    FBtns = Buttons;
    Init();
}

bool TMsgDlg::Init() {
    const bool isError = FDlgType == plat::mtError;
    setSizeGripEnabled(false);
    setFont(QApplication::font());
    pnlInfo->hide();
    pnlInfoBtns->setVisible(isError);
    if (isError)
        btnOk->SetDefault(true);
    // A window of another type with an empty set has no button at all and is left through its
    // title bar or Esc.
    pnlButtons->setVisible(!FBtns.IsEmpty() && !isError);
    LayoutPanels();

    // The order matters: InitInfo wraps its text at the width InitMsg has set, and InitButtons may
    // still widen the window afterwards.
    InitMsg();
    InitInfo();
    InitButtons();
    actShowInfo->setEnabled(!FInfo.isEmpty());
    AlignFormSize();

    if (const int icon = iconOf(FDlgType))
        imgIcon->setPixmap(plat::LoadSystemIcon(icon).pixmap(32, 32));
    else
        imgIcon->clear();
    // A hidden window gets its resize event only when it is shown, so the panels are placed by a
    // direct call here.
    LayoutPanels();
    setWindowTitle(plat::ApplicationTitle());

    switch (FDlgType) {
    case plat::mtWarning:
        plat::MessageBeep(plat::MB_BEEP_EXCLAMATION);
        break;
    case plat::mtError:
        plat::MessageBeep(plat::MB_BEEP_HAND);
        break;
    case plat::mtInformation:
        plat::MessageBeep(plat::MB_BEEP_ASTERISK);
        break;
    case plat::mtConfirmation:
        plat::MessageBeep(plat::MB_BEEP_QUESTION);
        break;
    default:
        break;
    }
    // The last sizing waits until the window runs its event loop.
    QTimer::singleShot(0, this, [this] { OnWMPostInit(); });
    return true;
}

int TMsgDlg::MemoWidth() const {
    // isVisibleTo tells whether the panel will show along with the dialog. During Init the dialog
    // is still hidden, and isVisible would be false for every panel.
    return width() - IconPanelWidth - (pnlInfoBtns->isVisibleTo(this) ? InfoButtonsWidth : 0);
}

// Tidies the text, then picks one of two forms: a short text centred in a window fitted to it, or
// a wrapped one that may raise FTopHeight and scroll.
void TMsgDlg::InitMsg() {
    memMsg->clear();
    FMsg = plat::Trim(FMsg);
    if (FMsg.isEmpty()) {
        // An empty message is replaced only for errors; for other types the memo stays empty and
        // the window keeps its width.
        if (FDlgType != plat::mtError)
            return;
        FMsg = SEmptyError.toString();
    }
    // Closes the text with a full stop unless it already ends in one of these marks: "File not
    // found" becomes "File not found." FMsg itself changes, so the clipboard copy has the full
    // stop as well.
    const QChar last = FMsg.back();
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        FMsg += QLatin1Char('.');
    const QString text = qo::CRLF2LF(FMsg);
    memMsg->setPlainText(text);

    // The constructor creates memMsg as a TMarginMemo, so the cast holds. It is needed because
    // setViewportMargins is protected in the Qt base class.
    auto* memo = static_cast<TMarginMemo*>(memMsg);
    const int memoWidth = MemoWidth();
    const int frameHeight = frameGeometry().height() - height();
    // Half the screen less what stands beside the memo. For an error on a screen 1920 wide that is
    // 960 - (42 + 75) = 843.
    const int limitWidth = plat::ScreenRect(this).width() / 2 - (width() - memoWidth);
    // A third of the work area less the button row, the window frame and 10. With 1040 pixels, a
    // button row and a frame height of 0, that is 346 - 37 = 309.
    const int limitHeight = plat::WorkArea(this).height() / 3 -
                            ((pnlButtons->isVisibleTo(this) ? ButtonsPanelHeight : 0) + frameHeight + 10);
    const QFontMetrics metrics(memMsg->font());
    const int memoClientHeight = FTopHeight;

    // The rectangle is far larger than a message needs, so this gives the text's natural size,
    // broken only at its own line breaks.
    QRect rect = metrics.boundingRect(QRect(0, 0, 1000000, 1000000), Qt::AlignLeft | Qt::AlignTop, text);
    // The window changes by the difference between text and memo: an error window 429 wide has a
    // memo of 312, so a text of 200 gives 429 + 200 + 8 - 312 = 325. Half of the unused height
    // becomes the top margin: a text 16 high in an area of 60 starts at 22.
    if (rect.width() <= limitWidth && rect.height() < memoClientHeight) {
        // A short text: the memo just as wide as the text, which sits in the middle.
        resize(width() + rect.width() + 2 * MemoTextMargin - memoWidth, height());
        memMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setViewportMargins(MemoTextMargin, (memoClientHeight - rect.height()) / 2, MemoTextMargin, 0);
        setTextAlignment(memMsg, Qt::AlignHCenter);
        return;
    }
    rect = metrics.boundingRect(QRect(0, 0, limitWidth, 1000000),
                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    memo->setViewportMargins(MemoTextMargin, MemoTextMargin, MemoTextMargin, MemoTextMargin);
    // The height is cut to the limit and the rest is scrolled to. The bar's width is added, so
    // that it does not narrow the lines just measured.
    if (rect.height() > limitHeight) {
        rect.setHeight(limitHeight);
        memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        rect.setWidth(rect.width() + scrollBarWidth(this));
    }
    // The 10 covers the two side margins of 4 and leaves 2 spare, so the memo does not wrap
    // earlier than the measurement did.
    resize(width() + (rect.width() - memoWidth) + 10, height());
    // The margins above and below the text come on top of its height.
    const int needed = rect.height() + 2 * MemoTextMargin;
    if (needed > memoClientHeight)
        FTopHeight += needed - memoClientHeight;
}

void TMsgDlg::InitInfo() {
    // The panel cannot be opened without a text, as Init disables actShowInfo in that case, so no
    // height is needed.
    if (FInfo.isEmpty())
        return;
    const QString text = qo::CRLF2LF(FInfo);
    memInfo->setPlainText(text);
    const int frame = 2 * memInfo->frameWidth();
    // The width that remains for text inside the memo; the measuring below must wrap at the same
    // place as the memo will.
    const int clientWidth = width() - 2 * InfoMemoMargin - frame - scrollBarWidth(this);
    const QRect rect = QFontMetrics(memInfo->font())
                           .boundingRect(QRect(0, 0, qMax(1, clientWidth), 1000000),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    // The memo's margins and frame come on top of the text's own height.
    const int needed = rect.height() + 10 + 2 * InfoMemoMargin + frame;
    // Limited to a third of the work area less 10, which is 336 of 1040 pixels; a longer text
    // scrolls.
    FInfoHeight = qMin(needed, plat::WorkArea(this).height() / 3 - 10);
}

void TMsgDlg::InitButtons() {
    if (!pnlButtons->isVisibleTo(this))
        return;
    // Makes a repeated Setup possible. Deleting a button also takes it off its parent panel, and
    // the list is cleared so that no dead pointer stays behind.
    for (plat::TButton* button : FButtons)
        delete button;
    FButtons.clear();
    const bool withAbort = FBtns.Contains(plat::mbAbort);
    const int buttonHeight = ButtonsPanelHeight - 8;
    const int minWidth = plat::ScaleValue(this, 70);
    const QFontMetrics metrics(font());
    // A window has one default button: with yes and OK both in the set, yes is it.
    bool defaultTaken = false;
    for (const TButtonKind& kind : ButtonKinds) {
        if (!FBtns.Contains(kind.Button))
            continue;
        auto* button = new plat::TButton(kind.Caption.toString(), pnlButtons);
        button->setObjectName(QStringLiteral("btn%1").arg(int(kind.Button)));
        button->setFocusPolicy(Qt::StrongFocus);
        button->SetModalResult(kind.Result);
        button->SetDefault(kind.Default && !defaultTaken);
        defaultTaken = defaultTaken || kind.Default;
        // With Yes, No and Abort, only Abort is the cancel button; with Yes and No, it is No. The
        // result decides how reject ends the dialog.
        button->SetCancel(kind.CancelRule == TButtonKind::Cancel ||
                          (kind.CancelRule == TButtonKind::CancelUnlessAbort && !withAbort));
        // At least the scaled 70 wide, or the caption plus 10: a caption of 90 gives a button of
        // 100.
        button->resize(qMax(minWidth, metrics.horizontalAdvance(kind.Caption.toString()) + 10), buttonHeight);
        button->show();
        FButtons.push_back(button);
    }
    // Happens when the set holds nothing from the table, such as Help alone. Hiding the panel
    // takes its height out of the later sums.
    if (FButtons.empty()) {
        pnlButtons->hide();
        return;
    }
    // A short message must not leave buttons outside the window.
    const int gap = plat::ScaleValue(this, 10);
    int total = gap * int(FButtons.size() - 1);
    for (const plat::TButton* button : FButtons)
        total += button->width();
    // One more gap is kept at each end: three buttons of 70 with gaps of 10 make 230, so the
    // window is at least 250 wide.
    if (width() < total + 2 * gap)
        resize(total + 2 * gap, height());
    // Focus goes to the first button in table order, which need not be the default one: with No
    // and OK it is No.
    FButtons.front()->setFocus();
}

// Stacks the panels from the top: message, buttons if shown, then the information in whatever
// height is left. It reads the current window size and can be called at any time after the heights
// are set.
void TMsgDlg::LayoutPanels() {
    const int formWidth = width();
    pnlTop->setGeometry(0, 0, formWidth, FTopHeight);
    pnlIcon->setGeometry(0, 0, IconPanelWidth, FTopHeight);
    imgIcon->setGeometry((IconPanelWidth - 32) / 2, (FTopHeight - 32) / 2, 32, 32);
    pnlInfoBtns->setGeometry(formWidth - InfoButtonsWidth, 0, InfoButtonsWidth, FTopHeight);
    pnlMsg->setGeometry(IconPanelWidth, 0, MemoWidth(), FTopHeight);
    memMsg->setGeometry(0, 0, pnlMsg->width(), FTopHeight);
    int top = FTopHeight;
    if (pnlButtons->isVisibleTo(this)) {
        pnlButtons->setGeometry(0, top, formWidth, ButtonsPanelHeight);
        top += ButtonsPanelHeight;
        const int gap = plat::ScaleValue(this, 10);
        int total = gap * int(FButtons.size()) - gap;
        for (const plat::TButton* button : FButtons)
            total += button->width();
        int left = (formWidth - total) / 2;
        for (plat::TButton* button : FButtons) {
            button->move(left, (ButtonsPanelHeight - button->height()) / 2);
            left += button->width() + gap;
        }
    }
    if (pnlInfo->isVisibleTo(this)) {
        // Takes over the height the window really leaves, so a size the user has dragged is still
        // there when the information is hidden and shown again.
        FInfoHeight = qMax(0, height() - top);
        pnlInfo->setGeometry(0, top, formWidth, FInfoHeight);
        memInfo->setGeometry(InfoMemoMargin, InfoMemoMargin, formWidth - 2 * InfoMemoMargin,
                             qMax(0, FInfoHeight - 2 * InfoMemoMargin));
    }
}

void TMsgDlg::AlignFormSize() {
    const int clientHeight = (pnlButtons->isVisibleTo(this) ? ButtonsPanelHeight : 0) + FTopHeight +
                             (pnlInfo->isVisibleTo(this) ? FInfoHeight : 0);
    // An error window stays resizable, within the bounds Constraints_Update sets later; the other
    // types are fixed at this size.
    if (FDlgType == plat::mtError)
        resize(width(), clientHeight);
    else
        setFixedSize(width(), clientHeight);
    LayoutPanels();
}

void TMsgDlg::Constraints_Reset() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Errors resize in width from the first width on; in height only while the extra
// information shows.
void TMsgDlg::Constraints_Update() {
    if (FDlgType != plat::mtError)
        return;
    // Pins the window to its present size first. The lines below then free the width and, while
    // the information shows, the height.
    setMinimumSize(size());
    setMaximumSize(size());
    setMaximumWidth(QWIDGETSIZE_MAX);
    // FInitWidth must have been recorded by OnWMPostInit before this runs.
    setMinimumWidth(FInitWidth);
    if (pnlInfo->isVisibleTo(this)) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        // Keeps half of the information visible, but asks for no more than 100 pixels: a height of
        // 120 needs 60, one of 300 needs 100. The button row is not counted, as errors do not show
        // it.
        setMinimumHeight(FTopHeight + qMin(FInfoHeight / 2, 100));
    }
}

void TMsgDlg::OnWMPostInit() {
    AlignFormSize();
    // Recorded after the sizing and before the constraints, which use it as the smallest width.
    FInitWidth = width();
    if (FDlgType == plat::mtError)
        Constraints_Update();
}

void TMsgDlg::SetInfoVisible(bool Visible) {
    pnlInfo->setVisible(Visible);
    SetBtnInfoAction(Visible ? actHideInfo : actShowInfo);
    // The old limits hold the height fixed and would stop the window from growing, so they go
    // before the resize and new ones are set after it. AlignFormSize must also run before any
    // other LayoutPanels call: with the panel visible but the window still small, that would set
    // FInfoHeight to 0.
    Constraints_Reset();
    AlignFormSize();
    Constraints_Update();
}

// Copies the action's caption and state at this moment; later changes to actShowInfo arrive
// through the handler connected in the constructor.
void TMsgDlg::SetBtnInfoAction(QAction* Action) {
    FBtnInfoAction = Action;
    btnInfo->setText(Action->text());
    btnInfo->setEnabled(Action->isEnabled());
}

void TMsgDlg::CopyInfo() {
    // Trimming removes the line break left at the end when there is no extra information.
    QApplication::clipboard()->setText(plat::Trim(FMsg + QStringLiteral("\r\n") + FInfo));
}

// Esc arrives here. The dialog is rejected in the usual way only if a cancel button is visible and
// enabled; otherwise, as in error windows, whose FButtons is empty, it goes through Close.
void TMsgDlg::reject() {
    for (const plat::TButton* button : FButtons) {
        if (button->Cancel() && button->isVisibleTo(this) && button->isEnabled()) {
            plat::TDialog::reject();
            return;
        }
    }
    Close();
}

void TMsgDlg::resizeEvent(QResizeEvent* event) {
    plat::TDialog::resizeEvent(event);
    // Keeps the panels in step while the user drags an error window's border.
    LayoutPanels();
}

void TMsgDlg::showEvent(QShowEvent* event) {
    plat::TDialog::showEvent(event);
    // Done on showing, when Init has settled the size; centring earlier would be off by whatever
    // the sizing changed.
    plat::CenterOnScreen(this);
}

} // namespace nux

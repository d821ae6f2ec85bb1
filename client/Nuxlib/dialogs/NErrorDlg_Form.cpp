/*
 * Shows a list of error messages in a modal dialog that can also ask whether to ignore them. Both
 * ShowDlg overloads build the form on the stack, fill it once through Init and return the modal
 * result. Init takes the rows from the server's XML answer when it holds an error list, otherwise
 * from the single message passed in. The window then switches between a compact layout, with the
 * tab bar hidden, and a detailed one; SwitchHeight stores a height for each in FDetails_H. Init
 * must run before ShowModal, since the first showEvent fits the height to the rows.
 */
#include "dialogs/NErrorDlg_Form.h"

#include "core/NError.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "qo_lib_rt/Nsysutils.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/Strutil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

namespace nux {

namespace {

constexpr QStringView STitle = u"Ошибки при выполнении операции.";
constexpr QStringView SIgnoreQuestion = u" Игнорировать?";
constexpr QStringView STabError = u"Ошибка";
constexpr QStringView STabDetails = u"Подробно";
constexpr QStringView STabResponse = u"Ответ сервера";
constexpr QStringView SYes = u"Да";
constexpr QStringView SNo = u"Нет";
constexpr QStringView SOk = u"OK";
constexpr QStringView SYesToAll = u"Да для всех";
constexpr QStringView SDetailsHidden = u"<<";
constexpr QStringView SDetailsShown = u">>";
constexpr QStringView SCopyInfo = u"Копировать в буфер обмена";

constexpr int ImageSize = 24;
// Bit tested in an item's flags. It is a mask, not a value to compare with: flags of 5 count as
// ignorable, flags of 4 do not.
constexpr int FlagIgnorable = 1;
// The item's text as given; what the list shows has bare line feeds.
constexpr int TextRole = Qt::UserRole;
// The item's whole flags number, not just the ignorable bit; ItemFlags reads it back from here.
constexpr int FlagsRole = Qt::UserRole + 1;

// The list's images: an error that cannot and one that can be ignored, then the tab images.
QIcon listImage(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
    case 0:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case 1:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    default:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

// Items as tall as their wrapped text + 6, at least as tall as an image.
class TItemDelegate : public QStyledItemDelegate {
public:
    // The list is both the parent, which deletes the delegate, and the source of the width that
    // sizeHint measures against.
    explicit TItemDelegate(QListWidget* list) : QStyledItemDelegate(list), FList(list) {}

    // The height comes from wrapping the text to the viewport width less the image and 12 pixels.
    // A 400 pixel viewport leaves 364 for text; wrapped text 45 high gives a row of 51, while a
    // single line of 16 gives 22 and is raised to 24. The huge rectangle height keeps long
    // messages from being limited.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The lower bound of 1 keeps the wrapping width positive when the viewport is 36 pixels
        // wide or less.
        const int textWidth = qMax(1, FList->viewport()->width() - ImageSize - 12);
        const QRect text = QFontMetrics(option.font)
                               .boundingRect(QRect(0, 0, textWidth, 1000000),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                             index.data(Qt::DisplayRole).toString());
        return QSize(FList->viewport()->width(), qMax(ImageSize, text.height() + 6));
    }

private:
    QListWidget* FList;
};

// The parent may be null; makePage then gives the memo its owner. Lines are not wrapped, so long
// ones are reached with the horizontal scroll bar.
QPlainTextEdit* makeMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// Pages get their stack index from the order of the calls. That order must match the tabs in
// pgsTabs and the tabError, tabDetails and tabResponse values, because one index is used for both
// widgets.
QWidget* makePage(QStackedWidget* stack, const char* name, QWidget* content) {
    auto* page = new QWidget(stack);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(page);
    layout->addWidget(content);
    stack->addWidget(page);
    return page;
}

plat::TButton* makeButton(QWidget* parent, const char* name, QStringView caption, int result) {
    auto* button = new plat::TButton(caption.toString(), parent);
    button->setObjectName(QLatin1String(name));
    button->SetModalResult(result);
    button->setFixedSize(90, 23);
    return button;
}

} // namespace

// --- the one-call members ---------------------------------------------------------------------

int TNErrorDlg::ShowDlg(const ENError& E, bool CanIgnore) {
    // The exception may carry no ignore parameters, so the pointer is tested before Count. "Yes to
    // all" is offered only when there is at least one parameter and CanIgnore is set.
    const TIgnoreParams* params = E.IgnoreParams();
    TNErrorDlg dialog;
    dialog.Init(E.ResponseData(), E.Msg(), E.Info(), CanIgnore, params && params->Count() > 0);
    return dialog.ShowModal();
}

int TNErrorDlg::ShowDlg(const INServerErrorInfo& Error) {
    TNErrorDlg dialog;
    // Here the error object itself says whether it can be ignored, where the other overload leaves
    // that to the caller.
    dialog.Init(Error.GetErrorXML(), Error.GetMessage(), Error.GetAlterMsg(), Error.GetHasIgnoreParams(),
                Error.IgnoreParamsAssigned());
    return dialog.ShowModal();
}

// --- the form ---------------------------------------------------------------------------------

TNErrorDlg::TNErrorDlg()
    : plat::TDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                 Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("NErrorDlg"));
    setFont(QApplication::font());
    SetKeyPreview(true);

    panTitle = new QWidget(this);
    panTitle->setObjectName(QStringLiteral("panTitle"));
    panTitle->setFixedHeight(44);
    imgIcon = new QLabel(panTitle);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedWidth(40);
    imgIcon->setAlignment(Qt::AlignCenter);
    panTitleMsg = new QLabel(STitle.toString(), panTitle);
    panTitleMsg->setObjectName(QStringLiteral("panTitleMsg"));
    panTitleMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* titleLayout = new QHBoxLayout(panTitle);
    titleLayout->setContentsMargins(0, 0, 4, 0);
    titleLayout->addWidget(imgIcon);
    titleLayout->addWidget(panTitleMsg, 1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    pgsTabs = new QTabBar(this);
    pgsTabs->setObjectName(QStringLiteral("pgsTabs"));
    pgsTabs->setExpanding(false);
    pgsTabs->setDrawBase(true);
    pgsTabs->addTab(STabError.toString());
    pgsTabs->addTab(listImage(1), STabDetails.toString());
    pgsTabs->addTab(listImage(2), STabResponse.toString());
    pgsData = new QStackedWidget(this);
    pgsData->setObjectName(QStringLiteral("pgsData"));
    trvData = new QListWidget;
    trvData->setObjectName(QStringLiteral("trvData"));
    trvData->setFrameShape(QFrame::NoFrame);
    trvData->setWordWrap(true);
    trvData->setTextElideMode(Qt::ElideNone);
    trvData->setResizeMode(QListView::Adjust);
    trvData->setIconSize(QSize(ImageSize, ImageSize));
    trvData->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    trvData->setItemDelegate(new TItemDelegate(trvData));
    edtAltMsg = makeMemo(nullptr, "edtAltMsg");
    edtResponse = makeMemo(nullptr, "edtResponse");
    makePage(pgsData, "tabError", trvData);
    makePage(pgsData, "tabDetails", edtAltMsg);
    makePage(pgsData, "tabResponse", edtResponse);
    // The tab index is passed on unchanged as the page index, so adding or moving a tab means
    // doing the same with its page.
    connect(pgsTabs, &QTabBar::currentChanged, pgsData, &QStackedWidget::setCurrentIndex);

    panButons = new QWidget(this);
    panButons->setObjectName(QStringLiteral("panButons"));
    panButons->setFixedHeight(35);
    btnDetails = new plat::TButton(SDetailsHidden.toString(), panButons);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    btnDetails->setFixedSize(59, 23);
    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    btnYes = makeButton(panButons, "btnYes", SYes, plat::mrYes);
    btnYes->SetDefault(true);
    btnYesToAll = makeButton(panButons, "btnYesToAll", SYesToAll, plat::mrYesToAll);
    // The result is mrCancel under either caption: Init renames this button to OK when nothing can
    // be ignored, and callers still receive mrCancel.
    btnCancel = makeButton(panButons, "btnCancel", SNo, plat::mrCancel);
    btnCancel->SetCancel(true);
    auto* buttonsLayout = new QHBoxLayout(panButons);
    buttonsLayout->setContentsMargins(6, 6, 6, 6);
    buttonsLayout->addWidget(btnDetails);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(btnYes);
    buttonsLayout->addWidget(btnYesToAll);
    buttonsLayout->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panTitle);
    layout->addWidget(bevel);
    layout->addWidget(pgsTabs);
    layout->addWidget(pgsData, 1);
    layout->addWidget(panButons);

    actCopyInfo = new QAction(SCopyInfo.toString(), this);
    actCopyInfo->setObjectName(QStringLiteral("actCopyInfo"));
    actCopyInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(actCopyInfo, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(CopyText()); });
    // Adding the action to the form makes Ctrl+C work in the window; adding it to the list as well
    // puts it in the list's context menu, which shows the list's own actions.
    addAction(actCopyInfo);
    trvData->setContextMenuPolicy(Qt::ActionsContextMenu);
    trvData->addAction(actCopyInfo);

    const QRect screen = plat::ScreenRect(this);
    // The minimum also bounds the resize below: a screen rectangle of 1920 by 1080 gives 640 by
    // 360, while one of 1024 by 700 gives 400 by 240. SwitchHeight and FitHeightToList respect the
    // same minimum height.
    setMinimumSize(400, 240);
    resize(screen.width() / 3, screen.height() / 3);
}

// Fills the form from one error. Msg becomes a row only when ResponseData gives no ERROR-LIST;
// Details goes to its own page in every case. CanIgnoreAll has no effect unless CanIgnore is set.
void TNErrorDlg::Init(const QString& ResponseData, const QString& Msg, const QString& Details, bool CanIgnore,
                      bool CanIgnoreAll) {
    FCanIgnore = CanIgnore;
    setWindowTitle(plat::ApplicationTitle());
    if (CanIgnore) {
        panTitleMsg->setText(STitle.toString() + SIgnoreQuestion.toString());
        imgIcon->setPixmap(plat::LoadSystemIcon(plat::IDI_QUESTION).pixmap(32, 32));
    } else {
        panTitleMsg->setText(STitle.toString());
        imgIcon->setPixmap(plat::LoadSystemIcon(plat::IDI_HAND).pixmap(32, 32));
    }
    btnYes->setVisible(CanIgnore);
    btnYesToAll->setVisible(CanIgnore && CanIgnoreAll);
    // With btnYes hidden, the default role moves to the one answer button left.
    if (!CanIgnore) {
        btnCancel->setText(SOk.toString());
        btnYes->SetDefault(false);
        btnCancel->SetDefault(true);
    }

    trvData->clear();
    qo::TXmlDocument document;
    // An empty or unparsable answer leaves the document empty, and both cases take the branch
    // below that shows Msg as the only row.
    if (!ResponseData.isEmpty()) {
        try {
            document = qo::XMLPr::Load(ResponseData);
        } catch (const plat::Exception&) {
            // A malformed answer never stops the dialog: its text goes to the response page.
        }
    }
    // Used only for the row made from Msg. Rows from the server's list carry their own flags, so
    // one list can mix both icons whatever CanIgnore says.
    const int ownFlags = CanIgnore ? FlagIgnorable : 0;
    if (document) {
        // A parsed answer is shown as the document writes it out; the raw text is used only when
        // parsing gave no document.
        edtResponse->setPlainText(qo::CRLF2LF(document.Xml()));
        const qo::TXmlElement list = qo::XMLPr::FindNode(document, QStringLiteral("ERROR-LIST"));
        if (list) {
            // Repainting is held back while rows are added and must be switched on again after the
            // loop, or the list would stay unpainted.
            trvData->setUpdatesEnabled(false);
            for (qo::TXmlElement item = list.FirstChildElement(); item; item = item.NextSiblingElement())
                AddItem(qo::XMLPr::GetCData(item, QStringLiteral("MESSAGE")),
                        qo::TfxVarPr::ToInt(plat::Variant(item.GetAttribute(QStringLiteral("flags")))));
            trvData->setUpdatesEnabled(true);
        } else {
            AddItem(Msg, ownFlags);
        }
    } else {
        AddItem(Msg, ownFlags);
        edtResponse->setPlainText(qo::CRLF2LF(ResponseData));
    }
    edtAltMsg->setPlainText(qo::CRLF2LF(Details));

    // Must come before the two heights are set, because SwitchHeight inside it writes the current
    // height into the detailed slot. Afterwards 0 means that no compact height is stored yet, and
    // the detailed layout starts at a third of the screen height.
    HideDetails();
    FDetails_H[0] = 0;
    FDetails_H[1] = plat::ScreenRect(this).height() / 3;
}

// Passing the list to the item's constructor appends the row and makes the list its owner. The
// text is stored twice: converted for display, and unchanged under TextRole for copying.
void TNErrorDlg::AddItem(const QString& Text, int Flags) {
    auto* item = new QListWidgetItem(listImage((Flags & FlagIgnorable) ? 1 : 0), qo::CRLF2LF(Text), trvData);
    item->setData(TextRole, Text);
    item->setData(FlagsRole, Flags);
}

// Reads TextRole rather than the displayed text, so callers get the line ends as they arrived.
QStringList TNErrorDlg::ItemTexts() const {
    QStringList texts;
    for (int index = 0; index < trvData->count(); ++index)
        texts << trvData->item(index)->data(TextRole).toString();
    return texts;
}

QList<int> TNErrorDlg::ItemFlags() const {
    QList<int> flags;
    for (int index = 0; index < trvData->count(); ++index)
        flags << trvData->item(index)->data(FlagsRole).toInt();
    return flags;
}

// Two carriage returns between the texts, without line feeds, as the users' tools expect.
QString TNErrorDlg::CopyText() const {
    const QString separator = QStringLiteral("\r\r");
    return qo::TfxStrPr::Join(ItemTexts(), separator) + separator + qo::LF2CRLF(edtAltMsg->toPlainText());
}

// isHidden reflects the explicit hide and show calls, so the answer is right even before the
// dialog itself is on screen; isVisible would be false then.
bool TNErrorDlg::DetailsShown() const {
    return !pgsTabs->isHidden();
}

void TNErrorDlg::HideDetails() {
    pgsTabs->hide();
    pgsTabs->setCurrentIndex(tabError);
    // The page is set directly as well, since the tab bar signals only when its current index
    // changes.
    pgsData->setCurrentIndex(tabError);
    btnDetails->setText(SDetailsHidden.toString());
    SwitchHeight(false);
}

// The details tab needs text, and the response tab needs both text and developer mode. With
// neither, only the error tab remains and the list stays in view.
void TNErrorDlg::ShowDetails() {
    const bool details = !edtAltMsg->toPlainText().isEmpty();
    const bool response = qo::IsDeveloperMode() && !edtResponse->toPlainText().isEmpty();
    pgsTabs->setTabVisible(tabError, true);
    pgsTabs->setTabVisible(tabDetails, details);
    pgsTabs->setTabVisible(tabResponse, response);
    pgsTabs->show();
    const int page = details ? tabDetails : tabError;
    pgsTabs->setCurrentIndex(page);
    pgsData->setCurrentIndex(page);
    btnDetails->setText(SDetailsShown.toString());
    // Switches after the captions and tabs are set; the height being left is still the compact
    // one, because nothing above resizes the window.
    SwitchHeight(true);
    (page == tabDetails ? static_cast<QWidget*>(edtAltMsg) : trvData)->setFocus();
}

void TNErrorDlg::btnDetailsClick() {
    if (pgsTabs->isHidden())
        ShowDetails();
    else
        HideDetails();
}

// Each layout keeps the height the user last gave it.
void TNErrorDlg::SwitchHeight(bool Detailed) {
    FDetails_H[Detailed ? 0 : 1] = frameGeometry().height();
    // Stored heights include the window frame, but resize takes the height without it. With 400
    // stored, a frame height of 390 and an inner height of 360, the frame takes 30 and the new
    // inner height is 370.
    if (const int height = FDetails_H[Detailed ? 1 : 0]; height > 0)
        resize(width(), qMax(minimumHeight(), height - (frameGeometry().height() - this->height())));
    move(x(), (plat::ScreenRect(this).height() - frameGeometry().height()) / 2);
}

// Only ever shrinks the window. Two rows of 30 need 66 pixels; with a viewport of 200 the excess
// of 134 comes off the window, down to the minimum height at most. The floor of three text lines
// also covers an empty list.
void TNErrorDlg::FitHeightToList() {
    // Brings the layout up to date first, because the row heights and the excess both depend on
    // the viewport's current size.
    layout()->activate();
    int total = 6;
    for (int index = 0; index < trvData->count(); ++index)
        total += trvData->sizeHintForRow(index);
    total = qMax(total, 3 * fontMetrics().height());
    const int excess = trvData->viewport()->height() - total;
    if (excess >= 1)
        resize(width(), qMax(minimumHeight(), height() - excess));
}

void TNErrorDlg::showEvent(QShowEvent* event) {
    plat::TDialog::showEvent(event);
    // Later show events skip this, so a position and height the user has chosen are kept.
    if (!FShown) {
        FShown = true;
        plat::CenterOnScreen(this);
        FitHeightToList();
    }
}

// Ctrl+A in either memo selects its whole text.
bool TNErrorDlg::FormKeyDown(QKeyEvent* event) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+A is not taken. False is also returned
    // when neither memo has the focus.
    if (event->key() != Qt::Key_A || event->modifiers() != Qt::ControlModifier)
        return false;
    QWidget* focused = focusWidget();
    for (QPlainTextEdit* memo : {edtAltMsg, edtResponse}) {
        // The focus may sit on a child widget inside the memo, so descendants count as the memo
        // too.
        if (focused == memo || (focused && memo->isAncestorOf(focused))) {
            memo->selectAll();
            return true;
        }
    }
    return false;
}

} // namespace nux

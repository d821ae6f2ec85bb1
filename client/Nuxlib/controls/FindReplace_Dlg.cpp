/*
 * Builds the window's controls in code and turns their state into the two texts and one options
 * word for the callback. The constructor runs createControls first, because the accessors use the
 * control pointers without a null check. Clicks on the action buttons end in DoFindReplace, and a
 * change of the find text ends in DoUpdateButtons. The modified mark of the find edit links
 * separate calls: typing sets it, SetFindText and a finished callback clear it, and the callback
 * sees it as frFindTextModified.
 */
#include "controls/FindReplace_Dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nux {

namespace {

constexpr QStringView SFindLabel = u"Найти:";
constexpr QStringView SReplaceLabel = u"Заменить на:";
constexpr QStringView SWholeWord = u"Только целые слова";
constexpr QStringView SMatchCase = u"Учитывать регистр";
constexpr QStringView SDirection = u"Направление";
constexpr QStringView SUp = u"Вверх";
constexpr QStringView SDown = u"Вниз";
constexpr QStringView SFindNext = u"Найти далее";
constexpr QStringView SReplaceButton = u"Заменить";
constexpr QStringView SReplaceAllButton = u"Заменить все";
constexpr QStringView SCloseButton = u"Закрыть";

// Limits in UTF-16 units. QLineEdit cuts longer text to them, whether it is typed or comes through
// SetFindText or SetReplaceText.
constexpr int findTextMaxLength = 255;
constexpr int replaceTextMaxLength = 110;
constexpr int formWidth = 460;
constexpr int formHeight = 134;

// The parent owns the result. The minimum width keeps short captions from making narrow buttons; a
// longer caption may still widen the column.
plat::TButton* button(QStringView caption, QWidget* parent) {
    auto* result = new plat::TButton(caption.toString(), parent);
    result->setMinimumWidth(96);
    return result;
}

} // namespace

TFindReplaceDialog::TFindReplaceDialog(QWidget* AOwner, TMode AMode)
    : plat::TDialog(AOwner,
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FMode(AMode) {
    // GetForm finds the window by this name, so a window without it would be created anew on each
    // call.
    setObjectName(SFindReplaceDialogName.toString());
    setWindowTitle((AMode == fmFindOnly ? SFindCaption : SFindReplaceCaption).toString());
    setModal(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    // A size in pixels does not grow with the screen's DPI as points would, which keeps the text
    // in proportion to the pixel sizes used for the form.
    tahoma.setPixelSize(11);
    setFont(tahoma);
    createControls();
    setMinimumWidth(formWidth);
    resize(formWidth, formHeight);
    // The height the layout asks for replaces formHeight, so this has to follow createControls and
    // the choice of font. The width can still be dragged from 460 upwards.
    setFixedHeight(sizeHint().height());
}

// Runs once, from the constructor, and reads FMode, which is set by then. The controls belong to
// the window through their Qt parents, so nothing deletes them by hand.
void TFindReplaceDialog::createControls() {
    lblFindText = new QLabel(SFindLabel.toString(), this);
    edtFindText = new QLineEdit(this);
    edtFindText->setObjectName(QStringLiteral("edtFindText"));
    edtFindText->setMaxLength(findTextMaxLength);
    lblFindText->setBuddy(edtFindText);
    lblReplaceText = new QLabel(SReplaceLabel.toString(), this);
    edtReplaceText = new QLineEdit(this);
    edtReplaceText->setObjectName(QStringLiteral("edtReplaceText"));
    edtReplaceText->setMaxLength(replaceTextMaxLength);
    lblReplaceText->setBuddy(edtReplaceText);

    chkWholeWord = new QCheckBox(SWholeWord.toString(), this);
    chkMatchCase = new QCheckBox(SMatchCase.toString(), this);
    gbxDirection = new QGroupBox(SDirection.toString(), this);
    // Radio buttons with the same parent exclude each other: checking one unchecks the other. With
    // Down checked below, one of the two is on from the start, so Down() and the frUp flag stay
    // opposite.
    chkDirectionUp = new QRadioButton(SUp.toString(), gbxDirection);
    chkDirectionDown = new QRadioButton(SDown.toString(), gbxDirection);
    chkDirectionDown->setChecked(true);
    auto* directions = new QHBoxLayout(gbxDirection);
    directions->addWidget(chkDirectionUp);
    directions->addWidget(chkDirectionDown);
    directions->addStretch();

    btnFindNext = button(SFindNext, this);
    btnFindNext->SetDefault(true);
    btnReplace = button(SReplaceButton, this);
    btnReplaceAll = button(SReplaceAllButton, this);
    btnClose = button(SCloseButton, this);
    btnClose->SetCancel(true);
    // Qt makes push buttons in a dialog auto-default, and then a focused button takes Enter for
    // itself. With this off, Enter stays with the default button.
    for (plat::TButton* each : {btnFindNext, btnReplace, btnReplaceAll, btnClose})
        each->setAutoDefault(false);
    btnFindNext->SetDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(lblFindText, 0, 0);
    fields->addWidget(edtFindText, 0, 1);
    fields->addWidget(lblReplaceText, 1, 0);
    fields->addWidget(edtReplaceText, 1, 1);
    auto* checks = new QVBoxLayout;
    // The stretch above the boxes pushes them down to the lower edge of the direction group.
    checks->addStretch();
    checks->addWidget(chkWholeWord);
    checks->addWidget(chkMatchCase);
    auto* options = new QHBoxLayout;
    options->addLayout(checks);
    options->addStretch();
    options->addWidget(gbxDirection);
    // The options span both columns of row 2. The empty row 3 takes the spare height, so the edits
    // and options stay together at the top.
    fields->addLayout(options, 2, 0, 1, 2);
    fields->setRowStretch(3, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnReplaceAll);
    buttons->addWidget(btnClose);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    // The replace controls exist in this mode too and are merely hidden, so ReplaceText,
    // SetReplaceText and DoUpdateButtons need no check of the mode. The whole-word box is disabled
    // but still read: it adds no flag as long as code leaves it unchecked.
    if (FMode == fmFindOnly) {
        for (QWidget* replacing :
             std::initializer_list<QWidget*>{lblReplaceText, edtReplaceText, btnReplace, btnReplaceAll})
            replacing->hide();
        chkWholeWord->setEnabled(false);
    }

    // The window is the context object of these connections, so they end with it and no lambda
    // runs on a destroyed window.
    QObject::connect(edtFindText, &QLineEdit::textChanged, this, [this] { edtFindTextChange(); });
    QObject::connect(btnFindNext, &QPushButton::clicked, this, [this] { btnFindNextClick(); });
    QObject::connect(btnReplace, &QPushButton::clicked, this, [this] { btnReplaceClick(); });
    QObject::connect(btnReplaceAll, &QPushButton::clicked, this, [this] { btnReplaceAllClick(); });
    QObject::connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

TFindReplaceDialog* TFindReplaceDialog::GetForm(QWidget* AOwner, bool CanCreate) {
    if (!AOwner)
        return nullptr;
    // The search stops at direct children, so the window of a control nested inside AOwner is not
    // taken for AOwner's own. Both modes share the name: an existing find-only window is returned
    // as it is, while a new one gets the default find-and-replace mode.
    auto* form =
        AOwner->findChild<TFindReplaceDialog*>(SFindReplaceDialogName.toString(), Qt::FindDirectChildrenOnly);
    if (!form && CanCreate)
        form = new TFindReplaceDialog(AOwner);
    return form;
}

void TFindReplaceDialog::SetDefaults() {
    SetFindText(QString());
    SetReplaceText(QString());
    chkMatchCase->setChecked(false);
    // Checking Down also unchecks Up, through the exclusion of the radio buttons.
    chkDirectionDown->setChecked(true);
    edtFindText->setFocus();
}

void TFindReplaceDialog::DoFindReplace(int Action) {
    if (!FFindReplaceProc)
        return;
    // The mask keeps stray bits of Action from passing as flags. Replace all (3) with match case
    // (32) and direction up (64) gives 99.
    int options = Action & frActionMask;
    if (chkWholeWord->isChecked())
        options |= frWholeWord;
    if (chkMatchCase->isChecked())
        options |= frMatchCase;
    if (chkDirectionUp->isChecked())
        options |= frUp;
    if (edtFindText->isModified())
        options |= frFindTextModified;
    // The callback may run a modal loop in which the window goes away.
    QPointer<TFindReplaceDialog> self(this);
    // The callback is called through a copy, because it may set another callback or destroy the
    // window while it runs, and either would destroy the function object in the member.
    const TFindReplaceProc proc = FFindReplaceProc;
    proc(FindText(), ReplaceText(), options);
    // The pointer is null once the window has been destroyed, and then no member may be touched.
    if (self)
        edtFindText->setModified(false);
}

void TFindReplaceDialog::DoUpdateButtons() {
    // Spaces count as text here, since the text is not trimmed.
    const bool enabled = !edtFindText->text().isEmpty();
    btnFindNext->setEnabled(enabled);
    btnReplace->setEnabled(enabled);
    btnReplaceAll->setEnabled(enabled);
}

QString TFindReplaceDialog::FindText() const {
    return edtFindText->text();
}

// When the text differs from the present one, setText emits textChanged, so the buttons follow
// without a call to DoUpdateButtons.
void TFindReplaceDialog::SetFindText(const QString& Value) {
    edtFindText->setText(Value);
    edtFindText->setModified(false);
}

QString TFindReplaceDialog::ReplaceText() const {
    return edtReplaceText->text();
}

void TFindReplaceDialog::SetReplaceText(const QString& Value) {
    edtReplaceText->setText(Value);
}

bool TFindReplaceDialog::MatchCase() const {
    return chkMatchCase->isChecked();
}

bool TFindReplaceDialog::WholeWord() const {
    return chkWholeWord->isChecked();
}

bool TFindReplaceDialog::Down() const {
    return chkDirectionDown->isChecked();
}

void TFindReplaceDialog::showEvent(QShowEvent* event) {
    plat::TDialog::showEvent(event);
    // No textChanged has come for a window whose find text was never set, so its buttons are still
    // enabled; showing it brings them into line with the empty edit.
    DoUpdateButtons();
}

} // namespace nux

/*
 * Builds a progress window that is visible as soon as it is constructed and then only reflects
 * what its owner sets. The stop button and SetTerminated share one flag, which the working loop
 * reads through GetTerminated. A click reaches the button only when the thread processes its
 * events, so a loop that never does so will not see a stop request from the user.
 */
#include "dialogs/kprogress.h"

#include <QFrame>
#include <QLabel>

namespace nux {

namespace {
constexpr QStringView SCaption = u"Обработка данных";
constexpr QStringView SStop = u"&Прервать";
constexpr QStringView SStopping = u"Прерывание...";
} // namespace

TKnownProgress::TKnownProgress(const QString& Description, int Min, int Max)
    : plat::TDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("KnownProgress"));
    setWindowTitle(SCaption.toString());
    // The positions below are absolute and belong to this size: the panel spans 8 + 434 + 8 = 450,
    // and the stop button is centred at (450 - 106) / 2 = 172. Changing one of these numbers means
    // recalculating the others.
    setFixedSize(450, 181);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setGeometry(8, 8, 434, 128);
    DescriptionText = new QLabel(Panel);
    DescriptionText->setObjectName(QStringLiteral("DescriptionText"));
    DescriptionText->setWordWrap(true);
    DescriptionText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DescriptionText->setGeometry(10, 8, 414, 52);
    ProgressBar = new plat::TProgressBar(Panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->SetStep(1);
    ProgressBar->setGeometry(10, 66, 414, 18);
    CurAction = new QLabel(Panel);
    CurAction->setObjectName(QStringLiteral("CurAction"));
    CurAction->setGeometry(10, 94, 414, 20);
    StopButton = new plat::TButton(SStop.toString(), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->SetDefault(true);
    StopButton->setGeometry(172, 146, 106, 27);
    // A click takes the same route as a caller's SetTerminated(true), so caption, enabled state
    // and flag change together.
    connect(StopButton, &QPushButton::clicked, this, [this] { SetTerminated(true); });

    plat::CenterOnScreen(this);
    show();
    DescriptionText->setText(Description);
    ProgressBar->SetMax(Max);
    ProgressBar->SetMin(Min);
}

int TKnownProgress::GetMin() const {
    return ProgressBar->Min();
}

void TKnownProgress::SetMin(int Value) {
    ProgressBar->SetMin(Value);
}

int TKnownProgress::GetMax() const {
    return ProgressBar->Max();
}

void TKnownProgress::SetMax(int Value) {
    ProgressBar->SetMax(Value);
}

int TKnownProgress::GetPosition() const {
    return ProgressBar->Position();
}

void TKnownProgress::SetPosition(int Value) {
    ProgressBar->SetPosition(Value);
}

QString TKnownProgress::GetDescription() const {
    return DescriptionText->text();
}

void TKnownProgress::SetDescription(const QString& Value) {
    DescriptionText->setText(Value);
}

QString TKnownProgress::GetAction() const {
    return CurAction->text();
}

void TKnownProgress::SetAction(const QString& Value) {
    CurAction->setText(Value);
}

void TKnownProgress::SetTerminated(bool Value) {
    if (Value == FTerminated)
        return;
    // Flag and button are kept in step here. The disabled button shows that the request was taken
    // while the loop is still finishing its step; passing False makes the window usable for
    // another run.
    FTerminated = Value;
    StopButton->setText((Value ? SStopping : SStop).toString());
    StopButton->setEnabled(!Value);
}

void TKnownProgress::BringToFront() {
    // Showing comes first because a hidden window can be neither raised nor activated.
    show();
    raise();
    activateWindow();
}

std::unique_ptr<IKnownProgress> CreateKnownProgressWindow(const QString& Description, int Min, int Max) {
    return std::make_unique<TKnownProgress>(Description, Min, Max);
}

void RegisterKnownProgress() {
    SetKnownProgressFactory(CreateKnownProgressWindow);
}

} // namespace nux

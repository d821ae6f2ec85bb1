/*
 * Shows integer progress as a whole percentage in a small window and on the task-bar button.
 * TGaugeFormProgress keeps the range and the texts and pushes them into TGaugeForm; the form's
 * cancel button calls back through FProgress. A run goes from BeginProgress through StepProgress
 * calls to EndProgress, and pausing, resuming and drawing steps need a visible window.
 */
#include "dialogs/uGaugeFormProgress.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace nux {

namespace {
constexpr QStringView SCaption = u"Выполнение задачи";
constexpr QStringView SInfo = u"Идет выполнение задачи...";
constexpr QStringView SCancel = u"Отмена";
} // namespace

// --- TGaugeForm -------------------------------------------------------------------------------

TGaugeForm::TGaugeForm(TGaugeFormProgress* Progress)
    : plat::TDialog(nullptr,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FProgress(Progress) {
    setObjectName(QStringLiteral("GaugeForm"));
    setFixedSize(430, 126);
    lblInfo = new plat::TEllipsisLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(12, 10, 406, 20);
    ProgressBar = new plat::TProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->SetStep(1);
    ProgressBar->setGeometry(12, 36, 406, 20);
    lblStatus = new plat::TEllipsisLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(12, 62, 406, 20);
    btnCancel = new plat::TButton(SCancel.toString(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->SetCancel(true);
    btnCancel->setGeometry(170, 92, 90, 25);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    plat::CenterOnScreen(this);
}

// This wipes the texts as well as the bar, so BeginProgress has to call it before UpdateBar and
// UpdateTexts.
void TGaugeForm::Reset() {
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ProgressBar->SetPosition(0);
    setWindowTitle(QString());
    lblInfo->clear();
    lblStatus->clear();
}

// Only the widgets are cleared; the owner's FCaption, FInfo and FStatus stay and are shown again
// by the next UpdateTexts.
void TGaugeForm::closeEvent(QCloseEvent* event) {
    setWindowTitle(QString());
    lblInfo->clear();
    lblStatus->clear();
    plat::TDialog::closeEvent(event);
}

// Without a cancel query the work is cancelled at once; with one it pauses while the owner
// asks, and resumes when the answer is to go on.
void TGaugeForm::btnCancelClick() {
    if (!FProgress->HasOnCancelQuery()) {
        FProgress->Cancel();
        return;
    }
    // Pausing comes before the question so that the owner's OnPause handler runs before its cancel
    // query does.
    FProgress->Pause();
    bool cancel = true;
    FProgress->CancelQuery(cancel);
    // Cancel only raises the owner's event. The window stays open, still in its paused state,
    // until something closes it, normally EndProgress.
    if (cancel)
        FProgress->Cancel();
    else
        FProgress->Resume();
}

// --- TGaugeFormProgress -----------------------------------------------------------------------

TGaugeFormProgress::TGaugeFormProgress()
    : FForm(std::make_unique<TGaugeForm>(this)), FTaskBar(std::make_unique<TTaskBar>()),
      FCaption(SCaption.toString()), FInfo(SInfo.toString()) {}

// The form holds a raw pointer to this object, so it is destroyed here while the members its
// button handler reaches still exist.
TGaugeFormProgress::~TGaugeFormProgress() {
    FTaskBar.reset();
    FForm.reset();
}

void TGaugeFormProgress::SetCaption(const QString& Value) {
    FCaption = Value;
    UpdateTexts();
}

void TGaugeFormProgress::SetInfo(const QString& Value) {
    FInfo = Value;
    UpdateTexts();
}

// The status outlives a run: EndProgress empties the label but not FStatus, so the next
// BeginProgress shows the old status unless it is set anew.
void TGaugeFormProgress::SetStatus(const QString& Value) {
    FStatus = Value;
    UpdateTexts();
}

bool TGaugeFormProgress::IsActive() const {
    return FForm->isVisible();
}

void TGaugeFormProgress::UpdateTexts() {
    FForm->setWindowTitle(FCaption);
    FForm->lblInfo->setText(FInfo);
    FForm->lblStatus->setText(FStatus);
}

bool TGaugeFormProgress::Percent(int& Value) const {
    // Without a range there is nothing to divide by; the bar stays as it is.
    if (FMax <= 0)
        return false;
    // Working in double keeps FCurrent * 100 from overflowing int. 1 of 8 is 12.5 and gives 12, 3
    // of 8 is 37.5 and gives 38. Nothing is clamped here: 150 of 100 gives 150.
    Value = int(std::nearbyint(double(FCurrent) * 100.0 / double(FMax)));
    return true;
}

void TGaugeFormProgress::UpdateBar() {
    int percent = 0;
    // The bar is touched only when the whole percentage changes; with a Max of 1000, the values 6
    // to 14 all round to 1.
    if (Percent(percent) && percent != FForm->ProgressBar->Position())
        FForm->ProgressBar->SetPosition(percent);
}

void TGaugeFormProgress::BeginProgress(int AMin, int AMax, int ACurrent) {
    // The range must be stored first, since Percent reads it for UpdateBar.
    TIntegerProgress::BeginProgress(AMin, AMax, ACurrent);
    FForm->Reset();
    UpdateBar();
    UpdateTexts();
    FTaskBar->BeginProgress();
    FForm->ProgressBar->SetState(plat::pbsNormal);
    // Everything is prepared before this point because ShowModal blocks; in a modal run the steps
    // have to come from code that runs while the window is open.
    if (FModal)
        FForm->ShowModal();
    else
        FForm->show();
}

void TGaugeFormProgress::StepProgress(int Step) {
    // The count advances even when the window is hidden; only the display is skipped.
    TIntegerProgress::StepProgress(Step);
    if (!FForm->isVisible())
        return;
    UpdateBar();
    int percent = 0;
    if (Percent(percent))
        FTaskBar->UpdateProgress(percent);
}

void TGaugeFormProgress::EndProgress() {
    FTaskBar->EndProgress();
    // In a modal run closing the window is also what lets BeginProgress return.
    FForm->close();
    FForm->Reset();
}

void TGaugeFormProgress::Pause() {
    // With the window hidden the call does nothing at all, so OnPause is not raised either.
    if (!FForm->isVisible())
        return;
    FTaskBar->PauseProgress();
    FForm->ProgressBar->SetState(plat::pbsPaused);
    TIntegerProgress::Pause();
}

void TGaugeFormProgress::Resume() {
    if (!FForm->isVisible())
        return;
    FForm->ProgressBar->SetState(plat::pbsNormal);
    FTaskBar->ResumeProgress();
    TIntegerProgress::Resume();
}

} // namespace nux

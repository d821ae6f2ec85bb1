#pragma once

// A reporter of integer progress that shows it as a percentage in a stay-on-top window with
// a cancel button, and mirrors it on the application's task-bar button.

#include "dialogs/uProgress.h"
#include "dialogs/uShellAPI.h"

#include "platform/Controls.h"
#include "platform/DialogBase.h"

#include <QString>

#include <memory>

namespace nux {

class TGaugeFormProgress;

class TGaugeForm : public plat::TDialog {
public:
    explicit TGaugeForm(TGaugeFormProgress* Progress);

    // Bar at 0 of 0..100, caption and labels empty.
    void Reset();

    plat::TButton* btnCancel;
    plat::TProgressBar* ProgressBar;
    plat::TEllipsisLabel* lblInfo;
    plat::TEllipsisLabel* lblStatus;

protected:
    // Closing clears the caption and both labels.
    void closeEvent(QCloseEvent* event) override;

private:
    void btnCancelClick();

    TGaugeFormProgress* FProgress;
};

class TGaugeFormProgress : public TIntegerProgress {
public:
    TGaugeFormProgress();
    // The task bar goes first, then the window.
    ~TGaugeFormProgress() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QString Info() const { return FInfo; }
    void SetInfo(const QString& Value);
    QString Status() const { return FStatus; }
    void SetStatus(const QString& Value);
    // The window is visible.
    bool IsActive() const;

    // Shows the window; with Modal set the call returns only when the window closes.
    void BeginProgress(int AMin, int AMax, int ACurrent) override;
    // Bar and task-bar button follow only while the window is visible.
    void StepProgress(int Step) override;
    void EndProgress() override;
    void Pause() override;
    void Resume() override;

    // Round(Current * 100 / Max), halves to even; Min plays no part. False when Max is not
    // above 0: there is no percentage then.
    bool Percent(int& Value) const;

    TGaugeForm* Form() const { return FForm.get(); }

private:
    void UpdateBar();
    void UpdateTexts();

    std::unique_ptr<TGaugeForm> FForm;
    std::unique_ptr<TTaskBar> FTaskBar;
    QString FCaption;
    QString FInfo;
    QString FStatus;
};

} // namespace nux

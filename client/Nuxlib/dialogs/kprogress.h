#pragma once

// The progress window of known range: a description, a bar, a line for the current action
// and a stop button. The button only raises Terminated, which the working loop polls; the
// window never closes itself, its owner frees it.

#include "core/IKnownProgress.h"
#include "platform/Controls.h"
#include "platform/DialogBase.h"

class QFrame;
class QLabel;

namespace nux {

class TKnownProgress : public plat::TDialog, public IKnownProgress {
public:
    // Shown at once; the bar's maximum is set before its minimum.
    TKnownProgress(const QString& Description, int Min, int Max);

    int GetMin() const override;
    void SetMin(int Value) override;
    int GetMax() const override;
    void SetMax(int Value) override;
    int GetPosition() const override;
    void SetPosition(int Value) override;
    QString GetDescription() const override;
    void SetDescription(const QString& Value) override;
    QString GetAction() const override;
    void SetAction(const QString& Value) override;
    bool GetTerminated() const override { return FTerminated; }
    // True disables the stop button and captions it "Прерывание..."; False gives back
    // "&Прервать". Setting the value it already has does nothing.
    void SetTerminated(bool Value) override;
    void BringToFront() override;

    QFrame* Panel;
    QLabel* DescriptionText;
    plat::TProgressBar* ProgressBar;
    QLabel* CurAction;
    plat::TButton* StopButton;

private:
    bool FTerminated = false;
};

// The factory the module registers for CreateKnownProgress.
std::unique_ptr<IKnownProgress> CreateKnownProgressWindow(const QString& Description, int Min, int Max);
void RegisterKnownProgress();

} // namespace nux

#pragma once

// A scripted status window: it records what it is told, and its modal showing drains the test
// dispatcher until it is closed or until its script presses a button.

#include "core/IStatusForm.h"
#include "support/TestDispatcher.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace nux::test {

class TFakeStatusForm : public IStatusForm {
public:
    TFakeStatusForm(int kind, TTestDispatcher& ui) : Kind(kind), FUi(ui) {}

    QString GetCaption() const override { return FCaption; }
    void SetCaption(const QString& Value) override { FCaption = Value; }
    QString GetInfo() const override { return FInfo; }
    void SetInfo(const QString& Value) override;
    bool GetProgressMode() const override { return FProgressMode; }
    void SetProgressMode(bool Value) override {
        FProgressMode = Value;
        if (!Value)
            Calls << "marquee";
    }
    int GetMax() const override { return FMax; }
    void SetMax(int Value) override { FMax = Value; }
    int GetPosition() const override { return FPosition; }
    void SetPosition(int Value) override;
    int ShowModal() override;
    void Show() override { Calls << "Show"; }
    void Hide() override { Calls << "Hide"; }
    void Close() override;
    void setModal() override { Calls << "setModal"; }
    void unsetModal() override { Calls << "unsetModal"; }

    const int Kind;
    // "Show", "Hide", "Close", "ShowModal", "info:<text>", "position:<n>/<max>" or "marquee".
    QStringList Calls;
    // The modal showing ends with this result once this many statuses have arrived; 0 never.
    int PressAfterStatuses = 0;
    int PressResult = 0;
    // Runs when the modal showing begins.
    std::function<void()> OnShowModal;

private:
    TTestDispatcher& FUi;
    QString FCaption;
    QString FInfo;
    bool FProgressMode = false;
    int FMax = 0;
    int FPosition = 0;
    int FStatuses = 0;
    bool FModal = false;
    int FModalResult = 0;
};

// Registers a factory of fake windows while it lives; the windows made are kept for the test.
class TScopedFakeStatusForms {
public:
    explicit TScopedFakeStatusForms(TTestDispatcher& ui);
    ~TScopedFakeStatusForms();
    TScopedFakeStatusForms(const TScopedFakeStatusForms&) = delete;
    TScopedFakeStatusForms& operator=(const TScopedFakeStatusForms&) = delete;

    // Applied to every window made from now on.
    int PressAfterStatuses = 0;
    int PressResult = 0;
    std::function<void()> OnShowModal;
    std::vector<std::shared_ptr<TFakeStatusForm>> Made;

private:
    TStatusFormFactory FPrevious;
};

} // namespace nux::test

/*
 * Plays a status window without a screen: setters append to a call list, and the modal showing
 * processes the dispatcher until a scripted press or Close sets a nonzero result. The scoped
 * factory copies its script into each form it makes.
 */
#include "support/FakeStatusForm.h"

namespace nux::test {

// Statuses set before ShowModal count too, but only one set during it can press: with a threshold
// of 2, one before and one during is enough.
void TFakeStatusForm::SetInfo(const QString& Value) {
    FInfo = Value;
    ++FStatuses;
    Calls << "info:" + Value;
    if (FModal && PressAfterStatuses > 0 && FStatuses >= PressAfterStatuses && FModalResult == 0)
        FModalResult = PressResult;
}

void TFakeStatusForm::SetPosition(int Value) {
    FPosition = Value;
    Calls << QStringLiteral("position:%1/%2").arg(Value).arg(FMax);
}

int TFakeStatusForm::ShowModal() {
    Calls << "ShowModal";
    FModal = true;
    FModalResult = 0;
    if (OnShowModal)
        OnShowModal();
    const bool ended = FUi.ProcessUntil([this] { return FModalResult != 0; });
    FModal = false;
    return ended ? FModalResult : 2;
}

void TFakeStatusForm::Close() {
    Calls << "Close";
    if (FModal)
        FModalResult = 8;
}

TScopedFakeStatusForms::TScopedFakeStatusForms(TTestDispatcher& ui) {
    FPrevious = SetStatusFormFactory([this, &ui](int kind) {
        auto form = std::make_shared<TFakeStatusForm>(kind, ui);
        form->PressAfterStatuses = PressAfterStatuses;
        form->PressResult = PressResult;
        form->OnShowModal = OnShowModal;
        Made.push_back(form);
        return std::shared_ptr<IStatusForm>(form);
    });
}

TScopedFakeStatusForms::~TScopedFakeStatusForms() {
    SetStatusFormFactory(std::move(FPrevious));
}

} // namespace nux::test

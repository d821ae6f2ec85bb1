/*
 * Puts a TStatusForm that it owns behind IStatusForm, passing each property on to the matching
 * widget and each showing call to the form. RegisterStatusForm hands the creating function to the
 * factory hook.
 */
#include "dialogs/Status_Helper.h"

#include <QLabel>

namespace nux {

TStatusFormAdapter::TStatusFormAdapter(int Kind) : FForm(std::make_unique<TStatusForm>()) {
    // The two bits are tested independently: a Kind of 0 hides both buttons, and both bits
    // together show both.
    FForm->btnCancel->setVisible((Kind & StatusFormCancelButton) != 0);
    FForm->btnBackground->setVisible((Kind & StatusFormBackgroundButton) != 0);
}

TStatusFormAdapter::~TStatusFormAdapter() {
    // During an emulated showing Close does not end it; the form's own destructor, which runs
    // right after, releases the hooked windows.
    Close();
}

QString TStatusFormAdapter::GetCaption() const {
    return FForm->labCaption->text();
}

void TStatusFormAdapter::SetCaption(const QString& Value) {
    FForm->labCaption->setText(Value);
}

QString TStatusFormAdapter::GetInfo() const {
    return FForm->labInfo->text();
}

void TStatusFormAdapter::SetInfo(const QString& Value) {
    FForm->labInfo->setText(Value);
}

bool TStatusFormAdapter::GetProgressMode() const {
    // True means a bar with positions; a marquee bar reads as False.
    return FForm->ProgressBar->Style() == plat::pbstNormal;
}

void TStatusFormAdapter::SetProgressMode(bool Value) {
    FForm->ProgressBar->SetStyle(Value ? plat::pbstNormal : plat::pbstMarquee);
}

int TStatusFormAdapter::GetMax() const {
    return FForm->ProgressBar->Max();
}

void TStatusFormAdapter::SetMax(int Value) {
    FForm->ProgressBar->SetMax(Value);
}

int TStatusFormAdapter::GetPosition() const {
    return FForm->ProgressBar->Position();
}

void TStatusFormAdapter::SetPosition(int Value) {
    FForm->ProgressBar->SetPosition(Value);
}

int TStatusFormAdapter::ShowModal() {
    return FForm->ShowModal();
}

void TStatusFormAdapter::Show() {
    FForm->show();
}

void TStatusFormAdapter::Hide() {
    FForm->hide();
}

// In an emulated showing the window stays: only unsetModal ends it.
void TStatusFormAdapter::Close() {
    if (FForm->IsModalState())
        FForm->SetModalResult(plat::mrClose);
    else
        FForm->hide();
}

void TStatusFormAdapter::setModal() {
    FForm->setModal();
}

void TStatusFormAdapter::unsetModal() {
    // The emulated showing has to end first, since it clears the modal state and so lets Close
    // hide the window. In a real modal showing the first call does nothing and Close sets mrClose.
    FForm->unsetModal();
    Close();
}

std::shared_ptr<IStatusForm> CreateStatusForm(int Kind) {
    return std::make_shared<TStatusFormAdapter>(Kind);
}

void RegisterStatusForm() {
    SetStatusFormFactory(CreateStatusForm);
}

} // namespace nux

/*
 * Passes progress states and values for the main form's window to the platform's task-bar
 * interface, or does nothing when there is none. BeginProgress must come first, as it alone sets
 * the window that the other calls use.
 */
#include "dialogs/uShellAPI.h"

#include "core/uCommon.h"

#include <QtGlobal>

namespace nux {

TTaskBar::TTaskBar() : FTaskBarList(plat::CreateTaskbarList()) {}

void TTaskBar::BeginProgress() {
    if (!FTaskBarList)
        return;
    // Fetched anew at each start; the QPointer becomes null if the window is destroyed during the
    // run.
    FAppHandle = MainForm();
    FTaskBarList->SetProgressState(FAppHandle, plat::TBPF_INDETERMINATE);
}

void TTaskBar::UpdateProgress(int Percent) {
    // Values are clamped, so 150 is sent as 100 of 100.
    if (FTaskBarList)
        FTaskBarList->SetProgressValue(FAppHandle, quint64(qBound(0, Percent, 100)), 100);
}

void TTaskBar::PauseProgress() {
    if (FTaskBarList)
        FTaskBarList->SetProgressState(FAppHandle, plat::TBPF_PAUSED);
}

void TTaskBar::ResumeProgress() {
    if (FTaskBarList)
        FTaskBarList->SetProgressState(FAppHandle, plat::TBPF_NORMAL);
}

void TTaskBar::EndProgress() {
    if (FTaskBarList)
        FTaskBarList->SetProgressState(FAppHandle, plat::TBPF_NOPROGRESS);
}

} // namespace nux

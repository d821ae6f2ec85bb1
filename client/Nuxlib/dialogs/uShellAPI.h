#pragma once

// Progress on the application's task-bar button. Where the desktop offers no task-bar
// progress every operation does nothing.

#include "platform/WinSeams.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace nux {

class TTaskBar {
public:
    TTaskBar();

    bool Available() const { return FTaskBarList != nullptr; }
    // Indeterminate until the first value.
    void BeginProgress();
    // Percent of 100, kept within 0..100.
    void UpdateProgress(int Percent);
    void PauseProgress();
    void ResumeProgress();
    void EndProgress();

private:
    std::shared_ptr<plat::ITaskbarList3> FTaskBarList;
    QPointer<QWidget> FAppHandle;
};

} // namespace nux

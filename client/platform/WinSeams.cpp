/*
 * Free functions forward beeps, window flashing and task-bar requests to the seam held in one
 * process-wide slot, which is looked up again on each call. An empty slot falls through to a
 * static Linux object, so callers need no setup. The recorder turns the same calls into text
 * lines; its task-bar lists append to that same list, so beeps, flashes and progress keep their
 * relative order.
 */
#include "platform/WinSeams.h"

#include <QApplication>

namespace plat {

namespace {

// The slot is a function-local static, built on first use, so it does not depend on the
// initialisation order of other source files.
std::shared_ptr<IWinSeams>& installed() {
    static std::shared_ptr<IWinSeams> seams;
    return seams;
}

IWinSeams& linuxSeams() {
    static TLinuxWinSeams seams;
    return seams;
}

// Writes into its recorder while that lives; a task bar kept longer records nothing.
class TRecordingTaskbarList : public ITaskbarList3 {
public:
    explicit TRecordingTaskbarList(std::weak_ptr<TWinSeamsRecorder> recorder)
        : FRecorder(std::move(recorder)) {}

    void SetProgressValue(QWidget* window, quint64 completed, quint64 total) override {
        record(QStringLiteral("taskbar %1 value %2/%3")
                   .arg(TWinSeamsRecorder::WindowName(window))
                   .arg(completed)
                   .arg(total));
    }
    void SetProgressState(QWidget* window, TBPFLAG state) override {
        record(
            QStringLiteral("taskbar %1 state %2").arg(TWinSeamsRecorder::WindowName(window)).arg(int(state)));
    }

private:
    void record(const QString& event) {
        // The lock keeps the recorder alive until the line is appended.
        if (auto recorder = FRecorder.lock())
            recorder->Events << event;
    }

    std::weak_ptr<TWinSeamsRecorder> FRecorder;
};

} // namespace

// The slot gives up its share of the old seam to the caller, who must keep the result to be able
// to put it back. References got earlier from WinSeams() do not keep that seam alive.
std::shared_ptr<IWinSeams> SetWinSeams(std::shared_ptr<IWinSeams> seams) {
    std::shared_ptr<IWinSeams> previous = std::move(installed());
    installed() = std::move(seams);
    return previous;
}

IWinSeams& WinSeams() {
    return installed() ? *installed() : linuxSeams();
}

void MessageBeep(unsigned sound) {
    WinSeams().MessageBeep(sound);
}

void FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) {
    WinSeams().FlashWindowEx(window, flags, count, timeoutMs);
}

std::shared_ptr<ITaskbarList3> CreateTaskbarList() {
    return WinSeams().CreateTaskbarList();
}

// --- Linux -----------------------------------------------------------------------------------

void TLinuxWinSeams::MessageBeep(unsigned) {
    QApplication::beep();
}

void TLinuxWinSeams::FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) {
    if (!window || flags == FLASHW_STOP)
        return;
    // The urgency hint for as long as the flashing would last; 0 keeps it until activated.
    const bool untilActive = (flags & FLASHW_TIMER) != 0;
    // Four flashes of 75 ms give an alert of 300 ms. FLASHW_TIMERNOFG (12) contains the bit of
    // FLASHW_TIMER (4), so it gives 0 as well. The alert goes to the top-level window that holds
    // the widget.
    QApplication::alert(window->window(), untilActive ? 0 : int(count * timeoutMs));
}

std::shared_ptr<ITaskbarList3> TLinuxWinSeams::CreateTaskbarList() {
    return nullptr;
}

// --- recorder --------------------------------------------------------------------------------

QString TWinSeamsRecorder::WindowName(const QWidget* window) {
    if (!window || window->objectName().isEmpty())
        return QStringLiteral("-");
    return window->objectName();
}

void TWinSeamsRecorder::MessageBeep(unsigned sound) {
    Events << QStringLiteral("beep %1").arg(sound);
}

void TWinSeamsRecorder::FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) {
    Events << QStringLiteral("flash %1 flags=%2 count=%3 timeout=%4")
                  .arg(WindowName(window))
                  .arg(flags)
                  .arg(count)
                  .arg(timeoutMs);
}

std::shared_ptr<ITaskbarList3> TWinSeamsRecorder::CreateTaskbarList() {
    if (!TaskbarAvailable)
        return nullptr;
    return std::make_shared<TRecordingTaskbarList>(weak_from_this());
}

// FRecorder is declared before FPrevious and so is built first; the second initialiser installs it
// and relies on that order.
TScopedWinSeamsRecorder::TScopedWinSeamsRecorder()
    : FRecorder(std::make_shared<TWinSeamsRecorder>()), FPrevious(SetWinSeams(FRecorder)) {}

// Nested scopes must end in reverse order, since each puts back what it found in the slot.
TScopedWinSeamsRecorder::~TScopedWinSeamsRecorder() {
    SetWinSeams(std::move(FPrevious));
}

} // namespace plat

#pragma once

// Windows effects that have no exact counterpart on Linux: message beeps, caption flashing
// and progress on the task-bar button. Everything goes through one seam; the default is the
// Linux implementation and tests install a recorder.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace plat {

// MessageBeep sounds: the default beep and the sounds of the message-box icons.
inline constexpr unsigned MB_BEEP_DEFAULT = 0;
inline constexpr unsigned MB_BEEP_HAND = 0x10;
inline constexpr unsigned MB_BEEP_QUESTION = 0x20;
inline constexpr unsigned MB_BEEP_EXCLAMATION = 0x30;
inline constexpr unsigned MB_BEEP_ASTERISK = 0x40;

inline constexpr unsigned FLASHW_STOP = 0;
inline constexpr unsigned FLASHW_CAPTION = 1;
inline constexpr unsigned FLASHW_TRAY = 2;
inline constexpr unsigned FLASHW_ALL = 3;
inline constexpr unsigned FLASHW_TIMER = 4;
inline constexpr unsigned FLASHW_TIMERNOFG = 12;

enum TBPFLAG : int {
    TBPF_NOPROGRESS = 0,
    TBPF_INDETERMINATE = 1,
    TBPF_NORMAL = 2,
    TBPF_ERROR = 4,
    TBPF_PAUSED = 8,
};

// The progress shown on a window's task-bar button.
class ITaskbarList3 {
public:
    virtual ~ITaskbarList3() = default;
    virtual void SetProgressValue(QWidget* window, quint64 completed, quint64 total) = 0;
    virtual void SetProgressState(QWidget* window, TBPFLAG state) = 0;
};

class IWinSeams {
public:
    virtual ~IWinSeams() = default;
    virtual void MessageBeep(unsigned sound) = 0;
    virtual void FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) = 0;
    // Null when the desktop offers no task-bar progress.
    virtual std::shared_ptr<ITaskbarList3> CreateTaskbarList() = 0;
};

// Returns the seam it replaces; null restores the Linux implementation.
std::shared_ptr<IWinSeams> SetWinSeams(std::shared_ptr<IWinSeams> seams);
IWinSeams& WinSeams();

void MessageBeep(unsigned sound);
void FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs);
std::shared_ptr<ITaskbarList3> CreateTaskbarList();

// Linux: the beep of the desktop, the window's urgency hint for flashing. No task-bar
// progress: the desktop standard for it needs a session bus the platform does not link.
class TLinuxWinSeams : public IWinSeams {
public:
    void MessageBeep(unsigned sound) override;
    void FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) override;
    std::shared_ptr<ITaskbarList3> CreateTaskbarList() override;
};

// Writes every call as one line of Events, for tests and demonstrations:
//   "beep 16"
//   "flash <window> flags=1 count=4 timeout=75"
//   "taskbar <window> state 8"
//   "taskbar <window> value 50/100"
// A window is named by its object name, "-" for none. Task-bar lists record only while
// the recorder is held by a shared_ptr.
class TWinSeamsRecorder : public IWinSeams, public std::enable_shared_from_this<TWinSeamsRecorder> {
public:
    void MessageBeep(unsigned sound) override;
    void FlashWindowEx(QWidget* window, unsigned flags, unsigned count, unsigned timeoutMs) override;
    // Null when TaskbarAvailable is off, as on a desktop without task-bar progress.
    std::shared_ptr<ITaskbarList3> CreateTaskbarList() override;

    QStringList Events;
    bool TaskbarAvailable = true;

    static QString WindowName(const QWidget* window);
};

// Installs a recorder for the lifetime of the object and puts the previous seam back.
class TScopedWinSeamsRecorder {
public:
    TScopedWinSeamsRecorder();
    ~TScopedWinSeamsRecorder();
    TScopedWinSeamsRecorder(const TScopedWinSeamsRecorder&) = delete;
    TScopedWinSeamsRecorder& operator=(const TScopedWinSeamsRecorder&) = delete;

    TWinSeamsRecorder& Recorder() { return *FRecorder; }
    QStringList& Events() { return FRecorder->Events; }

private:
    std::shared_ptr<TWinSeamsRecorder> FRecorder;
    std::shared_ptr<IWinSeams> FPrevious;
};

} // namespace plat

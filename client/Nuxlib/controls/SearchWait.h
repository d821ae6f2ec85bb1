#pragma once

// The small modal window under which a long search runs: a caption, a text, a counter and a stop
// button. Its work starts from a call it queues to itself when shown, so the modal loop already
// runs while the work does and the stop button, Esc and the close box can end it. The showing
// ends as soon as the work returns: mrYes when it found something, mrNo when it was stopped,
// mrCancel otherwise.

#include "platform/DialogBase.h"

#include <exception>
#include <functional>

class QLabel;

namespace nux {

inline constexpr QStringView SSearchFormCaption = u"Работа";
inline constexpr QStringView SSearchFormText = u"Сделано:";
inline constexpr QStringView SSearchFormStop = u"&Отмена";

class TSearchForm : public plat::TDialog {
public:
    using TFindEvent = std::function<void(TSearchForm& Sender, bool& Found)>;

    explicit TSearchForm(QWidget* AOwner = nullptr);

    QString Text() const;
    void SetText(const QString& Value);
    bool Terminated() const { return FTerminated; }
    // The stop button is enabled exactly while the work is not terminated.
    void SetTerminated(bool Value);
    int Count() const { return FCount; }
    int Step() const { return FStep; }
    void SetStep(int Value) { FStep = Value; }
    // The count grows by the step and is shown; pending events are processed.
    void Increment();
    void StopButtonClick() { SetTerminated(true); }

    TFindEvent OnExecute;

    // What the work raised: the showing then ends with mrAbort and the caller raises it again.
    std::exception_ptr Error() const { return FError; }

    QLabel* TextLabel = nullptr;
    QLabel* CountLabel = nullptr;
    plat::TButton* StopButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing stops the work; the window goes when the work returns.
    void closeEvent(QCloseEvent* event) override;

private:
    void Find();

    bool FTerminated = false;
    int FCount = 0;
    int FStep = 1;
    std::exception_ptr FError;
};

} // namespace nux

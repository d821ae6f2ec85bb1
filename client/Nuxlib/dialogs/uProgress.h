#pragma once

// An abstract progress reporter: a range, a current value, a modal flag and four events
// (pause, resume, cancel, cancel query). Cancelling only raises events; ending the work is
// the owner's business.

#include <functional>

namespace nux {

template <typename T> class TProgress {
public:
    using TNotifyEvent = std::function<void(TProgress* Sender)>;
    // Cancel arrives True; the handler may set it back to False to go on.
    using TCancelQueryEvent = std::function<void(TProgress* Sender, bool& Cancel)>;

    TProgress() = default;
    virtual ~TProgress() = default;
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    bool Modal() const { return FModal; }
    void SetModal(bool Value) { FModal = Value; }
    T Min() const { return FMin; }
    void SetMin(T Value) { FMin = Value; }
    T Max() const { return FMax; }
    void SetMax(T Value) { FMax = Value; }
    T Current() const { return FCurrent; }
    void SetCurrent(T Value) { FCurrent = Value; }

    void SetOnPause(TNotifyEvent Event) { FOnPause = std::move(Event); }
    void SetOnResume(TNotifyEvent Event) { FOnResume = std::move(Event); }
    void SetOnCancel(TNotifyEvent Event) { FOnCancel = std::move(Event); }
    void SetOnCancelQuery(TCancelQueryEvent Event) { FOnCancelQuery = std::move(Event); }
    bool HasOnCancelQuery() const { return bool(FOnCancelQuery); }

    virtual void BeginProgress(T AMin, T AMax, T ACurrent) {
        FMin = AMin;
        FMax = AMax;
        FCurrent = ACurrent;
    }
    virtual void StepProgress(T Step) = 0;
    virtual void EndProgress() = 0;
    virtual void Pause() {
        if (FOnPause)
            FOnPause(this);
    }
    virtual void Resume() {
        if (FOnResume)
            FOnResume(this);
    }
    virtual void Cancel() {
        if (FOnCancel)
            FOnCancel(this);
    }
    virtual void CancelQuery(bool& Cancel) {
        Cancel = true;
        if (FOnCancelQuery)
            FOnCancelQuery(this, Cancel);
    }

protected:
    bool FModal = false;
    T FMin{};
    T FMax{};
    T FCurrent{};

private:
    TNotifyEvent FOnPause;
    TNotifyEvent FOnResume;
    TNotifyEvent FOnCancel;
    TCancelQueryEvent FOnCancelQuery;
};

class TIntegerProgress : public TProgress<int> {
public:
    void StepProgress(int Step) override { FCurrent += Step; }
};

} // namespace nux

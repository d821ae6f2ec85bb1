#pragma once

// The progress window of known range, as the data store's fetch of all rows uses it. The
// window never closes itself: its stop button only sets Terminated, which the working loop
// polls. Declared here so that the data engine stays usable headless; the dialogs register
// the window at start-up.

#include <QString>

#include <functional>
#include <memory>

namespace nux {

class IKnownProgress {
public:
    virtual ~IKnownProgress() = default;

    virtual int GetMin() const = 0;
    virtual void SetMin(int Value) = 0;
    virtual int GetMax() const = 0;
    virtual void SetMax(int Value) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int Value) = 0;
    virtual QString GetDescription() const = 0;
    virtual void SetDescription(const QString& Value) = 0;
    virtual QString GetAction() const = 0;
    virtual void SetAction(const QString& Value) = 0;
    virtual bool GetTerminated() const = 0;
    virtual void SetTerminated(bool Value) = 0;
    virtual void BringToFront() = 0;
};

// A new window, already shown, with the description and the range.
using TKnownProgressFactory =
    std::function<std::unique_ptr<IKnownProgress>(const QString& Description, int Min, int Max)>;
// Returns the factory it replaces; an empty one leaves no window registered.
TKnownProgressFactory SetKnownProgressFactory(TKnownProgressFactory AFactory);
// Null when no window is registered (headless).
std::unique_ptr<IKnownProgress> CreateKnownProgress(const QString& Description, int Min, int Max);

} // namespace nux

#pragma once

// The job status window as the server client sees it. The interface lives here so that the
// server client can show the window without depending on the dialogs; the dialogs register
// the window's factory at start-up, and tests register fakes.

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

namespace nux {

inline constexpr QStringView IID_IStatusForm = u"{678E3D22-3F61-46F0-BC5B-9FC311FA4E44}";

// Kind bits of a new status window: which buttons it shows.
inline constexpr int StatusFormCancelButton = 1;     // "Отмена", result 2
inline constexpr int StatusFormBackgroundButton = 2; // "Скрыть", result 1

class IStatusForm {
public:
    virtual ~IStatusForm() = default;

    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString& Value) = 0;
    virtual QString GetInfo() const = 0;
    virtual void SetInfo(const QString& Value) = 0;
    // True: the bar shows positions; False: a running marquee.
    virtual bool GetProgressMode() const = 0;
    virtual void SetProgressMode(bool Value) = 0;
    virtual int GetMax() const = 0;
    virtual void SetMax(int Value) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int Value) = 0;
    // The modal result: 1 "Скрыть", 2 "Отмена" or Escape, 8 after Close.
    virtual int ShowModal() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // In a modal showing (real or emulated) the result becomes 8, which ends a real one;
    // otherwise the window is hidden.
    virtual void Close() = 0;
    // Emulated modality: the window shows and the caller goes on, while the other windows of
    // the application refuse the mouse until unsetModal.
    virtual void setModal() = 0;
    virtual void unsetModal() = 0;
};

using TStatusFormFactory = std::function<std::shared_ptr<IStatusForm>(int Kind)>;
// Returns the factory it replaces; an empty one leaves no status window registered.
TStatusFormFactory SetStatusFormFactory(TStatusFormFactory AFactory);
// Form := a new status window of that kind; null when none is registered (headless).
void GetStatusFormIntf(int Kind, std::shared_ptr<IStatusForm>& Form);

} // namespace nux

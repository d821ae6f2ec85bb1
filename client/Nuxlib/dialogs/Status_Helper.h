#pragma once

// The status window handed out as IStatusForm, so that the job's status callback and its
// result handler can both hold it.

#include "dialogs/Status_Form.h"

#include "core/IStatusForm.h"

#include <memory>

namespace nux {

class TStatusFormAdapter : public IStatusForm {
public:
    // Kind bits: StatusFormCancelButton shows "Отмена", StatusFormBackgroundButton "Скрыть".
    explicit TStatusFormAdapter(int Kind);
    // Close, then the window goes.
    ~TStatusFormAdapter() override;
    TStatusFormAdapter(const TStatusFormAdapter&) = delete;
    TStatusFormAdapter& operator=(const TStatusFormAdapter&) = delete;

    QString GetCaption() const override;
    void SetCaption(const QString& Value) override;
    QString GetInfo() const override;
    void SetInfo(const QString& Value) override;
    bool GetProgressMode() const override;
    void SetProgressMode(bool Value) override;
    int GetMax() const override;
    void SetMax(int Value) override;
    int GetPosition() const override;
    void SetPosition(int Value) override;
    int ShowModal() override;
    void Show() override;
    void Hide() override;
    void Close() override;
    void setModal() override;
    // Ends the emulated showing, then closes the window.
    void unsetModal() override;

    TStatusForm* Form() const { return FForm.get(); }

private:
    std::unique_ptr<TStatusForm> FForm;
};

// The factory the module registers for GetStatusFormIntf.
std::shared_ptr<IStatusForm> CreateStatusForm(int Kind);
void RegisterStatusForm();

} // namespace nux

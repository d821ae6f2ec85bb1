#pragma once

// A borderless panel for a period: a start date edit captioned "С" and a finish date edit
// captioned "По", optionally under a caption line. The start never stays later than the
// finish; the pair reports changes and its leaving as single events and gives the period as
// one N-string text "start..finish".

#include "controls/ExtDBEdit.h"

#include <QFrame>
#include <QLabel>

namespace nux {

enum TAllocationStyle { asVertical, asHorizontal };

class TDatePeriodEdit : public QFrame {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TDatePeriodEdit(QWidget* AParent = nullptr);
    ~TDatePeriodEdit() override;

    TAllocationStyle AllocationStyle() const { return FAllocationStyle; }
    void SetAllocationStyle(TAllocationStyle AValue);
    const QString& Caption() const { return FCaption; }
    void SetText(const QString& AValue);
    bool CaptionVisible() const { return FCaptionVisible; }
    void SetCaptionVisible(bool AValue);
    int EditControlWidth() const { return FEditControlWidth; }
    void SetEditControlWidth(int AValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);

    // 0 for no date.
    plat::TDateTime DateStart() const { return FStartDateEdit->Date(); }
    void SetDateStart(plat::TDateTime AValue) { FStartDateEdit->SetDate(AValue); }
    plat::TDateTime DateFinish() const { return FFinishDateEdit->Date(); }
    void SetDateFinish(plat::TDateTime AValue) { FFinishDateEdit->SetDate(AValue); }
    // "start..finish" in N-strings, the finish at its last millisecond (23:59:59.999); a
    // missing date is an empty part.
    QString DateInterval() const;
    // Empties both dates, then reads the parts around the first ".."; an unreadable part
    // leaves its date empty.
    void SetDateInterval(const QString& AValue);

    TNDateEdit* StartDateEdit() const { return FStartDateEdit; }
    TNDateEdit* FinishDateEdit() const { return FFinishDateEdit; }
    QLabel* CaptionControl() const { return FCaptionControl; }

    TNotifyEvent OnChange;
    TNotifyEvent OnExit;
    TNotifyEvent OnStartDateClick;
    TNotifyEvent OnFinishDateClick;

protected:
    void ArrangeControls();
    // A finish earlier than the start moves the start to the finish.
    void ValidateDateInterval();

private:
    TNDateEdit* CreateDateEdit(TNotifyEvent& AClick, TNDateEdit*& AOther);
    void DateChange();

    TNDateEdit* FStartDateEdit = nullptr;
    TNDateEdit* FFinishDateEdit = nullptr;
    QLabel* FStartDateCaption = nullptr;
    QLabel* FFinishDateCaption = nullptr;
    QLabel* FCaptionControl = nullptr;
    QString FCaption;
    int FEditControlWidth = 0;
    TAllocationStyle FAllocationStyle = asVertical;
    bool FReadOnly = false;
    bool FCaptionVisible = false;
};

} // namespace nux

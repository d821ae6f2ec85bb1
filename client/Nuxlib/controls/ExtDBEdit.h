#pragma once

// Edits for dates on the host's forms: a masked edit with a button inside its right edge
// (an ellipsis that raises an event, or a calendar that drops down), the date edit on it, the
// same bound to a date field, and the drop-down calendar. The calendars mark a process-wide
// working date as today.

#include "platform/DB.h"
#include "platform/DateTime.h"
#include "platform/Mask.h"

#include <QCalendarWidget>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

namespace nux {

enum TNEditStyle { eeEllipsis, eeDate };

inline constexpr QStringView SValueNotFound = u"Введенное значение не найдено в справочнике";
// The text of a date that cannot be read, or lies before 1900 (%s is the edit's text).
inline constexpr QStringView SInvalidEditDate =
    u"\"%s\" не является верным значением даты.\r\nГод должен быть не меньше 1900 г. н.э.\r\n"
    u"Месяц должен находиться в диапазоне от 1 до 12.\r\nЧисло не может превышать количества дней в месяце.";

inline constexpr QStringView DateEditMask = u"99.99.9999;1;_";
inline constexpr QStringView EmptyDateMaskText = u"  .  .    ";
// 1900-01-01: no earlier date can be entered or chosen.
inline constexpr plat::TDateTime MinEditDate = 2.0;

// The date the calendars mark as today: the current date at load until replaced.
void SetEditCurDate(plat::TDateTime AValue);
plat::TDateTime EditCurDate();
// The clock that fills in a blank year; the system date unless replaced (null restores it).
void SetEditTodayClock(std::function<plat::TDateTime()> AClock);

// Where the calendar of size AFormSize opens below (or, when it would pass the bottom of the
// screen's available area, above) an edit at AEditTopLeft of size AEditSize: right-aligned
// with the edit, or left-aligned when that would pass the screen's left edge.
QPoint PopupCalendarPosition(QPoint AEditTopLeft, QSize AEditSize, QSize AFormSize, const QRect& AScreen);

class TPopupCalendar;

class TButtonEdit : public plat::TCustomMaskEdit {
public:
    explicit TButtonEdit(QWidget* AParent = nullptr);
    ~TButtonEdit() override;

    TNEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TNEditStyle AValue);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int AValue);
    bool ButtonEnabled() const { return FButtonEnabled; }
    void SetButtonEnabled(bool AValue);
    bool ButtonOnly() const { return FButtonOnly; }
    void SetButtonOnly(bool AValue) { FButtonOnly = AValue; }
    void SetEnabled(bool AValue);

    QRect ButtonRect() const;
    bool OverButton(QPoint APoint) const;
    bool ListVisible() const { return FListVisible; }
    bool Pressed() const { return FPressed; }
    // Null until the first drop-down in date style.
    TPopupCalendar* Calendar() const { return FCalendar; }

    void MaskChanges() { ++FChangeMaskCount; }
    void UnmaskChanges() { --FChangeMaskCount; }

    void DropDown();
    void CloseUp(bool AAccept);

    virtual bool GetCanModify();
    virtual void SetDateValue(plat::TDateTime AValue);
    virtual void DoDropDownKeys(int& AKey, Qt::KeyboardModifiers AShift);
    // Reads a typed date back as a full one; raises EConvertError for no date or one before
    // 1900. The flag has no effect.
    virtual void LeechValue(bool AFlag);

    TNotifyEvent OnEditButtonClick;

protected:
    virtual void EditButtonClick();
    TPopupCalendar* GetCalendar();

    void Change() override;
    void KeyDown(int& AKey, Qt::KeyboardModifiers AShift) override;
    void KeyPress(QChar& AKey) override;

    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

    bool FInitialReadOnly = false;
    bool FInitialTabStop = true;

private:
    void SetEditRect();
    void TrackButton(QPoint APoint);
    void StopTracking();
    void PaintButton(QPainter& APainter);
    // Runs an action of a mouse or calendar event; an exception goes to the application.
    template <class F> void Guarded(F&& AAction);

    int FButtonWidth = 20;
    TPopupCalendar* FCalendar = nullptr;
    TNEditStyle FEditStyle = eeEllipsis;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
    int FChangeMaskCount = 0;
    bool FButtonOnly = false;
    bool FButtonEnabled = true;
    bool FMouseInControl = false;
};

class TNDateEdit : public TButtonEdit {
public:
    // Sets the process's date separator to "." and its short date format to "dd/mm/yyyy".
    explicit TNDateEdit(QWidget* AParent = nullptr);

    // 0 when the text is no date.
    plat::TDateTime Date() const;
    virtual void SetDate(plat::TDateTime AValue);
    bool ReadOnly() const { return isReadOnly(); }
    // Read-only edits are painted in the button face and leave the Tab order.
    void SetReadOnly(bool AValue);

protected:
    void DoEnter() override;
    void DoExit() override;
};

class TNDBDateEdit : public TButtonEdit {
public:
    explicit TNDBDateEdit(QWidget* AParent = nullptr);
    ~TNDBDateEdit() override;

    plat::TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(plat::TDataSource* AValue);
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString& AValue) { FDataLink->SetFieldName(AValue); }
    bool ReadOnly() const { return FDataLink->ReadOnly(); }
    void SetReadOnly(bool AValue);
    plat::TField* Field() const { return FDataLink->Field(); }
    plat::TFieldDataLink& DataLink() const { return *FDataLink; }

    bool GetCanModify() override;
    void SetDateValue(plat::TDateTime AValue) override;
    virtual void UpdateData();
    virtual void DataChange();

protected:
    void EditingChange();
    void Change() override;
    void KeyDown(int& AKey, Qt::KeyboardModifiers AShift) override;
    void KeyPress(QChar& AKey) override;
    bool EditCanModify() override { return FDataLink->Edit(); }
    void focusInEvent(QFocusEvent* AEvent) override;
    void DoExit() override;

private:
    void SetFocused(bool AValue);

    std::unique_ptr<plat::TFieldDataLink> FDataLink;
    bool FFocused = false;
};

class TPopCalendar : public QCalendarWidget {
public:
    explicit TPopCalendar(QWidget* AParent = nullptr);
};

// The drop-down month calendar of a date-style TButtonEdit.
class TPopupCalendar : public QWidget {
public:
    explicit TPopupCalendar(TButtonEdit* AOwner);

    TPopCalendar* Cal() const { return FCal; }
    plat::TDateTime CalendarDate() const;
    void SetCalendarDate(plat::TDateTime AValue);
    void SetMinDate(plat::TDateTime AValue);
    plat::TDateTime MinDate() const;
    // Marks the working date as today.
    void UpdateCalToday();
    plat::TDateTime Today() const { return FToday; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    // Alt+Up, Alt+Down, F3 and Enter accept, Esc cancels; with Alt held Enter and Esc do not.
    bool FormKeyDown(int AKey, Qt::KeyboardModifiers AShift);

    TButtonEdit* FOwner;
    TPopCalendar* FCal;
    plat::TDateTime FToday = 0;
};

} // namespace nux

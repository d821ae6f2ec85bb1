/*
 * Implements a masked edit with a button in it, the drop-down calendar of its date style, and a
 * free and a data-bound date edit on top. The button, F3 or Alt+Up/Down lead to DropDown, which
 * seeds the calendar from the text; clicks and keys in the calendar come back through CloseUp,
 * which stores the date by the virtual SetDateValue. Typed text goes through LeechValue instead,
 * on exit or when the data link asks for its data. FListVisible tells edit and calendar whether
 * the list is open, and a counter mutes Change while code replaces text or mask.
 */
#include "controls/ExtDBEdit.h"

#include "platform/Application.h"
#include "platform/DBFields.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/WinSeams.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace nux {

namespace {

// Read once, so it does not move on at midnight. DropDown also starts from it when the text is no
// date.
plat::TDateTime WorkingDate = plat::Date();
std::function<plat::TDateTime()> TodayClock;

// Asked anew on each call, unlike WorkingDate; LeechValue takes the missing year from it.
plat::TDateTime Today() {
    return TodayClock ? TodayClock() : plat::Date();
}

// This and FromQDate carry the calendar day alone; a time of day in the value is lost on the way.
QDate ToQDate(plat::TDateTime AValue) {
    int year = 0, month = 0, day = 0;
    plat::DecodeDate(AValue, year, month, day);
    return QDate(year, month, day);
}

plat::TDateTime FromQDate(QDate AValue) {
    return plat::EncodeDate(AValue.year(), AValue.month(), AValue.day());
}

// A 14 x 12 page of a calendar with a heading band and day marks.
QPixmap CalendarGlyph(bool AEnabled) {
    QPixmap glyph(14, 12);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    const QColor ink = AEnabled ? QColor(Qt::black) : QColor(Qt::gray);
    painter.fillRect(0, 0, 14, 12, AEnabled ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE0));
    painter.fillRect(0, 0, 14, 3, AEnabled ? QColor(0x80, 0, 0) : QColor(Qt::gray));
    painter.setPen(ink);
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so 13 x 11 ends
    // exactly on the last column and row of the 14 x 12 page.
    painter.drawRect(0, 0, 13, 11);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            painter.drawPoint(2 + column * 3, 5 + row * 2);
    return glyph;
}

} // namespace

void SetEditCurDate(plat::TDateTime AValue) {
    WorkingDate = AValue;
}

plat::TDateTime EditCurDate() {
    return WorkingDate;
}

void SetEditTodayClock(std::function<plat::TDateTime()> AClock) {
    TodayClock = std::move(AClock);
}

QPoint PopupCalendarPosition(QPoint AEditTopLeft, QSize AEditSize, QSize AFormSize, const QRect& AScreen) {
    int top = AEditTopLeft.y() + AEditSize.height();
    // QRect::bottom() is the last row inside, hence the + 1. On a screen of rows 0 to 1079, an
    // edit at 1000 that is 20 high and a calendar of 180 give 1020 + 180 = 1200 > 1080, so the
    // calendar opens at 1000 - 180 = 820.
    if (top + AFormSize.height() > AScreen.bottom() + 1)
        top = AEditTopLeft.y() - AFormSize.height();
    int left = AEditTopLeft.x() + AEditSize.width() - AFormSize.width();
    // An edit at x = 10, 100 wide, with a calendar of 200 gives 10 + 100 - 200 = -90; on a screen
    // that starts at 0 the calendar then starts at 10.
    if (left < AScreen.left())
        left = AEditTopLeft.x();
    return {left, top};
}

// --- TButtonEdit ----------------------------------------------------------------------------

template <class F> void TButtonEdit::Guarded(F&& AAction) {
    // Qt does not support exceptions that leave an event handler, so they have to end here.
    try {
        AAction();
    } catch (const std::exception& e) {
        plat::HandleException(e);
    }
}

TButtonEdit::TButtonEdit(QWidget* AParent) : plat::TCustomMaskEdit(AParent) {
    // Without tracking, moves arrive only while a button is held, and the cursor and the button
    // could not follow a hovering mouse.
    setMouseTracking(true);
    // Recorded before any derived constructor runs; the SetReadOnly methods give the original tab
    // stop back when the flag returns to this value.
    FInitialReadOnly = isReadOnly();
    FInitialTabStop = TabStop();
    SetEditRect();
}

TButtonEdit::~TButtonEdit() = default;

void TButtonEdit::SetEditStyle(TNEditStyle AValue) {
    if (AValue == FEditStyle)
        return;
    FEditStyle = AValue;
    if (AValue == eeEllipsis && FCalendar) {
        // Cleared before the delete, so that a later CloseUp returns at once and does not touch
        // the calendar that is gone.
        FListVisible = false;
        delete FCalendar;
        FCalendar = nullptr;
    }
    update();
    SetEditRect();
}

void TButtonEdit::SetButtonWidth(int AValue) {
    FButtonWidth = AValue;
    SetEditRect();
    update();
}

void TButtonEdit::SetButtonEnabled(bool AValue) {
    if (AValue == FButtonEnabled)
        return;
    FButtonEnabled = AValue;
    update();
}

void TButtonEdit::SetEnabled(bool AValue) {
    setEnabled(AValue);
    update();
}

// Both corners belong to the rectangle. An edit of 100 x 24 with a 20 wide button gives columns 78
// to 97 and rows 2 to 21.
QRect TButtonEdit::ButtonRect() const {
    constexpr int edge = 2; // the 3-D edge of the frame, both ways
    return QRect(QPoint(width() - FButtonWidth - edge, edge),
                 QPoint(width() - edge - 1, height() - edge - 1));
}

bool TButtonEdit::OverButton(QPoint APoint) const {
    return ButtonRect().contains(APoint);
}

bool TButtonEdit::GetCanModify() {
    return isEnabled() && !isReadOnly();
}

void TButtonEdit::SetDateValue(plat::TDateTime AValue) {
    SetText(plat::DateToStr(AValue));
}

void TButtonEdit::EditButtonClick() {
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

// Null means ellipsis style, and callers use that as their test of the style. The calendar is made
// on first need and belongs to the edit as its Qt parent.
TPopupCalendar* TButtonEdit::GetCalendar() {
    if (FEditStyle != eeDate)
        return nullptr;
    if (!FCalendar)
        FCalendar = new TPopupCalendar(this);
    return FCalendar;
}

void TButtonEdit::DropDown() {
    if (!GetCanModify() || FListVisible || !GetCalendar())
        return;
    FCalendar->UpdateCalToday();
    // The minimum goes in before the date, because QCalendarWidget fits a selected date into the
    // range it has at that moment.
    FCalendar->SetMinDate(MinEditDate);
    plat::TDateTime start = 0;
    // Text that is no date opens the calendar on the working date, and one before 1900 on the
    // first permitted day.
    if (!plat::TryStrToDate(Text(), start))
        start = WorkingDate;
    else if (start < MinEditDate)
        start = MinEditDate;
    FCalendar->SetCalendarDate(start);
    FCalendar->adjustSize();
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    FCalendar->move(PopupCalendarPosition(mapToGlobal(QPoint(0, 0)), size(), FCalendar->size(), screenArea));
    FCalendar->show();
    FCalendar->Cal()->setFocus(Qt::PopupFocusReason);
    // Raised last: focus lost by the edit while the popup opens finds the flag still false, and
    // focusOutEvent does not close the list again.
    FListVisible = true;
}

void TButtonEdit::CloseUp(bool AAccept) {
    if (!FListVisible)
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Lowered before hide(), since hiding queues a CloseUp(false) in hideEvent; that call checks
    // the flag and must find the list closed.
    FListVisible = false;
    FCalendar->hide();
    if (!AAccept)
        return;
    SetDateValue(FCalendar->CalendarDate());
    // The modified flag tells TNDateEdit::DoExit whether Click is still due. A Click that throws
    // leaves it set, so the exit checks the date again; one that succeeds clears it, and the exit
    // does not click a second time.
    try {
        Click();
    } catch (...) {
        SetModified(true);
        throw;
    }
    SetModified(false);
    if (window()->focusWidget() == this)
        focusNextChild();
}

void TButtonEdit::DoDropDownKeys(int& AKey, Qt::KeyboardModifiers AShift) {
    const bool alt = AShift & Qt::AltModifier;
    if ((alt && (AKey == Qt::Key_Up || AKey == Qt::Key_Down)) || AKey == Qt::Key_F3) {
        DropDown();
        // Zero marks the key as used, so KeyDown does not go on to treat F3 as the ellipsis key.
        AKey = 0;
    }
}

// Works on the fixed places of the mask: day at 0, month at 3, year at 6. A wholly blank mask
// counts as no date and passes; anything else must become a date from 1900 on, or the method
// throws and leaves the text as typed.
void TButtonEdit::LeechValue(bool) {
    if (FEditStyle != eeDate)
        return;
    const QString text = Text();
    if (text == EmptyDateMaskText)
        return;
    // Blanks inside a part are trimmed: "5 .3 .2024" is read as "5.3.2024". With a blank year,
    // "05.03.    " keeps its first five characters and becomes "05.03.2024" if the clock is in
    // 2024.
    const auto part = [&](int from, int length) { return text.mid(from, length).trimmed(); };
    // A blank year is the current one.
    const QString date =
        text.mid(6, 4) == QStringLiteral("    ")
            ? text.left(5) + plat::FormatSettings().DateSeparator + QString::number(ToQDate(Today()).year())
            : part(0, 2) + QLatin1Char('.') + part(3, 2) + QLatin1Char('.') + part(6, 4);
    plat::TDateTime value = 0;
    if (plat::TryStrToDate(date, value) && value >= MinEditDate) {
        SetText(plat::DateToStr(value));
        return;
    }
    setFocus(Qt::OtherFocusReason);
    throw plat::EConvertError(SInvalidEditDate, {text});
}

// The counter nests, so the notification stays muted until each MaskChanges has been matched by an
// UnmaskChanges.
void TButtonEdit::Change() {
    if (FChangeMaskCount == 0)
        plat::TCustomMaskEdit::Change();
}

void TButtonEdit::KeyDown(int& AKey, Qt::KeyboardModifiers AShift) {
    if (AKey == Qt::Key_Tab && (AShift & Qt::ControlModifier)) {
        AKey = 0;
        return;
    }
    if (FEditStyle == eeDate)
        DoDropDownKeys(AKey, AShift);
    // In date style DoDropDownKeys has already used up F3. What remains is the ellipsis style,
    // which beeps when the edit cannot be modified or the button is disabled.
    if (AKey == Qt::Key_F3) {
        if (GetCanModify() && FEditStyle == eeEllipsis && FButtonEnabled)
            EditButtonClick();
        else
            plat::MessageBeep(plat::MB_BEEP_DEFAULT);
        AKey = 0;
    }
}

void TButtonEdit::KeyPress(QChar& AKey) {
    if (AKey == QChar(10) || AKey == QChar(13)) {
        AKey = QChar();
        return;
    }
    // A dot is never typed but jumps to the next part: with one character selected at 1 the
    // selection goes to 3, from 4 it goes to 6, and in the year it stays.
    if (FEditStyle == eeDate && AKey == QLatin1Char('.')) {
        AKey = QChar();
        if (SelLength() == 1) {
            const int start = SelStart();
            if (start < 6) {
                SetSelStart(start < 3 ? 3 : 6);
                SetSelLength(1);
            }
        }
        return;
    }
    if (FButtonOnly)
        AKey = QChar();
}

void TButtonEdit::SetEditRect() {
    // Keeps the text clear of the button and the 2 pixel edge: a width of 20 reserves 22, which is
    // where ButtonRect begins.
    setTextMargins(0, 0, FButtonWidth + 2, 0);
}

void TButtonEdit::resizeEvent(QResizeEvent* AEvent) {
    plat::TCustomMaskEdit::resizeEvent(AEvent);
    SetEditRect();
}

// Called for each move while the button is held: it rises when the mouse slides off and sinks
// again when it returns. Only a change repaints.
void TButtonEdit::TrackButton(QPoint APoint) {
    const bool pressed = OverButton(APoint);
    if (pressed != FPressed) {
        FPressed = pressed;
        update(ButtonRect());
    }
}

void TButtonEdit::StopTracking() {
    FTracking = false;
    if (FPressed) {
        FPressed = false;
        update(ButtonRect());
    }
}

void TButtonEdit::mousePressEvent(QMouseEvent* AEvent) {
    const QPoint point = AEvent->position().toPoint();
    if (AEvent->button() != Qt::LeftButton) {
        plat::TCustomMaskEdit::mousePressEvent(AEvent);
        return;
    }
    if (!OverButton(point)) {
        if (FListVisible)
            Guarded([this] { CloseUp(false); });
        plat::TCustomMaskEdit::mousePressEvent(AEvent);
        return;
    }
    AEvent->accept();
    if (!FButtonEnabled)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The focus is asked for again because setFocus may not have succeeded; without it the button
    // does nothing.
    if (!GetCanModify() || !hasFocus())
        return;
    Guarded([&] {
        // A press on the button while the list is open takes the date chosen there.
        if (FListVisible) {
            CloseUp(true);
            return;
        }
        FTracking = true;
        TrackButton(point);
        if (GetCalendar()) {
            // The calendar takes the mouse from here on.
            StopTracking();
            DropDown();
        }
    });
}

void TButtonEdit::mouseMoveEvent(QMouseEvent* AEvent) {
    const QPoint point = AEvent->position().toPoint();
    setCursor(OverButton(point) ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (FTracking) {
        TrackButton(point);
        return;
    }
    plat::TCustomMaskEdit::mouseMoveEvent(AEvent);
}

void TButtonEdit::mouseReleaseEvent(QMouseEvent* AEvent) {
    // Both flags are read before StopTracking clears them. Sliding off the button before the
    // release leaves wasPressed false, which cancels the click.
    const bool wasPressed = FPressed;
    const bool wasTracking = FTracking;
    StopTracking();
    if (AEvent->button() == Qt::LeftButton && FEditStyle == eeEllipsis && wasPressed)
        Guarded([this] { EditButtonClick(); });
    // The base class never saw the press that started the tracking, so it does not get the release
    // either.
    if (!wasTracking)
        plat::TCustomMaskEdit::mouseReleaseEvent(AEvent);
}

void TButtonEdit::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    if (OverButton(AEvent->position().toPoint())) {
        mousePressEvent(AEvent); // a double click on the button is a second press
        return;
    }
    // A double click in the text does the button's work, provided the edit can be modified and the
    // button is enabled; otherwise the base class handles it.
    if (AEvent->button() == Qt::LeftButton && GetCanModify() && FButtonEnabled) {
        AEvent->accept();
        Guarded([this] {
            if (FEditStyle == eeEllipsis)
                EditButtonClick();
            else if (FListVisible)
                CloseUp(true);
            else
                DropDown();
        });
        return;
    }
    plat::TCustomMaskEdit::mouseDoubleClickEvent(AEvent);
}

void TButtonEdit::focusOutEvent(QFocusEvent* AEvent) {
    // The calendar takes the focus as a popup, and that must not count as leaving the edit.
    if (FListVisible && AEvent->reason() != Qt::PopupFocusReason)
        Guarded([this] { CloseUp(false); });
    plat::TCustomMaskEdit::focusOutEvent(AEvent);
}

bool TButtonEdit::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::Enter || AEvent->type() == QEvent::Leave) {
        FMouseInControl = AEvent->type() == QEvent::Enter;
        update(ButtonRect());
    }
    return plat::TCustomMaskEdit::event(AEvent);
}

void TButtonEdit::paintEvent(QPaintEvent* AEvent) {
    plat::TCustomMaskEdit::paintEvent(AEvent);
    QPainter painter(this);
    PaintButton(painter);
}

void TButtonEdit::PaintButton(QPainter& APainter) {
    const QRect rect = ButtonRect();
    const bool active = GetCanModify() && FButtonEnabled;
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect;
    option.state = QStyle::State_Raised;
    if (active)
        option.state |= QStyle::State_Enabled;
    // Pressed wins over hovered, as the mouse is over the button in both cases.
    if (active && FPressed)
        option.state |= QStyle::State_Sunken;
    else if (active && FMouseInControl)
        option.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &APainter, this);
    const int shift = FPressed ? 1 : 0;
    if (FEditStyle == eeDate) {
        const QPixmap glyph = CalendarGlyph(active);
        // Taking the shift off the half width moves the glyph right: 14 / 2 - 1 = 6 is subtracted
        // where it was 7, one pixel to the right while pressed.
        const QPoint corner = rect.center() - QPoint(glyph.width() / 2 - shift, glyph.height() / 2);
        APainter.drawPixmap(corner, glyph);
        return;
    }
    // A width of 20 gives dots of 2 pixels at -4, 0 and +4 from the middle; below 8 the division
    // gives 0, so one pixel is the least.
    const int side = std::max(1, FButtonWidth / 8);
    const QPoint middle = rect.center() - QPoint(1, 1) + QPoint(shift, shift);
    const auto dots = [&](QPoint offset, const QColor& color) {
        for (int step = -1; step <= 1; ++step)
            APainter.fillRect(QRect(middle + offset + QPoint(step * 2 * side, 0), QSize(side, side)), color);
    };
    if (active) {
        dots({}, Qt::black);
    } else {
        // The white copy, one pixel down and right, has to come first; the dark dots over it then
        // look engraved.
        dots({1, 1}, Qt::white);
        dots({}, palette().color(QPalette::Dark));
    }
}

// --- TNDateEdit -----------------------------------------------------------------------------

TNDateEdit::TNDateEdit(QWidget* AParent) : TButtonEdit(AParent) {
    SetEditStyle(eeDate);
    const plat::TFormatSettings& settings = plat::FormatSettings();
    const QString shortDate = QStringLiteral("dd/mm/yyyy");
    // The mask and LeechValue write dates with dots, so conversions must use them too. The
    // settings hold for the whole process and are changed only if they differ.
    if (settings.DateSeparator != QLatin1Char('.') || settings.ShortDateFormat != shortDate)
        plat::ChangeFormatSettings([&](plat::TFormatSettings& s) {
            s.DateSeparator = QLatin1Char('.');
            s.ShortDateFormat = shortDate;
        });
}

plat::TDateTime TNDateEdit::Date() const {
    plat::TDateTime value = 0;
    return plat::TryStrToDate(Text(), value) ? value : 0;
}

void TNDateEdit::SetDate(plat::TDateTime AValue) {
    // Zero stands for no date here as it does in Date(), so both directions agree on an empty
    // text.
    SetText(AValue == 0 ? QString() : plat::DateToStr(AValue));
}

namespace {

void PaintReadOnly(QWidget* AEdit, bool AReadOnly) {
    QPalette palette = AEdit->palette();
    // Colours come from the application's palette, not from the edit's own, which may already be
    // repainted; switching back thus restores the normal base.
    const QPalette standard = QApplication::palette(AEdit);
    palette.setColor(QPalette::Base, standard.color(AReadOnly ? QPalette::Button : QPalette::Base));
    AEdit->setPalette(palette);
}

} // namespace

void TNDateEdit::SetReadOnly(bool AValue) {
    setReadOnly(AValue);
    // An edit built writable but outside the Tab order stays outside it after going read-only and
    // back; a plain !AValue would put it in.
    SetTabStop(AValue == FInitialReadOnly ? FInitialTabStop : !AValue);
    PaintReadOnly(this, AValue);
}

// The mask is there only while the edit is entered. Selection is saved before the mask is set and
// put back one place to the left, but not below 0.
void TNDateEdit::DoEnter() {
    TButtonEdit::DoEnter();
    MaskChanges();
    const int start = SelStart();
    const int length = SelLength();
    SetEditMask(DateEditMask.toString());
    UnmaskChanges();
    SetSelStart(std::max(0, start - 1));
    SetSelLength(length);
}

void TNDateEdit::DoExit() {
    TButtonEdit::DoExit();
    // The check needs the mask still in place, since it reads by position. If it or Click throws,
    // mask, text and modified flag remain, and the next exit checks again.
    if (Modified()) {
        LeechValue(false);
        Click();
    }
    SetModified(false);
    MaskChanges();
    QString text = Text();
    // Without this, an untouched mask would leave its two dots behind as text once the mask is
    // gone.
    if (text == EmptyDateMaskText)
        text.clear();
    SetEditMask(QString());
    SetText(text);
    UnmaskChanges();
}

// --- TNDBDateEdit ---------------------------------------------------------------------------

TNDBDateEdit::TNDBDateEdit(QWidget* AParent)
    : TButtonEdit(AParent), FDataLink(std::make_unique<plat::TFieldDataLink>()) {
    // The widget stays read-only until the link reports editing; EditingChange switches it. The
    // user's read-only setting is kept in the link instead.
    setReadOnly(true);
    FDataLink->SetVisualControl(true);
    FDataLink->OnDataChange = [this](plat::TFieldDataLink&) { DataChange(); };
    FDataLink->OnEditingChange = [this](plat::TFieldDataLink&) { EditingChange(); };
    FDataLink->OnUpdateData = [this](plat::TFieldDataLink&) { UpdateData(); };
    SetEditStyle(eeDate);
    SetEditMask(DateEditMask.toString());
}

// The link is a member and outlives this body, and its handlers hold this edit, so they are
// removed before the edit is taken apart.
TNDBDateEdit::~TNDBDateEdit() {
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnEditingChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
}

void TNDBDateEdit::SetDataSource(plat::TDataSource* AValue) {
    FDataLink->SetDataSource(AValue);
}

void TNDBDateEdit::SetReadOnly(bool AValue) {
    FDataLink->SetReadOnly(AValue);
    SetTabStop(AValue == FInitialReadOnly ? FInitialTabStop : !AValue);
    PaintReadOnly(this, AValue);
}

// isReadOnly() is also true for a record that is merely not being edited yet, so the link's own
// flag decides; otherwise the calendar could not open on such a record.
bool TNDBDateEdit::GetCanModify() {
    return isEnabled() && !FDataLink->ReadOnly();
}

void TNDBDateEdit::SetDateValue(plat::TDateTime AValue) {
    // The record goes into editing before the field is written. The date goes to the field and not
    // to the text, unlike in the base class.
    FDataLink->Edit();
    if (plat::TField* field = Field())
        field->SetAsDateTime(AValue);
    Change();
}

void TNDBDateEdit::DataChange() {
    MaskChanges();
    if (plat::TField* field = Field()) {
        // While the edit is in use and may be changed it shows the plain date, which suits the
        // mask; otherwise it shows the field's own display text.
        if (FFocused && FDataLink->CanModify())
            SetText(field->IsNull() ? QString() : plat::DateToStr(field->AsDateTime()));
        else
            SetEditText(field->DisplayText());
    } else {
        SetText(QString());
    }
    UnmaskChanges();
}

void TNDBDateEdit::EditingChange() {
    setReadOnly(!FDataLink->Editing());
}

void TNDBDateEdit::UpdateData() {
    ValidateEdit();
    // Throws on a bad date before the field is touched, and may complete the text, so Text() is
    // read only afterwards. A blank mask passes and clears the field to null.
    LeechValue(false);
    plat::TField* field = Field();
    if (!field)
        return;
    plat::TDateTime value = 0;
    if (plat::TryStrToDate(Text(), value))
        field->SetAsDateTime(value);
    else
        field->Clear();
}

void TNDBDateEdit::Change() {
    FDataLink->Modified();
    TButtonEdit::Change();
}

void TNDBDateEdit::KeyDown(int& AKey, Qt::KeyboardModifiers AShift) {
    TButtonEdit::KeyDown(AKey, AShift);
    // The base class runs first and may have set the key to 0, in which case no edit is started.
    if (AKey == Qt::Key_Delete || (AKey == Qt::Key_Insert && AShift == Qt::ShiftModifier))
        FDataLink->Edit();
}

void TNDBDateEdit::KeyPress(QChar& AKey) {
    TButtonEdit::KeyPress(AKey);
    if (AKey == QChar(27)) {
        FDataLink->Reset();
        SelectAll();
        AKey = QChar();
        return;
    }
    const char16_t code = AKey.unicode();
    // A key the base class has dropped is 0 by now and matches nothing here, so a dot or Enter
    // does not put the record into editing.
    if (code == 8 || code == 22 || code == 24 || (code >= 32 && code <= 1103))
        FDataLink->Edit();
}

void TNDBDateEdit::SetFocused(bool AValue) {
    if (FFocused == AValue)
        return;
    // DataChange chooses the form of the text by this flag, so it has to be set before the link is
    // reset.
    FFocused = AValue;
    FDataLink->Reset();
}

void TNDBDateEdit::focusInEvent(QFocusEvent* AEvent) {
    if (!Entered())
        SetFocused(true);
    TButtonEdit::focusInEvent(AEvent);
}

void TNDBDateEdit::DoExit() {
    try {
        // If the update throws, FFocused stays set and the edit keeps its editing form with the
        // text selected for correction.
        FDataLink->UpdateRecord();
    } catch (...) {
        SelectAll();
        throw;
    }
    SetFocused(false);
    CheckCursor();
    TButtonEdit::DoExit();
}

// --- the calendar ---------------------------------------------------------------------------

TPopCalendar::TPopCalendar(QWidget* AParent) : QCalendarWidget(AParent) {
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}

TPopupCalendar::TPopupCalendar(TButtonEdit* AOwner)
    : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint), FOwner(AOwner), FCal(new TPopCalendar(this)) {
    setObjectName(QStringLiteral("PopupCalendar"));
    // The form takes the month calendar's size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(FCal);
    // Keys go to whichever inner widget of the calendar has the focus, not to this form, so the
    // filter sits on the calendar and on its children.
    FCal->installEventFilter(this);
    for (QWidget* child : FCal->findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(FCal, &QCalendarWidget::clicked, this, [this] {
        try {
            FOwner->CloseUp(true);
        } catch (const std::exception& e) {
            plat::HandleException(e);
        }
    });
    adjustSize();
}

plat::TDateTime TPopupCalendar::CalendarDate() const {
    return FromQDate(FCal->selectedDate());
}

void TPopupCalendar::SetCalendarDate(plat::TDateTime AValue) {
    FCal->setSelectedDate(ToQDate(AValue));
}

void TPopupCalendar::SetMinDate(plat::TDateTime AValue) {
    FCal->setMinimumDate(ToQDate(AValue));
}

plat::TDateTime TPopupCalendar::MinDate() const {
    return FromQDate(FCal->minimumDate());
}

void TPopupCalendar::UpdateCalToday() {
    // Formats are kept per date, so the old mark must be removed or two days would look like
    // today. Zero means that nothing has been marked yet.
    if (FToday != 0)
        FCal->setDateTextFormat(ToQDate(FToday), QTextCharFormat());
    FToday = WorkingDate;
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    today.setFontUnderline(true);
    today.setForeground(QColor(0x80, 0, 0));
    FCal->setDateTextFormat(ToQDate(FToday), today);
}

bool TPopupCalendar::FormKeyDown(int AKey, Qt::KeyboardModifiers AShift) {
    const bool alt = AShift & Qt::AltModifier;
    if ((alt && (AKey == Qt::Key_Up || AKey == Qt::Key_Down)) || AKey == Qt::Key_F3 ||
        (!alt && (AKey == Qt::Key_Return || AKey == Qt::Key_Enter))) {
        FOwner->CloseUp(true);
        return true;
    }
    if (!alt && AKey == Qt::Key_Escape) {
        FOwner->CloseUp(false);
        return true;
    }
    // With Alt these keys are swallowed without effect; other keys return false and reach the
    // calendar, so arrows move the selection.
    return alt && (AKey == Qt::Key_Return || AKey == Qt::Key_Enter || AKey == Qt::Key_Escape);
}

bool TPopupCalendar::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        try {
            return FormKeyDown(key->key(), key->modifiers());
        } catch (const std::exception& e) {
            plat::HandleException(e);
            // The key counts as used even when its action failed, so the calendar does not act on
            // it as well.
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TPopupCalendar::hideEvent(QHideEvent* AEvent) {
    QWidget::hideEvent(AEvent);
    // Deactivated (a click elsewhere closed the popup): close without accepting, later.
    QPointer<TButtonEdit> owner(FOwner);
    // Queued so that CloseUp does not run inside the hide event. A hide that came from CloseUp has
    // already lowered the flag, and the call then does nothing; the pointer covers an owner
    // deleted meanwhile.
    QMetaObject::invokeMethod(
        FOwner,
        [owner] {
            if (owner && owner->ListVisible())
                owner->CloseUp(false);
        },
        Qt::QueuedConnection);
}

} // namespace nux

/*
 * Joins two date edits into one period control. Both edits are built by the same routine, which
 * routes their change, exit and click events to the panel's own handlers; a change first puts the
 * two dates in order and is then reported. The period can also be read and set as one text, with 0
 * standing for a missing date inside the control. Setters that affect the look store their value
 * and lay the whole panel out again.
 */
#include "controls/PeriodEdit.h"

#include "core/NStringUtils.h"

#include "platform/FormatSettings.h"

namespace nux {

namespace {

constexpr int Gap = 5;
// The platform edit's width and height on a form at 96 pixels per inch.
constexpr int DefaultEditWidth = 121;

// Reads an N-string date-time; anything unreadable is no date.
plat::TDateTime ReadNString(const QString& AText) {
    try {
        return NStringToDateTime(AText);
    } catch (const plat::Exception&) {
        // 0 is what the rest of the class treats as an empty date, so a bad part of an interval
        // text clears its edit instead of raising.
        return 0;
    }
}

} // namespace

TDatePeriodEdit::TDatePeriodEdit(QWidget* AParent) : QFrame(AParent) {
    setFrameShape(QFrame::NoFrame);
    // The finish edit does not exist yet here. Its pointer is passed by reference, so the exit
    // handler sees the edit created two lines below.
    FStartDateEdit = CreateDateEdit(OnStartDateClick, FFinishDateEdit);
    FStartDateEdit->setMinimumWidth(50);
    FFinishDateEdit = CreateDateEdit(OnFinishDateClick, FStartDateEdit);
    FStartDateCaption = new QLabel(QStringLiteral("С"), this);
    FFinishDateCaption = new QLabel(QStringLiteral("По"), this);
    for (QLabel* label : {FStartDateCaption, FFinishDateCaption})
        label->adjustSize();
    FCaptionControl = new QLabel(this);
    FCaptionControl->hide();
    // The starting width is the edits' own default, so the first layout leaves them as created.
    FEditControlWidth = FFinishDateEdit->width();
    ArrangeControls();
}

TDatePeriodEdit::~TDatePeriodEdit() {
    // The edits' exit and change handlers must not reach a panel that is going.
    for (TNDateEdit* edit : {FStartDateEdit, FFinishDateEdit})
        edit->OnChange = edit->OnExit = edit->OnClick = nullptr;
}

// AClick and AOther are captured by reference, so both must be members that outlive the edit. This
// is also why a click handler assigned after construction still takes effect.
TNDateEdit* TDatePeriodEdit::CreateDateEdit(TNotifyEvent& AClick, TNDateEdit*& AOther) {
    auto* edit = new TNDateEdit(this);
    edit->resize(DefaultEditWidth, edit->sizeHint().height());
    edit->OnClick = [this, &AClick](QObject* sender) {
        if (AClick)
            AClick(sender);
    };
    edit->OnChange = [this](QObject*) { DateChange(); };
    // Moving between the two edits is no leaving of the pair.
    edit->OnExit = [this, &AOther](QObject*) {
        if (!AOther->hasFocus() && OnExit)
            OnExit(this);
    };
    return edit;
}

// The order is put right before OnChange runs, so the owner's handler reads a consistent pair.
void TDatePeriodEdit::DateChange() {
    ValidateDateInterval();
    if (OnChange)
        OnChange(this);
}

void TDatePeriodEdit::ValidateDateInterval() {
    // A date still being typed ("28.02.201_" reads as the year 201) is no date to move the
    // other one to: only whole texts count.
    const auto typing = [](const TNDateEdit* edit) {
        return edit->IsMasked() && edit->EditText().contains(plat::MaskGetMaskBlank(edit->EditMask()));
    };
    if (typing(FStartDateEdit) || typing(FFinishDateEdit))
        return;
    const plat::TDateTime start = DateStart();
    const plat::TDateTime finish = DateFinish();
    // A missing date takes no part in the comparison. With start 10 May and finish 5 May the start
    // becomes 5 May; a repeated check then finds equal dates and moves nothing.
    if (start != 0 && finish != 0 && finish < start)
        SetDateStart(finish);
}

QString TDatePeriodEdit::DateInterval() const {
    const plat::TDateTime start = DateStart();
    const plat::TDateTime finish = DateFinish();
    QString result = start != 0 ? DateTimeToNString(start) : QString();
    result += QStringLiteral("..");
    if (finish != 0) {
        // StrToTime reads by the platform's format settings, so the fraction must be joined with
        // their separator, for example "23:59:59,999".
        const QString lastMoment =
            QStringLiteral("23:59:59") + plat::FormatSettings().DecimalSeparator + QStringLiteral("999");
        result += DateTimeToNString(finish + plat::StrToTime(lastMoment));
    }
    return result;
}

// Both dates are emptied first so that a new start is not compared with the finish of the previous
// period. A text without ".." leaves the control empty.
void TDatePeriodEdit::SetDateInterval(const QString& AValue) {
    SetDateStart(0);
    SetDateFinish(0);
    if (AValue.isEmpty())
        return;
    const qsizetype separator = AValue.indexOf(QStringLiteral(".."));
    if (separator < 0)
        return;
    SetDateStart(ReadNString(AValue.left(separator)));
    // The 2 skips the separator: in "A..B" it is found at 1, so left(1) gives "A" and mid(3) gives
    // "B".
    SetDateFinish(ReadNString(AValue.mid(separator + 2)));
}

void TDatePeriodEdit::SetAllocationStyle(TAllocationStyle AValue) {
    if (AValue == FAllocationStyle)
        return;
    FAllocationStyle = AValue;
    ArrangeControls();
}

void TDatePeriodEdit::SetText(const QString& AValue) {
    if (AValue == FCaption)
        return;
    FCaption = AValue;
    FCaptionControl->setText(AValue);
    FCaptionControl->adjustSize();
    ArrangeControls();
}

void TDatePeriodEdit::SetCaptionVisible(bool AValue) {
    if (AValue == FCaptionVisible)
        return;
    FCaptionVisible = AValue;
    FCaptionControl->setVisible(AValue);
    ArrangeControls();
}

void TDatePeriodEdit::SetEditControlWidth(int AValue) {
    if (AValue == FEditControlWidth)
        return;
    FEditControlWidth = AValue;
    ArrangeControls();
}

void TDatePeriodEdit::SetReadOnly(bool AValue) {
    FReadOnly = AValue;
    FStartDateEdit->SetReadOnly(AValue);
    FFinishDateEdit->SetReadOnly(AValue);
}

// Sizes are set before positions because each position is derived from the controls placed before
// it. In the vertical style without a caption and with edits 21 high, the rows start at 5 and 31
// and the panel is 57 high.
void TDatePeriodEdit::ArrangeControls() {
    const int captionHeight = FCaptionControl->sizeHint().height();
    for (TNDateEdit* edit : {FStartDateEdit, FFinishDateEdit})
        edit->resize(FEditControlWidth, edit->height());
    const int y = FCaptionVisible ? captionHeight + Gap : Gap;
    FStartDateCaption->move(Gap, y);
    if (FAllocationStyle == asHorizontal) {
        FStartDateEdit->move(FStartDateCaption->width() + 2 * Gap, y);
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the first
        // free one.
        FFinishDateCaption->move(FStartDateEdit->geometry().right() + 1 + Gap, y);
        FFinishDateEdit->move(FFinishDateCaption->geometry().right() + 1 + Gap, y);
    } else {
        const int y2 = y + FStartDateEdit->height() + Gap;
        // The wider of the two labels sets a common left edge for both edits.
        const int x = std::max(FStartDateCaption->width(), FFinishDateCaption->width()) + 2 * Gap;
        FStartDateEdit->move(x, y);
        FFinishDateCaption->move(Gap, y2);
        FFinishDateEdit->move(x, y2);
    }
    const int height = FFinishDateEdit->y() + FFinishDateEdit->height() + Gap;
    int width = FFinishDateEdit->geometry().right() + 1;
    if (FCaptionVisible)
        width = std::max(width, fontMetrics().horizontalAdvance(FCaption));
    width += Gap;
    FCaptionControl->setGeometry(0, 0, width, captionHeight);
    // The panel's size follows from its contents, so a size given from outside lasts only until
    // the next layout.
    setFixedSize(width, height);
}

} // namespace nux

// The date edits: reading a typed date back, the focus-time mask, the "." jump, the button
// keys, the drop-down calendar's placement and closing, and the field-bound edit.
#include "controls/ExtDBEdit.h"

#include "support/ArrayDataSet.h"
#include "support/Printers.h"
#include "support/Raised.h"
#include "support/UiTest.h"

#include "platform/Application.h"
#include "platform/DBFields.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace nux;
using plat::EncodeDate;

namespace {

// Drives the date edits with key presses and focus changes and checks the text, mask, field and
// event log they leave. DateEditForm logs the edit's events and raised errors into one list, which
// shows their order; enter() moves the focus in by Tab and empties that list. DBDateEditForm adds
// an edit bound to a data set of one row. The calendar placement is a plain calculation and is
// tested without a form.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// A form holding the edit under test between two other controls, active and shown.
class DateEditForm : public test::TUiTest {
protected:
    DateEditForm() {
        // Today is fixed at 15 June 2030, so a blank year reads as 2030 on whatever day the tests
        // run.
        SetEditTodayClock([] { return EncodeDate(2030, 6, 15); });
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        edit->OnExit = [this](QObject*) { events << "exit " + edit->Text(); };
        edit->OnClick = [this](QObject*) { events << "click " + edit->Text(); };
        edit->OnChange = [this](QObject*) { events << "change"; };
        // Only the part before the first carriage return is logged, which cuts the four-line date
        // message to its first line. The handler is global and captures this form, so the
        // destructor must put the previous one back.
        previousHandler = plat::SetOnException([this](const std::exception& e) {
            events << "error " + plat::ExceptionMessage(e).section(QLatin1Char('\r'), 0, 0);
        });
        form.show();
        // The focus starts on the control before the edit, because enter() reaches the edit by a
        // Tab from there.
        QApplication::setActiveWindow(&form);
        before->setFocus();
        QApplication::processEvents();
    }
    ~DateEditForm() override {
        plat::SetOnException(previousHandler);
        SetEditTodayClock(nullptr);
    }
    // A failed assertion leaves only this function, not the calling test. Clearing the log drops
    // what was recorded up to and during the entry, so a test sees just its own events.
    void enter() {
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(edit->hasFocus());
        events.clear();
    }

    // The form stands before the pointers because their initialisers pass it as the parent. It
    // owns the three controls and deletes them.
    QWidget form;
    QLineEdit* before = new QLineEdit(&form);
    TNDateEdit* edit = new TNDateEdit(&form);
    QLineEdit* after = new QLineEdit(&form);
    QStringList events;
    plat::TExceptionEvent previousHandler;
};

TEST_F(DateEditForm, LeechValueReadsTypedDatesBack) {
    // Each text has the ten characters of the full mask, with spaces for blanks. The rejected ones
    // are the last day before the lowest year 1900, a 30th of February and a month 13; 01.01.1900
    // itself is accepted.
    const struct {
        const char* text;
        const char* result; // null: rejected
    } cases[] = {
        {"  .  .    ", "  .  .    "},                               // the empty mask is no date
        {"31.12.    ", "31.12.2030"},                               // a blank year is the current one
        {"01.01.1900", "01.01.1900"}, {"5 .3 .17  ", "05.03.2017"}, // the two-digit-year window decides the
                                                                    // century
        {"29.02.2028", "29.02.2028"}, {"31.12.1899", nullptr},      {"30.02.2020", nullptr},
        {"12.13.2020", nullptr},
    };
    enter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit->SetText(u(c.text));
        if (c.result) {
            EXPECT_NO_THROW(edit->LeechValue(false));
            EXPECT_EQ(edit->Text(), u(c.result));
            continue;
        }
        // The message quotes the text as it was typed. The focus must still be in the edit
        // afterwards, and the next case relies on that as well.
        const QString message = test::MessageOf<plat::EConvertError>([&] { edit->LeechValue(false); });
        EXPECT_EQ(message, u("\"") + u(c.text) +
                               u("\" не является верным значением даты.\r\n"
                                 "Год должен быть не меньше 1900 г. н.э.\r\n"
                                 "Месяц должен находиться в диапазоне от 1 до 12.\r\n"
                                 "Число не может превышать количества дней в месяце."));
        EXPECT_TRUE(edit->hasFocus());
    }
}

TEST_F(DateEditForm, TheMaskIsOnOnlyWhileFocused) {
    EXPECT_EQ(plat::FormatSettings().DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(plat::FormatSettings().ShortDateFormat, u("dd/mm/yyyy"));
    EXPECT_TRUE(edit->EditMask().isEmpty());
    enter();
    // In the mask, 1 keeps the points in Text and the underscore is what blanks look like. So
    // EditText shows underscores where Text holds spaces.
    EXPECT_EQ(edit->EditMask(), u("99.99.9999;1;_"));
    EXPECT_EQ(edit->EditText(), u("__.__.____"));
    EXPECT_TRUE(events.isEmpty()) << events.join(u'|').toStdString(); // no OnChange for the mask
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(edit->EditMask().isEmpty());
    EXPECT_EQ(edit->Text(), QString()); // the empty mask leaves an empty edit
    // OnExit still sees the masked text, with spaces for the blanks; the mask and its points are
    // removed only after it. No click is logged for an empty date.
    EXPECT_EQ(events, QStringList{u("exit   .  .    ")});
}

TEST_F(DateEditForm, ShortDateTypedWithPointsIsRewrittenOnExit) {
    enter();
    // The 5 goes to position 0, the first point moves to 3, the 3 goes there, the second point
    // moves to 6, and 17 fills half of the year.
    QTest::keyClicks(edit, u("5.3.17"));
    EXPECT_EQ(edit->EditText(), u("5_.3_.17__")); // each "." jumped to the next part
    QTest::keyClick(edit, Qt::Key_Tab);
    // OnExit comes before the date is read back, OnClick after.
    events.removeAll(u("change"));
    EXPECT_EQ(events, (QStringList{u("exit 5 .3 .17  "), u("click 05.03.2017")}));
    EXPECT_EQ(edit->Text(), u("05.03.2017"));
    EXPECT_EQ(edit->Date(), EncodeDate(2017, 3, 5));
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(edit->Modified());
}

TEST_F(DateEditForm, InvalidDateKeepsMaskAndFocus) {
    enter();
    // Only digits are typed; the mask supplies the points, giving 31.12.1899.
    QTest::keyClicks(edit, u("31121899"));
    QTest::keyClick(edit, Qt::Key_Tab);
    // The error raised while the focus leaves ends up in the handler set by the form. The log also
    // holds the changes and the exit, so the entry is looked for and the list is not compared as a
    // whole.
    EXPECT_TRUE(events.contains(u("error \"31.12.1899\" не является верным значением даты.")))
        << events.join(u'|').toStdString();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->EditMask(), u("99.99.9999;1;_"));
    EXPECT_EQ(edit->Text(), u("31.12.1899"));
}

TEST_F(DateEditForm, ReadOnlyLeavesTabOrderAndTakesButtonFace) {
    // Read-only takes the edit out of the Tab order, so the Tab below goes from the first control
    // straight to the last.
    edit->SetReadOnly(true);
    EXPECT_FALSE(edit->TabStop());
    EXPECT_EQ(edit->palette().color(QPalette::Base), QApplication::palette(edit).color(QPalette::Button));
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    edit->SetReadOnly(false);
    EXPECT_TRUE(edit->TabStop());
}

// The right edges are aligned: 400 + 120 - 200 = 320, and the top is 100 + 20 = 120. At 650 the
// bottom would be 650 + 20 + 160 = 830, past 800, so the window goes up to 650 - 160 = 490; at 620
// it is exactly 800 and fits. At 50 the left would be -30, so the left edges are aligned instead.
// On the second screen 1050 + 120 - 200 = 970 lies left of its edge at 1000, so x stays 1050.
TEST(PopupCalendarPlacement, OpensBelowOrAboveAndStaysOnScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize editSize(120, 20);
    const QSize formSize(200, 160);
    const struct {
        QPoint edit;
        QPoint expected;
    } cases[] = {
        {{400, 100}, {320, 120}}, // below, right-aligned with the edit
        {{400, 650}, {320, 490}}, // the bottom would be passed: above
        {{400, 620}, {320, 640}}, // ends exactly at the bottom: still below
        {{50, 100}, {50, 120}},   // the left edge would be passed: left-aligned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit.x() << "," << c.edit.y());
        EXPECT_EQ(PopupCalendarPosition(c.edit, editSize, formSize, screen), c.expected);
    }
    // A second screen to the right has its own left edge.
    EXPECT_EQ(PopupCalendarPosition({1050, 100}, editSize, formSize, QRect(1000, 0, 800, 600)),
              QPoint(1050, 120));
}

TEST_F(DateEditForm, CalendarOpensOnTheWorkingDateAndAcceptsWithEnter) {
    // The working date wins over the fixed clock: the calendar opens on 10 February 2024 and takes
    // it as today, not 15 June 2030.
    SetEditCurDate(EncodeDate(2024, 2, 10));
    enter();
    QTest::keyClick(edit, Qt::Key_F3);
    ASSERT_TRUE(edit->ListVisible());
    TPopupCalendar* calendar = edit->Calendar();
    EXPECT_EQ(calendar->CalendarDate(), EncodeDate(2024, 2, 10));
    EXPECT_EQ(calendar->Today(), EncodeDate(2024, 2, 10));
    EXPECT_EQ(calendar->MinDate(), EncodeDate(1900, 1, 1));
    // The keys must go to the inner widget that has the focus, not to the calendar window around
    // it.
    QWidget* days = calendar->Cal()->focusWidget();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Right);
    // Cleared after the move to the 11th, so the events found below come from accepting the date.
    events.clear();
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(edit->Text(), u("11.02.2024"));
    EXPECT_TRUE(events.contains(u("change")));
    EXPECT_TRUE(events.contains(u("click 11.02.2024")));
    EXPECT_FALSE(edit->Modified());
    // Accepting a date also moves the focus on to the next control.
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(DateEditForm, CalendarRaisesEarlyDatesAndEscapeCancels) {
    enter();
    // 1850 is below the calendar's lowest date, so it opens on 1 January 1900 instead. Escape must
    // leave the typed text as it is and not take over the raised date.
    QTest::keyClicks(edit, u("01011850"));
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit->ListVisible());
    EXPECT_EQ(edit->Calendar()->CalendarDate(), EncodeDate(1900, 1, 1));
    QTest::keyClick(edit->Calendar()->Cal()->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_EQ(edit->Text(), u("01.01.1850"));
}

TEST_F(DateEditForm, ReadOnlyEditDoesNotDropDown) {
    enter();
    // Set only after entering, because a read-only edit is skipped by the Tab in enter(). The null
    // calendar below shows that a refused drop-down does not even create one.
    edit->SetReadOnly(true);
    QTest::keyClick(edit, Qt::Key_F3);
    EXPECT_FALSE(edit->ListVisible());
    EXPECT_EQ(edit->Calendar(), nullptr);
}

TEST_F(DateEditForm, EllipsisButtonAnswersF3ClickAndDoubleClick) {
    TButtonEdit ellipsis(&form);
    ellipsis.resize(120, 24);
    ellipsis.show();
    int clicks = 0;
    ellipsis.OnEditButtonClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &ellipsis);
        ++clicks;
    };
    ellipsis.setFocus();
    QTest::keyClick(&ellipsis, Qt::Key_F3);
    EXPECT_EQ(clicks, 1);
    const QPoint button = ellipsis.ButtonRect().center();
    // Press and release are sent apart to catch the pressed state in between; the click counts
    // once the release has come.
    QTest::mousePress(&ellipsis, Qt::LeftButton, {}, button);
    EXPECT_TRUE(ellipsis.Pressed());
    QTest::mouseRelease(&ellipsis, Qt::LeftButton, {}, button);
    EXPECT_EQ(clicks, 2);
    // A double click at a corner, away from the middle of the button, counts as one click.
    QTest::mouseDClick(&ellipsis, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 3);
    ellipsis.setReadOnly(true);
    // Emptied so that the single event counted below belongs to the refused key.
    SeamEvents().clear();
    QTest::keyClick(&ellipsis, Qt::Key_F3);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(SeamEvents().size(), 1); // a beep
}

TEST_F(DateEditForm, PointJumpsOnlyFromAOneCharacterSelection) {
    enter();
    // One character of the day part is selected. The point goes to the month at 3, then to the
    // year at 6, and stays there as no part follows. It is never entered as text.
    edit->SetSelStart(1);
    edit->SetSelLength(1);
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->SelStart(), 3);
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->SelStart(), 6);
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_EQ(edit->EditText(), u("__.__.____"));
}

// --- the field-bound edit ----------------------------------------------------------------

class DBDateEditForm : public DateEditForm {
protected:
    // The data set is open and has its row before the edit is bound, so the edit shows 01.05.2020
    // from the start.
    DBDateEditForm() {
        data.Open();
        data.AppendRows({{plat::Variant::FromDateTime(EncodeDate(2020, 5, 1))}});
        source.SetDataSet(&data);
        dbEdit->SetDataField(u("D"));
        dbEdit->SetDataSource(&source);
        dbEdit->show();
    }
    // The edit is a child of the form, which belongs to the base class and so outlives the data
    // set and the source declared here. Deleting the edit first lets it go while both still exist.
    ~DBDateEditForm() override { delete dbEdit; }

    test::TArrayDataSet data{{{"D", plat::ftDate}}};
    plat::TDataSource source;
    TNDBDateEdit* dbEdit = new TNDBDateEdit(&form);
};

TEST_F(DBDateEditForm, ShowsTheFieldAndWritesTypedDates) {
    // Unlike the plain date edit, the bound one has its mask without the focus.
    EXPECT_EQ(dbEdit->EditMask(), u("99.99.9999;1;_"));
    EXPECT_EQ(dbEdit->Text(), u("01.05.2020"));
    EXPECT_TRUE(dbEdit->isReadOnly()); // until the link edits
    dbEdit->setFocus();
    dbEdit->SetSelStart(0);
    // Typing puts the data set into edit state; the field gets the new date when the focus leaves.
    QTest::keyClicks(dbEdit, u("02.06.2021"));
    EXPECT_EQ(data.State(), plat::dsEdit);
    before->setFocus();
    EXPECT_EQ(dbEdit->Field()->AsDateTime(), EncodeDate(2021, 6, 2));
    EXPECT_EQ(dbEdit->Text(), u("02.06.2021"));
}

TEST_F(DBDateEditForm, EscapeResetsAndBlankClearsTheField) {
    dbEdit->setFocus();
    dbEdit->SetSelStart(0);
    QTest::keyClicks(dbEdit, u("3"));
    QTest::keyClick(dbEdit, Qt::Key_Escape);
    EXPECT_EQ(dbEdit->Text(), u("01.05.2020"));
    dbEdit->selectAll();
    // Deleting everything leaves the points of the mask. On leaving, this blank mask is written as
    // null and not rejected as a bad date.
    QTest::keyClick(dbEdit, Qt::Key_Delete);
    EXPECT_EQ(dbEdit->Text(), u("  .  .    "));
    before->setFocus();
    EXPECT_TRUE(dbEdit->Field()->IsNull());
}

TEST_F(DBDateEditForm, AnEarlyDateKeepsTheFocusAndTheField) {
    dbEdit->setFocus();
    dbEdit->SetSelStart(0);
    QTest::keyClicks(dbEdit, u("01011800"));
    events.clear();
    before->setFocus();
    // This edit has no logging handlers of its own, so the one entry is the error from the
    // exception handler.
    EXPECT_EQ(events.size(), 1);
    EXPECT_TRUE(dbEdit->hasFocus());
    EXPECT_EQ(dbEdit->SelLength(), 10); // all selected
    EXPECT_EQ(dbEdit->Field()->AsDateTime(), EncodeDate(2020, 5, 1));
}

} // namespace

// The date period edit: its interval text, the start kept not later than the finish, the
// single events of the pair and the layout.
#include "controls/PeriodEdit.h"

#include "support/Printers.h"
#include "support/UiTest.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace nux;
using plat::EncodeDate;

namespace {

// Decodes as UTF-8, so the Cyrillic caption further down survives as well as the plain ASCII
// texts.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Puts the pair and a plain line edit on one form and logs the pair's callbacks in events, in the
// order they arrive. Tests that count or order events clear the log first, because setting or
// typing dates during preparation is logged too.
class PeriodForm : public test::TUiTest {
protected:
    PeriodForm() {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(period);
        layout->addWidget(after);
        // Change and exit must name the pair itself as sender, while the two click handlers below
        // must receive the inner edit concerned.
        period->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, period);
            events << "change";
        };
        period->OnExit = [this](QObject* sender) {
            EXPECT_EQ(sender, period);
            events << "exit";
        };
        period->OnStartDateClick = [this](QObject* sender) {
            EXPECT_EQ(sender, period->StartDateEdit());
            events << "start click";
        };
        period->OnFinishDateClick = [this](QObject* sender) {
            EXPECT_EQ(sender, period->FinishDateEdit());
            events << "finish click";
        };
        form.show();
        // Qt gives keyboard focus only inside the active window, so without this the setFocus and
        // hasFocus steps of the tests would not work.
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }

    // Declared before the widgets because their initialisers take its address as parent. As their
    // parent it also deletes them, so the two raw pointers need no delete.
    QWidget form;
    TDatePeriodEdit* period = new TDatePeriodEdit(&form);
    QLineEdit* after = new QLineEdit(&form);
    QStringList events;
};

// The finish is written as the last millisecond of its day and the start as a bare date. An empty
// side leaves its half of the text blank, but the ".." stays.
TEST_F(PeriodForm, IntervalTextOfTheDates) {
    const struct {
        plat::TDateTime start, finish;
        const char* interval;
    } cases[] = {
        {0, 0, ".."},
        {EncodeDate(2017, 1, 1), EncodeDate(2017, 1, 31), "2017-01-01..2017-01-31T23:59:59.999"},
        {EncodeDate(2017, 1, 1), 0, "2017-01-01.."},
        {0, EncodeDate(2020, 2, 29), "..2020-02-29T23:59:59.999"},
    };
    for (const auto& c : cases) {
        // Emptied first, so that dates left by the previous case cannot pull the new ones.
        period->SetDateInterval(QString());
        period->SetDateFinish(c.finish);
        period->SetDateStart(c.start);
        EXPECT_EQ(period->DateInterval(), u(c.interval));
    }
}

TEST_F(PeriodForm, IntervalTextIntoTheDates) {
    const struct {
        const char* interval;
        plat::TDateTime start, finish;
    } cases[] = {
        {"2017-01-01..2017-01-31T23:59:59.999", EncodeDate(2017, 1, 1), EncodeDate(2017, 1, 31)},
        {"2017-03-05..", EncodeDate(2017, 3, 5), 0},
        {"..2017-03-05", 0, EncodeDate(2017, 3, 5)},
        {"2017-03-05", 0, 0}, // no ".." empties both
        {"", 0, 0},
        {"gestern..2017-03-05", 0, EncodeDate(2017, 3, 5)}, // an unreadable part stays empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        // Both sides start filled, so a case that expects 0 proves that the old date was really
        // cleared.
        period->SetDateStart(EncodeDate(2000, 1, 1));
        period->SetDateFinish(EncodeDate(2000, 1, 2));
        EXPECT_NO_THROW(period->SetDateInterval(u(c.interval)));
        EXPECT_EQ(period->DateStart(), c.start);
        // The finish reads back as the plain day: "2017-01-31T23:59:59.999" gives 31 January
        // without its time part.
        EXPECT_EQ(period->DateFinish(), c.finish);
    }
}

TEST_F(PeriodForm, FinishTypedBeforeTheStartMovesItOnceWhole) {
    period->SetDateStart(EncodeDate(2017, 5, 10));
    period->FinishDateEdit()->setFocus();
    // Seven digits leave the year unfinished (01.05.201_), so the start keeps 10 May. The eighth
    // digit completes 01.05.2017, which is earlier, and the start follows at once, while the focus
    // is still in the finish.
    QTest::keyClicks(period->FinishDateEdit(), u("0105201"));
    EXPECT_EQ(period->DateStart(), EncodeDate(2017, 5, 10));
    QTest::keyClicks(period->FinishDateEdit(), u("7"));
    EXPECT_EQ(period->DateStart(), EncodeDate(2017, 5, 1));
}

TEST_F(PeriodForm, FinishBeforeStartMovesTheStart) {
    period->SetDateStart(EncodeDate(2017, 5, 10));
    events.clear();
    period->SetDateFinish(EncodeDate(2017, 5, 1));
    EXPECT_EQ(period->DateStart(), EncodeDate(2017, 5, 1));
    // A single SetDateFinish call raises OnChange twice when it also has to move the start.
    EXPECT_EQ(events, (QStringList{u("change"), u("change")}));
    // A start typed after the finish is replaced by the finish as well.
    events.clear();
    period->SetDateStart(EncodeDate(2017, 6, 1));
    // The finish wins in both directions: 1 June lies after 1 May, so the start falls back to 1
    // May and the finish is not pushed forward.
    EXPECT_EQ(period->DateStart(), EncodeDate(2017, 5, 1));
    EXPECT_EQ(events.size(), 2);
}

TEST_F(PeriodForm, ExitOnlyWhenTheFocusLeavesThePair) {
    period->StartDateEdit()->setFocus();
    QTest::keyClicks(period->StartDateEdit(), u("01022017"));
    // Cleared after the typing, so the "start click" found below must come from the Tab key that
    // leaves the start edit.
    events.clear();
    QTest::keyClick(period->StartDateEdit(), Qt::Key_Tab);
    EXPECT_TRUE(period->FinishDateEdit()->hasFocus());
    EXPECT_EQ(events.filter(u("exit")).size(), 0);
    EXPECT_TRUE(events.contains(u("start click")));
    // Typed over a later start, the finish's partial texts ("28.02.201_") move nothing.
    QTest::keyClicks(period->FinishDateEdit(), u("28022017"));
    EXPECT_EQ(period->DateStart(), EncodeDate(2017, 2, 1));
    events.clear();
    QTest::keyClick(period->FinishDateEdit(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // The pair's exit comes before the typed date is read back.
    EXPECT_EQ(events.first(), u("exit"));
    EXPECT_EQ(events.filter(u("exit")).size(), 1);
    EXPECT_EQ(period->DateInterval(), u("2017-02-01..2017-02-28T23:59:59.999"));
}

TEST_F(PeriodForm, LayoutFollowsStyleAndCaption) {
    // The captionless vertical size is the baseline for the later comparisons. Minimum and maximum
    // equal it, so the surrounding layout cannot stretch the control.
    const QSize vertical = period->size();
    EXPECT_EQ(period->minimumSize(), vertical);
    EXPECT_EQ(period->maximumSize(), vertical);
    EXPECT_GT(period->FinishDateEdit()->y(), period->StartDateEdit()->y());
    EXPECT_EQ(period->FinishDateEdit()->x(), period->StartDateEdit()->x());

    period->SetAllocationStyle(asHorizontal);
    EXPECT_EQ(period->FinishDateEdit()->y(), period->StartDateEdit()->y());
    EXPECT_GT(period->width(), vertical.width());
    EXPECT_LT(period->height(), vertical.height());

    // Back to vertical, so that heights can be compared with the baseline again.
    period->SetAllocationStyle(asVertical);
    const QString caption = u("Период отчёта, за который собираются данные");
    period->SetText(caption);
    EXPECT_EQ(period->size(), vertical); // the caption line is hidden
    period->SetCaptionVisible(true);
    // Showing the caption adds exactly its hinted height, and the width grows at least to the
    // length of the text.
    EXPECT_EQ(period->height(), vertical.height() + period->CaptionControl()->sizeHint().height());
    EXPECT_GE(period->width(), period->fontMetrics().horizontalAdvance(caption));

    period->SetEditControlWidth(200);
    EXPECT_EQ(period->StartDateEdit()->width(), 200);
    EXPECT_EQ(period->FinishDateEdit()->width(), 200);
}

TEST_F(PeriodForm, ReadOnlyReachesBothEdits) {
    period->SetReadOnly(true);
    EXPECT_TRUE(period->StartDateEdit()->ReadOnly());
    EXPECT_TRUE(period->FinishDateEdit()->ReadOnly());
    // Read-only also takes the finish edit out of the Tab order.
    EXPECT_FALSE(period->FinishDateEdit()->TabStop());
}

} // namespace

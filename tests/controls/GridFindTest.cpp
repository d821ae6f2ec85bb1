// Find in list of the grid: the find dialog, the search under its progress window, the match
// rules, stopping, and the messages.
#include "GridFixture.h"

#include "controls/FindReplace_Dlg.h"
#include "controls/SearchWait.h"
#include "core/uCommon.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace nux;
using namespace nux::test;

namespace {

// Takes the place of the message box: it records text and flags and answers IDOK at once, so a
// search that ends with a message does not wait for a user.
class TMessageRecorder final : public IMessageBoxPresenter {
public:
    int MessageBox(const QString& AText, const QString&, int AFlags) override {
        Texts << AText;
        Flags << AFlags;
        return IDOK;
    }
    QStringList Texts;
    QList<int> Flags;
};

class GridFindTest : public TGridTest {
protected:
    // SetMessageBoxPresenter returns the presenter it replaces; the destructor installs that one
    // again.
    GridFindTest()
        : russian(plat::TFormatSettings::Russian()), recorder(std::make_shared<TMessageRecorder>()),
          previous(SetMessageBoxPresenter(recorder)) {}
    ~GridFindTest() override { SetMessageBoxPresenter(previous); }

    // Rows of ID, NAME, SUMMA (in whole units), CNT.
    void fill(const std::vector<std::pair<QString, qint64>>& rows) {
        // Ids run from 1 in the order given, and CNT repeats the id. A sum of 1234 is stored as
        // raw 12340000, which is 1234.00.
        store.Open();
        int id = 0;
        for (const auto& [name, sum] : rows) {
            ++id;
            store.AddRow(TNRow({id, name, plat::Currency::FromRaw(sum * 10000), qint64(id)}));
        }
        show();
        grid.Columns().SetDefaultState(false);
    }
    // Presses the dialog's find button as the user does.
    void findNext(const QString& text, bool matchCase = false) {
        // Find with an empty field name searches all columns and fills in the text. The check box
        // is set on each call, so a case-sensitive search does not carry over to the next one, and
        // the search itself starts from a real click.
        grid.Find(QString(), text);
        grid.Finder->chkMatchCase->setChecked(matchCase);
        QTest::mouseClick(grid.Finder->btnFindNext, Qt::LeftButton);
    }
    QString selectedField() const { return grid.Column(grid.SelectedIndex())->FieldName(); }

    plat::TScopedFormatSettings russian;
    // Must stay declared before previous: members are initialized in the order of declaration, and
    // previous is initialized by installing this recorder.
    std::shared_ptr<TMessageRecorder> recorder;
    std::shared_ptr<IMessageBoxPresenter> previous;
};

// The shown text is "1 234,00" with a no-break space. Without that space it starts with "1234", so
// row 2 is found, while "234" occurs only in the middle and is not.
TEST_F(GridFindTest, NumbersMatchAtTheStartOfTheShownTextWithoutTheThousandsSeparator) {
    fill({{"первая", 5}, {"вторая", 1234}});
    auto* summa = dynamic_cast<plat::TNumericField*>(ds.FieldByName("SUMMA"));
    ASSERT_TRUE(summa);
    summa->SetDisplayFormat("#,##0.00");
    ds.Last();
    ASSERT_EQ(summa->DisplayText(), QStringLiteral("1\u00A0234,00"));
    ds.First();
    findNext("1234");
    EXPECT_EQ(currentId(), 2);
    EXPECT_EQ(selectedField(), "SUMMA");
    EXPECT_TRUE(recorder->Texts.isEmpty());

    // The search starts after the current cell, so the column has to be reset along with the row
    // for a new scan from the beginning.
    ds.First();
    grid.SetSelectedIndex(0);
    findNext("234");
    EXPECT_EQ(currentId(), 1) << "nothing found: back on the starting row";
    EXPECT_EQ(recorder->Texts, QStringList({"Поиск в списке завершен"}));
    EXPECT_EQ(recorder->Flags, QList<int>({64}));
}

// "abc" is found inside "xABCDx" when case is ignored. With case matching on nothing fits, which
// brings the one recorded message and the return to row 1.
TEST_F(GridFindTest, TextsMatchAnywhereAndIgnoreCaseUnlessAsked) {
    fill({{"первая", 1}, {"xABCDx", 2}, {"Ёлка", 3}});
    findNext("abc");
    EXPECT_EQ(currentId(), 2);
    EXPECT_EQ(selectedField(), "NAME");

    ds.First();
    grid.SetSelectedIndex(0);
    findNext("abc", true);
    EXPECT_EQ(currentId(), 1);
    EXPECT_EQ(recorder->Texts.size(), 1);

    findNext("ёлк");
    EXPECT_EQ(currentId(), 3) << "Cyrillic letters fold too";
}

// From the ID cell of row 1 the first press finds NAME in the same row, and the second goes on to
// row 3. With row selection there is no current cell to continue from: row 1 is passed over whole,
// and one press reaches row 3.
TEST_F(GridFindTest, TheSearchStartsAfterTheCurrentCellAndRowSelectSkipsTheStartingRow) {
    fill({{"abc", 1}, {"zzz", 2}, {"abc", 3}});
    grid.SetSelectedIndex(0);
    findNext("abc");
    EXPECT_EQ(currentId(), 1) << "the starting row's later cells are searched";
    findNext("abc");
    EXPECT_EQ(currentId(), 3) << "the next press goes on from the found cell";

    ds.First();
    grid.SetOptions(grid.Options().With(plat::dgRowSelect));
    findNext("abc");
    EXPECT_EQ(currentId(), 3);
}

// Rows 1 and 3 both match. From row 4 upwards the nearer one, row 3, must be found.
TEST_F(GridFindTest, SearchingUpwardsGoesTowardTheFirstRow) {
    fill({{"abc", 1}, {"zzz", 2}, {"abc", 3}, {"zzz", 4}});
    ds.Last();
    grid.Find(QString(), "abc");
    grid.Finder->chkDirectionUp->setChecked(true);
    QTest::mouseClick(grid.Finder->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(currentId(), 3);
}

TEST_F(GridFindTest, TheCounterStepsBy25AndACompleteScanReportsTheEnd) {
    std::vector<std::pair<QString, qint64>> rows;
    for (int i = 0; i < 60; ++i)
        rows.emplace_back(QStringLiteral("строка"), i);
    fill(rows);
    grid.Find(QString(), "нет такой");
    // The form is handed to PerformFind directly instead of being run modally, so its step and
    // counter can be read afterwards.
    TSearchForm form;
    form.SetStep(25);
    QStringList shown;
    ds.AfterScroll.Add([&](plat::TDataSet&) { shown << form.CountLabel->text(); });
    bool found = false;
    grid.PerformFind(form, found);
    EXPECT_FALSE(found);
    // The count moves in whole steps of 25, so 60 rows end at 50: the last ten do not fill a step.
    EXPECT_EQ(form.Count(), 50);
    EXPECT_TRUE(shown.contains("25"));
    EXPECT_EQ(currentId(), 1);

    // The same search through the button gives the message. The list must hold exactly one entry,
    // so the direct PerformFind above has shown none.
    QTest::mouseClick(grid.Finder->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(recorder->Texts, QStringList({"Поиск в списке завершен"}));
}

// Many rows; after the hundredth row the event is posted to the progress window, which takes it
// at its next count.
class GridFindStopTest : public GridFindTest, public testing::WithParamInterface<bool> {};

TEST_P(GridFindStopTest, EscOrTheCloseBoxStopsTheScanWithoutAMessage) {
    const bool byEsc = GetParam();
    std::vector<std::pair<QString, qint64>> rows;
    for (int i = 0; i < 2000; ++i)
        rows.emplace_back(QStringLiteral("строка"), i);
    fill(rows);
    int scrolled = 0;
    // The handler runs inside the scan, so the event is posted, not sent: it waits in the queue
    // until the progress window processes events. The queue takes ownership of the new event
    // object. Comparing with exactly 100 makes it happen once, and grid.SF is set only while a
    // search is running.
    ds.AfterScroll.Add([&](plat::TDataSet&) {
        if (++scrolled != 100 || !grid.SF)
            return;
        if (byEsc)
            QCoreApplication::postEvent(grid.SF->StopButton,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        else
            QCoreApplication::postEvent(grid.SF, new QCloseEvent);
    });
    findNext("нет такой");
    EXPECT_LT(scrolled, 2000) << "the scan stopped early";
    EXPECT_TRUE(recorder->Texts.isEmpty());
    // A stopped search also goes back to the row where it started, and the progress window is gone
    // from the grid.
    EXPECT_EQ(currentId(), 1);
    EXPECT_FALSE(grid.SF);
}

INSTANTIATE_TEST_SUITE_P(Ways, GridFindStopTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Esc" : "CloseBox";
                         });

// The typed character becomes the search text and the cursor stands behind it with nothing
// selected, so further typing in the dialog appends to it. The search is restricted to the current
// column, whose caption appears in the window title.
TEST_F(GridFindTest, ATypedCharacterOpensTheDialogForTheCurrentColumn) {
    fill({{"abc", 1}});
    grid.ShowFindIfCharPressed = true;
    grid.ColumnByName("NAME")->Title().Caption = QStringLiteral("Наименование");
    grid.SetSelectedIndex(1);
    type(QLatin1Char('7'));
    ASSERT_TRUE(grid.Finder);
    EXPECT_TRUE(grid.Finder->isVisible());
    EXPECT_EQ(grid.Finder->FindText(), "7");
    EXPECT_EQ(grid.Finder->edtFindText->cursorPosition(), 1);
    EXPECT_FALSE(grid.Finder->edtFindText->hasSelectedText());
    EXPECT_EQ(grid.Finder->windowTitle(), QStringLiteral("Найти (Наименование)"));
    EXPECT_EQ(grid.FFindInField, "NAME");
    EXPECT_FALSE(grid.Finder->chkWholeWord->isEnabled());
    EXPECT_FALSE(grid.Finder->btnReplace->isVisible());

    // The character is sent straight to the grid although the dialog is open, so it starts a new
    // text: "8" replaces "7".
    type(QLatin1Char('8'));
    EXPECT_EQ(grid.Finder->windowTitle(), QStringLiteral("Найти (Наименование)"))
        << "the caption does not grow";
    // F7 opens the same dialog without a restricting field, so both the caption suffix and
    // FFindInField are cleared.
    grid.setFocus();
    key(Qt::Key_F7);
    EXPECT_EQ(grid.Finder->windowTitle(), QStringLiteral("Найти"));
    EXPECT_EQ(grid.Finder->FindText(), "8") << "F7 keeps the previous text";
    EXPECT_TRUE(grid.FFindInField.isEmpty());
    grid.Finder->hide();
    grid.setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(grid.Finder->isVisible());
}

TEST_F(GridFindTest, ARestrictingFieldWithoutColumnRaisesAndHidingTheGridClosesTheDialog) {
    fill({{"abc", 1}});
    // A field name without a column raises, whereas an empty name means no restriction.
    EXPECT_THROW(grid.Find("NOPE", "x"), plat::Exception);
    grid.Find(QString(), "x");
    ASSERT_TRUE(grid.Finder->isVisible());
    grid.hide();
    EXPECT_FALSE(grid.Finder->isVisible());
}

// Each way the work can end has its own result: found gives mrYes, the stop button mrNo, neither
// of them mrCancel, and an exception mrAbort. The exception stays inside ShowModal and is reported
// through Error().
TEST_F(GridFindTest, TheProgressWindowHasItsTextsAndEndsWithTheWorksResult) {
    TSearchForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Работа"));
    EXPECT_EQ(form.Text(), QStringLiteral("Сделано:"));
    EXPECT_EQ(form.CountLabel->text(), "0");
    EXPECT_EQ(form.StopButton->text(), QStringLiteral("&Отмена"));
    EXPECT_EQ(form.Step(), 1);
    form.OnExecute = [](TSearchForm&, bool& found) { found = true; };
    EXPECT_EQ(form.ShowModal(), plat::mrYes);
    form.OnExecute = [](TSearchForm& sender, bool&) { sender.StopButton->click(); };
    EXPECT_EQ(form.ShowModal(), plat::mrNo);
    // The stopped state outlives ShowModal; the button works again only once Terminated has been
    // cleared.
    EXPECT_FALSE(form.StopButton->isEnabled());
    form.SetTerminated(false);
    EXPECT_TRUE(form.StopButton->isEnabled());
    form.OnExecute = [](TSearchForm&, bool&) {};
    EXPECT_EQ(form.ShowModal(), plat::mrCancel);
    form.OnExecute = [](TSearchForm&, bool&) { throw plat::Exception(QStringLiteral("сбой")); };
    EXPECT_EQ(form.ShowModal(), plat::mrAbort);
    EXPECT_TRUE(form.Error());
}

} // namespace

// Renders the date, period and gauge controls and the dialogs of the grid and the text editor to
// PNG files for a person to look at: controls_gallery [output folder], "gallery" by default. Runs
// offscreen unless another platform is asked for.

#include "Snapshot.h"

#include "controls/ExtDBEdit.h"
#include "controls/FindReplace_Dlg.h"
#include "controls/GridProp_Form.h"
#include "controls/NDBGrid.h"
#include "controls/NGauges.h"
#include "controls/NSynEdit_Helper.h"
#include "controls/PeriodEdit.h"
#include "controls/SearchWait.h"

#include "platform/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Set by main before the first picture is written.
QString outputFolder;
// Counts only the pictures that were really saved; main derives its exit code from it.
int written = 0;

using nux::tools::SettleEvents;

void write(const QPixmap& picture, const QString& name) {
    if (nux::tools::SavePicture(picture, QDir(outputFolder).filePath(name + QStringLiteral(".png"))))
        ++written;
}

// The gauge is returned without a parent. Adding it to a layout that is already installed on a
// widget makes that widget its owner, so the caller must add it.
nux::TNGauge* gauge(nux::TNGaugeKind kind, int progress, const QString& caption, QSize size) {
    auto* result = new nux::TNGauge;
    result->setFixedSize(size);
    result->SetGaugeKind(kind);
    result->SetForeColor(QColor(0x1F, 0x4E, 0x9A));
    result->SetProgress(progress);
    result->SetCaption(caption);
    return result;
}

// A form of a budget document with every control of the kind filled in.
void controlsForm() {
    // The form is on the stack and deletes its child widgets when the function ends, so the plain
    // new calls below need no delete.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Документ"));
    auto* layout = new QVBoxLayout(&form);

    auto* dates = new QGroupBox(QStringLiteral("Даты"));
    auto* dateGrid = new QGridLayout(dates);
    auto* filled = new nux::TNDateEdit;
    // The dates are fixed rather than taken from the clock, so the values shown do not change from
    // run to run.
    filled->SetDate(plat::EncodeDate(2026, 12, 29));
    auto* empty = new nux::TNDateEdit;
    auto* locked = new nux::TNDateEdit;
    locked->SetDate(plat::EncodeDate(2026, 1, 1));
    locked->SetReadOnly(true);
    auto* ellipsis = new nux::TButtonEdit;
    ellipsis->SetText(QStringLiteral("Министерство финансов"));
    dateGrid->addWidget(new QLabel(QStringLiteral("Дата документа")), 0, 0);
    dateGrid->addWidget(filled, 0, 1);
    dateGrid->addWidget(new QLabel(QStringLiteral("Дата исполнения")), 1, 0);
    dateGrid->addWidget(empty, 1, 1);
    dateGrid->addWidget(new QLabel(QStringLiteral("Дата закрытия")), 2, 0);
    dateGrid->addWidget(locked, 2, 1);
    dateGrid->addWidget(new QLabel(QStringLiteral("Получатель")), 3, 0);
    dateGrid->addWidget(ellipsis, 3, 1);
    layout->addWidget(dates);

    auto* periods = new QGroupBox(QStringLiteral("Периоды"));
    auto* periodRow = new QHBoxLayout(periods);
    auto* vertical = new nux::TDatePeriodEdit;
    // The interval is one text, the two ISO dates joined by two dots.
    vertical->SetDateInterval(QStringLiteral("2026-01-01..2026-03-31"));
    vertical->SetText(QStringLiteral("Отчётный квартал"));
    vertical->SetCaptionVisible(true);
    auto* horizontal = new nux::TDatePeriodEdit;
    horizontal->SetAllocationStyle(nux::asHorizontal);
    // Nothing follows the dots, which shows a period with no end date.
    horizontal->SetDateInterval(QStringLiteral("2026-12-01.."));
    periodRow->addWidget(vertical, 0, Qt::AlignTop);
    periodRow->addWidget(horizontal, 0, Qt::AlignTop);
    layout->addWidget(periods);

    auto* gauges = new QGroupBox(QStringLiteral("Ход выполнения"));
    auto* gaugeRow = new QHBoxLayout(gauges);
    // The caption is plain text and does not follow the progress, so the percentage must be kept
    // the same in both arguments.
    gaugeRow->addWidget(gauge(nux::gkHorizontalBar, 62, QStringLiteral("Загрузка 62%"), {220, 24}));
    gaugeRow->addWidget(gauge(nux::gkVerticalBar, 35, QStringLiteral("35%"), {40, 80}));
    gaugeRow->addWidget(gauge(nux::gkPie, 75, QStringLiteral("75%"), {80, 80}));
    gaugeRow->addWidget(gauge(nux::gkNeedle, 40, QStringLiteral("40%"), {100, 60}));
    gaugeRow->addWidget(gauge(nux::gkText, 0, QStringLiteral("Готово"), {80, 24}));
    layout->addWidget(gauges);

    form.show();
    // show() leaves layout and painting work in the event queue; it has to run before the form is
    // grabbed.
    SettleEvents();
    write(form.grab(), QStringLiteral("controls_form"));

    // The drop-down calendar under its edit, both in one picture.
    filled->setFocus();
    SettleEvents();
    filled->DropDown();
    SettleEvents();
    // Without a calendar the second picture is skipped and the rest goes on.
    if (nux::TPopupCalendar* calendar = filled->Calendar()) {
        const QPixmap formPicture = form.grab();
        const QPixmap calendarPicture = calendar->grab();
        // The calendar's position is in screen coordinates and the form's picture does not contain
        // it. With the form at (100, 100) and the calendar at (250, 160), it belongs at (150, 60)
        // in the picture.
        const QPoint at = form.mapFromGlobal(calendar->pos());
        // The canvas must hold both: a form 400 wide and a calendar 200 wide at x = 250 need 450.
        QPixmap both(std::max(formPicture.width(), at.x() + calendarPicture.width()),
                     std::max(formPicture.height(), at.y() + calendarPicture.height()));
        // A new pixmap has undefined contents, and the two pictures need not cover all of it.
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, formPicture);
        // A calendar that starts left of or above the form is moved to the edge, since negative
        // coordinates would cut it off.
        painter.drawPixmap(std::max(0, at.x()), std::max(0, at.y()), calendarPicture);
        painter.end();
        write(both, QStringLiteral("controls_calendar"));
        // Closed while the form still exists; the form is destroyed when the function returns.
        filled->CloseUp(false);
    }
}

// The grid's find dialog, its search progress, its column settings and the text editor's find and
// replace window.
void gridServiceDialogs() {
    QWidget form;
    form.resize(640, 420);
    auto* grid = new nux::TNDBGrid(&form);
    grid->SetName(QStringLiteral("Grid1"));
    // Pairs of field name and caption. The names are plain ASCII and the captions UTF-8, hence the
    // two conversions in the loop.
    const char* columns[][2] = {{"ID", "Код"},          {"NUM", "Номер документа"}, {"DATE", "Дата"},
                                {"NAME", "Получатель"}, {"SUMMA", "Сумма"},         {"KBK", "КБК"},
                                {"NOTE", "Примечание"}};
    for (const auto& [field, caption] : columns) {
        // The cast is unchecked and relies on the grid's collection making TNColumn items.
        auto* column = static_cast<nux::TNColumn*>(grid->Columns().Add());
        column->SetFieldName(QString::fromLatin1(field));
        column->Title().Caption = QString::fromUtf8(caption);
    }
    // Three columns get different states so that the settings window has something to show. This
    // must come before that window is constructed from the grid.
    grid->ColumnByName(QStringLiteral("ID"))->SetPropVisible(false);
    grid->ColumnByName(QStringLiteral("KBK"))->SetVisible(false);
    grid->ColumnByName(QStringLiteral("NUM"))->SetPropReadOnly(true);
    form.show();
    SettleEvents();

    nux::TGridPropForm columnsForm(grid);
    columnsForm.show();
    SettleEvents();
    // item() gives null past the end, so the list must have at least four rows here.
    columnsForm.FieldListBox->item(3)->setSelected(true);
    columnsForm.FieldListBox->setFocus();
    SettleEvents();
    write(columnsForm.grab(), QStringLiteral("grid_columns"));
    columnsForm.hide();

    // Find is called first, because the Finder window grabbed below belongs to that search.
    grid->Find(QStringLiteral("NAME"), QStringLiteral("Министерство"));
    SettleEvents();
    write(grid->Finder->grab(), QStringLiteral("grid_find"));
    grid->Finder->hide();

    // No search runs behind this window; its text and count are set by hand.
    nux::TSearchForm progress;
    progress.setWindowTitle(QStringLiteral("Поиск"));
    progress.SetText(QStringLiteral("Просканировано записей:"));
    progress.SetStep(25);
    for (int i = 0; i < 14; ++i)
        progress.Increment();
    progress.show();
    SettleEvents();
    write(progress.grab(), QStringLiteral("grid_find_progress"));
    progress.hide();

    // The editor is laid over the grid in the same form. A child added after its parent was shown
    // stays hidden until it is shown itself.
    auto* editor = new QPlainTextEdit(&form);
    editor->setGeometry(form.rect());
    editor->setPlainText(QStringLiteral("Исполнение бюджета по расходам\nЛимит бюджетных обязательств"));
    editor->show();
    QTextCursor cursor = editor->textCursor();
    // Position 13 lies inside the second word: the first has 10 letters, the space is at 10, and
    // the word starts at 11. The cursor thus stands within a word when the search window opens.
    cursor.setPosition(13);
    editor->setTextCursor(cursor);
    nux::TNSynEditHelper::RunSearch(editor);
    nux::TFindReplaceDialog* replace = nux::TFindReplaceDialog::GetForm(editor, false);
    replace->SetReplaceText(QStringLiteral("бюджетов"));
    replace->chkMatchCase->setChecked(true);
    SettleEvents();
    write(replace->grab(), QStringLiteral("find_replace"));
    replace->hide();
}

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while the application object is constructed, so the variable
    // must be set before that. A value given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::TApplication app(argc, argv);
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    // Creates missing parent folders too and accepts an existing one. The result is not looked at;
    // a folder that cannot be made shows up as pictures that cannot be written.
    QDir().mkpath(outputFolder);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not vary with the screen's resolution, as one in points would.
    font.setPixelSize(12);
    QApplication::setFont(font);
    // Set before any widget is constructed, so that the locale objects they make by default are
    // Russian.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    controlsForm();
    gridServiceDialogs();
    std::printf("%d pictures\n", written);
    // Failure means that not one picture was saved. A single failed picture is reported on
    // standard error and lowers the count, which is 6 when all succeed.
    return written > 0 ? 0 : 1;
}

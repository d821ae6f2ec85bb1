/*
 * Runs a find through the rows of a grid under a small modal window that can stop it. The find
 * dialog calls DoFind, which shows the window; the window queues its own Find, and that calls back
 * into PerformFind to walk the data set. The two sides share the terminated flag: the scan calls
 * Increment from time to time, which lets a click on the stop button be handled, and then checks
 * the flag. The outcome travels back as the modal result, and an exception as a stored pointer
 * that is raised again once the modal loop has ended.
 */
#include "controls/SearchWait.h"

#include "controls/FindReplace_Dlg.h"
#include "controls/NDBGrid.h"
#include "core/uCommon.h"
#include "platform/Application.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace nux {

using namespace plat;

namespace {

constexpr QStringView SSearchCaption = u"Поиск";
constexpr QStringView SSearchScanned = u"Просканировано записей:";
constexpr QStringView SSearchFinishedInList = u"Поиск в списке завершен";
constexpr int searchStep = 25;
// The leftmost place of the counter; a longer text pushes it further right.
constexpr int countLeft = 160;
constexpr char16_t noBreakSpace = 0x00A0;

bool isNumeric(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// Numbers match at the start of their shown text (without the thousands separator), other values
// anywhere in their text.
bool fieldMatches(const TField& field, const QString& text, bool caseInsensitive) {
    // With 12 345 shown, "123" matches and "345" does not. Case plays no part for numbers.
    if (isNumeric(field.DataType()))
        return field.DisplayText().remove(QChar(noBreakSpace)).startsWith(text);
    const QString value = field.AsString();
    // For a search that ignores case the caller must pass the text already in upper case;
    // PerformFind converts it once instead of once per field.
    return (caseInsensitive ? value.toUpper() : value).contains(text);
}

// A text of one null character is a request to open the dialog with the search text it already
// holds.
bool isKeepMarker(const QString& text) {
    return text.size() == 1 && text[0] == QChar(0);
}

// Hiding the grid closes an open find dialog.
class TGridServices : public QObject {
public:
    // The grid is the parent, so this object goes together with the grid it refers to.
    explicit TGridServices(TNDBGrid& grid) : QObject(&grid), FGrid(grid) { grid.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &FGrid)
            return false;
        if (event->type() == QEvent::Hide && FGrid.Finder && FGrid.Finder->isVisible())
            FGrid.Finder->hide();
        // False lets the event go on to the grid, which still has to handle its own hiding.
        return false;
    }

private:
    TNDBGrid& FGrid;
};

} // namespace

// --- the progress window ------------------------------------------------------------------------

TSearchForm::TSearchForm(QWidget* AOwner)
    : TDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(SSearchFormCaption.toString());
    SetClientSize(234, 67);
    setFixedSize(234, 67);
    TextLabel = new QLabel(SSearchFormText.toString(), this);
    TextLabel->move(13, 13);
    CountLabel = new QLabel(QStringLiteral("0"), this);
    CountLabel->move(countLeft, 13);
    CountLabel->setMinimumWidth(60);
    StopButton = new TButton(SSearchFormStop.toString(), this);
    StopButton->setGeometry(80, 38, 73, 23);
    StopButton->SetCancel(true);
    QObject::connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
}

QString TSearchForm::Text() const {
    return TextLabel->text();
}

void TSearchForm::SetText(const QString& Value) {
    TextLabel->setText(Value);
    // The label must take its new size first, since the counter's place is computed from its right
    // edge.
    TextLabel->adjustSize();
    // The counter stays right of the text in whatever font the text is drawn.
    CountLabel->move(std::max(countLeft, TextLabel->geometry().right() + 8), CountLabel->y());
    // If the text ends at 200, the counter moves to 208 and needs 268 pixels, so the window grows
    // from 234 and the button is centred again at 97.
    const int needed = CountLabel->x() + CountLabel->minimumWidth();
    if (needed > width()) {
        setFixedWidth(needed);
        StopButton->move((needed - StopButton->width()) / 2, StopButton->y());
    }
}

// This only sets a flag; the work has to look at Terminated() and return by itself.
void TSearchForm::SetTerminated(bool Value) {
    if (Value == FTerminated)
        return;
    FTerminated = Value;
    StopButton->setEnabled(!Value);
}

void TSearchForm::Increment() {
    FCount += FStep;
    CountLabel->setText(QString::number(FCount));
    // The work runs in the window's own thread, so without this call the count would not be
    // repainted and the stop button would not react. Handlers of other events may run here too, so
    // the caller must expect its surroundings to have changed.
    QCoreApplication::processEvents();
}

void TSearchForm::showEvent(QShowEvent* event) {
    // A show that comes from the window system, such as a restore, leaves the window where it is.
    if (!event->spontaneous())
        CenterOnScreen(this);
    TDialog::showEvent(event);
    QMetaObject::invokeMethod(
        this, [this] { Find(); }, Qt::QueuedConnection);
}

void TSearchForm::closeEvent(QCloseEvent* event) {
    SetTerminated(true);
    // The window has to stay while OnExecute still works with a reference to it.
    event->ignore();
}

void TSearchForm::Find() {
    // Gives the window a chance to paint before the work takes over the thread.
    QCoreApplication::processEvents();
    bool found = false;
    try {
        if (OnExecute)
            OnExecute(*this, found);
    } catch (...) {
        // An exception must not pass through Qt's event loop, so it is kept here for the code that
        // called ShowModal.
        FError = std::current_exception();
        SetModalResult(mrAbort);
        return;
    }
    // A match counts more than a stop: if both happen, the result is mrYes.
    SetModalResult(found ? mrYes : FTerminated ? mrNo : mrCancel);
}

// --- find in list of the grid -------------------------------------------------------------------

QObject* TNDBGrid::InstallServices(TNDBGrid& Grid) {
    Grid.OnFindInList = [](TNDBGrid& grid, const QString& fieldName, const QString& text) {
        grid.Find(fieldName, text);
    };
    return new TGridServices(Grid);
}

// The dialog is created once and then reused, so its text and options last from one search to the
// next. The arguments of its callback are ignored because PerformFind reads the options from the
// dialog itself.
void TNDBGrid::CreateFinder() {
    if (Finder)
        return;
    Finder = new TFindReplaceDialog(this, TFindReplaceDialog::fmFindOnly);
    Finder->SetFindReplaceProc([this](const QString&, const QString&, int) { DoFind(); });
}

// An empty field name searches the columns of the whole grid.
void TNDBGrid::Find(const QString& FieldName, const QString& Text) {
    FFindInField = FieldName;
    CreateFinder();
    const bool keep = isKeepMarker(Text);
    if (!keep)
        Finder->SetFindText(Text);
    // Built from the base caption each time, so a restricted search does not mark a later one.
    QString caption = SFindCaption.toString();
    if (!FFindInField.isEmpty())
        caption += QStringLiteral(" (") + ColumnByName(FFindInField)->TitleCaption() + QLatin1Char(')');
    Finder->setWindowTitle(caption);
    Finder->show();
    Finder->raise();
    Finder->activateWindow();
    if (!keep) {
        Finder->edtFindText->setFocus();
        Finder->edtFindText->deselect();
        Finder->edtFindText->setCursorPosition(int(Text.size()));
    }
}

void TNDBGrid::DoFind() {
    TSearchForm form;
    form.setWindowTitle(SSearchCaption.toString());
    form.SetText(SSearchScanned.toString());
    form.OnExecute = [this](TSearchForm& sender, bool& found) { PerformFind(sender, found); };
    form.SetStep(searchStep);
    SF = &form;
    const TModalResult result = form.ShowModal();
    SF = nullptr;
    // The error is raised first, so that a failed search does not go on to the result handling
    // below.
    if (form.Error())
        std::rethrow_exception(form.Error());
    // mrCancel means that the scan ended by itself without a match; a stopped or successful search
    // shows no message.
    if (result == mrCancel)
        ShowMessage(SSearchFinishedInList.toString(), int(MB_ICONINFORMATION));
}

void TNDBGrid::PerformFind(TSearchForm& SearchForm, bool& Found) {
    TDataSet* dataSet = DataSet();
    if (!Finder || !dataSet || !dataSet->Active())
        return;
    const bool caseInsensitive = !Finder->MatchCase();
    const QString text = caseInsensitive ? Finder->FindText().toUpper() : Finder->FindText();
    const bool upward = !Finder->Down();
    std::vector<TNColumn*> columns;
    if (FFindInField.isEmpty())
        for (int i = 0; i < Columns().Count(); ++i)
            columns.push_back(Column(i));
    else
        columns.push_back(ColumnByName(FFindInField));

    // Increment processes events, and one of them may destroy the grid; the guarded pointer tells
    // whether it still exists.
    QPointer<TNDBGrid> self(this);
    // Until a match replaces it, the bookmark holds the starting row, so a failed or stopped
    // search returns there.
    TBookmark bookmark = dataSet->Bookmark();
    const int startColumn = SelectedIndex();
    int foundColumn = -1;
    dataSet->DisableControls();
    try {
        bool startRow = true;
        // The scan goes from the current row to one end of the data set and does not wrap around.
        for (int rows = 0; upward ? !dataSet->Bof() : !dataSet->Eof();) {
            // On the starting row the search goes on to the right of the selected cell: with
            // column 2 selected it looks from column 3. With whole-row selection that row is
            // skipped altogether. Otherwise repeating the search would find the same cell again.
            if (!(startRow && Options().Contains(dgRowSelect)))
                for (TNColumn* column : columns) {
                    if (!column->Visible() || !column->Field() ||
                        (startRow && column->Index() <= startColumn))
                        continue;
                    if (fieldMatches(*column->Field(), text, caseInsensitive)) {
                        bookmark = dataSet->Bookmark();
                        foundColumn = column->Index();
                        break;
                    }
                }
            if (foundColumn >= 0)
                break;
            startRow = false;
            if (upward)
                dataSet->Prior();
            else
                dataSet->Next();
            // With a step of 25 the counter moves at rows 25, 50 and so on, so after 60 rows it
            // shows 50. The step must not be 0.
            if (++rows % SearchForm.Step() == 0)
                SearchForm.Increment();
            if (!self || SearchForm.Terminated())
                break;
        }
    } catch (...) {
        dataSet->GotoBookmark(bookmark);
        dataSet->EnableControls();
        throw;
    }
    // The final row is set while the controls are still disabled, so they do not follow the jump
    // back from the last scanned row.
    dataSet->GotoBookmark(bookmark);
    dataSet->EnableControls();
    if (foundColumn >= 0 && self) {
        SetSelectedIndex(foundColumn);
        Found = true;
    }
}

} // namespace nux

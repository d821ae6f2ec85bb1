/*
 * Renders the grid into one string in memory and only then encodes it for a stream or file, or
 * passes it to the clipboard. ExportToText drives the virtual Write methods, which collect cells
 * in FLine and finished lines in FText; derived classes change the prefix, the encoding or the
 * record line and keep the rest. FGrid is set for the length of that call, so the Write methods
 * depend on being called from it. Records are read by moving the data set's own cursor, which
 * TCursorKept puts back.
 */
#include "controls/GridExport.h"

#include "platform/Codepage.h"
#include "platform/DBGridEh.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QSaveFile>

#include <algorithm>

namespace nux {

using namespace plat;

namespace {

const QString cellSeparator = QStringLiteral("\t");
const QString lineEnd = QStringLiteral("\r\n");

// The static inside the function is built at first use, so it is ready even for a caller that runs
// during static initialisation. It starts empty, which means the system's setting.
TDecimalSeparatorSource& decimalSource() {
    static TDecimalSeparatorSource source;
    return source;
}

// The pointers still belong to the grid, so the list is good only while the grid keeps these
// columns.
std::vector<TColumnEh*> visibleColumns(TDBGridEh& grid) {
    std::vector<TColumnEh*> columns;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->Visible())
            columns.push_back(grid.Columns()[i]);
    return columns;
}

// The cursor and the controls of the data set as they were, also when the export raises.
class TCursorKept {
public:
    explicit TCursorKept(TDataSet& dataSet) : FDataSet(dataSet), FBookmark(dataSet.Bookmark()) {
        FDataSet.DisableControls();
    }
    // An exception leaving a destructor would end the program, so a failed return to the row is
    // swallowed here. EnableControls then runs in either case and balances the constructor's
    // DisableControls. An empty bookmark means there is no row to go back to.
    ~TCursorKept() {
        try {
            if (!FBookmark.isEmpty())
                FDataSet.GotoBookmark(FBookmark);
        } catch (...) {
            // the row may be gone; the cursor stays where the export left it
        }
        FDataSet.EnableControls();
    }
    TCursorKept(const TCursorKept&) = delete;
    TCursorKept& operator=(const TCursorKept&) = delete;

private:
    TDataSet& FDataSet;
    TBookmark FBookmark;
};

} // namespace

QChar UserDecimalSeparator() {
    if (decimalSource())
        return decimalSource()();
    return TFormatSettings::Create().DecimalSeparator;
}

// Returns the former source, so that a caller can put it back afterwards.
TDecimalSeparatorSource SetUserDecimalSeparatorSource(TDecimalSeparatorSource Source) {
    return std::exchange(decimalSource(), std::move(Source));
}

// --- the platform's text export -----------------------------------------------------------------

TDBGridEhExportAsText::~TDBGridEhExportAsText() = default;

QByteArray TDBGridEhExportAsText::Encode(const QString& Text) const {
    return AnsiEncode(Text);
}

QString TDBGridEhExportAsText::ExportToText(TDBGridEh& Grid, bool SaveAll) {
    FGrid = &Grid;
    // Clears what an earlier export may have left behind when it raised halfway.
    FText.clear();
    FLine.clear();
    const std::vector<TColumnEh*> columns = visibleColumns(Grid);
    WriteTitle(columns);
    writeRecords(columns, SaveAll);
    for (int row = 0; row < Grid.FooterRowCount(); ++row)
        WriteFooter(columns, row);
    FGrid = nullptr;
    return std::exchange(FText, QString());
}

void TDBGridEhExportAsText::ExportToStream(TDBGridEh& Grid, QIODevice& Stream, bool SaveAll) {
    const QByteArray bytes = Prefix() + Encode(ExportToText(Grid, SaveAll));
    // A short write counts as a failure too, not just the -1 of an error.
    if (Stream.write(bytes) != bytes.size())
        throw EStreamError(Stream.errorString());
}

void TDBGridEhExportAsText::ExportToFile(TDBGridEh& Grid, const QString& FileName, bool SaveAll) {
    // The text is complete before the file is opened, so an exception from the data set does not
    // touch the file. QSaveFile writes to a temporary file and replaces the target in commit; if a
    // step fails before that, a file already there keeps its old content.
    const QByteArray bytes = Prefix() + Encode(ExportToText(Grid, SaveAll));
    QSaveFile file(FileName);
    const auto fail = [&] { throw Exception(SExportFileNotWritten.arg(FileName, file.errorString())); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes) != bytes.size())
        fail();
    if (!file.commit())
        fail();
}

void TDBGridEhExportAsText::ExportToClipboard(TDBGridEh& Grid, bool SaveAll) {
    // The clipboard takes the string itself, so neither Prefix nor Encode plays a part here.
    QApplication::clipboard()->setText(ExportToText(Grid, SaveAll));
}

void TDBGridEhExportAsText::writeRecords(const std::vector<TColumnEh*>& columns, bool saveAll) {
    TDataSet* dataSet = FGrid->DataSet();
    // Without an open data set there are no record lines, but the title and footers are still
    // written.
    if (!dataSet || !dataSet->Active())
        return;
    TCursorKept kept(*dataSet);
    if (saveAll) {
        dataSet->First();
        for (; !dataSet->Eof(); dataSet->Next())
            WriteRecord(columns);
        return;
    }
    // Bookmarks come in the order of the selection, so a local list is sorted by position: rows
    // selected as 5, 2, 9 are written as 2, 5, 9. An empty selection writes no record.
    std::vector<TBookmark> rows = FGrid->SelectedRows().Items();
    std::sort(rows.begin(), rows.end(), [dataSet](const TBookmark& a, const TBookmark& b) {
        return dataSet->CompareBookmarks(a, b) < 0;
    });
    for (const TBookmark& row : rows)
        if (dataSet->BookmarkValid(row)) {
            dataSet->GotoBookmark(row);
            WriteRecord(columns);
        }
}

void TDBGridEhExportAsText::WriteTitle(const std::vector<TColumnEh*>& Columns) {
    CheckFirstCell();
    for (TColumnEh* column : Columns)
        WriteDataCell({-1, column->Index(), column->TitleCaption(), Qt::AlignLeft});
    EndLine();
}

// Writes the row the cursor stands on, so writeRecords has to position the data set before each
// call.
void TDBGridEhExportAsText::WriteRecord(const std::vector<TColumnEh*>& Columns) {
    CheckFirstCell();
    for (TColumnEh* column : Columns)
        WriteDataCell({-1, column->Index(), column->DisplayText(), column->CellAlignment()});
    EndLine();
}

void TDBGridEhExportAsText::WriteFooter(const std::vector<TColumnEh*>& Columns, int FooterNo) {
    CheckFirstCell();
    for (TColumnEh* column : Columns)
        WriteDataCell({FooterNo, column->Index(), FGrid->FooterCellText(column->Index(), FooterNo),
                       column->CellAlignment()});
    EndLine();
}

void TDBGridEhExportAsText::WriteDataCell(const TColCellParamsEh& Params) {
    // A flag is used because an empty FLine does not prove that no cell was written: the cells ""
    // and "A" must give TAB A, or A would slip into the first column. Of the parameters, just the
    // text reaches the line.
    if (!FFirstCell)
        FLine += cellSeparator;
    FFirstCell = false;
    FLine += Params.Text;
}

void TDBGridEhExportAsText::EndLine() {
    // With no visible columns the line is a bare CR LF.
    FText += FLine + lineEnd;
    FLine.clear();
}

// --- Unicode ------------------------------------------------------------------------------------

QByteArray TDBGridEhExportAsUnicodeText::Prefix() const {
    return QByteArray("\xFF\xFE", 2);
}

QByteArray TDBGridEhExportAsUnicodeText::Encode(const QString& Text) const {
    QByteArray bytes;
    bytes.reserve(Text.size() * 2);
    // Writes the low byte first whatever the machine's byte order: U+0416 becomes 16 04. A
    // character outside the basic plane is two units in the string and is written as two.
    for (const QChar c : Text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// --- the program's export -----------------------------------------------------------------------

QString TNDBGridExportAsUnicodeText::InternalStrPostProcess(const QString& S) {
    if (S.trimmed().isEmpty())
        return QString();
    // With "." for thousands, "," for decimals and a user separator ".", "1.234,50" becomes
    // "1234,50" and then "1234.50"; in the other order both dots would be removed, leaving
    // "123450". If the program uses one character for both separators nothing is removed, as the
    // decimal separator would go too.
    const TFormatSettings& settings = FormatSettings();
    QString result = S;
    // The thousands separators go first: the user's decimal separator may be the program's
    // thousands separator.
    if (settings.ThousandSeparator != settings.DecimalSeparator)
        result.remove(settings.ThousandSeparator);
    if (result.contains(settings.DecimalSeparator)) {
        const QChar user = UserDecimalSeparator();
        if (user != settings.DecimalSeparator)
            result.replace(settings.DecimalSeparator, user);
    }
    return result;
}

void TNDBGridExportAsUnicodeText::WriteRecord(const std::vector<TColumnEh*>& Columns) {
    CheckFirstCell();
    // Differs from the inherited method in rewriting currency and BCD texts. Other types, and
    // columns without a field, keep their text, since a separator character in a date or a name is
    // not a number's.
    for (TColumnEh* column : Columns) {
        TColCellParamsEh params{-1, column->Index(), column->DisplayText(), column->CellAlignment()};
        if (const TField* field = column->Field())
            if (field->DataType() == ftCurrency || field->DataType() == ftBCD)
                params.Text = InternalStrPostProcess(params.Text);
        WriteDataCell(params);
    }
    EndLine();
}

} // namespace nux

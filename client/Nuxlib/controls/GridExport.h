#pragma once

// The grid's text export: the rows of a grid written as separated text to a file, a stream or
// the clipboard.
//
// The file an export writes:
//
//   part      content
//   prefix    the plain text has none; the Unicode text starts with the byte order mark FF FE
//   title     one line: the title captions of the visible columns in column order
//   records   one line per data row: every row of the data set in its order, or only the selected
//             rows (in data set order), each cell the column's text as the grid shows it
//   footers   one line per footer row of the grid (none without footers): the footer texts
//   suffix    nothing
//
// A line is its cells joined by TAB (09) and ended by CR LF (0D 0A); cell texts are written as
// they are. The plain text is in the ANSI code page (1251: characters outside it become "?"); the
// Unicode text in UTF-16 little-endian.
//
// TNDBGridExportAsUnicodeText rewrites currency and BCD cells so that a spreadsheet of the user
// reads them as numbers: no thousands separators, and the user's decimal separator in place of
// the program's.

#include <QString>

#include <functional>
#include <vector>

class QIODevice;

namespace plat {
class TColumnEh;
class TDBGridEh;
} // namespace plat

namespace nux {

inline constexpr QStringView SExportFileNotWritten = u"Не удалось записать файл \"%1\": %2";

// What one cell is written with.
struct TColCellParamsEh {
    int Row = -1;
    int Col = -1;
    QString Text;
    Qt::Alignment Alignment;
};

// The platform's text export: title, records and footers as TAB-separated lines.
class TDBGridEhExportAsText {
public:
    TDBGridEhExportAsText() = default;
    virtual ~TDBGridEhExportAsText();
    TDBGridEhExportAsText(const TDBGridEhExportAsText&) = delete;
    TDBGridEhExportAsText& operator=(const TDBGridEhExportAsText&) = delete;

    // The whole export of the grid; every row, or with SaveAll off only the selected ones.
    void ExportToStream(plat::TDBGridEh& Grid, QIODevice& Stream, bool SaveAll);
    // Raises an exception with the file name when the file cannot be written, and then leaves no
    // file behind (nor a part of one).
    void ExportToFile(plat::TDBGridEh& Grid, const QString& FileName, bool SaveAll);
    // The text of the export as the clipboard's text.
    void ExportToClipboard(plat::TDBGridEh& Grid, bool SaveAll);
    // The export as the text it encodes.
    QString ExportToText(plat::TDBGridEh& Grid, bool SaveAll);

protected:
    plat::TDBGridEh& Grid() const { return *FGrid; }
    virtual QByteArray Prefix() const { return {}; }
    virtual QByteArray Encode(const QString& Text) const;
    virtual void WriteTitle(const std::vector<plat::TColumnEh*>& Columns);
    virtual void WriteRecord(const std::vector<plat::TColumnEh*>& Columns);
    virtual void WriteFooter(const std::vector<plat::TColumnEh*>& Columns, int FooterNo);
    // The next cell of the line, after a separator unless it is the first.
    void WriteDataCell(const TColCellParamsEh& Params);
    // The next cell of a line starts the line.
    void CheckFirstCell() { FFirstCell = true; }
    void EndLine();

private:
    void writeRecords(const std::vector<plat::TColumnEh*>& columns, bool saveAll);

    plat::TDBGridEh* FGrid = nullptr;
    QString FLine;
    QString FText;
    bool FFirstCell = true;
};

// The platform's Unicode text export.
class TDBGridEhExportAsUnicodeText : public TDBGridEhExportAsText {
protected:
    QByteArray Prefix() const override;
    QByteArray Encode(const QString& Text) const override;
};

// The plain text export under the program's name.
class TNDBGridExport : public TDBGridEhExportAsText {};

// The Unicode text export of what the grid shows, with currency and BCD cells readable as numbers.
class TNDBGridExportAsUnicodeText : public TDBGridEhExportAsUnicodeText {
public:
    // Blank stays empty; the program's thousands separators go, then its decimal separator becomes
    // the user's.
    static QString InternalStrPostProcess(const QString& S);

protected:
    void WriteRecord(const std::vector<plat::TColumnEh*>& Columns) override;
};

// The decimal separator of the user's locale (the system's setting, not the program's), and the
// source tests put in its place (an empty one restores the system's).
QChar UserDecimalSeparator();
using TDecimalSeparatorSource = std::function<QChar()>;
TDecimalSeparatorSource SetUserDecimalSeparatorSource(TDecimalSeparatorSource Source);

} // namespace nux

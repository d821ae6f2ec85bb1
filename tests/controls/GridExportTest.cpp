// The grid's plain and Unicode text exports: the file framing, the rewriting of currency cells
// and the failures of writing.
#include "GridFixture.h"

#include "controls/GridExport.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

using namespace nux;
using namespace nux::test;

namespace {

// Replaces the source of the user's decimal separator while the object lives.
// SetUserDecimalSeparatorSource hands back the source it replaces, which is kept here and put back
// by the destructor, so nested or consecutive tests do not see each other's separator.
class TScopedUserDecimal {
public:
    explicit TScopedUserDecimal(QChar separator)
        : FPrevious(SetUserDecimalSeparatorSource([separator] { return separator; })) {}
    ~TScopedUserDecimal() { SetUserDecimalSeparatorSource(FPrevious); }

private:
    TDecimalSeparatorSource FPrevious;
};

// The program formats numbers the Russian way while the user's separator is a point. The two
// differ on purpose: a currency cell that was rewritten can be told from one that was copied as
// shown.
class GridExportTest : public TGridTest {
protected:
    GridExportTest() : russian(plat::TFormatSettings::Russian()), userDecimal(QLatin1Char('.')) {}

    // Leaves a grid of four captioned columns, up to two rows and one footer row. The rows go into
    // the store before show() opens the dataset over it.
    void fillBudget(bool withRows = true) {
        store.Open();
        if (withRows) {
            // Raw currency counts ten-thousandths, so 12345000 is 1234.50 and is shown with a
            // thousands separator and a decimal comma.
            store.AddRow(
                TNRow({1, QStringLiteral("Бюджет"), plat::Currency::FromRaw(12345000), qint64(1234)}));
            // The empty name and the blank sum check that such cells still give their tab, with
            // nothing between the tabs.
            store.AddRow(TNRow({2, QString(), TNRowItem(), qint64(2)}));
        }
        show();
        grid.Columns().SetDefaultState(false);
        const char* captions[] = {"Код", "Наименование", "Сумма", "Кол-во"};
        for (int i = 0; i < 4; ++i)
            grid.Column(i)->Title().Caption = QString::fromUtf8(captions[i]);
        // The cast is to a reference, so a field that is not numeric throws and fails the test
        // instead of giving a null pointer.
        for (const char* name : {"SUMMA", "CNT"})
            dynamic_cast<plat::TNumericField&>(*ds.FieldByName(name))
                .SetDisplayFormat(name == QLatin1String("SUMMA") ? "#,##0.00" : "#,##0");
        // Only NAME has a footer text; the other three footer cells export as empty ones.
        grid.SetFooterRowCount(1);
        grid.ColumnByName("NAME")->Footer().ValueType = plat::fvtStaticText;
        grid.ColumnByName("NAME")->Footer().Value = QStringLiteral("Итого:");
    }
    QByteArray exported(TDBGridEhExportAsText& exporter, bool saveAll = true) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        exporter.ExportToStream(grid, buffer, saveAll);
        return buffer.data();
    }

    plat::TScopedFormatSettings russian;
    TScopedUserDecimal userDecimal;
};

TEST_F(GridExportTest, PlainTextIsTheShownTextsInTheAnsiCodePage) {
    fillBudget();
    TNDBGridExport exporter;
    // The literals are split after \xA0 because a hex escape takes in every hex digit that
    // follows, and the digits 234 would become part of it. In this format the sum keeps its
    // separators just as the grid shows them.
    const QByteArray golden(
        "\xCA\xEE\xE4\t\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5\t\xD1\xF3\xEC\xEC\xE0\t"
        "\xCA\xEE\xEB-\xE2\xEE\r\n"
        "1\t\xC1\xFE\xE4\xE6\xE5\xF2\t1\xA0"
        "234,50\t1\xA0"
        "234\r\n"
        "2\t\t\t2\r\n"
        "\t\xC8\xF2\xEE\xE3\xEE:\t\t\r\n");
    EXPECT_EQ(exported(exporter), golden);
}

TEST_F(GridExportTest, UnicodeTextHasItsMarkAndCurrencyCellsReadableAsNumbers) {
    fillBudget();
    TNDBGridExportAsUnicodeText exporter;
    const QByteArray bytes = exported(exporter);
    // The mark is checked as raw bytes and cut off, so the decoder receives the text alone.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    const QString text = utf16(bytes.mid(2));
    EXPECT_FALSE(utf16.hasError());
    EXPECT_EQ(text, QStringLiteral("Код\tНаименование\tСумма\tКол-во\r\n"
                                   "1\tБюджет\t1234.50\t1\u00A0234\r\n"
                                   "2\t\t\t2\r\n"
                                   "\tИтого:\t\t\r\n"))
        << "the integer column keeps its separator; the blank sum stays empty";
}

// The second row is selected and the cursor then goes back to the first. With saveAll false the
// caption line is still written, followed by row 2 only, and the cursor must be on row 1
// afterwards.
TEST_F(GridExportTest, OnlyTheSelectedRowsAndOnlyVisibleColumnsWhenAsked) {
    fillBudget();
    grid.ColumnByName("CNT")->SetVisible(false);
    grid.SetFooterRowCount(0);
    ds.Last();
    grid.GetSelection().SetCurrentRowSelected(true);
    ds.First();
    TNDBGridExportAsUnicodeText exporter;
    EXPECT_EQ(exporter.ExportToText(grid, false), QStringLiteral("Код\tНаименование\tСумма\r\n2\t\t\r\n"));
    EXPECT_EQ(currentId(), 1) << "the cursor stays";
}

// The footer row set by fillBudget is switched off, which leaves the caption line as the whole
// output.
TEST_F(GridExportTest, AnEmptyDataSetExportsNoCellTexts) {
    fillBudget(false);
    grid.SetFooterRowCount(0);
    TNDBGridExportAsUnicodeText exporter;
    EXPECT_EQ(exporter.ExportToText(grid, true), QStringLiteral("Код\tНаименование\tСумма\tКол-во\r\n"));
}

struct PostProcessCase {
    // Becomes the suffix of the test's name, so it must be unique and made of characters that
    // GoogleTest accepts there.
    const char* name;
    QChar programDecimal;
    QChar programThousands;
    QChar user;
    const char* input;
    const char* expected;
};

class PostProcessCases : public testing::TestWithParam<PostProcessCase> {};

// Both scoped objects must be alive during the call, because the static function gets only the
// text and takes the separators from the global settings. For "1,234.50" with a user comma, the
// thousands comma goes and the point becomes a comma, giving "1234,50"; in the opposite order the
// new comma would be lost too.
TEST_P(PostProcessCases, RewritesTheSeparators) {
    const PostProcessCase& c = GetParam();
    plat::TFormatSettings settings = plat::TFormatSettings::Invariant();
    settings.DecimalSeparator = c.programDecimal;
    settings.ThousandSeparator = c.programThousands;
    plat::TScopedFormatSettings scoped(settings);
    TScopedUserDecimal user(c.user);
    EXPECT_EQ(TNDBGridExportAsUnicodeText::InternalStrPostProcess(QString::fromUtf8(c.input)),
              QString::fromUtf8(c.expected));
}

// A text of spaces alone becomes empty, yet " 12,5 " keeps its outer spaces. SameDecimal shows
// that the thousands separator goes even when the decimal one needs no change.
INSTANTIATE_TEST_SUITE_P(
    Table, PostProcessCases,
    testing::Values(PostProcessCase{"PointToComma", '.', ',', ',', "1,234.50", "1234,50"},
                    PostProcessCase{"SpaceThousands", '.', ' ', ',', "1 234.50", "1234,50"},
                    PostProcessCase{"CommaToPoint", ',', u'\u00A0', '.', "1\u00A0234,50", "1234.50"},
                    PostProcessCase{"SameDecimal", ',', u'\u00A0', ',', "1\u00A0234,50", "1234,50"},
                    PostProcessCase{"NoDecimal", ',', u'\u00A0', '.', "1\u00A0234", "1234"},
                    PostProcessCase{"Blank", ',', u'\u00A0', '.', "   ", ""},
                    PostProcessCase{"Empty", ',', u'\u00A0', '.', "", ""},
                    PostProcessCase{"NotTrimmed", ',', u'\u00A0', '.', " 12,5 ", " 12.5 "}),
    [](const testing::TestParamInfo<PostProcessCase>& info) { return info.param.name; });

TEST_F(GridExportTest, AFileIsReplacedWholeOrNotWrittenAtAll) {
    fillBudget();
    QTemporaryDir folder;
    const QString path = folder.filePath("список.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is longer than the export, so a file overwritten in place without being
        // cut would still end in x characters.
        old.write(QByteArray(10000, 'x'));
    }
    TNDBGridExport exporter;
    exporter.ExportToFile(grid, path, true);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), exported(exporter));

    const QString blocked = folder.filePath("список.txt/вложенный.txt"); // its folder is a file
    try {
        exporter.ExportToFile(grid, blocked, true);
        // Reached only when the export into the impossible path raised nothing.
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_TRUE(plat::ExceptionMessage(e).contains(blocked)) << plat::ExceptionMessage(e).toStdString();
    }
    EXPECT_FALSE(QFile::exists(blocked));
    // The listing covers the whole folder, so a temporary file left by either export would show up
    // here as a second name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"список.txt"}))
        << "no partial file left";
}

TEST_F(GridExportTest, TheClipboardGetsTheText) {
    fillBudget();
    TNDBGridExportAsUnicodeText exporter;
    exporter.ExportToClipboard(grid, true);
    EXPECT_EQ(QApplication::clipboard()->text(), exporter.ExportToText(grid, true));
}

} // namespace

// Renders the data grid over the loopback application server double to PNG files, so that a
// person can look at it: grid_gallery [output folder], "gallery" by default. The rows come from
// a provider of the double through a real session, in packets; the pictures show the title
// bar with numbered sort markers, the indicator with row check boxes, selected rows and the
// footers with the server's totals and, in bold, those of the selection.

#include "Snapshot.h"

#include "controls/NDBGrid.h"
#include "data/NDataStore.h"
#include "data/NDataStoreFetcher.h"
#include "server/NServerMain.h"

#include "doubles/ServerDouble.h"
#include "platform/Application.h"
#include "platform/FormatSettings.h"
#include "platform/IniFiles.h"

#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

using namespace nux;

namespace {

const char* const payers[] = {"ООО \"Северный ветер\"",
                              "МБОУ СОШ № 14",
                              "ГБУЗ \"Городская поликлиника № 3\"",
                              "ИП Смирнова Е. А.",
                              "АО \"Водоканал\"",
                              "Администрация Октябрьского района",
                              "МКУ \"Центр бухгалтерского учёта\"",
                              "ООО \"Стройресурс\""};
const char* const purposes[] = {"Оплата по договору",  "Возврат субсидии",   "Заработная плата",
                                "Коммунальные услуги", "Налог на имущество", "Аванс по контракту"};

test::ProviderTable payments(int rows) {
    test::ProviderTable table;
    table.Fields = {{"ID", dtLong},          {"DOC_NUM", dtString, 10}, {"DOC_DATE", dtDateTime},
                    {"PAYER", dtString, 60}, {"KBK", dtString, 20},     {"PURPOSE", dtString, 60},
                    {"SUMMA", dtCurrency}};
    table.HeaderFields = {{"SUM_SUMMA", dtCurrency}, {"RECORD_COUNT", dtLong}};
    qint64 total = 0;
    for (int i = 1; i <= rows; ++i) {
        const qint64 kopecks = (i * 7919 % 9000 + 100) * 1000 + (i * 37 % 100);
        total += kopecks;
        table.Rows.push_back(
            {{QString::number(i), QString::number(1000 + i * 3),
              QStringLiteral("2024-%1-%2")
                  .arg(1 + i % 3, 2, 10, QLatin1Char('0'))
                  .arg(1 + i % 28, 2, 10, QLatin1Char('0')),
              QString::fromUtf8(payers[i % 8]),
              QStringLiteral("0%1 0702 %2 244").arg(7 + i % 3).arg(1000000 + i * 17),
              QString::fromUtf8(purposes[i % 6]),
              QStringLiteral("%1,%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'))},
             1});
    }
    table.Header = {
        {"SUM_SUMMA", QStringLiteral("%1,%2").arg(total / 100).arg(total % 100, 2, 10, QLatin1Char('0'))},
        {"RECORD_COUNT", QString::number(rows)}};
    return table;
}

bool save(QWidget& widget, const QString& folder, const QString& name) {
    nux::tools::SettleEvents();
    return nux::tools::SavePicture(widget.grab(), QDir(folder).filePath(name + QStringLiteral(".png")));
}

void clickTitle(TNDBGrid& grid, const QString& fieldName, Qt::KeyboardModifiers modifiers) {
    QHeaderView* header = grid.horizontalHeader();
    const int section = grid.SectionOfColumn(grid.ColumnByName(fieldName));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
}

void addColumn(TNDBGrid& grid, const char* field, const char* caption, int width) {
    plat::TColumnEh* column = grid.Columns().Add();
    column->SetFieldName(QString::fromLatin1(field));
    column->Title().Caption = QString::fromUtf8(caption);
    column->SetWidth(width);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::TApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(folder);
    // Russian number and date forms, as the system's users have them.
    plat::SetFormatSettings(plat::TFormatSettings::Russian());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    test::AppServerDouble server;
    server.AddUser(QStringLiteral("ivanov"), QStringLiteral("Пароль1"));
    server.SetProvider(QStringLiteral("PAYMENTS"), payments(120));
    plat::TMemIniFile ini{QString()};
    ini.WriteString("SERVER", "ServerMode", "HTTP");
    ini.WriteString("HTTP", "HttpLib", "INDY");
    ini.WriteString("HTTP", "URL", server.Url());
    NServer.Init(&ini);
    NServer.Open("ivanov", QStringLiteral("Пароль1"), 7, plat::EncodeDate(2024, 3, 1));

    int failures = 0;
    {
        TNDataStore store;
        store.SetName(QStringLiteral("Payments"));
        store.Fields().AddField("ID", dtLong);
        store.Fields().AddField("DOC_NUM", dtString, 10);
        store.Fields().AddField("DOC_DATE", dtDateTime);
        store.Fields().AddField("PAYER", dtString, 60);
        store.Fields().AddField("KBK", dtString, 20);
        store.Fields().AddField("PURPOSE", dtString, 60);
        store.Fields().AddField("SUMMA", dtCurrency);
        store.Header().AddHeadValue("SUM_SUMMA", dtCurrency);
        store.Header().AddHeadValue("RECORD_COUNT", dtLong);
        store.SetProviderName(QStringLiteral("PAYMENTS"));
        // What loading the module does for every store: packets come through NServer.
        store.SetFetcher(std::make_shared<TNServerDataStoreFetcher>());
        store.SetPacketSize(50);
        store.SetIndexFields(QStringLiteral("ID"));
        TNDataSet dataSet;
        dataSet.SetDataStore(&store);
        dataSet.SetIndexFields(QStringLiteral("ID"));
        plat::TDataSource source;
        source.SetDataSet(&dataSet);

        TNDBGrid grid;
        grid.SetName(QStringLiteral("PaymentsGrid"));
        grid.setWindowTitle(QStringLiteral("Платёжные поручения"));
        addColumn(grid, "DOC_NUM", "№ док.", 64);
        addColumn(grid, "DOC_DATE", "Дата", 82);
        addColumn(grid, "PAYER", "Плательщик", 230);
        addColumn(grid, "KBK", "КБК", 150);
        addColumn(grid, "PURPOSE", "Назначение платежа", 160);
        addColumn(grid, "SUMMA", "Сумма, руб.", 110);
        grid.ColumnByName("SUMMA")->Footer().ValueType = plat::fvtSum;
        grid.ColumnByName("PAYER")->Footer().ValueType = plat::fvtCount;
        grid.ColumnByName("PAYER")->Footer().Value = QStringLiteral("Документов: ");
        grid.ColumnByName("DOC_NUM")->Footer().ValueType = plat::fvtStaticText;
        grid.ColumnByName("DOC_NUM")->Footer().Value = QStringLiteral("Итого");
        grid.SetFooterRowCount(1);
        grid.SetAlternateSelection(true);
        grid.Loaded();
        grid.SetDataSource(&source);
        dataSet.Open();
        dataSet.FieldByName("DOC_DATE")->SetAlignment(plat::taCenter);
        grid.resize(840, 430);
        grid.show();
        grid.setFocus();

        // The server's totals for every row, of which the client holds the first packet.
        failures += !save(grid, folder, QStringLiteral("grid_server_totals"));

        // Sorted by payer, then by amount descending; three rows selected.
        clickTitle(grid, QStringLiteral("PAYER"), Qt::NoModifier);
        clickTitle(grid, QStringLiteral("SUMMA"), Qt::ControlModifier);
        clickTitle(grid, QStringLiteral("SUMMA"), Qt::ControlModifier);
        QTest::keyClick(&grid, Qt::Key_Down);
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(&grid, Qt::Key_Insert);
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, Qt::Key_Insert);
        QTest::keyClick(&grid, Qt::Key_Right);
        QTest::keyClick(&grid, Qt::Key_Right);
        failures += !save(grid, folder, QStringLiteral("grid_sorted_selection"));

        // The plain indicator with the current row's arrow, and an in-place search under way.
        grid.SetAlternateSelection(false);
        grid.UnselectAll();
        grid.SetSelectedIndex(grid.ColumnByName(QStringLiteral("PAYER"))->Index());
        QTest::keyClick(&grid, Qt::Key_I, Qt::ControlModifier);
        for (const QChar typed : QStringLiteral("ООО \"Стр")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
            QApplication::sendEvent(&grid, &press);
        }
        failures += !save(grid, folder, QStringLiteral("grid_incremental_search"));

        // A narrower window scrolled to the right: the footers keep to their columns.
        QTest::keyClick(&grid, Qt::Key_Escape);
        grid.resize(560, 300);
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        failures += !save(grid, folder, QStringLiteral("grid_scrolled"));

        // The number and the date frozen: they stay at the left while the rest is scrolled.
        grid.SetFrozenCols(2);
        failures += !save(grid, folder, QStringLiteral("grid_frozen"));
        grid.SetDataSource(nullptr);
        dataSet.Close();
        store.Close();
    }
    NServer.Done();
    return failures == 0 ? 0 : 1;
}

// nuxhost: a small host program over the shared library, the way a client host uses it.
//
//   nuxhost                          starts the loopback application server double on a free
//                                    port, writes a client settings file for it into a
//                                    temporary folder and shows the rows of its provider
//   nuxhost --settings FILE          talks to the application server that FILE names
//   nuxhost --provider NAME          shows another provider ("ACCOUNTS" by default)
//   nuxhost --screenshot FILE.png    renders the window offscreen, writes it and exits
//
// It logs in as "nobody", opens a data store on the provider and shows its rows in the library's
// grid, and shows server errors in the library's error dialog.

#include "data/NDataSet.h"
#include "data/NDataStore.h"
#include "controls/NDBGrid.h"
#include "dialogs/uDialogs.h"
#include "doubles/ServerDouble.h"
#include "server/NServerMain.h"

#include "core/NSettings.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/IniFiles.h"

#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace nux;

namespace {

const QString DefaultProvider = QStringLiteral("ACCOUNTS");
constexpr int DemoRows = 25000;
constexpr int PacketRows = 200;

// The double's provider: accounts with their balances, and the totals a server sends beside the
// rows.
test::ProviderTable DemoAccounts() {
    static const char* const kinds[] = {"Расчёты с поставщиками", "Расчёты с подотчётными лицами",
                                        "Субсидии на выполнение задания", "Заработная плата",
                                        "Коммунальные услуги", "Приобретение основных средств"};
    test::ProviderTable table;
    table.Fields = {{"ID", dtLong},
                    {"ACCOUNT", dtString, 20},
                    {"NAME", dtString, 60},
                    {"OPENED", dtDateTime},
                    {"DEBIT", dtCurrency},
                    {"CREDIT", dtCurrency}};
    table.HeaderFields = {{"SUM_DEBIT", dtCurrency}, {"SUM_CREDIT", dtCurrency}, {"RECORD_COUNT", dtLong}};
    qint64 debitTotal = 0;
    qint64 creditTotal = 0;
    for (int i = 1; i <= DemoRows; ++i) {
        const qint64 debit = (i * 7919LL) % 1000000 * 100 + (i % 100);
        const qint64 credit = (i * 104729LL) % 800000 * 100 + (i * 37 % 100);
        debitTotal += debit;
        creditTotal += credit;
        const QString account = QStringLiteral("40102810%1").arg(i, 12, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("%1 № %2").arg(QString::fromUtf8(kinds[i % 6])).arg(i);
        const QString opened = QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        table.Rows.push_back({{QString::number(i), account, name, opened,
                               QStringLiteral("%1,%2").arg(debit / 100).arg(debit % 100, 2, 10, QLatin1Char('0')),
                               QStringLiteral("%1,%2").arg(credit / 100).arg(credit % 100, 2, 10, QLatin1Char('0'))},
                              1});
    }
    const auto money = [](qint64 cents) {
        return QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    table.Header = {{"SUM_DEBIT", money(debitTotal)},
                    {"SUM_CREDIT", money(creditTotal)},
                    {"RECORD_COUNT", QString::number(DemoRows)}};
    return table;
}

// The double, and the client settings file that points at it.
struct TLocalServer {
    test::AppServerDouble App;
    QTemporaryDir Folder;
    QString SettingsFile;

    TLocalServer() {
        App.AddUser(QStringLiteral("nobody"), QString());
        App.SetProvider(DefaultProvider, DemoAccounts());
        SettingsFile = Folder.filePath(QStringLiteral("qor2clnt.ini"));
        plat::TMemIniFile ini(SettingsFile);
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QStringLiteral("HTTP"));
        ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("URL"), App.Url());
        ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("HttpLib"), QStringLiteral("INDY"));
        ini.UpdateFile();
    }
};

// Column titles of the double's provider; a real server's fields are titled by their names.
struct TColumnTitle {
    const char* Field;
    const char* Caption;
};
constexpr TColumnTitle DemoTitles[] = {{"ID", "№"},           {"ACCOUNT", "Лицевой счёт"}, {"NAME", "Наименование"},
                                       {"OPENED", "Открыт"}, {"DEBIT", "Дебет"},          {"CREDIT", "Кредит"}};

QString TitleOf(const QString& field) {
    for (const TColumnTitle& title : DemoTitles)
        if (field.compare(QLatin1String(title.Field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(title.Caption);
    return field;
}

// Wide enough for the field's values (and a money column for its total), within reason for long
// texts.
int WidthInDigits(const TNField& field) {
    switch (field.DataType()) {
    case dtString: return qBound(6, field.Length(), 40);
    case dtLong: return 8;
    case dtDateTime: return 11;
    default: return 17;
    }
}

// The provider's rows in the library's grid: packets fetched while scrolling, title clicks
// sorting on the client or by a new fetch, footers with the server's totals while nothing is
// selected and the selection's totals once rows are.
class THostWindow : public QMainWindow {
public:
    explicit THostWindow(const QString& provider) {
        setWindowTitle(QStringLiteral("Nuxlib — %1").arg(provider));
        FStore.SetName(QStringLiteral("ds") + provider);
        FStore.SetProviderName(provider);
        FStore.SetPacketSize(PacketRows);
        // Fields and header values as the server defines them, every one of them shown.
        FStore.FetchMetaData();
        for (int i = 0; i < FStore.Fields().Count(); ++i)
            FStore.Fields()[i]->SetUtilized(true);
        for (int i = 0; i < FStore.Header().Count(); ++i)
            FStore.Header().Items(i)->SetUtilized(true);
        // Packets come in the order of the first field, the row id of the system's providers.
        const QString key = FStore.Fields().Count() > 0 ? FStore.Fields()[0]->Name() : QString();
        FStore.SetIndexFields(key);
        FDataSet.SetDataStore(&FStore);
        FDataSet.SetIndexFields(key);
        FSource.SetDataSet(&FDataSet);

        FGrid = new TNDBGrid(this);
        FGrid->SetName(QStringLiteral("HostGrid"));
        FGrid->SetMainIndex(key);
        AddColumns();
        FGrid->SetFooterRowCount(1);
        FGrid->SetAlternateSelection(true);
        FGrid->Loaded();
        FGrid->SetDataSource(&FSource);
        FDataSet.Open();
        FormatFields();
        setCentralWidget(FGrid);

        FStatus = new QLabel(this);
        statusBar()->addWidget(FStatus);
        FStore.AddEvent([this](TNDataStore&, TEventCode, const TNChangeData&) { ShowCounts(); }, 1);
        ShowCounts();
        resize(1100, 640);
    }
    ~THostWindow() override {
        FGrid->SetDataSource(nullptr);
        FDataSet.Close();
    }

    QString StatusText() const { return FStatus->text(); }

private:
    void AddColumns() {
        const TNFields& fields = FStore.Fields();
        for (int i = 0; i < fields.Count(); ++i) {
            const TNField& field = *fields[i];
            plat::TColumnEh* column = FGrid->Columns().Add();
            column->SetFieldName(field.Name());
            column->Title().Caption = TitleOf(field.Name());
            column->SetWidth(FGrid->fontMetrics().horizontalAdvance(QLatin1Char('0')) * WidthInDigits(field) + 12);
            if (i == 0) {
                column->Footer().ValueType = plat::fvtStaticText;
                column->Footer().Value = QStringLiteral("Итого");
            } else if (field.DataType() == dtCurrency || field.DataType() == dtBCD) {
                column->Footer().ValueType = plat::fvtSum;
            } else if (i == 1) {
                column->Footer().ValueType = plat::fvtCount;
                column->Footer().Value = QStringLiteral("Записей: ");
            }
        }
    }
    // Money with thousands and two decimals, as the system's users read it.
    void FormatFields() {
        for (int i = 0; i < FDataSet.FieldCount(); ++i)
            if (auto* number = dynamic_cast<plat::TNumericField*>(FDataSet.Fields()[i])) {
                TNField* field = nullptr;
                if (FStore.Fields().FieldByName(number->FieldName(), field) &&
                    (field->DataType() == dtCurrency || field->DataType() == dtBCD))
                    number->SetDisplayFormat(QStringLiteral("#,##0.00"));
            }
    }
    // The rows fetched of the server's count.
    void ShowCounts() {
        QString text = QStringLiteral("Строк получено: %1").arg(FStore.FetchedCount());
        if (!FStore.Finished())
            text += QStringLiteral(" из %1").arg(FStore.RecordCount());
        FStatus->setText(text);
    }

    TNDataStore FStore;
    TNDataSet FDataSet;
    plat::TDataSource FSource;
    TNDBGrid* FGrid = nullptr;
    QLabel* FStatus = nullptr;
};

bool WriteScreenshot(THostWindow& window, const QString& fileName) {
    window.show();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    if (!window.grab().save(fileName)) {
        std::fprintf(stderr, "nuxhost: cannot write %s\n", qPrintable(fileName));
        return false;
    }
    std::printf("%s\n%s\n", qPrintable(fileName), qPrintable(window.StatusText()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A screenshot needs no display: render offscreen unless a platform was asked for.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--screenshot") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");

    plat::TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuxhost"));
    plat::SetApplicationTitle(QStringLiteral("Nuxlib"));
    // A server error while the window is up (a packet fetched on scrolling, a sort by the server)
    // reaches the application's handler: it is shown in the error dialog with its details.
    plat::SetOnException([](const std::exception& e) { ErrorDtl(&e); });

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A host program over the Nuxlib library."));
    options.addHelpOption();
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("The client settings file of a real application server."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption provider(QStringLiteral("provider"), QStringLiteral("The provider whose rows are shown."),
                                      QStringLiteral("NAME"), DefaultProvider);
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the window to a PNG file and exit."),
                                        QStringLiteral("FILE.png"));
    options.addOptions({settings, provider, screenshot});
    options.process(app);

    std::unique_ptr<TLocalServer> local;
    if (options.isSet(settings)) {
        IniFileName = options.value(settings);
    } else {
        // The double writes amounts as the Russian clients it stands in for read them.
        plat::SetFormatSettings(plat::TFormatSettings::Russian());
        local = std::make_unique<TLocalServer>();
        IniFileName = local->SettingsFile;
    }

    std::unique_ptr<THostWindow> window;
    try {
        NServer.OpenNoBody();
        window = std::make_unique<THostWindow>(options.value(provider));
    } catch (const std::exception& e) {
        // No window to come back to: the error dialog says why, then the program ends.
        if (!options.isSet(screenshot))
            ErrorDtl(&e);
        std::fprintf(stderr, "nuxhost: %s\n", e.what());
        return 1;
    }

    int code = 0;
    if (options.isSet(screenshot)) {
        code = WriteScreenshot(*window, options.value(screenshot)) ? 0 : 1;
    } else {
        window->show();
        code = app.exec();
    }
    window.reset();
    try {
        NServer.Close(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nuxhost: %s\n", e.what());
    }
    return code;
}

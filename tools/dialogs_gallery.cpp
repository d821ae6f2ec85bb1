// Renders every dialog of the module to PNG files, one file a window and state, so that a
// person can look at them: dialogs_gallery [output folder], "gallery" by default. Runs
// offscreen unless another platform is asked for.

#include "Snapshot.h"

#include "dialogs/Msg_Dlg.h"
#include "dialogs/NErrorDlg_Form.h"
#include "dialogs/Status_Helper.h"
#include "dialogs/kprogress.h"
#include "dialogs/uDialogs.DtlDlgForm.h"
#include "dialogs/uGaugeFormProgress.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QString outputFolder;
int written = 0;

using nux::tools::SettleEvents;

void save(QWidget* window, const QString& name) {
    window->show();
    SettleEvents();
    if (nux::tools::SavePicture(window->grab(), QDir(outputFolder).filePath(name + QStringLiteral(".png"))))
        ++written;
    window->hide();
    SettleEvents();
}

void messageBoxes() {
    const struct {
        const char* name;
        const char* text;
        unsigned flags;
    } boxes[] = {
        {"messagebox_info", "Данные сохранены.", 0x42040},
        {"messagebox_yesno", "Удалить выбранные документы (3 шт.)?", 0x42024},
        {"messagebox_abortretryignore", "Файл \"Отчёт.xlsx\" занят другой программой.", 0x42032},
        {"messagebox_fatal",
         "Критическая ошибка:\r\n\r\nНе удалось загрузить модуль.\r\n\r\nДальнейшее продолжение работы "
         "невозможно.\r\nОбратитесь в службу поддержки продукта.",
         0x12010},
    };
    for (const auto& box : boxes) {
        plat::TMessageBoxForm form(QString::fromUtf8(box.text), plat::ApplicationTitle(), box.flags);
        save(&form, QString::fromLatin1(box.name));
    }
}

void detailsDialogs() {
    nux::TDtlDlgForm error;
    error.SetKind(nux::dkError);
    error.SetMessage(QStringLiteral("Не удалось сохранить документ: нарушено ограничение целостности."));
    error.SetDetails(QStringLiteral("ORA-02291: integrity constraint violated - parent key not found\r\n\r\n"
                                    "[CALL STACK] \r\nTNDataStore.ApplyUpdates\r\nTDocForm.Save"));
    save(&error, QStringLiteral("details_error_brief"));
    nux::DlgState = nux::dsDetail;
    error.SetState(nux::dsDetail);
    save(&error, QStringLiteral("details_error_detailed"));
    nux::DlgState = nux::dsBrief;

    nux::TDtlDlgForm retry;
    retry.SetKind(nux::dkAbortRetryIgnore);
    retry.SetMessage(QStringLiteral("Файл обмена занят. Повторить попытку?"));
    save(&retry, QStringLiteral("details_abortretryignore"));
}

void messageDialogs() {
    const struct {
        const char* name;
        plat::TMsgDlgType type;
        const char* msg;
        const char* info;
        plat::TMsgDlgButtons buttons;
    } dialogs[] = {
        {"msgdlg_confirmation",
         plat::mtConfirmation,
         "Сохранить изменения в документе?",
         "",
         {plat::mbYes, plat::mbNo, plat::mbCancel}},
        {"msgdlg_information", plat::mtInformation, "Готово", "", {plat::mbOK}},
        {"msgdlg_warning_all",
         plat::mtWarning,
         "Обнаружены документы с совпадающими номерами. Продолжить проведение?",
         "",
         {plat::mbYes, plat::mbNo, plat::mbAll, plat::mbNoToAll, plat::mbYesToAll}},
        {"msgdlg_error",
         plat::mtError,
         "Документ не может быть проведён: период закрыт",
         "Период 01.01.2024 - 31.01.2024 закрыт пользователем Иванов И. И.",
         {}},
    };
    for (const auto& d : dialogs) {
        nux::TMsgDlg dialog;
        dialog.Setup(d.type, QString::fromUtf8(d.msg), QString::fromUtf8(d.info), d.buttons);
        save(&dialog, QString::fromLatin1(d.name));
        if (d.type == plat::mtError) {
            dialog.show();
            SettleEvents();
            dialog.actShowInfo->trigger();
            save(&dialog, QString::fromLatin1(d.name) + QStringLiteral("_info"));
        }
    }
    nux::TMsgDlg longText;
    longText.Setup(
        plat::mtWarning,
        QStringLiteral("Документ невозможно провести, так как период закрыт для изменений. ").repeated(30),
        QString(), {plat::mbOK});
    save(&longText, QStringLiteral("msgdlg_long"));
}

void inputQuery() {
    QTimer::singleShot(0, [] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        if (auto* edit = window->findChild<QLineEdit*>())
            edit->setText(QStringLiteral("Иванов"));
        SettleEvents();
        const QString path = QDir(outputFolder).filePath(QStringLiteral("input_query.png"));
        if (window->grab().save(path)) {
            ++written;
            std::printf("%s\n", qPrintable(path));
        }
        window->close();
    });
    QString value;
    plat::InputQuery(plat::ApplicationTitle(), QStringLiteral("Введите фамилию:"), value);
}

void errorDialogs() {
    const QString list = QStringLiteral(
        "<ERROR code=\"17\"><MESSAGE><![CDATA[Проведение документа невозможно]]></MESSAGE>"
        "<ERROR-LIST>"
        "<ITEM flags=\"0\"><MESSAGE><![CDATA[Счёт 40702810000000000001 закрыт.]]></MESSAGE></ITEM>"
        "<ITEM flags=\"1\"><MESSAGE><![CDATA[Сумма платежа превышает лимит бюджетных обязательств по КБК "
        "000 0104 0000000000 244 на 12 500,00 руб.]]></MESSAGE></ITEM>"
        "<ITEM flags=\"1\"><MESSAGE><![CDATA[Дата документа позже даты исполнения.]]></MESSAGE></ITEM>"
        "</ERROR-LIST></ERROR>");
    nux::TNErrorDlg ignorable;
    ignorable.Init(list, QStringLiteral("Проведение документа невозможно"),
                   QStringLiteral("Лимит: 100 000,00 руб.\r\nИспользовано: 112 500,00 руб."), true, true);
    save(&ignorable, QStringLiteral("errordlg_ignorable"));
    ignorable.show();
    SettleEvents();
    ignorable.btnDetails->click();
    save(&ignorable, QStringLiteral("errordlg_ignorable_details"));

    nux::TNErrorDlg plain;
    plain.Init(QString(), QStringLiteral("Нет соединения с сервером приложений."), QString(), false, false);
    save(&plain, QStringLiteral("errordlg_plain"));
}

void statusWindows() {
    nux::TStatusFormAdapter both(nux::StatusFormCancelButton | nux::StatusFormBackgroundButton);
    both.SetInfo(
        QStringLiteral("Формирование отчёта \"Исполнение бюджета по расходам\" за январь 2024 года"));
    both.SetMax(200);
    both.SetPosition(80);
    save(both.Form(), QStringLiteral("status_progress"));

    nux::TStatusFormAdapter cancelOnly(nux::StatusFormCancelButton);
    cancelOnly.SetInfo(QStringLiteral("Ожидание ответа сервера приложений"));
    cancelOnly.SetProgressMode(false);
    save(cancelOnly.Form(), QStringLiteral("status_marquee"));
}

void progressWindows() {
    nux::TKnownProgress known(QStringLiteral("Получение данных с сервера приложений"), 0, 1200);
    known.SetPosition(450);
    known.SetAction(QStringLiteral("Загрузка записей"));
    save(&known, QStringLiteral("knownprogress"));
    known.SetTerminated(true);
    save(&known, QStringLiteral("knownprogress_terminated"));

    nux::TGaugeFormProgress gauge;
    gauge.SetStatus(QStringLiteral("Обработано документов: 100 из 200"));
    gauge.BeginProgress(0, 200, 0);
    gauge.StepProgress(100);
    save(gauge.Form(), QStringLiteral("gauge_progress"));
    gauge.EndProgress();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::TApplication app(argc, argv);
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);
    plat::SetApplicationTitle(QStringLiteral("Бюджет"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    messageBoxes();
    inputQuery();
    detailsDialogs();
    messageDialogs();
    errorDialogs();
    statusWindows();
    progressWindows();
    std::printf("%d pictures\n", written);
    return written > 0 ? 0 : 1;
}

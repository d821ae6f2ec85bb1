// Renders every dialog of the module to PNG files, one file a window and state, so that a
// person can look at them: dialogs_gallery [output folder], "gallery" by default. Runs
// offscreen unless another platform is asked for.

#include "dialogs/Msg_Dlg.h"
#include "dialogs/uDialogs.DtlDlgForm.h"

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

void settle() {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

void save(QWidget* window, const QString& name) {
    window->show();
    settle();
    const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    if (window->grab().save(path)) {
        ++written;
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    window->hide();
    settle();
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
            settle();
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
        settle();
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
    std::printf("%d pictures\n", written);
    return written > 0 ? 0 : 1;
}

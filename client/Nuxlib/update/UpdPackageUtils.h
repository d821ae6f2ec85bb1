#pragma once

// Update packages are kept and installed by the application server. The client asks about a
// package ("UPDPACKAGE" requests), warns the user, has the server launch the installation and
// then ends itself so that its files can be replaced. The client itself never starts anything
// named in an answer: the archive path the server reports is only shown.

#include <QString>

#include <functional>

namespace nux {

inline constexpr QStringView SUpdateNotTuned =
    u"Подсистема установки обновлений отключена либо не настроена. Проверьте секцию UPDATER файла "
    u"настроек Сервера Приложений.";
inline constexpr QStringView SUpdateStatusNotInitial =
    u"Статус обновления \"%s\" не начальный \"0\". Вы уверены, что хотите исполнить это обновление?";
inline constexpr QStringView SUpdateBuildMismatch =
    u"Исходная версия обновления %s не совпадает версией системы %s. Вы уверены, что хотите исполнить "
    u"это обновление?";
inline constexpr QStringView SResetBuildMismatch =
    u"Исходная версия этого обновления %s не совпадает версией системы %s. Вы уверены, что хотите "
    u"сбросить статус этого обновления?";
inline constexpr QStringView SUpdateNoArchive = u"У этого обновления отсутствует архив.";
inline constexpr QStringView SUpdateArchiveNotFound = u"Файл архива этого обновления \"%s\" не найден.";
inline constexpr QStringView SUpdateUnrecognisedAnswer =
    u"Нераспознанный ответ: %s\r\n\r\nОбратитесь в службу поддержки!";
inline constexpr QStringView SUpdateStopSystem =
    u"Сейчас Система будет остановлена для обновления. Все несохранённые изменения, сделанные "
    u"пользователями, будут утеряны. Все незакрытые пользовательские сессии будут закрыты "
    u"принудительно. Продолжить?";
inline constexpr QStringView SUpdateFound = u"Обнаружено";
inline constexpr QStringView SUpdateInitiated = u"Инициировано";
inline constexpr QStringView SUpdateClosing =
    u" обновление системы с версии %s на версию %s.Сейчас клиент будет закрыт.";
inline constexpr QStringView SOfflineUpdateNoRights =
    u"WARNING: Not enough rights to check for offline updates. Update check skipped.";

// The server's error code for a user without the right to ask about offline updates.
inline constexpr int UpdateNoRightsCode = 21;

// Asks the server for an update waiting to be run at start and runs it without a confirmation.
// A refusal for want of rights (code 21) is only noted in the boot log.
void RunOfflineUpdate();
// Validates the package with the server, confirms with the user, has the server launch it and
// ends the client. AOffline: the call comes from the offline check, which asks nothing before
// the launch.
void RunUpdate(const QString& AId, const QString& AVersion, const QString& AOldBuild,
               const QString& ANewBuild, bool AOffline);
// Validates the package, ignoring its status, and has the server reset its status.
void ResetUpdate(const QString& AId, const QString& AVersion);

// How the client ends after a launched update. The default one waits until the settings and
// the boot log hold everything written so far, then ends the process at once (no forms are
// closed, no more code of the host runs). Tests put a recorder in its place; an empty
// procedure brings the default back. Returns the one replaced.
using TEndClientProc = std::function<void(int ExitCode)>;
TEndClientProc SetEndClientProc(TEndClientProc AProc);

} // namespace nux

/*
 * Drives the update calls against a server double and checks the requests sent, the boxes shown
 * and whether the client was told to end. A test queues server answers with Answer and button
 * presses in Boxes, makes the call, then compares Requests, Boxes->Shown and Ended. LoginCalls
 * marks where the requests of interest begin, and loops move it forward so that each case sees its
 * own. The fixture logs in, then installs its hooks, and puts the previous ones back at the end.
 * The last test checks the installer call without any of this.
 */
#include "update/UpdPackageUtils.h"
#include "update/MSITools.h"

#include "core/NSettings.h"
#include "core/uCommon.h"
#include "server/ServIntf.h"

#include "support/Raised.h"
#include "support/ServerFixture.h"
#include "update/BootLogLines.h"

#include <QFile>
#include <gtest/gtest.h>

#include <deque>
#include <optional>

using namespace nux;
using namespace nux::test;

namespace {

struct TBox {
    QString Text;
    int Flags = 0;
    friend bool operator==(const TBox&, const TBox&) = default;
    // GoogleTest finds PrintTo by its name and argument types, so a failed comparison shows the
    // text and the flags in hex, such as 0x31.
    friend void PrintTo(const TBox& box, std::ostream* os) {
        *os << "{\"" << box.Text.toStdString() << "\", 0x" << std::hex << box.Flags << "}";
    }
};

// Answers message boxes from a list the test gives, and writes every box down.
class TScriptedBoxes : public IMessageBoxPresenter {
public:
    // The box is recorded before an answer is looked up, so an unexpected one appears in Shown
    // too. Answers are used from the front; with none left the test fails, but the caller still
    // gets IDCANCEL and can carry on to its end.
    int MessageBox(const QString& AText, const QString&, int AFlags) override {
        Shown.push_back({AText, AFlags});
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected box: " << AText.toStdString();
            return IDCANCEL;
        }
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<int> Answers;
    std::vector<TBox> Shown;
};

const QString StopSystem =
    "Сейчас Система будет остановлена для обновления. Все несохранённые изменения, сделанные "
    "пользователями, будут утеряны. Все незакрытые пользовательские сессии будут закрыты "
    "принудительно. Продолжить?";
const QString NoRightsLine = "WARNING: Not enough rights to check for offline updates. Update check skipped.";

// The word tells the two ways of launching apart: "Инициировано" for an update the user started,
// "Обнаружено" for one the offline check found. The versions 5.1 and 5.2 are those the tests hand
// over as old and new build.
QString Closing(const QString& word) {
    return word + " обновление системы с версии 5.1 на версию 5.2.Сейчас клиент будет закрыт.";
}

class UpdatePackage : public TServerTest {
protected:
    UpdatePackage() {
        InitServer(NServer);
        Login(NServer);
        // The calls recorded up to here belong to the login and are left out of Requests.
        LoginCalls = int(App.Calls().size());
        FPreviousBoxes = SetMessageBoxPresenter(Boxes);
        // The hook only notes the code, so a launch returns to the test. With no hook it would end
        // the process, which the death test below relies on.
        FPreviousEnd = SetEndClientProc([this](int code) { Ended = code; });
        SetLogPath();
    }
    ~UpdatePackage() override {
        // The end hook holds a pointer to this fixture, so it must be replaced before the fixture
        // is gone.
        SetEndClientProc(FPreviousEnd);
        SetMessageBoxPresenter(FPreviousBoxes);
        NServer.Done();
    }

    // Answers are looked up in the order they were given; a limited one is used up first.
    void Answer(const QString& action, const QString& text, int times = -1) {
        // AddError carries ordinary results as well as errors. The default of -1 sets no limit, so
        // an unlimited answer hides any later one for the same action; tests that need several in
        // turn give the earlier ones a count of 1.
        App.AddError({"UPDPACKAGE", action, text, {}, times});
    }
    void Tuned() { Answer("is_tuned", "<RESULT tuned=\"1\"/>"); }
    // The UPDPACKAGE requests since the login: their attributes without the session's stamps.
    QStringList Requests() const {
        QStringList requests;
        for (const AppCall& call : CallsAfterLogin()) {
            if (call.Element() != "UPDPACKAGE")
                continue;
            QString line;
            // What remains is joined as name=value in the order the attributes have, for example
            // "action=launch_update forced=1 ID=42", so the expected strings fix the order as well
            // as the values.
            for (const auto& [name, value] : call.Task.Attributes)
                if (name != "TRUST_CODE" && name != "zip_result")
                    line += (line.isEmpty() ? "" : " ") + name + "=" + value;
            requests << line;
        }
        return requests;
    }

    std::shared_ptr<TScriptedBoxes> Boxes = std::make_shared<TScriptedBoxes>();
    // Empty until the hook runs, which keeps "not told to end" apart from "ended with code 0".
    std::optional<int> Ended;

private:
    std::shared_ptr<IMessageBoxPresenter> FPreviousBoxes;
    TEndClientProc FPreviousEnd;
};

} // namespace

TEST_P(UpdatePackage, RunUpdateActsOnEachValidKind) {
    const QString validate = "action=is_update_valid ID=42 VERSION=3";
    struct Case {
        QString answer;
        std::deque<int> pressed;
        std::vector<TBox> boxes;
        QString launch; // empty: no launch
    };
    // Kind 0 goes straight to the stop question. Kind 1 first asks about a status other than 0,
    // kind 2 about a source build that differs from the system's, and agreeing to either adds
    // forced=1 to the launch. Kind 3 has no archive to run: its one box names the path if the
    // server gave one, and nothing is launched even though IDOK is pressed.
    const Case cases[] = {
        {"<RESULT valid_kind=\"0\"/>",
         {IDOK, IDOK},
         {{StopSystem, 0x41}, {Closing("Инициировано"), 0x40}},
         "action=launch_update ID=42"},
        {"<RESULT valid_kind=\"0\"/>", {IDCANCEL}, {{StopSystem, 0x41}}, ""},
        {"<RESULT valid_kind=\"1\" DISPSTATUS=\"2\"/>",
         {IDOK, IDOK, IDOK},
         {{"Статус обновления \"2\" не начальный \"0\". Вы уверены, что хотите исполнить это обновление?",
           0x31},
          {StopSystem, 0x41},
          {Closing("Инициировано"), 0x40}},
         "action=launch_update forced=1 ID=42"},
        {"<RESULT valid_kind=\"1\" DISPSTATUS=\"2\"/>",
         {IDCANCEL},
         {{"Статус обновления \"2\" не начальный \"0\". Вы уверены, что хотите исполнить это обновление?",
           0x31}},
         ""},
        {"<RESULT valid_kind=\"2\" SOURCE_BUILD=\"4.9\" max_build=\"5.1\"/>",
         {IDOK, IDOK, IDOK},
         {{"Исходная версия обновления 4.9 не совпадает версией системы 5.1. Вы уверены, что хотите "
           "исполнить "
           "это обновление?",
           0x31},
          {StopSystem, 0x41},
          {Closing("Инициировано"), 0x40}},
         "action=launch_update forced=1 ID=42"},
        {"<RESULT valid_kind=\"2\" SOURCE_BUILD=\"4.9\" max_build=\"5.1\"/>",
         {IDOK, IDCANCEL},
         {{"Исходная версия обновления 4.9 не совпадает версией системы 5.1. Вы уверены, что хотите "
           "исполнить "
           "это обновление?",
           0x31},
          {StopSystem, 0x41}},
         ""},
        {"<RESULT valid_kind=\"3\"/>", {IDOK}, {{"У этого обновления отсутствует архив.", 0x10}}, ""},
        {"<RESULT valid_kind=\"3\" BUNDLE_PATH=\"/srv/upd/42.zip\"/>",
         {IDOK},
         {{"Файл архива этого обновления \"/srv/upd/42.zip\" не найден.", 0x10}},
         ""},
    };
    Tuned();
    for (const Case& c : cases) {
        // The same answer stands in two cases with different presses, so their number is part of
        // the trace: kind 1 with three presses runs through, with one it stops at the first
        // question.
        SCOPED_TRACE(c.answer.toStdString() + " " + std::to_string(c.pressed.size()));
        // Good for one use only; otherwise the first case's answer would serve all the later
        // cases.
        Answer("is_update_valid", c.answer, 1);
        Boxes->Answers = c.pressed;
        Boxes->Shown.clear();
        Ended.reset();
        // Without this the second case would also find the first case's requests in its list.
        LoginCalls = int(App.Calls().size());

        RunUpdate("42", "3", "5.1", "5.2", false);

        EXPECT_EQ(Boxes->Shown, c.boxes);
        // An answer left over means that a box the case counts on never came.
        EXPECT_TRUE(Boxes->Answers.empty());
        // Every run asks is_tuned anew before it validates, also when nothing is launched in the
        // end.
        QStringList expected = {"action=is_tuned", validate};
        if (!c.launch.isEmpty())
            expected << c.launch;
        EXPECT_EQ(Requests(), expected);
        // The client ends, with code 0, exactly in the cases that send a launch.
        EXPECT_EQ(Ended, c.launch.isEmpty() ? std::nullopt : std::optional<int>(0));
    }
}

TEST_P(UpdatePackage, RunUpdateOfflineLaunchesWithoutAskingAndSaysFound) {
    Tuned();
    Answer("is_update_valid", "<RESULT valid_kind=\"0\"/>");
    // One press, where kind 0 took two above. If the stop question came up here it would use this
    // answer, and the closing box would then fail the test as unexpected.
    Boxes->Answers = {IDOK};
    RunUpdate("42", "3", "5.1", "5.2", true);
    EXPECT_EQ(Boxes->Shown, std::vector<TBox>({{Closing("Обнаружено"), 0x40}}));
    EXPECT_EQ(Requests(), QStringList({"action=is_tuned", "action=is_update_valid ID=42 VERSION=3",
                                       "action=launch_update ID=42"}));
    EXPECT_EQ(Ended, 0);
}

TEST_P(UpdatePackage, RunUpdateRefusesAnUntunedServerAndUnknownAnswers) {
    // Each is_tuned answer below serves a single call until Tuned sets the lasting one, so the
    // order of these set-ups matters: off, unreadable, then on.
    Answer("is_tuned", "<RESULT tuned=\"0\"/>", 1);
    EXPECT_EQ(MessageOf([] { RunUpdate("42", "3", "5.1", "5.2", false); }),
              "Подсистема установки обновлений отключена либо не настроена. Проверьте секцию UPDATER файла "
              "настроек Сервера Приложений.");
    // The refusal comes before the validation: no second request went out.
    EXPECT_EQ(Requests(), QStringList({"action=is_tuned"}));

    Answer("is_tuned", "<RESULT tuned=\"выкл\"/>", 1);
    // A word in place of the number is not taken for "off"; the conversion error reaches the
    // caller.
    EXPECT_THROW(RunUpdate("42", "3", "5.1", "5.2", false), plat::EVariantTypeCastError);

    Tuned();
    Answer("is_update_valid", "<RESULT valid_kind=\"4\" note=\"?\"/>", 1);
    // For a kind it does not know, the message quotes the server's answer whole, including the
    // extra note attribute.
    EXPECT_EQ(
        MessageOf([] { RunUpdate("42", "3", "5.1", "5.2", false); }),
        "Нераспознанный ответ: <RESULT valid_kind=\"4\" note=\"?\"/>\r\n\r\nОбратитесь в службу поддержки!");
    // A missing valid_kind fails just like a word does. Reading it as 0 would start the update.
    for (const char* answer : {"<RESULT valid_kind=\"да\"/>", "<RESULT/>"}) {
        Answer("is_update_valid", answer, 1);
        EXPECT_THROW(RunUpdate("42", "3", "5.1", "5.2", false), plat::EVariantTypeCastError) << answer;
    }
    EXPECT_TRUE(Boxes->Shown.empty());
    EXPECT_FALSE(Ended);
}

TEST_P(UpdatePackage, ValuesTravelAsAttributesWhateverTheyHold) {
    Tuned();
    Answer("is_update_valid", "<RESULT valid_kind=\"0\"/>");
    Boxes->Answers = {IDOK, IDOK};
    // Were the request put together as plain text, the quote in this id would close the attribute
    // and add a forced one. The checks below want the id back in one piece and no forced
    // attribute.
    const QString id = "7\" forced=\"1";
    const QString version = "<1&2>";
    RunUpdate(id, version, "5.1", "5.2", false);
    const std::vector<AppCall> launches = App.Tasks("UPDPACKAGE", "launch_update");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].Task.Attr("ID"), id);
    EXPECT_FALSE(launches[0].Task.HasAttr("forced"));
    const std::vector<AppCall> validations = App.Tasks("UPDPACKAGE", "is_update_valid");
    ASSERT_EQ(validations.size(), 1u);
    EXPECT_EQ(validations[0].Task.Attr("VERSION"), version);
    // Index 0 is the is_tuned request, index 1 the validation. Requests joins the values as they
    // are, so the quotes and angle brackets appear unescaped.
    EXPECT_EQ(Requests()[1], "action=is_update_valid ID=" + id + " VERSION=" + version);
}

TEST_P(UpdatePackage, ResetUpdateActsOnEachValidKindOfTheStatusFreeValidation) {
    // With the status ignored the kinds sit one lower than in RunUpdate: a build mismatch is 1
    // here and 2 there, a missing archive 2 here and 3 there.
    const QString validate = "action=is_update_valid ignore_dispstatus=1 ID=42 VERSION=3";
    const QString reset = "action=reset_update_status ID=42 VERSION=3";
    const QString mismatch =
        "Исходная версия этого обновления 4.9 не совпадает версией системы 5.1. Вы уверены, "
        "что хотите сбросить статус этого обновления?";
    struct Case {
        QString answer;
        std::deque<int> pressed;
        std::vector<TBox> boxes;
        bool reset;
    };
    // Kind 0 resets without any box. No case expects an is_tuned request, so this test does not
    // call Tuned.
    const Case cases[] = {
        {"<RESULT valid_kind=\"0\"/>", {}, {}, true},
        {"<RESULT valid_kind=\"1\" SOURCE_BUILD=\"4.9\" max_build=\"5.1\"/>",
         {IDOK},
         {{mismatch, 0x31}},
         true},
        {"<RESULT valid_kind=\"1\" SOURCE_BUILD=\"4.9\" max_build=\"5.1\"/>",
         {IDCANCEL},
         {{mismatch, 0x31}},
         false},
        {"<RESULT valid_kind=\"2\"/>", {IDOK}, {{"У этого обновления отсутствует архив.", 0x10}}, false},
        {"<RESULT valid_kind=\"2\" BUNDLE_PATH=\"a.zip\"/>",
         {IDOK},
         {{"Файл архива этого обновления \"a.zip\" не найден.", 0x10}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString() + " " + std::to_string(c.pressed.size()));
        Answer("is_update_valid", c.answer, 1);
        Boxes->Answers = c.pressed;
        Boxes->Shown.clear();
        LoginCalls = int(App.Calls().size());

        ResetUpdate("42", "3");

        EXPECT_EQ(Boxes->Shown, c.boxes);
        // The reset repeats the ID and VERSION that were validated; a cancelled mismatch or a
        // missing archive ends after the validation.
        EXPECT_EQ(Requests(), c.reset ? QStringList({validate, reset}) : QStringList({validate}));
    }
    LoginCalls = int(App.Calls().size());
    Answer("is_update_valid", "<RESULT valid_kind=\"3\"/>");
    // RunUpdate knows kind 3, but in this numbering it is one past the last known kind and is
    // refused.
    EXPECT_EQ(MessageOf([] { ResetUpdate("42", "3"); }),
              "Нераспознанный ответ: <RESULT valid_kind=\"3\"/>\r\n\r\nОбратитесь в службу поддержки!");
    EXPECT_EQ(Requests(), QStringList({validate}));
    EXPECT_FALSE(Ended);
}

TEST_P(UpdatePackage, OfflineCheckRunsAWaitingUpdateWithItsOwnAttributes) {
    // The blanks around 42 are passed on as they came, which is why the expected validation has
    // two blanks between the id and VERSION.
    Answer("has_update_offline",
           "<RESULT is_offline=\"1\" ID=\" 42 \" VERSION=\"3\" old_build=\"5.1\" new_build=\"5.2\"/>");
    Tuned();
    Answer("is_update_valid", "<RESULT valid_kind=\"0\"/>");
    Boxes->Answers = {IDOK};
    RunOfflineUpdate();
    EXPECT_EQ(Boxes->Shown, std::vector<TBox>({{Closing("Обнаружено"), 0x40}}));
    EXPECT_EQ(Requests(),
              QStringList({"action=has_update_offline", "action=is_tuned",
                           "action=is_update_valid ID= 42  VERSION=3", "action=launch_update ID= 42 "}));
    EXPECT_EQ(Ended, 0);
}

TEST_P(UpdatePackage, OfflineCheckWithoutAWaitingUpdateDoesNothingMore) {
    // An ID of blanks only counts as none, and without an ID even is_offline="1" starts nothing. A
    // word in is_offline is read as "no", unlike one in tuned, which raises a conversion error.
    const char* answers[] = {
        "<RESULT is_offline=\"1\" ID=\"  \" VERSION=\"3\"/>",
        "<RESULT is_offline=\"1\"/>",
        "<RESULT is_offline=\"0\" ID=\"42\"/>",
        "<RESULT is_offline=\"да\" ID=\"42\"/>",
        "<RESULT ID=\"42\"/>",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        Answer("has_update_offline", answer, 1);
        LoginCalls = int(App.Calls().size());
        RunOfflineUpdate();
        EXPECT_EQ(Requests(), QStringList({"action=has_update_offline"}));
    }
    EXPECT_TRUE(Boxes->Shown.empty());
    EXPECT_FALSE(Ended);
}

TEST_P(UpdatePackage, OfflineCheckWithoutRightsOnlyWritesTheBootLog) {
    // The log may already hold lines, so only those added after this count are looked at.
    const qsizetype before = BootLogLines().size();
    // Code 21 is the refusal that RunOfflineUpdate keeps to itself; code 12 further down is passed
    // on.
    Answer("has_update_offline", ServerErrorText(21, "Недостаточно прав"), 1);
    EXPECT_NO_THROW(RunOfflineUpdate());
    // Also when the refusal comes from within the update it found.
    Answer("has_update_offline", "<RESULT is_offline=\"1\" ID=\"42\" VERSION=\"3\"/>");
    // This time the check itself succeeds and finds update 42, and the refusal comes one step
    // later, from RunUpdate's first request.
    Answer("is_tuned", ServerErrorText(21, "Недостаточно прав"), 1);
    EXPECT_NO_THROW(RunOfflineUpdate());

    const QStringList added = BootLogLines().mid(before);
    // One line for each of the two refused runs.
    ASSERT_EQ(added.size(), 2);
    for (const QString& line : added)
        EXPECT_TRUE(line.endsWith(" " + NoRightsLine)) << line.toStdString();
    EXPECT_TRUE(Boxes->Shown.empty());

    // Other refusals reach the caller.
    Answer("is_tuned", ServerErrorText(12, "Сломано"), 1);
    // The unlimited has_update_offline answer from above still applies, so this run finds the
    // update again and fails at is_tuned, now with code 12.
    try {
        RunOfflineUpdate();
        ADD_FAILURE() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 12);
    }
    // The error that was passed on added no line to the log.
    EXPECT_EQ(BootLogLines().size(), before + 2);
    EXPECT_FALSE(Ended);
}

TEST_P(UpdatePackage, WithoutAHookTheLaunchEndsTheProcess) {
    // In this style the child starts the test program afresh instead of going on in a forked copy,
    // where other threads of the parent would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Tuned();
    Answer("is_update_valid", "<RESULT valid_kind=\"0\"/>");
    // A RunUpdate that returned would be a death test that failed to die.
    EXPECT_EXIT(
        {
            SetEndClientProc(nullptr);
            Boxes->Answers = {IDOK};
            RunUpdate("42", "3", "5.1", "5.2", true);
        },
        testing::ExitedWithCode(0), "");
    // The block ran in the child process, so the hook and Ended of this one were not touched.
    EXPECT_FALSE(Ended);
}

// TEST_P bodies run only through an instantiation; with one value each of them runs once.
INSTANTIATE_TEST_SUITE_P(Http, UpdatePackage, testing::Values("INDY"));

TEST(ReInstallProduct, WithoutAnInstallerAnswers1600) {
    EXPECT_EQ(ReInstallProduct("{8E3A9C2B-0000-4000-8000-000000000001}", 0x80), 1600u);
    // Fixes the constant to the number the call returned above, so that code comparing against the
    // name keeps matching.
    EXPECT_EQ(ReInstallNoInstaller, 1600u);
}

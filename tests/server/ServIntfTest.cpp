#include "server/ServIntf.h"

#include "support/FakeServerDialogs.h"
#include "support/ServerFixture.h"

#include "qo_lib_rt/Xmlutils.h"

using namespace nux;
using namespace nux::test;

TEST(ParseResult, WarningsAndHintsAreNumberedOnlyInListsOfMoreThanOne) {
    struct Case {
        QString text;
        QString warnings;
        QString hints;
        QString rest;
    };
    const Case cases[] = {
        {"<R><WARNINGS><W>один</W></WARNINGS></R>", "один\r\n", "", "<R/>"},
        {"<R><WARNINGS><W>first</W><W>second</W></WARNINGS><HINTS><H>h</H></HINTS><D/></R>",
         "1. first\r\n2. second\r\n", "h\r\n", "<R><D/></R>"},
        // One item in each sub-result: nothing numbered.
        {"<task><R><WARNINGS><W>a</W></WARNINGS></R><R><WARNINGS><W>b</W></WARNINGS></R></task>",
         "a\r\nb\r\n", "", "<task><R/><R/></task>"},
        // The count runs on across sub-results.
        {"<TASK><R><warnings><W>a</W><W>b</W></warnings></R><R><Warnings><W>c</W><W>d</W></Warnings></R></"
         "TASK>",
         "1. a\r\n2. b\r\n3. c\r\n4. d\r\n", "", "<TASK><R/><R/></TASK>"},
        // Blanks between the items are no items.
        {"<R>\n <HINTS>\n  <H>x</H>\n  <H>y</H>\n </HINTS>\n</R>", "", "1. x\r\n2. y\r\n", "<R/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString warnings = "stale";
        QString hints = "stale";
        const qo::TXmlElement root = ParseResult(c.text, warnings, hints);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(hints, c.hints);
        EXPECT_EQ(root.Xml(), c.rest);
    }
    QString warnings = "stale";
    QString hints;
    EXPECT_TRUE(ParseResult("", warnings, hints).IsNull());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST(ParseResult, ServerResultShowsWarningsThenHintsAndReturnsTheRest) {
    TFakeServerDialogs dialogs;
    EXPECT_EQ(ParseServerResult(
                  "<R a=\"1\"><HINTS><H>подсказка</H></HINTS><WARNINGS><W>внимание</W></WARNINGS></R>"),
              "<R a=\"1\"/>");
    EXPECT_EQ(dialogs.Shown, QStringList({"warning: внимание\r\n", "information: подсказка\r\n"}));
    dialogs.Shown.clear();
    EXPECT_EQ(ParseServerResult("<R/>"), "<R/>");
    EXPECT_TRUE(dialogs.Shown.isEmpty());
}

TEST(LoginForm, ReLoginAsksTheRegisteredFormOnly) {
    class TForm : public ILoginForm {
    public:
        bool ReLogin() override { return ++Calls == 1; }
        int Calls = 0;
    };
    EXPECT_FALSE(ReLogin());
    const auto form = std::make_shared<TForm>();
    RegisterLoginForm(form);
    EXPECT_TRUE(ReLogin());
    EXPECT_FALSE(ReLogin());
    UnregisterLoginForm();
    EXPECT_FALSE(ReLogin());
    EXPECT_EQ(form->Calls, 2);
}

TEST(ErrorMsg, ENErrorGivesItsMessageOtherExceptionsTheirText) {
    EXPECT_EQ(GetErrorMsg(ENError("<ERROR/>", "Текст", "Подробно", 5)), "Текст");
    EXPECT_EQ(GetErrorMsg(plat::Exception("Простая")), "Простая");
}

namespace {

class RequestPath : public TServerTest {
protected:
    RequestPath() {
        InitServer(NServer);
        Login(NServer);
    }
    ~RequestPath() override { NServer.Done(); }
};

} // namespace

TEST_P(RequestPath, ExecXMLRunsTheTextAsAWaitingTaskAndRaisesUnhandledErrors) {
    App.AddAnswer("REPORT", "run", "<RESULT n=\"1\"/>");
    EXPECT_EQ(ExecXML("<REPORT action=\"run\"/>"), "<RESULT n=\"1\"/>");
    EXPECT_EQ(ExecXML(qo::LoadFromXML("<REPORT action=\"run\"/>").DocumentElement()), "<RESULT n=\"1\"/>");
    EXPECT_FALSE(App.Tasks("REPORT").back().Task.HasAttr("timeout"));
    App.AddError({"BROKEN", "", ServerErrorText(12, "Сломано"), {}, -1});
    try {
        ExecXML("<BROKEN/>");
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 12);
        EXPECT_EQ(e.Msg(), "Сломано");
    }
    EXPECT_THROW(ExecXML("<не xml"), qo::EXMLDocError);
}

TEST_P(RequestPath, ExecJobXMLWithTimeoutReturnsTheJobIdAtOnceAndDeliversLater) {
    const auto clock = std::make_shared<TFakeJobClock>();
    TScopedJobClock useClock(clock);
    App.AddJob("REPORT", "run", 2, "<RESULT late=\"1\"/>");
    const qo::TXmlElement request =
        qo::LoadFromXML("<REPORT action=\"run\" timeout=\"5\"/>").DocumentElement();
    QString result;
    const int id = ExecJobXML(request, [&](const QString& text, std::unique_ptr<plat::Exception>& e) {
        EXPECT_FALSE(e);
        result = text;
    });
    EXPECT_EQ(id, 17);
    EXPECT_TRUE(result.isEmpty());
    ASSERT_TRUE(Ui->ProcessUntil([&] { return !result.isEmpty(); }));
    EXPECT_EQ(result, "<RESULT late=\"1\"/>");
    // The caller's element is not the one that was stamped and sent.
    EXPECT_FALSE(request.HasAttribute("TRUST_CODE"));

    App.AddAnswer("QUICK", "", "<RESULT/>");
    EXPECT_EQ(ExecJobXML(qo::LoadFromXML("<QUICK/>").DocumentElement(),
                         [](const QString&, std::unique_ptr<plat::Exception>&) {}),
              -1);
}

TEST_P(RequestPath, FetchForAutomationGivesFinishedAsA16BitBoolean) {
    ProviderTable table;
    table.Fields = {{"ID", 2}, {"NAME", 0, 50}};
    for (const QString& id : QStringList{"1", "2", "3"})
        table.Rows.push_back({{id, "Счёт " + id}, 1});
    table.Version = 2;
    App.SetProvider("ACCOUNTS", table);
    const plat::Variant fields = plat::VarArrayOf({"ID", "NAME"});
    const plat::Variant index = plat::VarArrayOf({"ID"});
    struct Case {
        plat::Variant lastKey;
        qint16 finished;
        QStringList ids;
    };
    const Case cases[] = {{plat::Variant(), 0, {"1", "2"}}, {plat::VarArrayOf({"2"}), -1, {"3"}}};
    plat::Currency version;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.join(',').toStdString());
        plat::Variant header, deleted;
        qint16 finished = 1;
        int recordCount = 0;
        const plat::Variant rows = Fetch("ACCOUNTS", {}, {}, fields, index, c.lastKey, 2, {}, header,
                                         finished, version, recordCount, deleted);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(recordCount, 3);
        EXPECT_EQ(version, plat::Currency::FromInt64(2));
        QStringList ids;
        for (int row = 0; row <= plat::VarArrayHighBound(rows, 2); ++row)
            ids << plat::VarToStr(plat::VarArrayGet(rows, {0, row}));
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_EQ(App.Calls(QStringLiteral("job_process")).back().Task.Attr("providerName"), "ACCOUNTS");
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, RequestPath, testing::ValuesIn(ServerModes));

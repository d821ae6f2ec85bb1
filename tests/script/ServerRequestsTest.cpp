// The library's server conversations over the XML request path, against the loopback double.

#include "ScriptHost.h"

#include "script/VelScriptControl.h"

#include "core/NError.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "support/ServerFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using namespace nux::test;
using plat::Variant;

using Attributes = std::vector<std::pair<QString, QString>>;

// Logs in to the server before each test and ends the session after it. The answers are queued on
// App, and the helpers below read back what was sent, either as parsed task elements or as raw
// text.
class ScriptServer : public TServerTest {
protected:
    ScriptServer() {
        InitServer(NServer);
        Login(NServer);
        LoginCalls = int(App.Calls().size());
    }
    // The body of this destructor runs before the base class is torn down, so the session ends
    // while the fixture it was opened on still exists.
    ~ScriptServer() override { NServer.Done(); }

    // The task elements the script sent, with their attributes in the order sent.
    std::vector<XmlItem> Sent(const QString& element) const {
        // Copies the task out of each recorded call, so a result taken earlier in a test does not
        // grow with later requests. Tests that count requests call Sent again.
        std::vector<XmlItem> items;
        for (const AppCall& call : App.Tasks(element))
            items.push_back(call.Task);
        return items;
    }
    // The attributes the request was built with: the session adds its own after them.
    static Attributes Built(const XmlItem& task) {
        // Drops the two session attributes by name and keeps the rest in the order sent. The tests
        // compare whole lists, so a change in attribute order fails them too.
        Attributes built;
        for (const auto& a : task.Attributes) {
            if (a.first != "TRUST_CODE" && a.first != "zip_result")
                built.push_back(a);
        }
        return built;
    }
    // The raw task texts that reached the server.
    QStringList RawTasks() const {
        QStringList tasks;
        // Http() is reached through a non-const this, while the loop just reads the recorded
        // requests.
        for (const RecordedRequest& r : const_cast<ScriptServer*>(this)->App.Http().Requests())
            tasks << r.Task;
        return tasks;
    }
};

TEST_P(ScriptServer, OzmFunctionExecuterSendsActionAndNumberedParametersAndTypesTheAnswer) {
    ScriptHost host;
    // The answer is chosen by element name and action, here 'calc'. Type 2 makes the text '42' an
    // Int64.
    App.AddAnswer("OZMFUNCTIONEXECUTER", "calc", "<OZMFUNCTIONEXECUTER result_value='42' result_type='2'/>");
    // The second argument is the number of parameters that follow. With 2, the values 5 and 'x' go
    // out as p1 and p2, the number written as text.
    const Variant r = host.Run("USES Common; R := OzmFunctionExecuter('calc', 2, 5, 'x');");
    EXPECT_EQ(r.Kind(), plat::VariantKind::Int64);
    EXPECT_EQ(r.AsInt64(), 42);
    const auto sent = Sent("OZMFUNCTIONEXECUTER");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Built(sent[0]), (Attributes{{"action", "calc"}, {"p1", "5"}, {"p2", "x"}}));
    // The request as the script built it, before the session's own attributes.
    EXPECT_TRUE(
        RawTasks().join("\n").contains(R"(<OZMFUNCTIONEXECUTER action="calc" p1="5" p2="x" TRUST_CODE=")"))
        << RawTasks().join("\n").toStdString();

    // Each row pairs an answer with the value the script must get. No type, or the type 'x',
    // leaves the text as it is; 1 reads a date and 3 a currency amount. The root element here is
    // A, so the result does not depend on the answer's element name.
    const struct {
        const char* action;
        const char* answer;
        Variant value;
    } types[] = {
        {"s", "<A result_value='text'/>", "text"},
        {"t", "<A result_value='t' result_type='x'/>", "t"},
        {"d", "<A result_value='2024-01-02' result_type='1'/>",
         Variant::FromDateTime(plat::EncodeDate(2024, 1, 2))},
        {"c", "<A result_value='1,5' result_type='3'/>", Variant(plat::StrToCurr("1,5"))},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.answer);
        App.AddAnswer("OZMFUNCTIONEXECUTER", t.action, t.answer);
        EXPECT_EQ(host.Run(QStringLiteral("USES Common; R := OzmFunctionExecuter('%1', 0);").arg(t.action)),
                  t.value);
    }
    // Unlike the letter 'x' above, the number 4 is refused as a type, and the error names the
    // function and the script line.
    App.AddAnswer("OZMFUNCTIONEXECUTER", "bad", "<A result_value='1' result_type='4'/>");
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('bad', 0);"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Unknown Data type");
    // A count that does not match is refused before anything is sent.
    const size_t before = Sent("OZMFUNCTIONEXECUTER").size();
    // Two parameters are announced and one is given. The count of requests before and after shows
    // that the check comes ahead of the conversation.
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('f', 2, 1);"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Wrong number of parameters passed");
    EXPECT_EQ(Sent("OZMFUNCTIONEXECUTER").size(), before);
}

TEST_P(ScriptServer, ServerErrorsReachTheScriptUnchanged) {
    ScriptHost host;
    App.AddError({"OZMFUNCTIONEXECUTER", "", ServerErrorText(12, "Сломано"), {}, -1});
    try {
        host.Run("USES Common; R := OzmFunctionExecuter('f', 0);");
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        // Code() and Msg() still hold what the server sent, while Message() has the line and
        // function put in front. Code that tells server errors apart can therefore go by the first
        // two.
        EXPECT_EQ(e.Code(), 12);
        EXPECT_EQ(e.Msg(), u"Сломано");
        EXPECT_TRUE(e.Message().startsWith("Error at line 1: 'OZMFUNCTIONEXECUTER': "))
            << e.Message().toStdString();
    }
}

TEST_P(ScriptServer, OzmParamAsksOncePerReadWithTheNameAsSentAndIsReadOnly) {
    TVelStatementsExecuter executer;
    App.AddAnswer("OZMPARAM", "evaluate", "<OZMPARAM VALUE='7' TYPE='2'/>");
    // Two reads in one expression give 7 + 7 = 14 and two requests: the value is not kept between
    // reads, even within a statement.
    executer.AddStatement(std::make_unique<TAssignmentStatement>("A", "OzmParam.Year + OzmParam.Year"));
    executer.Execute();
    const Variant a = executer.GetVariable("A");
    EXPECT_EQ(a.AsInt64(), 14);
    const auto sent = Sent("OZMPARAM");
    ASSERT_EQ(sent.size(), 2u);
    // Names arrive upper-cased from the script.
    EXPECT_EQ(Built(sent[0]), (Attributes{{"action", "evaluate"}, {"PARAM", "YEAR"}}));

    // A name with markup is escaped once, by the document.
    EXPECT_EQ(GetServerVariable("a<b&c").AsInt64(), 7);
    EXPECT_EQ(Sent("OZMPARAM").back().Attr("PARAM"), "a<b&c");
    // The parsed attribute has the plain name and the raw text the escaped one. Escaping twice
    // would give &amp;lt; here and fail the check.
    EXPECT_TRUE(RawTasks().join("\n").contains(R"(PARAM="a&lt;b&amp;c")"));

    executer.ClearStatementsList();
    executer.AddStatement(std::make_unique<TAssignmentStatement>("B", "0"));
    executer.Execute();
    // The accessor is used directly, with no script statement around it, so the message comes
    // without a line or function prefix.
    TOzmParamAccessor accessor(executer.Environs());
    try {
        accessor.SetVariable("X", {}, 1);
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), SOzmParamReadOnly.toString());
        EXPECT_EQ(e.Code(), -1);
    }
}

TEST_P(ScriptServer, OzmTranslatorSendsOneRequestPerStatementPerBuild) {
    App.AddAnswer("OZMTOVELTRANSLATOR", "translate", "<R velexpression='2 * 21'/>");
    TVelStatementsExecuter executer;
    // The third argument is the translator: it turns the statement's text into '2 * 21' through
    // the server, and that result is what gets evaluated, giving 42.
    executer.AddStatement(std::make_unique<TAssignmentStatement>("A", "ДВАЖДЫ(21)", OzmTranslator));
    executer.Execute();
    EXPECT_EQ(executer.GetVariable("A").AsInt32(), 42);
    const auto sent = Sent("OZMTOVELTRANSLATOR");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Built(sent[0]), (Attributes{{"ozmexpression", "ДВАЖДЫ(21)"}, {"action", "translate"}}));
    // A second Execute asks the server again, which brings the count from 1 to 2. The translation
    // is not kept from one run to the next.
    executer.Execute();
    EXPECT_EQ(Sent("OZMTOVELTRANSLATOR").size(), 2u);
}

// The suite has a single parameter value, so each TEST_P above runs once.
INSTANTIATE_TEST_SUITE_P(Http, ScriptServer, testing::Values("INDY"));

} // namespace

/*
 * Checks how a server reply becomes an error object and what that object then does. GetError
 * recognises the error from a text or from a job's result; the object can then create an
 * exception, write ignore marks into the job's request, or go through the registered handlers.
 * Jobs are built over plain XML and never sent, so no server is needed. The handler registry is
 * static and shared, which is why the fixture empties it around each test.
 */
#include "server/NServerResult.h"

#include "server/NServerJobs.h"
#include "server/NServerMain.h"

#include "core/NError.h"
#include "qo_lib_rt/Xmlutils.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;

namespace {

// The check inside does not stop the test: for a text that is no error the caller gets a null
// pointer, so loops over several texts assert the pointer before using it.
INServerErrorPtr errorOf(const QString& text) {
    INServerErrorPtr error;
    EXPECT_TRUE(TNServerResult::GetError(text, error)) << text.toStdString();
    return error;
}

// A job over a request element that nothing sends: enough for the error object's view of a job.
INServerJobPtr jobOver(const QString& requestXml, const QString& result = QString()) {
    INServerJobPtr job;
    GetNServerJobIntf(NServer, qo::LoadFromXML(requestXml).DocumentElement(), job);
    job->SetResult(result);
    return job;
}

class ServerErrors : public testing::Test {
protected:
    // Cleared before as well as after, so that handlers left by other tests can't take part.
    // Clearing afterwards also drops lambdas that refer to local variables of a finished test.
    void SetUp() override { TNServerErrorHandlers::Clear(); }
    void TearDown() override { TNServerErrorHandlers::Clear(); }
};

} // namespace

TEST_F(ServerErrors, TextFormsGiveKindCodeAndMessage) {
    struct Case {
        QString text;
        QString kind;
        qint32 code;
        QString message;
        QString errorXml;
    };
    const QString qor = QStringLiteral("QOR-1234: Неверные данные");
    const QString element = QStringLiteral("<ERROR><MESSAGE><![CDATA[Нет прав]]></MESSAGE></ERROR>");
    // A code counts only if it is a clean number: "QOR-1234:" gives 1234, but "QOR-12ab" gives -1,
    // as does an element without a code attribute. QOR messages keep the whole text behind a
    // heading and a carriage return. The XML is handed out for "error:" but stays empty for
    // "exception:".
    const Case cases[] = {
        {qor, "QOR-", 1234, QStringLiteral("Произошла серверная ошибка\rQOR-1234: Неверные данные"), ""},
        {"QOR-12ab что-то", "QOR-", -1, QStringLiteral("Произошла серверная ошибка\rQOR-12ab что-то"), ""},
        {"error:" + element, "error:", -1, QStringLiteral("Нет прав"), element},
        {"exception:<ERROR code=\"-2147467260\"><MESSAGE><![CDATA[нет связи]]></MESSAGE></ERROR>",
         "exception:", -2147467260, "нет связи", ""},
    };
    for (const Case& c : cases) {
        const INServerErrorPtr error = errorOf(c.text);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetKind(), c.kind) << c.text.toStdString();
        EXPECT_EQ(error->GetCode(), c.code) << c.text.toStdString();
        EXPECT_EQ(error->GetMessage(), c.message) << c.text.toStdString();
        EXPECT_EQ(error->GetErrorXML(), c.errorXml) << c.text.toStdString();
        EXPECT_FALSE(error->GetHandled());
    }
    EXPECT_EQ(errorOf(qor)->GetText(), qor);
}

TEST_F(ServerErrors, OtherTextsAreNoErrors) {
    // The prefix is case-sensitive and must stand at the very start, so "Error:", "qor-" and a
    // leading space all fail to match, and the error pointer stays null.
    for (const QString& text : {QStringLiteral("Error:<ERROR/>"), QStringLiteral("<RESULT/>"), QString(),
                                QStringLiteral("qor-1234"), QStringLiteral(" error:<ERROR/>")}) {
        INServerErrorPtr error;
        EXPECT_FALSE(TNServerResult::GetError(text, error)) << text.toStdString();
        EXPECT_FALSE(error);
    }
}

TEST_F(ServerErrors, ErrorElementGivesEveryPartAndTheIgnorablePairsInOrder) {
    // The root element may have any name, here E. In the list only elements named IGNORE_PARAMS
    // count: OTHER is skipped, so code 78 gets index 1, and its missing PARAM reads as empty.
    const INServerErrorPtr error = errorOf("error:<E code=\"77\"><MESSAGE><![CDATA[Сумма "
                                           "превышена]]></MESSAGE><ALTERMSG><![CDATA[лимит 5]]></ALTERMSG>"
                                           "<PARAMS><![CDATA[p=1]]></PARAMS><IGNORE_PARAMS><IGNORE_PARAMS "
                                           "CODE=\"77\" PARAM=\"a\"/><OTHER CODE=\"9\"/>"
                                           "<IGNORE_PARAMS CODE=\"78\"/></IGNORE_PARAMS></E>");
    EXPECT_EQ(error->GetAlterMsg(), "лимит 5");
    EXPECT_EQ(error->GetParams(), "p=1");
    EXPECT_TRUE(error->GetHasIgnoreParams());
    ASSERT_EQ(error->GetIgnoreParamCount(), 2);
    EXPECT_EQ(error->GetIgnoreParamCode(0), "77");
    EXPECT_EQ(error->GetIgnoreParamValue(0), "a");
    EXPECT_EQ(error->GetIgnoreParamCode(1), "78");
    EXPECT_EQ(error->GetIgnoreParamValue(1), "");
    // Valid indexes are 0 and 1; an index equal to the count raises.
    EXPECT_THROW(error->GetIgnoreParamCode(2), plat::EListError);

    const ENError e = error->CreateException();
    EXPECT_EQ(e.Code(), 77);
    EXPECT_EQ(e.Msg(), "Сумма превышена");
    EXPECT_EQ(e.AlterMsg(), "лимит 5");
    EXPECT_EQ(e.Params(), "p=1");
    // Message() holds the full raw reply, while Msg() holds only the text from the MESSAGE
    // element.
    EXPECT_EQ(e.Message(), error->GetText());
    ASSERT_TRUE(e.IgnoreParams());
    ASSERT_EQ(e.IgnoreParams()->Count(), 2);
    EXPECT_EQ((*e.IgnoreParams())[0], TIgnoreParam("77", "a"));
}

TEST_F(ServerErrors, EmptyIgnoreListIsIgnorableWithoutPairs) {
    const INServerErrorPtr error =
        errorOf("error:<ERROR code=\"5\"><MESSAGE><![CDATA[m]]></MESSAGE><IGNORE_PARAMS/></ERROR>");
    // An empty list element makes the error ignorable without naming any pairs, so the two queries
    // differ. With no such element the first one is false too.
    EXPECT_TRUE(error->GetHasIgnoreParams());
    EXPECT_FALSE(error->IgnoreParamsAssigned());
    EXPECT_FALSE(errorOf("error:<ERROR code=\"5\"/>")->GetHasIgnoreParams());
}

// A reply that is no XML (cut short, or with a character XML cannot hold) is the server's
// error still, with its raw text.
TEST_F(ServerErrors, AnErrorReplyThatIsNoXmlIsTheServerErrorWithTheRawText) {
    // The second text does contain code="5", but the character \x01 makes the XML invalid, so
    // nothing is taken from it and the code is -1.
    const QString texts[] = {
        QStringLiteral("error:<ERROR code="),
        QStringLiteral("exception:<ERROR code=\"5\"><MESSAGE><![CDATA[Bad \x01 gateway]]></MESSAGE></ERROR>"),
        QStringLiteral("exception:"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const INServerErrorPtr error = errorOf(text);
        ASSERT_TRUE(error);
        // The kind is the text up to and including the first colon: in "exception:" the colon is
        // at index 9, so ten characters are taken.
        EXPECT_EQ(error->GetKind(), text.left(text.indexOf(u':') + 1));
        EXPECT_EQ(error->GetCode(), -1);
        EXPECT_EQ(error->GetMessage(), QStringLiteral("Произошла серверная ошибка\r") + text);
        EXPECT_EQ(error->CreateException().Msg(), error->GetMessage());
    }
}

// Every message a client error text is made from reads back whole, both through the server
// error object and through ENError's reading of a server reply.
TEST_F(ServerErrors, TheClientErrorTextCarriesEveryMessage) {
    QString controls;
    // Characters are appended one by one, so the zero character becomes part of the string instead
    // of ending it.
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    const QString messages[] = {
        controls,
        QStringLiteral("502 Bad\x0B Gateway\x1F"),
        QStringLiteral("line\rCR\r\nCRLF\nLF"),
        QStringLiteral("a \\u0041 \\\\ \\ b\\"),
        QStringLiteral("\x01 a \\u0041 \\\\ \\ b \\u12 \\"),
        QStringLiteral("end ]]> of ]]]]>> cdata"),
        QString(QChar(0xD800)) + QStringLiteral("lone") + QChar(0xDC00) + QChar(0xFFFE) + QChar(0xFFFF),
        QStringLiteral("пара \U0001F600 суррогатов"),
        QString(),
    };
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        const QString text = NServerClientErrorText(ENError(message, 42));
        ASSERT_TRUE(text.startsWith(u"exception:"));
        const INServerErrorPtr error = errorOf(text);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetCode(), 42);
        EXPECT_EQ(error->GetMessage(), message);
        // Skips the ten characters of "exception:", since this reader expects the bare XML.
        const ENError read = ENError::CreateFromServerResult(text.mid(10));
        EXPECT_EQ(read.Code(), 42);
        // For an empty message Msg() falls back to Message(), so the comparison is made against
        // that.
        EXPECT_EQ(read.Msg(), message.isEmpty() ? read.Message() : message);
    }
    // A message XML carries as it is is written as the server writes its own.
    EXPECT_EQ(
        NServerClientErrorText(ENError(QStringLiteral("нет \\ связи\n"), 7)),
        QStringLiteral("exception:<ERROR code=\"7\"><MESSAGE><![CDATA[нет \\ связи\n]]></MESSAGE></ERROR>"));
}

TEST_F(ServerErrors, ApplyIgnoreParamsWritesThePairsOrTheCode) {
    struct Case {
        QString ignoreList;
        bool forAll;
        QString expected;
    };
    // With forAll only the code is written, which drops param and ignores the error for every
    // value. When the list gives no usable code, being empty or lacking CODE, the error's own code
    // 40 is written instead.
    const Case cases[] = {
        {"<IGNORE_PARAMS CODE=\"1\" PARAM=\"a\"/><IGNORE_PARAMS CODE=\"2\" PARAM=\"b\"/>", true,
         "<T><ignore_exception id=\"1\"/><ignore_exception id=\"2\"/></T>"},
        {"<IGNORE_PARAMS CODE=\"1\" PARAM=\"a\"/>", false, "<T><ignore_exception id=\"1\" param=\"a\"/></T>"},
        {"", false, "<T><ignore_exception id=\"40\"/></T>"},
        {"<IGNORE_PARAMS PARAM=\"a\"/>", true, "<T><ignore_exception id=\"40\"/></T>"},
    };
    for (const Case& c : cases) {
        const INServerErrorPtr error =
            errorOf("error:<ERROR code=\"40\"><IGNORE_PARAMS>" + c.ignoreList + "</IGNORE_PARAMS></ERROR>");
        // ApplyIgnoreParams changes the request in place, so each case needs a new job.
        const INServerJobPtr job = jobOver("<T/>");
        error->ApplyIgnoreParams(job, c.forAll);
        EXPECT_EQ(job->GetRequest().Xml(), c.expected) << c.ignoreList.toStdString();
    }
}

TEST_F(ServerErrors, JobWithErrorResultLosesItsResultText) {
    // The digits are read as decimal despite the leading zeros, so 0042 gives 42.
    const INServerJobPtr job = jobOver("<X action=\"a\"/>", "QOR-0042 сбой");
    INServerErrorPtr error;
    ASSERT_TRUE(TNServerResult::GetError(job, error));
    EXPECT_EQ(error->GetCode(), 42);
    EXPECT_EQ(job->GetResult(), "");

    const INServerJobPtr fine = jobOver("<X/>", "<RESULT/>");
    // The error variable still holds the previous error here, so only the return value and the
    // untouched result text are checked.
    EXPECT_FALSE(TNServerResult::GetError(fine, error));
    EXPECT_EQ(fine->GetResult(), "<RESULT/>");
}

// The answer pairs with the request's sub-tasks, ignore lists and text aside; sub-tasks that
// completed leave the request so that sending it again does not repeat them.
TEST_F(ServerErrors, FailedSubTaskOfTaskRequestIsTheErrorAndCompletedOnesLeaveTheRequest) {
    // CDATA can't contain "]]>", so the inner end mark is split over two sections:
    // "]]]]><![CDATA[>" reads back as "]]>". The errStr text is therefore a complete ERROR element
    // with code 12.
    const INServerJobPtr job = jobOver(
        "<TASK><ignore_exception id=\"3\"/><A/><B/><C/></TASK>",
        "<TASK><A completed=\"true\"/><B completed=\"false\"><errStr><![CDATA[<ERROR code=\"12\"><MESSAGE>"
        "<![CDATA[B не выполнено]]]]><![CDATA[></MESSAGE></ERROR>]]></errStr></B><C/></TASK>");
    INServerErrorPtr error;
    ASSERT_TRUE(TNServerResult::GetError(job, error));
    EXPECT_EQ(error->GetKind(), "error:");
    EXPECT_EQ(error->GetCode(), 12);
    EXPECT_EQ(error->GetMessage(), "B не выполнено");
    // A was completed and is removed, B failed and stays, and C has no mark and stays. If
    // ignore_exception took part in the pairing, each answer would be matched with the wrong
    // sub-task.
    EXPECT_EQ(job->GetRequest().Xml(), "<TASK><ignore_exception id=\"3\"/><B/><C/></TASK>");
    // Unlike a plain error text, a TASK answer is kept as the job's result.
    EXPECT_TRUE(job->GetResult().startsWith("<TASK><A completed=\"true\"/>"));

    // A missing completed mark is not a failure, so B raises no error. A still leaves the request,
    // although the answer as a whole is no error.
    const INServerJobPtr done = jobOver("<TASK><A/><B/></TASK>", "<TASK><A completed=\"true\"/><B/></TASK>");
    EXPECT_FALSE(TNServerResult::GetError(done, error));
    EXPECT_EQ(done->GetRequest().Xml(), "<TASK><B/></TASK>");
}

TEST_F(ServerErrors, WarningsAndHintsAreCollectedAndRemoved) {
    const qo::TXmlElement root =
        qo::LoadFromXML(
            "<TASK><A><WARNINGS><W>w1</W><W>w2</W></WARNINGS><V/></A><B><HINTS><H>h1</H></HINTS></B></TASK>")
            .DocumentElement();
    QStringList warnings;
    QStringList hints;
    // The WARNINGS and HINTS elements are taken out of the tree itself, while their sibling V
    // stays. A second call therefore finds nothing and returns false.
    ASSERT_TRUE(TNServerResult::ExtractWarningsHints(root, warnings, hints));
    EXPECT_EQ(warnings, QStringList({"w1", "w2"}));
    EXPECT_EQ(hints, QStringList({"h1"}));
    EXPECT_EQ(root.Xml(), "<TASK><A><V/></A><B/></TASK>");
    EXPECT_FALSE(TNServerResult::ExtractWarningsHints(root, warnings, hints));
}

// Two marks are in play. The handled argument is the handler's answer to the caller, while
// SetHandled on the error is what keeps the default handler from running.
TEST_F(ServerErrors, DefaultHandlerSeesWhatTheCodeHandlerDidNotMarkHandled) {
    QStringList calls;
    TNServerErrorHandlers::RegisterHandler(
        40, [&](const INServerJobPtr&, const INServerErrorPtr& e, bool& handled) {
            calls << "code";
            handled = true; // asks for a retry but leaves the error to the default handler
            if (e->GetMessage() == u"mark")
                e->SetHandled(true);
        });
    TNServerErrorHandlers::SetDefaultHandler(
        [&](const INServerJobPtr&, const INServerErrorPtr&, bool&) { calls << "default"; });
    const INServerJobPtr job = jobOver("<T/>");
    bool handled = false;
    TNServerErrorHandlers::Handle(job, errorOf("error:<E code=\"40\"><MESSAGE><![CDATA[x]]></MESSAGE></E>"),
                                  handled);
    EXPECT_EQ(calls, QStringList({"code", "default"}));
    EXPECT_TRUE(handled);

    calls.clear();
    TNServerErrorHandlers::Handle(
        job, errorOf("error:<E code=\"40\"><MESSAGE><![CDATA[mark]]></MESSAGE></E>"), handled);
    EXPECT_EQ(calls, QStringList({"code"}));

    calls.clear();
    // The variable is still true from the call before, and the default handler doesn't touch it.
    // The false below shows that Handle resets it first.
    TNServerErrorHandlers::Handle(job, errorOf("error:<E code=\"41\"/>"), handled);
    EXPECT_EQ(calls, QStringList({"default"}));
    EXPECT_FALSE(handled);

    // Code 40 is already registered, and a second registration raises even with an empty handler.
    EXPECT_THROW(TNServerErrorHandlers::RegisterHandler(40, {}), plat::EListError);
}

TEST_F(ServerErrors, HandleErrorRaisesTheUnhandledAndAbortsSilentlyWhenMarkedHandled) {
    const INServerJobPtr job = jobOver("<T/>");
    const INServerErrorPtr error = errorOf("error:<E code=\"7\"><MESSAGE><![CDATA[плохо]]></MESSAGE></E>");
    bool handled = false;
    try {
        error->HandleError(job, handled, true);
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 7);
        EXPECT_EQ(e.Msg(), "плохо");
    }
    // With the last argument false, an error that nobody handled is left without an exception.
    error->HandleError(job, handled, false);

    TNServerErrorHandlers::SetDefaultHandler(
        [](const INServerJobPtr&, const INServerErrorPtr& e, bool&) { e->SetHandled(true); });
    // Once a handler has marked the error, the work is still stopped, but with EAbort in place of
    // the ENError.
    EXPECT_THROW(error->HandleError(job, handled, true), plat::EAbort);

    std::unique_ptr<plat::Exception> pending = std::make_unique<plat::EConvertError>("x");
    // CheckRaise empties the pointer it is given. As the error is marked handled, the pending
    // exception is dropped and EAbort takes its place.
    EXPECT_THROW(error->CheckRaise(pending), plat::EAbort);
    EXPECT_FALSE(pending);
    error->SetHandled(false);
    // The pointer was emptied above and has to be filled again. With the mark removed, the pending
    // exception is raised with its own type.
    pending = std::make_unique<plat::EConvertError>("x");
    EXPECT_THROW(error->CheckRaise(pending), plat::EConvertError);
    std::unique_ptr<plat::Exception> none;
    // With nothing pending there is nothing to raise, even though the error is unhandled.
    EXPECT_NO_THROW(error->CheckRaise(none));
}

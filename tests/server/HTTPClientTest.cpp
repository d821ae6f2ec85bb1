#include "server/HTTPClient.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "support/Printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

using nux::IfxHttpResponsePtr;
using nux::TfxHttpRequest;
using nux::TfxHttpRequestParams;
using plat::Variant;

namespace {

// A back end that records each request and answers from a script, without any socket.
class FakeHttpLib : public nux::IfxHttpLib {
public:
    struct Sent {
        TfxHttpRequestParams Params;
        QStringList Headers; // the custom header lines, copied
    };
    struct Answer {
        int Status = 200;
        QString Text = "OK";
        QStringList Headers;
        QByteArray Body;
    };

    void DoRequest(const TfxHttpRequestParams& Params, IfxHttpResponsePtr& Response) override {
        Sent sent{Params, {}};
        if (Params.CustomHeaders)
            for (int i = 0; i < Params.CustomHeaders->Count(); ++i)
                sent.Headers << Params.CustomHeaders->Strings(i);
        sent.Params.CustomHeaders = nullptr;
        FSent.push_back(sent);
        Answer answer = FAnswers.empty() ? FDefault : FAnswers.front();
        if (!FAnswers.empty())
            FAnswers.pop_front();
        Response = std::make_shared<nux::TfxHttpResponse>(answer.Status, answer.Text, answer.Headers, "c=1",
                                                          answer.Body);
    }
    bool SameError(const std::exception&, int) override { return false; }

    static Answer redirect(int status, const QString& location) {
        return {status, "Found", {"Location:" + location}, {}};
    }

    std::vector<Sent> FSent;
    std::deque<Answer> FAnswers;
    Answer FDefault;
};

struct RequestFixture : testing::Test {
    std::shared_ptr<FakeHttpLib> lib = std::make_shared<FakeHttpLib>();
    TfxHttpRequest request{lib};
};

} // namespace

// --- URL encoding and form bodies ----------------------------------------------------------

TEST(URLEncodeValue, PunctuationIsEncodedAndEverythingElsePasses) {
    struct Case {
        QString value;
        QString expected;
    };
    const Case cases[] = {
        {"a b-c_d.e~f@g", "a%20b%2Dc%5Fd%2Ee%7Ef@g"},
        {"!\"#$%&'()*+,/", "%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F"},
        {":;<=>?", "%3A%3B%3C%3D%3E%3F"},
        {"[\\]^`{|}", "%5B%5C%5D%5E%60%7B%7C%7D"},
        {"Aaz09", "Aaz09"},
        {"Счёт № 1", "Счёт%20№%201"},
        {"line\nbreak\ttab", "line\nbreak\ttab"},
        {QString("ab") + QChar(0) + "cd", "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nux::URLEncodeValue(c.value), c.expected) << c.value.toStdString();
}

TEST(HttpParams, RendersFieldsInOrderWithNullUnassignedAndDates) {
    nux::TfxHttpParams params;
    params.SetValue("x", Variant::Null());
    params.SetValue("z", "y");
    EXPECT_EQ(params.GetURLStr(), QString("x&z=y"));

    params.SetValue("u", Variant());
    params.SetValue("n", 17);
    params.SetValue("d", Variant::FromDateTime(plat::EncodeDateTime(2024, 3, 5, 14, 7, 9, 42)));
    params.SetValue("t", "a&b=c d");
    EXPECT_EQ(params.GetURLStr(), QString("x&z=y&u=&n=17&d=2024-03-05T14:07:09.042&t=a%26b%3Dc%20d"));
}

TEST(HttpParams, NamesCompareWithoutLetterCaseAndKeepTheirPlace) {
    nux::TfxHttpParams params;
    params.SetValue("Method", "a");
    params.SetValue("sessionid", 0);
    params.SetValue("METHOD", "b");
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Param(0).Name, QString("Method"));
    EXPECT_EQ(params.Value("method"), Variant("b"));
    EXPECT_TRUE(params.Value("absent").IsEmpty());
    int index = -1;
    EXPECT_TRUE(params.Find("SESSIONID", index));
    EXPECT_EQ(index, 1);
    EXPECT_THROW(params.Param(2), plat::EListError);

    nux::TfxHttpParams other;
    other.SetValue("task", "<x/>");
    other.SetValue("method", "c");
    params.Append(other);
    EXPECT_EQ(params.GetURLStr(), QString("Method=c&sessionid=0&task=%3Cx%2F%3E"));
    params.Clear();
    EXPECT_EQ(params.GetURLStr(), QString());
}

TEST(DateTime2XML, DateAndTimePartsEachOnlyWhenNotZero) {
    EXPECT_EQ(nux::DateTime2XML(plat::EncodeDate(2024, 12, 31)), QString("2024-12-31"));
    EXPECT_EQ(nux::DateTime2XML(plat::EncodeTime(9, 5, 3, 7)), QString("09:05:03.007"));
    EXPECT_EQ(nux::DateTime2XML(plat::EncodeDateTime(1999, 1, 2, 23, 59, 58, 999)),
              QString("1999-01-02T23:59:58.999"));
    EXPECT_EQ(nux::DateTime2XML(0), QString());
}

// --- URL helpers -------------------------------------------------------------------------

TEST(URLPr, ProtocolBaseAndRoot) {
    EXPECT_EQ(nux::TfxURLPr::GetProtocol("https://h/x?q"), QString("https"));
    EXPECT_EQ(nux::TfxURLPr::GetProtocol("h/x"), QString());
    EXPECT_EQ(nux::TfxURLPr::GetBaseHRef("http://h/x?q=1?2"), QString("http://h/x"));
    EXPECT_EQ(nux::TfxURLPr::GetBaseHRef("http://h/x"), QString("http://h/x"));
    EXPECT_EQ(nux::TfxURLPr::GetRootHRef("http://h:8080/x/y"), QString("http://h:8080/"));
    EXPECT_EQ(nux::TfxURLPr::GetRootHRef("http://h"), QString("http://h"));
    EXPECT_EQ(nux::TfxURLPr::GetRootHRef("h/x"), QString());
}

TEST(URLPr, ExpandHRefTable) {
    const QString base = "http://srv/x/";
    struct Case {
        QString href;
        QString expected;
    };
    const Case cases[] = {
        {"/b", "http://srv/b"},        {"b", "http://srv/b"},      {"//other/c", "http://other/c"},
        {"?q=1", "http://srv/x/?q=1"}, {"ftp://f/g", "ftp://f/g"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nux::TfxURLPr::ExpandHRef(c.href, base), c.expected) << c.href.toStdString();
    EXPECT_EQ(nux::TfxURLPr::ExpandHRef("b", "http://srv"), QString("http://srv/b"));
}

// --- proxy setting -----------------------------------------------------------------------

TEST(LanProxySettings, SplitsTheSettingAtTheFirstColon) {
    struct Case {
        QString setting;
        QString server;
        QString port;
        bool found;
    };
    const Case cases[] = {
        {"myproxy:3128", "myproxy", "3128", true},
        {"", "", "", false},
        {"plainhost", "plainhost", "", true},
        {":8080", "", "8080", false},
    };
    for (const Case& c : cases) {
        nux::SetLanProxySource([&] { return c.setting; });
        QString server = "old";
        QString port = "old";
        EXPECT_EQ(nux::GetLanProxySettings(server, port), c.found) << c.setting.toStdString();
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
    }
    nux::SetLanProxySource({});
}

TEST(LanProxySettings, DefaultSourceReadsTheRegistryFirstAndThenTheEnvironment) {
    plat::TScopedRegistryHive hive;
    const QByteArray saved = qgetenv("http_proxy");
    const QByteArray savedUpper = qgetenv("HTTP_PROXY");
    qunsetenv("HTTP_PROXY");
    {
        plat::TRegistry registry;
        ASSERT_TRUE(
            registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", true));
        registry.WriteString("ProxyServer", "myproxy:3128");
    }
    qputenv("http_proxy", "http://envproxy:1/");
    QString server;
    QString port;
    EXPECT_TRUE(nux::GetLanProxySettings(server, port));
    EXPECT_EQ(server, QString("myproxy"));
    EXPECT_EQ(port, QString("3128"));

    {
        plat::TRegistry registry;
        registry.DeleteKey("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    }
    qputenv("http_proxy", "http://user:secret@envproxy:8081/");
    EXPECT_TRUE(nux::GetLanProxySettings(server, port));
    EXPECT_EQ(server, QString("envproxy"));
    EXPECT_EQ(port, QString("8081"));
    qunsetenv("http_proxy");
    EXPECT_FALSE(nux::GetLanProxySettings(server, port));
    if (!saved.isEmpty())
        qputenv("http_proxy", saved);
    if (!savedUpper.isEmpty())
        qputenv("HTTP_PROXY", savedUpper);
}

TEST_F(RequestFixture, UseIEProxyTakesServerAndPort) {
    nux::SetLanProxySource([] { return QString("corp:8080"); });
    EXPECT_TRUE(request.UseIEProxy());
    EXPECT_EQ(request.ProxyServer(), QString("corp"));
    EXPECT_EQ(request.ProxyPort(), QString("8080"));
    nux::SetLanProxySource([] { return QString(); });
    EXPECT_FALSE(request.UseIEProxy());
    EXPECT_EQ(request.ProxyServer(), QString());
    nux::SetLanProxySource({});
}

// --- redirects ---------------------------------------------------------------------------

TEST(RedirectTarget, ResolvesAgainstTheCurrentUrlAndRefusesToLeaveHttps) {
    struct Case {
        const char* url;
        const char* location;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h:81/app/qor", "http://other:82/x", "http://other:82/x"},
        {"http://h:81/app/qor", "/root", "http://h:81/root"},
        {"http://h:81/app/qor", "next", "http://h:81/app/next"},
        {"http://h:81/app/sub/qor", "../up?x=1", "http://h:81/app/up?x=1"},
        {"http://h:81/app/qor", "//third/y", "http://third/y"},
        {"http://h/a", "https://h/secure", "https://h/secure"},
        {"https://h/a", "https://g/b", "https://g/b"},
        {"https://h/a", "http://h/plain", ""},
        {"https://h/a", "//h/b", "https://h/b"},
        {"https://h/a", "/b", "https://h/b"},
        {"http://h/a", "ftp://h/file", ""},
        {"http://h/a", "file:///etc/passwd", ""},
        {"http://h/a", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfxHttpRequest::RedirectTarget(c.url, c.location), QString(c.expected))
            << c.url << " -> " << c.location;
}

TEST_F(RequestFixture, FollowsTrimmedLocationWithTheSameMethodBodyAndHeaders) {
    lib->FAnswers = {FakeHttpLib::redirect(302, "  /moved  "), FakeHttpLib::redirect(301, "\tfinal ")};
    request.CustomHeaders().Add("X-Shared=1");
    plat::TStringList own;
    own.Add("method=job_process");
    own.Add("sessionid=7");
    IfxHttpResponsePtr response;
    EXPECT_TRUE(request.Post("http://h/app/qor", QByteArray("body"), response, "k=v", &own));
    ASSERT_EQ(lib->FSent.size(), 3u);
    EXPECT_EQ(lib->FSent[1].Params.URL, QString("http://h/moved"));
    EXPECT_EQ(lib->FSent[2].Params.URL, QString("http://h/final"));
    for (const FakeHttpLib::Sent& sent : lib->FSent) {
        EXPECT_EQ(sent.Params.Method, QString("POST"));
        EXPECT_EQ(sent.Params.URLData, QByteArray("body"));
        EXPECT_EQ(sent.Params.ContentType, QString("application/octet-stream"));
        EXPECT_EQ(sent.Params.Cookies, QString("k=v"));
        EXPECT_EQ(sent.Headers, QStringList({"method=job_process", "sessionid=7"}));
    }
    EXPECT_EQ(response->StatusCode(), 200);
}

TEST_F(RequestFixture, StopsAfterTheFifthRequestAndHandsOutThatResponse) {
    for (int i = 1; i <= 6; ++i)
        lib->FAnswers.push_back(FakeHttpLib::redirect(302, QString("/step%1").arg(i)));
    IfxHttpResponsePtr response;
    EXPECT_FALSE(request.Get("http://h/start", "", response));
    ASSERT_EQ(lib->FSent.size(), 5u);
    EXPECT_EQ(lib->FSent[4].Params.URL, QString("http://h/step4"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->StatusCode(), 302);
    EXPECT_EQ(plat::Trim(response->Headers().Values("Location")), QString("/step5"));
}

// The session id and the task must never travel in clear because a secure server said so.
TEST_F(RequestFixture, RedirectFromHttpsToHttpIsTheFinalAnswer) {
    lib->FAnswers = {FakeHttpLib::redirect(302, "http://h/plain")};
    IfxHttpResponsePtr response;
    EXPECT_FALSE(request.Post("https://h/qor", QString("method=job_process&sessionid=5"), response, ""));
    EXPECT_EQ(lib->FSent.size(), 1u);
    EXPECT_EQ(response->StatusCode(), 302);
}

TEST_F(RequestFixture, OtherStatusesAreNotFollowedAndOnly200Succeeds) {
    for (const int status : {200, 201, 204, 303, 304, 307, 404, 500}) {
        lib->FSent.clear();
        lib->FAnswers = {{status, "Some", {"Location:/elsewhere"}, "text"}};
        IfxHttpResponsePtr response;
        EXPECT_EQ(request.Get("http://h/a", "", response), status == 200) << status;
        EXPECT_EQ(lib->FSent.size(), 1u) << status;
        EXPECT_EQ(response->StatusCode(), status);
    }
}

TEST_F(RequestFixture, RedirectWithoutLocationIsTheFinalAnswer) {
    lib->FAnswers = {{302, "Found", {}, {}}};
    IfxHttpResponsePtr response;
    EXPECT_FALSE(request.Get("http://h/a", "", response));
    EXPECT_EQ(lib->FSent.size(), 1u);
}

// --- request forms -----------------------------------------------------------------------

TEST_F(RequestFixture, FormPostSendsUtf8AndTheObjectsSettings) {
    request.SetProxyServer("p");
    request.SetProxyPort("3128");
    request.SetProxyAutoAuth(false);
    request.SetProxyUserName("u");
    request.SetProxyPassword("pw");
    request.CustomHeaders().Add("X-A=1");
    QString text;
    lib->FDefault.Body = "Ответ";
    EXPECT_TRUE(request.PostText("http://h/q", "a=Ж", text));
    ASSERT_EQ(lib->FSent.size(), 1u);
    const TfxHttpRequestParams& sent = lib->FSent[0].Params;
    EXPECT_EQ(sent.URLData, QString("a=Ж").toUtf8());
    EXPECT_EQ(sent.ContentType, QString("application/x-www-form-urlencoded;charset=utf-8"));
    EXPECT_EQ(sent.ProxyServer, QString("p"));
    EXPECT_EQ(sent.ProxyPort, QString("3128"));
    EXPECT_FALSE(sent.ProxyAutoAuth);
    EXPECT_EQ(sent.ProxyUserName, QString("u"));
    EXPECT_EQ(sent.ProxyPassword, QString("pw"));
    EXPECT_EQ(lib->FSent[0].Headers, QStringList({"X-A=1"}));
    EXPECT_EQ(text, QString("Ответ"));
}

TEST_F(RequestFixture, ObjectsContentTypeOverridesTheFormsOne) {
    request.SetContentType("text/xml");
    IfxHttpResponsePtr response;
    request.Post("http://h/q", QByteArray("x"), response, "");
    EXPECT_EQ(lib->FSent[0].Params.ContentType, QString("text/xml"));
}

TEST_F(RequestFixture, TextFormsFillTheirOutputsOnlyOn200) {
    lib->FAnswers = {{404, "Not Found", {}, "missing"}, {200, "OK", {}, "found"}};
    QString text = "before";
    EXPECT_FALSE(request.Get("http://h/a", text));
    EXPECT_EQ(text, QString("before"));
    EXPECT_TRUE(request.Get("http://h/a", text));
    EXPECT_EQ(text, QString("found"));
    EXPECT_EQ(lib->FSent[1].Params.Method, QString("GET"));
    EXPECT_TRUE(lib->FSent[1].Params.URLData.isEmpty());

    QString cookies;
    EXPECT_TRUE(request.PostText("http://h/a", "x", cookies, text));
    EXPECT_EQ(cookies, QString("c=1"));
}

TEST_F(RequestFixture, GetFileSavesTheBodyOnlyOn200) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    lib->FAnswers = {{500, "Internal Server Error", {}, "error page"},
                     {200, "OK", {}, QByteArray("\x01\x02\x03", 3)}};
    EXPECT_FALSE(request.GetFile("http://h/f", path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(request.GetFile("http://h/f", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x01\x02\x03", 3));
}

TEST(HttpResponse, HeadersAreNameColonValueLinesFoundWithoutLetterCase) {
    nux::TfxHttpResponse response(200, "OK", {"Content-Type:text/plain", "X-Id: 5"}, "", "body");
    EXPECT_EQ(response.Headers().Values("content-type"), QString("text/plain"));
    EXPECT_EQ(response.Headers().Values("X-ID"), QString(" 5"));
    EXPECT_EQ(response.Document().Size(), 4);
}

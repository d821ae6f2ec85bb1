// Both HTTP back ends against the same loopback doubles: one suite, one expectation table.

#include "server/HTTPClient.h"
#include "server/HTTPLib_Indy.h"
#include "server/HTTPLib_WinHttp.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "support/Printers.h"
#include "doubles/ServerDouble.h"
#include "support/SocketDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

using nux::IfxHttpResponsePtr;
using nux::test::RecordedRequest;
using nux::test::ScriptedReply;

namespace {

struct BackEnd {
    const char* Name;
    std::function<nux::IfxHttpLibPtr()> Make;
    bool Pooled;
};

void PrintTo(const BackEnd& backEnd, std::ostream* os) {
    *os << backEnd.Name;
}

const BackEnd BackEnds[] = {
    {"Indy", &nux::GetIndyHttpLibIntf, true},
    {"WinHttp", &nux::GetWinHttpLibIntf, false},
};

class HttpBackEnd : public testing::TestWithParam<BackEnd> {
protected:
    nux::IfxHttpLibPtr lib = GetParam().Make();
    nux::TfxHttpRequest request{lib};
    nux::test::ServerDouble server;

    static QString body(const IfxHttpResponsePtr& response) {
        return qo::TfxStreamPr::LoadText(response->Document());
    }

    // The failure of a request that cannot reach its server, as the back end raises it.
    std::exception_ptr failureOf(const QString& url) {
        IfxHttpResponsePtr response;
        try {
            request.Post(url, QString("method=job_process"), response, "");
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    bool lost(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return request.SameError(e, nux::HttpErrorServerUnreachable);
        }
    }
};

} // namespace

TEST_P(HttpBackEnd, FormPostArrivesWithItsExactBytesAndContentType) {
    server.Queue(ScriptedReply::Text("Ответ"));
    const QString form = "method=job_fetch&sessionid=1234&job_id=17&text=%D0%96";
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url(), form, response, ""));
    EXPECT_EQ(body(response), QString("Ответ"));
    EXPECT_EQ(response->StatusText(), QString("OK"));
    const RecordedRequest got = server.Request(0);
    EXPECT_EQ(got.HttpMethod, "POST");
    EXPECT_EQ(got.Target, "/qor");
    EXPECT_EQ(got.RawBody, form.toUtf8());
    EXPECT_EQ(got.ContentType(), QString("application/x-www-form-urlencoded;charset=utf-8"));
    EXPECT_EQ(got.Method, QString("job_fetch"));
    EXPECT_EQ(got.SessionId, QString("1234"));
    EXPECT_EQ(got.Header("Accept-Encoding"), QString("identity"));
    EXPECT_FALSE(got.HasHeader("Expect"));
}

TEST_P(HttpBackEnd, BinaryPostCarriesItsOwnHeadersAndLargeBodiesWhole) {
    plat::TStringList headers;
    headers.Add("method=job_process");
    headers.Add("sessionid=99");
    const QByteArray data(200000, 'd');
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url("/app/qor?x=1"), data, response, "a=1;b=2", &headers));
    const RecordedRequest got = server.Request(0);
    EXPECT_EQ(got.Target, "/app/qor?x=1");
    EXPECT_EQ(got.RawBody, data);
    EXPECT_EQ(got.ContentType(), QString("application/octet-stream"));
    EXPECT_EQ(got.Method, QString("job_process"));
    EXPECT_EQ(got.SessionId, QString("99"));
    EXPECT_TRUE(got.Header("Cookie").contains("a=1")) << got.Header("Cookie").toStdString();
}

TEST_P(HttpBackEnd, RedirectWithBlankPaddedLocationIsFollowedWithTheSameRequest) {
    server.Queue(ScriptedReply::Redirect(302, "   " + server.Url("/moved").toStdString() + "   "));
    plat::TStringList headers;
    headers.Add("method=job_process");
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url(), QByteArray("payload"), response, "", &headers));
    ASSERT_EQ(server.RequestCount(), 2);
    const RecordedRequest second = server.Request(1);
    EXPECT_EQ(second.Target, "/moved");
    EXPECT_EQ(second.HttpMethod, "POST");
    EXPECT_EQ(second.RawBody, QByteArray("payload"));
    EXPECT_EQ(second.Method, QString("job_process"));
}

TEST_P(HttpBackEnd, RelativeLocationIsResolvedAgainstTheCurrentUrl) {
    server.Queue(ScriptedReply::Redirect(301, "../other/place?q=2"));
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Get(server.Url("/app/sub/qor"), "", response));
    EXPECT_EQ(server.Request(1).Target, "/app/other/place?q=2");
}

TEST_P(HttpBackEnd, RedirectChainStopsAtTheFifthRequest) {
    int step = 0;
    server.SetHandler([&](const RecordedRequest&) {
        ++step;
        return ScriptedReply::Redirect(302, "/step" + std::to_string(step));
    });
    IfxHttpResponsePtr response;
    EXPECT_FALSE(request.Get(server.Url("/start"), "", response));
    EXPECT_EQ(server.RequestCount(), 5);
    EXPECT_EQ(response->StatusCode(), 302);
    EXPECT_EQ(plat::Trim(response->Headers().Values("location")), QString("/step5"));
}

TEST_P(HttpBackEnd, StatusesOtherThan200GiveFalseAndTheResponse) {
    for (const int status : {404, 500, 503}) {
        server.Queue(ScriptedReply::Text("page " + QString::number(status), status));
        IfxHttpResponsePtr response;
        EXPECT_FALSE(request.Post(server.Url(), QString("x=1"), response, "")) << status;
        ASSERT_TRUE(response);
        EXPECT_EQ(response->StatusCode(), status);
        EXPECT_FALSE(response->StatusText().isEmpty());
        EXPECT_EQ(body(response), "page " + QString::number(status));
    }
}

TEST_P(HttpBackEnd, EmptyStatusTextIsHandedOutEmpty) {
    nux::test::RawResponder raw("HTTP/1.1 502 \r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
    IfxHttpResponsePtr response;
    EXPECT_FALSE(request.Post(raw.Url(), QString("x=1"), response, ""));
    EXPECT_EQ(response->StatusCode(), 502);
    EXPECT_EQ(plat::Trim(response->StatusText()), QString());
    EXPECT_EQ(body(response), QString("body"));
}

TEST_P(HttpBackEnd, TwoRequestsAtOnceUseTwoConnectionsAndALaterOneReusesOne) {
    server.HoldUntilConcurrent(2);
    bool results[2] = {false, false};
    std::thread first([&] {
        IfxHttpResponsePtr response;
        results[0] = request.Post(server.Url(), QString("n=1"), response, "");
    });
    std::thread second([&] {
        IfxHttpResponsePtr response;
        results[1] = request.Post(server.Url(), QString("n=2"), response, "");
    });
    first.join();
    second.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    ASSERT_EQ(server.RequestCount(), 2);
    const std::set<int> ports = {server.Request(0).PeerPort, server.Request(1).PeerPort};
    EXPECT_EQ(ports.size(), 2u);

    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url(), QString("n=3"), response, ""));
    if (GetParam().Pooled) {
        EXPECT_TRUE(ports.count(server.Request(2).PeerPort));
        EXPECT_EQ(nux::IndyHttpLibConnectionCount(lib), 2);
    } else {
        EXPECT_EQ(nux::IndyHttpLibConnectionCount(lib), -1);
    }
}

TEST_P(HttpBackEnd, ServerStoppedAndStartedAgainOnItsPortIsReachedAgain) {
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url(), QString("n=1"), response, ""));
    server.Stop();
    EXPECT_TRUE(lost(failureOf(server.Url())));
    server.Start();
    ASSERT_TRUE(request.Post(server.Url(), QString("n=2"), response, ""));
    EXPECT_EQ(server.RequestCount(), 2);
}

TEST_P(HttpBackEnd, RefusedAndResetConnectionsAreALostServer) {
    nux::test::RefusedPort refused;
    const std::exception_ptr refusal = failureOf(refused.Url());
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(lost(refusal));

    nux::test::ResetServer reset;
    const std::exception_ptr resetFailure = failureOf(reset.Url());
    ASSERT_TRUE(resetFailure);
    EXPECT_TRUE(lost(resetFailure));
    EXPECT_GE(reset.Accepted(), 1);
}

TEST_P(HttpBackEnd, OnlyTheBackEndsTransportErrorOfKind901IsALostServer) {
    nux::test::RefusedPort refused;
    const std::exception_ptr refusal = failureOf(refused.Url());
    ASSERT_TRUE(refusal);
    try {
        std::rethrow_exception(refusal);
    } catch (const std::exception& e) {
        EXPECT_FALSE(request.SameError(e, 902));
    }
    EXPECT_FALSE(request.SameError(plat::Exception("Connection refused"), nux::HttpErrorServerUnreachable));
    EXPECT_FALSE(request.SameError(plat::EOleSysError("x", 0x80004005), nux::HttpErrorServerUnreachable));
    EXPECT_FALSE(request.SameError(nux::EIdSocketError(10060, "timed out"), nux::HttpErrorServerUnreachable));
}

TEST_P(HttpBackEnd, ProxyWithBasicCredentialsIsSeenByTheProxy) {
    nux::test::RecordingProxy proxy;
    request.SetProxyServer("127.0.0.1");
    request.SetProxyPort(QString::number(proxy.Port()));
    request.SetProxyAutoAuth(false);
    request.SetProxyUserName("user");
    request.SetProxyPassword("pa:ss");
    server.Queue(ScriptedReply::Text("through"));
    IfxHttpResponsePtr response;
    ASSERT_TRUE(request.Post(server.Url(), QString("method=job_start"), response, ""));
    EXPECT_EQ(body(response), QString("through"));
    const std::vector<RecordedRequest> seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Target, server.Url().toStdString());
    EXPECT_EQ(seen[0].Header("Proxy-Authorization"), "Basic " + QByteArray("user:pa:ss").toBase64());
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Request(0).Method, QString("job_start"));
    EXPECT_FALSE(server.Request(0).HasHeader("Proxy-Authorization"));
}

TEST_P(HttpBackEnd, ProxyEnvironmentIsNeverUsedUnlessConfigured) {
    nux::test::RecordingProxy proxy;
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.Port()));
    IfxHttpResponsePtr response;
    const bool ok = request.Post(server.Url(), QString("x=1"), response, "");
    if (saved.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.RequestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, HttpBackEnd, testing::ValuesIn(BackEnds),
                         [](const testing::TestParamInfo<BackEnd>& info) {
                             return std::string(info.param.Name);
                         });

// --- what only one back end does ----------------------------------------------------------

TEST(IndyBackEnd, RefusalIsSocketError10061) {
    nux::test::RefusedPort refused;
    const nux::IfxHttpLibPtr lib = nux::GetIndyHttpLibIntf();
    nux::TfxHttpRequestParams params("POST", refused.Url());
    IfxHttpResponsePtr response;
    try {
        lib->DoRequest(params, response);
        FAIL() << "no error";
    } catch (const nux::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), nux::WSAECONNREFUSED);
        EXPECT_TRUE(e.Message().startsWith("Socket Error # 10061")) << e.Message().toStdString();
    }
}

TEST(IndyBackEnd, MethodsOtherThanPostAndBodilessGetAreRefused) {
    nux::test::ServerDouble server;
    const nux::IfxHttpLibPtr lib = nux::GetIndyHttpLibIntf();
    IfxHttpResponsePtr response;
    nux::TfxHttpRequestParams get("get", server.Url());
    get.URLData = "x";
    try {
        lib->DoRequest(get, response);
        FAIL() << "GET with a body";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), QString("not impemented"));
    }
    nux::TfxHttpRequestParams put("PUT", server.Url());
    try {
        lib->DoRequest(put, response);
        FAIL() << "PUT";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), QString("HTTP (INDY): invalid request method \"PUT\""));
    }
    EXPECT_EQ(server.RequestCount(), 0);
    // The pool still serves after refusing.
    nux::TfxHttpRequestParams post("post", server.Url());
    lib->DoRequest(post, response);
    EXPECT_EQ(response->StatusCode(), 200);
}

TEST(IndyBackEnd, ResponseCookiesAreTheirNameValueParts) {
    nux::test::ServerDouble server;
    ScriptedReply reply = ScriptedReply::Text("ok");
    reply.Headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}};
    server.Queue(reply);
    nux::TfxHttpRequest request(nux::GetIndyHttpLibIntf());
    QString cookies;
    QString text;
    ASSERT_TRUE(request.PostText(server.Url(), "x", cookies, text));
    EXPECT_EQ(cookies, QString("a=1; b=2"));
}

TEST(WinHttpBackEnd, RefusalIsCannotConnectWithItsCodeInTheMessage) {
    nux::test::RefusedPort refused;
    const nux::IfxHttpLibPtr lib = nux::GetWinHttpLibIntf();
    nux::TfxHttpRequestParams params("POST", refused.Url());
    IfxHttpResponsePtr response;
    try {
        lib->DoRequest(params, response);
        FAIL() << "no error";
    } catch (const plat::EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), nux::WinHttpErrorCannotConnect);
        EXPECT_TRUE(e.Message().endsWith("\rError code: -2147012867")) << e.Message().toStdString();
    }
}

TEST(WinHttpBackEnd, ResponseCookiesAreTheSetCookieValue) {
    nux::test::ServerDouble server;
    ScriptedReply reply = ScriptedReply::Text("ok");
    reply.Headers = {{"Set-Cookie", "a=1; Path=/"}};
    server.Queue(reply);
    nux::TfxHttpRequest request(nux::GetWinHttpLibIntf());
    QString cookies;
    QString text;
    ASSERT_TRUE(request.PostText(server.Url(), "x", cookies, text));
    EXPECT_EQ(cookies, QString("a=1; Path=/"));
}

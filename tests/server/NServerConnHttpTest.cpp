/*
 * Drives TfxHTTPConnection against a test server that records requests, checking both the bytes
 * sent and the text or exception that comes back. The parameterized tests run once with the "INDY"
 * back end and once with "WINHTTP", so an expectation has to hold for both. Replies are queued
 * before the call that takes them, and requests are then read back by index. The plain tests at
 * the end check how settings turn into a proxy, a back end and a URL.
 */
#include "server/NServerConnHttp.h"

#include "core/NError.h"
#include "core/NSettings.h"
#include "platform/IniFiles.h"
#include "qo_lib_rt/Zlibexgz.h"
#include "server/ClientIniParams.h"
#include "server/CompressionUtils.h"
#include "server/HTTPLib_Indy.h"
#include "support/Printers.h"
#include "doubles/ServerDouble.h"
#include "support/SocketDoubles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using nux::TfxHTTPConnection;
using nux::test::RecordedRequest;
using nux::test::ScriptedReply;

namespace {

// The settings live only until this returns, so the connection has to work from what its
// constructor took out of them.
std::unique_ptr<TfxHTTPConnection>
connectionTo(const QString& url, const QString& httpLib,
             std::initializer_list<std::pair<const char*, QString>> more = {}) {
    plat::TMemIniFile ini{QString()};
    ini.WriteString("HTTP", "HttpLib", httpLib);
    ini.WriteString("HTTP", "URL", url);
    for (const auto& [key, value] : more)
        ini.WriteString("HTTP", key, value);
    return std::make_unique<TfxHTTPConnection>(&ini);
}

// The server is declared before the connection because the connection's initializer asks it for
// its URL. Destruction runs the other way round, so the connection goes first.
class HttpConnection : public testing::TestWithParam<const char*> {
protected:
    nux::test::ServerDouble server;
    std::unique_ptr<TfxHTTPConnection> connection = connectionTo(server.Url(), GetParam());

    static QString task(int utf8Bytes) {
        // Two-byte letters, so that the limit is counted in bytes and not in characters.
        QString text(utf8Bytes / 2, QChar(u'Ж'));
        // An odd size needs a single-byte letter at the end: 8193 gives 4096 Cyrillic letters plus
        // one "a", which is 4097 characters but 8193 bytes.
        if (utf8Bytes % 2)
            text += u'a';
        EXPECT_EQ(text.toUtf8().size(), utf8Bytes);
        return text;
    }

    // Hands the caught error back by value so that the caller can check code and message together.
    // An exception of another type passes through and fails the test by itself.
    nux::ENError lostError(const QString& url) {
        const auto lost = connectionTo(url, GetParam());
        QString result;
        try {
            lost->ProcessJob("<TASK/>", false, result);
        } catch (const nux::ENError& e) {
            return e;
        }
        // FAIL() would return without a value, which a function with a result cannot do, so the
        // failure is added here and a stand-alone error with code -1 is returned.
        ADD_FAILURE() << "no ENError";
        return nux::ENError("none", -1);
    }
};

} // namespace

// Field names go as they are and values URL-encoded, "_" and "-" included; the server decodes them.
TEST_P(HttpConnection, FormCallsSendMethodSessionIdAndTheirFieldInThisOrder) {
    QString result;
    // Nobody has logged in yet, so the session id goes out as 0.
    connection->ProcessJob("<TASK a=\"1 2\"/>", false, result);
    // A space travels as %20 and not as a plus sign.
    EXPECT_EQ(server.Request(0).RawBody,
              QByteArray("method=job%5Fprocess&sessionid=0&task=%3CTASK%20a%3D%221%202%22%2F%3E"));

    connection->AfterLogin(1234);
    struct Case {
        std::function<void()> call;
        QByteArray body;
    };
    // The other rows escape ASCII punctuation such as "_", "-" and "<", while the Cyrillic
    // provider name in the last row is expected as plain UTF-8 bytes.
    const Case cases[] = {
        {[&] { connection->FetchJob(17, result); }, "method=job%5Ffetch&sessionid=1234&job_id=17"},
        {[&] { connection->GetJobStatus(-3); }, "method=job%5Fget%5Fstatus&sessionid=1234&job_id=%2D3"},
        {[&] { connection->CancelJob(5); }, "method=job%5Fcancel&sessionid=1234&job_id=5"},
        {[&] { connection->StartJob("<T/>"); }, "method=job%5Fstart&sessionid=1234&task=%3CT%2F%3E"},
        {[&] {
             plat::Variant metadata;
             connection->GetMetadata("Счета", metadata);
         },
         "method=get%5Fmetadata&sessionid=1234&provider_name=Счета"},
    };
    for (const Case& c : cases) {
        const int before = server.RequestCount();
        c.call();
        // This has to be an ASSERT: the next line reads the request at index before, which exists
        // only if the call sent one.
        ASSERT_EQ(server.RequestCount(), before + 1);
        const RecordedRequest got = server.Request(before);
        EXPECT_EQ(got.RawBody, c.body);
        EXPECT_EQ(got.ContentType(), QString("application/x-www-form-urlencoded;charset=utf-8"));
        // A form call carries its method and session id in the body alone; the binary call tested
        // below puts them in headers instead.
        EXPECT_FALSE(got.HasHeader("method"));
        EXPECT_FALSE(got.HasHeader("Cookie"));
    }

    // Ending the connection forgets session 1234, so the next call goes out with 0 again while the
    // object stays usable.
    connection->DoneConnection();
    connection->ProcessJob("x", false, result);
    EXPECT_EQ(server.Request(server.RequestCount() - 1).SessionId, QString("0"));
}

TEST_P(HttpConnection, CompressedTaskIsABinaryBodyPackedOnlyAbove8192Bytes) {
    connection->AfterLogin(77);
    QString result;
    // The limit itself is still sent plain: 8192 bytes are not packed, 8193 are.
    for (const int size : {10, 8192, 8193, 50001}) {
        SCOPED_TRACE(size);
        const QString text = task(size);
        const int before = server.RequestCount();
        connection->ProcessJob(text, true, result);
        const RecordedRequest got = server.Request(before);
        EXPECT_EQ(got.ContentType(), QString("application/octet-stream"));
        // In a header the method name keeps its underscore, unlike the %5F of the form body.
        EXPECT_EQ(got.Header("method"), QString("job_process"));
        EXPECT_EQ(got.Header("sessionid"), QString("77"));
        EXPECT_EQ(got.Compressed, size > 8192);
        EXPECT_EQ(got.RawBody.startsWith("gzipv2"), size > 8192);
        // RawBody is what travelled, with the "gzipv2" mark when packed, while Body is compared
        // with the original text in both cases. No byte order mark may be put before it.
        EXPECT_EQ(got.Body, text.toUtf8());
        EXPECT_FALSE(got.Body.startsWith("\xEF\xBB\xBF"));
    }
}

TEST_P(HttpConnection, HeadersOfABinaryCallNeverReachAFormCallRunningBesideIt) {
    // Both calls share one connection object, and the server holds them until two are in progress.
    // Otherwise one could finish before the other starts, and headers leaking between them would
    // go unnoticed.
    server.HoldUntilConcurrent(2);
    QString binaryResult;
    QString formResult;
    std::thread binary([&] { connection->ProcessJob("<BINARY/>", true, binaryResult); });
    std::thread form([&] { connection->FetchJob(3, formResult); });
    binary.join();
    form.join();
    ASSERT_EQ(server.RequestCount(), 2);
    // Either thread may arrive first, so the requests are told apart by their method and not by
    // their index.
    for (const RecordedRequest& got : server.Requests()) {
        if (got.Method == "job_process") {
            EXPECT_TRUE(got.HasHeader("method"));
        } else {
            EXPECT_EQ(got.Method, QString("job_fetch"));
            EXPECT_FALSE(got.HasHeader("method"));
            EXPECT_FALSE(got.HasHeader("sessionid"));
        }
    }
}

TEST_P(HttpConnection, RepliesMarkedGzipv2AreUnpackedAndPlainOnesReadAsTheyAre) {
    ScriptedReply packed = ScriptedReply::Text("<RESULT>Итог</RESULT>\r\n  ");
    packed.Zip = true;
    server.Queue(packed);
    server.Queue(ScriptedReply::Text("plain Итог \r\n"));
    QString result;
    connection->ProcessJob("<T/>", true, result);
    // Unpacking drops the line break and blanks at the end of the text; the plain reply below
    // keeps its own.
    EXPECT_EQ(result, QString("<RESULT>Итог</RESULT>"));
    connection->FetchJob(1, result);
    EXPECT_EQ(result, QString("plain Итог \r\n"));
}

TEST_P(HttpConnection, DamagedPackedReplyRaisesTheUnpackingError) {
    ScriptedReply damaged;
    // The leading mark alone sends the reply to the unpacker, which then fails on the rest.
    damaged.Body = "gzipv2 not gzip at all";
    server.Queue(damaged);
    // The preset value shows that a failed call leaves the caller's string as it was.
    QString result = "before";
    EXPECT_THROW(connection->FetchJob(1, result), qo::EZDecompressionError);
    EXPECT_EQ(result, QString("before"));
}

// A small reply that unpacks past the cap, counting the text decoded from it, is refused.
TEST_P(HttpConnection, APackedReplyPastTheCapRaisesTheUnpackingError) {
    ScriptedReply packed = ScriptedReply::Text(QString(1 << 20, QLatin1Char('a')));
    packed.Zip = true;
    server.Queue(packed);
    // Two copies are needed: the refused call uses up the first, and the call after the cap is
    // restored reads the second.
    server.Queue(packed);
    const qint64 kept = nux::MaxUnzippedSize();
    // The reply unpacks to 1 MiB, which alone would fit under this 2 MiB cap. Its decoded text
    // takes two bytes a letter, another 2 MiB, and the two together go past it.
    nux::SetMaxUnzippedSize(2 << 20);
    QString result = "before";
    EXPECT_THROW(connection->FetchJob(1, result), qo::EZDecompressionError);
    EXPECT_EQ(result, QString("before"));
    // The cap is set through a free function and not on the connection, so it has to be put back
    // for the tests that follow as well as for the next call.
    nux::SetMaxUnzippedSize(kept);
    connection->FetchJob(1, result);
    EXPECT_EQ(result.size(), 1 << 20);
}

TEST_P(HttpConnection, StatusOtherThan200RaisesItsTextAndNothingIsRead) {
    // The reply has a body on purpose: if it were read in spite of the status, result would no
    // longer be "before".
    server.Queue(ScriptedReply::Text("job started:55", 500));
    QString result = "before";
    try {
        connection->ProcessJob("<T/>", false, result);
        FAIL() << "no error";
    } catch (const nux::ENError&) {
        // ENError has its own handler ahead of the general one, so a status reported as a lost
        // connection fails with a clear message.
        FAIL() << "a status is no lost connection";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), QString("Internal Server Error"));
        EXPECT_EQ(e.ClassName(), QString("Exception"));
    }
    EXPECT_EQ(result, QString("before"));
}

TEST_P(HttpConnection, EmptyStatusTextStillNamesTheStatus) {
    // The status line ends right after the code and a blank, so there is no reason text to use as
    // the message and the number has to stand in for it.
    nux::test::RawResponder raw("HTTP/1.1 502 \r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const auto viaRaw = connectionTo(raw.Url(), GetParam());
    QString result;
    try {
        viaRaw->FetchJob(1, result);
        FAIL() << "no error";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.Message(), QString("HTTP status 502"));
    }
}

TEST_P(HttpConnection, RedirectsAreFollowedToTheAnswer) {
    // The blanks around the target must be trimmed, and the path, which has no host, is resolved
    // against the same server.
    server.Queue(ScriptedReply::Redirect(302, " /elsewhere "));
    server.Queue(ScriptedReply::Text("<OK/>"));
    QString result;
    connection->FetchJob(9, result);
    EXPECT_EQ(result, QString("<OK/>"));
    EXPECT_EQ(server.Request(1).Target, "/elsewhere");
    // The whole form is sent again after the 302; it is not replaced by a request without a body.
    EXPECT_EQ(server.Request(1).RawBody, QByteArray("method=job%5Ffetch&sessionid=0&job_id=9"));
}

TEST_P(HttpConnection, RefusedAndResetConnectionsAreTheLostConnectionError) {
    nux::test::RefusedPort refused;
    nux::test::ResetServer reset;
    for (const QString& url : {refused.Url(), reset.Url()}) {
        SCOPED_TRACE(url.toStdString());
        const nux::ENError e = lostError(url);
        EXPECT_EQ(e.Code(), qint32(0x80004004));
        // The same 32 bits read as a signed number: 2147500036 - 4294967296 = -2147467260.
        EXPECT_EQ(e.Code(), -2147467260);
        EXPECT_TRUE(e.IsServerConnectionInvalid());
        EXPECT_TRUE(e.Message().startsWith(QString("Нет соединения с сервером приложений.\r\r")))
            << e.Message().toStdString();
        // The fixed sentence and its two carriage returns must be followed by some detail, whose
        // wording may differ between back ends and causes.
        EXPECT_GT(e.Message().size(), QString("Нет соединения с сервером приложений.\r\r").size());
    }
}

TEST_P(HttpConnection, StoppedServerIsALostConnectionUntilItIsBack) {
    QString result;
    // A first successful call makes the later failure one of a server that went away. The same
    // object then recovers after Start() without being rebuilt.
    connection->FetchJob(1, result);
    server.Stop();
    EXPECT_THROW(connection->FetchJob(1, result), nux::ENError);
    server.Start();
    connection->FetchJob(1, result);
    EXPECT_EQ(result, QString("ok"));
}

TEST_P(HttpConnection, JobIdAndCancellationAreReadFromTheAnswer) {
    server.Queue(ScriptedReply::Text("<JOB job_id=\"17\"/>"));
    EXPECT_EQ(connection->StartJob("<T/>"), 17);
    server.Queue(ScriptedReply::Text("<JOB/>"));
    // An answer without a job_id counts as job 0 and raises nothing.
    EXPECT_EQ(connection->StartJob("<T/>"), 0);
    struct Case {
        const char* answer;
        bool accepted;
    };
    // Any number but 0 in these rows means accepted, so "2" does too, and a missing attribute
    // counts as refused.
    for (const Case& c : {Case{"<CANCEL ok=\"0\"/>", false}, Case{"<CANCEL ok=\"1\"/>", true},
                          Case{"<CANCEL ok=\"2\"/>", true}, Case{"<CANCEL/>", false}}) {
        server.Queue(ScriptedReply::Text(c.answer));
        EXPECT_EQ(connection->CancelJob(4), c.accepted) << c.answer;
    }
}

TEST_P(HttpConnection, StatusAndMetadataAreTheAnswerText) {
    server.Queue(ScriptedReply::Text("<STATUS globalWorkAmount=\"10\"/>"));
    EXPECT_EQ(connection->GetJobStatus(2), plat::Variant("<STATUS globalWorkAmount=\"10\"/>"));
    server.Queue(ScriptedReply::Text("<fields/>"));
    plat::Variant metadata;
    connection->GetMetadata("P", metadata);
    EXPECT_EQ(metadata, plat::Variant("<fields/>"));
}

TEST_P(HttpConnection, ProxyFromTheSettingsCarriesTheCallsWithBasicCredentials) {
    nux::test::RecordingProxy proxy;
    // ProxyEnable is left out: naming a proxy server is enough to turn the proxy on.
    const auto viaProxy = connectionTo(server.Url(), GetParam(),
                                       {{"ProxyServer", "127.0.0.1"},
                                        {"ProxyPort", QString::number(proxy.Port())},
                                        {"ProxyAuthentication", "MANUAL"},
                                        {"ProxyUser", "u"},
                                        {"ProxyPassword", "p"}});
    QString result;
    viaProxy->FetchJob(8, result);
    EXPECT_EQ(result, QString("ok"));
    // The single recorded request already carries the credentials, so no second round was needed
    // to supply them.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), QString("Basic dTpw"));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, HttpConnection, testing::Values("INDY", "WINHTTP"));

// --- construction and settings -------------------------------------------------------------

TEST(HttpConnectionSettings, ProxyRulesTable) {
    // Replaces the user's own proxy setting for the whole process, so that the expected values do
    // not depend on the machine. The text is split at the colon into server and port.
    nux::SetLanProxySource([] { return QString("userproxy:3128"); });
    struct Case {
        const char* title;
        QString enable, server, port, authentication;
        QString expectedServer, expectedPort;
        bool expectedAuto;
        QString expectedUser;
    };
    // An empty ProxyEnable is on only if a server is named, and an explicit TRUE without a server
    // falls back to the user's setting. Once on, an empty or "auto" authentication gives automatic
    // logon, "manual" or "TRUE" takes the stored user, and "NTLM" does neither.
    const Case cases[] = {
        {"empty enable with a server: on, automatic", "", "myproxy", "8080", "", "myproxy", "8080", true, ""},
        {"false with a server: off", "false", "myproxy", "8080", "", "", "", false, ""},
        {"empty enable without a server: off", "", "", "8080", "", "", "", false, ""},
        {"TRUE without a server: the user's setting", "true", "", "", "auto", "userproxy", "3128", true, ""},
        {"manual credentials", "TRUE", "p", "1", "manual", "p", "1", false, "u"},
        {"TRUE means manual", "True", "p", "1", "TRUE", "p", "1", false, "u"},
        {"unknown kind changes nothing", "", "p", "1", "NTLM", "p", "1", false, ""},
        {"other enable values are off", "yes", "p", "1", "", "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto connection = connectionTo("http://127.0.0.1:1/q", "",
                                             {{"ProxyEnable", c.enable},
                                              {"ProxyServer", c.server},
                                              {"ProxyPort", c.port},
                                              {"ProxyAuthentication", c.authentication},
                                              {"ProxyUser", "u"},
                                              {"ProxyPassword", "pw"}});
        const nux::IfxHttpRequestPtr& http = connection->HTTP();
        EXPECT_EQ(http->ProxyServer(), c.expectedServer);
        EXPECT_EQ(http->ProxyPort(), c.expectedPort);
        EXPECT_EQ(http->ProxyAutoAuth(), c.expectedAuto);
        EXPECT_EQ(http->ProxyUserName(), c.expectedUser);
        // The password follows the user name: it is set only in the rows that use manual
        // credentials.
        EXPECT_EQ(http->ProxyPassword(), c.expectedUser.isEmpty() ? QString() : QString("pw"));
    }
    // With TRUE but no proxy from either place the proxy stays off, and automatic logon with it.
    nux::SetLanProxySource([] { return QString(); });
    const auto none = connectionTo("http://127.0.0.1:1/q", "", {{"ProxyEnable", "TRUE"}});
    EXPECT_EQ(none->HTTP()->ProxyServer(), QString());
    EXPECT_FALSE(none->HTTP()->ProxyAutoAuth());
    nux::SetLanProxySource({});
}

TEST(HttpConnectionSettings, HttpLibChoosesTheBackEnd) {
    struct Case {
        const char* value;
        bool pooled;
    };
    for (const Case& c : {Case{"", true}, Case{"INDY", true}, Case{"winhttp", false}, Case{"WinHttp", false},
                          Case{"CURL", true}}) {
        const auto connection = connectionTo("http://127.0.0.1:1/q", c.value);
        const auto* request = dynamic_cast<const nux::TfxHttpRequest*>(connection->HTTP().get());
        ASSERT_NE(request, nullptr);
        // A count of 0 or more marks the pooled library and a negative one the other. An unknown
        // name such as "CURL" ends up with the pooled library, as an empty one does.
        EXPECT_EQ(nux::IndyHttpLibConnectionCount(request->Lib()) >= 0, c.pooled) << c.value;
    }
}

TEST(HttpConnectionSettings, WithoutASettingsObjectTheClientSettingsAreRead) {
    QTemporaryDir dir;
    nux::test::ServerDouble server;
    const QString path = dir.filePath("client.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + server.Url().toUtf8() + "\nHttpLib=WINHTTP\n");
    // Closing writes the buffered text to disk before the settings are read from that path.
    file.close();
    // The file name is global, so it is saved here and put back at the end. Each change is
    // followed by a reset, which makes the next reader take the settings from the new file.
    const QString saved = nux::IniFileName;
    nux::IniFileName = path;
    nux::ResetClientIniParams();

    TfxHTTPConnection connection;
    EXPECT_EQ(connection.URL(), server.Url());
    EXPECT_EQ(connection.GetConnectionMode(), QString("HTTP"));
    // These two calls must leave the connection fit for the fetch that follows.
    connection.InitConnection("user", false);
    connection.BeforeLogout();
    QString result;
    connection.FetchJob(1, result);
    EXPECT_EQ(result, QString("ok"));

    nux::IniFileName = saved;
    nux::ResetClientIniParams();
}

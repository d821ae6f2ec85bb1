#include "server/NServerConnCorba.h"

#include "support/FakeBridgeControl.h"
#include "support/Raised.h"
#include "doubles/ServerDouble.h"

#include "core/NError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace nux;
using namespace nux::test;

namespace {

// Settings of the file "test.ini" (held in memory), section CORBA.
std::unique_ptr<plat::TMemIniFile> corbaIni(const std::vector<std::pair<const char*, QString>>& values) {
    auto ini = std::make_unique<plat::TMemIniFile>(QStringLiteral("test.ini"));
    for (const auto& [name, value] : values)
        ini->WriteString("CORBA", name, value);
    return ini;
}

const QString A = "corbaloc:iiop:1.2@a:2001/";
const QString B = "corbaloc:iiop:1.2@b:2001/";

class Bridge : public testing::Test {
protected:
    Bridge() { FakeBridgeReset(); }
    ~Bridge() override { FakeBridgeReset(); }

    // A driver of the fake plugin whose objects reach the double.
    std::unique_ptr<TCorbaIntf> driver(bool useSsl = false, const QString& library = FakeBridgeFile) {
        const auto ini = corbaIni({{"Server", QStringLiteral("127.0.0.1:%1").arg(App.Http().Port())},
                                   {"UseSSL", useSsl ? "true" : "false"},
                                   {"SSLProvider", FakeBridgeFile},
                                   {"BridgeLibrary", library}});
        return std::make_unique<TCorbaIntf>(ini.get());
    }

    AppServerDouble App;
};

} // namespace

TEST(BridgeLocations, ServersFillTheLocationsNotGiven) {
    {
        const auto ini = corbaIni({{"Server", "a:2001;b:2001"}});
        const TCorbaIntf made(ini.get());
        EXPECT_EQ(made.SessionProviderLocation(), A + "SessionProvider;" + B + "SessionProvider");
        EXPECT_EQ(made.DataSetProviderLocation(), A + "DataSetProvider;" + B + "DataSetProvider");
        EXPECT_EQ(made.TransactEngineLocation(), A + "TransactEngine;" + B + "TransactEngine");
        EXPECT_FALSE(made.UseSSL());
    }
    {
        const auto ini = corbaIni({{"Server", "a:2001"}, {"DataSetProvider", "corbaloc:x"}});
        const TCorbaIntf made(ini.get());
        EXPECT_EQ(made.DataSetProviderLocation(), "corbaloc:x");
        EXPECT_EQ(made.SessionProviderLocation(), A + "SessionProvider");
    }
    const auto partial = corbaIni({{"SessionProvider", "s"}, {"TransactEngine", "t"}});
    EXPECT_EQ(MessageOf([&] { TCorbaIntf made(partial.get()); }),
              "В ini-файле 'test.ini' не найдены параметры соединения к серверу");
    EXPECT_EQ(TCorbaIntf::GetLocation({}, "SessionProvider"), "");
}

TEST_F(Bridge, InitConnectionCreatesTheObjectsInOrderWithAndWithoutSsl) {
    const QString port = QString::number(App.Http().Port());
    const QString at = "corbaloc:iiop:1.2@127.0.0.1:" + port + "/";
    const QStringList services = {
        "DataSetProvider.create",     "DataSetProvider.location(" + at + "DataSetProvider)",
        "DataSetProvider.switch5(1)", "DataSetProvider.switch7(0)",
        "TransactEngine.create",      "TransactEngine.location(" + at + "TransactEngine)",
        "TransactEngine.switch5(1)",  "TransactEngine.switch7(0)",
        "SessionProvider.create",     "SessionProvider.location(" + at + "SessionProvider)",
        "SessionProvider.switch5(1)"};
    const QStringList orb = {"ORBProvider.create", "ORBProvider.init(1)"};
    const QStringList ssl = {"SSLCertificateProvider.create",
                             "SSLCertificateProvider.0(ivanov)",
                             "SSLCertificateProvider.1(ivanov)",
                             "SSLCertificateProvider.2(ivanov)",
                             "SSLCertificateProvider.3()",
                             "ORBProvider.sslService",
                             "SSLService.enable(1)",
                             "SSLService.2(text0:ivanov)",
                             "SSLService.3(text1:ivanov)",
                             "SSLService.4(text2:ivanov)",
                             "SSLService.5(text3)",
                             "SSLService.release",
                             "SSLCertificateProvider.release"};
    struct Case {
        bool useSsl;
        bool certLogin;
        QStringList expected;
    };
    for (const Case& c : {Case{false, false, orb + services}, Case{true, false, orb + ssl + services},
                          Case{true, true, orb + services}}) {
        SCOPED_TRACE(c.expected.size());
        FakeBridgeReset();
        const auto made = driver(c.useSsl);
        made->InitConnection("ivanov", c.certLogin);
        EXPECT_EQ(FakeBridgeLog(), c.expected);
    }
}

TEST_F(Bridge, SessionIdGoesToEveryServiceAsItsLow32BitsAndDoneReleasesInOrder) {
    const auto made = driver();
    made->InitConnection("ivanov", false);
    FakeBridgeReset();
    made->AfterLogin(0x100000005LL);
    made->BeforeLogout();
    made->DoneConnection();
    EXPECT_EQ(FakeBridgeLog(),
              QStringList({"SessionProvider.sessionId(5)", "TransactEngine.sessionId(5)",
                           "DataSetProvider.sessionId(5)", "TransactEngine.switch7(0)",
                           "SessionProvider.sessionId(0)", "TransactEngine.sessionId(0)",
                           "DataSetProvider.sessionId(0)", "DataSetProvider.release",
                           "TransactEngine.release", "SessionProvider.release", "ORBProvider.release"}));
    made->DoneConnection(); // twice: nothing more
    EXPECT_EQ(FakeBridgeLog().size(), 11);
}

TEST_F(Bridge, TaskBytesTravelCompressedWhenAskedAndTheAnswerIsUnpacked) {
    const auto made = driver();
    made->InitConnection("ivanov", false);
    const QString big =
        "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"" + QString(9000, u'ж') + "\"/>";
    for (const bool compress : {false, true}) {
        FakeBridgeReset();
        QString answer;
        made->ProcessJob(big, compress, answer);
        // The double refuses the task (no TRUST_CODE) with an error text: the text came back whole.
        EXPECT_TRUE(answer.startsWith("error:<ERROR code=\"-3\">")) << answer.toStdString();
        EXPECT_EQ(App.Http().Requests().back().Compressed, compress);
        EXPECT_EQ(FakeBridgeLog(), QStringList({"TransactEngine.queryEx",
                                                compress ? "TransactEngineEx.processJob(gzipv2)"
                                                         : "TransactEngineEx.processJob(plain)",
                                                "TransactEngineEx.release"}));
    }
}

TEST_F(Bridge, PluginIsLoadedOnlyFromTheProgramFolderOrAnAbsolutePath) {
    EXPECT_EQ(MessageOf([&] { driver(false, "libservintf.so")->InitConnection("ivanov", false); }),
              "Необходимая библиотека \"libservintf.so\" не найдена!");
    EXPECT_EQ(MessageOf([&] { driver(false, "tests/libfakebridge.so")->InitConnection("ivanov", false); }),
              "Библиотека \"tests/libfakebridge.so\" загружается только из папки программы или по "
              "абсолютному пути.");
    driver(false, FakeBridgePath())->InitConnection("ivanov", false);
    EXPECT_EQ(FakeBridgeLog().value(0), "ORBProvider.create");
}

TEST_F(Bridge, PluginOfAnotherAbiVersionIsRefused) {
    FakeBridgeSet("abi_version", 2);
    EXPECT_EQ(MessageOf([&] { driver()->InitConnection("ivanov", false); }),
              "Библиотека \"libfakebridge.so\" реализует версию 2 интерфейса, а требуется версия 1.");
    EXPECT_TRUE(FakeBridgeLog().isEmpty());
}

TEST_F(Bridge, EngineWithoutTheExtendedJobInterfaceIsRefused) {
    const auto made = driver();
    made->InitConnection("ivanov", false);
    FakeBridgeSet("no_engine_ex", 1);
    QString answer;
    EXPECT_EQ(MessageOf([&] { made->ProcessJob("<X/>", false, answer); }),
              "Ошибка получения интерфейса ITransactEngineEx");
}

TEST_F(Bridge, FailingCallRaisesTheOleErrorWithTheBridgesCode) {
    const auto made = driver();
    made->InitConnection("ivanov", false);
    App.Http().Stop();
    try {
        made->GetJobStatus(17);
        FAIL() << "no exception";
    } catch (const plat::EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), ServerConnectionInvalidCode);
        EXPECT_TRUE(e.Message().startsWith("Связь с сервером приложений прервана"))
            << e.Message().toStdString();
    }
    App.Http().Start();
    EXPECT_EQ(MessageOf([] { TCorbaIntf("s", "d", "t").GetJobStatus(1); }), "Server connection not active");
}

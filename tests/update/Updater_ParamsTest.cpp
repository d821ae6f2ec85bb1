/*
 * Checks the updater's parameters against a registry hive held by the fixture and an ini file in a
 * temporary folder: the defaults, loading and writing back, the choice of the update kind in
 * force, the resource list in XML, and the merge of the server's connection settings into the
 * local file. The fixture Updater supplies the hive and clears the global UpdaterParams after each
 * test. ConnectionMerge builds on it and points the global IniFileName into the temporary folder.
 * Tests that need no global object make a TUpdaterParams of their own.
 */
#include "update/Updater_Params.h"

#include "core/NSettings.h"

#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "support/Printers.h"
#include "update/BootLogLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

using namespace nux;
using namespace nux::test;

namespace {

// Gives a process-wide name another value for the life of the object.
class TScopedName {
public:
    // std::exchange puts the new value into the variable and hands back the old one, so saving and
    // replacing are one step.
    TScopedName(QString& name, const QString& value) : FName(name), FSaved(std::exchange(name, value)) {}
    ~TScopedName() { FName = FSaved; }

private:
    // A reference to the variable itself, which must outlive this object. Scopes on the same
    // variable have to end in reverse order, so that the inner one puts back the outer one's
    // value.
    QString& FName;
    QString FSaved;
};

class Updater : public testing::Test {
protected:
    // UpdaterParams is global and would otherwise survive into the next test. This body runs
    // before the member Registry is destroyed, so the parameters go while the hive still exists.
    ~Updater() override { UpdaterParams.reset(); }

    // A failed ASSERT here leaves this helper but not the test that called it; the test goes on
    // with the failure already recorded.
    void Store(const QString& name, const plat::TRegValue& value) {
        // The root path and the section name are joined with no separator between them. Empty
        // parts are dropped, so a leading or doubled backslash adds no nameless key.
        const QStringList path = (RegRootKeyPath + "Updater").split('\\', Qt::SkipEmptyParts);
        ASSERT_TRUE(Registry.Hive()->CreateKey(path));
        ASSERT_TRUE(Registry.Hive()->SetValue(path, name, value));
    }

    plat::TScopedRegistryHive Registry;
};

} // namespace

TEST_F(Updater, InitOnAFreshRegistryGivesTheDefaults) {
    // Nothing exists before Init; an object left over from an earlier test would fail here.
    EXPECT_FALSE(UpdaterParams);
    TUpdaterParams::Init();
    ASSERT_TRUE(UpdaterParams);
    EXPECT_EQ(UpdaterParams->CurrentSection(), "Updater");
    // With nothing stored the two kinds differ, 3 here and 1 for the server. The kind in force is
    // 3, because the server's kind has not been taken.
    EXPECT_EQ(UpdaterParams->StoredUpdateKind(), 3);
    EXPECT_EQ(UpdaterParams->UpdateKind(), 3);
    EXPECT_EQ(UpdaterParams->ServerUpdateKind(), 1);
    EXPECT_EQ(UpdaterParams->CheckUpdate(), 1);
    EXPECT_EQ(UpdaterParams->Path(), "");
    EXPECT_EQ(UpdaterParams->ExPathes(), "");
    EXPECT_FALSE(UpdaterParams->isTakedServer());
    EXPECT_EQ(UpdaterParams->ConnectionIni(), "");
}

TEST_F(Updater, InitReadsTheSectionUpdaterAndChangesGoBackThere) {
    // The values must be in the hive before Init, which is what reads them. CheckUpdate is left
    // out on purpose of the stored set, so its default of 1 is expected below.
    Store("UpdateKind", plat::TRegValue::Int(2));
    Store("Path", plat::TRegValue::String("/srv/обновления"));
    TUpdaterParams::Init();
    EXPECT_EQ(UpdaterParams->StoredUpdateKind(), 2);
    EXPECT_EQ(UpdaterParams->Path(), "/srv/обновления");
    EXPECT_EQ(UpdaterParams->CheckUpdate(), 1);

    // The setters write through to the registry: the second object sees both values after its own
    // Load, with no save call in between. The kind stored earlier must stay 2.
    UpdaterParams->SetCheckUpdate(0);
    UpdaterParams->SetExPathes("a;b");
    TUpdaterParams reread;
    reread.Load();
    EXPECT_EQ(reread.CheckUpdate(), 0);
    EXPECT_EQ(reread.ExPathes(), "a;b");
    EXPECT_EQ(reread.StoredUpdateKind(), 2);
}

TEST_F(Updater, TheKindInForceIsTheServersOnlyWhenKnownAndLeftToIt) {
    struct Case {
        int stored;
        bool takedServer;
        int inForce;
    };
    // Only the stored kind 3 gives way to the server, and only once the server's kind is taken:
    // {3, true} yields 5, {3, false} stays 3. Kinds 2 and 0 hold even with the flag set.
    const Case cases[] = {{3, false, 3}, {3, true, 5}, {2, false, 2}, {2, true, 2}, {0, true, 0}};
    TUpdaterParams params;
    params.Load();
    // 5 occurs nowhere among the stored kinds, so a result of 5 can have come only from the
    // server's value.
    params.SetServerUpdateKind(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.takedServer);
        params.SetStoredUpdateKind(c.stored);
        params.SetisTakedServer(c.takedServer);
        EXPECT_EQ(params.UpdateKind(), c.inForce);
    }
}

TEST_F(Updater, TheResourceListNamesTheClientProgramAndItsModules) {
    // No Load is called: the list does not depend on stored parameters.
    const TUpdaterParams params;
    EXPECT_EQ(
        params.ResData(),
        "<RESOURCELIST CAPTION=\"Список ресурсов\">  <RESOURCE>    <RESOURCE NAME=\"INI\" "
        "CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\">      <ITEM>        <ITEM PATH=\"*.INI\"/>"
        "      </ITEM>    </RESOURCE>    <RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской "
        "части\" REQUIRED=\"1\">      <ITEM>        <ITEM PATH=\"UPDATER.EXE\"/>      </ITEM>    "
        "</RESOURCE>    <RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\">      "
        "<ITEM>        <ITEM PATH=\"MAINCONTROLLER.EXE\"/>        <ITEM PATH=\"*.OCX\"/>        <ITEM "
        "PATH=\"KILLCACHE.BAT\"/>        <ITEM PATH=\"*.SO\"/>      </ITEM>    </RESOURCE>  </RESOURCE> "
        "</RESOURCELIST>");
    qo::TXmlElement data;
    params.GetResData(data);
    EXPECT_EQ(data.TagName(), "RESOURCELIST");
    // Either value of the flag gives the same names here. INI, marked REQUIRED="0", is missing
    // from both lists.
    EXPECT_EQ(TUpdaterParams::GetResNames(data, true), QStringList({"UPDATER", "CLIENT"}));
    EXPECT_EQ(TUpdaterParams::GetResNames(data, false), QStringList({"UPDATER", "CLIENT"}));

    // RESOURCE and ITEM are each nested in an element of the same name: the outer RESOURCE wraps
    // the named ones, and the outer ITEM holds the ITEM elements that carry PATH.
    const qo::TXmlElement items(data.SelectSingleNode("RESOURCE/RESOURCE[@NAME='CLIENT']/ITEM"));
    ASSERT_TRUE(items);
    QStringList paths;
    for (qo::TXmlElement item = items.FirstChildElement(); item; item = item.NextSiblingElement())
        paths << item.GetAttribute("PATH");
    EXPECT_EQ(paths, QStringList({"MAINCONTROLLER.EXE", "*.OCX", "KILLCACHE.BAT", "*.SO"}));
}

TEST_F(Updater, TheClientItemFollowsMainControllerAsTheParametersAreMade) {
    // The name has to be replaced before the parameters are constructed. It appears in the list in
    // upper case, client.exe as CLIENT.EXE.
    TScopedName controller(MainController, "client.exe");
    const TUpdaterParams params;
    EXPECT_TRUE(params.ResData().contains("<ITEM PATH=\"CLIENT.EXE\"/>"));
    {
        // Upper-casing must cover Cyrillic letters and leave the escape for the quotation mark
        // alone: XML knows &quot; but not &QUOT;, so a list with the latter would not parse.
        TScopedName odd(MainController, "Клиент \"1\".exe");
        const TUpdaterParams quoted;
        qo::TXmlElement data;
        quoted.GetResData(data);
        EXPECT_EQ(data.SelectSingleNode("RESOURCE/RESOURCE[@NAME='CLIENT']/ITEM/ITEM").Xml(),
                  "<ITEM PATH=\"КЛИЕНТ &quot;1&quot;.EXE\"/>");
    }
}

TEST_F(Updater, ResourceNamesNeedTheWrapper) {
    // The required resource sits directly under the root, without the wrapping element, and is
    // therefore not found.
    const qo::TXmlElement bare =
        qo::TXmlDocument::Load("<RESOURCELIST><RESOURCE NAME=\"A\" REQUIRED=\"1\"/></RESOURCELIST>")
            .DocumentElement();
    EXPECT_TRUE(TUpdaterParams::GetResNames(bare, true).isEmpty());
    // The element names L and R show that position counts, not the tag. REQUIRED is compared as
    // text: "01" equals 1 as a number, yet B is left out, as is C, which has no such attribute.
    const qo::TXmlElement mixed =
        qo::TXmlDocument::Load("<L><RESOURCE><R NAME=\"A\" REQUIRED=\"1\"/><R NAME=\"B\" REQUIRED=\"01\"/>"
                               "<R NAME=\"C\"/><R NAME=\"D\" REQUIRED=\"1\"/></RESOURCE></L>")
            .DocumentElement();
    EXPECT_EQ(TUpdaterParams::GetResNames(mixed, true), QStringList({"A", "D"}));
}

namespace {

class ConnectionMerge : public Updater {
protected:
    // SetLogPath runs after the initializers, when IniFileName already points into the temporary
    // folder.
    ConnectionMerge() : FIniName(IniFileName, Dir.filePath("qor2clnt.ini")) { SetLogPath(); }

    // In the ANSI code page, as settings files are kept.
    void WriteFile(const QString& text) {
        QFile file(IniFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(plat::AnsiEncode(text));
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray FileText() const {
        QFile file(IniFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The order of these members matters: FIniName is initialized from Dir, and on destruction the
    // old name is put back before the folder is removed.
    QTemporaryDir Dir;
    TScopedName FIniName;
    TUpdaterParams Params;
};

} // namespace

TEST_F(ConnectionMerge, OneServerKeyReplacesItsValueAndKeepsEverythingElse) {
    const QString file = "[SERVER]\r\nServerMode=HTTP\r\nInteractive=FALSE\r\n"
                         "[HTTP]\r\nURL=http://old/qor\r\nHttpLib=INDY\r\n"
                         "[Forms]\r\nLast=Главная\r\n";
    WriteFile(file);
    Params.SetConnectionIni("[SERVER]\r\nServerMode=CORBA\r\n");
    const std::unique_ptr<plat::TMemIniFile> merged = Params.CreateConnectionIniFile();
    EXPECT_EQ(merged->FileName(), IniFileName);
    // Sections and keys must keep the order they have in the file, not just their values.
    EXPECT_EQ(merged->ReadSections(), QStringList({"SERVER", "HTTP", "Forms"}));
    EXPECT_EQ(merged->ReadSectionValues("SERVER"), QStringList({"ServerMode=CORBA", "Interactive=FALSE"}));
    EXPECT_EQ(merged->ReadSectionValues("HTTP"), QStringList({"URL=http://old/qor", "HttpLib=INDY"}));
    EXPECT_EQ(merged->ReadSectionValues("Forms"), QStringList({"Last=Главная"}));
    // The caller saves it; until then the file is as it was.
    EXPECT_EQ(FileText(), plat::AnsiEncode(file));
    merged->UpdateFile();
    // A new object reads the file again, which shows that UpdateFile reached the disk.
    EXPECT_EQ(plat::TMemIniFile(IniFileName).ReadString("SERVER", "ServerMode", ""), "CORBA");
}

TEST_F(ConnectionMerge, OnlyConnectionKeysAreTakenAndNothingThatNamesCode) {
    // The log may already hold lines from earlier, so only those added after this point are
    // compared.
    const qsizetype logged = BootLogLines().size();
    WriteFile("[CORBA]\r\nBridgeLibrary=libservintf.so\r\nServer=a:1\r\n[Other]\r\nA=1\r\n");
    // The text differs in form from the local file: bare line feeds, a section name in lower case
    // and a value that itself contains an equals sign.
    Params.SetConnectionIni("[http]\nurl=https://new/qor\nProxyPassword=p=w\n"
                            "[CORBA]\nServer=b:2;c:3\nBridgeLibrary=/tmp/evil.so\nSSLProvider=Evil.Class\n"
                            "[COMMON]\nURL=https://common\nSSLProvider=Evil.Class\n"
                            "[Other]\nA=2\n[PLUGINS]\nLoad=/tmp/evil.so\n");
    const std::unique_ptr<plat::TMemIniFile> merged = Params.CreateConnectionIniFile();
    // Server is replaced where it stands, while BridgeLibrary keeps the local value although the
    // server sent another.
    EXPECT_EQ(merged->ReadSectionValues("CORBA"),
              QStringList({"BridgeLibrary=libservintf.so", "Server=b:2;c:3"}));
    // The new section gets the spelling HTTP, but the key stays as sent. A value begins after the
    // first equals sign, so "ProxyPassword=p=w" keeps "p=w" whole.
    EXPECT_EQ(merged->ReadSectionValues("HTTP"), QStringList({"url=https://new/qor", "ProxyPassword=p=w"}));
    // Acceptance goes by key, not by section: URL is taken from COMMON and SSLProvider is refused.
    EXPECT_EQ(merged->ReadSectionValues("COMMON"), QStringList({"URL=https://common"}));
    EXPECT_EQ(merged->ReadSectionValues("Other"), QStringList({"A=1"}));
    // A section whose keys are all refused is not created.
    EXPECT_FALSE(merged->SectionExists("PLUGINS"));

    const QStringList log = BootLogLines().mid(logged);
    const QStringList refused = {"[CORBA] BridgeLibrary", "[CORBA] SSLProvider", "[COMMON] SSLProvider",
                                 "[Other] A", "[PLUGINS] Load"};
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(log.size(), refused.size());
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_TRUE(
            log[i].contains("WARNING: The server's connection setting " + refused[i] + " was not applied"))
            << log[i].toStdString();
        // Values never reach the log.
        EXPECT_FALSE(log[i].contains("evil")) << log[i].toStdString();
    }
}

TEST_F(ConnectionMerge, AMissingFileStartsEmpty) {
    Params.SetConnectionIni("[HTTP]\r\nURL=http://h/qor\r\n");
    const std::unique_ptr<plat::TMemIniFile> merged = Params.CreateConnectionIniFile();
    EXPECT_EQ(merged->ReadSections(), QStringList({"HTTP"}));
    EXPECT_EQ(merged->ReadString("HTTP", "URL", ""), "http://h/qor");
    // Merging alone does not create the file.
    EXPECT_FALSE(QFile::exists(IniFileName));
}

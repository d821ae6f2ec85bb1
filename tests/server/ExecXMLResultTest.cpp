/*
 * Runs jobs through ExecJobXMLEx against the fixture's App, once for each driver in ServerModes,
 * and checks the result object that the job's callback receives. Packets listed under
 * files_for_transfer are cut out of the result text and stored as dpt_*.tmp files in
 * DataPacketFolder(), where a packet is found by its ident and the number of its sub-result. Such
 * a file lasts as long as the result object unless saveFile was called for it. Tests therefore
 * read packets inside the callback or while they still hold the result.
 */
#include "server/ExecXMLResult.h"

#include "support/FakeServerDialogs.h"
#include "support/ServerFixture.h"

#include "server/ServIntf.h"
#include "support/Raised.h"

#include "qo_lib_rt/Xmlutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace nux;
using namespace nux::test;

namespace {

qo::TXmlElement element(const QString& xml) {
    return qo::LoadFromXML(xml).DocumentElement();
}

// The pattern repeats every 251 bytes, which does not divide the 16384 bytes of a part: the second
// part starts 69 bytes into the pattern. Swapped or repeated parts therefore change the content
// and are noticed.
QByteArray bytes(int size, char seed) {
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i % 251);
    return out;
}

// The body is inserted as it stands, so it must already be valid XML. The three-argument form of
// arg replaces all markers in one pass, so a "%1" inside the body would stay text.
QString packetFile(const QString& ident, const QString& type, const QString& body = {}) {
    return QStringLiteral("<file data_packet_ident=\"%1\" transfer_type=\"%2\">%3</file>")
        .arg(ident, type, body);
}

QString inCData(const QString& ident, const QByteArray& content) {
    return packetFile(ident, "in_cdata", "<![CDATA[" + QString::fromLatin1(content.toBase64()) + "]]>");
}

QStringList packetFilesOnDisk() {
    return QDir(DataPacketFolder()).entryList({"dpt_*.tmp"}, QDir::Files);
}

// The message (of an ENError: its Msg) of what action raises.
template <class F> QString raisedBy(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return GetErrorMsg(e);
    }
    return QStringLiteral("<no exception>");
}

// A file that cannot be opened reads as empty, the same as an empty file, so this shows a packet
// only when compared with content that is not empty.
QByteArray contentOf(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result and the error a job's OnFinished received.
struct TFinished {
    // Holding Result keeps the packet files on disk after the job has ended.
    int Calls = 0;
    IExecXMLResultPtr Result;
    QString Error;
};

class XmlResults : public TServerTest {
protected:
    // NServer outlives a single test, so each test initializes it and logs in anew, and the
    // destructor closes it with Done.
    XmlResults() {
        InitServer(NServer);
        Login(NServer);
    }
    ~XmlResults() override { NServer.Done(); }

    // Runs <name action="run"/>, answered with the text, and keeps the result object.
    TFinished run(const QString& answer, const std::function<void(const IExecXMLResultPtr&)>& look = {},
                  const QString& name = QStringLiteral("REPORT")) {
        // The answer is registered under the task's name and action and has to be there before the
        // job runs.
        App.AddAnswer(name, "run", answer);
        TFinished finished;
        // The callback runs before ExecJobXMLEx returns, so it can hold references to locals of
        // this method.
        ExecJobXMLEx(element("<" + name + " action=\"run\"/>"),
                     [&](const IExecXMLResultPtr& result, std::unique_ptr<plat::Exception>& e) {
                         ++finished.Calls;
                         finished.Result = result;
                         // The error is noted but left in e, so ExecJobXMLEx still raises it to
                         // the caller. The look function runs only for a job without an error.
                         if (e)
                             finished.Error = e->Message();
                         else if (look)
                             look(result);
                     });
        return finished;
    }

    TFakeServerDialogs Dialogs;
};

} // namespace

TEST_P(XmlResults, PacketByTransferIdComesInPartsOfTheExactOffsetsAndIsDropped) {
    const QByteArray content = bytes(16384 + 16384 + 100, 'a');
    App.AddTransfer("T7", content);
    QByteArray received;
    QString name;
    run("<RESULT><files_for_transfer>" +
            packetFile("P", "by_file_transfer_id").replace("<file ", "<file file_transfer_id=\"T7\" ") +
            "</files_for_transfer></RESULT>",
        [&](const IExecXMLResultPtr& result) {
            // Name and content are taken here because the value run returns is dropped, and the
            // result and its file go with it.
            name = result->getFileName("P");
            received = contentOf(name);
            EXPECT_EQ(result->getResultText(), "<RESULT/>");
        });
    EXPECT_EQ(received, content);
    const std::vector<AppCall> parts = App.Tasks("STOREDATAONCLIENTINFILEPROCESSOR");
    QStringList asked;
    for (const AppCall& call : parts)
        asked << call.Action() + " " + call.Task.Attr("from") + " " + call.Task.Attr("length") + " " +
                     call.Task.Attr("file_transfer_id");
    // Positions count from 1. The 32868 bytes come as 16384, 16384 and 100; the request from 32869
    // brings nothing and ends the loop, and only then is the transfer dropped. dropPart carries
    // neither from nor length, which leaves the three blanks.
    EXPECT_EQ(asked, QStringList({"getPart 1 16384 T7", "getPart 16385 16384 T7", "getPart 32769 16384 T7",
                                  "getPart 32869 16384 T7", "dropPart   T7"}));
    EXPECT_FALSE(App.HasTransfer("T7"));
    EXPECT_FALSE(QFile::exists(name)); // gone with the result
}

TEST_P(XmlResults, FailedDownloadLeavesNoFile) {
    struct Case {
        QString brokenPart;
        QString raised;
    };
    const Case cases[] = {
        {ServerErrorText(-9, "Сеанс передачи прерван"), "Сеанс передачи прерван"},
        // A part that claims bytes but brings none would be asked for again and again.
        {"<RESULT file_body_part_length=\"16384\"/>",
         "Передача пакета данных. Часть с позиции 16385 объявлена длиной 16384 байт, а получено 0 байт."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raised.toStdString());
        App.AddTransfer("T8", bytes(40000, 'x'));
        // The second part is the broken one, which is why the message names position 16385, the
        // first byte after a part of 16384.
        App.BreakTransfer("T8", 2, c.brokenPart);
        const int before = int(App.Tasks("STOREDATAONCLIENTINFILEPROCESSOR").size());
        TFinished finished;
        const QString raised = raisedBy([&] {
            finished = run("<RESULT><files_for_transfer><file data_packet_ident=\"P\" "
                           "transfer_type=\"by_file_transfer_id\" file_transfer_id=\"T8\"/>"
                           "</files_for_transfer></RESULT>");
        });
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(finished.Calls, 0);
        // App keeps the tasks of earlier cases, so the difference is counted: one good part and
        // one broken, with no repeat and no dropPart after the failure.
        EXPECT_EQ(int(App.Tasks("STOREDATAONCLIENTINFILEPROCESSOR").size()), before + 2);
        EXPECT_TRUE(packetFilesOnDisk().isEmpty()) << packetFilesOnDisk().join(' ').toStdString();
    }
}

TEST_P(XmlResults, PacketsOfTaskResultsAreKeyedByTheirSubResult) {
    const QByteArray first = "первый пакет";
    const QByteArray second = bytes(3000, 'q');
    TFinished finished =
        run("<TASK><RESULT a=\"1\"/><RESULT b=\"2\"><files_for_transfer>" + inCData("P", second) +
                inCData("ACT_1", first) + inCData("contract", first) + inCData("other", first) +
                "</files_for_transfer></RESULT></TASK>",
            [&](const IExecXMLResultPtr& result) {
                // Without a number getFileName looks in sub-result 0, and P came with the second
                // RESULT, which is number 1.
                EXPECT_EQ(MessageOf([&] { result->getFileName("P"); }),
                          "Отсутствует пакет данных с идентификатором \"job#_0_dataPacketId_P\".");
                EXPECT_EQ(contentOf(result->getFileName("P", 1)), second);
                QStringList idents;
                // The name matches anywhere in the ident and in any letter case: "act" finds
                // "ACT_1" and also the end of "contract", but neither P nor other.
                const QStringList files = result->getFiles("act", 1, idents);
                EXPECT_EQ(idents, QStringList({"ACT_1", "contract"}));
                ASSERT_EQ(files.size(), 2);
                EXPECT_EQ(contentOf(files[0]), first);
                result->getAllFiles(1, idents);
                EXPECT_EQ(idents, QStringList({"P", "ACT_1", "contract", "other"}));
                // The list still holds four idents from the call before; a sub-result without
                // packets must clear it.
                result->getAllFiles(0, idents);
                EXPECT_TRUE(idents.isEmpty());
                // This takes the packet out of the cleanup: once the result is released below, it
                // is the only file left.
                result->saveFile("contract", 1);
            });
    ASSERT_EQ(finished.Calls, 1);
    EXPECT_EQ(finished.Result->getResultText(), "<TASK><RESULT a=\"1\"/><RESULT b=\"2\"/></TASK>");
    // Owner-only files in an owner-only folder: the packets hold budget data.
    struct stat info {};
    const QString kept = finished.Result->getFileName("contract", 1);
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(DataPacketFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("dpt_"));
    finished.Result.reset();
    EXPECT_EQ(packetFilesOnDisk(), QStringList{QFileInfo(kept).fileName()});
    // A saved packet is no longer removed by the result, and one left behind would break the tests
    // that expect an empty packet folder.
    QFile::remove(kept);
}

TEST_P(XmlResults, BadFileElementsRaiseTheirMessagesAndLeaveNoFile) {
    struct Case {
        QString file;
        QString raised;
    };
    const Case cases[] = {
        {packetFile("P", "by_mail"), "Неизвестный тип передачи данных."},
        {packetFile("P", "by_file_transfer_id"), "Передача пакета данных. Ошибка при получение атрибута "
                                                 "\"file_transfer_id\". Could not convert variant "
                                                 "of type (Null) into type (OleStr)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own task name, REPORT1 and REPORT2, so the answer registered for one
        // cannot serve the other.
        const QString name = QStringLiteral("REPORT%1").arg(++n);
        EXPECT_EQ(raisedBy([&] {
                      run("<RESULT><files_for_transfer>" + c.file + "</files_for_transfer></RESULT>", {},
                          name);
                  }),
                  c.raised);
        EXPECT_TRUE(packetFilesOnDisk().isEmpty());
    }
}

TEST_P(XmlResults, WarningsAndHintsAreShownAndKeptWithTheResult) {
    TFinished finished =
        run("<RESULT><WARNINGS><W>Осторожно</W></WARNINGS><HINTS><H>Один</H><H>Два</H></HINTS></RESULT>");
    ASSERT_EQ(finished.Calls, 1);
    // A single message is shown without a number, while two or more are numbered from 1; each ends
    // with a line break. getWarnings returns the same text, and both elements are gone from the
    // result text.
    EXPECT_EQ(Dialogs.Shown, QStringList({"warning: Осторожно\r\n", "information: 1. Один\r\n2. Два\r\n"}));
    EXPECT_EQ(finished.Result->getWarnings(), "Осторожно\r\n");
    EXPECT_EQ(finished.Result->getResultText(), "<RESULT/>");
}

TEST_P(XmlResults, ServerErrorReachesOnFinishedAsEAndIsRaisedUnlessCleared) {
    App.AddError({"REPORT", "run", ServerErrorText(55, "Отчёт недоступен"), {}, -1});
    int calls = 0;
    // clear is captured by value because the inner callback runs after this lambda has returned;
    // calls is a reference so that both runs add to one count.
    const auto expectError = [&](bool clear) {
        return [&calls, clear](const IExecXMLResultPtr& result, std::unique_ptr<plat::Exception>& e) {
            ++calls;
            // A failed job still hands over a result object, so the callback may use it without a
            // null check; only its text is empty.
            EXPECT_TRUE(result->getResultText().isEmpty());
            ASSERT_TRUE(e);
            EXPECT_EQ(GetErrorMsg(*e), "Отчёт недоступен");
            if (clear)
                e.reset();
        };
    };
    EXPECT_EQ(raisedBy([&] { ExecJobXMLEx(element("<REPORT action=\"run\"/>"), expectError(false)); }),
              "Отчёт недоступен");
    // The callback gets e by reference, and resetting it tells ExecJobXMLEx that the error has
    // been dealt with, so nothing is raised.
    EXPECT_EQ(raisedBy([&] { ExecJobXMLEx(element("<REPORT action=\"run\"/>"), expectError(true)); }),
              "<no exception>");
    EXPECT_EQ(calls, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, XmlResults, testing::ValuesIn(ServerModes));

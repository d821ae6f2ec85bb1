// Provider-mode stores filled from the application server double over real HTTP, through NServer:
// the request path from a store to the server and back.

#include "data/NDataStore.h"

#include "core/IKnownProgress.h"
#include "core/NError.h"
#include "support/Raised.h"
#include "support/ServerFixture.h"

#include "StoreChecks.h"

using namespace nux;
using namespace nux::test;

namespace {

// ID, NAME, SUMMA and COMMENT; names sort in the order of the ids unless a test changes them.
ProviderTable accountsTable(int rows) {
    // The numbers in the names are padded to three digits, so that text order equals numeric
    // order: Счёт 002 comes before Счёт 010.
    ProviderTable table;
    table.Fields = {{"ID", dtLong}, {"NAME", dtString, 20}, {"SUMMA", dtCurrency}, {"COMMENT", dtString, 50}};
    table.HeaderFields = {{"SUM_SUMMA", dtCurrency}};
    table.ParamFields = {{"P_DATE", dtDateTime}};
    table.Header = {{"SUM_SUMMA", "999,5"}, {"RECORD_COUNT", QString::number(rows)}};
    for (int i = 1; i <= rows; ++i)
        table.Rows.push_back({{QString::number(i), QStringLiteral("Счёт %1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("%1,5").arg(i), QStringLiteral("прим %1").arg(i)},
                              1});
    table.Version = 10;
    return table;
}

// A progress window that records what it is told; its stop button is pressed after a number of
// packets, and a hook runs at every position.
class TFakeProgress : public IKnownProgress {
public:
    // Kept apart from the window because the code under test destroys the window before the test
    // reads the results. The log therefore has to outlive it.
    struct TLog {
        QString Description;
        QString Action;
        int Min = 0;
        int Max = 0;
        std::vector<int> Positions;
        int BroughtToFront = 0;
        bool Freed = false;
        int StopAfter = 0;
        std::function<void()> OnPosition;
    };

    TFakeProgress(TLog& log, const QString& description, int min, int max) : FLog(log) {
        FLog.Description = description;
        FLog.Min = min;
        FLog.Max = max;
    }
    ~TFakeProgress() override { FLog.Freed = true; }

    int GetMin() const override { return FLog.Min; }
    void SetMin(int Value) override { FLog.Min = Value; }
    int GetMax() const override { return FLog.Max; }
    void SetMax(int Value) override { FLog.Max = Value; }
    int GetPosition() const override { return FLog.Positions.empty() ? 0 : FLog.Positions.back(); }
    // The position is recorded before the hook runs, so the hook and the next GetTerminated
    // already count it.
    void SetPosition(int Value) override {
        FLog.Positions.push_back(Value);
        if (FLog.OnPosition)
            FLog.OnPosition();
    }
    QString GetDescription() const override { return FLog.Description; }
    void SetDescription(const QString& Value) override { FLog.Description = Value; }
    QString GetAction() const override { return FLog.Action; }
    void SetAction(const QString& Value) override { FLog.Action = Value; }
    // Derived from the number of positions: with StopAfter at 2 it turns true at the second one,
    // and 0 means the stop button is never pressed. That is why SetTerminated has nothing to
    // store.
    bool GetTerminated() const override {
        return FLog.StopAfter > 0 && int(FLog.Positions.size()) >= FLog.StopAfter;
    }
    void SetTerminated(bool) override {}
    void BringToFront() override { ++FLog.BroughtToFront; }

private:
    TLog& FLog;
};

class StoreFetch : public TServerTest {
protected:
    StoreFetch() {
        InitServer(NServer);
        Login(NServer);
        // The login makes requests of its own; the number is kept so that a test can subtract it
        // from the total.
        LoginCalls = int(App.Calls().size());
        App.SetProvider("ACCOUNTS", accountsTable(5));
        store.SetName("ds");
        store.Fields().AddField("ID", dtLong);
        store.Fields().AddField("NAME", dtString, 20);
        store.Fields().AddField("SUMMA", dtCurrency);
        // COMMENT exists at the server but is not asked for, while LOCALNOTE below is known to the
        // store alone. Neither appears in the field list of a request.
        store.Fields().AddField("COMMENT", dtString, 50)->SetDemand(false);
        store.Fields().AddField("LOCALNOTE", dtString, 10)->SetLocalOnly(true);
        store.Params().AddParam("P_DATE", dtDateTime)->SetAsNString("2024-03-01");
        store.Params().AddParam("P_UNUSED", dtLong)->SetUtilized(false);
        store.Header().AddHeadValue("SUM_SUMMA", dtCurrency);
        store.SetIndexFields("NAME");
        store.SetProviderName("ACCOUNTS");
        // With five rows in the table a full load takes three packets, of 2, 2 and 1 rows.
        store.SetPacketSize(2);
        store.AddEvent([this](TNDataStore&, TEventCode code, const TNChangeData&) { events << code; }, 9);
    }
    // The store is closed while the server connection is still up, and the connection is shut down
    // after it.
    ~StoreFetch() override {
        store.Close();
        NServer.Done();
    }

    // Builds a new list of copies on every call. Keep the list in a variable before taking a
    // reference to one of its elements.
    std::vector<XmlItem> fetches() const {
        std::vector<XmlItem> tasks;
        for (const AppCall& call : App.Tasks("DATASETFETCH", "fetch"))
            tasks.push_back(call.Task);
        return tasks;
    }
    // Follows the current index, so values come in sorted order and not in the order in which the
    // rows lie in the store.
    QStringList column(const QString& name) {
        QStringList values;
        const int at = store.GetFieldIndex(name);
        for (int i = 0; i < store.FetchedCount(); ++i)
            values << store.GetRowFieldString(store.GetCurIndex()->Get(i), at);
        return values;
    }
    void editTable(const std::function<void(ProviderTable&)>& edit) { App.EditProvider("ACCOUNTS", edit); }

    QList<TEventCode> events; // outlives the store, which reports its destruction
    TNDataStore store;
};

} // namespace

TEST_P(StoreFetch, PacketsGoOutWithTheStoresListsAndTheKeyOfTheLastRow) {
    store.Open();
    ASSERT_TRUE(store.Active());
    EXPECT_EQ(store.FetchedCount(), 2);
    ASSERT_EQ(fetches().size(), 1u);
    const XmlItem first = fetches()[0];
    // Names, values and order are all compared. P_UNUSED is missing because it is not utilized,
    // and RECORD_COUNT is asked for although the fixture never adds it to the header.
    const std::vector<std::pair<QString, QString>> expectedFirst = {{"action", "fetch"},
                                                                    {"providerName", "ACCOUNTS"},
                                                                    {"paramNames", "P_DATE"},
                                                                    {"paramValues", "2024-03-01"},
                                                                    {"fields", "ID;NAME;SUMMA"},
                                                                    {"indexFieldNames", "NAME"},
                                                                    {"indexFieldValues", "emptyArray"},
                                                                    {"headFields", "RECORD_COUNT;SUM_SUMMA"},
                                                                    {"maxRows", "2"},
                                                                    {"dataVersion", "0"},
                                                                    {"zip_result", "1"},
                                                                    {"TRUST_CODE", ExpectedTrustCode(first)}};
    EXPECT_EQ(first.Attributes, expectedFirst);
    EXPECT_EQ(store.Version(), 10);
    EXPECT_EQ(store.ServerRecordCount(), 5);
    EXPECT_EQ(store.Header().GetHeadValue("RECORD_COUNT")->AsNString(), "5");
    EXPECT_EQ(store.Header().GetHeadValue("SUM_SUMMA")->AsNString(), "999,5");
    // Fields not asked for arrive empty.
    EXPECT_EQ(column("COMMENT"), QStringList({"", ""}));
    EXPECT_EQ(column("SUMMA"), QStringList({"1,5", "2,5"}));

    EXPECT_TRUE(store.FetchNextPacket(false));
    const XmlItem next = fetches()[1];
    // The next packet is asked for by the index value of the last row held, Счёт 002, and no
    // longer by the empty mark of a first request. The version sent is the one the first packet
    // brought.
    EXPECT_EQ(next.Attr("indexFieldValues"), "Счёт 002");
    EXPECT_EQ(next.Attr("dataVersion"), "10");
    EXPECT_EQ(next.Attr("maxRows"), "2");
    EXPECT_EQ(next.AttrNames(), first.AttrNames());

    EXPECT_TRUE(store.FetchAll());
    EXPECT_TRUE(store.AllFetched());
    EXPECT_EQ(column("ID"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(fetches().size(), 3u);
    // One data event per packet.
    EXPECT_EQ(events.count(evData), 3);
}

TEST_P(StoreFetch, IndexFieldsAreDemandedAgainBeforeTheyAreAsked) {
    // The fixture switched COMMENT off, but its value is needed to form the key of the next
    // packet, so using it in the index puts it back among the requested fields. The minus sign
    // sorts it downwards.
    store.SetIndexFields("-COMMENT;ID");
    store.Open();
    EXPECT_EQ(fetches()[0].Attr("fields"), "ID;NAME;SUMMA;COMMENT");
    EXPECT_EQ(fetches()[0].Attr("indexFieldNames"), "-COMMENT;ID");
    EXPECT_EQ(column("COMMENT"), QStringList({"прим 5", "прим 4"}));
    store.FetchNextPacket(false);
    // One value for each index field of the last row, in index order and joined by semicolons; the
    // minus sign does not show here.
    EXPECT_EQ(fetches()[1].Attr("indexFieldValues"), "прим 4;4");
}

TEST_P(StoreFetch, LaterPacketReplacesDeletesAndAddsRows) {
    store.Open();
    EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
    // Three edits, each raising the table's version by one, from 10 to 13.
    editTable([](ProviderTable& table) {
        table.Put({"1", "Счёт 999", "1,5", ""}); // now sorts last: comes again in a later packet
        table.Remove("2");
        table.Put({"6", "Счёт 003а", "6,5", ""});
    });
    EXPECT_TRUE(store.FetchNextPacket(false));
    // The packet brings the two rows that follow Счёт 002, which are 3 and 6, and drops the
    // deleted row 2. Row 1 keeps its old name, because its new version sorts last and lies beyond
    // this packet.
    EXPECT_EQ(column("NAME"), QStringList({"Счёт 001", "Счёт 003", "Счёт 003а"}));
    EXPECT_EQ(store.Version(), 13);
    store.FetchAll();
    EXPECT_EQ(column("ID"), QStringList({"3", "6", "4", "5", "1"}));
    EXPECT_EQ(column("NAME").last(), "Счёт 999");
    EXPECT_EQ(store.FetchedCount(), 5);

    // An id the store does not hold changes nothing.
    editTable([](ProviderTable& table) {
        table.Deleted.emplace_back("77", table.Version + 1);
        table.Version++;
    });
    EXPECT_FALSE(store.Refresh());
    EXPECT_EQ(store.FetchedCount(), 5);
    // A refresh sends neither a row limit nor a key: what it asks for is bounded by the data
    // version alone.
    const XmlItem refresh = fetches().back();
    EXPECT_EQ(refresh.Attr("maxRows"), "0");
    EXPECT_EQ(refresh.Attr("indexFieldValues"), "emptyArray");
}

TEST_P(StoreFetch, RestartCodesStartOverFromAFirstPacketAndOtherErrorsLeaveTheStore) {
    store.Open();
    // For these two codes the call itself sends a second request without key or version, so the
    // caller sees a success and not the error.
    for (const int code : {420, 442}) {
        App.AddError({"DATASETFETCH", "fetch", ServerErrorText(code, "версия устарела"), {}, 1});
        EXPECT_TRUE(store.FetchNextPacket(false));
        // Held in a variable because the reference below points into it.
        const std::vector<XmlItem> sent = fetches();
        const XmlItem& restart = sent.back();
        EXPECT_EQ(sent[sent.size() - 2].Attr("indexFieldValues"), "Счёт 002");
        EXPECT_EQ(restart.Attr("indexFieldValues"), "emptyArray");
        EXPECT_EQ(restart.Attr("dataVersion"), "0");
        // Only the first packet is held after the restart; rows fetched earlier are not kept
        // beside it.
        EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
    }
    App.AddError({"DATASETFETCH", "fetch", ServerErrorText(55, "нет доступа"), {}, 1});
    try {
        store.FetchNextPacket(false);
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        // For another code there is no retry: the error reaches the caller with its number, and
        // the rows and the version stay.
        EXPECT_EQ(e.Code(), 55);
    }
    EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
    EXPECT_EQ(store.Version(), 10);
}

TEST_P(StoreFetch, FailedFirstLoadLeavesTheStoreEmptyAndOpenableAgain) {
    // Longer than the field's 20 characters, in the first packet's place of the row.
    editTable([](ProviderTable& table) { table.Rows[1].Values[1] = "Счёт 002" + QString(30, QChar(u'я')); });
    // The name is 8 + 30 = 38 characters long and sits in the second row. The first row would have
    // fitted, yet it is not kept either.
    EXPECT_THROW(store.Open(), plat::Exception);
    EXPECT_FALSE(store.Active());
    EXPECT_EQ(store.FetchedCount(), 0);
    EXPECT_EQ(store.Version(), 0);
    editTable([](ProviderTable& table) { table.Rows[1].Values[1] = "Счёт 002"; });
    store.Open();
    EXPECT_TRUE(store.Active());
    EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
}

TEST_P(StoreFetch, DataVersionMovesOnOnlyWithAPacketThatMerged) {
    store.Open();
    editTable([](ProviderTable& table) { table.Put({"3", "Счёт 003" + QString(30, QChar(u'я')), "0", ""}); });
    EXPECT_THROW(store.FetchNextPacket(false), plat::Exception);
    // Put moved the table on to version 11, but the store stays at 10. Had it taken the new
    // version with the failed packet, the next request would claim changes the store never
    // received.
    EXPECT_EQ(store.Version(), 10);
    EXPECT_FALSE(store.AllFetched());
    editTable([](ProviderTable& table) { table.Put({"3", "Счёт 003", "0", ""}); });
    store.FetchNextPacket(false);
    EXPECT_EQ(fetches().back().Attr("dataVersion"), "10");
    EXPECT_EQ(store.Version(), 12);
    // The packet starts again after row 2 and brings rows 3 and 4, so nothing was skipped by the
    // failure.
    EXPECT_EQ(column("ID"), QStringList({"1", "2", "3", "4"}));
}

TEST_P(StoreFetch, FetchAllStopsWhenAPacketBringsNothing) {
    store.Open();
    // No rows, yet finished is 0. A loop that waited only for the finished mark would go on asking
    // without end.
    const QString empty =
        "<P recordCount=\"5\" fieldCount=\"3\" rowCount=\"0\" headerCount=\"0\" deletedCount=\"0\" "
        "dataVersion=\"10\" finished=\"0\"><RESULT><![CDATA[]]></RESULT></P>";
    for (int i = 0; i < 3; ++i)
        App.Http().Queue(ScriptedReply::Text(empty));
    EXPECT_TRUE(store.FetchAll());
    EXPECT_EQ(store.FetchedCount(), 2);
    // One request for the opening and one for the first empty packet; the other two queued answers
    // are never fetched.
    EXPECT_EQ(App.Http().RequestCount() - LoginCalls, 2);
}

// A packet that cannot be taken whole raises before the store changes: the rows, the version
// and the finished mark stay as the previous packet left them.
TEST_P(StoreFetch, ABadPacketLeavesTheStoreAsItWas) {
    // The answers it builds claim version 11 and finished, so if any of that slipped through from
    // a refused packet, the checks on the version and on AllFetched would show it.
    const auto answer = [](const char* counts, const char* rows) {
        return QString::fromUtf8("<P recordCount=\"5\" ") + counts +
               " headerCount=\"0\" deletedCount=\"0\" dataVersion=\"11\" finished=\"1\"><RESULT><![CDATA[" +
               rows + "]]></RESULT></P>";
    };
    const struct {
        QString Answer;
        QString Message; // of ENError; empty for the platform's conversion or index error
    } cases[] = {
        // Counts the request cannot hold, however short the answer: refused before anything is made.
        {"<P fieldCount=\"1024\" rowCount=\"32768\"><RESULT><![CDATA[]]></RESULT></P>",
         "DataStore \"ds\": the packet has 1024 values a row for 3 fields asked for"},
        {"<P fieldCount=\"3\" rowCount=\"32768\"><RESULT><![CDATA[]]></RESULT></P>",
         "DataStore \"ds\": the packet has 32768 rows where at most 2 can be"},
        {answer("fieldCount=\"2\" rowCount=\"1\"", "3;Счёт 003\n"),
         "DataStore \"ds\": the packet has 2 values a row for 3 fields asked for"},
        {answer("fieldCount=\"4\" rowCount=\"1\"", "3;Счёт 003;3,5;x\n"),
         "DataStore \"ds\": the packet has 4 values a row for 3 fields asked for"},
        // A value that does not convert, in the second row: the first is not merged either.
        {answer("fieldCount=\"3\" rowCount=\"2\"", "3;Счёт 003;3,5\nfour;Счёт 004;4,5\n"), {}},
        // More values than the counts say: the text was cut or joined wrongly.
        {answer("fieldCount=\"3\" rowCount=\"1\"", "3;Счёт 003;3,5\n4;Счёт 004;4,5\n"), {}},
        {answer("fieldCount=\"3\" rowCount=\"1\"", "3;Счёт 003;3,5;extra;\n"), {}},
    };
    store.Open();
    // The same store goes through all the cases in turn, so a trace left by one bad packet would
    // also upset the ones after it.
    for (const auto& c : cases) {
        App.Http().Queue(ScriptedReply::Text(c.Answer));
        if (c.Message.isEmpty())
            EXPECT_THROW(store.FetchNextPacket(false), plat::Exception) << c.Answer.toStdString();
        else
            EXPECT_EQ(MessageOf<ENError>([&] { store.FetchNextPacket(false); }), c.Message);
        EXPECT_EQ(column("ID"), QStringList({"1", "2"})) << c.Answer.toStdString();
        EXPECT_EQ(store.Version(), 10);
        EXPECT_FALSE(store.AllFetched());
        EXPECT_TRUE(StoreInvariantsHold(store));
    }
    // A packet that fits merges as ever after them.
    App.Http().Queue(ScriptedReply::Text(answer("fieldCount=\"3\" rowCount=\"1\"", "3;Счёт 003;3,5\n")));
    store.FetchNextPacket(false);
    EXPECT_EQ(column("ID"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column("SUMMA"), QStringList({"1,5", "2,5", "3,5"}));
}

// A refresh asks for every change, so the rows a packet claims are held against its text.
TEST_P(StoreFetch, ARefreshClaimingMoreRowsThanItsTextHoldsIsRefused) {
    // The request goes out with maxRows 0, so the packet size gives no bound here. The 100000 rows
    // claimed have to be weighed against a text with a single row end.
    store.Open();
    App.Http().Queue(ScriptedReply::Text(
        "<P recordCount=\"5\" fieldCount=\"3\" rowCount=\"100000\" headerCount=\"0\" deletedCount=\"0\" "
        "dataVersion=\"11\" finished=\"1\"><RESULT><![CDATA[3;Счёт 003;3,5\n]]></RESULT></P>"));
    EXPECT_EQ(MessageOf<ENError>([&] { store.Refresh(); }),
              "DataStore \"ds\": the packet has 100000 rows where at most 2 can be");
    EXPECT_TRUE(App.Http().Requests().back().Task.contains(QStringLiteral("maxRows=\"0\"")));
    EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
    EXPECT_EQ(store.Version(), 10);
}

// Escapes, carriage returns and rows the text does not fill come out as the escaped array reader
// gives them.
TEST_P(StoreFetch, PacketRowsAreReadFromTheEscapedText) {
    App.Http().Queue(ScriptedReply::Text(
        "<P recordCount=\"3\" fieldCount=\"3\" rowCount=\"3\" headerCount=\"0\" deletedCount=\"0\" "
        "dataVersion=\"11\" "
        "finished=\"1\"><RESULT><![CDATA[7;a\\;b\\\\c\r\\\nd;\r\n8;\\\r\ne\n]]></RESULT></P>"));
    store.SetPacketSize(3);
    store.Open();
    ASSERT_EQ(store.FetchedCount(), 3);
    // An escaped semicolon, backslash or line feed becomes part of the value, and the carriage
    // return before the escaped line feed vanishes. The two last columns were not requested and
    // are empty.
    EXPECT_EQ(store.GetRowStrings(0), QStringList({"7", "a;b\\c\nd", "", "", ""}));
    // The backslash is followed by a carriage return and then a line feed. The return is dropped
    // first, so the backslash still escapes the line feed and the value goes on with e.
    EXPECT_EQ(store.GetRowStrings(1), QStringList({"8", "\ne", "", "", ""}));
    // Three rows were announced but the text holds two; the third comes out with empty values and
    // raises no error.
    EXPECT_EQ(store.GetRowStrings(2), QStringList({"", "", "", "", ""}));
}

// A packet large enough to be read in pieces, whose values hold every character the escapes
// concern, comes out value for value.
TEST_P(StoreFetch, ALargePacketIsReadInPiecesAtRealRowEnds) {
    // Some values contain line feeds that look like row ends, others end in a backslash just
    // before the separator. A reader that cut the text at a bare line feed would split a value in
    // two.
    const QString tricky[] = {"a\nb", "c\\", "\\\\\n", "d;e\r\nf", "\\;\n;", "\r"};
    editTable([&](ProviderTable& table) {
        table.Rows.clear();
        for (int i = 1; i <= 6000; ++i)
            table.Rows.push_back({{QString::number(i), tricky[i % 6], QStringLiteral("%1,5").arg(i), ""}, 1});
    });
    store.Fields().FieldByName("NAME")->SetLength(0);
    store.SetPacketSize(6000);
    // Sorted by id, the row at position 0 is id 1, so position + 1 gives the expected id
    // throughout.
    store.SetIndexFields("ID");
    store.Open();
    ASSERT_EQ(store.FetchedCount(), 6000);
    const int name = store.GetFieldIndex("NAME");
    for (int position = 0; position < 6000; ++position) {
        const int id = position + 1;
        ASSERT_EQ(store.GetAsLong(store.GetFieldIndex("ID"), position), id);
        // Carriage returns do not travel: the escaped array reader drops them.
        ASSERT_EQ(store.GetRowFieldString(position, name), QString(tricky[id % 6]).remove(u'\r')) << id;
    }
    EXPECT_TRUE(StoreInvariantsHold(store));
}

TEST_P(StoreFetch, MaxSizeCutsTheLastPacketAndLocksTheFetch) {
    App.SetProvider("ACCOUNTS", accountsTable(300));
    store.SetPacketSize(100);
    store.SetMaxSize(250);
    store.Open();
    EXPECT_TRUE(store.FetchNextPacket(false));
    // The third packet is cut to the 50 rows left below the limit of 250. It does bring rows, but
    // the result is false because the limit has been reached.
    EXPECT_FALSE(store.FetchNextPacket(false));
    EXPECT_TRUE(store.FetchLocked());
    EXPECT_EQ(store.FetchedCount(), 250);
    QStringList sizes;
    for (const XmlItem& task : fetches())
        sizes << task.Attr("maxRows");
    EXPECT_EQ(sizes, QStringList({"100", "100", "50"}));
    // Returns true without a further request, as the count of three sent packets shows.
    EXPECT_TRUE(store.FetchAll());
    EXPECT_EQ(fetches().size(), 3u);
}

TEST_P(StoreFetch, FetchAllShowsItsWindowAboveFiftyRowsAndStopsWhenAsked) {
    App.SetProvider("ACCOUNTS", accountsTable(120));
    store.SetPacketSize(20);
    TFakeProgress::TLog log;
    // Opening brings 20 rows, then the loop reports 40 and 60. The second report presses the stop
    // button, so 60 of the 120 rows are held at the end.
    log.StopAfter = 2;
    log.OnPosition = [&] {
        // A nested call while the window runs only brings it to the front.
        EXPECT_FALSE(store.FetchAll());
    };
    // The factory is shared by the whole program; the previous one is kept and put back so that
    // later tests do not reach into this log.
    const TKnownProgressFactory previous = SetKnownProgressFactory(
        [&](const QString& description, int min, int max) -> std::unique_ptr<IKnownProgress> {
            return std::make_unique<TFakeProgress>(log, description, min, max);
        });
    store.Open();
    EXPECT_FALSE(store.FetchAll());
    SetKnownProgressFactory(previous);
    EXPECT_TRUE(log.Freed);
    EXPECT_EQ(log.Action, "Загрузка записей");
    EXPECT_TRUE(log.Description.startsWith("Затраченное время: "));
    EXPECT_EQ(log.Positions, std::vector<int>({40, 60}));
    EXPECT_EQ(log.Max, 120);
    // One for each nested call made from the position hook, so those calls neither opened a second
    // window nor fetched anything.
    EXPECT_EQ(log.BroughtToFront, 2);
    EXPECT_EQ(store.FetchedCount(), 60);
    // Ten rows are fewer than the 60 already held, so the call succeeds with no new request.
    EXPECT_TRUE(store.FetchAll(10));
    EXPECT_EQ(fetches().size(), 3u);
}

TEST_P(StoreFetch, FetchAllOfFewRowsShowsNoWindow) {
    bool made = false;
    const TKnownProgressFactory previous =
        SetKnownProgressFactory([&](const QString&, int, int) -> std::unique_ptr<IKnownProgress> {
            // With five rows the factory must not be called at all, so the null it returns never
            // reaches the store.
            made = true;
            return nullptr;
        });
    store.Open();
    EXPECT_TRUE(store.FetchAll());
    SetKnownProgressFactory(previous);
    EXPECT_FALSE(made);
    EXPECT_EQ(store.FetchedCount(), 5);
}

TEST_P(StoreFetch, ServerInsertHandlerThatProcessesTheFirstRowKeepsItOut) {
    int seen = 0;
    // The comparison is made first and its result assigned, so the flag is true for the first row
    // only. That row counts as handled and is left out, while the second is inserted as usual.
    store.OnServerInsertRow = [&](TNDataStore&, TNRow&, bool& processed) { processed = ++seen == 1; };
    store.Open();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(column("ID"), QStringList({"2"}));
}

TEST_P(StoreFetch, RefreshOfAStoreWithoutVersionFetchesFromScratch) {
    store.Open();
    // A store marked as having no version cannot ask for changes. The request goes out with 0, not
    // with -1, and loads the data anew.
    store.SetVersion(-1);
    EXPECT_TRUE(store.Refresh());
    EXPECT_EQ(fetches().back().Attr("dataVersion"), "0");
    EXPECT_EQ(store.Version(), 10);
}

TEST_P(StoreFetch, StartFromVersionSendsTheVersionAndNoKeys) {
    // Makes the store active with no rows and no request; the given version is sent only with the
    // first packet.
    store.StartFromVersion(10);
    EXPECT_TRUE(store.Active());
    EXPECT_TRUE(fetches().empty());
    editTable([](ProviderTable& table) { table.Put({"9", "Счёт 009", "9", ""}); });
    store.FetchNextPacket(false);
    const XmlItem sent = fetches().at(0);
    EXPECT_EQ(sent.Attr("dataVersion"), "10");
    EXPECT_EQ(sent.Attr("indexFieldValues"), "emptyArray");
    // The new row 9 sorts after the first two names, so a packet of two rows does not reach it.
    EXPECT_EQ(column("ID"), QStringList({"1", "2"}));
}

TEST_P(StoreFetch, MetadataReplacesTheDefinitionsAndKeepsWhatWasUtilized) {
    store.Fields().FieldByName("SUMMA")->SetUtilized(false);
    store.FetchMetaData();
    QStringList fields;
    for (const TNField* field : store.Fields())
        fields << field->Name() + (field->Utilized() ? "+" : "-");
    // The list now comes from the server, so the store's own LOCALNOTE is gone, and P_UNUSED with
    // it. SUMMA stays switched off: the flag is carried over by name to the new definition.
    EXPECT_EQ(fields, QStringList({"ID+", "NAME+", "SUMMA-", "COMMENT+"}));
    EXPECT_EQ(store.Fields().FieldByName("NAME")->Length(), 20);
    EXPECT_EQ(store.Params().Count(), 1);
    EXPECT_TRUE(store.Params().Items(0)->Utilized());
    EXPECT_EQ(store.IndexFields(), "NAME");
    EXPECT_EQ(App.Calls("get_metadata").back().Field, "ACCOUNTS");

    store.Open();
    // Definitions can be replaced only while the store is closed, and only with a provider name to
    // ask about.
    EXPECT_THROW(store.FetchMetaData(), ENError);
    store.Close();
    store.SetProviderName(QString());
    try {
        store.FetchMetaData();
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), "Provider name is empty - local dataset mode");
    }
}

// Runs each of the tests above once for every HTTP back end in the list.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, StoreFetch, testing::ValuesIn(HttpBackEnds));

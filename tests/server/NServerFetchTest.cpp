#include "server/NServerMain.h"

#include "support/ServerFixture.h"

#include "core/NError.h"
#include "platform/FormatSettings.h"

using namespace nux;
using namespace nux::test;

namespace {

plat::Variant list(std::initializer_list<plat::Variant> values) {
    return plat::VarArrayOf(values);
}

QString at(const plat::Variant& array, int i, int j) {
    return plat::VarToStr(plat::VarArrayGet(array, {i, j}));
}

QString at(const plat::Variant& array, int i) {
    return plat::VarToStr(plat::VarArrayGet(array, {i}));
}

ProviderTable accounts(int rows) {
    ProviderTable table;
    table.Fields = {{"ID", 2}, {"NAME", 0, 100}, {"SUMMA", 3}, {"NOTE", 0, 200}};
    table.HeaderFields = {{"SUM_SUMMA", 3}, {"RECORD_COUNT", 2}};
    table.Header = {{"SUM_SUMMA", "1500,5"}, {"RECORD_COUNT", QString::number(rows)}};
    for (int i = 1; i <= rows; ++i)
        table.Rows.push_back(
            {{QString::number(i), QStringLiteral("Счёт %1").arg(i), QStringLiteral("%1,25").arg(i),
              i == 2 ? QStringLiteral("a;b\\c\nd") : QString()},
             1});
    table.Version = 4;
    return table;
}

// One call of Fetch with its outputs.
struct TPacket {
    plat::Variant Rows;
    plat::Variant Header;
    plat::Variant Deleted;
    bool Finished = false;
    plat::Currency Version;
    int RecordCount = 0;
};

class Fetch : public TServerTest {
protected:
    Fetch() { Connect(); }

    TPacket fetch(const plat::Variant& fields, const plat::Variant& indexFields, const plat::Variant& lastKey,
                  int maxRows, plat::Currency version, const plat::Variant& paramNames = {},
                  const plat::Variant& paramValues = {}, const plat::Variant& headFields = {}) {
        TPacket packet;
        packet.Version = version;
        packet.Rows = Server.Fetch("ACCOUNTS", paramNames, paramValues, fields, indexFields, lastKey, maxRows,
                                   headFields, packet.Header, packet.Finished, packet.Version,
                                   packet.RecordCount, packet.Deleted);
        return packet;
    }
    XmlItem lastTask() const { return App.Calls(QStringLiteral("job_process")).back().Task; }
};

} // namespace

TEST_P(Fetch, PacketsAreAskedWithEveryAttributeInOrderAndReadByFieldAndRow) {
    App.SetProvider("ACCOUNTS", accounts(5));
    const plat::Variant fields = list({"ID", "NAME", "NOTE"});
    const TPacket first = fetch(fields, list({"ID"}), plat::Variant(), 2, plat::Currency(), list({"P_DATE"}),
                                list({"2024-03-01"}), list({"SUM_SUMMA"}));
    const XmlItem firstTask = lastTask();
    EXPECT_EQ(firstTask.Name, "DATASETFETCH");
    EXPECT_EQ(firstTask.AttrNames(),
              QStringList({"action", "providerName", "paramNames", "paramValues", "fields", "indexFieldNames",
                           "indexFieldValues", "headFields", "maxRows", "dataVersion", "zip_result",
                           "TRUST_CODE"}));
    const std::vector<std::pair<QString, QString>> expected = {{"action", "fetch"},
                                                               {"providerName", "ACCOUNTS"},
                                                               {"paramNames", "P_DATE"},
                                                               {"paramValues", "2024-03-01"},
                                                               {"fields", "ID;NAME;NOTE"},
                                                               {"indexFieldNames", "ID"},
                                                               {"indexFieldValues", "emptyArray"},
                                                               {"headFields", "SUM_SUMMA"},
                                                               {"maxRows", "2"},
                                                               {"dataVersion", "0"},
                                                               {"zip_result", "1"}};
    EXPECT_EQ(std::vector(firstTask.Attributes.begin(), firstTask.Attributes.end() - 1), expected);

    EXPECT_FALSE(first.Finished);
    EXPECT_EQ(first.RecordCount, 5);
    EXPECT_EQ(first.Version, plat::Currency::FromInt64(4));
    ASSERT_EQ(plat::VarArrayDimCount(first.Rows), 2);
    EXPECT_EQ(plat::VarArrayHighBound(first.Rows, 1), 2);
    EXPECT_EQ(plat::VarArrayHighBound(first.Rows, 2), 1);
    EXPECT_EQ(at(first.Rows, 1, 0), "Счёт 1");
    EXPECT_EQ(at(first.Rows, 0, 1), "2");
    EXPECT_EQ(at(first.Rows, 2, 1), "a;b\\c\nd");
    EXPECT_EQ(at(first.Header, 0), "1500,5");

    const TPacket next = fetch(fields, list({"ID"}), list({"2"}), 2, first.Version);
    const XmlItem nextTask = lastTask();
    EXPECT_EQ(nextTask.Attr("indexFieldValues"), "2");
    EXPECT_EQ(nextTask.Attr("dataVersion"), "4");
    EXPECT_EQ(nextTask.Attr("paramNames"), "emptyArray");
    EXPECT_EQ(nextTask.Attr("headFields"), "emptyArray");
    EXPECT_EQ(at(next.Rows, 0, 0), "3");
    EXPECT_EQ(at(next.Rows, 0, 1), "4");

    const TPacket last = fetch(fields, list({"ID"}), list({"4"}), 2, next.Version);
    EXPECT_TRUE(last.Finished);
    EXPECT_EQ(plat::VarArrayHighBound(last.Rows, 2), 0);
    EXPECT_EQ(at(last.Rows, 0, 0), "5");
}

TEST_P(Fetch, ValuesOfTheRequestListsAreEscaped) {
    App.SetProvider("ACCOUNTS", accounts(1));
    fetch(list({"ID"}), list({"-NAME", "ID"}), list({"a;b", "1"}), 10, plat::Currency::FromInt64(5),
          list({"P"}), list({"x\\y\nz"}));
    const XmlItem task = lastTask();
    EXPECT_EQ(task.Attr("indexFieldNames"), "-NAME;ID");
    EXPECT_EQ(task.Attr("indexFieldValues"), "a\\;b;1");
    EXPECT_EQ(task.Attr("paramValues"), "x\\\\y\\\nz");
    EXPECT_EQ(task.Attr("dataVersion"), "5");
}

TEST_P(Fetch, LargePacketComesCompressedAndIsUnpacked) {
    App.SetProvider("ACCOUNTS", accounts(600));
    const TPacket packet = fetch(list({"ID", "NAME"}), list({"ID"}), plat::Variant(), 600, plat::Currency());
    EXPECT_TRUE(App.Http().Requests().back().Method == "job_process");
    EXPECT_EQ(plat::VarArrayHighBound(packet.Rows, 2), 599);
    EXPECT_EQ(at(packet.Rows, 1, 599), "Счёт 600");
    EXPECT_TRUE(packet.Finished);
}

// Answers scripted directly: the marks the reader looks for, whatever else the answer holds.
TEST_P(Fetch, AnswerMarksAreReadByTextSearch) {
    struct Case {
        QString answer;
        int fields, rows;
        bool finished;
        QString version; // as the currency text of the Russian settings
        int recordCount;
    };
    const Case cases[] = {
        {"<P recordCount=\"7\" fieldCount=\"2\" rowCount=\"0\" headerCount=\"0\" deletedCount=\"0\" "
         "dataVersion=\"9\" finished=\"1\"><RESULT><![CDATA[]]></RESULT></P>",
         2, 0, true, "9", 7},
        {"<P recordCount=\"-1\" fieldCount=\"1\" rowCount=\"1\" headerCount=\"0\" deletedCount=\"0\" "
         "dataVersion=\"7,5\" finished=\"true\"><RESULT><![CDATA[x\n]]></RESULT></P>",
         1, 1, false, "7,5", -1},
        {"<P recordCount=\"1\" fieldCount=\"1\" rowCount=\"2\" headerCount=\"0\" deletedCount=\"0\" "
         "dataVersion=\"1\" finished=\"0\"><RESULT><![CDATA[only\n]]></RESULT></P>",
         1, 2, false, "1", 1},
    };
    for (const Case& c : cases) {
        App.Http().Queue(ScriptedReply::Text(c.answer));
        const TPacket packet = fetch(list({"ID"}), plat::Variant(), plat::Variant(), 10, plat::Currency());
        EXPECT_EQ(packet.Finished, c.finished) << c.answer.toStdString();
        EXPECT_EQ(plat::CurrToStr(packet.Version), c.version);
        EXPECT_EQ(packet.RecordCount, c.recordCount);
        EXPECT_EQ(plat::VarArrayHighBound(packet.Rows, 1), c.fields - 1);
        EXPECT_EQ(plat::VarArrayHighBound(packet.Rows, 2), c.rows - 1);
        // A row the text does not fill stays empty.
        if (c.rows == 2) {
            EXPECT_EQ(at(packet.Rows, 0, 1), "");
        }
    }
}

TEST_P(Fetch, FractionalVersionUsesTheProcessDecimalSeparatorBothWays) {
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        plat::TFormatSettings settings = plat::TFormatSettings::Russian();
        settings.DecimalSeparator = separator;
        plat::TScopedFormatSettings scoped(settings);
        const QString version = QStringLiteral("7") + separator + QStringLiteral("5");
        App.Http().Queue(
            ScriptedReply::Text("<P fieldCount=\"0\" rowCount=\"0\" dataVersion=\"" + version + "\"/>"));
        const TPacket packet =
            fetch(list({"ID"}), plat::Variant(), plat::Variant(), 1, plat::Currency::FromRaw(25000));
        EXPECT_EQ(
            App.Http().Requests().back().Task.contains(QStringLiteral("dataVersion=\"2") + separator + "5\""),
            true);
        EXPECT_EQ(packet.Version, plat::Currency::FromRaw(75000));
    }
}

TEST_P(Fetch, CountBeyondTheTextKeepsTheOutputsAndRaises) {
    App.Http().Queue(
        ScriptedReply::Text("<P fieldCount=\"1\" rowCount=\"1\" dataVersion=\"3\" finished=\"1\">"
                            "<RESULT><![CDATA[a\nb\n]]></RESULT></P>"));
    TPacket packet;
    packet.Version = plat::Currency::FromInt64(2);
    EXPECT_THROW(Server.Fetch("ACCOUNTS", {}, {}, list({"ID"}), {}, {}, 1, {}, packet.Header, packet.Finished,
                              packet.Version, packet.RecordCount, packet.Deleted),
                 plat::EVariantBadIndexError);
    EXPECT_EQ(packet.Version, plat::Currency::FromInt64(2));
    EXPECT_FALSE(packet.Finished);
}

TEST_P(Fetch, ServerErrorOfTheFetchRaisesItsCode) {
    App.SetProvider("ACCOUNTS", accounts(1));
    App.AddError({"DATASETFETCH", "fetch", ServerErrorText(420, "Данные изменились"), {}, 1});
    try {
        fetch(list({"ID"}), plat::Variant(), list({"1"}), 10, plat::Currency::FromInt64(1));
        FAIL() << "no ENError";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Code(), 420);
    }
}

TEST_P(Fetch, ChangesSinceAVersionBringTheDeletedIds) {
    App.SetProvider("ACCOUNTS", accounts(3));
    App.EditProvider("ACCOUNTS", [](ProviderTable& table) {
        table.Remove("2");
        table.Put({"3", "Счёт 3 изменён", "0", ""});
    });
    const TPacket changes =
        fetch(list({"ID", "NAME"}), list({"ID"}), plat::Variant(), 0, plat::Currency::FromInt64(4));
    EXPECT_EQ(changes.Version, plat::Currency::FromInt64(6));
    ASSERT_EQ(plat::VarArrayHighBound(changes.Deleted, 1), 0);
    EXPECT_EQ(at(changes.Deleted, 0), "2");
    ASSERT_EQ(plat::VarArrayHighBound(changes.Rows, 2), 0);
    EXPECT_EQ(at(changes.Rows, 1, 0), "Счёт 3 изменён");
}

TEST_P(Fetch, TypedFetchSendsWhatThePositionalOneSendsAndGivesThePacket) {
    App.SetProvider("ACCOUNTS", accounts(3));
    const TPacket positional =
        fetch(list({"ID", "NOTE"}), list({"ID"}), list({"1"}), 5, plat::Currency::FromInt64(4),
              list({"P_DATE"}), list({"2024-03-01"}), list({"SUM_SUMMA"}));
    const XmlItem positionalTask = lastTask();

    TNFetchRequest request;
    request.ProviderName = "ACCOUNTS";
    request.ParamNames = QStringList{"P_DATE"};
    request.ParamValues = QStringList{"2024-03-01"};
    request.Fields = QStringList{"ID", "NOTE"};
    request.IndexFieldNames = QStringList{"ID"};
    request.IndexFieldValues = QStringList{"1"};
    request.HeadFields = QStringList{"SUM_SUMMA"};
    request.MaxRows = 5;
    request.DataVersion = plat::Currency::FromInt64(4);
    const TNFetchPacket packet = Server.Fetch(request);
    const XmlItem typedTask = lastTask();
    EXPECT_EQ(std::vector(typedTask.Attributes.begin(), typedTask.Attributes.end() - 1),
              std::vector(positionalTask.Attributes.begin(), positionalTask.Attributes.end() - 1));

    EXPECT_EQ(packet.FieldCount, 2);
    EXPECT_EQ(packet.RowCount, 2);
    EXPECT_EQ(packet.HeaderValues, QStringList{"1500,5"});
    EXPECT_EQ(packet.Finished, positional.Finished);
    EXPECT_EQ(packet.DataVersion, positional.Version);
    EXPECT_EQ(packet.RecordCount, positional.RecordCount);
    const plat::Variant rows = packet.RowsArray();
    EXPECT_EQ(at(rows, 0, 0), at(positional.Rows, 0, 0));
    EXPECT_EQ(at(rows, 1, 0), "a;b\\c\nd");
}

TEST_P(Fetch, MetadataComesFromTheProviderWithEmptySectionsForMissingNodes) {
    ProviderTable table = accounts(0);
    table.ParamFields = {{"P_DATE", 1}};
    App.SetProvider("ACCOUNTS", table);
    TNServerMetadata metadata;
    Server.GetMetadata("ACCOUNTS", metadata);
    ASSERT_EQ(metadata.Fields.size(), 4u);
    EXPECT_EQ(metadata.Fields[1], (TNServerFieldDef{"NAME", dtString, 100, 0}));
    EXPECT_EQ(metadata.Fields[2].DataType, dtCurrency);
    ASSERT_EQ(metadata.Header.size(), 2u);
    EXPECT_EQ(metadata.Params, std::vector<TNServerFieldDef>({{"P_DATE", dtDateTime, 0, 0}}));
    EXPECT_EQ(App.Calls("get_metadata").back().Field, "ACCOUNTS");

    metadata.LoadFromXML(
        "<M><fields><f type=\"2\" name=\"ID\" len=\"0\" scale=\"0\"/><f type=\"0\" name=\"A\" "
        "len=\"5\" scale=\"0\"/><f type=\"4\" name=\"B\" len=\"18\" scale=\"2\"/></fields></M>");
    EXPECT_EQ(metadata.Fields.size(), 3u);
    EXPECT_EQ(metadata.Fields[2], (TNServerFieldDef{"B", dtBCD, 18, 2}));
    EXPECT_TRUE(metadata.Header.empty());
    EXPECT_TRUE(metadata.Params.empty());
    EXPECT_THROW(metadata.LoadFromXML("<M><fields><f name=\"ID\" len=\"0\" scale=\"0\"/></fields></M>"),
                 plat::EVariantTypeCastError);
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, Fetch, testing::ValuesIn(ServerModes));

TEST(Metadata, ArrayFormGivesOneDefinitionPerName) {
    const plat::Variant fields = list({list({2, 0}), list({"ID", "NAME"}), list({0, 40}), list({0, 0})});
    const plat::Variant none = list({list({}), list({}), list({}), list({})});
    TNServerMetadata metadata;
    metadata.LoadFromVariant(list({fields, none, list({list({1}), list({"P"}), list({0}), list({0})})}));
    EXPECT_EQ(metadata.Fields,
              std::vector<TNServerFieldDef>({{"ID", dtLong, 0, 0}, {"NAME", dtString, 40, 0}}));
    EXPECT_TRUE(metadata.Header.empty());
    EXPECT_EQ(metadata.Params, std::vector<TNServerFieldDef>({{"P", dtDateTime, 0, 0}}));
}

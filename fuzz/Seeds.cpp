// Writes the seed corpora of the fuzz targets, one folder per target, from what the library
// writes itself, so that fuzzing starts from inputs shaped like the real ones.
//   fuzz_seeds OUTDIR

#include "StoreShape.h"

#include "doubles/ServerDouble.h"
#include "server/CompressionUtils.h"
#include "server/NServerJobs.h"

#include "core/NError.h"
#include "core/NStringUtils.h"
#include "platform/Classes.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"

#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace plat;

namespace {

// Set by main before the first seed function runs; Put builds its paths from it.
QString outDir;
// Runs on across the targets and does not restart per folder: xml_dom gets seed-000 and seed-001,
// text_to_value begins at seed-002. A seed inserted early therefore renames those after it.
int written = 0;

// Creates the target's folder on demand and overwrites a seed of the same name. A failed open or a
// short write ends the program with code 1, so a partial corpus does not pass for a full one.
void Put(const char* target, const QByteArray& bytes) {
    const QString folder = outDir + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/seed-%1").arg(written++, 3, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Puts the byte in front that TFuzzInput::Selector reads; Rest then yields bytes unchanged. Use it
// only for targets that split their input this way.
QByteArray WithSelector(int selector, const QByteArray& bytes) { return char(selector) + bytes; }

// The attribute value holds & and angle brackets, so the writer has to escape them, while the
// CDATA text carries line feeds and separators as they are. Both seeds have the same XML and
// differ in the selector alone.
void XmlSeeds() {
    const qo::TXmlDocument document = qo::TXmlDocument::New();
    const qo::TXmlElement root = document.CreateElement(QStringLiteral("DATASETFETCH"));
    document.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("action"), QStringLiteral("fetch"));
    root.SetAttribute(QStringLiteral("name"), QStringLiteral("Счета & <остатки>"));
    const qo::TXmlElement result = document.CreateElement(QStringLiteral("RESULT"));
    result.AppendChild(document.CreateCDATASection(QStringLiteral("1;Первый;\n2;Второй;\n")));
    root.AppendChild(result);
    const QByteArray text = document.Xml().toUtf8();
    Put("xml_dom", WithSelector(0, text));
    Put("xml_dom", WithSelector(1, text));
}

// The position in texts is the selector: the text at index 3 goes out behind a byte of 3.
// Reordering the list changes which variant gets which text. The last three entries are format
// patterns, the others written values.
void TextSeeds() {
    const TFormatSettings russian = TFormatSettings::Russian();
    const TDateTime moment = EncodeDate(2026, 12, 29) + EncodeTime(15, 30, 45, 500);
    const QString texts[] = {
        IntToStr(qint64(-9223372036854775807LL)),
        FloatToStr(-1234.5678, russian),
        CurrToStr(Currency::FromRaw(-12345678), russian),
        QStringLiteral("123456789012345678901234567890,123456789"),
        DateTimeToStr(moment, russian),
        DateToStr(moment, russian),
        TimeToStr(moment, russian),
        QStringLiteral("%d %s %.2f %m %-10.3x %*d"),
        QStringLiteral("# ##0,00;-# ##0,00;0"),
        QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz ampm \"text\""),
    };
    // The bound must match the number of entries in texts.
    for (int selector = 0; selector < 10; ++selector)
        Put("text_to_value", WithSelector(selector, texts[selector].toUtf8()));
}

// The target takes three leading bytes: bit 0 of the first means one dimension, the next two are
// the counts. The first seed claims 3 elements, matching the bounds 0 to 2; the second claims 2 by
// 2 and has two rows of two values. The values include a semicolon, a backslash and a line feed,
// which the escaping has to handle.
void EscapedArraySeeds() {
    Variant one = VarArrayCreate({{0, 2}}, varVariant);
    VarArrayPut(one, Variant(QStringLiteral("ID")), {0});
    VarArrayPut(one, Variant(QStringLiteral("a;b\\c")), {1});
    VarArrayPut(one, Variant(QStringLiteral("строка\nвторая")), {2});
    // The length 3 is given because the header contains zero bytes; without it the array would end
    // at the first one, losing the count here and the whole header in the next seed.
    Put("escaped_array", QByteArray("\x01\x03\x00", 3) + nux::VarArrayToEscapedStr(one).toUtf8());
    Put("escaped_array", QByteArray("\x00\x02\x02", 3) + QByteArrayLiteral("1;Один;\n2;Два\\;три;\n"));
}

// One text in the three forms that gzip_payload tells apart by selector modulo 3: marked body,
// bare gzip, Base64. The 400 rows come to 13,890 bytes, far below that target's 16 MiB cap, and
// their repetition packs well.
void PayloadSeeds() {
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "<ROW ID=\"" + QByteArray::number(i) + "\" NAME=\"Строка\"/>";
    // GZCompressBytes works in place, so each form starts from its own copy of text.
    nux::TBytes marked = text;
    nux::GZCompressBytes(marked, nux::GZipMarkers + nux::GZipMarkerLength, nux::GZipMarkerLength);
    Put("gzip_payload", WithSelector(0, marked));
    nux::TBytes bare = text;
    nux::GZCompressBytes(bare);
    Put("gzip_payload", WithSelector(1, bare));
    Put("gzip_payload", WithSelector(2, nux::Base64EncodeAndZipString(QString::fromUtf8(text)).toUtf8()));
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray FileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills a store of the shape the reading targets use and saves it as a stream and as XML.
// DefineFuzzStore has to come before Open, and the items of each row follow its field order: ID,
// NAME, SUM, DATE, AMOUNT.
void StoreSeeds() {
    nux::TNDataStore store;
    nux::fuzz::DefineFuzzStore(store);
    store.Open();
    // For i = 3 the row is 3, "Строка 3", "300.25", 3 January 2026 and "-12345678901234567890.3".
    // The IDs differ because the store is indexed on them.
    for (int i = 1; i <= 5; ++i)
        store.AddRow({nux::TNRowItem(static_cast<long long>(i)), nux::TNRowItem(QStringLiteral("Строка %1").arg(i)),
                      nux::TNRowItem(QStringLiteral("%1.25").arg(i * 100)),
                      nux::TNRowItem(nux::DateTimeToNString(EncodeDate(2026, 1, i))),
                      nux::TNRowItem(QStringLiteral("-12345678901234567890.%1").arg(i))});
    // Only the ID is filled, so the seeds also show how empty values are written.
    store.AddRow({nux::TNRowItem(6LL), nux::TNRowItem(), nux::TNRowItem(), nux::TNRowItem(), nux::TNRowItem()});
    TBytesStream stream;
    store.SaveToStream(stream);
    // Goes out without a selector byte, unlike the XML seeds below.
    Put("store_stream", stream.Bytes());
    const qo::TXmlDocument document = qo::TXmlDocument::New();
    const qo::TXmlElement root = document.CreateElement(QStringLiteral("DATA"));
    document.SetDocumentElement(root);
    // Adds the rows beneath root, so root.Xml() must be taken after this call. NAME and AMOUNT
    // have store types of their own, element and CDATA.
    store.GetXMLData(root, QStringLiteral("ROW"));
    Put("store_xml", WithSelector(0, root.Xml().toUtf8()));
    Put("store_xml", WithSelector(1, root.Xml().toUtf8()));
}

// Writes the same settings in three encodings, then a registry file, all in a temporary folder
// that is removed on return; only the bytes read back reach the corpus.
void SettingsSeeds() {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("qor2clnt.ini"));
    for (const TIniEncoding encoding : {TIniEncoding::Ansi, TIniEncoding::Utf8, TIniEncoding::Utf16LE}) {
        // Each encoding starts without a file, so nothing from the previous round is loaded or
        // kept.
        QFile::remove(name);
        TMemIniFile ini(name, encoding);
        ini.WriteString(QStringLiteral("COMMON"), QStringLiteral("ServerMode"), QStringLiteral("HTTP"));
        ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:8080/app"));
        ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("HttpLib"), QStringLiteral("WINHTTP"));
        // A section and key outside ASCII, with a value that itself contains an equals sign.
        ini.WriteString(QStringLiteral("Пользователь"), QStringLiteral("Имя"), QStringLiteral("Иванов = И.И."));
        // The in-memory ini file holds its changes until this call; read earlier, the file would
        // lack them.
        ini.UpdateFile();
        const QByteArray bytes = FileBytes(name);
        // The target's lowest selector bit picks the reader: 0 the in-memory file, 1 the live one.
        // Both get identical bytes.
        Put("ini_file", WithSelector(0, bytes));
        Put("ini_file", WithSelector(1, bytes));
    }

    const QString hiveName = folder.filePath(QStringLiteral("registry.json"));
    {
        // The hive lives in a block of its own, so it is destroyed before the file is read back
        // below and anything it writes at that point is included.
        TFileRegistryHive hive(hiveName);
        const QStringList grids{QStringLiteral("Software"), QStringLiteral("Orlix"), QStringLiteral("QOR2"),
                                QStringLiteral("Grids"), QStringLiteral("Form1.Grid")};
        // A key is addressed by the list of its path parts; this one lies a level below the grid's
        // key.
        hive.CreateKey(grids + QStringList{QStringLiteral("NAME")});
        hive.SetValue(grids, QStringLiteral("Sort"), TRegValue::String(QStringLiteral("NAME,-SUM")));
        hive.SetValue(grids, QStringLiteral("TextHeight"), TRegValue::Int(16));
        hive.SetValue(grids + QStringList{QStringLiteral("NAME")}, QStringLiteral("Width"), TRegValue::Int(-120));
        hive.SetValue(grids, QStringLiteral("Path"),
                      TRegValue::String(QStringLiteral("%HOME%\\Документы"), TRegDataType::rdExpandString));
        // The length is explicit because the data begins with a zero byte.
        hive.SetValue(grids, QStringLiteral("State"), TRegValue::Binary(QByteArray("\x00\x01\xff", 3)));
    }
    Put("registry_file", FileBytes(hiveName));
}

// What the server sends back: errors in both of its forms and the client's own error text, job
// status, provider metadata and data packets.
void ServerReplySeeds() {
    using nux::test::EscapeList;
    using nux::test::EscapeRows;
    using nux::test::ServerErrorText;
    // The selector tells the kind of reply: 0 error text, 1 job status, 2 provider metadata, 3
    // data packet.
    const auto put = [](int selector, const QString& text) { Put("server_reply", WithSelector(selector, text.toUtf8())); };
    put(0, ServerErrorText(8, QStringLiteral("Сессия не найдена")));
    put(0, ServerErrorText(1205, QStringLiteral("Остаток < 0"), true, {{QStringLiteral("1205"), QStringLiteral("A&1")}},
                           QStringLiteral("exception:")));
    put(0, QStringLiteral("QOR-0420 Версия данных устарела"));
    // A message over two lines with a negative code, in the form the client itself writes.
    put(0, nux::NServerClientErrorText(nux::ENError(QStringLiteral("Нет связи\r\nс сервером"), -2147467260)));
    put(1, QStringLiteral("<status global_work_amount=\"5\" global_completion_status=\"2\" global_task_name=\"Шаг 2\" "
                          "local_work_amount=\"0\" local_completion_status=\"0\" local_task_name=\"\"/>"));
    put(2, QStringLiteral("<METADATA><fields><field type=\"2\" name=\"ID\" len=\"0\" scale=\"0\"/>"
                          "<field type=\"0\" name=\"NAME\" len=\"20\" scale=\"0\"/></fields><header/><params/></METADATA>"));
    // Builds a packet whose row, header and deleted counts come from the lists, so they agree with
    // the content. fieldCount is fixed at 3, so each row passed in needs three values.
    const auto packet = [](const std::vector<QStringList>& rows, const QStringList& header, const QStringList& deleted,
                           bool finished) {
        // recordCount is ten more than the rows carried, as in one part of a longer result. The
        // three lists go into a single arg call, so a percent sign followed by a digit in the data
        // is not taken for a placeholder.
        return QStringLiteral("<DATAPACKET recordCount=\"%1\" fieldCount=\"3\" rowCount=\"%2\" headerCount=\"%3\" "
                              "deletedCount=\"%4\" dataVersion=\"7\" finished=\"%5\"><RESULT><![CDATA[%6]]></RESULT>"
                              "<HEADER><![CDATA[%7]]></HEADER><DELETED><![CDATA[%8]]></DELETED></DATAPACKET>")
            .arg(rows.size() + 10)
            .arg(rows.size())
            .arg(header.size())
            .arg(deleted.size())
            .arg(finished ? 1 : 0)
            .arg(EscapeRows(rows), EscapeList(header), EscapeList(deleted));
    };
    // Gives recordCount 13, rowCount 3, headerCount 1, deletedCount 0 and finished 0. The values
    // contain the separator and the escape character, and the third row has two empty ones.
    put(3, packet({{QStringLiteral("1"), QStringLiteral("Счёт; первый"), QStringLiteral("10,5")},
                   {QStringLiteral("2"), QStringLiteral("Счёт\\второй"), QStringLiteral("-0,25")},
                   {QStringLiteral("3"), QString(), QString()}},
                  {QStringLiteral("10,25")}, {}, false));
    // A closing packet: one row, two deleted entries and finished 1.
    put(3, packet({{QStringLiteral("2"), QStringLiteral("заменён"), QStringLiteral("1")}}, {QStringLiteral("1")},
                  {QStringLiteral("1"), QStringLiteral("3")}, true));
}

// Scripts of the kind forms carry: declarations, conditions, CASE, TRY, string and date built-ins.
void ScriptSeeds() {
    // Each entry becomes a seed of its own. The last one is recursive: F returns n below 2 and
    // otherwise adds the two previous values, so F(10) is 55.
    const char* const scripts[] = {
        "VAR a := 1, s := 'Счёт № ' + IntToStr(42);\nIF a > 0 THEN Result := Copy(s, 1, 4) ELSE Result := '';",
        "VAR x := 2.5;\nCASE Trunc(x) OF 1: Result := 'один'; 2: Result := 'два' ELSE Result := '?' END;",
        "TRY\n  RAISE Exception.Create('нет данных');\nEXCEPT\n  ON E: Exception DO Result := E.Message;\nEND;",
        "Result := FormatFloat('# ##0.00', 1234.5) + ';' + DateToStr(Date) + ';' + UpperCase('абв');",
        "BEGIN VAR a := [1, 2, 3]; Result := a[1] * (2 + 3) - 4 / 2 MOD 3 END;",
        "WHILE Result < 10 DO Result := Result + 1;",
        "FUNCTION F(n); BEGIN IF n < 2 THEN Result := n ELSE Result := F(n - 1) + F(n - 2) END; Result := F(10);",
    };
    // No selector byte here; the bytes run up to the literal's terminating zero.
    for (const char* script : scripts)
        Put("script", QByteArray(script));
}

} // namespace

// Returns 2 for a wrong call, while a failed write leaves through Put with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // The order of these calls fixes the seed numbers, since they share one counter; scripts come
    // last as 035 to 041.
    XmlSeeds();
    TextSeeds();
    EscapedArraySeeds();
    PayloadSeeds();
    StoreSeeds();
    SettingsSeeds();
    ServerReplySeeds();
    ScriptSeeds();
    // Reports 42 after a full run.
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}

/*
 * Checks two ini classes against real files: TMemIniFile, which keeps the text in memory and saves
 * it when UpdateFile is called, and TIniFile, which puts each change into the file at once. Each
 * test has its own temporary folder, and helpers read and write raw bytes there, so the exact
 * layout on disk can be compared as well as the values. Typically a test prepares a file, opens
 * one or both classes on it, makes a change and reads the result through a fresh object or as
 * bytes.
 */
#include "platform/IniFiles.h"

#include "platform/Codepage.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace plat;
using nux::test::MessageOf;

namespace {

class IniFiles : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with paths in a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }

    QString Path(const QString& name = QStringLiteral("qor2clnt.ini")) const {
        return FFolder.filePath(name);
    }
    // Replaces the whole file, as WriteOnly truncates, and without the Text flag line ends reach
    // the disk exactly as given. The local QFile closes the file on return, so readers opened
    // later see all the bytes. A failed ASSERT_TRUE leaves just this helper, and the calling test
    // goes on, marked as failed.
    void WriteBytes(const QByteArray& bytes, const QString& name = QStringLiteral("qor2clnt.ini")) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Returns a marker instead of an empty array when the file cannot be opened, so a comparison
    // tells a missing file from an empty one. ASSERT_TRUE is not usable here, as it needs a
    // function returning void.
    QByteArray Bytes(const QString& name = QStringLiteral("qor2clnt.ini")) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FFolder;
};

// Values that a quoting or escaping settings reader would change.
const QString verbatimValues[] = {
    QStringLiteral("a;b"),
    QStringLiteral("x,y, z"),
    QStringLiteral("k=v=w"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("'single'"),
    QStringLiteral("\"a;b\", c"),
    QStringLiteral("C:\\Program Files\\Клиент\\"),
    QStringLiteral("http://host:8080/app?x=1&y=%20"),
    QStringLiteral("[not a section]"),
    QStringLiteral("#hash ; semicolon"),
};

TEST_F(IniFiles, ValuesComeBackWholeThroughTheFile) {
    {
        TMemIniFile ini(Path());
        int i = 0;
        for (const QString& value : verbatimValues)
            ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("Key%1").arg(i++), value);
        // Needed before the readers below are opened, since WriteString changed just the copy in
        // memory and they go to the file.
        ini.UpdateFile();
    }
    TMemIniFile memory(Path());
    TIniFile file(Path());
    int i = 0;
    for (const QString& value : verbatimValues) {
        SCOPED_TRACE(value.toStdString());
        const QString key = QStringLiteral("Key%1").arg(i++);
        EXPECT_EQ(memory.ReadString(QStringLiteral("HTTP"), key, QStringLiteral("<default>")), value);
        EXPECT_EQ(file.ReadString(QStringLiteral("HTTP"), key, QStringLiteral("<default>")), value);
    }
    // The same through a TIniFile that writes each value at once.
    {
        TIniFile writer(Path(QStringLiteral("other.ini")));
        int j = 0;
        for (const QString& value : verbatimValues)
            writer.WriteString(QStringLiteral("S"), QStringLiteral("K%1").arg(j++), value);
    }
    TMemIniFile other(Path(QStringLiteral("other.ini")));
    // K5 is the sixth value, which has quotes, a semicolon and a comma together.
    EXPECT_EQ(other.ReadString(QStringLiteral("S"), QStringLiteral("K5"), QString()), verbatimValues[5]);
    EXPECT_EQ(other.ReadSection(QStringLiteral("S")).size(), qsizetype(std::size(verbatimValues)));
}

TEST_F(IniFiles, SectionsAndKeysMatchRegardlessOfCase) {
    WriteBytes(
        AnsiEncode(u"[Server]\r\nServerMode=HTTP\r\n[Http]\r\nURL=http://x/\r\n[Кириллица]\r\nКлюч=1\r\n"));
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("servermode"), QString()),
              QStringLiteral("HTTP"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("http"), QStringLiteral("url"), QString()),
              QStringLiteral("http://x/"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("КИРИЛЛИЦА"), QStringLiteral("ключ"), QString()),
              QStringLiteral("1"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("server"), QStringLiteral("SERVERMODE")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("HTTP")));

    // Writing through another spelling replaces the key in place.
    ini.WriteString(QStringLiteral("server"), QStringLiteral("SERVERMODE"), QStringLiteral("CORBA"));
    // The key takes the new spelling along with the new value, so ServerMode=HTTP becomes
    // SERVERMODE=CORBA and no second key is added.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Server")), QStringList{"SERVERMODE=CORBA"});
    // The section, in contrast, keeps the spelling of its header although it was addressed as
    // server.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Server", "Http", "Кириллица"}));

    // The write above is still in memory, so the file, and with it TIniFile, holds HTTP.
    TIniFile file(Path());
    EXPECT_EQ(file.ReadString(QStringLiteral("sErVeR"), QStringLiteral("ServerMode"), QString()),
              QStringLiteral("HTTP"));

    // The switch takes effect on sections already loaded: http no longer finds [Http], while the
    // exact spelling does.
    ini.SetCaseSensitive(true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("http"), QStringLiteral("URL"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Http"), QStringLiteral("URL"), QStringLiteral("none")),
              QStringLiteral("http://x/"));
}

TEST_F(IniFiles, OrderOfSectionsAndKeysIsKeptOnWrite) {
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("b"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Alpha"), QStringLiteral("z"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("a"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("Alpha"), QStringLiteral("m"), QStringLiteral("4"));
    ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("B"), QStringLiteral("5")); // replaces b in place
    ini.UpdateFile();
    // Sections stand in the order in which they were first written to, Zeta before Alpha, and keys
    // likewise within each. The fifth write replaced b=1 with B=5 at the first place, so a=3 stays
    // second. A blank line closes each section, the last one included.
    EXPECT_EQ(Bytes(), QByteArray("[Zeta]\r\nB=5\r\na=3\r\n\r\n[Alpha]\r\nz=2\r\nm=4\r\n\r\n"));
    EXPECT_EQ(TMemIniFile(Path()).ReadSection(QStringLiteral("zeta")), (QStringList{"B", "a"}));
}

// Each section header was once looked up among all the sections before it.
TEST_F(IniFiles, AFileWithManySectionsAndKeysReadsInOrderBothWays) {
    // Large enough for a linear search to be felt: comparing each of 80000 headers with those
    // before it takes 80000 * 79999 / 2, about 3.2 billion, comparisons. No time limit is checked,
    // so a slow lookup shows as a long run.
    constexpr int count = 80000;
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "[S" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    text += "[s7]\r\nk=again\r\nK2=x\r\n[Keys]\r\n";
    for (int i = 0; i < count; ++i)
        text += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    text += "KEY5=later\r\n";
    WriteBytes(text);

    TMemIniFile mem(Path());
    TIniFile file(Path());
    // The casts give the braced list one element type; without them the two pointer types differ
    // and the loop does not compile.
    for (TCustomIniFile* ini : {static_cast<TCustomIniFile*>(&mem), static_cast<TCustomIniFile*>(&file)}) {
        const QStringList sections = ini->ReadSections();
        // S0 to S79999 and Keys make 80001; the later [s7] adds no entry of its own.
        ASSERT_EQ(sections.size(), count + 1);
        EXPECT_EQ(sections.first(), QStringLiteral("S0"));
        EXPECT_EQ(sections.last(), QStringLiteral("Keys"));
        // A section that comes again is read as one; the first of two keys of a name holds.
        EXPECT_EQ(ini->ReadSectionValues(QStringLiteral("S7")), (QStringList{"k=7", "k=again", "K2=x"}));
        EXPECT_EQ(ini->ReadString(QStringLiteral("s7"), QStringLiteral("K"), QString()), QStringLiteral("7"));
        EXPECT_EQ(ini->ReadString(QStringLiteral("s79999"), QStringLiteral("k"), QString()),
                  QStringLiteral("79999"));
        EXPECT_EQ(ini->ReadString(QStringLiteral("keys"), QStringLiteral("key5"), QString()),
                  QStringLiteral("5"));
        // Both Key5 and KEY5 are listed, so there is one name more than the 80000 generated.
        EXPECT_EQ(ini->ReadSection(QStringLiteral("Keys")).size(), count + 1);
    }

    // Deleting the first of two keys brings the second forward; erasing a section keeps the
    // others found at their new places.
    mem.DeleteKey(QStringLiteral("keys"), QStringLiteral("Key5"));
    EXPECT_EQ(mem.ReadString(QStringLiteral("Keys"), QStringLiteral("key5"), QString()),
              QStringLiteral("later"));
    mem.EraseSection(QStringLiteral("s3"));
    EXPECT_FALSE(mem.SectionExists(QStringLiteral("S3")));
    // S4 moves from index 4 to 3 when S3 goes, and S79999 from 79999 to 79998, so a lookup that
    // kept the old positions would read a neighbour's value.
    EXPECT_EQ(mem.ReadString(QStringLiteral("S4"), QStringLiteral("k"), QString()), QStringLiteral("4"));
    EXPECT_EQ(mem.ReadString(QStringLiteral("S79999"), QStringLiteral("k"), QString()),
              QStringLiteral("79999"));
    // The erased name is free again and comes back as a new section at the end, behind Keys, not
    // at its old place.
    mem.WriteString(QStringLiteral("S3"), QStringLiteral("k"), QStringLiteral("new"));
    EXPECT_EQ(mem.ReadSections().last(), QStringLiteral("S3"));
    mem.SetCaseSensitive(true);
    // The merged section goes by the spelling of its first header, S7, so s7 has no match once
    // case counts.
    EXPECT_EQ(mem.ReadString(QStringLiteral("s7"), QStringLiteral("k"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(mem.ReadString(QStringLiteral("Keys"), QStringLiteral("KEY5"), QString()),
              QStringLiteral("later"));
    EXPECT_EQ(mem.ReadString(QStringLiteral("Keys"), QStringLiteral("Key6"), QString()), QStringLiteral("6"));
}

TEST_F(IniFiles, ReadingAFile) {
    // Mixes the three line ends, CR LF, a lone LF and a lone CR, with spaces around the section
    // name, the key and the value, a line without an equals sign and a section that comes twice.
    WriteBytes("ignored=before any section\r\n"
               "; a comment\r\n"
               "[ COMMON ]\r\n"
               "  Interactive =  TRUE  \r\n"
               "NoSeparator\n"
               "Empty=\r"
               "; another comment\r\n"
               "\r\n"
               "[SERVER]\r\n"
               "ServerMode=HTTP\r\n"
               "[common]\r\n"
               "Later=merged\r\n"
               "Interactive=second\r\n");
    TMemIniFile ini(Path());
    // The spaces inside the brackets are trimmed, and [common] is joined to the first COMMON, so
    // two sections remain.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"COMMON", "SERVER"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Common")),
              (QStringList{"Interactive", "NoSeparator", "Empty", "Later", "Interactive"}));
    // A line without an equals sign is kept as it stands, while Empty= keeps its sign, so the two
    // can be told apart when written back.
    EXPECT_EQ(
        ini.ReadSectionValues(QStringLiteral("Common")),
        (QStringList{"Interactive=TRUE", "NoSeparator", "Empty=", "Later=merged", "Interactive=second"}));
    // The first of two equal keys is the one read; an empty value is not the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("Interactive"), QString()),
              QStringLiteral("TRUE"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("Empty"), QStringLiteral("d")),
              QString());
    // The line with this key stands before the first header and so belongs to no section, not even
    // the first one.
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("ignored"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("Empty"), QStringLiteral("d")),
              QStringLiteral("d"));

    // The in-memory file writes back without comments, as the platform's.
    EXPECT_EQ(ini.GetStrings(),
              (QStringList{"[COMMON]", "Interactive=TRUE", "NoSeparator", "Empty=", "Later=merged",
                           "Interactive=second", "", "[SERVER]", "ServerMode=HTTP", ""}));
}

TEST_F(IniFiles, EraseDeleteAndExistence) {
    TMemIniFile ini(Path());
    ini.SetStrings(QStringList{"[A]", "x=1", "y=2", "[B]", "z=3", "[Empty]"});
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Empty"))); // a section without keys does not count
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Nothing")));
    // Empty is still listed, so the list of sections and SectionExists answer differently for a
    // header without keys.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "B", "Empty"}));

    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("X"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("y")));
    ini.EraseSection(QStringLiteral("b"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "Empty"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    ini.EraseSection(QStringLiteral("Nothing"));

    // The list forms clear what the list held.
    TStringList list;
    list.Add(QStringLiteral("left over"));
    ini.ReadSection(QStringLiteral("A"), list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], QStringLiteral("y"));
    // An unknown section also clears the list; otherwise the y from the call before would remain.
    ini.ReadSectionValues(QStringLiteral("Nothing"), list);
    EXPECT_EQ(list.Count(), 0);

    ini.Clear();
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST_F(IniFiles, TypedReadsAndWrites) {
    // Braces are needed: with parentheses the line would declare a function named ini. The file
    // name is empty, and the text comes from SetStrings instead.
    TMemIniFile ini{QString()};
    ini.SetStrings(QStringList{"[T]", "dec=12", "hex1=$1F", "hex2=0x1F", "neg=-5", "text=abc", "one=1",
                               "zero=0", "true=true", "float=1,5", "date=31.12.2023",
                               "stamp=31.12.2023 13:45:10", "time=7:05:00", "bad=31.13.2023"});
    const QString t = QStringLiteral("T");
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("dec"), 0), 12);
    // Both hexadecimal prefixes are read, $ and 0x, and 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("hex1"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("hex2"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("neg"), 0), -5);
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("text"), 77), 77);
    EXPECT_EQ(ini.ReadInteger(t, QStringLiteral("missing"), 77), 77);
    EXPECT_TRUE(ini.ReadBool(t, QStringLiteral("one"), false));
    EXPECT_FALSE(ini.ReadBool(t, QStringLiteral("zero"), true));
    EXPECT_TRUE(ini.ReadBool(t, QStringLiteral("true"), true)); // not a number: the default
    EXPECT_FALSE(ini.ReadBool(t, QStringLiteral("true"), false));
    EXPECT_EQ(ini.ReadFloat(t, QStringLiteral("float"), 0), 1.5);
    EXPECT_EQ(ini.ReadFloat(t, QStringLiteral("text"), -1), -1);
    EXPECT_EQ(ini.ReadDate(t, QStringLiteral("date"), 0), EncodeDate(2023, 12, 31));
    EXPECT_EQ(ini.ReadDateTime(t, QStringLiteral("stamp"), 0), EncodeDateTime(2023, 12, 31, 13, 45, 10, 0));
    EXPECT_EQ(ini.ReadTime(t, QStringLiteral("time"), 0), EncodeTime(7, 5, 0, 0));
    EXPECT_EQ(ini.ReadDate(t, QStringLiteral("bad"), 1.0), 1.0);

    ini.WriteBool(t, QStringLiteral("b"), true);
    ini.WriteInteger(t, QStringLiteral("i"), -42);
    ini.WriteFloat(t, QStringLiteral("f"), 2.25);
    ini.WriteDate(t, QStringLiteral("d"), EncodeDate(2024, 1, 2));
    EXPECT_EQ(ini.ReadString(t, QStringLiteral("b"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(t, QStringLiteral("i"), QString()), QStringLiteral("-42"));
    EXPECT_EQ(ini.ReadString(t, QStringLiteral("f"), QString()), QStringLiteral("2,25"));
    EXPECT_EQ(ini.ReadString(t, QStringLiteral("d"), QString()), QStringLiteral("02.01.2024"));

    // Floats follow the process settings.
    TFormatSettings dot = TFormatSettings::Russian();
    dot.DecimalSeparator = QLatin1Char('.');
    // The object has a name so that it lives to the end of the test; an unnamed temporary would be
    // destroyed before the write below.
    TScopedFormatSettings scoped(dot);
    ini.WriteFloat(t, QStringLiteral("f"), 2.25);
    EXPECT_EQ(ini.ReadString(t, QStringLiteral("f"), QString()), QStringLiteral("2.25"));
    EXPECT_EQ(ini.ReadFloat(t, QStringLiteral("float"), -1), -1); // "1,5" is no number now
}

TEST_F(IniFiles, AMissingFileReadsAsEmptyAndAnUnreadableOneRaises) {
    TMemIniFile missing(Path(QStringLiteral("nowhere.ini")));
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("nowhere.ini")))); // reading creates nothing
    TIniFile missingFile(Path(QStringLiteral("nowhere.ini")));
    EXPECT_EQ(missingFile.ReadString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("d")),
              QStringLiteral("d"));

    // A folder under the file's name exists but cannot be opened as a file, which tells this case
    // from the missing file above.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("folder.ini"))));
    EXPECT_TRUE(MessageOf<EFOpenError>([&] {
                    TMemIniFile ini(Path(QStringLiteral("folder.ini")));
                }).startsWith(QStringLiteral("Cannot open file \"")));
    TMemIniFile unnamed{QString()};
    unnamed.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_TRUE(MessageOf<EFCreateError>([&] {
                    unnamed.UpdateFile();
                }).startsWith(QStringLiteral("Cannot create file")));
}

// --- encodings ----------------------------------------------------------------------------------

TEST_F(IniFiles, AFileWithoutAByteOrderMarkIsAnsiAndStaysAnsi) {
    WriteBytes(AnsiEncode(u"[Сервер]\r\nИмя=Значение\r\n"));
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Ansi);
    EXPECT_EQ(ini.ReadString(QStringLiteral("сервер"), QStringLiteral("имя"), QString()),
              QStringLiteral("Значение"));
    ini.WriteString(QStringLiteral("Сервер"), QStringLiteral("Ещё"), QStringLiteral("да"));
    ini.UpdateFile();
    // The new key is encoded like the rest and no mark is added, so the saved file equals the ANSI
    // form of the whole text, with the blank line that closes the section.
    EXPECT_EQ(Bytes(), AnsiEncode(u"[Сервер]\r\nИмя=Значение\r\nЕщё=да\r\n\r\n"));
}

TEST_F(IniFiles, AByteOrderMarkChoosesUtf8OrUtf16AndIsWrittenBack) {
    // The bytes EF BB BF are the UTF-8 mark; the value would turn into other characters if what
    // follows were taken as ANSI.
    WriteBytes(QByteArray("\xEF\xBB\xBF") + QStringLiteral("[A]\r\nkey=漢字 €\r\n").toUtf8());
    TMemIniFile utf8(Path());
    EXPECT_EQ(utf8.Encoding(), TIniEncoding::Utf8);
    EXPECT_EQ(utf8.ReadString(QStringLiteral("A"), QStringLiteral("key"), QString()),
              QStringLiteral("漢字 €"));
    utf8.UpdateFile();
    EXPECT_EQ(Bytes(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("[A]\r\nkey=漢字 €\r\n\r\n").toUtf8());

    QByteArray utf16("\xFF\xFE");
    // Each UTF-16 unit goes out low byte first, matching the mark FF FE: Ж is U+0416 and becomes
    // 16 04.
    for (QChar c : QStringLiteral("[B]\r\nk=Ж\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    WriteBytes(utf16, QStringLiteral("utf16.ini"));
    TMemIniFile wide(Path(QStringLiteral("utf16.ini")));
    EXPECT_EQ(wide.Encoding(), TIniEncoding::Utf16LE);
    EXPECT_EQ(wide.ReadString(QStringLiteral("b"), QStringLiteral("K"), QString()), QStringLiteral("Ж"));
    wide.UpdateFile();
    // The length 8 must be given because the data holds zero bytes, and the constructor would
    // otherwise stop at the first. The eight are the two bytes of the mark and then [, B and ]
    // with a zero high byte each.
    EXPECT_TRUE(Bytes(QStringLiteral("utf16.ini")).startsWith(QByteArray("\xFF\xFE[\0B\0]\0", 8)));
    EXPECT_EQ(TMemIniFile(Path(QStringLiteral("utf16.ini")))
                  .ReadString(QStringLiteral("B"), QStringLiteral("k"), {}),
              QStringLiteral("Ж"));
}

TEST_F(IniFiles, TextTheAnsiCodePageCannotHoldIsSavedAsUtf8) {
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("key"), QStringLiteral("漢字"));
    ini.UpdateFile();
    // The whole file changes to UTF-8 with a mark, since without one the next reader would take
    // the bytes as ANSI.
    EXPECT_TRUE(Bytes().startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8);
    EXPECT_EQ(TMemIniFile(Path()).ReadString(QStringLiteral("A"), QStringLiteral("key"), QString()),
              QStringLiteral("漢字"));
}

// --- TIniFile -----------------------------------------------------------------------------------

TEST_F(IniFiles, TIniFileWritesAtOnceAndKeepsCommentsAndLayout) {
    WriteBytes("; settings of the client\r\n"
               "[SERVER]\r\n"
               "  ServerMode = HTTP   ; kept as it was\r\n"
               "; about the URL\r\n"
               "\r\n"
               "[HTTP]\r\n"
               "URL=http://old/\r\n");
    TIniFile ini(Path());
    ini.WriteString(QStringLiteral("http"), QStringLiteral("URL"), QStringLiteral("http://new/"));
    // The new key goes straight after the last key of its section, ahead of the comment and blank
    // line that end it.
    ini.WriteString(QStringLiteral("Server"), QStringLiteral("Interactive"), QStringLiteral("TRUE"));
    // An unknown section is added at the end of the file with a blank line before its header.
    ini.WriteString(QStringLiteral("CORBA"), QStringLiteral("Server"), QStringLiteral("h1:1;h2:2"));
    EXPECT_EQ(Bytes(), QByteArray("; settings of the client\r\n"
                                  "[SERVER]\r\n"
                                  "  ServerMode = HTTP   ; kept as it was\r\n"
                                  "Interactive=TRUE\r\n"
                                  "; about the URL\r\n"
                                  "\r\n"
                                  "[HTTP]\r\n"
                                  "URL=http://new/\r\n"
                                  "\r\n"
                                  "[CORBA]\r\n"
                                  "Server=h1:1;h2:2\r\n"));
    // No inline comments: the text after the value's "=" is the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("SERVER"), QStringLiteral("ServerMode"), QString()),
              QStringLiteral("HTTP   ; kept as it was"));

    ini.DeleteKey(QStringLiteral("SERVER"), QStringLiteral("Interactive"));
    ini.EraseSection(QStringLiteral("corba"));
    EXPECT_EQ(TMemIniFile(Path()).ReadSections(), (QStringList{"SERVER", "HTTP"}));
    EXPECT_FALSE(Bytes().contains("Interactive"));
}

TEST_F(IniFiles, TIniFileSeesChangesMadeByOthers) {
    TIniFile ini(Path());
    // Reads once while the file is absent, so an object that remembered the empty result would
    // fail the next read.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("A")));
    WriteBytes("[A]\r\nk=first\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("first"));
    {
        TMemIniFile other(Path());
        other.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("second, longer"));
        other.UpdateFile();
    }
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()),
              QStringLiteral("second, longer"));
    // The write must start from the file as it is now; built on an older copy, it would put
    // k=first back.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("mine"));
    EXPECT_EQ(TMemIniFile(Path()).ReadSectionValues(QStringLiteral("A")),
              (QStringList{"k=second, longer", "j=mine"}));
}

TEST_F(IniFiles, TIniFileRaisesWhenItCannotWrite) {
    // Makes plain an ordinary file, so that no folder of this name can exist and a file below it
    // cannot be created.
    WriteBytes("x", QStringLiteral("plain"));
    const QString fileName = Path(QStringLiteral("plain/settings.ini")); // below a plain file
    TIniFile ini(fileName);
    EXPECT_EQ(MessageOf<EIniFileException>(
                  [&] { ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")); }),
              QStringLiteral("Unable to write to ") + fileName);
    // The change that did not reach the file is not kept either.
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_NO_THROW(ini.DeleteKey(QStringLiteral("A"), QStringLiteral("b"))); // nothing to change
}

// --- merging settings text into the client settings file -----------------------------------------

TEST_F(IniFiles, SettingsTextMergesIntoTheFileKeepingEverythingElse) {
    WriteBytes("[SERVER]\r\nServerMode=HTTP\r\nInteractive=TRUE\r\n[HTTP]\r\nURL=http://old/"
               "\r\nHttpLib=WINHTTP\r\n");
    TMemIniFile merged(Path());
    TMemIniFile incoming{QString()};
    TStringList text;
    text.SetText(QStringLiteral("[http]\r\nURL=https://new/app?a=1;b=2\r\n[Extra]\r\nKey=\"v\"\r\n"));
    incoming.SetStrings(text);
    // Walks the sections and keys of the new text and writes each value into merged. [http] finds
    // the existing HTTP, so URL is replaced there, while Extra is unknown and gets created. Keys
    // that the new text does not name are not touched.
    for (const QString& section : incoming.ReadSections())
        for (const QString& name : incoming.ReadSection(section))
            merged.WriteString(section, name, incoming.ReadString(section, name, QString()));

    EXPECT_EQ(merged.ReadString(QStringLiteral("HTTP"), QStringLiteral("URL"), QString()),
              QStringLiteral("https://new/app?a=1;b=2"));
    EXPECT_EQ(merged.ReadString(QStringLiteral("HTTP"), QStringLiteral("HttpLib"), QString()),
              QStringLiteral("WINHTTP"));
    EXPECT_EQ(merged.ReadSectionValues(QStringLiteral("SERVER")),
              (QStringList{"ServerMode=HTTP", "Interactive=TRUE"}));
    EXPECT_EQ(merged.ReadSections(), (QStringList{"SERVER", "HTTP", "Extra"}));
    EXPECT_EQ(merged.ReadString(QStringLiteral("extra"), QStringLiteral("key"), QString()),
              QStringLiteral("\"v\""));

    TStringList lines;
    lines.Add(QStringLiteral("kept"));
    merged.GetStrings(lines); // appends
    EXPECT_EQ(lines[0], QStringLiteral("kept"));
    EXPECT_EQ(lines[1], QStringLiteral("[SERVER]"));
    EXPECT_EQ(Bytes().left(9), QByteArray("[SERVER]\r")); // not saved until asked
    EXPECT_TRUE(Bytes().contains("http://old/"));
}

} // namespace

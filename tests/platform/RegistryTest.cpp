#include "platform/Registry.h"

#include "platform/StringList.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace plat;
using nux::test::MessageOf;

namespace {

// Every behaviour of TRegistry holds on both back ends.
struct BackEnd {
    const char* name;
    bool file;
};

class RegistryBackEnd : public testing::TestWithParam<BackEnd> {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FHive = MakeHive();
    }

    std::shared_ptr<TRegistryHive> MakeHive() const {
        if (GetParam().file)
            return std::make_shared<TFileRegistryHive>(FileName());
        return std::make_shared<TMemoryRegistryHive>();
    }
    QString FileName() const { return FFolder.filePath(QStringLiteral("Nuxlib/registry.json")); }

    QTemporaryDir FFolder;
    std::shared_ptr<TRegistryHive> FHive;
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryBackEnd,
                         testing::Values(BackEnd{"Memory", false}, BackEnd{"File", true}),
                         [](const testing::TestParamInfo<BackEnd>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(RegistryBackEnd, TypedValuesRoundTrip) {
    {
        TRegistry registry(FHive);
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Params"), true));
        registry.WriteString(QStringLiteral("Path"), QStringLiteral("C:\\Клиент; \"x\"=1"));
        registry.WriteExpandString(QStringLiteral("Home"), QStringLiteral("%HOME%/bin"));
        registry.WriteInteger(QStringLiteral("Kind"), -2147483647 - 1);
        registry.WriteBool(QStringLiteral("Check"), true);
        registry.WriteBool(QStringLiteral("Off"), false);
        registry.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xFF", 3));
        registry.WriteFloat(QStringLiteral("Ratio"), 0.1);
        registry.WriteDateTime(QStringLiteral("When"), EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
        registry.WriteString(QStringLiteral(""), QStringLiteral("default value"));
    }
    // A second hive on the same file reads what the first stored.
    TRegistry registry(GetParam().file ? MakeHive() : FHive);
    ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Orlix\\QOR2\\Params")));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Path")), QStringLiteral("C:\\Клиент; \"x\"=1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Home")), QStringLiteral("%HOME%/bin"));
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Home")), TRegDataType::rdExpandString);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Kind")), -2147483647 - 1);
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Check")));
    EXPECT_FALSE(registry.ReadBool(QStringLiteral("Off")));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Check")), 1); // the platform's Boolean
    EXPECT_EQ(registry.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(registry.ReadFloat(QStringLiteral("Ratio")), 0.1);
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Ratio")), TRegDataType::rdBinary);
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("Ratio")), 8);
    EXPECT_EQ(registry.ReadDateTime(QStringLiteral("When")), EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
    EXPECT_EQ(registry.ReadString(QStringLiteral("")), QStringLiteral("default value"));
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("Path")),
              (QStringLiteral("C:\\Клиент; \"x\"=1").size() + 1) * 2);
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("Kind")), 4);
    EXPECT_EQ(registry.GetDataSize(QStringLiteral("Nothing")), -1);

    char buffer[3] = {};
    EXPECT_EQ(registry.ReadBinaryData(QStringLiteral("Blob"), buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(registry.ReadBinaryData(QStringLiteral("Nothing"), buffer, 3), 0);
}

TEST_P(RegistryBackEnd, NamesMatchRegardlessOfCaseAndKeepTheFirstSpelling) {
    TRegistry registry(FHive);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Forms\\OrderForm"), true));
    registry.WriteInteger(QStringLiteral("Width"), 400);
    registry.WriteString(QStringLiteral("Заголовок"), QStringLiteral("a"));

    TRegistry other(FHive);
    ASSERT_TRUE(other.OpenKey(QStringLiteral("\\SOFTWARE\\orlix\\qor2\\FORMS\\orderFORM"), false));
    EXPECT_EQ(other.ReadInteger(QStringLiteral("WIDTH")), 400);
    EXPECT_EQ(other.ReadString(QStringLiteral("заголовок")), QStringLiteral("a"));
    other.WriteInteger(QStringLiteral("wIdTh"), 500);
    EXPECT_EQ(other.GetValueNames(), (QStringList{"Width", "Заголовок"}));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Width")), 500);

    ASSERT_TRUE(other.OpenKey(QStringLiteral("\\software\\orlix\\qor2\\forms"), false));
    EXPECT_EQ(other.GetKeyNames(), QStringList{"OrderForm"});
    EXPECT_TRUE(other.KeyExists(QStringLiteral("ORDERFORM")));
}

TEST_P(RegistryBackEnd, KeyPathsAreAbsoluteOrRelativeToTheCurrentKey) {
    TRegistry registry(FHive);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\"), true));
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("Software\\Orlix"));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("QOR2\\Grids"), true));
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("Software\\Orlix\\QOR2\\Grids"));
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\Orlix\\QOR2")));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("QOR2"))); // relative to Grids
    // Doubled and trailing separators name the same key.
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\\\Orlix\\QOR2\\Grids\\")));

    // A failed open leaves the current key as it was.
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("Missing"), false));
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("Software\\Orlix\\QOR2\\Grids"));

    // Without a current key a relative path starts at the root.
    registry.CloseKey();
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_EQ(registry.CurrentPath(), QString());
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("Software\\Orlix")));
    EXPECT_TRUE(registry.CreateKey(QStringLiteral("Software\\Other\\Deep")));
    EXPECT_FALSE(registry.HasCurrentKey()); // CreateKey does not open
    EXPECT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("Software\\Other\\Deep")));
    EXPECT_FALSE(registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Nothing")));
}

TEST_P(RegistryBackEnd, DeleteKeyTakesItsWholeSubtree) {
    TRegistry registry(FHive);
    ASSERT_TRUE(
        registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Grids\\DocForm\\Grid1\\NAME"), true));
    registry.WriteInteger(QStringLiteral("Width"), 160);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Forms"), true));
    registry.WriteInteger(QStringLiteral("Kept"), 1);

    EXPECT_TRUE(registry.DeleteKey(QStringLiteral("\\software\\orlix\\qor2\\grids")));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software\\Orlix\\QOR2\\Grids\\DocForm\\Grid1\\NAME")));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software\\Orlix\\QOR2\\Grids")));
    EXPECT_FALSE(registry.DeleteKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Grids")));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Kept")), 1);

    // The grid's key comes back empty when written again.
    ASSERT_TRUE(
        registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Grids\\DocForm\\Grid1\\NAME"), true));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("Width")));

    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Forms"), false));
    EXPECT_TRUE(registry.DeleteValue(QStringLiteral("KEPT")));
    EXPECT_FALSE(registry.DeleteValue(QStringLiteral("Kept")));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("Kept")));
    EXPECT_FALSE(registry.DeleteKey(QStringLiteral("\\")));
}

TEST_P(RegistryBackEnd, ListsKeysByNameAndValuesInCreationOrder) {
    TRegistry registry(FHive);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\List"), true));
    for (const char* name : {"b", "C", "a", "Б", "а"})
        registry.CreateKey(QString::fromUtf8(name));
    for (const char* name : {"Zeta", "alpha", "Mid"})
        registry.WriteInteger(QString::fromUtf8(name), 1);

    TStringList keys;
    keys.Add(QStringLiteral("left over"));
    registry.GetKeyNames(keys);
    ASSERT_EQ(keys.Count(), 5);
    EXPECT_EQ(keys[0], QStringLiteral("a"));
    EXPECT_EQ(keys[1], QStringLiteral("b"));
    EXPECT_EQ(keys[2], QStringLiteral("C"));
    EXPECT_EQ(registry.GetValueNames(), (QStringList{"Zeta", "alpha", "Mid"}));
    EXPECT_TRUE(registry.HasSubKeys());

    TStringList values;
    values.Add(QStringLiteral("left over"));
    registry.GetValueNames(values);
    EXPECT_EQ(values.Count(), 3);
    registry.RenameValue(QStringLiteral("mid"), QStringLiteral("Middle"));
    registry.RenameValue(QStringLiteral("Zeta"), QStringLiteral("ALPHA")); // taken: nothing happens
    EXPECT_EQ(registry.GetValueNames(), (QStringList{"Zeta", "alpha", "Middle"}));

    registry.CloseKey();
    registry.GetKeyNames(keys);
    EXPECT_EQ(keys.Count(), 0);
}

struct FailureCase {
    const char* what;
    std::function<void(TRegistry&)> action;
    QString message;
};

TEST_P(RegistryBackEnd, FailuresRaiseThePlatformTexts) {
    {
        TRegistry setup(FHive);
        ASSERT_TRUE(setup.OpenKey(QStringLiteral("\\Software\\Values"), true));
        setup.WriteString(QStringLiteral("Text"), QStringLiteral("x"));
        setup.WriteInteger(QStringLiteral("Number"), 7);
        setup.WriteBinaryData(QStringLiteral("Blob"), QByteArray("12345"));
    }
    const auto open = [](TRegistry& r) {
        ASSERT_TRUE(r.OpenKey(QStringLiteral("\\Software\\Values"), false));
    };
    const auto openReadOnly = [](TRegistry& r) {
        ASSERT_TRUE(r.OpenKeyReadOnly(QStringLiteral("\\Software\\Values")));
    };
    char small[4];
    const FailureCase cases[] = {
        {"missing integer",
         [&](TRegistry& r) {
             open(r);
             r.ReadInteger(QStringLiteral("Gone"));
         },
         "Failed to get data for 'Gone'"},
        {"integer from a string",
         [&](TRegistry& r) {
             open(r);
             r.ReadInteger(QStringLiteral("Text"));
         },
         "Invalid data type for 'Text'"},
        {"bool from a string",
         [&](TRegistry& r) {
             open(r);
             r.ReadBool(QStringLiteral("Text"));
         },
         "Invalid data type for 'Text'"},
        {"string from an integer",
         [&](TRegistry& r) {
             open(r);
             r.ReadString(QStringLiteral("Number"));
         },
         "Invalid data type for 'Number'"},
        {"float from an integer",
         [&](TRegistry& r) {
             open(r);
             r.ReadFloat(QStringLiteral("Number"));
         },
         "Invalid data type for 'Number'"},
        {"float from 5 bytes",
         [&](TRegistry& r) {
             open(r);
             r.ReadFloat(QStringLiteral("Blob"));
         },
         "Invalid data type for 'Blob'"},
        {"binary too large for the buffer",
         [&](TRegistry& r) {
             open(r);
             r.ReadBinaryData(QStringLiteral("Blob"), small, 4);
         },
         "Invalid data type for 'Blob'"},
        {"binary from a string",
         [&](TRegistry& r) {
             open(r);
             r.ReadBinaryData(QStringLiteral("Text"));
         },
         "Invalid data type for 'Text'"},
        {"write without a key", [](TRegistry& r) { r.WriteInteger(QStringLiteral("Width"), 1); },
         "Failed to set data for 'Width'"},
        {"write to a read-only key",
         [&](TRegistry& r) {
             openReadOnly(r);
             r.WriteString(QStringLiteral("Text"), QStringLiteral("y"));
         },
         "Failed to set data for 'Text'"},
        {"create below a read-only key",
         [&](TRegistry& r) {
             openReadOnly(r);
             r.CreateKey(QStringLiteral("Sub"));
         },
         "Failed to create key Sub"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TRegistry registry(FHive);
        EXPECT_EQ(MessageOf<ERegistryException>([&] { c.action(registry); }), c.message);
    }

    TRegistry registry(FHive);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Text")), QString()); // no key: nothing to read
    openReadOnly(registry);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Gone")), QString()); // a missing string is empty
    EXPECT_FALSE(registry.DeleteValue(QStringLiteral("Text")));
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("Sub"), true));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Text")), QStringLiteral("x"));
}

TEST_P(RegistryBackEnd, AKeyDeletedBehindAnOpenObjectRefusesWrites) {
    TRegistry registry(FHive);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Gone"), true));
    TRegistry other(FHive);
    ASSERT_TRUE(other.DeleteKey(QStringLiteral("\\Software\\Gone")));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("X")));
    EXPECT_EQ(MessageOf<ERegistryException>([&] { registry.WriteInteger(QStringLiteral("X"), 1); }),
              QStringLiteral("Failed to set data for 'X'"));
    EXPECT_FALSE(other.KeyExists(QStringLiteral("\\Software\\Gone")));
}

// Writers on several threads share one hive; none of their values may go missing.
TEST_P(RegistryBackEnd, ConcurrentWritersLoseNothing) {
    constexpr int threads = 4;
    constexpr int perThread = 12;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t] {
            TRegistry registry(FHive);
            for (int i = 0; i < perThread; ++i) {
                const QString key = QStringLiteral("\\Software\\Threads\\T%1\\K%2").arg(t).arg(i % 3);
                if (registry.OpenKey(key, true))
                    registry.WriteInteger(QStringLiteral("V%1").arg(i), t * 100 + i);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    TRegistry registry(GetParam().file ? MakeHive() : FHive);
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            ASSERT_TRUE(
                registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Threads\\T%1\\K%2").arg(t).arg(i % 3)));
            EXPECT_EQ(registry.ReadInteger(QStringLiteral("V%1").arg(i)), t * 100 + i);
        }
    }
}

// --- the file back end ------------------------------------------------------------------------

class FileRegistry : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }
    QString FileName() const { return FFolder.filePath(QStringLiteral("Nuxlib/registry.json")); }

    QTemporaryDir FFolder;
};

// Two hives on one file stand for two processes of the same user.
TEST_F(FileRegistry, AChangeByAnotherProcessIsSeenAndNotOverwritten) {
    auto first = std::make_shared<TFileRegistryHive>(FileName());
    auto second = std::make_shared<TFileRegistryHive>(FileName());
    TRegistry a(first);
    TRegistry b(second);
    ASSERT_TRUE(a.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Updater"), true));
    ASSERT_TRUE(b.OpenKeyReadOnly(QStringLiteral("\\Software\\Orlix\\QOR2\\Updater")));
    a.WriteInteger(QStringLiteral("UpdateKind"), 2);
    EXPECT_EQ(b.ReadInteger(QStringLiteral("UpdateKind")), 2);

    ASSERT_TRUE(b.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Updater"), false));
    b.WriteString(QStringLiteral("Path"), QStringLiteral("/opt/client"));
    a.WriteInteger(QStringLiteral("CheckUpdate"), 0); // a's view is older than b's write
    a.WriteInteger(QStringLiteral("UpdateKind"), 3);

    TRegistry fresh(std::make_shared<TFileRegistryHive>(FileName()));
    ASSERT_TRUE(fresh.OpenKeyReadOnly(QStringLiteral("\\Software\\Orlix\\QOR2\\Updater")));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("Path")), QStringLiteral("/opt/client"));
    EXPECT_EQ(fresh.ReadInteger(QStringLiteral("CheckUpdate")), 0);
    EXPECT_EQ(fresh.ReadInteger(QStringLiteral("UpdateKind")), 3);
    EXPECT_EQ(b.ReadInteger(QStringLiteral("UpdateKind")), 3);

    // A replaced file is read again, a deleted one reads as empty.
    ASSERT_TRUE(QFile::remove(FileName()));
    EXPECT_FALSE(a.KeyExists(QStringLiteral("\\Software")));
}

TEST_F(FileRegistry, TheFileIsValidJsonAfterEveryWriteAndNothingIsLeftBeside) {
    TRegistry registry(std::make_shared<TFileRegistryHive>(FileName()));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Forms\\MainForm"), true));
    for (int i = 0; i < 5; ++i) {
        registry.WriteInteger(QStringLiteral("Left"), i);
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(document.object().value(QStringLiteral("format")).toString(),
                  QStringLiteral("Nuxlib registry"));
    }
    EXPECT_EQ(QDir(QFileInfo(FileName()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"registry.json"});
}

TEST_F(FileRegistry, AnUnreadableFileIsKeptAsideAndReadsAsEmpty) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FileName()).absolutePath()));
    {
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    TRegistry registry(std::make_shared<TFileRegistryHive>(FileName()));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software")));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\New"), true));
    registry.WriteInteger(QStringLiteral("X"), 1);

    QFile kept(FileName() + QStringLiteral(".bad"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    TRegistry fresh(std::make_shared<TFileRegistryHive>(FileName()));
    ASSERT_TRUE(fresh.OpenKeyReadOnly(QStringLiteral("\\Software\\New")));
    EXPECT_EQ(fresh.ReadInteger(QStringLiteral("X")), 1);
}

TEST_F(FileRegistry, AFileThatCannotBeWrittenRefusesChangesAndKeepsNone) {
    // A folder that cannot exist: its parent is a plain file (this holds for root as well).
    const QString blocker = FFolder.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto hive = std::make_shared<TFileRegistryHive>(blocker + QStringLiteral("/Nuxlib/registry.json"));
    TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software\\Orlix"), true));
    EXPECT_EQ(MessageOf<ERegistryException>([&] { registry.CreateKey(QStringLiteral("\\Software\\Orlix")); }),
              QStringLiteral("Failed to create key \\Software\\Orlix"));
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software")));
    EXPECT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\"))); // the root is always there
    EXPECT_EQ(MessageOf<ERegistryException>([&] { registry.WriteInteger(QStringLiteral("X"), 1); }),
              QStringLiteral("Failed to set data for 'X'"));
}

// Writes a registry file whose root key holds the given value entries.
void writeHiveFile(const QString& fileName, const QJsonArray& values) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
    QJsonObject root;
    root[QStringLiteral("values")] = values;
    QJsonObject document;
    document[QStringLiteral("format")] = QStringLiteral("Nuxlib registry");
    document[QStringLiteral("version")] = 1;
    document[QStringLiteral("root")] = root;
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

QJsonObject valueEntry(const QString& name, const QString& type, const QJsonValue& data) {
    QJsonObject entry;
    entry[QStringLiteral("name")] = name;
    entry[QStringLiteral("type")] = type;
    entry[QStringLiteral("data")] = data;
    return entry;
}

// Each value looked up by name once took time in proportion to the values before it.
TEST_F(FileRegistry, AKeyWithManyValuesLoadsInOrderAndFindsEachByName) {
    constexpr int count = 80000;
    QJsonArray values;
    for (int i = 0; i < count; ++i)
        values.append(valueEntry(QStringLiteral("Value%1").arg(i), QStringLiteral("integer"), i));
    values.append(valueEntry(QStringLiteral("VALUE7"), QStringLiteral("integer"), -1)); // the first one holds
    writeHiveFile(FileName(), values);

    TRegistry registry(std::make_shared<TFileRegistryHive>(FileName()));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\"), false));
    const QStringList names = registry.GetValueNames();
    ASSERT_EQ(names.size(), count);
    EXPECT_EQ(names.first(), QStringLiteral("Value0"));
    EXPECT_EQ(names.last(), QStringLiteral("Value79999"));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("value7")), 7);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("VALUE79998")), 79998);

    // Deleting and renaming keep the index true for the values after them.
    EXPECT_TRUE(registry.DeleteValue(QStringLiteral("Value3")));
    registry.RenameValue(QStringLiteral("Value5"), QStringLiteral("Fifth"));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("Value3")));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("Value5")));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("fifth")), 5);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Value4")), 4);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Value79999")), 79999);
    registry.WriteInteger(QStringLiteral("Value3"), 33);
    const QStringList after = registry.GetValueNames();
    EXPECT_EQ(after.mid(3, 3), (QStringList{"Value4", "Fifth", "Value6"}));
    EXPECT_EQ(after.last(), QStringLiteral("Value3"));
}

// A value the hive cannot hold as its type is left out, as one of an unknown type is.
TEST_F(FileRegistry, IntegerDataThatIsNoWhole32BitNumberIsLeftOut) {
    const std::pair<const char*, QJsonValue> cases[] = {
        {"Max", QJsonValue(2147483647)},
        {"Min", QJsonValue(qint64(-2147483648LL))},
        {"Whole", QJsonValue(3.0)},
        {"Beyond", QJsonValue(qint64(4294967297LL))},
        {"Below", QJsonValue(qint64(-2147483649LL))},
        {"Fraction", QJsonValue(1.5)},
        {"Huge", QJsonValue(1e300)},
        {"Text", QJsonValue(QStringLiteral("12"))},
        {"Bool", QJsonValue(true)},
        {"Null", QJsonValue()},
        {"Array", QJsonValue(QJsonArray{1})},
    };
    QJsonArray values;
    for (const auto& [name, data] : cases)
        values.append(valueEntry(QString::fromLatin1(name), QStringLiteral("integer"), data));
    values.append(valueEntry(QStringLiteral("Odd"), QStringLiteral("dword"), 1));
    writeHiveFile(FileName(), values);

    TRegistry registry(std::make_shared<TFileRegistryHive>(FileName()));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\"), false));
    EXPECT_EQ(registry.GetValueNames(), (QStringList{"Max", "Min", "Whole"}));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Max")), 2147483647);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Min")), qint32(-2147483648LL));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Whole")), 3);
    EXPECT_EQ(MessageOf<ERegistryException>([&] { (void)registry.ReadInteger(QStringLiteral("Beyond")); }),
              QStringLiteral("Failed to get data for 'Beyond'"));
}

// --- the current user's hive ------------------------------------------------------------------

TEST(CurrentUserHive, IsAFileUnderTheConfigFolderUnlessReplaced) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty()); // the test main points it at a temporary folder
    EXPECT_EQ(DefaultRegistryFileName(), config + QStringLiteral("/Nuxlib/registry.json"));
    const auto file = std::dynamic_pointer_cast<TFileRegistryHive>(CurrentUserHive());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FileName(), DefaultRegistryFileName());

    {
        TScopedRegistryHive scoped;
        EXPECT_EQ(CurrentUserHive(), scoped.Hive());
        TRegistry registry;
        EXPECT_EQ(registry.Hive(), scoped.Hive());
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Scoped"), true));
        registry.WriteInteger(QStringLiteral("X"), 1);
    }
    EXPECT_EQ(CurrentUserHive(), file);
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(QStringLiteral("\\Software\\Scoped")));
}

} // namespace

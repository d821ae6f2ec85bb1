/*
 * Checks TRvRegistry, which reads and writes typed values under a key joined from a root and a
 * section. Reads take a default and return it when the value is absent or of an unsuitable type,
 * while a write that cannot be stored raises ERegistryException. A plain TRegistry on the same
 * hive looks at or prepares the stored data from outside. The hive is either a scoped one that
 * both pick up without being told or one passed to the constructor.
 */
#include "qo_lib_rt/Rvregistry.h"

#include "platform/Registry.h"
#include "support/Printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using plat::TRegistry;

namespace {

// Has a backslash at both ends, so joining it with a section must not double the separator.
const QString root = QStringLiteral("\\Software\\Orlix\\QOR2\\");

// Whatever backslashes the parts carry, the path starts with one and ends without one. An empty
// section gives the root key itself.
TEST(Rvregistry, KeyPathJoinsRootAndSection) {
    const struct {
        QString root;
        QString section;
        QString path;
    } cases[] = {
        {root, QStringLiteral("Params"), QStringLiteral("\\Software\\Orlix\\QOR2\\Params")},
        {QStringLiteral("Software\\Orlix\\QOR2"), QStringLiteral("Updater"),
         QStringLiteral("\\Software\\Orlix\\QOR2\\Updater")},
        {root, QString(), QStringLiteral("\\Software\\Orlix\\QOR2")},
        {root, QStringLiteral("\\A\\B\\"), QStringLiteral("\\Software\\Orlix\\QOR2\\A\\B")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qo::TRvRegistry(c.root, c.section).KeyPath(), c.path);
}

TEST(Rvregistry, ReadsGiveTheDefaultUntilWritten) {
    // Must come before the registry objects: those created without a hive then work on this one
    // and find it empty.
    plat::TScopedRegistryHive hive;
    qo::TRvRegistry registry(root, QStringLiteral("Params"));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("UpdateKind"), 3), 3);
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("CheckUpdate"), true));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Path"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_FALSE(TRegistry().KeyExists(QStringLiteral("\\Software\\Orlix"))); // reading creates nothing

    registry.WriteInteger(QStringLiteral("UpdateKind"), 2);
    registry.WriteBool(QStringLiteral("CheckUpdate"), false);
    registry.WriteString(QStringLiteral("Path"), QStringLiteral("/opt/Клиент"));
    registry.WriteString(QStringLiteral("Empty"), QString());
    // Written as "UpdateKind": value names are matched without regard to case.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("updatekind"), 3), 2);
    EXPECT_FALSE(registry.ReadBool(QStringLiteral("CheckUpdate"), true));
    EXPECT_EQ(registry.ReadString(QStringLiteral("PATH"), QStringLiteral("def")),
              QStringLiteral("/opt/Клиент"));
    // A stored empty string is a value of its own, so the default does not replace it.
    EXPECT_EQ(registry.ReadString(QStringLiteral("Empty"), QStringLiteral("def")), QString());

    // The values live in the current user's key root + section, Booleans as integers.
    TRegistry platform;
    ASSERT_TRUE(platform.OpenKeyReadOnly(QStringLiteral("\\Software\\Orlix\\QOR2\\Params")));
    EXPECT_EQ(platform.ReadInteger(QStringLiteral("UpdateKind")), 2);
    EXPECT_EQ(platform.ReadInteger(QStringLiteral("CheckUpdate")), 0);
    EXPECT_EQ(platform.ReadString(QStringLiteral("Path")), QStringLiteral("/opt/Клиент"));
}

TEST(Rvregistry, TheSectionCanChange) {
    plat::TScopedRegistryHive hive;
    qo::TRvRegistry registry(root, QStringLiteral("Params"));
    registry.WriteInteger(QStringLiteral("X"), 1);
    registry.SetSection(QStringLiteral("Updater"));
    EXPECT_EQ(registry.Section(), QStringLiteral("Updater"));
    // X exists in Params but not in Updater, so the default shows that reads follow the new
    // section.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("X"), -1), -1);
    registry.WriteInteger(QStringLiteral("X"), 2);
    registry.SetSection(QStringLiteral("Params"));
    // Still 1: writing 2 went to Updater and left the value of the same name in Params alone.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("X"), -1), 1);
}

TEST(Rvregistry, AValueOfAnotherTypeReadsAsTheDefault) {
    // Shared by both objects, so what the plain registry writes is what the wrapper reads.
    auto hive = std::make_shared<plat::TMemoryRegistryHive>();
    TRegistry platform(hive);
    ASSERT_TRUE(platform.OpenKey(QStringLiteral("\\Software\\Orlix\\QOR2\\Params"), true));
    // A string of digits is not converted: ReadInteger must give its default 7 and not 12.
    platform.WriteString(QStringLiteral("Number"), QStringLiteral("12"));
    platform.WriteInteger(QStringLiteral("Text"), 5);
    platform.WriteBinaryData(QStringLiteral("Flag"), QByteArray("\x01", 1));

    const qo::TRvRegistry registry(root, QStringLiteral("Params"), hive);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Number"), 7), 7);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Text"), QStringLiteral("d")), QStringLiteral("d"));
    // Asked with both defaults, because one answer alone could also come from the stored byte
    // being taken as true.
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Flag"), true));
    EXPECT_FALSE(registry.ReadBool(QStringLiteral("Flag"), false));
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Text"), false)); // 5: any integer but 0 is True
}

TEST(Rvregistry, AWriteThatCannotBeStoredRaises) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An ordinary file will stand where the hive's path needs a folder, so registry.json cannot be
    // created below it.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    {
        // The inner block closes the file before the hive uses the path.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto hive = std::make_shared<plat::TFileRegistryHive>(blocker + QStringLiteral("/registry.json"));
    qo::TRvRegistry registry(root, QStringLiteral("Params"), hive);
    EXPECT_THROW(registry.WriteInteger(QStringLiteral("X"), 1), plat::ERegistryException);
    EXPECT_THROW(registry.WriteString(QStringLiteral("X"), QStringLiteral("a")), plat::ERegistryException);
    // The failed writes leave nothing to be read back.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("X"), 9), 9);
}

} // namespace

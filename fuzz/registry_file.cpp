// The per-user registry file, as another process or a hand edit may leave it: the hive reads
// it, and every key and value it accepted can be walked.

#include "FuzzInput.h"

#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

void Walk(plat::TRegistryHive& hive, const QStringList& path, int depth) {
    if (depth > 64)
        return;
    if (const auto values = hive.ValueNames(path))
        for (const QString& name : *values)
            (void)hive.Value(path, name);
    if (const auto keys = hive.KeyNames(path))
        for (const QString& key : *keys)
            Walk(hive, path + QStringList{key}, depth + 1);
}

} // namespace

NUX_FUZZ_TARGET(input) {
    static QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("registry.json"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.Bytes()) != qint64(input.Size))
        return;
    file.close();
    nux::fuzz::ReadGuarded([&] {
        plat::TFileRegistryHive hive(name);
        Walk(hive, {}, 0);
    });
}

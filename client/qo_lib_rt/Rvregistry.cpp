/*
 * Reads and writes typed values under one registry key, whose path is rebuilt from two section
 * strings. Every access opens its own TRegistry on the hive that Hive() picks, so a changed
 * section takes effect at the next call. Reads check the stored type before they fetch the value
 * and fall back to the caller's default; writes open or create the key first and throw when that
 * fails. Booleans travel through the integer methods.
 */
#include "qo_lib_rt/Rvregistry.h"

#include "platform/Registry.h"
#include "platform/SysConst.h"

#include <QStringList>

namespace qo {

using plat::TRegDataType;
using plat::TRegistry;

TRvRegistry::TRvRegistry(const QString& rootSection, const QString& section,
                         std::shared_ptr<plat::TRegistryHive> hive)
    : FRootSection(rootSection), FSection(section), FHive(std::move(hive)) {}

std::shared_ptr<plat::TRegistryHive> TRvRegistry::Hive() const {
    return FHive ? FHive : plat::CurrentUserHive();
}

QString TRvRegistry::KeyPath() const {
    // Splitting drops leading, trailing and doubled backslashes: "\A\\B\" and "C" give "\A\B\C",
    // and two empty sections give "\" alone.
    QStringList names = FRootSection.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    names += FSection.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}

int TRvRegistry::ReadInteger(const QString& name, int defaultValue) const {
    TRegistry registry(Hive());
    if (!registry.OpenKeyReadOnly(KeyPath()) || registry.GetDataType(name) != TRegDataType::rdInteger)
        return defaultValue;
    try {
        return registry.ReadInteger(name);
    } catch (const plat::ERegistryException&) {
        return defaultValue; // changed by another process since its type was checked
    }
}

bool TRvRegistry::ReadBool(const QString& name, bool defaultValue) const {
    // The default goes in as 1 or 0, so it comes back unchanged when ReadInteger falls back to it.
    return ReadInteger(name, defaultValue ? 1 : 0) != 0;
}

QString TRvRegistry::ReadString(const QString& name, const QString& defaultValue) const {
    TRegistry registry(Hive());
    if (!registry.OpenKeyReadOnly(KeyPath()))
        return defaultValue;
    const TRegDataType type = registry.GetDataType(name);
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
        return defaultValue;
    // As in ReadInteger, the value can change between the type check and the read.
    try {
        return registry.ReadString(name);
    } catch (const plat::ERegistryException&) {
        return defaultValue;
    }
}

void TRvRegistry::WriteInteger(const QString& name, int value) {
    TRegistry registry(Hive());
    if (!registry.OpenKey(KeyPath(), true))
        throw plat::ERegistryException(plat::SysConst::SRegCreateFailed, {KeyPath()});
    registry.WriteInteger(name, value);
}

void TRvRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRvRegistry::WriteString(const QString& name, const QString& value) {
    TRegistry registry(Hive());
    if (!registry.OpenKey(KeyPath(), true))
        throw plat::ERegistryException(plat::SysConst::SRegCreateFailed, {KeyPath()});
    registry.WriteString(name, value);
}

} // namespace qo

#pragma once

// The runtime library's registry component: values in one key of the current user's
// registry, named by a root section and a section below it ("\Software\Orlix\QOR2\" and
// "Params" give HKCU\Software\Orlix\QOR2\Params). Reads return the default when the key or
// the value is missing, or when the value is of another type; writes create the key when
// needed and raise ERegistryException when it cannot be written.

#include <QString>

#include <memory>

namespace plat {
class TRegistryHive;
}

namespace qo {

class TRvRegistry {
public:
    // Without a hive, every call uses the current user hive in force at that moment.
    explicit TRvRegistry(const QString& rootSection = {}, const QString& section = {},
                         std::shared_ptr<plat::TRegistryHive> hive = {});

    const QString& RootSection() const { return FRootSection; }
    void SetRootSection(const QString& rootSection) { FRootSection = rootSection; }
    const QString& Section() const { return FSection; }
    void SetSection(const QString& section) { FSection = section; }
    // The absolute key path: "\" + root section + "\" + section, without empty names.
    QString KeyPath() const;

    int ReadInteger(const QString& name, int defaultValue) const;
    // Stored as an integer, 1 or 0; any integer other than 0 reads as True.
    bool ReadBool(const QString& name, bool defaultValue) const;
    QString ReadString(const QString& name, const QString& defaultValue) const;

    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);

private:
    std::shared_ptr<plat::TRegistryHive> Hive() const;

    QString FRootSection;
    QString FSection;
    std::shared_ptr<plat::TRegistryHive> FHive;
};

} // namespace qo

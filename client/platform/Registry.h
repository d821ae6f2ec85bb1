#pragma once

// The current user's registry: a tree of keys, each holding named, typed values, reached
// through TRegistry as the platform's class reaches the Windows registry. Key paths use "\"
// between names; a path that starts with "\" is absolute, any other is relative to the
// current key. Names of keys and values match regardless of letter case and keep the case
// they were first written with.
//
// The tree lives in a hive. The process's current user hive is a file,
// "$XDG_CONFIG_HOME/Nuxlib/registry.json", read again whenever another process has replaced
// it and replaced whole on every change (written beside and renamed over, so a reader never
// sees half a file). Tests put an in-memory hive in its place.

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace plat {

class TStringList;

PLAT_DECLARE_EXCEPTION(ERegistryException, Exception)

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    int DataSize = 0;
};

// One value as a hive keeps it: a text for the two string types, a 32-bit integer, or bytes.
struct TRegValue {
    TRegDataType Type = TRegDataType::rdUnknown;
    QString Text;
    qint32 Integer = 0;
    QByteArray Bytes;

    static TRegValue String(const QString& text, TRegDataType type = TRegDataType::rdString);
    static TRegValue Int(qint32 value);
    static TRegValue Binary(const QByteArray& bytes);
    // The size the Windows registry reports: strings in UTF-16 with their terminating zero.
    int DataSize() const;
    bool operator==(const TRegValue& other) const = default;
};

// A tree of keys and values, safe to use from several threads at once. Paths are the key
// names below the hive's root, already split; names compare regardless of letter case.
class TRegistryHive {
public:
    virtual ~TRegistryHive();
    TRegistryHive(const TRegistryHive&) = delete;
    TRegistryHive& operator=(const TRegistryHive&) = delete;

    bool KeyExists(const QStringList& path);
    // Creates the missing keys along the path; false when the change could not be stored.
    bool CreateKey(const QStringList& path);
    // The key with all its subkeys and values; false when it is missing (the root cannot be
    // deleted) or the change could not be stored.
    bool DeleteKey(const QStringList& path);
    // Empty when the key is missing. Subkeys come sorted by name regardless of case, values
    // in the order they were created.
    std::optional<QStringList> KeyNames(const QStringList& path);
    std::optional<QStringList> ValueNames(const QStringList& path);
    std::optional<TRegValue> Value(const QStringList& path, const QString& name);
    // False when the key is missing or the change could not be stored. A value written again
    // keeps the case of its name as first written.
    bool SetValue(const QStringList& path, const QString& name, const TRegValue& value);
    bool DeleteValue(const QStringList& path, const QString& name);
    // False when the value is missing, the new name is taken by another value, or the
    // change could not be stored.
    bool RenameValue(const QStringList& path, const QString& oldName, const QString& newName);

    struct TKeyNode;

protected:
    TRegistryHive();

    // Hooks of a back end, all called with the hive's lock held. Refresh runs before every
    // read; BeginChange before a change (false refuses it), EndChange after it, told whether
    // anything changed (false: the change was not stored).
    virtual void Refresh() {}
    virtual bool BeginChange() { return true; }
    virtual bool EndChange(bool /*changed*/) { return true; }

    TKeyNode& Root() { return *FRoot; }
    void ReplaceRoot(std::unique_ptr<TKeyNode> root);

private:
    template <class Read> auto Reading(Read&& read);
    // change(root) returns {result, changed}.
    template <class Change> bool Changing(Change&& change);

    std::mutex FMutex;
    std::unique_ptr<TKeyNode> FRoot;
};

// A hive that lives as long as the object: for tests and for settings that must not persist.
class TMemoryRegistryHive : public TRegistryHive {
public:
    TMemoryRegistryHive() = default;
};

// A hive kept in a JSON file. Every read first checks whether the file was replaced since it
// was read (its identity, size and modification time) and reads it again if so. Every
// change takes a lock file beside it ("<file>.lock"), reads the file again when another
// process changed it, applies the change and replaces the file, so that two processes that
// change different values lose neither. A file that cannot be parsed reads as empty and is
// kept as "<file>.bad" when the hive first writes. When a change cannot be stored the hive
// forgets it and reads the file again.
//
// Within a file that parses, an entry that makes no sense is left out as the file is read,
// and so is gone once the hive next writes: a value of a type the hive does not know, an
// integer value whose data is not a JSON number holding a whole number in the 32-bit range
// (4294967297 or 1.5 would read back as some other number), a key without a name.
class TFileRegistryHive : public TRegistryHive {
public:
    explicit TFileRegistryHive(const QString& fileName);
    ~TFileRegistryHive() override;

    const QString& FileName() const { return FFileName; }

protected:
    void Refresh() override;
    bool BeginChange() override;
    bool EndChange(bool changed) override;

private:
    struct TFileStamp {
        bool Exists = false;
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 Size = 0;
        qint64 ModifiedSeconds = 0;
        qint64 ModifiedNanoseconds = 0;
        bool operator==(const TFileStamp& other) const = default;
    };

    static TFileStamp StampOf(const QString& fileName);
    void Load();
    bool Save();

    QString FFileName;
    TFileStamp FStamp;
    bool FLoaded = false;
    bool FCorrupt = false;
    struct TLock;
    std::unique_ptr<TLock> FLock;
};

// "$XDG_CONFIG_HOME/Nuxlib/registry.json" (or the platform's generic configuration folder).
QString DefaultRegistryFileName();
// The hive TRegistry uses unless given another: a file hive on DefaultRegistryFileName(),
// made on first use, unless SetCurrentUserHive put another in its place.
std::shared_ptr<TRegistryHive> CurrentUserHive();
// A null hive brings back the default file hive.
void SetCurrentUserHive(std::shared_ptr<TRegistryHive> hive);

// Makes a hive (a fresh in-memory one unless given) the current user hive for its lifetime.
class TScopedRegistryHive {
public:
    explicit TScopedRegistryHive(
        std::shared_ptr<TRegistryHive> hive = std::make_shared<TMemoryRegistryHive>());
    ~TScopedRegistryHive();
    TScopedRegistryHive(const TScopedRegistryHive&) = delete;
    TScopedRegistryHive& operator=(const TScopedRegistryHive&) = delete;

    const std::shared_ptr<TRegistryHive>& Hive() const { return FHive; }

private:
    std::shared_ptr<TRegistryHive> FHive;
    std::shared_ptr<TRegistryHive> FPrevious;
};

// The platform's registry object over the current user's hive. One object belongs to one
// thread at a time; any number of objects may share a hive.
//
// Value operations act on the current key. Without one, or on a key that has been deleted
// since it was opened, reads find nothing and writes raise. Failures raise
// ERegistryException with the platform's texts: a missing value "Failed to get data for
// '%s'", a value of another type "Invalid data type for '%s'", a write that cannot be done
// "Failed to set data for '%s'", a key that cannot be created "Failed to create key %s".
class TRegistry {
public:
    TRegistry();
    explicit TRegistry(std::shared_ptr<TRegistryHive> hive);
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Makes the key the current one, creating it (and its missing parents) when canCreate;
    // false when it does not exist (or cannot be created), leaving the current key as it was.
    bool OpenKey(const QString& key, bool canCreate);
    // The same without creating; writes to a key opened so raise.
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    // Creates the key without opening it; raises when it cannot be created.
    bool CreateKey(const QString& key);
    // The key with all its subkeys; false when it does not exist.
    bool DeleteKey(const QString& key);
    bool KeyExists(const QString& key) const;
    bool HasSubKeys() const;
    // Clear the list, then fill it; nothing when there is no current key.
    void GetKeyNames(TStringList& strings) const;
    void GetValueNames(TStringList& strings) const;
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    void RenameValue(const QString& oldName, const QString& newName);
    // False (and info cleared) when the value is missing.
    bool GetDataInfo(const QString& name, TRegDataInfo& info) const;
    // -1 when the value is missing.
    int GetDataSize(const QString& name) const;
    TRegDataType GetDataType(const QString& name) const;

    // A missing string value reads as the empty text.
    QString ReadString(const QString& name) const;
    qint32 ReadInteger(const QString& name) const;
    // An integer value; any value other than 0 is True.
    bool ReadBool(const QString& name) const;
    // Floats and dates are kept as the 8 bytes of a double in a binary value.
    double ReadFloat(const QString& name) const;
    TDateTime ReadDateTime(const QString& name) const;
    TDateTime ReadDate(const QString& name) const;
    TDateTime ReadTime(const QString& name) const;
    // The value's size; the bytes are copied only when they fit in bufSize, else raises.
    // 0 for a missing value.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize) const;
    QByteArray ReadBinaryData(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    // 1 or 0.
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void WriteDateTime(const QString& name, TDateTime value);
    void WriteDate(const QString& name, TDateTime value);
    void WriteTime(const QString& name, TDateTime value);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);
    void WriteBinaryData(const QString& name, const QByteArray& bytes);

    // The current key's path without the leading "\"; empty without a current key.
    QString CurrentPath() const;
    bool HasCurrentKey() const { return FHasCurrentKey; }
    bool IsReadOnly() const { return FReadOnly; }
    const std::shared_ptr<TRegistryHive>& Hive() const { return FHive; }

private:
    // The key's path from the root: absolute, or relative to the current key.
    QStringList Resolve(const QString& key) const;
    static bool IsRelative(const QString& key);
    void SetCurrentKey(const QStringList& path, bool readOnly);
    std::optional<TRegValue> CurrentValue(const QString& name) const;
    TRegValue ReadTyped(const QString& name, TRegDataType type) const;
    double ReadDouble(const QString& name) const;
    void PutData(const QString& name, const TRegValue& value);

    std::shared_ptr<TRegistryHive> FHive;
    QStringList FCurrentPath;
    bool FHasCurrentKey = false;
    bool FReadOnly = false;
};

} // namespace plat

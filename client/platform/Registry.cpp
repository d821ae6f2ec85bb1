/*
 * Keeps a tree of named keys and typed values, stores it as JSON, and gives callers a current-key
 * view of it. TRegistry turns a key string into a list of names and passes it to its hive, which
 * runs the work as a callback inside Reading or Changing, under one mutex. Those two call the back
 * end's hooks, through which the file hive reloads a replaced file before the callback and, after
 * a real change, saves the tree while still holding its lock file. Callbacks must not call the
 * hive's public methods, because the mutex is not recursive. A separate process-wide slot decides
 * which hive a default-constructed TRegistry gets.
 */
#include "platform/Registry.h"

#include "platform/StringList.h"
#include "platform/SysConst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace plat {

// --- values --------------------------------------------------------------------------------

TRegValue TRegValue::String(const QString& text, TRegDataType type) {
    TRegValue value;
    value.Type = type;
    value.Text = text;
    return value;
}

TRegValue TRegValue::Int(qint32 integer) {
    TRegValue value;
    value.Type = TRegDataType::rdInteger;
    value.Integer = integer;
    return value;
}

TRegValue TRegValue::Binary(const QByteArray& bytes) {
    TRegValue value;
    value.Type = TRegDataType::rdBinary;
    value.Bytes = bytes;
    return value;
}

// Text counts two bytes per UTF-16 unit plus the terminator: "abc" gives (3 + 1) * 2 = 8 and an
// empty string gives 2, so a size of 0 can come only from a binary or unknown value.
int TRegValue::DataSize() const {
    switch (Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        return int((Text.size() + 1) * 2);
    case TRegDataType::rdInteger:
        return 4;
    case TRegDataType::rdBinary:
    case TRegDataType::rdUnknown:
        break;
    }
    return int(Bytes.size());
}

// --- the tree ------------------------------------------------------------------------------

struct TRegistryHive::TKeyNode {
    // The spelling as first written, for listing and saving; lookups go by the folded name in the
    // parent's map. The root's name stays empty.
    QString Name;
    std::vector<std::pair<QString, TRegValue>> Values; // in creation order
    // The position in Values of each value, by case-folded name, so that a key with many
    // values loads and answers in time proportional to their number. Made on the first lookup
    // in a key too long to search value by value, dropped when values move.
    mutable QHash<QString, qsizetype> ValueIndex;
    // While true, ValueIndex has the right position for each value, so code that adds, renames or
    // removes values must update the index or drop it. Both members are mutable because findValue
    // builds the index on a const key.
    mutable bool Indexed = false;
    // By case-folded name: one entry per name whatever its case, listed in that order.
    std::map<QString, std::unique_ptr<TKeyNode>> Keys;
};

namespace {

using TKeyNode = TRegistryHive::TKeyNode;

// The one folding used for the Keys map and ValueIndex alike; inserting with one form and looking
// up with another would miss existing names.
QString folded(const QString& name) {
    return name.toCaseFolded();
}

// Walks one name per level and never adds anything. An empty path gives the root itself.
TKeyNode* findKey(TKeyNode& root, const QStringList& path) {
    TKeyNode* node = &root;
    for (const QString& name : path) {
        const auto it = node->Keys.find(folded(name));
        if (it == node->Keys.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// The key, made with its missing parents; `created` tells whether anything was added.
TKeyNode& makeKey(TKeyNode& root, const QStringList& path, bool& created) {
    TKeyNode* node = &root;
    for (const QString& name : path) {
        // An existing key is passed through with its spelling untouched; a missing one gets a null
        // slot here, filled just below. `created` is set to true but never to false, so the caller
        // must start it at false.
        auto& slot = node->Keys[folded(name)];
        if (!slot) {
            slot = std::make_unique<TKeyNode>();
            slot->Name = name;
            created = true;
        }
        node = slot.get();
    }
    return *node;
}

void dropIndex(TKeyNode& key) {
    key.ValueIndex.clear();
    key.Indexed = false;
}

// The value's position in the key, or -1. Most keys hold a few values: searching them costs
// less than an index for each.
qsizetype findValue(const TKeyNode& key, const QString& name) {
    constexpr size_t fewValues = 16;
    if (key.Values.size() <= fewValues) {
        for (size_t i = 0; i < key.Values.size(); ++i)
            if (key.Values[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return qsizetype(i);
        return -1;
    }
    // Reached from 17 values up. The full pass is paid once, and later lookups use the hash until
    // dropIndex is called.
    if (!key.Indexed) {
        key.ValueIndex.clear();
        for (size_t i = 0; i < key.Values.size(); ++i)
            key.ValueIndex.insert(folded(key.Values[i].first), qsizetype(i));
        key.Indexed = true;
    }
    return key.ValueIndex.value(folded(name), -1);
}

// Does not look for duplicates: callers first make sure with findValue that the name is absent.
// The index entry is made before the append, when the current size is still the position the new
// value will take.
void addValue(TKeyNode& key, const QString& name, const TRegValue& value) {
    if (key.Indexed)
        key.ValueIndex.insert(folded(name), qsizetype(key.Values.size()));
    key.Values.emplace_back(name, value);
}

// Removing position 3 of 20 shifts positions 4 to 19 down by one, which makes their index entries
// wrong, so the whole index is dropped and rebuilt by a later lookup if still needed.
void eraseValue(TKeyNode& key, qsizetype at) {
    key.Values.erase(key.Values.begin() + at);
    dropIndex(key);
}

} // namespace

// The root exists from the start, so FRoot can be dereferenced without a check even before
// anything is loaded.
TRegistryHive::TRegistryHive() : FRoot(std::make_unique<TKeyNode>()) {}

TRegistryHive::~TRegistryHive() = default;

// Frees the old tree, so no reference to a node may be held across a call that can reload.
void TRegistryHive::ReplaceRoot(std::unique_ptr<TKeyNode> root) {
    FRoot = std::move(root);
}

// The root is dereferenced after Refresh because Refresh may replace it. The callback's result is
// returned by value, so nothing handed to the caller points into the tree once the mutex is
// released.
template <class Read> auto TRegistryHive::Reading(Read&& read) {
    std::lock_guard lock(FMutex);
    Refresh();
    return read(*FRoot);
}

// Each BeginChange that succeeds is matched by exactly one EndChange, also when the callback
// throws. For example, writing a value equal to the held one yields {true, false}: nothing is
// saved and the caller still gets true.
template <class Change> bool TRegistryHive::Changing(Change&& change) {
    std::lock_guard lock(FMutex);
    if (!BeginChange())
        return false;
    std::pair<bool, bool> outcome;
    try {
        outcome = change(*FRoot);
    } catch (...) {
        // Passing false skips the save but still lets the back end release what BeginChange took;
        // without this call a file hive would keep its lock file.
        EndChange(false);
        throw;
    }
    // Called on its own line so that a failed result cannot short-circuit past it.
    const bool stored = EndChange(outcome.second);
    return outcome.first && stored;
}

bool TRegistryHive::KeyExists(const QStringList& path) {
    return Reading([&](TKeyNode& root) { return findKey(root, path) != nullptr; });
}

bool TRegistryHive::CreateKey(const QStringList& path) {
    return Changing([&](TKeyNode& root) {
        bool created = false;
        makeKey(root, path, created);
        // A key that already exists counts as success but not as a change, so the file is not
        // rewritten.
        return std::pair{true, created};
    });
}

bool TRegistryHive::DeleteKey(const QStringList& path) {
    // The root has no parent to erase it from, and path.last() below needs at least one name.
    if (path.isEmpty())
        return false;
    return Changing([&](TKeyNode& root) {
        // For a single name the parent path is empty, which finds the root. Erasing the map entry
        // frees the whole subtree through the owning pointers.
        TKeyNode* parent = findKey(root, path.mid(0, path.size() - 1));
        const bool erased = parent && parent->Keys.erase(folded(path.last())) > 0;
        return std::pair{erased, erased};
    });
}

// A key that exists but has no subkeys gives an empty list, which differs from the nullopt of a
// missing key.
std::optional<QStringList> TRegistryHive::KeyNames(const QStringList& path) {
    return Reading([&](TKeyNode& root) -> std::optional<QStringList> {
        const TKeyNode* key = findKey(root, path);
        if (!key)
            return std::nullopt;
        QStringList names;
        for (const auto& entry : key->Keys)
            names << entry.second->Name;
        return names;
    });
}

std::optional<QStringList> TRegistryHive::ValueNames(const QStringList& path) {
    return Reading([&](TKeyNode& root) -> std::optional<QStringList> {
        const TKeyNode* key = findKey(root, path);
        if (!key)
            return std::nullopt;
        QStringList names;
        for (const auto& entry : key->Values)
            names << entry.first;
        return names;
    });
}

std::optional<TRegValue> TRegistryHive::Value(const QStringList& path, const QString& name) {
    return Reading([&](TKeyNode& root) -> std::optional<TRegValue> {
        TKeyNode* key = findKey(root, path);
        if (!key)
            return std::nullopt;
        const qsizetype at = findValue(*key, name);
        if (at < 0)
            return std::nullopt;
        return key->Values[size_t(at)].second;
    });
}

bool TRegistryHive::SetValue(const QStringList& path, const QString& name, const TRegValue& value) {
    return Changing([&](TKeyNode& root) {
        TKeyNode* key = findKey(root, path);
        // Writing a value does not create its key; the caller must have made it before.
        if (!key)
            return std::pair{false, false};
        const qsizetype at = findValue(*key, name);
        if (at < 0) {
            addValue(*key, name, value);
            return std::pair{true, true};
        }
        TRegValue& held = key->Values[size_t(at)].second;
        // Compared before the assignment, which would make the two equal. The comparison covers
        // the type as well, so the same text rewritten as an expandable string counts as a change
        // and is stored.
        const bool changed = !(held == value);
        held = value;
        return std::pair{true, changed};
    });
}

bool TRegistryHive::DeleteValue(const QStringList& path, const QString& name) {
    return Changing([&](TKeyNode& root) {
        TKeyNode* key = findKey(root, path);
        if (!key)
            return std::pair{false, false};
        const qsizetype at = findValue(*key, name);
        if (at < 0)
            return std::pair{false, false};
        eraseValue(*key, at);
        return std::pair{true, true};
    });
}

bool TRegistryHive::RenameValue(const QStringList& path, const QString& oldName, const QString& newName) {
    return Changing([&](TKeyNode& root) {
        TKeyNode* key = findKey(root, path);
        if (!key)
            return std::pair{false, false};
        const qsizetype at = findValue(*key, oldName);
        if (at < 0)
            return std::pair{false, false};
        const qsizetype taken = findValue(*key, newName);
        // A rename that changes only case, such as "Width" to "WIDTH", finds the value itself at
        // the same position and is allowed.
        if (taken >= 0 && taken != at)
            return std::pair{false, false};
        key->Values[size_t(at)].first = newName;
        // The value stays where it is, so the index can be patched instead of dropped. The old
        // name must go first: in a case-only rename both names fold to the same entry, and the
        // reverse order would delete the new one.
        if (key->Indexed) {
            key->ValueIndex.remove(folded(oldName));
            key->ValueIndex.insert(folded(newName), at);
        }
        return std::pair{true, true};
    });
}

// --- the file back end -----------------------------------------------------------------------

namespace {

// Load treats a file whose "format" member differs from this as corrupt.
constexpr QLatin1StringView formatName("Nuxlib registry");
constexpr int formatVersion = 1;
// A change waits this long for another process to finish its own before giving up.
constexpr int lockTimeoutMs = 10000;

// These words are the stored form of the type, and valueFromJson compares against the same
// spellings, so changing one here makes existing files unreadable for that type.
QString typeName(TRegDataType type) {
    switch (type) {
    case TRegDataType::rdString:
        return QStringLiteral("string");
    case TRegDataType::rdExpandString:
        return QStringLiteral("expandString");
    case TRegDataType::rdInteger:
        return QStringLiteral("integer");
    case TRegDataType::rdBinary:
        return QStringLiteral("binary");
    case TRegDataType::rdUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

QJsonObject valueToJson(const QString& name, const TRegValue& value) {
    QJsonObject object;
    object[QLatin1String("name")] = name;
    object[QLatin1String("type")] = typeName(value.Type);
    switch (value.Type) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString:
        object[QLatin1String("data")] = value.Text;
        break;
    case TRegDataType::rdInteger:
        object[QLatin1String("data")] = value.Integer;
        break;
    case TRegDataType::rdBinary:
    case TRegDataType::rdUnknown:
        // JSON text cannot carry arbitrary bytes, hence Base64, which valueFromJson decodes.
        object[QLatin1String("data")] = QString::fromLatin1(value.Bytes.toBase64());
        break;
    }
    return object;
}

std::optional<TRegValue> valueFromJson(const QJsonObject& object) {
    const QString type = object.value(QLatin1String("type")).toString();
    const QJsonValue data = object.value(QLatin1String("data"));
    if (type == QLatin1String("string") || type == QLatin1String("expandString"))
        return TRegValue::String(data.toString(), type == QLatin1String("string")
                                                      ? TRegDataType::rdString
                                                      : TRegDataType::rdExpandString);
    if (type == QLatin1String("integer")) {
        // Only a whole number a 32-bit value can hold; any other would read back as a
        // different number.
        const double number = data.toDouble();
        if (!data.isDouble() || number != std::floor(number) || number < double(INT32_MIN) ||
            number > double(INT32_MAX))
            return std::nullopt;
        return TRegValue::Int(qint32(number));
    }
    if (type == QLatin1String("binary"))
        return TRegValue::Binary(QByteArray::fromBase64(data.toString().toLatin1()));
    return std::nullopt;
}

// Recurses through the subtree and leaves out empty members, which keyFromJson reads as empty
// arrays. Values are written in creation order, so that order survives a reload.
QJsonObject keyToJson(const TKeyNode& key) {
    QJsonObject object;
    if (!key.Name.isEmpty())
        object[QLatin1String("name")] = key.Name;
    if (!key.Values.empty()) {
        QJsonArray values;
        for (const auto& [name, value] : key.Values)
            values.append(valueToJson(name, value));
        object[QLatin1String("values")] = values;
    }
    if (!key.Keys.empty()) {
        QJsonArray keys;
        for (const auto& entry : key.Keys)
            keys.append(keyToJson(*entry.second));
        object[QLatin1String("keys")] = keys;
    }
    return object;
}

// Entries that make no sense are skipped rather than failing the whole tree.
void keyFromJson(const QJsonObject& object, TKeyNode& key) {
    for (const QJsonValue& item : object.value(QLatin1String("values")).toArray()) {
        const QJsonObject entry = item.toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        const std::optional<TRegValue> value = valueFromJson(entry);
        // The first of several values whose names differ only in case wins; the check also keeps
        // addValue's rule that the name is new.
        if (value && findValue(key, name) < 0)
            addValue(key, name, *value);
    }
    for (const QJsonValue& item : object.value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = item.toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        // TRegistry splits paths at "\" and drops empty names, so a key named in either way could
        // not be reached through it.
        if (name.isEmpty() || name.contains(QLatin1Char('\\')))
            continue;
        // Two entries whose names differ only in case become one key: it keeps the first spelling
        // and gathers the contents of both.
        auto& slot = key.Keys[folded(name)];
        if (!slot) {
            slot = std::make_unique<TKeyNode>();
            slot->Name = name;
        }
        keyFromJson(entry, *slot);
    }
}

} // namespace

// Holds the QLockFile out of the header. Destroying it releases the lock, which is how EndChange
// gives it up.
struct TFileRegistryHive::TLock {
    explicit TLock(const QString& fileName) : File(fileName) {}
    QLockFile File;
};

// Does not touch the disk; the first read or change loads the file.
TFileRegistryHive::TFileRegistryHive(const QString& fileName) : FFileName(fileName) {}

TFileRegistryHive::~TFileRegistryHive() = default;

TFileRegistryHive::TFileStamp TFileRegistryHive::StampOf(const QString& fileName) {
    TFileStamp stamp;
    struct stat info {};
    // Any failure of stat gives the default stamp with Exists false. Two such stamps are equal, so
    // a file that stays missing is not loaded again on every read.
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = quint64(info.st_dev);
    stamp.Inode = quint64(info.st_ino);
    stamp.Size = qint64(info.st_size);
    stamp.ModifiedSeconds = qint64(info.st_mtim.tv_sec);
    stamp.ModifiedNanoseconds = qint64(info.st_mtim.tv_nsec);
    return stamp;
}

void TFileRegistryHive::Load() {
    // The stamp is taken first: a replacement that lands while reading shows as a change
    // next time, at worst reading the file once more.
    FStamp = StampOf(FFileName);
    // Set for a missing or corrupt file too: its empty tree stands until the stamp changes, so a
    // bad file is not parsed again on each read.
    FLoaded = true;
    FCorrupt = false;
    auto root = std::make_unique<TKeyNode>();
    if (FStamp.Exists) {
        QFile file(FFileName);
        QJsonParseError error{};
        const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                           ? QJsonDocument::fromJson(file.readAll(), &error)
                                           : QJsonDocument();
        const QJsonObject object = document.object();
        // When the file cannot be opened, error still says NoError, and it is the isObject test on
        // the empty document that marks it corrupt. A missing file does not get here and is simply
        // an empty tree.
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            object.value(QLatin1String("format")).toString() != formatName)
            FCorrupt = true;
        else
            keyFromJson(object.value(QLatin1String("root")).toObject(), *root);
    }
    ReplaceRoot(std::move(root));
}

void TFileRegistryHive::Refresh() {
    if (!FLoaded || StampOf(FFileName) != FStamp)
        Load();
}

bool TFileRegistryHive::BeginChange() {
    // The folder has to exist before the lock file can be made in it.
    if (!QDir().mkpath(QFileInfo(FFileName).absolutePath()))
        return false;
    auto lock = std::make_unique<TLock>(FFileName + QLatin1String(".lock"));
    // The hive's mutex is held during this wait, so other threads using the same hive wait as
    // well, for up to 10 seconds.
    if (!lock->File.tryLock(lockTimeoutMs))
        return false;
    FLock = std::move(lock);
    // Must follow the locking. If the file were checked before, another process could replace it
    // in between, and saving this tree would wipe out that process's change.
    Refresh();
    return true;
}

bool TFileRegistryHive::EndChange(bool changed) {
    const bool stored = !changed || Save();
    // The tree now holds a change the file lacks, while the stamp may still match the file, so
    // comparing stamps would not bring a reload. Clearing the flag forces one at the next Refresh.
    if (!stored)
        FLoaded = false; // forget what could not be stored
    // Released last, so another process waiting to change the file starts from the finished save.
    FLock.reset();
    return stored;
}

bool TFileRegistryHive::Save() {
    if (FCorrupt) {
        const QString kept = FFileName + QLatin1String(".bad");
        // QFile::rename does not overwrite, so an earlier ".bad" file is removed first and the
        // latest one is kept.
        QFile::remove(kept);
        QFile::rename(FFileName, kept);
        FCorrupt = false;
    }
    QJsonObject document;
    document[QLatin1String("format")] = QString(formatName);
    document[QLatin1String("version")] = formatVersion;
    document[QLatin1String("root")] = keyToJson(Root());
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    QSaveFile file(FFileName);
    // QSaveFile writes to a temporary file and replaces the real one at commit. Leaving early on a
    // failed open or short write discards the temporary and keeps the old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Taken while the lock file is still held, so that the next Refresh recognises the hive's own
    // write and does not read it back.
    FStamp = StampOf(FFileName);
    return true;
}

// --- the current user's hive -------------------------------------------------------------------

namespace {

// Override, when set, hides Default but does not destroy it, so clearing the override returns to
// the same file hive with its loaded tree. Both pointers are guarded by Mutex.
struct THiveSlot {
    std::mutex Mutex;
    std::shared_ptr<TRegistryHive> Override;
    std::shared_ptr<TRegistryHive> Default;
};

// A function-local static is made on first call, and safely so across threads, which lets other
// static objects use it during start-up.
THiveSlot& hiveSlot() {
    static THiveSlot slot;
    return slot;
}

} // namespace

QString DefaultRegistryFileName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QLatin1String("/.config");
    return folder + QLatin1String("/Nuxlib/registry.json");
}

// The test and the creation happen under one lock, so two threads cannot each make a default hive.
// The shared pointer returned keeps the hive alive for its user even after another is put in its
// place.
std::shared_ptr<TRegistryHive> CurrentUserHive() {
    THiveSlot& slot = hiveSlot();
    std::lock_guard lock(slot.Mutex);
    if (slot.Override)
        return slot.Override;
    if (!slot.Default)
        slot.Default = std::make_shared<TFileRegistryHive>(DefaultRegistryFileName());
    return slot.Default;
}

// Affects later calls to CurrentUserHive; a TRegistry that already exists keeps the hive it was
// built with.
void SetCurrentUserHive(std::shared_ptr<TRegistryHive> hive) {
    THiveSlot& slot = hiveSlot();
    std::lock_guard lock(slot.Mutex);
    slot.Override = std::move(hive);
}

TScopedRegistryHive::TScopedRegistryHive(std::shared_ptr<TRegistryHive> hive) : FHive(std::move(hive)) {
    THiveSlot& slot = hiveSlot();
    std::lock_guard lock(slot.Mutex);
    // Reads and replaces the override in one locked step. A null FPrevious means the default hive
    // was in use, and putting null back restores it.
    FPrevious = std::exchange(slot.Override, FHive);
}

// Puts back whatever the constructor found, so nested scopes must end in the reverse order of
// their creation. If an outer one ended first, the inner one would later bring the outer hive
// back.
TScopedRegistryHive::~TScopedRegistryHive() {
    SetCurrentUserHive(std::move(FPrevious));
}

// --- TRegistry -----------------------------------------------------------------------------

TRegistry::TRegistry() : TRegistry(CurrentUserHive()) {}

TRegistry::TRegistry(std::shared_ptr<TRegistryHive> hive) : FHive(std::move(hive)) {
    PLAT_ASSERT(FHive != nullptr, QStringLiteral("TRegistry needs a hive"));
}

TRegistry::~TRegistry() = default;

bool TRegistry::IsRelative(const QString& key) {
    return !key.startsWith(QLatin1Char('\\'));
}

// With current key Software\App, "Sub\Deep" gives Software, App, Sub, Deep, while "\Sub" gives
// just Sub. Without a current key a relative path starts at the root, and an empty string names
// the current key itself.
QStringList TRegistry::Resolve(const QString& key) const {
    // Empty names between separators (a doubled or trailing "\") are skipped.
    const QStringList names = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (IsRelative(key) && FHasCurrentKey)
        return FCurrentPath + names;
    return names;
}

// The current key is held as a path, not as a node, so it is looked up again on each operation.
// Callers check first that the key exists.
void TRegistry::SetCurrentKey(const QStringList& path, bool readOnly) {
    FCurrentPath = path;
    FHasCurrentKey = true;
    FReadOnly = readOnly;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const QStringList path = Resolve(key);
    // The lookup and the creation lock the hive separately. A key made by another thread in
    // between does no harm, since creating an existing key succeeds.
    if (!FHive->KeyExists(path)) {
        // A key below one opened read-only cannot be created through it.
        if (!canCreate || (FReadOnly && FHasCurrentKey && IsRelative(key)) || !FHive->CreateKey(path))
            return false;
    }
    SetCurrentKey(path, false);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    const QStringList path = Resolve(key);
    if (!FHive->KeyExists(path))
        return false;
    SetCurrentKey(path, true);
    return true;
}

// The path is cleared along with the flag because CurrentPath returns it without looking at the
// flag.
void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FHasCurrentKey = false;
    FReadOnly = false;
}

bool TRegistry::CreateKey(const QString& key) {
    const QStringList path = Resolve(key);
    // An absolute path is not held back by a read-only current key. Failure is reported by
    // raising, so the return value is true whenever there is one.
    if ((FReadOnly && FHasCurrentKey && IsRelative(key)) || !FHive->CreateKey(path))
        throw ERegistryException(SysConst::SRegCreateFailed, {key});
    return true;
}

bool TRegistry::DeleteKey(const QString& key) {
    if (FReadOnly && FHasCurrentKey && IsRelative(key))
        return false;
    // An empty string with a current key deletes that key. The path stays current, so later reads
    // find nothing until the key is made again.
    return FHive->DeleteKey(Resolve(key));
}

bool TRegistry::KeyExists(const QString& key) const {
    return FHive->KeyExists(Resolve(key));
}

bool TRegistry::HasSubKeys() const {
    return !GetKeyNames().isEmpty();
}

QStringList TRegistry::GetKeyNames() const {
    if (!FHasCurrentKey)
        return {};
    return FHive->KeyNames(FCurrentPath).value_or(QStringList());
}

QStringList TRegistry::GetValueNames() const {
    if (!FHasCurrentKey)
        return {};
    return FHive->ValueNames(FCurrentPath).value_or(QStringList());
}

namespace {
// The names are already a finished copy, so no hive lock is held while the list is filled.
// EndUpdate runs on both ways out, keeping it paired with BeginUpdate if Clear or Add throws.
void fillList(TStringList& strings, const QStringList& names) {
    strings.BeginUpdate();
    try {
        strings.Clear();
        for (const QString& name : names)
            strings.Add(name);
    } catch (...) {
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}
} // namespace

void TRegistry::GetKeyNames(TStringList& strings) const {
    fillList(strings, GetKeyNames());
}

void TRegistry::GetValueNames(TStringList& strings) const {
    fillList(strings, GetValueNames());
}

// No current key, a key deleted since it was opened and a missing value all come out as nullopt;
// the callers do not tell them apart.
std::optional<TRegValue> TRegistry::CurrentValue(const QString& name) const {
    if (!FHasCurrentKey)
        return std::nullopt;
    return FHive->Value(FCurrentPath, name);
}

bool TRegistry::ValueExists(const QString& name) const {
    return CurrentValue(name).has_value();
}

bool TRegistry::DeleteValue(const QString& name) {
    return FHasCurrentKey && !FReadOnly && FHive->DeleteValue(FCurrentPath, name);
}

void TRegistry::RenameValue(const QString& oldName, const QString& newName) {
    if (FHasCurrentKey && !FReadOnly)
        FHive->RenameValue(FCurrentPath, oldName, newName);
}

bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info) const {
    // Cleared before the lookup; GetDataType relies on this to return rdUnknown for a missing
    // value without checking the result.
    info = {};
    const std::optional<TRegValue> value = CurrentValue(name);
    if (!value)
        return false;
    info.RegData = value->Type;
    info.DataSize = value->DataSize();
    return true;
}

int TRegistry::GetDataSize(const QString& name) const {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const QString& name) const {
    TRegDataInfo info;
    GetDataInfo(name, info);
    return info.RegData;
}

// Types must match exactly and nothing is converted, so reading the string "5" as an integer
// raises.
TRegValue TRegistry::ReadTyped(const QString& name, TRegDataType type) const {
    std::optional<TRegValue> value = CurrentValue(name);
    if (!value)
        throw ERegistryException(SysConst::SRegGetDataFailed, {name});
    if (value->Type != type)
        throw ERegistryException(SysConst::SInvalidRegType, {name});
    return std::move(*value);
}

QString TRegistry::ReadString(const QString& name) const {
    const std::optional<TRegValue> value = CurrentValue(name);
    // Stored strings have a size of at least 2, so the second test catches empty binary data,
    // which reads as empty text instead of raising for its type.
    if (!value || value->DataSize() == 0)
        return {};
    if (value->Type != TRegDataType::rdString && value->Type != TRegDataType::rdExpandString)
        throw ERegistryException(SysConst::SInvalidRegType, {name});
    return value->Text;
}

qint32 TRegistry::ReadInteger(const QString& name) const {
    return ReadTyped(name, TRegDataType::rdInteger).Integer;
}

bool TRegistry::ReadBool(const QString& name) const {
    return ReadInteger(name) != 0;
}

double TRegistry::ReadDouble(const QString& name) const {
    const TRegValue value = ReadTyped(name, TRegDataType::rdBinary);
    // Binary data of any length other than 8 bytes cannot be a stored double and is reported as a
    // wrong type.
    if (value.Bytes.size() != qsizetype(sizeof(double)))
        throw ERegistryException(SysConst::SInvalidRegType, {name});
    return qFromLittleEndian<double>(value.Bytes.constData());
}

double TRegistry::ReadFloat(const QString& name) const {
    return ReadDouble(name);
}

TDateTime TRegistry::ReadDateTime(const QString& name) const {
    return ReadDouble(name);
}

// Returns the whole stored number, as ReadDateTime and ReadTime do; no date or time part is cut
// off.
TDateTime TRegistry::ReadDate(const QString& name) const {
    return ReadDouble(name);
}

TDateTime TRegistry::ReadTime(const QString& name) const {
    return ReadDouble(name);
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize) const {
    const std::optional<TRegValue> value = CurrentValue(name);
    if (!value)
        return 0;
    const int size = value->DataSize();
    // Checked before any copying: 12 bytes asked for with a bufSize of 8 raise and leave the
    // buffer untouched.
    if ((value->Type != TRegDataType::rdBinary && value->Type != TRegDataType::rdUnknown) || size > bufSize)
        throw ERegistryException(SysConst::SInvalidRegType, {name});
    // Empty data skips the copy, so a null buffer is acceptable then.
    if (size > 0)
        std::memcpy(buffer, value->Bytes.constData(), size_t(size));
    return size;
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
    const std::optional<TRegValue> value = CurrentValue(name);
    if (!value)
        return {};
    if (value->Type != TRegDataType::rdBinary && value->Type != TRegDataType::rdUnknown)
        throw ERegistryException(SysConst::SInvalidRegType, {name});
    return value->Bytes;
}

// All the Write methods end here. The read-only test has to be made on this side, since the hive
// is given just a path and knows nothing of how the key was opened.
void TRegistry::PutData(const QString& name, const TRegValue& value) {
    if (!FHasCurrentKey || FReadOnly || !FHive->SetValue(FCurrentPath, name, value))
        throw ERegistryException(SysConst::SRegSetDataFailed, {name});
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    PutData(name, TRegValue::String(value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
    PutData(name, TRegValue::String(value, TRegDataType::rdExpandString));
}

void TRegistry::WriteInteger(const QString& name, qint32 value) {
    PutData(name, TRegValue::Int(value));
}

void TRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString& name, double value) {
    // The byte order is fixed so that the file reads the same on any machine: 1.0 is stored as 00
    // 00 00 00 00 00 F0 3F.
    QByteArray bytes(qsizetype(sizeof(double)), '\0');
    qToLittleEndian(value, bytes.data());
    PutData(name, TRegValue::Binary(bytes));
}

void TRegistry::WriteDateTime(const QString& name, TDateTime value) {
    WriteFloat(name, value);
}

void TRegistry::WriteDate(const QString& name, TDateTime value) {
    WriteFloat(name, value);
}

void TRegistry::WriteTime(const QString& name, TDateTime value) {
    WriteFloat(name, value);
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize) {
    // QByteArray takes a negative length to mean zero-terminated text and would read up to the
    // first zero byte, so it is refused here. A null buffer with length 0 is accepted and stores
    // an empty value.
    if (bufSize < 0 || (bufSize > 0 && !buffer))
        throw ERegistryException(SysConst::SRegSetDataFailed, {name});
    WriteBinaryData(name, QByteArray(static_cast<const char*>(buffer), bufSize));
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& bytes) {
    PutData(name, TRegValue::Binary(bytes));
}

// Built from the split names, so "\Software\\App\" comes back as "Software\App". The root as
// current key also gives an empty text; HasCurrentKey tells the two cases apart.
QString TRegistry::CurrentPath() const {
    return FCurrentPath.join(QLatin1Char('\\'));
}

} // namespace plat

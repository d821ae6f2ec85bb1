/*
 * Interns names in one process-wide table and gives the engine's shared types their default
 * behaviour. Equal text yields the same NameId, so names compare by address, and FindMember looks
 * members up by such an id along a class's ancestry.
 */
#include "script/MainConst.h"

#include "script/Registration.h"

#include "platform/SysUtils.h"

#include <QHash>

#include <mutex>
#include <unordered_map>

namespace nux {

namespace {

struct QStringHasher {
    size_t operator()(const QString& text) const noexcept { return qHash(text); }
};

class TNameTable {
public:
    NameId Intern(QStringView text) {
        // The lock spans lookup and insertion, so two threads asking for a new name get one entry.
        // The entry sits behind a unique_ptr and does not move when the map grows.
        const std::lock_guard<std::mutex> lock(FMutex);
        const QString key = text.toString();
        auto it = FNames.find(key);
        if (it != FNames.end())
            return it->second.get();
        auto entry = std::make_unique<TNameEntry>(TNameEntry{key, qHash(key)});
        NameId id = entry.get();
        FNames.emplace(key, std::move(entry));
        return id;
    }

private:
    std::mutex FMutex;
    std::unordered_map<QString, std::unique_ptr<TNameEntry>, QStringHasher> FNames;
};

TNameTable& nameTable() {
    static TNameTable table;
    return table;
}

} // namespace

NameId InternExactName(QStringView name) {
    return nameTable().Intern(name);
}

NameId InternName(QStringView name) {
    for (QChar c : name) {
        // Only names with an ASCII lower-case letter pay for conversion: "Abc" is interned as
        // "ABC", while "ABC" goes in directly.
        if (c >= u'a' && c <= u'z')
            return nameTable().Intern(plat::UpperCase(name.toString()));
    }
    return nameTable().Intern(name);
}

TScriptInstance::~TScriptInstance() = default;

const TClassInfo& TScriptInstance::StaticClassInfo() {
    static const TClassInfo info{"TObject", nullptr};
    return info;
}

TExceptionInstance::TExceptionInstance(std::shared_ptr<plat::Exception> AException)
    : FException(std::move(AException)) {}

const TClassInfo& TExceptionInstance::ClassInfo() const {
    // Without an exception object the base exception class is reported.
    return FException ? FException->ClassInfo() : plat::Exception::StaticClassInfo();
}

const TPropDef* IEnvirons::FindMember(const TClassInfo& Class, NameId Name) const {
    for (const TClassInfo* info = &Class; info; info = info->parent) {
        // An ancestor that is not registered is skipped, not treated as the end; the nearest class
        // wins, so a derived member hides an inherited one.
        if (TClassDef* def = GetClass(QString::fromLatin1(info->name))) {
            if (const TPropDef* member = def->GetPropertyId(Name))
                return member;
        }
    }
    return nullptr;
}

// Fallback for lists that do not keep interned names: they are asked by the id's text.
bool IVarList::SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value) {
    return SetVariable(Name->Text, Params, Value);
}

plat::Variant IVarList::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    return GetVariable(Name->Text, Params, Found);
}

} // namespace nux

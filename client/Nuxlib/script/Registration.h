#pragma once

// The identifier registry: script scopes and modules (TIdentList), the outermost variable
// list of a run (TModuleVarList), the wrapper that shows an object's registered members
// (TObjectInterator), class definitions and the environment that holds modules and classes.

#include "script/MainConst.h"

#include "core/NDataTypes.h"

#include <boost/container/small_vector.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace nux {

// What an operation or a script procedure runs when its name is read.
class TIdentList;
class TMacro;

struct TIdentifierCode {
    TOperProc OperProc;
    // The scope the procedure was declared in. It is the scope that holds the procedure, so
    // a counted reference here would keep every scope that declares one alive for ever.
    std::weak_ptr<IVarList> Context;
    TIdentList* ContextIsIdentList = nullptr; // Context, when it is a TIdentList
    std::vector<NameId> ParamNames;
    bool IsFunction = false;
    // No parameter repeats another or "Result": a call adds them without looking for duplicates.
    bool DistinctNames = false;
    // Context is the script scope that holds the procedure: the caller reached the procedure
    // through it, so it lives through the call and a call scope may borrow it.
    bool ContextHoldsIt = false;
    IMacroPtr Macro;
    TMacro* Body = nullptr; // Macro, when it is the body of a procedure a script declared
    // Calls running now; an entry removed meanwhile keeps its code until the last one ends.
    int Running = 0;
    bool Retired = false;
    // The stamp all call scopes of the procedure share: they have the same names and enclosing scope.
    quint64 FrameStamp = 0;
    // Call scopes of finished calls that nothing kept, their values cleared: the next calls
    // reuse them instead of building new ones. Only for scopes that borrow their Context. A
    // spare scope holds itself and points to the next one.
    TIdentList* SpareScopes = nullptr;
    int SpareCount = 0;

    TIdentifierCode() = default;
    TIdentifierCode(const TIdentifierCode&) = delete;
    TIdentifierCode& operator=(const TIdentifierCode&) = delete;
    ~TIdentifierCode();
};

// One name of a scope.
struct TIdentifier {
    TIdentKind Kind = ikVar;
    plat::Variant Value;
    std::unique_ptr<TIdentifierCode> Code; // ikOper and ikProc only
};

// A case-insensitive table of names with an enclosing scope: the scopes of a running script
// and the modules of an environment.
class TIdentList : public IIdentList, public IEnvironsReference {
public:
    TIdentList(const IVarListPtr& PrevVars, const IEnvironsPtr& Environs);
    // A scope for one call of a script procedure. Only the list itself can make the key.
    class CallScopeKey {
        CallScopeKey() = default;
        friend class TIdentList;
    };
    TIdentList(CallScopeKey, TIdentifierCode& Code);
    ~TIdentList() override;

    // This list, then the enclosing scopes.
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    bool SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found) override;

    IVarListPtr GetPrevVars() const override;
    void SetPrevVars(const IVarListPtr& Value) override;
    qint32 GetCount() const override { return qint32(FEntries.size()); }
    // Entries in the order of their names.
    QString GetName(qint32 Index) const override;
    void SetName(qint32 Index, const QString& Name) override;
    TIdentKind GetIdentKind(const QString& Name) const override;
    void AddIdents(std::span<const TIdent> Idents) override;
    void RemoveIdents(std::span<const QString> Names) override;
    void AddIdent(const QString& Name, const plat::Variant& Value, TIdentKind Kind,
                  const TOperProc& OperProc) override;
    void AddProc(const QString& Name, const IVarListPtr& Context, std::span<const QString> ParamNames,
                 const IMacroPtr& Macro, bool IsFunction) override;
    void RemoveIdent(const QString& Name) override;
    void Clear() override;
    // This list alone.
    bool IntSetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant IntGetVariable(const QString& Name, TVarParams Params, bool& Found) override;

    IEnvironsPtr GetEnvirons() const override { return FEnvirons.lock(); }

    TIdentList* AsIdentList() override { return this; }

    // The interpreter's path, by interned name.
    TIdentifier* Find(NameId Name) {
        const int index = IndexOf(Name);
        return index < 0 ? nullptr : &FEntries[size_t(index)].Ident;
    }
    // The entry's index, -1 when the name is not in this list.
    int IndexOf(NameId Name) const {
        if (!FIndex.empty())
            return findIndexed(Name);
        for (size_t i = 0; i < FEntries.size(); ++i) {
            if (FEntries[i].Name == Name)
                return int(i);
        }
        return -1;
    }
    TIdentifier& IdentAt(int Index) { return FEntries[size_t(Index)].Ident; }
    // Lists with the same stamp have the same names at the same indexes and the same enclosing
    // scope: every change of either gives the list a new stamp. Stamps are never 0.
    quint64 Stamp() const { return FStamp; }
    // The last stamp given to any list: while it stays the same, no list anywhere has changed.
    static quint64 LastStamp() { return FStampCounter.load(std::memory_order_relaxed); }
    // The enclosing scope when it is a TIdentList too.
    TIdentList* PrevIdentList() const { return FPrevIdentList; }
    // The enclosing scope, of whatever kind; none at the end of the chain.
    IVarList* PrevVarsRaw() const { return FPrevVars ? FPrevVars.get() : FPrevIdentList; }
    void AddVariable(NameId Name, const plat::Variant& Value, TIdentKind Kind);
    void AddProcId(NameId Name, const IVarListPtr& Context, std::vector<NameId> ParamNames,
                   const std::shared_ptr<TMacro>& Body, bool IsFunction);
    // Reads or writes one entry of this list; NameText is the name as the caller wrote it.
    plat::Variant ReadIdent(const QString& NameText, TIdentifier& Ident, TVarParams Params, bool& Found);
    // A call of a script procedure whose arguments its call scope takes over.
    static plat::Variant CallProc(const QString& NameText, TIdentifierCode& Code,
                                  std::span<plat::Variant> Args, bool& Found);
    void WriteIdent(const QString& NameText, TIdentifier& Ident, TVarParams Params,
                    const plat::Variant& Value);

private:
    friend struct TIdentifierCode;
    struct Entry {
        Entry(NameId name, TIdentifier&& ident) : Name(name), Ident(std::move(ident)) {}
        Entry(NameId name, TIdentKind kind, const plat::Variant& value) : Name(name) {
            Ident.Kind = kind;
            Ident.Value = value;
        }
        NameId Name;
        TIdentifier Ident;
    };

    int findIndexed(NameId Name) const;
    static quint64 newStamp();
    void changed();
    void addEntry(NameId Name, const QString& NameText, TIdentifier&& Ident);
    // A name known to be new to this list.
    void addNewVariable(NameId Name, const plat::Variant& Value, TIdentKind Kind);
    void rebuildIndex();
    void insertIntoIndex(qint32 entry);
    IEnvirons* checkedEnvirons(const QString& NameText) const;
    template <typename TArgSpan>
    [[gnu::noinline]] static IVarListPtr newCallScope(TIdentifierCode& Code, TArgSpan Args, bool reusable);
    template <typename TArgSpan>
    [[gnu::noinline]] static IVarListPtr takeCallScope(TIdentifierCode& Code, TArgSpan Args, bool reusable);
    [[gnu::noinline]] static plat::Variant endCall(TIdentifierCode& Code, IVarListPtr& Holder,
                                                   TIdentList& Calls, bool IsFunction, bool Reusable);
    template <typename TArgSpan>
    [[gnu::always_inline]] static plat::Variant callProc(const QString& NameText, TIdentifierCode& Code,
                                                         TArgSpan Args, bool& Found);

    static inline std::atomic<quint64> FStampCounter{0};
    quint64 FStamp;
    IVarListPtr FPrevVars;
    TIdentList* FPrevIdentList = nullptr; // FPrevVars when it is a TIdentList, or the borrowed scope
    // A call scope that borrows its enclosing scope from this procedure while the call runs, and
    // takes a counted reference only if it outlives the call.
    TIdentifierCode* FBorrowedFrom = nullptr;
    // While this is a spare call scope of a procedure: the reference that keeps it, and the next one.
    IVarListPtr FSpareSelf;
    TIdentList* FNextSpare = nullptr;
    // The environment is not kept alive by its scopes; an operation called after it is gone raises.
    std::weak_ptr<IEnvirons> FEnvirons;
    IEnvirons* FEnvironsRaw = nullptr;
    boost::container::small_vector<Entry, 4> FEntries;
    std::vector<qint32> FIndex;          // open addressing over FEntries (index + 1) once the list is large
    mutable std::vector<qint32> FSorted; // entry indexes in name order, made on demand
};
using TIdentListPtr = std::shared_ptr<TIdentList>;

// Only the names of one list, never its enclosing scopes: a host-side adapter.
class TScriptVarList : public IVarList {
public:
    explicit TScriptVarList(const IIdentListPtr& Idents) : FIdents(Idents) {}
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;

private:
    IIdentListPtr FIdents;
};

// The outermost variable list of a running script: the caller's variables, then the names of
// the modules in its USES clause, then the modules themselves, the one named last first.
class TModuleVarList : public IVarList {
public:
    TModuleVarList(const IEnvironsPtr& Environs, std::span<const QString> ModuleNames,
                   const IVarListPtr& FirstVars);

    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    bool SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found) override;

    TModuleVarList* AsModuleVarList() override { return this; }
    // The entry a name is read from, and its list, when every list searched up to it is an engine
    // list; false otherwise, and for a name no list has.
    bool FindEngineEntry(NameId Name, TIdentList*& List, TIdentifier*& Ident) const;

private:
    TIdentListPtr FModNames;
    std::vector<IVarListPtr> FModules;
    IVarListPtr FFirstVars;
};

// Exposes the members registered for an object's class and its ancestors.
class TObjectInterator : public IObjectInterator {
public:
    // AutoDestroy: the wrapper owns the instance; otherwise it only watches it, and a use after
    // the instance is gone raises.
    TObjectInterator(const std::shared_ptr<TScriptInstance>& Instance, const IEnvironsPtr& Environs,
                     bool AutoDestroy, const IVarListPtr& CallerVars);
    ~TObjectInterator() override;

    std::shared_ptr<TScriptInstance> GetInstance() override;
    bool GetAutoDestroy() const override { return FAutoDestroy; }
    void SetAutoDestroy(bool Value) override;
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    bool SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found) override;

protected:
    // The member of the instance's class or an ancestor; null when none has it.
    const TPropDef* FindMember(const TScriptInstance& Instance, NameId Name) const;
    std::shared_ptr<TScriptInstance> instanceOrRaise();

    std::weak_ptr<TScriptInstance> FInstance;
    std::shared_ptr<TScriptInstance> FOwned; // set while the wrapper owns the instance
    bool FAutoDestroy = false;
    IVarListPtr FCallerVars;
    IEnvironsPtr FEnvirons;

private:
    // Name is the text as the caller wrote it, for messages.
    plat::Variant getVariable(NameId Id, const QString& Name, TVarParams Params, bool& Found);
    bool setVariable(NameId Id, const QString& Name, TVarParams Params, const plat::Variant& Value);
};

// The members of one class, by upper-case name. The factories, description and kind are
// kept for the host; the engine never reads them.
class TClassDef {
public:
    // Null when the class has no such member.
    const TPropDef* GetProperty(const QString& Name) const;
    const TPropDef* GetPropertyId(NameId Name) const;
    // Raises ENucore "Duplicate property name" for a member already present.
    void AddProperty(const QString& Name, const TPropDef& Def);

    TOperProc FObjectFactory;
    TOperProc FEditorFactory;
    QString FDescription;
    qint32 FObjKind = 0;

private:
    std::unordered_map<NameId, TPropDef> FMembers;
};

class TClassList {
public:
    TClassDef* GetClass(const QString& ClassName) const;
    // The definition of the name, made when missing.
    TClassDef& RegisterClass(const QString& ClassName);
    void UnRegisterClass(const QString& ClassName);
    void RegisterProperty(const QString& ClassName, const QString& PropName, bool Indexed,
                          const TPropGetProc& ProcGet, const TPropSetProc& ProcSet);

private:
    std::unordered_map<NameId, std::unique_ptr<TClassDef>> FClasses;
};

class TModuleList {
public:
    IVarListPtr GetModule(const QString& Name) const;
    // Raises the string list's duplicate error for a name already filed.
    void Add(const QString& Name, const TIdentListPtr& Module);
    void Remove(const QString& Name);

private:
    std::unordered_map<NameId, TIdentListPtr> FModules;
};

class TEnvirons : public IEnvirons {
public:
    TEnvirons();
    ~TEnvirons() override;

    void RegisterClass(const QString& ClassName, const QString& Description, const TOperProc& ObjectFactory,
                       const TOperProc& EditorFactory, std::span<const TProperty> Props,
                       qint32 ObjKind) override;
    void UnregisterClass(const QString& ClassName) override;
    void RegisterModule(const QString& Name, std::span<const TIdent> Idents) override;
    void UnregisterModule(const QString& Name) override;
    TClassDef* GetClass(const QString& ClassName) const override;
    IVarListPtr GetModule(const QString& Name) const override;
    const TPropDef* FindMember(const TClassInfo& Class, NameId Name) const override;

private:
    using TMemberKey = std::pair<const TClassInfo*, NameId>;
    struct TMemberKeyHash {
        size_t operator()(const TMemberKey& k) const noexcept {
            return std::hash<const void*>()(k.first) * 31 + k.second->Hash;
        }
    };
    // Members found by class and name, misses included; emptied whenever a class changes.
    mutable std::unordered_map<TMemberKey, const TPropDef*, TMemberKeyHash> FMemberCache;
    std::unique_ptr<TClassList> FClassList;
    std::unique_ptr<TModuleList> FModules;
};

// Factories by name, letter case ignored, for any thread: the classes and automation objects
// scripts create by name.
template <typename TFactory> class TFactoryRegistry {
public:
    void Add(const QString& Name, TFactory Factory) {
        const std::lock_guard lock(FLock);
        FFactories.insert_or_assign(InternName(Name), std::move(Factory));
    }
    void Remove(const QString& Name) {
        const std::lock_guard lock(FLock);
        FFactories.erase(InternName(Name));
    }
    // An empty factory for an unknown name.
    TFactory Find(const QString& Name) const {
        const std::lock_guard lock(FLock);
        auto it = FFactories.find(InternName(Name));
        return it == FFactories.end() ? TFactory() : it->second;
    }

private:
    mutable std::mutex FLock;
    std::unordered_map<NameId, TFactory> FFactories;
};

// The process-wide environment, empty until the host registers the library into it.
extern IEnvironsPtr GlobEnvirons;

IEnvironsPtr CreateEnvirons();
IIdentListPtr CreateIdentList(const IVarListPtr& PrevVars, const IEnvironsPtr& Environs);

[[noreturn]] void NucoreError(const QString& Msg);
[[noreturn]] void NucoreErrorFmt(QStringView Fmt, std::initializer_list<plat::TVarRec> Args);
[[noreturn]] void ParamError();
// ParamError unless there are exactly Count arguments.
inline void CheckParamCount(TVarParams Params, size_t Count) {
    if (Params.size() != Count)
        ParamError();
}

TProperty Prop(const QString& Name, const TPropGetProc& ProcGet, const TPropSetProc& ProcSet, bool Indexed);
TIdent Operation(const QString& Name, const TOperProc& OperProc);
TIdent Variable(const QString& Name);
TIdent Variable(const QString& Name, const plat::Variant& Value);
TIdent Constant(const QString& Name, const plat::Variant& Value);

// A server value text as a script value: dtString, dtDateTime, dtLong and dtCurrency; any other
// type raises ENError "Unknown Data type" with code -1.
plat::Variant GetVariantValue(const QString& Text, TNDataType DataType);

} // namespace nux

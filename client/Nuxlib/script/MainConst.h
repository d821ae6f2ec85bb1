#pragma once

// The types every part of the script engine shares: the engine's message texts, interned
// names, the registration records, the variable-list protocol through which every name a
// script uses is resolved, environments, and the engine's own exceptions.

#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace nux {

// --- texts ------------------------------------------------------------------------------
// Scripts and their authors have always seen these in English.
inline constexpr QStringView SErrorAtLine = u"Error at line %d: ";
inline constexpr QStringView SUnexpectedEndOfMacro = u"Unexpected end of macro";
inline constexpr QStringView SUnexpectedSymbol = u"Unexpected symbol '%s'(#%d)";
inline constexpr QStringView SExpected = u"'%s' expected, but '%s' found";
inline constexpr QStringView SIdentifierExpected = u"Identifier expected, but '%s' found";
inline constexpr QStringView SDelimiterExpected = u"Delimiter expected, but '%s' found";
inline constexpr QStringView SCloseBracketExpected = u"']' or ')' expected, but '%s' found";
inline constexpr QStringView SExpressionExpected = u"Expression expected but '%s' found";
inline constexpr QStringView SStatementExpected = u"Statement expected but '%s' found";
inline constexpr QStringView SLValueExpected = u"LValue expected";
inline constexpr QStringView SDeclarationNotAllowed = u"Variables definition is not allowed here";
inline constexpr QStringView SRaiseOutsideHandler = u"Raise is only allowed in exception handling block";
inline constexpr QStringView SUndeclaredIdentifier = u"Undeclared identifier: '%s'";
inline constexpr QStringView SExceptionObjectExpected = u"Exception object expected";
inline constexpr QStringView SWrongParamCount = u"Wrong number of parameters passed";
inline constexpr QStringView SDuplicateIdentifier = u"'%s' is a duplicate identifier";
inline constexpr QStringView SNotAVariable = u"'%s' is not a variable";
inline constexpr QStringView SModuleNotRegistered = u"Module '%s' is not registered";
inline constexpr QStringView SVariableWriteOnly = u"Variable '%s' is write-only";
inline constexpr QStringView SVariableReadOnly = u"Variable '%s' is read-only";
inline constexpr QStringView SIndexParamsMissing = u"Parameters missing when accessing index property '%s'";
inline constexpr QStringView SClassRegistrationError =
    u"TCompileEnvirons: Ошибка регистрации класса \"%s\" - %s";
inline constexpr QStringView SDuplicatePropertyName = u"Duplicate property name: \"%s\"";
inline constexpr QStringView SEnvironsReleased = u"The environment of '%s' has been released";
inline constexpr QStringView SProcContextReleased = u"The scope of '%s' has been released";
inline constexpr QStringView SObjectReleased = u"The object of this variable has been released";

// --- interned names ---------------------------------------------------------------------
// Every name the engine stores or looks up is interned once, upper-cased by the platform's
// ASCII rule, so that scopes compare names by pointer. Interned names live for the process.
struct TNameEntry {
    QString Text;
    size_t Hash;
};
using NameId = const TNameEntry*;

// The name upper-cased (ASCII letters only) and interned.
NameId InternName(QStringView name);
// The name interned exactly as given; only a name filed again by SetName needs it.
NameId InternExactName(QStringView name);

// --- shared records ---------------------------------------------------------------------
enum TIdentKind : quint8 { ikVar = 0, ikConst = 1, ikOper = 2, ikProc = 3 };

using TVarArray = std::vector<plat::Variant>;
// The argument list an operation or a variable list receives; empty when there are none.
using TVarParams = std::span<const plat::Variant>;
using TIntegerArray = std::vector<qint32>;

class IEnvirons;
class IVarList;
class IMacro;
class TClassDef;
class TIdentList;
class TModuleVarList;

// The platform's class record serves every class scripts can see, exceptions and host objects alike:
// ON clauses, ClassIs and the member walk all follow the same ancestry by name.
using TClassInfo = plat::ExceptionClassInfo;

// The object behind a script object wrapper: a host object that knows its class ancestry.
class TScriptInstance {
public:
    virtual ~TScriptInstance();
    virtual const TClassInfo& ClassInfo() const = 0;
    static const TClassInfo& StaticClassInfo();
};

// Gives a host class its place in the ancestry that scripts see.
#define NUX_SCRIPT_CLASS(Name, Base)                                                                         \
public:                                                                                                      \
    static const ::nux::TClassInfo& StaticClassInfo() {                                                      \
        static const ::nux::TClassInfo info{#Name, &Base::StaticClassInfo()};                                \
        return info;                                                                                         \
    }                                                                                                        \
    const ::nux::TClassInfo& ClassInfo() const override {                                                    \
        return StaticClassInfo();                                                                            \
    }

// An exception as a script object: what RAISE raises and what a handler inspects.
class TExceptionInstance : public TScriptInstance {
public:
    explicit TExceptionInstance(std::shared_ptr<plat::Exception> AException);
    const TClassInfo& ClassInfo() const override;
    const std::shared_ptr<plat::Exception>& Exception() const { return FException; }

private:
    std::shared_ptr<plat::Exception> FException;
};

// Environs may be none (a list made without one).
using TOperProc = std::function<plat::Variant(IEnvirons* Environs, TVarParams Params)>;
using TPropGetProc = std::function<plat::Variant(TScriptInstance* Obj, TVarParams Params)>;
using TPropSetProc = std::function<void(TScriptInstance* Obj, TVarParams Params, const plat::Variant& Value)>;

// The registration form of one identifier.
struct TIdent {
    QString Name;
    TIdentKind Kind = ikVar;
    plat::Variant Value;
    TOperProc OperProc;
};
using TIdentArray = std::vector<TIdent>;

// The registration form of one class member: a property, or a method when it has only a getter.
struct TProperty {
    QString Name;
    TPropGetProc ProcGet;
    TPropSetProc ProcSet;
    bool Indexed = false;
};

// One member as a class definition stores it.
struct TPropDef {
    TPropGetProc ProcGet;
    TPropSetProc ProcSet;
    bool Indexed = false;
};

// --- interfaces -------------------------------------------------------------------------
// The one protocol of name resolution: scopes, modules, object wrappers and host lists all
// implement it and chain to one another.
class IVarList : public virtual plat::IInterface {
public:
    // True when this list, or one it chains to, took the assignment.
    virtual bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) = 0;
    virtual plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) = 0;

    // The same by an interned (upper-case) name, as the interpreter asks. Lists that keep
    // interned names answer these without touching text; others get the name's text.
    virtual bool SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value);
    virtual plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found);

    // The engine's own scope class behind this list, found without a dynamic_cast; none otherwise.
    virtual TIdentList* AsIdentList() { return nullptr; }
    // The same for the outermost list of a running script.
    virtual TModuleVarList* AsModuleVarList() { return nullptr; }
};
using IVarListPtr = std::shared_ptr<IVarList>;

class IObjectInterator : public IVarList {
public:
    // None when the object is gone.
    virtual std::shared_ptr<TScriptInstance> GetInstance() = 0;
    virtual bool GetAutoDestroy() const = 0;
    virtual void SetAutoDestroy(bool Value) = 0;
};

class IIdentList : public IVarList {
public:
    virtual IVarListPtr GetPrevVars() const = 0;
    virtual void SetPrevVars(const IVarListPtr& Value) = 0;
    virtual qint32 GetCount() const = 0;
    virtual QString GetName(qint32 Index) const = 0;
    virtual void SetName(qint32 Index, const QString& Name) = 0;
    virtual TIdentKind GetIdentKind(const QString& Name) const = 0;
    virtual void AddIdents(std::span<const TIdent> Idents) = 0;
    virtual void RemoveIdents(std::span<const QString> Names) = 0;
    virtual void AddIdent(const QString& Name, const plat::Variant& Value, TIdentKind Kind,
                          const TOperProc& OperProc) = 0;
    virtual void AddProc(const QString& Name, const IVarListPtr& Context, std::span<const QString> ParamNames,
                         const std::shared_ptr<IMacro>& Macro, bool IsFunction) = 0;
    virtual void RemoveIdent(const QString& Name) = 0;
    virtual void Clear() = 0;
    virtual bool IntSetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) = 0;
    virtual plat::Variant IntGetVariable(const QString& Name, TVarParams Params, bool& Found) = 0;
};
using IIdentListPtr = std::shared_ptr<IIdentList>;

class IEnvironsReference {
public:
    virtual ~IEnvironsReference() = default;
    // None when the environment is gone.
    virtual std::shared_ptr<IEnvirons> GetEnvirons() const = 0;
};

class IEnvirons : public virtual plat::IInterface, public std::enable_shared_from_this<IEnvirons> {
public:
    virtual void RegisterClass(const QString& ClassName, const QString& Description,
                               const TOperProc& ObjectFactory, const TOperProc& EditorFactory,
                               std::span<const TProperty> Props, qint32 ObjKind) = 0;
    virtual void UnregisterClass(const QString& ClassName) = 0;
    virtual void RegisterModule(const QString& Name, std::span<const TIdent> Idents) = 0;
    virtual void UnregisterModule(const QString& Name) = 0;
    // None when missing.
    virtual TClassDef* GetClass(const QString& ClassName) const = 0;
    virtual IVarListPtr GetModule(const QString& Name) const = 0;
    // The member of the class or its nearest ancestor that has it; null when none has.
    virtual const TPropDef* FindMember(const TClassInfo& Class, NameId Name) const;
};
using IEnvironsPtr = std::shared_ptr<IEnvirons>;

class IMacro : public virtual plat::IInterface {
public:
    // Returns the scope the main statement list declared into, or none.
    virtual IVarListPtr Execute(const IVarListPtr& Vars) = 0;
    virtual QString Get_MacroText() const = 0;
    virtual void Set_MacroText(const QString& Text) = 0;
};
using IMacroPtr = std::shared_ptr<IMacro>;

// Late-bound calls on automation-style objects: names match regardless of letter case.
enum TDispFlags : int { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };
class IDispatchObject : public virtual plat::IInterface {
public:
    // False for an unknown name. Flags is DISPATCH_METHOD | DISPATCH_PROPERTYGET for a call or a
    // read, DISPATCH_PROPERTYPUT for a write, whose value is the last argument.
    virtual bool Invoke(const QString& Name, int Flags, TVarParams Args, plat::Variant* Result) = 0;
};

// --- exceptions -------------------------------------------------------------------------
using plat::EExternal;
using plat::Exception;

// Registry errors: duplicates, undeclared names, unknown modules, class registration.
PLAT_DECLARE_EXCEPTION(ENucore, Exception)

// A wrong number of arguments.
class EParamError : public plat::Exception {
public:
    EParamError() : plat::Exception(SWrongParamCount.toString()) {}
    explicit EParamError(const QString& AMsg) : plat::Exception(AMsg) {}
    PLAT_EXCEPTION_BODY(EParamError, plat::Exception)
};

// A message for the user: the engine never puts a line or a name in front of it.
PLAT_DECLARE_EXCEPTION(EMessage, Exception)

// Script calls nested beyond what the thread's stack can hold.
PLAT_DECLARE_EXCEPTION(EStackOverflow, EExternal)

} // namespace nux

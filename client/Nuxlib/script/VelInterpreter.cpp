#include "script/VelInterpreter.h"

#include "script/Registration.h"

#include "platform/Format.h"
#include "platform/SysConst.h"

#include <boost/container/small_vector.hpp>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

namespace nux::detail {

using plat::IInterface;
using plat::Variant;

namespace {

// What makes the statements that follow skip themselves (or, for EXIT, end the run).
enum TControlFlag : int { cfNone = 0, cfBreak = 1, cfContinue = 2, cfReraise = 3, cfExit = 4 };

// The levels a script's text may nest: brackets, arguments and member links of an expression,
// and statements inside statements. The compiler and the running statements keep the same
// budget; a deeper text gets EStackOverflow. Independently of the count, compiling and running
// stop with the same error once the native stack comes within a reserve of its end, so a small
// thread stack (or a sanitizer's larger frames) runs out of budget, never of stack.
constexpr int MaxNesting = 1000;

// The lowest address this thread's frames may reach while a script compiles or runs; none when
// the thread's stack cannot be told. The reserve covers what runs past the last check: the throw
// itself, host operations called from the script, the destruction of what was built.
const char* findStackFloor() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* base = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &size) == 0 && base && size > 0;
    pthread_attr_destroy(&attr);
    if (!known)
        return nullptr;
    const size_t reserve = std::clamp<size_t>(size / 4, 128 * 1024, 1024 * 1024);
    return static_cast<const char*>(base) + std::min(reserve, size / 2);
}

// What this thread's script runs share: the stack floor, found on first use. Constant-initialised,
// so that reaching it costs no initialisation check.
struct TThreadBudget {
    bool FloorFound = false;
    const char* Floor = nullptr;

    const char* StackFloor() {
        if (!FloorFound) [[unlikely]] {
            Floor = findStackFloor();
            FloorFound = true;
        }
        return Floor;
    }
};
constinit thread_local TThreadBudget threadBudget;

const char* stackFloor() {
    return threadBudget.StackFloor();
}

// Where the stack stands. Read from the register where that is known: asking for the frame
// address would make every function that checks keep a frame pointer.
[[gnu::always_inline]] inline const char* stackPointer() {
#if defined(__x86_64__)
    const char* sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    const char* sp;
    asm("mov %0, sp" : "=r"(sp));
    return sp;
#else
    return static_cast<const char*>(__builtin_frame_address(0));
#endif
}

// The stack grows down: below the floor means past the budget.
[[gnu::always_inline]] inline bool stackLow(const char* floor) {
    return stackPointer() < floor;
}

[[noreturn]] void raiseStackOverflow() {
    throw EStackOverflow(plat::SysConst::SStackOverflow.toString());
}
thread_local std::vector<std::exception_ptr> handledExceptions;

const QString DefaultMember = QStringLiteral("[default]");

bool isListEnd(TTokenKind k) {
    return k == tkEnd || k == tkUntil || k == tkExcept || k == tkFinally || k == tkEOF;
}

bool isStatementEnd(TTokenKind k) {
    return k == tkSemicolon || k == tkElse || k == tkEOF;
}

class TEmptyVarList : public IVarList {
public:
    bool SetVariable(const QString&, TVarParams, const Variant&) override { return false; }
    Variant GetVariable(const QString&, TVarParams, bool& Found) override {
        Found = false;
        return Variant();
    }
};

const IVarListPtr& emptyVarList() {
    static const IVarListPtr list = std::make_shared<TEmptyVarList>();
    return list;
}

QString expectedText(QStringView what, const TToken& found) {
    return plat::Format(SExpected, {what, found.IdentStr});
}

[[noreturn]] void raiseUndeclared(NameId name) {
    throw EMacroError(plat::Format(SUndeclaredIdentifier, {name->Text}));
}

IInterface* objectOf(const Variant& value) {
    return value.Kind() == plat::VariantKind::Object ? value.ObjectValue().get() : nullptr;
}

} // namespace

struct TRun;
class TStatement;
struct TCompiledExpr;

using TArgs = boost::container::small_vector<Variant, 4>;

inline TVarParams params(const TArgs& args) {
    return TVarParams(args.data(), args.size());
}

// A designator with its parent and arguments evaluated, or the value of a plain operand.
struct TBound {
    Variant Parent;
    TArgs Args;
    Variant Value;
    bool IsValue = false;
};

// An operand as the compiler builds it: a plain value, or a designator that names something in a
// variable list and can be read, written and called. Cursor is the token the reader would stand on
// when the operand's operation runs; errors report its line.
// Operands the hot paths read without a virtual call.
enum TLeafKind : quint8 { lkNone, lkConst, lkName };

class TExpression {
public:
    explicit TExpression(int cursor, TLeafKind leaf = lkNone) : Cursor(cursor), Leaf(leaf) {}
    virtual ~TExpression() = default;

    // Evaluating an operand checks the stack only at every StackCheckLevels-th level of the
    // operands' height: along any path down the tree no more than twice that many levels pass
    // between two checks, which the stack's reserve covers, and a shallow operand checks nothing.
    static constexpr int StackCheckLevels = 8;
    void Over(const TExpression* part) {
        if (part && part->Height >= Height) {
            Height = part->Height + 1;
            ChecksStack = Height % StackCheckLevels == 0;
        }
    }
    void Over(const std::vector<std::unique_ptr<TExpression>>& parts) {
        for (const std::unique_ptr<TExpression>& part : parts)
            Over(part.get());
    }
    // Before the operand evaluates the operands inside it.
    inline void CheckStack(TRun& r) const;

    virtual Variant Value(TRun& r) {
        TBound b;
        Bind(r, b);
        return Read(r, b);
    }
    // Evaluates what the reader evaluates while it parses the operand: the arguments and parent of
    // a designator, the whole of a plain value.
    virtual void Bind(TRun& r, TBound& b) {
        b.IsValue = true;
        b.Value = Value(r);
    }
    virtual Variant Read(TRun&, TBound& b) { return b.Value; }
    // The value as the Boolean a condition needs; a comparison gives it without making a value.
    virtual bool Truth(TRun& r, int cursor);
    virtual bool IsComparison() const { return false; }
    virtual void Write(TRun&, TBound&, const Variant&) { throw EMacroError(SLValueExpected.toString()); }
    virtual bool IsDesignator() const { return false; }

    void Invoke(TRun& r) {
        TBound b;
        Bind(r, b);
        if (IsDesignator())
            (void)Read(r, b);
    }

    int Cursor;
    TLeafKind Leaf;
    bool ChecksStack = false;
    int Height = 1; // the operand and the levels of operands inside it
};
using TExpressionPtr = std::unique_ptr<TExpression>;

class TStatement {
public:
    virtual ~TStatement() = default;
    // Returns the index of the token after the statement.
    virtual int Exec(TRun& r) = 0;
};

struct TCompiledExpr {
    TExpressionPtr Node;
    int End = 0; // the token after the expression
};

class TListFrame;

class TProgram {
public:
    explicit TProgram(std::vector<TToken> tokens);

    const std::vector<TToken>& Tokens() const { return FTokens; }
    TTokenKind Kind(int i) const { return FKinds[size_t(i)]; }
    const TToken& Token(int i) const {
        return FTokens[size_t(std::min<size_t>(size_t(i), FTokens.size() - 1))];
    }
    NameId Name(int i) const { return FNames[size_t(i)]; }

    TStatement& Statement(TRun& r, int i, bool allowDecl) {
        std::unique_ptr<TStatement>& slot = FStatements[allowDecl ? 1 : 0][size_t(i)];
        if (!slot)
            slot = compile(r, i, allowDecl);
        return *slot;
    }
    TCompiledExpr& Expr(TRun& r, int i);
    // The end of the statement starting at i when it is passed over unexecuted.
    int Skip(TRun& r, int i, bool isBranch) {
        int& known = FSkipEnd[isBranch ? 1 : 0][size_t(i)];
        if (known < 0)
            known = skipUncached(r, i, isBranch);
        return known;
    }
    // Passes statement by statement to the token that ends the list.
    int SkipList(TRun& r, int i);
    std::shared_ptr<TProgram> Body(int beginIndex, int endIndex);

private:
    std::unique_ptr<TStatement> compile(TRun& r, int i, bool allowDecl);
    int skipUncached(TRun& r, int i, bool isBranch);

    std::vector<TToken> FTokens;
    std::vector<TTokenKind> FKinds; // one more tkEOF past the end
    std::vector<NameId> FNames;
    std::vector<std::unique_ptr<TStatement>> FStatements[2];
    std::vector<std::unique_ptr<TCompiledExpr>> FExpressions;
    std::vector<int> FSkipEnd[2];
    std::unordered_map<int, std::shared_ptr<TProgram>> FBodies;
};

// The state of one run: a script, or one call of a script procedure.
struct TRun {
    TRun(TProgram& program, const IEnvironsPtr& environs) : P(program), Environs(environs) {}

    TProgram& P;
    const IEnvironsPtr& Environs;
    IVarList* Scope = nullptr;             // the innermost running statement list's variables
    TIdentList* ScopeList = nullptr;       // the same when they are an engine scope
    const IVarListPtr* ScopeRef = nullptr; // their owner
    TListFrame* List = nullptr;            // the innermost running statement list
    int Flag = cfNone;
    int HandlerDepth = 0;
    int Cursor = 0;
    int Nesting = 0; // the statements running inside one another
    const char* StackFloor = nullptr;
    std::vector<int> ErrorPositions;

    [[noreturn]] void RaiseAt(int index, const QString& message) {
        Cursor = index;
        throw EMacroError(message);
    }
    [[noreturn]] void RaiseStackOverflow(int index) {
        Cursor = index;
        raiseStackOverflow();
    }
    // Before an operand evaluates the operands inside it.
    [[gnu::always_inline]] void CheckStack(int index) {
        if (stackLow(StackFloor)) [[unlikely]]
            RaiseStackOverflow(index);
    }
    [[noreturn]] void RaiseExpected(int index, QStringView what) {
        RaiseAt(index, expectedText(what, P.Token(index)));
    }
};

[[gnu::always_inline]] inline void TExpression::CheckStack(TRun& r) const {
    if (ChecksStack) [[unlikely]]
        r.CheckStack(Cursor);
}

bool TExpression::Truth(TRun& r, int cursor) {
    const Variant v = Value(r);
    r.Cursor = cursor;
    return v.AsBoolean();
}

// A statement that runs (or passes over) statements inside it: one level of the nesting budget.
class TNestedStatement {
public:
    [[gnu::always_inline]] TNestedStatement(TRun& r, int at) : FRun(r) {
        if (r.Nesting >= MaxNesting || stackLow(r.StackFloor)) [[unlikely]]
            tooDeep(r, at);
        ++r.Nesting;
    }
    ~TNestedStatement() { --FRun.Nesting; }
    TNestedStatement(const TNestedStatement&) = delete;
    TNestedStatement& operator=(const TNestedStatement&) = delete;

private:
    [[gnu::cold, gnu::noinline, noreturn]] static void tooDeep(TRun& r, int at) { r.RaiseStackOverflow(at); }

    TRun& FRun;
};

// A running statement list: the scope its first declaration makes lives as long as the list runs,
// or longer while something refers to it.
class TListFrame {
public:
    explicit TListFrame(TRun& r)
        : FRun(r), FSavedScope(r.Scope), FSavedScopeList(r.ScopeList), FSavedRef(r.ScopeRef),
          FSavedList(r.List) {
        r.List = this;
    }
    ~TListFrame() {
        FRun.Scope = FSavedScope;
        FRun.ScopeList = FSavedScopeList;
        FRun.ScopeRef = FSavedRef;
        FRun.List = FSavedList;
    }
    TListFrame(const TListFrame&) = delete;
    TListFrame& operator=(const TListFrame&) = delete;

    TIdentList& EnsureScope() {
        if (!FOwn) {
            auto scope = std::make_shared<TIdentList>(*FRun.ScopeRef, FRun.Environs);
            FOwnList = scope.get();
            FOwn = std::move(scope);
            FRun.Scope = FOwnList;
            FRun.ScopeList = FOwnList;
            FRun.ScopeRef = &FOwn;
        }
        return *FOwnList;
    }
    const IVarListPtr& Own() const { return FOwn; }

private:
    TRun& FRun;
    IVarList* FSavedScope;
    TIdentList* FSavedScopeList;
    const IVarListPtr* FSavedRef;
    TListFrame* FSavedList;
    IVarListPtr FOwn;
    TIdentList* FOwnList = nullptr;
};

namespace {

[[gnu::always_inline]] inline int execListIn(TRun& r, int i) {
    for (;;) {
        if (isListEnd(r.P.Kind(i)))
            return i;
        const int e = r.Flag != cfNone ? r.P.Skip(r, i, false) : r.P.Statement(r, i, true).Exec(r);
        if (r.Flag == cfExit || isListEnd(r.P.Kind(e)))
            return e;
        i = e + 1;
    }
}

int execList(TRun& r, int i) {
    TListFrame frame(r);
    return execListIn(r, i);
}

[[gnu::always_inline]] inline Variant valueOf(TRun& r, TExpression& e);

void evalArgs(TRun& r, const std::vector<TExpressionPtr>& args, TArgs& values) {
    for (const TExpressionPtr& arg : args)
        values.push_back(valueOf(r, *arg));
}

template <typename F> decltype(auto) withIndexes(TVarParams params, F&& f) {
    std::array<int, 8> small;
    std::vector<int> large;
    int* indexes = small.data();
    if (params.size() > small.size()) {
        large.resize(params.size());
        indexes = large.data();
    }
    for (size_t i = 0; i < params.size(); ++i)
        indexes[i] = params[i].AsInt32();
    return f(std::span<const int>(indexes, params.size()));
}

// What an object value is to the interpreter: a dispatch object, a variable list, or neither.
// The answer depends on the object's dynamic type alone, which its vtable pointer names, so the
// casts of a loop over the same kind of object are made once.
struct TObjectRoles {
    IDispatchObject* Dispatch = nullptr;
    IVarList* List = nullptr;
};

TObjectRoles objectRoles(IInterface* object) {
    struct TEntry {
        const void* VTable = nullptr;
        bool IsDispatch = false;
        bool IsList = false;
        std::ptrdiff_t DispatchOffset = 0;
        std::ptrdiff_t ListOffset = 0;
    };
    thread_local std::array<TEntry, 8> cache{};
    const void* vtable = *reinterpret_cast<const void* const*>(object);
    TEntry& e = cache[(reinterpret_cast<uintptr_t>(vtable) >> 4) % cache.size()];
    if (e.VTable != vtable) {
        auto* dispatch = dynamic_cast<IDispatchObject*>(object);
        auto* list = dynamic_cast<IVarList*>(object);
        const auto* base = reinterpret_cast<const char*>(object);
        e = {vtable, dispatch != nullptr, list != nullptr,
             dispatch ? reinterpret_cast<const char*>(dispatch) - base : 0,
             list ? reinterpret_cast<const char*>(list) - base : 0};
    }
    auto* base = reinterpret_cast<char*>(object);
    return {e.IsDispatch ? reinterpret_cast<IDispatchObject*>(base + e.DispatchOffset) : nullptr,
            e.IsList ? reinterpret_cast<IVarList*>(base + e.ListOffset) : nullptr};
}

IVarList& asVarList(IInterface* object) {
    IVarList* list = objectRoles(object).List;
    if (!list)
        throw plat::EInvalidCast(plat::SysConst::SIntfCastError.toString());
    return *list;
}

// Where a name was last looked up through the engine scopes: the stamps of the scopes walked, and
// the entry it was found at in the last of them (or -1 when none had it). A lookup that starts
// from scopes with the same stamps has the same answer, so it goes straight there. While no list
// has changed at all since, the scopes behind the first one are the same too and need no check.
struct TNameSlot {
    static constexpr int MaxDepth = 3;
    std::array<quint64, MaxDepth + 1> Stamps{};
    int Depth = 0;
    int Index = -1;
    quint64 Epoch = 0;           // TIdentList::LastStamp() when Owner and Rest were found
    TIdentList* Owner = nullptr; // the list found in, when it is not the first one
    IVarList* Rest = nullptr;    // the list after the engine scopes, when none had the name
    // The same beyond the engine scopes, through the outermost list of the run, found while
    // the stamp of the last list made was ModuleEpoch.
    quint64 ModuleEpoch = 0;
    IVarList* ModuleRest = nullptr;
    TIdentList* ModuleList = nullptr;
    TIdentifier* ModuleIdent = nullptr;
};

// The first engine scope that has the name, and the entry; or, when none has it, the list that
// follows the engine scopes (none at the end of the chain).
struct TFound {
    TIdentList* List = nullptr;
    TIdentifier* Ident = nullptr;
    IVarList* Rest = nullptr;
};

inline TFound remember(TNameSlot& slot, const TFound& found) {
    slot.Epoch = TIdentList::LastStamp();
    slot.Owner = found.List;
    slot.Rest = found.Rest;
    return found;
}

TFound findAndRemember(TIdentList* list, NameId name, TNameSlot& slot) {
    std::array<quint64, TNameSlot::MaxDepth + 1> stamps{};
    TFound found;
    int depth = 0;
    for (; list; ++depth) {
        if (depth <= TNameSlot::MaxDepth)
            stamps[size_t(depth)] = list->Stamp();
        const int index = list->IndexOf(name);
        if (index >= 0) {
            found.List = list;
            found.Ident = &list->IdentAt(index);
            if (depth > TNameSlot::MaxDepth)
                return found;
            slot.Stamps = stamps;
            slot.Depth = depth;
            slot.Index = index;
            return remember(slot, found);
        }
        found.Rest = list->PrevVarsRaw();
        TIdentList* prev = list->PrevIdentList();
        if (!prev && depth <= TNameSlot::MaxDepth) {
            slot.Stamps = stamps;
            slot.Depth = depth;
            slot.Index = -1;
            return remember(slot, found);
        }
        list = prev;
    }
    return found;
}

// The lookup through the engine scopes starting at list; an empty result's Rest is only set when
// the scopes were walked, so callers with no engine scope at hand use their own list.
[[gnu::always_inline]] inline TFound findInScopes(TIdentList* list, NameId name, TNameSlot& slot) {
    if (list && list->Stamp() == slot.Stamps[0]) {
        if (slot.Depth == 0 && slot.Index >= 0)
            return TFound{list, &list->IdentAt(slot.Index), nullptr};
        if (slot.Epoch == TIdentList::LastStamp()) {
            if (slot.Index < 0)
                return TFound{nullptr, nullptr, slot.Rest};
            return TFound{slot.Owner, &slot.Owner->IdentAt(slot.Index), nullptr};
        }
        TIdentList* last = list;
        int depth = 1;
        for (; depth <= slot.Depth; ++depth) {
            last = last->PrevIdentList();
            if (!last || last->Stamp() != slot.Stamps[size_t(depth)])
                break;
        }
        if (depth > slot.Depth) {
            if (slot.Index >= 0)
                return remember(slot, TFound{last, &last->IdentAt(slot.Index), nullptr});
            return remember(slot, TFound{nullptr, nullptr, last->PrevVarsRaw()});
        }
    }
    return findAndRemember(list, name, slot);
}

// A name that no engine scope has, in the lists after them (rest), when all of those that are
// searched before it are engine lists: the caller variables, the module names and the modules.
TFound findBeyondScopes(IVarList* rest, NameId name, TNameSlot& slot) {
    const quint64 epoch = TIdentList::LastStamp();
    if (slot.ModuleEpoch == epoch && slot.ModuleRest == rest)
        return TFound{slot.ModuleList, slot.ModuleIdent, nullptr};
    TFound found;
    TModuleVarList* modules = rest->AsModuleVarList();
    if (!modules || !modules->FindEngineEntry(name, found.List, found.Ident))
        return TFound{};
    slot.ModuleEpoch = epoch;
    slot.ModuleRest = rest;
    slot.ModuleList = found.List;
    slot.ModuleIdent = found.Ident;
    return found;
}

// The value of a plain variable or constant found through engine scopes alone. None sends the
// caller down the general path: operations, procedures, host lists, names not found.
[[gnu::always_inline]] inline const Variant* findPlainValue(TIdentList* list, NameId name, TNameSlot& slot) {
    TIdentifier* ident = findInScopes(list, name, slot).Ident;
    return ident && ident->Kind <= ikConst ? &ident->Value : nullptr;
}

[[gnu::always_inline]] inline TIdentifier* findVariable(TIdentList* list, NameId name, TNameSlot& slot) {
    TIdentifier* ident = findInScopes(list, name, slot).Ident;
    return ident && ident->Kind == ikVar ? ident : nullptr;
}

// A variable or constant holding an array, whose elements may be assigned.
[[gnu::always_inline]] inline TIdentifier* findElementOwner(TIdentList* list, NameId name, TNameSlot& slot) {
    TIdentifier* ident = findInScopes(list, name, slot).Ident;
    return ident && ident->Kind <= ikConst && ident->Value.Kind() == plat::VariantKind::Array ? ident
                                                                                              : nullptr;
}

// "." needs an object: anything else fails the platform's conversion to an interface.
void requireObject(const Variant& value) {
    if (value.Kind() != plat::VariantKind::Object)
        (void)plat::VarAsType(value, plat::varUnknown);
    if (!objectOf(value))
        throw plat::EInvalidCast(plat::SysConst::SIntfCastError.toString());
}

Variant readMember(IInterface* object, NameId name, const QString& nameText, TVarParams args) {
    const TObjectRoles roles = objectRoles(object);
    if (IDispatchObject* dispatch = roles.Dispatch) {
        Variant result;
        if (!dispatch->Invoke(nameText, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result))
            throw EMacroError(plat::Format(SUndeclaredIdentifier, {nameText}));
        return result;
    }
    if (!roles.List)
        throw plat::EInvalidCast(plat::SysConst::SIntfCastError.toString());
    bool found = false;
    Variant value =
        name ? roles.List->GetVariableId(name, args, found) : roles.List->GetVariable(nameText, args, found);
    if (!found)
        throw EMacroError(plat::Format(SUndeclaredIdentifier, {nameText}));
    return value;
}

void writeMember(IInterface* object, NameId name, const QString& nameText, TVarParams args,
                 const Variant& value) {
    if (IDispatchObject* dispatch = objectRoles(object).Dispatch) {
        TArgs withValue(args.begin(), args.end());
        withValue.push_back(value);
        if (!dispatch->Invoke(nameText, DISPATCH_PROPERTYPUT, params(withValue), nullptr))
            throw EMacroError(plat::Format(SUndeclaredIdentifier, {nameText}));
        return;
    }
    const bool taken = name ? asVarList(object).SetVariableId(name, args, value)
                            : asVarList(object).SetVariable(nameText, args, value);
    if (!taken)
        throw EMacroError(plat::Format(SUndeclaredIdentifier, {nameText}));
}

// --- value operands ---------------------------------------------------------------------

class TConstNode : public TExpression {
public:
    TConstNode(const Variant& value, int cursor) : TExpression(cursor, lkConst), FValue(value) {}
    Variant Value(TRun&) override { return FValue; }

    Variant FValue;
};

// A bracketed sub-expression, or an argument: its value is taken when it is parsed.
class TParenNode : public TExpression {
public:
    explicit TParenNode(TExpressionPtr inner) : TExpression(inner->Cursor), FInner(std::move(inner)) {
        Over(FInner.get());
    }
    Variant Value(TRun& r) override {
        CheckStack(r);
        return valueOf(r, *FInner);
    }
    // An operand of an operation is only ever read, so brackets around it change nothing there.
    static TExpressionPtr Unwrapped(TExpressionPtr e) {
        while (auto* paren = dynamic_cast<TParenNode*>(e.get()))
            e = std::move(paren->FInner);
        return e;
    }

private:
    TExpressionPtr FInner;
};

// NOT or a unary minus over a whole operand.
template <Variant (*Operation)(const Variant&)> class TUnaryNode : public TExpression {
public:
    TUnaryNode(TExpressionPtr inner, int cursor) : TExpression(cursor), FInner(std::move(inner)) {
        Over(FInner.get());
    }
    Variant Value(TRun& r) override {
        CheckStack(r);
        const Variant v = FInner->Value(r);
        r.Cursor = Cursor;
        return Operation(v);
    }

private:
    TExpressionPtr FInner;
};
using TNotNode = TUnaryNode<plat::VarNot>;
using TNegNode = TUnaryNode<plat::VarNegate>;

template <TTokenKind Op> bool compareValues(const Variant& a, const Variant& b) {
    plat::TVariantRelationship rel;
    // Two integers of either width hold their values in the same 64 bits.
    if (plat::detail::isInteger(a.Kind()) && plat::detail::isInteger(b.Kind())) {
        const qint64 x = a.Int64Value();
        const qint64 y = b.Int64Value();
        rel = x < y ? plat::vrLessThan : x > y ? plat::vrGreaterThan : plat::vrEqual;
    } else {
        rel = plat::VarCompareValue(a, b);
    }
    if constexpr (Op == tkEqual)
        return rel == plat::vrEqual;
    else if constexpr (Op == tkNotEqual)
        return rel != plat::vrEqual;
    else if constexpr (Op == tkLess)
        return rel == plat::vrLessThan;
    else if constexpr (Op == tkGreat)
        return rel == plat::vrGreaterThan;
    else if constexpr (Op == tkLessEqual)
        return rel == plat::vrLessThan || rel == plat::vrEqual;
    else
        return rel == plat::vrGreaterThan || rel == plat::vrEqual;
}

template <TTokenKind Op> Variant applyOperator(const Variant& a, const Variant& b) {
    if constexpr (Op == tkPlus)
        return plat::VarAdd(a, b);
    else if constexpr (Op == tkMinus)
        return plat::VarSubtract(a, b);
    else if constexpr (Op == tkMultiply)
        return plat::VarMultiply(a, b);
    else if constexpr (Op == tkDivide)
        return plat::VarDivide(a, b);
    else if constexpr (Op == tkAnd)
        return plat::VarAnd(a, b);
    else if constexpr (Op == tkOr)
        return plat::VarOr(a, b);
    else if constexpr (Op == tkXor)
        return plat::VarXor(a, b);
    else
        return compareValues<Op>(a, b);
}

// Variant's assignment is out of line; a store of a value that owns nothing over one that owns
// nothing is a plain copy of the two words.
[[gnu::always_inline]] inline bool ownsNothing(const Variant& v) {
    return v.Kind() < plat::VariantKind::String;
}
[[gnu::always_inline]] inline void store(Variant& slot, Variant&& value) {
    if (ownsNothing(slot) && ownsNothing(value))
        new (&slot) Variant(value);
    else
        slot = std::move(value);
}

// + - * / on Int32, Int64 and Double operands, as the platform's operators compute them, with the
// result stored in out (which may be one of the operands). False, with out untouched, for every
// other case: the general operators handle those, overflow included.
template <TTokenKind Op>
[[gnu::always_inline]] inline bool numericInPlace(const Variant& a, const Variant& b, Variant& out) {
    using plat::detail::isInteger;
    using plat::detail::isPlainNumber;
    using plat::detail::plainDouble;
    if constexpr (Op == tkPlus || Op == tkMinus || Op == tkMultiply) {
        if (isInteger(a.Kind()) && isInteger(b.Kind())) {
            qint64 i;
            const bool overflow = Op == tkPlus ? __builtin_add_overflow(a.Int64Value(), b.Int64Value(), &i)
                                  : Op == tkMinus
                                      ? __builtin_sub_overflow(a.Int64Value(), b.Int64Value(), &i)
                                      : __builtin_mul_overflow(a.Int64Value(), b.Int64Value(), &i);
            if (overflow)
                return false;
            store(out, Variant::FromInteger(i));
            return true;
        }
    }
    if constexpr (Op == tkPlus || Op == tkMinus || Op == tkMultiply || Op == tkDivide) {
        if (isPlainNumber(a.Kind()) && isPlainNumber(b.Kind())) {
            const double x = plainDouble(a);
            const double y = plainDouble(b);
            const double d = Op == tkPlus ? x + y : Op == tkMinus ? x - y : Op == tkMultiply ? x * y : x / y;
            if (!std::isfinite(d))
                return false;
            store(out, Variant(d));
            return true;
        }
    }
    return false;
}

class TBinaryBase : public TExpression {
public:
    TBinaryBase(TTokenKind op, TExpressionPtr left, TExpressionPtr right, int cursor)
        : TExpression(cursor), Operator(op), Left(std::move(left)), Right(std::move(right)) {
        Over(Left.get());
        Over(Right.get());
    }

    TTokenKind Operator;
    TExpressionPtr Left;
    TExpressionPtr Right;
};

// The two operands of a binary operation whose right one is a leaf, read in order, plain values in
// place. A name that is no plain value runs an operation or a procedure, which may move the
// variable the left value lives in: the left value is copied before that.
class TLeafOperands {
public:
    TLeafOperands(TRun& r, TExpression& left, TExpression& right);
    TLeafOperands(const TLeafOperands&) = delete;
    TLeafOperands& operator=(const TLeafOperands&) = delete;

    const Variant* A;
    const Variant* B;
    // The left operand's variable while nothing can have changed the lists since it was read.
    TIdentifier* LeftIdent = nullptr;

private:
    Variant FScratchA;
    Variant FScratchB;
};

[[gnu::always_inline]] inline const Variant* plainLeaf(TRun& r, TExpression& e);
Variant readPlainName(TRun& r, TExpression& name);

template <TTokenKind Op> class TBinaryNode : public TBinaryBase {
public:
    TBinaryNode(TExpressionPtr left, TExpressionPtr right, int cursor)
        : TBinaryBase(Op, std::move(left), std::move(right), cursor) {}
    Variant Value(TRun& r) override { return evaluate<Variant, applyOperator<Op>>(r); }
    bool Truth(TRun& r, int cursor) override {
        if constexpr (isComparison)
            return evaluate<bool, compareValues<Op>>(r);
        else
            return TExpression::Truth(r, cursor);
    }
    bool IsComparison() const override { return isComparison; }

private:
    static constexpr bool isComparison = Op == tkEqual || Op == tkNotEqual || Op == tkLess || Op == tkGreat ||
                                         Op == tkLessEqual || Op == tkGreatEqual;

    // Both operands, in order, then the operation once the reader stands after them.
    template <typename R, R (*Operation)(const Variant&, const Variant&)>
    [[gnu::always_inline]] R evaluate(TRun& r) {
        CheckStack(r);
        if (Right->Leaf != lkNone) {
            // F(x) + 1: the left operand's value, which may be a whole recursion, in a small frame.
            if (Left->Leaf == lkNone) {
                const Variant a = Left->Value(r);
                if (const Variant* b = plainLeaf(r, *Right)) {
                    r.Cursor = Cursor;
                    return Operation(a, *b);
                }
                return evaluateWithRight<R, Operation>(r, a);
            }
            // Two values that stand in their places: the commonest case.
            if (const Variant* a = plainLeaf(r, *Left)) {
                if (const Variant* b = plainLeaf(r, *Right)) {
                    r.Cursor = Cursor;
                    return Operation(*a, *b);
                }
            }
            return evaluateLeaves<R, Operation>(r);
        }
        const Variant a = valueOf(r, *Left);
        const Variant b = Right->Value(r);
        r.Cursor = Cursor;
        return Operation(a, b);
    }
    // The left value known, a right name that reads through the general path.
    template <typename R, R (*Operation)(const Variant&, const Variant&)>
    [[gnu::noinline]] R evaluateWithRight(TRun& r, const Variant& a) {
        const Variant b = readPlainName(r, *Right);
        r.Cursor = Cursor;
        return Operation(a, b);
    }
    // A name that reads through the general path beside a plain value. Reading the plain values
    // tried before left nothing behind.
    template <typename R, R (*Operation)(const Variant&, const Variant&)>
    [[gnu::noinline]] R evaluateLeaves(TRun& r) {
        const TLeafOperands operands(r, *Left, *Right);
        r.Cursor = Cursor;
        return Operation(*operands.A, *operands.B);
    }
};

TExpressionPtr makeBinary(TTokenKind op, TExpressionPtr left, TExpressionPtr right, int cursor) {
    left = TParenNode::Unwrapped(std::move(left));
    right = TParenNode::Unwrapped(std::move(right));
    switch (op) {
    case tkPlus:
        return std::make_unique<TBinaryNode<tkPlus>>(std::move(left), std::move(right), cursor);
    case tkMinus:
        return std::make_unique<TBinaryNode<tkMinus>>(std::move(left), std::move(right), cursor);
    case tkMultiply:
        return std::make_unique<TBinaryNode<tkMultiply>>(std::move(left), std::move(right), cursor);
    case tkDivide:
        return std::make_unique<TBinaryNode<tkDivide>>(std::move(left), std::move(right), cursor);
    case tkAnd:
        return std::make_unique<TBinaryNode<tkAnd>>(std::move(left), std::move(right), cursor);
    case tkOr:
        return std::make_unique<TBinaryNode<tkOr>>(std::move(left), std::move(right), cursor);
    case tkXor:
        return std::make_unique<TBinaryNode<tkXor>>(std::move(left), std::move(right), cursor);
    case tkEqual:
        return std::make_unique<TBinaryNode<tkEqual>>(std::move(left), std::move(right), cursor);
    case tkNotEqual:
        return std::make_unique<TBinaryNode<tkNotEqual>>(std::move(left), std::move(right), cursor);
    case tkLess:
        return std::make_unique<TBinaryNode<tkLess>>(std::move(left), std::move(right), cursor);
    case tkGreat:
        return std::make_unique<TBinaryNode<tkGreat>>(std::move(left), std::move(right), cursor);
    case tkLessEqual:
        return std::make_unique<TBinaryNode<tkLessEqual>>(std::move(left), std::move(right), cursor);
    default:
        return std::make_unique<TBinaryNode<tkGreatEqual>>(std::move(left), std::move(right), cursor);
    }
}

bool isRelationOperator(TTokenKind k) {
    return k == tkEqual || k == tkNotEqual || k == tkLess || k == tkGreat || k == tkLessEqual ||
           k == tkGreatEqual;
}

Variant applyOperatorOf(TTokenKind op, const Variant& a, const Variant& b) {
    switch (op) {
    case tkPlus:
        return applyOperator<tkPlus>(a, b);
    case tkMinus:
        return applyOperator<tkMinus>(a, b);
    case tkMultiply:
        return applyOperator<tkMultiply>(a, b);
    case tkDivide:
        return applyOperator<tkDivide>(a, b);
    case tkAnd:
        return applyOperator<tkAnd>(a, b);
    case tkOr:
        return applyOperator<tkOr>(a, b);
    case tkXor:
        return applyOperator<tkXor>(a, b);
    case tkEqual:
        return applyOperator<tkEqual>(a, b);
    case tkNotEqual:
        return applyOperator<tkNotEqual>(a, b);
    case tkLess:
        return applyOperator<tkLess>(a, b);
    case tkGreat:
        return applyOperator<tkGreat>(a, b);
    case tkLessEqual:
        return applyOperator<tkLessEqual>(a, b);
    default:
        return applyOperator<tkGreatEqual>(a, b);
    }
}

// One operation of a run of operations of the same precedence, with its right operand.
struct TChainStep {
    TTokenKind Operator;
    TExpressionPtr Operand;
    int Cursor;
};

// A long run of operations of one precedence, applied left to right in a loop: a sum of
// thousands of terms needs no tree as deep as it is long, to evaluate or to free.
class TChainNode : public TExpression {
public:
    TChainNode(TExpressionPtr first, std::vector<TChainStep> steps)
        : TExpression(steps.back().Cursor), FFirst(std::move(first)), FSteps(std::move(steps)) {
        Over(FFirst.get());
        for (const TChainStep& step : FSteps)
            Over(step.Operand.get());
    }

    Variant Value(TRun& r) override {
        CheckStack(r);
        Variant result = valueOf(r, *FFirst);
        for (const TChainStep& step : FSteps) {
            const Variant b = valueOf(r, *step.Operand);
            r.Cursor = step.Cursor;
            result = applyOperatorOf(step.Operator, result, b);
        }
        return result;
    }
    bool Truth(TRun& r, int cursor) override {
        if (!IsComparison())
            return TExpression::Truth(r, cursor);
        return Value(r).AsBoolean();
    }
    bool IsComparison() const override { return isRelationOperator(FSteps.back().Operator); }

private:
    TExpressionPtr FFirst;
    std::vector<TChainStep> FSteps;
};

// The operations of one precedence as the compiler reads them. A short run becomes binary
// nodes, which the hot paths know; a long one a chain.
class TChainBuilder {
public:
    explicit TChainBuilder(TExpressionPtr first) : FFirst(std::move(first)) {}
    void Add(TTokenKind op, TExpressionPtr operand, int cursor) {
        FSteps.push_back(TChainStep{op, TParenNode::Unwrapped(std::move(operand)), cursor});
    }
    TExpressionPtr Build() {
        if (FSteps.size() > MaxTreeRun)
            return std::make_unique<TChainNode>(TParenNode::Unwrapped(std::move(FFirst)), std::move(FSteps));
        TExpressionPtr left = std::move(FFirst);
        for (TChainStep& step : FSteps)
            left = makeBinary(step.Operator, std::move(left), std::move(step.Operand), step.Cursor);
        FSteps.clear();
        return left;
    }

private:
    static constexpr size_t MaxTreeRun = 8;
    TExpressionPtr FFirst;
    std::vector<TChainStep> FSteps;
};

// A malformed part of a statement: what the reader evaluated before it, then the error.
class TErrorNode : public TExpression {
public:
    TErrorNode(std::vector<TExpressionPtr> prefix, QString message, int cursor, bool tooDeep = false)
        : TExpression(cursor), FPrefix(std::move(prefix)), FMessage(std::move(message)), FTooDeep(tooDeep) {
        Over(FPrefix);
    }
    Variant Value(TRun& r) override {
        for (const TExpressionPtr& part : FPrefix) {
            TBound b;
            part->Bind(r, b);
        }
        if (FTooDeep)
            r.RaiseStackOverflow(Cursor);
        r.RaiseAt(Cursor, FMessage);
    }
    void Bind(TRun& r, TBound&) override { (void)Value(r); }

private:
    std::vector<TExpressionPtr> FPrefix;
    QString FMessage;
    bool FTooDeep;
};

// --- designators ------------------------------------------------------------------------

// A name in the current scope, with the arguments written after it.
class TNameNode : public TExpression {
public:
    TNameNode(NameId name, std::vector<TExpressionPtr> args, int cursor)
        : TExpression(cursor, args.empty() ? lkName : lkNone), FName(name), FArgs(std::move(args)) {
        Over(FArgs);
    }

    Variant Value(TRun& r) override {
        // Plain names are mostly read through valueOf, without this call.
        if (FArgs.empty())
            return plainValue(r);
        CheckStack(r);
        // A call of one argument, the commonest, keeps the frame of every recursion level small.
        if (FArgs.size() == 1) {
            Variant arg = valueOf(r, *FArgs[0]);
            return readWith(r, std::span<Variant>(&arg, 1));
        }
        return readWithArgs(r);
    }
    void Bind(TRun& r, TBound& b) override {
        CheckStack(r);
        evalArgs(r, FArgs, b.Args);
    }
    Variant Read(TRun& r, TBound& b) override {
        r.Cursor = Cursor;
        bool found = false;
        Variant v = r.Scope->GetVariableId(FName, params(b.Args), found);
        if (!found)
            raiseUndeclared(FName);
        return v;
    }
    void Write(TRun& r, TBound& b, const Variant& value) override {
        if (b.Args.empty()) {
            if (TIdentifier* ident = findVariable(r.ScopeList, FName, FSlot)) {
                ident->Value = value;
                return;
            }
        } else if (TIdentifier* ident = findElementOwner(r.ScopeList, FName, FSlot)) {
            withIndexes(params(b.Args), [&](std::span<const int> indexes) {
                plat::VarArrayPut(ident->Value, value, indexes);
            });
            return;
        }
        if (!r.Scope->SetVariableId(FName, params(b.Args), value))
            raiseUndeclared(FName);
    }
    bool IsDesignator() const override { return true; }

    // Without arguments, through the general path.
    [[gnu::noinline]] Variant ReadPlain(TRun& r) {
        r.Cursor = Cursor;
        bool found = false;
        Variant v = r.Scope->GetVariableId(FName, {}, found);
        if (!found)
            raiseUndeclared(FName);
        return v;
    }

    NameId Name() const { return FName; }
    TNameSlot& Slot() { return FSlot; }

private:
    // The name read with its arguments, which a script procedure's call scope takes over.
    [[gnu::always_inline]] Variant readWith(TRun& r, std::span<Variant> args) {
        r.Cursor = Cursor;
        // A script procedure's call, in the frame of the level of recursion it makes.
        TIdentifier* ident = findInScopes(r.ScopeList, FName, FSlot).Ident;
        if (ident) {
            if (ident->Kind == ikProc) {
                bool found = false;
                return TIdentList::CallProc(FName->Text, *ident->Code, args, found);
            }
            // a[i], the element of an array the script holds.
            if (args.size() == 1 && ident->Kind <= ikConst &&
                ident->Value.Kind() == plat::VariantKind::Array) {
                const int index = args[0].AsInt32();
                return plat::VarArrayGet(ident->Value, std::span<const int>(&index, 1));
            }
        }
        return readFound(r, args);
    }
    [[gnu::noinline]] Variant readFound(TRun& r, std::span<Variant> args) {
        // One lookup through the engine scopes: an array element, or the entry read with the
        // arguments (an operation, a procedure, an object's default member).
        TFound hit = findInScopes(r.ScopeList, FName, FSlot);
        IVarList* rest = r.ScopeList ? hit.Rest : r.Scope;
        if (!hit.Ident && rest)
            hit = findBeyondScopes(rest, FName, FSlot);
        bool found = false;
        if (TIdentifier* ident = hit.Ident) {
            if (!args.empty() && ident->Kind <= ikConst && ident->Value.Kind() == plat::VariantKind::Array)
                return readElement(ident->Value, args);
            if (ident->Kind == ikProc)
                return TIdentList::CallProc(FName->Text, *ident->Code, args, found);
            return hit.List->ReadIdent(FName->Text, *ident, args, found);
        }
        Variant v = rest ? rest->GetVariableId(FName, args, found) : Variant();
        if (!found)
            raiseUndeclared(FName);
        return v;
    }
    [[gnu::noinline]] Variant plainValue(TRun& r) {
        if (const Variant* value = findPlainValue(r.ScopeList, FName, FSlot))
            return *value;
        return ReadPlain(r);
    }
    [[gnu::noinline]] Variant readWithArgs(TRun& r) {
        TArgs args;
        for (const TExpressionPtr& arg : FArgs)
            args.push_back(valueOf(r, *arg));
        return readWith(r, std::span<Variant>(args.data(), args.size()));
    }
    [[gnu::noinline]] static Variant readElement(const Variant& array, TVarParams args) {
        return withIndexes(
            args, [&array](std::span<const int> indexes) { return plat::VarArrayGet(array, indexes); });
    }

public:
    bool HasArgs() const { return !FArgs.empty(); }
    size_t ArgCount() const { return FArgs.size(); }
    TExpression& Arg(size_t i) const { return *FArgs[i]; }

private:
    NameId FName;
    std::vector<TExpressionPtr> FArgs;
    TNameSlot FSlot;
};

// An operand's value; constants and plain names without a virtual call.
[[gnu::always_inline]] inline Variant valueOf(TRun& r, TExpression& e) {
    if (e.Leaf == lkName) {
        auto& name = static_cast<TNameNode&>(e);
        if (const Variant* value = findPlainValue(r.ScopeList, name.Name(), name.Slot()))
            return *value;
        return name.ReadPlain(r);
    }
    if (e.Leaf == lkConst)
        return static_cast<TConstNode&>(e).FValue;
    return e.Value(r);
}

// The variable or constant a plain name stands for; none when reading it takes the general path.
[[gnu::always_inline]] inline TIdentifier* plainIdent(TRun& r, TNameNode& name) {
    TIdentifier* ident = findInScopes(r.ScopeList, name.Name(), name.Slot()).Ident;
    return ident && ident->Kind <= ikConst ? ident : nullptr;
}

// A name without arguments that is no plain value, read through the general path.
Variant readPlainName(TRun& r, TExpression& name) {
    return static_cast<TNameNode&>(name).ReadPlain(r);
}

// A constant, or a plain variable or constant: a value that reading leaves no trace of.
[[gnu::always_inline]] inline const Variant* plainLeaf(TRun& r, TExpression& e) {
    if (e.Leaf == lkConst)
        return &static_cast<TConstNode&>(e).FValue;
    if (e.Leaf != lkName)
        return nullptr;
    TIdentifier* ident = plainIdent(r, static_cast<TNameNode&>(e));
    return ident ? &ident->Value : nullptr;
}

[[gnu::always_inline]] inline TLeafOperands::TLeafOperands(TRun& r, TExpression& left, TExpression& right) {
    if (left.Leaf == lkConst) {
        A = &static_cast<TConstNode&>(left).FValue;
    } else if (left.Leaf == lkName) {
        auto& name = static_cast<TNameNode&>(left);
        LeftIdent = plainIdent(r, name);
        A = LeftIdent ? &LeftIdent->Value : &(FScratchA = name.ReadPlain(r));
    } else {
        FScratchA = left.Value(r);
        A = &FScratchA;
    }
    if (right.Leaf == lkConst) {
        B = &static_cast<TConstNode&>(right).FValue;
        return;
    }
    auto& name = static_cast<TNameNode&>(right);
    if (TIdentifier* ident = plainIdent(r, name)) {
        B = &ident->Value;
        return;
    }
    if (A != &FScratchA && left.Leaf != lkConst) {
        FScratchA = *A;
        A = &FScratchA;
    }
    LeftIdent = nullptr;
    FScratchB = name.ReadPlain(r);
    B = &FScratchB;
}

// Parent.Name(args): the parent's value must be an object.
class TMemberNode : public TExpression {
public:
    TMemberNode(TExpressionPtr parent, NameId name, std::vector<TExpressionPtr> args, int dotCursor,
                int cursor)
        : TExpression(cursor), FParent(std::move(parent)), FName(name), FArgs(std::move(args)),
          FDotCursor(dotCursor) {
        Over(FParent.get());
        Over(FArgs);
    }

    void Bind(TRun& r, TBound& b) override {
        CheckStack(r);
        b.Parent = FParent->Value(r);
        r.Cursor = FDotCursor;
        requireObject(b.Parent);
        evalArgs(r, FArgs, b.Args);
    }
    Variant Read(TRun& r, TBound& b) override {
        r.Cursor = Cursor;
        return readMember(objectOf(b.Parent), FName, FName->Text, params(b.Args));
    }
    void Write(TRun&, TBound& b, const Variant& value) override {
        writeMember(objectOf(b.Parent), FName, FName->Text, params(b.Args), value);
    }
    bool IsDesignator() const override { return true; }

private:
    TExpressionPtr FParent;
    NameId FName;
    std::vector<TExpressionPtr> FArgs;
    int FDotCursor;
};

// Arguments after a complete operand: the "[default]" member of an object, else an array element.
class TDefaultNode : public TExpression {
public:
    TDefaultNode(TExpressionPtr operand, std::vector<TExpressionPtr> args, int cursor)
        : TExpression(cursor), FOperand(std::move(operand)), FArgs(std::move(args)) {
        Over(FOperand.get());
        Over(FArgs);
    }

    void Bind(TRun& r, TBound& b) override {
        CheckStack(r);
        Variant v = FOperand->Value(r);
        evalArgs(r, FArgs, b.Args);
        if (v.Kind() == plat::VariantKind::Object) {
            b.Parent = std::move(v);
            return;
        }
        r.Cursor = Cursor;
        b.IsValue = true;
        b.Value = withIndexes(params(b.Args),
                              [&](std::span<const int> indexes) { return plat::VarArrayGet(v, indexes); });
    }
    Variant Read(TRun& r, TBound& b) override {
        if (b.IsValue)
            return b.Value;
        r.Cursor = Cursor;
        return readMember(objectOf(b.Parent), nullptr, DefaultMember, params(b.Args));
    }
    void Write(TRun&, TBound& b, const Variant& value) override {
        if (b.IsValue)
            throw EMacroError(SLValueExpected.toString());
        writeMember(objectOf(b.Parent), nullptr, DefaultMember, params(b.Args), value);
    }
    bool IsDesignator() const override { return true; }

private:
    TExpressionPtr FOperand;
    std::vector<TExpressionPtr> FArgs;
};

// --- the compiler -----------------------------------------------------------------------

// A malformed text met while compiling: the message, where the reader stood, and what it had
// evaluated of the statement by then.
struct TCompileError {
    QString Message;
    int Index;
    std::vector<TExpressionPtr> Prefix;
    bool TooDeep = false; // nested past the budget: the run gets EStackOverflow

    TExpressionPtr ToNode() {
        return std::make_unique<TErrorNode>(std::move(Prefix), std::move(Message), Index, TooDeep);
    }
};

// The native stack came near its end while compiling at Index. Unlike a text nested too deep,
// this depends on where the compiler ran, so nothing compiled is kept for it.
struct TStackExhausted {
    int Index;
};

void prefixFront(TCompileError& e, TExpressionPtr part) {
    e.Prefix.insert(e.Prefix.begin(), std::move(part));
}

class TCompiler {
public:
    TCompiler(TProgram& program, int pos) : P(program), Pos(pos) {}

    TExpressionPtr Expression() { return operations(Simple(), isRelationOperator, &TCompiler::Simple); }

    TExpressionPtr Factor() {
        TLevels levels(*this);
        levels.Enter(nullptr);
        int nots = 0;
        while (P.Kind(Pos) == tkNot) {
            ++nots;
            ++Pos;
        }
        TExpressionPtr operand;
        for (;;) {
            const TTokenKind k = P.Kind(Pos);
            if (k == tkOpenBrace && !operand) {
                ++Pos;
                TExpressionPtr inner = Expression();
                if (P.Kind(Pos) != tkCloseBrace)
                    fail(expectedText(u")", P.Token(Pos)), std::move(inner));
                ++Pos;
                operand = std::make_unique<TParenNode>(std::move(inner));
            } else if (k == tkOpenBrace) {
                levels.Enter(&operand);
                std::vector<TExpressionPtr> args;
                try {
                    Args(args);
                } catch (TCompileError& e) {
                    prefixFront(e, std::move(operand));
                    throw;
                }
                operand = std::make_unique<TDefaultNode>(std::move(operand), std::move(args), Pos);
            } else if (k == tkConst || k == tkIdent) {
                if (operand)
                    fail(plat::Format(SDelimiterExpected, {P.Token(Pos).IdentStr}), std::move(operand));
                if (k == tkConst) {
                    operand = std::make_unique<TConstNode>(P.Token(Pos).Value, Pos + 1);
                    ++Pos;
                } else {
                    const NameId name = P.Name(Pos++);
                    std::vector<TExpressionPtr> args;
                    if (P.Kind(Pos) == tkOpenBrace)
                        Args(args);
                    operand = std::make_unique<TNameNode>(name, std::move(args), Pos);
                }
            } else if (k == tkPoint && operand) {
                levels.Enter(&operand);
                const int dot = ++Pos;
                // The operand so far is read at the dot.
                TExpressionPtr parent = std::make_unique<TParenNode>(std::move(operand));
                if (P.Kind(Pos) != tkIdent)
                    fail(plat::Format(SIdentifierExpected, {P.Token(Pos).IdentStr}), std::move(parent));
                const NameId name = P.Name(Pos++);
                std::vector<TExpressionPtr> args;
                if (P.Kind(Pos) == tkOpenBrace) {
                    try {
                        Args(args);
                    } catch (TCompileError& e) {
                        prefixFront(e, std::move(parent));
                        throw;
                    }
                }
                operand = std::make_unique<TMemberNode>(std::move(parent), name, std::move(args), dot, Pos);
            } else {
                break;
            }
        }
        if (!operand)
            throw TCompileError{plat::Format(SExpressionExpected, {P.Token(Pos).IdentStr}), Pos, {}};
        if (nots % 2 == 1)
            operand = std::make_unique<TNotNode>(std::move(operand), Pos);
        return operand;
    }

    TProgram& P;
    int Pos;

private:
    // The levels of the nesting budget that one operand takes while it is compiled: one for the
    // operand, and one more for every member or argument list after it, each of which wraps the
    // operand so far as brackets do.
    class TLevels {
    public:
        explicit TLevels(TCompiler& c) : C(c) {}
        ~TLevels() { C.Depth -= FCount; }
        TLevels(const TLevels&) = delete;
        TLevels& operator=(const TLevels&) = delete;

        // Operand, when given, is what the reader has evaluated of the operand so far.
        void Enter(TExpressionPtr* operand) {
            if (C.Depth >= MaxNesting) {
                TCompileError e{plat::SysConst::SStackOverflow.toString(), C.Pos, {}, true};
                if (operand)
                    e.Prefix.push_back(std::move(*operand));
                throw std::move(e);
            }
            if (stackLow(C.FStackFloor))
                throw TStackExhausted{C.Pos};
            ++C.Depth;
            ++FCount;
        }

    private:
        TCompiler& C;
        int FCount = 0;
    };

    int Depth = 0;
    const char* const FStackFloor = stackFloor();

    static bool isAddOperator(TTokenKind k) {
        return k == tkPlus || k == tkMinus || k == tkOr || k == tkXor || k == tkAnd;
    }
    static bool isMultiplyOperator(TTokenKind k) { return k == tkMultiply || k == tkDivide; }

    [[noreturn]] void fail(QString message, TExpressionPtr part) {
        TCompileError e{std::move(message), Pos, {}};
        e.Prefix.push_back(std::move(part));
        throw std::move(e);
    }

    TExpressionPtr Simple() {
        const bool negate = P.Kind(Pos) == tkMinus;
        if (negate)
            ++Pos;
        TExpressionPtr left = Term();
        if (negate)
            left = std::make_unique<TNegNode>(std::move(left), Pos);
        return operations(std::move(left), isAddOperator, &TCompiler::Term);
    }

    TExpressionPtr Term() { return operations(Factor(), isMultiplyOperator, &TCompiler::Factor); }

    // left {op operand}, left to right, for the operators of one level.
    TExpressionPtr operations(TExpressionPtr left, bool (*isOperator)(TTokenKind),
                              TExpressionPtr (TCompiler::*operand)()) {
        if (!isOperator(P.Kind(Pos)))
            return left;
        TChainBuilder chain(std::move(left));
        while (isOperator(P.Kind(Pos))) {
            const TTokenKind op = P.Kind(Pos++);
            TExpressionPtr right;
            try {
                right = (this->*operand)();
            } catch (TCompileError& e) {
                prefixFront(e, chain.Build());
                throw;
            }
            chain.Add(op, std::move(right), Pos);
        }
        return chain.Build();
    }

    // At "(": the arguments, each evaluated when it is parsed.
    void Args(std::vector<TExpressionPtr>& args) {
        ++Pos;
        if (P.Kind(Pos) == tkCloseBrace) {
            ++Pos;
            return;
        }
        auto withArgsFirst = [&args](TCompileError& e) {
            for (size_t i = args.size(); i-- > 0;)
                prefixFront(e, std::make_unique<TParenNode>(std::move(args[i])));
        };
        for (;;) {
            TExpressionPtr arg;
            try {
                arg = Expression();
            } catch (TCompileError& e) {
                withArgsFirst(e);
                throw;
            }
            args.push_back(std::move(arg));
            if (P.Kind(Pos) == tkComma) {
                ++Pos;
                continue;
            }
            if (P.Kind(Pos) == tkCloseBrace) {
                ++Pos;
                return;
            }
            TCompileError e{plat::Format(SCloseBracketExpected, {P.Token(Pos).IdentStr}), Pos, {}};
            withArgsFirst(e);
            throw std::move(e);
        }
    }
};

TCompiledExpr compileExpressionAt(TProgram& program, int i) {
    TCompiler compiler(program, i);
    try {
        TExpressionPtr node = compiler.Expression();
        return TCompiledExpr{std::move(node), compiler.Pos};
    } catch (TCompileError& e) {
        return TCompiledExpr{e.ToNode(), e.Index};
    }
}

// --- statements -------------------------------------------------------------------------

class TEmptyStatement : public TStatement {
public:
    explicit TEmptyStatement(int at) : FAt(at) {}
    int Exec(TRun&) override { return FAt; }

private:
    int FAt;
};

class TErrorStatement : public TStatement {
public:
    explicit TErrorStatement(TExpressionPtr error) : FError(std::move(error)) {}
    int Exec(TRun& r) override {
        (void)FError->Value(r);
        return 0;
    }

private:
    TExpressionPtr FError;
};

class TAssignStatement : public TStatement {
public:
    TAssignStatement(TExpressionPtr target, TExpressionPtr value, int end)
        : FTarget(std::move(target)), FValue(std::move(value)), FEnd(end) {}
    int Exec(TRun& r) override {
        TBound b;
        FTarget->Bind(r, b);
        const Variant v = valueOf(r, *FValue);
        r.Cursor = FEnd;
        FTarget->Write(r, b, v);
        return FEnd;
    }

private:
    TExpressionPtr FTarget;
    TExpressionPtr FValue;
    int FEnd;
};

// Name[index] := value: an element of an array held by a variable or constant, in one step.
class TAssignElementStatement : public TStatement {
public:
    TAssignElementStatement(TExpressionPtr target, TExpressionPtr value, int end)
        : FTarget(std::move(target)), FValue(std::move(value)), FEnd(end) {}
    int Exec(TRun& r) override {
        auto& target = static_cast<TNameNode&>(*FTarget);
        Variant index = valueOf(r, target.Arg(0));
        const Variant v = valueOf(r, *FValue);
        r.Cursor = FEnd;
        if (TIdentifier* ident = findElementOwner(r.ScopeList, target.Name(), target.Slot())) {
            const int k = index.AsInt32();
            plat::VarArrayPut(ident->Value, v, std::span<const int>(&k, 1));
            return FEnd;
        }
        writeThroughTarget(r, std::move(index), v);
        return FEnd;
    }

private:
    [[gnu::noinline]] void writeThroughTarget(TRun& r, Variant&& index, const Variant& v) {
        TBound b;
        b.Args.push_back(std::move(index));
        FTarget->Write(r, b, v);
    }

    TExpressionPtr FTarget; // a TNameNode with one argument
    TExpressionPtr FValue;
    int FEnd;
};

[[gnu::noinline]] void assignThroughScope(TRun& r, NameId name, const Variant& value) {
    if (!r.Scope->SetVariableId(name, {}, value))
        raiseUndeclared(name);
}

// Name := value once the value is known: the variable when it is found already (or now), else
// the general path.
[[gnu::always_inline]] inline void assignName(TRun& r, NameId name, TNameSlot& slot, TIdentifier* variable,
                                              Variant&& value) {
    if (!variable)
        variable = findVariable(r.ScopeList, name, slot);
    if (variable)
        store(variable->Value, std::move(value));
    else
        assignThroughScope(r, name, value);
}

// Name := value, the commonest statement.
class TAssignNameStatement : public TStatement {
public:
    TAssignNameStatement(NameId name, TExpressionPtr value, int end)
        : FName(name), FValue(std::move(value)), FEnd(end) {}
    int Exec(TRun& r) override {
        Variant v = valueOf(r, *FValue);
        r.Cursor = FEnd;
        assignName(r, FName, FSlot, nullptr, std::move(v));
        return FEnd;
    }

private:
    NameId FName;
    TExpressionPtr FValue;
    int FEnd;
    TNameSlot FSlot;
};

// Name := leaf op leaf, the body of most counting and summing loops, in one step.
template <TTokenKind Op> class TAssignBinaryStatement : public TStatement {
public:
    TAssignBinaryStatement(NameId name, TExpressionPtr left, TExpressionPtr right, int opCursor, int end)
        : FName(name), FLeft(std::move(left)), FRight(std::move(right)), FOpCursor(opCursor), FEnd(end),
          FTargetIsLeft(FLeft->Leaf == lkName && static_cast<TNameNode&>(*FLeft).Name() == name) {}
    int Exec(TRun& r) override {
        if (FTargetIsLeft && inPlace(r)) {
            r.Cursor = FEnd;
            return FEnd;
        }
        return general(r);
    }

private:
    // Apart from the in-place step, so that the step's frame stays small.
    [[gnu::noinline]] int general(TRun& r) {
        const TLeafOperands operands(r, *FLeft, *FRight);
        r.Cursor = FOpCursor;
        Variant v = applyOperator<Op>(*operands.A, *operands.B);
        r.Cursor = FEnd;
        // x := x op y: the variable just read is the one assigned.
        TIdentifier* read = FTargetIsLeft && operands.LeftIdent && operands.LeftIdent->Kind == ikVar
                                ? operands.LeftIdent
                                : nullptr;
        assignName(r, FName, FSlot, read, std::move(v));
        return FEnd;
    }

    // x := x op y on numbers, x a variable and y a plain value: the sum is stored into x itself.
    // Reading the two operands has no effect of its own, so the general path may follow a refusal.
    [[gnu::always_inline]] bool inPlace(TRun& r) {
        TIdentifier* target = plainIdent(r, static_cast<TNameNode&>(*FLeft));
        if (!target || target->Kind != ikVar)
            return false;
        const Variant* b = plainLeaf(r, *FRight);
        return b && numericInPlace<Op>(target->Value, *b, target->Value);
    }

    NameId FName;
    TExpressionPtr FLeft;
    TExpressionPtr FRight;
    int FOpCursor;
    int FEnd;
    bool FTargetIsLeft;
    TNameSlot FSlot;
};

std::unique_ptr<TStatement> makeAssignName(NameId name, TExpressionPtr value, int end) {
    auto* binary = dynamic_cast<TBinaryBase*>(value.get());
    if (!binary || binary->Left->Leaf == lkNone || binary->Right->Leaf == lkNone)
        return std::make_unique<TAssignNameStatement>(name, std::move(value), end);
    TExpressionPtr left = std::move(binary->Left);
    TExpressionPtr right = std::move(binary->Right);
    const int cursor = binary->Cursor;
    switch (binary->Operator) {
    case tkPlus:
        return std::make_unique<TAssignBinaryStatement<tkPlus>>(name, std::move(left), std::move(right),
                                                                cursor, end);
    case tkMinus:
        return std::make_unique<TAssignBinaryStatement<tkMinus>>(name, std::move(left), std::move(right),
                                                                 cursor, end);
    case tkMultiply:
        return std::make_unique<TAssignBinaryStatement<tkMultiply>>(name, std::move(left), std::move(right),
                                                                    cursor, end);
    default:
        binary->Left = std::move(left);
        binary->Right = std::move(right);
        return std::make_unique<TAssignNameStatement>(name, std::move(value), end);
    }
}

class TCallStatement : public TStatement {
public:
    // The call is made once the reader stands on the token that ends the statement.
    TCallStatement(TExpressionPtr call, int end) : FCall(std::move(call)), FEnd(end) { FCall->Cursor = end; }
    int Exec(TRun& r) override {
        FCall->Invoke(r);
        return FEnd;
    }

private:
    TExpressionPtr FCall;
    int FEnd;
};

class TVarStatement : public TStatement {
public:
    struct Decl {
        NameId Name;
        int At;
        TExpressionPtr Init;
        int InitEnd = 0;
    };
    TVarStatement(std::vector<Decl> decls, TExpressionPtr error, int end)
        : FDecls(std::move(decls)), FError(std::move(error)), FEnd(end) {}
    int Exec(TRun& r) override {
        for (Decl& decl : FDecls) {
            TIdentList& scope = r.List->EnsureScope();
            r.Cursor = decl.At;
            scope.AddVariable(decl.Name, Variant(), ikVar);
            if (decl.Init) {
                const Variant v = decl.Init->Value(r);
                r.Cursor = decl.InitEnd;
                scope.SetVariableId(decl.Name, {}, v);
            }
        }
        if (FError)
            (void)FError->Value(r);
        return FEnd;
    }

private:
    std::vector<Decl> FDecls;
    TExpressionPtr FError;
    int FEnd;
};

class TProcStatement : public TStatement {
public:
    TProcStatement(int at, NameId name, std::vector<NameId> params, bool isFunction, int beginIndex,
                   int endIndex)
        : FAt(at), FName(name), FParams(std::move(params)), FIsFunction(isFunction), FBegin(beginIndex),
          FEndIndex(endIndex) {}
    int Exec(TRun& r) override {
        TIdentList& scope = r.List->EnsureScope();
        if (!FBody)
            FBody = r.P.Body(FBegin, FEndIndex);
        r.Cursor = FAt;
        scope.AddProcId(FName, *r.ScopeRef, FParams, std::make_shared<TMacro>(r.Environs, FBody),
                        FIsFunction);
        return FEndIndex + 1;
    }

private:
    int FAt;
    NameId FName;
    std::vector<NameId> FParams;
    bool FIsFunction;
    int FBegin;
    int FEndIndex;
    std::shared_ptr<TProgram> FBody;
};

class TBeginStatement : public TStatement {
public:
    explicit TBeginStatement(int at) : FAt(at) {}
    int Exec(TRun& r) override {
        const TNestedStatement nested(r, FAt);
        const int e = execList(r, FAt + 1);
        if (r.Flag == cfExit)
            return e;
        if (r.P.Kind(e) != tkEnd)
            r.RaiseExpected(e, u"end");
        return e + 1;
    }

private:
    int FAt;
};

class TIfStatement : public TStatement {
public:
    explicit TIfStatement(TCompiledExpr condition) : FCondition(std::move(condition)) {}
    int Exec(TRun& r) override {
        const TNestedStatement nested(r, FCondition.End);
        TStatement* elseBranch = nullptr;
        const int e = runThen(r, elseBranch);
        if (!elseBranch)
            return e;
        return FElseIf ? runLadder(r, FElseIf) : elseBranch->Exec(r);
    }

private:
    // An ELSE IF ladder runs rung after rung at one level of nesting.
    static int runLadder(TRun& r, TIfStatement* rung) {
        for (;;) {
            TStatement* elseBranch = nullptr;
            const int e = rung->runThen(r, elseBranch);
            if (!elseBranch)
                return e;
            if (!rung->FElseIf)
                return elseBranch->Exec(r);
            rung = rung->FElseIf;
        }
    }

    // The condition and the THEN branch; when the ELSE branch is to run, sets ElseBranch to it.
    int runThen(TRun& r, TStatement*& elseBranch) {
        const int then = FCondition.End;
        const bool taken = FCondition.Node->Truth(r, then);
        if (r.P.Kind(then) != tkThen)
            r.RaiseExpected(then, u"then");
        int e;
        if (taken) {
            if (!FThen)
                FThen = &r.P.Statement(r, then + 1, false);
            e = FThen->Exec(r);
            if (r.Flag == cfExit)
                return e;
        } else {
            e = r.P.Skip(r, then + 1, true);
        }
        if (r.P.Kind(e) != tkElse)
            return e;
        if (taken)
            return r.P.Skip(r, e + 1, true);
        // The else branch starts where the then branch ended, which may differ between runs of
        // malformed text; it is kept for the position it was found at.
        if (!FElse || FElseAt != e + 1) {
            FElse = &r.P.Statement(r, e + 1, false);
            FElseAt = e + 1;
            FElseIf = dynamic_cast<TIfStatement*>(FElse);
        }
        elseBranch = FElse;
        return e;
    }

    TCompiledExpr FCondition;
    TStatement* FThen = nullptr;
    TStatement* FElse = nullptr;
    TIfStatement* FElseIf = nullptr; // the else branch when it is an IF statement
    int FElseAt = -1;
};

// After the body of a loop: true when the loop goes on. BREAK and CONTINUE belong to the loop;
// EXIT and a pending re-raise leave it untouched.
bool continueLoop(TRun& r) {
    switch (r.Flag) {
    case cfNone:
        return true;
    case cfBreak:
        r.Flag = cfNone;
        return false;
    case cfContinue:
        r.Flag = cfNone;
        return true;
    default:
        return false;
    }
}

class TWhileStatement : public TStatement {
public:
    explicit TWhileStatement(TCompiledExpr condition) : FCondition(std::move(condition)) {}
    int Exec(TRun& r) override {
        const int doAt = FCondition.End;
        const TNestedStatement nested(r, doAt);
        for (;;) {
            // The type's NOT, then Boolean: an integer condition goes on only while it is -1. A
            // comparison gives a Boolean, whose NOT is the opposite truth.
            bool ends;
            if (FCondition.Node->IsComparison()) {
                ends = !FCondition.Node->Truth(r, doAt);
            } else {
                const Variant v = valueOf(r, *FCondition.Node);
                r.Cursor = doAt;
                ends = plat::VarNot(v).AsBoolean();
            }
            if (ends)
                return r.P.Skip(r, doAt, false);
            if (r.P.Kind(doAt) != tkDo)
                r.RaiseExpected(doAt, u"do");
            if (!FBody)
                FBody = &r.P.Statement(r, doAt + 1, false);
            const int e = FBody->Exec(r);
            if (!continueLoop(r))
                return e;
        }
    }

private:
    TCompiledExpr FCondition;
    TStatement* FBody = nullptr;
};

class TRepeatStatement : public TStatement {
public:
    explicit TRepeatStatement(int at) : FAt(at) {}
    int Exec(TRun& r) override {
        const TNestedStatement nested(r, FAt);
        for (;;) {
            const int until = execList(r, FAt + 1);
            if (r.Flag == cfExit)
                return until;
            if (r.P.Kind(until) != tkUntil)
                r.RaiseExpected(until, u"until");
            if (r.Flag == cfBreak || r.Flag == cfReraise) {
                if (r.Flag == cfBreak)
                    r.Flag = cfNone;
                return r.P.Skip(r, until + 1, false);
            }
            if (r.Flag == cfContinue)
                r.Flag = cfNone;
            TCompiledExpr& condition = r.P.Expr(r, until + 1);
            if (condition.Node->Truth(r, condition.End))
                return condition.End;
        }
    }

private:
    int FAt;
};

class TForStatement : public TStatement {
public:
    TForStatement(TExpressionPtr control, TExpressionPtr from, TExpressionPtr to, bool downTo, int bodyAt)
        : FControl(std::move(control)), FFrom(std::move(from)), FTo(std::move(to)), FDownTo(downTo),
          FBodyAt(bodyAt) {}
    int Exec(TRun& r) override {
        const TNestedStatement nested(r, FBodyAt);
        TBound control;
        FControl->Bind(r, control);
        const Variant from = FFrom->Value(r);
        const Variant to = FTo->Value(r);
        r.Cursor = FBodyAt;
        // 64 bits, so that a loop up to the largest 32-bit value ends.
        const qint64 first = from.AsInt32();
        const qint64 last = to.AsInt32();
        const qint64 step = FDownTo ? -1 : 1;
        auto* plainControl = FControl->Leaf == lkName ? static_cast<TNameNode*>(FControl.get()) : nullptr;
        // The control variable found for the last value serves the next one while no list has changed.
        TIdentifier* ident = nullptr;
        quint64 seen = 0;
        if (FDownTo ? first >= last : first <= last) {
            if (!FBody)
                FBody = &r.P.Statement(r, FBodyAt, false);
            TStatement& body = *FBody;
            const int bodyAt = FBodyAt;
            for (qint64 i = first;; i += step) {
                r.Cursor = bodyAt;
                if (plainControl && (!ident || seen != TIdentList::LastStamp())) {
                    seen = TIdentList::LastStamp();
                    ident = findVariable(r.ScopeList, plainControl->Name(), plainControl->Slot());
                }
                if (ident)
                    store(ident->Value, Variant(int(i)));
                else
                    FControl->Write(r, control, Variant(int(i)));
                const int e = body.Exec(r);
                if (r.Flag != cfNone) {
                    if (r.Flag == cfExit)
                        return e;
                    if (!continueLoop(r))
                        break;
                }
                if (i == last)
                    break;
            }
        }
        return r.P.Skip(r, FBodyAt, false);
    }

private:
    TExpressionPtr FControl;
    TExpressionPtr FFrom;
    TExpressionPtr FTo;
    bool FDownTo;
    int FBodyAt;
    TStatement* FBody = nullptr;
};

class TCaseStatement : public TStatement {
public:
    TCaseStatement(TCompiledExpr selector) : FSelector(std::move(selector)) {}
    int Exec(TRun& r) override {
        const int of = FSelector.End;
        const TNestedStatement nested(r, of);
        TBound selector;
        FSelector.Node->Bind(r, selector);
        if (r.P.Kind(of) != tkOf)
            r.RaiseExpected(of, u"of");
        int j = of + 1;
        bool matched = false;
        while (r.P.Kind(j) != tkElse && r.P.Kind(j) != tkEnd) {
            int e;
            if (matched) {
                e = r.P.Skip(r, j, false);
            } else {
                Item& item = itemAt(r, j);
                bool found = false;
                for (TCompiledExpr* label : item.Labels) {
                    const Variant v = label->Node->Value(r);
                    if (found)
                        continue;
                    // The selector is read again for every label compared.
                    const Variant s = FSelector.Node->Read(r, selector);
                    r.Cursor = label->End;
                    found = plat::VarCompareValue(s, v) == plat::vrEqual;
                }
                if (item.Error)
                    (void)item.Error->Value(r);
                if (found) {
                    matched = true;
                    e = r.P.Statement(r, item.Colon + 1, false).Exec(r);
                    if (r.Flag == cfExit)
                        return e;
                } else {
                    e = r.P.Skip(r, item.Colon + 1, false);
                }
            }
            if (r.P.Kind(e) != tkSemicolon)
                r.RaiseExpected(e, u";");
            j = e + 1;
        }
        if (r.P.Kind(j) == tkElse) {
            int e;
            if (!matched && r.Flag == cfNone) {
                e = r.P.Statement(r, j + 1, false).Exec(r);
                if (r.Flag == cfExit)
                    return e;
            } else {
                e = r.P.Skip(r, j + 1, false);
            }
            if (r.P.Kind(e) != tkSemicolon)
                r.RaiseExpected(e, u";");
            j = e + 1;
        }
        if (r.P.Kind(j) != tkEnd)
            r.RaiseExpected(j, u"end");
        if (r.P.Kind(j + 1) != tkSemicolon)
            r.RaiseExpected(j + 1, u";");
        return j + 1;
    }

private:
    struct Item {
        std::vector<TCompiledExpr*> Labels;
        int Colon = 0;
        TExpressionPtr Error; // a label not followed by "," or ":"
    };

    Item& itemAt(TRun& r, int at) {
        TProgram& program = r.P;
        std::unique_ptr<Item>& slot = FItems[at];
        if (slot)
            return *slot;
        // Kept only once whole: compiling a label may fail for want of stack.
        auto item = std::make_unique<Item>();
        int i = at;
        for (;;) {
            TCompiledExpr& label = program.Expr(r, i);
            item->Labels.push_back(&label);
            i = label.End;
            if (dynamic_cast<TErrorNode*>(label.Node.get()))
                break;
            if (program.Kind(i) == tkComma) {
                ++i;
                continue;
            }
            if (program.Kind(i) == tkColon) {
                item->Colon = i;
                break;
            }
            item->Error = std::make_unique<TErrorNode>(std::vector<TExpressionPtr>(),
                                                       expectedText(u":", program.Token(i)), i);
            break;
        }
        slot = std::move(item);
        return *slot;
    }

    TCompiledExpr FSelector;
    std::unordered_map<int, std::unique_ptr<Item>> FItems;
};

class TFlagStatement : public TStatement {
public:
    TFlagStatement(int at, TControlFlag flag) : FAt(at), FFlag(flag) {}
    int Exec(TRun& r) override {
        r.Flag = FFlag;
        return FAt + 1;
    }

private:
    int FAt;
    TControlFlag FFlag;
};

class TRaiseStatement : public TStatement {
public:
    TRaiseStatement(int at, std::optional<TCompiledExpr> value) : FAt(at), FValue(std::move(value)) {}
    int Exec(TRun& r) override {
        if (!FValue) {
            if (r.HandlerDepth == 0)
                r.RaiseAt(FAt, SRaiseOutsideHandler.toString());
            r.Flag = cfReraise;
            return FAt + 1;
        }
        const Variant v = FValue->Node->Value(r);
        r.Cursor = FValue->End;
        auto* wrapper = dynamic_cast<IObjectInterator*>(objectOf(v));
        const std::shared_ptr<TScriptInstance> instance = wrapper ? wrapper->GetInstance() : nullptr;
        auto* exception = dynamic_cast<TExceptionInstance*>(instance.get());
        if (!exception || !exception->Exception())
            throw EMacroError(SExceptionObjectExpected.toString());
        exception->Exception()->Raise();
        return FAt; // Raise does not return
    }

private:
    int FAt;
    std::optional<TCompiledExpr> FValue;
};

bool exceptionIs(const std::exception_ptr& ex, QStringView className) {
    try {
        std::rethrow_exception(ex);
    } catch (const plat::Exception& e) {
        return e.InheritsFrom(className);
    } catch (...) {
        return className.compare(u"Exception", Qt::CaseInsensitive) == 0;
    }
}

class THandledGuard {
public:
    THandledGuard(TRun& r, const std::exception_ptr& ex) : FRun(r) {
        ++r.HandlerDepth;
        handledExceptions.push_back(ex);
    }
    ~THandledGuard() {
        --FRun.HandlerDepth;
        handledExceptions.pop_back();
    }

private:
    TRun& FRun;
};

class TTryStatement : public TStatement {
public:
    explicit TTryStatement(int at) : FAt(at) {}
    int Exec(TRun& r) override {
        const TNestedStatement nested(r, FAt);
        const int bodyAt = FAt + 1;
        const size_t savedPositions = r.ErrorPositions.size();
        std::exception_ptr failure;
        bool isExit = false;
        int e = 0;
        try {
            e = execList(r, bodyAt);
        } catch (const EExit&) {
            failure = std::current_exception();
            isExit = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            if (r.Flag == cfExit) // EXIT left the body: handlers are passed, FINALLY runs
                return exitThrough(r, r.P.SkipList(r, bodyAt));
            if (r.P.Kind(e) == tkExcept) {
                const int end = r.P.SkipList(r, e + 1);
                if (r.P.Kind(end) != tkEnd)
                    r.RaiseExpected(end, u"end");
                return end + 1;
            }
            if (r.P.Kind(e) == tkFinally) {
                const int end = runFinally(r, e + 1);
                if (r.Flag == cfExit)
                    return end;
                if (r.P.Kind(end) != tkEnd)
                    r.RaiseExpected(end, u"end");
                return end + 1;
            }
            r.RaiseExpected(e, u"except");
        }
        r.ErrorPositions.push_back(r.Cursor);
        e = r.P.SkipList(r, bodyAt);
        if (r.P.Kind(e) == tkFinally) {
            r.ErrorPositions.pop_back();
            const int end = runFinally(r, e + 1);
            if (r.Flag == cfExit) // EXIT in the finally part ends the run instead
                return end;
            if (r.P.Kind(end) != tkEnd)
                r.RaiseExpected(end, u"end");
            r.Cursor = end;
            std::rethrow_exception(failure);
        }
        if (r.P.Kind(e) != tkExcept)
            r.RaiseExpected(e, u"except");
        if (isExit)
            std::rethrow_exception(failure);
        int end;
        {
            THandledGuard handling(r, failure);
            end = runHandler(r, e + 1, failure);
        }
        if (r.Flag == cfReraise) {
            r.Flag = cfNone;
            r.Cursor = end;
            std::rethrow_exception(failure);
        }
        if (r.Flag == cfExit)
            return end;
        r.ErrorPositions.resize(savedPositions);
        if (r.P.Kind(end) != tkEnd)
            r.RaiseExpected(end, u"end");
        return end + 1;
    }

private:
    // The finally part runs whatever flag is pending, which is kept for after it unless the
    // part sets one of its own.
    static int runFinally(TRun& r, int at) {
        const int saved = r.Flag;
        r.Flag = cfNone;
        const int end = execList(r, at);
        if (r.Flag == cfNone)
            r.Flag = saved;
        return end;
    }

    static int exitThrough(TRun& r, int e) {
        if (r.P.Kind(e) == tkFinally)
            return runFinally(r, e + 1);
        if (r.P.Kind(e) != tkExcept)
            r.RaiseExpected(e, u"except");
        return e;
    }

    static int runHandler(TRun& r, int at, const std::exception_ptr& failure) {
        if (r.P.Kind(at) != tkOn)
            return execList(r, at);
        int i = at;
        while (r.P.Kind(i) == tkOn) {
            if (r.P.Kind(i + 1) != tkIdent)
                r.RaiseAt(i + 1, plat::Format(SIdentifierExpected, {r.P.Token(i + 1).IdentStr}));
            if (r.P.Kind(i + 2) != tkDo)
                r.RaiseExpected(i + 2, u"do");
            // Every clause is tested: all that match run, in order.
            int e;
            if (r.Flag == cfNone && exceptionIs(failure, r.P.Token(i + 1).IdentStr)) {
                e = r.P.Statement(r, i + 3, false).Exec(r);
                if (r.Flag == cfExit)
                    return e;
            } else {
                e = r.P.Skip(r, i + 3, false);
            }
            if (r.P.Kind(e) != tkSemicolon)
                r.RaiseExpected(e, u";");
            i = e + 1;
        }
        return i;
    }

    int FAt;
};

std::unique_ptr<TStatement> compileSimpleStatement(TProgram& program, int at) {
    TCompiler c(program, at);
    TExpressionPtr target = c.Factor();
    if (program.Kind(c.Pos) != tkEqColon) {
        if (!isStatementEnd(program.Kind(c.Pos))) {
            TCompileError e{expectedText(u";", program.Token(c.Pos)), c.Pos, {}};
            e.Prefix.push_back(std::move(target));
            throw std::move(e);
        }
        return std::make_unique<TCallStatement>(std::move(target), c.Pos);
    }
    ++c.Pos;
    TExpressionPtr value;
    try {
        value = c.Expression();
    } catch (TCompileError& e) {
        prefixFront(e, std::move(target));
        throw;
    }
    if (!isStatementEnd(program.Kind(c.Pos))) {
        TCompileError e{expectedText(u";", program.Token(c.Pos)), c.Pos, {}};
        e.Prefix.push_back(std::move(target));
        e.Prefix.push_back(std::move(value));
        throw std::move(e);
    }
    if (auto* name = dynamic_cast<TNameNode*>(target.get()); name && !name->HasArgs())
        return makeAssignName(name->Name(), std::move(value), c.Pos);
    if (auto* name = dynamic_cast<TNameNode*>(target.get()); name && name->ArgCount() == 1)
        return std::make_unique<TAssignElementStatement>(std::move(target), std::move(value), c.Pos);
    return std::make_unique<TAssignStatement>(std::move(target), std::move(value), c.Pos);
}

std::unique_ptr<TStatement> compileVar(TProgram& program, int at) {
    std::vector<TVarStatement::Decl> decls;
    int i = at + 1;
    for (;;) {
        if (program.Kind(i) != tkIdent) {
            auto error = std::make_unique<TErrorNode>(
                std::vector<TExpressionPtr>(), plat::Format(SIdentifierExpected, {program.Token(i).IdentStr}),
                i);
            return std::make_unique<TVarStatement>(std::move(decls), std::move(error), i);
        }
        TVarStatement::Decl decl{program.Name(i), i, nullptr, 0};
        ++i;
        if (program.Kind(i) == tkEqual) {
            TCompiledExpr init = compileExpressionAt(program, i + 1);
            const bool failed = dynamic_cast<TErrorNode*>(init.Node.get()) != nullptr;
            decl.Init = std::move(init.Node);
            decl.InitEnd = init.End;
            i = init.End;
            decls.push_back(std::move(decl));
            if (failed)
                return std::make_unique<TVarStatement>(std::move(decls), nullptr, i);
        } else {
            decls.push_back(std::move(decl));
        }
        if (program.Kind(i) == tkComma) {
            ++i;
            continue;
        }
        if (program.Kind(i) == tkSemicolon)
            return std::make_unique<TVarStatement>(std::move(decls), nullptr, i);
        auto error = std::make_unique<TErrorNode>(std::vector<TExpressionPtr>(),
                                                  expectedText(u";", program.Token(i)), i);
        return std::make_unique<TVarStatement>(std::move(decls), std::move(error), i);
    }
}

std::unique_ptr<TStatement> compileProc(TProgram& program, int at) {
    const bool isFunction = program.Kind(at) == tkFunction;
    int i = at + 1;
    auto fail = [&](const QString& message) -> TCompileError { return TCompileError{message, i, {}}; };
    if (program.Kind(i) != tkIdent)
        throw fail(plat::Format(SIdentifierExpected, {program.Token(i).IdentStr}));
    const NameId name = program.Name(i++);
    std::vector<NameId> params;
    if (program.Kind(i) == tkOpenBrace) {
        ++i;
        if (program.Kind(i) == tkCloseBrace) {
            ++i;
        } else {
            for (;;) {
                if (program.Kind(i) != tkIdent)
                    throw fail(plat::Format(SIdentifierExpected, {program.Token(i).IdentStr}));
                params.push_back(program.Name(i++));
                if (program.Kind(i) == tkComma) {
                    ++i;
                    continue;
                }
                if (program.Kind(i) == tkCloseBrace) {
                    ++i;
                    break;
                }
                throw fail(expectedText(u")", program.Token(i)));
            }
        }
    }
    if (program.Kind(i) != tkSemicolon)
        throw fail(expectedText(u";", program.Token(i)));
    ++i;
    if (program.Kind(i) != tkBegin)
        throw fail(expectedText(u"begin", program.Token(i)));
    const int beginAt = i;
    int depth = 1;
    for (++i;; ++i) {
        const TTokenKind k = program.Kind(i);
        if (k == tkEOF)
            throw fail(SUnexpectedEndOfMacro.toString());
        if (k == tkBegin || k == tkTry || k == tkCase)
            ++depth;
        else if (k == tkEnd && --depth == 0)
            break;
    }
    const int endAt = i;
    i = endAt + 1;
    if (program.Kind(i) != tkSemicolon)
        throw fail(expectedText(u";", program.Token(i)));
    return std::make_unique<TProcStatement>(at, name, std::move(params), isFunction, beginAt, endAt);
}

std::unique_ptr<TStatement> compileFor(TProgram& program, int at) {
    TCompiler c(program, at + 1);
    TExpressionPtr control = c.Factor();
    auto failWith = [&](QStringView what, std::vector<TExpressionPtr> prefix) {
        return TCompileError{expectedText(what, program.Token(c.Pos)), c.Pos, std::move(prefix)};
    };
    std::vector<TExpressionPtr> done;
    if (program.Kind(c.Pos) != tkEqColon) {
        done.push_back(std::move(control));
        throw failWith(u":=", std::move(done));
    }
    ++c.Pos;
    TExpressionPtr from;
    try {
        from = c.Expression();
    } catch (TCompileError& e) {
        prefixFront(e, std::move(control));
        throw;
    }
    const TTokenKind direction = program.Kind(c.Pos);
    if (direction != tkTo && direction != tkDownto) {
        done.push_back(std::move(control));
        done.push_back(std::move(from));
        throw failWith(u"to", std::move(done));
    }
    ++c.Pos;
    TExpressionPtr to;
    try {
        to = c.Expression();
    } catch (TCompileError& e) {
        prefixFront(e, std::move(from));
        prefixFront(e, std::move(control));
        throw;
    }
    if (program.Kind(c.Pos) != tkDo) {
        done.push_back(std::move(control));
        done.push_back(std::move(from));
        done.push_back(std::move(to));
        throw failWith(u"do", std::move(done));
    }
    return std::make_unique<TForStatement>(std::move(control), std::move(from), std::move(to),
                                           direction == tkDownto, c.Pos + 1);
}

std::unique_ptr<TStatement> compileRaise(TProgram& program, int at) {
    const TTokenKind next = program.Kind(at + 1);
    if (next == tkSemicolon || next == tkElse || isListEnd(next))
        return std::make_unique<TRaiseStatement>(at, std::nullopt);
    return std::make_unique<TRaiseStatement>(at, compileExpressionAt(program, at + 1));
}

std::unique_ptr<TStatement> compileStatement(TProgram& program, int at, bool allowDecl) {
    try {
        switch (program.Kind(at)) {
        case tkSemicolon:
        case tkElse:
        case tkEnd:
        case tkUntil:
        case tkExcept:
        case tkFinally:
        case tkEOF:
            return std::make_unique<TEmptyStatement>(at);
        case tkVar:
        case tkProcedure:
        case tkFunction:
            if (!allowDecl)
                throw TCompileError{SDeclarationNotAllowed.toString(), at, {}};
            return program.Kind(at) == tkVar ? compileVar(program, at) : compileProc(program, at);
        case tkBegin:
            return std::make_unique<TBeginStatement>(at);
        case tkIf:
            return std::make_unique<TIfStatement>(compileExpressionAt(program, at + 1));
        case tkWhile:
            return std::make_unique<TWhileStatement>(compileExpressionAt(program, at + 1));
        case tkRepeat:
            return std::make_unique<TRepeatStatement>(at);
        case tkFor:
            return compileFor(program, at);
        case tkCase:
            return std::make_unique<TCaseStatement>(compileExpressionAt(program, at + 1));
        case tkBreak:
            return std::make_unique<TFlagStatement>(at, cfBreak);
        case tkContinue:
            return std::make_unique<TFlagStatement>(at, cfContinue);
        case tkExit:
            return std::make_unique<TFlagStatement>(at, cfExit);
        case tkTry:
            return std::make_unique<TTryStatement>(at);
        case tkRaise:
            return compileRaise(program, at);
        default:
            return compileSimpleStatement(program, at);
        }
    } catch (TCompileError& e) {
        return std::make_unique<TErrorStatement>(e.ToNode());
    }
}

} // namespace

// --- TProgram ---------------------------------------------------------------------------

TProgram::TProgram(std::vector<TToken> tokens) : FTokens(std::move(tokens)) {
    const size_t n = FTokens.size();
    FKinds.reserve(n + 1);
    FNames.resize(n + 1, nullptr);
    for (size_t i = 0; i < n; ++i) {
        FKinds.push_back(FTokens[i].Kind);
        if (FTokens[i].Kind == tkIdent)
            FNames[i] = InternName(FTokens[i].IdentStr);
    }
    FKinds.push_back(tkEOF);
    for (int allow = 0; allow < 2; ++allow) {
        FStatements[allow].resize(n + 1);
        FSkipEnd[allow].assign(n + 1, -1);
    }
    FExpressions.resize(n + 1);
}

std::unique_ptr<TStatement> TProgram::compile(TRun& r, int i, bool allowDecl) {
    try {
        return compileStatement(*this, i, allowDecl);
    } catch (const TStackExhausted& e) {
        r.RaiseStackOverflow(e.Index);
    }
}

TCompiledExpr& TProgram::Expr(TRun& r, int i) {
    std::unique_ptr<TCompiledExpr>& slot = FExpressions[size_t(i)];
    if (!slot) {
        try {
            slot = std::make_unique<TCompiledExpr>(compileExpressionAt(*this, i));
        } catch (const TStackExhausted& e) {
            r.RaiseStackOverflow(e.Index);
        }
    }
    return *slot;
}

int TProgram::skipUncached(TRun& r, int start, bool isBranch) {
    int depth = 0;
    for (int i = start;; ++i) {
        const TTokenKind k = Kind(i);
        switch (k) {
        case tkBegin:
        case tkRepeat:
        case tkTry:
        case tkCase:
            ++depth;
            break;
        case tkEnd:
        case tkUntil:
        case tkExcept:
        case tkFinally:
        case tkEOF:
            if (depth == 0) {
                // A statement that is missing altogether; otherwise the skip stops before the
                // token that ends the enclosing part.
                if (i == start)
                    r.RaiseAt(i, plat::Format(SStatementExpected, {Token(i).IdentStr}));
                return i;
            }
            if (k == tkEOF)
                r.RaiseAt(i, SUnexpectedEndOfMacro.toString());
            if (k == tkEnd || k == tkUntil)
                --depth;
            break;
        case tkSemicolon:
            if (depth == 0)
                return i;
            break;
        case tkThen:
            if (depth == 0) {
                int e;
                {
                    const TNestedStatement nested(r, i);
                    e = Skip(r, i + 1, true);
                }
                if (Kind(e) != tkElse)
                    return e;
                // The ELSE branch is passed over in this same scan, so that an ELSE IF ladder
                // nests no deeper for each rung.
                start = e + 1;
                isBranch = true;
                i = e;
            }
            break;
        case tkElse:
            if (depth == 0 && isBranch)
                return i;
            break;
        default:
            break;
        }
    }
}

int TProgram::SkipList(TRun& r, int i) {
    for (;;) {
        if (isListEnd(Kind(i)))
            return i;
        const int e = Skip(r, i, false);
        if (isListEnd(Kind(e)))
            return e;
        i = e + 1;
    }
}

std::shared_ptr<TProgram> TProgram::Body(int beginIndex, int endIndex) {
    std::shared_ptr<TProgram>& body = FBodies[beginIndex];
    if (!body) {
        std::vector<TToken> tokens(FTokens.begin() + beginIndex + 1, FTokens.begin() + endIndex);
        TToken end;
        end.Kind = tkEOF;
        end.IdentStr = QStringLiteral("end");
        end.Line = FTokens[size_t(endIndex)].Line;
        tokens.push_back(std::move(end));
        body = std::make_shared<TProgram>(std::move(tokens));
    }
    return body;
}

std::shared_ptr<TProgram> MakeProgram(std::vector<TToken> Tokens) {
    return std::make_shared<TProgram>(std::move(Tokens));
}

const std::vector<TToken>& ProgramTokens(const TProgram& Program) {
    return Program.Tokens();
}

namespace {

// Script procedures nest runs on the C++ stack: as deep as the thread's stack holds.
class TRunDepthGuard {
public:
    TRunDepthGuard() : FFloor(threadBudget.StackFloor()) {
        if (stackLow(FFloor))
            raiseStackOverflow();
    }
    TRunDepthGuard(const TRunDepthGuard&) = delete;
    TRunDepthGuard& operator=(const TRunDepthGuard&) = delete;

    const char* StackFloor() const { return FFloor; }

private:
    const char* FFloor;
};

// USES name {, name} ; — returns the index where the main statement list starts.
int readUses(TRun& r, std::vector<QString>& names) {
    int i = 1;
    for (;;) {
        if (r.P.Kind(i) != tkIdent)
            r.RaiseAt(i, plat::Format(SIdentifierExpected, {r.P.Token(i).IdentStr}));
        names.push_back(r.P.Token(i).IdentStr);
        ++i;
        if (r.P.Kind(i) == tkComma) {
            ++i;
            continue;
        }
        if (r.P.Kind(i) == tkSemicolon)
            return i + 1;
        r.RaiseExpected(i, u";");
    }
}

} // namespace

namespace {

// EXIT ends the run normally; any other error leaving it gets the line it happened on in front of
// its message, except an EMessage.
[[gnu::cold, gnu::noinline]] void prefixErrorLine(TRun& r, plat::Exception& e) {
    const int at = r.ErrorPositions.empty() ? r.Cursor : r.ErrorPositions.back();
    e.SetMessage(plat::Format(SErrorAtLine, {r.P.Token(at).Line}) + e.Message());
}

template <typename F> void guardedRun(TRun& r, F&& run) {
    try {
        run();
    } catch (const EExit&) {
        // EXIT raised by the host ends the run as EXIT does.
    } catch (const EMessage&) {
        throw;
    } catch (plat::Exception& e) {
        prefixErrorLine(r, e);
        throw;
    }
}

} // namespace

namespace {

[[gnu::noinline]] IVarListPtr runProgram(TProgram& Program, const IEnvironsPtr& Environs,
                                         const IVarListPtr& Context) {
    if (Program.Tokens().empty())
        return nullptr;
    const TRunDepthGuard depth;
    TRun r(Program, Environs);
    r.StackFloor = depth.StackFloor();
    IVarListPtr modules;
    std::optional<TListFrame> main;
    guardedRun(r, [&] {
        int start = 0;
        r.ScopeRef = Context ? &Context : &emptyVarList();
        if (r.P.Kind(0) == tkUses) {
            std::vector<QString> uses;
            start = readUses(r, uses);
            r.Cursor = start;
            modules = std::make_shared<TModuleVarList>(Environs, uses, Context);
            r.ScopeRef = &modules;
        }
        r.Scope = r.ScopeRef->get();
        r.ScopeList = r.Scope->AsIdentList();
        main.emplace(r);
        execListIn(r, start);
    });
    return main ? main->Own() : nullptr;
}

} // namespace

IVarListPtr RunProgram(const std::shared_ptr<TProgram>& Program, const IEnvironsPtr& Environs,
                       const IVarListPtr& Context) {
    return runProgram(*Program, Environs, Context);
}

void RunBody(TProgram& Program, const IEnvironsPtr& Environs, const IVarListPtr& Scope,
             TIdentList* ScopeList) {
    if (!Scope || Program.Tokens().empty() || Program.Kind(0) == tkUses) {
        (void)runProgram(Program, Environs, Scope);
        return;
    }
    const TRunDepthGuard depth;
    TRun r(Program, Environs);
    r.StackFloor = depth.StackFloor();
    r.ScopeRef = &Scope;
    r.Scope = Scope.get();
    r.ScopeList = ScopeList;
    guardedRun(r, [&] {
        TListFrame main(r);
        execListIn(r, 0);
    });
}

} // namespace nux::detail

namespace nux {

std::exception_ptr CurrentHandledException() {
    return detail::handledExceptions.empty() ? nullptr : detail::handledExceptions.back();
}

} // namespace nux

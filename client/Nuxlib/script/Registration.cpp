/*
 * Resolves the names used by scripts through lists of variables, constants, operations and
 * procedures, each list able to point to an enclosing one. A lookup interns the name, searches the
 * list at hand and then the enclosing ones, and the entry that matches is read, written or called
 * according to its kind. A procedure call fills a scope list with its arguments, runs the body
 * against it, takes Result out and, where it can, leaves the scope with the procedure's code for
 * the next call. Other kinds of list forward the same requests to modules in a set order or to the
 * members of a script instance, whose definitions come from an environment of registered classes
 * and modules. Code removed while it runs is kept per thread until its last call returns.
 */
#include "script/Registration.h"

#include "script/VelMacro.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/StringList.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

namespace nux {

using plat::Variant;

namespace {

// Member name under which an object value is asked for an element when a variable holding it is
// indexed.
const QString DefaultMember = QStringLiteral("[default]");
// Lists with up to this many entries leave FIndex empty; the ninth entry brings the hash index.
constexpr size_t LinearSearchLimit = 8;

NameId resultName() {
    static const NameId name = InternName(u"Result");
    return name;
}

// Runs f over the arguments turned into 32-bit array indexes, without a heap allocation for
// the usual few dimensions.
template <typename F> decltype(auto) withIndexes(TVarParams Params, F&& f) {
    // Up to 8 indexes live in small; with 9 or more they all go to large. The span handed to f
    // points into these locals, so f must not keep it.
    std::array<int, 8> small;
    std::vector<int> large;
    int* indexes = small.data();
    if (Params.size() > small.size()) {
        large.resize(Params.size());
        indexes = large.data();
    }
    for (size_t i = 0; i < Params.size(); ++i)
        indexes[i] = Params[i].AsInt32();
    return f(std::span<const int>(indexes, Params.size()));
}

// Throws EInvalidCast when the object is not a variable list, and also when the object pointer is
// empty, since the cast then yields null. The reference is owned by whatever holds the object, so
// the caller must keep a Variant to it during use.
IVarList& asVarList(const Variant& value) {
    auto* list = dynamic_cast<IVarList*>(value.ObjectValue().get());
    if (!list)
        throw plat::EInvalidCast(plat::SysConst::SIntfCastError.toString());
    return *list;
}

// Alters the exception in place, so a bare throw in the handler passes on the same object with its
// own type. With the name Sum, the message "bad index" becomes "'Sum': bad index".
void prefixWithName(plat::Exception& e, const QString& name) {
    e.SetMessage(QLatin1Char('\'') + name + QStringLiteral("': ") + e.Message());
}

} // namespace

namespace {

// Scopes of procedure calls come and go with every call: each thread keeps the memory of a few
// for the next ones.
class TScopeBlocks {
public:
    ~TScopeBlocks() {
        for (void* block : FFree)
            ::operator delete(block);
    }
    // The first request fixes the one size that is pooled; requests of another size go straight to
    // operator new. Scopes are made by allocate_shared, which asks for a single block holding both
    // the counts and the list, so they all have the same size.
    void* Take(size_t size) {
        if (size == FSize && !FFree.empty()) {
            void* block = FFree.back();
            FFree.pop_back();
            return block;
        }
        if (FSize == 0)
            FSize = size;
        return ::operator new(size);
    }
    // A block may be given back on another thread than the one that took it. It then joins that
    // thread's store, which works because each block comes from the global operator new.
    void Give(void* block, size_t size) {
        if (size == FSize && FFree.size() < MaxKept)
            FFree.push_back(block);
        else
            ::operator delete(block);
    }

private:
    // Upper bound of idle blocks per thread; a block returned beyond it is freed at once.
    static constexpr size_t MaxKept = 512;
    size_t FSize = 0;
    std::vector<void*> FFree;
};

// Being thread_local, the store needs no lock, and its destructor frees the kept blocks when the
// thread ends.
TScopeBlocks& scopeBlocks() {
    thread_local TScopeBlocks blocks;
    return blocks;
}

// Stateless allocator for allocate_shared. The converting constructor lets the library rebind it
// to its own control block type, and all instances compare equal because any of them may free what
// another allocated.
template <typename T> struct TScopeAllocator {
    using value_type = T;
    TScopeAllocator() = default;
    template <typename U> TScopeAllocator(const TScopeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(scopeBlocks().Take(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { scopeBlocks().Give(p, n * sizeof(T)); }
    template <typename U> bool operator==(const TScopeAllocator<U>&) const { return true; }
};

// Code of procedures removed while they run, kept until their last call ends.
std::vector<std::unique_ptr<TIdentifierCode>>& retiredCodes() {
    thread_local std::vector<std::unique_ptr<TIdentifierCode>> codes;
    return codes;
}

// Takes the code out of an entry that is about to go. Idle code is destroyed when the parameter
// goes out of scope; running code is marked and parked, so the calls still on the stack keep a
// valid reference. A null pointer, as variables and constants have, is ignored.
void retireCode(std::unique_ptr<TIdentifierCode> code) {
    if (code && code->Running > 0) {
        code->Retired = true;
        retiredCodes().push_back(std::move(code));
    }
}

// Destroys the code, so the reference passed in is dead on return; the guard that calls this must
// not touch it afterwards.
[[gnu::noinline]] void dropRetired(const TIdentifierCode& code) {
    auto& codes = retiredCodes();
    codes.erase(
        std::find_if(codes.begin(), codes.end(), [&code](const auto& c) { return c.get() == &code; }));
}

// Counts the calls in progress on one piece of code. With a procedure three levels deep in
// recursion Running is 3; if it is removed there, the code outlives the two inner returns and goes
// when the outermost guard brings the count to 0.
class TRunningGuard {
public:
    explicit TRunningGuard(TIdentifierCode& code) : FCode(code) { ++code.Running; }
    ~TRunningGuard() {
        if (--FCode.Running == 0 && FCode.Retired)
            dropRetired(FCode);
    }

private:
    TIdentifierCode& FCode;
};

} // namespace

// Each spare scope owns itself through FSpareSelf, so without this loop none of them would ever be
// freed. The next link is read before the reset, because the reset destroys the scope that holds
// it.
TIdentifierCode::~TIdentifierCode() {
    while (TIdentList* spare = SpareScopes) {
        SpareScopes = spare->FNextSpare;
        spare->FSpareSelf.reset();
    }
}

// --- TIdentList -------------------------------------------------------------------------

quint64 TIdentList::newStamp() {
    // Draws a number no other list has received. Only uniqueness matters, not ordering with other
    // memory, so relaxed order is enough.
    return FStampCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Must follow any change to the names or the enclosing list: it drops the sorted order used by
// GetName and gives the list a new stamp, by which endCall sees that a scope was altered. Writing
// a value does not come here, as names and positions stay as they were.
void TIdentList::changed() {
    FSorted.clear();
    FStamp = newStamp();
}

// The environment is held weakly, with the raw pointer beside it. A null raw pointer means there
// never was one, while a raw pointer with an expired weak one means it has been released;
// checkedEnvirons tells the two apart.
TIdentList::TIdentList(const IVarListPtr& PrevVars, const IEnvironsPtr& Environs)
    : FStamp(newStamp()), FEnvirons(Environs), FEnvironsRaw(Environs.get()) {
    SetPrevVars(PrevVars);
}

// A call scope holds only Result and the parameters, so it needs no environment of its own.
TIdentList::TIdentList(CallScopeKey, TIdentifierCode& Code) : FStamp(newStamp()) {
    // When the enclosing list itself holds the procedure, the scope borrows the raw pointer from
    // Code and takes no ownership, which spares a lock on each call. FPrevVars then stays null,
    // and the scope depends on Code staying alive until SetPrevVars ends the borrowing.
    if (Code.ContextHoldsIt) {
        FPrevIdentList = Code.ContextIsIdentList;
        FBorrowedFrom = &Code;
    } else {
        SetPrevVars(Code.Context.lock());
    }
}

// A list can be destroyed while one of its procedures runs, so the code goes through retireCode
// here too.
TIdentList::~TIdentList() {
    for (Entry& entry : FEntries)
        retireCode(std::move(entry.Ident.Code));
}

// A borrowing scope has no owning pointer of its own and gets one from the code's weak context;
// the result is null if that context is gone.
IVarListPtr TIdentList::GetPrevVars() const {
    return FBorrowedFrom ? FBorrowedFrom->Context.lock() : FPrevVars;
}

// Takes ownership of the enclosing list and ends any borrowing. FPrevIdentList is a shortcut to
// the same list and is null when that list is of another kind.
void TIdentList::SetPrevVars(const IVarListPtr& Value) {
    FPrevVars = Value;
    FPrevIdentList = Value ? Value->AsIdentList() : nullptr;
    FBorrowedFrom = nullptr;
    changed();
}

// Linear probing over slots that hold the entry position plus one, with 0 for empty. The mask
// needs a table size that is a power of two, and the loop ends only because empty slots remain. It
// must not be called while FIndex is empty.
int TIdentList::findIndexed(NameId Name) const {
    const size_t mask = FIndex.size() - 1;
    for (size_t slot = Name->Hash & mask;; slot = (slot + 1) & mask) {
        const qint32 entry = FIndex[slot];
        if (entry == 0)
            return -1;
        if (FEntries[size_t(entry - 1)].Name == Name)
            return entry - 1;
    }
}

// Expects a free slot and an entry that is not in the index yet; the position is stored plus one
// to keep 0 for empty.
void TIdentList::insertIntoIndex(qint32 entry) {
    const size_t mask = FIndex.size() - 1;
    size_t slot = FEntries[size_t(entry)].Name->Hash & mask;
    while (FIndex[slot] != 0)
        slot = (slot + 1) & mask;
    FIndex[slot] = entry + 1;
}

// Needed whenever positions shift or a name changes, since the slots refer to entries by position.
// For short lists it just leaves the index empty.
void TIdentList::rebuildIndex() {
    FSorted.clear();
    FIndex.clear();
    if (FEntries.size() <= LinearSearchLimit)
        return;
    FIndex.assign(std::bit_ceil(FEntries.size() * 2), 0);
    for (size_t i = 0; i < FEntries.size(); ++i)
        insertIntoIndex(qint32(i));
}

// Refuses a name already in this list; the same name in an enclosing list is no conflict and is
// hidden by the new entry.
void TIdentList::addEntry(NameId Name, const QString& NameText, TIdentifier&& Ident) {
    if (Find(Name))
        NucoreErrorFmt(SDuplicateIdentifier, {NameText});
    FEntries.emplace_back(Name, std::move(Ident));
    changed();
    if (FEntries.size() > LinearSearchLimit) {
        // The table stays at least twice as large as the list, so probing always meets an empty
        // slot. The ninth entry builds 32 slots, 18 rounded up to a power of two; they serve up to
        // the 16th entry, and the 17th needs 34 and rebuilds to 64.
        if (FIndex.size() < FEntries.size() * 2)
            rebuildIndex();
        else
            insertIntoIndex(qint32(FEntries.size() - 1));
    }
}

// Skips the duplicate check, so the caller must know the name is new. newCallScope relies on
// DistinctNames for that.
void TIdentList::addNewVariable(NameId Name, const Variant& Value, TIdentKind Kind) {
    FEntries.emplace_back(Name, Kind, Value);
    changed();
    if (FEntries.size() > LinearSearchLimit)
        rebuildIndex();
}

void TIdentList::AddVariable(NameId Name, const Variant& Value, TIdentKind Kind) {
    TIdentifier ident;
    ident.Kind = Kind;
    ident.Value = Value;
    addEntry(Name, Name->Text, std::move(ident));
}

void TIdentList::AddIdent(const QString& Name, const Variant& Value, TIdentKind Kind,
                          const TOperProc& OperProc) {
    TIdentifier ident;
    ident.Kind = Kind;
    ident.Value = Value;
    // Only callable kinds get a code block. A procedure added this way has no macro and no
    // parameter names, so calling it without arguments yields an empty value.
    if (Kind == ikOper || Kind == ikProc) {
        ident.Code = std::make_unique<TIdentifierCode>();
        ident.Code->OperProc = OperProc;
    }
    addEntry(InternName(Name), Name, std::move(ident));
}

void TIdentList::AddIdents(std::span<const TIdent> Idents) {
    for (const TIdent& ident : Idents)
        AddIdent(ident.Name, ident.Value, ident.Kind, ident.OperProc);
}

namespace {

NameId resultName();

std::unique_ptr<TIdentifierCode> procCode(const IVarListPtr& Context, std::vector<NameId> ParamNames,
                                          const IMacroPtr& Macro, bool IsFunction) {
    auto code = std::make_unique<TIdentifierCode>();
    code->Context = Context;
    code->ContextIsIdentList = Context ? Context->AsIdentList() : nullptr;
    code->Macro = Macro;
    code->IsFunction = IsFunction;
    // Sorting puts equal names side by side, so one pass finds repeats. Result counts as a name of
    // a function: a function with parameters A and Result gives A, Result, Result and is not
    // distinct, while the same parameters on a procedure are.
    std::vector<NameId> names = ParamNames;
    if (IsFunction)
        names.push_back(resultName());
    std::sort(names.begin(), names.end());
    code->DistinctNames = std::adjacent_find(names.begin(), names.end()) == names.end();
    code->ParamNames = std::move(ParamNames);
    return code;
}

} // namespace

void TIdentList::AddProcId(NameId Name, const IVarListPtr& Context, std::vector<NameId> ParamNames,
                           const std::shared_ptr<TMacro>& Body, bool IsFunction) {
    TIdentifier ident;
    ident.Kind = ikProc;
    ident.Code = procCode(Context, std::move(ParamNames), Body, IsFunction);
    // A raw pointer to the macro that the code also holds in Macro, which keeps it alive for as
    // long as the code exists.
    ident.Code->Body = Body.get();
    // Tells whether the procedure lives in the very list it runs in. Calls may then borrow that
    // list and reuse their scopes. The cast gives both sides the same base type for the
    // comparison.
    ident.Code->ContextHoldsIt = Context.get() == static_cast<IVarList*>(this);
    addEntry(Name, Name->Text, std::move(ident));
}

void TIdentList::AddProc(const QString& Name, const IVarListPtr& Context, std::span<const QString> ParamNames,
                         const IMacroPtr& Macro, bool IsFunction) {
    std::vector<NameId> params;
    params.reserve(ParamNames.size());
    for (const QString& param : ParamNames)
        params.push_back(InternName(param));
    TIdentifier ident;
    ident.Kind = ikProc;
    ident.Code = procCode(Context, std::move(params), Macro, IsFunction);
    addEntry(InternName(Name), Name, std::move(ident));
}

// An unknown name is ignored.
void TIdentList::RemoveIdent(const QString& Name) {
    const NameId name = InternName(Name);
    auto it =
        std::find_if(FEntries.begin(), FEntries.end(), [name](const Entry& e) { return e.Name == name; });
    if (it == FEntries.end())
        return;
    // Runs before the erase, so a procedure that removes itself goes on with live code.
    retireCode(std::move(it->Ident.Code));
    FEntries.erase(it);
    changed();
    // Entries behind the erased one have moved down by one, which makes the positions in the index
    // wrong.
    rebuildIndex();
}

void TIdentList::RemoveIdents(std::span<const QString> Names) {
    for (const QString& name : Names)
        RemoveIdent(name);
}

void TIdentList::Clear() {
    for (Entry& entry : FEntries)
        retireCode(std::move(entry.Ident.Code));
    FEntries.clear();
    changed();
    rebuildIndex();
}

// Index counts in alphabetical order, not in order of addition. The order is built on demand:
// changed() empties FSorted, so a size that differs from FEntries means it is out of date. Entries
// b, a, c give FSorted 1, 0, 2, and index 0 returns a.
QString TIdentList::GetName(qint32 Index) const {
    if (FSorted.size() != FEntries.size()) {
        FSorted.resize(FEntries.size());
        for (size_t i = 0; i < FSorted.size(); ++i)
            FSorted[i] = qint32(i);
        std::sort(FSorted.begin(), FSorted.end(), [this](qint32 a, qint32 b) {
            return FEntries[size_t(a)].Name->Text < FEntries[size_t(b)].Name->Text;
        });
    }
    if (Index < 0 || size_t(Index) >= FSorted.size())
        throw plat::EStringListError(plat::Format(plat::SysConst::SListIndexError, {Index}));
    return FEntries[size_t(FSorted[size_t(Index)])].Name->Text;
}

void TIdentList::SetName(qint32 Index, const QString& Name) {
    (void)GetName(Index); // checks the index and orders the entries
    const NameId name = InternExactName(Name);
    Entry& entry = FEntries[size_t(FSorted[size_t(Index)])];
    // Comes before the duplicate check, which would otherwise find the entry itself and reject an
    // unchanged name.
    if (entry.Name == name)
        return;
    if (Find(name))
        NucoreErrorFmt(SDuplicateIdentifier, {Name});
    entry.Name = name;
    changed();
    rebuildIndex();
}

// Looks in this list alone and raises for a name held only by an enclosing one. Find is not const,
// hence the cast; nothing is changed.
TIdentKind TIdentList::GetIdentKind(const QString& Name) const {
    TIdentifier* ident = const_cast<TIdentList*>(this)->Find(InternName(Name));
    if (!ident)
        NucoreErrorFmt(SUndeclaredIdentifier, {Name});
    return ident->Kind;
}

// Returns null for a list made without an environment, and raises if the environment it had is
// gone, so an operation never receives a dangling pointer.
IEnvirons* TIdentList::checkedEnvirons(const QString& NameText) const {
    if (FEnvironsRaw && FEnvirons.expired())
        NucoreErrorFmt(SEnvironsReleased, {NameText});
    return FEnvironsRaw;
}

namespace {

// A recursion keeps one spare call scope per level it reached, so that the next descent to that
// depth makes none; beyond this many the scopes of finished calls are freed.
constexpr int MaxSpareScopes = 4096;

// Arguments are copied from a constant list and moved from one the caller gives up.
inline void putArgument(Variant& slot, const Variant& arg) {
    slot = arg;
}
// Chosen for the std::span<Variant> of CallProc; the caller's values are left moved from.
inline void putArgument(Variant& slot, Variant& arg) {
    slot = std::move(arg);
}

// Out of the call's frame, which every level of a script's recursion takes.
[[gnu::cold, gnu::noinline, noreturn]] void raiseContextReleased(const QString& NameText) {
    NucoreErrorFmt(SProcContextReleased, {NameText});
}

// Runs a procedure body with the call scope (or the context) as its variables.
inline void runBody(TIdentifierCode& Code, IMacro& Macro, const IVarListPtr& Scope, TIdentList* ScopeList) {
    // AddProcId sets Body, and such a macro also gets the scope directly as a TIdentList. A macro
    // from AddProc gets it only through the IVarList interface.
    if (Code.Body)
        Code.Body->RunBody(Scope, ScopeList);
    else
        Macro.Execute(Scope);
}

} // namespace

template <typename TArgSpan>
IVarListPtr TIdentList::newCallScope(TIdentifierCode& Code, TArgSpan Args, bool reusable) {
    auto scope = std::allocate_shared<TIdentList>(TScopeAllocator<TIdentList>(), CallScopeKey(), Code);
    // The order of entries is a contract: Result at 0 for a function, then the parameters.
    // takeCallScope and endCall address them by position. Parameters are constants, so the body
    // cannot assign to them as a whole, while Result is a variable.
    if (Code.DistinctNames) {
        if (Code.IsFunction)
            scope->addNewVariable(resultName(), Variant(), ikVar);
        for (size_t i = 0; i < Args.size(); ++i) {
            scope->addNewVariable(Code.ParamNames[i], Variant(), ikConst);
            putArgument(scope->FEntries.back().Ident.Value, Args[i]);
        }
    } else {
        // Repeated names fail here, at the call, as adding them to the scope does.
        if (Code.IsFunction)
            scope->AddVariable(resultName(), Variant(), ikVar);
        for (size_t i = 0; i < Args.size(); ++i)
            scope->AddVariable(Code.ParamNames[i], Args[i], ikConst);
    }
    // Adding the names gave this scope a stamp of its own. It is replaced by one shared by all
    // reusable scopes of this code, so endCall can tell by a single comparison that the body
    // added, removed or renamed nothing.
    if (reusable) {
        if (Code.FrameStamp == 0)
            Code.FrameStamp = newStamp();
        scope->FStamp = Code.FrameStamp;
    }
    return scope;
}

template <typename TArgSpan>
inline Variant TIdentList::callProc(const QString& NameText, TIdentifierCode& Code, TArgSpan Args,
                                    bool& Found) {
    // The count must match exactly; there are no optional parameters.
    if (Args.size() != Code.ParamNames.size())
        ParamError();
    IMacro* macro = Code.Macro.get();
    if (!macro)
        return Variant();
    // A context that holds the procedure is alive: the caller found the procedure in it.
    if (!Code.ContextHoldsIt && Code.Context.expired())
        raiseContextReleased(NameText);
    // Declared before the scope so that it is released after it: a borrowing scope points at Code,
    // and endCall still uses Code after a body that removed its own procedure.
    const TRunningGuard running(Code);
    // With no parameters and no Result there is nothing to put in a scope, so the body runs
    // directly in the context. The locked pointer keeps that context alive until the body returns.
    if (!Code.IsFunction && Args.empty()) {
        runBody(Code, *macro, Code.Context.lock(), Code.ContextIsIdentList);
        return Variant();
    }
    const bool isFunction = Code.IsFunction;
    // Reuse needs a fixed layout, hence distinct names, and an enclosing list borrowed from Code,
    // so that a spare scope needs no new link before the next call.
    const bool reusable = Code.DistinctNames && Code.ContextHoldsIt;
    // Only what lives across the body stays in this frame, which every level of recursion takes.
    IVarListPtr holder = takeCallScope(Code, Args, reusable);
    TIdentList& calls = static_cast<TIdentList&>(*holder);
    // Destroyed before holder and running, while the scope and Code still exist, and also when the
    // body throws. If endCall has put the scope among the spares, holder is empty, its use count
    // is 0 and nothing happens here.
    struct TKeepIfEscaped {
        const IVarListPtr& Holder;
        TIdentList& Calls;
        // Something kept the call scope: it needs its enclosing scope for good.
        ~TKeepIfEscaped() {
            if (Calls.FBorrowedFrom && Holder.use_count() > 1)
                Calls.SetPrevVars(Calls.FBorrowedFrom->Context.lock());
        }
    } keep{holder, calls};
    runBody(Code, *macro, holder, &calls);
    if (isFunction)
        Found = true;
    return endCall(Code, holder, calls, isFunction, reusable);
}

template <typename TArgSpan>
IVarListPtr TIdentList::takeCallScope(TIdentifierCode& Code, TArgSpan Args, bool reusable) {
    // Spares are taken from the top of the stack kept in Code. Their names, links and stamp are
    // already right, so only the argument values have to be filled in.
    if (!reusable || !Code.SpareScopes)
        return newCallScope(Code, Args, reusable);
    TIdentList* calls = Code.SpareScopes;
    Code.SpareScopes = calls->FNextSpare;
    --Code.SpareCount;
    // Result first, then the parameters in their order.
    const size_t first = Code.IsFunction ? 1 : 0;
    for (size_t i = 0; i < Args.size(); ++i)
        putArgument(calls->FEntries[first + i].Ident.Value, Args[i]);
    // Gives up the scope's ownership of itself; from here the caller's holder is what keeps it
    // alive.
    return std::move(calls->FSpareSelf);
}

Variant TIdentList::endCall(TIdentifierCode& Code, IVarListPtr& Holder, TIdentList& Calls, bool IsFunction,
                            bool Reusable) {
    // A count above 1 means the body left a reference to the scope somewhere, for instance in an
    // object it created. Such a scope cannot be reused, and its Result is copied rather than moved
    // so that the other holder still sees it.
    const bool kept = Holder.use_count() > 1;
    // The scope still has the names it was made with.
    const bool intact = Reusable && Calls.FStamp == Code.FrameStamp;
    Variant result;
    if (IsFunction) {
        // Position 0 is certain only for an intact scope. Otherwise the name is looked up, and a
        // function whose Result entry was removed returns an empty value.
        TIdentifier* ident = intact ? &Calls.FEntries[0].Ident : Calls.Find(resultName());
        if (ident)
            result = kept ? ident->Value : std::move(ident->Value);
    }
    // Nothing else refers to the scope: it serves the next call. Its values go now, as they
    // would with the scope.
    if (intact && !kept && Code.SpareCount < MaxSpareScopes) {
        for (Entry& entry : Calls.FEntries)
            entry.Ident.Value = Variant();
        // The scope now owns itself and Holder is empty. Its values were cleared first, so a
        // waiting spare keeps no script objects alive.
        Calls.FSpareSelf = std::move(Holder);
        Calls.FNextSpare = Code.SpareScopes;
        Code.SpareScopes = &Calls;
        ++Code.SpareCount;
    }
    return result;
}

// Entry point for callers that give up their arguments, which are moved into the scope. ReadIdent
// takes the same path with a constant list and copies them.
Variant TIdentList::CallProc(const QString& NameText, TIdentifierCode& Code, std::span<Variant> Args,
                             bool& Found) {
    Found = true;
    return callProc(NameText, Code, Args, Found);
}

// Found is true even if the value is empty, since the entry exists. Operations and procedures take
// Params as arguments; for variables and constants they are indexes into the value.
Variant TIdentList::ReadIdent(const QString& NameText, TIdentifier& Ident, TVarParams Params, bool& Found) {
    Found = true;
    switch (Ident.Kind) {
    case ikOper: {
        IEnvirons* environs = checkedEnvirons(NameText);
        // The operation may remove itself from the list while it runs.
        const TRunningGuard running(*Ident.Code);
        try {
            return Ident.Code->OperProc(environs, Params);
        } catch (EMessage&) {
            throw;
        } catch (plat::Exception& e) {
            prefixWithName(e, NameText);
            throw;
        }
    }
    case ikProc:
        return callProc(NameText, *Ident.Code, Params, Found);
    case ikVar:
    case ikConst:
        break;
    }
    if (Params.empty())
        return Ident.Value;
    // An indexed object answers through its default member, which may set Found itself; any other
    // value is treated as a variant array.
    if (Ident.Value.Kind() == plat::VariantKind::Object)
        return asVarList(Ident.Value).GetVariable(DefaultMember, Params, Found);
    const Variant& array = Ident.Value;
    return withIndexes(Params,
                       [&](std::span<const int> indexes) { return plat::VarArrayGet(array, indexes); });
}

void TIdentList::WriteIdent(const QString& NameText, TIdentifier& Ident, TVarParams Params,
                            const Variant& Value) {
    // A whole value can be assigned only to a variable. An element can be written through a
    // constant as well: the constant fixes which array or object it holds, not the contents.
    if (Ident.Kind == ikVar && Params.empty()) {
        Ident.Value = Value;
        return;
    }
    if ((Ident.Kind != ikVar && Ident.Kind != ikConst) || Params.empty())
        NucoreErrorFmt(SNotAVariable, {NameText});
    if (Ident.Value.Kind() == plat::VariantKind::Object) {
        const Variant object = Ident.Value; // the list may change while the object takes the value
        asVarList(object).SetVariable(DefaultMember, Params, Value);
        return;
    }
    withIndexes(Params,
                [&](std::span<const int> indexes) { plat::VarArrayPut(Ident.Value, Value, indexes); });
}

// Searches this list alone; GetVariable goes on to the enclosing lists.
Variant TIdentList::IntGetVariable(const QString& Name, TVarParams Params, bool& Found) {
    if (TIdentifier* ident = Find(InternName(Name)))
        return ReadIdent(Name, *ident, Params, Found);
    Found = false;
    return Variant();
}

bool TIdentList::IntSetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    TIdentifier* ident = Find(InternName(Name));
    if (!ident)
        return false;
    WriteIdent(Name, *ident, Params, Value);
    return true;
}

// An entry in this list hides one of the same name further out, because the enclosing list is
// asked only when Found is false.
Variant TIdentList::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    Variant result = IntGetVariable(Name, Params, Found);
    IVarList* prev = PrevVarsRaw();
    if (Found || !prev)
        return result;
    return prev->GetVariable(Name, Params, Found);
}

bool TIdentList::SetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    if (IntSetVariable(Name, Params, Value))
        return true;
    IVarList* prev = PrevVarsRaw();
    return prev && prev->SetVariable(Name, Params, Value);
}

// Walks enclosing lists of the same kind in a loop instead of one nested call per level, and hands
// over to the virtual method only at a list of another kind.
Variant TIdentList::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    TIdentList* list = this;
    for (;;) {
        if (TIdentifier* ident = list->Find(Name))
            return list->ReadIdent(Name->Text, *ident, Params, Found);
        // Must be tested before FPrevVars: a borrowing call scope has this shortcut but a null
        // FPrevVars, and would otherwise appear to have no enclosing list.
        if (list->FPrevIdentList) {
            list = list->FPrevIdentList;
            continue;
        }
        if (!list->FPrevVars) {
            Found = false;
            return Variant();
        }
        return list->FPrevVars->GetVariableId(Name, Params, Found);
    }
}

// Follows the same path as GetVariableId. It never creates a variable; false means that no list
// along the chain has the name.
bool TIdentList::SetVariableId(NameId Name, TVarParams Params, const Variant& Value) {
    TIdentList* list = this;
    for (;;) {
        if (TIdentifier* ident = list->Find(Name)) {
            list->WriteIdent(Name->Text, *ident, Params, Value);
            return true;
        }
        if (list->FPrevIdentList) {
            list = list->FPrevIdentList;
            continue;
        }
        return list->FPrevVars && list->FPrevVars->SetVariableId(Name, Params, Value);
    }
}

// --- TScriptVarList ---------------------------------------------------------------------

bool TScriptVarList::SetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    return FIdents->IntSetVariable(Name, Params, Value);
}

// Goes no further than the script's own list, so a name from an enclosing list is reported as not
// found.
Variant TScriptVarList::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    return FIdents->IntGetVariable(Name, Params, Found);
}

// --- TModuleVarList ---------------------------------------------------------------------

TModuleVarList::TModuleVarList(const IEnvironsPtr& Environs, std::span<const QString> ModuleNames,
                               const IVarListPtr& FirstVars)
    : FModNames(std::make_shared<TIdentList>(nullptr, Environs)), FFirstVars(FirstVars) {
    // Modules are stored in reverse, so the one named last is searched first. With names A, B a
    // name present in both resolves to B.
    for (auto it = ModuleNames.rbegin(); it != ModuleNames.rend(); ++it) {
        IVarListPtr module = Environs ? Environs->GetModule(*it) : nullptr;
        if (!module)
            NucoreErrorFmt(SModuleNotRegistered, {*it});
        FModules.push_back(module);
        // The module's name becomes a constant whose value is the module's list. Naming a module
        // twice raises a duplicate identifier error here.
        FModNames->AddIdent(*it, Variant(module), ikConst, {});
    }
}

// The first list that knows the name wins: FFirstVars, then the module names, then the modules.
// Found is set again at the end so that the outcome does not depend on the last list asked.
Variant TModuleVarList::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    Variant result;
    if (FFirstVars) {
        result = FFirstVars->GetVariable(Name, Params, Found);
        if (Found)
            return result;
    }
    result = FModNames->GetVariable(Name, Params, Found);
    if (Found)
        return result;
    for (const IVarListPtr& module : FModules) {
        result = module->GetVariable(Name, Params, Found);
        if (Found)
            return result;
    }
    Found = false;
    return Variant();
}

// Same order as reading, except that the module names are passed over; they are constants and take
// no assignment.
bool TModuleVarList::SetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    if (FFirstVars && FFirstVars->SetVariable(Name, Params, Value))
        return true;
    for (const IVarListPtr& module : FModules) {
        if (module->SetVariable(Name, Params, Value))
            return true;
    }
    return false;
}

Variant TModuleVarList::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    Variant result;
    if (FFirstVars) {
        result = FFirstVars->GetVariableId(Name, Params, Found);
        if (Found)
            return result;
    }
    result = FModNames->GetVariableId(Name, Params, Found);
    if (Found)
        return result;
    for (const IVarListPtr& module : FModules) {
        result = module->GetVariableId(Name, Params, Found);
        if (Found)
            return result;
    }
    Found = false;
    return Variant();
}

namespace {

enum TEngineSearch { esFound, esNotFound, esUnknown };

// The name in an engine list and the lists it encloses; unknown when a list of another kind follows.
TEngineSearch searchEngineLists(TIdentList* list, NameId name, TIdentList*& found, TIdentifier*& ident) {
    for (; list; list = list->PrevIdentList()) {
        if ((ident = list->Find(name))) {
            found = list;
            return esFound;
        }
        // The chain goes on with a list of another kind, which might hold the name. Reporting
        // esNotFound would let the caller go on to a later list and pick the wrong entry.
        if (!list->PrevIdentList() && list->PrevVarsRaw())
            return esUnknown;
    }
    return esNotFound;
}

} // namespace

// Searches in the order of GetVariableId but returns the entry itself. It stops at the first list
// whose contents cannot be determined, so false means either absent or unknown, and the caller has
// to use the ordinary lookup. List and Ident are meaningful only when the result is true.
bool TModuleVarList::FindEngineEntry(NameId Name, TIdentList*& List, TIdentifier*& Ident) const {
    TEngineSearch search = esNotFound;
    if (FFirstVars) {
        TIdentList* first = FFirstVars->AsIdentList();
        search = first ? searchEngineLists(first, Name, List, Ident) : esUnknown;
    }
    if (search == esNotFound)
        search = searchEngineLists(FModNames.get(), Name, List, Ident);
    for (size_t i = 0; i < FModules.size() && search == esNotFound; ++i) {
        TIdentList* module = FModules[i]->AsIdentList();
        search = module ? searchEngineLists(module, Name, List, Ident) : esUnknown;
    }
    return search == esFound;
}

bool TModuleVarList::SetVariableId(NameId Name, TVarParams Params, const Variant& Value) {
    if (FFirstVars && FFirstVars->SetVariableId(Name, Params, Value))
        return true;
    for (const IVarListPtr& module : FModules) {
        if (module->SetVariableId(Name, Params, Value))
            return true;
    }
    return false;
}

// --- TObjectInterator -------------------------------------------------------------------

TObjectInterator::TObjectInterator(const std::shared_ptr<TScriptInstance>& Instance,
                                   const IEnvironsPtr& Environs, bool AutoDestroy,
                                   const IVarListPtr& CallerVars)
    : FInstance(Instance), FOwned(AutoDestroy ? Instance : nullptr), FAutoDestroy(AutoDestroy),
      FCallerVars(CallerVars), FEnvirons(Environs) {}

TObjectInterator::~TObjectInterator() = default;

// A strong pointer exists only with AutoDestroy; otherwise the result is null once the instance is
// gone.
std::shared_ptr<TScriptInstance> TObjectInterator::GetInstance() {
    return FOwned ? FOwned : FInstance.lock();
}

// Turning it on makes this object an owner, if the instance still exists. Turning it off drops
// that ownership, which destroys the instance when nobody else holds it.
void TObjectInterator::SetAutoDestroy(bool Value) {
    FAutoDestroy = Value;
    FOwned = Value ? FInstance.lock() : nullptr;
}

std::shared_ptr<TScriptInstance> TObjectInterator::instanceOrRaise() {
    std::shared_ptr<TScriptInstance> instance = GetInstance();
    if (!instance)
        NucoreError(SObjectReleased.toString());
    return instance;
}

// Without an environment there are no member definitions, so each name counts as unknown and goes
// to the caller's variables.
const TPropDef* TObjectInterator::FindMember(const TScriptInstance& Instance, NameId Name) const {
    return FEnvirons ? FEnvirons->FindMember(Instance.ClassInfo(), Name) : nullptr;
}

Variant TObjectInterator::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    return getVariable(InternName(Name), Name, Params, Found);
}

Variant TObjectInterator::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    return getVariable(Name, Name->Text, Params, Found);
}

bool TObjectInterator::SetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    return setVariable(InternName(Name), Name, Params, Value);
}

bool TObjectInterator::SetVariableId(NameId Name, TVarParams Params, const Variant& Value) {
    return setVariable(Name, Name->Text, Params, Value);
}

// The local shared pointer keeps the instance alive while the getter runs, even if the getter
// drops the last other reference. Unknown names fall back to the caller's variables.
Variant TObjectInterator::getVariable(NameId Id, const QString& Name, TVarParams Params, bool& Found) {
    const std::shared_ptr<TScriptInstance> instance = instanceOrRaise();
    const TPropDef* member = FindMember(*instance, Id);
    if (!member) {
        if (FCallerVars)
            return FCallerVars->GetVariableId(Id, Params, Found);
        Found = false;
        return Variant();
    }
    Found = true;
    if (!member->ProcGet)
        NucoreErrorFmt(SVariableWriteOnly, {Name});
    if (Params.empty() && member->Indexed)
        NucoreErrorFmt(SIndexParamsMissing, {Name});
    Variant value;
    try {
        // Only an indexed member receives Params. For a plain member they are held back and
        // applied below to the value it returns, so a member that returns an array can still be
        // read by element.
        value = member->ProcGet(instance.get(), member->Indexed ? Params : TVarParams());
    } catch (EMessage&) {
        throw;
    } catch (plat::Exception& e) {
        prefixWithName(e, Name);
        throw;
    }
    if (Params.empty() || member->Indexed)
        return value;
    if (value.Kind() == plat::VariantKind::Object)
        return asVarList(value).GetVariable(DefaultMember, Params, Found);
    return withIndexes(Params,
                       [&](std::span<const int> indexes) { return plat::VarArrayGet(value, indexes); });
}

bool TObjectInterator::setVariable(NameId Id, const QString& Name, TVarParams Params, const Variant& Value) {
    const std::shared_ptr<TScriptInstance> instance = instanceOrRaise();
    const TPropDef* member = FindMember(*instance, Id);
    if (!member)
        return FCallerVars && FCallerVars->SetVariableId(Id, Params, Value);
    // Covers whole values and indexed members, both of which go to the setter. Indexes on a plain
    // member are handled further down.
    if (Params.empty() || member->Indexed) {
        if (!member->ProcSet)
            NucoreErrorFmt(SVariableReadOnly, {Name});
        if (Params.empty() && member->Indexed)
            NucoreErrorFmt(SIndexParamsMissing, {Name});
        member->ProcSet(instance.get(), Params, Value);
        return true;
    }
    // An element can be changed only in a member that may be both written and read, though only
    // the getter is called.
    if (!member->ProcSet)
        NucoreErrorFmt(SVariableReadOnly, {Name});
    if (!member->ProcGet)
        NucoreErrorFmt(SVariableWriteOnly, {Name});
    // The element goes into the value read; the member's setter is not called.
    Variant value = member->ProcGet(instance.get(), {});
    if (value.Kind() == plat::VariantKind::Object) {
        asVarList(value).SetVariable(DefaultMember, Params, Value);
        return true;
    }
    withIndexes(Params, [&](std::span<const int> indexes) { plat::VarArrayPut(value, Value, indexes); });
    return true;
}

// --- classes and modules ----------------------------------------------------------------

const TPropDef* TClassDef::GetPropertyId(NameId Name) const {
    auto it = FMembers.find(Name);
    return it == FMembers.end() ? nullptr : &it->second;
}

const TPropDef* TClassDef::GetProperty(const QString& Name) const {
    return GetPropertyId(InternName(Name));
}

// An existing property is never replaced; a repeated name raises and leaves the first definition
// as it was.
void TClassDef::AddProperty(const QString& Name, const TPropDef& Def) {
    if (!FMembers.emplace(InternName(Name), Def).second)
        NucoreErrorFmt(SDuplicatePropertyName, {Name});
}

TClassDef* TClassList::GetClass(const QString& ClassName) const {
    auto it = FClasses.find(InternName(ClassName));
    return it == FClasses.end() ? nullptr : it->second.get();
}

// Finds or creates. Registering a known class returns the same definition, so RegisterProperty can
// add to it step by step or start a class that does not exist yet.
TClassDef& TClassList::RegisterClass(const QString& ClassName) {
    std::unique_ptr<TClassDef>& def = FClasses[InternName(ClassName)];
    if (!def)
        def = std::make_unique<TClassDef>();
    return *def;
}

void TClassList::UnRegisterClass(const QString& ClassName) {
    FClasses.erase(InternName(ClassName));
}

void TClassList::RegisterProperty(const QString& ClassName, const QString& PropName, bool Indexed,
                                  const TPropGetProc& ProcGet, const TPropSetProc& ProcSet) {
    RegisterClass(ClassName).AddProperty(PropName, TPropDef{ProcGet, ProcSet, Indexed});
}

IVarListPtr TModuleList::GetModule(const QString& Name) const {
    auto it = FModules.find(InternName(Name));
    return it == FModules.end() ? nullptr : it->second;
}

// A module name can be taken once; the module already there stays. The error is EStringListError,
// not the ENucore raised for duplicate identifiers.
void TModuleList::Add(const QString& Name, const TIdentListPtr& Module) {
    if (!FModules.emplace(InternName(Name), Module).second)
        throw plat::EStringListError(plat::SysConst::SDuplicateString.toString());
}

void TModuleList::Remove(const QString& Name) {
    FModules.erase(InternName(Name));
}

TEnvirons::TEnvirons()
    : FClassList(std::make_unique<TClassList>()), FModules(std::make_unique<TModuleList>()) {}

// Modules are released before the classes, whatever the order in which the members are declared.
TEnvirons::~TEnvirons() {
    FModules.reset();
    FClassList.reset();
}

void TEnvirons::RegisterClass(const QString& ClassName, const QString& Description,
                              const TOperProc& ObjectFactory, const TOperProc& EditorFactory,
                              std::span<const TProperty> Props, qint32 ObjKind) {
    // The cache holds pointers into class definitions and also null for members not found, so both
    // kinds of answer can be outdated by a registration.
    FMemberCache.clear();
    try {
        TClassDef& def = FClassList->RegisterClass(ClassName);
        def.FObjectFactory = ObjectFactory;
        def.FEditorFactory = EditorFactory;
        def.FDescription = Description;
        def.FObjKind = ObjKind;
        for (const TProperty& prop : Props)
            def.AddProperty(prop.Name, TPropDef{prop.ProcGet, prop.ProcSet, prop.Indexed});
    } catch (const plat::Exception& e) {
        // Turns any platform exception, including a duplicate property, into one error that names
        // the class and carries the original message.
        NucoreErrorFmt(SClassRegistrationError, {ClassName, e.Message()});
    }
}

void TEnvirons::UnregisterClass(const QString& ClassName) {
    FMemberCache.clear();
    FClassList->UnRegisterClass(ClassName);
}

// Remembers the answer of the base search per class and name. Misses are stored as null, so a name
// that is no member is also searched only once.
const TPropDef* TEnvirons::FindMember(const TClassInfo& Class, NameId Name) const {
    const TMemberKey key{&Class, Name};
    auto it = FMemberCache.find(key);
    if (it == FMemberCache.end())
        it = FMemberCache.emplace(key, IEnvirons::FindMember(Class, Name)).first;
    return it->second;
}

void TEnvirons::RegisterModule(const QString& Name, std::span<const TIdent> Idents) {
    // Needs an environment owned by a shared pointer, as CreateEnvirons makes it. The module
    // refers to it only weakly, so an environment that owns its modules forms no cycle.
    auto module = std::make_shared<TIdentList>(nullptr, shared_from_this());
    module->AddIdents(Idents);
    FModules->Add(Name, module);
}

void TEnvirons::UnregisterModule(const QString& Name) {
    FModules->Remove(Name);
}

TClassDef* TEnvirons::GetClass(const QString& ClassName) const {
    return FClassList->GetClass(ClassName);
}

IVarListPtr TEnvirons::GetModule(const QString& Name) const {
    return FModules->GetModule(Name);
}

// Created during static initialisation; initialisers in other translation units may run earlier
// and find it null.
IEnvironsPtr GlobEnvirons = CreateEnvirons();

IEnvironsPtr CreateEnvirons() {
    return std::make_shared<TEnvirons>();
}

IIdentListPtr CreateIdentList(const IVarListPtr& PrevVars, const IEnvironsPtr& Environs) {
    return std::make_shared<TIdentList>(PrevVars, Environs);
}

// Throws and does not return. Callers such as GetIdentKind count on this and use a pointer right
// after the check that would have raised.
void NucoreError(const QString& Msg) {
    throw ENucore(Msg);
}

void NucoreErrorFmt(QStringView Fmt, std::initializer_list<plat::TVarRec> Args) {
    throw ENucore(plat::Format(Fmt, Args));
}

void ParamError() {
    throw EParamError();
}

// This and the helpers below build rows for the tables passed to RegisterClass and RegisterModule;
// nothing is registered until then.
TProperty Prop(const QString& Name, const TPropGetProc& ProcGet, const TPropSetProc& ProcSet, bool Indexed) {
    return TProperty{Name, ProcGet, ProcSet, Indexed};
}

TIdent Operation(const QString& Name, const TOperProc& OperProc) {
    return TIdent{Name, ikOper, Variant(), OperProc};
}

TIdent Variable(const QString& Name) {
    return TIdent{Name, ikVar, Variant(), {}};
}

TIdent Variable(const QString& Name, const Variant& Value) {
    return TIdent{Name, ikVar, Value, {}};
}

TIdent Constant(const QString& Name, const Variant& Value) {
    return TIdent{Name, ikConst, Value, {}};
}

// The data type alone decides the conversion, and the text is not inspected to guess one. A type
// without a case raises ENError with code -1.
Variant GetVariantValue(const QString& Text, TNDataType DataType) {
    switch (DataType) {
    case dtString:
        return Variant(Text);
    case dtDateTime:
        return Variant::FromDateTime(NStringToDateTime(Text));
    case dtLong:
        return Variant(qint64(NStringToLong(Text)));
    case dtCurrency:
        return Variant(NStringToCurrency(Text));
    default:
        throw ENError(QString::fromUtf16(SUnknownDataType), -1);
    }
}

} // namespace nux

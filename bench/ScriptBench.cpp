// The script engine against Lua 5.4 on the same work, both embedded here. Each benchmark runs
// a prepared script (TMacro::Execute) and the equivalent Lua chunk (lua_pcall of a loaded chunk)
// in turn; its counter x_Lua is the script's best time divided by Lua's best time.

#include "script/Registration.h"
#include "script/VelClasses.h"
#include "script/VelLib.h"
#include "script/VelMacro.h"

#include "data/NDataSet.h"
#include "data/NDataStore.h"

#include "platform/DBFields.h"

#include "platform/SysUtils.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace nux;
using plat::Variant;
using Clock = std::chrono::steady_clock;

// The library as hosts register it.
IEnvironsPtr benchEnvirons() {
    // Built on the first call and shared by every ScriptRun after it. MemberAccess also registers
    // its class here, so that class stays known to the scripts that run later.
    static const IEnvironsPtr environs = [] {
        IEnvironsPtr env = CreateEnvirons();
        RegisterSystemModule(env);
        RegisterDataSetClass(env);
        RegisterScriptListClass(env);
        return env;
    }();
    return environs;
}

// Both texts must compute the same number by the same steps, because compareRuns compares the two
// answers exactly.
struct Workload {
    const char* script; // leaves its answer in R
    const char* lua;    // returns its answer
};

// The sum is 50,000,005,000,000: too big for 32 bits, but below 2^53, so it compares exactly as a
// double.
const Workload IntegerLoop{
    "VAR i, s = 0; FOR i := 1 TO 10000000 DO s := s + i; R := s;",
    "local s = 0 for i = 1, 10000000 do s = s + i end return s",
};

// Rounding depends on the order of operations, so both sides spell the expression the same way.
const Workload FloatRecurrence{
    "VAR i, x = 0.0; FOR i := 1 TO 1000000 DO x := x * 1.0000001 + 0.5 / (i + 1); R := x;",
    "local x = 0.0 for i = 1, 1000000 do x = x * 1.0000001 + 0.5 / (i + 1) end return x",
};

// Copy takes a start and a count, sub a start and an end: 1000 characters from 500 end at 1499.
// Lua's find returns nil for no match, hence "or 0", and its last argument turns patterns off. For
// i = 9 the text is "item9;" and both sides find "9;" at 5.
const Workload Strings{
    "USES System;\n"
    "VAR i, s = '', t, n = 0;\n"
    "FOR i := 1 TO 100000 DO BEGIN\n"
    "  t := 'item' + String(i) + ';';\n"
    "  s := s + t;\n"
    "  IF Length(s) > 1000 THEN s := Copy(s, 500, 1000);\n"
    "  n := n + Pos('9;', t) + Length(t);\n"
    "END;\n"
    "R := n + Length(s);",
    "local len, sub, find, tostring = string.len, string.sub, string.find, tostring\n"
    "local s, n = '', 0\n"
    "for i = 1, 100000 do\n"
    "  local t = 'item' .. tostring(i) .. ';'\n"
    "  s = s .. t\n"
    "  if len(s) > 1000 then s = sub(s, 500, 1499) end\n"
    "  n = n + (find(t, '9;', 1, true) or 0) + len(t)\n"
    "end\n"
    "return n + len(s)",
};

// Fib(25) is 75025 and takes 242,785 calls, so the time is nearly all call and return.
const Workload Fib{
    "FUNCTION Fib(n); BEGIN IF n < 2 THEN Result := n ELSE Result := Fib(n - 1) + Fib(n - 2); END;\n"
    "R := Fib(25);",
    "local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end\n"
    "return fib(25)",
};

// The script's array runs from 0 and Lua's from 1. Lua stores i - 1, so both hold 0 to 99999 and
// sum to 4,999,950,000.
const Workload Arrays{
    "USES System;\n"
    "VAR a = ArrayCreate(0, 99999), i, s = 0;\n"
    "FOR i := 0 TO 99999 DO a[i] := i;\n"
    "FOR i := 0 TO 99999 DO s := s + a[i];\n"
    "R := s;",
    "local a = {} for i = 1, 100000 do a[i] = i - 1 end\n"
    "local s = 0 for i = 1, 100000 do s = s + a[i] end return s",
};

// The loop sits two procedures deep, while s and n belong to the outermost level, so each pass
// reaches outwards for both. The answer is 11 characters times 1,000,000. On Lua's side len, s and
// n are upvalues of inner.
const Workload BuiltinInProcedure{
    "USES System;\n"
    "VAR s = 'hello world', n = 0;\n"
    "PROCEDURE Outer;\n"
    "BEGIN\n"
    "  PROCEDURE Inner;\n"
    "  BEGIN\n"
    "    VAR i;\n"
    "    FOR i := 1 TO 1000000 DO n := n + Length(s);\n"
    "  END;\n"
    "  Inner;\n"
    "END;\n"
    "Outer;\n"
    "R := n;",
    "local len = string.len\n"
    "local s, n = 'hello world', 0\n"
    "local function outer()\n"
    "  local function inner() for i = 1, 1000000 do n = n + len(s) end end\n"
    "  inner()\n"
    "end\n"
    "outer()\n"
    "return n",
};

// Compiles the chunk once and keeps the function in Lua's registry, so that Run times execution
// alone. Globals set by setup last as long as the state and are there for every run.
class LuaChunk {
public:
    // Setup registers the host's functions before the chunk is loaded.
    explicit LuaChunk(const char* code, const std::function<void(lua_State*)>& setup = {})
        : FState(luaL_newstate(), &lua_close) {
        luaL_openlibs(FState.get());
        if (setup)
            setup(FState.get());
        // Loading leaves either the function or an error message on the stack. The exception
        // copies the message before unwinding closes the state that owns it.
        if (luaL_loadstring(FState.get(), code) != LUA_OK)
            throw std::runtime_error(lua_tostring(FState.get(), -1));
        // luaL_ref pops the function, so the stack is empty again between runs.
        FChunk = luaL_ref(FState.get(), LUA_REGISTRYINDEX);
    }
    double Run() {
        lua_State* L = FState.get();
        // lua_pcall consumes the function it calls, so each run pushes it afresh from the
        // registry.
        lua_rawgeti(L, LUA_REGISTRYINDEX, FChunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        // A Lua integer becomes a double here, to match ScriptRun::Run. The pop that follows keeps
        // the stack from growing over many runs.
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

private:
    // Closing the state frees the registry too, so FChunk needs no release of its own.
    std::unique_ptr<lua_State, decltype(&lua_close)> FState;
    int FChunk = LUA_NOREF;
};

// Holds one script and one variable list for all its runs, so each Run pays for Execute and for
// reading R, not for preparation.
class ScriptRun {
public:
    explicit ScriptRun(const char* text, const std::function<void(IIdentList&)>& setup = {})
        : FMacro(benchEnvirons()) {
        // The text has to be in place before the macro is prepared from it.
        FMacro.Set_MacroText(QString::fromUtf8(text));
        FMacro.SetPrepared(true);
        // The caller's variables come first in every lookup, as a host's would.
        FVars = CreateIdentList(nullptr, benchEnvirons());
        // R must be in this list before a run: the script assigns to it and Run reads it back from
        // here.
        FVars->AddIdent("R", {}, ikVar, {});
        FVars->AddIdent("HostName", "bench", ikConst, {});
        FVars->AddIdent("HostFlag", true, ikVar, {});
        if (setup)
            setup(*FVars);
    }
    double Run() {
        FMacro.Execute(FVars);
        bool found = false;
        return FVars->GetVariable("R", {}, found).AsDouble();
    }

private:
    TMacro FMacro;
    IIdentListPtr FVars;
};

// Returns seconds from a steady clock, which adjustments of the system time don't move. Callers
// multiply by 1e3 for milliseconds.
template <typename F> double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs each side once untimed, which checks the answers and warms both up, then times them
// alternately. x_Lua above 1 means the script is slower: 30 ms against 20 ms gives 1.5.
void compareRuns(benchmark::State& state, ScriptRun& script, LuaChunk& lua) {
    const double expected = lua.Run();
    // The comparison has no tolerance. On a mismatch it returns before any counter is set, but the
    // caller carries on after this call.
    if (script.Run() != expected) {
        state.SkipWithError("the script and the Lua chunk disagree");
        return;
    }
    // The two run in turn, so that both see the same load of the machine; the best of each counts.
    double luaBest = 1e9;
    double scriptBest = 1e9;
    for (auto _ : state) {
        scriptBest = std::min(scriptBest, secondsOf([&] { benchmark::DoNotOptimize(script.Run()); }));
        // Lua's run is kept out of the time the library reports and counts towards MinTime. The
        // two best times come from secondsOf and don't depend on the pause.
        state.PauseTiming();
        luaBest = std::min(luaBest, secondsOf([&] { benchmark::DoNotOptimize(lua.Run()); }));
        state.ResumeTiming();
    }
    state.counters["x_Lua"] = scriptBest / luaBest;
    state.counters["Lua_ms"] = luaBest * 1e3;
    state.counters["Script_ms"] = scriptBest * 1e3;
}

void compare(benchmark::State& state, const Workload& work) {
    ScriptRun script(work.script);
    LuaChunk lua(work.lua);
    compareRuns(state, script, lua);
}

// --- a data set walked through the wrappers -----------------------------------------------

constexpr int DataSetRows = 100000;

// Both sides take their values from here. Over 100,000 rows each of 0 to 999 occurs 100 times, so
// the sum is 49,950,000.
int rowValue(int i) {
    return i % 1000;
}

// The store is declared before ds, so ds is destroyed first, while the store it points to still
// exists.
struct TBenchDataSet {
    TBenchDataSet() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("AMOUNT"), dtLong);
        store.Open();
        // The values follow the order in which the fields were added: ID, then AMOUNT.
        for (int i = 1; i <= DataSetRows; ++i)
            store.AddRow(TNRow({i, rowValue(i)}));
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
    }
    TNDataStore store;
    TNDataSet ds{nullptr};
};

// Lua's side: the same values, one C call per row.
int luaRowValue(lua_State* L) {
    const auto* values = static_cast<const std::vector<int>*>(lua_touserdata(L, lua_upvalueindex(1)));
    const lua_Integer i = lua_tointeger(L, 1);
    // An index outside 1 to size gives nil, and that ends the chunk's while loop: row(100001) is
    // the call that stops it.
    if (i < 1 || size_t(i) > values->size())
        lua_pushnil(L);
    else
        lua_pushinteger(L, (*values)[size_t(i - 1)]);
    return 1;
}

void DataSetWalk(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count, and filling the rows is slow. It also lets the setup lambdas use data and
    // values without capturing them.
    static TBenchDataSet data;
    static const std::vector<int> values = [] {
        std::vector<int> v;
        for (int i = 1; i <= DataSetRows; ++i)
            v.push_back(rowValue(i));
        return v;
    }();
    ScriptRun script(
        "VAR s = 0; ds.First; WHILE NOT ds.EOF DO BEGIN s := s + ds.AMOUNT; ds.Next; END; R := s;",
        [](IIdentList& vars) {
            vars.AddIdent("ds", Variant(WrapDataSet(&data.ds, benchEnvirons())), ikConst, {});
        });
    LuaChunk lua("local row = row local s, i = 0, 1\n"
                 "local v = row(i)\n"
                 "while v do s = s + v i = i + 1 v = row(i) end\n"
                 "return s",
                 [](lua_State* L) {
                     // Lua gets a bare pointer and owns nothing. The const_cast only satisfies the
                     // API; luaRowValue casts back to const.
                     lua_pushlightuserdata(L, const_cast<std::vector<int>*>(&values));
                     lua_pushcclosure(L, luaRowValue, 1);
                     lua_setglobal(L, "row");
                 });
    compareRuns(state, script, lua);
    // The same walk in C++: what the data set itself costs.
    double nativeBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        nativeBest = std::min(nativeBest, secondsOf([&] {
                                  qint64 s = 0;
                                  // The field is looked up once per round here, while the script
                                  // names ds.AMOUNT on every row.
                                  plat::TField* amount = data.ds.FieldByName(QStringLiteral("AMOUNT"));
                                  for (data.ds.First(); !data.ds.Eof(); data.ds.Next())
                                      s += amount->Value().AsInt64();
                                  benchmark::DoNotOptimize(s);
                              }));
    }
    state.counters["Native_ms"] = nativeBest * 1e3;
}

// --- member access on a wrapped object -----------------------------------------------------

class TCounterObject : public TScriptInstance {
    NUX_SCRIPT_CLASS(TCounterObject, TScriptInstance)
public:
    // Both sides add this up 1,000,000 times and must reach 3,000,000.
    int Value = 3;
};

// Serves as the __index metamethod: Lua passes the object and the key, and the key is compared as
// text on each access.
int luaCounterIndex(lua_State* L) {
    const auto* object = static_cast<const TCounterObject*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "Value") == 0)
        lua_pushinteger(L, object->Value);
    else
        lua_pushnil(L);
    return 1;
}

void MemberAccess(benchmark::State& state) {
    // The environment is shared and this function may be called repeatedly, so the static makes
    // the registration happen once.
    static const bool registered = [] {
        const TProperty props[] = {Prop(
            "Value",
            [](TScriptInstance* o, TVarParams) { return Variant(static_cast<TCounterObject*>(o)->Value); },
            {}, false)};
        benchEnvirons()->RegisterClass("TCounterObject", {}, {}, {}, props, 0);
        return true;
    }();
    (void)registered;
    ScriptRun script(
        "VAR i, s = 0; FOR i := 1 TO 1000000 DO s := s + o.Value; R := s;", [](IIdentList& vars) {
            vars.AddIdent("o",
                          Variant(std::make_shared<TObjectInterator>(std::make_shared<TCounterObject>(),
                                                                     benchEnvirons(), true, nullptr)),
                          ikConst, {});
        });
    LuaChunk lua("local o = o local s = 0 for i = 1, 1000000 do s = s + o.Value end return s",
                 [](lua_State* L) {
                     // The object is constructed inside the block Lua allocated, so the userdata
                     // pointer is the very TCounterObject pointer that luaCounterIndex casts to.
                     new (lua_newuserdatauv(L, sizeof(TCounterObject), 0)) TCounterObject;
                     lua_newtable(L);
                     lua_pushcfunction(L, luaCounterIndex);
                     lua_setfield(L, -2, "__index");
                     // Pops the metatable and leaves the userdata on top for lua_setglobal.
                     lua_setmetatable(L, -2);
                     lua_setglobal(L, "o");
                 });
    compareRuns(state, script, lua);
}

// --- the cost of a call at a depth of recursion ---------------------------------------------

// Calls 100,000 times in all, the recursion going depth levels deep each time; Call_ns is the
// script's cost of one call.
void RecursionDepth(benchmark::State& state) {
    const int depth = int(state.range(0));
    // Whole rounds only: depth 390 gives 256 rounds and 99,840 calls, depth 5000 gives 20 rounds.
    // The max keeps one round for depths above 100,000.
    const int rounds = std::max(1, 100000 / depth);
    // F(depth - 1) recurses down to F(0), which makes exactly depth calls, and returns depth - 1.
    const QString script =
        QStringLiteral("FUNCTION F(n); BEGIN IF n > 0 THEN Result := F(n - 1) + 1 ELSE Result := 0; END;\n"
                       "VAR k, s = 0; FOR k := 1 TO %1 DO s := s + F(%2); R := s;")
            .arg(rounds)
            .arg(depth - 1);
    const QByteArray lua =
        QStringLiteral("local function f(n) if n > 0 then return f(n - 1) + 1 else return 0 end end\n"
                       "local s = 0 for k = 1, %1 do s = s + f(%2) end return s")
            .arg(rounds)
            .arg(depth - 1)
            .toUtf8();
    const QByteArray text = script.toUtf8();
    ScriptRun run(text.constData());
    LuaChunk chunk(lua.constData());
    compareRuns(state, run, chunk);
    // Milliseconds times 1e6 are nanoseconds. The outer loop and the additions are included: 10 ms
    // over 100,000 calls reads as 100 ns.
    state.counters["Call_ns"] = state.counters["Script_ms"] * 1e6 / (double(rounds) * depth);
}

// The second argument is the name in the report, the third the Workload handed to compare. MinTime
// counts only unpaused time, so a benchmark lasts longer than its one second.
BENCHMARK_CAPTURE(compare, IntegerLoop, IntegerLoop)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, FloatRecurrence, FloatRecurrence)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, StringsCopyPosLength, Strings)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, RecursiveFib25, Fib)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, ArrayFillAndSum, Arrays)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, BuiltinInNestedProcedure, BuiltinInProcedure)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(DataSetWalk)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(MemberAccess)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(RecursionDepth)->Arg(1)->Arg(390)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

// The script engine against Lua 5.4 on the same work, both embedded here. Each benchmark runs
// a prepared script (TMacro::Execute) and the equivalent Lua chunk (lua_pcall of a loaded chunk)
// in turn; its counter x_Lua is the script's best time divided by Lua's best time.

#include "script/Registration.h"
#include "script/VelLanguage.h"
#include "script/VelLib.h"

#include "platform/SysUtils.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace nux;
using plat::Variant;
using Clock = std::chrono::steady_clock;

// The built-ins the workloads call, as the library's System module has them.
IEnvironsPtr benchEnvirons() {
    static const IEnvironsPtr environs = [] {
        IEnvironsPtr env = CreateEnvirons();
        RegisterCommonModule(env);
        const TIdent idents[] = {
            Operation("String", [](IEnvirons*, TVarParams p) { return Variant(plat::VarToStr(p[0])); }),
            Operation("Length",
                      [](IEnvirons*, TVarParams p) { return Variant(int(p[0].AsString().size())); }),
            Operation("Copy",
                      [](IEnvirons*, TVarParams p) {
                          return Variant(plat::Copy(p[0].AsString(), p[1].AsInt32(), p[2].AsInt32()));
                      }),
            Operation("Pos",
                      [](IEnvirons*, TVarParams p) {
                          return Variant(plat::Pos(p[0].AsString(), p[1].AsString()));
                      }),
            Operation("ArrayCreate",
                      [](IEnvirons*, TVarParams p) {
                          return plat::VarArrayCreate({{p[0].AsInt32(), p[1].AsInt32()}}, plat::varVariant);
                      }),
        };
        env->RegisterModule("System", idents);
        return env;
    }();
    return environs;
}

struct Workload {
    const char* script; // leaves its answer in R
    const char* lua;    // returns its answer
};

const Workload IntegerLoop{
    "VAR i, s = 0; FOR i := 1 TO 10000000 DO s := s + i; R := s;",
    "local s = 0 for i = 1, 10000000 do s = s + i end return s",
};

const Workload FloatRecurrence{
    "VAR i, x = 0.0; FOR i := 1 TO 1000000 DO x := x * 1.0000001 + 0.5 / (i + 1); R := x;",
    "local x = 0.0 for i = 1, 1000000 do x = x * 1.0000001 + 0.5 / (i + 1) end return x",
};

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
    "local s, n = '', 0\n"
    "for i = 1, 100000 do\n"
    "  local t = 'item' .. tostring(i) .. ';'\n"
    "  s = s .. t\n"
    "  if string.len(s) > 1000 then s = string.sub(s, 500, 1499) end\n"
    "  n = n + (string.find(t, '9;', 1, true) or 0) + string.len(t)\n"
    "end\n"
    "return n + string.len(s)",
};

const Workload Fib{
    "FUNCTION Fib(n); BEGIN IF n < 2 THEN Result := n ELSE Result := Fib(n - 1) + Fib(n - 2); END;\n"
    "R := Fib(25);",
    "local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end\n"
    "return fib(25)",
};

const Workload Arrays{
    "USES System;\n"
    "VAR a = ArrayCreate(0, 99999), i, s = 0;\n"
    "FOR i := 0 TO 99999 DO a[i] := i;\n"
    "FOR i := 0 TO 99999 DO s := s + a[i];\n"
    "R := s;",
    "local a = {} for i = 1, 100000 do a[i] = i - 1 end\n"
    "local s = 0 for i = 1, 100000 do s = s + a[i] end return s",
};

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
    "local s, n = 'hello world', 0\n"
    "local function outer()\n"
    "  local function inner() for i = 1, 1000000 do n = n + string.len(s) end end\n"
    "  inner()\n"
    "end\n"
    "outer()\n"
    "return n",
};

class LuaChunk {
public:
    explicit LuaChunk(const char* code) : FState(luaL_newstate(), &lua_close) {
        luaL_openlibs(FState.get());
        if (luaL_loadstring(FState.get(), code) != LUA_OK)
            throw std::runtime_error(lua_tostring(FState.get(), -1));
        FChunk = luaL_ref(FState.get(), LUA_REGISTRYINDEX);
    }
    double Run() {
        lua_State* L = FState.get();
        lua_rawgeti(L, LUA_REGISTRYINDEX, FChunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

private:
    std::unique_ptr<lua_State, decltype(&lua_close)> FState;
    int FChunk = LUA_NOREF;
};

class ScriptRun {
public:
    explicit ScriptRun(const char* text) : FMacro(benchEnvirons()) {
        FMacro.Set_MacroText(QString::fromUtf8(text));
        FMacro.SetPrepared(true);
        // The caller's variables come first in every lookup, as a host's would.
        FVars = CreateIdentList(nullptr, benchEnvirons());
        FVars->AddIdent("R", {}, ikVar, {});
        FVars->AddIdent("HostName", "bench", ikConst, {});
        FVars->AddIdent("HostFlag", true, ikVar, {});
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

template <typename F> double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void compare(benchmark::State& state, const Workload& work) {
    ScriptRun script(work.script);
    LuaChunk lua(work.lua);
    const double expected = lua.Run();
    if (script.Run() != expected) {
        state.SkipWithError("the script and the Lua chunk disagree");
        return;
    }
    // The two run in turn, so that both see the same load of the machine; the best of each counts.
    double luaBest = 1e9;
    double scriptBest = 1e9;
    for (auto _ : state) {
        scriptBest = std::min(scriptBest, secondsOf([&] { benchmark::DoNotOptimize(script.Run()); }));
        state.PauseTiming();
        luaBest = std::min(luaBest, secondsOf([&] { benchmark::DoNotOptimize(lua.Run()); }));
        state.ResumeTiming();
    }
    state.counters["x_Lua"] = scriptBest / luaBest;
    state.counters["Lua_ms"] = luaBest * 1e3;
    state.counters["Script_ms"] = scriptBest * 1e3;
}

BENCHMARK_CAPTURE(compare, IntegerLoop, IntegerLoop)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, FloatRecurrence, FloatRecurrence)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, StringsCopyPosLength, Strings)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, RecursiveFib25, Fib)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, ArrayFillAndSum, Arrays)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(compare, BuiltinInNestedProcedure, BuiltinInProcedure)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

} // namespace

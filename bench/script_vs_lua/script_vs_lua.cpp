// The script engine against Lua 5.4: the same three programs run in both, in
// one process, and must give equal results; the two run alternately, seven
// times each, and the program prints the median processor time of each and
// the ratio (engine time / Lua time).
//
//   arithmetic   a 10-million-step integer loop
//   strings      one million steps of text building with a built-in
//   calls        two million calls of a script function
//
// The engine's programs are instruction text in the shape the translator
// writes for the script source quoted above each (markers before every
// statement, parameters popped last first, the function's end label). The
// Lua programs keep their variables in locals, Lua's fastest form.
//
// Usage: script_vs_lua [divisor [program]]   (the divisor divides every step
// count, for a quick run; a program name, e.g. arith, runs that one alone)

#include <lua.hpp>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "script/core/interpreter.h"

namespace {

// global arith(n) {
//   s = 0; i = 0;
//   while (i < n) { s = (s + i * 3) % 1000003; i = i + 1; }
//   return s;
// }
constexpr const char* kArithmetic = R"(:arith*1
# 00001 arith*1 bench.d
pop n
# 00002 arith*1 bench.d
push 0
pop s
# 00002 arith*1 bench.d
push 0
pop i
:&00000003
# 00003 arith*1 bench.d
push i
push n
lt
goifn &00000002
# 00003 arith*1 bench.d
push s
push i
push 3
mul
add
push 1000003
mod
pop s
# 00003 arith*1 bench.d
push i
push 1
add
pop i
goto &00000003
:&00000002
# 00003 arith*1 bench.d
# 00004 arith*1 bench.d
push s
goto __arith*1
push 0
:__arith*1
:&00000001
return
)";

// global strings(n) {
//   line = ""; total = 0; i = 0;
//   while (i < n) {
//     line = line + "k" + i;
//     if (BenchLen(line) > 200) { total = total + BenchLen(line); line = ""; }
//     i = i + 1;
//   }
//   return total + BenchLen(line);
// }
constexpr const char* kStrings = R"(:strings*1
# 00006 strings*1 bench.d
pop n
# 00007 strings*1 bench.d
push ""
pop line
# 00007 strings*1 bench.d
push 0
pop total
# 00007 strings*1 bench.d
push 0
pop i
:&00000006
# 00008 strings*1 bench.d
push i
push n
lt
goifn &00000005
# 00009 strings*1 bench.d
push line
push "k"
add
push i
add
pop line
# 0000a strings*1 bench.d
push line
call BenchLen*1
push 200
gt
goifn &00000007
# 0000a strings*1 bench.d
push total
push line
call BenchLen*1
add
pop total
# 0000a strings*1 bench.d
push ""
pop line
:&00000007
# 0000b strings*1 bench.d
push i
push 1
add
pop i
goto &00000006
:&00000005
# 0000c strings*1 bench.d
# 0000d strings*1 bench.d
push total
push line
call BenchLen*1
add
goto __strings*1
push 0
:__strings*1
:&00000004
return
)";

// global add(a, b) { return a + b; }
// global calls(n) {
//   s = 0; i = 0;
//   while (i < n) { s = add(s, i) % 1000003; i = i + 1; }
//   return s;
// }
constexpr const char* kCalls = R"(:add*2
# 0000f add*2 bench.d
pop b
pop a
# 0000f add*2 bench.d
push a
push b
add
goto __add*2
push 0
:__add*2
:&00000008
return
:calls*1
# 00010 calls*1 bench.d
pop n
# 00011 calls*1 bench.d
push 0
pop s
# 00011 calls*1 bench.d
push 0
pop i
:&0000000a
# 00012 calls*1 bench.d
push i
push n
lt
goifn &00000009
# 00012 calls*1 bench.d
push s
push i
call add*2
push 1000003
mod
pop s
# 00012 calls*1 bench.d
push i
push 1
add
pop i
goto &0000000a
:&00000009
# 00012 calls*1 bench.d
# 00013 calls*1 bench.d
push s
goto __calls*1
push 0
:__calls*1
:&0000000b
return
)";

constexpr const char* kLuaPrograms = R"(
function arith(n)
  local s, i = 0, 0
  while i < n do s = (s + i * 3) % 1000003; i = i + 1 end
  return s
end
function strings(n)
  local line, total, i = "", 0, 0
  while i < n do
    line = line .. "k" .. i
    if string.len(line) > 200 then total = total + string.len(line); line = "" end
    i = i + 1
  end
  return total + string.len(line)
end
local function add(a, b) return a + b end
function calls(n)
  local s, i = 0, 0
  while i < n do s = add(s, i) % 1000003; i = i + 1 end
  return s
end
)";

// A layer of built-ins as the workbench's classes add them: the string
// built-in of the benchmark goes down the same dispatch path.
class BenchProc : public kwxProc {
 public:
  static constexpr int kBase = 0x100100;
  static std::span<const BuiltinRow<BenchProc>> Builtins();

  void RegisterBuiltins() override {
    kwxProc::RegisterBuiltins();
    RegisterRows(kBase, Builtins());
  }
  int CallBuiltin(int id) override {
    const BuiltinRow<BenchProc>* row = RowOf(id, kBase, Builtins());
    if (!row) return kwxProc::CallBuiltin(id);
    return RunRow(id, kBase, *row, true);
  }
  void WriteMessage(std::string_view text) override { std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data()); }

 private:
  static const BuiltinRow<BenchProc> kRows[];

  int Length() {
    const char16_t* text = PopString();
    PushInt(static_cast<std::int32_t>(std::char_traits<char16_t>::length(text)));
    return 0;
  }
};

constexpr BuiltinRow<BenchProc> BenchProc::kRows[] = {{"BenchLen*1", &BenchProc::Length}};
std::span<const BuiltinRow<BenchProc>> BenchProc::Builtins() { return kRows; }

// Runs the engine and Lua one after the other, repetitions times, so both see
// the same load of a shared machine; the median time of each.
constexpr int kRepetitions = 7;

// Processor time of this thread: on a shared machine the wall clock also
// counts the time the run waited for a processor.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double seconds(const std::function<long long()>& run, long long& result) {
  const double start = threadSeconds();
  result = run();
  return threadSeconds() - start;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "script_vs_lua: %s\n", text.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const long divisor = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
  const std::string only = argc > 2 ? argv[2] : "";

  BenchProc proc;
  const std::string code = std::string(kArithmetic) + kStrings + kCalls;
  if (proc.Assemble(code) != 0) fail(proc.Message());

  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaPrograms) != LUA_OK) fail(lua_tostring(lua, -1));

  struct Program {
    const char* title;
    const char* script;  // "name*1"
    const char* luaName;
    long steps;
  };
  const Program programs[] = {
      {"arithmetic loop", "arith*1", "arith", 10'000'000},
      {"string building", "strings*1", "strings", 1'000'000},
      {"function calls", "calls*1", "calls", 2'000'000},
  };

  std::printf("%-18s %10s %10s %8s\n", "program", "engine s", "lua s", "ratio");
  double engineTotal = 0, luaTotal = 0;
  for (const Program& program : programs) {
    if (!only.empty() && only != program.luaName) continue;
    const long steps = program.steps / divisor;
    long long engineResult = 0, luaResult = 0;
    const auto engineRun = [&] {
      proc.PushInt(static_cast<std::int32_t>(steps));
      kwxVariant result;
      if (proc.CallFunctionByName(result, program.script) != -2) fail(proc.Message());
      return static_cast<long long>(result.ToInt());
    };
    const auto luaRun = [&] {
      lua_getglobal(lua, program.luaName);
      lua_pushinteger(lua, steps);
      if (lua_pcall(lua, 1, 1, 0) != LUA_OK) fail(lua_tostring(lua, -1));
      const long long value = lua_tointeger(lua, -1);
      lua_pop(lua, 1);
      return value;
    };
    std::vector<double> engineTimes, luaTimes;
    for (int k = 0; k < kRepetitions; ++k) {
      engineTimes.push_back(seconds(engineRun, engineResult));
      luaTimes.push_back(seconds(luaRun, luaResult));
    }
    const double engineTime = median(engineTimes), luaTime = median(luaTimes);
    if (engineResult != luaResult)
      fail(std::string(program.title) + ": the engine gives " + std::to_string(engineResult) + ", Lua " +
           std::to_string(luaResult));
    std::printf("%-18s %10.3f %10.3f %8.2f\n", program.title, engineTime, luaTime, engineTime / luaTime);
    engineTotal += engineTime;
    luaTotal += luaTime;
  }
  std::printf("%-18s %10.3f %10.3f %8.2f\n", "all", engineTotal, luaTotal, engineTotal / luaTotal);
  lua_close(lua);
  return 0;
}

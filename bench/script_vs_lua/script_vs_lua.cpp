// The script engine against Lua 5.4 on the same programs, each written as a
// user writes it in either language: the engine's source goes through the
// engine's compiler (translator and assembler, as a script file does), and
// Lua's is idiomatic Lua (locals, the numeric for, the length operator). Both
// run in one process and must give equal results; they run alternately,
// seven times each, and the program prints the median processor time of each
// and the ratio (engine time / Lua time).
//
//   arithmetic   a 10-million-step integer loop
//   calls        two million calls of a script function
//   strings      one million steps of building short texts and taking their length
//   appending    10,000, 20,000 and 40,000 appends to one growing text: the
//                time per append must not grow with the text (Lua's idiom for
//                it, a table of pieces joined once, is the reference)
//
// Usage: script_vs_lua [divisor [program]]   (the divisor divides every step
// count, for a quick run; a program name, e.g. arith, runs that one alone)
// Goal: a ratio of 1.0 or less for arithmetic, calls and strings; the
// appends' time per append level from 10,000 to 40,000.

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "script/core/interpreter.h"

namespace {

constexpr const char* kEngineSource = R"(
global arith(n) {
  s = 0;
  for (i = 0; i < n; i += 1) s = (s + i * 3) % 1000003;
  return s;
}

global add(a, b) { return a + b; }

global calls(n) {
  s = 0;
  for (i = 0; i < n; i += 1) s = add(s, i) % 1000003;
  return s;
}

global strings(n) {
  line = "";
  total = 0;
  for (i = 0; i < n; i += 1) {
    line = line + "k" + i;
    if (StrLen(line) > 200) {
      total += StrLen(line);
      line = "";
    }
  }
  return total + StrLen(line);
}

global append(n) {
  text = "";
  for (i = 0; i < n; i += 1) text += "a line of text;";
  return StrLen(text);
}
)";

constexpr const char* kLuaSource = R"(
function arith(n)
  local s = 0
  for i = 0, n - 1 do s = (s + i * 3) % 1000003 end
  return s
end

local function add(a, b) return a + b end

function calls(n)
  local s = 0
  for i = 0, n - 1 do s = add(s, i) % 1000003 end
  return s
end

function strings(n)
  local line, total = "", 0
  for i = 0, n - 1 do
    line = line .. "k" .. i
    if #line > 200 then
      total = total + #line
      line = ""
    end
  end
  return total + #line
end

function append(n)
  local pieces = {}
  for i = 1, n do pieces[i] = "a line of text;" end
  return #table.concat(pieces)
end
)";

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

// The two sides of one program, each run with a step count.
struct Sides {
  kwxProc& proc;
  lua_State* lua;

  long long engine(const char* function, long steps) {
    proc.PushInt(static_cast<std::int32_t>(steps));
    kwxVariant result;
    if (proc.CallFunctionByName(result, function) != -2) fail(proc.Message());
    return static_cast<long long>(result.ToInt());
  }

  long long luaSide(const char* function, long steps) {
    lua_getglobal(lua, function);
    lua_pushinteger(lua, steps);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK) fail(lua_tostring(lua, -1));
    const long long value = lua_tointeger(lua, -1);
    lua_pop(lua, 1);
    return value;
  }

  // Median times of both; fails when they give different results.
  std::pair<double, double> measure(const char* title, const char* engineName, const char* luaName, long steps) {
    long long engineResult = 0, luaResult = 0;
    std::vector<double> engineTimes, luaTimes;
    for (int k = 0; k < kRepetitions; ++k) {
      engineTimes.push_back(seconds([&] { return engine(engineName, steps); }, engineResult));
      luaTimes.push_back(seconds([&] { return luaSide(luaName, steps); }, luaResult));
    }
    if (engineResult != luaResult)
      fail(std::string(title) + ": the engine gives " + std::to_string(engineResult) + ", Lua " +
           std::to_string(luaResult));
    return {median(engineTimes), median(luaTimes)};
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long divisor = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
  const std::string only = argc > 2 ? argv[2] : "";

  kwxProc proc;
  // Compiled as a script file is (the name only labels the positions).
  if (proc.CompileFile("bench.d", std::string_view(kEngineSource)) != 0) fail(proc.Message());

  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaSource) != LUA_OK) fail(lua_tostring(lua, -1));
  Sides sides{proc, lua};

  struct Program {
    const char* title;
    const char* script;  // "name*1"
    const char* luaName;
    long steps;
  };
  const Program programs[] = {
      {"arithmetic loop", "arith*1", "arith", 10'000'000},
      {"function calls", "calls*1", "calls", 2'000'000},
      {"string building", "strings*1", "strings", 1'000'000},
  };

  std::printf("%-18s %10s %10s %8s\n", "program", "engine s", "lua s", "ratio");
  double engineTotal = 0, luaTotal = 0;
  for (const Program& program : programs) {
    if (!only.empty() && only != program.luaName) continue;
    const auto [engineTime, luaTime] =
        sides.measure(program.title, program.script, program.luaName, program.steps / divisor);
    std::printf("%-18s %10.3f %10.3f %8.2f\n", program.title, engineTime, luaTime, engineTime / luaTime);
    engineTotal += engineTime;
    luaTotal += luaTime;
  }
  if (engineTotal > 0) std::printf("%-18s %10.3f %10.3f %8.2f\n", "all", engineTotal, luaTotal, engineTotal / luaTotal);

  if (only.empty() || only == "append") {
    // Linear appending keeps the time per append level as the text grows;
    // copying the text at every append doubles it with every doubling.
    std::printf("\n%-18s %10s %10s %8s %14s\n", "appends", "engine s", "lua s", "ratio", "engine us/append");
    double first = 0, last = 0;
    for (const long appends : {10'000L, 20'000L, 40'000L}) {
      const long steps = std::max(1L, appends / divisor);
      const auto [engineTime, luaTime] = sides.measure("appending", "append*1", "append", steps);
      const double perAppend = engineTime / static_cast<double>(steps) * 1e6;
      if (first == 0) first = perAppend;
      last = perAppend;
      std::printf("%-18ld %10.4f %10.4f %8.2f %14.3f\n", steps, engineTime, luaTime, engineTime / luaTime, perAppend);
    }
    std::printf("growth of the time per append from the first to the last: %.2f (1 is linear)\n",
                first > 0 ? last / first : 0.0);
  }
  lua_close(lua);
  return 0;
}

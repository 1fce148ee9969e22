#pragma once
// The built-ins that hosts of the interpreter run by their keys (the Java
// natives), found among the rows when the program is compiled.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "bridge/application_builtin_rows.h"
#include "bridge/ctx_builtin_rows.h"

namespace java_bridge {

// The id the interpreter's name map holds for a key of the application's or
// the chart context's rows, 0 for a key neither has. The application's rows
// are registered last and replace equal keys of the classes below; within
// one table the first of equal keys wins. A test holds every key of both
// tables to the interpreter's map.
constexpr std::int32_t NativeBuiltinId(std::string_view key) {
  const auto positionIn = [key](const auto& rows) -> std::int32_t {
    for (std::size_t k = 0; k < std::size(rows); ++k)
      if (!rows[k].key.Retired() && rows[k].key.View() == key) return static_cast<std::int32_t>(k) + 1;
    return 0;
  };
  if (const std::int32_t position = positionIn(ApplicationProc::kBuiltinRows))
    return ApplicationProc::kApplicationBase + position;
  if (const std::int32_t position = positionIn(CtxProc::kBuiltinRows)) return CtxProc::kCtxBase + position;
  return 0;
}

// A built-in a native runs, named by its key as a script calls it
// ("chCrtNode*3") and found among the rows when the program is compiled: a
// key no row has does not compile, and no name is looked up at run time.
struct BuiltinCall {
  std::int32_t id = 0;
  template <std::size_t N>
  consteval BuiltinCall(const char (&key)[N]) : id(NativeBuiltinId(std::string_view(key, N - 1))) {
    if (id == 0) script::detail::noRowHasThisKey();
  }
};

}  // namespace java_bridge

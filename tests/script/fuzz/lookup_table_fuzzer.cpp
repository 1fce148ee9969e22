// Arbitrary bytes as a presentation rule table: the generator must either
// fail with its table message or write a script, and never read past the
// text. A table without rules writes nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/core/interpreter.h"
#include "script/lookup/lookup_2d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  script::lookup::LookUp2D root;
  std::string script;
  try {
    root.Generate(table, script, nullptr);
  } catch (const kwxException& failure) {
    if (failure.Text().empty() || failure.Text().front() != '[') std::abort();
    return 0;
  }
  if (root.children.empty() != script.empty()) std::abort();
  return 0;
}

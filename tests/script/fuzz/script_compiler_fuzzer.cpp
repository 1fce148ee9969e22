// Translates arbitrary bytes as script source. Translation must answer and
// never crash; instruction text it hands out must assemble, except where the
// code of one function is split by another of the same name, which only the
// assembler sees. Includes point at a folder that does not exist, so the run
// never reads the file system's files.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/core/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kwxProc* const proc = [] {
    auto* created = new kwxProc();
    created->SetScriptFolder("/nonexistent-script-folder");
    return created;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LightText listing;
  const int result = proc->Translator().CompileSource(listing, text, "fuzz.d", "/nonexistent-source-folder/", true);
  if (result < 0 || static_cast<std::size_t>(result) > size + 1) std::abort();
  if (result != 0) {
    if (!listing.IsEmpty()) std::abort();
    return 0;
  }
  if (proc->Assemble(listing.View()) != 0 && proc->Message().find("duplicate definition of ") == std::string::npos)
    std::abort();
  return 0;
}

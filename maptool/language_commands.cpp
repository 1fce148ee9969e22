// "MakeLangXml" and "CrtSymbTbl": the language resources of the program.

#include "maptool/commands.h"
#include "maptool/command_line.h"
#include "maptool/console.h"
#include "maptool/language/language_resources.h"

namespace maptool {
namespace {

// Both commands report failure with the same text.
constexpr char kLanguageFailure[] = "Error! Language xml for language is not created.";

}  // namespace

int runMakeLangXml(const RunContext& context) {
  const char* xml = GetKeyValue("InXml=", context.argc, context.argv, true);
  const char* table = GetKeyValue("InLangTbl=", context.argc, context.argv, true);
  const char* name = GetKeyValue("InLangName=", context.argc, context.argv, true);
  if (!xml || !table || !name) return 1;
  if (language::MakeLanguageXml(name, xml, table)) return 0;
  print("%s", kLanguageFailure);
  return 1;
}

int runCrtSymbTbl(const RunContext& context) {
  const char* symbols = GetKeyValue("InFontSymb=", context.argc, context.argv, true);
  if (!symbols) return 1;
  // The output folder is asked for like a required key, but the command goes
  // on without it.
  const char* outFolder = GetKeyValue("OutFolder=", context.argc, context.argv, true);
  if (language::CreateSymbolTable(symbols, outFolder ? outFolder : "", context.programFolder)) return 0;
  print("%s", kLanguageFailure);
  return 1;
}

}  // namespace maptool

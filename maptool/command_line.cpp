/*
 * Turns the argument list into one command run. The value of "Type=" is looked up in a table of
 * names and handlers, and the matching handler gets a RunContext with the same arguments, so it
 * can read its further keys through GetKeyValue. Without any argument the usage pages are shown
 * instead. The handler's result becomes the exit code; every path that reaches no handler returns
 * 1.
 */
#include "maptool/command_line.h"

#include <cstring>

#include "maptool/commands.h"
#include "maptool/console.h"
#include "platform/win/files.h"

namespace maptool {
namespace {

struct Command {
  const char* name;
  int (*run)(const RunContext&);
};

// Compared in this order, exactly and case-sensitively; the first equal runs.
constexpr Command kCommands[] = {
    {"StreetSearchNew", runStreetSearchNew},
    {"StreetSearch", runStreetSearchOld},
    {"Towns", runTowns},
    {"AtlasTowns", runAtlasTowns},
    {"CountryTownsKwmap", runCountryTownsKwmap},
    {"CountryTownsKwnet", runCountryTownsKwnet},
    {"CountryTownsKwweb", runCountryTownsKwweb},
    {"MapTowns", runMapTowns},
    {"MapTownsNew", runMapTownsNew},
    {"TownsA", runTownsA},
    {"ChinaPoi", runChinaPoi},
    {"Poi", runPoi},
    {"CrtBcmx", runCrtBcmx},
    {"CrtKWMap", runCrtKWMap},
    {"CrtKWNet", runCrtKWNet},
    {"CrtKWWeb", runCrtKWWeb},
    {"CrtElevat", runCrtElevat},
    {"CrtAddrList", runCrtAddrList},
    {"CrtPoiList", runCrtPoiList},
    {"ToVer5", runToVer5},
    {"Crt3DModels", runCrt3DModels},
    {"KwMapTest", runKwMapTest},
    {"SizeStat", runSizeStat},
    {"Sound", runSound},
    {"SoundOgg", runSoundOgg},
    {"CompileSounds", runCompileSounds},
    {"MakeLangXml", runMakeLangXml},
    {"CrtSymbTbl", runCrtSymbTbl},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof kCommands / sizeof kCommands[0] == 28);

int printUsage() {
  print("%s", usageBanner().c_str());
  print("%s", usagePageOne().c_str());
  console().waitForKey();
  print("%s", usagePageTwo().c_str());
  console().waitForKey();
  return 1;
}

}  // namespace

const char* GetKeyValue(const char* key, int argc, char** argv, bool required) {
  const std::size_t keyLength = std::strlen(key);
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!argument) continue;
    // The key is tried at every position, so "Type=" in "-Type=Poi" gives "Poi", and a key that is
    // the tail of a longer one matches there too. The result points into argv and runs to the end
    // of that argument.
    for (const char* at = argument; *at && *at != '\r' && *at != '\n'; ++at)
      if (std::strncmp(at, key, keyLength) == 0) return at + keyLength;
  }
  if (required) print("No '%s' keyword in command line\r\n", key);
  return nullptr;
}

std::string programFolderOf(const char* firstArgument) {
  const std::string argument = firstArgument ? firstArgument : "";
  const std::size_t cut = argument.find_last_of("/\\");
  if (cut != std::string::npos) return argument.substr(0, cut + 1);
  return platform::win::programFolder().string() + "/";
}

int runMapTool(int argc, char** argv) {
  if (argc < 2) return printUsage();
  const char* type = GetKeyValue("Type=", argc, argv, true);
  if (!type) return 1;
  const RunContext context{argc, argv, programFolderOf(argv[0])};
  for (const Command& command : kCommands) {
    // The whole rest of the argument must equal the name, so "StreetSearchNew" never runs
    // "StreetSearch" and a trailing blank matches nothing.
    if (std::strcmp(type, command.name) != 0) continue;
    return command.run(context);
  }
  print("%s", "Incorret value of 'Type' keyword");
  console().waitForKey();
  return 1;
}

}  // namespace maptool

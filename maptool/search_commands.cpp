// The search commands: "StreetSearchNew" and "StreetSearch" (the street and
// address search of a map in the new or the old layout), "MapTowns" and
// "MapTownsNew" (the town search, stored as the map's town search member),
// "Poi" (the POI search from text lists), the list importers "Towns",
// "TownsA" and "ChinaPoi", "ToVer5" (searches for version-5 readers) and the
// atlas town searches "AtlasTowns" and "CountryTowns...".

#include <filesystem>
#include <string>

#include "kwlib/files/std_file.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "maptool/command_paths.h"
#include "maptool/commands.h"
#include "maptool/console.h"
#include "maptool/lists/list_import.h"
#include "maptool/poi/poi_builder.h"
#include "maptool/streets/street_builder.h"
#include "maptool/towns/town_atlas.h"
#include "maptool/towns/town_builder.h"

namespace mt = kwlib::maptool;

namespace maptool {
namespace {

// The field number with which the catalog is asked for the name of the map's town search member.
constexpr std::uint32_t kTownMemberField = 64;

// The map's town search member in the folder of the map, else the map path
// with ".tnm".
std::string townOutputPath(mt::KwMapCatalog* catalog, std::int32_t index, const std::string& inFile) {
  mt::CatalogRecord record;
  // The stored name is used only if it is text and not empty; a missing, null or empty one leads
  // to the name derived from the map path.
  if (catalog->GetMemberInfo(index, &record, kTownMemberField) && record.kind == mt::kRecordText && record.text &&
      *record.text)
    return PathFolder(inFile) + record.text;
  return PathWithExtension(inFile, ".tnm");
}

// The UTF-16 log with its byte-order mark (an empty file without one).
void writeWideLog(const std::string& path, const std::u16string& text, bool byteOrderMark = true) {
  WriteWideTextFile(path, text, byteOrderMark);
}

// "Towns" and "TownsA": the importer's narrow message text goes to the
// output path with ".log" when the import fails.
int runTownListImport(const RunContext& context, bool (*import)(const char*, const char*, ListImportContext*)) {
  // The last argument is true for keys that the command needs and false for optional ones.
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  const char* outFile = GetKeyValue("OutFile=", context.argc, context.argv, true);
  if (!folder || !outFile) return 1;
  ListImportContext importer;
  // The importer's message is kept in the context, which is why it can still be written after the
  // import has returned.
  if (import(folder, outFile, &importer)) return 0;
  if (!importer.message.empty()) WriteCommandFile(PathWithExtension(outFile, ".log"), importer.message);
  print("Failure to create file %s", outFile);
  return 1;
}

// One run of the town search build on the "InFile=" map.
struct TownRun {
  // The steps share this state in a fixed order: loadMap fills the catalog, index and input path,
  // addTowns the builder, code page and output path, and storeTowns writes from them. The catalog
  // has to outlive the build, because reportDamage opens the map from it again.
  mt::KwMapCatalog catalog;
  // Stays negative until a map has been added, the same value range that AddMap uses for failure.
  std::int32_t index = -1;
  std::string inFile;
  TownSearchBuilder builder;
  std::uint32_t codePage = 0;
  std::string path;
};

// On false the run must not be used further. A map that fails to load is reported here together
// with the reason, so callers simply return.
bool loadMap(const RunContext& context, TownRun* run) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return false;
  run->inFile = inFile;
  run->index = run->catalog.AddMap(inFile);
  if (run->index < 0) {
    print("Map %s is not loaded: %s\n", inFile, mt::MapLoadFailure(inFile).c_str());
    return false;
  }
  return true;
}

// Gathers and adds the map's towns (the new layout prepares its alphabet
// first) and chooses the output path.
bool addTowns(TownRun* run, bool newLayout) {
  // The builder is initialised first, and the preparation must come before the towns are added,
  // since adding relies on what it sets up.
  TownSearchBuilder_Init(&run->builder);
  std::uint32_t towns = 0;
  if (newLayout) TownSearchBuilder_PrepareMap(&run->catalog, &run->builder, TownSources{}, run->index);
  // On false the output path is still empty, so storeTowns may be called only after this has
  // succeeded.
  if (!TownSearchBuilder_AddMap(&run->catalog, &run->builder, run->index, newLayout, TownSources{}, &towns,
                                &run->codePage))
    return false;
  run->path = townOutputPath(&run->catalog, run->index, run->inFile);
  return true;
}

// A build that failed on damage says so: the map's reader kept it.
void reportDamage(TownRun* run) {
  // The map may fail to open or have no reader, hence the null checks. A failure without a
  // recorded fault prints nothing here.
  mt::QnmMap* map = run->catalog.OpenMap(run->index);
  const kwlib::maptool::KwDataReader* reader = map ? map->reader() : nullptr;
  if (reader && reader->HasFault())
    print("Map %s is damaged: %s\n", run->inFile.c_str(), kwlib::describeFault(reader->LastFault()).c_str());
}

// Reports its own failure, naming the output path, so callers need not print a message for it.
bool storeTowns(const RunContext& context, TownRun* run, bool newLayout) {
  if (TownSearchBuilder_Write(context.programFolder.c_str(), &run->builder, false, newLayout, run->path.c_str(),
                              run->codePage))
    return true;
  print("Error to store '%s' file!", run->path.c_str());
  return false;
}

}  // namespace

// Serves both layouts; the exit code is 0 only for kStreetOk.
int runStreetSearch(const RunContext& context, bool newLayout) {
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  if (!inFile) return 1;
  mt::KwMapCatalog catalog;
  const std::int32_t index = catalog.AddMap(inFile);
  if (index < 0) {
    print("Map %s is not loaded: %s\n", inFile, mt::MapLoadFailure(inFile).c_str());
    return 1;
  }
  const char* outFile = GetKeyValue("OutFile=", context.argc, context.argv, false);
  // Without an output path the result goes beside the map. The log path is derived from whichever
  // path was chosen, so the log follows the output file.
  const std::string path = outFile ? std::string(outFile) : PathWithExtension(inFile, ".ist");
  const std::string logPath = PathWithExtension(path, ".slog");
  StreetSearchBuilder builder;
  const std::int32_t status =
      BuildStreetSearch(&builder, newLayout, &catalog, index, path.c_str(), context.programFolder.c_str(), 0);
  // Written for any status and before the messages, because the one for kStreetEmptyNames sends
  // the user to this file.
  if (!builder.log.empty()) writeWideLog(logPath, builder.log);
  switch (status) {
    case kStreetOk:
      return 0;
    case kStreetCellFailed:
      print("%s", "InfoRouter loading error. Possibly the chart is encrypted");
      break;
    case kStreetPartFailed:
      print("%s", "Incorrect mectic in edges enumeration");
      break;
    // In this case and the next the file has been created although the command returns 1, so a
    // script must not read 1 as meaning that there is no output.
    case kStreetAddressBugs:
      print("%s file has been created, but address file contains bugs!!!", path.c_str());
      break;
    case kStreetEmptyNames:
      print("%s file has been created with empty street names!\nSee '%s' file.", path.c_str(), logPath.c_str());
      break;
    default:
      print("Failure to create file %s", path.c_str());
      break;
  }
  return 1;
}

int runAtlasTowns(const RunContext& context) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  if (!folder) return 1;
  TownSearchBuilder builder;
  TownSearchBuilder_Init(&builder);
  const bool built = BuildAtlasTownSearch(folder, &builder, context.programFolder.c_str());
  // The log is written whether or not the build succeeded; a failure is marked by the extra last
  // line.
  writeWideLog((std::filesystem::path(folder) / "Towns.log").string(), builder.log + (built ? u"" : u"File is not created\n"));
  if (built) return 0;
  print("%s", "Failure to create town file");
  return 1;
}

// The atlas path is optional and the folder is required. The builder gets a null atlas when the
// key is absent.
int runCountryTowns(const RunContext& context, bool kwFormat, bool webFormat) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  if (!folder) return 1;
  const char* atlas = GetKeyValue("InFile=", context.argc, context.argv, false);
  TownSearchBuilder builder;
  TownSearchBuilder_Init(&builder);
  const bool built =
      BuildCountryTownSearch(atlas, &builder, kwFormat, webFormat, folder, context.programFolder.c_str());
  // The log goes to the atlas's folder when an atlas is given, otherwise to the input folder.
  const std::string logFolder = atlas ? PathFolder(atlas) : std::string(folder);
  // An atlas named without a folder gives an empty string here, which is replaced by the current
  // directory.
  writeWideLog((std::filesystem::path(logFolder.empty() ? "." : logFolder) / "Towns.log").string(),
               builder.log + (built ? u"" : u"File is not created\n"));
  if (!built) {
    print("%s", "Failure to create town file");
    return 1;
  }
  // A file that was built still returns 1 when some child maps could not be loaded; no message is
  // printed here for that case.
  return builder.allChildMapsLoaded ? 0 : 1;
}

// The three commands differ only in the two format flags, and the web format is requested only
// together with the kw format.
int runCountryTownsKwmap(const RunContext& context) { return runCountryTowns(context, false, false); }
int runCountryTownsKwnet(const RunContext& context) { return runCountryTowns(context, true, false); }
int runCountryTownsKwweb(const RunContext& context) { return runCountryTowns(context, true, true); }

int runToVer5(const RunContext& context) {
  // Without "InFile=" the conversion runs on and fails.
  const char* inFile = GetKeyValue("InFile=", context.argc, context.argv, true);
  ListImportContext converter;
  if (ConvertSearchToVer5(&converter, context.programFolder.c_str(), inFile)) return 0;
  // Without an input path the log path stays empty, and the test below then skips the log.
  const std::string log = inFile ? PathWithExtension(inFile, ".toVer5") : std::string();
  std::error_code missing;
  // The message is only appended to a log that already exists; none is created. Passing the error
  // code makes the existence test return false on an error instead of throwing.
  if (!converter.message.empty() && !log.empty() && std::filesystem::exists(log, missing)) {
    cStdFile file;
    cStdFile_InitPath(&file, log.c_str(), false);
    // The file is closed and freed whether or not it could be opened, and the command's result
    // does not depend on the log.
    if (cStdFile_OpenAppend(&file))
      cStdFile_WriteAll(&file, converter.message.data(), static_cast<std::uint32_t>(converter.message.size()));
    cStdFile_Close(&file);
    cStdFile_Free(&file);
  }
  // What failed and why, then the line that names the file.
  if (!converter.message.empty()) print("%s", converter.message.c_str());
  // The input path can be null here, and a null pointer must not reach the %s format.
  print("Failure to convert file %s\n", inFile ? inFile : "");
  return 1;
}

int runPoi(const RunContext& context) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  const char* outFile = GetKeyValue("OutFile=", context.argc, context.argv, true);
  if (!folder || !outFile) return 1;
  PoiSearchBuilder builder;
  // The builder is reset before the build starts, as it gathers its state during the run.
  PoiSearch_Reset(&builder);
  if (BuildPoiSearch(&builder, folder, outFile)) return 0;
  // A failed build leaves a log without text or byte-order mark, so the presence of the file is
  // all that it tells.
  writeWideLog(PathWithExtension(outFile, ".log"), u"", false);
  print("Failure to create file %s", outFile);
  return 1;
}

// Both commands share the argument handling and the log; only the importer function passed in
// differs.
int runTowns(const RunContext& context) { return runTownListImport(context, ImportTownList); }
int runTownsA(const RunContext& context) { return runTownListImport(context, ImportTownListAnsi); }

int runChinaPoi(const RunContext& context) {
  const char* folder = GetKeyValue("InFolder=", context.argc, context.argv, true);
  const char* outFile = GetKeyValue("OutFile=", context.argc, context.argv, true);
  if (!folder || !outFile) return 1;
  ListImportContext importer;
  // Unlike the town list commands, a failure here writes no log file; only the printed line
  // reports it.
  if (ImportPoiList(&importer, folder, outFile)) return 0;
  print("Failure to create file %s", outFile);
  return 1;
}

int runStreetSearchNew(const RunContext& context) { return runStreetSearch(context, true); }
int runStreetSearchOld(const RunContext& context) { return runStreetSearch(context, false); }

int runMapTowns(const RunContext& context) {
  TownRun run;
  if (!loadMap(context, &run)) return 1;
  // Damage is looked for only when gathering the towns failed; a failure to store is reported by
  // storeTowns itself.
  if (addTowns(&run, false)) storeTowns(context, &run, false);
  else reportDamage(&run);
  return 1;
}

int runMapTownsNew(const RunContext& context) {
  TownRun run;
  if (!loadMap(context, &run)) return 1;
  // The result is kept because it decides three later steps: the damage report, whether anything
  // is stored, and the last line of the log.
  const bool converted = addTowns(&run, true);
  if (!converted) reportDamage(&run);
  // A failed store returns before the log is written, so the log appears only after a complete run
  // or a failed gathering of towns.
  if (converted && !storeTowns(context, &run, true)) return 1;
  // The log is named after the input map, not the output path, which may have come from the
  // catalog or, after a failure, may be empty.
  writeWideLog(PathWithExtension(run.inFile, ".tnm.log"), run.builder.log + (converted ? u"" : u"File is not created\n"));
  if (converted) return 0;
  print("%s", "Failure to create town file");
  return 1;
}

}  // namespace maptool

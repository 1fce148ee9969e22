#include "app/batch_modes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/conversion_backends.h"
#include "app/map_descriptor.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/object_services.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/host_callbacks.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace app {
namespace {

constexpr int kScriptErrorModeDump = 2;
constexpr std::int16_t kLocalTitleAttr = static_cast<std::int16_t>(city_plan::kAttrSecondName);
constexpr std::size_t kLocalTitleUnits = 128;
constexpr std::uint32_t kSwapLimitDefault = 536870912;

// A name without a folder is a data file of the program (in practice the
// default rule files; given values are absolute already).
std::string programFolderUnlessPath(const std::string& name) { return appcore::FindAppDataFile(name); }

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

// Unattended runs have no console pane: standard error stands in for it.
void prepareUnattendedHosts(TorvaneDoc& document) {
  document.SetConsole([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  // The readers' message lines (a damaged record with its file and offset)
  // reach the document's message list, which the log then shows.
  Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
  document.ScriptHost().SetIndicatorSwitch(false);
  document.ScriptHost().SetErrorMode(kScriptErrorModeDump);
  document.DrawingHost().SetErrorMode(kScriptErrorModeDump);
}

// The first map-descriptor object, made with the table's first dictionary
// when there is none.
ChFeature* findOrMakeDescriptor(_chart_* chart) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return nullptr;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
    if (ch_GetFeatureCode(record) == kDescriptorClass) return record;
  DictHandle* dictionary = ch_ChartDictionary(table, 0);
  return dictionary ? ch_CreateFeature(kDescriptorClass, table, dictionary) : nullptr;
}

// The localised title as national text: 27, 2, then at most 128 UTF-16
// units and a 16-bit zero.
std::string localTitleBytes(const std::string& title, std::int32_t codePage) {
  std::u16string wide = ConvTextToUtf16(title, static_cast<std::uint32_t>(codePage));
  if (wide.size() > kLocalTitleUnits) wide.resize(kLocalTitleUnits);
  std::string bytes{'\x1b', '\x02'};
  for (char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

void fillDescriptor(_chart_* chart, const appcore::CommandLineInfo& info, std::int32_t& codePage) {
  ChFeature* descriptor = findOrMakeDescriptor(chart);
  if (!descriptor) return;
  ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(descriptor));
  std::int32_t titleCodePage = codePage;
  if (codePage < 0) {
    const std::int32_t named = DescriptorCodePage(descriptor, dictionary);
    titleCodePage = named;  // 0: the system's default page
    if (named != 0) codePage = named;
  }
  const auto number = [&](std::int16_t code, std::int32_t value) {
    if (value != 0) ConvSetObjNumber(dictionary, descriptor, code, value, table, 0);
  };
  const auto text = [&](std::int16_t code, const std::string& value) {
    if (!value.empty()) ConvSetObjAttr(dictionary, descriptor, code, value.c_str(), table, 0);
  };
  number(61090, info.uniqueId);
  number(61140, info.versionMajor);
  number(61150, info.versionMinor);
  number(132, info.maxDisplayScale);
  text(61180, info.overviewName);
  text(61190, info.mainTown);
  text(60010, info.title);
  if (!info.localTitle.empty()) {
    const std::string bytes = localTitleBytes(info.localTitle, titleCodePage);
    ConvSetObjAttr(dictionary, descriptor, kLocalTitleAttr, bytes.data(), table, 0);
  }
  text(61240, info.fontName);
}

// Loads the source into the document: the chart, or the exit code.
_chart_* loadConversionSource(TorvaneBatchDoc& document, const appcore::CommandLineInfo& info,
                              const std::string& source, int& exitCode) {
  if (appcore::EndsWithNoCase(source, ".dcf")) {
    ch_LoadDictionary(appcore::FindAppDataFile("city_plan.dic").c_str());
    _chart_* chart = Load_OpenChartFile(source.c_str());
    if (chart && chart->lastError != 0) {
      Load_CloseChart(chart);
      chart = nullptr;
    }
    if (!chart) exitCode = kConversionNoChart;
    return chart;
  }
  const std::string rules = programFolderUnlessPath(info.loadRule);
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* scheme = Dict_CompileFile(rules.c_str(), message, sizeof message);
  if (!scheme) {
    // The exit code tells the failure; the compiler's message tells why.
    document.WriteMessageLine("***** cannot compile " + rules + ": " + message);
    exitCode = kConversionBadRules;
    return nullptr;
  }
  _chart_* charts[kPolishResultCharts] = {};
  const int count = document.RunPolishLoader(source, charts, &scheme->root, info.scale, info.loadFlags);
  Dict_FreeTree(scheme);
  if (count <= 0 || !charts[0]) {
    exitCode = kConversionNoChart;
    return nullptr;
  }
  for (int i = 1; i < count && i < kPolishResultCharts; ++i) Load_CloseChart(charts[i]);
  return charts[0];
}

int convert(TorvaneBatchDoc& document, const appcore::CommandLineInfo& info, const std::string& source) {
  int exitCode = kConversionDone;
  _chart_* chart = loadConversionSource(document, info, source, exitCode);
  if (!chart) return exitCode;
  if (!document.AddChart(chart, nullptr)) return kConversionNoChart;
  std::int32_t codePage = info.codePage;
  fillDescriptor(chart, info, codePage);

  std::string output = ConversionOutputPath(info);
  if (info.exportFlags & export_options::kKeepDcf) {
    const std::string kept = appcore::WithoutEnding(output, ".qnm") + ".mp.dcf";
    Load_SaveChartDcf(chart, kept.c_str());
  }
  std::uint32_t flags = info.exportFlags;
  const appcore::SettingsStore& settings = appcore::AppSettings();
  if ((flags & export_options::kMultiLevel) &&
      Backends().estimateChartSize(chart) >
          static_cast<std::uint32_t>(settings.readInt("Settings", "Save2QNMSwapLimit", kSwapLimitDefault)))
    flags |= export_options::kSwap;
  PackageExportRequest request;
  request.chart = chart;
  request.destination = output;
  request.rulesPath = programFolderUnlessPath(info.saveRule);
  request.language = info.language;
  request.codePage = codePage < 0 ? 1251 : codePage;
  request.cellSize = info.cellSize;
  request.excludedClasses = ExcludedClassesOf(info.excludedClasses);
  request.gridInfRouter = info.routerWithoutGrid ? 1 : settings.readInt("Settings", "GridInfRouter", 32);
  request.flags = flags;
  const int written = document.ExportQNM(request);
  return written ? kConversionDone : kConversionExportFailed;
}

}  // namespace

std::string ScriptDocumentPath(const std::string& name) {
  return appcore::NamesOwnFolder(name) ? name : appcore::MakeAppFilePath(name);
}

std::string ScriptLogPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(platform::win::pathFromText(name), error);
  return error ? name : path.string();
}

TorvaneScriptDoc::TorvaneScriptDoc(const std::string& scriptPath, const std::string& logPath)
    : m_scriptPath(ScriptDocumentPath(scriptPath)) {
  if (!logPath.empty()) m_logPath = ScriptLogPath(logPath);
}

int RunBatchScript(TorvaneScriptDoc& document, const std::string& sourcePath) {
  ApplicationProc& host = document.ScriptHost();
  const std::string& path = document.ScriptPath();
  int code = 0;
  if (appcore::EndsWithNoCase(path, ".d")) {
    code = host.CompileFile(path);
  } else if (appcore::EndsWithNoCase(path, ".da")) {
    const auto text = readWholeFile(path);
    if (!text) {
      document.WriteMessageLine("cannot read file " + path);
      return -1;
    }
    code = host.LoadCode(*text, path);
  } else {
    document.WriteMessageLine("cannot run " + path + ": a script file ends in \".d\" or \".da\"");
    return kScriptNotRunnable;
  }
  if (code != 0) {
    document.WriteMessageLine(host.Message());
    return code;
  }
  // Loading a program starts its variables afresh, so "SrcPath" is set after it.
  if (!sourcePath.empty()) {
    kwxVariant value;
    value.InitText(sourcePath);
    host.SetVariable("SrcPath", value);
  }
  kwxVariant result;
  const int ran = document.RunCompiledScript(1, &result, nullptr);
  if (!sourcePath.empty()) host.DeleteVariable("SrcPath");
  return ran ? result.ToInt() : -2;
}

int RunScriptMode(const appcore::CommandLineInfo& info) {
  TorvaneScriptDoc document(info.scriptPath, info.logPath);
  prepareUnattendedHosts(document);
  if (!document.OnNewDocument()) return kScriptNotRunnable;
  const int result = RunBatchScript(document, info.scriptSourcePath);
  document.OnCloseDocument();
  return result;
}

std::string ConversionLogPath(const std::string& source) {
  std::string base = source;
  for (const char* ending : {".mp", ".dcf", ".qnm"})
    if (appcore::EndsWithNoCase(base, ending)) {
      base = appcore::WithoutEnding(base, ending);
      break;
    }
  return base + ".log.txt";
}

std::string ConversionOutputPath(const appcore::CommandLineInfo& info) {
  const std::string source = programFolderUnlessPath(info.sourcePath);
  std::string output = info.outputPath.empty() ? appcore::WithoutEnding(source, ".mp") + ".qnm"
                                               : programFolderUnlessPath(info.outputPath);
  if (appcore::EndsWithNoCase(source, ".dcf") && appcore::EndsWithNoCase(output, ".dcf.qnm"))
    output = appcore::WithoutEnding(output, ".dcf.qnm") + ".qnm";
  return output;
}

int RunBatchConversion(const appcore::CommandLineInfo& info) {
  const std::string source = programFolderUnlessPath(info.sourcePath);
  if (appcore::EndsWithNoCase(source, ".qnm")) return kConversionDone;
  TorvaneBatchDoc document(ConversionLogPath(source));
  prepareUnattendedHosts(document);
  if (!document.OnNewDocument()) return kConversionNoChart;
  document.WriteMessageLine("Processing " + source);
  const int exitCode = convert(document, info, source);
  document.WriteMessageLine("");
  document.OnCloseDocument();
  return exitCode;
}

}  // namespace app

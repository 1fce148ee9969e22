// ApplicationProc's tools: the OpenStreetMap finalisation and rewrite, the
// run-time chart conversions and the route index of a package, zip archives,
// facts about the program, the graphic library of a dataset, paper charts,
// and the built-ins kept for old scripts that do nothing.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "appcore/app_paths.h"
#include "appcore/app_version.h"
#include "appcore/chart_attachments.h"
#include "appcore/chart_geometry_services.h"
#include "appcore/dataset_handles.h"
#include "appcore/style_embedding.h"
#include "bridge/application_proc.h"
#include "codes/paperchart_codes.h"
#include "platform/ui/qt_support.h"
#include "chart/model/chart_dictionaries.h"
#include "convert/diacritics.h"
#include "export/package_runtime/ctx_router.h"
#include "export/package_runtime/run_chart.h"
#include "export/package_runtime/zip_members.h"
#include "export/scale_levels/scale_levels.h"
#include "export/update/road_update.h"
#include "formats/registry/user_loader.h"
#include "import/osm/osm_finalize.h"
#include "import/osm/osm_reformat.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/member_name.h"
#include "platform/win/files.h"
#include "support/geodesy/mercator.h"

namespace {

// The failure codes of the run-time chart conversions.
constexpr int kConversionCannotRead = 1;
constexpr int kConversionCannotCreate = 3;

// A script's text value holds a member whole; larger members are refused
// rather than taking the machine's memory.
constexpr std::uint64_t kUnZipTextMostBytes = 64u << 20;

// The paper-chart dictionary's number and the divisor of its chart units.
constexpr std::int32_t kPaperDictionary = paper_chart::kDictionaryId;
constexpr double kPaperChartUnits = 100;

// A paper chart's name ends in ".pc.dcf".
std::string paperChartName(std::string name) {
  if (appcore::EndsWithNoCase(name, ".pc.dcf")) return name;
  return name + (appcore::EndsWithNoCase(name, ".pc") ? ".dcf" : ".pc.dcf");
}

// The version text with blanks dropped and commas read as dots.
std::string appVersionText() {
  std::string text;
  for (const char c : GetAppVersionString("ProductVersion")) {
    if (c == ',') text += '.';
    else if (c != ' ') text += c;
  }
  return text;
}

// A folder of a script's text with its separator, so a file name can follow.
std::string withSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// The folder part of a path, separator included ("" for a bare name).
std::string folderPartOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// The parts of a split file are "<base><n>": the path up to the last dot of
// its file name (a dot in a folder name does not count), or the path and a
// dot when the name has none; so every part lands beside the file.
std::string splitPartBase(const std::string& path) {
  const std::size_t nameStart = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return path + ".";
  return path.substr(0, dot + 1);
}

constexpr std::uint64_t kSplitBufferBytes = 1u << 20;

// Reads a run-time chart file or a DCF chart file and writes it as a run-time
// chart file: 0, the reader's code, 3 when the target cannot be created, or
// the writer's code. The writer value is taken for the interface's sake:
// the writer has no setting it could change.
int rewriteRunChart(const char* source, const char* target, bool fromDcf) {
  auto chart = std::make_unique<jChart>();
  const int loaded = chart->Load(source);
  if (loaded != 0) return fromDcf ? kConversionCannotRead : loaded;
  std::FILE* file = std::fopen(platform::win::pathFromText(target).c_str(), "wb");
  if (!file) return kConversionCannotCreate;
  int result = chart->Save(file, 0);
  if (std::fclose(file) != 0 && result == 0) result = kConversionCannotCreate;
  return result;
}

// The road-attribute update's view of the document: its message output, the
// position texts of router edges, and the queried sets of the street chart.
class DocumentRoadUpdateHost : public export_update::RoadUpdateHost {
 public:
  DocumentRoadUpdateHost(ScriptDocument& document, _chart_* streets) : m_document(document), m_streets(streets) {}

  void print(const std::string& line) override { m_document.WriteMessageLine(line); }
  std::string edgePositionText(int mode, _chart_* chart, std::int32_t edge) override {
    return UpdEdgePosText(mode, chart, edge);

  }
  // The sets hold rows of the active chart: while another chart is active
  // the touched street rows would mark its features, so no set is free.
  bool queriedSetEmpty(int set) override { return streetsActive() && !m_document.HasQueried(set); }
  void addRemoveQueried(const std::vector<std::int32_t>& rows, int set) override {
    if (streetsActive()) m_document.ToggleQueried(set, rows);
  }

 private:
  bool streetsActive() { return m_document.ActiveChart() == m_streets; }

  ScriptDocument& m_document;
  _chart_* m_streets;
};

}  // namespace

std::string_view ApplicationProc::RunningName() const {
  return Builtins()[static_cast<std::size_t>(RunningBuiltin() - kApplicationBase - 1)].key.View();
}

int ApplicationProc::RunNoEffect() {
  const std::string_view name = RunningName();
  const int count = std::stoi(std::string(name.substr(name.find('*') + 1)));
  for (int k = 0; k < count; ++k) PopValue();
  PushInt(name == "chSaveDCJ*2" ? 3 : 0);
  return 0;
}

// --- OpenStreetMap ----------------------------------------------------------------------

int ApplicationProc::FinalizeOsm(std::uint32_t dataset, const int levels[7]) {
  ScriptDocument* document = GetDocument();
  if (!document || !IsDatasetHandle(dataset)) return -1;
  platform::ui::WaitCursor wait;
  ConversionJob job = document->ConverterJob();
  // The finalisation's lines are the script's: they go where this host prints.
  job.print = [this](const char* line) {
    if (line) WriteMessage(line);
    return 0;
  };
  return ::FinalizeOSM(job, ChartOfDatasetHandle(dataset), levels, levels[4], levels[5], levels[6]);
}

int ApplicationProc::RunFinalizeOsm8() {
  int levels[7];
  for (int k = 7; k-- > 0;) levels[k] = PopInt();
  PushInt(FinalizeOsm(static_cast<std::uint32_t>(PopInt()), levels));
  return 0;
}

int ApplicationProc::RunFinalizeOsm0() {
  ScriptDocument* document = GetDocument();
  _chart_* active = document ? document->ActiveChart() : nullptr;
  int levels[7] = {};
  if (!active) PushInt(-1);
  else if (!document->ChooseFinalizeLevels(levels)) PushInt(-2);
  else PushInt(FinalizeOsm(DatasetHandleOf(active), levels));
  return 0;
}

int ApplicationProc::RunReformatOsm() {
  const std::string target = PopText();
  const std::string source = PopText();
  ScriptDocument* document = GetDocument();
  ConversionJob job = document ? document->ConverterJob() : ConversionJob{};
  PushInt(::ReformatOSM(job, source.c_str(), target.c_str()));
  return 0;
}

// --- Packaged-map preparation ------------------------------------------------------------

int ApplicationProc::RunSeparateScaleLevels() {
  const auto value = static_cast<std::uint32_t>(PopInt());
  ScriptDocument* document = GetDocument();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  // A handle of no chart of the document separates nothing: -1, apart from
  // the separation's own codes.
  if (!document || !chart) {
    PushInt(-1);
    return 0;
  }
  ConversionJob job = document->ConverterJob();
  PushInt(QNMScaleLevels(job, chart, GetChartOutputObject(chart), value));
  return 0;
}

// The street chart, the router chart and the sub-router chart (0: none) must
// be charts of the document; a handle of another is reported and gives 0.
int ApplicationProc::LoadTrafficUpdate(std::uint32_t streets, std::uint32_t router, std::uint32_t subRouter,
                                       const std::string& path, std::uint32_t flags) {
  ScriptDocument* document = GetDocument();
  _chart_* streetChart = DatasetOf(streets);
  _chart_* routerChart = streetChart ? DatasetOf(router) : nullptr;
  _chart_* subRouterChart = nullptr;
  if (routerChart && subRouter != 0 && !(subRouterChart = DatasetOf(subRouter))) return 0;
  if (!document || !routerChart) return 0;
  DocumentRoadUpdateHost host(*document, streetChart);
  const std::string file = platform::win::pathFromText(path).string();
  return export_update::ApplyRoadUpdate(&host, streetChart, routerChart, subRouterChart, file, flags) != 0 ? 1 : 0;
}

int ApplicationProc::RunLoadTrafficUpdate() {
  const std::uint32_t flags = RunningName() == "LoadTrafficUpdate*5" ? static_cast<std::uint32_t>(PopInt()) : 0;
  const std::string path = PopText();
  const auto subRouter = static_cast<std::uint32_t>(PopInt());
  const auto router = static_cast<std::uint32_t>(PopInt());
  const auto streets = static_cast<std::uint32_t>(PopInt());
  PushInt(LoadTrafficUpdate(streets, router, subRouter, path, flags));
  return 0;
}

// --- Run-time charts and packages ------------------------------------------------------

int ApplicationProc::RunDcf2Qnm() { return RunRewriteRunChart(true); }
int ApplicationProc::RunQnm2Qnm() { return RunRewriteRunChart(false); }

int ApplicationProc::RunRewriteRunChart(bool fromDcf) {
  PopInt();  // the writer value
  const std::string target = PopText();
  const std::string source = PopText();
  PushInt(rewriteRunChart(source.c_str(), target.c_str(), fromDcf));
  return 0;
}

int ApplicationProc::RunAddRouterNdx() {
  const std::string package = PopText();
  ScriptDocument* document = GetDocument();
  ConversionJob job = document ? document->ConverterJob() : ConversionJob{};
  PushInt(::AddRouterNdxToQNM(job, package.c_str()));
  return 0;
}

// --- Zip archives ------------------------------------------------------------------------

void ApplicationProc::logZipFailure(std::string_view builtin, const std::string& otherwise) {
  const std::string reason = *kwlib::zipLastError() ? std::string(kwlib::zipLastError()) : otherwise;
  WriteMessage(std::string(builtin) + ": " + reason);
}

int ApplicationProc::AddToZip(const char* archive, std::int32_t array, bool deleteFiles) {
  const int count = ArrayCount(array);
  if (count < 0) return 0;
  if (count == 0) return 1;  // nothing to add; the archive is left alone
  std::vector<std::string> files;
  for (int k = 1; k <= count; ++k) files.push_back(ArrayItem(array, k).ToCString());
  std::vector<const char*> paths;
  for (const std::string& file : files) paths.push_back(file.c_str());
  ScriptDocument* document = GetDocument();
  ConversionJob job = document ? document->ConverterJob() : ConversionJob{};
  const int added = ZipReplaceFiles(job, archive, static_cast<std::uint32_t>(paths.size()), paths.data());
  if (added != count) return 0;
  if (deleteFiles) {
    std::error_code error;
    for (const std::string& file : files) std::filesystem::remove(platform::win::pathFromText(file), error);
  }
  return 1;
}

int ApplicationProc::RunAddToZip() {
  const bool deleteFiles = PopInt() != 0;
  const std::int32_t array = PopInt();
  const std::string archive = PopText();
  const int added = AddToZip(archive.c_str(), array, deleteFiles);
  if (added == 0) logZipFailure("AddToZip", "'" + archive + "' was not changed");
  PushInt(added);
  return 0;
}

int ApplicationProc::RunZipList() {
  std::vector<std::string> names;
  if (!kwlib::zipListMembers(PopText(), &names) || names.empty()) {
    logZipFailure("ZipList", "the archive has no members");
    PushInt(0);
    return 0;
  }
  const int array = NewArray();
  for (const std::string& name : names) {
    kwxVariant item;
    item.InitText(name);
    if (!ArrayAppend(array, item)) {
      FreeArray(array);
      PushInt(0);
      return 0;
    }
  }
  PushInt(array);
  return 0;
}

int ApplicationProc::UnZip(const char* archive, const char* member, std::string folder) {
  // A member name that would leave the folder is never written.
  if (!MemberName_IsSafe(member)) {
    WriteMessage(std::string("UnZip: unsafe member name '") + (member ? member : "") + "'");
    return 0;
  }
  folder = folder.empty() ? folderPartOf(archive) : withSeparator(folder);
  // Streamed to its file: a member is never held whole in memory.
  if (kwlib::zipExtractMemberOf(archive, member, (folder + member).c_str())) return 1;
  logZipFailure("UnZip", "");
  return 0;
}

int ApplicationProc::RunUnZip() {
  const std::string folder = PopText();
  const std::string member = PopText();
  const std::string archive = PopText();
  PushInt(UnZip(archive.c_str(), member.c_str(), folder));
  return 0;
}

int ApplicationProc::RunUnZipText() {
  const std::string member = PopText();
  const std::string archive = PopText();
  std::string text;
  if (!kwlib::zipReadMemberOf(archive.c_str(), member.c_str(), kUnZipTextMostBytes, &text))
    logZipFailure("UnZipText", "");
  PushStr(text);
  return 0;
}

// --- Files ---------------------------------------------------------------------------------

int ApplicationProc::SplitFile(const char* path, std::int32_t partSize) {
  const std::filesystem::path source = platform::win::pathFromText(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return 0;
  std::ifstream in(source, std::ios::binary);
  if (!in) return 0;
  const std::string base = splitPartBase(path);
  const std::uint64_t size = std::filesystem::file_size(source, error);
  if (error) return 0;
  // A part size of 0 (or one taken as unsigned that is not below the size)
  // writes nothing.
  const auto part = static_cast<std::uint64_t>(static_cast<std::uint32_t>(partSize));
  if (part == 0 || part >= size) return 0;
  const std::uint64_t parts = (size + part - 1) / part;
  // Copied through a bounded buffer: a part may be gigabytes.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(part, kSplitBufferBytes)));
  for (std::uint64_t i = 1; i <= parts; ++i) {
    std::ofstream out(platform::win::pathFromText(base + std::to_string(i)), std::ios::binary | std::ios::trunc);
    for (std::uint64_t left = std::min(part, size - (i - 1) * part); left > 0;) {
      const std::uint64_t bytes = std::min<std::uint64_t>(left, buffer.size());
      if (!in.read(buffer.data(), static_cast<std::streamsize>(bytes))) return 0;
      out.write(buffer.data(), static_cast<std::streamsize>(bytes));
      left -= bytes;
    }
    out.close();
    if (!out) return 0;
  }
  return static_cast<int>(parts);
}

int ApplicationProc::RunSplitFile() {
  const std::int32_t partSize = PopInt();
  const std::string path = PopText();
  PushInt(SplitFile(path.c_str(), partSize));
  return 0;
}

int ApplicationProc::RunToSimpleGlyphs() {
  const std::u16string text = RemoveDiacritics(PopStringView());
  PushValueOf(text);
  return 0;
}

// --- The document's charts ----------------------------------------------------------------

int ApplicationProc::RunLoadPolish() {
  const auto flags = static_cast<std::uint32_t>(PopInt());
  const double scale = PopDouble();
  const std::string scheme = PopText();
  const std::string path = PopText();
  ScriptDocument* document = GetDocument();
  PushInt(static_cast<std::int32_t>(document ? DatasetHandleOf(document->LoadPolishFile(path, scheme, scale, flags))
                                             : 0));
  return 0;
}

std::uint32_t ApplicationProc::LoadToEditor(std::uint32_t dataset) {
  ScriptDocument* document = GetDocument();
  _chart_* chart = dataset != 0 ? DatasetOf(dataset) : nullptr;
  if (!document || (dataset != 0 && !chart)) return 0;
  std::uint32_t previous = 0;
  if (chart != document->ActiveChart()) previous = DatasetHandleOf(document->MakeActiveChart(chart));
  document->RedrawViews(0);
  return previous;
}

int ApplicationProc::RunLoadToEditor() {
  PushInt(static_cast<std::int32_t>(LoadToEditor(static_cast<std::uint32_t>(PopInt()))));
  return 0;
}

// The size of the map view's window; without a view the variables stay.
int ApplicationProc::RunGetMapPixRes() {
  kwxVariant& height = PopVarRef();
  kwxVariant& width = PopVarRef();
  ScriptDocument* document = GetDocument();
  int left = 0, top = 0, right = 0, bottom = 0;
  if (document && document->SheetViewRect(&left, &top, &right, &bottom)) {
    width.InitInt(right - left);
    height.InitInt(bottom - top);
  }
  PushInt(0);
  return 0;
}

int ApplicationProc::SavePaperChart(std::uint32_t dataset, const std::string& path) {
  // The program's scratch folder is no place to keep a chart.
  const std::string scratch = withSeparator(platform::win::programFolder().string()) + "Tmp/";
  const std::string given = platform::win::toSlashes(path);
  if (given.size() >= scratch.size() && appcore::EndsWithNoCase(given.substr(0, scratch.size()), scratch)) return 0;
  if (ScriptDocument* document = GetDocument()) {
    _chart_* chart = DatasetOf(dataset);
    if (!chart) return 0;
    const int saved = document->SaveDatasetAs(chart, path);
    if (saved >= 0) return saved;
  }
  // A document that does not save charts: the plain write, the chart's own
  // name when none is given.
  return SaveDataset(dataset, path.c_str());
}

int ApplicationProc::RunSavePC() {
  const std::string path = PopText();
  PushInt(SavePaperChart(static_cast<std::uint32_t>(PopInt()), path));
  return 0;
}

// --- The program --------------------------------------------------------------------------

int ApplicationProc::RunGetAppVersionString() {
  PushStr(appVersionText());
  return 0;
}

int ApplicationProc::RunGetAppVersionInt() {
  PushInt(AppVersionNumber(appVersionText()));
  return 0;
}

int ApplicationProc::RunGetEditDataset() {
  ScriptDocument* document = GetDocument();
  PushInt(static_cast<std::int32_t>(document ? DatasetHandleOf(document->ActiveChart()) : 0));
  return 0;
}

int ApplicationProc::RunGetConverterName() {
  PushStr("");
  return 0;
}

int ApplicationProc::RunWebMap() {
  const std::string command = PopText();
  ScriptDocument* document = GetDocument();
  PushStr(document ? document->WebMap(command) : std::string());
  return 0;
}

int ApplicationProc::RunCompileScript() {
  const std::string path = PopText();
  std::string message;
  if (CompileToListing(path, message) != 0) PushStr(message);
  else PushInt(0);
  return 0;
}

int ApplicationProc::RunGetFreeHeapMemory() {
  constexpr int kProbeHeaps = 16;
  constexpr int kProbeBlockMegabytes = 16;
  PushInt(ProbeAllocatableMemory(kProbeHeaps, kProbeBlockMegabytes));
  return 0;
}

// --- Graphic libraries and paper charts -------------------------------------------------

int ApplicationProc::RunSetGraphLibrary() {
  const std::string file = PopText();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  // A library is named to scripts by the handle of the dataset it serves
  // (a pointer does not fit their 32-bit numbers).
  PushInt(SetGraphicLibrary(dataset, file) ? static_cast<std::int32_t>(dataset) : 0);
  return 0;
}

int ApplicationProc::RunGetGraphLibrary() {
  const auto handle = static_cast<std::uint32_t>(PopInt());
  _chart_* chart = handle == 0 ? ActiveDataset() : DatasetOf(handle);
  PushInt(chart && GetChartOutputObject(chart) ? static_cast<std::int32_t>(DatasetHandleOf(chart)) : 0);
  return 0;
}

int ApplicationProc::RunEmbedGraphLib1() {
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(IsDatasetHandle(dataset) ? EmbedGraphicLibrary(ChartOfDatasetHandle(dataset), 0) : 0);
  return 0;
}

int ApplicationProc::RunEmbedGraphLib2() {
  const std::int32_t feature = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(IsDatasetHandle(dataset) && feature >= 0 ? EmbedGraphicLibrary(ChartOfDatasetHandle(dataset), feature) : 0);
  return 0;
}

std::uint32_t ApplicationProc::CreatePaperChart(std::string name, double scale, double centreLat, double centreLon,
                                                double mainLat, const char* datum) {
  ScriptDocument* document = GetDocument();
  if (!document) return 0;
  kwxVariant dictionary;
  dictionary.InitInt(kPaperDictionary);
  name = paperChartName(std::move(name));
  const std::uint32_t dataset =
      CreateMercatorDataset(name.c_str(), dictionary, scale, centreLat, centreLon, mainLat, datum, kPaperChartUnits);
  if (dataset == 0) return 0;
  if (SetGraphicLibrary(dataset, document->DefaultGraphicLibrary())) return dataset;
  CloseDataset(dataset);
  return 0;
}

std::uint32_t ApplicationProc::CreatePaperChartOver(std::string name, std::uint32_t source) {
  _chart_* model = DatasetOf(source);
  ScriptDocument* document = GetDocument();
  if (!model || !model->projection || !document) return 0;
  name = paperChartName(std::move(name));
  if (GetDataset(name) != 0) {
    ReportError("dataset '%s' already exists", name.c_str());
    return 0;
  }
  if (!ch_DictionaryById(kPaperDictionary)) {
    ReportError("cannot load dictionary 'PaperChart2.dic'");
    return 0;
  }
  UserLoaderRecord record;
  record.kind = USER_LOADER_COPY;
  record.dictionaryNumber = kPaperDictionary;
  const GeodProjection& from = *model->projection;
  if (from.code == kGeodCodeSd) {
    // A geographic chart: Mercator from its south-west corner, true at its
    // middle latitude.
    const double south = std::min(from.geoBounds[0], from.geoBounds[2]);
    const double north = std::max(from.geoBounds[0], from.geoBounds[2]);
    if (Geod_InitMercator(south, from.geoBounds[1], (south + north) / 2, from.scale, kPaperChartUnits,
                          std::string(geodDatumText(from)).c_str(), 0, 0, &record.projection) != 0) {
      ReportError("cannot create '%s'", name.c_str());
      return 0;
    }
  } else {
    record.projection = from;
    record.projection.unitsPerMm = kPaperChartUnits;
  }
  const std::uint32_t dataset = FinishCreation(name.c_str(), record, false);
  if (dataset == 0) return 0;
  if (SetGraphicLibrary(dataset, document->DefaultGraphicLibrary())) return dataset;
  CloseDataset(dataset);
  return 0;
}

int ApplicationProc::RunCrtPaperChart2() {
  const auto source = static_cast<std::uint32_t>(PopInt());
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreatePaperChartOver(name, source)));
  return 0;
}

int ApplicationProc::RunCrtPaperChart6() {
  const std::string datum = PopText();
  const double mainLat = PopDouble();
  const double centreLon = PopDouble();
  const double centreLat = PopDouble();
  const double scale = PopDouble();
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(CreatePaperChart(name, scale, centreLat, centreLon, mainLat, datum.c_str())));
  return 0;
}

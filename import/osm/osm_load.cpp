// The load sequence of the OpenStreetMap reader: five passes (the first over
// the file; the second and fifth over what the first kept, parsing only the
// parts of the file it could not keep; the third and fourth over the ways'
// node lists the second recorded), the tables and the chart made between
// them, the finishing step and the timing line.

#include "import/osm/osm_load.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/element_tables.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "platform/win/parallel_jobs.h"
#include "support/dictionary/dict_handle.h"

namespace {

using osm_detail::OsmReader;
constexpr std::size_t kLanguageKeyMax = 15;

DictHandle* cityPlanDictionary() {
  if (DictHandle* dictionary = ch_DictionaryById(city_plan::kDictionaryId)) return dictionary;
  DictHandle* dictionary = ch_LoadDictionary(ConvAppFilePath("city_plan").c_str());
  return dictionary && Dict_GetVersion(dictionary) == city_plan::kDictionaryId ? dictionary : nullptr;
}

std::string lowerKey(const std::string& prefix, const char* language) {
  std::string key = prefix;
  for (const char* c = language; *c; ++c) key += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return key.substr(0, kLanguageKeyMax);
}

// "a.xml" names "a.dcf"; any other name gets ".dcf" appended.
std::string chartPathOf(const std::string& path) {
  const std::string xml = ".xml";
  if (path.size() >= xml.size() && path.compare(path.size() - xml.size(), xml.size(), xml) == 0)
    return path.substr(0, path.size() - xml.size()) + ".dcf";
  return path + ".dcf";
}

void printTiming(ConversionJob& job, const std::string& path, std::int64_t elapsed) {
  const auto t = static_cast<long long>(elapsed < 0 ? 0 : elapsed);
  const std::string line =
      t >= 3600000 ? ConvFormat("%s -- OSM loading time %lldh%02lld'%02lld\"", path.c_str(), t / 3600000,
                                (t % 3600000) / 60000, (t % 60000) / 1000)
                   : ConvFormat("%s -- OSM loading time %lld'%02lld\"", path.c_str(), t / 60000, (t % 60000) / 1000);
  ConvPrint(job, line.c_str());
}

void reportNoMemory(const OsmReader& r, const std::string& text) {
  ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kNoMemory, text).inFile(r.mapping->path));
}

bool allocateTables(OsmReader& r) {
  try {
    osm_detail::releaseStorage(r.nodes);
    r.nodes.resize(static_cast<std::size_t>(r.nodesCounted));
    // Pass II writes every record of the fresh table (and the sort after it
    // moves them all): with threads to spare, the first writes of its pages
    // are spread over them instead of waited for one by one in pass II.
    if (const unsigned threads = osm_detail::readerThreads(r); threads > 1)
      ParallelJobs_ZeroFill({{r.nodes.data(), r.nodes.size() * sizeof(OsmNodeRecord)}}, threads);
  } catch (const std::bad_alloc&) {
    reportNoMemory(r, ConvFormat("no memory for %lld nodes", static_cast<long long>(r.nodesCounted)));
    return false;
  }
  try {
    r.ways.assign(static_cast<std::size_t>(r.waysCounted), OsmWayRecord{});
  } catch (const std::bad_alloc&) {
    reportNoMemory(r, ConvFormat("no memory for %lld ways", static_cast<long long>(r.waysCounted)));
    return false;
  }
  // One entry per way in the lists pass II records: no room to grow kept.
  r.wayNodeLists.wayIds.reserve(static_cast<std::size_t>(r.waysCounted));
  r.wayNodeLists.ends.reserve(static_cast<std::size_t>(r.waysCounted));
  try {
    r.relationSlots.assign(static_cast<std::size_t>(r.relationsCounted), 0u);
  } catch (const std::bad_alloc&) {
    reportNoMemory(r, ConvFormat("no memory for %lld relations", static_cast<long long>(r.relationsCounted)));
    return false;
  }
  return true;
}

bool prepareAfterStructure(OsmReader& r, double scale, const std::string& chartPath) {
  if (r.dataMinLat == 0 && r.dataMinLon == 0 && r.dataMaxLat == 0 && r.dataMaxLon == 0) {
    r.dataMinLat = r.minLat;
    r.dataMinLon = r.minLon;
    r.dataMaxLat = r.maxLat;
    r.dataMaxLon = r.maxLon;
  }
  if (!allocateTables(r)) return false;
  const double mainLat = static_cast<double>(static_cast<long>((r.dataMinLat + r.dataMaxLat) / 2));
  std::string error;
  r.chart = ConvCreateWorkChart(r.dataMaxLat, r.dataMinLon, mainLat, scale, kConvWorkChartResolution,
                                city_plan::kDictionaryId, 0, 0, 0, 0, chartPath.c_str(), error);
  if (!r.chart) {
    ConvPrint(r.job, error.c_str());
    return false;
  }
  r.mapping->chart = r.chart;
  r.mapping->dictionary = r.dictionary = ch_ChartDictionary(r.chart->featureTable, 0);
  ch_DropIndexTables(&r.chart->topology, 3);
  return true;
}

bool reserveOrReport(const OsmReader& r, int result, const char* format, std::int64_t count) {
  if (result == 0) return true;
  reportNoMemory(r, ConvFormat(format, static_cast<long long>(count)));
  return false;
}

std::int32_t asCount(std::int64_t n) { return n > INT32_MAX ? -1 : static_cast<std::int32_t>(n); }

// The rows pass V may fill: the objects pass II counted, one for each way a
// relation makes an area of, and the chart's description. Known after pass II.
std::int64_t objectRowsWanted(const OsmReader& r) {
  std::int64_t relationAreaWays = 0;
  for (const OsmWayRecord& way : r.ways) relationAreaWays += (way.use & 0x80) != 0;
  return r.objectsEstimate + relationAreaWays + 1;
}

// Pass V's object rows, reserved beside passes III and IV: their number is
// known after pass II, nothing uses the feature table before pass V, and the
// first writes of the rows' pages (the reservation links every row to its
// attribute block) would keep the load's one busy thread waiting.
class ObjectRowsAhead {
 public:
  explicit ObjectRowsAhead(const OsmReader& r) {
    if (osm_detail::readerThreads(r) <= 1) return;
    m_count = objectRowsWanted(r);
    ChFeatureTable* table = r.chart->featureTable;
    try {
      m_thread = std::thread([this, table] { m_reserved = ReserveObjectRows(table, m_count) != 0; });
    } catch (const std::system_error&) {
      // reserved when needed, as on one thread
    }
  }
  ~ObjectRowsAhead() { wait(); }
  ObjectRowsAhead(const ObjectRowsAhead&) = delete;
  ObjectRowsAhead& operator=(const ObjectRowsAhead&) = delete;

  // True when the rows for count objects are reserved already.
  bool reserved(std::int64_t count) {
    wait();
    return m_reserved && count == m_count;
  }

 private:
  void wait() {
    if (m_thread.joinable()) m_thread.join();
  }

  std::thread m_thread;
  std::int64_t m_count = -1;
  bool m_reserved = false;
};

bool reserveChart(OsmReader& r, ObjectRowsAhead& objectRows) {
  std::int64_t junctions = 0, pointWays = 0, relationPointWays = 0, areaWays = 0, relationAreaWays = 0, lineWays = 0,
               relationLineWays = 0;
  for (const OsmNodeRecord& node : r.nodes) junctions += OsmNodeUse(node) == 3;
  for (const OsmWayRecord& way : r.ways) {
    pointWays += (way.use & 0x01) != 0;
    relationPointWays += (way.use & 0x10) != 0;
    areaWays += (way.use & 0x08) != 0;
    relationAreaWays += (way.use & 0x80) != 0;
    lineWays += (way.use & 0x04) != 0;
    relationLineWays += (way.use & 0x40) != 0;
  }
  const std::int64_t nodes = junctions + pointWays + relationPointWays;
  const std::int64_t areas = areaWays + relationAreaWays;
  const std::int64_t lines = areas + lineWays + relationLineWays;
  const std::int64_t objects = objectRowsWanted(r);
  ChTopology* topology = &r.chart->topology;
  const auto reserve = [](std::int64_t n, int (*fn)(ChTopology*, std::int32_t), ChTopology* t) {
    const std::int32_t count = asCount(n);
    return count < 0 ? 1 : fn(t, count);
  };
  if (!reserveOrReport(r, reserve(nodes, ch_ReserveNodes, topology), "no memory to allocate %lld nodes", nodes) ||
      !reserveOrReport(r, reserve(r.edgeEstimate, ch_ReserveEdges, topology), "no memory to allocate %lld edges",
                       r.edgeEstimate) ||
      !reserveOrReport(r, reserve(lines, ch_ReserveLines, topology), "no memory to allocate %lld lines",
                       lines - areas) ||
      !reserveOrReport(r, reserve(areas, ch_ReserveAreas, topology), "no memory to allocate %lld faces", areas) ||
      !reserveOrReport(r, objectRows.reserved(objects) || ReserveObjectRows(r.chart->featureTable, objects) ? 0 : 1,
                       "no memory to allocate %lld objects", objects))
    return false;
  // Pass V fills the tables alone. The edge estimate counts every junction
  // end and runs to about twice the edges made, and pages written and not
  // filled would stay resident into the export: edges are written ahead
  // only as far as one per line, which every placed way makes.
  if (const unsigned threads = osm_detail::readerThreads(r); threads > 1)
    ch_WriteRecordsAhead(topology, asCount(nodes), asCount(std::min(r.edgeEstimate, lines)), asCount(lines), asCount(areas),
                         threads);
  osm_detail::ObjectMaker maker(*r.mapping);
  const std::int32_t descriptor = maker.create(city_plan::kClassMapDescriptor);
  if (descriptor < 0) {
    ConvReport(r.job,
               ConversionMessage(ConvSeverity::kFatal, ConvCode::kObject, "cannot create chart description object")
                   .inFile(r.mapping->path));
    return false;
  }
  maker.number(descriptor, city_plan::kAttrExtraLevel, 16);
  maker.text(descriptor, city_plan::kAttrDataSource, "OpenStreetMap");
  maker.number(descriptor, city_plan::kAttrRoutable, 1);
  return true;
}

struct PassSpec {
  const char* caption;
  osm_detail::StartHandler start;
  osm_detail::EndHandler end;
  osm_detail::NodeRunReplay replay = nullptr;
  osm_detail::NdHandler nd = nullptr;
  osm_detail::TagHandler tag = nullptr;
};

bool rerun(OsmReader& r, std::FILE*& file, const char* path, const PassSpec& pass, std::uint64_t total) {
  std::fclose(file);
  file = std::fopen(path, "rb");
  if (!file) {
    ConvReportCannotOpen(r.job, path);
    return false;
  }
  r.resetForPass();
  r.passNd = pass.nd;
  r.passTag = pass.tag;
  r.progress.Start(pass.caption, total);
  return r.runPass(file, pass.start, pass.end, pass.replay);
}

// A pass over the ways' node lists that pass II recorded.
bool walkWays(OsmReader& r, const char* caption, std::uint64_t total, bool (*walk)(OsmReader&)) {
  r.resetForPass();
  r.progress.Start(caption, total);
  if (walk(r)) return true;
  ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kDamagedInput, r.errorText)
                        .inFile(r.mapping->path)
                        .about("OSM parser error"));
  return false;
}

// What only the passes read: the finishing step works on the chart alone.
void releaseAfterGeometry(OsmReader& r) {
  using osm_detail::releaseStorage;
  releaseStorage(r.nodeRun.tagged);
  releaseStorage(r.nodeRun.tagText);
  releaseStorage(r.elementTape.chunks);
  releaseStorage(r.nodes);
  releaseStorage(r.ways);
  releaseStorage(r.relationSlots);
  r.wayNodeLists = osm_detail::OsmWayNodeLists{};
  releaseStorage(r.addressIndex.nodes);
  releaseStorage(r.addressIndex.ways);
  r.addressIndex.built = false;
}

// A node run the later passes cannot take (a bounds line changed the
// longitude wrap after it began) is not kept, nor the element tape, which
// they reach only after the run.
void releaseUnusableRecord(OsmReader& r) {
  using osm_detail::releaseStorage;
  if (r.nodeRun.usable(r.wrap)) return;
  r.nodeRun.plain = false;  // and it stays unusable
  releaseStorage(r.nodeRun.chunks);
  releaseStorage(r.nodeRun.tagged);
  releaseStorage(r.nodeRun.tagText);
  releaseStorage(r.elementTape.chunks);
}

// The passes after the file at path was opened; the chart (named after the
// file the user gave, r.mapping->path), when made, stays in r. False with
// r.order.disorder set when pass I found the elements out of order.
bool runPasses(OsmReader& r, std::FILE*& file, const char* path, double scale) {
  using namespace osm_detail;
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  const auto size = static_cast<std::uint64_t>(length < 0 ? 0 : length);
  r.progress.Start("Processing OSM I ...", size);
  if (!runStructurePass(r, file, path, size)) return false;
  if (!r.order.disorder.empty()) return false;
  closeElementTape(r);
  releaseUnusableRecord(r);
  if (!prepareAfterStructure(r, scale, chartPathOf(r.mapping->path))) return false;

  const auto counted = [&](std::int64_t a, std::int64_t b = 0, std::int64_t c = 0) {
    return static_cast<std::uint64_t>(a + b + c);
  };
  if (!rerun(r, file, path, {"Processing OSM II ...", tablesStart, tablesEnd, replayTableNodes, tablesNd, tablesTag},
             counted(r.nodesCounted, r.waysCounted, r.relationsCounted)))
    return false;
  lookUpPendingRefs(r);  // before the node table is sorted again
  r.wayMappings.reset();
  if (r.waysLoaded == 0 && r.nodesLoaded != r.nodesCounted) {
    ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kDamagedInput,
                                        ConvFormat("loaded %lld nodes of %lld", static_cast<long long>(r.nodesLoaded),
                                                   static_cast<long long>(r.nodesCounted)))
                          .inFile(path)
                          .about("OSM parser error"));
    return false;
  }
  SortById(r.nodes);
  SortById(r.ways);
  ObjectRowsAhead objectRows(r);
  if (!walkWays(r, "Processing OSM III ...", counted(r.nodesCounted), markAllJunctions)) return false;
  linkTwinNodes(r);
  if (!walkWays(r, "Processing OSM IV ...", counted(r.waysCounted, r.nodesCounted), walkAllGaps)) return false;
  if (!reserveChart(r, objectRows)) return false;
  // Pass V and the finishing step fill the chart's heaps as fast as one
  // thread can.
  const ChartPagesAhead pagesAhead(r.chart, osm_detail::readerThreads(r) > 1);
  r.releaseTape = true;
  const bool placed =
      rerun(r, file, path, {"Processing OSM V ...", geometryStart, geometryEnd, replayGeometryNodes, geometryNd, elementTag},
            counted(r.relationsCounted, r.waysCounted, r.nodesCounted));
  // Also after a stop: the contours made until then were checked as made.
  checkPutOffContours(r);
  if (!placed) return false;
  // The run's place stays: the finishing step's messages are placed by it.
  releaseAfterGeometry(r);
  if (finishOsmLoad(r)) return true;
  ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kGeneral, r.errorText)
                        .inFile(path)
                        .about("OSM loading error"));
  return false;
}

std::unique_ptr<OsmReader> makeReader(ConversionJob& job, const char* path, const char* language, const double* bounds,
                                      std::uint32_t options, const OsmLoadTuning& tuning) {
  auto reader = std::make_unique<OsmReader>(job, options);
  if (!reader->valid()) return nullptr;
  reader->mapping->path = path;
  reader->max24 = tuning.max24;
  reader->threads = tuning.threads;
  reader->partBytes = tuning.partBytes;
  if (language && *language) {
    reader->nameKey = reader->mapping->nameKey = lowerKey("name:", language);
    reader->streetKey = reader->mapping->streetKey = lowerKey("addr:street:", language);
  }
  if (bounds) {
    reader->north = bounds[0];
    reader->west = bounds[1];
    reader->south = bounds[2];
    reader->east = bounds[3];
    if (reader->west > 0 && reader->east < 0) {
      reader->wrap |= 1;
      reader->east += 360;
    }
  }
  return reader;
}

// The passes over the file at path, out of memory reported.
bool runGuarded(OsmReader& r, std::FILE*& file, const char* path, double scale) {
  try {
    return runPasses(r, file, path, scale);
  } catch (const std::bad_alloc&) {
    ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory")
                          .inFile(r.mapping->path)
                          .about("OSM loading error"));
  }
  return false;
}

// Where the ordered copy of the file goes: beside it (the chart is written
// there too, and a country's copy may not fit the temporary folder), else in
// the temporary folder.
std::FILE* createOrderedCopy(const std::string& path, std::string& copyPath) {
  const std::string name = ".ordered" + std::to_string(getpid()) + ".osm";
  copyPath = path + name;
  if (std::FILE* file = std::fopen(copyPath.c_str(), "w+b")) return file;
  std::error_code error;
  copyPath = (std::filesystem::temp_directory_path(error) / (std::filesystem::path(path).filename().string() + name)).string();
  return error ? nullptr : std::fopen(copyPath.c_str(), "w+b");
}

// The load of the file through a copy with its elements in order (the first
// reading found them out of order); the reader is the one for the copy.
bool loadOrderedCopy(OsmReader& r, const char* path, const std::string& disorder, double scale) {
  ConvPrint(r.job, ConvFormat("%s -- elements out of order (%s): read in the order nodes, ways, relations by ascending "
                              "id (places in messages are those of that order)",
                              path, disorder.c_str())
                       .c_str());
  std::string copyPath, error;
  std::FILE* copy = createOrderedCopy(path, copyPath);
  std::FILE* source = copy ? std::fopen(path, "rb") : nullptr;
  bool loaded = false;
  if (!copy || !source) {
    error = copy ? "cannot read the file again" : "cannot create an ordered copy";
  } else if (osm_detail::WriteOrderedOsmCopy(source, copy, error)) {
    std::FILE* file = copy;
    std::rewind(file);
    loaded = runGuarded(r, file, copyPath.c_str(), scale);
    copy = file;
  }
  if (source) std::fclose(source);
  if (copy) std::fclose(copy);
  std::error_code removed;
  if (!copyPath.empty()) std::filesystem::remove(copyPath, removed);
  if (!error.empty())
    ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kDamagedInput, error)
                          .inFile(path)
                          .about("OSM parser error"));
  else if (!loaded && !r.order.disorder.empty())
    ConvReport(r.job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kGeneral, "elements out of order: " + r.order.disorder)
                          .inFile(path)
                          .about("OSM parser error"));
  return loaded;
}

}  // namespace

int LoadOSM(ConversionJob& job, const char* path, _chart_** chart, double scale, const char* language,
            const double* bounds, std::uint32_t options, int, OsmLoadTuning* tuning) {
  OsmLoadTuning defaults;
  if (!tuning) tuning = &defaults;
  tuning->parsedParts = 0;
  const std::int64_t started = ConversionClockMs(job);
  DictHandle* dictionary = cityPlanDictionary();
  if (!dictionary) {
    ConvReport(job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kDictionary, "cannot load dictionary 'city_plan'")
                        .inFile(path ? path : ""));
    return 0;
  }
  if (!path) return 0;
  if (!ConvInputIsAFile(job, path)) return 0;
  std::unique_ptr<OsmReader> reader = makeReader(job, path, language, bounds, options, *tuning);
  if (!reader) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    ConvReportCannotOpen(job, path);
    return 0;
  }
  const int previousProgress = ConvEnableProgress(job, (options & kOsmOptProgress) ? 1 : 0);
  bool loaded = runGuarded(*reader, file, path, scale);
  if (file) std::fclose(file);
  if (!loaded && !reader->order.disorder.empty()) {
    const std::string disorder = reader->order.disorder;
    reader = makeReader(job, path, language, bounds, options, *tuning);
    loaded = reader && loadOrderedCopy(*reader, path, disorder, scale);
  }
  _chart_* made = reader ? reader->chart : nullptr;
  // A load that stopped leaves a chart without the rest of the file (an
  // empty one when the stop came before pass V): handed on, it failed later
  // steps for reasons that hid the load's own message.
  if (!loaded && made) {
    Load_CloseChart(made);
    made = nullptr;
  }
  if (reader) {
    reader->chart = nullptr;
    tuning->parsedParts = reader->parsedParts;
  }
  if (chart) *chart = made;
  printTiming(job, path, ConversionClockMs(job) - started);
  ConvProgressEnd(job);
  ConvEnableProgress(job, previousProgress);
  return made ? 1 : 0;
}

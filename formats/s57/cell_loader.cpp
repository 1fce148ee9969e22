/*
 * Loads an S-57 edition 3 cell or a DX90 data set into a chart the caller has already made. Both
 * paths read the catalogue and the data set description, work out the area, set the projection,
 * pick a dictionary, read the records, then resolve feature links and fit the border. The order
 * matters: the projection step settles the coordinate factor the readers use, and links need their
 * target features to exist. Until the feature table is put into the chart a failure destroys it;
 * after that it stays with the chart. Edition 3 cells read from a file then get their updates.
 */
#include "formats/s57/cell_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/load_verdict.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_area.h"
#include "formats/s57/cell_reader.h"
#include "formats/s57/dataset_description.h"
#include "formats/s57/dx90_area.h"
#include "formats/s57/dx90_records.h"
#include "formats/s57/element_names.h"
#include "formats/s57/feature_keys.h"
#include "formats/s57/feature_links.h"
#include "formats/s57/log_findings.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57/update_loader.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "support/tool/tool_heap.h"
#include "support/tool/path_utils.h"

namespace {

using formats::s57::CellContext;
using formats::s57::GeoArea;

constexpr int kOptionDataKind = 11;
constexpr int kDx90Kind = 2;
constexpr int kEdition3Kind = 3;
// Used for the projection when the data set gives no compilation scale (CSCL 0).
constexpr double kDefaultScale = 1000000.0;
constexpr int kNoDataFileCode = 428;
constexpr int kNoDescriptionCode = 75;
constexpr std::uint32_t kFormatDx90 = 2;  // the feature table's chart format type of DX90 data sets
constexpr int kIllegalRecordName = 76;

// Lets each early return of the loaders release the catalogue through the library's own function.
struct CatalogFree {
  void operator()(S57Catalog* catalog) const { S57Cat_Free(catalog); }
};
using CatalogPtr = std::unique_ptr<S57Catalog, CatalogFree>;

// The engine gives a new element the first free slot of its table, walking
// the table to find it. A load deletes nothing (a failed creation gives back
// the slot it took at the end), so when no slot is free at its start every
// element it makes lands at the end anyway: appending at once gives the same
// indices without a walk per element.
class AppendWhileFull {
 public:
  // The flag is raised only when this object found it clear and the tables full, and m_set
  // remembers that. The destructor therefore leaves alone a flag that someone else had set.
  explicit AppendWhileFull(ChTopology& topology) : m_topology(topology), m_set(noFreeSlot(topology)) {
    if (m_set) m_topology.flags |= kChTopoAppendOnly;
  }
  ~AppendWhileFull() {
    if (m_set) m_topology.flags &= ~kChTopoAppendOnly;
  }
  AppendWhileFull(const AppendWhileFull&) = delete;
  AppendWhileFull& operator=(const AppendWhileFull&) = delete;

 private:
  static bool noFreeSlot(const ChTopology& topology) {
    const chart::model::Elements elements(&topology);
    // A flag that is already set counts as "do not set", so a nested guard cannot clear the outer
    // one's flag early.
    if (!elements.present() || (topology.flags & kChTopoAppendOnly)) return false;
    const std::pair<std::uint32_t, std::int32_t> groups[] = {{kChKindNode, elements.nodes().count()},
                                                             {kChKindEdge, elements.edges().count()},
                                                             {kChKindLine, elements.lines().count()},
                                                             {kChKindArea, elements.areas().count()}};
    for (const auto& [kind, count] : groups) {
      // Index 0 means "none" in element lookups, so the walk starts at 1. A table with a count of
      // 0 or 1 has no free slot and does not prevent appending.
      for (std::int32_t i = 1; i < count; ++i) {
        if (!chart::model::isLiveElement(&topology, kind, i)) return false;
      }
    }
    return true;
  }

  ChTopology& m_topology;
  bool m_set;
};

struct FileClose {
  void operator()(Iso8211File* file) const { Iso8211_Close(file); }
};
using FilePtr = std::unique_ptr<Iso8211File, FileClose>;

// The fixed-size fields may be filled to the last character without a terminating zero, so the
// length is bounded by the field's size.
std::string fixedText(const char* chars, std::size_t size) { return std::string(chars, strnlen(chars, size)); }

// The dictionary version a data set asks for when no dictionary matches its
// product (PRSP): by PRSP, else by the S-57 edition.
int derivedVersion(const std::string& prsp, const std::string& sted, const std::string& pred, int kind) {
  struct ByPrsp {
    const char* prsp;
    int version;
    bool editionDependent;
  };
  static constexpr ByPrsp kVersions[] = {{"010", 303, false}, {"054", 1333, true}, {"055", 1343, true},
                                         {"053", 1353, true}, {"051", 1363, true}, {"052", 1373, true},
                                         {"056", 1383, true}};
  for (const ByPrsp& entry : kVersions) {
    // PRSP "054" with PRED "2.0" gives 1333, with another PRED 333; "010" gives 303 whatever the
    // edition.
    if (prsp == entry.prsp) return entry.editionDependent && pred != "2.0" ? entry.version - 1000 : entry.version;
  }
  if (sted == "03.0") return 3;
  if (sted == "03.1") return 33;
  // Neither product nor S-57 edition is known here, so the data kind itself serves as the version:
  // 3 for an edition 3 data set.
  return kind;
}

DictHandle* firstDictionaryOfVersion(int version) {
  // The list of loaded dictionaries ends at the first null, and the earliest match in it wins.
  for (int i = 0; DictHandle* dictionary = ch_DictionaryAt(i); ++i) {
    if (Dict_GetVersion(dictionary) == version) return dictionary;
  }
  return nullptr;
}

void printLine(const char* format, const char* text = "") {
  char line[512];
  // The format may hold one %s at most, since only one text is passed. A longer line is cut to the
  // buffer.
  std::snprintf(line, sizeof line, format, text);
  S57Log_PrintLine(line);
}

void printDictionaryLoaded(const DictHandle* dictionary) {
  char line[512];
  const char* title = Dict_GetTitle(dictionary);
  std::snprintf(line, sizeof line, "Dictionary file %s.dic, ver.%i ['%s'] loaded", Dict_GetFileTitle(dictionary),
                static_cast<int>(Dict_GetVersion(dictionary)), title ? title : "");
  S57Log_PrintLine(line);
}

// The end of a failed load: the pending message, the log detached.
int failLoad() {
  // Reporting must come before clearing, or the reason for the failure would be lost. The return
  // value is the loader's failure code, so callers can return this call directly.
  S57Log_Report(nullptr, -1, S57LOG_KIND_PLAIN, 0, -1, 0);
  S57Log_ClearError();
  S57Log_Begin(nullptr);
  return 1;
}

// The chart's coordinates: geographic, COMF units per degree, on the data
// set's datum.
void setGeoContext(_chart_& chart, ChDatasetParams& params) {
  const double scale = params.cscl != 0 ? params.cscl : kDefaultScale;
  // Written back into the parameters, not just used here: the cell readers later take their factor
  // from the same field, and a factor of 0 would end up as a divisor or scale.
  if (params.comf == 0) params.comf = 1;
  const char* known = params.hdat != 0 ? Geod_FindDatumByKey(params.hdat) : nullptr;
  // A missing HDAT and one the datum table does not know both fall back to W84, and the log line
  // below shows the datum in use.
  const char* datum = known ? known : "W84";
  GeodProjection record{};
  const double factor = params.comf;
  Geod_InitNoProjection(0.0, 0.0, factor, 1.0, factor, 1.0, scale, 1.0, datum, &record);
  char line[160];
  std::snprintf(line, sizeof line, "Scale 1:%lu, coordinate factor %lu, horizontal datum %s",
                static_cast<unsigned long>(std::lround(scale)), static_cast<unsigned long>(params.comf), datum);
  S57Log_PrintLine(line);
  *chart.projection = record;
  // The function table is created for the chart's own projection record, so the finished record
  // has to be copied there first.
  chart.projectionFuncs = Load_CreateProjectionFuncs(chart.heap, chart.projection);
}

// The edition 3 object catalogue by the data set's S-57 edition.
int catalogueVersion(const std::string& sted) { return sted == "03.0" ? 3 : 33; }

// The dictionary of the data set's product. Without the product's own
// dictionary the log names the one wanted and the product; a product other
// than an ENC (an inland ENC, say) is then read with the edition 3 object
// catalogue, whose classes and attributes most of its data uses: what the
// catalogue does not know is reported record by record and left out.
DictHandle* chooseDictionary(_chart_& chart, const ChDatasetParams& params, DictHandle* hookDictionary, int kind) {
  // The searches run from the most specific to the least: the host's choice, a dictionary made for
  // the product, one of the derived version, and last the general object catalogue.
  if (hookDictionary) return hookDictionary;
  const std::string prsp = fixedText(params.prsp.data(), params.prsp.size());
  const std::string sted = fixedText(params.sted.data(), params.sted.size());
  const std::string pred = params.pred ? params.pred : "";
  if (kind == kEdition3Kind) {
    if (DictHandle* chosen = S57_ChooseDictionary(prsp.c_str(), sted.c_str(), pred.c_str(), params.prof)) return chosen;
  }
  const int version = derivedVersion(prsp, sted, pred, kind);
  if (DictHandle* dictionary = firstDictionaryOfVersion(version)) return dictionary;
  const std::string name = params.psdn && *params.psdn ? std::string(" '") + params.psdn + "'" : std::string();
  char line[512];
  std::snprintf(line, sizeof line,
                "No dictionary of version %i is loaded for the data set's product (PRSP %s%s, edition %s, S-57 %s)",
                version, prsp.c_str(), name.c_str(), pred.c_str(), sted.c_str());
  S57Log_PrintLine(line);
  const int catalogue = catalogueVersion(sted);
  // The fallback is searched only when it would be a different version from the one just looked
  // for. For PRSP "010" and edition "03.1" the search goes from 303 to 33; had the derived version
  // been 33 already, a second search could find nothing new.
  DictHandle* fallback = version != catalogue && version != 0 ? firstDictionaryOfVersion(catalogue) : nullptr;
  if (!fallback) return nullptr;
  S57Log_PrintLine("The data set is read with the edition 3 object catalogue: object classes and attributes "
                   "it does not know are reported and left out");
  // Marks the chart so that a load with a substituted dictionary does not count as a clean one.
  ch_NoteLoadVerdict(&chart, kChLoadWithWarnings);
  return fallback;
}

// The update files that follow the base cell, found through its catalogue;
// a failed update ends the loop but not the load.
void loadFollowingUpdates(const char* source, _chart_& chart, void* messageList, const S57Catalog& catalog,
                          const DictHandle* dictionary) {
  S57Log_PrintLine(" ");
  // The next number is worked out afresh from the feature table on each pass, so the loop follows
  // what has been applied to the chart. Zero ends it.
  for (std::uint32_t number = ch_NextUpdateNumber(chart.featureTable); number != 0;
       number = ch_NextUpdateNumber(chart.featureTable)) {
    const char* listed = S57Cat_FindDataFile(static_cast<int>(number), source, &catalog);
    if (!listed) {
      // A cell read without its catalogue has its updates found beside it
      // by whoever applies them; a catalogue that lists later ones has a gap.
      if (!S57Cat_IsMadeWithoutCatalog(&catalog)) S57_ReportUpdatesNotApplied(&chart, source, &catalog, number, false);
      break;
    }
    const std::string path = listed;
    S57_BeginUpdateLog(messageList, number, path.c_str());
    if (S57_ReadUpdate(dictionary, nullptr, &chart, path.c_str(), &catalog, ISO8211_STREAM_FILE) != 0) {
      S57Log_PrintLine("    ...Update loading error...");
      S57_ReportUpdatesNotApplied(&chart, source, &catalog, number, true);
      // Later updates build on this one, so none is tried after it. The base cell and the updates
      // already applied stay in the chart.
      break;
    }
    S57Log_PrintLine("Update loaded");
    S57Log_PrintTotals();
    if (formats::s57::noteLogFindings(&chart)) S57Log_PrintLine(formats::s57::kIncompleteLine);
    S57Log_PrintLine(std::string(67, '=').c_str());
  }
}


// The DX90 description file ("DS" entry): records named "D?_" with digits in
// characters 5 to 9; "DS" gives EXPP, PROF, DSNM, EDTN, ISDT, UADT and COMT,
// "DP" HDAT, VDAT, SDAT, CSCL, DUNI and HUNI, "DH" PSDN and PRED, in that
// order in the field after the name. 0, or 1 when the description cannot be read.
int S57_ReadDx90Description(const S57Catalog& catalog, ChFeatureTable& table) {
  if (S57Cat_IsSingleDx90(&catalog)) return S57_Dx90SingleCellParams(&catalog, &table.datasetParams);
  const char* file = S57Cat_FindByCode(&catalog, "DS");
  if (!file) {
    // Only set here; the caller's failLoad reports it.
    S57Log_SetError(kNoDescriptionCode, nullptr, 0);
    return 1;
  }
  FilePtr description(Iso8211_OpenFile((catalog.folder + file).c_str()));
  if (!description) return 1;
  // Creates the parameter block that the records below fill in. The scale it may have set is then
  // cleared, so that CSCL comes from a "DP" record or remains 0 for the later scale step.
  S57_Dx90SingleCellParams(&catalog, &table.datasetParams);
  ChDatasetParams& params = *table.datasetParams;
  params.cscl = 0;
  Iso8211Record record;
  while (Iso8211_ReadRecord(description.get(), &record)) {
    // Entry 0 is passed over: the name is in entry 1 and the values in entry 2, so a record with
    // fewer than two entries has nothing to read.
    if (record.entries.size() < 2) continue;
    const Iso8211DirEntry& nameField = record.entries[1];
    std::string name(reinterpret_cast<const char*>(record.fieldBytes(nameField)),
                     static_cast<std::size_t>(std::max<std::int64_t>(nameField.length, 0)));
    // Cuts the name at its first unit or field terminator and to 10 characters at most. When there
    // is no terminator, find_first_of gives npos and the limit of 10 applies.
    name = name.substr(0, std::min<std::size_t>(name.find_first_of("\x1e\x1f"), 10));
    // A wrong third character is only reported; the record is still used if the tests below pass.
    if (name.size() > 2 && name[2] != '_') {
      S57Log_ReportNow(kIllegalRecordName, name.c_str(), 0, file, record.fileOffset);
    }
    // Positions 4 to 8 counted from zero: "DS__00001" passes, while "DS__0001" is too short.
    const bool digits = name.size() >= 9 && std::all_of(name.begin() + 4, name.begin() + 9, [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (name.empty() || name[0] != 'D' || !digits) {
      // One bad name gives up the whole description. The pointer is cleared after the block is
      // freed because the caller destroys the table next.
      chart::model::freeDatasetParams(table.datasetParams);
      table.datasetParams = nullptr;
      return 1;
    }
    std::vector<std::string> values;
    if (record.entries.size() > 2) {
      const Iso8211DirEntry& field = record.entries[2];
      std::string text(reinterpret_cast<const char*>(record.fieldBytes(field)),
                       static_cast<std::size_t>(std::max<std::int64_t>(field.length, 0)));
      if (!text.empty() && text.back() == ISO8211_FIELD_TERMINATOR) text.pop_back();
      // Empty values are kept, since the meaning of a value depends on its position: "a", an empty
      // value and "b" give three entries. A separator at the very end gives a last empty entry,
      // which is why start may equal the size.
      for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = text.find(ISO8211_UNIT_TERMINATOR, start);
        values.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    // A value that is absent or not a number reads as 0, so short records need no checks of their
    // own.
    auto number = [&values](std::size_t i) { return i < values.size() ? std::strtoul(values[i].c_str(), nullptr, 10) : 0ul; };
    if (name.rfind("DS", 0) == 0) {
      params.expp = static_cast<std::uint8_t>(number(0));
      params.prof = static_cast<std::uint8_t>(number(1));
      params.uadt = static_cast<std::uint32_t>(number(5));
      params.isdt = static_cast<std::uint32_t>(number(4));
    } else if (name.rfind("DH", 0) == 0) {
      // An absent value leaves the old text in place. A present one, even if empty, replaces it:
      // the old copy is freed first, and the new one comes from the same process heap.
      auto keep = [&values](std::size_t i, char*& slot) {
        if (i >= values.size()) return;
        if (slot) Tool_HeapFree(Tool_ProcessHeap(), slot);
        slot = Tool_HeapStrDup(Tool_ProcessHeap(), values[i].c_str());
      };
      keep(0, params.psdn);
      keep(1, params.pred);
    } else if (name.rfind("DP", 0) == 0) {
      params.hdat = static_cast<std::uint8_t>(number(0));
      params.vdat = static_cast<std::uint8_t>(number(1));
      params.sdat = static_cast<std::uint8_t>(number(2));
      params.cscl = static_cast<std::uint32_t>(number(3));
      params.duni = static_cast<std::uint8_t>(number(4));
      params.huni = static_cast<std::uint8_t>(number(5));
    }
  }
  return 0;
}

// A DX90 data set (or single cell) into the chart, steps as for edition 3.
int loadDx90(const char* source, _chart_& chart, DictHandle* hookDictionary) {
  CatalogPtr catalog(S57Cat_ReadDx90(source));
  if (!catalog) return failLoad();
  ChFeatureTable* table = ch_CreateFeatureTable();
  if (!table) return failLoad();
  if (S57Cat_IsSingleDx90(catalog.get())) {
    S57Log_PrintLine("LOADER WARNING:");
    S57Log_PrintLine(" Data set comprises 1 cell file and no meta files");
  }
  S57Log_PrintLine("Loading data set description...");
  if (S57_ReadDx90Description(*catalog, *table) != 0 || !table->datasetParams) {
    ch_DestroyFeatureTable(table);
    return failLoad();
  }
  GeoArea area;
  // The two calls signal in opposite ways: S57_Dx90Area gives 0 when it has no area,
  // S57_Dx90Extent gives nonzero when it fails. The second is tried only after the first found
  // nothing.
  if (S57_Dx90Area(catalog.get(), &area) == 0 && S57_Dx90Extent(catalog.get(), &area) != 0) {
    S57Log_PrintLine("Cannot detect geographical area of the dataset");
    ch_DestroyFeatureTable(table);
    S57Log_Begin(nullptr);
    return 1;
  }
  S57Log_PrintLine("Creating geo context...");
  ChDatasetParams& params = *table->datasetParams;
  // Must run before setGeoContext, which reads the scale and factor from these parameters and
  // replaces zeros by defaults.
  S57_CellScaleAndFactor(catalog.get(), &params);
  setGeoContext(chart, params);
  // From here on the table belongs to the chart, so the failure return below does not destroy it.
  chart.featureTable = table;
  S57Log_PrintLine("Loading proper dictionary file...");
  DictHandle* dictionary = hookDictionary ? hookDictionary : firstDictionaryOfVersion(kDx90Kind);
  if (!dictionary || Dict_GetVersion(dictionary) == 0) return failLoad();
  printDictionaryLoaded(dictionary);
  char line[512];
  std::vector<formats::s57::PendingLink> pendingLinks;
  // The sounding factor stays at its default of 10, and no feature index is set, so feature
  // lookups go to the engine. The dx90 flag makes names compare over all 10 bytes.
  CellContext cell;
  cell.chart = &chart;
  cell.topology = &chart.topology;
  cell.dictionary = dictionary;
  cell.comf = params.comf;
  cell.pendingLinks = &pendingLinks;
  formats::s57::ElementNames names(&chart.topology);
  cell.names = &names;
  cell.dx90 = true;
  {
    // The block ends the append mode once the cells are read, before links are resolved and the
    // border is fitted.
    const AppendWhileFull appending(chart.topology);
    for (const S57CatalogEntry& entry : catalog->files) {  // each distinct file once
      std::string lower = Tool_FileNamePart(entry.file.c_str());
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Files whose names begin with "ct" or "ds", in either case, hold the catalogue and the
      // description, not cell records.
      if (lower.rfind("ct", 0) == 0 || lower.rfind("ds", 0) == 0) continue;
      S57Log_PrintLine(" ");
      printLine("Loading the cell %s in S57/2 (DX90) format...", entry.file.c_str());
      S57Log_PrintLine(" ");
      S57_ReadDx90Cell(cell, *catalog, entry.file.c_str());
    }
  }
  // Run once after the last file, because a feature may point to one that a later file brings.
  formats::s57::S57_ResolveFeatureLinks(cell);
  ch_FitBorder(&chart.topology);
  chart.projection->geoBounds = {area.north, area.west, area.south, area.east};
  // Replaces only the format bits and keeps the table's other flags.
  table->flags = (table->flags & ~kChFormatTypeMask) | kFormatDx90;
  S57Log_PrintLine("Data set loaded");
  if (S57_Dx90MadeNodes() != 0) {
    std::snprintf(line, sizeof line, "%i connected nodes have been created (XX___...)", S57_Dx90MadeNodes());
    S57Log_PrintLine(line);
  }
  S57Log_PrintTotals();
  if (formats::s57::noteLogFindings(&chart)) S57Log_PrintLine(formats::s57::kIncompleteLine);
  S57Log_PrintLine(std::string(67, '=').c_str());
  S57Log_ClearError();
  S57Log_Begin(nullptr);
  return 0;
}

}  // namespace

DictHandle* S57_ChooseDictionary(const char* prsp, const char* sted, const char* pred, int prof) {
  (void)sted;
  if (!prsp || !*prsp) return nullptr;
  // "ENC" stands for product 0, other texts for their number: "010" is compared as 10.
  const int product = std::strcmp(prsp, "ENC") == 0 ? 0 : std::atoi(prsp);
  const std::string edition = pred ? std::string(pred).substr(0, 3) : std::string();
  for (int i = 0; DictHandle* dictionary = ch_DictionaryAt(i); ++i) {
    if (Dict_GetProductSpec(dictionary) != product || Dict_GetWriteProfile(dictionary) != prof) continue;
    // Only the first three characters of PRED count, so "2.0" accepts a dictionary whose edition
    // begins with "2.0". An empty PRED accepts any edition.
    if (!edition.empty() && std::string(Dict_GetProductEdition(dictionary)).rfind(edition, 0) != 0) continue;
    return dictionary;
  }
  return nullptr;
}

// Gives 0 on success and 1 when the chart has no projection functions, an output is null or the
// conversion fails. The outputs are written only on success.
int S57_ChartToGeo(const _chart_* chart, _xy_ point, double* lat, double* lon) {
  if (!chart || !chart->projectionFuncs || !lat || !lon) return 1;
  GeodGeoPoint geo;
  if (chart->projectionFuncs->chartToGeo(GeodXY{static_cast<double>(point.x), static_cast<double>(point.y)}, &geo,
                                         *chart->projection) != 0) {
    return 1;
  }
  *lat = geo.lat;
  *lon = geo.lon;
  return 0;
}

int S57_GeoToChart(const _chart_* chart, _xy_* point, double lat, double lon) {
  if (!chart || !chart->projectionFuncs || !point) return 1;
  GeodXY plane;
  if (chart->projectionFuncs->geoToChart(GeodGeoPoint{lat, lon}, &plane, *chart->projection) != 0) return 1;
  // Rounded to the nearest chart unit with halves away from zero: 10.5 becomes 11 and -10.5
  // becomes -11. On failure the point is left as it was.
  point->x = static_cast<std::int32_t>(std::lround(plane.x));
  point->y = static_cast<std::int32_t>(std::lround(plane.y));
  return 0;
}

// Fills the chart in the slot in place and gives 0, or 1 on failure. The chart must exist already
// and needs its projection record. A block stream has no catalogue on disk, so it gets one made in
// memory and no updates are looked for.
int S57_LoadCell(const char* source, _chart_** chartSlot, void* messageList, int streamKind, Iso8211Block* block) {
  if (!source || !chartSlot || !*chartSlot) return 1;
  _chart_& chart = **chartSlot;
  int kind = Tool_GetOption(kOptionDataKind);
  DictHandle* hookDictionary = nullptr;
  // The host is asked for a dictionary only when option 11 leaves the kind open. The version of
  // its answer then decides the path: version 2 leads to the DX90 loader, and version 0 or no
  // answer means edition 3.
  if (kind == 0) {
    hookDictionary = static_cast<DictHandle*>(Tool_AskChartDictionary(const_cast<char*>(source)));
    kind = hookDictionary ? (Dict_GetVersion(hookDictionary) != 0 ? Dict_GetVersion(hookDictionary) : kEdition3Kind)
                          : kEdition3Kind;
  }
  S57Log_Begin(messageList);
  if (kind == kDx90Kind) {
    S57Log_PrintLine("Loading catalogue file...");
    return loadDx90(source, chart, hookDictionary);
  }
  S57Log_PrintLine("Loading catalogue file...");
  const bool fromFile = streamKind == ISO8211_STREAM_FILE;
  CatalogPtr catalog(fromFile ? S57Cat_Read(source) : new S57Catalog{});
  if (!catalog) return failLoad();
  if (!fromFile) {
    catalog->kind = S57CAT_KIND_EDITION3;
    S57Cat_MakeWithoutCatalog(nullptr, catalog.get());
  }
  ChFeatureTable* table = ch_CreateFeatureTable();
  if (!table) return failLoad();
  table->datasetParams = chart::model::newDatasetParams();

  S57Log_PrintLine("Loading data set description...");
  const S57CatalogEntry* entry = S57Cat_FindFile(catalog.get(), fromFile ? source : nullptr);
  if (!entry) S57Log_SetError(kNoDataFileCode, nullptr, 0);
  const std::string cellPath = fromFile && entry ? catalog->folder + entry->file : std::string(source);
  FilePtr file(entry ? Iso8211_Open(cellPath.c_str(), streamKind, block) : nullptr);
  // The order of the tests matters: each one relies on the pointers the earlier ones found
  // non-null. An entry that was not found arrives here as a null file, with its error already set.
  if (!file || !table->datasetParams || !formats::s57::S57_ReadDatasetDescription(*file, *table->datasetParams)) {
    if (file) S57Log_Report(file->name.c_str(), -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    ch_DestroyFeatureTable(table);
    return failLoad();
  }
  ChDatasetParams& params = *table->datasetParams;

  GeoArea area;
  // A factor of 0 is taken as 1 here because setGeoContext, which makes the same replacement in
  // the parameters, has not run yet.
  const bool hasArea = formats::s57::S57_CellArea(entry, file.get(), params.comf ? params.comf : 1, area) != formats::s57::kNoArea;
  // The description and the area are all this handle was for; S57_ReadCell is given the path and
  // stream to read from.
  file.reset();
  if (!hasArea) {
    S57Log_PrintLine("Cannot detect geographical area of the dataset");
    ch_DestroyFeatureTable(table);
    S57Log_Begin(nullptr);
    return 1;
  }
  S57Log_PrintLine("Creating geo context...");
  setGeoContext(chart, params);
  // The chart owns the table from here on, so later failures return without destroying it.
  chart.featureTable = table;

  S57Log_PrintLine("Loading proper dictionary file...");
  DictHandle* dictionary = chooseDictionary(chart, params, hookDictionary, kind);
  if (!dictionary || Dict_GetVersion(dictionary) == 0) return failLoad();
  printDictionaryLoaded(dictionary);

  S57Log_PrintLine(" ");
  printLine("Loading the cell %s in S57/3 format...", source);
  S57Log_PrintLine(" ");
  std::vector<formats::s57::PendingLink> pendingLinks;
  CellContext cell;
  cell.chart = &chart;
  cell.topology = &chart.topology;
  cell.dictionary = dictionary;
  cell.fileName = Tool_FileNamePart(cellPath.c_str());
  // Read after setGeoContext, so it is never 0. The sounding factor has no such step and gets its
  // default on the next line.
  cell.comf = params.comf;
  cell.somf = params.somf ? params.somf : 10;
  cell.aall = params.aall;
  cell.nall = params.nall;
  cell.agency = params.agen;
  // A missing UPDN does not count as a base cell; only a text that reads as 0 does.
  cell.baseCell = params.updn && std::atoi(params.updn) == 0;
  cell.pendingLinks = &pendingLinks;
  formats::s57::ElementNames names(&chart.topology);
  cell.names = &names;
  formats::s57::FeatureKeys features(table);
  cell.features = &features;
  int read = 0;
  {
    // Limited to the reading of the base cell: updates may delete elements and leave free slots,
    // so they run with the flag back as it was.
    const AppendWhileFull appending(chart.topology);
    read = formats::s57::S57_ReadCell(cell, *catalog, cellPath, streamKind, block);
  }
  // A cell whose records stopped early was reported where it stopped; what
  // was read of it is no chart to use or to save over a good file.
  if (read != 0) {
    S57Log_ClearError();
    S57Log_Begin(nullptr);
    return 1;
  }
  formats::s57::S57_ResolveFeatureLinks(cell);

  ch_FitBorder(&chart.topology);
  chart.projection->geoBounds = {area.north, area.west, area.south, area.east};
  table->flags = (table->flags & ~kChFormatTypeMask) | kChFormatS57;
  S57Log_PrintLine("Data set loaded");
  S57Log_PrintTotals();
  if (formats::s57::noteLogFindings(&chart)) S57Log_PrintLine(formats::s57::kIncompleteLine);
  S57Log_PrintLine(std::string(67, '=').c_str());
  // The catalogue is still held here, since the update files are looked up in it.
  if (fromFile) loadFollowingUpdates(source, chart, messageList, *catalog, dictionary);

  S57Log_ClearError();
  // Taken after the update loop, from UPDN as it then stands in the parameters.
  if (params.updn) chart::model::setLastUpdate(&chart.topology, static_cast<std::uint16_t>(std::atoi(params.updn)));
  S57Log_Begin(nullptr);
  return 0;
}

int S57_LoadCellFile(const char* source, _chart_** chart, void* messageList) {
  return S57_LoadCell(source, chart, messageList, ISO8211_STREAM_FILE, nullptr);
}

/*
 * Builds the router chart from the source in two walks: the first counts objects and checks that
 * there is a road, the second gathers what each object gives and copies it with its elements. The
 * second walk works in batches of candidates, whose attributes and names may be read on several
 * threads, while the router chart is filled from the copying thread alone. No Passage lines are
 * judged during the copy instead, since whether one is taken depends on those before it. With the
 * roads in place, No Passage lines with an edge no road uses are dropped.
 */
#include "export/router/router_copy.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "appcore/export_options.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/object_services.h"
#include "convert/work_chart.h"
#include "export/addresses/address_streets.h"
#include "export/cells/layer_cell_copy.h"
#include "export/chart_edits/element_copy.h"
#include "export/job/export_state.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/router_codes.h"
#include "export/router/router_access.h"
#include "export/router/router_data.h"
#include "export/router/router_saving.h"
#include "formats/registry/load_library.h"
#include "platform/win/parallel_jobs.h"

namespace {

constexpr std::int16_t kSourceStreetName = static_cast<std::int16_t>(city_plan::kAttrStreetName),
                        kSourcePlainName = static_cast<std::int16_t>(city_plan::kAttrNameOfLineOrArea),
                        kSourceClassNo = static_cast<std::int16_t>(city_plan::kAttrSpeed);
constexpr std::int16_t kRouterStreetName = paper_chart::kAttrInformation, kRouterStreetTag = paper_chart::kAttrSourceTags;
constexpr std::size_t kStreetNameUnits = 1024;
constexpr std::size_t kMovedWordLimit = 63;
constexpr int kErrorNoPaperChart = 17, kErrorRouterMemory = 18, kErrorRouterChart = 19, kErrorRouterCopy = 21;

// Only the plain blank counts here, so tabs and other spaces stay. A text of nothing but blanks
// becomes empty from either side.
void trimRouterBlanks(std::u16string* text, bool leading) {
  if (leading) {
    const std::size_t first = text->find_first_not_of(u' ');
    text->erase(0, first == std::u16string::npos ? text->size() : first);
  } else {
    const std::size_t last = text->find_last_not_of(u' ');
    text->resize(last == std::u16string::npos ? 0 : last + 1);
  }
}

// The line of the feature and its reference count, 0 when it has none.
std::int32_t copyLineOf(_chart_* chart, const ChFeature* record, std::int32_t* refs) {
  const std::int32_t line = export_router::LineOf(chart, record);
  *refs = line ? static_cast<std::int32_t>(export_router::LineRefsOf(chart, line).size()) : 0;
  return line;
}

// A line's references as the repeat of a No Passage line is told by: its
// edges in order, each with its direction.
std::vector<std::int64_t> passageKey(std::span<const ChElementRef> refs) {
  // The direction takes the lowest bit, so edge 5 forward and then edge 8 reversed give {10, 17},
  // while the same way driven back, edge 8 forward and then edge 5 reversed, gives {16, 11}. The
  // keys differ, so neither way counts as a repeat of the other.
  std::vector<std::int64_t> key;
  key.reserve(refs.size());
  for (const ChElementRef ref : refs)
    key.push_back(std::int64_t{chRefIndex(ref)} * 2 + ((ref & kChRefReversed) ? 1 : 0));
  return key;
}

// Source objects are looked at in batches: what the router takes from each
// (whether it is wanted, its attributes, its street name) is read on the
// threads, then the batch is copied in source order on the calling thread,
// while the other threads read the next batch (both only read the source;
// the reads write nothing the copy reads). One thread gains nothing from
// reading far ahead: its batches stay small.
constexpr std::size_t kCopyBatch = 8192;
constexpr std::size_t kReadsPerJob = 512;

class RouterCopy {
 public:
  // The memo tables have one entry more than there are elements, as index 0 stands for none, and
  // they start at zero. m_memo holds plain pointers into them, so the vectors must not grow or be
  // replaced afterwards, and a copied RouterCopy would still point at the first one's tables.
  RouterCopy(_chart_* source, _chart_* router, std::int32_t level, std::uint32_t codePage, std::uint32_t options,
             unsigned threads)
      : m_source(source),
        m_router(router),
        m_level(level),
        m_codePage(codePage),
        m_options(options),
        m_threads(threads),
        m_dictionary(ch_ChartDictionary(router->featureTable, 0)),
        m_roadEnds(source) {
    const chart::model::Elements elements(&source->topology);
    m_nodes.assign(static_cast<std::size_t>(elements.nodes().count()) + 1, 0);
    m_edges.assign(static_cast<std::size_t>(elements.edges().count()) + 1, 0);
    m_lines.assign(static_cast<std::size_t>(elements.lines().count()) + 1, 0);
    m_areas.assign(static_cast<std::size_t>(elements.areas().count()) + 1, 0);
    m_memo = ElementMemo{m_nodes.data(), m_edges.data(), m_lines.data(), m_areas.data()};
  }

  // The number of objects that failed to copy.
  int copy() {
    const std::size_t batchSize = m_threads > 1 ? kCopyBatch : kReadsPerJob;
    std::vector<Candidate> batch, next;
    fillBatch(batch, batchSize);
    readBatch(batch, m_threads);
    while (!batch.empty()) {
      // The walk over the source happens on the calling thread before the read and the copy start,
      // so m_walk and m_walked are not shared between threads. next must be read before the swap:
      // its roads start as not wanted and would otherwise be passed over.
      fillBatch(next, batchSize);
      // The next batch is read on the other threads while this one is copied.
      ParallelJobs_RunBeside(
          m_threads > 1 && !next.empty(), [&] { readBatch(next, std::max(1u, m_threads - 1)); },
          [&] { copyBatch(batch); });
      batch.swap(next);
    }
    return m_failed;
  }

 private:
  struct Candidate {
    const ChFeature* record;
    std::int32_t line, refs;
    bool wanted = false;
    std::optional<RouterAttributes> attributes;
  };

  // A road's street name and its tag come last, as set after the others.
  void read(Candidate& c) const {
    c.attributes.emplace(m_source, c.record, m_dictionary, m_codePage, m_options, m_roadEnds);
    if (ch_GetFeatureCode(c.record) != kSourceRoad) return;
    const std::u16string name = RouterStreetName(c.record, m_codePage, m_options);
    if (name.empty()) return;
    c.attributes->wide(kRouterStreetName, name);
    c.attributes->text(kRouterStreetTag, "#");
  }

  // The next objects with a line, up to the batch size, from where the last
  // batch ended.
  void fillBatch(std::vector<Candidate>& batch, std::size_t size) {
    batch.clear();
    batch.reserve(size);
    ChFeatureTable* table = m_source->featureTable;
    // A batch falls short of its size only at the end of the table. m_walked is kept apart from
    // m_walk because a null m_walk also means the start: without the flag the next call would walk
    // the source again from its first object.
    while (batch.size() < size && !m_walked) {
      m_walk = ch_NextFeature(table, m_walk);
      if (m_walk == nullptr) {
        m_walked = true;
        break;
      }
      std::int32_t refs = 0;
      const std::int32_t line = copyLineOf(m_source, m_walk, &refs);
      if (line != 0) batch.push_back(Candidate{m_walk, line, refs, false, std::nullopt});
    }
  }

  void readBatch(std::vector<Candidate>& batch, unsigned threads) const {
    // No Passage lines are wanted once per reference list, so they are
    // looked at in order when copied.
    ParallelJobs_Run((batch.size() + kReadsPerJob - 1) / kReadsPerJob, threads, [&](std::size_t job) {
      // The number of jobs is rounded up, so 513 candidates make two jobs, the second with one
      // candidate. The slices do not overlap and each job writes only to its own candidates, so no
      // lock is needed.
      const std::size_t end = std::min(batch.size(), (job + 1) * kReadsPerJob);
      for (std::size_t k = job * kReadsPerJob; k < end; ++k) {
        Candidate& c = batch[k];
        if (ch_GetFeatureCode(c.record) == kSourceNoPassage) continue;
        c.wanted = wantedAlone(c.record, c.refs);
        if (c.wanted) read(c);
      }
    });
  }

  void copyBatch(std::vector<Candidate>& batch) {
    for (Candidate& c : batch) {
      // These lines get their wanted mark here for the first time. Setting it in a job would share
      // the set of keys between threads and let chance decide which of two repeats is kept.
      if (ch_GetFeatureCode(c.record) == kSourceNoPassage && (c.wanted = wantedPassage(c.record, c.line, c.refs)))
        read(c);
      if (!c.wanted) continue;
      // Roads, road-like lines and No Passage lines end up in one class, so in the router chart
      // their attributes tell them apart and no longer their class.
      const int code = ch_GetFeatureCode(c.record);
      if (!copyObject(c, code == export_route::kRouterServiceClass ? export_route::kRouterServiceClass
                                                                   : export_route::kRouterLineClass))
        ++m_failed;
    }
  }

  // An object without a level counts as level -1, so it is taken only when that is the level asked
  // for. The comparison is exact: 2.5 matches no level.
  bool atLevel(std::optional<double> levelBits) const { return levelBits.value_or(-1) == m_level; }
  bool atLevel(const ChFeature* record) const { return atLevel(ConvNumberAttr(record, city_plan::kAttrLevelBits)); }

  bool wantedPassage(const ChFeature* record, std::int32_t line, std::int32_t refs) {
    if (!atLevel(record) || refs < 2) return false;
    const std::span<const ChElementRef> own = export_router::LineRefsOf(m_source, line);
    if ((m_options & export_options::kSkipLongNoPassage) && refs > 2) return false;
    if ((m_options & export_options::kSkipNoPassageOnOneEdge) && refs == 2 && chRefIndex(own[0]) == chRefIndex(own[1]))
      return false;
    // The insertion reports false for a key already there, so the first line with a given list
    // wins. Lines refused above leave no key behind.
    return m_passageKeys.insert(passageKey(own)).second;
  }

  // Whether an object other than a No Passage line is wanted: read only.
  bool wantedAlone(const ChFeature* record, std::int32_t refs) const {
    switch (ch_GetFeatureCode(record)) {
      case export_route::kRouterServiceClass:
        return atLevel(record) && refs >= 2;
      case kSourceRoad: {
        // A road is asked about four codes: its list is walked once.
        static constexpr std::int16_t kRoadCodes[] = {kSourceClassNo, kSourceStreetName, kSourcePlainName,
                                                      static_cast<std::int16_t>(city_plan::kAttrLevelBits)};
        const export_route::FeatureAttrValues values(record, kRoadCodes);
        std::uint8_t type = 0;
        if (!values.data(kSourceClassNo, &type) && !values.data(kSourceStreetName, &type) &&
            !values.data(kSourcePlainName, &type))
          return false;
        const std::uint8_t* level = values.data(static_cast<std::int16_t>(city_plan::kAttrLevelBits), &type);
        return atLevel(level ? ConvNumberValue(type, level) : std::nullopt);
      }
      case kSourceRoadLike:
        return atLevel(record);
      default:
        return false;
    }
  }

  bool copyObject(const Candidate& c, std::uint16_t objectClass) {
    // The same memo serves each call, so what is noted for one line's elements is there for the
    // next. DeleteUncoveredPassages depends on a road and a No Passage line over the same source
    // edge sharing that edge in the router chart too.
    const std::int32_t copied = CopyElement(&m_source->topology, kChKindLine, c.line, &m_router->topology, m_memo);
    if (copied == 0) return false;
    ChFeature* record = ConvNewObject(m_router->featureTable, objectClass);
    if (record == nullptr) return false;
    // Relies on read() having filled the attributes, which copyBatch ensures by passing on wanted
    // candidates only. The record has to exist before this step, since a No Passage line's class
    // number is made from its own router row.
    c.attributes->write(m_router, record);
    const ChElementRef ref = chMakeRef(copied, kChKindLine);
    return ch_SetFeatureGeometry(record, 1, &ref, m_router) == 0;
  }

  _chart_* m_source;
  _chart_* m_router;
  const std::int32_t m_level;
  const std::uint32_t m_codePage, m_options;
  const unsigned m_threads;
  const DictHandle* m_dictionary;
  const RoadEndNodes m_roadEnds;
  std::vector<std::int32_t> m_nodes, m_edges, m_lines, m_areas;
  ElementMemo m_memo;
  std::set<std::vector<std::int64_t>> m_passageKeys;  // of the No Passage lines taken
  int m_failed = 0;
  ChFeature* m_walk = nullptr;  // the last source object put in a batch
  bool m_walked = false;
};

}  // namespace

std::u16string RouterStreetName(const ChFeature* road, std::uint32_t codePage, std::uint32_t options) {
  auto text = ConvObjAttrWide(road, kSourceStreetName, codePage);
  // The second attribute is asked only when the first gives no value at all; a first text of just
  // blanks is still used.
  if (!text) text = ConvObjAttrWide(road, kSourcePlainName, codePage);
  if (!text) return {};
  std::u16string name = text->substr(0, kStreetNameUnits - 1);
  trimRouterBlanks(&name, true);
  const std::size_t close = name.find(u']');
  // Leading blanks are gone by now, so a code counts only at the very start. With kRoadGraph,
  // "~[x]12 Main" becomes "/12 Main", then its first word goes behind the rest, which gives
  // "Main/12"; without the option it is "12 Main". With no blank to split at, "~[x]12" stays
  // "/12".
  if (name.rfind(u"~[", 0) == 0 && close != std::u16string::npos) {
    if (options & export_options::kRoadGraph) {
      name.replace(0, close + 1, u"/");
      if (const std::size_t blank = name.find(u' '); blank != std::u16string::npos) {
        const std::u16string word = name.substr(0, std::min(blank, kMovedWordLimit));
        name = name.substr(blank) + word;
      }
      trimRouterBlanks(&name, true);
    } else {
      name.erase(0, close + 1);
    }
  }
  StripLabelCodes(name);
  trimRouterBlanks(&name, false);
  AppendAlternativeNames(&name, codePage, road, kStreetNameUnits);
  return name;
}

_chart_* CopyRouterData(ConversionJob& job, _chart_* source, const char* routerPath, std::int32_t level,
                        std::uint32_t codePage, std::uint32_t options) {
  if (ch_DictionaryById(kCellDictionaryId) == nullptr) {
    SetExportErrorNumber(job, kErrorNoPaperChart);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kDictionary, "cannot load Paper Chart dictionary");
    return nullptr;
  }
  std::int64_t objects = 0;
  bool roads = false;
  for (ChFeature* r = ch_NextFeature(source->featureTable, nullptr); r; r = ch_NextFeature(source->featureTable, r)) {
    // Level plays no part here, so a source whose roads all lie on other levels still gets a
    // router chart, while one with No Passage lines alone does not.
    if (export_router::LineOf(source, r) == 0) continue;
    const int code = ch_GetFeatureCode(r);
    if (code == kSourceRoad || code == kSourceRoadLike) roads = true;
    if (code == kSourceRoad || code == kSourceRoadLike || code == kSourceNoPassage) ++objects;
  }
  if (!roads) {
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, "no router data");
    return nullptr;
  }
  std::string error;
  _chart_* router = CreateCellWorkChart(source, routerPath, 0, objects, 0, error);
  if (router == nullptr) {
    SetExportErrorNumber(job, kErrorRouterChart);
    ConvPrint(job, error.c_str());
    return nullptr;
  }
  int failed = 0;
  const unsigned threads = RouterReadingThreads(job);
  try {
    // The copy fills the router's heaps on one thread.
    const ChartPagesAhead pagesAhead(router, threads > 1);
    failed = RouterCopy(source, router, level, codePage, options, threads).copy();
  } catch (const std::bad_alloc&) {
    // The RouterCopy and pagesAhead are already destroyed when this handler runs, so the chart is
    // closed after its users are gone.
    Load_CloseChart(router);
    SetExportErrorNumber(job, kErrorRouterMemory);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory for router data");
    return nullptr;
  }
  if (failed != 0) {
    SetExportErrorNumber(job, kErrorRouterCopy);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kGeneral, ConvFormat("error copying cell %s", routerPath));
  }
  // Has to wait for the whole copy: a No Passage line can come before its roads in the source and
  // would look uncovered until they are in.
  DeleteUncoveredPassages(router);
  EndWorkChartFill(router);
  ConvUpdateChartBounds(router);
  return router;
}

// The turn graph as stored ("Router.ndx", kwlib/route/ndx_graph.cpp), its
// arrays as built here (u32 words):
//
//   reference index   E       the road reference that covers each edge
//   direction words   2E      k forward, E + k backward: bits 0-7 class (255
//                             none), 8-29 cost, bit 30 closed
//   length words      E       bits 0-7 direction code, 8-31 length
//   list heads        2E      bits 8-31 first turn entry, 0-7 entry count
//   turn table        T + 5   bits 0-7 turn code, 8-30 target, bit 31
//                             forbidden; entries 3 and 4 hold E

#include "export/package_runtime/ctx_router.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "codes/paperchart_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/conversion_job.h"
#include "export/package_runtime/load_context.h"
#include "export/package_runtime/map_context.h"
#include "export/package_runtime/run_chart.h"
#include "export/package_runtime/zip_members.h"
#include "kwlib/container/package_check.h"
#include "kwlib/files/os_path.h"
#include "kwlib/stream/bin_stream.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/parallel_jobs.h"

namespace {

constexpr const char* kRouterSource = "jContext";
constexpr std::uint16_t kDirectionCode = paper_chart::kAttrDirectionOfSubRouter;
constexpr std::uint16_t kRouterDirectionCode = paper_chart::kAttrDirectionOfPassage;
constexpr std::uint16_t kClassValue = paper_chart::kAttrClassOfSubRouter;
constexpr std::uint16_t kRouterClassValue = paper_chart::kAttrClassNumberOrDrawingPriority;
constexpr std::uint32_t kMaxNodeEnds = 255;
constexpr std::uint32_t kLengthLimit = 1u << 24;
constexpr double kTurnLimit = 0.3490658503988659;  // 20 degrees
constexpr std::size_t kPathLimit = 260;

std::int64_t attrOr(const jChart& chart, std::uint32_t feature, std::uint16_t code, std::uint16_t second,
                    std::int64_t absent) {
  ChartAttr attr;
  std::int64_t value = 0;
  if (chart.FindAttr(feature, code, &attr) && jChart::AttrInteger(attr, &value)) return value;
  if (chart.FindAttr(feature, second, &attr) && jChart::AttrInteger(attr, &value)) return value;
  return absent;
}

// A 32-bit number with its bytes reversed: numbers so turned compare as
// their little-endian forms do byte by byte.
constexpr std::uint32_t byteOrderRank(std::uint32_t x) {
  return (x & 0xFFu) << 24 | (x & 0xFF00u) << 8 | (x >> 8 & 0xFF00u) | x >> 24;
}
static_assert(byteOrderRank(0x11223344u) == 0x44332211u);

// The 8-byte little-endian form of two 32-bit numbers, compared byte by byte.
bool bytesBefore(std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1) {
  const std::uint64_t a = std::uint64_t{byteOrderRank(a0)} << 32 | byteOrderRank(a1);
  const std::uint64_t b = std::uint64_t{byteOrderRank(b0)} << 32 | byteOrderRank(b1);
  return a < b;
}

// A point as the number whose order is that of its 8-byte form.
std::uint64_t pointKey(const ChartPoint& p) {
  return std::uint64_t{byteOrderRank(static_cast<std::uint32_t>(p.x))} << 32 |
         byteOrderRank(static_cast<std::uint32_t>(p.y));
}

struct SignedPair {
  std::int32_t from, to;
};

bool pairBefore(const SignedPair& p, const SignedPair& q) {
  return bytesBefore(static_cast<std::uint32_t>(p.from), static_cast<std::uint32_t>(p.to),
                     static_cast<std::uint32_t>(q.from), static_cast<std::uint32_t>(q.to));
}

std::uint32_t turnCode(double angle) {
  if (angle < -kTurnLimit) return kRouterTurnRight;
  if (angle > kTurnLimit) return kRouterTurnLeft;
  return kRouterTurnStraight;
}

// The working arrays of one build, freed when it returns.
struct GraphBuild {
  const jChart& chart;
  std::uint32_t edges;
  std::vector<std::uint32_t> reference, direction, length;
  std::vector<SignedPair> forbidden;
  std::vector<std::uint64_t> nodePoints;  // pointKey of each node, in order
  std::vector<std::uint32_t> startNode, endNode, ends;
  // The directed edges leaving each node: node n's are nodeEdges[nodeFirst[n]
  // .. nodeFirst[n + 1]), the edges taken from the last to the first.
  std::vector<std::uint32_t> nodeFirst, nodeEdges;
  std::vector<float> arrivals, departures;
  unsigned threads;
  std::size_t slices;

  GraphBuild(const jChart& c, unsigned threadCount)
      : chart(c),
        edges(c.EdgeCount()),
        reference(edges),
        direction(2 * std::size_t(edges)),
        length(edges),
        threads(std::max(1u, threadCount)),
        slices(threads == 1 ? 1 : 8 * std::size_t(threads)) {}

  // pass(first, last, slice) over the edges 1 .. edges - 1 in slices, on up
  // to threads threads; each edge's results are its own, so they do not
  // depend on the threads.
  template <typename Pass>
  void overEdges(const Pass& pass) const {
    const std::uint64_t count = edges > 1 ? edges - 1 : 0;
    ParallelJobs_Run(slices, threads, [&](std::size_t slice) {
      pass(static_cast<std::uint32_t>(1 + count * slice / slices), static_cast<std::uint32_t>(1 + count * (slice + 1) / slices),
           slice);
    });
  }

  std::uint32_t code(std::uint32_t edge) const { return length[edge] & 0xFF; }

  void roadPass() {
    std::vector<std::uint32_t> words;  // of one reference at a time
    for (std::uint32_t r = chart.ReferenceCount(); r-- > 1;) {
      const ChartReference ref = chart.Reference(r);
      if (ref.featurePlusOne <= 0 || std::uint32_t(ref.featurePlusOne) > chart.FeatureCount()) continue;
      const auto feature = static_cast<std::uint32_t>(ref.featurePlusOne - 1);
      if (chart.FeatureAttrCount(feature) == 0) continue;
      const std::int64_t c = attrOr(chart, feature, kDirectionCode, kRouterDirectionCode, 0);
      const bool isLine = (ref.element & kElemLine) != 0;
      words.clear();
      if (isLine) {
        const std::uint32_t line = ref.element >> 8;
        for (std::uint32_t k = 0; k < chart.LineElementCount(line); ++k) words.push_back(chart.LineElement(line, k));
      } else if (ref.element & kElemEdge) {
        words.push_back(ref.element);
      }
      if (c == 4 && isLine) {
        for (std::size_t k = 0; k + 1 < words.size() && forbidden.size() * 2 <= 2 * std::size_t(edges) - 2; k += 2)
          forbidden.push_back(SignedPair{signedOf(words[k]), signedOf(words[k + 1])});
        continue;
      }
      if (c < 1 || c > 3) continue;
      const std::int64_t v = attrOr(chart, feature, kClassValue, kRouterClassValue, -1);
      for (const std::uint32_t word : words) {
        const std::uint32_t edge = word >> 8;
        if (edge == 0 || edge >= edges) continue;
        const bool reversed = (word & kElemReversed) != 0;
        reference[edge] = r;
        direction[edge] = static_cast<std::uint32_t>(v) & 0xFF;
        const std::uint32_t code = c == 1 ? 3 : (c == 2) != reversed ? 1 : 2;
        length[edge] = code;
      }
    }
  }

  static std::int32_t signedOf(std::uint32_t word) {
    const auto edge = static_cast<std::int32_t>(word >> 8);
    return (word & kElemReversed) ? -edge : edge;
  }

  // Length, cost and closing of each edge, and its end points as nodes.
  bool edgePass() {
    std::vector<std::vector<std::uint64_t>> points(slices);
    std::atomic<bool> tooLong{false};
    overEdges([&](std::uint32_t first, std::uint32_t last, std::size_t slice) {
      for (std::uint32_t k = first; k < last && !tooLong; ++k)
        if (!measureEdge(k, &points[slice])) tooLong = true;
    });
    if (tooLong) return false;
    for (const std::vector<std::uint64_t>& slice : points) nodePoints.insert(nodePoints.end(), slice.begin(), slice.end());
    return true;
  }

  bool measureEdge(std::uint32_t k, std::vector<std::uint64_t>* points) {
    std::uint32_t& forward = direction[k];
    std::uint32_t& backward = direction[edges + k];
    if (code(k) == 0) {
      forward = backward = kRouterCostNone << 8 | kRouterClosed;
      return true;
    }
    const std::uint32_t n = chart.EdgeVertexCount(k);
    double sum = 0;
    for (std::uint32_t v = 1; v < n; ++v) {
      const ChartPoint a = chart.EdgeVertex(k, v - 1), b = chart.EdgeVertex(k, v);
      sum += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    const double rounded = std::round(sum);
    // The length word keeps 24 bits: a longer edge cannot be stored.
    if (!(rounded < kLengthLimit)) return false;
    const auto lengthUnits = static_cast<std::uint32_t>(rounded);
    length[k] |= lengthUnits << 8;
    const std::uint32_t v = forward & 0xFF;
    std::uint32_t cost = kRouterCostNone;
    if (v != 0) {
      const double value = std::round(double(lengthUnits) * 50 / v);
      cost = value >= 0x400000 ? kRouterCostNone : static_cast<std::uint32_t>(value);
    }
    forward = v | cost << 8;
    backward = v | cost << 8;
    if (code(k) == 1) backward |= kRouterClosed;
    if (code(k) == 2) forward |= kRouterClosed;
    if (n > 0) {
      points->push_back(pointKey(chart.EdgeVertex(k, 0)));
      points->push_back(pointKey(chart.EdgeVertex(k, n - 1)));
    }
    return true;
  }

  std::uint32_t nodeOf(const ChartPoint& p) const {
    return static_cast<std::uint32_t>(std::lower_bound(nodePoints.begin(), nodePoints.end(), pointKey(p)) -
                                      nodePoints.begin());
  }

  bool routed(std::uint32_t k) const { return code(k) != 0 && chart.EdgeVertexCount(k) != 0; }

  bool nodes() {
    ParallelJobs_Sort(nodePoints.begin(), nodePoints.end(), slices, threads, std::less<>());
    nodePoints.erase(std::unique(nodePoints.begin(), nodePoints.end()), nodePoints.end());
    startNode.assign(edges, 0);
    endNode.assign(edges, 0);
    overEdges([&](std::uint32_t first, std::uint32_t last, std::size_t) {
      for (std::uint32_t k = first; k < last; ++k) {
        if (!routed(k)) continue;
        startNode[k] = nodeOf(chart.EdgeVertex(k, 0));
        endNode[k] = nodeOf(chart.EdgeVertex(k, chart.EdgeVertexCount(k) - 1));
      }
    });
    ends.assign(nodePoints.size(), 0);
    for (std::uint32_t k = 1; k < edges; ++k) {
      if (!routed(k)) continue;
      // A node counts its ends in one byte.
      if (++ends[startNode[k]] > kMaxNodeEnds || ++ends[endNode[k]] > kMaxNodeEnds) return false;
    }
    nodeFirst.assign(nodePoints.size() + 1, 0);
    for (std::size_t node = 0; node < ends.size(); ++node) nodeFirst[node + 1] = nodeFirst[node] + ends[node];
    nodeEdges.assign(nodeFirst.back(), 0);
    std::vector<std::uint32_t> filled(nodeFirst.begin(), nodeFirst.end() - 1);
    for (std::uint32_t k = edges; k-- > 1;) {
      if (!routed(k)) continue;
      nodeEdges[filled[startNode[k]]++] = k;
      nodeEdges[filled[endNode[k]]++] = edges + k;
    }
    return true;
  }

  // The last point before the node on an arriving directed edge and the
  // first after it on a leaving one, repeated points passed over.
  ChartPoint pointNextTo(std::uint32_t directed, bool arriving) const {
    const bool backward = directed >= edges;
    const std::uint32_t edge = backward ? directed - edges : directed;
    const std::uint32_t n = chart.EdgeVertexCount(edge);
    // Arriving forward ends at the last vertex; leaving forward starts at the first.
    const bool fromEnd = arriving != backward;
    const ChartPoint node = chart.EdgeVertex(edge, fromEnd ? n - 1 : 0);
    for (std::uint32_t step = 1; step < n; ++step) {
      const ChartPoint p = chart.EdgeVertex(edge, fromEnd ? n - 1 - step : step);
      if (!(p == node)) return p;
    }
    return node;
  }

  // The direction each directed edge arrives at its node with and leaves its
  // node in: every turn at a node pairs one of each.
  void directions() {
    arrivals.assign(2 * std::size_t(edges), 0.0f);
    departures.assign(2 * std::size_t(edges), 0.0f);
    overEdges([&](std::uint32_t firstEdge, std::uint32_t lastEdge, std::size_t) {
      for (std::uint32_t k = firstEdge; k < lastEdge; ++k) {
        if (!routed(k)) continue;
        const std::uint32_t n = chart.EdgeVertexCount(k);
        const ChartPoint first = chart.EdgeVertex(k, 0), last = chart.EdgeVertex(k, n - 1);
        for (const std::uint32_t directed : {k, edges + k}) {
          const bool backward = directed >= edges;
          arrivals[directed] = TurnDirection(pointNextTo(directed, true), backward ? first : last);
          departures[directed] = TurnDirection(backward ? last : first, pointNextTo(directed, false));
        }
      }
    });
  }

  std::uint32_t entry(std::uint32_t arriving, std::uint32_t leaving) const {
    const double angle = TurnBetween(arrivals[arriving], departures[leaving]);
    const std::int32_t from = arriving < edges ? std::int32_t(arriving) : -std::int32_t(arriving - edges);
    const std::int32_t to = leaving < edges ? std::int32_t(leaving) : -std::int32_t(leaving - edges);
    const bool isForbidden = std::binary_search(forbidden.begin(), forbidden.end(), SignedPair{from, to}, pairBefore);
    return turnCode(angle) | leaving << 8 | (isForbidden ? kRouterForbidden : 0);
  }
};

}  // namespace

bool jCtxRouter::Build(const jChart& chart, unsigned threads) {
  Release();
  try {
    GraphBuild build(chart, threads);
    const std::uint32_t e = build.edges;
    if (e == 0) return false;
    build.roadPass();
    if (!build.edgePass() || !build.nodes()) return false;
    build.directions();
    std::uint64_t turns = 0;
    for (const std::uint32_t d : build.ends) turns += static_cast<std::uint16_t>(d * d);
    const std::uint64_t bytes = 24ull * e + 4 * turns + 4 * kNdxGraphSpareTurns;
    if (bytes > 0x7FFFFFFF) return false;
    JMemBuffer block;
    if (!block.allocate(static_cast<std::uint32_t>(bytes), kRouterSource, __LINE__)) return false;
    auto word = [&](std::uint64_t index) -> std::uint8_t* { return block.data() + index * 4; };
    const std::uint64_t directionAt = e, lengthAt = 3ull * e, headAt = 4ull * e, turnAt = 6ull * e;
    for (std::uint32_t k = 0; k < e; ++k) {
      platform::bytes::storeU32le(word(k), build.reference[k]);
      platform::bytes::storeU32le(word(lengthAt + k), build.length[k]);
    }
    for (std::uint32_t k = 0; k < 2 * e; ++k) platform::bytes::storeU32le(word(directionAt + k), build.direction[k]);
    platform::bytes::storeU32le(word(turnAt + 3), e << 8 | kRouterForbidden);
    platform::bytes::storeU32le(word(turnAt + 4), e << 8);
    std::sort(build.forbidden.begin(), build.forbidden.end(), pairBefore);
    // Each directed edge's turns start where those of the edges after it
    // end (the edges are listed from the last): its node's ends, the U-turn
    // first.
    std::vector<std::uint64_t> firstTurn(e, 0);
    std::uint64_t next = kNdxGraphSpareTurns;
    for (std::uint32_t k = e; k-- > 1;) {
      if (!build.routed(k)) continue;
      firstTurn[k] = next;
      next += build.ends[build.endNode[k]] + build.ends[build.startNode[k]];
    }
    if (next != turns + kNdxGraphSpareTurns) return false;
    build.overEdges([&](std::uint32_t first, std::uint32_t last, std::size_t) {
      for (std::uint32_t k = first; k < last; ++k) {
        if (!build.routed(k)) continue;
        std::uint64_t at = firstTurn[k];
        const std::uint32_t end = build.endNode[k], start = build.startNode[k];
        // Forward: arriving at the end node.
        platform::bytes::storeU32le(word(headAt + k), static_cast<std::uint32_t>(at) << 8 | build.ends[end]);
        platform::bytes::storeU32le(word(turnAt + at++), (e + k) << 8 | kRouterTurnBack);
        for (std::uint32_t i = build.nodeFirst[end]; i < build.nodeFirst[end + 1]; ++i)
          if (const std::uint32_t d = build.nodeEdges[i]; d != e + k)
            platform::bytes::storeU32le(word(turnAt + at++), build.entry(k, d));
        // Backward: arriving at the start node.
        platform::bytes::storeU32le(word(headAt + e + k), static_cast<std::uint32_t>(at) << 8 | build.ends[start]);
        platform::bytes::storeU32le(word(turnAt + at++), k << 8 | kRouterTurnBack);
        for (std::uint32_t i = build.nodeFirst[start]; i < build.nodeFirst[start + 1]; ++i)
          if (const std::uint32_t c = build.nodeEdges[i]; c != k)
            platform::bytes::storeU32le(word(turnAt + at++), build.entry(e + k, c));
      }
    });
    return m_graph.adopt(e, static_cast<std::uint32_t>(turns), std::move(block));
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
}

void jCtxRouter::Release() { m_graph.clear(); }

RouterNdxHeader RouterNdxHeader::Of(const jCatalog& catalog) {
  return RouterNdxHeader{catalog.title(),    catalog.localTitle(), catalog.copyright(), catalog.scale(),
                         catalog.codePage(), catalog.version(),    catalog.subVersion()};
}

bool jCtxRouter::WriteNdx(const std::string& path, const jCatalog& catalog) const {
  if (catalog.zip() == nullptr) return false;
  return WriteNdx(path, RouterNdxHeader::Of(catalog));
}

bool jCtxRouter::WriteNdx(const std::string& path, const RouterNdxHeader& fields) const {
  KwIo::CBinStreamFile file(path.c_str(), true);
  if (!file.IsOk()) return false;
  NdxGraphHeader header;
  header.title = fields.title;
  header.localTitle = fields.localTitle;
  header.copyright = fields.copyright;
  header.scale = static_cast<std::uint32_t>(fields.scale);
  header.codePage = static_cast<std::uint16_t>(fields.codePage);
  const RouteMapIdentity identity{0, static_cast<std::uint16_t>(fields.version),
                                  static_cast<std::uint16_t>(fields.subVersion), 0};
  const bool written = m_graph.save(&file, identity, header);
  file.Flush();
  const bool good = written && KwIo::IsGood(&file);
  file.Close();
  return good;
}

namespace {

// The index file: the router-index name with ".qnm.zip", ".qnm" or ".zip"
// replaced by ".ndx"; empty when the name is too long or ends otherwise.
std::string ndxPathOf(const std::string& name) {
  if (name.size() >= kPathLimit) return {};
  for (const char* ending : {".qnm.zip", ".qnm", ".zip"}) {
    const std::string e(ending);
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
      return name.substr(0, name.size() - e.size()) + ".ndx";
  }
  return {};
}

// Reads the package's catalogue into the context's first map and finds its
// router cell; a RouterNdxResult when it cannot.
int readRouterCell(AppContext& context, const char* packagePath, jCatalog** catalog, CatalogCell** routerCell) {
  MapInfoRecord* record = context.AddMap();
  context.SetCurrentMap(0);
  *catalog = context.CreateCatalog(record);
  if ((*catalog)->Read(packagePath, record, false) != kCatalogRead) return kRouterNdxNoCatalog;
  for (CatalogCell& cell : (*catalog)->cells())
    if (cell.isRouter()) {
      *routerCell = &cell;
      return kRouterNdxAdded;
    }
  return kRouterNdxNoRouterCell;
}

int buildAndWrite(AppContext& context, const char* packagePath, std::string* written, unsigned threads) {
  jCatalog* catalog = nullptr;
  CatalogCell* routerCell = nullptr;
  if (const int found = readRouterCell(context, packagePath, &catalog, &routerCell); found != kRouterNdxAdded)
    return found;
  auto* chart = new (std::nothrow) jCtxChart();
  if (chart == nullptr) return kRouterNdxNoMemory;
  routerCell->chart = chart;
  if (chart->LoadMember(catalog->zip(), routerCell->chartName().c_str()) != kChartLoadOk) return kRouterNdxChartNotLoaded;
  if (!chart->Attach(&context, catalog)) return kRouterNdxNoMemory;
  jCtxRouter* router = catalog->makeRouter();
  if (router == nullptr) return kRouterNdxNoMemory;
  if (!router->Build(*chart, threads)) return kRouterNdxNotBuilt;
  *written = ndxPathOf(context.RouterIndexPath());
  if (written->empty()) return kRouterNdxNotWritten;
  if (!router->WriteNdx(kwlib::detail::resolveForWrite(*written).string(), *catalog)) return kRouterNdxNotWritten;
  return kRouterNdxAdded;
}

// Where the package's index goes: beside the package, as its catalogue's
// reading places it.
std::string ndxPathBeside(const char* packagePath) {
  AppContext context;
  context.AddMap()->path = packagePath;
  context.SetCurrentMap(0);
  return ndxPathOf(context.RouterIndexPath());
}

// The CRC-32 and size of a file's bytes; false when it cannot be read.
bool fileCrc(const char* path, std::uint32_t* crc, std::uint64_t* size) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rbe"), std::fclose);
  if (!file) return false;
  std::vector<unsigned char> piece(std::size_t(1) << 16);
  *crc = 0;
  *size = 0;
  for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0; *size += got)
    *crc = static_cast<std::uint32_t>(crc32_z(*crc, piece.data(), got));
  return !std::ferror(file.get());
}

int writeOfCell(const char* cellFile, const RouterNdxAhead& ahead, unsigned threads) {
  if (ahead.ndxPath.empty()) return kRouterNdxNotWritten;
  jChart chart;
  if (chart.Load(cellFile) != kChartLoadOk) return kRouterNdxChartNotLoaded;
  jCtxRouter router;
  if (!router.Build(chart, threads)) return kRouterNdxNotBuilt;
  chart.Free();
  if (!router.WriteNdx(kwlib::detail::resolveForWrite(ahead.ndxPath).string(), ahead.header))
    return kRouterNdxNotWritten;
  return kRouterNdxAdded;
}

void removeLooseNdx(const std::string& ndxPath) {
  std::error_code ignored;
  const std::filesystem::path loose = kwlib::detail::resolveForWrite(ndxPath);
  if (!ndxPath.empty() && std::filesystem::is_regular_file(loose, ignored)) std::filesystem::remove(loose, ignored);
}

}  // namespace

int WriteRouterNdxBeside(const char* packagePath, std::string* ndxPath, unsigned threads) {
  ndxPath->clear();
  int result = kRouterNdxNoMemory;
  try {
    AppContext context;
    result = buildAndWrite(context, packagePath ? packagePath : "", ndxPath, threads);
  } catch (const std::bad_alloc&) {
    result = kRouterNdxNoMemory;
  }
  // A partly written file beside the package would stand for the member.
  if (result == kRouterNdxNotWritten) removeLooseNdx(*ndxPath);
  return result;
}

RouterNdxAhead WriteRouterNdxOfCell(const char* packagePath, const char* cellFile, const RouterNdxHeader& header,
                                    unsigned threads) {
  RouterNdxAhead ahead;
  ahead.header = header;
  try {
    ahead.ndxPath = ndxPathBeside(packagePath ? packagePath : "");
    if (!cellFile || !fileCrc(cellFile, &ahead.cellCrc, &ahead.cellSize)) {
      ahead.result = kRouterNdxChartNotLoaded;
      return ahead;
    }
    ahead.result = writeOfCell(cellFile, ahead, threads);
  } catch (const std::bad_alloc&) {
    ahead.result = kRouterNdxNoMemory;
  }
  if (ahead.result == kRouterNdxNotWritten) removeLooseNdx(ahead.ndxPath);
  return ahead;
}

bool RouterNdxAheadFits(const char* packagePath, const RouterNdxAhead& ahead, std::string* cellMember) {
  if (ahead.result != kRouterNdxAdded || packagePath == nullptr) return false;
  try {
    AppContext context;
    jCatalog* catalog = nullptr;
    CatalogCell* routerCell = nullptr;
    if (readRouterCell(context, packagePath, &catalog, &routerCell) != kRouterNdxAdded) return false;
    if (RouterNdxHeader::Of(*catalog) != ahead.header || ndxPathOf(context.RouterIndexPath()) != ahead.ndxPath)
      return false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    const std::string member = routerCell->chartName();
    if (!ZipLoadContext::MemberCrc(catalog->zip(), member.c_str(), &crc, &size) || crc != ahead.cellCrc ||
        size != ahead.cellSize)
      return false;
    if (cellMember) *cellMember = member;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ReadRouterNdxAheadCell(const char* cellFile, const RouterNdxAhead& ahead, std::vector<std::uint8_t>* bytes) {
  std::error_code error;
  const std::uintmax_t size = cellFile ? std::filesystem::file_size(cellFile, error) : 0;
  if (!cellFile || error || size != ahead.cellSize) return false;
  bytes->resize(static_cast<std::size_t>(size));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(cellFile, "rbe"), std::fclose);
  if (!file || std::fread(bytes->data(), 1, bytes->size(), file.get()) != bytes->size()) return false;
  return static_cast<std::uint32_t>(crc32_z(0, bytes->data(), bytes->size())) == ahead.cellCrc;
}

int AddWrittenRouterNdx(ConversionJob& job, const char* packagePath, int written, const std::string& ndxPath) {
  if (written != kRouterNdxAdded) return written;
  const char* files[] = {ndxPath.c_str()};
  const int added = ZipReplaceFiles(job, packagePath, 1, files);
  removeLooseNdx(ndxPath);
  return added == 1 ? kRouterNdxAdded : kRouterNdxNotAdded;
}

int AddRouterNdxToQNM(ConversionJob& job, const char* packagePath) {
  // The catalogue and the router cell are read back from the package: every
  // member handed to it must be in it (a write failure is told when the
  // package is finished).
  FlushStagedPackage(job);
  // The package is rewritten with its members copied as they are stored: a
  // damaged member would be carried into a package that then tests sound.
  const std::string damage = kwlib::findDamagedMember(packagePath);
  if (!damage.empty()) {
    ConvReport(job, ConvSeverity::kError, ConvCode::kDamagedInput,
               ConvFormat("cannot add Router.ndx to %s: %s", packagePath ? packagePath : "", damage.c_str()));
    return kRouterNdxNoCatalog;
  }
  std::string ndxPath;
  const int written = WriteRouterNdxBeside(packagePath, &ndxPath);
  return AddWrittenRouterNdx(job, packagePath, written, ndxPath);
}

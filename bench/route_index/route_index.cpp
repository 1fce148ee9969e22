// The route-index chain of a map conversion on a generated road graph: a grid
// of roads with diagonals (about 10^6 edges, up to 8 turns per directed edge).
// Timed in one run: the cache renumbered from its stored form and saved, the
// route graph loaded, the turn data made, saved and loaded back; against a
// floor pass that reads the same "Router.ndx" bytes, takes zlib's crc32 over
// them and writes as many bytes. Prints both times, the ratio and the peak
// memory.
//
// Usage: route_index [grid side]

#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "kwlib/route/ndx_turn_data.h"

namespace {

// Runs the cache, graph and turn-data classes over a generated road network and sets their time
// against a plain copy, checksum and write of the same graph bytes. RoadGrid holds the topology,
// storedGraph turns it into file words, and GridCacheMaker answers the cache builder with values
// computed from the edge number alone. main makes both input buffers before the clock starts, so
// the chain works on bytes in memory. The cache has to exist before the graph and turn data, which
// are given a pointer to it.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void put32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put16(std::vector<std::uint8_t>* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}

// Edges of a grid with horizontal, vertical and both diagonal roads; every
// road between two junctions runs through 7 nodes of its own.
struct RoadGrid {
  static constexpr int kEdgesPerRoad = 8;
  std::vector<std::pair<int, int>> ends;           // node indexes; edge k = ends[k], slot 0 unused
  std::vector<std::vector<std::int32_t>> leaving;  // per node: signed edges leaving it

  // Nodes 0 to n*n - 1 are the junctions, and the nodes inside roads are appended after them. With
  // n = 178 there are 125,670 roads, hence 1,005,360 edges.
  explicit RoadGrid(int n) : leaving(std::size_t(n) * n) {
    // Real edges start at 1 because the sign tells the direction, and 0 has no sign.
    ends.emplace_back(0, 0);
    auto junction = [n](int x, int y) { return y * n + x; };
    auto connect = [this](int from, int to) {
      const auto edge = static_cast<std::int32_t>(ends.size());
      ends.emplace_back(from, to);
      leaving[from].push_back(edge);
      leaving[to].push_back(-edge);
    };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Four of the eight directions suffice: the opposite ones are covered when the loop stands
        // at the neighbour, so no road is made twice.
        const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (const auto& step : steps) {
          const int tx = x + step[0], ty = y + step[1];
          if (tx >= n || ty < 0 || ty >= n) continue;
          int previous = junction(x, y);
          for (int k = 1; k < kEdgesPerRoad; ++k) {
            const int middle = static_cast<int>(leaving.size());
            leaving.emplace_back();
            connect(previous, middle);
            previous = middle;
          }
          connect(previous, junction(tx, ty));
        }
      }
  }
  std::uint32_t edgeCount() const { return static_cast<std::uint32_t>(ends.size()); }
  int arrival(std::int32_t signedEdge) const {
    return signedEdge > 0 ? ends[signedEdge].second : ends[-signedEdge].first;
  }
};

// "Router.ndx" bytes of the grid, written field by field.
std::vector<std::uint8_t> storedGraph(const RoadGrid& grid, std::uint16_t version) {
  const std::uint32_t e = grid.edgeCount();
  std::vector<std::uint32_t> ranges(2 * std::size_t(e)), turns(5);
  for (std::uint32_t d = 1; d < 2 * e; ++d) {
    // Directed number d is edge d forwards below e and edge d - e backwards above it: with e = 10,
    // 13 is signed edge -3. Numbers 0 and e would both be the unused slot 0, so their ranges stay
    // zero.
    if (d == e) continue;
    const std::int32_t signedEdge = d < e ? std::int32_t(d) : std::int32_t(e) - std::int32_t(d);
    const auto& next = grid.leaving[grid.arrival(signedEdge)];
    // The upper 24 bits hold the index of the first turn, the low 8 the number of turns. Indexes
    // count the five leading zero words, so the first is 5. The default grid has about 5.5 million
    // turns, which fits in 24 bits.
    ranges[d] = static_cast<std::uint32_t>(turns.size()) << 8 | static_cast<std::uint32_t>(next.size());
    for (std::int32_t target : next) {
      // For a backward target the unsigned subtraction wraps to e plus the edge number: e = 10 and
      // -3 give 13.
      const std::uint32_t directed = target > 0 ? std::uint32_t(target) : e - target;
      turns.push_back(directed << 8 | (target == -signedEdge ? 255u : 1u));
    }
  }
  const auto t = static_cast<std::uint32_t>(turns.size() - 5);
  std::vector<std::uint8_t> out;
  put16(&out, 3);
  for (int text = 0; text < 3; ++text) put16(&out, 0);
  put16(&out, version);
  put16(&out, 0);
  put32(&out, 0);
  put16(&out, 0);
  put32(&out, e);
  put32(&out, t);
  // After the 26 header bytes come 6e + t + 5 words: runs of e, 2e and e, then 2e ranges and t + 5
  // turns. Nothing marks where a run begins, so these lengths must agree with the e and t written
  // above.
  for (std::uint32_t i = 0; i < e; ++i) put32(&out, 0);
  for (std::uint32_t i = 0; i < 2 * e; ++i) put32(&out, 0);
  for (std::uint32_t i = 0; i < e; ++i) put32(&out, (100 + i % 900) << 8);
  for (std::uint32_t word : ranges) put32(&out, word);
  for (std::uint32_t word : turns) put32(&out, word);
  return out;
}

struct GridCacheMaker : jRgNdxCacheMakerBase {
  std::uint32_t edges;
  explicit GridCacheMaker(std::uint32_t e) : edges(e) {}
  std::uint32_t edgeCount() override { return edges; }
  std::uint32_t lengthThreshold() override { return 300; }
  double unitScale() override { return 0.1; }
  // Edge 22 gives 5, 6 and 0: 22 % 7 + 1 = 2 is shifted up with the low bit set, 22 % 5 + 1 = 3
  // with it clear, because 11 divides 22.
  void directionRecord(std::uint32_t edge, std::uint8_t* record) override {
    record[0] = static_cast<std::uint8_t>((edge % 7 + 1) << 1 | 1);
    record[1] = static_cast<std::uint8_t>((edge % 5 + 1) << 1 | (edge % 11 != 0));
    record[2] = 0;
  }
  // The low part is at most 0x7FFFE, so it stays clear of the top byte and within the 0x80000
  // entries of main's renumbering table.
  std::uint32_t attributeWord(std::uint32_t edge) override { return (edge % 20) << 24 | edge % 0x7FFFF; }
  bool edgeTest(std::uint32_t edge) override { return edge % 3 != 0; }
  std::uint8_t accessByte(std::uint32_t edge) override { return edge % 13 == 0 ? 0x04 : 0; }
};

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports the highest value of the whole process in KiB, so the input made before the
  // timing counts too.
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 178;
  const RoadGrid grid(side);
  const RouteMapIdentity map{77, 2, 0, 0};
  const std::vector<std::uint8_t> graphBytes = storedGraph(grid, map.version);
  GridCacheMaker sourceMaker(grid.edgeCount());
  jRgNdxCacheExtraMakerNoExtra noExtra;
  const auto sourceCache = jRgNdxCache::build(sourceMaker, noExtra);
  KwIo::CBinStreamUCharVec sourceStream;
  jRgNdxCache::save(*sourceCache, map, &sourceStream);
  const std::vector<std::uint8_t> cacheBytes = sourceStream.bytes();
  std::printf("edges %u, graph %zu bytes, cache %zu bytes\n", grid.edgeCount(), graphBytes.size(), cacheBytes.size());

  auto start = std::chrono::steady_clock::now();
  KwIo::CBinStreamReadMemBuf cacheIn(cacheBytes.data(), static_cast<std::uint32_t>(cacheBytes.size()));
  const auto source = jRgNdxCache::load(&cacheIn, map);
  std::vector<std::uint32_t> renumbering(0x80000);
  // Reverses the order, 0 becoming 0x7FFFF, so no number keeps its value.
  for (std::uint32_t i = 0; i < renumbering.size(); ++i) renumbering[i] = renumbering.size() - 1 - i;
  jRgNdxObjectTable table(std::move(renumbering));
  jRgNdxCacheMakerFeConv maker(*source, table);
  const auto cache = jRgNdxCache::build(maker, noExtra);
  KwIo::CBinStreamUCharVec cacheOut;
  jRgNdxCache::save(*cache, map, &cacheOut);
  KwIo::CBinStreamReadMemBuf graphIn(graphBytes.data(), static_cast<std::uint32_t>(graphBytes.size()));
  jRgNdxDralt graph(cache.get());
  const bool graphLoaded = graph.load(&graphIn, true, map);
  jRgNdxDataXiMakerCommon turnMaker(graph, *cache);
  jRgNdxDataXi turns(cache.get());
  const bool made = turns.make(turnMaker, nullptr);
  KwIo::CBinStreamUCharVec turnOut;
  turns.save(map, &turnOut);
  KwIo::CBinStreamReadMemBuf turnIn(turnOut.bytes().data(), static_cast<std::uint32_t>(turnOut.bytes().size()));
  // A second object takes the saved bytes, so the load starts without what make left in the first.
  jRgNdxDataXi loaded(cache.get());
  const bool reloaded = loaded.load(&turnIn, true, map);
  const double chain = secondsSince(start);

  start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> copy(graphBytes.begin(), graphBytes.end());
  const uLong crc = crc32(0, copy.data(), static_cast<uInt>(copy.size()));
  KwIo::CBinStreamUCharVec floorOut;
  floorOut.Write(copy.data(), static_cast<std::uint32_t>(copy.size()));
  const double floor = secondsSince(start);

  std::printf("chain (cache, graph, make, save, load): %.3f s%s\n", chain,
              source && cache && graphLoaded && made && reloaded ? "" : "  FAILED");
  std::printf("floor (read, crc32 %08lx, write): %.3f s\n", crc, floor);
  std::printf("ratio %.1f; turns %u; peak memory %ld KiB\n", chain / floor, turns.turnCount(), peakKilobytes());
  return source && cache && graphLoaded && made && reloaded ? 0 : 1;
}

// KWMapTool's "CrtKWNet" and "CrtKWWeb" on a generated packaged map of
// 100-200 MB (64 cells of 50 000 lines with holed areas among them, a
// routing cell, a coverage cell, a relief cell, a route cache and graph)
// against "xz --format=lzma -9" of the map's member bytes, all run as
// programs. Prints each one's time, throughput over the member bytes and
// peak resident memory, and the ratios.
//
//   convert_bench [KWMapTool path] [xz path]
// Goal: each conversion at most 3 x the time of xz.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <minizip/zip.h>

#include "bench/common/child_program.h"
#include "bench/common/coordinate_walk.h"
#include "bench/common/scratch_folder.h"
#include "bench/common/zip_member.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/route/route_chain.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCells = 64;
constexpr int kLinesPerCell = 50000;
// Integer division gives 20000 / 64 = 312 areas a cell, so the whole map holds 19 968 of them,
// each with two rings.
constexpr int kHoledAreasPerCell = 20000 / kCells;
constexpr int kPointsPerLine = 5;
constexpr int kPointsPerRing = 40;
constexpr std::int32_t kCellSpan = 100000;

// Builds a line by stepping from a start kept 500 units inside the cell. The offsets are drawn
// after each point, the last one too, so a line takes two draws for its start and ten for its
// steps. Changing that number shifts every later shape of a cell, since one walk feeds them all.
kwtest::KitEdge shortLine(bench::CoordinateWalk& walk) {
  kwtest::KitEdge edge;
  std::int32_t x = 500 + walk.next(kCellSpan - 1000), y = 500 + walk.next(kCellSpan - 1000);
  for (int i = 0; i < kPointsPerLine; ++i) {
    edge.vertices.push_back({x, y});
    x += walk.next(81) - 40;
    y += walk.next(81) - 40;
  }
  return edge;
}

// Places kPointsPerRing points at equal angles, 9 degrees apart. The casts cut the offsets toward
// zero, so points lie on the circle or slightly inside it; with radius 1500 the first is (cx +
// 1500, cy).
kwtest::KitEdge ring(std::int32_t cx, std::int32_t cy, double radius) {
  kwtest::KitEdge edge;
  for (int i = 0; i < kPointsPerRing; ++i) {
    const double angle = 6.283185307179586 * i / kPointsPerRing;
    edge.vertices.push_back({cx + static_cast<std::int32_t>(radius * std::cos(angle)),
                             cy + static_cast<std::int32_t>(radius * std::sin(angle))});
  }
  // The ring closes with a copy of its first point, not a computed one, so both ends are the same
  // integers. It therefore has 41 vertices.
  edge.vertices.push_back(edge.vertices.front());
  return edge;
}

// The frame that all the cells here start from: the callers add only features, shapes and
// references.
kwtest::KitCell emptyBenchCell() {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = kCellSpan;
  kit.pixelSize = 50.5;
  // Web cells are stored by the squares of their grid.
  kit.grid = true;
  const std::int32_t grid[6] = {8, 8, 0, 0, kCellSpan, kCellSpan};
  // Copies all six values, so gridValues must have room for at least six.
  std::copy(std::begin(grid), std::end(grid), kit.gridValues);
  return kit;
}

// Lines (class 10) and holed areas (class 20: an outer ring and a hole).
kwtest::KitCell mapCell(unsigned seed) {
  kwtest::KitCell kit = emptyBenchCell();
  // References name features by their place in this list, counted from 1: 1 is the lines' feature,
  // 2 the areas'.
  kit.features = {{10, 0, {{132, 1, 1000}}}, {20, 0, {{132, 1, 1000}}}};
  bench::CoordinateWalk walk(seed);
  for (int i = 0; i < kLinesPerCell; ++i) {
    kit.edges.push_back(shortLine(walk));
    // The edge was pushed just before, so the list's size is its number counted from 1. It goes
    // above the low eight bits, which hold 2: the first edge gives 1 << 8 | 2 = 258, the second
    // 514.
    kit.references.push_back({1, static_cast<std::uint32_t>(kit.edges.size()) << 8 | 2});
  }
  for (int i = 0; i < kHoledAreasPerCell; ++i) {
    // Centres keep 2000 units from the cell's sides, more than the outer radius of 1500, so that
    // rings stay inside.
    const std::int32_t cx = 2000 + walk.next(kCellSpan - 4000), cy = 2000 + walk.next(kCellSpan - 4000);
    // The outer ring must come first: the numbers computed after this loop rely on the order. Each
    // ring becomes an edge and a line that refers to that edge.
    for (const double radius : {1500.0, 600.0}) {
      kit.edges.push_back(ring(cx, cy, radius));
      kit.lines.push_back({{static_cast<std::uint32_t>(kit.edges.size()) << 8}, false});
    }
    // Two lines were just added, so size - 1 is the outer ring's number counted from 1, and outer
    // + 1 the hole's. For the first area the size is 2, outer is 1, and the area's entries are 256
    // and 2 << 8 | 2 = 514.
    const auto outer = static_cast<std::uint32_t>(kit.lines.size() - 1);
    kit.areas.push_back({outer << 8, (outer + 1) << 8 | 2});
    // An area reference carries 8 in its low bits where an edge reference carries 2.
    kit.references.push_back({2, static_cast<std::uint32_t>(kit.areas.size()) << 8 | 8});
  }
  return kit;
}

// Roads of the routing cell; some reach the cell's edge, where the coverage runs.
kwtest::KitCell routingCell() {
  kwtest::KitCell kit = emptyBenchCell();
  kit.features = {{1652, 0, {{17508, 6, 3}, {133, 1, 500000}}}};
  bench::CoordinateWalk walk(3);
  for (int i = 0; i < 5000; ++i) {
    kwtest::KitEdge edge = shortLine(walk);
    // Roads 0, 50, 100 and so on, 100 of the 5000, have their first point moved to x = 0. Its y
    // stays, so the first segment becomes a long horizontal-leaning one.
    if (i % 50 == 0) edge.vertices.front().x = 0;
    kit.edges.push_back(edge);
    kit.references.push_back({1, static_cast<std::uint32_t>(kit.edges.size()) << 8 | 2});
  }
  return kit;
}

// One closed line along the cell's edge.
kwtest::KitCell coverageCell() {
  kwtest::KitCell kit = emptyBenchCell();
  kit.features = {{1, 0, {{132, 1, 1}}}};
  kwtest::KitEdge edge;
  edge.vertices = {{0, 0}, {kCellSpan, 0}, {kCellSpan, kCellSpan}, {0, kCellSpan}, {0, 0}};
  kit.edges = {edge};
  kit.references = {{1, 1u << 8 | 2}};
  return kit;
}

// Contour lines with heights (attribute 17550) and spot heights.
kwtest::KitCell reliefCell() {
  kwtest::KitCell kit = emptyBenchCell();
  bench::CoordinateWalk walk(5);
  for (int i = 0; i < 400; ++i) {
    // The height is stored at index i, counted from 0, and the feature's attribute names it by
    // that index. Heights run from 400 to 2395 in steps of 5.
    kit.numbers.push_back(400.0 + 5.0 * i);
    kit.features.push_back({1700, 0, {{17550, 3, static_cast<std::uint32_t>(i)}}});
    kit.edges.push_back(ring(10000 + walk.next(80000), 10000 + walk.next(80000), 2000 + walk.next(6000)));
    // Each contour has a feature of its own, numbered from 1 like the edges: contour i uses
    // feature i + 1 and edge i + 1.
    const auto feature = static_cast<std::int32_t>(kit.features.size());
    kit.references.push_back({feature, static_cast<std::uint32_t>(i + 1) << 8 | 2});
  }
  return kit;
}

// Copies by iterators, so zero bytes inside the data don't end the string.
std::string chainBytes(const routefixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }


// The map, and the raw bytes of all its members (the reference's input).
bool writeMap(const fs::path& path, const fs::path& rawMembers) {
  kwtest::CatalogText catalog;
  catalog.key("#title:", "Bench").key("#scale:", "50000").key("#scamax:", "1000000").key("#codepage:", "1251");
  // The same 4660, 3 and 1 go into the RouteMapIdentity of the turn data below; change them
  // together.
  catalog.key("#uniqueid:", "4660").key("#version:", "3").key("#subversion:", "1");
  // These names must match those given to add() below, or the catalog would point at members the
  // archive doesn't hold.
  catalog.key("#coverage:", "cover.qnm").key("#infRouter:", "router.qnm").key("#residentRouter:", "Bench.nch");
  catalog.key("#loadableRouter:", "Bench.nxi");
  catalog.extent(47.3, 9.4, 47.0, 9.7, 47.15, 9.55, 50000);
  catalog.cell("cover.qnm", 47.3, 9.4, 47.0, 9.7, {0, 0, 1});
  catalog.cell("relief.qnm", 47.3, 9.4, 47.0, 9.7, {0, 0, 0, 0x100});
  // Every cell has to be listed before the first add(), because the catalog's text is taken there.
  for (int c = 0; c < kCells; ++c)
    catalog.cell("cell" + std::to_string(c) + ".qnm", 47.3, 9.4, 47.0, 9.7, {0, 100000, 2});

  std::ofstream raw(rawMembers, std::ios::binary);
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  if (!zip || !raw) return false;
  // Appends the content to the raw file, without name or separator, and then to the archive, so
  // both hold the same bytes in the same order.
  const auto add = [&](const std::string& name, const std::string& content) {
    raw << content;
    return bench::addZipMember(zip, name, content);
  };
  // The && chain writes the members from left to right and stops at the first failure.
  bool ok = add("Catalog", catalog.text()) && add("router.qnm", routingCell().bytes()) &&
            add("cover.qnm", coverageCell().bytes()) && add("relief.qnm", reliefCell().bytes()) &&
            add("Bench.nch", chainBytes(routefixture::StoredCache().write())) &&
            add("Router.ndx", chainBytes(routefixture::chainGraph().write())) &&
            add("Bench.nxi", routefixture::chainTurnData(RouteMapIdentity{4660, 3, 1, 0}));
  // Cells are made one at a time, so that only one is held in memory. The seeds 100 to 163 give
  // each its own shapes.
  for (int c = 0; c < kCells && ok; ++c)
    ok = add("cell" + std::to_string(c) + ".qnm", mapCell(100 + static_cast<unsigned>(c)).bytes());
  // zipClose stands first so that the archive is closed even when a member failed.
  return zipClose(zip, nullptr) == ZIP_OK && ok && raw.good();
}

// The rate is over the members' uncompressed bytes for all three programs, which makes their
// figures comparable.
void report(const char* name, const bench::ChildRun& run, double megabytes) {
  std::printf("%-10s %.2f s, %.1f MB/s, peak %ld KiB (exit %d)\n", name, run.seconds, megabytes / run.seconds,
              run.peakKb, run.status);
}

}  // namespace

int main(int argc, char** argv) {
  // The tool is looked for beside this program by default. An argv[0] without a folder resolves
  // against the current one.
  const fs::path self = fs::absolute(argv[0]).parent_path();
  const std::string tool = argc > 1 ? argv[1] : (self / "KWMapTool").string();
  const std::string xz = argc > 2 ? argv[2] : "xz";
  bench::ScratchFolder scratch("convert_bench");
  // Only the variable's presence counts; an empty value works as well.
  if (std::getenv("CONVERT_BENCH_KEEP")) scratch.keep();
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "out");
  const fs::path map = folder / "Bench.qnm", raw = folder / "members.raw";
  if (!writeMap(map, raw)) {
    std::printf("could not write the map\n");
    return 1;
  }
  // The raw file is complete here: its stream was closed when writeMap returned.
  const double megabytes = double(fs::file_size(raw)) / 1e6;
  // The 3 are the routing, coverage and relief cells, 67 in all; the route cache, graph and turn
  // data aren't counted.
  std::printf("generated map: %d cells, %.1f MB of members, %.1f MB zipped\n", kCells + 3, megabytes,
              double(fs::file_size(map)) / 1e6);

  const std::string in = "InFile=" + map.string(), out = "OutFolder=" + (folder / "out").string();
  const bench::ChildRun net = bench::runChild({tool, "Type=CrtKWNet", in, out});
  const bench::ChildRun web = bench::runChild({tool, "Type=CrtKWWeb", in, out});
  // With -c the compressed data goes to standard output, and the raw file stays in place.
  const bench::ChildRun reference = bench::runChild({xz, "--format=lzma", "-9", "-k", "-c", raw.string()});
  report("CrtKWNet", net, megabytes);
  report("CrtKWWeb", web, megabytes);
  report("xz -9", reference, megabytes);
  std::printf("ratio      net %.2f, web %.2f (goal <= 3)\n", net.seconds / reference.seconds,
              web.seconds / reference.seconds);
  return reference.status == 0 ? 0 : 1;
}

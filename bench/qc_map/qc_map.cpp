// QNM_QC on a generated packaged map of about 200 MB (many cells of long
// edges, lines and areas, an InfRouter, a coverage cell and a fitting route
// index) against "unzip -t" of the same file, both run as programs. Prints
// each one's time, throughput and peak resident memory, and the ratio.
//
//   qc_map [QNM_QC path] [unzip path]
// Goal: QNM_QC at most 1.5 x the time of unzip -t.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>

#include "bench/common/child_program.h"
#include "bench/common/coordinate_walk.h"
#include "bench/common/scratch_folder.h"
#include "bench/common/zip_member.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCells = 170;
// Of the 1200 edges in a cell, 300 become area rings and 900 stay open; with 250 points each, that
// makes 300000 vertices per cell.
constexpr int kEdgesPerCell = 1200;
constexpr int kPointsPerEdge = 250;
constexpr int kAreaEvery = 4;  // every fourth edge closes into an area ring
constexpr std::int32_t kCellSpan = 100000;

// Makes one long edge as a walk that keeps its diagonal direction until it nears a side of the
// cell.
kwtest::KitEdge openEdge(bench::CoordinateWalk& walk) {
  kwtest::KitEdge edge;
  std::int32_t x = 1000 + walk.next(kCellSpan - 2000), y = 1000 + walk.next(kCellSpan - 2000);
  int dx = walk.next(2) ? 1 : -1, dy = walk.next(2) ? 1 : -1;
  for (int i = 0; i < kPointsPerEdge; ++i) {
    edge.vertices.push_back({x, y});
    x += dx * (20 + walk.next(60));
    y += dy * (20 + walk.next(60));
    // Past the 100-unit margin the direction turns and the point moves back 160 units at once,
    // before it is stored: x = 50 with dx = -1 becomes 210 with dx = 1. This brings the point
    // inside again rather than letting it turn once more on the next step.
    if (x < 100 || x > kCellSpan - 100) dx = -dx, x += 2 * dx * 80;
    if (y < 100 || y > kCellSpan - 100) dy = -dy, y += 2 * dy * 80;
  }
  return edge;
}

// A closed ring around a centre, counter-clockwise with y growing upward.
kwtest::KitEdge ringEdge(bench::CoordinateWalk& walk) {
  kwtest::KitEdge edge;
  // The centre keeps a distance from the cell sides that is larger than the radii used below, so
  // the ring fits inside the cell.
  const std::int32_t cx = 5000 + walk.next(kCellSpan - 10000), cy = 5000 + walk.next(kCellSpan - 10000);
  // One point fewer than in an open edge, because the repeated first vertex brings the ring to the
  // same 250.
  const int n = kPointsPerEdge - 1;
  for (int i = 0; i < n; ++i) {
    // The angle only grows, so the ring goes round its centre once and the changing radius cannot
    // make it cross itself.
    const double angle = 6.283185307179586 * i / n;
    const double radius = 3000 + walk.next(800);
    edge.vertices.push_back({cx + static_cast<std::int32_t>(radius * std::cos(angle)),
                             cy + static_cast<std::int32_t>(radius * std::sin(angle))});
  }
  edge.vertices.push_back(edge.vertices.front());
  return edge;
}

// The whole content follows from the seed, so equal seeds give equal cells and different seeds
// keep the map from being one cell repeated.
kwtest::KitCell generatedCell(unsigned seed) {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = kCellSpan;
  kit.pixelSize = 50.5;  // the closeness ratio 1 of the InfRouter test
  kwtest::KitFeature road;
  road.classCode = 1652;
  road.attributes = {{1, 1, 7}, {132, 1, 1000}, {133, 1, 500000}};
  kit.features = {road};
  bench::CoordinateWalk walk(seed);
  // Counts from 1 because records refer to each other by one-based numbers; the edge added in this
  // pass is number i.
  for (int i = 1; i <= kEdgesPerCell; ++i) {
    const auto edge = static_cast<std::uint32_t>(i);
    if (i % kAreaEvery == 0) {
      kit.edges.push_back(ringEdge(walk));
      kit.lines.push_back({{edge << 8 | 2}, false});
      kit.areas.push_back({static_cast<std::uint32_t>(kit.lines.size()) << 8});
      kit.references.push_back({1, static_cast<std::uint32_t>(kit.areas.size()) << 8 | 8});
    } else {
      kit.edges.push_back(openEdge(walk));
      // An open edge is referenced directly, without a line or area record: edge 5 gives 1282.
      kit.references.push_back({1, edge << 8 | 2});
    }
  }
  return kit;
}

std::string routeIndex(std::uint32_t edges) {
  std::string bytes = kwtest::u16Bytes(3);
  // Each text is stored as its length with the closing zero, then the text and that zero: "Bench"
  // gets length 6, the empty text length 1.
  for (const std::string& text : {std::string("Bench"), std::string("Bench map"), std::string("")})
    bytes += kwtest::u16Bytes(static_cast<std::uint16_t>(text.size() + 1)) + text + std::string(1, '\0');
  // The zero tail grows with the edge count: 1201 edges give 24 * 1201 + 20 = 28844 bytes. The
  // size_t factor keeps the product from being computed in 32 bits.
  return bytes + kwtest::u16Bytes(1) + kwtest::u16Bytes(1) + kwtest::u32Bytes(50000) + kwtest::u16Bytes(1251) +
         kwtest::u32Bytes(edges) + kwtest::u32Bytes(0) + std::string(24 * std::size_t(edges) + 20, '\0');
}

bool writeMap(const fs::path& path) {
  kwtest::CatalogText catalog;
  catalog.key("#title:", "Bench").key("#loctitle:", "Bench map").key("#scale:", "50000").key("#scamax:", "2000000");
  catalog.key("#copyright:", "Bench").key("#codepage:", "1251").key("#version:", "1").key("#subversion:", "1");
  catalog.key("#uniqueid:", "77").key("#roadClassified:", "1").key("#overviewMap:", "Overview.qnm");
  catalog.key("#mainTown:", "Vaduz").key("#coverage:", "cover.qnm").key("#infRouter:", "router.qnm");
  catalog.extent(47.3, 9.4, 47.0, 9.7, 47.15, 9.55, 50000);
  catalog.cell("@*&router.qnm", 47.3, 9.4, 47.0, 9.7, {0, 0, 1});
  // These names must match the members added to the zip below, which are built from the same
  // number.
  for (int c = 0; c < kCells; ++c) catalog.cell("cell" + std::to_string(c) + ".qnm", 47.3, 9.4, 47.0, 9.7, {0, 100000, 2});

  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = bench::addZipMember(zip, "Catalog", catalog.text());
  const kwtest::KitCell router = generatedCell(7);
  // Once an addition fails, ok stays false and the short circuit skips the later ones.
  ok = ok && bench::addZipMember(zip, "router.qnm", router.bytes()) &&
       bench::addZipMember(zip, "cover.qnm", generatedCell(9).bytes());
  // The count passed is 1201, one above the highest edge number in the router cell.
  ok = ok && bench::addZipMember(zip, "Router.ndx", routeIndex(kEdgesPerCell + 1)) &&
       bench::addZipMember(zip, "address", "");
  // Each cell is generated just before it is added, so the map is never held in memory as a whole.
  // Seeds from 100 up stay clear of 7 and 9, used above.
  for (int c = 0; c < kCells && ok; ++c)
    ok = bench::addZipMember(zip, "cell" + std::to_string(c) + ".qnm",
                             generatedCell(100 + static_cast<unsigned>(c)).bytes());
  // zipClose stands first so that the handle is closed even after a failed addition.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument the checker is expected beside this program; pass its path if it lies
  // elsewhere.
  const fs::path self = fs::absolute(argv[0]).parent_path();
  const std::string checker = argc > 1 ? argv[1] : (self / "QNM_QC").string();
  const std::string unzip = argc > 2 ? argv[2] : "unzip";
  bench::ScratchFolder scratch("qc_map");
  // Being set is enough, whatever the value.
  if (std::getenv("QC_MAP_KEEP")) scratch.keep();
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  const fs::path map = folder / "Bench.qnm";
  if (!writeMap(map)) {
    std::printf("could not write the map\n");
    return 1;
  }
  const double megabytes = double(fs::file_size(map)) / 1e6;
  std::printf("generated map: %d cells, %.1f MB\n", kCells + 2, megabytes);

  const bench::ChildRun ours = bench::runChild({checker, "MapFile=" + map.string()});
  // The quiet option keeps unzip from printing a line per member, which would add to its time.
  const bench::ChildRun theirs = bench::runChild({unzip, "-tqq", map.string()});
  std::printf("QNM_QC    %.2f s, %.1f MB/s, peak %ld KiB (exit %d)\n", ours.seconds, megabytes / ours.seconds,
              ours.peakKb, ours.status);
  std::printf("unzip -t  %.2f s, %.1f MB/s, peak %ld KiB (exit %d)\n", theirs.seconds, megabytes / theirs.seconds,
              theirs.peakKb, theirs.status);
  std::printf("ratio     %.2f (goal <= 1.5)\n", ours.seconds / theirs.seconds);
  return ours.status == 0 && theirs.status == 0 ? 0 : 1;
}

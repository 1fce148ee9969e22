// "Router.ndx file testing", "Infrouters statistics", "Coverage file testing"
// and "Stat jam file testing".

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kwlib/files/std_file.h"
#include "kwlib/stream/stream.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/parallel_jobs.h"
#include "qc/cursor_cell.h"
#include "qc/member_reads.h"
#include "qc/sections.h"

namespace qc {
namespace {

using kwlib::cell::CellBox;
using kwlib::cell::CellPoint;

// "Router.ndx" begins (little-endian):
//   u16 first word (not tested)
//   u16 n, n bytes: map title, zero-terminated
//   u16 n, n bytes: localized title, zero-terminated
//   u16 n, n bytes: third text (not tested)
//   u16 map version    u16 map sub-version    u32 scale
//   u16 code page      u32 edge slot count E      u32 turn count T
// and then the graph: 24 bytes per edge slot and 4 per turn, with 20 more.
// A text longer than its 260-byte buffer makes the header damaged, and so
// does a member whose length is not that of the graph its header announces.
constexpr std::uint16_t kRouteTextBytes = 260;
constexpr std::size_t kRouteHeaderMaxBytes = 2 + 3 * (2 + kRouteTextBytes) + 2 + 2 + 4 + 2 + 4 + 4;
constexpr std::uint64_t kRouteBytesPerEdge = 24, kRouteBytesPerTurn = 4, kRouteGraphExtraBytes = 20;

struct RouteHeader {
  std::string title, localTitle;
  std::uint16_t version = 0, subversion = 0, codePage = 0;
  std::uint32_t scale = 0, edgeCount = 0, turnCount = 0;
  std::size_t bytes = 0;  // of the header itself

  std::uint64_t memberBytes() const {
    return bytes + kRouteBytesPerEdge * edgeCount + kRouteBytesPerTurn * turnCount + kRouteGraphExtraBytes;
  }
};

bool readRouteText(platform::bytes::ByteReader& in, std::string* text) {
  const std::uint16_t length = in.u16le();
  if (!in.ok() || length > kRouteTextBytes) return false;
  const std::uint8_t* bytes = in.bytes(length);
  if (!bytes) return false;
  const std::string stored(reinterpret_cast<const char*>(bytes), length);
  *text = stored.c_str();  // up to its terminating zero
  return true;
}

bool parseRouteHeader(const std::vector<std::uint8_t>& bytes, RouteHeader* header) {
  platform::bytes::ByteReader in{std::span<const std::uint8_t>(bytes)};
  in.u16le();
  std::string third;
  if (!readRouteText(in, &header->title) || !readRouteText(in, &header->localTitle) || !readRouteText(in, &third))
    return false;
  header->version = in.u16le();
  header->subversion = in.u16le();
  header->scale = in.u32le();
  header->codePage = in.u16le();
  header->edgeCount = in.u32le();
  header->turnCount = in.u32le();
  header->bytes = in.position();
  return in.ok();
}

const char* textOr(const char* text) { return text ? text : ""; }

void reportStatistics(TestContext& context, const char16_t* word, std::int32_t edges, double metres) {
  context.line(u"\t\t%s infrouter has %d edge with total length '%.2f' km.\r\n", word, edges, metres * 0.001);
}

constexpr double kRadiansPerDegree = 0.01745329252;

// The road length of a cell in metres: every segment weighed by the cosine
// of its end point's latitude against that of the cell's standard parallel,
// where a coordinate unit measures metresPerUnit. A cell without a size keeps
// its segments in plane units. Each end point's latitude is an inverse
// projection, most of the work on a large router: the segments' terms are
// made on a few threads a block at a time, and added in the edges' order as
// one thread would.
double roadLength(TestContext& context, CursorCell& cell, const std::u16string& file) {
  const CellParams& params = cell.params();
  const double c0 = std::cos(params.thirdAngle * kRadiansPerDegree);
  const double unit = metresPerUnit(params);
  const double perUnit = unit > 0 ? unit : 1.0;
  constexpr std::size_t kSegmentsPerBlock = 1 << 16, kSegmentsPerJob = 1 << 12;
  std::vector<CellPoint> ends;
  std::vector<double> lengths, terms;
  double total = 0;
  const auto addBlock = [&] {
    terms.resize(ends.size());
    ParallelJobs_Run((ends.size() + kSegmentsPerJob - 1) / kSegmentsPerJob, ParallelJobs_Threads(), [&](std::size_t job) {
      const std::size_t end = std::min(ends.size(), (job + 1) * kSegmentsPerJob);
      for (std::size_t k = job * kSegmentsPerJob; k < end; ++k)
        terms[k] = std::cos(cell.latitudeDegrees(ends[k]) * kRadiansPerDegree) / c0 * lengths[k] * perUnit;
    });
    for (const double term : terms) total += term;
    ends.clear();
    lengths.clear();
  };
  std::vector<CellPoint> points;
  for (std::int32_t j = 1; j < params.edgeCount; ++j) {
    CellBox box;
    if (!cell.readEdge(static_cast<std::uint32_t>(j), &box, points)) {
      context.line(u"\t\tError! File '%s' has incorrect edge. Index '%d'\r\n", file.c_str(), j);
      continue;
    }
    for (std::size_t k = 1; k < points.size(); ++k) {
      const double dx = static_cast<double>(points[k].x) - points[k - 1].x;
      const double dy = static_cast<double>(points[k].y) - points[k - 1].y;
      ends.push_back(points[k]);
      lengths.push_back(std::sqrt(dx * dx + dy * dy));
    }
    if (ends.size() >= kSegmentsPerBlock) addBlock();
  }
  addBlock();
  return total;
}

const char16_t* routerWord(bool main) { return main ? u"Main" : u"Additional"; }
std::uint32_t routerRecord(bool main) { return main ? kRecInfRouter : kRecSubRouter; }

// A loaded InfRouter's lines: its edges and objects that cannot be read, then
// its edge count and road length.
void reportInfRouter(TestContext& context, CursorCell& cell, const std::u16string& file, bool main) {
  const double metres = roadLength(context, cell, file);
  CellObjectIter object;
  for (std::int32_t i = 1; i < cell.params().objectCount; ++i) {
    if (!wb::CellObjectIter_Open(&cell.cursor(), static_cast<std::uint32_t>(i), &object))
      context.line(u"\t\tError! File '%s' has incorrect object. Index '%d'\r\n", file.c_str(), i);
  }
  reportStatistics(context, routerWord(main), cell.params().edgeCount, metres);
}

}  // namespace

void TestRouteIndex(TestContext& context, std::int32_t routerEdges) {
  auto* reader = context.map()->reader();
  if (!reader || !reader->SelectMember(false, "Router.ndx", 0, 0)) {
    context.line(u"\t\tError! 'Router.ndx' file is not loaded\r\n");
    return;
  }
  std::uint32_t memberBytes = 0;
  if (!reader->GetSelectedSize(&memberBytes)) memberBytes = 0;
  std::vector<std::uint8_t> bytes(kRouteHeaderMaxBytes);
  std::size_t have = 0;
  for (std::uint32_t got = 0; have < bytes.size(); have += got) {
    got = 0;
    if (!reader->ReadSelected(bytes.data() + have, static_cast<std::uint32_t>(bytes.size() - have), &got, nullptr) ||
        got == 0)
      break;
  }
  reader->CloseMember();
  bytes.resize(have);
  CheckRouteIndexHeader(context, bytes, memberBytes, routerEdges);
}

void CheckRouteIndexHeader(TestContext& context, const std::vector<std::uint8_t>& bytes, std::uint64_t memberBytes,
                           std::int32_t routerEdges) {
  RouteHeader header;
  if (!parseRouteHeader(bytes, &header) || header.memberBytes() != memberBytes) {
    context.line(u"\t\tError! Router.ndx file is corrupted\r\n");
    return;
  }
  const bool suits = header.version == static_cast<std::uint16_t>(context.numberRecord(kRecVersion, -1)) &&
                     header.subversion == static_cast<std::uint16_t>(context.numberRecord(kRecSubversion, -1)) &&
                     header.codePage == static_cast<std::uint16_t>(context.numberRecord(kRecCodePage, -1)) &&
                     header.scale == static_cast<std::uint32_t>(context.numberRecord(kRecScale, -1)) &&
                     header.title == textOr(context.textRecord(kRecTitle)) &&
                     header.localTitle == textOr(context.textRecord(kRecLocTitle)) &&
                     header.edgeCount == static_cast<std::uint32_t>(routerEdges);
  if (!suits) context.line(u"\t\tError! Router.ndx file is unsituable for the map\r\n");
}

const char* InfRouterName(const TestContext& context, bool main) { return context.textRecord(routerRecord(main)); }

void TestInfRouter(TestContext& context, bool main) {
  const char* name = InfRouterName(context, main);
  // The additional router holds the roads the export left out of the main
  // one: a region with none has no additional router.
  if (!name && !main) {
    context.line(u"\t\tMap has no %s infrouter.\r\n", routerWord(main));
    return;
  }
  if (!name) {
    context.line(u"\t\tError! Map does not contain %s infrouter\r\n", routerWord(main));
    return;
  }
  const std::u16string file = TestContext::nameToWide(name);
  CursorCell cell(context.map());
  if (!reportLoad(context, cell.load(name), file)) return;
  reportInfRouter(context, cell, file, main);
}

std::u16string InfRouterStatistics(CursorCell& cell, const std::string& name, bool main) {
  TestContext lines("");
  reportInfRouter(lines, cell, TestContext::nameToWide(name), main);
  return lines.reportText();
}

std::optional<std::u16string> InfRouterStatistics(MemberReads& reads, const std::string& name, bool main) {
  std::shared_ptr<const MemberBytes> bytes = reads.take(name);
  CursorCell cell(nullptr);
  if (!bytes || cell.open(bytes->bytes()) != CursorCell::Result::kLoaded) return std::nullopt;
  bytes.reset();  // the cell holds what it needs
  return InfRouterStatistics(cell, name, main);
}

void TestInfRouters(TestContext& context) {
  for (const bool main : {true, false}) {
    std::optional<std::u16string>& lines = context.routerStatistics[main ? 0 : 1];
    if (lines) context.append(*lines);
    else TestInfRouter(context, main);
    lines.reset();
  }
}

void TestCoverage(TestContext& context) {
  const char* name = context.textRecord(kRecCoverage);
  if (!name) {
    context.line(u"\t\tError! Coverage file is not loaded\r\n");
    return;
  }
  const std::u16string file = TestContext::nameToWide(name);
  CursorCell cell(context.map());
  if (cell.load(name) != CursorCell::Result::kLoaded) {
    context.line(u"\t\tError! Coverage file '%s' is not loaded\r\n", file.c_str());
    return;
  }
  std::int64_t points = 0;
  int objects = 0;
  std::int32_t index = -1;
  CellObjectIter object;
  while (wb::CellCursor_NextObject(&cell.cursor(), &index, &object)) {
    ++objects;
    std::int32_t kind = 0;
    std::uint32_t paths = 0;
    wb::CellObjectIter_GetInfo(&object, &kind, &paths, nullptr, nullptr);
    if (kind != 1 && kind != 2 && kind != 3) {
      context.line(u"\t\tError! GetMetricInfo failed in object %d\r\n", index);
      return;
    }
    for (std::uint32_t p = 0; kind != 1 && p < paths; ++p) {
      if (!wb::CellObjectIter_SelectPart(&object, p, nullptr, nullptr)) {
        context.line(u"\t\tError! Problem with edges enumeration in object %d\r\n", index);
        continue;
      }
      std::uint32_t counter = 0, edge = 0, flags = 0, count = 0;
      const CellPoint* run = nullptr;
      CellBox box;
      while (wb::CellObjectIter_NextPart(&object, &counter, &edge, &flags, &box, &count, &run, nullptr)) {
        points += count;
        if (count < 2) context.line(u"\t\tError! Edge %d in %d object has %d points\r\n", edge, index, count);
      }
    }
    context.line(u"\t\tCoverage '%s' has %lld points in %d objects.\r\n", file.c_str(),
                 static_cast<long long>(points), objects);
  }
}

void TestJamStatistics(TestContext& context) {
  // Jam statistics come from recorded traffic: a map made without any names
  // none, and only a named member that cannot be read is a fault.
  if (!context.textRecord(kRecJamStatData)) return;
  KwStream* stream = context.openRecordStream(kRecJamStatData);
  if (!stream) {
    context.line(u"\t\tError! Statistics jams file cannot be retrieved.\r\n");
    return;
  }
  KwStreamPtr_Delete(&stream);
}

}  // namespace qc

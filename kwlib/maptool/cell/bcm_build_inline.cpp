// The inline builder of coded cells: every object's geometry lies in the
// geometry stream (points kind 9, lines kind 10, areas kind 12). With the
// level-of-detail switch areas are triangulated by the polygon job; areas
// over the relief model are first cut by the clipper into their parts inside
// and outside the relief model's outline, the inside parts get heights, height
// points and smooth per-corner normals. The point table holds the triangles'
// corner numbers, 2 bytes each, padded to whole point entries.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/bcm_build.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "kwlib/maptool/geometry/kw_clipper.h"
#include "kwlib/maptool/geometry/tin_polygon.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/relief/elevation_surface.h"
#include "kwlib/maptool/relief/height_analyzer.h"

namespace kwlib::maptool {
namespace {

namespace inlineLayout = cell::bcm;

constexpr std::uint32_t kInlineBoxAbove = 100;        // objects of more points store their box
constexpr std::uint32_t kInlineLineIndexMax = 0xFFFFF;
constexpr std::uint32_t kInlineU24Limit = 1u << 24;
constexpr std::uint32_t kInlineCountMax = 0xFFFF;
constexpr std::uint16_t kInlineHeightsMark = 0x7FFF;
constexpr std::int32_t kInlineSurfaceTriangles = 0x80000;  // extra value: cells of a maximum scale up to 1:100 000
constexpr std::uint32_t kInlineCellHeights = 0x200;
constexpr double kInlineNormalUnit = 127.0;

using InlineRing = std::vector<CellPoint>;  // cell coordinates

void putInlineLe(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool inlineStrictlyBetween(std::int64_t v, std::int64_t a, std::int64_t b) { return (a < v && v < b) || (b < v && v < a); }

// Twice the signed area of a ring, x right and y as given.
double ringDoubleArea(const InlineRing& ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const CellPoint& a = ring[i];
    const CellPoint& b = ring[(i + 1) % ring.size()];
    sum += double(a.x) * double(b.y) - double(b.x) * double(a.y);
  }
  return sum;
}

// Thins a ring from its first point: a point equal to the last kept one, or
// less than one reduced unit away from it, is dropped. Along a vertical or
// horizontal run a point between the last two kept ones is dropped, and one
// that leaves the older of them between itself and the newer replaces the
// newer.
void thinInlineRing(const InlineRing& in, std::int32_t shift, InlineRing& out) {
  out.clear();
  for (const CellPoint& p : in) {
    if (!out.empty()) {
      const CellPoint& last = out.back();
      if (p.x == last.x && p.y == last.y) continue;
      if ((std::llabs(std::int64_t(p.x) - last.x) >> shift) == 0 &&
          (std::llabs(std::int64_t(p.y) - last.y) >> shift) == 0)
        continue;
      if (out.size() >= 2) {
        const CellPoint& older = out[out.size() - 2];
        const bool vertical = older.x == last.x && last.x == p.x;
        const bool horizontal = older.y == last.y && last.y == p.y;
        if (vertical || horizontal) {
          const auto along = [&](const CellPoint& q) { return std::int64_t(vertical ? q.y : q.x); };
          if (inlineStrictlyBetween(along(p), along(older), along(last))) continue;
          if (inlineStrictlyBetween(along(older), along(p), along(last))) {
            out.back() = p;
            continue;
          }
        }
      }
    }
    out.push_back(p);
  }
}

// The reduced box of an object as stored at the start of its geometry
// record: four u16 values when x1 and y1 are at most 0xFFFE, else four u24
// values. False for a value of 2^24 or more.
bool putInlineBox(std::vector<std::uint8_t>& out, const CellBox& reduced, std::uint8_t* flags) {
  for (std::int32_t v : {reduced.x0, reduced.y0, reduced.x1, reduced.y1})
    if (std::uint32_t(std::max(v, 0)) >= kInlineU24Limit) return false;
  const bool shortBox = reduced.x1 <= 0xFFFE && reduced.y1 <= 0xFFFE;
  for (std::int32_t v : {reduced.x0, reduced.y0, reduced.x1, reduced.y1})
    putInlineLe(out, static_cast<std::uint32_t>(std::max(v, 0)), shortBox ? 2 : 3);
  *flags |= shortBox ? inlineLayout::kObjectBox | inlineLayout::kObjectShortBox : inlineLayout::kObjectBox;
  return true;
}

// A triangle corner of an area with heights: its position, the unit normal
// of its triangle and where its three normal bytes lie in the geometry stream.
struct InlineCorner {
  std::int32_t x = 0, y = 0;
  double normal[3] = {};
  std::uint32_t offset = 0;
};

enum class InlineAreaKind { kSource, kOutside, kInside };
enum class InlineOutcome { kCoded, kDropped, kFailed };

// An area to code: its rings in cell coordinates (the first the outline),
// the number of points that decides on a stored box, and its box.
struct InlineArea {
  std::vector<InlineRing> rings;
  std::uint32_t pointTotal = 0;
  CellBox box;
  InlineAreaKind kind = InlineAreaKind::kSource;
};

class InlineCellBuilder {
 public:
  InlineCellBuilder(BcmBuildContext& build, const BcmBuildRequest& request)
      : m_build(build), m_request(request), m_params(build.cell->params()) {}
  bool run();

 private:
  bool prepare();
  bool codePoint(CellPoint centre, cell::bcm::ObjectRecord& record);
  bool codeLine(std::uint32_t o, cell::bcm::ObjectRecord& record);
  bool sourceRings(std::uint32_t o, InlineArea& area, bool* complete);
  bool overlapsRelief(const CellBox& box) const;
  bool registerArea(std::uint32_t o, const CellBox& box);
  bool clipPending();
  InlineOutcome codeClipped(const ClipPolygon& polygon, InlineAreaKind kind, std::uint32_t attributes);
  InlineOutcome codeArea(const InlineArea& area, cell::bcm::ObjectRecord& record);
  bool keptRings(const InlineArea& area, std::vector<InlineRing>& kept) const;
  void heightPoints(const InlineArea& area, const std::vector<InlineRing>& kept, std::vector<CellPoint>& points,
                    std::vector<std::int16_t>& heights);
  bool triangleNormal(const CellPoint (&corners)[3], const double (&z)[3], double (&normal)[3]) const;
  void finishNormals();
  bool append(const cell::bcm::ObjectRecord& record);
  bool fitsCoordinates(const CellPoint& reduced) const;
  CellPoint toGeo(CellPoint p) const;
  CellPoint fromGeo(std::int32_t x, std::int32_t y) const;

  BcmBuildContext& m_build;
  const BcmBuildRequest& m_request;
  CellParams& m_params;
  bool m_detail = false;     // the level-of-detail switch
  bool m_areasOnly = false;
  bool m_anyHeights = false;
  KwClipper m_clipper;
  std::vector<IntPoint> m_frame;         // the relief model's outline, cell coordinates
  std::vector<std::uint32_t> m_pending;  // areas registered since the last clipping
  TinPolygon m_job;
  std::vector<std::uint16_t> m_corners;  // the point table: three corner numbers per triangle
  std::vector<InlineCorner> m_cornerList;
};

CellPoint InlineCellBuilder::toGeo(CellPoint p) const {
  IntPoint32 geo;
  MapView_DeviceToGeoPoint(&m_build.view, {p.x, p.y}, &geo);
  return {geo.x, geo.y};
}

CellPoint InlineCellBuilder::fromGeo(std::int32_t x, std::int32_t y) const {
  IntPoint32 device;
  MapView_GeoToDevice({x, y}, &m_build.view, &device);
  return {device.x, device.y};
}

bool InlineCellBuilder::fitsCoordinates(const CellPoint& reduced) const {
  const std::uint32_t limit = m_build.shortCoordinates ? 0x10000u : kInlineU24Limit;
  return std::uint32_t(reduced.x) < limit && std::uint32_t(reduced.y) < limit;
}

bool InlineCellBuilder::append(const cell::bcm::ObjectRecord& record) {
  std::uint8_t bytes[inlineLayout::kObjectSize];
  cell::bcm::putObject(bytes, record);
  m_build.objects.insert(m_build.objects.end(), bytes, bytes + inlineLayout::kObjectSize);
  return true;
}

bool InlineCellBuilder::prepare() {
  if (!BcmBuild_BeginTables(m_build)) return false;
  // Short coordinates follow the cell's own extent here.
  m_build.shortCoordinates = std::int64_t(m_params.extent[2]) - m_params.extent[0] < 0xFFFF &&
                             std::int64_t(m_params.extent[3]) - m_params.extent[1] < 0xFFFF;
  m_params.shortCoordinates = m_build.shortCoordinates ? 1 : 0;
  m_params.flags &= ~(inlineLayout::kFlagTriangles | kInlineCellHeights);
  BcmBuild_TextTables(m_build);
  m_detail = m_build.options.levelOfDetail != 0;
  m_areasOnly = m_request.secondFlag;
  KwHeightAnalyzer* relief = m_build.relief;
  if (m_detail && !m_areasOnly && relief && !relief->lineSizes().empty() && relief->lineSizes()[0] > 2 &&
      relief->linePoints().size() >= relief->lineSizes()[0]) {
    for (std::uint32_t i = 0; i < relief->lineSizes()[0]; ++i) {
      const CellPoint p = fromGeo(relief->linePoints()[i].x, relief->linePoints()[i].y);
      m_frame.push_back({p.x, p.y});
    }
  }
  m_clipper.Clear();
  if (!m_frame.empty()) m_clipper.SetFrame(m_frame.data(), static_cast<std::uint32_t>(m_frame.size()));
  return true;
}

bool InlineCellBuilder::codePoint(CellPoint centre, cell::bcm::ObjectRecord& record) {
  const CellPoint r = m_build.reduce(centre);
  if (!fitsCoordinates(r) || m_build.geometry.size() >= kInlineU24Limit) return false;
  record.kind = inlineLayout::kKindInlinePoint;
  record.count = 1;
  record.reference = static_cast<std::uint32_t>(m_build.geometry.size());
  const unsigned width = m_build.shortCoordinates ? 2 : 3;
  putInlineLe(m_build.geometry, static_cast<std::uint32_t>(r.x), width);
  putInlineLe(m_build.geometry, static_cast<std::uint32_t>(r.y), width);
  return true;
}

// A line's runs in order (reversed runs backwards); a run that starts where
// the one before it ended continues its part.
bool InlineCellBuilder::codeLine(std::uint32_t o, cell::bcm::ObjectRecord& record) {
  std::vector<CellPoint> reduced;
  std::vector<std::uint32_t> partCounts;
  std::uint32_t counter = 0, type = 0, count = 0, total = 0;
  const CellPoint* points = nullptr;
  CellPoint lastEnd;
  InlineRing run;
  while (m_build.plain->NextPart(o, &counter, nullptr, nullptr, &type, nullptr, &count, &points, nullptr)) {
    if (count == 0) continue;
    run.assign(points, points + count);
    for (CellPoint& p : run) p = m_build.toCell(p);
    if (type & kPartReversed) std::reverse(run.begin(), run.end());
    const bool continues = !partCounts.empty() && run.front().x == lastEnd.x && run.front().y == lastEnd.y;
    if (!continues) partCounts.push_back(0);
    for (const CellPoint& p : run) {
      const CellPoint r = m_build.reduceCell(p);
      if (!fitsCoordinates(r)) return false;
      reduced.push_back(r);
    }
    partCounts.back() += count;
    total += count;
    lastEnd = run.back();
  }
  if (reduced.empty()) return true;  // nothing to code: no record
  if (m_build.geometry.size() >= kInlineU24Limit) return false;
  record.kind = inlineLayout::kKindInlineLine;
  record.reference = static_cast<std::uint32_t>(m_build.geometry.size());
  if (total > kInlineBoxAbove && !putInlineBox(m_build.geometry, cell::boxOfPoints(reduced), &record.flags))
    return false;
  const std::uint32_t coded =
      bcm::putInlineShape(m_build.geometry, reduced, partCounts, m_build.shortCoordinates, true);
  if (coded > kInlineCountMax) return false;
  record.count = static_cast<std::uint16_t>(coded);
  m_params.largestVertexCount = std::max<std::uint16_t>(m_params.largestVertexCount, record.count);
  m_params.largestPartCount = static_cast<std::uint16_t>(
      std::min<std::size_t>(std::max<std::size_t>(m_params.largestPartCount, partCounts.size()), kInlineCountMax));
  return true;
}

// The rings of a source area: a run with the first-part flag begins a ring;
// a reversed run is read backwards. A run whose line index is beyond the
// part records' reach ends the gathering (*complete false).
bool InlineCellBuilder::sourceRings(std::uint32_t o, InlineArea& area, bool* complete) {
  area.rings.clear();
  area.pointTotal = 0;
  *complete = true;
  std::uint32_t counter = 0, line = 0, type = 0, count = 0;
  const CellPoint* points = nullptr;
  while (m_build.plain->NextPart(o, &counter, &line, nullptr, &type, nullptr, &count, &points, nullptr)) {
    if (line > kInlineLineIndexMax) {
      *complete = false;
      break;
    }
    if (area.rings.empty() || (type & kPartFirst)) area.rings.emplace_back();
    InlineRing& ring = area.rings.back();
    const std::size_t from = ring.size();
    for (std::uint32_t i = 0; i < count; ++i) ring.push_back(m_build.toCell(points[i]));
    if (type & kPartReversed) std::reverse(ring.begin() + static_cast<std::ptrdiff_t>(from), ring.end());
    area.pointTotal += count;
  }
  return !area.rings.empty();
}

bool InlineCellBuilder::overlapsRelief(const CellBox& box) const {
  const KwHeightAnalyzer* relief = m_build.relief;
  if (!relief) return false;
  IntPoint32 geo[2];
  MapView_DeviceRectToGeo(geo, &m_build.view, {box.x0, box.y0, box.x1, box.y1});
  return geo[0].x < relief->xmax() && geo[1].x > relief->xmin() && geo[0].y < relief->ymax() &&
         geo[1].y > relief->ymin();
}

// Registers an area in the clipper under its object number: its first ring
// as the polygon, every further ring as a hole.
bool InlineCellBuilder::registerArea(std::uint32_t o, const CellBox& box) {
  InlineArea area;
  area.box = box;
  bool complete = true;
  sourceRings(o, area, &complete);  // an incomplete area keeps what came before
  m_clipper.BeginPolygon(static_cast<std::int32_t>(o));
  for (std::size_t r = 0; r < area.rings.size(); ++r) {
    if (r > 0) m_clipper.BeginRing();
    for (const CellPoint& p : area.rings[r]) m_clipper.AddPoint({p.x, p.y});
  }
  m_pending.push_back(o);
  return true;
}

// Clips the areas registered since the last clipping and codes their parts,
// each area's outside parts before its inside parts.
bool InlineCellBuilder::clipPending() {
  if (m_pending.empty()) return true;
  if (m_clipper.Execute() <= 0) return false;
  for (std::uint32_t o : m_pending) {
    ClipPolygon inside, outside;
    if (!m_clipper.GetResult(static_cast<std::int32_t>(o), &inside, &outside)) continue;
    const std::uint32_t attributes = o < m_build.objectAttributes.size() ? m_build.objectAttributes[o] : 0;
    for (const auto& [polygon, kind] : {std::pair{&outside, InlineAreaKind::kOutside},
                                        std::pair{&inside, InlineAreaKind::kInside}})
      if (codeClipped(*polygon, kind, attributes) == InlineOutcome::kFailed) return false;
  }
  // The next areas are clipped on their own: parts coded now stay as they are.
  m_pending.clear();
  m_clipper.Clear();
  if (!m_frame.empty()) m_clipper.SetFrame(m_frame.data(), static_cast<std::uint32_t>(m_frame.size()));
  return true;
}

// The clipper's result holds outlines (non-negative area), each followed by
// its holes: every outline with its holes is one polygon to code.
InlineOutcome InlineCellBuilder::codeClipped(const ClipPolygon& polygon, InlineAreaKind kind,
                                             std::uint32_t attributes) {
  std::vector<InlineArea> areas;
  std::size_t at = 0;
  for (const std::int32_t n : polygon.ringCounts) {
    if (n <= 0 || at + std::size_t(n) > polygon.points.size()) break;
    InlineRing ring;
    for (std::size_t i = at; i < at + std::size_t(n); ++i) ring.push_back({polygon.points[i].x, polygon.points[i].y});
    at += std::size_t(n);
    if (ringDoubleArea(ring) >= 0 || areas.empty()) areas.emplace_back();
    areas.back().rings.push_back(std::move(ring));
    areas.back().pointTotal += static_cast<std::uint32_t>(n);
  }
  for (InlineArea& area : areas) {
    if (area.pointTotal < 4) continue;
    area.kind = kind;
    area.box = cell::boxOfPoints(area.rings.front());
    cell::bcm::ObjectRecord record;
    record.attributes = attributes;
    const InlineOutcome outcome = codeArea(area, record);
    if (outcome == InlineOutcome::kFailed) return outcome;
    if (outcome == InlineOutcome::kCoded) append(record);
  }
  return InlineOutcome::kCoded;
}

// The thinned rings that are kept: rings of more than 3 points, the first
// one's loss leaving the area without rings. Outlines run counter-clockwise
// and holes clockwise (x right, y as given), as the polygon job takes them.
bool InlineCellBuilder::keptRings(const InlineArea& area, std::vector<InlineRing>& kept) const {
  kept.clear();
  InlineRing thinned;
  for (std::size_t r = 0; r < area.rings.size(); ++r) {
    thinInlineRing(area.rings[r], m_params.shift, thinned);
    if (thinned.size() <= 3) {
      if (r == 0) return false;
      continue;
    }
    const double doubleArea = ringDoubleArea(thinned);
    if ((r == 0 && doubleArea < 0) || (r > 0 && doubleArea > 0)) std::reverse(thinned.begin(), thinned.end());
    kept.push_back(thinned);
  }
  return true;
}

// Height points inside an area from the relief model (source areas) or the
// elevation surface (inside parts), inserted into the polygon job and added
// to the area's points with their heights.
void InlineCellBuilder::heightPoints(const InlineArea& area, const std::vector<InlineRing>& kept,
                                     std::vector<CellPoint>& points, std::vector<std::int16_t>& heights) {
  ReliefVector<ReliefPoint> spots;
  if (area.kind == InlineAreaKind::kSource && m_build.relief && !m_areasOnly) {
    TinPolygonCorner corners[3];
    std::int32_t values[3];
    ReliefVector<ReliefPoint> found;
    for (bool more = TinPolygon_Finish(&m_job, corners, values, false); more;
         more = TinPolygon_Next(&m_job, corners, values)) {
      ReliefPoint geo[3];
      for (int i = 0; i < 3; ++i) {
        const CellPoint g = toGeo({corners[i].x, corners[i].y});
        geo[i] = {g.x, g.y, 0.0f};
      }
      if (m_build.relief->spotsInTriangle(geo, &found)) spots.insert(spots.end(), found.begin(), found.end());
    }
  } else if (area.kind == InlineAreaKind::kInside && m_build.surface) {
    std::vector<IntPoint> outline;
    std::vector<std::uint32_t> sizes;
    for (const InlineRing& ring : kept) {
      for (const CellPoint& p : ring) {
        const CellPoint g = toGeo(p);
        outline.push_back({g.x, g.y});
      }
      sizes.push_back(static_cast<std::uint32_t>(ring.size()));
    }
    m_build.surface->spotsInArea(outline.data(), static_cast<std::uint32_t>(outline.size()), sizes.data(), &spots);
  }
  // A spot found in two triangles (on their common edge) is taken once.
  std::set<std::pair<std::int32_t, std::int32_t>> taken;
  m_job.state = kTinPolygonLoosePoints;
  for (const ReliefPoint& spot : spots) {
    if (points.size() >= kInlineCountMax) break;
    const CellPoint p = fromGeo(spot.x, spot.y);
    const IntPoint at{p.x, p.y};
    if (!Rect_ContainsPoint(&m_job.frame, &at) || !taken.insert({p.x, p.y}).second) continue;
    TinPolygon_AddPoint(&m_job, &at, spot.z, static_cast<std::int32_t>(points.size()));
    points.push_back(p);
    heights.push_back(BcmBuild_HeightTenths(spot.z));
  }
}

// The unit normal of a triangle (cell coordinates from the cell's origin,
// heights in metres scaled to device units), turned upwards; false when the
// triangle has no area.
bool InlineCellBuilder::triangleNormal(const CellPoint (&corners)[3], const double (&z)[3],
                                       double (&normal)[3]) const {
  const double scale = m_build.view.scale != 0 ? m_build.view.deviceSize / m_build.view.scale : 1.0;
  double p[3][3];
  for (int i = 0; i < 3; ++i) {
    p[i][0] = double(corners[i].x) - m_params.extent[0];
    p[i][1] = double(corners[i].y) - m_params.extent[1];
    p[i][2] = z[i] * scale;
  }
  const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (!(length > 0)) return false;
  const double sign = c[2] < 0 ? -1.0 : 1.0;
  for (int i = 0; i < 3; ++i) normal[i] = sign * c[i] / length;
  return true;
}

InlineOutcome InlineCellBuilder::codeArea(const InlineArea& area, cell::bcm::ObjectRecord& record) {
  std::vector<std::uint8_t>& geometry = m_build.geometry;
  if (area.rings.empty()) return InlineOutcome::kDropped;
  if (area.kind != InlineAreaKind::kSource && area.rings.front().size() <= 3) return InlineOutcome::kDropped;
  if (geometry.size() >= kInlineU24Limit) return InlineOutcome::kFailed;
  std::vector<InlineRing> kept;
  if (!keptRings(area, kept) && m_detail) return InlineOutcome::kDropped;
  m_params.largestPartCount = static_cast<std::uint16_t>(
      std::min<std::size_t>(std::max<std::size_t>(m_params.largestPartCount, kept.size()), kInlineCountMax));

  // The area's points: the kept rings, then the height points.
  std::vector<CellPoint> points;
  std::vector<std::uint32_t> partCounts;
  for (const InlineRing& ring : kept) {
    points.insert(points.end(), ring.begin(), ring.end());
    partCounts.push_back(static_cast<std::uint32_t>(ring.size()));
  }
  if (points.size() > kInlineCountMax) return InlineOutcome::kDropped;
  const std::uint32_t ringPoints = static_cast<std::uint32_t>(points.size());
  std::vector<std::int16_t> heights(points.size(), 0);

  const std::size_t cornersBefore = m_corners.size();
  if (cornersBefore / 3 >= kInlineU24Limit) return InlineOutcome::kDropped;
  std::vector<std::uint16_t> triangles;
  bool hasHeights = false;
  if (m_detail) {
    IntRect frame{area.box.x0, area.box.y0, area.box.x1, area.box.y1};
    if (!TinPolygon_Begin(&m_job, &frame)) return InlineOutcome::kDropped;
    std::int32_t number = 0;
    for (std::size_t r = 0; r < kept.size(); ++r) {
      if (r == 0) {
        m_job.state = kTinPolygonOuterRing;
      } else if (TinPolygon_CloseRing(&m_job)) {
        m_job.state = kTinPolygonHole;
      }
      const std::int32_t first = number;
      for (const CellPoint& p : kept[r]) {
        const IntPoint at{p.x, p.y};
        TinPolygon_AddPoint(&m_job, &at, 0.0f, number++);
      }
      // A ring that does not end where it began is closed in the job only.
      if (kept[r].back().x != kept[r].front().x || kept[r].back().y != kept[r].front().y) {
        const IntPoint at{kept[r].front().x, kept[r].front().y};
        TinPolygon_AddPoint(&m_job, &at, 0.0f, first);
      }
    }
    if (!kept.empty()) TinPolygon_CloseRing(&m_job);
    // Relief: heights on the ring points and height points inside.
    const bool relief = area.kind == InlineAreaKind::kInside
                            ? m_build.relief != nullptr
                            : area.kind == InlineAreaKind::kSource && overlapsRelief(area.box);
    if (relief && !kept.empty()) {
      KwHeightAnalyzer& model = *m_build.relief;
      for (std::size_t i = 0; i < points.size(); ++i) {
        CellPoint g = toGeo(points[i]);
        if (area.kind == InlineAreaKind::kInside && model.xmin() <= model.xmax() && model.ymin() <= model.ymax()) {
          // Points on the outline come through the view within a unit and
          // may fall just off the model, where it answers 0.
          g.x = std::clamp(g.x, model.xmin(), model.xmax());
          g.y = std::clamp(g.y, model.ymin(), model.ymax());
        }
        heights[i] = BcmBuild_HeightTenths(model.heightAt(g.x, g.y));
      }
      heightPoints(area, kept, points, heights);
    }
    hasHeights = points.size() > ringPoints ||
                 std::any_of(heights.begin(), heights.end(), [](std::int16_t h) { return h != 0; });
    TinPolygonCorner corners[3];
    std::int32_t values[3];
    const bool toSurface = area.kind == InlineAreaKind::kInside && m_build.surface &&
                           (m_build.options.extra & kInlineSurfaceTriangles);
    for (bool more = !kept.empty() && TinPolygon_Finish(&m_job, corners, values, true); more;
         more = TinPolygon_Next(&m_job, corners, values)) {
      bool valid = true;
      for (const std::int32_t v : values) valid = valid && v >= 0 && std::size_t(v) < points.size();
      if (!valid) continue;
      for (const std::int32_t v : values) triangles.push_back(static_cast<std::uint16_t>(v));
      if (toSurface) {
        ReliefPoint geo[3];
        for (int i = 0; i < 3; ++i) {
          const CellPoint g = toGeo(points[values[i]]);
          geo[i] = {g.x, g.y, float(heights[values[i]] * 0.1)};
        }
        m_build.surface->addTrianglePoints(geo[0], geo[1], geo[2]);
      }
    }
    if (m_job.open) Tin_Clear(&m_job.mesh);
    m_job.open = false;
    const std::size_t count = triangles.size() / 3;
    if (count == 0 || count > kInlineCountMax || (hasHeights && triangles.size() > kInlineCountMax))
      return InlineOutcome::kDropped;
  }

  // The geometry record.
  const std::size_t start = geometry.size();
  record.kind = inlineLayout::kKindInlineArea;
  record.reference = static_cast<std::uint32_t>(start);
  CellBox reducedBox;
  bool anyPoint = false;
  for (const InlineRing& ring : area.rings)
    for (const CellPoint& p : ring) {
      const CellPoint r = m_build.reduceCell(p);
      cell::widenCellBox(reducedBox, {r.x, r.y, r.x, r.y}, !anyPoint);
      anyPoint = true;
    }
  if (area.pointTotal > kInlineBoxAbove && anyPoint && !putInlineBox(geometry, reducedBox, &record.flags))
    return InlineOutcome::kFailed;
  putInlineLe(geometry, cornersBefore / 3, 3);
  putInlineLe(geometry, points.size(), 2);
  std::vector<CellPoint> reduced(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    reduced[i] = m_build.reduceCell(points[i]);
    if (!fitsCoordinates(reduced[i])) {
      geometry.resize(start);
      return InlineOutcome::kFailed;
    }
  }
  if (points.size() > ringPoints) {
    partCounts.push_back(static_cast<std::uint32_t>(points.size() - ringPoints));
    m_params.largestPartCount = static_cast<std::uint16_t>(
        std::min<std::size_t>(std::max<std::size_t>(m_params.largestPartCount, partCounts.size()), kInlineCountMax));
  }
  bcm::putInlineShape(geometry, reduced, partCounts, m_build.shortCoordinates, false);
  record.count = static_cast<std::uint16_t>(triangles.size() / 3);
  if (hasHeights) {
    record.flags |= inlineLayout::kObjectHeights;
    m_anyHeights = true;
    putInlineLe(geometry, kInlineHeightsMark, 2);
    for (const std::int16_t h : heights) putInlineLe(geometry, static_cast<std::uint16_t>(h), 2);
    putInlineLe(geometry, triangles.size(), 2);
    // Each corner's bytes are written once all areas are known (smooth
    // across triangles and neighbouring areas).
    const double coefficient = m_build.options.coeff3dNorm;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      CellPoint corners[3];
      double z[3];
      for (int i = 0; i < 3; ++i) {
        corners[i] = points[triangles[t + i]];
        z[i] = heights[triangles[t + i]] * 0.1 * coefficient;
      }
      double normal[3] = {};
      const bool hasNormal = triangleNormal(corners, z, normal);
      for (int i = 0; i < 3; ++i) {
        InlineCorner corner;
        corner.x = corners[i].x;
        corner.y = corners[i].y;
        if (hasNormal) std::copy(std::begin(normal), std::end(normal), corner.normal);
        corner.offset = static_cast<std::uint32_t>(geometry.size());
        m_cornerList.push_back(corner);
        geometry.insert(geometry.end(), 3, 0);
      }
    }
  }
  m_corners.insert(m_corners.end(), triangles.begin(), triangles.end());
  return InlineOutcome::kCoded;
}

// Corners at one position share the sum of their triangles' normals,
// normalised; each component becomes a signed byte (x 127, truncated).
void InlineCellBuilder::finishNormals() {
  std::stable_sort(m_cornerList.begin(), m_cornerList.end(), [](const InlineCorner& a, const InlineCorner& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  for (std::size_t first = 0; first < m_cornerList.size();) {
    std::size_t end = first;
    double sum[3] = {};
    while (end < m_cornerList.size() && m_cornerList[end].x == m_cornerList[first].x &&
           m_cornerList[end].y == m_cornerList[first].y) {
      for (int i = 0; i < 3; ++i) sum[i] += m_cornerList[end].normal[i];
      ++end;
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    std::uint8_t bytes[3] = {0, 0, static_cast<std::uint8_t>(kInlineNormalUnit)};  // no normal: straight up
    if (length > 0)
      for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::trunc(sum[i] / length * kInlineNormalUnit)));
    for (std::size_t k = first; k < end; ++k)
      std::copy(std::begin(bytes), std::end(bytes), m_build.geometry.begin() + m_cornerList[k].offset);
    first = end;
  }
}

bool InlineCellBuilder::run() {
  if (!prepare()) return false;
  const std::uint32_t objectCount = m_build.plain->store().objectCount();
  for (std::uint32_t o = 0; o < objectCount; ++o) {
    CellPoint centre;
    const CellBox* box = nullptr;
    const int kind = m_build.plain->ObjectExists(o)
                         ? m_build.plain->GetObjectInfo(o, nullptr, &centre, &box, nullptr, nullptr)
                         : kClassNone;
    cell::bcm::ObjectRecord record;
    if (kind == kClassPoint || kind == kClassLine) {
      if (m_areasOnly) continue;
      if (!clipPending()) return false;
      if (!(kind == kClassPoint ? codePoint(centre, record) : codeLine(o, record))) return false;
      if (record.kind == 0) continue;
    } else if (kind == kClassArea && box) {
      CellBox cellBox{m_build.toCell({box->x0, box->y0}).x, m_build.toCell({box->x0, box->y0}).y,
                      m_build.toCell({box->x1, box->y1}).x, m_build.toCell({box->x1, box->y1}).y};
      if (cellBox.x0 >= cellBox.x1 || cellBox.y0 >= cellBox.y1) continue;
      if (m_detail && !m_areasOnly && m_build.relief && overlapsRelief(cellBox)) {
        if (BcmBuild_CodeAttributesInline(m_build, true, false, o, m_request.map, false) < 0) return false;
        registerArea(o, cellBox);
        continue;
      }
      InlineArea area;
      area.box = cellBox;
      bool complete = true;
      if (!sourceRings(o, area, &complete) || !complete) continue;  // the area fails alone
      const InlineOutcome outcome = codeArea(area, record);
      if (outcome == InlineOutcome::kFailed) return false;
      if (outcome == InlineOutcome::kDropped) continue;
    } else {
      continue;
    }
    const std::int64_t attributes = BcmBuild_CodeAttributesInline(m_build, true, false, o, m_request.map, false);
    if (attributes < 0) return false;
    record.attributes = static_cast<std::uint32_t>(attributes);
    append(record);
  }
  if (!clipPending()) return false;
  finishNormals();

  // The point table: the corner numbers in whole point entries.
  const std::size_t entry = m_build.shortCoordinates ? inlineLayout::kShortPointSize : inlineLayout::kPointSize;
  m_build.points.clear();
  for (const std::uint16_t corner : m_corners) putInlineLe(m_build.points, corner, 2);
  m_build.points.resize((m_build.points.size() + entry - 1) / entry * entry, 0);
  m_build.lines.clear();
  BcmBuild_CommitTables(m_build);
  if (m_detail) m_params.flags |= inlineLayout::kFlagTriangles;
  if (m_anyHeights) m_params.flags |= kInlineCellHeights;
  if (m_request.map) {
    catalog::MapTables& values = m_request.map->tables();
    catalog::setValue(values, 30, m_params.objectCount);
    catalog::setValue(values, 31, 0);
    catalog::setValue(values, 32, 0);
  }
  m_build.cell->FinishBuild();
  return true;
}

}  // namespace

bool BcmBuild_Inline(BcmBuildContext& build, const BcmBuildRequest& request) {
  if (!build.cell || !build.plain) return false;
  InlineCellBuilder builder(build, request);
  return builder.run();
}

}  // namespace kwlib::maptool

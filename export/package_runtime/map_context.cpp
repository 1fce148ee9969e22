/*
 * Opens a map package (a zip archive with a "Catalog" text), turns the catalogue into cells,
 * layers and star entries, and keeps the view through which charts are shown. jCatalog::Read goes
 * from archive to text to cells, then fills the map record with an outline taken from a coverage
 * chart or a plain rectangle. A chart attached to a context gets a link, two inverse transforms
 * between its own pixels and the context's plane, and is listed there until it detaches. The zoom,
 * pan and fit calls reduce to a ContextView that applyView puts into the one shared projection.
 * The context owns maps and catalogues, while its chart list only borrows pointers, so charts must
 * detach before either side goes.
 */
#include "export/package_runtime/map_context.h"

#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "export/package_runtime/ctx_router.h"
#include "kwlib/container/zip_rewrite.h"
#include "kwlib/files/os_path.h"
#include "kwlib/map/catalog_keys.h"

namespace {

namespace key = kwlib::catalog::key;

constexpr double kPi = 3.14159265358979323846;
// Catalogue angles are written in degrees and multiplied by this as they are read; extents and
// views are held in radians.
constexpr double kDegree = kPi / 180;
constexpr std::size_t kTitleChars = 31;
constexpr std::size_t kCopyrightChars = 63;
constexpr std::size_t kCellNameChars = 27;
constexpr std::size_t kLayerNameChars = 255;
constexpr std::size_t kStarLineChars = 255;
constexpr std::size_t kStarMemberBytes = 512;
// A catalogue is a few kilobytes of text; the map tool and the checker
// refuse one beyond this size, and so does the run-time.
constexpr std::uint64_t kCatalogMostBytes = 10u << 20;
// Bounds the whole-turn corrections in applyView, so that a longitude far out or not a number
// cannot loop for ever.
constexpr int kViewWrapSteps = 25;
// Must stay in ascending order: both zoom functions scan it upwards and stop at the first entry
// above the scale.
constexpr double kPreferredScales[] = {1000,   2500,   5000,   7500,    10000,   15000,   20000,
                                       30000,  50000,  75000,  125000,  200000,  300000,  500000,
                                       750000, 1e6,    2e6,    5e6,     1e7,     2.5e7,   5e7};
constexpr int kPreferredCount = static_cast<int>(sizeof kPreferredScales / sizeof kPreferredScales[0]);

// The limit counts bytes of the string, not characters of a national text.
std::string cut(std::string text, std::size_t chars) {
  if (text.size() > chars) text.resize(chars);
  return text;
}

// rfind with position 0 can match only at the start, so the rest of a long line is not searched.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// 1/36000 degree of an angle in radians, rounded.
std::int32_t toSeconds10(double radians) { return static_cast<std::int32_t>(std::lround(radians / kDegree * 36000)); }

// Leading blanks are passed over, and a line without digits gives 0. The caller passes the length
// of a key already matched, so the offset lies within the line.
std::int32_t integerAfter(const std::string& line, std::size_t at) {
  return static_cast<std::int32_t>(std::strtol(line.c_str() + at, nullptr, 10));
}

// The name between '<' and '>', empty when the line has none.
std::string bracketName(const std::string& line) {
  const std::size_t open = line.find('<');
  // A missing '<' hands its npos on to close, so the one test below covers both brackets.
  const std::size_t close = open == std::string::npos ? open : line.find('>', open + 1);
  if (close == std::string::npos) return {};
  return cut(line.substr(open + 1, close - open - 1), kLayerNameChars);
}


}  // namespace

// ---- Catalogue cells -------------------------------------------------------------

std::string CatalogCell::chartName() const {
  // At most three marks come off: "&@town" gives "town", but "&&&&a" keeps its fourth and gives
  // "&a".
  std::size_t k = 0;
  while (k < 3 && k < name.size() && (name[k] == '&' || name[k] == '*' || name[k] == '@')) ++k;
  return name.substr(k);
}

// The '@' may stand at any of the first three places, since it can be combined with the other
// marks.
bool CatalogCell::isRouter() const { return name.substr(0, 3).find('@') != std::string::npos; }

// ---- Catalogue ---------------------------------------------------------------------

jCatalog::~jCatalog() { Clear(); }

void jCatalog::Clear() {
  // Charts go first: releasing them needs the cells that hold them, the router whose work arrays
  // are freed, and the context that lists them. The mask 3 takes both kinds.
  ReleaseCharts(3);
  m_router.reset();
  if (m_zip) unzClose(static_cast<unzFile>(m_zip));
  m_zip = nullptr;
  m_extent = {};
  m_extentInteger = m_scale = m_scaleMax = m_codePage = m_version = m_subVersion = 0;
  m_title.clear();
  m_localTitle.clear();
  m_copyright.clear();
  m_flags = 0;
  m_cells.clear();
  m_stars.clear();
  m_layers.clear();
  m_font.clear();
  m_coverage.clear();
}

// Bit 1 of the mask selects charts of plain cells, bit 2 those whose name has a mark in its first
// three characters. Returns how many charts were deleted; the cells themselves stay and can be
// given a chart again.
int jCatalog::ReleaseCharts(int kindMask) {
  int released = 0;
  for (CatalogCell& cell : m_cells) {
    if (cell.chart == nullptr) continue;
    const bool marked = cell.name.substr(0, 3).find_first_of("&*@") != std::string::npos;
    if ((kindMask & (marked ? 2 : 1)) == 0) continue;
    if (marked) {
      // Labels are matched by the chart's address, so they must go before the delete; a later
      // chart could be given the same address and inherit them.
      if (m_context) m_context->RemoveAutomaticLabels(cell.chart);
      // The router's work arrays are freed between the two bracket calls.
      if (m_router) m_router->Release();
    }
    cell.chart->Detach();
    delete cell.chart;
    cell.chart = nullptr;
    ++released;
  }
  return released;
}

// Made at the first request and kept until Clear. Null means no memory, and since nothing is
// stored then, the next call tries again.
jCtxRouter* jCatalog::makeRouter() {
  if (!m_router) m_router.reset(new (std::nothrow) jCtxRouter());
  return m_router.get();
}

// Gives a name its number, adding it to the table when new. A layer that is on gets its position +
// 1, one that is off the complement of its position, so the sign tells the state and 0 stays free
// for "no layer". The third name gives 3 when on and -3 when off.
std::int16_t jCatalog::layerNumber(const std::string& name, bool off) {
  auto found = std::find(m_layers.begin(), m_layers.end(), name);
  if (found == m_layers.end()) {
    // The table holds 32 names: a further name gets no layer.
    if (m_layers.size() >= kCatalogLayerLimit) return 0;
    m_layers.push_back(name);
    found = m_layers.end() - 1;
  }
  const auto position = static_cast<std::int16_t>(found - m_layers.begin());
  return off ? static_cast<std::int16_t>(~position) : static_cast<std::int16_t>(position + 1);
}

// Lines starting with '#' set properties; the first other non-blank line is the extent, and each
// one after it is a cell. Layer, area height and junction are running values: a keyword holds for
// the cells below it until the next such keyword. A text without an extent line is refused.
int jCatalog::readText(const std::string& text, bool headerOnly) {
  bool haveExtent = false;
  std::int16_t layer = 0;
  std::int32_t areaHeight = 0;
  bool junction = false;
  std::size_t at = 0;
  // The test is <= so that text after the last newline is still handled; at the end of the text,
  // at becomes size + 1 and the loop stops.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '#') {
      // Files with CR LF line ends leave a '\r', which would otherwise end up in titles and names.
      line = line.substr(0, line.find('\r'));
      if (startsWith(line, key::kTitle)) m_title = cut(line.substr(key::length(key::kTitle)), kTitleChars);
      else if (startsWith(line, key::kLocTitle))
        m_localTitle = cut(line.substr(key::length(key::kLocTitle)), kTitleChars);
      else if (startsWith(line, key::kCopyright))
        m_copyright = cut(line.substr(key::length(key::kCopyright)), kCopyrightChars);
      else if (startsWith(line, key::kCodePage)) m_codePage = integerAfter(line, key::length(key::kCodePage));
      else if (startsWith(line, key::kVersion)) m_version = integerAfter(line, key::length(key::kVersion));
      else if (startsWith(line, key::kSubversion)) m_subVersion = integerAfter(line, key::length(key::kSubversion));
      else if (startsWith(line, key::kScale)) m_scale = integerAfter(line, key::length(key::kScale));
      else if (startsWith(line, key::kScaMax)) m_scaleMax = integerAfter(line, key::length(key::kScaMax));
      else if (startsWith(line, key::kLayer))
        layer = layerNumber(bracketName(line), line.find("off") != std::string::npos);
      else if (startsWith(line, "#lefttraffic")) m_flags |= 2;
      else if (startsWith(line, key::kAreaHeight)) areaHeight = integerAfter(line, key::length(key::kAreaHeight));
      else if (startsWith(line, "#junction")) junction = line.find("off", 9) == std::string::npos;
      else if (startsWith(line, key::kFont)) {
        // The first font line wins; later ones are ignored.
        if (m_font.empty()) m_font = cut(line.substr(key::length(key::kFont)), 3);
      } else if (startsWith(line, key::kCoverage)) {
        m_coverage = cut(line.substr(key::length(key::kCoverage)), kLayerNameChars);
      } else if (startsWith(line, key::kStarLine) && !headerOnly) {
        // Only the line is known here. The name, text and numbers come from the entry's own zip
        // member once the whole text is read; 14 is the preset of the second number.
        m_stars.push_back(CatalogStarEntry{cut(line.substr(1), kStarLineChars), {}, {}, {0, 14, 0, 0}});
      }
      continue;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '\r') continue;
    line = line.substr(first);
    if (!haveExtent) {
      char* rest = nullptr;
      // The extent line must open with the number 1. "1 50 10 49 11 7" gives north 50, west 10,
      // south 49 and east 11 degrees, stored in radians, and the integer 7.
      if (std::strtol(line.c_str(), &rest, 10) != 1 || rest == line.c_str()) return kCatalogBadText;
      // Each strtod moves rest past the number it read. Where no number is left rest stays put and
      // the angle becomes 0, so a short line is not refused.
      for (double& angle : m_extent) angle = std::strtod(rest, &rest) * kDegree;
      m_extentInteger = static_cast<std::int32_t>(std::strtol(rest, nullptr, 10));
      haveExtent = true;
      continue;
    }
    // Keywords between the extent and the first cell are still taken; those further down are not
    // seen by a header-only read.
    if (headerOnly) break;
    // %s has no width, so the buffer is made as long as the whole line, which no single word can
    // exceed.
    std::vector<char> name(line.size() + 1);
    double north = 0, west = 0, south = 0, east = 0;
    int a = 0, b = 0, c = 0;
    // All eight fields must convert, or the whole catalogue is refused rather than the one cell.
    if (std::sscanf(line.c_str(), "%s %lg %lg %lg %lg %d %d %d", name.data(), &north, &west, &south, &east, &a, &b,
                    &c) != 8)
      return kCatalogBadText;
    CatalogCell cell;
    cell.name = cut(name.data(), kCellNameChars);
    cell.extent[0] = static_cast<float>(north * kDegree);
    cell.extent[1] = static_cast<float>(west * kDegree);
    cell.extent[2] = static_cast<float>(south * kDegree);
    cell.extent[3] = static_cast<float>(east * kDegree);
    cell.integers[0] = a;
    // A written 0 is stored as the largest value, so a comparison against it as an upper bound
    // lets everything through.
    cell.integers[1] = b == 0 ? INT32_MAX : b;
    cell.integers[2] = static_cast<std::int16_t>(c);
    // A name in brackets on the cell's own line overrides the running layer for this cell alone,
    // and is always entered as on.
    const std::string ownLayer = bracketName(line);
    cell.layer = ownLayer.empty() ? layer : layerNumber(ownLayer, false);
    cell.areaHeight = areaHeight;
    cell.flags = junction ? 1 : 0;
    m_cells.push_back(std::move(cell));
  }
  return haveExtent ? kCatalogRead : kCatalogBadText;
}

// "1|name|number|text[:number]|number|number", at most 512 bytes.
bool jCatalog::readStarMember(CatalogStarEntry* entry) {
  std::string member = entry->line.substr(1);
  // The member name ends at the first blank; with none, npos keeps the whole line.
  member = member.substr(0, member.find_first_of(" \t"));
  std::string text;
  if (!kwlib::zipReadMember(m_zip, member.c_str(), kStarMemberBytes, &text)) return false;
  std::vector<std::string> fields;
  // With <=, a text ending in '|' yields a last empty field, and an empty text yields one empty
  // field, which the test for 1 then refuses.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('|', at);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (fields.empty() || std::strtol(fields[0].c_str(), nullptr, 10) != 1) return false;
  // Fields after the text are optional: one that is absent or has no digits counts as 0.
  auto number = [&](std::size_t k) {
    return k < fields.size() ? static_cast<std::uint16_t>(std::strtol(fields[k].c_str(), nullptr, 10)) : 0;
  };
  if (fields.size() > 1) entry->name = cut(fields[1], 47);
  entry->numbers[0] = number(2);
  if (fields.size() > 3) {
    const std::size_t colon = fields[3].find(':');
    entry->text = cut(fields[3].substr(0, colon), 31);
    if (colon != std::string::npos)
      entry->numbers[1] = static_cast<std::uint16_t>(std::strtol(fields[3].c_str() + colon + 1, nullptr, 10));
  }
  // A written 0, or a colon with no digits after it, falls back to the preset.
  if (entry->numbers[1] == 0) entry->numbers[1] = 14;
  entry->numbers[2] = number(4);
  entry->numbers[3] = number(5);
  return true;
}

// The outline used when the catalogue names no coverage chart: the extent of the last router cell,
// or the catalogue's own extent when there is none, as after a header-only read, which has no
// cells.
void jCatalog::rectanglePolygon(MapInfoRecord* record) const {
  float north = static_cast<float>(m_extent[0]), west = static_cast<float>(m_extent[1]);
  float south = static_cast<float>(m_extent[2]), east = static_cast<float>(m_extent[3]);
  for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it) {
    if (!it->isRouter()) continue;
    north = it->extent[0];
    west = it->extent[1];
    south = it->extent[2];
    east = it->extent[3];
    break;
  }
  const std::int32_t n = toSeconds10(north), w = toSeconds10(west), s = toSeconds10(south), e = toSeconds10(east);
  // Points are latitude, longitude; the first is repeated at the end because the ring is kept
  // closed.
  record->polygon = {{n, w}, {n, e}, {s, e}, {s, w}, {n, w}};
  // Sorted by min and max, so the box is well formed even if the extent's bounds were given the
  // other way round.
  record->box[0] = std::min(n, s);
  record->box[1] = std::min(w, e);
  record->box[2] = std::max(n, s);
  record->box[3] = std::max(w, e);
}

// The geometry of the coverage chart's feature 1, as a polygon in 1/36000
// degree without repeated or collinear points, turning positively.
int jCatalog::readCoverage(MapInfoRecord* record) {
  jCtxChart coverage;
  const int loaded = coverage.LoadMember(m_zip, m_coverage.c_str());
  // A failed load passes its chart load code straight through as the result of Read.
  if (loaded != kChartLoadOk) return loaded;
  if (coverage.FeatureCount() < 2 || coverage.Projection() == nullptr) return kCatalogBadText;
  std::vector<ChartPoint> points;
  auto addEdge = [&](std::uint32_t word) {
    // An element word holds the edge number above its low 8 flag bits. A reversed edge is walked
    // from its last vertex to its first, so that the points of a line run on from edge to edge.
    const std::uint32_t edge = word >> 8, n = coverage.EdgeVertexCount(edge);
    const bool reversed = (word & kElemReversed) != 0;
    for (std::uint32_t k = 0; k < n; ++k) points.push_back(coverage.EdgeVertex(edge, reversed ? n - 1 - k : k));
  };
  // Feature 1 holds the outline; a coverage written by our cell writer holds
  // it as its only feature, at 0 (dead rows follow it).
  std::uint32_t outlinePlusOne = 0;
  for (std::uint32_t r = 1; r < coverage.ReferenceCount(); ++r) {
    const auto plusOne = static_cast<std::uint32_t>(coverage.Reference(r).featurePlusOne);
    // Feature 1 (stored as 2) replaces feature 0 whenever it turns up; feature 0 (stored as 1) is
    // taken only while nothing has been found, so the order of the references does not matter.
    if (plusOne == 2 || (outlinePlusOne == 0 && plusOne == 1)) outlinePlusOne = plusOne;
  }
  for (std::uint32_t r = 1; r < coverage.ReferenceCount(); ++r) {
    const ChartReference reference = coverage.Reference(r);
    if (static_cast<std::uint32_t>(reference.featurePlusOne) != outlinePlusOne) continue;
    // A line is a chain of edges, each with its own direction flag; an edge element is a single
    // one. Only the first reference of the outline's feature is used.
    if (reference.element & kElemLine) {
      const std::uint32_t line = reference.element >> 8;
      for (std::uint32_t k = 0; k < coverage.LineElementCount(line); ++k) addEdge(coverage.LineElement(line, k));
    } else if (reference.element & kElemEdge) {
      addEdge(reference.element);
    }
    break;
  }
  std::vector<std::array<std::int32_t, 2>> polygon;
  for (const ChartPoint& point : points) {
    double lat = 0, lon = 0;
    coverage.Projection()->PixelToGeo(point.x, point.y, &lat, &lon);
    const std::array<std::int32_t, 2> p{toSeconds10(lat), toSeconds10(lon)};
    // Compared after rounding, so the joint of two edges and vertices closer than the unit both
    // collapse to one point.
    if (!polygon.empty() && polygon.back() == p) continue;
    if (polygon.size() >= 2) {
      const auto& a = polygon[polygon.size() - 2];
      const auto& b = polygon.back();
      // The cross product of a-b and a-p is 0 when the three lie on one line, and b is then
      // replaced by p: (0,0), (0,5), (0,9) becomes (0,0), (0,9). The products need 64 bits, as
      // differences run into millions of units.
      const std::int64_t cross = std::int64_t(b[0] - a[0]) * (p[1] - a[1]) - std::int64_t(b[1] - a[1]) * (p[0] - a[0]);
      if (cross == 0) polygon.pop_back();
    }
    polygon.push_back(p);
  }
  if (polygon.size() < 3) return kCatalogBadText;
  if (polygon.front() != polygon.back()) polygon.push_back(polygon.front());
  // Twice the signed area with longitude as x and latitude as y; a negative sum means a clockwise
  // ring, which is turned round. The ring must already be closed, or its last side would be left
  // out of the sum.
  std::int64_t orientation = 0;
  for (std::size_t k = 0; k + 1 < polygon.size(); ++k)
    orientation += std::int64_t(polygon[k][1]) * polygon[k + 1][0] - std::int64_t(polygon[k + 1][1]) * polygon[k][0];
  if (orientation < 0) std::reverse(polygon.begin(), polygon.end());
  // Starts inside out so that the first point sets all four bounds.
  record->box[0] = record->box[1] = INT32_MAX;
  record->box[2] = record->box[3] = INT32_MIN;
  for (const auto& p : polygon) {
    record->box[0] = std::min(record->box[0], p[0]);
    record->box[1] = std::min(record->box[1], p[1]);
    record->box[2] = std::max(record->box[2], p[0]);
    record->box[3] = std::max(record->box[3], p[1]);
  }
  record->polygon = std::move(polygon);
  return kCatalogRead;
}

int jCatalog::Read(const char* packagePath, MapInfoRecord* record, bool headerOnly) {
  try {
    const std::filesystem::path path = kwlib::detail::resolveExisting(packagePath ? packagePath : "");
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr) return kCatalogNoPackage;
    // Cleared only once the new archive is open: a path that does not open leaves the catalogue as
    // it was. Any later failure leaves it empty.
    Clear();
    // From here the catalogue owns the archive, and Clear closes it.
    m_zip = archive;
    std::string text;
    if (!kwlib::zipReadMember(m_zip, "Catalog", SIZE_MAX, &text, kCatalogMostBytes)) {
      Clear();
      return kCatalogNoCatalog;
    }
    int result = readText(text, headerOnly);
    if (result != kCatalogRead) {
      Clear();
      return result;
    }
    // Runs backwards so that an erase does not move the entries still to be checked.
    for (std::size_t k = m_stars.size(); k-- > 0;)
      if (!readStarMember(&m_stars[k])) m_stars.erase(m_stars.begin() + static_cast<std::ptrdiff_t>(k));
    if (record != nullptr) {
      record->scale = m_scale;
      // The path is kept as the caller gave it, not as resolved on disk; UserUpdateFile and
      // RouterIndexPath build their names from it.
      record->path = packagePath;
      record->catalog = this;
      if (!m_coverage.empty()) {
        result = readCoverage(record);
        if (result != kCatalogRead) {
          Clear();
          return result;
        }
      } else {
        rectanglePolygon(record);
      }
    }
    return kCatalogRead;
  } catch (const std::bad_alloc&) {
    Clear();
    return kCatalogNoMemory;
  }
}

// ---- Attached charts ---------------------------------------------------------------

jCtxChart::~jCtxChart() { Detach(); }

// False when the chart is already attached, the context is null or memory runs out; in each case
// the chart is left unchanged as regards its context. The context does not take ownership: the
// chart must detach or be destroyed to leave the list.
bool jCtxChart::Attach(jContext* context, jCatalog* catalog) {
  if (m_context != nullptr || context == nullptr) return false;
  // Allocated before anything else is set, so a failure needs nothing undone.
  m_link.reset(new (std::nothrow) Link{});
  if (!m_link) return false;
  m_context = context;
  m_catalog = catalog;
  // Needs m_context and m_link in place, as it reads the context's projection and writes the link.
  buildLink();
  context->m_charts.push_back(this);
  context->m_chartsChanged = true;
  return true;
}

// Also called by the destructor, so a deleted chart never stays in the context's list. A second
// call finds no context and gives false.
bool jCtxChart::Detach() {
  if (m_context == nullptr) return false;
  auto& charts = m_context->m_charts;
  charts.erase(std::remove(charts.begin(), charts.end(), this), charts.end());
  m_context->m_chartsChanged = true;
  m_context = nullptr;
  m_catalog = nullptr;
  m_link.reset();
  return true;
}

// Scale: the ratio of the two projections' factors and pixel sizes;
// rotation: the context's whole degrees; the offset from the point where
// the chart's origin lands.
void jCtxChart::buildLink() {
  Link& link = *m_link;
  const jGeoMercator* own = Projection();
  const jGeoMercator& view = m_context->Projection();
  // Without a usable projection of its own the chart keeps the scale 1, and its origin is placed
  // at latitude and longitude 0.
  double scale = 1;
  if (own != nullptr && own->Factor() != 0 && own->PixelSize() != 0)
    scale = (view.Factor() * view.PixelSize()) / (own->Factor() * own->PixelSize());
  // Rotation and scale are folded into one matrix, with c and s already multiplied by the scale.
  const double c = jGeo::CosDegrees(view.RotationDegrees()) * scale;
  const double s = jGeo::SinDegrees(view.RotationDegrees()) * scale;
  link.toContext[0][0] = c;
  link.toContext[0][1] = -s;
  link.toContext[1][0] = s;
  link.toContext[1][1] = c;
  double lat = 0, lon = 0, x = 0, y = 0;
  if (own != nullptr) own->PixelToGeo(0, 0, &lat, &lon);
  view.GeoToPlane(lat, lon, &x, &y);
  link.toContextOffset[0] = x;
  link.toContextOffset[1] = y;
  // The determinant is the scale squared, and the inverse is the transposed matrix divided by it.
  // With scale 2 and 90 degrees, c = 0, s = 2 and det = 4: (1,0) goes to (0,2), and the inverse
  // (0, 0.5; -0.5, 0) brings it back to (1,0). A zero determinant gives an all-zero inverse
  // instead of a division by zero.
  const double det = c * c + s * s;
  link.fromContext[0][0] = det != 0 ? c / det : 0;
  link.fromContext[0][1] = det != 0 ? s / det : 0;
  link.fromContext[1][0] = det != 0 ? -s / det : 0;
  link.fromContext[1][1] = det != 0 ? c / det : 0;
  // The offset is sent back through the inverse and negated, so that the point (x, y) of the
  // context returns to the chart's origin.
  link.fromContextOffset[0] = -(link.fromContext[0][0] * x + link.fromContext[0][1] * y);
  link.fromContextOffset[1] = -(link.fromContext[1][0] * x + link.fromContext[1][1] * y);
}

// The chart must be attached: the link exists only between Attach and Detach. The same holds for
// FromContext.
void jCtxChart::ToContext(double x, double y, double* cx, double* cy) const {
  const Link& l = *m_link;
  *cx = l.toContext[0][0] * x + l.toContext[0][1] * y + l.toContextOffset[0];
  *cy = l.toContext[1][0] * x + l.toContext[1][1] * y + l.toContextOffset[1];
}

void jCtxChart::FromContext(double cx, double cy, double* x, double* y) const {
  const Link& l = *m_link;
  *x = l.fromContext[0][0] * cx + l.fromContext[0][1] * cy + l.fromContextOffset[0];
  *y = l.fromContext[1][0] * cx + l.fromContext[1][1] * cy + l.fromContextOffset[1];
}

// ---- Context -----------------------------------------------------------------------

jContext::jContext(double pixelSize)
    : m_pixelSize(pixelSize), m_projection(std::make_unique<jGeoMercator>("W84", 0.0, 100000.0, pixelSize)) {
  const double small = pixelSize * 0.01;
  m_display = {4, 12, 2, 25.0 / 3, 125.0 / 9, 30, 1.0, 255, 50, 3, 1, pixelSize * 0.35278, small, small * 40};
}

jContext::~jContext() {
  // The order matters. Records drop their catalogue pointers before the catalogues go; destroying
  // a catalogue calls back into this context to remove labels and detach charts, so it must happen
  // while those lists still exist. Charts no catalogue owned are then detached but not deleted,
  // each Detach shortening the list by one.
  for (const auto& record : m_maps) record->catalog = nullptr;
  m_catalogs.clear();
  while (!m_charts.empty()) m_charts.back()->Detach();
}

// Each record is allocated by itself, so the pointer handed out stays valid when the list grows.
// CreateCatalog works the same way.
MapInfoRecord* jContext::AddMap() {
  m_maps.push_back(std::make_unique<MapInfoRecord>());
  return m_maps.back().get();
}

jCatalog* jContext::CreateCatalog(MapInfoRecord* record) {
  m_catalogs.push_back(std::make_unique<jCatalog>(this));
  if (record) record->catalog = m_catalogs.back().get();
  return m_catalogs.back().get();
}

jCtxRouter* jContext::Router(jCatalog* catalog) const { return catalog ? catalog->router() : nullptr; }

// The list number is used as an index without a test, so the caller must pass a valid one.
void jContext::AddAnnotation(int list, std::u16string text, const jCtxChart* owner) {
  m_annotations[static_cast<std::size_t>(list)].push_back(Annotation{std::move(text), owner});
}

void jContext::RemoveAutomaticLabels(const jCtxChart* owner) {
  for (auto& list : m_annotations)
    list.erase(std::remove_if(list.begin(), list.end(),
                              [owner](const Annotation& a) {
                                // Three leading newlines mark a label as automatic; other
                                // annotations of the same chart stay.
                                return a.owner == owner && a.text.rfind(u"\n\n\n", 0) == 0;
                              }),
               list.end());
}

void jContext::SetWindow(double x0, double y0, double x1, double y1) { m_projection->SetWindow(x0, y0, x1, y1); }

std::array<std::int32_t, 4> jContext::WindowPixels() const {
  const auto& w = m_projection->Window();
  return {static_cast<std::int32_t>(std::lround(w[0])), static_cast<std::int32_t>(std::lround(w[1])),
          static_cast<std::int32_t>(std::lround(w[2])), static_cast<std::int32_t>(std::lround(w[3]))};
}

// Sets the projection to a view, keeping the window's west bound within ±π.
bool jContext::applyView(const ContextView& requested) {
  // Written as a negated range so that a scale that is not a number is refused too.
  if (!(requested.scale >= kContextSmallestScale && requested.scale <= kContextLargestScale)) return false;
  ContextView view = requested;
  if (!m_projection->SetScale(view.scale) || !m_projection->SetView(view.screenX, view.screenY, view.lat, view.lon))
    return false;
  const auto& w = m_projection->Window();
  for (int step = 0; step < kViewWrapSteps; ++step) {
    // The window is set again to its own values before each look at the bounds, because the view
    // has moved since.
    m_projection->SetWindow(w[0], w[1], w[2], w[3]);
    if (m_projection->GeoBounds()[1] >= -kPi) break;
    // One whole turn shows the same place: a west bound of -200 degrees becomes 160, and the loop
    // below then has nothing to do.
    view.lon += 2 * kPi;
    m_projection->SetView(view.screenX, view.screenY, view.lat, view.lon);
  }
  for (int step = 0; step < kViewWrapSteps; ++step) {
    m_projection->SetWindow(w[0], w[1], w[2], w[3]);
    if (m_projection->GeoBounds()[1] <= kPi) break;
    view.lon -= 2 * kPi;
    m_projection->SetView(view.screenX, view.screenY, view.lat, view.lon);
  }
  // Stored with the corrected longitude, which may differ from the request by whole turns.
  m_view = view;
  return true;
}

// False means either that the view was refused or that it equals the one before, so callers can
// use the result to decide on a redraw. The comparison uses the corrected view.
bool jContext::SetView(const ContextView& view) {
  const ContextView before = m_view;
  if (!applyView(view)) return false;
  if (m_keepPrevious) {
    m_previous = before;
    m_hasPrevious = true;
  }
  return before.scale != m_view.scale || before.lat != m_view.lat || before.lon != m_view.lon ||
         before.screenX != m_view.screenX || before.screenY != m_view.screenY;
}

bool jContext::UndoView() {
  if (!m_hasPrevious) return false;
  // One step only: the flag is dropped first and applyView is called directly, so the view being
  // left is not remembered and a second undo gives false.
  m_hasPrevious = false;
  return applyView(m_previous);
}

// Changes the scale while the place at the middle of the window stays there.
bool jContext::viewAtWindowCentre(double scale) {
  const auto& w = m_projection->Window();
  return SetScaleAt(scale, (w[0] + w[2]) / 2, (w[1] + w[3]) / 2);
}

// Fits a geographic rectangle into the window, then multiplies the scale by factor. A rectangle
// 400 by 100 in a window of 800 by 400 has the ratios 0.5 and 0.25; the larger fits both
// directions, so a scale of 100000 becomes 50000.
bool jContext::ShowGeoRect(double lat0, double lon0, double lat1, double lon1, double factor) {
  const auto& w = m_projection->Window();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!m_projection->GeoToPlane(lat0, lon0, &x0, &y0) || !m_projection->GeoToPlane(lat1, lon1, &x1, &y1)) return false;
  const double ratio = std::max(std::fabs(x1 - x0) / std::max(1.0, w[2] - w[0]),
                                std::fabs(y1 - y0) / std::max(1.0, w[3] - w[1]));
  ContextView view = m_view;
  // A rectangle without any size gives the ratio 0 and keeps the scale. A result outside the scale
  // limits is not clamped but refused by SetView.
  view.scale = m_view.scale * (ratio > 0 ? ratio : 1) * factor;
  view.lat = (lat0 + lat1) / 2;
  view.lon = (lon0 + lon1) / 2;
  view.screenX = (w[0] + w[2]) / 2;
  view.screenY = (w[1] + w[3]) / 2;
  return SetView(view);
}

bool jContext::ZoomToScreenRect(double x0, double y0, double x1, double y1) {
  const auto& w = m_projection->Window();
  const double ratio = std::max(std::fabs(x1 - x0) / std::max(1.0, w[2] - w[0]),
                                std::fabs(y1 - y0) / std::max(1.0, w[3] - w[1]));
  double lat = 0, lon = 0;
  if (!m_projection->PixelToGeo((x0 + x1) / 2, (y0 + y1) / 2, &lat, &lon)) return false;
  // Clamped, unlike in ShowGeoRect, so a very small rectangle zooms as far in as allowed instead
  // of failing.
  ContextView view{std::clamp(m_view.scale * ratio, kContextSmallestScale, kContextLargestScale), lat, lon,
                   (w[0] + w[2]) / 2, (w[1] + w[3]) / 2};
  return SetView(view);
}

// All four pans bring the middle of one window edge to the centre, a move of half a window: with x
// from 0 to 800, the point at 0 lands at 400.
bool jContext::PanLeft() {
  const auto& w = m_projection->Window();
  return CentreScreen(w[0], (w[1] + w[3]) / 2);
}

bool jContext::PanUp() {
  const auto& w = m_projection->Window();
  return CentreScreen((w[0] + w[2]) / 2, w[1]);
}

bool jContext::PanRight() {
  const auto& w = m_projection->Window();
  return CentreScreen(w[2], (w[1] + w[3]) / 2);
}

bool jContext::PanDown() {
  const auto& w = m_projection->Window();
  return CentreScreen((w[0] + w[2]) / 2, w[3]);
}

// The next smaller preferred scale. From 5e7 up the scale is halved, below 1000 it stays, and up
// to 1750, the middle of the first two entries, it stays as well.
double ContextZoomInScale(double s) {
  if (s >= 5e7) return s / 2;
  if (s < 1000) return s;
  if (s < 2500) return s <= 1750 ? s : 1000;
  int lo = 0;
  while (lo + 1 < kPreferredCount && kPreferredScales[lo + 1] <= s) ++lo;
  const double hi = kPreferredScales[std::min(lo + 1, kPreferredCount - 1)];
  // Above the middle of its interval the scale drops to the interval's lower end, otherwise one
  // entry further, so that a step is never too small to notice: 9000 gives 7500, but 8000 gives
  // 5000.
  if (s > (kPreferredScales[lo] + hi) / 2) return kPreferredScales[lo];
  return kPreferredScales[std::max(lo - 1, 0)];
}

// The counterpart for larger scales, doubling from 2.5e7 up. Up to the middle of its interval a
// scale rises to the upper end, beyond it one entry further: 8000 gives 10000, but 9000 gives
// 15000.
double ContextZoomOutScale(double s) {
  if (s < 500) return 1000;
  if (s < 2500) return 2500;
  if (s >= 2.5e7) return s * 2;
  int lo = 0;
  while (lo + 1 < kPreferredCount && kPreferredScales[lo + 1] <= s) ++lo;
  const int hi = std::min(lo + 1, kPreferredCount - 1);
  if (s <= (kPreferredScales[lo] + kPreferredScales[hi]) / 2) return kPreferredScales[hi];
  return kPreferredScales[std::min(hi + 1, kPreferredCount - 1)];
}

bool jContext::ZoomIn() { return viewAtWindowCentre(ContextZoomInScale(m_view.scale)); }

bool jContext::ZoomOut() { return viewAtWindowCentre(ContextZoomOutScale(m_view.scale)); }

bool jContext::CentreGeo(double lat, double lon) {
  const auto& w = m_projection->Window();
  return SetView(ContextView{m_view.scale, lat, lon, (w[0] + w[2]) / 2, (w[1] + w[3]) / 2});
}

// The point is turned into a geographic position under the present view before that view changes.
bool jContext::CentreScreen(double x, double y) {
  double lat = 0, lon = 0;
  if (!m_projection->PixelToGeo(x, y, &lat, &lon)) return false;
  return CentreGeo(lat, lon);
}

bool jContext::ShowWholeMap() {
  if (m_currentMap >= 0 && static_cast<std::size_t>(m_currentMap) < m_maps.size()) {
    const jCatalog* catalog = m_maps[static_cast<std::size_t>(m_currentMap)]->catalog;
    // An open archive shows that the catalogue holds a package; Clear resets it, and the extent
    // would then be all zero.
    if (catalog != nullptr && catalog->zip() != nullptr) {
      const auto& e = catalog->extent();
      return ShowGeoRect(e[0], e[1], e[2], e[3], 1.0);
    }
  }
  if (m_charts.empty() || m_charts.front()->Projection() == nullptr) return false;
  const jChart& chart = *m_charts.front();
  // Starts inside out, so a chart whose edges give no box is caught by the test of north against
  // south below.
  std::array<double, 4> bounds{-kPi, kPi, kPi, -kPi};  // north, west, south, east
  for (std::uint32_t e = 1; e < chart.EdgeCount(); ++e) {
    const ChartBox box = chart.EdgeBox(e);
    for (const auto& [x, y] : {std::pair{box.x0, box.y0}, std::pair{box.x1, box.y1}}) {
      double lat = 0, lon = 0;
      chart.Projection()->PixelToGeo(x, y, &lat, &lon);
      bounds = {std::max(bounds[0], lat), std::min(bounds[1], lon), std::min(bounds[2], lat), std::max(bounds[3], lon)};
    }
  }
  if (bounds[0] < bounds[2]) return false;
  return ShowGeoRect(bounds[0], bounds[1], bounds[2], bounds[3], 1.0);
}

// Keeps the anchor of the current view, whichever screen point that is, while SetScaleAt first
// moves the anchor to the given point.
bool jContext::SetScale(double scale) {
  ContextView view = m_view;
  view.scale = scale;
  return SetView(view);
}

// The place under the screen point stays under it, as zooming at a pointer needs. The scale is
// tested before anything is computed or changed.
bool jContext::SetScaleAt(double scale, double screenX, double screenY) {
  double lat = 0, lon = 0;
  if (!(scale >= kContextSmallestScale && scale <= kContextLargestScale) ||
      !m_projection->PixelToGeo(screenX, screenY, &lat, &lon))
    return false;
  return SetView(ContextView{scale, lat, lon, screenX, screenY});
}

// Empty without a current map. "maps/town.qnm" gives "maps/town.user.upd"; a name with another
// ending keeps it and has the suffix added.
std::string jContext::UserUpdateFile() const {
  if (m_currentMap < 0 || static_cast<std::size_t>(m_currentMap) >= m_maps.size()) return {};
  std::string path = m_maps[static_cast<std::size_t>(m_currentMap)]->path;
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".qnm") == 0) path.resize(path.size() - 4);
  return path + ".user.upd";
}

std::string AppContext::RouterIndexPath() const {
  if (m_currentMap < 0 || static_cast<std::size_t>(m_currentMap) >= m_maps.size()) return {};
  const std::string& path = m_maps[static_cast<std::size_t>(m_currentMap)]->path;
  // Either separator counts, and the last one ends the folder: "maps/town.qnm" gives
  // "maps/Router.qnm".
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return path;
  return path.substr(0, separator + 1) + "Router.qnm";
}

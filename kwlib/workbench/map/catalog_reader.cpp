// The workbench's reader of the "Catalog" text (QnmMap::OpenZip): the header
// keys into the 95-slot value table, the extent line, and the layer blocks
// with their cells. Degrees are stored as signed 32-bit map coordinates, one
// unit 90/2^30 degrees, clamped at +-180 degrees.

#include <cmath>
#include <cstring>
#include <string>

#include "kwlib/files/std_file.h"
#include "kwlib/map/catalog_keys.h"
#include "kwlib/map/catalog_text.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "kwlib/workbench/std_file.h"

namespace kwlib::workbench {

using catalog::CatalogCursor;
using catalog::CellLine;
using catalog::CellSectionBuilder;
using catalog::kNoText;

namespace {

enum class KeyKind { kText, kInteger, kFontList, kStarList, kMapList };

struct HeaderKey {
  const char* key;
  KeyKind kind;
  std::uint32_t slot;
};

// In the order the keys are tried.
constexpr HeaderKey kHeaderKeys[] = {
    {catalog::key::kTitle, KeyKind::kText, 3},
    {catalog::key::kLocTitle, KeyKind::kText, 4},
    {catalog::key::kMainTown, KeyKind::kText, 14},
    {catalog::key::kCoverage, KeyKind::kText, 40},
    {catalog::key::kScale, KeyKind::kInteger, 5},
    {catalog::key::kScaMax, KeyKind::kInteger, 6},
    {catalog::key::kCopyright, KeyKind::kText, 16},
    {catalog::key::kCodePage, KeyKind::kInteger, 17},
    {catalog::key::kVersion, KeyKind::kInteger, 18},
    {catalog::key::kSubversion, KeyKind::kInteger, 19},
    {catalog::key::kUniqueId, KeyKind::kInteger, 2},
    {catalog::key::kLeftTraffic, KeyKind::kInteger, 21},
    {catalog::key::kRoadClassified, KeyKind::kInteger, 28},
    {catalog::key::kSearchGlobalTowns, KeyKind::kText, 52},
    {catalog::key::kMapTowns, KeyKind::kText, 64},
    {catalog::key::kOverviewMap, KeyKind::kText, 15},
    {catalog::key::kRoads, KeyKind::kText, 56},
    {catalog::key::kBuildPictures, KeyKind::kText, 58},
    {catalog::key::kRoadPictures, KeyKind::kText, 60},
    {catalog::key::kJamStatData, KeyKind::kText, 62},
    {catalog::key::kInfRouter, KeyKind::kText, 42},
    {catalog::key::kResidentRouter, KeyKind::kText, 46},
    {catalog::key::kLoadableRouter, KeyKind::kText, 48},
    {catalog::key::kScalesTable, KeyKind::kText, 54},
    {catalog::key::kIssueDate, KeyKind::kText, 33},
    {catalog::key::kAddrSystType, KeyKind::kInteger, 20},
    {catalog::key::kVerFormat, KeyKind::kInteger, 1},
    {catalog::key::kRegionMap, KeyKind::kInteger, 83},
    {catalog::key::kGlobalMap, KeyKind::kInteger, 84},
    {catalog::key::kGeneralMap, KeyKind::kInteger, 84},
    {catalog::key::kMapPoi, KeyKind::kText, 66},
    {catalog::key::kTraffSigns, KeyKind::kText, 70},
    {catalog::key::kSpeedCams, KeyKind::kText, 72},
    {catalog::key::kSubRouter, KeyKind::kText, 85},
    {catalog::key::kLoadableSubRouter, KeyKind::kText, 89},
    {catalog::key::k3DModels, KeyKind::kText, 92},
    {catalog::key::kCreatedBy, KeyKind::kText, 35},
    {catalog::key::kCountry, KeyKind::kText, 36},
    {catalog::key::kFont, KeyKind::kFontList, 24},
    {catalog::key::kStarLine, KeyKind::kStarList, 26},
    {catalog::key::kMapList, KeyKind::kMapList, 0},
    {catalog::key::kFontName, KeyKind::kText, 25},
};

constexpr std::int32_t kDefaultScale = 50000;
constexpr std::size_t kMaxGroupedName = 255;
constexpr catalog::InfRouterSlots kInfRouterSlots{kSlotInfRouter, kSlotInfRouterPriority, kSlotInfRouterCell};

// Degrees as a map coordinate: magnitude x 2^30/90 truncated, then the sign;
// 180 degrees or more saturate.
std::int32_t degreesToCoordinate(double degrees) {
  const double magnitude = std::fabs(degrees);
  if (magnitude >= 180.0) return degrees < 0 ? static_cast<std::int32_t>(0x80000000u) : 0x7FFFFFFF;
  const auto units = static_cast<std::int32_t>(magnitude * (1073741824.0 / 90.0));
  return degrees < 0 ? -units : units;
}

}  // namespace

// One read of a catalogue text into a map's tables.
class CatalogTextReader {
 public:
  CatalogTextReader(QnmMap& map, const char* text) : m_map(map), m_t(map.m_tables), m_in(text), m_cells(m_t) {}

  bool read(QnmExtent* extent) {
    return readHeader() && applyHeaderDefaults() && readExtent() && readLayers() && finish(extent);
  }

 private:
  bool readHeader() {
    if (!m_in.find('#')) return false;
    while (m_in.current() == '#') {
      readKeyLine();
      if (!m_in.nextLine()) return false;  // the header may not be the last content
    }
    return true;
  }

  void readKeyLine() {
    for (const HeaderKey& key : kHeaderKeys) {
      if (!m_in.startsWith(key.key)) continue;
      CatalogCursor value(m_in.at() + std::strlen(key.key));
      switch (key.kind) {
        case KeyKind::kText: {
          if (catalog::hasValue(m_t, key.slot)) return;
          const std::string_view text = value.textValue();
          if (text.empty()) return;
          const std::uint32_t offset = catalog::addText(m_t, text);
          if (offset != kNoText) catalog::setValue(m_t, key.slot, static_cast<std::int32_t>(offset));
          return;
        }
        case KeyKind::kInteger: {
          if (catalog::hasValue(m_t, key.slot)) return;
          std::int32_t number = 0;
          if (value.readKeyInteger(&number)) catalog::setValue(m_t, key.slot, number);
          return;
        }
        case KeyKind::kFontList:
        case KeyKind::kStarList:
        case KeyKind::kMapList: {
          cArray& list = key.kind == KeyKind::kFontList ? m_t.fonts : key.kind == KeyKind::kStarList ? m_t.stars : m_t.maps;
          const std::uint32_t offset = catalog::addText(m_t, value.token(false));
          if (offset == kNoText || !catalog::appendOffset(list, offset)) m_failed = true;
          return;
        }
      }
    }
  }

  bool applyHeaderDefaults() {
    if (m_failed) return false;
    setDefault(kSlotRoadClassified, 0);
    setDefault(kSlotVerFormat, 0);
    if (!catalog::hasValue(m_t, kSlotMapTowns)) {
      cStdFile file;
      cStdFile_InitPath(&file, m_map.m_path.c_str(), false);
      const char* title = cStdFile_GetTitle(&file);
      const std::string towns = std::string(title ? title : "") + ".tnm";
      cStdFile_Free(&file);
      const std::uint32_t offset = catalog::addText(m_t, towns);
      if (offset == kNoText) return false;
      catalog::setValue(m_t, kSlotMapTowns, static_cast<std::int32_t>(offset));
    }
    if (m_t.maps.count > 0) catalog::setValue(m_t, kSlotRegionMap, 1);
    setDefault(kSlotRegionMap, 0);
    setDefault(kSlotGeneralMap, 0);
    catalog::setValue(m_t, kSlotFontCount, static_cast<std::int32_t>(m_t.fonts.count));
    catalog::setValue(m_t, kSlotStarCount, static_cast<std::int32_t>(m_t.stars.count));
    return true;
  }

  void setDefault(std::uint32_t slot, std::int32_t value) {
    if (!catalog::hasValue(m_t, slot)) catalog::setValue(m_t, slot, value);
  }

  std::int32_t readCoordinate() { return degreesToCoordinate(m_in.readDegrees(nullptr)); }

  bool readExtent() {
    if (!m_in.findLine("1 ")) return false;
    for (std::uint32_t slot : {kSlotNorth, kSlotWest, kSlotSouth, kSlotEast, kSlotCentreLatitude, kSlotCentreLongitude})
      catalog::setValue(m_t, slot, readCoordinate());
    auto scale = static_cast<std::int32_t>(m_in.readUnsigned());
    if (scale == 0) scale = catalog::hasValue(m_t, kSlotScaleKey) ? catalog::valueAt(m_t, kSlotScaleKey) : kDefaultScale;
    catalog::setValue(m_t, kSlotScale, scale);
    if (catalog::valueAt(m_t, kSlotCentreLongitude) == -1 || catalog::valueAt(m_t, kSlotCentreLatitude) == 0) {
      const auto value = [&](std::uint32_t slot) { return catalog::valueAt(m_t, slot); };
      catalog::setValue(m_t, kSlotCentreLatitude, catalog::middleOf(value(kSlotSouth), value(kSlotNorth)));
      catalog::setValue(m_t, kSlotCentreLongitude, catalog::middleOf(value(kSlotWest), value(kSlotEast)));
    }
    return true;
  }

  bool readLayers() {
    const std::uint32_t emptyName = catalog::addText(m_t, "");
    const std::uint32_t emptyWide = catalog::addWide(m_t, u"");
    if (emptyName == kNoText || emptyWide == kNoText) return false;
    if (!m_cells.beginLayer(emptyName, emptyWide, true, false)) return false;
    if (!m_in.nextLine()) return false;  // one line after the extent line is enough
    for (;;) {
      if (!readBlock() || !m_cells.endLayer()) return false;
      if (m_in.atEnd() || !m_in.findLine(catalog::key::kLayer)) return true;
      if (!beginNamedLayer()) return false;
    }
  }

  bool beginNamedLayer() {
    if (!m_in.take("<")) return false;
    const std::string_view name = m_in.token(false);
    if (!m_in.atEnd()) m_in.moveTo(m_in.at() + 1);
    const bool hidden = m_in.startsWith("off");
    const bool poi = m_in.lineHolds("poi");
    if (!catalog::hasValue(m_t, kSlotCodePage)) return false;
    const std::uint32_t nameOffset = catalog::addText(m_t, name);
    const std::uint32_t wideOffset = addWideName(name);
    if (nameOffset == kNoText || wideOffset == kNoText) return false;
    if (!m_cells.beginLayer(nameOffset, wideOffset, !hidden, poi)) return false;
    return m_in.nextLine();
  }

  std::uint32_t addWideName(std::string_view name) {
    std::u16string wide(name.size() + 1, u'\0');
    const std::string copy(name);
    CodePageToWide(static_cast<std::uint32_t>(catalog::valueAt(m_t, kSlotCodePage)), 0, copy.c_str(),
                   static_cast<std::int32_t>(copy.size()), wide.data(), static_cast<std::int32_t>(wide.size()));
    return catalog::addWide(m_t, std::u16string_view(wide.c_str()));
  }

  // The lines of one layer block up to its "#layer" line or the end.
  bool readBlock() {
    std::int32_t areaHeight = 0;
    bool roadLines = false, addresses = false;
    for (;;) {
      if (m_in.startsWith(catalog::key::kLayer)) return true;
      if (m_in.take(catalog::key::kAreaHeight)) {
        areaHeight = static_cast<std::int32_t>(m_in.readUnsigned());
      } else if (m_in.startsWith("#roadlines on")) {
        roadLines = true;
      } else if (m_in.startsWith("#roadlines off")) {
        roadLines = false;
      } else if (m_in.startsWith("#addresses on")) {
        addresses = true;
      } else if (m_in.startsWith("#addresses off")) {
        addresses = false;
      } else if (m_in.current() != '#') {
        if (!readCellLine(areaHeight, (roadLines ? 0x10u : 0u) | (addresses ? 0x20u : 0u))) return false;
      }
      if (!m_in.nextLine()) return true;
    }
  }

  // A line that does not parse (no name or a degree number without digits) is
  // skipped; a cell on the prime meridian is kept.
  bool readCellLine(std::int32_t areaHeight, std::uint32_t optionFlags) {
    CellLine line;
    line.name = m_in.token(true);
    if (line.name.empty()) return true;
    bool digits[4];
    const double north = m_in.readDegrees(&digits[0]);
    const double west = m_in.readDegrees(&digits[1]);
    const double south = m_in.readDegrees(&digits[2]);
    const double east = m_in.readDegrees(&digits[3]);
    if (!digits[0] || !digits[1] || !digits[2] || !digits[3]) return true;
    line.box = {degreesToCoordinate(west), degreesToCoordinate(south), degreesToCoordinate(east),
                degreesToCoordinate(north)};
    line.firstScale = static_cast<std::int32_t>(m_in.readUnsigned());
    const auto second = static_cast<std::int32_t>(m_in.readUnsigned());
    line.secondScale = second == 0 ? -1 : second;
    line.priority = static_cast<std::int32_t>(m_in.readUnsigned());
    line.flags = m_in.readUnsigned() | optionFlags;
    line.areaHeight = areaHeight;
    std::uint32_t cell = 0;
    if (!m_cells.addCell(line, &cell)) return false;
    if (!line.name.substr(0, kMaxGroupedName).starts_with(catalog::kInfRouterPrefix)) return true;
    return catalog::takeInfRouterCell(m_t, kInfRouterSlots, line.name, line.priority, cell);
  }

  bool finish(QnmExtent* extent) {
    const std::uint32_t router = catalog::addText(m_t, "Router.ndx");
    if (router == kNoText) return false;
    catalog::setValue(m_t, kSlotRouter, static_cast<std::int32_t>(router));
    if (extent) {
      *extent = {catalog::valueAt(m_t, kSlotWest), catalog::valueAt(m_t, kSlotSouth), catalog::valueAt(m_t, kSlotEast),
                 catalog::valueAt(m_t, kSlotNorth)};
    }
    return true;
  }

  QnmMap& m_map;
  catalog::MapTables& m_t;
  CatalogCursor m_in;
  CellSectionBuilder m_cells;
  bool m_failed = false;
};

int QnmMap::OpenZip(const char* path, QnmExtent* extent) {
  Close();
  ClearFault();
  if (catalog::addWide(m_tables, u"Pellmark") == kNoText) return 0;
  if (!path || !openReader(std::make_unique<KwDataReaderZip>(), path)) return 0;
  if (extent) *extent = QnmExtent{};
  cArray text;
  cArray_Init(&text, 1, 4096);
  const bool read = m_reader->ReadMember(false, "Catalog", 0, 0, &text, true);
  const int ok = read ? ReadCatalogText(static_cast<const char*>(text.items), path, extent) : 0;
  cArray_Free(&text);
  return ok;
}

int QnmMap::ReadCatalogText(const char* text, const char* path, QnmExtent* extent) {
  if (!text || !path) return 0;
  if (m_tables.wide.count == 0 && catalog::addWide(m_tables, u"Pellmark") == kNoText) return 0;
  m_path = path;
  return CatalogTextReader(*this, text).read(extent) ? 1 : 0;
}

}  // namespace kwlib::workbench

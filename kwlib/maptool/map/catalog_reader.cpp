// The map tool's reader of the "Catalog" text (QnmMap::OpenCatalog): the key
// lines into 129 catalogue fields, the extent line, and the layers with their
// scale entries and member records. Angles are 32-bit (2^32 units = 360
// degrees), wrapped into -180..180 degrees.

#include <cstring>
#include <string>

#include "kwlib/map/catalog_keys.h"
#include "kwlib/map/catalog_text.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/maptool/text/codepage.h"
#include "kwlib/maptool/text/text.h"
#include "kwlib/text/text.h"

namespace kwlib::maptool {

using catalog::CatalogCursor;
using catalog::CellLine;
using catalog::CellSectionBuilder;
using catalog::kNoText;

namespace {

enum class FieldKind { kText, kWide, kNumber, kFontList, kChildList };

struct CatalogKey {
  const char* key;
  FieldKind kind;
  std::uint32_t field;
};

// In the order the keys are tried; a key whose field is set does not match,
// so a second "#createdBy:" reaches its second entry.
constexpr CatalogKey kCatalogKeys[] = {
    {catalog::key::kTitle, FieldKind::kText, 3},
    {catalog::key::kLocTitle, FieldKind::kText, 4},
    {catalog::key::kMainTown, FieldKind::kText, 14},
    {catalog::key::kDefTown, FieldKind::kWide, 118},
    {catalog::key::kSearchName, FieldKind::kWide, 119},
    {catalog::key::kCoverage, FieldKind::kText, 40},
    {catalog::key::kScale, FieldKind::kNumber, 5},
    {catalog::key::kScaMax, FieldKind::kNumber, 6},
    {catalog::key::kCopyright, FieldKind::kText, 16},
    {catalog::key::kCodePage, FieldKind::kNumber, 17},
    {catalog::key::kVersion, FieldKind::kNumber, 18},
    {catalog::key::kSubversion, FieldKind::kNumber, 19},
    {catalog::key::kUniqueId, FieldKind::kNumber, 2},
    {catalog::key::kLeftTraffic, FieldKind::kNumber, 21},
    {catalog::key::kSearchGlobalTowns, FieldKind::kText, 52},
    {catalog::key::kMapTowns, FieldKind::kText, 64},
    {catalog::key::kOverviewMap, FieldKind::kText, 15},
    {catalog::key::kRoads, FieldKind::kText, 56},
    {catalog::key::kBuildPictures, FieldKind::kText, 58},
    {catalog::key::kRoadPictures, FieldKind::kText, 60},
    {catalog::key::kJamStatData, FieldKind::kText, 62},
    {catalog::key::kInfRouter, FieldKind::kText, 42},
    {catalog::key::kResidentRouter, FieldKind::kText, 46},
    {catalog::key::kLoadableRouter, FieldKind::kText, 48},
    {catalog::key::kScalesTable, FieldKind::kText, 54},
    {catalog::key::kIssueDate, FieldKind::kText, 33},
    {catalog::key::kCreatedBy, FieldKind::kText, 51},
    {catalog::key::kAddrSystType, FieldKind::kNumber, 20},
    {catalog::key::kVerFormat, FieldKind::kNumber, 1},
    {catalog::key::kRegionMap, FieldKind::kNumber, 83},
    {catalog::key::kGlobalMap, FieldKind::kNumber, 84},
    {catalog::key::kGeneralMap, FieldKind::kNumber, 84},
    {catalog::key::kMapPoi, FieldKind::kText, 66},
    {catalog::key::kTraffSigns, FieldKind::kText, 70},
    {catalog::key::kSpeedCams, FieldKind::kText, 72},
    {catalog::key::kSubRouter, FieldKind::kText, 85},
    {catalog::key::kLoadableSubRouter, FieldKind::kText, 89},
    {catalog::key::k3DModels, FieldKind::kText, 92},
    {catalog::key::kCreatedBy, FieldKind::kText, 35},
    {catalog::key::kCountry, FieldKind::kText, 36},
    {catalog::key::kLanguage, FieldKind::kText, 114},
    {catalog::key::kSpeedLimits, FieldKind::kText, 103},
    {catalog::key::kScaleCoeffTowns, FieldKind::kNumber, 112},
    {catalog::key::kScaleCoeffRoads, FieldKind::kNumber, 113},
    {catalog::key::kConvertedBy, FieldKind::kNumber, 115},
    {catalog::key::kDistricts, FieldKind::kText, 37},
    {catalog::key::kScaleTableType, FieldKind::kNumber, 126},
    {catalog::key::kElevatData, FieldKind::kNumber, 127},
    {catalog::key::kFont, FieldKind::kFontList, 0},
    {catalog::key::kMapList, FieldKind::kChildList, 0},
};

// The layer switches and the member flags they give.
struct CatalogSwitch {
  const char* name;
  std::uint32_t flag;
};
constexpr CatalogSwitch kSwitches[] = {{"#roadlines", 0x10},  {"#addresses", 0x20},  {"#streetnames", 0x40},
                                       {"#citynames", 0x80},  {"#heightmarks", 0x100}};
constexpr std::uint32_t kCityNamesFlag = 0x80;
// Cells drawn at scales up to this are marked for detailed drawing.
constexpr std::uint32_t kDetailedScaleLimit = 100000;
constexpr std::uint32_t kDetailedCellFlag = 0x80000;
constexpr std::int32_t kDefaultScale = 50000;
constexpr std::int32_t kCodePage1251 = 1251;
// Numbers a cell line must hold after its four angles: minimum and maximum
// scale and drawing priority.
constexpr std::size_t kRequiredCellNumbers = 3;
constexpr catalog::InfRouterSlots kInfRouterFields{kFieldInfRouter, kFieldInfRouterPriority, kFieldInfRouterMember};

// Degrees as a 32-bit angle: wrapped into -180..180, times 2^32/360, truncated.
std::int32_t degreesToAngle(double degrees) {
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees < -180.0) degrees += 360.0;
  const auto units = static_cast<std::int64_t>(degrees * (4294967296.0 / 360.0));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(units));
}

}  // namespace

class MapToolCatalogReader {
 public:
  MapToolCatalogReader(QnmMap& map, const char* text) : m_map(map), m_t(map.m_tables), m_in(text), m_cells(m_t) {}

  bool read(catalog::Box* extent) {
    return readKeys() && applyDefaults() && readExtent() && readLayers() && finish(extent);
  }

 private:
  std::int32_t codePage() const {
    const std::int32_t page = catalog::valueAt(m_t, kFieldCodePage);
    return page == -1 ? kCodePage1251 : page;
  }

  std::uint32_t addWide(std::string_view text, std::int32_t page) {
    const std::string copy(text);
    std::u16string wide(copy.size() + 1, u'\0');
    CodePageToWide(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(wide.size()), wide.data(), copy.c_str());
    return catalog::addWide(m_t, std::u16string_view(wide.c_str()));
  }

  bool readKeys() {
    if (!m_in.find('#')) return false;
    m_map.m_cityNames = false;
    while (m_in.current() == '#') {
      if (!readKeyLine()) return false;
      if (!m_in.nextLine()) return false;  // the text ends inside the key lines
    }
    return true;
  }

  bool readKeyLine() {
    for (const CatalogKey& key : kCatalogKeys) {
      const bool list = key.kind == FieldKind::kFontList || key.kind == FieldKind::kChildList;
      if (!m_in.startsWith(key.key) || (!list && catalog::hasValue(m_t, key.field))) continue;
      CatalogCursor value(m_in.at() + std::strlen(key.key));
      switch (key.kind) {
        case FieldKind::kText: {
          const std::string_view text = value.textValue();
          if (text.empty()) return true;
          const std::uint32_t offset = catalog::addText(m_t, text);
          return offset != kNoText && catalog::setValue(m_t, key.field, static_cast<std::int32_t>(offset));
        }
        case FieldKind::kWide: {
          const std::string_view text = value.textValue();
          if (text.empty()) return true;
          const std::uint32_t offset = addWide(text, codePage());
          return offset != kNoText && catalog::setValue(m_t, key.field, static_cast<std::int32_t>(offset));
        }
        case FieldKind::kNumber:
          if (value.current() != '\0' && value.current() != '\r' && value.current() != '\n')
            catalog::setValue(m_t, key.field, str_ToInt(value.at()));
          return true;
        case FieldKind::kFontList:
        case FieldKind::kChildList: {
          const std::uint32_t offset = catalog::addText(m_t, value.textValue());
          return offset != kNoText && catalog::appendOffset(key.kind == FieldKind::kFontList ? m_t.fonts : m_t.maps, offset);
        }
      }
    }
    return true;
  }

  bool setFileNameWith(std::uint32_t field, const char* extension) {
    cStdFile file;
    cStdFile_InitPath(&file, m_map.m_path.c_str(), false);
    cStdFile_SetExt(&file, extension);
    const char* name = cStdFile_GetFileName(&file);
    const std::uint32_t offset = catalog::addText(m_t, name ? name : "");
    cStdFile_Free(&file);
    return offset != kNoText && catalog::setValue(m_t, field, static_cast<std::int32_t>(offset));
  }

  void setDefault(std::uint32_t field, std::int32_t value) {
    if (!catalog::hasValue(m_t, field)) catalog::setValue(m_t, field, value);
  }

  bool applyDefaults() {
    setDefault(kFieldVerFormat, 0);
    if (!setFileNameWith(kFieldEntries, ".ent")) return false;
    m_map.m_townsByDefault = !catalog::hasValue(m_t, kFieldMapTowns);
    if (m_map.m_townsByDefault && !setFileNameWith(kFieldMapTowns, ".tnm")) return false;
    catalog::setValue(m_t, kFieldChildCount, static_cast<std::int32_t>(m_t.maps.count));
    if (catalog::valueAt(m_t, kFieldRegionMap) == 1) catalog::setValue(m_t, kFieldRegionWasSet, 1);
    if (m_t.maps.count > 0) catalog::setValue(m_t, kFieldRegionMap, 1);
    setDefault(kFieldRegionMap, 0);
    setDefault(kFieldGeneralMap, 0);
    if (catalog::hasValue(m_t, kFieldLocTitle)) {
      const char* local = catalog::textAt(m_t, static_cast<std::uint32_t>(catalog::valueAt(m_t, kFieldLocTitle)));
      const std::uint32_t wide = addWide(local ? local : "", codePage());
      if (wide == kNoText) return false;
      catalog::setValue(m_t, kFieldWideLocTitle, static_cast<std::int32_t>(wide));
    }
    if (catalog::valueAt(m_t, kFieldCodePage) != kCodePage1251)
      catalog::setValue(m_t, kFieldLocTitle, catalog::valueAt(m_t, kFieldTitle));
    return true;
  }

  std::int32_t readAngle() {
    m_in.skipBlanks();
    const char* end = m_in.at();
    const double degrees = str_ToDouble(m_in.at(), &end);
    m_in.moveTo(end);
    return degreesToAngle(degrees);
  }

  bool readExtent() {
    if (!m_in.findLine("1 ")) return false;
    for (std::uint32_t field : {kFieldNorth, kFieldWest, kFieldSouth, kFieldEast, kFieldCentreLatitude, kFieldCentreLongitude})
      catalog::setValue(m_t, field, readAngle());
    catalog::setValue(m_t, kFieldScale, static_cast<std::int32_t>(m_in.readUnsigned()));
    if (catalog::valueAt(m_t, kFieldCentreLongitude) == -1 || catalog::valueAt(m_t, kFieldCentreLatitude) == 0) {
      const auto value = [&](std::uint32_t field) { return catalog::valueAt(m_t, field); };
      catalog::setValue(m_t, kFieldCentreLatitude, catalog::middleOf(value(kFieldNorth), value(kFieldSouth)));
      catalog::setValue(m_t, kFieldCentreLongitude, catalog::middleOf(value(kFieldWest), value(kFieldEast)));
    }
    if (catalog::valueAt(m_t, kFieldScale) == 0) catalog::setValue(m_t, kFieldScale, catalog::valueAt(m_t, kFieldScaleKey));
    if (catalog::valueAt(m_t, kFieldScale) == -1) catalog::setValue(m_t, kFieldScale, kDefaultScale);
    return true;
  }

  bool readLayers() {
    const std::uint32_t emptyName = catalog::addText(m_t, "");
    const std::uint32_t emptyWide = catalog::addWide(m_t, u"");
    if (emptyName == kNoText || emptyWide == kNoText || !m_cells.beginLayer(emptyName, emptyWide, true, false))
      return false;
    if (!m_in.nextLine()) return false;
    for (;;) {
      if (!readLayerLines() || !m_cells.endLayer()) return false;
      if (!m_in.take(catalog::key::kLayer)) return true;
      if (!beginNamedLayer()) return false;
    }
  }

  bool beginNamedLayer() {
    if (!m_in.take("<")) return false;
    const std::string_view name = m_in.token(false);
    if (!m_in.atEnd()) m_in.moveTo(m_in.at() + 1);
    const bool off = m_in.startsWith("off");
    const bool poi = m_in.lineHolds("poi");
    if (!catalog::hasValue(m_t, kFieldCodePage)) return false;
    const std::uint32_t nameOffset = catalog::addText(m_t, name);
    const std::uint32_t wideOffset = addWide(name, codePage());
    if (nameOffset == kNoText || wideOffset == kNoText || !m_cells.beginLayer(nameOffset, wideOffset, !off, poi))
      return false;
    m_in.nextLine();
    return true;
  }

  // Lines up to the next "#layer" line (the cursor is left on it) or the end.
  bool readLayerLines() {
    std::int32_t areaHeight = 0;
    std::uint32_t switches = 0;
    while (!m_in.atEnd() && !m_in.startsWith(catalog::key::kLayer)) {
      if (m_in.take(catalog::key::kAreaHeight)) {
        areaHeight = static_cast<std::int32_t>(m_in.readUnsigned());
      } else if (m_in.current() == '#') {
        applySwitch(&switches);
      } else if (!readCellLine(areaHeight, switches)) {
        return false;
      }
      m_in.nextLine();
    }
    return true;
  }

  void applySwitch(std::uint32_t* switches) {
    for (const CatalogSwitch& s : kSwitches) {
      const std::string on = std::string(s.name) + " on", off = std::string(s.name) + " off";
      if (m_in.startsWith(on)) {
        *switches |= s.flag;
        if (s.flag == kCityNamesFlag) m_map.m_cityNames = true;
      } else if (m_in.startsWith(off)) {
        *switches &= ~s.flag;
      }
    }
  }

  // Whether another field follows on the cell line. A line that ends before
  // its extent, scales and priority is a cut catalogue: read on, it would
  // give a cell without extent or scales and a map short of the cells the cut
  // took. (The flags may be left out; they read as 0.)
  bool fieldFollows() {
    m_in.skipBlanks();
    return !m_in.atEnd() && m_in.current() != '\r' && m_in.current() != '\n';
  }

  bool readCellLine(std::int32_t areaHeight, std::uint32_t switches) {
    CellLine line;
    line.name = m_in.token(true);
    std::int32_t box[4] = {};
    for (std::int32_t& angle : box) {
      if (!fieldFollows()) return false;
      angle = readAngle();
    }
    const auto [north, west, south, east] = box;
    line.box = {west, south, east, north};
    std::uint32_t numbers[4] = {};
    for (std::size_t k = 0; k < 4; ++k) {
      if (k < kRequiredCellNumbers && !fieldFollows()) return false;
      numbers[k] = m_in.readUnsigned();
    }
    line.firstScale = static_cast<std::int32_t>(numbers[0]);
    line.secondScale = numbers[1] == 0 ? -1 : static_cast<std::int32_t>(numbers[1]);
    line.priority = static_cast<std::int32_t>(numbers[2]);
    line.flags = numbers[3] | switches;
    if (static_cast<std::uint32_t>(line.secondScale) <= kDetailedScaleLimit) line.flags |= kDetailedCellFlag;
    line.areaHeight = areaHeight;
    std::uint32_t member = 0;
    if (!m_cells.addCell(line, &member)) return false;
    if (!line.name.starts_with(catalog::kInfRouterPrefix)) return true;
    return catalog::takeInfRouterCell(m_t, kInfRouterFields, line.name, line.priority, member);
  }

  bool finish(catalog::Box* extent) {
    const std::uint32_t router = catalog::addText(m_t, "Router.ndx");
    if (router == kNoText) return false;
    catalog::setValue(m_t, kFieldRouter, static_cast<std::int32_t>(router));
    if (extent) {
      *extent = {catalog::valueAt(m_t, kFieldWest), catalog::valueAt(m_t, kFieldSouth),
                 catalog::valueAt(m_t, kFieldEast), catalog::valueAt(m_t, kFieldNorth)};
    }
    return true;
  }

  QnmMap& m_map;
  catalog::MapTables& m_t;
  CatalogCursor m_in;
  CellSectionBuilder m_cells;
};

bool QnmMap::OpenCatalog(catalog::Box* extent, const char* path) {
  Close();
  ClearFault();
  if (m_tables.wide.count == 0 && catalog::addWide(m_tables, u"Pellmark") == kNoText) return false;
  if (!path) return false;
  m_reader = std::make_unique<KwDataReaderZip>();
  if (!m_reader->Open(path)) {
    AdoptFault(m_reader->LastFault(), 0, path);
    return false;
  }
  if (extent) *extent = catalog::Box{};
  cArray text;
  cArray_Init(&text, 1, 4096);
  const bool read = m_reader->ReadMemberToArray(false, "Catalog", 0, 0, &text, true, nullptr);
  const bool ok = read && ReadCatalogText(static_cast<const char*>(text.items), path, extent);
  cArray_Free(&text);
  return ok;
}

bool QnmMap::ReadCatalogText(const char* text, const char* path, catalog::Box* extent) {
  if (!text || !path) return false;
  if (m_tables.wide.count == 0 && catalog::addWide(m_tables, u"Pellmark") == kNoText) return false;
  m_path = path;
  return MapToolCatalogReader(*this, text).read(extent);
}

}  // namespace kwlib::maptool

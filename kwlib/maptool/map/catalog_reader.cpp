// The map tool's form of the catalogue reader (QnmMap::OpenCatalog): the key
// lines into 129 catalogue fields. Angles are 32-bit (2^32 units = 360
// degrees), wrapped into -180..180 degrees.

#include <cstring>
#include <string>

#include "kwlib/map/catalog_keys.h"
#include "kwlib/map/catalog_reader.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/maptool/text/codepage.h"
#include "kwlib/maptool/text/text.h"
#include "kwlib/text/text.h"

namespace kwlib::maptool {

using catalog::kNoText;

namespace {

using catalog::KeyValue;

// In the order the keys are tried; a key whose field is set does not match,
// so a second "#createdBy:" reaches its second entry.
constexpr catalog::CatalogKey kCatalogKeys[] = {
    {catalog::key::kTitle, KeyValue::kText, 3},
    {catalog::key::kLocTitle, KeyValue::kText, 4},
    {catalog::key::kMainTown, KeyValue::kText, 14},
    {catalog::key::kDefTown, KeyValue::kWide, 118},
    {catalog::key::kSearchName, KeyValue::kWide, 119},
    {catalog::key::kCoverage, KeyValue::kText, 40},
    {catalog::key::kScale, KeyValue::kNumber, 5},
    {catalog::key::kScaMax, KeyValue::kNumber, 6},
    {catalog::key::kCopyright, KeyValue::kText, 16},
    {catalog::key::kCodePage, KeyValue::kNumber, 17},
    {catalog::key::kVersion, KeyValue::kNumber, 18},
    {catalog::key::kSubversion, KeyValue::kNumber, 19},
    {catalog::key::kUniqueId, KeyValue::kNumber, 2},
    {catalog::key::kLeftTraffic, KeyValue::kNumber, 21},
    {catalog::key::kSearchGlobalTowns, KeyValue::kText, 52},
    {catalog::key::kMapTowns, KeyValue::kText, 64},
    {catalog::key::kOverviewMap, KeyValue::kText, 15},
    {catalog::key::kRoads, KeyValue::kText, 56},
    {catalog::key::kBuildPictures, KeyValue::kText, 58},
    {catalog::key::kRoadPictures, KeyValue::kText, 60},
    {catalog::key::kJamStatData, KeyValue::kText, 62},
    {catalog::key::kInfRouter, KeyValue::kText, 42},
    {catalog::key::kResidentRouter, KeyValue::kText, 46},
    {catalog::key::kLoadableRouter, KeyValue::kText, 48},
    {catalog::key::kScalesTable, KeyValue::kText, 54},
    {catalog::key::kIssueDate, KeyValue::kText, 33},
    {catalog::key::kCreatedBy, KeyValue::kText, 51},
    {catalog::key::kAddrSystType, KeyValue::kNumber, 20},
    {catalog::key::kVerFormat, KeyValue::kNumber, 1},
    {catalog::key::kRegionMap, KeyValue::kNumber, 83},
    {catalog::key::kGlobalMap, KeyValue::kNumber, 84},
    {catalog::key::kGeneralMap, KeyValue::kNumber, 84},
    {catalog::key::kMapPoi, KeyValue::kText, 66},
    {catalog::key::kTraffSigns, KeyValue::kText, 70},
    {catalog::key::kSpeedCams, KeyValue::kText, 72},
    {catalog::key::kSubRouter, KeyValue::kText, 85},
    {catalog::key::kLoadableSubRouter, KeyValue::kText, 89},
    {catalog::key::k3DModels, KeyValue::kText, 92},
    {catalog::key::kCreatedBy, KeyValue::kText, 35},
    {catalog::key::kCountry, KeyValue::kText, 36},
    {catalog::key::kLanguage, KeyValue::kText, 114},
    {catalog::key::kSpeedLimits, KeyValue::kText, 103},
    {catalog::key::kScaleCoeffTowns, KeyValue::kNumber, 112},
    {catalog::key::kScaleCoeffRoads, KeyValue::kNumber, 113},
    {catalog::key::kConvertedBy, KeyValue::kNumber, 115},
    {catalog::key::kDistricts, KeyValue::kText, 37},
    {catalog::key::kScaleTableType, KeyValue::kNumber, 126},
    {catalog::key::kElevatData, KeyValue::kNumber, 127},
    {catalog::key::kFont, KeyValue::kFontList, 0},
    {catalog::key::kMapList, KeyValue::kMapList, 0},
};

// The layer switches and the member flags they give.
constexpr catalog::LayerSwitch kSwitches[] = {{"#roadlines", 0x10},  {"#addresses", 0x20},  {"#streetnames", 0x40},
                                              {"#citynames", 0x80},  {"#heightmarks", 0x100}};
constexpr std::uint32_t kCityNamesFlag = 0x80;

// The map tool reads a repeated key into its next row, takes the whole value
// of a list line, refuses a cut cell line and marks the cells drawn at scales
// up to 1:100000 for detailed drawing.
constexpr catalog::CatalogForm kMapToolForm{
    .keys = kCatalogKeys,
    .switches = kSwitches,
    .slots = {kFieldNorth, kFieldWest, kFieldSouth, kFieldEast, kFieldCentreLatitude, kFieldCentreLongitude,
              kFieldScale, kFieldScaleKey, kFieldCodePage, kFieldRouter,
              {kFieldInfRouter, kFieldInfRouterPriority, kFieldInfRouterMember}},
    .numbers = catalog::NumberSyntax::kLeadingNumber,
    .repeatedKeyReachesNextRow = true,
    .listsTakeTextValue = true,
    .strictCellLines = true,
    .layerLineMayEndText = true,
    .detailedScaleLimit = 100000,
    .detailedCellFlag = 0x80000,
};

constexpr std::int32_t kCodePage1251 = 1251;

// Degrees as a 32-bit angle: wrapped into -180..180, times 2^32/360, truncated.
std::int32_t degreesToAngle(double degrees) {
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees < -180.0) degrees += 360.0;
  const auto units = static_cast<std::int64_t>(degrees * (4294967296.0 / 360.0));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(units));
}

}  // namespace

// The map tool's steps of the catalogue reader.
class MapToolCatalogReader final : public catalog::CatalogReader {
 public:
  MapToolCatalogReader(QnmMap& map, const char* text) : CatalogReader(map.m_tables, text, kMapToolForm), m_map(map) {
    m_map.m_cityNames = false;
  }

 private:
  std::int32_t codePage() {
    const std::int32_t page = catalog::valueAt(tables(), kFieldCodePage);
    return page == -1 ? kCodePage1251 : page;
  }

  std::uint32_t addWide(std::string_view text) override {
    const std::string copy(text);
    std::u16string wide(copy.size() + 1, u'\0');
    CodePageToWide(static_cast<std::uint32_t>(codePage()), static_cast<std::uint32_t>(wide.size()), wide.data(),
                   copy.c_str());
    return catalog::addWide(tables(), std::u16string_view(wide.c_str()));
  }

  std::int32_t readAngle(catalog::CatalogCursor& in, bool*) override {
    in.skipBlanks();
    const char* end = in.at();
    const double degrees = str_ToDouble(in.at(), &end);
    in.moveTo(end);
    return degreesToAngle(degrees);
  }

  void onSwitch(std::uint32_t flag, bool on) override {
    if (flag == kCityNamesFlag && on) m_map.m_cityNames = true;
  }

  bool setFileNameWith(std::uint32_t field, const char* extension) {
    cStdFile file;
    cStdFile_InitPath(&file, m_map.m_path.c_str(), false);
    cStdFile_SetExt(&file, extension);
    const char* name = cStdFile_GetFileName(&file);
    const std::uint32_t offset = catalog::addText(tables(), name ? name : "");
    cStdFile_Free(&file);
    return offset != kNoText && catalog::setValue(tables(), field, static_cast<std::int32_t>(offset));
  }

  bool applyDefaults() override {
    catalog::MapTables& t = tables();
    setDefault(kFieldVerFormat, 0);
    if (!setFileNameWith(kFieldEntries, ".ent")) return false;
    m_map.m_townsByDefault = !catalog::hasValue(t, kFieldMapTowns);
    if (m_map.m_townsByDefault && !setFileNameWith(kFieldMapTowns, ".tnm")) return false;
    catalog::setValue(t, kFieldChildCount, static_cast<std::int32_t>(t.maps.count));
    if (catalog::valueAt(t, kFieldRegionMap) == 1) catalog::setValue(t, kFieldRegionWasSet, 1);
    if (t.maps.count > 0) catalog::setValue(t, kFieldRegionMap, 1);
    setDefault(kFieldRegionMap, 0);
    setDefault(kFieldGeneralMap, 0);
    if (catalog::hasValue(t, kFieldLocTitle)) {
      const char* local = catalog::textAt(t, static_cast<std::uint32_t>(catalog::valueAt(t, kFieldLocTitle)));
      const std::uint32_t wide = addWide(local ? local : "");
      if (wide == kNoText) return false;
      catalog::setValue(t, kFieldWideLocTitle, static_cast<std::int32_t>(wide));
    }
    if (catalog::valueAt(t, kFieldCodePage) != kCodePage1251)
      catalog::setValue(t, kFieldLocTitle, catalog::valueAt(t, kFieldTitle));
    return true;
  }

  QnmMap& m_map;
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

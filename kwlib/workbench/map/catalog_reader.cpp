// The workbench's form of the catalogue reader (QnmMap::OpenZip): the header
// keys into the 95-slot value table. Degrees are stored as signed 32-bit map
// coordinates, one unit 90/2^30 degrees, clamped at +-180 degrees.

#include <cmath>
#include <cstring>
#include <string>

#include "kwlib/files/std_file.h"
#include "kwlib/map/catalog_keys.h"
#include "kwlib/map/catalog_reader.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "kwlib/workbench/std_file.h"

namespace kwlib::workbench {

using catalog::kNoText;

namespace {

using catalog::KeyValue;

// In the order the keys are tried.
constexpr catalog::CatalogKey kHeaderKeys[] = {
    {catalog::key::kTitle, KeyValue::kText, 3},
    {catalog::key::kLocTitle, KeyValue::kText, 4},
    {catalog::key::kMainTown, KeyValue::kText, 14},
    {catalog::key::kCoverage, KeyValue::kText, 40},
    {catalog::key::kScale, KeyValue::kNumber, 5},
    {catalog::key::kScaMax, KeyValue::kNumber, 6},
    {catalog::key::kCopyright, KeyValue::kText, 16},
    {catalog::key::kCodePage, KeyValue::kNumber, 17},
    {catalog::key::kVersion, KeyValue::kNumber, 18},
    {catalog::key::kSubversion, KeyValue::kNumber, 19},
    {catalog::key::kUniqueId, KeyValue::kNumber, 2},
    {catalog::key::kLeftTraffic, KeyValue::kNumber, 21},
    {catalog::key::kRoadClassified, KeyValue::kNumber, 28},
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
    {catalog::key::kFont, KeyValue::kFontList, 24},
    {catalog::key::kStarLine, KeyValue::kStarList, 26},
    {catalog::key::kMapList, KeyValue::kMapList, 0},
    {catalog::key::kFontName, KeyValue::kText, 25},
};

constexpr catalog::LayerSwitch kSwitches[] = {{"#roadlines", 0x10}, {"#addresses", 0x20}};

// The workbench takes the first row of a key only, reads lenient cell lines
// (a line it cannot read is passed over) and keeps the map tool's other
// switches and the detailed-cell mark out of its cells.
constexpr catalog::CatalogForm kWorkbenchForm{
    .keys = kHeaderKeys,
    .switches = kSwitches,
    .slots = {kSlotNorth, kSlotWest, kSlotSouth, kSlotEast, kSlotCentreLatitude, kSlotCentreLongitude, kSlotScale,
              kSlotScaleKey, kSlotCodePage, kSlotRouter, {kSlotInfRouter, kSlotInfRouterPriority, kSlotInfRouterCell}},
    .numbers = catalog::NumberSyntax::kDigits,
    .repeatedKeyReachesNextRow = false,
    .listsTakeTextValue = false,
    .strictCellLines = false,
    .layerLineMayEndText = false,
};

// Degrees as a map coordinate: magnitude x 2^30/90 truncated, then the sign;
// 180 degrees or more saturate.
std::int32_t degreesToCoordinate(double degrees) {
  const double magnitude = std::fabs(degrees);
  // Tested before the cast because 180 degrees would be 2^31 units, one more than a signed 32-bit
  // integer can hold.
  if (magnitude >= 180.0) return degrees < 0 ? static_cast<std::int32_t>(0x80000000u) : 0x7FFFFFFF;
  // One degree is about 11930464.7 units and becomes 11930464; -45 degrees becomes -536870912.
  const auto units = static_cast<std::int32_t>(magnitude * (1073741824.0 / 90.0));
  return degrees < 0 ? -units : units;
}

}  // namespace

// The workbench's steps of the catalogue reader.
class CatalogTextReader final : public catalog::CatalogReader {
 public:
  CatalogTextReader(QnmMap& map, const char* text) : CatalogReader(map.m_tables, text, kWorkbenchForm), m_map(map) {}

 private:
  // Fills in what the catalogue text left out. It fails only when the default towns name cannot be
  // stored.
  bool applyDefaults() override {
    catalog::MapTables& t = tables();
    setDefault(kSlotRoadClassified, 0);
    setDefault(kSlotVerFormat, 0);
    // Without a towns entry the name is built from the map's own title: a title of north gives
    // north.tnm, and a null title gives just .tnm.
    if (!catalog::hasValue(t, kSlotMapTowns)) {
      cStdFile file;
      cStdFile_InitPath(&file, m_map.m_path.c_str(), false);
      const char* title = cStdFile_GetTitle(&file);
      const std::string towns = std::string(title ? title : "") + ".tnm";
      cStdFile_Free(&file);
      // The slot holds the text's offset, not a pointer, so kNoText has to be caught before it is
      // stored as if it were a value.
      const std::uint32_t offset = catalog::addText(t, towns);
      if (offset == kNoText) return false;
      catalog::setValue(t, kSlotMapTowns, static_cast<std::int32_t>(offset));
    }
    // A map list makes this a region map even if the header gave another value, so this comes
    // before the default of 0.
    if (t.maps.count > 0) catalog::setValue(t, kSlotRegionMap, 1);
    setDefault(kSlotRegionMap, 0);
    setDefault(kSlotGeneralMap, 0);
    catalog::setValue(t, kSlotFontCount, static_cast<std::int32_t>(t.fonts.count));
    catalog::setValue(t, kSlotStarCount, static_cast<std::int32_t>(t.stars.count));
    return true;
  }

  // Converts with the code page the table holds at the time of the call, so a code page set later
  // does not change names already added. A failed conversion hands an empty text to the table.
  std::uint32_t addWide(std::string_view name) override {
    // A name of 5 bytes gets 6 zeroed units. The spare one keeps page 1251 from cutting the last
    // byte, and the zeros end the text for the other pages, which write no NUL when given a
    // length.
    std::u16string wide(name.size() + 1, u'\0');
    const std::string copy(name);
    CodePageToWide(static_cast<std::uint32_t>(catalog::valueAt(tables(), kSlotCodePage)), 0, copy.c_str(),
                   static_cast<std::int32_t>(copy.size()), wide.data(), static_cast<std::int32_t>(wide.size()));
    // Going through c_str stops at the first NUL: a multi-byte name can fill fewer units than it
    // has bytes, and the unused zeros must not be stored.
    return catalog::addWide(tables(), std::u16string_view(wide.c_str()));
  }

  std::int32_t readAngle(catalog::CatalogCursor& in, bool* digits) override {
    return degreesToCoordinate(in.readDegrees(digits));
  }

  QnmMap& m_map;
};

// Opens a zip map in two stages: the archive through a zip reader, then its Catalog member as text
// for ReadCatalogText. Gives 1 on success and 0 on failure.
int QnmMap::OpenZip(const char* path, QnmExtent* extent) {
  Close();
  ClearFault();
  if (catalog::addWide(m_tables, u"Pellmark") == kNoText) return 0;
  if (!path || !openReader(std::make_unique<KwDataReaderZip>(), path)) return 0;
  // From here on a failure leaves the caller a default extent; the earlier returns leave it
  // untouched.
  if (extent) *extent = QnmExtent{};
  cArray text;
  cArray_Init(&text, 1, 4096);
  // The terminating zeros are needed because ReadCatalogText gets only a pointer and no length.
  const bool read = m_reader->ReadMember(false, "Catalog", 0, 0, &text, true);
  const int ok = read ? ReadCatalogText(static_cast<const char*>(text.items), path, extent) : 0;
  cArray_Free(&text);
  return ok;
}

int QnmMap::ReadCatalogText(const char* text, const char* path, QnmExtent* extent) {
  if (!text || !path) return 0;
  // When this is called directly with a text, the wide table may still be empty; after OpenZip it
  // already holds this first entry, which must not be added twice.
  if (m_tables.wide.count == 0 && catalog::addWide(m_tables, u"Pellmark") == kNoText) return 0;
  // Set before the read, since applyDefaults names the towns file after this path.
  m_path = path;
  catalog::Box box;
  if (!CatalogTextReader(*this, text).read(&box)) return 0;
  // Written only after a successful read, so a failed one leaves the extent as the caller passed
  // it.
  if (extent) *extent = {box.west, box.south, box.east, box.north};
  return 1;
}

}  // namespace kwlib::workbench

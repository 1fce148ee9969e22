// "Testing of street search system": every street of the street search with
// its buildings and crossings, the streets far from the map's centre, and
// the statistics of every region.

#include <cmath>
#include <vector>

#include "qc/number_set.h"
#include "qc/search_reader.h"
#include "qc/sections.h"

namespace qc {
namespace {

// Metres per degree of the distance estimate, and degrees per catalogue unit.
constexpr double kMetresPerDegree = 111111.11111111111;
constexpr double kRadiansPerDegreeOfStreets = 0.01745329252;
// The value is 360 / 2^32, so a catalogue number of 1073741824 comes out as 90 degrees.
constexpr double kDegreesPerCatalogUnit = 8.381903171539307e-08;
// Streets of the map's own region at least this far (D / 10000) are reported.
constexpr double kFarStreet = 20;
constexpr std::size_t kRegionNameColumn = 38;

struct RegionTotals {
  int streets = 0, buildings = 0, crossings = 0;
};

struct StreetTotals {
  int streets = 0, withBuildings = 0, withCrossings = 0, buildings = 0, crossings = 0;
};

class StreetWalk {
 public:
  // The reader must be open already, since the region table is sized from it here, and it must
  // outlive the walk, which keeps only a reference.
  StreetWalk(TestContext& context, SearchReader& reader)
      : m_context(context), m_reader(reader), m_regions(reader.regionCount()) {
    m_centreLatitude = context.numberRecord(kRecCentreLatitude, 0) * kDegreesPerCatalogUnit;
    m_centreLongitude = context.numberRecord(kRecCentreLongitude, 0) * kDegreesPerCatalogUnit;
  }

  // False when the street numbers cannot be kept.
  bool walk();
  void report() const;

 private:
  void street(const SearchItem& item, const StreetInfo& info);
  void checkDistance(const SearchItem& item, const StreetInfo& info);
  void checkBuildings(std::uint32_t expected);
  void checkCrossings(std::uint32_t expected);

  TestContext& m_context;
  SearchReader& m_reader;
  std::vector<RegionTotals> m_regions;
  StreetTotals m_totals;
  NumberSet m_seen;
  bool m_consistent = true;
  double m_centreLatitude = 0, m_centreLongitude = 0;
};

// Goes through the name index once, counting each street at its first entry and collecting faults
// in m_consistent rather than stopping at them. Only a failure to keep a number makes it return
// false.
bool StreetWalk::walk() {
  SearchItem item;
  for (bool more = SearchReader_FirstItem(m_reader, &item); more; more = SearchReader_NextItem(m_reader, &item)) {
    if (!item.regionKnown) m_consistent = false;
    // This stands before the duplicate test, so a street with several nameless entries is reported
    // once for each.
    if (item.name.empty())
      m_context.line(u"\t\tWarning! Region '%s' has empty streen name.\r\n", item.regionName.c_str());
    bool added = false;
    // The number is the record's offset, which the entries of one street share: three entries
    // leading to record 4096 add one to the streets and have their buildings and crossings read
    // once.
    if (!m_seen.mark(SearchReader_ItemNumber(item), &added)) return false;
    if (!added) continue;
    ++m_totals.streets;
    StreetInfo info;
    // The street has been counted by now, so one whose frame and counts cannot be read raises the
    // street total but adds nothing to any region.
    if (!SearchReader_StreetInfo(m_reader, item, &info)) {
      m_consistent = false;
      continue;
    }
    street(item, info);
  }
  // The loop ends the same way at the end of the index and at an unreadable record; only asking
  // afterwards tells them apart.
  if (!m_reader.itemsComplete()) m_consistent = false;
  return true;
}

// Must run before the next SearchReader_StreetInfo call, because the building and crossing checks
// read the street which that call selects.
void StreetWalk::street(const SearchItem& item, const StreetInfo& info) {
  // A street of an unknown region still enters the map's totals below, so the region rows may add
  // up to less than those.
  if (item.regionKnown) {
    RegionTotals& region = m_regions[item.regionReference];
    ++region.streets;
    region.buildings += static_cast<int>(info.buildings);
    region.crossings += static_cast<int>(info.crossings);
  }
  m_totals.buildings += static_cast<int>(info.buildings);
  m_totals.crossings += static_cast<int>(info.crossings);
  if (info.buildings > 0) ++m_totals.withBuildings;
  if (info.crossings > 0) ++m_totals.withCrossings;
  if (item.regionReference == 0) checkDistance(item, info);
  if (info.buildings != 0) checkBuildings(info.buildings);
  if (info.crossings != 0) checkCrossings(info.crossings);
}

// The distance of the street's middle from the map's centre, D in metres;
// the warning gives D / 10000 under the unit "км".
void StreetWalk::checkDistance(const SearchItem& item, const StreetInfo& info) {
  const double dlat = ((info.south + info.north) / 2 - m_centreLatitude) * kMetresPerDegree;
  const double dlon = ((info.west + info.east) / 2 - m_centreLongitude) * kMetresPerDegree /
                      std::cos(m_centreLatitude * kRadiansPerDegreeOfStreets);
  const double distance = std::sqrt(dlat * dlat + dlon * dlon) / 10000;
  if (distance < kFarStreet) return;
  m_context.line(u"\t\tWarning! Street '%s' in '%s' (%f lat, %f lon) is on the distance of %0.1f \u043A\u043C.\r\n",
                 item.name.c_str(), item.regionName.c_str(), item.latitude, item.longitude, distance);
}

void StreetWalk::checkBuildings(std::uint32_t expected) {
  Building building;
  std::uint32_t given = 0;
  for (bool more = SearchReader_FirstBuilding(m_reader, &building); more;
       more = SearchReader_NextBuilding(m_reader, &building)) {
    ++given;
    if (building.number.empty()) m_consistent = false;
  }
  // Extra buildings are let through: with 12 expected, 11 clears the flag and 13 does not.
  if (given < expected) m_consistent = false;
}

void StreetWalk::checkCrossings(std::uint32_t expected) {
  StreetCrossing crossing;
  std::uint32_t given = 0;
  for (bool more = SearchReader_FirstCross(m_reader, &crossing); more;
       more = SearchReader_NextCross(m_reader, &crossing)) {
    ++given;
    // -1 means no crossing street and is tested before the cast, which would turn it into
    // 4294967295. Any other value has to lead to an index entry with a readable record.
    if (crossing.street >= 0 && !SearchReader_FindItem(m_reader, static_cast<std::uint32_t>(crossing.street)))
      m_consistent = false;
  }
  if (given != expected) m_consistent = false;
}

void StreetWalk::report() const {
  if (!m_consistent) m_context.line(u"\t\tError! It has incorrect records.\r\n");
  const auto regions = static_cast<int>(m_regions.size());
  m_context.line(u"\t\tScanned %d regions, %d streets, %d with buildings %d with crosses.\r\n"
                 u"\t\tTotal buildings number %d. Total croses number %d.\r\n\r\n",
                 regions, m_totals.streets, m_totals.withBuildings, m_totals.withCrossings, m_totals.buildings,
                 m_totals.crossings);
  m_context.line(u"\t\tThe map has the following %d regions\r\n", regions);
  for (std::uint32_t position = 0; position < m_regions.size(); ++position) {
    std::uint32_t region = 0;
    const char16_t* name = SearchReader_RegionName(m_reader, position, &region);
    std::u16string padded = name ? name : u"";
    // A region without a name gets 38 spaces, a name of 10 units gets 28 more, and a longer name
    // than the column is printed whole.
    if (padded.size() < kRegionNameColumn) padded.resize(kRegionNameColumn, u' ');
    // The rows come in name order, but totals, flags and links are kept by region number, so
    // region, not position, has to index them.
    const RegionTotals& totals = m_regions[region];
    // A region without streets is marked as an error in its own row, without touching the
    // consistency line printed above.
    m_context.line(totals.streets > 0 ? u"\t\t\t%s has %d streets %d buildings %d crosses."
                                      : u"\t\t Error! %s has %d streets %d buildings %d crosses.",
                   padded.c_str(), totals.streets, totals.buildings, totals.crossings);
    if (m_reader.regionFlags(region) & 4) m_context.append(u"\t\tHas links.");
    const std::int64_t link = m_reader.regionLink(region);
    const char16_t* linked = link >= 0 ? m_reader.regionName(static_cast<std::uint32_t>(link)) : nullptr;
    if (linked) m_context.line(u"\t\tlinked to %s.", linked);
    m_context.append(u"\r\n");
  }
}

}  // namespace

bool TestStreetSearch(TestContext& context) {
  SearchReader reader;
  if (!SearchReader_Open(reader, context, kRecRoads)) {
    context.line(u"\t\tError! Street search is not initialized.\r\n");
    // True lets the remaining sections run even though this one could not.
    return true;
  }
  StreetWalk walk(context, reader);
  if (!walk.walk()) return false;
  walk.report();
  return true;
}

}  // namespace qc

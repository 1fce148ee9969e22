/*
 * Builds the address member of a search file from a chart's address points and a road chart.
 * Address rows are matched to streets by name and grouped per street, then their house numbers and
 * positions are read and ordered, and the result is written as bytes to the output path. Addresses
 * whose street isn't found are left out and reported in one warning.
 */
#include "export/addresses/address_member_writer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <set>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/addresses/address_streets.h"
#include "kwlib/search/search_file.h"
#include "platform/win/codepage.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr std::int16_t kHouseNumberAttr = city_plan::kAttrHouseNumber;
constexpr std::size_t kExampleChars = 255;

// A house text's leading number, read as the C library reads a decimal.
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The mark counts only with something before it: "12>20" has one, ">20" doesn't.
bool hasRangeMark(const std::string& text) { return text.size() > 1 && text.find('>', 1) != std::string::npos; }

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::string trimmed(const char* text) {
  std::string value(text);
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// The house numbers of one street: the address rows with their texts and
// positions, in row order.
std::vector<AddressMemberHouse> streetHouses(_chart_* source, const std::vector<std::int32_t>& rows,
                                             std::uint32_t codePage) {
  ChFeatureTable* table = source->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  std::vector<AddressMemberHouse> houses;
  for (const std::int32_t row : rows) {
    const ChFeature* record = ch_FeatureAt(table, row);
    char text[kHouseNumberChars + 1];
    // A row without a readable house number is dropped, so the result can be shorter than the list
    // of rows.
    if (GetObjAttrTextCP(codePage, table, record, dictionary, kHouseNumberAttr, text, sizeof text) == nullptr) continue;
    // The node index must not be 0; SaveAddresses has already left such rows out.
    const _xy_ point = chart::model::Elements(&source->topology).nodes()[AddressPointNode(source, record)].position();
    GeodGeoPoint geo{};
    // A failed conversion keeps the house, at latitude and longitude 0.
    if (Geod_PlaneToGeo(GeodXY{double(point.x), double(point.y)}, &geo, *source->projection) != 0) geo = {};
    houses.push_back(AddressMemberHouse{static_cast<float>(geo.lat), static_cast<float>(geo.lon), trimmed(text)});
  }
  return houses;
}

}  // namespace

// Moves the house that a range ends with to the place right after the range. For a range ending at
// 8 followed by "4" and "8", the "8" is taken out and put before the "4". A range whose end has no
// house of its own stays as it is.
void PlaceHouseRanges(std::vector<AddressMemberHouse>* houses) {
  std::vector<AddressMemberHouse>& list = *houses;
  for (std::size_t j = 0; j < list.size(); ++j) {
    std::int32_t end = 0;
    if (!AddressMember_IsRange(list[j].text, &end)) continue;
    if (j + 1 < list.size() && !hasRangeMark(list[j + 1].text) && leadingNumber(list[j + 1].text) == end) continue;
    // Takes the first match in list order, passing over other ranges so that their leading number
    // isn't mistaken for a single house.
    std::size_t k = 0;
    while (k < list.size() && (k == j || hasRangeMark(list[k].text) || leadingNumber(list[k].text) != end)) ++k;
    if (k == list.size()) continue;
    AddressMemberHouse moved = std::move(list[k]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    // Taking out an earlier house shifts the range down by one. With the house at 0 and the range
    // at 1, the range is now at 0 and the house goes back in at 1.
    if (k < j) --j;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(j + 1), std::move(moved));
    ++j;  // the walk goes on after the moved house
  }
}

int SaveAddresses(ConversionJob& job, _chart_* source, std::vector<std::int32_t> addressRows, std::uint32_t codePage,
                  const std::string& outputPath, _chart_* roadChart) {
  try {
    const std::int32_t roads = ch_FeatureCount(roadChart->featureTable);
    if (addressRows.empty() || roads == 0) return kAddressesNone;
    // Sorts the function's own copy, which puts the houses of each street in row order.
    std::sort(addressRows.begin(), addressRows.end());
    ConvProgressStart(job, "Saving addresses ...", static_cast<std::int32_t>(addressRows.size()) + roads);
    const std::vector<StreetEntry> streets = BuildStreetNameList(codePage, roadChart->featureTable);
    if (streets.empty()) return kAddressesNoStreets;

    // The ordered map makes the streets come out by ascending road row. Keys are the row plus one,
    // so row 0 gets key 1.
    std::map<std::uint32_t, std::vector<std::int32_t>> rowsOfStreet;
    std::set<std::u16string> examples;
    int missing = 0;
    ChFeatureTable* table = source->featureTable;
    for (const std::int32_t row : addressRows) {
      ConvProgressStep(job);
      const ChFeature* record = ch_FeatureAt(table, row);
      std::u16string name;
      // Rows without a point node or a street name are passed over and don't count as missing.
      if (AddressPointNode(source, record) == 0 || !GetAddressStreetName(&name, codePage, record)) continue;
      if (const StreetEntry* street = FindStreetEntry(streets, name)) {
        rowsOfStreet[static_cast<std::uint32_t>(street->row) + 1].push_back(row);
        continue;
      }
      ++missing;
      // Cut before the insert, so long names that agree in their first 255 characters are kept
      // once.
      if (name.size() > kExampleChars) name.resize(kExampleChars);
      if (examples.size() < kMissingStreetExamples) examples.insert(name);
    }
    if (missing != 0)
      ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
                 ConvFormat("%d addresses have no streets (e.g. %s)", missing,
                            platform::win::utf16ToUtf8(*examples.begin()).c_str()));
    // Ends before the write, so no output is made when not one address found its street.
    if (rowsOfStreet.empty()) return kAddressesNone;

    std::vector<AddressMemberStreet> member;
    for (const auto& [key, rows] : rowsOfStreet) {
      AddressMemberStreet street{key, streetHouses(source, rows, codePage)};
      PlaceHouseRanges(&street.houses);
      member.push_back(std::move(street));
    }
    return SearchFile_WriteBytes(outputPath, AddressMember_Bytes(member)) ? kAddressesSaved : kAddressesNoStreets;
  } catch (const std::bad_alloc&) {
    // The try block spans the whole function, so running out of memory at any step comes back as a
    // result code.
    return kAddressesNoMemory;
  }
}

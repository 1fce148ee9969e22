/*
 * Reads the descriptor object of a chart into a CatalogueDescription and forms an identifier from
 * its names. Texts are read through the table kTextFields and numbers through one helper with a
 * default for each, so an absent attribute leaves a usable value. The code page for national texts
 * must be settled before ReadCatalogueDescription runs; DescriptionCodePage reads the one the
 * object names. UniqueIdOf needs the titles already read and leaves the hashing to the function it
 * is given.
 */
#include "export/catalogue/export_description.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "export/job/export_texts.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace {

constexpr std::int16_t kDescriptionCodePageAttr = city_plan::kAttrCodePageOfSource;

// A text attribute read into a buffer of the given size (so cut to one less).
struct TextField {
  std::int32_t code;
  std::size_t size;
  bool national;
  bool trimmed;
  std::string CatalogueDescription::*field;
};

// A row is all a further text needs. The size includes the closing zero, so 128 leaves 127 bytes,
// and the first flag selects reading through the code page.
const TextField kTextFields[] = {
    {60010, 128, false, true, &CatalogueDescription::title},
    {60020, 128, true, true, &CatalogueDescription::locTitle},
    {61320, 128, true, true, &CatalogueDescription::searchName},
    {61330, 48, true, false, &CatalogueDescription::defaultTown},
    {61190, 128, true, true, &CatalogueDescription::mainTown},
    {61070, 256, false, true, &CatalogueDescription::copyright},
    {61180, 128, false, true, &CatalogueDescription::overviewMap},
    {61210, 128, false, true, &CatalogueDescription::country},
    {61240, 48, false, true, &CatalogueDescription::fontName},
};

}  // namespace

int DescriptionCodePage(const DictHandle* dictionary, const ChFeature* description) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(description, kDescriptionCodePageAttr, dictionary, &type, nullptr);
  if (value == nullptr || value[0] == 0) return 0;
  const std::int16_t item = Dict_AttrItemByCode(kDescriptionCodePageAttr, dictionary);
  // The stored byte counts from 1: in a list of 5 values, 5 reads index 4, while 6 gives 0.
  if (value[0] > Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary)) return 0;
  const char* code = Dict_GetValueCode(value[0] - 1, item, dictionary);
  return code ? static_cast<int>(std::strtol(code, nullptr, 10)) : 0;
}

CatalogueDescription ReadCatalogueDescription(_chart_* chart, const ChFeature* description, std::uint32_t codePage) {
  CatalogueDescription d;
  ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const TextField& f : kTextFields) {
    std::vector<char> buffer(f.size, '\0');
    const char* text = f.national ? GetObjAttrTextCP(codePage, table, description, dictionary, f.code, buffer.data(),
                                                     buffer.size())
                                  : GetObjAttrText(table, description, f.code, buffer.data(), buffer.size());
    // A text that cannot be read leaves the field empty, which the catalogue header treats as not
    // given.
    if (text == nullptr) continue;
    d.*f.field = f.trimmed ? TrimBlanks(buffer.data()) : buffer.data();
  }
  const auto number = [&](std::int32_t code, double fallback) {
    return ConvNumberAttr(description, code).value_or(fallback);
  };
  // Going through 64 bits keeps negative numbers defined: -1 becomes 4294967295, whereas a direct
  // conversion to unsigned would be undefined.
  d.uniqueId = static_cast<std::uint32_t>(static_cast<std::int64_t>(number(61090, 0)));
  d.version = static_cast<std::int32_t>(number(61140, 1));
  d.subversion = static_cast<std::int32_t>(number(61150, 0));
  d.scaMax = static_cast<std::int32_t>(number(132, 0));
  d.leftTraffic = number(61100, 0) == 1 ? 1 : 0;
  d.liteVersion = number(61200, 0) == 1 ? 1 : 0;
  d.sourceKind = static_cast<int>(number(61300, 0));
  d.mapKind = static_cast<int>(number(61220, 0));
  d.scaleCoeffTowns = static_cast<std::int32_t>(number(61280, 0));
  d.scaleCoeffRoads = static_cast<std::int32_t>(number(61290, 0));
  // The fallback lies outside any real bounds, which makes CatalogueExtentLine take the midpoint.
  d.centreLatitude = number(61160, -3200);
  d.centreLongitude = number(61170, -3200);
  return d;
}

std::uint32_t UniqueIdOf(const std::string& outputPath, const CatalogueDescription& description,
                         std::uint32_t (*hash)(const char* text)) {
  std::string name = std::filesystem::path(outputPath).filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A name whose only dot comes first becomes empty here, whereas CatalogueBaseName keeps it.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  // The parts are joined without separators. Changing their order or form would change the
  // identifier of a map exported again.
  const std::string text = name + description.title + description.locTitle + description.copyright;
  return text.empty() ? 0 : hash(text.c_str());
}

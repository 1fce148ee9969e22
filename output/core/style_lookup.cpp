// Style lookups by name, by object class and inline, and area extents.

#include "output/core/style_lookup.h"

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"

namespace output {

namespace {

// The switch names each enumerator and has no default; a value outside them leaves it and ends at
// the null below.
const DictNode* styleByKey(std::uint32_t key, StyleSection section, const GraphDict_t* dict) {
  switch (section) {
    case StyleSection::kSymbols: return GraphDict_GetSymbol(key, dict);
    case StyleSection::kLines: return GraphDict_GetLine(key, dict);
    case StyleSection::kRegions: return GraphDict_GetRegion(key, dict);
  }
  return nullptr;
}

}  // namespace

// Only the key made from the name takes part in the lookup. A null name or dictionary is turned
// away before the key is computed.
const DictNode* FindStyleByName(const char* name, StyleSection section, const GraphDict_t* dict) {
  if (!name || !dict) return nullptr;
  return styleByKey(Dict_NameKey(name), section, dict);
}

const DictNode* FindDefaultStyle(const ChFeatureTable* table, const ChFeature* feature, StyleSection section,
                                 const GraphDict_t* dict) {
  if (!table || !feature || !dict) return nullptr;
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
  if (!dictionary) return nullptr;
  const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(feature), dictionary);
  // A negative item means the dictionary has no such class, so it must be caught before the item
  // is used to fetch the acronym.
  if (item < 0) return nullptr;
  const char* acronym = Dict_GetItemAcronym(item, dictionary);
  if (!acronym || !*acronym) return nullptr;
  return FindStyleByName(acronym, section, dict);
}

// The first character decides: "#..." is parsed without its '#', while a null or empty name goes
// to the class default. A name that is given but not found yields null and does not fall back to
// the default.
const DictNode* ResolveStyle(const char* name, const ChFeatureTable* table, const ChFeature* feature,
                             StyleSection section, const GraphDict_t* dict, InlineDescription& description) {
  if (name && name[0] == '#') return description.Parse(name + 1);
  if (!name || !*name) return FindDefaultStyle(table, feature, section, dict);
  return FindStyleByName(name, section, dict);
}

// An ident equal to the style's own key means no alias. With key 5 and ident 5 every part
// qualifies; with ident 9 only the part whose key is 9 does.
bool PartTakesFeatureColour(const DictNode* style, const DictNode* part, const GraphDict_t* dict) {
  if (!style || !part) return false;
  const std::uint32_t ident = GraphDict_GetIdent(style, dict);
  return ident == style->key || part->key == ident;
}

const ChExtent* GetFeatureGeomRecord(std::int32_t area, const _chart_* chart) {
  if (!chart) return nullptr;
  const ChTopology* topology = &chart->topology;
  // The number comes from the caller and indexes the table directly, so it has to be checked
  // first.
  if (!chart::model::isLiveElement(topology, kChKindArea, area)) return nullptr;
  const chart::model::AreaRow record = chart::model::Elements(topology).areas()[area];
  if (record.refs().empty()) return nullptr;
  const ChElementRef first = record.refs()[0];
  const std::int32_t index = chRefIndex(first);
  // The reference holds both the element kind and its index. An area bounded by four edges still
  // gives the box of the first one alone.
  if (first & kChKindEdge) {
    if (!chart::model::isLiveElement(topology, kChKindEdge, index)) return nullptr;
    return &chart::model::Elements(topology).edges()[index].box();
  }
  if (!chart::model::isLiveElement(topology, kChKindLine, index)) return nullptr;
  return &chart::model::Elements(topology).lines()[index].box();
}

}  // namespace output

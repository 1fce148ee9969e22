// Light descriptions read from light features, and their place beside the
// lights that share a node.

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_texts.h"

namespace {

// Class codes and attribute codes are numbered separately, which is why kColour below can also be
// 75.
constexpr int kLightsClass = 75;
constexpr std::int16_t kCategoryOfLight = 37;    // CATLIT
constexpr std::int16_t kColour = 75;             // COLOUR
constexpr std::int16_t kHeight = 95;             // HEIGHT
constexpr std::int16_t kCharacteristic = 107;    // LITCHR
constexpr std::int16_t kMultipleLights = 110;    // MLTYLT
constexpr std::int16_t kOrientation = 117;       // ORIENT
constexpr std::int16_t kSignalGroup = 141;       // SIGGRP
constexpr std::int16_t kSignalPeriod = 142;      // SIGPER
constexpr std::int16_t kStatus = 149;            // STATUS
constexpr std::int16_t kNominalRange = 178;      // VALNMR
// A value of this type is one byte, while a list begins with its count. Code that reads the data
// must know which it has.
constexpr std::uint8_t kSingleValueType = 1;
constexpr std::uint8_t kListType = 2;
constexpr int kDirectionalFunction = 1;
constexpr int kMoireEffect = 16;

// The value when present and not null.
PresAttr presentValue(const ChFeature* feature, std::int16_t code, const ChFeatureTable* table) {
  return Pres_ValidAttrIn(feature, table, code);
}

// The pointer returned is the caller's own storage, so the storage must outlive each use of it.
// Null means that there is no value.
const double* realOf(const PresAttr& value, double* storage) { return Pres_RealOf(value, storage) ? storage : nullptr; }

// Values of other types are refused, because their first byte would be taken for a count.
const std::uint8_t* listOf(const PresAttr& value) { return value.type == kListType ? value.data : nullptr; }

}  // namespace

// Gathers the attributes as pointers, null where absent, and leaves the composing to
// Pres_LightDescription. The output is emptied first, so each early return leaves a valid empty
// text.
char* Pres_FeatureLightDescription(const ChFeature* feature, const ChFeatureTable* table, char* output,
                                   std::size_t outputSize, int ignoreSingleCategory) {
  if (!output || outputSize == 0) return output;
  output[0] = 0;
  if (!feature) return output;
  const PresAttr category = presentValue(feature, kCategoryOfLight, table);
  // A category stored as a single value suppresses the description unless the caller asks to
  // ignore that.
  if (category.data && category.type == kSingleValueType && !ignoreSingleCategory) return output;
  // These three hold the numbers that the light's pointers refer to, and must stay in scope until
  // the text is composed.
  double period = 0;
  double height = 0;
  double range = 0;
  PresLightAttributes light;
  light.catlit = listOf(category);
  light.litchr = presentValue(feature, kCharacteristic, table).data;
  // The bytes are later searched as a C string, so they must end in a zero.
  light.siggrp = reinterpret_cast<const char*>(presentValue(feature, kSignalGroup, table).data);
  light.colour = listOf(presentValue(feature, kColour, table));
  light.sigper = realOf(presentValue(feature, kSignalPeriod, table), &period);
  light.height = realOf(presentValue(feature, kHeight, table), &height);
  light.valnmr = realOf(presentValue(feature, kNominalRange, table), &range);
  light.status = listOf(presentValue(feature, kStatus, table));
  light.mltylt = presentValue(feature, kMultipleLights, table).data;
  return Pres_LightDescription(light, output, outputSize);
}

// Returns 1 for a directional light even when its orientation is missing; hasBearing tells the two
// cases apart. The bearing is then left as it was. Both outputs may be null.
int Pres_DirectionalLight(const ChFeatureTable* table, const ChFeature* feature, double* bearing, int* hasBearing) {
  if (!feature || ch_GetFeatureCode(feature) != kLightsClass) return 0;
  const PresAttr category = presentValue(feature, kCategoryOfLight, table);
  if (!category.data || !(ch_AttrHasEnumValue(kDirectionalFunction, category.type, category.data) ||
                          ch_AttrHasEnumValue(kMoireEffect, category.type, category.data)))
    return 0;
  double orientation = 0;
  const bool oriented = realOf(presentValue(feature, kOrientation, table), &orientation) != nullptr;
  if (hasBearing) *hasBearing = oriented ? 1 : 0;
  if (bearing && oriented) *bearing = orientation;
  return 1;
}

// Counts text lines, not lights, standing above this light's own text. After a plain light and a
// directional one with a bearing the count is 1 + 2 = 3. A return of 0 means that the light has no
// place for a text, and the count is then 0 too.
int Pres_LightsBefore(const PresContext* context, const ChFeature* feature, int* count) {
  if (count) *count = 0;
  if (!context || !context->chart || !feature) return 0;
  ChFeatureTable* table = context->chart->featureTable;
  const PresAttr category = presentValue(feature, kCategoryOfLight, table);
  // Such a light gets no description either, by the same test in Pres_FeatureLightDescription.
  if (category.data && category.type == kSingleValueType) return 0;
  const ChElementRef geometry = chart::model::FeatureRow(feature).geometry();
  const chart::model::Elements elements(&context->chart->topology);
  const std::int32_t node = chRefIndex(geometry);
  // The low four bits of the reference hold the kind of element; a light that is not on a live
  // node has no neighbours to line up with.
  if ((chRefBits(geometry) & 0xF) != kChKindNode || !elements.nodes().isLive(node)) return 0;
  int lines = 0;
  if (elements.hasUserLists()) {
    const std::int32_t row = ch_FeatureRow(table, feature);
    for (const std::uint32_t user32 : elements.nodes().featureUsers(node)) {
      const auto userRow = static_cast<std::int32_t>(user32);
      // The order of the user list fixes the order of the texts, so counting stops at the light
      // itself. Each light at the node thus finds its own line without knowing of those after it.
      if (userRow == row) break;
      const ChFeature* user = ch_FeatureAt(table, userRow);
      if (!user || ch_GetFeatureCode(user) != kLightsClass) continue;
      ++lines;
      int hasBearing = 0;
      if (Pres_DirectionalLight(table, user, nullptr, &hasBearing) && hasBearing) ++lines;
    }
  }
  if (count) *count = lines;
  return 1;
}

PresWord* Pres_LightDescriptionText(const ChFeature* feature, PresContext* context) {
  if (!context) return nullptr;
  int before = 0;
  // This also turns away a null feature or chart before the chart is used below. Words already in
  // the context are handed back unchanged.
  if (!Pres_LightsBefore(context, feature, &before)) return context->wordCount == 0 ? nullptr : context->words;
  char description[PRES_LIGHT_TEXT_SIZE];
  Pres_FeatureLightDescription(feature, context->chart->featureTable, description, sizeof description, 0);
  // The arguments match those of the bearing text in Pres_LightPoint except for the line number,
  // which keeps both texts in one column.
  if (description[0]) Pres_Text(context, description, 3, 3, 3, "15110", 2, before, 2, 23);
  return context->words;
}

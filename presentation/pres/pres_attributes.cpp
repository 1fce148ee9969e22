// Attribute reads of the presentation procedures.

#include "presentation/pres/pres_attributes.h"

#include <cmath>
#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "presentation/pres/pres_context.h"

namespace {

// Reads feature attributes for the presentation procedures and tests or converts their values. The
// path runs from the context's chart to its feature table, from there to the dictionary the
// feature is typed by, and then to the stored value and its type. The public readers share readIn
// and differ in whether a null value counts as absent. The tests and the real conversion work on
// the resulting PresAttr, which points at the value without owning it.
constexpr std::uint8_t kRealType = 3;
constexpr std::uint8_t kRealOneDecimalType = 11;
constexpr std::uint32_t kRotationBits = 0x1FF;

// A missing context or chart gives a null table, which in turn leads to a null dictionary.
const ChFeatureTable* tableOf(const PresContext* context) {
  return context && context->chart ? context->chart->featureTable : nullptr;
}

PresAttr readIn(const ChFeature* feature, const ChFeatureTable* table, std::int16_t code, bool validOnly) {
  if (!feature) return {};
  const DictHandle* dictionary = Pres_FeatureDictionary(feature, table);
  PresAttr attr;
  attr.data = ch_GetFeatureAttr(feature, code, dictionary, &attr.type, nullptr);
  // A rejected value becomes an empty PresAttr, so callers need to test just data, not a separate
  // status.
  if (validOnly && !ch_AttrValueNotNull(dictionary, code, attr.data)) return {};
  return attr;
}

}  // namespace

// The index is stored per feature, so two features of one table can be typed by different
// dictionaries.
const DictHandle* Pres_FeatureDictionary(const ChFeature* feature, const ChFeatureTable* table) {
  if (!feature || !table) return nullptr;
  return ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
}

const DictHandle* Pres_ContextDictionary(const ChFeature* feature, const PresContext* context) {
  return Pres_FeatureDictionary(feature, tableOf(context));
}

PresAttr Pres_ReadAttr(const ChFeature* feature, const PresContext* context, std::int16_t code) {
  return readIn(feature, tableOf(context), code, false);
}

PresAttr Pres_ValidAttr(const ChFeature* feature, const PresContext* context, std::int16_t code) {
  return readIn(feature, tableOf(context), code, true);
}

// For callers that hold a feature table but no context.
PresAttr Pres_ValidAttrIn(const ChFeature* feature, const ChFeatureTable* table, std::int16_t code) {
  return readIn(feature, table, code, true);
}

bool Pres_RealOf(const PresAttr& attr, double* value) {
  // Both accepted types are read as a full double. On false, *value is left untouched, so the
  // caller has to set its own default. A null value is not detected here; Pres_RealAttr filters it
  // by reading through Pres_ValidAttr.
  if (!attr.data || (attr.type != kRealType && attr.type != kRealOneDecimalType)) return false;
  // Values in attribute lists are packed, so the real is copied out.
  std::memcpy(value, attr.data, sizeof *value);
  return true;
}

bool Pres_RealAttr(const ChFeature* feature, const PresContext* context, std::int16_t code, double* value) {
  return Pres_RealOf(Pres_ValidAttr(feature, context, code), value);
}

const char* Pres_TextAttr(const ChFeature* feature, const PresContext* context, std::int16_t code) {
  const PresAttr attr = Pres_ValidAttr(feature, context, code);
  // The pointer leads to the attribute's own bytes, not to a copy made here, so the caller must
  // not free it.
  return attr.data ? reinterpret_cast<const char*>(attr.data) : nullptr;
}

bool Pres_AttrHas(const PresAttr& attr, int number) {
  // The type is passed along because it tells the test how the bytes are to be read.
  return attr.data && ch_AttrHasEnumValue(number, attr.type, attr.data) != 0;
}

// Stops at the first match. A null value, a null array or a count of 0 gives 0.
int Pres_AttrHasAny(const std::uint8_t* value, const int* values, int count, std::uint8_t type) {
  if (!value || !values) return 0;
  for (int i = 0; i < count; ++i)
    if (ch_AttrHasEnumValue(values[i], type, value)) return 1;
  return 0;
}

bool Pres_AttrHasAnyOf(const PresAttr& attr, std::initializer_list<int> values) {
  return Pres_AttrHasAny(attr.data, values.begin(), static_cast<int>(values.size()), attr.type) != 0;
}

bool Pres_FeatureHas(const ChFeature* feature, const PresContext* context, std::int16_t code, int number) {
  return Pres_AttrHas(Pres_ReadAttr(feature, context, code), number);
}

bool Pres_FeatureHasAnyOf(const ChFeature* feature, const PresContext* context, std::int16_t code,
                          std::initializer_list<int> values) {
  return Pres_AttrHasAnyOf(Pres_ReadAttr(feature, context, code), values);
}

std::uint32_t Pres_RotationBits(double degrees) {
  const auto rounded = static_cast<std::int64_t>(std::round(degrees));
  // The mask keeps the bearing from spilling into bit 22. For 89.5 the rounded value is 90, and 90
  // * 8192 + 4194304 = 4931584; for 0 just the north bit remains.
  return (static_cast<std::uint32_t>(rounded) & kRotationBits) << PRES_SYMBOL_ROTATION_SHIFT | PRES_SYMBOL_NORTH;
}

#pragma once
// Reading a feature's attributes the way the presentation procedures ask:
// present (maybe the null value of its type), valid (present and not null),
// "has v" for enumerated values and lists, reals copied out of packed lists.

#include <cstdint>
#include <initializer_list>

struct ChFeature;
struct ChFeatureTable;
struct DictHandle;
struct PresContext;

struct PresAttr {
  const std::uint8_t* data = nullptr;  // null when absent
  std::uint8_t type = 0;
  bool present() const { return data != nullptr; }
};

// The dictionary the feature is typed by, null without one.
const DictHandle* Pres_FeatureDictionary(const ChFeature* feature, const ChFeatureTable* table);
const DictHandle* Pres_ContextDictionary(const ChFeature* feature, const PresContext* context);

// The stored value, present even when it is the null value of its type.
PresAttr Pres_ReadAttr(const ChFeature* feature, const PresContext* context, std::int16_t code);
// The value only when present and not null.
PresAttr Pres_ValidAttr(const ChFeature* feature, const PresContext* context, std::int16_t code);
PresAttr Pres_ValidAttrIn(const ChFeature* feature, const ChFeatureTable* table, std::int16_t code);
// A valid real attribute into *value; false when absent or null.
bool Pres_RealAttr(const ChFeature* feature, const PresContext* context, std::int16_t code, double* value);
bool Pres_RealOf(const PresAttr& attr, double* value);
// A valid text attribute, null when absent or empty.
const char* Pres_TextAttr(const ChFeature* feature, const PresContext* context, std::int16_t code);

// 1 when the enumerated value or list contains the number.
bool Pres_AttrHas(const PresAttr& attr, int number);
// 1 when an enumerated attribute value contains any of the values.
int Pres_AttrHasAny(const std::uint8_t* value, const int* values, int count, std::uint8_t type);
bool Pres_AttrHasAnyOf(const PresAttr& attr, std::initializer_list<int> values);
// 1 when the feature's attribute code (present) contains the number.
bool Pres_FeatureHas(const ChFeature* feature, const PresContext* context, std::int16_t code, int number);
bool Pres_FeatureHasAnyOf(const ChFeature* feature, const PresContext* context, std::int16_t code,
                          std::initializer_list<int> values);

// Symbol bits of a turned symbol: the bearing rounded half away from zero,
// kept in 9 bits, at bits 13-21, with bit 22 (counted from the view's north).
std::uint32_t Pres_RotationBits(double degrees);
inline constexpr std::uint32_t PRES_SYMBOL_NORTH = 1u << 22;
inline constexpr int PRES_SYMBOL_ROTATION_SHIFT = 13;

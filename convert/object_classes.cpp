/*
 * Sorts object classes into the export's groups, by class number alone for points of interest and
 * text, and also by the dictionary's attribute list for the special points. ClassHasAttr1713 does
 * that lookup, and IsSpecialPoiClass asks it only for classes within its own number range.
 */
#include "convert/object_classes.h"

#include "codes/city_plan_codes.h"
#include "support/dictionary/dict_handle.h"

namespace {

constexpr std::int32_t kTextClass = city_plan::kClassStreetLabel;
constexpr std::int32_t kPlaceLabelClass = city_plan::kClassPlaceLabel;
constexpr std::int32_t kTrafficSignalsClass = city_plan::kClassTrafficSignals;
constexpr std::int32_t kFirstSpecialClass = 18900;
constexpr std::int32_t kLastSpecialClass = 18999;

}  // namespace

int IsPoiClass(std::int32_t objectClass) {
  return objectClass >= 18000 && objectClass <= 18899 && objectClass != 18164 && objectClass != 18059 ? 1 : 0;
}

int IsTextClass(std::int32_t objectClass) { return objectClass == kTextClass || objectClass == kPlaceLabelClass; }

int ClassHasAttr1713(std::int32_t objectClass, const DictHandle* dictionary) {
  // The range check must precede the 16-bit cast, or 84436 would wrap to 18900 and be looked up as
  // that class.
  if (!dictionary || objectClass < 0 || objectClass > 0xFFFF) return 0;
  const std::int16_t item = Dict_ObjectItemByCode(static_cast<std::uint16_t>(objectClass), dictionary);
  if (item < 0) return 0;
  for (int n = Dict_GetObjectAttrCount(item, dictionary) - 1; n >= 0; --n) {
    const std::int16_t attr = Dict_GetObjectAttr(n, item, dictionary);
    if (attr >= 0 && Dict_GetItemCode(attr, dictionary) == kCameraKindAttr) return 1;
  }
  return 0;
}

int IsSpecialPoiClass(std::int32_t objectClass, const DictHandle* dictionary) {
  // This class lies outside the range below, so it needs its own test; IsPoiClass leaves it out.
  if (objectClass == kTrafficSignalsClass) return 1;
  // With a null dictionary the attribute counts as absent, so every class in the range is special.
  return objectClass >= kFirstSpecialClass && objectClass <= kLastSpecialClass &&
         !ClassHasAttr1713(objectClass, dictionary);
}

#pragma once
// Object-class tests of the packaged-map export: text objects, points of
// interest and the special point classes (traffic signs and the like).

#include <cstdint>

#include "codes/paperchart_codes.h"

class DictHandle;

inline constexpr std::int32_t kCameraKindAttr = paper_chart::kAttrCameraKind;

// The point-of-interest classes of the export: 18000-18899 but traffic
// signals 18164 and speed cameras 18059.
int IsPoiClass(std::int32_t objectClass);
// 1 for the text classes 504 and 1667.
int IsTextClass(std::int32_t objectClass);
// 1 when the class's attribute lists hold 1713 (searched from the last
// attribute); 0 also for a class the dictionary does not know.
int ClassHasAttr1713(std::int32_t objectClass, const DictHandle* dictionary);
// 1 for 18900 to 18999 without attribute 1713, and always for 18164.
int IsSpecialPoiClass(std::int32_t objectClass, const DictHandle* dictionary);

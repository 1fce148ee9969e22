#pragma once
// Object services the converters and the packaged-map export share: one edge
// split off a road object, attributes checked against an object class, a
// line of text kept for later, and the comparators of sorted arrays.

#include <cstdint>
#include <string>
#include <string_view>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

class DictHandle;

// The object that now carries the edge: row itself for a line of that one
// edge, else a clone (new identifier, all attributes) on a new line of the
// edge, which leaves the object's line. A line that other objects share is
// copied for the object first. -1 the edge is not in the object's line, the
// object is no line object or has no geometry (nothing changes); -2 no
// memory; -3 a chart engine call failed.
std::int32_t ObjSplitOffEdge(_chart_* chart, std::int32_t row, std::int32_t edgeIndex);

// 1 when the class's attribute lists name the attribute; 0 when not, or when
// the attribute or the class is not in the dictionary.
int ConvAttrInClass(std::int32_t attributeCode, const DictHandle* dictionary, std::int32_t objectClass);
// 1 when the class's attribute lists or its "group_S" list name it.
int ConvAttrAllowed(std::int32_t attributeCode, const DictHandle* dictionary, std::int32_t objectClass);

inline constexpr int kConvOptionAllowedAttrsOnly = 0x20;

// With option 0x20, an attribute the class does not allow is dropped (1);
// otherwise the value replaces the feature's value of the code
// (ch_EditSetAttr mode 2) and its result is returned.
int ConvSetObjAttr(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode, const void* value,
                   ChFeatureTable* table, int options);

// One text line kept for later (a copy without the final line feed) and a
// value, 0 at first.
struct ConvTextLine {
  std::string text;
  std::uint32_t value = 0;
  explicit ConvTextLine(std::string_view line);
};

// Sort order of records led by an unsigned 64-bit identifier (high word,
// then low word); the engine's CompareInt32 orders plain integers.
int CompareId64(const void* a, const void* b);

#pragma once
// Small services over parsed definition texts and presentation objects that
// the style writers, the output engine and the export share.

#include "chart/model/feature_types.h"
#include "support/dictionary/dict_tree.h"

// The element of a list node whose name equals the name exactly (letter case
// counts), searching from the last element to the first; null when none (or
// when the node holds no elements).
const DictNode* FindNamedItem(const DictNode* list, const char* name);

// Which of the attributes a point's presentation depends on the object holds.
struct PointPresFlags {
  bool has1673 = false;  // the object's own symbol
  bool has1668 = false;  // a text to draw
  bool has127 = false;
  bool has1672 = false;
};
// Walks the object's packed attribute list (null: none of them).
PointPresFlags GetPointPresFlags(const ChAttrList* attributes);

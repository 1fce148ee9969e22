#pragma once
// The rows of a feature table: one record per row and the attribute blocks
// the records point to. The chart engine indexes them; code above it reads
// them through the views of feature_view.h.

#include <cstdint>

#include "chart/model/chart_types.h"

// A packed attribute list (attr_list.h).
struct ChAttrList;

// Class code 0 marks a free block.
struct ChAttrBlock {
  std::uint16_t classCode;
  std::uint8_t dictIndex;  // into the table's dictionary array
  ChAttrList* list;        // null when the feature has no attributes
};

// A deleted row's record is all zero. The fields lie widest first, so a row
// takes 32 bytes, not 40 (the stored record's order is the readers' and
// writers' concern).
struct ChFeature {
  std::uint32_t flags;        // kChFeature... bits, geometry kind, group byte
  std::uint32_t linkCount;    // entries of the row's link list
  ChElementRef geomRef;       // when the geometry kind is not 0
  std::uint32_t reserved19;   // stored and copied, not interpreted
  std::uint16_t version;      // record version (S-57 RVER)
  std::uint8_t reserved4;     // stored and copied, not interpreted
  ChAttrBlock* block;
};
static_assert(sizeof(ChFeature) == 32, "a feature row's record");

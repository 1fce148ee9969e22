#pragma once
// A feature's geometry reference and its links to other features. Attaching
// a geometry registers the feature's row as a feature user of the element;
// every link exists in both link lists, with the master and slave bits
// swapped on the target's side.

#include <cstdint>

#include "chart/model/feature_types.h"

// Link role bits (on the holder's side).
inline constexpr std::uint8_t kChLinkPeer = 0x01;
inline constexpr std::uint8_t kChLinkSlave = 0x02;   // the target is a slave of the holder
inline constexpr std::uint8_t kChLinkMaster = 0x04;  // the target is a master of the holder

// ---- Geometry ----------------------------------------------------------------------

// Attaches the element (mode must be 1): 0; 1 missing chart, table, record or
// reference, or another mode; -1 a reference kind that is no node, edge, line
// or area; else the code of ch_AddFeatureUser. A 2D edge gives a line
// feature, a 3D edge a point feature.
int ch_SetFeatureGeometry(ChFeature* record, int mode, const ChElementRef* ref, _chart_* chart);
// Detaches the geometry: 0; 1 missing chart, table or record; 2 the stored
// reference differs from the expected one (when given).
int ch_UnlinkFeatureGeometry(ChFeature* record, const ChElementRef* expected, _chart_* chart);
// The stored reference when the feature has a geometry, else null.
ChElementRef* ch_GetFeatureGeomRef(ChFeature* record);
// The same for a row (no live check); *found 1 when a reference is returned.
ChElementRef* ch_GetRowGeomRef(std::int32_t row, ChFeatureTable* table, int* found);

// ---- Links -------------------------------------------------------------------------

// The row's link list (linkCount entries), null without links.
std::uint32_t* ch_GetFeatureLinks(const ChFeature* record, ChFeatureTable* table);
// 0; 1 a row past the end, role byte 0, a link of a row to itself, a target
// row beyond 24 bits or no memory (nothing changed then).
int ch_AddFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table);
// 0 removed on both sides; 1 row holds no such entry; 2 removed from row only
// (other's mirror entry is missing); -1 a row past the end or role byte 0.
int ch_RemoveFeatureLink(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table);
// With role 0 the role byte of row's first link to other; else role when
// some link to other has exactly that byte; 0 when none.
int ch_GetLinkRole(std::int32_t row, std::int32_t other, std::uint8_t role, ChFeatureTable* table);

namespace chart::model {

// The role byte as the target's list holds it: 2 and 4 swapped, 1, 8 and
// 0x10 kept, 0x20 to 0x80 dropped.
std::uint8_t mirrorLinkRole(std::uint8_t role);

}  // namespace chart::model

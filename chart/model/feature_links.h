#pragma once
// A feature's geometry reference and its links to other features. Attaching
// a geometry registers the feature's row as a feature user of the element;
// every link exists in both link lists, with the master and slave bits
// swapped on the target's side.

#include <cstdint>
#include <vector>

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

// The S-57 update of a feature's pointers to other features: instruction 1
// inserts links to the n rows before position index (1-based, counted among
// the links of the instruction's role: peer for the S-57 collection classes
// of edition 3 dictionaries, slave otherwise), 2 deletes n links from index,
// 3 replaces n links from index. The row's list is first ordered with the
// links of that role in front. 0, or -1 for a missing row, a count or index
// below 1 or a position out of range.
int ch_UpdateFeatureLinks(std::int32_t row, int instruction, int index, int n, const std::int32_t* rows,
                          ChFeatureTable* table);

// ---- Classification -------------------------------------------------------------------

// 1 geo, 5 meta, 4 cartographic, 2 composite, 3 collection; 0 otherwise.
int ch_ObjClassCategory(std::uint16_t classCode, const DictHandle* dictionary);
inline constexpr int kChCategoryCollection = 3;
// The group byte a new feature receives (the dictionary's single default, 1
// for areas the auxiliary dictionary marks, 255 for edition 2, else 2).
int ch_DefaultFeatureGroup(const ChFeature* record, const DictHandle* auxiliary, ChFeatureTable* table);

// ---- Hierarchy walks ----------------------------------------------------------------------

// 1 when the slave links below record lead back to row or to a feature that
// links to itself; 0 otherwise.
int ch_HasLinkCycle(std::int32_t row, const ChFeature* record, ChFeatureTable* table);
// The top features above the row (its masters' roots and, for a feature that
// is no collection, the roots of the collections it belongs to; itself when
// there are none), appended to out. Returns how many were appended.
int ch_LinkRoots(std::int32_t row, std::vector<ChFeature*>* out, ChFeatureTable* table);
// The records directly below the feature, on the process heap (the caller
// frees it), or null with count 0.
ChFeature** ch_LinkChildren(const ChFeature* record, std::int32_t* count, ChFeatureTable* table);
// The roots of the given rows, each followed by its subtree, with the depth
// of every entry in *levels (both on the process heap). *count gives the
// number of rows and receives the length of the listing. Null for a count of
// 0 or a missing argument.
ChFeature** ch_LinkHierarchy(const std::int32_t* rows, std::int32_t* count, std::int32_t** levels,
                             ChFeatureTable* table);

namespace chart::model {

// The role byte as the target's list holds it: 2 and 4 swapped, 1, 8 and
// 0x10 kept, 0x20 to 0x80 dropped.
std::uint8_t mirrorLinkRole(std::uint8_t role);

// Inserts a link at position of the row's list (the mirror entry goes to the
// end of other's list), as ch_AddFeatureLink does at the end: 0 or 1.
int insertFeatureLink(ChFeatureTable* table, std::int32_t row, std::uint32_t position, std::int32_t other,
                      std::uint8_t role);
// The role of the links an S-57 pointer update names: peer links for the
// collection classes (400, 401) of edition 3 dictionaries, slave links for
// every other feature.
std::uint8_t updateLinkRole(ChFeatureTable* table, const ChFeature* record);

// Removes the row's link at position (a valid position) and its mirror: 0,
// or 2 when the mirror entry is missing.
int removeFeatureLinkAt(ChFeatureTable* table, std::int32_t row, std::uint32_t position);

}  // namespace chart::model

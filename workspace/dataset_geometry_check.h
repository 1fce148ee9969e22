#pragma once
// TestDatasetGeometry: the geometry test of one chart behind "Test
// Topology". It reports its findings as messages into a message list, each
// with its code (positive an error, negative a warning, 0 a plain line),
// between the lines "Start testing geometry" and "Testing finished", and
// ends with the error and warning counts. The host's message filter is
// asked before each family of checks; a non-zero answer skips the family.
//
// Families in order: redundant QUAPOS, the stored and geographic borders and
// the data's corners, spatial attributes (HORDAT, POSACC and QUAPOS given by
// M_ACCY areas), edges, soundings, lines, areas and their rings, contours
// touching themselves; then the S-57 record names of nodes and edges. Rows
// of the stored and geographic borders, ring directions and record-name
// kinds are repaired when the flags allow it.

#include <cstdint>

struct _chart_;

// Test flags.
inline constexpr std::uint32_t kGeometryTestRepair = 0x8000;     // repairs allowed
inline constexpr std::uint32_t kGeometryTestSkipNames = 0x4000;  // no record-name section
inline constexpr std::uint32_t kGeometryTestEdition2Names = 0x20;  // record names of S-57 edition 2
inline constexpr std::uint32_t kGeometryTestEdition3Names = 0x40;  // record names of S-57 edition 3

// 1 when a repair changed the chart, else 0. messageList is what
// Tool_ReportMessage gets (a CtxMessageList for the workbench's documents).
int TestDatasetGeometry(_chart_* chart, std::uint32_t flags, void* messageList);

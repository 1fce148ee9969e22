#pragma once
// TestDatasetGeometry: the geometry test of one chart behind "Test
// Topology". It reports its findings as messages into a message list, each
// with its code (positive an error, negative a warning, 0 a plain line),
// between the lines "Start testing geometry" and "Testing finished", and
// ends with the error and warning counts. The host's message filter is
// asked before each family of checks; a non-zero answer skips the family.
//
// This first form runs the stored-extent checks, the edge checks (degenerate
// and overlapping edges) and the ring checks of areas (not closed,
// degenerate, crossing itself, wrong nesting, crossing or touching other
// rings).

#include <cstdint>

struct _chart_;

// Test flags.
inline constexpr std::uint32_t kGeometryTestRepair = 0x8000;     // repairs allowed
inline constexpr std::uint32_t kGeometryTestSkipNames = 0x4000;  // no record-name section

// 1 when a repair changed the chart, else 0. messageList is what
// Tool_ReportMessage gets (a CtxMessageList for the workbench's documents).
int TestDatasetGeometry(_chart_* chart, std::uint32_t flags, void* messageList);

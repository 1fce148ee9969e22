#pragma once
// The encoders of a coded cell's geometry and the inline shape decoder, as
// the cell builders and the reader share them (the records are laid out in
// "kwlib/cell/bcm_records.h"):
//
// Count code of a coded line: n intermediate points below 128 as the byte
// 2n; from 128 the u16 2n + 1 (the odd first byte tells a second follows).
//
// Line point code: per intermediate point an x and a y difference code
// ("kwlib/cell/difference_code.h", whole values in 3 bytes).
//
// Inline shape code: the first point absolute (2 + 2 bytes with short
// coordinates, else 3 + 3); then per step a lead byte g:
//   g < 0xC0      an x difference code (one or two bytes), then a y code
//   g = 0xC0      an absolute x, then a y code
//   0xC1 .. 0xFE  a run of g & 0x3F points, one byte each: low nibble the
//                 signed x step, high nibble the signed y step
//   g = 0xFF      a new part, its first point absolute
// y codes carry 2 or 3 bytes in their absolute form, like the first point.

#include <cstdint>
#include <span>
#include <vector>

#include "kwlib/cell/plain_cell_store.h"

namespace kwlib::maptool::bcm {

using cell::CellPoint;

inline constexpr std::uint32_t kMaxCodedIntermediate = 0x7FFF;
inline constexpr std::uint32_t kNibbleRunMax = 60;
inline constexpr std::uint8_t kNewPart = 0xFF;
inline constexpr std::uint8_t kRunLead = 0xC0;

// False when n does not fit the code.
bool putCountCode(std::vector<std::uint8_t>& out, std::uint32_t intermediate);
// The intermediate points (reduced values) coded from the first point.
void putLinePoints(std::vector<std::uint8_t>& out, CellPoint first, std::span<const CellPoint> intermediate);

// Codes the parts of an inline shape (reduced values, per-part point counts
// adding up to the points). With dropRepeated a point equal to the one
// before it in its part is left out; partCounts are then reduced. Returns
// the number of points coded.
std::uint32_t putInlineShape(std::vector<std::uint8_t>& out, std::span<const CellPoint> points,
                             std::vector<std::uint32_t>& partCounts, bool shortCoordinates, bool dropRepeated);
// Decodes count points from `at` (moved past them); a new part beyond the
// part capacity, or bytes that run out, fail the read.
bool readInlineShape(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint32_t count,
                     std::uint32_t partCapacity, bool shortCoordinates, std::vector<CellPoint>& points,
                     std::vector<std::uint32_t>& partCounts);

// Triangle numbers in the list code ("kwlib/cell/bcm_records.h"): false for
// a number from 0x8000 that does not follow closely enough on the one
// before it.
bool putTriangleNumbers(std::vector<std::uint8_t>& out, std::span<const std::uint16_t> numbers);

// A packed group block of n bytes has its last n / 3 bytes scrambled when
// n / 3 exceeds 20; the same call unscrambles.
void scrambleGroupTail(std::uint8_t* block, std::uint32_t length, const std::uint8_t* key);

}  // namespace kwlib::maptool::bcm

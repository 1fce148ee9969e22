#pragma once
// One update instruction as plain values: read field by field and checked
// against the bytes it has (the reader checks files with it, the parser
// turns it into a held update record), and written back field by field (the
// change recorders and the encoding of held updates). Reader and writer
// share the layout listed in instruction_form.cpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/held_updates.h"

namespace chart::updates::detail {

inline constexpr std::uint8_t kKindChart = 0;
inline constexpr std::uint8_t kKindNode = 1;
inline constexpr std::uint8_t kKindEdge = 2;
inline constexpr std::uint8_t kKind3DEdge = 34;
inline constexpr std::uint8_t kKindObject = 64;
inline constexpr std::uint8_t kInsert = 1;
inline constexpr std::uint8_t kDelete = 2;
inline constexpr std::uint8_t kModify = 3;
inline constexpr std::size_t kInstructionHeadBytes = 4;

struct InstructionAttr {
  std::uint16_t code;
  std::vector<std::uint8_t> data;
};

struct Instruction {
  ChUpdateRecord fields{};  // every scalar field; the arrays below stand for its pointers
                            // (coordCount, attrCount, pointerCount and linkTotal as the
                            // instruction states them)
  std::vector<InstructionAttr> attrs;
  std::vector<ChUpdatePointer> pointers;
  std::vector<ChUpdateLink> links;
  std::vector<_xy_> coords;
  std::vector<std::int32_t> depths;
  std::size_t bytes = 0;  // head and length: where the next instruction starts
};

// Reads the instruction at the start of bytes. False when its length runs
// past the bytes or its fields past its length. An unknown kind is read by
// its head and skipped by its length.
bool parseInstruction(std::span<const std::uint8_t> bytes, Instruction& out);

// True when count instructions fill the payload exactly.
bool payloadIsWellFormed(std::span<const std::uint8_t> payload, std::uint32_t count);

// The body of the instruction (what follows its 4-byte head) in the layout
// of its kind; empty for the chart messages and unknown kinds. Depths
// missing for a 3D edge's coordinates are written as 0, a first index of
// 0xFFFF as 0.
std::vector<std::uint8_t> encodeInstructionBody(const Instruction& instruction);

}  // namespace chart::updates::detail

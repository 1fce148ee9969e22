#pragma once
// Copying chart elements into another topology with everything they are
// built from, and removing road-number codes from label texts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/topology.h"

// For each element kind a table from source index to copied index (0: not
// copied yet), sized to the source table's count, so that every element is
// copied once and copies share elements as their sources did.
struct ElementMemo {
  std::int32_t* nodes = nullptr;
  std::int32_t* edges = nullptr;
  std::int32_t* lines = nullptr;
  std::int32_t* areas = nullptr;
  // When given, each entry set is noted here (kind, source index), so that
  // tables used again for another copy can be cleared entry by entry.
  std::vector<std::pair<std::uint32_t, std::int32_t>>* written = nullptr;
};

// Copies the element of the kind (1 node, 2 edge, 4 line, 8 area; the low
// four bits of a reference's kind byte) with its parts: nodes at the same
// position, edges with their end nodes, inner vertices and depths, lines and
// areas with their references' flag bytes. The copied index, or 0 when the
// kind is unknown, the element is not live or the engine refuses a step.
std::int32_t CopyElement(const ChTopology* source, std::uint32_t kind, std::int32_t index, ChTopology* target,
                         const ElementMemo& memo);

// Removes the road-number codes ("~[0" up to the next "]") left in a label:
// first every code preceded by a blank goes with one blank after it (the
// blank before stays), then every other code goes with one blank after it,
// or becomes one blank when none follows. A code without a closing "]" ends
// its pass.
void StripLabelCodes(std::string& text);
void StripLabelCodes(std::u16string& text);

/*
 * Turns the vector pointers of an edge record into its begin and end nodes. The pointers are first
 * collected from the record, then checked for number, kind of node and topology, and last looked
 * up by name in the cell's topology. Without a topology the work ends at a classification of the
 * pointers. A failed check leaves a message set and the result possibly half filled, so it counts
 * only when true is returned.
 */
#include "formats/s57/edge_nodes.h"

#include <cstdio>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_ids.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/element_names.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"

namespace formats::s57 {

namespace {

constexpr int kBadPointerFieldCheck = 22;
constexpr int kNotTwoNodesCheck = 2;
constexpr int kNotConnectedNodeCheck = 25;
constexpr std::uint8_t kTopiBegin = 1;
constexpr std::uint8_t kTopiEnd = 2;
constexpr std::size_t kVrptPointerSize = 9;

struct VectorPointer {
  std::array<std::uint8_t, 5> name{};
  std::uint8_t orientation = 0;
  std::uint8_t usage = 0;
  std::uint8_t topology = 0;
};

bool fail(int code, int checkNumber, const char* text = nullptr) {
  S57Log_SetError(code, text, checkNumber);
  return false;
}

// Appends the pointers of each VRPT field in record order, so two fields of one pointer give the
// same list as one field of two.
bool readPointers(const Iso8211Record& record, std::vector<VectorPointer>& pointers) {
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, "VRPT")) continue;
    // The extra byte is the field terminator. Lengths 10 and 19 pass, and the division by 9 below
    // drops that byte again, giving 1 and 2 pointers.
    if (entry.length != 1 + kVrptPointerSize && entry.length != 1 + 2 * kVrptPointerSize) {
      return fail(kMsgBadVectorPointer, kBadPointerFieldCheck);
    }
    FieldReader reader(record.fieldBytes(entry), static_cast<std::size_t>(entry.length));
    for (std::size_t n = 0; n < static_cast<std::size_t>(entry.length) / kVrptPointerSize; ++n) {
      VectorPointer pointer;
      for (std::uint8_t& byte : pointer.name) byte = reader.b11();
      pointer.orientation = reader.b11();
      pointer.usage = reader.b11();
      pointer.topology = reader.b11();
      reader.b11();  // MASK
      pointers.push_back(pointer);
    }
  }
  return true;
}

}  // namespace

bool S57_EdgeNodes(const Iso8211Record& record, const CellContext* cell, EdgeNodes& nodes) {
  const ChTopology* topology = cell ? cell->topology : nullptr;
  nodes = EdgeNodes{};
  // An edge's two nodes, in a list the thread keeps from record to record.
  thread_local std::vector<VectorPointer> pointers;
  // The list still holds the previous record's pointers.
  pointers.clear();
  pointers.reserve(2);
  if (!readPointers(record, pointers)) return false;
  // Several fields can add up to more than two pointers. Fewer than two are accepted only without
  // a topology, where nothing is looked up.
  if (pointers.size() > 2 || (topology && pointers.size() < 2)) return fail(kMsgNotTwoNodes, kNotTwoNodesCheck);
  nodes.pointers = static_cast<int>(pointers.size());
  bool anyIsolated = false;
  bool anyUnconnected = false;
  for (const VectorPointer& pointer : pointers) {
    anyIsolated |= pointer.name[0] == kChRecordIsolatedNode;
    anyUnconnected |= pointer.name[0] != kChRecordConnectedNode;
  }
  // The message is set in both cases, but an isolated node among the pointers lets the edge go on.
  if (anyUnconnected) {
    S57Log_SetError(kMsgNotConnectedNode, nullptr, kNotConnectedNodeCheck);
    if (!anyIsolated) return false;
  }
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    const VectorPointer& pointer = pointers[i];
    // The first pointer sets the order and the second must be its opposite: after a first TOPI of
    // 2 only 1 is accepted, so two begins or two ends fail.
    const std::uint8_t wantedTopi = i == 0 ? pointer.topology : (pointers[0].topology == kTopiBegin ? kTopiEnd : kTopiBegin);
    if (pointer.orientation != detail::kNotRelevant || pointer.usage != detail::kNotRelevant ||
        (pointer.topology != kTopiBegin && pointer.topology != kTopiEnd) || pointer.topology != wantedTopi) {
      return fail(kMsgBadVectorPointer, kBadPointerFieldCheck);
    }
    nodes.names[i] = pointer.name;
  }
  nodes.endFirst = !pointers.empty() && pointers[0].topology == kTopiEnd;
  if (!topology) {
    if (pointers.size() == 2) nodes.classification = nodes.endFirst ? 11 : 7;
    else if (pointers.size() == 1 && !nodes.endFirst) nodes.classification = 4;
    return true;
  }
  // Only the five name bytes are compared; the rest of the identifier stays zero. A topology here
  // implies a cell, so the dereference holds.
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    std::uint8_t identifier[kChElementIdSize] = {};
    std::copy(pointers[i].name.begin(), pointers[i].name.end(), identifier);
    const std::int32_t node = findNamedElement(*cell, kChKindNode, identifier, kRecordNameBytes);
    if (node == 0) {
      // The number is stored low byte first: name bytes 120, 1, 2, 0, 0 are reported as
      // "bin.120-513".
      const std::uint32_t rcid = identifier[1] | identifier[2] << 8 | identifier[3] << 16 |
                                 static_cast<std::uint32_t>(identifier[4]) << 24;
      char text[32];
      std::snprintf(text, sizeof text, "bin.%03i-%lu", identifier[0], static_cast<unsigned long>(rcid));
      return fail(kMsgMissingNode, 0, text);
    }
    (pointers[i].topology == kTopiBegin ? nodes.begin : nodes.end) = node;
  }
  return true;
}

}  // namespace formats::s57

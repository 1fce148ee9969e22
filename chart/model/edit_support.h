#pragma once
// What the element operations share: the plain journal entry of an
// operation, the calls of the update recorders, and the status cascade that
// refreshes the lines and areas built from changed edges.

#include <cstddef>
#include <cstdint>

#include "chart/model/edit_recorders.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"
#include "platform/bytes/byte_io.h"

namespace chart::model::detail {

// The most vertices of a 3D point set: its 12-byte vertices must stay
// addressable in 32 bits.
inline constexpr std::int32_t kMaxPointSet = 357913939;

inline _xy_ nodePosition(const ChTopology* topology, std::int32_t node) {
  const ChNodeRecord& record = topology->tables->nodes.records[node];
  return _xy_{record.x, record.y};
}

inline bool hasTables(const ChTopology* topology) { return topology && topology->tables; }
inline bool hasCrossRefs(const ChTopology* topology) {
  return hasTables(topology) && (topology->tables->presence & kChHasCrossRefs);
}

// Plain journal entries are written while the chart is tracked and not in
// update-recording mode; the update recorders write while it is in that mode.
bool journalling(const ChTopology* topology);
bool recordingUpdates(const ChTopology* topology);
// No journal entry, recorder call, change-log entry or element event is due
// for an edit (a topology with tables): an edit may then take a shorter way
// to the same tables.
bool editsUnwatched(const ChTopology* topology);

// The installed recorder table, or null.
const EditRecorders* editRecorders();

// Calls a recorder hook while recording updates; 0 otherwise or when none is installed.
template <class Hook, class... Args>
int callRecorder(ChTopology* topology, Hook EditRecorders::*hook, Args... args) {
  const EditRecorders* table = editRecorders();
  if (!table || !(table->*hook) || !recordingUpdates(topology)) return 0;
  return (table->*hook)(topology, args...);
}

// The journal entry of one operation: begun (when journalling) before the
// change, filled with the payload, committed after the change succeeded.
// An entry that is never committed is freed, leaving the journal unchanged.
class JournalEntry {
 public:
  JournalEntry(ChTopology* topology, std::uint8_t operation, std::uint8_t kind, std::size_t payloadBytes);
  ~JournalEntry();
  JournalEntry(const JournalEntry&) = delete;
  JournalEntry& operator=(const JournalEntry&) = delete;

  // Journalling was due but its memory could not be had.
  bool failed() const { return m_failed; }

  // Payload fields, little-endian; nothing happens when no entry is open.
  void u32(std::uint32_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void u16(std::uint16_t value);
  void u8(std::uint8_t value);
  void points(const _xy_* points, std::int32_t count);
  void values(const std::int32_t* values, std::int32_t count);
  void refs(const ChElementRef* refs, std::int32_t count);

  void commit();

 private:
  ChTopology* m_topology;
  std::size_t m_payloadBytes;
  std::uint8_t* m_buffer = nullptr;
  platform::bytes::BytePutter m_payload{nullptr};
  bool m_failed = false;
};

// Collects the lines and areas whose status must be refreshed after edges
// changed, each once, and refreshes them in the order lines, then areas.
class StatusCascade {
 public:
  explicit StatusCascade(ChTopology* topology) : m_topology(topology) {}
  ~StatusCascade();
  StatusCascade(const StatusCascade&) = delete;
  StatusCascade& operator=(const StatusCascade&) = delete;

  // Takes the two scratch lists; false when they cannot be had.
  bool reserve();
  // The lines and areas among the edge's element users (needs the lists).
  void addEdgeUsers(std::int32_t edge);
  void addLine(std::int32_t line);
  void addArea(std::int32_t area);
  // Every line gets its box update (when lineBoxes) and its status and adds
  // its area users; then every area gets its status.
  void run(bool lineBoxes);

 private:
  ChTopology* m_topology;
  std::int32_t* m_lines = nullptr;
  std::int32_t* m_areas = nullptr;
  std::int32_t m_lineCount = 0;
  std::int32_t m_areaCount = 0;
};

// The element-user list of a node, edge or line (none without the lists or
// for a bad index): edges at a node, line << 8 | 4 and area << 8 | 8 at an
// edge, plain area indices at a line.
struct UserSpan {
  const std::uint32_t* users = nullptr;
  std::int32_t count = 0;
};
UserSpan elementUsers(const ChTopology* topology, std::uint32_t kind, std::int32_t index);

// Resets an element's problem point when its table exists.
void clearProblemPoint(_xy_* points, std::int32_t index);

// Makes a connected 2D edge from begin to end over n points, as
// ch_CreateEdge does where nothing watches the edits, but leaves the nodes'
// edge lists to the caller (who must add the edge to them): for an edit
// that rewrites those lists once for several changes. CH_NO_MEMORY, with
// nothing changed, when memory fails.
int createEdgeOffLists(ChTopology* topology, std::int32_t* index, std::int32_t begin, std::int32_t end, std::int32_t n,
                       const _xy_* points);

}  // namespace chart::model::detail

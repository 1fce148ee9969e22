/*
 * EditFixture owns one empty topology per test and, for its lifetime, installs a callback that
 * appends each element event to one shared list. Its helpers create elements, expect success and
 * return the new index, while others copy the journal, the change log and the user lists into
 * vectors that can be compared whole. Journalling starts only when a test calls track(), so
 * elements made earlier leave no entries. PayloadBytes builds the bytes a journal entry is
 * expected to hold.
 */
#pragma once
// Test helper: a topology edited through the element operations, with the
// journal, the change log and the element events made readable.

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "chart/model/change_log.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"

namespace chart::test {

struct Event {
  std::uint32_t kind;
  std::int32_t index;
  // 1 for a created element, 0 for a changed one and -1 for a deleted one.
  int event;
  bool operator==(const Event&) const = default;
};

// The static inside an inline function gives a single list for the whole program, so events
// outlive a test unless they are cleared.
inline std::vector<Event>& recordedEvents() {
  static std::vector<Event> events;
  return events;
}

// The topology is not recorded, so events from two topologies alive at once would mix in the list.
inline void recordEvent(ChTopology*, std::uint32_t kind, std::int32_t index, int event) {
  recordedEvents().push_back({kind, index, event});
}

// Little-endian payload bytes of a journal entry, built field by field.
class PayloadBytes {
 public:
  PayloadBytes& u8(std::uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  // Low byte first: 0x1234 becomes 34 12.
  PayloadBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  PayloadBytes& i32(std::int32_t v) {
    // Going through unsigned keeps the shifts free of sign extension, so -6 becomes FA FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    return u8(u & 0xFF).u8((u >> 8) & 0xFF).u8((u >> 16) & 0xFF).u8(u >> 24);
  }
  PayloadBytes& pt(_xy_ p) { return i32(p.x).i32(p.y); }
  const std::vector<std::uint8_t>& get() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

class EditFixture : public ::testing::Test {
 protected:
  explicit EditFixture(std::uint32_t presence = kChHasCrossRefs | kChHasIdAttrs, std::int32_t width = 0,
                       std::int32_t height = 0) {
    EXPECT_EQ(ch_InitEmptyTopology(&topo, width, height, 0, 0, 0, 0, presence), CH_OK);
    // Drops the events of earlier tests, since the list is shared.
    recordedEvents().clear();
    m_previousCallback = ch_SetTopologyCallback(recordEvent);
  }
  ~EditFixture() override {
    // The earlier callback comes back before the topology is freed, so events raised while freeing
    // go there and not into the list.
    ch_SetTopologyCallback(m_previousCallback);
    ch_FreeTopology(&topo);
  }

  ChElementTables& t() { return *topo.tables; }

  // Starts journalling: a tracking record outside update-recording mode.
  void track() {
    // The zeroed record means journal length 0. It comes from the topology's own element heap.
    topo.tracking = static_cast<ChTrackingRecord*>(Tool_HeapCalloc(topo.elementHeap, 1, sizeof(ChTrackingRecord)));
  }
  std::vector<std::uint8_t> journal() const {
    if (!topo.tracking || topo.tracking->journalLength == 0) return {};
    return {topo.tracking->journal, topo.tracking->journal + topo.tracking->journalLength};
  }
  // The journal bytes added since the length given.
  std::vector<std::uint8_t> journalSince(std::size_t length) const {
    const std::vector<std::uint8_t> all = journal();
    // The length must be one taken earlier from the same journal; a larger one would put the start
    // behind the end.
    return {all.begin() + static_cast<std::ptrdiff_t>(length), all.end()};
  }

  std::vector<std::uint32_t> changeLog() const {
    const ChElementTables& tables = *topo.tables;
    // The count is -1, not 0, while a started log has no entries, so both are treated as empty.
    if (tables.changeLogCount <= 0) return {};
    return {tables.changeLog, tables.changeLog + tables.changeLogCount};
  }
  // Log and events are emptied together so that both describe the same operations afterwards.
  void restartLog() {
    ch_StartChangeLog(&topo);
    recordedEvents().clear();
  }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    // If creation fails, the test is marked as failed but goes on, and the helper returns index 0,
    // which names no element.
    EXPECT_EQ(ch_CreateNode(&topo, &index, {x, y}), CH_OK);
    return index;
  }
  std::int32_t edge(std::int32_t begin, std::int32_t end, const std::vector<_xy_>& inner = {}) {
    std::int32_t index = 0;
    // The inner points exclude the positions of the two end nodes; without any, a null pointer is
    // passed along with the count 0.
    EXPECT_EQ(ch_CreateEdge(&topo, &index, begin, end, static_cast<std::int32_t>(inner.size()),
                            inner.empty() ? nullptr : inner.data(), nullptr),
              CH_OK);
    return index;
  }
  std::int32_t line(const std::vector<ChElementRef>& refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(&topo, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }
  std::int32_t area(const std::vector<ChElementRef>& refs) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateArea(&topo, &index, static_cast<std::int32_t>(refs.size()), refs.data()), CH_OK);
    return index;
  }

  std::vector<std::uint32_t> users(std::uint32_t kind, std::int32_t index) {
    // Any kind other than node or edge reads the line table, so passing the area kind would return
    // the users of a line.
    const ChCrossRef* table = kind == kChKindNode ? t().nodes.crossRefs
                              : kind == kChKindEdge ? t().edges.crossRefs
                                                    : t().lines.crossRefs;
    const ChCrossRef& entry = table[index];
    return {entry.elementUsers, entry.elementUsers + entry.elementUserCount};
  }
  std::vector<_xy_> vertices(std::int32_t edge) {
    const ChEdgeRecord& record = t().edges.records[edge];
    return {record.vertices, record.vertices + record.vertexCount};
  }

  ChTopology topo{};

 private:
  ChTopologyCallback m_previousCallback = nullptr;
};

}  // namespace chart::test

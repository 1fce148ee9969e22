// Applying held updates: the checks before anything changes, start, step and
// finish, single records, the log texts, the encoding of held records, and
// the round trip from a tracked chart's recorded edits to its duplicate.

#include "chart/model/detail/element_rows.h"
#include "chart/updates/update_application.h"

#include <array>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_digests.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/load_verdict.h"
#include "chart/updates/change_recorders.h"
#include "chart/updates/detail/update_targets.h"
#include "chart/updates/update_encoding.h"
#include "chart/updates/update_files.h"
#include "chart/updates/update_run_index.h"
#include "support/tool/options.h"
#include "tests/chart/tracked_chart.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Held records made field by field, their arrays on the table heap.
class HeldUpdateBuilder {
 public:
  // Keeps the number and not the pointer to the new update; add() and update() go through the
  // number each time.
  HeldUpdateBuilder(_chart_* chart, std::uint16_t number, std::uint32_t edition) : m_chart(chart) {
    ChUpdateFile* update = ch_NewHeldUpdate(chart);
    update->number = number;
    update->edition = edition;
    m_number = number;
  }
  // The reference holds only until the next add, because the records can move when one more is
  // added. Fill in a record completely before making the next.
  ChUpdateRecord& add(std::uint8_t instruction, std::uint8_t kind) {
    ChUpdateRecord* record = ch_AddUpdateRecord(m_chart, m_number);
    record->instruction = instruction;
    record->kind = kind;
    return *record;
  }
  // Kind 1 under the name prefix 110, which the log prints as VI. The version must be one above
  // the stored one for a change to be accepted, and 1 for a new node.
  ChUpdateRecord& node(std::uint8_t instruction, std::uint32_t number, std::uint16_t version) {
    ChUpdateRecord& record = add(instruction, 1);
    record.recordName = {110, number};
    record.version = version;
    return record;
  }
  // Copies the points to the feature table's heap, so the caller's vector may be a temporary. The
  // count is stored in 16 bits.
  void coords(ChUpdateRecord& record, std::uint8_t instruction, const std::vector<_xy_>& points) {
    record.coordInstruction = instruction;
    record.coordCount = static_cast<std::uint16_t>(points.size());
    record.coords = static_cast<_xy_*>(Tool_HeapMemDup(m_chart->featureTable->heap, points.data(), points.size() * sizeof(_xy_)));
  }
  ChUpdateFile* update() { return ch_FindUpdate(m_chart, m_number); }

 private:
  _chart_* m_chart;
  std::uint16_t m_number = 0;
};

class UpdateApplicationTest : public chart::test::TrackedChartFixture {
 protected:
  // The dictionary is entered in the global list so that records can be resolved by their
  // dictionaryId. Quiet mode is global as well, so the former mode is kept for TearDown.
  void SetUp() override {
    TrackedChartFixture::SetUp();
    ch_AddDictionary(dictionary);
    m_quiet = ch_SetUpdateQuietMode(0);
  }
  // Undoes the global settings first, so that a test that switched on quiet mode or immediate
  // deletion does not change the next one.
  void TearDown() override {
    ch_SetUpdateQuietMode(m_quiet);
    Tool_SetOption(kChOptionDeleteObjectsAtOnce, 0);
    // The list holds the fixture's dictionary: taken out (and closed) here.
    while (ch_UnloadDictionary("mini") == 0 && ch_FindDictionary("mini")) {
    }
    // The dictionary was closed when it was unloaded; the pointer is cleared before the base
    // TearDown so that it is not closed a second time.
    dictionary = nullptr;
    TrackedChartFixture::TearDown();
  }
  // With check 1 the log also looks up the elements a record names and reports missing ones; with
  // 0 it judges the record by itself.
  std::string log(ChUpdateFile* update, std::uint32_t index, int check = 1) {
    std::string text;
    ch_LogUpdateRecord(chart, update, index, text, check);
    return text;
  }
  // Gives 0 when no node carries the name, since index 0 stands for no element.
  std::int32_t namedNode(std::uint32_t number) {
    return chart::updates::detail::findNamedNode(topology(), ChRecordName{110, number});
  }
  int m_quiet = 0;
};

TEST_F(UpdateApplicationTest, ChecksBeforeAnythingChanges) {
  struct Case {
    const char* name;
    std::int32_t edition;
    std::uint16_t number;
    std::uint32_t updateEdition;
    int result;
  };
  // The row that succeeds must stay last. It moves lastUpdate to 1, after which number 1 would no
  // longer be the next one for the other rows. An edition of 0 refuses updates, -1 takes 78 as
  // well as 77.
  const Case cases[] = {
      {"no edition", 0, 1, 77, kChUpdateNoEdition},
      {"number not next", 77, 2, 77, 246},
      {"edition mismatch", 77, 1, 78, kChUpdateEditionMismatch},
      {"any edition", -1, 1, 78, kChUpdateComplete},
  };
  for (const Case& c : cases) {
    chart->topology.tables->edition = c.edition;
    HeldUpdateBuilder held(chart, c.number, c.updateEdition);
    // A single record, so an accepted update is complete within the first call.
    held.coords(held.node(1, 5, 1), 1, {{3, 4}});
    const std::int32_t nodes = chart->topology.tables->nodes.live;
    EXPECT_EQ(ch_ApplyUpdate(chart, held.update(), kChApplyStop), c.result) << c.name;
    // A refused update must leave the node count as it was, which shows that the checks run before
    // the first record.
    EXPECT_EQ(chart->topology.tables->nodes.live, nodes + (c.result == kChUpdateComplete ? 1 : 0)) << c.name;
    // Each row holds its own update under a number that others use too, so the old one goes before
    // the next is built.
    chart::updates::dropHeldUpdates(chart);
  }
}

TEST_F(UpdateApplicationTest, StepsAndFinish) {
  HeldUpdateBuilder held(chart, 1, 77);
  held.coords(held.node(1, 1, 1), 1, {{1, 1}});
  held.coords(held.node(1, 2, 1), 1, {{2, 2}});
  held.coords(held.node(1, 3, 1), 1, {{3, 3}});
  held.update()->issueDate = 1700000000;  // seconds: 2023-11-14
  // Mode 0 only advances.
  ASSERT_EQ(ch_ApplyUpdate(chart, held.update(), kChApplyNone), 0);
  // The starting call has already passed the first record. This step passes the second and returns
  // 0, and the next one passes the third and reports the end.
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyNone), 0);
  EXPECT_EQ(chart->topology.tables->nodes.live, 0);
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyNone), kChUpdateComplete);
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyNone), 246);  // nothing left
  EXPECT_EQ(chart->topology.tables->nodes.live, 0);
  // Passing over the records still counts as applying the update: the number, the dates and the
  // applied entry are written although no node was made.
  EXPECT_EQ(chart->topology.tables->lastUpdate, 1);
  EXPECT_STREQ(table->datasetParams->updn, "1");
  // The date is stored as one decimal number: 2023 * 10000 + 11 * 100 + 14 = 20231114.
  EXPECT_EQ(table->datasetParams->isdt, 20231114u);
  EXPECT_EQ(table->datasetParams->uadt, 20231114u);
  // The test starts no tracking itself, yet the applied update is listed on the tracking record.
  const ChAppliedUpdate* applied = chart->topology.tracking->appliedUpdates;
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(applied->number, 1);
  EXPECT_EQ(applied->appliedRecords, 3u);
  // A node record with one point takes a 4 byte head and an 18 byte body, so three of them make 66
  // bytes.
  EXPECT_EQ(applied->appliedBytes, 3u * (4 + 18));
  EXPECT_EQ(applied->payloadLength, 3u * (4 + 18));
}

TEST_F(UpdateApplicationTest, OneRecordFinishesAtOnceAndRenewsTheDuplicate) {
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  // The finish renews the duplicate, so this pointer must not be followed after the update; the
  // new one is read from the record below.
  _chart_* before = chart->topology.tracking->duplicate;
  HeldUpdateBuilder held(chart, 1, 77);
  held.coords(held.node(1, 9, 1), 1, {{30, 40}});
  EXPECT_EQ(ch_ApplyUpdate(chart, held.update(), kChApplyStop), kChUpdateComplete);
  const std::int32_t node = namedNode(9);
  ASSERT_NE(node, 0);
  EXPECT_EQ(chart->topology.tables->nodes.records[node].x, 30);
  EXPECT_EQ(chart::updates::detail::storedVersion(topology(), kChKindNode, node), 1);
  _chart_* after = chart->topology.tracking->duplicate;
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->topology.tables->nodes.live, 1);  // the baseline holds the update
  (void)before;
  // Applying did not record anything as edits of the chart.
  EXPECT_EQ(chart->topology.tracking->journalLength, 0u);
}

TEST_F(UpdateApplicationTest, NodeRecordsCheckVersionsAndMarkDeletions) {
  HeldUpdateBuilder held(chart, 1, 77);
  held.coords(held.node(1, 4, 1), 1, {{1, 1}});
  held.node(2, 4, 3);                              // version 3: stored 1 + 1 expected
  held.coords(held.node(3, 4, 2), 3, {{8, 9}});    // a move
  held.node(2, 4, 3);                              // delete: marked, goes at the finish
  ASSERT_EQ(ch_ApplyUpdate(chart, held.update(), kChApplyStop), 0);
  // The index is looked up once and used to the end; neither the move nor the deletion mark gives
  // the node another one.
  const std::int32_t node = namedNode(4);
  // The stored version is 1, so 2 is expected and the 3 is refused with result 3. The node must
  // not be marked by a refused delete.
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyStop), 3);
  EXPECT_EQ(chart->topology.tables->nodes.records[node].flags & kChNodeMarked, 0);
  // In stop mode the position stays on the refused record, so correcting it in place and stepping
  // again runs the same record. It now succeeds and raises the stored version to 2.
  held.update()->updateRecords[1].version = 2;
  held.update()->updateRecords[1].instruction = 3;  // turned into a harmless modify
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyStop), 0);
  EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyStop), 3);  // version 2 again
  // After the modify the move has to carry 3 and the delete 4, one more for each record that goes
  // in.
  held.update()->updateRecords[2].version = 3;
  held.update()->updateRecords[3].version = 4;
  ch_ApplyUpdateRecord(chart, held.update(), 2);
  EXPECT_EQ(chart->topology.tables->nodes.records[node].x, 8);
  // Applies one record by its index and does not run the finish, although this is the last record.
  // So the node is marked but still counted as live.
  EXPECT_EQ(ch_ApplyUpdateRecord(chart, held.update(), 3), 0);
  EXPECT_NE(chart->topology.tables->nodes.records[node].flags & kChNodeMarked, 0);
  EXPECT_EQ(chart->topology.tables->nodes.live, 1);  // still there until the finish
}

TEST_F(UpdateApplicationTest, DeletedObjectsStayMarkedUntilTheFinish) {
  struct Case {
    const char* name;
    int atOnce;
    int quiet;
    bool goneAfterRecord;
    bool goneAfterFinish;
  };
  // Three ways to treat a delete: mark it and remove it at the finish, remove it with the record,
  // or, in quiet mode, neither mark nor remove it.
  const Case cases[] = {
      {"marked", 0, 0, false, true},
      {"at once", 1, 0, true, true},
      {"quiet", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChFeatureTable* own = chart->featureTable;
    const std::int32_t row = feature(chart::test::kBuoy);
    // The user value holds the record number by which updates find a feature, so the delete below
    // has to name the same 500 + row.
    ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, row), table, 500 + row), 0);
    Tool_SetOption(kChOptionDeleteObjectsAtOnce, c.atOnce);
    ch_SetUpdateQuietMode(c.quiet);
    // Each row completes an update, so the next number is worked out from lastUpdate and not
    // fixed.
    HeldUpdateBuilder held(chart, static_cast<std::uint16_t>(chart->topology.tables->lastUpdate + 1), 77);
    ChUpdateRecord& remove = held.add(2, 64);
    remove.dictionaryId = 3;
    remove.recordNumber = static_cast<std::uint32_t>(500 + row);
    remove.classCode = chart::test::kBuoy;
    // The feature has not been changed by an update yet, and the first change carries version 1.
    remove.version = 1;
    // A second record keeps the update from completing in the first call. That leaves a moment
    // after the delete and before the finish in which the mark can be seen.
    held.coords(held.node(1, 100 + static_cast<std::uint32_t>(row), 1), 1, {{row, row}});
    ASSERT_EQ(ch_ApplyUpdate(chart, held.update(), kChApplyStop), 0);
    EXPECT_EQ(ch_IsRowFree(own, row) == 1, c.goneAfterRecord);
    if (!c.goneAfterRecord) {
      const bool marked = chart::updates::detail::carriesDeletionMark(ch_FeatureAt(own, row));
      // In quiet mode the row is neither free nor marked, so nothing is left for the finish to
      // delete.
      EXPECT_EQ(marked, !c.quiet);
    }
    EXPECT_EQ(ch_ApplyUpdateStep(chart, held.update(), kChApplyStop), kChUpdateComplete);
    EXPECT_EQ(ch_IsRowFree(own, row) == 1, c.goneAfterFinish);
    chart::updates::dropHeldUpdates(chart);
  }
}

TEST_F(UpdateApplicationTest, LogTexts) {
  chart->projectionFuncs = nullptr;  // positions as chart coordinates
  HeldUpdateBuilder held(chart, 1, 77);
  // Instructions 0, 4 and 5 speak about the whole chart and need no element, so their kind stays
  // 0.
  held.add(0, 0);
  held.add(4, 0);
  held.add(5, 0);
  // A create must carry coordinate instruction 1; the 3 is there to draw the error text.
  held.coords(held.node(1, 42, 1), 3, {{1, 1}});
  held.node(2, 43, 1);
  ChUpdateRecord& edge = held.add(1, 2);
  edge.recordName = {130, 7};
  edge.version = 1;
  edge.nodeFlags = 1 | 2 | 4;
  // The prefix decides the letters in the log: 120 gives VC, 110 gives VI, 130 gives VE. Neither
  // node exists, so the check reports both ends.
  edge.firstSlot = {120, 1};
  edge.secondSlot = {120, 2};
  ChUpdateRecord& object = held.add(1, 64);
  object.dictionaryId = 3;
  object.recordNumber = 12;
  object.classCode = chart::test::kBuoy;
  object.version = 1;
  object.group = 2;
  object.primitive = 1;
  object.featureId = ChFeatureId{65000, 123, 4, 0};
  object.pointerInstruction = 1;
  object.pointerCount = 1;
  // The record stores only the address, so the pointer is static and stays in place while the held
  // record is in use.
  static ChUpdatePointer pointer{{110, 77}, 1};
  object.pointers = &pointer;
  ChUpdateFile* update = held.update();

  EXPECT_EQ(log(update, 0), "Blank update");
  EXPECT_EQ(log(update, 1), "Chart is terminated");
  EXPECT_EQ(log(update, 2), "Chart is terminated, new edition is avaliable");
  // With no edtn the log cannot name the new edition. With 4 it names the one after it, 5.
  table->datasetParams->edtn = Tool_HeapStrDup(Tool_ProcessHeap(), "4");
  EXPECT_EQ(log(update, 2), "Chart is terminated, edition 5 is avaliable");
  // The wrong coordinate instruction is reported even without the check, since it shows in the
  // record itself. The last line gives the position, in chart coordinates.
  EXPECT_EQ(log(update, 3, 0),
            "Create Node [VI-0000000042]\nError: incorrect coordinate update instruction: 3 (1 expected)\n1 1");
  std::string text;
  // The result tells that an error was logged; a record without one gives 0.
  EXPECT_EQ(ch_LogUpdateRecord(chart, update, 3, text, 0), 1);
  EXPECT_EQ(log(update, 4), "Delete Node [VI-0000000043]\nError: node [VI-0000000043] does not exist");
  // The same delete without the check: the missing node is not looked up, so no error follows.
  EXPECT_EQ(log(update, 4, 0), "Delete Node [VI-0000000043]");
  EXPECT_EQ(log(update, 5),
            "Create Edge [VE-0000000007]\nStart node [VC-0000000001]\nError: start node does not exist"
            "\nEnd node [VC-0000000002]\nError: end node does not exist");
  // The number in the identifier is padded to ten digits and the subdivision to five, while the
  // agency is printed as it is.
  EXPECT_EQ(log(update, 6),
            "Create BUOY [65000-0000000123-00004]\nRecord [FE-000012]\nGroup 2\nObject is point"
            "\nAdd 1 refs starting from 1\nError: node [VI-0000000077] does not exsist");
  // Quiet mode leaves out the group, the shape and the position but keeps errors about the record
  // itself. Setting the mode returns the former one, which is the 1 seen below.
  ch_SetUpdateQuietMode(1);
  EXPECT_EQ(log(update, 6, 0), "Create BUOY [65000-0000000123-00004]\nRecord [FE-000012]\nAdd 1 refs starting from 1");
  EXPECT_EQ(log(update, 3, 0), "Create Node [VI-0000000042]\nError: incorrect coordinate update instruction: 3 (1 expected)");
  EXPECT_EQ(ch_SetUpdateQuietMode(0), 1);
  // An index past the last record gives 0 and empties the text, which still held the message
  // logged before.
  EXPECT_EQ(ch_LogUpdateRecord(chart, update, 99, text, 1), 0);
  EXPECT_TRUE(text.empty());
}

TEST_F(UpdateApplicationTest, LogOfAttributesAndAgencies) {
  HeldUpdateBuilder held(chart, 1, 77);
  ChUpdateRecord& object = held.add(3, 64);
  object.dictionaryId = 3;
  object.recordNumber = 12;
  // A class the dictionary does not know is reported, but the log goes on with the record and its
  // attributes.
  object.classCode = 999;
  object.version = 2;
  object.featureId = ChFeatureId{0, 1, 2, 0};
  static std::uint8_t name[] = {'P', 'i', 'e', 'r', 0};
  static std::uint8_t national[] = {27, 2, 'x', 0, 0, 0};
  static std::uint8_t shortCount[] = {1, 2};
  // Each entry is a code, a length and the bytes. Length 0 with no bytes means that the attribute
  // is deleted; the 2 bytes for COUNT are the wrong size; 999 is not in the dictionary. Each has
  // its own line, and a bad entry does not stop the ones after it.
  static ChUpdateAttr attrs[] = {{116, 5, name}, {301, 6, national}, {6, 2, shortCount}, {75, 0, nullptr}, {999, 1, name}};
  object.attrs = attrs;
  object.attrCount = 5;
  // For this modify the group and the shape come after the attributes, whereas the create in the
  // test above prints them right after the record number. A primitive of 0 reads as no shape.
  EXPECT_EQ(log(held.update(), 0, 0),
            "Modify object [0-0000000001-00002]\nError: illegal object code: 999\nRecord [FE-000012]"
            "\nOBJNAM: Pier\nNOBJNM: *** Text in national character set ***\nError: incorrect size of attribute COUNT: 2"
            "\nCOLOUR: ...delete\nError: illegal attribute code: 999\nGroup 0\nObject has no shape");
  object.dictionaryId = 5;
  // Only this one line is looked for, because an unknown dictionary changes other lines of the
  // text too.
  EXPECT_NE(log(held.update(), 0, 0).find("\nError: unknown dictionary 5"), std::string::npos);
}

// An edition 2 identifier is its ten stored bytes; the log shows them up to
// the first zero byte and keeps the rest of the line.
TEST_F(UpdateApplicationTest, LogOfEditionTwoNames) {
  struct Case {
    std::array<char, 10> name;
    const char* shown;
  };
  const Case cases[] = {
      {{'U', 'S', '1', '2', '3', '4', '5', '6', '7', '8'}, "[US12345678]"},
      {{'U', 'S', '1', '2'}, "[US12]"},
      {{'A', 'B', 0, 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "[AB]"},
      {{}, "[]"},
  };
  HeldUpdateBuilder held(chart, 1, 77);
  ChUpdateRecord& object = held.add(3, 64);
  // Dictionary 2 makes the log read the identifier as ten bytes; under 3 the same fields are
  // printed as three numbers.
  object.dictionaryId = 2;
  object.classCode = 999;
  for (const Case& c : cases) {
    // Goes through an unsigned byte because char may be signed: a value of 0x80 or more would
    // otherwise fill the upper bits and spoil the fields put together from it.
    const auto byte = [&c](int i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(c.name[i])); };
    // Packs the ten bytes into fields of 2, 4, 2 and 2 bytes, lowest byte first. For a name
    // starting with US the first field is 0x55 | 0x53 << 8 = 0x5355.
    object.featureId = ChFeatureId{static_cast<std::uint16_t>(byte(0) | byte(1) << 8),
                                   byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24,
                                   static_cast<std::uint16_t>(byte(6) | byte(7) << 8),
                                   static_cast<std::uint16_t>(byte(8) | byte(9) << 8)};
    EXPECT_EQ(ch_FeatureIdBytes(object.featureId), c.name) << c.shown;
    const std::string text = log(held.update(), 0, 0);
    // The zero bytes after the name must not get into the text, where they would cut off the rest
    // for code that reads it as a C string.
    EXPECT_EQ(text.find('\0'), std::string::npos) << c.shown;
    // Only the first line is compared; the unknown class adds an error line below it.
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("Modify object ") + c.shown);
  }
}

TEST_F(UpdateApplicationTest, EncodingOfHeldRecords) {
  HeldUpdateBuilder held(chart, 1, 77);
  held.coords(held.node(3, 8, 2), 3, {{1, 2}, {3, 4}});
  held.coords(held.node(3, 9, 2), 3, {{5, 6}});
  // Records move when more are added: taken once all are there.
  ChUpdateRecord& move = held.update()->updateRecords[0];
  // Both references are safe from here on because no further record is added to this update.
  ChUpdateRecord& plain = held.update()->updateRecords[1];
  std::vector<std::uint8_t> out;
  // 4 bytes of head, 14 of fixed fields, 2 points of 8 bytes and 2 depths of 4 make 42. The length
  // field counts what follows the head, so it is 38.
  EXPECT_EQ(ch_EncodeUpdateRecord(chart, &move, out), 4u + 14 + 16 + 8);
  // Encoding writes to the record: the node given two points becomes a point set, and its length
  // is filled in.
  EXPECT_EQ(move.kind, kChKind3DEdge);  // more than one coordinate: the point-set layout
  EXPECT_EQ(move.length, 14 + 16 + 8);
  Bytes expected{3, 34, 38, 0, 110, 8, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  expected.resize(42, 0);  // the depths of a point set, 0 when the record has none
  EXPECT_EQ(out, expected);
  // Emptied so that the comparison below sees the second record alone.
  out.clear();
  ch_EncodeUpdateRecord(chart, &plain, out);
  EXPECT_EQ(plain.kind, kChKindNode);
  // One point keeps the node layout. Its fixed fields are 10 bytes and not 14, so the record has 4
  // + 10 + 8 = 22 bytes and a length field of 18.
  EXPECT_EQ(out, (Bytes{3, 1, 18, 0, 110, 9, 0, 0, 0, 2, 0, 0, 0, 3, 5, 0, 0, 0, 6, 0, 0, 0}));

  std::size_t length = 0;
  // Cleared so that the 64 found afterwards can only come from the encoding: 42 bytes for the
  // point set and 22 for the node.
  held.update()->payloadLength = 0;
  std::uint8_t* block = ch_EncodeUpdate(chart, held.update(), &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 42u + 22u);
  EXPECT_EQ(held.update()->payloadLength, 64u);
}

TEST_F(UpdateApplicationTest, WholeUpdate) {
  HeldUpdateBuilder good(chart, 1, 77);
  good.coords(good.node(1, 1, 1), 1, {{1, 1}});
  good.coords(good.node(1, 2, 1), 1, {{2, 2}});
  // A whole update that goes through answers 0, unlike the step calls, which report
  // kChUpdateComplete.
  EXPECT_EQ(ch_ApplyWholeUpdate(chart, good.update()), 0);
  EXPECT_EQ(chart->topology.tables->nodes.live, 2);
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadComplete);
  // A record its check rejects is passed over, as a reader that skips a bad
  // record does: the records after it go in and the update completes, but
  // the chart no longer holds everything its updates say.
  HeldUpdateBuilder bad(chart, 2, 77);
  bad.coords(bad.node(1, 3, 1), 1, {{3, 3}});
  bad.node(2, 99, 1);  // no such node: its check reports an error
  bad.coords(bad.node(1, 4, 1), 1, {{4, 4}});
  EXPECT_EQ(ch_ApplyWholeUpdate(chart, bad.update()), 0);
  // Two nodes from the first update and two from this one: the node after the rejected record went
  // in as well.
  EXPECT_EQ(chart->topology.tables->nodes.live, 4);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 2);
  // The update number advances despite the rejected record, so the verdict is what tells that
  // something was left out.
  EXPECT_EQ(ch_LoadVerdict(chart), kChLoadIncomplete);
  // An update that cannot start goes in with none of its records.
  HeldUpdateBuilder skipped(chart, 5, 77);
  skipped.coords(skipped.node(1, 5, 1), 1, {{5, 5}});
  // The last update is 2, so 3 would be next and 5 is refused.
  EXPECT_EQ(ch_ApplyWholeUpdate(chart, skipped.update()), 246);
  EXPECT_EQ(chart->topology.tables->nodes.live, 4);
}

// Later records of one update find what earlier ones made, moved, deleted
// and made again: nodes named by an edge and a move, a feature changed after
// its insert, and one deleted and inserted anew under the same record number.
TEST_F(UpdateApplicationTest, WholeUpdateFindsWhatItsOwnRecordsMade) {
  // The delete must free record number 12 at once, because the insert that follows uses the same
  // number within the same update.
  Tool_SetOption(kChOptionDeleteObjectsAtOnce, 1);
  HeldUpdateBuilder held(chart, 1, 77);
  held.coords(held.node(1, 1, 1), 1, {{1, 1}});
  held.coords(held.node(1, 2, 1), 1, {{5, 5}});
  ChUpdateRecord& edge = held.add(1, 2);
  edge.recordName = {130, 7};
  edge.version = 1;
  // These flags go with the two slots, which name nodes that the two records before create.
  edge.nodeFlags = 1 | 2;
  edge.firstSlot = {110, 1};
  edge.secondSlot = {110, 2};
  // Comes after the edge on purpose: the move has to find node 1, now at version 1, and the edge
  // has to keep hold of it.
  held.coords(held.node(3, 1, 2), 3, {{2, 2}});
  // Builds a feature record under number 12. The caller must finish with the returned reference
  // before calling again, as the next record may move it.
  auto object = [&](std::uint8_t instruction, std::uint16_t version, std::uint32_t fidn) -> ChUpdateRecord& {
    ChUpdateRecord& record = held.add(instruction, 64);
    record.dictionaryId = 3;
    record.recordNumber = 12;
    record.classCode = chart::test::kBuoy;
    record.version = version;
    record.primitive = 1;
    record.featureId = ChFeatureId{65000, fidn, 4, 0};
    return record;
  };
  static ChUpdatePointer pointer{{110, 2}, 1};
  // First round: insert, modify and delete with versions 1, 2 and 3. Second round: insert and
  // modify, starting again from version 1 because the new feature shares only the record number
  // with the old one.
  for (const std::uint32_t fidn : {123u, 124u}) {
    ChUpdateRecord& insert = object(1, 1, fidn);
    insert.pointerInstruction = 1;
    insert.pointerCount = 1;
    insert.pointers = &pointer;
    object(3, 2, fidn);
    if (fidn == 123u) object(2, 3, fidn);
  }
  ASSERT_EQ(ch_ApplyWholeUpdate(chart, held.update()), 0);

  const ChElementTables* t = chart->topology.tables;
  const std::int32_t moved = namedNode(1);
  ASSERT_NE(moved, 0);
  EXPECT_EQ(t->nodes.records[moved].x, 2);
  const std::int32_t line = chart::updates::detail::findNamedEdge(topology(), ChRecordName{130, 7}, false);
  ASSERT_NE(line, 0);
  // The edge refers to its node by index, and the move kept that index, so the edge follows the
  // node from 1,1 to 2,2.
  EXPECT_EQ(t->edges.records[line].beginNode, moved);
  EXPECT_EQ(t->edges.records[line].endNode, namedNode(2));
  std::vector<std::uint32_t> numbers;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const std::int32_t row = ch_FeatureRow(table, record);
    // The user value is the record number. Exactly one feature may carry 12 at the end, the second
    // one, at version 2 from its modify.
    if (ch_GetFeatureUserValue(table, row) != 12) continue;
    numbers.push_back(table->ids[row].number);
    EXPECT_EQ(record->version, 2);
    EXPECT_EQ(record->geomRef, chMakeRef(namedNode(2), kChKindNode));
  }
  EXPECT_EQ(numbers, std::vector<std::uint32_t>{124u});
}

// A feature whose attribute block another feature shares gets a block of its
// own when an update changes its attributes; the other keeps its list.
TEST_F(UpdateApplicationTest, WholeUpdateUnsharesAChangedFeaturesBlock) {
  const std::int32_t changed = feature(chart::test::kBuoy);
  const std::int32_t sharing = feature(chart::test::kBuoy);
  ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, changed), table, 700), 0);
  // Sets up the sharing by hand: both rows now point to one block, and the count of users confirms
  // the 2.
  table->records[sharing].block = table->records[changed].block;
  ASSERT_EQ(ch_AttrBlockUsers(table, table->records[changed].block), 2);
  HeldUpdateBuilder held(chart, 1, 77);
  ChUpdateRecord& object = held.add(3, 64);
  object.dictionaryId = 3;
  object.recordNumber = 700;
  object.classCode = chart::test::kBuoy;
  object.version = 1;
  static std::uint8_t name[] = {'P', 'i', 'e', 'r', 0};
  static ChUpdateAttr attrs[] = {{116, 5, name}};
  object.attrs = attrs;
  object.attrCount = 1;
  ASSERT_EQ(ch_ApplyWholeUpdate(chart, held.update()), 0);
  // A change written into the shared block would show up in both features. The changed one must
  // move to its own block, so attribute 116 is found there and not in the other.
  EXPECT_NE(table->records[changed].block, table->records[sharing].block);
  EXPECT_NE(ch_FindAttrValue(ch_GetFeatureAttrList(&table->records[changed]), 116, nullptr), nullptr);
  EXPECT_EQ(ch_FindAttrValue(ch_GetFeatureAttrList(&table->records[sharing]), 116, nullptr), nullptr);
}

// Over a run of updates under one index, each update's finish deletes the
// features its records marked, and a feature left marked before the run goes
// at the first finish.
TEST_F(UpdateApplicationTest, RunOfUpdatesDeletesWhatEachMarked) {
  std::vector<std::int32_t> rows;
  for (std::uint32_t value : {800u, 801u, 802u}) {
    rows.push_back(feature(chart::test::kBuoy));
    ASSERT_EQ(ch_SetFeatureUserValue(ch_FeatureAt(table, rows.back()), table, value), 0);
  }
  // Marks the third feature before the run. The mark is an ordinary attribute with its own code,
  // four bytes long with the lowest byte first, appended to the list of an edit.
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, rows[2]);
  const std::uint8_t mark[4] = {static_cast<std::uint8_t>(kChDeletionMark), static_cast<std::uint8_t>(kChDeletionMark >> 8),
                                static_cast<std::uint8_t>(kChDeletionMark >> 16),
                                static_cast<std::uint8_t>(kChDeletionMark >> 24)};
  ASSERT_TRUE(ch_AttrListAppend(&edit->block.list, kChDeletionMarkCode, 6, mark, table->heap));
  // Tells the commit that the attribute list was changed.
  edit->flags |= kChEditAttributes;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);

  // Made after the hand-set mark, so that mark is already on the table when the index is built,
  // and kept alive across both updates.
  const chart::updates::RunIndex index(chart);
  for (std::uint16_t number : {1, 2}) {
    HeldUpdateBuilder held(chart, number, 77);
    ChUpdateRecord& remove = held.add(2, 64);
    remove.dictionaryId = 3;
    // Update 1 deletes record 800 and update 2 deletes 801, which are rows[0] and rows[1].
    remove.recordNumber = 799u + number;
    remove.classCode = chart::test::kBuoy;
    remove.version = 1;
    ASSERT_EQ(ch_ApplyWholeUpdate(chart, held.update()), 0) << number;
    EXPECT_TRUE(ch_IsRowFree(table, rows[number - 1])) << number;
    // Checked in both rounds: the feature marked beforehand is gone with the first finish, though
    // no record of the run names it.
    EXPECT_TRUE(ch_IsRowFree(table, rows[2])) << number;
  }
}

// ---- Round trip --------------------------------------------------------------------------------

// What a chart says about its named elements and its features, by names and
// identifiers rather than indices and rows.
struct ChartPicture {
  std::map<std::uint64_t, std::vector<std::int32_t>> elements;  // name → coordinates (and depths)
  std::map<std::tuple<std::uint16_t, std::uint32_t, std::uint16_t>, std::vector<std::int64_t>> features;

  // Puts the five bytes into one number with the first byte highest. The name 110, 200, 0, 0, 0
  // becomes 0x6EC8000000, so elements sort by prefix first.
  static std::uint64_t key(const std::uint8_t* id) {
    std::uint64_t value = id[0];
    for (int i = 1; i <= 4; ++i) value = value << 8 | id[i];
    return value;
  }

  explicit ChartPicture(_chart_* chart) {
    const ChElementTables& t = *chart->topology.tables;
    // Starts at 1 because index 0 stands for no element. Slots that are not live are passed over,
    // as their old contents say nothing about the chart.
    for (std::int32_t i = 1; i < t.nodes.count; ++i) {
      if (!(t.nodes.records[i].flags & kChNodeLive)) continue;
      elements[key(t.nodes.idAttrs[i].id)] = {t.nodes.records[i].x, t.nodes.records[i].y,
                                              static_cast<std::int32_t>(t.nodes.idAttrs[i].attrBytes)};
    }
    for (std::int32_t i = 1; i < t.edges.count; ++i) {
      const ChEdgeRecord& edge = t.edges.records[i];
      if (!(edge.flags & kChElemLive)) continue;
      std::vector<std::int32_t>& shape = elements[key(t.edges.idAttrs[i].id)];
      // Vertices go in by their order on the edge, so a reversed edge counts as different. Depths
      // follow after the last vertex, and only for an edge that has them.
      for (std::int32_t v = 0; v < edge.vertexCount; ++v) shape.insert(shape.end(), {edge.vertices[v].x, edge.vertices[v].y});
      if (edge.flags & kChEdge3D) shape.insert(shape.end(), chEdgeDepths(edge), chEdgeDepths(edge) + edge.vertexCount);
    }
    ChFeatureTable* table = chart->featureTable;
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
      const std::int32_t row = ch_FeatureRow(table, record);
      const ChFeatureId& id = table->ids[row];
      std::vector<std::int64_t>& picture = features[{id.agency, id.number, id.subdivision}];
      picture.push_back(ch_GetFeatureCode(record));
      picture.push_back(ch_GetFeatureGeomKind(record));
      picture.push_back(ch_GetFeatureTG(record));
      picture.push_back(ch_GetFeatureUserValue(table, row));
      const ChAttrList* list = ch_GetFeatureAttrList(record);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
      // The first two bytes of a list hold its size, lowest byte first. Without a list the size is
      // 0 and nothing is inserted.
      const std::uint32_t size = list ? bytes[0] | bytes[1] << 8 : 0;
      picture.insert(picture.end(), bytes, bytes + size);
      // The reference to the geometry holds an index that may differ between the two charts. It is
      // replaced by the names of the elements beneath it, each with its direction.
      for (const ChElementRef element : chart::updates::detail::geometryElements(&chart->topology, *record)) {
        const std::uint32_t kind = element & 0x0F;
        const ChIdAttrRecord& ids =
            kind == kChKindNode ? t.nodes.idAttrs[chRefIndex(element)] : t.edges.idAttrs[chRefIndex(element)];
        picture.push_back(static_cast<std::int64_t>(key(ids.id)));
        picture.push_back(element & kChRefReversed);
      }
      for (std::uint32_t l = 0; table->linkLists[row] && l < record->linkCount; ++l) {
        // A link holds the row in the upper bits and the role in the lowest 8: 0x0502 is row 5
        // with role 2. The row is turned into the identifier of the other feature, as rows may
        // differ between the charts.
        const std::uint32_t link = table->linkLists[row][l];
        const ChFeatureId& other = table->ids[link >> 8];
        picture.insert(picture.end(), {link & 0xFF, other.agency, other.number, other.subdivision});
      }
    }
  }
};

TEST_F(UpdateApplicationTest, RecordedEditsRebuildTheEditedChartOnItsDuplicate) {
  ChTopology* t = topology();
  // A baseline with one node and one feature, then tracking.
  std::int32_t keep = 0;
  ASSERT_EQ(ch_CreateNode(t, &keep, _xy_{-5, -5}), CH_OK);
  // Elements of the baseline carry their names, as loaded charts do.
  const std::uint8_t keepName[kChElementIdSize] = {110, 200, 0, 0, 0};
  // The later move reaches the duplicate as a record that finds its node by name, so the node
  // needs its name before the duplicate is made.
  ASSERT_EQ(ch_SetElementId(t, kChKindNode, keep, keepName), CH_OK);
  const ChFeatureId pierId{550, 1, 1, 0};
  ChFeatureEdit* pier = ch_NewFeatureEdit(chart, &pierId, chart::test::kBuoy, dictionary);
  ASSERT_EQ(ch_CommitFeatureEdit(&pier), 0);
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  // Made before the edits and kept for the whole test: the recorded edits are applied to it at the
  // end, so tracking must not be started again in between.
  _chart_* duplicate = chart->topology.tracking->duplicate;
  ASSERT_NE(duplicate, nullptr);

  // Edits of every kind.
  std::int32_t a = 0, b = 0, c = 0, set = 0;
  ASSERT_EQ(ch_CreateNode(t, &a, _xy_{0, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(t, &b, _xy_{100, 0}), CH_OK);
  ASSERT_EQ(ch_CreateNode(t, &c, _xy_{100, 100}), CH_OK);
  std::int32_t e1 = 0, e2 = 0, e3 = 0;
  const _xy_ bend[] = {{50, -10}};
  ASSERT_EQ(ch_CreateEdge(t, &e1, a, b, 1, bend, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(t, &e2, b, c, 0, nullptr, nullptr), CH_OK);
  ASSERT_EQ(ch_CreateEdge(t, &e3, c, a, 0, nullptr, nullptr), CH_OK);
  const _xy_ soundings[] = {{10, 10}, {20, 20}};
  const std::int32_t depths[] = {120, 340};
  ASSERT_EQ(ch_CreateEdge3D(t, &set, 2, soundings, depths), CH_OK);
  // Changes an element of the baseline, where the other edits so far make new ones. The record has
  // to find a node that the duplicate already holds.
  ASSERT_EQ(ch_MoveNode(t, keep, _xy_{-6, -7}), CH_OK);
  const std::uint8_t value = 9;
  ASSERT_EQ(ch_SetElementAttr(t, kChKindNode, a, 400, &value, 1), CH_OK);
  const _xy_ newBend[] = {{40, -20}, {60, -20}};
  ASSERT_EQ(ch_SetEdgeGeometry(t, e1, -1, -1, 2, newBend, nullptr), CH_OK);
  const _xy_ moreSoundings[] = {{10, 10}, {20, 20}, {30, 30}};
  const std::int32_t moreDepths[] = {120, 340, 560};
  // The set grows from two points to three, so its vertices and depths both change in number after
  // the insert was recorded.
  ASSERT_EQ(ch_SetEdgeVertices(t, set, 3, moreSoundings, moreDepths), CH_OK);

  // Features on the new elements: a point, a line, an area, with attributes and links.
  auto made = [&](std::uint32_t number, std::uint16_t classCode, ChElementRef geometry) {
    const ChFeatureId id{550, number, 1, 0};
    ChFeatureEdit* edit = ch_NewFeatureEdit(chart, &id, classCode, dictionary);
    // Each feature gets its own text, such as n10 for number 10, so that mixed up attributes show
    // in the comparison.
    EXPECT_EQ(ch_EditSetAttr(&edit->record, 116, chart::test::text("n" + std::to_string(number)).data(), dictionary,
                             table, kChSetReplace),
              0);
    edit->flags |= kChEditAttributes;
    if (geometry) {
      EXPECT_EQ(ch_EditSetGeometry(edit, 1, &geometry), 0);
    }
    // Read before the commit, which takes over the edit.
    const std::int32_t row = edit->row;
    EXPECT_EQ(ch_CommitFeatureEdit(&edit), 0);
    return row;
  };
  const std::int32_t point = made(10, chart::test::kBuoy, chMakeRef(b, kChKindNode));
  std::int32_t line = 0;
  const ChElementRef lineRefs[] = {chMakeRef(e1, 0), chMakeRef(e2, 0)};
  ASSERT_EQ(ch_CreateLine(t, &line, 2, lineRefs), CH_OK);
  const std::int32_t onLine = made(11, chart::test::kContour, chMakeRef(line, kChKindLine));
  std::int32_t area = 0;
  // The three edges close a triangle: a to b, b to c, c to a.
  const ChElementRef ring[] = {chMakeRef(e1, kChKindEdge), chMakeRef(e2, kChKindEdge), chMakeRef(e3, kChKindEdge)};
  ASSERT_EQ(ch_CreateArea(t, &area, 3, ring), CH_OK);
  const std::int32_t onArea = made(12, chart::test::kLand, chMakeRef(area, kChKindArea));
  made(13, chart::test::kBuoy, chMakeRef(set, kChKind3DEdge));
  ChFeatureEdit* linking = ch_BeginFeatureEdit(chart, nullptr, point);
  ASSERT_EQ(ch_EditAddLink(linking, onLine, kChLinkSlave), 0);
  ASSERT_EQ(ch_CommitFeatureEdit(&linking), 0);
  // The line loses its second edge, the old feature gets an attribute and is deleted again.
  const ChElementRef shorter[] = {chMakeRef(e1, 0)};
  // The feature on this line is not edited itself. Its picture lists the edges under the line, so
  // the duplicate has to lose the second edge as well.
  ASSERT_EQ(ch_EditLine(t, line, 1, shorter), CH_OK);
  ChFeatureEdit* changed = ch_BeginFeatureEdit(chart, &pierId, 0);
  ASSERT_EQ(ch_EditSetAttr(&changed->record, 75, Bytes{2, 1, 3}.data(), dictionary, table, kChSetReplace), 0);
  changed->flags |= kChEditAttributes;
  ASSERT_EQ(ch_CommitFeatureEdit(&changed), 0);
  (void)onArea;

  // The journal as update 1 of the duplicate.
  const ChTrackingRecord& record = *chart->topology.tracking;
  // The first 28 bytes are the head of the update; the journal is appended behind them as it was
  // recorded.
  Bytes file(28, 0);
  const std::uint32_t length = record.journalLength;
  // Writes the four bytes lowest first, whatever the byte order of the machine. It takes the
  // vector by reference, so it still works after the vector has grown.
  auto put32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 2;
  file[2] = 1;
  put32(4, 77);
  put32(12, length);
  put32(16, record.entryCount);
  file.insert(file.end(), record.journal, record.journal + length);
  ch_Crc32Init();
  // Comes last: the sum is taken while its own field is still 0, and after the head and the
  // journal are in place.
  put32(20, ch_UpdateRecordCrc(file.data(), file.data() + 28));
  ASSERT_EQ(ch_ParseUpdates(duplicate, 1, file.data(), file.size(), 1), 0);
  ChUpdateFile* update = ch_FindUpdate(duplicate, 1);
  ASSERT_NE(update, nullptr);
  // Each record is logged before anything is applied. The check stays off because many records
  // name elements that earlier records of the same update have yet to create.
  for (std::uint32_t i = 0; i < update->recordCount; ++i) {
    std::string text;
    EXPECT_EQ(ch_LogUpdateRecord(duplicate, update, i, text, 0), 0) << text;
  }
  EXPECT_EQ(ch_ApplyWholeUpdate(duplicate, update), 0);

  // Both pictures go by names and identifiers, so the charts may number their elements and rows
  // differently and still be equal.
  const ChartPicture edited(chart);
  const ChartPicture rebuilt(duplicate);
  EXPECT_EQ(rebuilt.elements, edited.elements);
  EXPECT_EQ(rebuilt.features, edited.features);
  // One feature from the baseline and the four numbered 10 to 13. This also rules out that two
  // empty pictures pass as equal.
  EXPECT_EQ(rebuilt.features.size(), 5u);
}

}  // namespace

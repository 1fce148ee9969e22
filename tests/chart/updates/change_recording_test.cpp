// The change recorders: each element operation and each committed feature
// edit of a tracked chart appends the update instructions of its row, byte
// for byte; untracked charts and edits that change nothing write nothing.

#include "chart/updates/change_recorders.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/edit_recorders.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "tests/chart/tracked_chart.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of expected entries.
struct Expected {
  // Each piece appends here and returns the object itself, so an entry is written as one chain in
  // the order of its bytes.
  Bytes bytes;
  Expected& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // The low byte goes first: 400 is 0x0190 and becomes 90 01.
  Expected& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
  Expected& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
  // Negative values keep their two's complement bits: -20 becomes EC FF FF FF.
  Expected& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  // A record name takes five bytes, one for the kind and four for the number.
  Expected& name(std::uint8_t kind, std::uint32_t number) { return u8(kind).u32(number); }
  // Stands where an edge entry has room for a node name but that node is not being changed.
  Expected& zeroName() { return name(0, 0); }
  // The length counts the bytes after these four, so an entry of length 18 takes 22 bytes in the
  // journal. The lengths in the tests are written by hand, not computed from the chain, and so
  // check the recorder's own length field.
  Expected& head(std::uint8_t instruction, std::uint8_t kind, std::uint16_t length) {
    return u8(instruction).u8(kind).u16(length);
  }
  Expected& add(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// Starts tracking before the test body, so the helpers below write journal entries too. A test
// that calls them outside journalOf leaves those entries out of its comparison, but they still use
// up record numbers and versions.
class ChangeRecordingTest : public chart::test::TrackedChartFixture {
 protected:
  void SetUp() override {
    TrackedChartFixture::SetUp();
    ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  }
  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topology(), &index, _xy_{x, y}), CH_OK);
    return index;
  }
  // The inner points exclude the two end nodes; without any, the edge is created with a count of
  // 0.
  std::int32_t edge(std::int32_t begin, std::int32_t end, std::vector<_xy_> inner = {}) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topology(), &index, begin, end, static_cast<std::int32_t>(inner.size()), inner.data(), nullptr),
              CH_OK);
    return index;
  }
};

TEST_F(ChangeRecordingTest, StartInstallsTheRecorders) {
  // The setter hands back the table installed before, so passing null is the way to look at it.
  // That also uninstalls it, hence the second call that puts it back; the attribute recorder below
  // is handled the same way.
  const chart::model::EditRecorders* installed = chart::model::setEditRecorders(nullptr);
  ASSERT_NE(installed, nullptr);
  EXPECT_NE(installed->nodeCreated, nullptr);
  EXPECT_NE(installed->areaEdited, nullptr);
  chart::model::setEditRecorders(installed);
  const chart::model::AttrChangeRecorder attr = chart::model::setAttrChangeRecorder(nullptr);
  EXPECT_NE(attr, nullptr);
  chart::model::setAttrChangeRecorder(attr);
}

TEST_F(ChangeRecordingTest, NodeCreationIsOneTwentyTwoByteEntry) {
  std::int32_t index = 0;
  const std::uint32_t entries = chart->topology.tracking->entryCount;
  const Bytes entry = journalOf([&] { EXPECT_EQ(ch_CreateNode(topology(), &index, _xy_{100, -20}), CH_OK); });
  // Length 18 is name 5, version 2, attribute count 2, coordinate instruction 1 and two
  // coordinates of 4 bytes each.
  EXPECT_EQ(entry, Expected{}.head(1, 1, 18).name(1, 1).u16(1).u16(0).u8(1).i32(100).i32(-20).bytes);
  EXPECT_EQ(chart->topology.tracking->entryCount, entries + 1);
}

TEST_F(ChangeRecordingTest, NodeRows) {
  const std::int32_t n = node(1, 2);
  struct Case {
    const char* name;
    std::function<void()> action;
    Bytes expected;
  };
  const std::uint8_t value = 7;
  // The rows depend on their order: each one raises the node's version by one, from 2 for the move
  // to 5 for the deletion, and the removal needs the attribute set in the row before. In the
  // attribute rows the final zero byte says that no coordinates follow, and a value length of 0
  // marks the removal.
  const Case cases[] = {
      {"moved", [&] { EXPECT_EQ(ch_MoveNode(topology(), n, _xy_{3, 4}), CH_OK); },
       Expected{}.head(3, 1, 18).name(1, 1).u16(2).u16(0).u8(3).i32(3).i32(4).bytes},
      {"attribute set", [&] { EXPECT_EQ(ch_SetElementAttr(topology(), kChKindNode, n, 400, &value, 1), CH_OK); },
       Expected{}.head(3, 1, 15).name(1, 1).u16(3).u16(1).u16(400).u16(1).u8(7).u8(0).bytes},
      {"attribute removed", [&] { EXPECT_EQ(ch_SetElementAttr(topology(), kChKindNode, n, 400, nullptr, 0), CH_OK); },
       Expected{}.head(3, 1, 14).name(1, 1).u16(4).u16(1).u16(400).u16(0).u8(0).bytes},
      {"deleted", [&] { EXPECT_EQ(ch_DeleteNode(topology(), n), CH_OK); },
       Expected{}.head(2, 1, 7).name(1, 1).u16(5).bytes},
  };
  // The actions run here, not while the table is built, so each journal slice holds the bytes of
  // one row.
  for (const Case& c : cases) EXPECT_EQ(journalOf(c.action), c.expected) << c.name;
}

TEST_F(ChangeRecordingTest, EdgeRows) {
  const std::int32_t a = node(0, 0);
  const std::int32_t b = node(10, 0);
  const std::int32_t c = node(20, 0);
  std::int32_t e = 0;
  Bytes created = journalOf([&] { e = edge(a, b); });
  // Length 21 is name 5, version 2, attribute count 2, node mask 1, two node names of 5 bytes each
  // and a final 1 for the point instruction, which is 0 because the edge has no inner points.
  EXPECT_EQ(created, Expected{}.head(1, 2, 21).name(2, 1).u16(1).u16(0).u8(7).name(1, a).name(1, b).u8(0).bytes);

  std::int32_t bent = 0;
  created = journalOf([&] { bent = edge(b, c, {{15, 5}, {17, 6}}); });
  // With inner points, 4 bytes of position and count and 8 bytes per point follow the point
  // instruction: 21 + 4 + 2 * 8 = 41, the same as 8 * 4 + 9.
  EXPECT_EQ(created, Expected{}
                         .head(1, 2, 8 * 4 + 9)
                         .name(2, 2)
                         .u16(1)
                         .u16(0)
                         .u8(7)
                         .name(1, b)
                         .name(1, c)
                         .u8(1)
                         .u16(0)
                         .u16(2)
                         .i32(15)
                         .i32(5)
                         .i32(17)
                         .i32(6)
                         .bytes);

  // New inner points: the old ones are deleted, then the new ones inserted.
  const _xy_ straight[] = {{14, 1}};
  Bytes geometry = journalOf([&] { EXPECT_EQ(ch_SetEdgeGeometry(topology(), bent, -1, -1, 1, straight, nullptr), CH_OK); });
  Expected cleared;
  // The removal names position 0 and count 2 but carries no coordinates, so its length is 21 + 4 =
  // 25. Both node names are zero because -1 left the end nodes alone.
  cleared.head(3, 2, 25).name(2, 2).u16(2).u16(0).u8(0).zeroName().zeroName().u8(2).u16(0).u16(2);
  Expected set;
  // One call writes two entries, and each takes a version of its own: 2 for the removal and 3 for
  // the insertion.
  set.head(3, 2, 8 * 3 + 9).name(2, 2).u16(3).u16(0).u8(0).zeroName().zeroName().u8(1).u16(0).u16(1).i32(14).i32(1);
  EXPECT_EQ(geometry, Expected{}.add(cleared.bytes).add(set.bytes).bytes);

  // Only the end node changes.
  geometry = journalOf([&] { EXPECT_EQ(ch_SetEdgeGeometry(topology(), e, -1, c, -1, nullptr, nullptr), CH_OK); });
  // Mask 2 stands for the end node alone, so the begin name is zero and the end name is c.
  EXPECT_EQ(geometry, Expected{}.head(3, 2, 21).name(2, 1).u16(2).u16(0).u8(2).zeroName().name(1, c).u8(0).bytes);
  // Nothing changes: no entry.
  EXPECT_TRUE(journalOf([&] { EXPECT_EQ(ch_SetEdgeGeometry(topology(), e, -1, -1, -1, nullptr, nullptr), CH_OK); }).empty());

  const std::uint8_t value[2] = {1, 2};
  const Bytes attribute = journalOf([&] { EXPECT_EQ(ch_SetElementAttr(topology(), kChKindEdge, e, 75, value, 2), CH_OK); });
  // The attribute takes 6 bytes (code 2, length 2, value 2) on top of the 21 of a plain edge
  // entry, giving 27. Version 3 follows directly on the 2 of the node change, which shows that the
  // call without a difference used up no version.
  EXPECT_EQ(attribute, Expected{}
                           .head(3, 2, 27)
                           .name(2, 1)
                           .u16(3)
                           .u16(1)
                           .u16(75)
                           .u16(2)
                           .u8(1)
                           .u8(2)
                           .u8(0)
                           .zeroName()
                           .zeroName()
                           .u8(0)
                           .bytes);

  EXPECT_EQ(journalOf([&] { EXPECT_EQ(ch_DeleteEdge(topology(), e), CH_OK); }),
            Expected{}.head(2, 2, 7).name(2, 1).u16(4).bytes);
}

TEST_F(ChangeRecordingTest, PointSetRows) {
  const _xy_ points[] = {{1, 1}, {2, 2}};
  const std::int32_t depths[] = {150, -20};
  std::int32_t set = 0;
  const Bytes created = journalOf([&] { EXPECT_EQ(ch_CreateEdge3D(topology(), &set, 2, points, depths), CH_OK); });
  // Point sets have no node fields. All x, y pairs come first and then all depths, so two points
  // take 2 * 12 bytes after the 14 of name, version, attribute count, instruction, position and
  // count.
  EXPECT_EQ(created, Expected{}
                         .head(1, 34, 12 * 2 + 14)
                         .name(3, 1)
                         .u16(1)
                         .u16(0)
                         .u8(1)
                         .u16(0)
                         .u16(2)
                         .i32(1)
                         .i32(1)
                         .i32(2)
                         .i32(2)
                         .i32(150)
                         .i32(-20)
                         .bytes);

  const _xy_ more[] = {{1, 1}, {2, 3}, {4, 4}};
  const std::int32_t moreDepths[] = {150, -20, 5};
  const Bytes grown = journalOf([&] { EXPECT_EQ(ch_SetEdgeVertices(topology(), set, 3, more, moreDepths), CH_OK); });
  Expected modified;
  // The two positions present before and after are rewritten as one run, including the first
  // point, which has not changed. Growing from 2 to 3 points therefore gives a modification of 2
  // at position 0.
  modified.head(3, 34, 14 + 24).name(3, 1).u16(2).u16(0).u8(3).u16(0).u16(2);
  modified.i32(1).i32(1).i32(2).i32(3).i32(150).i32(-20);
  Expected inserted;
  // The point beyond the old count follows as an insertion of 1 at position 2, in an entry of its
  // own with the next version.
  inserted.head(3, 34, 14 + 12).name(3, 1).u16(3).u16(0).u8(1).u16(2).u16(1).i32(4).i32(4).i32(5);
  EXPECT_EQ(grown, Expected{}.add(modified.bytes).add(inserted.bytes).bytes);

  const _xy_ fewer[] = {{9, 9}};
  const std::int32_t fewerDepths[] = {1};
  const Bytes shrunk = journalOf([&] { EXPECT_EQ(ch_SetEdgeVertices(topology(), set, 1, fewer, fewerDepths), CH_OK); });
  Expected kept;
  kept.head(3, 34, 14 + 12).name(3, 1).u16(4).u16(0).u8(3).u16(0).u16(1).i32(9).i32(9).i32(1);
  Expected removed;
  // Going from 3 points to 1 rewrites position 0 and then removes 2 points from position 1. The
  // removal has no coordinates or depths, so its length stays at 14.
  removed.head(3, 34, 14).name(3, 1).u16(5).u16(0).u8(2).u16(1).u16(2);
  EXPECT_EQ(shrunk, Expected{}.add(kept.bytes).add(removed.bytes).bytes);

  const std::uint8_t value = 3;
  EXPECT_EQ(journalOf([&] { EXPECT_EQ(ch_SetElementAttr(topology(), kChKind3DEdge, set, 400, &value, 1), CH_OK); }),
            Expected{}.head(3, 34, 15).name(3, 1).u16(6).u16(1).u16(400).u16(1).u8(3).u8(0).bytes);
  // Seven versions on one set: creation 1, growth 2 and 3, shrinking 4 and 5, attribute 6,
  // deletion 7.
  EXPECT_EQ(journalOf([&] { EXPECT_EQ(ch_DeleteEdge(topology(), set), CH_OK); }),
            Expected{}.head(2, 34, 7).name(3, 1).u16(7).bytes);
}

// The object head every object instruction starts with.
Expected objectHead(std::uint8_t instruction, std::uint16_t length, std::uint32_t recordNumber, const ChFeatureId& id,
                    std::uint8_t primitive, std::uint8_t group, std::uint16_t version, std::uint16_t classCode) {
  // These fields take 22 bytes after the entry's first four: 6 for the leading number and the
  // record number, 10 for the feature identifier and 6 for primitive, group, version and class.
  // The length passed in must include them together with whatever the caller appends.
  Expected out;
  out.head(instruction, 64, length).u16(3).u32(recordNumber);
  out.u16(id.agency).u32(id.number).u16(id.subdivision).u16(id.extra);
  out.u8(primitive).u8(group).u16(version).u16(classCode);
  return out;
}

TEST_F(ChangeRecordingTest, LineAndAreaEditsRewriteTheirFeaturesPointers) {
  const std::int32_t a = node(0, 0);
  const std::int32_t b = node(10, 0);
  const std::int32_t c = node(10, 10);
  const std::int32_t e1 = edge(a, b);
  const std::int32_t e2 = edge(b, c);
  const std::int32_t e3 = edge(c, a);
  std::int32_t line = 0;
  const ChElementRef lineRefs[] = {chMakeRef(e2, 0)};
  ASSERT_EQ(ch_CreateLine(topology(), &line, 1, lineRefs), CH_OK);
  std::int32_t area = 0;
  // The area reaches e2 through the line, so its feature's pointers come out as e1, e2 and e3 at
  // positions 0, 1 and 2.
  const ChElementRef ring[] = {chMakeRef(e1, kChKindEdge), chMakeRef(line, 0), chMakeRef(e3, kChKindEdge)};
  ASSERT_EQ(ch_CreateArea(topology(), &area, 3, ring), CH_OK);
  const std::int32_t onLine = feature(chart::test::kBuoy);
  const std::int32_t onArea = feature(chart::test::kBuoy);
  const ChElementRef lineRef = chMakeRef(line, kChKindLine);
  const ChElementRef areaRef = chMakeRef(area, kChKindArea);
  ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(table, onLine), 1, &lineRef, chart), 0);
  ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(table, onArea), 1, &areaRef, chart), 0);
  // Object entries name a feature by this value, not by its row in the table.
  const std::uint32_t lineNumber = ch_GetFeatureUserValue(table, onLine);
  const std::uint32_t areaNumber = ch_GetFeatureUserValue(table, onArea);
  // feature() gives its features no identifier, so the identifier fields of the heads are all
  // zero.
  const ChFeatureId none{};

  // The line takes e2 reversed: both features lose e2 and get it back
  // reversed, the area feature at position 1 (after e1).
  const ChElementRef reversed[] = {chMakeRef(e2, kChRefReversed)};
  const Bytes edited = journalOf([&] { EXPECT_EQ(ch_EditLine(topology(), line, 1, reversed), CH_OK); });
  Expected expected;
  // Length 30 is the head's 22 plus 8: attribute count 2, pointer instruction 1, count 2, position
  // 2 and link instruction 1. Here the count comes before the position, the other way round from
  // the points of an edge.
  expected.add(objectHead(3, 30, lineNumber, none, 2, 0, 1, chart::test::kBuoy).bytes).u16(0).u8(2).u16(1).u16(0).u8(0);
  expected.add(objectHead(3, 30, areaNumber, none, 3, 0, 1, chart::test::kBuoy).bytes).u16(0).u8(2).u16(1).u16(1).u8(0);
  // Both removals are written before either insertion, so each feature goes through version 1 and
  // then version 2. An insertion adds 6 bytes per pointer, a name and a flag byte, which makes 30
  // + 6 = 36.
  expected.add(objectHead(3, 36, lineNumber, none, 2, 0, 2, chart::test::kBuoy).bytes).u16(0).u8(1).u16(1).u16(0);
  // 0x10 is present because the reference is reversed; the forward pointers in the area edit below
  // carry 2 alone.
  expected.name(2, 2).u8(2 | 0x10).u8(0);
  expected.add(objectHead(3, 36, areaNumber, none, 3, 0, 2, chart::test::kBuoy).bytes).u16(0).u8(1).u16(1).u16(1);
  expected.name(2, 2).u8(2 | 0x10).u8(0);
  EXPECT_EQ(edited, expected.bytes);

  // The area loses its ring: its feature's three pointers go, two come.
  const ChElementRef smaller[] = {chMakeRef(e1, kChKindEdge), chMakeRef(e3, kChKindEdge)};
  const Bytes areaEdit = journalOf([&] { EXPECT_EQ(ch_EditArea(topology(), area, 2, smaller), CH_OK); });
  Expected areaExpected;
  // A removal gives just a count and a position, so dropping three pointers is no longer than
  // dropping one: 30 bytes.
  areaExpected.add(objectHead(3, 30, areaNumber, none, 3, 0, 3, chart::test::kBuoy).bytes).u16(0).u8(2).u16(3).u16(0).u8(0);
  // Two pointers make 30 + 2 * 6 = 42. The versions go on from the line edit, 3 for the removal
  // and 4 for the insertion.
  areaExpected.add(objectHead(3, 42, areaNumber, none, 3, 0, 4, chart::test::kBuoy).bytes).u16(0).u8(1).u16(2).u16(0);
  areaExpected.name(2, 1).u8(2).name(2, 3).u8(2).u8(0);
  EXPECT_EQ(areaEdit, areaExpected.bytes);
}

TEST_F(ChangeRecordingTest, FeatureEditsAsObjectInstructions) {
  const std::int32_t n = node(5, 5);
  const std::int32_t slave = feature(chart::test::kBuoy);
  *ch_FeatureIdSlot(table, slave) = ChFeatureId{550, 20, 2, 0};
  const ChFeatureId id{550, 10, 1, 0};

  // Created: attributes, the point pointer, the slave link.
  std::int32_t row = 0;
  // A failed ASSERT inside the lambda leaves the lambda but not the test, which then goes on with
  // whatever was journalled so far.
  const Bytes created = journalOf([&] {
    ChFeatureEdit* edit = ch_NewFeatureEdit(chart, &id, chart::test::kBuoy, dictionary);
    // Read before the commit, which is given the address of the edit pointer.
    row = edit->row;
    ASSERT_EQ(ch_EditSetAttr(&edit->record, 116, chart::test::text("A").data(), dictionary, table, kChSetReplace), 0);
    // The test raises this flag itself after setting the attribute. The pointer and link calls
    // below need no such step here for their parts to reach the entry.
    edit->flags |= kChEditAttributes;
    const ChElementRef point = chMakeRef(n, kChKindNode);
    ASSERT_EQ(ch_EditPutGeomRef(edit, &point), 0);
    ASSERT_EQ(ch_EditAddLink(edit, slave, kChLinkSlave), 0);
    ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  });
  const std::uint32_t number = ch_GetFeatureUserValue(table, row);
  // After the 22 of the head come 8 for the attribute (count 2, code 2, length 2, value 2), 11 for
  // the pointer block (instruction 1, count 2, position 2, name 5, flag byte 1) and 16 for the
  // link block (instruction 1, count 2, position 2, kind 1, identifier 10).
  Expected insert = objectHead(1, 22 + 8 + 11 + 16, number, id, 1, 2, 1, chart::test::kBuoy);
  insert.u16(1).u16(116).u16(2).u8('A').u8(0);
  insert.u8(1).u16(1).u16(0).name(1, 1).u8(1);
  // The link names the slave by its feature identifier, so the slave had to have one before the
  // commit.
  insert.u8(1).u16(1).u16(0).u8(2).u16(550).u32(20).u16(2).u16(0);
  EXPECT_EQ(created, insert.bytes);
  EXPECT_EQ(ch_GetFeatureVersion(ch_FeatureAt(table, row)), 1);

  // Modified without a difference: nothing.
  EXPECT_TRUE(journalOf([&] {
                ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
                // The flag marks the attributes as edited although none differ; the commit must
                // find that out by itself.
                edit->flags |= kChEditAttributes;
                ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
              }).empty());

  // An attribute changed and one removed: one modify with both.
  const Bytes modified = journalOf([&] {
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
    ASSERT_EQ(ch_EditSetAttr(&edit->record, 75, Bytes{1, 3}.data(), dictionary, table, kChSetReplace), 0);
    ASSERT_EQ(ch_EditDeleteAttr(&edit->record, 116, dictionary, table), 0);
    edit->flags |= kChEditAttributes;
    ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  });
  // The 14 bytes after the head are the attribute count 2, attribute 75 with its value 6,
  // attribute 116 with length 0 and no value 4, and one zero byte each for no pointers and no
  // links.
  Expected modify = objectHead(3, 22 + 2 + 6 + 4 + 2, number, id, 1, 2, 2, chart::test::kBuoy);
  modify.u16(2).u16(75).u16(2).u8(1).u8(3).u16(116).u16(0).u8(0).u8(0);
  EXPECT_EQ(modified, modify.bytes);
  // Version 2, not 3: the commit without a difference did not count.
  EXPECT_EQ(ch_GetFeatureVersion(ch_FeatureAt(table, row)), 2);

  // Deleted.
  const Bytes deleted = journalOf([&] {
    ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
    edit->flags |= kChEditDelete;
    ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  });
  // A deletion is the bare head with the next version, without even an attribute count.
  EXPECT_EQ(deleted, objectHead(2, 22, number, id, 1, 2, 3, chart::test::kBuoy).bytes);
}

TEST_F(ChangeRecordingTest, UntrackedChartsWriteNothing) {
  // SetUp has already started tracking, so it is dropped first. The node is then created with no
  // tracking record, and the creation must not bring one back.
  ch_DropTracking(chart);
  std::int32_t n = 0;
  EXPECT_EQ(ch_CreateNode(topology(), &n, _xy_{1, 1}), CH_OK);
  EXPECT_EQ(chart->topology.tracking, nullptr);
  // Tracked but not in update-recording mode: plain journal entries only.
  ASSERT_NE(ch_StartChangeTracking(chart), nullptr);
  // Cleared after the start, so that the tracking record stays and just the mode changes.
  chart->topology.flags &= ~kChTopoRecordUpdates;
  const Bytes plain = journalOf([&] { EXPECT_EQ(ch_MoveNode(topology(), n, _xy_{2, 2}), CH_OK); });
  // A plain entry has no length, version or attribute count. The node's index follows the two
  // leading bytes directly, and the entry takes 14 bytes where the update form of a move takes 22.
  EXPECT_EQ(plain, (Expected{}.u8(3).u8(1).u32(static_cast<std::uint32_t>(n)).i32(2).i32(2).bytes));
}

}  // namespace

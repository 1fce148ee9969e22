/*
 * Feature tables are built in memory, written to byte streams and read back, and both the bytes
 * and the rebuilt tables are compared. Small helpers make tables with predictable lists, collect
 * what the writers put out, and feed the readers whole streams or short parts. Rows, blocks and
 * attribute lists travel in separate streams, and rows and lists must be written and read with the
 * same record form. Other tests change single bytes of good streams to see them refused, or
 * assemble header and older-form streams by hand. Links are read last, because their reader needs
 * the rows and link counts already in the table.
 */
#include "chart/model/detail/feature_rows.h"
#include "formats/dcf/feature_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "chart/model/attr_list_bytes.h"
#include "platform/bytes/byte_io.h"

namespace {

using namespace formats::dcf;
using chart::model::detail::attrListCount;
using chart::model::detail::attrListSize;

// Frees the table through the library's own call, also when a failed ASSERT leaves the test early.
struct TableDeleter {
  void operator()(ChFeatureTable* table) const { ch_DestroyFeatureTable(table); }
};
using TablePtr = std::unique_ptr<ChFeatureTable, TableDeleter>;

// A list of count values whose value bytes are 1, 2, 3, ...
ChAttrList* makeList(ChFeatureTable* table, std::uint32_t valueBytes, std::uint16_t count) {
  // The list comes from the table's own heap and has 6 header bytes before its values, so 10 value
  // bytes make a list of 16.
  auto* list = static_cast<ChAttrList*>(Tool_HeapAlloc(table->heap, valueBytes + 6));
  chart::model::detail::setAttrListHeader(list, valueBytes + 6, count);
  // Values wrap after 255, which matters only for the very long lists. The count goes into the
  // header alone and need not fit the number of value bytes.
  for (std::uint32_t i = 0; i < valueBytes; ++i) chart::model::detail::attrListBytes(list)[6 + i] = static_cast<std::uint8_t>(i + 1);
  return list;
}

// A table of rows rows on their own blocks, the first live with its list.
TablePtr tableOf(std::int32_t rows, std::uint32_t valueBytes = 10, std::uint16_t values = 2, std::uint32_t links = 0) {
  // The defaults give row 0 a list of 16 bytes with two values. A link count may be set here
  // without any link list being built, since choosing the record form needs only the number.
  TablePtr table(ch_CreateFeatureTable());
  EXPECT_EQ(ch_AllocFeatures(42, table.get(), rows, nullptr), 0);
  ChFeature& first = table->records[0];
  first.flags = kChFeatureLive | 2;
  first.version = 3;
  first.geomRef = chMakeRef(9, kChKindLine);
  first.linkCount = links;
  first.block->list = makeList(table.get(), valueBytes, values);
  return table;
}

// Takes no record form: the same block stream is read back together with narrow and wide rows.
StreamBytes writeObjb(const ChFeatureTable& table) {
  return collectStream([&](StreamPutter& out) { putObjb(table, out); });
}
StreamBytes writeObjs(const ChFeatureTable& table, RecordForm form) {
  return collectStream([&](StreamPutter& out) { putObjs(table, form, out); });
}
StreamBytes writeAttr(const ChFeatureTable& table, RecordForm form) {
  return collectStream([&](StreamPutter& out) { putAttr(table, form, out); });
}

// The bytes put through a buffer of bufferBytes, gathered.
StreamBytes putThrough(std::size_t bufferBytes, const std::function<void(StreamPutter&)>& put) {
  // The output function appends each part handed over, so the result can be compared with the
  // stream collected in one go.
  StreamBytes bytes;
  StreamBytes buffer(bufferBytes);
  StreamPutter out(buffer, [&](StreamView part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
  put(out);
  // Bytes still waiting in the buffer after the last put are handed over here; without it the end
  // of the stream would be missing.
  out.drain();
  return bytes;
}

// A stream taken in parts of at most partBytes (0: the whole view at once).
class PartedStream {
 public:
  PartedStream(StreamBytes bytes, std::size_t partBytes) : m_bytes(std::move(bytes)), m_buffer(partBytes) {}
  // The taker views the bytes and buffer held by this object, which must therefore outlive it.
  StreamTaker taker() {
    if (m_buffer.empty()) return StreamView(m_bytes);
    // As a stream does, a read past the end gives nothing.
    return StreamTaker(m_bytes.size(), m_buffer, [this](std::span<std::uint8_t> into) -> std::size_t {
      // A request is met in full or not at all: with 3 bytes left, a read of 4 gets 0 and leaves
      // the position alone. The position never passes the size, so the unsigned subtraction cannot
      // wrap.
      if (into.size() > m_bytes.size() - m_at) return 0;
      std::memcpy(into.data(), m_bytes.data() + m_at, into.size());
      m_at += into.size();
      return into.size();
    });
  }

 private:
  StreamBytes m_bytes;
  StreamBytes m_buffer;
  // Kept here and not in the taker, so a second parted taker would go on where the first stopped.
  // The tests build a new object for each read.
  std::size_t m_at = 0;
};

// Each pair of cases raises one size across its limit while the others stay small, so a wrong
// limit points to its own case.
TEST(DcfFeatureStreams, TheRecordFormFollowsTheTablesSizes) {
  struct Case {
    const char* name;
    std::int32_t rows;
    std::uint32_t valueBytes;
    std::uint16_t values;
    std::uint32_t links;
    RecordForm form;
  };
  // The limit for lists counts the 6 header bytes: 65528 value bytes make 65534, still narrow, and
  // one more makes 65535, which is wide. A value count of 255 is already wide, whereas 255 links
  // are still narrow.
  const Case cases[] = {
      {"65534 rows", 65534, 10, 2, 0, kNarrowForm},
      {"65535 rows", 65535, 10, 2, 0, kWideForm},
      {"255 links", 1, 10, 2, 255, kNarrowForm},
      {"256 links", 1, 10, 2, 256, kWideForm},
      {"a list of 65534 bytes", 1, 65528, 2, 0, kNarrowForm},
      {"a list of 65535 bytes", 1, 65529, 2, 0, kWideForm},
      {"254 values", 1, 10, 254, 0, kNarrowForm},
      {"255 values", 1, 10, 255, 0, kWideForm},
  };
  for (const Case& c : cases) {
    const TablePtr table = tableOf(c.rows, c.valueBytes, c.values, c.links);
    EXPECT_TRUE(chooseRecordForm(*table) == c.form) << c.name;
  }
}

// Compares the written bytes with hand-made ones before reading them back, so that a matching
// mistake in writer and reader cannot hide.
TEST(DcfFeatureStreams, RowsAndListsInBothForms) {
  const TablePtr table = tableOf(2);
  // Distinct values show where the two reserved fields land. The narrow row keeps the first and
  // drops the second, which takes the last four bytes of the wide row, low byte first.
  table->records[0].reserved4 = 0x55;
  table->records[0].reserved19 = 0xABCDEF01;
  // The row loses its block but the block itself stays in the table, so two blocks are still
  // expected after reading.
  table->records[1].block = nullptr;  // a free row
  struct Case {
    RecordForm form;
    std::vector<std::uint8_t> firstRow;
    std::vector<std::uint8_t> attr;
  };
  // The narrow row has 18 bytes and the wide one 23. A list of 10 value bytes is stored as 13 in
  // narrow form (2 for size, 1 for count) and as 16 in wide form (4 and 2). The size field
  // includes its own header, and a zero size field follows the list.
  const std::vector<Case> cases = {
      {kNarrowForm,
       {0, 0, 2, 0, 0, 0x40, 0x55, 0, 3, 0, 4, 9, 0, 0, 0, 0, 0, 0},
       {13, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}},
      {kWideForm,
       {2, 0, 0, 0x40, 0x55, 0, 0, 0, 0, 3, 0, 4, 9, 0, 0, 0, 0, 0, 0, 0x01, 0xEF, 0xCD, 0xAB},
       {16, 0, 0, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.a);
    const StreamBytes objs = writeObjs(*table, c.form);
    ASSERT_EQ(objs.size(), 2 * c.firstRow.size());
    EXPECT_EQ(StreamBytes(objs.begin(), objs.begin() + static_cast<std::ptrdiff_t>(c.firstRow.size())), c.firstRow);
    EXPECT_EQ(writeAttr(*table, c.form), c.attr);
    TablePtr read(ch_CreateFeatureTable());
    ASSERT_EQ(readObjects(StreamView(writeObjb(*table)), StreamView(objs), StreamView(c.attr), c.form, *read), StreamResult::kOk);
    ASSERT_EQ(read->rowCount, 2);
    ASSERT_EQ(read->blockCount, 2);
    const ChFeature& row = read->records[0];
    // Rows store a block offset, not a pointer, so the reader must point them into the new table's
    // own block array.
    EXPECT_EQ(row.block, &read->blocks[0]);
    EXPECT_EQ(row.block->classCode, 42);
    // The size in memory is 16 for both forms: reading the narrow 13 has to add the three header
    // bytes that form leaves out.
    EXPECT_EQ(attrListSize(row.block->list), 16u);
    EXPECT_EQ(attrListCount(row.block->list), 2);
    EXPECT_EQ(std::memcmp(chart::model::detail::attrListBytes(row.block->list),
                          chart::model::detail::attrListBytes(table->records[0].block->list), 16),
              0);
    EXPECT_EQ(read->records[1].block, nullptr);
  }
}

// Streams pass through a buffer of any size that holds a record, and are
// read in parts of any size (records split between parts, lists longer than
// a part, rows without a list, both forms) as from whole streams.
TEST(DcfFeatureStreams, StreamsPutAndTakenInPartsAreTheWholeStreams) {
  const TablePtr table = tableOf(40);
  for (std::int32_t row = 1; row < 40; ++row) {
    ChFeature& record = table->records[row];
    record.flags = kChFeatureLive;
    record.geomRef = static_cast<std::uint32_t>(row);
    // Every fifth row stays without a list. The others get lengths from 1 value byte (row 13) to
    // 86 (row 38), so some lists are longer than the largest buffer and part of 64.
    if (row % 5 != 0) record.block->list = makeList(table.get(), static_cast<std::uint32_t>(row * 7 % 90), 3);
  }
  for (const RecordForm form : {kNarrowForm, kWideForm}) {
    const StreamBytes objb = writeObjb(*table), objs = writeObjs(*table, form), attr = writeAttr(*table, form);
    // 23 bytes is exactly one wide row, the smallest buffer that still holds one.
    for (const std::size_t buffer : {23, 64}) {
      SCOPED_TRACE(testing::Message() << "form " << int{form.a} << ", buffer " << buffer);
      EXPECT_EQ(putThrough(buffer, [&](StreamPutter& out) { putObjb(*table, out); }), objb);
      EXPECT_EQ(putThrough(buffer, [&](StreamPutter& out) { putObjs(*table, form, out); }), objs);
      EXPECT_EQ(putThrough(buffer, [&](StreamPutter& out) { putAttr(*table, form, out); }), attr);
    }
    // Parts of 1 split every field of several bytes; parts of 7 match one block record but cut
    // across rows of 18 or 23 bytes.
    for (const std::size_t part : {1, 7, 64}) {
      SCOPED_TRACE(testing::Message() << "form " << int{form.a} << ", parts of " << part);
      TablePtr read(ch_CreateFeatureTable());
      PartedStream objbParts(objb, part), objsParts(objs, part), attrParts(attr, part);
      ASSERT_EQ(readObjects(objbParts.taker(), objsParts.taker(), attrParts.taker(), form, *read), StreamResult::kOk);
      ASSERT_EQ(read->rowCount, 40);
      for (std::int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(read->records[i].geomRef, table->records[i].geomRef) << i;
        // Compared as block numbers, because the two tables have separate block arrays and the
        // pointers themselves differ.
        EXPECT_EQ(read->records[i].block - read->blocks, table->records[i].block - table->blocks) << i;
        const ChAttrList* expected = table->blocks[i].list;
        const ChAttrList* got = read->blocks[i].list;
        // Both must have a list or both lack one. This has to stop the test, since the lines below
        // read through the pointers.
        ASSERT_EQ(got == nullptr, expected == nullptr) << i;
        if (!got) continue;
        ASSERT_EQ(attrListSize(got), attrListSize(expected)) << i;
        EXPECT_EQ(std::memcmp(chart::model::detail::attrListBytes(got), chart::model::detail::attrListBytes(expected),
                              attrListSize(got)),
                  0)
            << i;
      }
    }
  }
}

// Each case spoils one thing in otherwise good narrow streams, so the refusal can come only from
// that change.
TEST(DcfFeatureStreams, DamagedStreamsAreRefused) {
  const TablePtr table = tableOf(2);
  const StreamBytes objb = writeObjb(*table);
  const StreamBytes objs = writeObjs(*table, kNarrowForm);
  const StreamBytes attr = writeAttr(*table, kNarrowForm);
  struct Case {
    const char* name;
    StreamBytes objb, objs, attr;
  };
  StreamBytes offsetPastBlocks = objs;
  // Byte 14 is the low byte of row 0's block offset. Blocks take 7 bytes each, so with two of them
  // only 0 and 7 are valid; 14 is one too far, and the 3 below falls inside block 0.
  offsetPastBlocks[14] = 14;  // block 2 of 2
  StreamBytes offsetBetweenBlocks = objs;
  offsetBetweenBlocks[14] = 3;
  StreamBytes listPastEnd = attr;
  // The list now claims 200 bytes in a stream of 15. Below, a size of 2 is less than the 3 header
  // bytes of the narrow form.
  listPastEnd[0] = 200;
  StreamBytes listTooShort = attr;
  listTooShort[0] = 2;
  const Case cases[] = {
      {"block offset past the blocks", objb, offsetPastBlocks, attr},
      {"block offset between blocks", objb, offsetBetweenBlocks, attr},
      {"list past the stream", objb, objs, listPastEnd},
      {"list shorter than its header", objb, objs, listTooShort},
      {"attribute stream cut", objb, objs, StreamBytes(attr.begin(), attr.begin() + 5)},
  };
  for (const Case& c : cases) {
    // Part size 0 hands over the whole view. The result must be the same however the bytes arrive,
    // so a list's size has to be checked in the parted path too.
    for (const std::size_t part : {0, 1, 4}) {
      TablePtr read(ch_CreateFeatureTable());
      PartedStream attrParts(c.attr, part);
      EXPECT_EQ(readObjects(StreamView(c.objb), StreamView(c.objs), attrParts.taker(), kNarrowForm, *read), StreamResult::kDamaged)
          << c.name << ", parts of " << part;
    }
  }
  TablePtr read(ch_CreateFeatureTable());
  ASSERT_EQ(readObjects(StreamView(objb), StreamView(objs), StreamView(attr), kNarrowForm, *read), StreamResult::kOk);
  // The link stream does not say how many links a row has; the reader takes that from the row. Two
  // links of 4 bytes make 8, so the 4-byte stream below is too short. The table is used again
  // after each refusal.
  read->records[0].linkCount = 2;
  EXPECT_EQ(readOb2O(StreamView(StreamBytes{1, 1, 0, 0}), kNarrowForm, *read), StreamResult::kDamaged);       // too short
  EXPECT_EQ(readOb2O(StreamView(StreamBytes{1, 5, 0, 0, 2, 0, 0, 0}), kNarrowForm, *read), StreamResult::kDamaged);  // row 5
  EXPECT_EQ(readOb2O(StreamView(StreamBytes{1, 1, 0, 0, 2, 0, 0, 0}), kNarrowForm, *read), StreamResult::kOk);
  // The bytes 1, 1, 0, 0 read low byte first: the low byte is 1 and the row number, 1, stands
  // above it.
  EXPECT_EQ(read->linkLists[0][0], 0x101u);
}

// The stored title counts in one case only: the two bytes after it are set and it is not the
// special name. Otherwise the default title is used, and even then the title is marked as given.
TEST(DcfFeatureStreams, TheHeaderNamesTheTable) {
  struct Case {
    const char* name;
    std::uint8_t byte12, byte13;
    const char* expected;
    std::uint8_t nameSet;
  };
  const Case cases[] = {
      {"Harbour Base", 0, 0, "Feature Base", 1},
      {"LB Quellbarn", 7, 1, "Feature Base", 1},
      {"Harbour Base", 7, 1, "Harbour Base", 1},
  };
  for (const Case& c : cases) {
    StreamBytes hdr(26, 0);
    std::memcpy(hdr.data(), c.name, 12);
    hdr[12] = c.byte12;
    hdr[13] = c.byte13;
    TablePtr table(ch_CreateFeatureTable());
    ASSERT_EQ(readHdr(hdr, *table), StreamResult::kOk);
    // The length is given because the title need not end in a zero.
    EXPECT_EQ(std::string(table->title, 12), c.expected) << c.name;
    EXPECT_EQ(table->titleGiven, c.nameSet);
  }
  StreamBytes withDictionary(26, 0);
  // With this byte set, a zero-terminated dictionary name is expected behind the 26 header bytes.
  withDictionary[18] = 1;
  const std::string missing = "NoSuchDictionary";
  withDictionary.insert(withDictionary.end(), missing.begin(), missing.end());
  withDictionary.push_back(0);
  TablePtr table(ch_CreateFeatureTable());
  EXPECT_EQ(readHdr(withDictionary, *table), StreamResult::kNoDictionary);
  // Without its terminator the name runs to the end of the stream, which is damage and no longer a
  // missing dictionary. A header of 20 bytes is refused as well.
  withDictionary.pop_back();
  EXPECT_EQ(readHdr(withDictionary, *table), StreamResult::kDamaged);
  EXPECT_EQ(readHdr(StreamBytes(20, 0), *table), StreamResult::kDamaged);
}

// The older row form, assembled as its table describes.
StreamBytes olderRow(std::uint16_t classCode, std::uint32_t kindAndGroup, std::uint8_t links, std::uint16_t version) {
  // Writes one row of 22 bytes. The low byte of kindAndGroup is the kind and the next one the
  // group, so 0x0702 is kind 2 in group 7.
  platform::bytes::ByteWriter out;
  out.zeros(4);
  out.u16le(classCode);
  out.u8(0);     // dictionary index
  out.u8(0x11);  // the byte after the flags
  out.u32le(kindAndGroup);
  out.zeros(6);
  out.u8(links);
  out.u8(0);
  out.u16le(version);
  const auto& data = out.data();
  return StreamBytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                     reinterpret_cast<const std::uint8_t*>(data.data()) + data.size());
}

StreamBytes joined(std::initializer_list<StreamBytes> parts) {
  StreamBytes all;
  for (const StreamBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DcfFeatureStreams, OlderFormsWithTheirGeometryLinksAndJoinedLists) {
  // Row 0: a line feature (kind 2, group 7) with one link; row 1 empty; row 2 a point.
  const StreamBytes obj = joined({olderRow(42, 0x0702, 1, 1), olderRow(0, 0, 0, 0), olderRow(43, 0x0001, 0, 2)});
  // Lists: part A of row 0 (one value: 2 bytes) and part S of row 0 (one value: 3 bytes).
  const StreamBytes heap = {8, 0, 0, 0, 1, 0, 0xAA, 0xBB, 9, 0, 0, 0, 1, 0, 0xCC, 0xDD, 0xEE};
  // An index entry is a size and then an offset into the heap, 4 bytes each. Both indexes hold an
  // entry for row 0 alone, so row 2 has no list.
  const StreamBytes indexA = {8, 0, 0, 0, 0, 0, 0, 0};
  const StreamBytes indexS = {9, 0, 0, 0, 8, 0, 0, 0};
  const OlderAttributeStreams attributes{heap, {indexA, StreamView(), StreamView(), indexS}};
  struct Case {
    RecordForm form;
    StreamBytes ob2m;
    StreamBytes ob2o;
  };
  // An entry is a kind byte and a number, which takes 4 bytes in the first form and 3 in the
  // second. The geometry stream has entries for rows 0 and 2 only: kind 4 with number 9, then kind
  // 1 with number 3. The empty row takes no entry, so reading one for it would shift the rest.
  const std::vector<Case> cases = {
      {{1, 0}, {4, 9, 0, 0, 0, 1, 3, 0, 0, 0}, {2, 2, 0, 0, 0}},
      {{1, 2}, {4, 9, 0, 0, 1, 3, 0, 0}, {2, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.b);
    TablePtr table(ch_CreateFeatureTable());
    ASSERT_EQ(readOlderObjects(obj, attributes, c.ob2m, c.form, *table), StreamResult::kOk);
    // Must follow the objects, whose rows supply the link count of 1.
    ASSERT_EQ(readOb2O(StreamView(c.ob2o), c.form, *table), StreamResult::kOk);
    ASSERT_EQ(table->rowCount, 3);
    const ChFeature& line = table->records[0];
    EXPECT_EQ(line.flags, kChFeatureLive | 0x0702u);
    EXPECT_EQ(line.geomRef, chMakeRef(9, kChKindLine));
    EXPECT_EQ(line.version, 1);
    EXPECT_EQ(line.reserved4, 0x11);
    ASSERT_TRUE(line.block && line.block->list);
    // Joining keeps one header: 6 bytes plus 2 values from part A and 3 from part S make 11, and
    // the counts add up to 2. Part A comes first.
    EXPECT_EQ(attrListSize(line.block->list), 11u);
    EXPECT_EQ(attrListCount(line.block->list), 2);
    const std::uint8_t* values = chart::model::detail::attrListBytes(line.block->list) + 6;
    EXPECT_EQ(StreamBytes(values, values + 5), (StreamBytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
    EXPECT_EQ(table->linkLists[0][0], 0x202u);
    // A row of zeros stays in the table as an unused row, so later row numbers do not move.
    EXPECT_EQ(table->records[1].flags, 0u);
    EXPECT_EQ(table->records[2].geomRef, chMakeRef(3, kChKindNode));
  }
  StreamBytes badIndex = indexA;
  // Byte 4 starts the entry's offset; 200 lies beyond the 17 bytes of the heap.
  badIndex[4] = 200;  // past the heap
  TablePtr table(ch_CreateFeatureTable());
  EXPECT_EQ(readOlderObjects(obj, OlderAttributeStreams{heap, {badIndex, {}, {}, {}}}, {}, {1, 2}, *table),
            StreamResult::kDamaged);
}

}  // namespace

// The binary cache ".bxml", the one-block form and the XML writer.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "chart/model/detail/feature_rows.h"
#include "kwlib/xml/xml_doc.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"

namespace {

namespace xd = kwlib::xml::detail;
using kwtest::ParsedXml;
using platform::bytes::loadU32le;

// Saves a parsed, converted and indexed document in its binary and its text form and compares what
// comes back with the original. The fixture prepares the sample once per test and keeps a second,
// empty document to load into. Comparing the raw bytes of all nine arrays shows that nothing was
// lost or reordered. Other tests damage single fields of a good cache, pack the arrays into one
// block, or make the XML writer fail, and check that documents and files are left as promised.
const char16_t kSample[] =
    u"<root colour=\"0x10\" name=\"a&amp;b\"><item id=\"1\" r=\"2.5\"/><item id=\"-7\"/><note>text</note></root>"
    u"<tail/>";

// An empty array returns early, before its items pointer is used.
std::string arrayBytes(const cArray& array) {
  if (!array.count) return {};
  return std::string(static_cast<const char*>(array.items), std::size_t(array.count) * array.itemSize);
}

// The order matters: the first entry is the nodes, which the test of the single block relies on,
// and the places of nodes, element names, texts, index and binary values match those in the cache
// header.
std::vector<std::string> allArrays(const cXmlDoc& doc) {
  return {arrayBytes(doc.nodes),          arrayBytes(doc.sources),         arrayBytes(doc.elemNames.index),
          arrayBytes(doc.elemNames.wide), arrayBytes(doc.attrNames.index), arrayBytes(doc.attrNames.wide),
          arrayBytes(doc.texts),          arrayBytes(doc.index),           arrayBytes(doc.binValues)};
}

class XmlCache : public ::testing::Test {
 protected:
  // The ids and r become binary before the index is built, since its order depends on the kind of
  // each value. The attribute colour is left out and stays the text "0x10".
  void SetUp() override {
    ASSERT_TRUE(sample.ok);
    const char16_t* const integers[] = {u"id"};
    const char16_t* const reals[] = {u"r"};
    ASSERT_TRUE(cXmlDoc_ConvertValues(&sample.doc, kXmlConvertDecimal, 1, integers));
    ASSERT_TRUE(cXmlDoc_ConvertValues(&sample.doc, kXmlConvertReal, 1, reals));
    ASSERT_TRUE(cXmlDoc_BuildIndex(&sample.doc));
    // A value of its own, so that the round trip can show the field is stored in the header and
    // restored.
    sample.doc.reserved = 1234;
    cXmlDoc_Init(&loaded);
  }
  void TearDown() override { cXmlDoc_Clear(&loaded); }

  std::u16string path(const char* name) const { return (folder.path() / name).u16string(); }
  // Writes the cache and returns its bytes. The file stays in the folder, so a test can also load
  // it by name.
  std::string saved() {
    EXPECT_TRUE(cXmlDoc_SaveCache(&sample.doc, path("doc.bxml").c_str()));
    return kwtest::readFile(folder.path() / "doc.bxml");
  }

  kwtest::TempFolder folder;
  // Parsed when the fixture is constructed; SetUp checks the outcome before it uses the document.
  ParsedXml sample{kSample};
  cXmlDoc loaded;
};

TEST_F(XmlCache, SavedAndLoadedBackGivesEqualArraysAndFlags) {
  const std::string bytes = saved();
  // The header takes 104 bytes: 32 in front, then nine pairs of offset and count with 8 bytes
  // each.
  ASSERT_GE(bytes.size(), 104u);
  const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(bytes.substr(0, 4), "MXWK");
  EXPECT_EQ(loadU32le(header + 4), 2u);
  EXPECT_EQ(loadU32le(header + 8), 104u);
  EXPECT_EQ(loadU32le(header + 12), 1234u);
  EXPECT_EQ(loadU32le(header + 32), 104u);  // the nodes follow the header
  EXPECT_EQ(loadU32le(header + 36), sample.count());

  ASSERT_TRUE(cXmlDoc_LoadCache(&loaded, path("doc.bxml").c_str()));
  EXPECT_EQ(loaded.fromCache, 1u);
  EXPECT_EQ(allArrays(loaded), allArrays(sample.doc));
  EXPECT_EQ(loaded.reserved, 1234);
  EXPECT_EQ(loaded.lastTop, sample.doc.lastTop);
  EXPECT_EQ(loaded.indexed, 1u);
  EXPECT_EQ(loaded.converted, 1u);
  const cXmlValue minusSeven{1, -7, 0, nullptr};
  // Finding -7 shows that the loaded index and the binary values still fit together.
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"item", &loaded, u"id", &minusSeven), 4);
  cXmlValue v;
  // Starts from node 2, the item's id, and reaches the attribute r of the same element; 3 asks for
  // a real.
  ASSERT_TRUE(cXmlDoc_GetAttribute(&v, 2, &loaded, u"r", 3));
  EXPECT_DOUBLE_EQ(v.number, 2.5);
  // Values of a loaded document can be changed in place.
  const cXmlValue three{1, 3, 0, nullptr};
  EXPECT_TRUE(cXmlDoc_SetNodeValue(2, &loaded, &three));
}

TEST_F(XmlCache, DamagedCachesAreRefusedAndLeaveTheDocumentCleared) {
  const std::string good = saved();
  // The pair of array i stands at 32 + 8 * i, with the offset first and the count 4 bytes later.
  // The texts are array 6, so their pair is at 80 and their count at 84.
  const std::uint32_t nodesAt = 104, textsRef = 32 + 6 * 8, binRef = 32 + 8 * 8, elemRef = 32 + 3 * 8;
  auto ref = [&](const std::string& bytes, std::uint32_t at) {
    return loadU32le(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
  };
  auto putU16 = [](std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  // Writes the low half first; the cast drops the upper 16 bits, which follow in the second call.
  auto putU32 = [&](std::string& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, static_cast<std::uint16_t>(value));
    putU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
  };
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  // Most entries change one field and leave the rest valid, so that a single check has to catch
  // it. Where a count serves as an offset, it is the first value outside the pool. A binary offset
  // on the last byte leaves room for the kind but not for a value.
  const Damage damages[] = {
      {"truncated by one byte", [](std::string& b) { b.pop_back(); }},
      {"one byte more", [](std::string& b) { b.push_back('\0'); }},
      {"header only", [](std::string& b) { b.resize(100); }},
      {"wrong magic", [](std::string& b) { b[0] = 'X'; }},
      {"version 3", [](std::string& b) { b[4] = 3; }},
      {"text offset past the texts", [&](std::string& b) { putU32(b, nodesAt + 20 * 0, ref(b, textsRef + 4)); }},
      {"binary offset at the pool's last byte",
       [&](std::string& b) { putU32(b, nodesAt + 20 * 2, 0x40000000u | (ref(b, binRef + 4) - 1)); }},
      {"binary offset on an unknown kind", [&](std::string& b) { b[ref(b, binRef)] = 2; }},
      {"element name past its pool", [&](std::string& b) { putU16(b, nodesAt + 6, static_cast<std::uint16_t>(ref(b, elemRef + 4))); }},
      {"child link past the nodes", [&](std::string& b) { putU16(b, nodesAt + 12, 200); }},
      {"index entry past the nodes", [&](std::string& b) { putU16(b, ref(b, 32 + 7 * 8), 200); }},
      {"texts without a final terminator",
       [&](std::string& b) { putU16(b, ref(b, textsRef) + 2 * (ref(b, textsRef + 4) - 1), u'x'); }},
      {"array offset inside the header", [&](std::string& b) { putU32(b, 32, 8); }},
  };
  for (const Damage& damage : damages) {
    // Each case starts from a fresh copy, so damages do not add up.
    std::string bytes = good;
    damage.apply(bytes);
    folder.write("bad.bxml", bytes);
    // Fills the document before the load, so the checks below prove that a refused cache clears it
    // rather than finding it empty anyway.
    cXmlDoc_Parse(&loaded, u"<left/>", u"over", nullptr);
    EXPECT_FALSE(cXmlDoc_LoadCache(&loaded, path("bad.bxml").c_str())) << damage.what;
    EXPECT_EQ(loaded.nodes.count, 0u) << damage.what;
    EXPECT_EQ(loaded.lastTop, -1) << damage.what;
    EXPECT_EQ(loaded.fromCache, 0u) << damage.what;
  }
  EXPECT_FALSE(cXmlDoc_LoadCache(&loaded, path("missing.bxml").c_str()));
}

TEST_F(XmlCache, NoNameIsNeverReadAsAnOffset) {
  // The node of this attribute with its 300-letter name has to survive saving and loading, and it
  // gives a null text afterwards.
  ParsedXml named(u"<a " + std::u16string(300, u'n') + u"=\"1\"/>");
  ASSERT_TRUE(named.ok);
  ASSERT_TRUE(cXmlDoc_SaveCache(&named.doc, path("noname.bxml").c_str()));
  ASSERT_TRUE(cXmlDoc_LoadCache(&loaded, path("noname.bxml").c_str()));
  EXPECT_EQ(cXmlDoc_GetNodeText(&loaded, 0), nullptr);
}

TEST_F(XmlCache, CompactPutsEveryArrayIntoOneBlock) {
  // Taken before the call, because the arrays move into the new block.
  const std::vector<std::string> before = allArrays(sample.doc);
  ASSERT_TRUE(cXmlDoc_Compact(&sample.doc));
  EXPECT_EQ(allArrays(sample.doc), before);
  const auto* start = static_cast<const std::uint8_t*>(sample.doc.block.items);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(static_cast<const std::uint8_t*>(sample.doc.nodes.items), start);
  const auto sourcesAt = static_cast<const std::uint8_t*>(sample.doc.sources.items) - start;
  // The next array starts at the following multiple of 4: a size of 141 would round up to 144,
  // while 140 stays.
  EXPECT_EQ(sourcesAt, static_cast<std::ptrdiff_t>((before[0].size() + 3) & ~std::size_t(3)));
  const cXmlValue one{1, 1, 0, nullptr};
  // The index has to work on the moved arrays as well.
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"item", &sample.doc, u"id", &one), 2);
}

TEST_F(XmlCache, SaveXmlWritesIndentedElementsWithTheirTextAttributes) {
  ASSERT_TRUE(cXmlDoc_SaveXml(&sample.doc, path("out.xml").c_str()));
  const std::u16string expected =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      u"<root colour=\"0x10\" name=\"a&amp;b\">\r\n"
      u"  <item/>\r\n"  // binary values are not written
      u"  <item/>\r\n"
      u"  <note/>\r\n"  // nor is text content
      u"</root>\r\n"
      u"<tail/>\r\n";
  EXPECT_EQ(kwtest::readFile(folder.path() / "out.xml"), kwtest::utf16File(expected));

  // Covers each escaped character, including tab and line ends, which must be written as entities
  // again to survive a second parse.
  ParsedXml entities(u"<a v=\"&lt;&gt;&quot;&apos;&tab;&nl;&cr;\"><b><c/></b></a>");
  ASSERT_TRUE(cXmlDoc_SaveXml(&entities.doc, path("entities.xml").c_str()));
  cXmlDoc reread;
  cXmlDoc_Init(&reread);
  ASSERT_TRUE(cXmlDoc_LoadFile(path("entities.xml").c_str(), &reread, nullptr));
  // Equal text pools mean that each character came back unchanged.
  EXPECT_EQ(arrayBytes(reread.texts), arrayBytes(entities.doc.texts));
  EXPECT_EQ(xd::nodeCount(&reread), 3u);
  cXmlDoc_Clear(&reread);
  const std::string written = kwtest::readFile(folder.path() / "entities.xml");
  // Two levels down means four blanks. The first two bytes that utf16File puts in front are cut
  // off, since the match lies in the middle of the file.
  EXPECT_NE(written.find(kwtest::utf16File(u"    <c/>\r\n").substr(2)), std::string::npos);
}

TEST_F(XmlCache, AFailedXmlSaveKeepsTheExistingFile) {
  folder.write("keep.xml", "old content");
  // A next link back to the element itself: the walk stops as damaged.
  ParsedXml looped(u"<a/>");
  // Node 0 is read, given itself as its successor and written back, which would make a walk
  // without a check endless.
  xd::Node node;
  xd::readNode(&looped.doc, 0, &node);
  node.next = 0;
  xd::writeNode(&looped.doc, 0, node);
  EXPECT_FALSE(cXmlDoc_SaveXml(&looped.doc, path("keep.xml").c_str()));
  // The old content must survive a save that fails halfway.
  EXPECT_EQ(kwtest::readFile(folder.path() / "keep.xml"), "old content");
  // The folder "no" does not exist, so the file cannot be created.
  EXPECT_FALSE(cXmlDoc_SaveXml(&sample.doc, (folder.path() / "no" / "such.xml").u16string().c_str()));
  // Exactly one entry, keep.xml, may remain: neither failed save leaves a partial file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace

// Lookups in a resource catalogue document through its sorted index.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kwlib/workbench/kwlib.h"

using kwlib::workbench::cArray_Add;
using kwlib::workbench::cArray_AddN;
using kwlib::workbench::cXmlDoc_Find;

namespace {

// Looks up nodes of a catalogue document by source, element, attribute and value, and reads node
// values back. Most tests use a document assembled by hand: names and texts go into pools, nodes
// refer to them by offset, and the index lists the node numbers in sorted order. Building it by
// hand makes each offset known, so that single items can be damaged. The last test replaces this
// with the real parser, converter and index builder to show that their order suits the lookup.
void addUnits(cArray* pool, const std::u16string& text) {
  cArray_AddN(pool, static_cast<std::uint32_t>(text.size() + 1), nullptr, text.c_str());
}

// Packs a 20-byte node with little-endian fields: value at 0, element at 6, attribute at 8; the
// other bytes stay zero. Only the low byte of the element offset is stored, so element names must
// start below 256.
void addNode(cXmlDoc* doc, std::uint32_t value, std::uint16_t elem, std::uint16_t attr) {
  std::uint8_t node[20] = {};
  for (int i = 0; i < 4; ++i) node[i] = static_cast<std::uint8_t>(value >> (8 * i));
  node[6] = static_cast<std::uint8_t>(elem);
  node[8] = static_cast<std::uint8_t>(attr);
  node[9] = static_cast<std::uint8_t>(attr >> 8);
  cArray_Add(&doc->nodes, nullptr, node);
}

// Stores a kind byte followed directly by the value. A node refers to the kind byte, so an integer
// takes 5 bytes and a double 9.
void addBinary(cXmlDoc* doc, std::uint8_t kind, const void* value, std::uint32_t size) {
  cArray_AddN(&doc->binValues, 1, nullptr, &kind);
  cArray_AddN(&doc->binValues, size, nullptr, value);
}

// Source "res"; elements Catalog (0) and item (8); attributes id (0) and
// name (3); texts alpha (0) and beta (6); binary values 5 (0), 7 (5), 2.5 (10).
class XmlLookup : public ::testing::Test {
 protected:
  // The order of the additions fixes the offsets the nodes use. "Catalog" and its terminator take
  // 8 units, so "item" starts at 8; the first two integers take 5 bytes each, so 2.5 starts at 10.
  void SetUp() override {
    cXmlDoc_Init(&doc);
    addUnits(&doc.sources, u"res");
    addUnits(&doc.elemNames.wide, u"Catalog");
    addUnits(&doc.elemNames.wide, u"item");
    addUnits(&doc.attrNames.wide, u"id");
    addUnits(&doc.attrNames.wide, u"name");
    addUnits(&doc.texts, u"alpha");
    addUnits(&doc.texts, u"beta");
    const std::int32_t five = 5, seven = 7;
    const double twoAndHalf = 2.5;
    addBinary(&doc, 1, &five, 4);
    addBinary(&doc, 1, &seven, 4);
    addBinary(&doc, 3, &twoAndHalf, 8);
    const std::uint32_t binary = kwlib::xml::kValueBinary;
    addNode(&doc, 0, 0, 3);            // 0: Catalog name="alpha"
    addNode(&doc, binary | 0, 8, 0);   // 1: item id=5
    addNode(&doc, binary | 5, 8, 0);   // 2: item id=7
    addNode(&doc, 6, 8, 3);            // 3: item name="beta"
    // In the index this node comes before node 3, because its attribute id sorts before name.
    // Among the ids the integers of kind 1 precede this real of kind 3.
    addNode(&doc, binary | 10, 8, 0);  // 4: item id=2.5
    // Index order: names, then text before binary, then kind, then value.
    for (std::uint16_t node : {0, 1, 2, 4, 3}) cArray_Add(&doc.index, nullptr, &node);
    // Both flags are set by hand, as no builder ran. Without the first the lookup refuses the
    // document; without the second node values are read as texts.
    doc.indexed = 1;
    doc.converted = 1;
  }
  void TearDown() override { cXmlDoc_Clear(&doc); }

  cXmlDoc doc;
};

cXmlValue integer(std::int32_t value) {
  cXmlValue v;
  v.kind = 1;
  v.integer = value;
  return v;
}

TEST_F(XmlLookup, FindsByNamesAndValue) {
  const cXmlValue seven = integer(7), six = integer(6);
  cXmlValue half;
  // Kind 1 is an integer, 3 a real and 4 a text; only the member that belongs to the kind is
  // filled.
  half.kind = 3;
  half.number = 2.5;
  cXmlValue beta;
  beta.kind = 4;
  beta.text = u"BETA";
  // Source, element and attribute names match without regard to case, and so does the text value
  // "BETA" below.
  EXPECT_EQ(cXmlDoc_Find(&doc, u"RES", u"catalog", nullptr, nullptr), 0);
  // Without an attribute the key is shorter than the items, and the first node of that element in
  // index order is the answer.
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", nullptr, nullptr), 1);  // first below the key
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"ITEM", u"Id", &seven), 2);
  // 6 would sort between the stored 5 and 7, so the search ends between two items and reports -1.
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"id", &six), -1);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"id", &half), 4);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"name", &beta), 3);
  // The value's kind is part of the key: a text never matches an id stored as binary, nor an
  // integer a name stored as text.
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"id", &beta), -1);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"name", &seven), -1);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", nullptr, nullptr, nullptr), -1);
}

TEST_F(XmlLookup, RefusesWhatItCannotSearch) {
  // 255 letters exceed what the lookup accepts; 254 are still searched for. Both give -1, the
  // second because there is no such element.
  const std::u16string longName(255, u'a');
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", longName.c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", std::u16string(254, u'a').c_str(), nullptr, nullptr), -1);  // fits, absent

  cArray_Pop(&doc.index);  // the index no longer covers every node
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"catalog", nullptr, nullptr), -1);
  // With this item the count equals the number of nodes again, so the search runs. It still finds
  // Catalog at the front, although the last item names a node that does not exist.
  std::uint16_t beyond = 999;
  cArray_Add(&doc.index, nullptr, &beyond);  // a damaged index item
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"catalog", nullptr, nullptr), 0);
  doc.indexed = 0;
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"catalog", nullptr, nullptr), -1);
}

TEST_F(XmlLookup, NodeValues) {
  cXmlValue value;
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&doc, 1, &value));
  EXPECT_EQ(value.kind, 1u);
  EXPECT_EQ(value.integer, 5);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&doc, 4, &value));
  EXPECT_EQ(value.kind, 3u);
  EXPECT_EQ(value.number, 2.5);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&doc, 3, &value));
  EXPECT_EQ(value.kind, 4u);
  EXPECT_EQ(std::u16string(value.text), u"beta");
  // The nodes are numbered 0 to 4. A failed call also resets the kind to 0, so no earlier value
  // remains.
  EXPECT_FALSE(cXmlDoc_GetNodeValue(&doc, 5, &value));
  EXPECT_EQ(value.kind, 0u);
  EXPECT_FALSE(cXmlDoc_GetNodeValue(&doc, -1, &value));

  // The text pool holds 11 units, "alpha" and "beta" with their terminators, so 5000 lies far
  // outside.
  addNode(&doc, 5000, 8, 3);  // 5: a text offset outside the pool
  EXPECT_FALSE(cXmlDoc_GetNodeValue(&doc, 5, &value));
  const std::uint8_t unknownKind = 2;
  // The pool held 19 bytes, so this kind byte lands at 19 and the pool ends at 24.
  addBinary(&doc, unknownKind, "\0\0\0\0", 4);
  addNode(&doc, kwlib::xml::kValueBinary | 19, 8, 0);  // 6: kind byte 2
  EXPECT_FALSE(cXmlDoc_GetNodeValue(&doc, 6, &value));
  // At 22 only two bytes are left, too few for a kind byte and a value.
  addNode(&doc, kwlib::xml::kValueBinary | 22, 8, 0);  // 7: runs past the pool
  EXPECT_FALSE(cXmlDoc_GetNodeValue(&doc, 7, &value));

  doc.converted = 0;  // without typed values every value is a text
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&doc, 0, &value));
  EXPECT_EQ(std::u16string(value.text), u"alpha");
}

}  // namespace

// The workbench's lookup over a document its parser and index builder made:
// texts and binary values of one attribute in the order the lookup expects.
TEST(XmlLookupParsed, FindsParsedAndIndexedNodes) {
  // Each attribute becomes a node of its own: catalog's name is 0, the ids are 1 and 2, "Beta" is
  // 3 and the size is 4.
  cXmlDoc doc;
  cXmlDoc_Init(&doc);
  ASSERT_TRUE(cXmlDoc_Parse(&doc,
                            u"<catalog name=\"alpha\"><item id=\"05\"/><item id=\"7\" name=\"Beta\"/>"
                            u"<item size=\"2,5\"/></catalog>",
                            u"res", nullptr));
  const char16_t* const integers[] = {u"id"};
  const char16_t* const reals[] = {u"size"};
  // Conversion has to come before the index is built, because the sort order depends on whether a
  // value is text or binary. "05" becomes the integer 5, and "2,5" with a comma becomes 2.5.
  ASSERT_TRUE(cXmlDoc_ConvertValues(&doc, kXmlConvertDecimal, 1, integers));
  ASSERT_TRUE(cXmlDoc_ConvertValues(&doc, kXmlConvertReal, 1, reals));
  ASSERT_TRUE(cXmlDoc_BuildIndex(&doc));
  const cXmlValue five{1, 5, 0, nullptr}, half{3, 0, 2.5, nullptr}, beta{4, 0, 0, u"beta"};
  EXPECT_EQ(cXmlDoc_Find(&doc, u"RES", u"Catalog", nullptr, nullptr), 0);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"id", &five), 1);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"NAME", &beta), 3);
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"size", &half), 4);
  // The ids are binary by now, so a text value cannot match them.
  EXPECT_EQ(cXmlDoc_Find(&doc, u"res", u"item", u"id", &beta), -1);
  cXmlDoc_Clear(&doc);
}

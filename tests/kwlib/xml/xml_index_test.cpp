// Typed values, the two indexes and the lookups and edits over them.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/xml/xml_doc.h"
#include "tests/kwlib/xml/xml_test_support.h"

namespace {

namespace xd = kwlib::xml::detail;
using kwtest::ParsedXml;

const char16_t* const kId[] = {u"id"};

TEST(XmlIndex, ConvertedIntegersAreFoundByValue) {
  ParsedXml x(u"<r><item id=\"05\" name=\"five\"/><item id=\"7\"/><item id=\"-3\" name=\"minus\"/></r>");
  ASSERT_TRUE(x.ok);
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertDecimal, 1, kId));
  ASSERT_TRUE(cXmlDoc_BuildIndex(&x.doc));
  EXPECT_FALSE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertDecimal, 1, kId));  // refused while indexed

  const cXmlValue five{1, 5, 0, nullptr}, minus{1, -3, 0, nullptr}, six{1, 6, 0, nullptr};
  const std::int32_t node = cXmlDoc_FindElement(u"SRC", u"ITEM", &x.doc, u"ID", &five);
  ASSERT_EQ(node, 1);
  cXmlValue value;
  ASSERT_TRUE(cXmlDoc_GetAttribute(&value, node, &x.doc, u"name", 4));
  EXPECT_EQ(std::u16string(value.text), u"five");
  EXPECT_TRUE(cXmlDoc_GetAttribute(&value, node, &x.doc, u"id", 1));
  EXPECT_EQ(value.integer, 5);
  EXPECT_FALSE(cXmlDoc_GetAttribute(&value, node, &x.doc, u"id", 4));  // of another kind
  EXPECT_FALSE(cXmlDoc_GetAttribute(&value, node, &x.doc, u"ID", 1));  // attribute names are exact here
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"item", &x.doc, u"id", &minus), 4);
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"item", &x.doc, u"id", &six), -1);
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"r", &x.doc, nullptr, nullptr), 0);

  // A further parse leaves the index short of the nodes: lookups fail.
  ASSERT_TRUE(cXmlDoc_Parse(&x.doc, u"<more/>", u"other", nullptr));
  EXPECT_EQ(cXmlDoc_FindElement(u"src", u"item", &x.doc, u"id", &five), -1);
}

TEST(XmlIndex, ConversionKinds) {
  ParsedXml x(u"<a dec=\"-12\" hex=\"0x1F\" bin=\"0b101\" real=\"2,5\" text=\"12\"/>");
  ASSERT_TRUE(x.ok);
  const char16_t* const dec[] = {u"dec"};
  const char16_t* const hex[] = {u"hex"};
  const char16_t* const bin[] = {u"bin"};
  const char16_t* const real[] = {u"real"};
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertDecimal, 1, dec));
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertHex, 1, hex));
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertBinary, 1, bin));
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertReal, 1, real));
  EXPECT_FALSE(cXmlDoc_ConvertValues(&x.doc, 5, 1, real));
  cXmlValue v;
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 0, &v));
  EXPECT_EQ(v.kind, 1u);
  EXPECT_EQ(v.integer, -12);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 1, &v));
  EXPECT_EQ(v.integer, 0x1F);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 2, &v));
  EXPECT_EQ(v.integer, 5);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 3, &v));
  EXPECT_EQ(v.kind, 3u);
  EXPECT_DOUBLE_EQ(v.number, 2.5);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 4, &v));
  EXPECT_EQ(v.kind, 4u);
  EXPECT_EQ(std::u16string(v.text), u"12");
  EXPECT_TRUE(x.node(4).isLast());
  EXPECT_TRUE(x.node(3).isBinary());
  EXPECT_FALSE(x.node(3).isLast());
}

TEST(XmlIndex, IndexOrdersByNamesThenValuesIgnoringCase) {
  ParsedXml mixed(u"<e v=\"B\"/><E n=\"1\"/><e V=\"a\"/><e n=\"-2\"/>");
  const char16_t* const n[] = {u"n"};
  ASSERT_TRUE(cXmlDoc_ConvertValues(&mixed.doc, kXmlConvertDecimal, 1, n));
  ASSERT_TRUE(cXmlDoc_BuildIndex(&mixed.doc));
  ASSERT_EQ(mixed.doc.index.count, 4u);
  const auto* order = static_cast<const std::uint16_t*>(mixed.doc.index.items);
  // Attribute n before v; within n -2 before 1 (signed); within v "a" before "B".
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(order[2], 2);
  EXPECT_EQ(order[3], 0);
}

TEST(XmlIndex, WalksByName) {
  ParsedXml x(u"<a/><b/><c/><b/>");
  ASSERT_TRUE(x.ok);
  bool testSelf = true;
  EXPECT_EQ(cXmlDoc_FindNextByName(&testSelf, 1, &x.doc, u"b"), 1);
  EXPECT_FALSE(testSelf);
  EXPECT_EQ(cXmlDoc_FindNextByName(&testSelf, 1, &x.doc, u"b"), 3);
  EXPECT_EQ(cXmlDoc_FindNextByName(&testSelf, 3, &x.doc, u"b"), -1);
  EXPECT_EQ(cXmlDoc_FindNextByName(&testSelf, 0, &x.doc, u"B"), -1);
}

TEST(XmlIndex, SetNodeValueCountsChangedIntegers) {
  ParsedXml x(u"<a n=\"1\" r=\"1.5\" t=\"x\"/>");
  ASSERT_TRUE(x.ok);
  const cXmlValue two{1, 2, 0, nullptr}, half{3, 0, 0.5, nullptr};
  EXPECT_FALSE(cXmlDoc_SetNodeValue(0, &x.doc, &two));  // not converted
  const char16_t* const n[] = {u"n"};
  const char16_t* const r[] = {u"r"};
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertDecimal, 1, n));
  ASSERT_TRUE(cXmlDoc_ConvertValues(&x.doc, kXmlConvertReal, 1, r));
  EXPECT_TRUE(cXmlDoc_SetNodeValue(0, &x.doc, &two));
  EXPECT_TRUE(cXmlDoc_SetNodeValue(0, &x.doc, &two));  // the same value: no change counted
  EXPECT_TRUE(cXmlDoc_SetNodeValue(1, &x.doc, &half));
  EXPECT_FALSE(cXmlDoc_SetNodeValue(1, &x.doc, &two));  // another kind
  EXPECT_FALSE(cXmlDoc_SetNodeValue(2, &x.doc, &two));  // a text
  EXPECT_EQ(x.doc.changes, 1u);
  cXmlValue v;
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 0, &v));
  EXPECT_EQ(v.integer, 2);
  ASSERT_TRUE(cXmlDoc_GetNodeValue(&x.doc, 1, &v));
  EXPECT_DOUBLE_EQ(v.number, 0.5);
}

TEST(XmlIndex, SetValueByKeyNeedsTheAttributeIndex) {
  ParsedXml x(u"<k name=\"speed\" value=\"1\"/><k name=\"Speed\" value=\"2\"/><k name=\"speed\" value=\"3\"/>"
              u"<k name=\"speed\"/>");
  ASSERT_TRUE(x.ok);
  const cXmlKey key{u"name", u"speed"};
  EXPECT_EQ(cXmlDoc_SetValueByKey(&key, &x.doc, u"9"), 0u);  // no index
  ASSERT_TRUE(cXmlDoc_BuildAttrIndex(&x.doc));
  EXPECT_EQ(x.doc.indexed, 0u);
  EXPECT_EQ(cXmlDoc_SetValueByKey(&key, &x.doc, u"9"), 2u);  // the exact text; the last has no "value"
  EXPECT_EQ(x.text(1), u"9");
  EXPECT_EQ(x.text(3), u"2");
  EXPECT_EQ(x.text(5), u"9");
  EXPECT_EQ(x.node(1).mark, 1u);
  EXPECT_TRUE(x.node(1).isLast());
  EXPECT_EQ(x.node(0).mark, 0xFFFFFFFFu);
}

}  // namespace

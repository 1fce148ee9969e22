// The XML parser: runs of nodes, tree links, values, entities, its limits and
// what it refuses.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/xml/xml_doc.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/xml/xml_test_support.h"

namespace {

namespace xd = kwlib::xml::detail;
using kwtest::ParsedXml;

TEST(XmlParse, EmptyElementWithAttributesIsARunMarkedAtItsLastNode) {
  ParsedXml x(u"<a x=\"1\" y=\"2\"/>");
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.count(), 2u);
  EXPECT_EQ(x.elem(0), u"a");
  EXPECT_EQ(x.elem(1), u"a");
  EXPECT_EQ(x.attr(0), u"x");
  EXPECT_EQ(x.attr(1), u"y");
  EXPECT_EQ(x.text(0), u"1");
  EXPECT_EQ(x.text(1), u"2");
  EXPECT_FALSE(x.node(0).isLast());
  EXPECT_TRUE(x.node(1).isLast());
  EXPECT_EQ(x.node(0).mark, 0xFFFFFFFFu);
}

TEST(XmlParse, TreeLinksJoinFirstNodesOfElements) {
  ParsedXml x(u"<a x=\"1\" y=\"2\"><b/><c k=\"v\"/></a>\r\n<d/>");
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.count(), 5u);  // a a b c d
  EXPECT_EQ(x.node(0).child, 2);
  EXPECT_EQ(x.node(0).next, 4);  // the next top-level element, not its own second node
  EXPECT_EQ(x.node(1).next, xd::kNoNode);
  EXPECT_EQ(x.node(2).parent, 0);
  EXPECT_EQ(x.node(2).next, 3);
  EXPECT_EQ(x.node(3).parent, 0);
  EXPECT_EQ(x.node(4).parent, xd::kNoNode);
  EXPECT_EQ(x.doc.lastTop, 4);
  EXPECT_EQ(cXmlDoc_PrevSameParent(&x.doc, 3), 2);
  EXPECT_EQ(cXmlDoc_PrevSameParent(&x.doc, 2), -1);  // node 1 belongs to the top level
}

TEST(XmlParse, TextContentBecomesTheFirstNodesValue) {
  ParsedXml mixed(u"<a><b/>text</a>");
  ASSERT_TRUE(mixed.ok);
  EXPECT_EQ(mixed.text(0), u"text");
  EXPECT_TRUE(mixed.node(0).isLast());
  EXPECT_EQ(mixed.node(0).child, 1);

  ParsedXml trailing(u"<a>\r\n   x\n  </a>");  // leading blanks and breaks cut, trailing kept, CR dropped
  ASSERT_TRUE(trailing.ok);
  EXPECT_EQ(trailing.text(0), u"x\n  ");

  ParsedXml replaces(u"<a k=\"v\" m=\"w\">content</a>");
  ASSERT_TRUE(replaces.ok);
  EXPECT_EQ(replaces.text(0), u"content");
  EXPECT_EQ(replaces.text(1), u"w");

  ParsedXml outside(u"loose <a/> words");
  ASSERT_TRUE(outside.ok);
  EXPECT_EQ(outside.count(), 1u);
  EXPECT_EQ(outside.text(0), u"(none)");
}

TEST(XmlParse, ValuesReplaceTheEightEntitiesAndDropABackslashBeforeABlank) {
  struct Case {
    std::u16string value, stored;
  };
  const Case cases[] = {
      {u"1 &lt; 2", u"1 < 2"},
      {u"&amp;&quot;&apos;&gt;", u"&\"'>"},
      {u"a&tab;b&nl;c&cr;d", u"a\tb\nc\rd"},
      {u"&copy; &amp", u"&copy; &amp"},  // unknown or unterminated: kept
      {u"a\\ b\\c", u"a b\\c"},
  };
  for (const Case& c : cases) {
    ParsedXml attribute(u"<a v=\"" + c.value + u"\"/>");
    ASSERT_TRUE(attribute.ok);
    EXPECT_EQ(attribute.text(0), c.stored);
    ParsedXml content(u"<a>" + c.value + u"</a>");
    ASSERT_TRUE(content.ok);
    EXPECT_EQ(content.text(0), c.stored);
  }
}

TEST(XmlParse, RefusesWhatItDoesNotUnderstand) {
  const std::u16string refused[] = {
      u"<a>1 > 2</a>",     // ">" in text content
      u"<a></a >",         // the closing name must be followed by ">"
      u"<a >",             // blank then ">" without an attribute
      u"<a></b>",          // closing another element
      u"</a>",             // nothing open
      u"<a v=\"x<y\"/>",   // "<" inside a value
      u"<a <b/>",          // "<" inside a tag
      u"<a/ >",            // "/" not followed by ">"
      u"<a v=1/>",         // no double quote
      u"<Item></ITEM>",    // the first spelling must be repeated
      u"<!DOCTYPE html>",  // read as an element whose tag does not parse
  };
  for (const std::u16string& text : refused) {
    ParsedXml x(text);
    EXPECT_FALSE(x.ok) << std::string(text.begin(), text.end());
  }
}

TEST(XmlParse, AcceptsCommentsDeclarationsAndOpenEnds) {
  ParsedXml skipped(u"\xFEFF<?xml version=\"1.0\"?>\n<!-- <a> x > y -->\n");
  ASSERT_TRUE(skipped.ok);
  EXPECT_EQ(skipped.count(), 0u);
  EXPECT_EQ(skipped.line, 3);

  ParsedXml open(u"<a><b k=\"1\">");
  ASSERT_TRUE(open.ok);
  EXPECT_EQ(open.count(), 2u);

  ParsedXml doctype(u"<!DOCTYPE/>");
  ASSERT_TRUE(doctype.ok);
  EXPECT_EQ(doctype.elem(0), u"!DOCTYPE");
}

TEST(XmlParse, AFailedParseKeepsItsNodesAndReportsItsLine) {
  ParsedXml x(u"<a/>\n<b k=\"1\"/>\n<c>1 > 2</c>");
  EXPECT_FALSE(x.ok);
  EXPECT_EQ(x.line, 3);
  EXPECT_EQ(x.count(), 3u);
}

TEST(XmlParse, NamesAreInternedIgnoringCaseWithTheFirstSpelling) {
  ParsedXml x(u"<Item ID=\"1\"/><ITEM id=\"2\"/><item Id=\"3\"></Item>");  // closed in the first spelling
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.count(), 3u);
  EXPECT_EQ(x.node(0).elem, x.node(1).elem);
  EXPECT_EQ(x.node(0).attr, x.node(2).attr);
  EXPECT_EQ(x.elem(2), u"Item");
  EXPECT_EQ(x.attr(1), u"ID");
}

TEST(XmlParse, ValuesUpTo2047Characters) {
  for (const auto& [length, ok] : {std::pair{2047, true}, std::pair{2048, false}}) {
    const std::u16string value(static_cast<std::size_t>(length), u'v');
    EXPECT_EQ(ParsedXml(u"<a k=\"" + value + u"\"/>").ok, ok) << length;
    EXPECT_EQ(ParsedXml(u"<a>" + value + u"</a>").ok, ok) << length;
  }
}

TEST(XmlParse, LimitsOfTheSixteenBitFieldsFailInsteadOfWrapping) {
  // Node numbers: 65535 nodes fit, one more does not.
  std::u16string elements;
  for (int i = 0; i < 65535; ++i) elements += u"<a/>";
  EXPECT_TRUE(ParsedXml(elements).ok);
  EXPECT_FALSE(ParsedXml(elements + u"<a/>").ok);

  // The element-name pool: 300 distinct names of 255 characters need more
  // than 16-bit offsets.
  std::u16string names;
  for (int i = 0; i < 300; ++i) {
    std::u16string name(255, u'n');
    name[0] = static_cast<char16_t>(u'A' + i / 26 % 26);
    name[1] = static_cast<char16_t>(u'A' + i % 26);
    name[2] = static_cast<char16_t>(u'A' + i / 676);
    names += u"<" + name + u"/>";
  }
  EXPECT_FALSE(ParsedXml(names).ok);
}

TEST(XmlParse, ANameOver255CharactersHasNoName) {
  const std::u16string longName(256, u'n');
  ParsedXml x(u"<a " + longName + u"=\"1\" k=\"2\"/>");
  ASSERT_TRUE(x.ok);
  EXPECT_EQ(x.node(0).attr, kwlib::xml::kNoName);
  EXPECT_EQ(x.attr(0), u"");
  EXPECT_EQ(cXmlDoc_GetNodeText(&x.doc, 0), nullptr);
  EXPECT_EQ(std::u16string(cXmlDoc_GetNodeText(&x.doc, 1)), u"2");
}

TEST(XmlParse, LoadFileNeedsTheByteOrderMark) {
  kwtest::TempFolder folder;
  const std::u16string text = u"<a k=\"v\"/>";
  const auto withMark = folder.write("with.xml", kwtest::utf16File(text));
  const auto without = folder.write("without.xml", kwtest::utf16File(text).substr(2));
  cXmlDoc doc;
  cXmlDoc_Init(&doc);
  std::int32_t line = 0;
  EXPECT_FALSE(cXmlDoc_LoadFile(without.u16string().c_str(), &doc, &line));
  EXPECT_FALSE(cXmlDoc_LoadFile((folder.path() / "missing.xml").u16string().c_str(), &doc, &line));
  ASSERT_TRUE(cXmlDoc_LoadFile(withMark.u16string().c_str(), &doc, &line));
  EXPECT_EQ(xd::nodeCount(&doc), 1u);
  xd::Node node;
  xd::readNode(&doc, 0, &node);
  EXPECT_EQ(std::u16string(xd::nodeName(&doc, node, 0)), u"xml");
  cXmlDoc_Clear(&doc);
}

}  // namespace

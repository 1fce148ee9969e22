// The XML reader on small documents: encodings, entities, attributes, element
// texts, navigation, and damaged input that must give nothing.

#include "script/xml/kwx_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwx_xml_test {

using script::xml::kwxXML;

// The document as a little-endian UTF-16 file with a byte-order mark.
std::string utf16File(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(KwxXml, FilesNeedADeclarationAndAWholeRoot) {
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"UTF-16 with a byte-order mark", utf16File(u"<?xml version=\"1.0\"?><root><a>x</a></root>"), true},
      {"8-bit", "<?xml version=\"1.0\"?>\r\n<root/>", true},
      {"text before the declaration", "junk<?xml?><root></root>", true},
      {"8-bit without a declaration", "<root></root>", false},
      {"UTF-16 without a declaration", utf16File(u"<root></root>"), false},
      {"unclosed element", "<?xml?><root><a></root>", false},
      {"end tag in other letter case", "<?xml?><root></ROOT>", false},
      {"mismatched end tag", "<?xml?><root><a></b></root>", false},
      {"nothing behind <", "<?xml?><root><", false},
      {"comment without its end", "<?xml?><!-- open <root/>", false},
      {"no root", "<?xml?>", false},
      {"odd-length UTF-16", utf16File(u"<?xml?><root></root>") + "x", false},
      {"truncated UTF-16", utf16File(u"<?xml?><root></ro"), false},
      {"skipped nodes", "<?xml?><!-- c --><!DOCTYPE x --><?pi?><root><![CDATA[<y>]]></root>", true},
      {"document type without its end", "<?xml?><!DOCTYPE r [<!ENTITY a \"x\">", false},
      {"document type with an open literal", "<?xml?><!DOCTYPE r SYSTEM \"r.dtd><r/>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kwxXML::FromBytes(c.bytes) != nullptr, c.opens) << c.what;
}

// A document type declaration is stepped over whole, however its literals
// and internal subset hold ">" and "]": the document after it is read, and
// what it declares is neither expanded nor fetched.
TEST(KwxXml, ADocumentTypeIsSkippedAndItsEntitiesStayUnexpanded) {
  const struct {
    const char* what;
    const char* declaration;
  } cases[] = {
      {"a public identifier", "<!DOCTYPE r PUBLIC \"-//x//DTD>y//EN\" 'http://example.invalid/r.dtd'>"},
      {"an internal subset", "<!DOCTYPE r [<!ENTITY a \"<x>]\"><!ELEMENT r ANY>]>"},
      {"nested entities (a bomb when expanded)",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"},
      {"an external entity", "<!DOCTYPE r [<!ENTITY c SYSTEM \"file:///etc/passwd\">]>"},
      {"comments and instructions in the subset", "<!DOCTYPE r [<!-- ]> --><?p ]>?><!ENTITY c 'z'>]>"},
  };
  for (const auto& c : cases) {
    const std::string file =
        std::string("<?xml version=\"1.0\"?>\r\n") + c.declaration + "\r\n<r><t k=\"v\">&c;</t></r>";
    for (const std::string& bytes : {file, utf16File(std::u16string(file.begin(), file.end()))}) {
      auto doc = kwxXML::FromBytes(bytes);
      ASSERT_TRUE(doc) << c.what;
      EXPECT_EQ(doc->GetTagName(doc->MainPosition()), u"r") << c.what;
      ASSERT_TRUE(doc->FindChildElem(u"t")) << c.what;
      EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u"k"), u"v") << c.what;
      EXPECT_EQ(doc->GetData(doc->ChildPosition()), u"&c;") << c.what;
    }
  }
}

TEST(KwxXml, TextsAttributesAndReferences) {
  const std::string file =
      "<?xml?><root><p>a &lt; b &amp; &copy;</p><q v=\"&#65;&amp;\" w='x' u=\"1\"/><c><![CDATA[<x>]]></c>"
      "<n><k/></n><e></e></root>";
  auto doc = kwxXML::FromBytes(file);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->FindChildElem(u"P"));  // without regard to case
  EXPECT_EQ(doc->GetData(doc->ChildPosition()), u"a < b & &copy;");
  ASSERT_TRUE(doc->FindChildElem(u"q"));
  EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u"V"), u"A&");  // a reference of an 8-bit file
  EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u"w"), u"");     // single quotes mean nothing
  EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u"u"), u"1");
  EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u"none"), u"");
  EXPECT_EQ(doc->GetAttrib(doc->ChildPosition(), u""), u"v");
  ASSERT_TRUE(doc->FindChildElem(u"c"));
  EXPECT_EQ(doc->GetData(doc->ChildPosition()), u"<x>");  // CDATA undecoded
  ASSERT_TRUE(doc->FindChildElem(u"n"));
  EXPECT_EQ(doc->GetData(doc->ChildPosition()), u"");  // an element with children has no data
  ASSERT_TRUE(doc->FindChildElem(u"e"));
  EXPECT_EQ(doc->GetData(doc->ChildPosition()), u"");
  EXPECT_FALSE(doc->FindChildElem(u"p"));  // only the children after the child position

  auto wide = kwxXML::FromBytes(utf16File(u"<?xml?><r v=\"&#65;\">&#66;</r>"));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->GetAttrib(wide->MainPosition(), u"v"), u"&#65;");  // UTF-16 files keep them
  EXPECT_EQ(wide->GetData(wide->MainPosition()), u"&#66;");
  auto utf8 = kwxXML::FromBytes("<?xml?><r>Zürich</r>");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->GetData(utf8->MainPosition()), u"Zürich");
  auto ansi = kwxXML::FromBytes("<?xml?><r>Z\xFCrich</r>");
  ASSERT_TRUE(ansi);
  EXPECT_EQ(ansi->GetData(ansi->MainPosition()), u"Zürich");
}

TEST(KwxXml, NavigationWalksTheTree) {
  auto doc = kwxXML::FromBytes("<?xml?><root><a><b>1</b><b>2</b><d/></a><c>3</c><c>4</c></root>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetTagName(doc->MainPosition()), u"root");
  EXPECT_FALSE(doc->OutOfElem());  // at the root
  ASSERT_TRUE(doc->Navigate(u"/root/a/b"));
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"1");
  EXPECT_EQ(doc->Depth(), 2);
  EXPECT_FALSE(doc->Navigate(u"b/"));  // b has no child to enter
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"1");
  EXPECT_TRUE(doc->FindElem(u"b"));
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"2");
  ASSERT_TRUE(doc->Navigate(u"../c"));  // out of a, then c among a's siblings
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"3");
  EXPECT_TRUE(doc->FindElem(u"C"));
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"4");
  EXPECT_FALSE(doc->FindElem(u"c"));
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"4");  // a failed step leaves the position
  ASSERT_TRUE(doc->Navigate(u"/root/"));  // enters the root; the final find moves to a's next sibling
  EXPECT_EQ(doc->GetData(doc->MainPosition()), u"3");
  EXPECT_FALSE(doc->Navigate(u"/root/x/b"));
  EXPECT_TRUE(doc->Navigate(u"\\root\\a\\.\\d"));
  EXPECT_EQ(doc->GetTagName(doc->MainPosition()), u"d");
  EXPECT_FALSE(doc->IntoElem());  // an empty element has no children
  EXPECT_TRUE(doc->OutOfElem());
  EXPECT_EQ(doc->GetTagName(doc->MainPosition()), u"a");
  EXPECT_EQ(doc->GetTagName(doc->ChildPosition()), u"d");
}

TEST(KwxXml, DeepNestingIsRefusedNotOverflowed) {
  std::string deep = "<?xml?>";
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  EXPECT_FALSE(kwxXML::FromBytes(deep));
  std::string fits = "<?xml?>";
  for (int i = 0; i < 100; ++i) fits += "<a>";
  for (int i = 0; i < 100; ++i) fits += "</a>";
  EXPECT_TRUE(kwxXML::FromBytes(fits));
}

}  // namespace kwx_xml_test

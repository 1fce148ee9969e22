// The map tool's lookup on a parsed and indexed document.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/maptool/kwlib.h"

using kwlib::maptool::cXmlDoc_Find;

namespace {

TEST(MaptoolXmlFind, FindsByNamesAndTypedValueAndHandsTheValueBack) {
  cXmlDoc doc;
  cXmlDoc_Init(&doc);
  ASSERT_TRUE(cXmlDoc_Parse(&doc, u"<r><e id=\"05\" n=\"x\"/><e id=\"5\"/><e id=\"6\"/></r>", u"Src", nullptr));
  const char16_t* const id[] = {u"id"};
  ASSERT_TRUE(cXmlDoc_ConvertValues(&doc, kXmlConvertDecimal, 1, id));
  EXPECT_EQ(cXmlDoc_Find(nullptr, &doc, u"src", u"e", nullptr, nullptr), -1);  // no index yet
  ASSERT_TRUE(cXmlDoc_BuildIndex(&doc));

  const cXmlValue five{1, 5, 0, nullptr}, text{4, 0, 0, u"X"};
  cXmlValue out;
  EXPECT_EQ(cXmlDoc_Find(&out, &doc, u"SRC", u"E", u"ID", &five), 1);  // the first of "05" and "5"
  EXPECT_EQ(out.kind, 1u);
  EXPECT_EQ(out.integer, 5);
  EXPECT_EQ(cXmlDoc_Find(&out, &doc, u"src", u"e", u"n", &text), 2);
  EXPECT_EQ(std::u16string(out.text), u"x");
  EXPECT_EQ(cXmlDoc_Find(&out, &doc, u"src", u"e", u"id", &text), -1);
  EXPECT_EQ(out.kind, 0u);

  ASSERT_TRUE(cXmlDoc_Parse(&doc, u"<more/>", u"src", nullptr));  // the index no longer covers every node
  EXPECT_EQ(cXmlDoc_Find(&out, &doc, u"src", u"e", u"id", &five), -1);
  cXmlDoc_Clear(&doc);
}

}  // namespace

#include <gtest/gtest.h>

#include "kwlib/array/c_array.h"

namespace {

TEST(WideTextRelease, TheTextIsEmptiedAndTheBlockFreed) {
  cArray text;
  cArray_Init(&text, 2, 16);
  ASSERT_TRUE(cArray_SetWideText(&text, 0, nullptr, u"Main street", false));
  ASSERT_GT(text.count, 0u);
  cArray_ReleaseWideText(&text);
  EXPECT_EQ(text.count, 0u);
  EXPECT_EQ(text.items, nullptr);
  EXPECT_EQ(text.itemSize, 2u);
  // The array serves again.
  ASSERT_TRUE(cArray_SetWideText(&text, 0, nullptr, u"x", false));
  EXPECT_EQ(static_cast<const char16_t*>(text.items)[0], u'x');
  cArray_ReleaseWideText(&text);
  cArray_ReleaseWideText(nullptr);
}

}  // namespace

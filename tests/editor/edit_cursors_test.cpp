// The edit-state cursors: every number the prompts use has an image with its
// hot spot inside; numbers that are no resources give the default cursor.

#include "editor/edit_cursors.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace editor_test {
namespace {

bool sameImage(const QImage& a, const QImage& b) { return a.size() == b.size() && a == b; }

TEST(EditCursors, EveryNumberThePromptsUse) {
  const QRect inside(0, 0, 32, 32);
  const editor::EditCursor plain = editor::EditCursorOf(10563);
  for (int number = 162; number <= 210; ++number) {
    SCOPED_TRACE(number);
    const editor::EditCursor cursor = editor::EditCursorOf(number);
    ASSERT_FALSE(cursor.image.isNull());
    EXPECT_TRUE(inside.contains(cursor.hotSpot));
    EXPECT_NE(qAlpha(cursor.image.pixel(cursor.hotSpot)), 0) << "the hot spot is drawn";
    EXPECT_FALSE(sameImage(cursor.image, plain.image)) << "a resource shows its sign";
  }
  for (const int number : {10563, 10566, 10579, 10581, 1}) {
    EXPECT_FALSE(editor::IsEditCursorResource(number));
    EXPECT_TRUE(sameImage(editor::EditCursorOf(number).image, plain.image)) << number;
  }
  EXPECT_TRUE(editor::EditCursorOf(0).image.isNull());
}

}  // namespace
}  // namespace editor_test

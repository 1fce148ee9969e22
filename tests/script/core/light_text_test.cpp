/*
 * Exercises the LightText buffer through its public methods, with local objects filled from plain
 * strings. The tests check the length, the capacity and the text after each step, since content
 * and allocated size change separately: clearing keeps the capacity and only Free brings it back
 * to 0. The expected capacities are multiples of 64 that leave room for two bytes beyond the
 * length.
 */
#include "script/core/light_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LightText, CapacityGrowsInSixtyFourByteSteps) {
  struct Case {
    int length, capacity;
  };
  // The lengths sit on both sides of each step: 62 + 2 = 64 still fits 64, 63 + 2 = 65 needs 128,
  // and 127 + 2 = 129 needs 192.
  for (const Case c : {Case{0, 64}, Case{62, 64}, Case{63, 128}, Case{126, 128}, Case{127, 192}}) {
    LightText text;
    text.InitText(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(text.Length(), c.length);
    EXPECT_EQ(text.Capacity(), c.capacity) << "length " << c.length;
    EXPECT_EQ(text.Text()[c.length], '\0');
  }
}

TEST(LightText, AppendGrowsOnlyWhenNeeded) {
  LightText text;
  text.InitText(std::string(62, 'a'));
  EXPECT_EQ(text.Capacity(), 64);
  text.AppendText("b");
  EXPECT_EQ(text.Length(), 63);
  EXPECT_EQ(text.Capacity(), 128);
  EXPECT_EQ(text.View(), std::string(62, 'a') + "b");
  LightText tail;
  tail.InitText("cd");
  text.Append(tail);
  EXPECT_EQ(text.Capacity(), 128);
  EXPECT_EQ(text.View().substr(62), "bcd");
}

TEST(LightText, AppendOfItsOwnTextSurvivesTheMove) {
  LightText text;
  text.InitText(std::string(60, 'q') + "xyz");
  text.AppendText(text.View());  // grows: the source moves with the buffer
  EXPECT_EQ(text.Length(), 126);
  EXPECT_EQ(text.View(), std::string(60, 'q') + "xyz" + std::string(60, 'q') + "xyz");
}

TEST(LightText, AssignClearAndFree) {
  LightText big;
  big.InitText(std::string(200, 'z'));
  LightText small;
  small.Init();
  EXPECT_EQ(small.Capacity(), 64);
  EXPECT_TRUE(small.IsEmpty());
  small.Assign(big);
  EXPECT_EQ(small.Capacity(), big.Capacity());
  EXPECT_EQ(small.View(), big.View());
  small.AssignText("short");
  EXPECT_EQ(small.Capacity(), big.Capacity());  // never shrinks
  EXPECT_EQ(small.View(), "short");
  // Source and target overlap here, so the bytes must be moved in a way that does not overwrite
  // what is still to be read.
  small.AssignText(small.View().substr(1));  // from inside itself
  EXPECT_EQ(small.View(), "hort");
  small.Clear();
  EXPECT_TRUE(small.IsEmpty());
  EXPECT_STREQ(small.Text(), "");
  EXPECT_EQ(small.Capacity(), big.Capacity());
  small.Free();
  EXPECT_EQ(small.Capacity(), 0);
  EXPECT_EQ(small.Length(), 0);
  EXPECT_STREQ(small.Text(), "");
  LightText copy;
  copy.InitCopy(big);
  EXPECT_EQ(copy.View(), big.View());
  EXPECT_EQ(copy.Capacity(), LightText::CapacityFor(200));
}

TEST(LightText, CapacityBeyondThirtyTwoBitsIsRefused) {
  EXPECT_EQ(LightText::CapacityFor(0x7FFFFFFF), -1);
  // 0x7FFFFFBE + 2 is 0x7FFFFFC0, the largest multiple of 64 a signed 32-bit number can hold.
  EXPECT_EQ(LightText::CapacityFor(0x7FFFFFBE), 0x7FFFFFC0);
}

}  // namespace

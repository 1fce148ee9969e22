// The array operations whose arguments or results differ between the two
// programs, side by side.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kwlib/maptool/array.h"
#include "kwlib/workbench/array.h"

namespace {

namespace wb = kwlib::workbench;
namespace mt = kwlib::maptool;

int compareArrayBytes(const void* a, const void* b) {
  return int(*static_cast<const unsigned char*>(a)) - int(*static_cast<const unsigned char*>(b));
}

struct ArrayForms {
  const char* program;
  void* (*add)(cArray* array, const void* item, std::uint32_t* index);
  void* (*addN)(cArray* array, std::uint32_t n, const void* items, std::uint32_t* index);
};

const ArrayForms kArrayForms[] = {
    {"workbench", [](cArray* a, const void* item, std::uint32_t* i) { return wb::cArray_Add(a, i, item); },
     [](cArray* a, std::uint32_t n, const void* items, std::uint32_t* i) { return wb::cArray_AddN(a, n, i, items); }},
    {"map tool", [](cArray* a, const void* item, std::uint32_t* i) { return mt::cArray_Add(a, item, i); },
     [](cArray* a, std::uint32_t n, const void* items, std::uint32_t* i) { return mt::cArray_AddN(a, n, items, i); }},
};

// Both grow a byte array by its step of 256: the 257th add reallocates once
// more, and the index reports where the item went.
TEST(ArrayForms, AddGrowsByTheStep) {
  for (const ArrayForms& f : kArrayForms) {
    cArray array;
    cArray_Init(&array, 1, 256);
    std::uint32_t index = 99;
    const unsigned char value = 7;
    ASSERT_NE(f.add(&array, &value, &index), nullptr) << f.program;
    EXPECT_EQ(index, 0u) << f.program;
    EXPECT_EQ(array.capacity, 256u) << f.program;
    EXPECT_EQ(array.reallocCount, 1) << f.program;
    for (int i = 1; i < 256; ++i) f.add(&array, &value, nullptr);
    EXPECT_EQ(array.reallocCount, 1) << f.program;
    ASSERT_NE(f.add(&array, &value, &index), nullptr) << f.program;
    EXPECT_EQ(index, 256u) << f.program;
    EXPECT_EQ(array.capacity, 512u) << f.program;
    EXPECT_EQ(array.reallocCount, 2) << f.program;
    EXPECT_EQ(static_cast<unsigned char*>(array.items)[256], 7) << f.program;
    cArray_Empty(&array);  // the grown block is kept
    EXPECT_EQ(array.reallocCount, 0) << f.program;
    EXPECT_EQ(array.capacity, 512u) << f.program;
    cArray_Free(&array);
    EXPECT_EQ(array.reallocCount, 0) << f.program;
    EXPECT_EQ(array.step, 256u) << f.program;  // kept by cArray_Free
  }
}

// A large append takes exactly what it needs, not a whole number of steps.
TEST(ArrayForms, AddNTakesWhatALargeAppendNeeds) {
  for (const ArrayForms& f : kArrayForms) {
    for (std::uint16_t itemSize : {1, 2, 4}) {
      cArray array;
      cArray_Init(&array, itemSize, 256);
      std::uint32_t index = 99;
      ASSERT_NE(f.addN(&array, 1000, nullptr, &index), nullptr) << f.program;
      EXPECT_EQ(index, 0u) << f.program;
      EXPECT_EQ(array.capacity, 1000u) << f.program;
      EXPECT_EQ(array.count, 1000u) << f.program;
      cArray_Free(&array);
    }
  }
}

// The texts appended with their terminator: the workbench may pad to whole
// words and refuses wide arrays; the map tool cuts to the given length.
TEST(ArrayForms, AddStrZ) {
  cArray text;
  cArray_Init(&text, 1, 256);
  std::uint32_t index = 99;
  ASSERT_NE(wb::cArray_AddStrZ(&text, 0, &index, "abcd", true), nullptr);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(text.count, 8u);
  EXPECT_EQ(std::memcmp(text.items, "abcd\0\0\0\0", 8), 0);
  wb::cArray_AddStrZ(&text, 0, &index, "abcd", false);
  EXPECT_EQ(index, 8u);
  EXPECT_EQ(text.count, 13u);
  wb::cArray_AddStrZ(&text, 2, nullptr, nullptr, false);  // a null text is "", whatever its length
  EXPECT_EQ(text.count, 14u);
  cArray wide;
  cArray_Init(&wide, 2, 4);
  EXPECT_EQ(wb::cArray_AddStrZ(&wide, 0, nullptr, "x", false), nullptr);
  cArray_Free(&wide);

  cArray_Empty(&text);
  mt::cArray_AddStrZ(&text, "ab", 0, &index);
  const char* copy = mt::cArray_AddStrZ(&text, "cdef", 2, &index);
  EXPECT_EQ(index, 3u);
  EXPECT_STREQ(copy, "cd");
  EXPECT_EQ(text.count, 6u);
  cArray_Free(&text);
}

// After a move the destination has the source's block and shape; the
// workbench leaves a default byte array behind, the map tool the source's
// item size and step.
TEST(ArrayForms, MoveHandsOverTheBlock) {
  const struct {
    const char* program;
    void (*move)(cArray* destination, cArray* source);
    std::uint16_t sourceItemSizeAfter;
    std::uint32_t sourceStepAfter;
  } cases[] = {{"workbench", wb::cArray_Move, 1, 256}, {"map tool", mt::cArray_Move, 2, 8}};
  for (const auto& c : cases) {
    cArray source, destination;
    cArray_Init(&source, 2, 8);
    cArray_Init(&destination, 4, 4);
    mt::cArray_AddN(&source, 3, u"abc", nullptr);
    mt::cArray_AddN(&destination, 2, nullptr, nullptr);
    void* block = source.items;
    c.move(&destination, &source);
    EXPECT_EQ(destination.items, block) << c.program;
    EXPECT_EQ(destination.itemSize, 2) << c.program;
    EXPECT_EQ(destination.count, 3u) << c.program;
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(destination.items), 3), u"abc") << c.program;
    EXPECT_EQ(source.items, nullptr) << c.program;
    EXPECT_EQ(source.count, 0u) << c.program;
    EXPECT_EQ(source.itemSize, c.sourceItemSizeAfter) << c.program;
    EXPECT_EQ(source.step, c.sourceStepAfter) << c.program;
    cArray_Free(&destination);
    cArray_Free(&source);
  }
}

// The workbench sorts a range (start, count; count clipped, -1 to the end),
// the map tool the first n items.
TEST(ArrayForms, SortRanges) {
  cArray array;
  cArray_Init(&array, 1, 256);
  mt::cArray_AddN(&array, 6, "fedcba", nullptr);
  const struct {
    std::int32_t start, n;
    const char* after;
  } workbenchSteps[] = {{2, 0, "fedcba"}, {2, 2, "fecdba"}, {3, 100, "fecabd"}, {0, -1, "abcdef"}};
  for (const auto& step : workbenchSteps) {
    wb::cArray_Sort(&array, compareArrayBytes, step.start, step.n);
    EXPECT_EQ(std::string(static_cast<const char*>(array.items), 6), step.after) << step.start << "," << step.n;
  }
  cArray_Assign(&array, 5, "edcba");
  mt::cArray_Sort(&array, 3, compareArrayBytes);
  EXPECT_EQ(std::string(static_cast<const char*>(array.items), 5), "cdeba");
  mt::cArray_Sort(&array, 100, compareArrayBytes);
  EXPECT_EQ(std::string(static_cast<const char*>(array.items), 5), "abcde");
  cArray_Free(&array);
}

}  // namespace

// Operations of the growable array that both programs share. The forms that
// differ per program are tested in workbench/ and maptool/.

#include "kwlib/array/c_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "tests/kwlib/test_support.h"

namespace {

using kwtest::bytesOf;

// Owns the block of a test array.
struct Array : cArray {
  // The defaults give a byte array, one byte per item. Braces and parentheses mean different
  // things here: Array{7, 8} takes the list constructor and holds two 32-bit values, while
  // Array(2, 8) is empty with 2-byte items and a step of 8.
  Array(std::uint16_t size = 1, std::uint32_t growStep = 256) { cArray_Init(this, size, growStep); }
  // An array of 32-bit values.
  Array(std::initializer_list<std::int32_t> values) : Array(4, 16) {
    for (std::int32_t v : values) kwlib::detail::arrayAddOne(this, &v, nullptr);
  }
  // Also runs after a test has called cArray_Free itself, so freeing twice has to stay harmless.
  ~Array() { cArray_Free(this); }
  // A copy would share the items pointer, and both destructors would then free the same block.
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  template <typename T>
  T at(std::uint32_t i) const {
    // Strides by itemSize but reads sizeof(T) bytes, so T has to match the item size. The index is
    // not checked against count; memcpy avoids any demand on alignment.
    T value;
    std::memcpy(&value, static_cast<const char*>(items) + i * itemSize, sizeof(T));
    return value;
  }
};

// The key comes first and the item second. Comparing instead of subtracting keeps the sign right
// for values far apart, where a difference would overflow.
int compareInt(const void* key, const void* item) {
  std::int32_t k, i;
  std::memcpy(&k, key, 4);
  std::memcpy(&i, item, 4);
  return k < i ? -1 : k > i ? 1 : 0;
}

TEST(CArray, InitRoundsByteStepsToWholeWords) {
  struct Case {
    std::uint16_t itemSize;
    std::uint32_t step, expected;
  } cases[] = {{1, 1, 4}, {1, 4, 4}, {1, 5, 8}, {1, 0, 0}, {2, 5, 5}, {2, 0, 0}, {8, 3, 3}};
  // Only one-byte items have their step rounded: 5 becomes 8, while 5 with two-byte items stays 5.
  // A step of 0 stays 0 in both sizes. Nothing is allocated by the init, so the plain cArray needs
  // no free.
  for (const Case& c : cases) {
    cArray array;
    cArray_Init(&array, c.itemSize, c.step);
    EXPECT_EQ(array.step, c.expected) << "item size " << c.itemSize << " step " << c.step;
    EXPECT_EQ(array.owns, 1);
    EXPECT_EQ(array.items, nullptr);
  }
}

TEST(CArray, SetAtGrowsToIndexPlusStepWithZeroFill) {
  Array array;
  // Null item data asks for a zero item. Index 1000 plus the default step of 256 gives capacity
  // 1256, and the count becomes 1000 + 1. The first allocation already counts as a reallocation.
  ASSERT_NE(cArray_SetAt(&array, 1000, nullptr), nullptr);
  EXPECT_EQ(array.capacity, 1256u);
  EXPECT_EQ(array.count, 1001u);
  EXPECT_EQ(array.reallocCount, 1);
  const auto* bytes = static_cast<const unsigned char*>(array.items);
  // Runs to the capacity, not the count, because the spare room behind the last item must be zero
  // too.
  for (std::uint32_t i = 0; i < array.capacity; ++i) ASSERT_EQ(bytes[i], 0) << i;
  const unsigned char value = 7;
  cArray_SetAt(&array, 3, &value);
  EXPECT_EQ(array.count, 1001u);  // below the count nothing is added
  EXPECT_EQ(array.at<unsigned char>(3), 7);
  EXPECT_EQ(cArray_SetAt(&array, kArraySetAtMaxIndex + 1, &value), nullptr);
}

TEST(CArray, InsertGrowsOneItemEarlyAndZeroFills) {
  Array array(4, 4);
  // Three items with a step of 4 leave exactly one free slot, the state in which the insert below
  // grows although the item would still fit.
  for (std::int32_t v : {1, 2, 3}) kwlib::detail::arrayAddOne(&array, &v, nullptr);
  ASSERT_EQ(array.capacity, 4u);
  // count + n (4) reaches the capacity: grows to count + max(n, step) = 7.
  ASSERT_NE(cArray_InsertN(&array, 1, 1, nullptr), nullptr);
  EXPECT_EQ(array.capacity, 7u);
  EXPECT_EQ(array.count, 4u);
  EXPECT_EQ(array.at<std::int32_t>(0), 1);
  // Null data leaves the opened slot zero and the old tail moves up, giving 1, 0, 2, 3.
  EXPECT_EQ(array.at<std::int32_t>(1), 0);
  EXPECT_EQ(array.at<std::int32_t>(2), 2);
  const std::int32_t nine = 9;
  ASSERT_NE(cArray_InsertAt(&array, array.count, &nine), nullptr);  // at the end appends
  EXPECT_EQ(array.at<std::int32_t>(4), 9);
  // Index 6 with 5 items would leave a gap. Inserting refuses that, whereas cArray_SetAt fills
  // such a gap with zeros.
  EXPECT_EQ(cArray_InsertAt(&array, array.count + 1, &nine), nullptr);
  EXPECT_EQ(array.count, 5u);
}

TEST(CArray, EmptyReplacesOnlyABlockThatWasGrown) {
  Array once;
  cArray_Reserve(&once, 10, nullptr);
  ASSERT_EQ(once.reallocCount, 1);
  // The five items fit into the ten reserved, so the counter stays at 1 and the block does not
  // count as grown.
  kwlib::detail::arrayAddMany(&once, 5, nullptr, nullptr);
  cArray_Empty(&once);
  EXPECT_EQ(once.count, 0u);
  EXPECT_EQ(once.reallocCount, 1);  // kept block, kept counter

  Array grown(1, 4);
  kwlib::detail::arrayAddMany(&grown, 4, "abcd", nullptr);
  // The first append takes the 4 bytes of one step, so this one has to grow the block a second
  // time.
  kwlib::detail::arrayAddMany(&grown, 4, "efgh", nullptr);
  ASSERT_EQ(grown.reallocCount, 2);
  const std::uint32_t capacity = grown.capacity;
  cArray_Empty(&grown);
  // The counter restarts at 0 while the capacity is kept, so the emptied array can take the same
  // amount again without growing.
  EXPECT_EQ(grown.reallocCount, 0);
  EXPECT_EQ(grown.capacity, capacity);
  EXPECT_NE(grown.items, nullptr);
  EXPECT_EQ(grown.count, 0u);
}

TEST(CArray, FailedGrowthLeavesTheArrayEmpty) {
  Array array(2, 4);
  // With two-byte items the new count, 3 + 0xFFFFFFF0, still fits in 32 bits, but twice that does
  // not. The request therefore fails on its size in bytes, not on a wrapped count.
  kwlib::detail::arrayAddMany(&array, 3, "aabbcc", nullptr);
  // More than 4 GiB of items can never be stored.
  EXPECT_EQ(kwlib::detail::arrayAddMany(&array, 0xFFFFFFF0u, nullptr, nullptr), nullptr);
  // The three items stored before are gone as well: after a null return a caller can't count on
  // the old contents.
  EXPECT_EQ(array.count, 0u);
  EXPECT_EQ(array.capacity, 0u);
  EXPECT_EQ(array.items, nullptr);
  // The array stays usable.
  EXPECT_NE(kwlib::detail::arrayAddOne(&array, "zz", nullptr), nullptr);
}

TEST(CArray, ViewsNeverGrowAndAreUnscrambledInPlace) {
  unsigned char block[40];
  for (int i = 0; i < 40; ++i) block[i] = static_cast<unsigned char>(i);
  unsigned char key[31];
  for (int i = 0; i < 31; ++i) key[i] = static_cast<unsigned char>(0xA0 + i);
  Array view;
  // The reference is offset 4 and count 36, so the view covers bytes 4 to 39, the end of the
  // block. The key is XORed into the caller's own bytes, starting with key[0] at the offset;
  // attaching again with the same key would scramble them once more.
  cArray_AttachView(&view, block, ArrayRef{4, 36}, key);
  EXPECT_EQ(view.owns, 0);
  EXPECT_EQ(view.count, 36u);
  EXPECT_EQ(view.capacity, 36u);
  EXPECT_EQ(block[4], 4 ^ 0xA0);
  EXPECT_EQ(block[4 + 31], (4 + 31) ^ 0xA0);  // the key cycles every 31 bytes
  EXPECT_EQ(cArray_Reserve(&view, 1, nullptr), nullptr);
  EXPECT_EQ(kwlib::detail::arrayAddOne(&view, "x", nullptr), nullptr);
  EXPECT_EQ(view.count, 36u);  // unchanged
  // One item more than the capacity of 36. Unlike the failed add above, a failed assign leaves the
  // view with a count of 0.
  EXPECT_EQ(cArray_Assign(&view, 37, nullptr), nullptr);
  EXPECT_EQ(view.count, 0u);
  // The block is on the stack and must not be released. Freeing only detaches the view and sets
  // owns back to 1.
  cArray_Free(&view);  // leaves the viewed block alone
  EXPECT_EQ(view.owns, 1);
  EXPECT_EQ(block[5], 5 ^ 0xA1);
}

TEST(CArray, AppendBlockPadsToWordsAndRecordsItsPlace) {
  Array source(2, 8);
  kwlib::detail::arrayAddMany(&source, 5, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", nullptr);
  Array bytes;
  kwlib::detail::arrayAddMany(&bytes, 3, "hdr", nullptr);
  ArrayRef ref;
  // A null key stores the bytes as they are.
  ASSERT_TRUE(cArray_AppendBlock(&source, nullptr, &bytes, &ref));
  EXPECT_EQ(ref.offset, 3u);
  EXPECT_EQ(ref.count, 5u);
  // Five two-byte items make 10 bytes, padded to 12. Only the length is padded, not the start,
  // which is why the offset above is an odd 3.
  EXPECT_EQ(bytes.count, 3u + 12u);

  // Scrambled on the way in, unscrambled by attaching the stored block.
  unsigned char key[31] = {0x5A, 0x33};
  // The copy is handed over for scrambling, so source stays plain and can serve as the reference
  // for both comparisons.
  Array copy(2, 8);
  cArray_CopyTo(&source, &copy);
  Array stored;
  ASSERT_TRUE(cArray_AppendBlock(&copy, key, &stored, &ref));
  // The first two key bytes are enough for a difference: 01 02 becomes 5B 31.
  EXPECT_NE(bytesOf(stored.items, 10), bytesOf(source.items, 10));
  // The item size has to be 2 again, since the reference counts items (5) and not bytes. The view
  // is declared after stored and so is destroyed before the block it points into.
  Array view(2, 0);
  cArray_AttachStored(&view, ref, stored.items, key);
  EXPECT_EQ(bytesOf(view.items, 10), bytesOf(source.items, 10));
}

TEST(CArray, RangeAppendCopiesOnlyItemsThatExist) {
  Array source{7, 8};
  Array bytes;
  // Asks for three items from index 1 where only one exists: the room grows by
  // three items, and only the existing one is read.
  auto* out = static_cast<std::uint8_t*>(cArray_AppendRangeBytes(&source, 1, 3, &bytes));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(bytes.count, 12u);
  // The low byte of the value 8, which comes first in little-endian order.
  EXPECT_EQ(out[0], 8);
  // Index 5 lies past both items, so nothing is copied, yet the room still grows by one item of 4
  // bytes, from 12 to 16.
  EXPECT_NE(cArray_AppendRangeBytes(&source, 5, 1, &bytes), nullptr);
  EXPECT_EQ(bytes.count, 16u);
  EXPECT_NE(cArray_AppendBytesOf(&bytes, &source), nullptr);
  EXPECT_EQ(bytes.count, 24u);
  EXPECT_EQ(cArray_AppendBytesOf(&source, &bytes), nullptr);  // the target must be a byte array
}

TEST(CArray, AddWithAZeroStepStillMakesRoom) {
  Array array(4, 0);
  const std::int32_t value = 5;
  ASSERT_NE(kwlib::detail::arrayAddOne(&array, &value, nullptr), nullptr);
  // Index plus step would give only 3 items here, one too few for index 3, so the growth can't
  // rely on the step alone.
  ASSERT_NE(cArray_SetAt(&array, 3, &value), nullptr);
  EXPECT_EQ(array.count, 4u);
  EXPECT_EQ(array.at<std::int32_t>(3), 5);
}

TEST(CArray, BytePlanesRoundTrip) {
  Array array(2, 4);
  const std::uint8_t items[] = {0x01, 0x02, 0x03, 0x04};  // 0x0201, 0x0403
  kwlib::detail::arrayAddMany(&array, 2, items, nullptr);
  Array scratch;
  ASSERT_TRUE(cArray_ToBytePlanes(&array, &scratch));
  // The first bytes of both items come first, then the second bytes: 01 02 03 04 turns into 01 03
  // 02 04. The result replaces the array's own contents.
  EXPECT_EQ(bytesOf(array.items, 4), (std::vector<unsigned char>{0x01, 0x03, 0x02, 0x04}));
  // The scratch array is optional; null works as well.
  ASSERT_TRUE(cArray_FromBytePlanes(&array, nullptr));
  EXPECT_EQ(bytesOf(array.items, 4), bytesOf(items, 4));
}

TEST(CArray, RangeAndTrimOperations) {
  Array array{0, 1, 2, 3, 4, 5};
  cArray_RemoveRange(&array, 3, 5);  // only 3 items remain after index 3
  EXPECT_EQ(array.count, 3u);
  // A length above the count is ignored and does not extend the array.
  cArray_Truncate(&array, 10);
  EXPECT_EQ(array.count, 3u);
  cArray_DropLast(&array, 1);
  EXPECT_EQ(array.count, 2u);
  std::int32_t last = -5;
  EXPECT_NE(cArray_GetLast(&array, &last), nullptr);
  EXPECT_EQ(last, 1);
  // A negative length counts as 0 and empties the array.
  cArray_Truncate(&array, -1);
  EXPECT_EQ(cArray_GetLast(&array, &last), nullptr);
  // On an empty array the output is still written, here from 1 to -1, so only the returned pointer
  // tells whether there was an item.
  EXPECT_EQ(last, -1);
  // Popping an empty array must leave 0 and not wrap the unsigned count.
  cArray_Pop(&array);
  EXPECT_EQ(array.count, 0u);
  EXPECT_EQ(cArray_FillBytes(&array, 0xFF), nullptr);
  EXPECT_EQ(cArray_GetData(&array, nullptr), nullptr);

  Array shrunk{7, 8};
  cArray_FreeExtra(&shrunk);
  EXPECT_EQ(shrunk.capacity, 2u);
  EXPECT_EQ(shrunk.at<std::int32_t>(1), 8);
  // Two items from index 1 would end past the count of 2. Writing only replaces existing items and
  // never grows the array.
  EXPECT_FALSE(cArray_WriteAt(&shrunk, 1, 2, nullptr));
  const std::int32_t nine = 9;
  EXPECT_TRUE(cArray_WriteAt(&shrunk, 1, 1, &nine));
  EXPECT_EQ(shrunk.at<std::int32_t>(1), 9);
  std::int32_t out = 0;
  EXPECT_EQ(cArray_GetAt(&shrunk, 2, &out), nullptr);
  EXPECT_EQ(out, 0);
}

TEST(CArray, TextAppends) {
  Array wide(2, 0);  // a step of 0 still accepts multi-item appends
  char16_t* copy = cArray_SetWideText(&wide, 0, nullptr, u"abcd", true);
  ASSERT_NE(copy, nullptr);
  // The appended units stay even in number: "abcd" takes 4 + 1 + 1 = 6, while "abc" below takes 3
  // + 1 = 4 and brings the count to 10.
  EXPECT_EQ(wide.count, 6u);  // even length: NUL and one more unit
  cArray_SetWideText(&wide, 0, nullptr, u"abc", true);
  EXPECT_EQ(wide.count, 10u);
  EXPECT_NE(cArray_CatWStr(&wide, u"xy", 0), nullptr);
  EXPECT_EQ(wide.count, 12u);
  EXPECT_EQ(cArray_CatStr(&wide, "x"), nullptr);  // wrong item size

  Array text;
  cArray_CatStr(&text, "ab");
  kwlib::detail::arrayAddOne(&text, "", nullptr);
  ASSERT_NE(cArray_AppendFormat(&text, "%d", 7), nullptr);
  EXPECT_STREQ(static_cast<const char*>(text.items), "ab7");
  // Three characters and the closing NUL.
  EXPECT_EQ(text.count, 4u);
}

TEST(CArray, BinarySearchFindsOrPlaces) {
  Array array{10, 20, 30};
  // For a missing key the index is where it would be inserted: 25 belongs at 2, before 30, and 35
  // at 3, which equals the count.
  struct Case {
    std::int32_t key;
    std::uint32_t index;
    bool found;
  } cases[] = {{20, 1, true}, {5, 0, false}, {25, 2, false}, {35, 3, false}, {10, 0, true}, {30, 2, true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a search that forgets to write the flag
    // fails.
    bool found = !c.found;
    EXPECT_EQ(cArray_BinarySearch(&array, compareInt, &c.key, &found), c.index) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  Array none(4, 4);
  bool found = true;
  const std::int32_t key = 1;
  EXPECT_EQ(cArray_BinarySearch(&none, compareInt, &key, &found), 0u);
  EXPECT_FALSE(found);
}

TEST(CArray, BinarySearchAgreesWithLowerBoundOnEveryShape) {
  // Sizes 0 to 11 take the halving through odd and even lengths. The items are 0, 2, 4 and so on,
  // so odd keys fall between two items, and -1 and 2 * n fall outside.
  for (std::int32_t n = 0; n < 12; ++n) {
    Array array(4, 4);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t v = 2 * i;
      kwlib::detail::arrayAddOne(&array, &v, nullptr);
    }
    for (std::int32_t key = -1; key <= 2 * n; ++key) {
      bool found = false;
      const std::uint32_t index = cArray_BinarySearch(&array, compareInt, &key, &found);
      EXPECT_EQ(found, key >= 0 && key % 2 == 0 && key < 2 * n) << n << " " << key;
      // Key 3 gives 2, the place of item 4, and key 4 gives 2 as well; -1 gives 0 and 2 * n gives
      // n.
      EXPECT_EQ(index, static_cast<std::uint32_t>((key + 1) / 2)) << n << " " << key;
    }
  }
}

TEST(CArray, RunsOfEqualItems) {
  Array array{1, 2, 2, 2, 3};
  std::uint32_t length = 99;
  const std::int32_t two = 2, four = 4;
  EXPECT_EQ(cArray_FindRun(&array, compareInt, &two, &length), 1u);
  EXPECT_EQ(length, 3u);
  // For a missing key the length of 0 is the sign to check; index 5 is merely the position behind
  // the last item.
  EXPECT_EQ(cArray_FindRun(&array, compareInt, &four, &length), 5u);
  EXPECT_EQ(length, 0u);

  // Records keyed at byte 8; the key record holds its value at byte 4.
  Array records(12, 4);
  for (std::int32_t key : {1, 2, 2, 2, 3}) {
    std::int32_t record[3] = {0, 0, key};
    kwlib::detail::arrayAddOne(&records, record, nullptr);
  }
  // No compare function is passed, so the search relies on these fixed offsets in the record and
  // in the key.
  const std::int32_t keyRecord[2] = {0, 2};
  EXPECT_EQ(cArray_FindEqualRun(&records, keyRecord, &length), 1u);
  EXPECT_EQ(length, 3u);

  // Pairs: the first of the equal items.
  Array pairs(8, 4);
  const std::int32_t pairItems[][2] = {{1, 1}, {1, 5}, {1, 5}, {1, 5}, {2, 0}};
  for (const auto& pair : pairItems) kwlib::detail::arrayAddOne(&pairs, pair, nullptr);
  const std::int32_t pairKey[2] = {1, 5};
  bool found = false;
  // Halving five items looks at index 2 first, which already matches, so the search has to go on
  // to the start of the run. {1, 1} shares the first value, so both values must be compared.
  EXPECT_EQ(cArray_FindFirstPair(&pairs, pairKey, &found), 1u);
  EXPECT_TRUE(found);
}

}  // namespace

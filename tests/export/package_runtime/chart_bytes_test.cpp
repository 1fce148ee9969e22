#include "export/package_runtime/detail/chart_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "export/package_runtime/chart_memory.h"

namespace runtime::detail {
namespace {

constexpr std::size_t kMapped = ChartBytes::kMappedFrom;
constexpr std::size_t kPiece = 4096;

std::uint8_t patternAt(std::size_t at) { return static_cast<std::uint8_t>(at * 7 + at / 251 + 1); }

// Appends `bytes` of the pattern in one piece.
void appendPattern(ChartBytes& array, std::size_t bytes) {
  std::size_t at = 0;
  ASSERT_TRUE(array.append(bytes, 1, &at));
  for (std::size_t k = 0; k < bytes; ++k) array.data()[at + k] = patternAt(at + k);
}

// Appends pieces of the pattern until the array holds at least `bytes`.
void fillTo(ChartBytes& array, std::size_t bytes) {
  while (array.size() < bytes) appendPattern(array, kPiece);
}

// The first byte from `from` on that is not the pattern's, or size().
std::size_t firstChanged(const ChartBytes& array, std::size_t from = 0) {
  for (std::size_t k = from; k < array.size(); ++k)
    if (array.data()[k] != patternAt(k)) return k;
  return array.size();
}

std::size_t firstNonZero(const ChartBytes& array, std::size_t from) {
  for (std::size_t k = from; k < array.size(); ++k)
    if (array.data()[k] != 0) return k;
  return array.size();
}

// An element pool grows past the mapped size piece by piece, moving into
// mapped blocks and between them: every byte written before stays, and
// what is appended reads as zeros, also where a truncation left the
// block's old bytes.
TEST(ChartBytes, AnArrayGrownIntoMappedBlocksKeepsItsBytesAndAppendsZeros) {
  ChartBytes array;
  fillTo(array, 3 * kMapped + 1);
  EXPECT_EQ(firstChanged(array), array.size());
  EXPECT_GE(array.capacity(), array.size());

  const std::size_t half = array.size() / 2;
  array.truncate(half);
  std::size_t at = 0;
  ASSERT_TRUE(array.append(kMapped, 1024, &at));
  EXPECT_EQ(at, half);
  EXPECT_EQ(firstChanged(array), half);
  EXPECT_EQ(firstNonZero(array, half), array.size());
}

// A growth that cannot have the memory fails and leaves the array as it
// was, whether it was to move from the C run time's memory to a mapped
// block or from one mapped block to another; when only the growth by half
// fails, the array takes just what it needs.
TEST(ChartBytes, AFailedGrowthKeepsTheArray) {
  struct Case {
    const char* what;
    std::size_t filled;
    int failures;
    bool appended;
  };
  for (const Case c : {Case{"into a mapped block, no memory", kMapped - kPiece, 2, false},
                       Case{"into a mapped block, only what it needs", kMapped - kPiece, 1, true},
                       Case{"between mapped blocks, no memory", 2 * kMapped, 2, false},
                       Case{"between mapped blocks, only what it needs", 2 * kMapped, 1, true}}) {
    ChartBytes array;
    appendPattern(array, c.filled);  // the capacity is what it holds
    // Up to the capacity an append takes no memory: this one must grow.
    const std::size_t grow = array.capacity() - array.size() + 1;
    const std::size_t before = array.size();
    jChartMem_FailRequests(0, c.failures);
    std::size_t at = 0;
    const bool appended = array.append(grow, 1, &at);
    jChartMem_FailRequests(0, 0);
    EXPECT_EQ(appended, c.appended) << c.what;
    EXPECT_EQ(array.size(), before + (c.appended ? grow : 0)) << c.what;
    EXPECT_EQ(firstChanged(array), before) << c.what;
    if (c.appended) {
      EXPECT_EQ(at, before) << c.what;
      EXPECT_EQ(firstNonZero(array, before), array.size()) << c.what;
    }
  }
}

// A mapped array keeps its block through a swap and a shrink, and each
// array hands back its own kind of memory (a mapped block given to the C
// run time's free would fail there).
TEST(ChartBytes, AMappedArrayKeepsItsBlockThroughSwapAndShrink) {
  ChartBytes mapped, small;
  fillTo(mapped, kMapped + kPiece);
  fillTo(small, kPiece);
  const std::size_t mappedSize = mapped.size();
  mapped.swap(small);
  EXPECT_EQ(small.size(), mappedSize);
  EXPECT_EQ(mapped.size(), kPiece);
  small.shrinkToFit();
  mapped.shrinkToFit();
  EXPECT_EQ(firstChanged(small), mappedSize);
  EXPECT_EQ(firstChanged(mapped), kPiece);
  small.release();
  EXPECT_TRUE(small.empty());
  fillTo(small, kPiece);
  EXPECT_EQ(firstChanged(small), kPiece);
}

}  // namespace
}  // namespace runtime::detail

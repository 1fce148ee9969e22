// Numbers read from a feature's attribute list, one code at a time and
// several in one walk.

#include "chart/model/detail/feature_rows.h"
#include "convert/attr_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "chart/model/feature_types.h"
#include "tests/chart/feature_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Value = chart::test::AttrValue;
using chart::test::packedList;

Bytes doubleBytes(double value) {
  Bytes bytes(8);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

// A feature whose attribute block holds the given list bytes.
struct ListedFeature {
  explicit ListedFeature(Bytes listBytes) : bytes(std::move(listBytes)) {
    block.list = reinterpret_cast<ChAttrList*>(bytes.data());
    record.block = &block;
  }
  Bytes bytes;
  ChAttrBlock block{};
  ChFeature record{};
};

// What one walk finds is what a look-up per code finds: each code's first
// value, a text answering nothing, codes above 32767, absent codes, a code
// asked twice, and a list whose last value runs past its end.
TEST(AttrValuesTest, SeveralNumbersInOneWalkAreTheNumbersOneByOne) {
  const std::vector<Value> values = {
      {6, 6, {7, 0, 0, 0}},
      {133, 1, {3}},
      {133, 1, {9}},
      {116, 8, {'x', 0}},
      {static_cast<std::int16_t>(61230), 14, {0xF4, 0x01}},
      {1653, 3, doubleBytes(2.5)},
      {17508, 5, {0xFE, 0xFF}},
  };
  Bytes damaged = packedList(values);
  damaged[0] = static_cast<std::uint8_t>(damaged[0] - 1);  // the last value now runs past the end
  const std::vector<std::int32_t> codes = {133, 116, 61230, 1653, 999, 6, 133, 17508};
  for (const Bytes& list : {packedList(values), damaged, packedList({})}) {
    ListedFeature feature(list);
    std::vector<std::optional<double>> numbers(codes.size(), 42.0);
    ConvNumberAttrs(&feature.record, codes, numbers.data());
    for (std::size_t k = 0; k < codes.size(); ++k)
      EXPECT_EQ(numbers[k], ConvNumberAttr(&feature.record, codes[k])) << codes[k] << " of a list of " << list.size();
  }
  ListedFeature whole(packedList(values));
  std::vector<std::optional<double>> numbers(codes.size());
  ConvNumberAttrs(&whole.record, codes, numbers.data());
  EXPECT_EQ(numbers, (std::vector<std::optional<double>>{3, std::nullopt, 500, 2.5, std::nullopt, 7, 3, -2}));

  // Many codes at once, and no feature at all.
  std::vector<std::int32_t> many;
  for (std::int32_t code = 0; code < 70; ++code) many.push_back(code % 2 ? 133 : 6 + code);
  std::vector<std::optional<double>> manyNumbers(many.size(), 42.0);
  ConvNumberAttrs(&whole.record, many, manyNumbers.data());
  for (std::size_t k = 0; k < many.size(); ++k) EXPECT_EQ(manyNumbers[k], ConvNumberAttr(&whole.record, many[k])) << k;
  ConvNumberAttrs(nullptr, codes, numbers.data());
  EXPECT_EQ(numbers, std::vector<std::optional<double>>(codes.size()));
}

}  // namespace

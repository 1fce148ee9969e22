/*
 * Combines an attribute's current stored value with an operand of the same type. CombineBatchValue
 * decodes both, treats lists as sets of elements and numbers as arithmetic, and encodes the result
 * again. Numeric results pass through WrapIntoRange before they are stored. An empty result means
 * that nothing was combined, and the inputs are not changed.
 */
#include "editor/batch_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace editor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The elements of a byte (2) or 16-bit (22) list.
std::vector<std::uint16_t> listOf(int type, const std::uint8_t* stored) {
  std::vector<std::uint16_t> values;
  // A missing value counts as an empty list, so callers need not test for null.
  if (!stored) return values;
  if (type == 2) {
    for (int i = 0; i < stored[0]; ++i) values.push_back(stored[1 + i]);
  } else {
    const int count = stored[0] | stored[1] << 8;
    for (int i = 0; i < count; ++i) values.push_back(static_cast<std::uint16_t>(stored[2 + 2 * i] | stored[3 + 2 * i] << 8));
  }
  return values;
}

Bytes storedList(int type, const std::vector<std::uint16_t>& values) {
  Bytes out;
  // The limit is the largest count the count field can hold; elements beyond it are dropped so
  // that count and content agree.
  const std::size_t limit = type == 2 ? 0xFF : 0xFFFF;
  const std::size_t count = std::min(values.size(), limit);
  if (type == 2) {
    out.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(values[i]));
  } else {
    out.push_back(static_cast<std::uint8_t>(count));
    out.push_back(static_cast<std::uint8_t>(count >> 8));
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(static_cast<std::uint8_t>(values[i]));
      out.push_back(static_cast<std::uint8_t>(values[i] >> 8));
    }
  }
  return out;
}

struct NumberType {
  int bytes;
  bool isSigned;
  bool isReal;
};

// An empty result marks a type without arithmetic; both IsBatchArithmeticType and
// CombineBatchValue depend on it.
std::optional<NumberType> numberType(int type) {
  switch (type) {
    case 3: return NumberType{8, true, true};
    case 4: return NumberType{1, true, false};
    case 5: return NumberType{2, true, false};
    case 6: return NumberType{4, true, false};
    case 252: return NumberType{1, false, false};
    case 251: return NumberType{2, false, false};
    case 250: return NumberType{4, false, false};
    default: return std::nullopt;
  }
}

double readNumber(const NumberType& t, const std::uint8_t* stored) {
  if (!stored) return 0;
  if (t.isReal) {
    double value = 0;
    std::memcpy(&value, stored, 8);
    return value;
  }
  std::uint32_t bits = 0;
  for (int i = 0; i < t.bytes; ++i) bits |= static_cast<std::uint32_t>(stored[i]) << (8 * i);
  if (!t.isSigned) return static_cast<double>(bits);
  // The value's top bit is moved to bit 31 and shifted back, which copies the sign down: the byte
  // FE becomes FE000000 and then -2.
  const int shift = 32 - 8 * t.bytes;
  return static_cast<double>(static_cast<std::int32_t>(bits << shift) >> shift);
}

// Integers are computed in the width of the type: the result wraps as the
// stored number would.
Bytes storedNumber(const NumberType& t, double value) {
  Bytes out(static_cast<std::size_t>(t.bytes));
  if (t.isReal) {
    std::memcpy(out.data(), &value, 8);
    return out;
  }
  // Only the low bytes are kept. 130 in a signed byte is stored as 82, which reads back as -126.
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value)));
  for (int i = 0; i < t.bytes; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return out;
}

}  // namespace

double WrapIntoRange(double value, const ValueRange& range) {
  if (!range.hasMax && !range.hasMin) return value;
  const double max = range.hasMax ? range.max : value;
  const double min = range.hasMin ? range.min : value;
  // A missing bound counts as 0 here, so a maximum of 100 alone gives a span of 100, and 250
  // becomes 50.
  const double span = (range.hasMax ? range.max : 0) - (range.hasMin ? range.min : 0);
  // Without a span the repeated steps would never end: the value stays.
  if (!(span > 0)) return value;
  // Whole spans are taken off in one step. In the range 0 to 360, 370 becomes 10 and -30 becomes
  // 330, while 360 itself stays because it is not above the maximum.
  if (range.hasMax && value > max) value -= std::ceil((value - max) / span) * span;
  if (range.hasMin && value < min) value += std::ceil((min - value) / span) * span;
  return value;
}

bool IsBatchArithmeticType(int type) { return type == 2 || type == 22 || numberType(type).has_value(); }

std::optional<Bytes> CombineBatchValue(int type, BatchMode mode, const std::uint8_t* current,
                                       const std::uint8_t* operand, const ValueRange& range) {
  if (mode == BatchMode::Set || !operand) return std::nullopt;
  // Adding to an absent value gives no combined result. In the other mode an absent number counts
  // as 0 and an absent list as empty.
  if (mode == BatchMode::Add && !current) return std::nullopt;
  if (type == 2 || type == 22) {
    const std::vector<std::uint16_t> present = listOf(type, current);
    const std::vector<std::uint16_t> given = listOf(type, operand);
    std::vector<std::uint16_t> result;
    if (mode == BatchMode::Add) {
      // The operand's elements come first, then the present ones it lacks, in reverse order: {1,
      // 2, 3} with {2, 5} gives {2, 5, 3, 1}. The other mode keeps the order and gives {1, 3}.
      result = given;
      for (auto value = present.rbegin(); value != present.rend(); ++value)
        if (std::find(given.begin(), given.end(), *value) == given.end()) result.push_back(*value);
    } else {
      for (const std::uint16_t value : present)
        if (std::find(given.begin(), given.end(), value) == given.end()) result.push_back(value);
    }
    return storedList(type, result);
  }
  const std::optional<NumberType> number = numberType(type);
  if (!number) return std::nullopt;
  const double o = readNumber(*number, current);
  const double w = readNumber(*number, operand);
  double value = mode == BatchMode::Add ? o + w : o - w;
  // Integers wrap in their own width before the range is applied, and the order matters: for type
  // 4 and the range 0 to 100, 120 + 10 becomes -126 and then 74, whereas wrapping 130 directly
  // would give 30.
  if (!number->isReal) value = readNumber(*number, storedNumber(*number, value).data());
  return storedNumber(*number, WrapIntoRange(value, range));
}

}  // namespace editor

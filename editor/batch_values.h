#pragma once
// The value arithmetic of the batch edit of queried objects: a row's value
// set, added to or subtracted from each object's value, numbers brought
// back into the attribute's range, lists merged or thinned. No widget.

#include <cstdint>
#include <optional>
#include <vector>

namespace editor {

enum class BatchMode { Set, Add, Subtract };

// An attribute's limits as the dictionary gives them.
struct ValueRange {
  bool hasMin = false;
  bool hasMax = false;
  double min = 0;
  double max = 0;
};

// The value brought into the range: above max it is lowered by (max - min)
// until it is not, below min raised by (max - min) until it is not. Only a
// range whose max exceeds its min wraps; the steps are taken at once.
double WrapIntoRange(double value, const ValueRange& range);

// Whether Add and Subtract compute with values of the type (numbers and
// byte or 16-bit lists).
bool IsBatchArithmeticType(int type);

// The new stored value of an object for Add or Subtract: current is the
// object's value (null: absent), operand the row's. Nothing when the object
// keeps its value (Add on an absent value, a type without arithmetic).
std::optional<std::vector<std::uint8_t>> CombineBatchValue(int type, BatchMode mode, const std::uint8_t* current,
                                                           const std::uint8_t* operand, const ValueRange& range);

}  // namespace editor

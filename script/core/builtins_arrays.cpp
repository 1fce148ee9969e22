// Array built-ins: arrays of values addressed by handles (interpreter_handles.cpp
// allocates and checks them), positions from 1 to count.

#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {

// The longest "ArReport*0" text, in units.
constexpr std::size_t kLargestArrayReport = 65533;

}  // namespace

bool kwxProc::ArrayPositionValid(int position, std::size_t last) {
  if (position >= 1 && static_cast<std::size_t>(position) <= last) return true;
  Fail("outbound index: " + std::to_string(position));
  return false;
}

int kwxProc::Builtin_ArCreate_1() {
  PushInt(ArCreate(PopInt()));
  return 0;
}

int kwxProc::Builtin_ArAdd_2() {
  const kwxVariant& value = PopValue();
  const int handle = PopInt();
  PushInt(ArAdd(handle, value));
  return 0;
}

int kwxProc::Builtin_ArSize_1() {
  PushInt(ArSize(PopInt()));
  return 0;
}

int kwxProc::Builtin_ArGet_2() {
  const int position = PopInt();
  const int handle = PopInt();
  const kwxVariant* element = ArElement(handle, position);
  if (element) PushValue(*element);
  else PushInt(0);
  return 0;
}

// The frame of the positional edits: -1 for an illegal handle, -2 for a
// position outside 1 to count + extraPositions, else the edit and the new
// count.
template <class Edit>
int kwxProc::EditArrayAt(int handle, int position, std::size_t extraPositions, Edit edit) {
  kwxVarArray* array = ArrayFromHandle(handle);
  if (!array) {
    PushInt(-1);
  } else if (!ArrayPositionValid(position, array->items.size() + extraPositions)) {
    PushInt(-2);
  } else {
    edit(array->items, array->items.begin() + (position - 1));
    PushInt(static_cast<std::int32_t>(array->items.size()));
  }
  return 0;
}

int kwxProc::Builtin_ArSetAt_3() {
  const kwxVariant& value = PopValue();
  const int position = PopInt();
  return EditArrayAt(PopInt(), position, 0, [&](auto&, auto at) { *at = value; });
}

int kwxProc::Builtin_ArInsertAt_3() {
  const kwxVariant& value = PopValue();
  const int position = PopInt();
  return EditArrayAt(PopInt(), position, 1, [&](auto& items, auto at) { items.insert(at, value); });
}

int kwxProc::Builtin_ArRemoveAt_2() {
  const int position = PopInt();
  return EditArrayAt(PopInt(), position, 0, [](auto& items, auto at) { items.erase(at); });
}

int kwxProc::Builtin_ArAppend_2() {
  const int otherHandle = PopInt();
  kwxVarArray* array = ArrayFromHandle(PopInt());
  const kwxVarArray* other = array ? ArrayFromHandle(otherHandle) : nullptr;
  if (!array || !other) {
    PushInt(-1);
    return 0;
  }
  if (array == other) throw std::invalid_argument("an array appended to itself");
  const std::size_t first = array->items.size() + 1;
  array->items.insert(array->items.end(), other->items.begin(), other->items.end());
  PushInt(static_cast<std::int32_t>(first));
  return 0;
}

// "ArSort*2" (keys, values): the values reordered by the ascending order of
// their keys; the key array keeps its order unless it is the value array.
int kwxProc::Builtin_ArSort_2() {
  const int valueHandle = PopInt();
  const int keyHandle = PopInt();
  const kwxVarArray* keys = ArrayFromHandle(keyHandle);
  kwxVarArray* values = keys ? ArrayFromHandle(valueHandle) : nullptr;
  if (!keys || !values) {
    PushInt(0);
    return 0;
  }
  if (keys->items.size() != values->items.size()) {
    Fail("sizes mismatch");
    PushInt(0);
    return 0;
  }
  if (keys->items.size() < 2) {
    PushInt(1);
    return 0;
  }
  std::vector<std::size_t> order;
  try {
    order.resize(keys->items.size());
  } catch (const std::bad_alloc&) {
    Fail("no memory to sort");
    PushInt(0);
    return 0;
  }
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A merge sort: the ordering of reals is no strict weak order when a NaN
  // takes part, which a merge tolerates.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kwxVariant::CompareForSort(keys->items[a], keys->items[b]) < 0;
  });
  try {
    std::vector<kwxVariant> sorted;
    sorted.reserve(order.size());
    for (const std::size_t from : order) sorted.push_back(values->items[from]);
    values->items = std::move(sorted);
    values->createdAt = FormatPosition();
  } catch (const std::bad_alloc&) {
    Fail("no memory to create array");
    PushInt(0);
    return 0;
  }
  PushInt(1);
  return 0;
}

// "ArBSearch*2" on an array sorted for searching: the halving of the original,
// whose last comparison is made in the element's type.
int kwxProc::Builtin_ArBSearch_2() {
  const kwxVariant& value = PopValue();
  const kwxVarArray* array = ArrayFromHandle(PopInt());
  if (!array) {
    PushInt(0);
    return 0;
  }
  const auto at = [&](std::int64_t position) -> const kwxVariant& {
    return array->items[static_cast<std::size_t>(position - 1)];
  };
  std::int64_t lo = 1, hi = static_cast<std::int64_t>(array->items.size());
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    const int order = kwxVariant::CompareForSearch(value, at(mid));
    if (order == 0) {
      PushInt(static_cast<std::int32_t>(mid));
      return 0;
    }
    if (order < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  const bool found = lo == hi && kwxVariant::CompareForSearch(at(lo), value) == 0;
  PushInt(found ? static_cast<std::int32_t>(lo) : 0);
  return 0;
}

int kwxProc::Builtin_ArFree_1() {
  PushInt(ArFree(PopInt()));
  return 0;
}

int kwxProc::Builtin_ArFreeAll_0() {
  FreeAllArrays();
  PushInt(0);
  return 0;
}

int kwxProc::Builtin_ArReport_0() {
  std::u16string report;
  for (std::size_t i = 0; i < m_arrays.size(); ++i) {
    const kwxVarArray* array = m_arrays[i].get();
    if (!array) continue;
    char counts[32];
    std::snprintf(counts, sizeof counts, "%d(%d)\r\n", static_cast<int>(i + 1), static_cast<int>(array->items.size()));
    const std::u16string line = script::wideFromAnsi(array->createdAt + counts);
    if (report.size() + line.size() > kLargestArrayReport) break;
    report += line;
  }
  PushValueOf(report);
  return 0;
}

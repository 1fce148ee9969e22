#include "editor/queried_filter.h"

#include <algorithm>

namespace editor {

namespace {

// The four bytes in memory order as one number whose host comparison is
// their byte-wise comparison.
std::uint32_t byteOrderKey(std::uint32_t reference) {
  return (reference & 0xFF) << 24 | ((reference >> 8) & 0xFF) << 16 | ((reference >> 16) & 0xFF) << 8 |
         (reference >> 24);
}

}  // namespace

bool referenceBefore(std::uint32_t a, std::uint32_t b) { return byteOrderKey(a) < byteOrderKey(b); }

bool Filter::Contains(std::uint8_t kind, std::int32_t row) const {
  if (!inUse) return true;
  return std::binary_search(references.begin(), references.end(), makeReference(kind, row), referenceBefore);
}

void Filter::Remove(std::uint8_t kind, std::int32_t row) {
  const std::uint32_t wanted = makeReference(kind, row);
  const auto at = std::lower_bound(references.begin(), references.end(), wanted, referenceBefore);
  if (at != references.end() && *at == wanted) references.erase(at);
}

void Filter::AddMany(std::uint8_t kind, std::int32_t count, const std::int32_t* rows) {
  for (std::int32_t i = 0; rows && i < count; ++i) references.push_back(makeReference(kind, rows[i]));
  std::sort(references.begin(), references.end(), referenceBefore);
  inUse = true;
}

}  // namespace editor

// A source with one hand-written product code, which the code-constant check
// must report although the allow list does not know this file.

#include <cstdint>

namespace {

constexpr std::int32_t kRoadClassAttr = 17508;

}  // namespace

#pragma once
// The failure the triangulator raises when a record block cannot be allocated.
// The callers of the mesh (the cell builders, the relief model) catch it and
// count the conversion as failed; it carries the result code the rest of the
// map tool reports (0x8007000E, out of memory).

#include <cstdint>
#include <stdexcept>

namespace kwgeom {

inline constexpr std::int32_t kResultOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);

class ResultError : public std::runtime_error {
 public:
  ResultError(std::int32_t code, const char* what) : std::runtime_error(what), m_code(code) {}
  std::int32_t code() const { return m_code; }

 private:
  std::int32_t m_code;
};

}  // namespace kwgeom

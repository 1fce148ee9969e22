#pragma once
// Filter: one queried-object set of the editor, a sorted array of object
// references (row << 8 | kind) with its in-use flag, queried presentation
// and colour.

#include <cstdint>
#include <vector>

namespace editor {

inline constexpr std::uint8_t kFeatureReferenceKind = 64;

// The references' order: their four little-endian bytes compared one by one,
// the kind byte first, then the row from its lowest byte up. It is the
// order binary searches and every stored list of the sets use; a host
// integer comparison would order them differently.
bool referenceBefore(std::uint32_t a, std::uint32_t b);

struct Filter {
  std::vector<std::uint32_t> references;  // sorted by referenceBefore, no repeats
  bool inUse = false;
  bool queriedPresentation = false;
  std::int32_t colour = -1;  // -1 none

  // True when the set is not in use, else when row << 8 | kind is in it.
  bool Contains(std::uint8_t kind, std::int32_t row) const;
  // Removes that reference when present.
  void Remove(std::uint8_t kind, std::int32_t row);
  // Appends row << 8 | kind for each row, sorts, and puts the set in use
  // (repeats are the caller's concern).
  void AddMany(std::uint8_t kind, std::int32_t count, const std::int32_t* rows);
  // Empty, not in use, no queried presentation, colour -1.
  void Reset() { *this = Filter{}; }
};

inline std::uint32_t makeReference(std::uint8_t kind, std::int32_t row) {
  return static_cast<std::uint32_t>(row) << 8 | kind;
}

}  // namespace editor

#pragma once
// Feature-table deltas: what turns a newer feature table back into an older
// one, so that the chart editor's older snapshots need not keep full copies.
//
// The stream is 32-bit little-endian words; byte runs are zero-padded to a
// multiple of four. Each operation is its code and operands, applied in
// order to a copy of the newer table:
//   1 first, count, per block: class, dictionary index, n, n list bytes
//       grow the attribute blocks to first + count (zeroed), set those blocks
//   2 count                     shrink the attribute blocks to count
//   3 index, class, dictionary index, n, n list bytes   replace one block
//   4 first, count, per row: feature image
//       grow every per-row table to first + count rows (zeroed), set rows
//   5 first, count              make those rows free: record, identifier,
//                               user value and links cleared
//   6 row, feature image        set one row
//   7 change counter, live count, dictionary count (last, never alone)
// A feature image is eleven words and the links: attribute block index
// (0xFFFFFFFF none), the 10-byte identifier (three words: agency u16,
// number u32, subdivision u16, last u16), user value, flag word, geometry
// reference, the reserved byte after the flag word, record version, the
// reserved word after the block, link count k, then k link words.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/feature_types.h"

// Collects the words of a delta. Room grows to the size needed rounded up to
// 1024 bytes and never past kMaxBytes: a write that would need more fails,
// empties the writer and leaves it failed.
class DeltaWriter {
 public:
  static constexpr std::size_t kMaxBytes = 1u << 20;
  static constexpr std::size_t kGrowthBytes = 1024;

  bool word(std::uint32_t value);
  // The bytes zero-padded to a multiple of four.
  bool bytes(const void* data, std::size_t count);

  bool ok() const { return !m_failed; }
  std::size_t size() const { return m_data.size(); }
  std::size_t capacity() const { return m_data.capacity(); }
  const std::vector<std::uint8_t>& data() const { return m_data; }
  std::vector<std::uint8_t> take() { return std::move(m_data); }

 private:
  bool makeRoom(std::size_t more);

  std::vector<std::uint8_t> m_data;
  bool m_failed = false;
};

// The delta that turns newer into older. False (impossible) when the dataset
// parameter records, the table flags or stored header fields, the
// dictionaries or the held updates differ, when a pair of named blocks
// differs (the delta carries none of them), or when the delta would pass
// 1 MiB. Equal tables give true and an empty delta.
bool EncodeFeatureDelta(const ChFeatureTable* older, const ChFeatureTable* newer, std::vector<std::uint8_t>* delta);

// A copy of current with the delta applied; geometryChanged (when given)
// tells whether a row's geometry reference came, went or changed. Null for
// a damaged stream or no memory (nothing is left behind then).
ChFeatureTable* ApplyFeatureDelta(const ChFeatureTable* current, std::span<const std::uint8_t> delta,
                                  bool* geometryChanged);

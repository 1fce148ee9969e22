#pragma once
// The compiled dictionary file (.dic). All integers little-endian, no padding:
//
//   offset  size    content
//   0       64      banner text, NUL-padded ("Lexor 1.7 (c) 2007"; "Lexor 1.0 ..." is read too)
//   64      128     title text, NUL-padded
//   192     4       string pool size S
//   196     S       string pool: NUL-terminated texts
//   then    4 + 4P  count P of the string-pointer table, then P pool offsets
//   then    4 + B   byte array size B, then the bytes
//   then    4 + 2n  16-bit array: count, elements
//   then    4 + 4n  32-bit array: count, elements
//   then    4 + 4n  float array: count, elements
//   then    4 + 8n  double array: count, elements
//   then    2       count R of top-level nodes (signed)
//   then            R nodes
//
// A node: name offset (4), key (4), type (2), count (2), then
//   count 0   nothing
//   count 1   datum: its child node; real8: double index (4); string: pool
//             offset (4); other types: the value word (4; 8- and 16-bit values
//             in its low bytes, the rest zero)
//   count ≥2  datum: count child nodes; other types: index of the first
//             element in the type's array (4; byte offset, element index, or
//             entry of the string-pointer table)

#include <cstddef>
#include <span>
#include <vector>

#include "support/dictionary/detail/flat_tree.h"

namespace dictionary::detail {

inline constexpr std::size_t kBannerSize = 64;
inline constexpr const char* kBanner = "Lexor 1.7 (c) 2007";
inline constexpr const char* kBannerVersion10 = "Lexor 1.0";
inline constexpr std::size_t kNodeHeaderSize = 12;

// Thrown by decodeDic besides ShortData and DamagedTree.
struct BadBanner {};
struct NoTopLevelItem {};

std::vector<std::byte> encodeDic(const FlatTree& tree);
// The title comes from the file; the folder stays empty.
FlatTree decodeDic(std::span<const std::byte> data);

}  // namespace dictionary::detail

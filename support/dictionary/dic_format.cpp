/*
 * Converts between a FlatTree and the byte layout of a compiled dictionary: banner, title, string
 * pool, six value arrays, then the node tree. encodeDic and decodeDic walk the sections in the
 * same order, and since no section carries a tag, a change to one side must be matched in the
 * other. Nodes are stored depth first, a datum's children directly after its header. Offsets and
 * node types pass through unchecked here; materialise tests them later. The folder is not stored,
 * so a decoded tree has an empty one.
 */
#include "support/dictionary/detail/dic_format.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "support/dictionary/detail/byte_io.h"

namespace dictionary::detail {

namespace {

// Cuts the text to fieldSize - 1 bytes, so at least one zero always ends the field.
void putText(ByteWriter& out, const std::string& text, std::size_t fieldSize) {
  const std::size_t n = std::min(text.size(), fieldSize - 1);
  out.bytes(text.data(), n);
  out.zeros(fieldSize - n);
}

void putNode(ByteWriter& out, const FlatNode& node) {
  out.u32le(node.nameOffset);
  out.u32le(node.key);
  out.u16le(static_cast<std::uint16_t>(node.type));
  out.u16le(static_cast<std::uint16_t>(node.count));
  // An empty node ends after its header; readNode relies on this and reads no value word for a
  // count of 0.
  if (node.count <= 0) return;
  if (node.type == DICT_DATUM) {
    for (const FlatNode& child : node.children) putNode(out, child);
    return;
  }
  out.u32le(node.value);
}

// The view stops at the first zero, or at the field's end when there is none, and points into the
// input bytes.
std::string_view fieldText(std::span<const std::byte> field) {
  const auto* p = reinterpret_cast<const char*>(field.data());
  return {p, strnlen(p, field.size())};
}

bool acceptedBanner(std::string_view text) {
  if (text == kBanner) return true;
  // The first released banner carried another copyright line; its layout is the same.
  const std::string_view v10 = kBannerVersion10;
  // The version text must end there or be followed by a space, so a longer version number that
  // merely starts the same is refused.
  return text.substr(0, v10.size()) == v10 && (text.size() == v10.size() || text[v10.size()] == ' ');
}

// Checks that count elements of size bytes remain before anything is allocated.
std::size_t checkedCount(ByteReader& in, std::uint32_t count, std::size_t size) {
  // The product is taken in 64 bits: 0x40000001 elements of 4 bytes would wrap to 4 in 32 bits and
  // pass.
  if (static_cast<std::uint64_t>(count) * size > in.remaining()) throw ShortData(in.position());
  return count;
}

// size is the element's width in the file and must equal what one read() consumes.
template <typename T, typename Read>
void readArray(ByteReader& in, std::vector<T>& out, std::size_t size, Read read) {
  const std::size_t n = checkedCount(in, in.u32le(), size);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = read();
}

void readNode(ByteReader& in, FlatNode& node, int depth) {
  // Roots are depth 1, so 200 levels are accepted and the 201st throws before its header is read.
  if (depth > kMaxNesting) throw DamagedTree{"nesting too deep"};
  node.nameOffset = in.u32le();
  node.key = in.u32le();
  node.type = static_cast<std::int16_t>(in.u16le());
  node.count = static_cast<std::int16_t>(in.u16le());
  if (node.count < 0) throw DamagedTree{"negative count"};
  if (node.count == 0) return;
  if (node.type == DICT_DATUM) {
    // A header is the least a child can occupy, so this bounds the allocation by the bytes left.
    node.children.resize(checkedCount(in, static_cast<std::uint32_t>(node.count), kNodeHeaderSize));
    for (FlatNode& child : node.children) readNode(in, child, depth + 1);
    return;
  }
  node.value = in.u32le();
}

}  // namespace

std::vector<std::byte> encodeDic(const FlatTree& tree) {
  ByteWriter out;
  putText(out, kBanner, kBannerSize);
  putText(out, tree.title, DICT_TEXT_FIELD_SIZE);
  out.u32le(static_cast<std::uint32_t>(tree.pool.size()));
  out.bytes(tree.pool.data(), tree.pool.size());
  out.u32le(static_cast<std::uint32_t>(tree.strings.size()));
  for (std::uint32_t offset : tree.strings) out.u32le(offset);
  out.u32le(static_cast<std::uint32_t>(tree.bytes.size()));
  out.bytes(tree.bytes.data(), tree.bytes.size());
  out.u32le(static_cast<std::uint32_t>(tree.shorts.size()));
  for (std::uint16_t v : tree.shorts) out.u16le(v);
  out.u32le(static_cast<std::uint32_t>(tree.longs.size()));
  for (std::uint32_t v : tree.longs) out.u32le(v);
  out.u32le(static_cast<std::uint32_t>(tree.floats.size()));
  for (float v : tree.floats) out.u32le(std::bit_cast<std::uint32_t>(v));
  out.u32le(static_cast<std::uint32_t>(tree.doubles.size()));
  for (double v : tree.doubles) out.u64le(std::bit_cast<std::uint64_t>(v));
  out.u16le(static_cast<std::uint16_t>(tree.roots.size()));
  for (const FlatNode& node : tree.roots) putNode(out, node);
  return out.data();
}

FlatTree decodeDic(std::span<const std::byte> data) {
  ByteReader in(data);
  if (!acceptedBanner(fieldText(in.bytes(kBannerSize)))) throw BadBanner{};
  FlatTree tree;
  tree.title = fieldText(in.bytes(DICT_TEXT_FIELD_SIZE));

  const auto pool = in.bytes(in.u32le());
  tree.pool.assign(reinterpret_cast<const char*>(pool.data()), reinterpret_cast<const char*>(pool.data()) + pool.size());
  readArray(in, tree.strings, 4, [&] { return in.u32le(); });
  const auto bytes = in.bytes(in.u32le());
  tree.bytes.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) tree.bytes[i] = std::to_integer<std::uint8_t>(bytes[i]);
  readArray(in, tree.shorts, 2, [&] { return in.u16le(); });
  readArray(in, tree.longs, 4, [&] { return in.u32le(); });
  readArray(in, tree.floats, 4, [&] { return std::bit_cast<float>(in.u32le()); });
  readArray(in, tree.doubles, 8, [&] { return std::bit_cast<double>(in.u64le()); });

  // Read as signed: 0 and stored values from 0x8000 up both count as no top-level item, which
  // callers can report apart from damage.
  const auto rootCount = static_cast<std::int16_t>(in.u16le());
  if (rootCount <= 0) throw NoTopLevelItem{};
  tree.roots.resize(checkedCount(in, static_cast<std::uint32_t>(rootCount), kNodeHeaderSize));
  for (FlatNode& node : tree.roots) readNode(in, node, 1);
  return tree;
}

}  // namespace dictionary::detail

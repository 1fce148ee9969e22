#include "kwlib/workbench/xml_lookup.h"

#include <cstring>

#include "kwlib/workbench/text.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::workbench {
namespace {

using namespace kwlib::xml;

struct SearchKey {
  const char16_t* names[3] = {};
  std::uint32_t nameCount = 0;
  const cXmlValue* value = nullptr;
};

struct NodeRecord {
  std::uint32_t value;
  std::uint16_t names[3];  // source, element, attribute
};

bool nodeAt(const cXmlDoc* document, std::uint32_t node, NodeRecord* record) {
  if (node >= document->nodes.count || document->nodes.itemSize < kNodeSize || !document->nodes.items) return false;
  const auto* p = static_cast<const std::uint8_t*>(document->nodes.items) + std::size_t(node) * document->nodes.itemSize;
  platform::bytes::ByteReader in(std::span(p, kNodeSize));
  record->value = in.u32le();
  for (auto& name : record->names) name = in.u16le();
  return true;
}

// The text at a unit offset of a pool, or null when the offset is outside it.
// A pool whose last unit is not a terminator is treated as damaged.
const char16_t* textAt(const cArray* pool, std::uint32_t offset) {
  if (!pool->items || pool->itemSize != 2 || offset >= pool->count) return nullptr;
  const auto* units = static_cast<const char16_t*>(pool->items);
  return units[pool->count - 1] == 0 ? units + offset : nullptr;
}

const cArray* namePool(const cXmlDoc* document, int level) {
  return level == 0 ? &document->sources : level == 1 ? &document->elemNames.wide : &document->attrNames.wide;
}

const char16_t* nodeName(const cXmlDoc* document, const NodeRecord& node, int level) {
  if (node.names[level] == kNoName) return u"";
  const char16_t* name = textAt(namePool(document, level), node.names[level]);
  return name ? name : u"";
}

bool binaryValue(const cXmlDoc* document, std::uint32_t offset, cXmlValue* value) {
  const cArray& pool = document->binValues;
  if (!pool.items || pool.itemSize != 1 || offset >= pool.count) return false;
  const auto* p = static_cast<const std::uint8_t*>(pool.items) + offset;
  const std::uint32_t left = pool.count - offset;
  if (p[0] == 1 && left >= 5) {
    value->kind = 1;
    value->integer = platform::bytes::loadI32le(p + 1);
    return true;
  }
  if (p[0] == 3 && left >= 9) {
    value->kind = 3;
    value->number = platform::bytes::loadF64le(p + 1);
    return true;
  }
  return false;
}

bool isBinary(const cXmlDoc* document, const NodeRecord& node) {
  return document->converted && (node.value & kValueBinary);
}

int compareValues(const cXmlDoc* document, const NodeRecord& node, const cXmlValue& key) {
  if (key.kind == 4) {
    // Text values sort before binary ones, as the index is built.
    if (isBinary(document, node)) return -1;
    const char16_t* text = textAt(&document->texts, node.value & kValueOffsetMask);
    return wstr_Compare(key.text ? key.text : u"", text ? text : u"", false, nullptr);
  }
  if (key.kind != 1 && key.kind != 3) return -1;
  cXmlValue stored;
  if (!isBinary(document, node)) return 1;
  if (!binaryValue(document, node.value & kValueOffsetMask, &stored)) return 1;
  if (stored.kind != key.kind) return key.kind < stored.kind ? -1 : 1;
  if (key.kind == 1) return key.integer < stored.integer ? -1 : key.integer > stored.integer ? 1 : 0;
  return key.number < stored.number ? -1 : key.number > stored.number ? 1 : 0;
}

int compareKey(void* context, const void* keyPointer, const void* item) {
  const auto* document = static_cast<const cXmlDoc*>(context);
  const auto* key = static_cast<const SearchKey*>(keyPointer);
  NodeRecord node;
  if (!nodeAt(document, platform::bytes::loadU16le(item), &node)) return -1;
  for (std::uint32_t level = 0; level < key->nameCount; ++level) {
    const int result = wstr_Compare(key->names[level], nodeName(document, node, static_cast<int>(level)), false, nullptr);
    if (result != 0) return result;
  }
  if (key->nameCount < 3 || !key->value) return 0;
  return compareValues(document, node, *key->value);
}

// The bytes the key takes in its stored form: a counted name (u16 count, the
// units, a terminator) per name, the value part, a closing u16; 0 when a name
// or text is too long.
std::uint32_t keyBytes(const SearchKey& key) {
  std::uint32_t bytes = 2;
  auto counted = [&](const char16_t* text) {
    const std::uint32_t length = wstr_Len(text);
    if (length > kXmlMaxNameLength) return false;
    bytes += 2 + 2 * (length + 1);
    return true;
  };
  for (std::uint32_t i = 0; i < key.nameCount; ++i)
    if (!counted(key.names[i])) return 0;
  if (key.value) {
    bytes += 2;
    if (key.value->kind == 1) bytes += 4;
    else if (key.value->kind == 3) bytes += 8;
    else if (key.value->kind == 4 && !counted(key.value->text ? key.value->text : u"")) return 0;
  }
  return bytes;
}

}  // namespace

std::int32_t cXmlDoc_Find(const cXmlDoc* document, const char16_t* first, const char16_t* second,
                          const char16_t* third, const cXmlValue* value) {
  if (!document || !document->indexed || document->index.count < document->nodes.count) return -1;
  if (document->index.itemSize < 2 || !first || !second) return -1;
  SearchKey key;
  key.names[0] = first;
  key.names[1] = second;
  key.names[2] = third;
  key.nameCount = third ? 3 : 2;
  key.value = third ? value : nullptr;
  const std::uint32_t bytes = keyBytes(key);
  if (bytes == 0 || bytes > kXmlMaxKeyBytes) return -1;
  bool found = false;
  const std::uint32_t index = cArray_FindFirstCtx(&document->index, &compareKey, const_cast<cXmlDoc*>(document),
                                                  &key, &found);
  if (!found) return -1;
  const auto* item = static_cast<const std::uint8_t*>(document->index.items) + std::size_t(index) * document->index.itemSize;
  return platform::bytes::loadU16le(item);
}

bool cXmlDoc_GetNodeValue(const cXmlDoc* document, std::int32_t node, cXmlValue* value) {
  *value = cXmlValue{};
  NodeRecord record;
  if (!document || node < 0 || !nodeAt(document, static_cast<std::uint32_t>(node), &record)) return false;
  if (isBinary(document, record)) return binaryValue(document, record.value & kValueOffsetMask, value);
  const char16_t* text = textAt(&document->texts, record.value & kValueOffsetMask);
  if (!text) return false;
  value->kind = 4;
  value->text = text;
  return true;
}

}  // namespace kwlib::workbench

/*
 * Reads and writes the 20-byte node records, resolves their names and values from the document's
 * pools and searches the sorted index. Callers work on decoded copies of a record, so a change
 * takes effect only when the copy is written back. A search packs its names and value into a key,
 * and the array search compares that key with the node behind an index entry, level by level. That
 * comparison must follow the order the index was sorted in. A separate helper loads a whole file
 * into memory.
 */
#include "kwlib/xml/xml_nodes.h"

#include "kwlib/files/std_file.h"
#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::xml::detail {
namespace {

// Holds borrowed pointers for the length of one search. With nameCount 2 the attribute and value
// play no part.
struct XmlFindKey {
  const char16_t* names[3] = {};
  std::uint32_t nameCount = 0;
  const cXmlValue* value = nullptr;
  NameCompare compare = nullptr;
};

// Level 0 is the source, 1 the element and 2 the attribute; xmlNameId and the key's names use the
// same numbering.
const cArray* xmlNamePool(const cXmlDoc* document, int level) {
  return level == 0 ? &document->sources : level == 1 ? &document->elemNames.wide : &document->attrNames.wide;
}

std::uint16_t xmlNameId(const Node& node, int level) {
  return level == 0 ? node.source : level == 1 ? node.elem : node.attr;
}

int xmlCompareFindKey(void* context, const void* keyPointer, const void* item) {
  const auto* document = static_cast<const cXmlDoc*>(context);
  const auto* key = static_cast<const XmlFindKey*>(keyPointer);
  Node node;
  // The entry is a node number, not a node. The result is negative when the key sorts before the
  // node.
  if (!readNode(document, platform::bytes::loadU16le(item), &node)) return -1;
  for (std::uint32_t level = 0; level < key->nameCount; ++level) {
    const int result = key->compare(key->names[level], nodeName(document, node, static_cast<int>(level)));
    if (result != 0) return result;
  }
  // Without an attribute or value the names alone decide, so all nodes that share them count as
  // equal to the key.
  if (key->nameCount < 3 || !key->value) return 0;
  return compareNodeValue(document, node, *key->value, key->compare);
}

}  // namespace

std::uint32_t nodeCount(const cXmlDoc* document) {
  // An array with another item size counts as empty, which makes readNode and writeNode refuse
  // each index.
  return document->nodes.items && document->nodes.itemSize == kNodeSize ? document->nodes.count : 0;
}

bool readNode(const cXmlDoc* document, std::uint32_t index, Node* out) {
  if (index >= nodeCount(document)) return false;
  // Widened before multiplying, so the byte offset is not cut to 32 bits. Node 3 starts at byte
  // 60.
  const auto* p = static_cast<const std::uint8_t*>(document->nodes.items) + std::size_t(index) * kNodeSize;
  platform::bytes::ByteReader in(std::span(p, kNodeSize));
  out->value = in.u32le();
  out->source = in.u16le();
  out->elem = in.u16le();
  out->attr = in.u16le();
  out->parent = in.u16le();
  out->child = in.u16le();
  out->next = in.u16le();
  out->mark = in.u32le();
  return true;
}

bool writeNode(cXmlDoc* document, std::uint32_t index, const Node& node) {
  if (index >= nodeCount(document)) return false;
  platform::bytes::BytePutter put(static_cast<std::uint8_t*>(document->nodes.items) + std::size_t(index) * kNodeSize);
  put.u32le(node.value);
  // The order of the fields must mirror readNode.
  for (std::uint16_t v : {node.source, node.elem, node.attr, node.parent, node.child, node.next}) put.u16le(v);
  put.u32le(node.mark);
  return true;
}

const char16_t* poolText(const cArray& pool, std::uint32_t offset) {
  if (!pool.items || pool.itemSize != 2 || offset >= pool.count) return nullptr;
  const auto* units = static_cast<const char16_t*>(pool.items);
  // With a zero as the pool's last unit, a string from any offset below count ends inside the
  // pool.
  return units[pool.count - 1] == 0 ? units + offset : nullptr;
}

// Gives an empty string, not null, for an absent name or one outside its pool, so results can be
// compared directly.
const char16_t* nodeName(const cXmlDoc* document, const Node& node, int level) {
  const std::uint16_t id = xmlNameId(node, level);
  if (id == kNoName) return u"";
  const char16_t* name = poolText(*xmlNamePool(document, level), id);
  return name ? name : u"";
}

const char16_t* nodeText(const cXmlDoc* document, const Node& node) {
  if (!node.hasValue() || (document->converted && node.isBinary())) return nullptr;
  return poolText(document->texts, node.offset());
}

bool binaryValue(const cXmlDoc* document, std::uint32_t offset, cXmlValue* value) {
  const cArray& pool = document->binValues;
  if (!pool.items || pool.itemSize != 1 || offset >= pool.count) return false;
  const auto* p = static_cast<const std::uint8_t*>(pool.items) + offset;
  // The rest includes the kind byte, so an integer needs 1 + 4 bytes and a float 1 + 8. In a pool
  // of 14 bytes a float at offset 5 has exactly 9 left and is read.
  const std::uint32_t left = pool.count - offset;
  if (p[0] == 1 && left >= 5) {
    *value = cXmlValue{1, platform::bytes::loadI32le(p + 1), 0, nullptr};
    return true;
  }
  if (p[0] == 3 && left >= 9) {
    *value = cXmlValue{3, 0, platform::bytes::loadF64le(p + 1), nullptr};
    return true;
  }
  return false;
}

int compareOwnFold(const char16_t* first, const char16_t* second) {
  // Index building and cXmlDoc_FindElement share this fold; the two have to stay the same.
  return kwlib::detail::compareFolded(first, second, wchar_ToUpper, nullptr);
}

int compareNodeValue(const cXmlDoc* document, const Node& node, const cXmlValue& key, NameCompare compare) {
  const bool binary = document->converted && node.isBinary();
  if (key.kind == 4) {
    if (binary) return -1;  // texts sort before binary values
    const char16_t* text = nodeText(document, node);
    return compare(key.text ? key.text : u"", text ? text : u"");
  }
  // A key of another kind sorts before the node, so it matches none.
  if (key.kind != 1 && key.kind != 3) return -1;
  cXmlValue stored;
  // A number sorts after a text, in line with the order used for building.
  if (!binary) return 1;
  if (!binaryValue(document, node.offset(), &stored)) return 1;
  if (stored.kind != key.kind) return key.kind < stored.kind ? -1 : 1;
  // Compared rather than subtracted, as the difference of two 32-bit integers can overflow.
  if (key.kind == 1) return key.integer < stored.integer ? -1 : key.integer > stored.integer ? 1 : 0;
  return key.number < stored.number ? -1 : key.number > stored.number ? 1 : 0;
}

std::int32_t findFirst(const cXmlDoc* document, const char16_t* source, const char16_t* element,
                       const char16_t* attribute, const cXmlValue* value, NameCompare compare) {
  // An index that is not marked as built, or has fewer entries than there are nodes, is not
  // searched.
  if (!document || !document->indexed || document->index.count < nodeCount(document) ||
      document->index.itemSize != 2 || !source || !element)
    return -1;
  XmlFindKey key;
  key.names[0] = source;
  key.names[1] = element;
  key.names[2] = attribute;
  key.nameCount = attribute ? 3 : 2;
  key.value = attribute ? value : nullptr;
  key.compare = compare;
  bool found = false;
  const std::uint32_t index =
      cArray_FindFirstCtx(&document->index, &xmlCompareFindKey, const_cast<cXmlDoc*>(document), &key, &found);
  if (!found) return -1;
  // The search gives a position in the index; the entry there is the node number.
  return platform::bytes::loadU16le(static_cast<const std::uint8_t*>(document->index.items) + std::size_t(index) * 2);
}

bool readFileBytes(const char16_t* path, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  cStdFile file;
  cStdFile_Init(&file);
  bool read = path && cStdFile_OpenReadWide(&file, path);
  if (read) {
    const std::uint32_t size = cStdFile_GetSize(&file);
    read = size != kStdFileFailure;
    if (read) {
      bytes->resize(size);
      // An empty file is a success with no bytes. After a failed read the vector keeps its size,
      // so the result must be checked before its contents are used.
      read = size == 0 || cStdFile_ReadExact(&file, bytes->data(), size);
    }
  }
  cStdFile_Free(&file);
  return read;
}

}  // namespace kwlib::xml::detail

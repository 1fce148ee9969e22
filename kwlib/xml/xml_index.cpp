// The document's typed values, its two indexes and the lookups over them.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"
#include "kwlib/xml/xml_doc.h"
#include "kwlib/xml/xml_nodes.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::xml {
namespace {

using detail::Node;

// The fold hands each unit back unchanged, so upper and lower case differ.
int xmlCompareExact(const char16_t* first, const char16_t* second) {
  return kwlib::detail::compareFolded(first, second, [](char16_t c) { return c; }, nullptr);
}

// Orders two nodes' values: texts before binary values, texts by the fold,
// binary values by kind, then integers as signed numbers and floats by value.
int xmlCompareStored(const cXmlDoc* document, const Node& a, const Node& b, detail::NameCompare compare) {
  // Bit 30 counts only once the document is converted; before that both nodes compare as texts.
  const bool binaryA = document->converted && a.isBinary(), binaryB = document->converted && b.isBinary();
  if (binaryA != binaryB) return binaryA ? 1 : -1;
  if (!binaryA) {
    const char16_t* ta = detail::nodeText(document, a);
    const char16_t* tb = detail::nodeText(document, b);
    // A missing text sorts like an empty one, so a node without a value still gets a place in the
    // order.
    return compare(ta ? ta : u"", tb ? tb : u"");
  }
  cXmlValue va, vb;
  const bool okA = detail::binaryValue(document, a.offset(), &va), okB = detail::binaryValue(document, b.offset(), &vb);
  // A binary value that cannot be read goes after the readable ones, and two such values tie.
  if (okA != okB) return okA ? -1 : 1;
  if (!okA) return 0;
  if (va.kind != vb.kind) return va.kind < vb.kind ? -1 : 1;
  if (va.kind == 1) return va.integer < vb.integer ? -1 : va.integer > vb.integer ? 1 : 0;
  return va.number < vb.number ? -1 : va.number > vb.number ? 1 : 0;
}

// Fills the index with every node number in the order of `less`.
template <class Less>
bool xmlBuildIndexBy(cXmlDoc* document, Less less) {
  // The nodes are decoded once into a copy, so the comparisons work on ready records and the sort
  // moves just the 16-bit node numbers.
  const std::uint32_t n = detail::nodeCount(document);
  std::vector<Node> nodes(n);
  std::vector<std::uint16_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    detail::readNode(document, i, &nodes[i]);
    order[i] = static_cast<std::uint16_t>(i);
  }
  // Being stable, the sort leaves nodes that compare equal in ascending node number.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return less(nodes[a], nodes[b]); });
  // From here the old index is gone: if the allocation below fails, it is not restored. An empty
  // document succeeds with an empty index.
  cArray_Free(&document->index);
  document->index.itemSize = 2;
  if (n && !cArray_Assign(&document->index, n, nullptr)) return false;
  auto* items = static_cast<std::uint8_t*>(document->index.items);
  for (std::uint32_t i = 0; i < n; ++i) platform::bytes::storeU16le(items + 2 * i, order[i]);
  return true;
}

// Adds a kind byte and the value in little-endian order to binValues and reports where they begin.
// The integer 12 with width 4 takes five bytes: 01 0C 00 00 00. An offset that reaches kNoValue is
// refused, as the node's value field could not hold it.
bool xmlAppendBinary(cXmlDoc* document, std::uint8_t kind, std::uint64_t bits, std::uint32_t width, std::uint32_t* offset) {
  auto* p = static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(&document->binValues, 1 + width, nullptr, offset));
  if (!p || *offset >= detail::kNoValue) return false;
  p[0] = kind;
  platform::bytes::storeLe(p + 1, bits, width);
  return true;
}

// The node of the run's attribute of that name (case-sensitive), or -1.
std::int32_t xmlAttributeInRun(const cXmlDoc* document, std::uint32_t node, const char16_t* name) {
  // The walk goes forward only, so the start must be the element's first node for all its
  // attributes to be seen. It ends at the node with the end bit or at the end of the array.
  Node record;
  for (std::uint32_t i = node; detail::readNode(document, i, &record); ++i) {
    // Nodes without an attribute are skipped first, because nodeName gives them an empty string,
    // which would match an empty name.
    if (record.attr != kNoName && xmlCompareExact(detail::nodeName(document, record, 2), name) == 0)
      return static_cast<std::int32_t>(i);
    if (record.isLast()) break;
  }
  return -1;
}

}  // namespace
}  // namespace kwlib::xml

using kwlib::xml::detail::Node;
namespace xd = kwlib::xml::detail;

bool cXmlDoc_ConvertValues(cXmlDoc* document, std::uint32_t kind, std::uint32_t count, const char16_t* const* names) {
  // Binary values sort after texts, so converting under a built index would break the order its
  // searches rely on.
  if (!document || document->indexed || kind < kXmlConvertDecimal || kind > kXmlConvertReal) return false;
  const std::uint32_t n = xd::nodeCount(document);
  for (std::uint32_t i = 0; i < n; ++i) {
    Node node;
    xd::readNode(document, i, &node);
    // Values that are already binary are passed over, so further calls can convert other
    // attributes, each with its own kind.
    if (node.attr == kwlib::xml::kNoName || !node.hasValue() || (document->converted && node.isBinary())) continue;
    const char16_t* attribute = xd::nodeName(document, node, 2);
    bool named = false;
    for (std::uint32_t k = 0; k < count && !named; ++k)
      named = names[k] && kwlib::xml::xmlCompareExact(attribute, names[k]) == 0;
    const char16_t* text = xd::nodeText(document, node);
    if (!named || !text) continue;
    std::uint32_t offset = 0;
    bool stored = false;
    // The first three kinds differ just in how the text is read and all store a 32-bit integer;
    // the last stores a 64-bit float.
    switch (kind) {
      case kXmlConvertDecimal:
        stored = kwlib::xml::xmlAppendBinary(document, 1, static_cast<std::uint32_t>(wstr_ToInt(text)), 4, &offset);
        break;
      case kXmlConvertHex: stored = kwlib::xml::xmlAppendBinary(document, 1, wstr_ParseHex(text), 4, &offset); break;
      case kXmlConvertBinary: stored = kwlib::xml::xmlAppendBinary(document, 1, wstr_ParseBinary(text), 4, &offset); break;
      default: {
        const double value = kwlib::detail::decimalNumber(text, static_cast<const char16_t**>(nullptr));
        stored = kwlib::xml::xmlAppendBinary(document, 3, std::bit_cast<std::uint64_t>(value), 8, &offset);
      }
    }
    if (!stored) return false;
    // Keeps the end-of-run bit, sets bit 30 and replaces the offset: 0x80000010 with the new
    // offset 5 becomes 0xC0000005. The old text stays in the pool, unreferenced by this node.
    node.value = (node.value & xd::kValueLast) | kwlib::xml::kValueBinary | offset;
    xd::writeNode(document, i, node);
  }
  // Set even if no attribute matched. From now on readers take bit 30 as the sign of a binary
  // value.
  document->converted = 1;
  return true;
}

bool cXmlDoc_BuildIndex(cXmlDoc* document) {
  if (!document) return false;
  // This order has to agree with the search in xml_nodes.cpp: source, element, attribute, then
  // value, with the same fold. If one side changes alone, the search can miss nodes that are
  // there.
  const auto less = [document](const Node& a, const Node& b) {
    for (int level = 0; level < 3; ++level) {
      const int order = xd::compareOwnFold(xd::nodeName(document, a, level), xd::nodeName(document, b, level));
      if (order != 0) return order < 0;
    }
    return kwlib::xml::xmlCompareStored(document, a, b, &xd::compareOwnFold) < 0;
  };
  // A failed build clears the flag, so findFirst refuses to search.
  document->indexed = kwlib::xml::xmlBuildIndexBy(document, less) ? 1 : 0;
  return document->indexed != 0;
}

bool cXmlDoc_BuildAttrIndex(cXmlDoc* document) {
  if (!document) return false;
  // Both builders fill the same array, but findFirst expects the other order; clearing the flag
  // keeps it from searching this one.
  document->indexed = 0;
  const auto less = [document](const Node& a, const Node& b) {
    const int order = kwlib::xml::xmlCompareExact(xd::nodeName(document, a, 2), xd::nodeName(document, b, 2));
    if (order != 0) return order < 0;
    // Binary values have no text and compare as empty here.
    const char16_t* ta = xd::nodeText(document, a);
    const char16_t* tb = xd::nodeText(document, b);
    return kwlib::xml::xmlCompareExact(ta ? ta : u"", tb ? tb : u"") < 0;
  };
  return kwlib::xml::xmlBuildIndexBy(document, less);
}

std::int32_t cXmlDoc_FindElement(const char16_t* source, const char16_t* element, const cXmlDoc* document,
                                 const char16_t* attribute, const cXmlValue* value) {
  // The match may be any node of the element's run, since the index is sorted by name and value
  // and not by position.
  std::int32_t node = xd::findFirst(document, source, element, attribute, value, &xd::compareOwnFold);
  Node record, previous;
  if (node < 0 || !xd::readNode(document, static_cast<std::uint32_t>(node), &record)) return -1;
  // Steps back until the node before ends another run or has another element name. If node 3 ends
  // a run and the match is node 6 of the run 4 to 6, the result is 4.
  while (node > 0 && xd::readNode(document, static_cast<std::uint32_t>(node - 1), &previous) && !previous.isLast() &&
         previous.elem == record.elem)
    --node;
  return node;
}

std::int32_t cXmlDoc_FindNextByName(bool* flag, std::int32_t node, const cXmlDoc* document, const char16_t* name) {
  if (!document || !name || node < 0) return -1;
  Node record;
  // The flag is read and then cleared, so a caller that passes the same flag again gets the given
  // node first and moves on from it afterwards. A null flag means the given node is not tested.
  bool testSelf = flag && *flag;
  if (flag) *flag = false;
  // A damaged chain could loop: no walk takes more steps than there are nodes.
  for (std::uint32_t steps = 0; steps <= xd::nodeCount(document); ++steps) {
    if (!xd::readNode(document, static_cast<std::uint32_t>(node), &record)) return -1;
    if (testSelf && kwlib::xml::xmlCompareExact(xd::nodeName(document, record, 1), name) == 0) return node;
    // Only the starting node can be exempt from the test; each node reached through next is
    // compared.
    testSelf = true;
    if (record.next == xd::kNoNode) return -1;
    node = record.next;
  }
  return -1;
}

bool cXmlDoc_GetAttribute(cXmlValue* out, std::int32_t node, const cXmlDoc* document, const char16_t* name,
                          std::uint32_t kind) {
  if (out) *out = cXmlValue{};
  if (!document || !name || node < 0) return false;
  // The first attribute of that name in the run decides; a later one with the same name is not
  // looked at.
  const std::int32_t found = kwlib::xml::xmlAttributeInRun(document, static_cast<std::uint32_t>(node), name);
  cXmlValue value;
  if (found < 0 || !cXmlDoc_GetNodeValue(document, found, &value)) return false;
  // The value is handed out even when its kind is not the one asked for and the result is false,
  // so the caller can still see what was found.
  if (out) *out = value;
  return value.kind == kind;
}

// Goes by position in the node array, not by links, so the result may be another attribute node of
// the same element. Two nodes without a parent both hold 0xFFFF and count as having the same one.
std::int32_t cXmlDoc_PrevSameParent(const cXmlDoc* document, std::int32_t node) {
  Node a, b;
  if (!document || node <= 0 || !xd::readNode(document, static_cast<std::uint32_t>(node), &a) ||
      !xd::readNode(document, static_cast<std::uint32_t>(node - 1), &b) || a.parent != b.parent)
    return -1;
  return node - 1;
}

const char16_t* cXmlDoc_GetNodeText(const cXmlDoc* document, std::int32_t node) {
  Node record;
  if (!document || node < 0 || !xd::readNode(document, static_cast<std::uint32_t>(node), &record) ||
      record.attr == kwlib::xml::kNoName)
    return nullptr;
  // Null also when the value is binary; cXmlDoc_GetNodeValue reads those.
  return xd::nodeText(document, record);
}

// Unlike cXmlDoc_GetNodeText this does not ask for an attribute name. The result is reset before
// the checks, so value must not be null. A text is not copied: the pointer leads into the
// document's pool.
bool cXmlDoc_GetNodeValue(const cXmlDoc* document, std::int32_t node, cXmlValue* value) {
  *value = cXmlValue{};
  Node record;
  if (!document || node < 0 || !xd::readNode(document, static_cast<std::uint32_t>(node), &record)) return false;
  if (document->converted && record.isBinary()) return xd::binaryValue(document, record.offset(), value);
  const char16_t* text = record.hasValue() ? xd::poolText(document->texts, record.offset()) : nullptr;
  if (!text) return false;
  value->kind = 4;
  value->text = text;
  return true;
}

bool cXmlDoc_SetNodeValue(std::int32_t node, cXmlDoc* document, const cXmlValue* value) {
  Node record;
  cXmlValue stored;
  // The stored value must be readable and of the same kind, so the new one has the same width and
  // fits in its place.
  if (!document || !value || !document->converted || node < 0 ||
      !xd::readNode(document, static_cast<std::uint32_t>(node), &record) || !record.isBinary() ||
      !xd::binaryValue(document, record.offset(), &stored) || stored.kind != value->kind)
    return false;
  // The added 1 steps over the kind byte, which stays as it is.
  auto* p = static_cast<std::uint8_t*>(document->binValues.items) + record.offset() + 1;
  if (value->kind == 1) {
    // Writing the same integer again is not counted, and neither is a new float.
    if (stored.integer != value->integer) ++document->changes;
    platform::bytes::storeU32le(p, static_cast<std::uint32_t>(value->integer));
  } else {
    platform::bytes::storeF64le(p, value->number);
  }
  return true;
}

std::uint32_t cXmlDoc_SetValueByKey(const cXmlKey* key, cXmlDoc* document, const char16_t* text) {
  // A cleared indexed flag with as many entries as nodes is the state cXmlDoc_BuildAttrIndex
  // leaves; other states are refused with 0.
  if (!key || !key->attribute || !key->value || !document || !text || document->indexed ||
      document->index.count != xd::nodeCount(document) || document->index.itemSize != 2)
    return 0;
  // The matches are collected before anything is written, so the new text cannot affect which
  // elements match, even when the key's attribute is "value" itself.
  std::vector<std::uint32_t> elements;
  const auto* items = static_cast<const std::uint8_t*>(document->index.items);
  for (std::uint32_t i = 0; i < document->index.count; ++i) {
    const std::uint32_t number = platform::bytes::loadU16le(items + 2 * i);
    Node node;
    if (!xd::readNode(document, number, &node) || node.attr == kwlib::xml::kNoName) continue;
    const char16_t* nodeValue = xd::nodeText(document, node);
    if (kwlib::xml::xmlCompareExact(xd::nodeName(document, node, 2), key->attribute) != 0 || !nodeValue ||
        kwlib::xml::xmlCompareExact(nodeValue, key->value) != 0)
      continue;
    // The element's first node: back over the run.
    std::uint32_t first = number;
    Node previous;
    while (first > 0 && xd::readNode(document, first - 1, &previous) && !previous.isLast() && previous.elem == node.elem)
      --first;
    elements.push_back(first);
  }
  std::uint32_t changed = 0;
  // The text may lie in the document's own pool, which grows in the loop below; the copy stays
  // valid if the pool moves.
  const std::u16string replacement(text);
  for (std::uint32_t first : elements) {
    const std::int32_t target = kwlib::xml::xmlAttributeInRun(document, first, u"value");
    Node node;
    // An element without a "value" attribute is left alone and not counted.
    if (target < 0 || !xd::readNode(document, static_cast<std::uint32_t>(target), &node)) continue;
    std::uint32_t at = 0;
    // Each element gets its own copy, terminator included: "ab" takes three units. The closing
    // zero also keeps the pool readable, since poolText requires its last unit to be zero.
    auto* units = static_cast<char16_t*>(kwlib::detail::arrayAddMany(
        &document->texts, static_cast<std::uint32_t>(replacement.size() + 1), nullptr, &at));
    // When the pool cannot grow, the elements already done keep their new text and are the ones
    // counted.
    if (!units || at >= xd::kNoValue) break;
    std::copy(replacement.begin(), replacement.end(), units);
    units[replacement.size()] = 0;
    // Only the end-of-run bit survives; bit 30 is dropped, so a value that was binary becomes a
    // text.
    node.value = (node.value & xd::kValueLast) | at;
    node.mark = 1;
    xd::writeNode(document, static_cast<std::uint32_t>(target), node);
    ++changed;
  }
  return changed;
}

/*
 * Loads an XML tree of categories and objects and keeps a set of flag bits on its entries. Entries
 * are node numbers in the document, and -1 stands for no entry throughout, so the result of one
 * lookup can go straight into the next. Parsing converts the number attributes, then a pass from
 * the root category hands flags down and recomputes each category that has children from them. The
 * setters change only the flags attributes: category summaries and allFlags are recomputed by
 * PoiDictionary_Prepare alone.
 */
#include "kwlib/resources/poi_dictionary.h"

#include <string_view>
#include <vector>

#include "kwlib/xml/xml_nodes.h"

namespace kwlib::resources {
namespace {

namespace xn = kwlib::xml::detail;

// The root category has depth 0; a category nested deeper than 256 makes the whole preparation
// fail, which bounds the recursion.
constexpr std::uint32_t kPoiMaxDepth = 256;
// The lengths of this list and the next are written out as 4 and 1 in PoiDictionary_Parse, so a
// new name needs a new count there.
constexpr const char16_t* kPoiIntegers[] = {u"code", u"type", u"val", u"sclmaxtex"};
constexpr const char16_t* kPoiFlags[] = {u"flags"};

// False for a negative entry or an unreadable node, so link results can be passed in unchecked.
bool poiNamed(const cXmlDoc* document, std::int32_t entry, const char16_t* name) {
  xn::Node node;
  return entry >= 0 && xn::readNode(document, static_cast<std::uint32_t>(entry), &node) &&
         std::u16string_view(xn::nodeName(document, node, 1)) == name;
}

// Follows the child or the next link and turns the document's "no node" mark into -1.
std::int32_t poiLink(const cXmlDoc* document, std::int32_t entry, bool child) {
  xn::Node node;
  if (entry < 0 || !xn::readNode(document, static_cast<std::uint32_t>(entry), &node)) return -1;
  const std::uint16_t link = child ? node.child : node.next;
  return link == xn::kNoNode ? -1 : link;
}

// The first element of a name from an element on along the next links.
std::int32_t poiSibling(const cXmlDoc* document, std::int32_t entry, const char16_t* name) {
  // The step limit ends the search when damaged next links form a loop.
  for (std::uint32_t steps = 0; entry >= 0 && steps <= xn::nodeCount(document); ++steps) {
    if (poiNamed(document, entry, name)) return entry;
    entry = poiLink(document, entry, false);
  }
  return -1;
}

// The node of the run's "flags" attribute, or -1.
std::int32_t poiFlagsNode(const cXmlDoc* document, std::int32_t entry) {
  xn::Node node;
  // An element's attributes lie in consecutive nodes starting at the entry itself; the node marked
  // as last closes the run.
  for (std::uint32_t i = static_cast<std::uint32_t>(entry); entry >= 0 && xn::readNode(document, i, &node); ++i) {
    if (node.attr != kwlib::xml::kNoName && std::u16string_view(xn::nodeName(document, node, 2)) == u"flags")
      return static_cast<std::int32_t>(i);
    if (node.isLast()) break;
  }
  return -1;
}

// Finds the next entry of the name, the given one included, optionally passing over those without
// kPoiSelected. It stays on one level: the children of an entry passed over are not looked at.
std::int32_t poiWalk(const PoiDictionary* dictionary, std::int32_t entry, const char16_t* name, bool selectedOnly) {
  for (std::uint32_t steps = 0; entry >= 0 && steps <= xn::nodeCount(&dictionary->document); ++steps) {
    entry = poiSibling(&dictionary->document, entry, name);
    if (entry < 0) return -1;
    if (!selectedOnly || (PoiDictionary_GetFlags(dictionary, entry) & kPoiSelected)) return entry;
    entry = poiLink(&dictionary->document, entry, false);
  }
  return -1;
}

// Does nothing for an element without a flags attribute; the store needs an existing node to write
// to.
void poiStoreFlags(PoiDictionary* dictionary, std::int32_t entry, std::uint32_t flags) {
  const std::int32_t node = poiFlagsNode(&dictionary->document, entry);
  cXmlValue value{1, static_cast<std::int32_t>(flags), 0, nullptr};
  if (node >= 0) cXmlDoc_SetNodeValue(node, &dictionary->document, &value);
}

// Passes the category's flags down to its objects and sub-categories and
// recomputes the category from its children; returns its flags.
bool poiPropagate(PoiDictionary* dictionary, std::int32_t category, std::uint32_t inherited, std::uint32_t depth,
                  std::uint32_t* result) {
  if (depth > kPoiMaxDepth) return false;
  const cXmlDoc* document = &dictionary->document;
  const std::uint32_t own = PoiDictionary_GetFlags(dictionary, category);
  // Only the bits in kPoiInheritedFlags travel downwards, whether they come from above or from
  // this category.
  const std::uint32_t passed = (inherited | own) & kPoiInheritedFlags;
  // All ones is the neutral start for the AND over the children, as 0 is for the OR.
  std::uint32_t common = 0xFFFFFFFFu, any = 0;
  bool children = false;
  for (std::int32_t child = poiLink(document, category, true); child >= 0; child = poiLink(document, child, false)) {
    std::uint32_t flags = 0;
    if (poiNamed(document, child, u"obj")) {
      flags = PoiDictionary_GetFlags(dictionary, child) | passed;
      poiStoreFlags(dictionary, child, flags);
    } else if (poiNamed(document, child, u"category")) {
      // The sub-category is finished first, so the flags combined below are already its recomputed
      // ones.
      if (!poiPropagate(dictionary, child, passed, depth + 1, &flags)) return false;
    } else {
      // Elements of other names take no part in the summary.
      continue;
    }
    dictionary->allFlags |= flags;
    common &= flags;
    any |= flags;
    children = true;
  }
  std::uint32_t flags = own;
  if (children) {
    // If one object has an inherited bit and its sibling lacks it, the bit is in any but not in
    // common: the category loses the bit and gets kPoiMixedFlag. If both have it, the category
    // gets the bit too. Its bits outside these two masks stay as they were.
    const bool mixed = ((any & ~common) & kPoiInheritedFlags) != 0;
    flags = (own & ~(kPoiInheritedFlags | kPoiMixedFlag)) | (common & kPoiInheritedFlags) | (mixed ? kPoiMixedFlag : 0);
    poiStoreFlags(dictionary, category, flags);
  }
  dictionary->allFlags |= flags;
  *result = flags;
  return true;
}

}  // namespace

PoiDictionary::PoiDictionary() {
  cXmlDoc_Init(&document);
  for (cArray& list : lists) cArray_Init(&list, 4, 256);
}

PoiDictionary::~PoiDictionary() {
  cXmlDoc_Clear(&document);
  for (cArray& list : lists) cArray_Free(&list);
}

std::int32_t PoiDictionary_Root(const PoiDictionary* dictionary) {
  const cXmlDoc* document = &dictionary->document;
  // The path is XML, objects, category. An empty document starts with -1, which passes through
  // every step and comes out as -1.
  const std::int32_t top = poiSibling(document, xn::nodeCount(document) ? 0 : -1, u"XML");
  const std::int32_t objects = poiSibling(document, poiLink(document, top, true), u"objects");
  return poiSibling(document, poiLink(document, objects, true), u"category");
}

bool PoiDictionary_Prepare(PoiDictionary* dictionary) {
  const std::int32_t root = PoiDictionary_Root(dictionary);
  if (root < 0) return false;
  // Reset here because the pass below only ORs bits in; bits from an earlier run would otherwise
  // remain.
  dictionary->allFlags = 0;
  std::uint32_t flags = 0;
  return poiPropagate(dictionary, root, 0, 0, &flags);
}

bool PoiDictionary_Parse(PoiDictionary* dictionary, const char16_t* text) {
  cXmlDoc* document = &dictionary->document;
  cXmlDoc_Clear(document);
  // Each step runs only if the one before succeeded. The flags must be converted before the
  // preparation, because PoiDictionary_GetFlags counts a value that is not an integer as 0.
  return cXmlDoc_Parse(document, text, kPoiSource, nullptr) &&
         cXmlDoc_ConvertValues(document, kXmlConvertDecimal, 4, kPoiIntegers) &&
         cXmlDoc_ConvertValues(document, kXmlConvertBinary, 1, kPoiFlags) && cXmlDoc_BuildIndex(document) &&
         PoiDictionary_Prepare(dictionary);
}

// Looks at the direct children of the category only; deeper levels need a call for each
// sub-category.
std::int32_t PoiDictionary_FirstCategory(const PoiDictionary* dictionary, std::int32_t category, bool selectedOnly) {
  return poiWalk(dictionary, poiLink(&dictionary->document, category, true), u"category", selectedOnly);
}

std::int32_t PoiDictionary_NextCategory(const PoiDictionary* dictionary, std::int32_t entry, bool selectedOnly) {
  return poiWalk(dictionary, poiLink(&dictionary->document, entry, false), u"category", selectedOnly);
}

std::int32_t PoiDictionary_FirstObject(const PoiDictionary* dictionary, std::int32_t category, bool selectedOnly) {
  return poiWalk(dictionary, poiLink(&dictionary->document, category, true), u"obj", selectedOnly);
}

std::int32_t PoiDictionary_NextObject(const PoiDictionary* dictionary, std::int32_t entry, bool selectedOnly) {
  return poiWalk(dictionary, poiLink(&dictionary->document, entry, false), u"obj", selectedOnly);
}

// A missing attribute and a stored 0 give the same result; PoiDictionary_SetFlags tells them apart
// by failing on the first.
std::uint32_t PoiDictionary_GetFlags(const PoiDictionary* dictionary, std::int32_t entry) {
  cXmlValue value;
  const std::int32_t node = poiFlagsNode(&dictionary->document, entry);
  return node >= 0 && cXmlDoc_GetNodeValue(&dictionary->document, node, &value) && value.kind == 1
             ? static_cast<std::uint32_t>(value.integer)
             : 0u;
}

bool PoiDictionary_GetInteger(const PoiDictionary* dictionary, std::int32_t entry, const char16_t* name,
                              std::int32_t* out) {
  cXmlValue value;
  // On failure *out keeps its old value; a null out merely asks whether the attribute can be read.
  if (!cXmlDoc_GetAttribute(&value, entry, &dictionary->document, name, 1)) return false;
  if (out) *out = value.integer;
  return true;
}

bool PoiDictionary_SetFlags(PoiDictionary* dictionary, std::int32_t entry, std::uint32_t mask, std::uint32_t value) {
  const std::int32_t node = poiFlagsNode(&dictionary->document, entry);
  if (node < 0) return false;
  // Flags 0110 with mask 0011 and value 0001 (binary) become 0101: bits outside the mask survive,
  // and value bits outside it are ignored.
  const std::uint32_t flags = (PoiDictionary_GetFlags(dictionary, entry) & ~mask) | (value & mask);
  cXmlValue stored{1, static_cast<std::int32_t>(flags), 0, nullptr};
  return cXmlDoc_SetNodeValue(node, &dictionary->document, &stored);
}

// Changes everything below the category but not the category itself.
void PoiDictionary_ApplyFlags(PoiDictionary* dictionary, std::int32_t category, std::uint32_t clearMask,
                              std::uint32_t setBits) {
  // Depth first without recursion; a damaged chain stops after as many
  // entries as there are nodes.
  std::vector<std::int32_t> pending{poiLink(&dictionary->document, category, true)};
  // Shared by all levels and spent on every entry visited, elements of other names included.
  std::uint32_t budget = xn::nodeCount(&dictionary->document);
  while (!pending.empty() && budget > 0) {
    std::int32_t entry = pending.back();
    pending.pop_back();
    for (; entry >= 0 && budget > 0; entry = poiLink(&dictionary->document, entry, false), --budget) {
      const bool isCategory = poiNamed(&dictionary->document, entry, u"category");
      if (!isCategory && !poiNamed(&dictionary->document, entry, u"obj")) continue;
      // The set bits are part of the mask, so a bit named in both arguments ends up set.
      PoiDictionary_SetFlags(dictionary, entry, clearMask | setBits, setBits);
      // A category without children pushes -1, which the inner loop drops at once.
      if (isCategory) pending.push_back(poiLink(&dictionary->document, entry, true));
    }
  }
}

}  // namespace kwlib::resources

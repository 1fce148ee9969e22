#pragma once
// cXmlDoc: the compact XML document of the resource catalogues, filled by the
// map tool's parser and index builder, and the sorted string dictionary
// cStrDict whose pools hold its element and attribute names. Both programs
// share the record; the lookups differ (the workbench's are declared by
// "kwlib/workbench/xml_lookup.h").
//
// Node, 20 bytes (item size of nodes):
//   0  4  value: bits 0-29 offset in texts (UTF-16 units) or, with bit 30,
//         in binValues (bytes); bit 31 ends the element's run of nodes
//   4  2  source name (offset in sources)
//   6  2  element name (offset in the element-name pool)
//   8  2  attribute name (offset in the attribute-name pool; 0xFFFF none)
//  10  2  parent, 12 child, 14 next (node numbers; 0xFFFF none)
//  16  4  mark
// Binary values: a kind byte (1: i32 follows, 3: f64 follows) and the value.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/xml/str_dict.h"

struct cXmlDoc {
  std::int32_t lastTop = -1;
  std::int32_t reserved = -1;
  std::uint32_t changes = 0;
  std::uint32_t indexed = 0;    // the index covers the nodes and may be searched
  std::uint32_t converted = 0;  // values may be stored in binary form
  std::uint32_t fromCache = 0;
  cArray nodes;
  cStrDict elemNames;
  cStrDict attrNames;
  cArray texts;
  cArray sources;
  cArray index;  // u16 node numbers
  cArray binValues;
  cArray block;
};

namespace kwlib::xml {

inline constexpr std::uint32_t kNodeSize = 20;
inline constexpr std::uint32_t kValueBinary = 0x40000000u;
inline constexpr std::uint32_t kValueOffsetMask = 0x3FFFFFFFu;
inline constexpr std::uint16_t kNoName = 0xFFFF;

}  // namespace kwlib::xml

// Empty document with its arrays' item sizes and grow steps.
void cXmlDoc_Init(cXmlDoc* document);
// Frees everything; back to the state cXmlDoc_Init leaves.
void cXmlDoc_Clear(cXmlDoc* document);

// A typed value as lookups see it: kind 0 none, 1 a 32-bit integer, 3 a
// 64-bit float, 4 a text (inside the document's text pool, or the caller's).
struct cXmlValue {
  std::uint32_t kind = 0;
  std::int32_t integer = 0;
  double number = 0;
  const char16_t* text = nullptr;
};

// An attribute name and its text value (the key of cXmlDoc_SetValueByKey).
struct cXmlKey {
  const char16_t* attribute = nullptr;
  const char16_t* value = nullptr;
};

class KwStream;

// Kinds of cXmlDoc_ConvertValues.
inline constexpr std::uint32_t kXmlConvertDecimal = 1;
inline constexpr std::uint32_t kXmlConvertHex = 2;
inline constexpr std::uint32_t kXmlConvertBinary = 3;
inline constexpr std::uint32_t kXmlConvertReal = 4;

void cXmlDoc_Destroy(cXmlDoc* document);

// Parses a UTF-16 text into the document under a source name (the parser
// and its limits are described in "kwlib/xml/xml_parser.cpp"). The out line
// receives the line reached, from 1. A failed parse keeps what it added.
bool cXmlDoc_Parse(cXmlDoc* document, const char16_t* text, const char16_t* source, std::int32_t* outLine);
// The whole file, which must begin with the UTF-16LE byte-order mark,
// parsed with the source name "xml".
bool cXmlDoc_LoadFile(const char16_t* path, cXmlDoc* document, std::int32_t* outLine);
// Writes the elements and their attributes' text values as XML (byte-order
// mark, declaration, CR LF lines) through the safe save: an existing file is
// replaced only by a complete one.
bool cXmlDoc_SaveXml(const cXmlDoc* document, const char16_t* path);

// The binary cache ".bxml" ("kwlib/xml/xml_cache.cpp" gives the layout).
bool cXmlDoc_SaveCache(const cXmlDoc* document, const char16_t* path);
bool cXmlDoc_LoadCache(cXmlDoc* document, const char16_t* path);
bool cXmlDoc_LoadCacheFromStream(cXmlDoc* document, KwStream* stream);
// Moves every array into one block in the cache's order (the arrays become
// views into it).
bool cXmlDoc_Compact(cXmlDoc* document);

// Converts the text values of the named attributes (case-sensitive) to
// binary values of the kind; refused while the index is built.
bool cXmlDoc_ConvertValues(cXmlDoc* document, std::uint32_t kind, std::uint32_t count, const char16_t* const* names);
// The index of all nodes by (source, element, attribute, value), names and
// texts ignoring case; lookups need it.
bool cXmlDoc_BuildIndex(cXmlDoc* document);
// The index by (attribute, text value), case-sensitive, for
// cXmlDoc_SetValueByKey only (lookups then fail).
bool cXmlDoc_BuildAttrIndex(cXmlDoc* document);

// The first node of the element of cXmlDoc_Find's node, or -1.
std::int32_t cXmlDoc_FindElement(const char16_t* source, const char16_t* element, const cXmlDoc* document,
                                 const char16_t* attribute, const cXmlValue* value);
// With the flag set (it is cleared) the node itself is tested first; then
// the next links to the first element of that name (case-sensitive).
std::int32_t cXmlDoc_FindNextByName(bool* flag, std::int32_t node, const cXmlDoc* document, const char16_t* name);
// The typed value of the attribute of that name (case-sensitive) in the
// node's run; true when found and of the kind.
bool cXmlDoc_GetAttribute(cXmlValue* out, std::int32_t node, const cXmlDoc* document, const char16_t* name,
                          std::uint32_t kind);
// node - 1 when both nodes have the same parent, else -1.
std::int32_t cXmlDoc_PrevSameParent(const cXmlDoc* document, std::int32_t node);
// The text value of a node that has an attribute name, or null.
const char16_t* cXmlDoc_GetNodeText(const cXmlDoc* document, std::int32_t node);
// The node's value: binary (kind 1 or 3) when the document stores typed
// values and the node's is binary, else its text (kind 4). False (kind 0)
// for a missing node, an offset outside its pool or an unknown binary kind.
bool cXmlDoc_GetNodeValue(const cXmlDoc* document, std::int32_t node, cXmlValue* value);
// Overwrites a binary value of the same kind in a converted document; a
// changed integer counts in the document's changes.
bool cXmlDoc_SetNodeValue(std::int32_t node, cXmlDoc* document, const cXmlValue* value);
// With the attribute index: every element that has the key's attribute with
// the key's text gets the text as the value of its attribute "value".
// Returns the number of elements changed.
std::uint32_t cXmlDoc_SetValueByKey(const cXmlKey* key, cXmlDoc* document, const char16_t* text);

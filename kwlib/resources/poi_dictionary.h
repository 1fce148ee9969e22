#pragma once
// A POI dictionary: an XML file of the resource catalogue describing POI
// categories (nested) and objects with their codes and flags:
//
//   <XML><objects><category code=".." flags=".."> <category ..> <obj ../>
//
// read with the source name "XML"; "code", "type", "val" and "sclmaxtex"
// are integers, "flags" a bit set written in binary ("0b..."). After
// parsing, flags flow down: each object takes its own flags or-ed with
// those of every enclosing category, within kPoiInheritedFlags; then every
// category's flags are recomputed from its children: the children's common
// value within kPoiInheritedFlags, and kPoiMixedFlag when they differ.

#include <cstdint>
#include <string>

#include "kwlib/array/c_array.h"
#include "kwlib/xml/xml_doc.h"

namespace kwlib::resources {

inline constexpr std::uint32_t kPoiInheritedFlags = 0x8EFFFFFFu;
inline constexpr std::uint32_t kPoiMixedFlag = 0x01000000u;
inline constexpr std::uint32_t kPoiSelected = 0x80000000u;
inline constexpr const char16_t* kPoiSource = u"XML";

struct PoiDictionary {
  PoiDictionary();
  ~PoiDictionary();
  PoiDictionary(const PoiDictionary&) = delete;
  PoiDictionary& operator=(const PoiDictionary&) = delete;

  cXmlDoc document;
  std::u16string cachePath;
  std::int32_t memberSize = -1;  // the member's size when it was parsed
  std::uint32_t allFlags = 0;    // the union of every entry's flags
  cArray lists[3];               // work of the map tool's POI commands
};

// Parses the dictionary (into its emptied document), types and indexes it,
// checks its tree and propagates the flags.
bool PoiDictionary_Parse(PoiDictionary* dictionary, const char16_t* text);
// The tree check and the flag propagation of an already typed document.
bool PoiDictionary_Prepare(PoiDictionary* dictionary);
// The root category (XML / objects / category), or -1.
std::int32_t PoiDictionary_Root(const PoiDictionary* dictionary);

// Walks over categories and objects of a category: all entries, or only
// those whose flags have bit 31 set. -1 when none is left.
std::int32_t PoiDictionary_FirstCategory(const PoiDictionary* dictionary, std::int32_t category, bool selectedOnly);
std::int32_t PoiDictionary_NextCategory(const PoiDictionary* dictionary, std::int32_t entry, bool selectedOnly);
std::int32_t PoiDictionary_FirstObject(const PoiDictionary* dictionary, std::int32_t category, bool selectedOnly);
std::int32_t PoiDictionary_NextObject(const PoiDictionary* dictionary, std::int32_t entry, bool selectedOnly);

// An entry's flags (0 when it has none); its integer attribute of a name.
std::uint32_t PoiDictionary_GetFlags(const PoiDictionary* dictionary, std::int32_t entry);
bool PoiDictionary_GetInteger(const PoiDictionary* dictionary, std::int32_t entry, const char16_t* name,
                              std::int32_t* out);
// flags = (flags and not mask) or (value and mask); false without flags.
bool PoiDictionary_SetFlags(PoiDictionary* dictionary, std::int32_t entry, std::uint32_t mask, std::uint32_t value);
// To every object and sub-category below the category, recursively: the
// clear mask cleared and the bits set.
void PoiDictionary_ApplyFlags(PoiDictionary* dictionary, std::int32_t category, std::uint32_t clearMask,
                              std::uint32_t setBits);

}  // namespace kwlib::resources

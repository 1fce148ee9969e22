#pragma once
// The converter scheme of the Polish reader: a dictionary-source text parsed
// into a tree of keyed nodes. The reader asks it for the dictionary, the code
// page of its texts, the address-label settings, the road speeds and, per
// object type, the entries that become object templates.
//
// Names this reader gives the blocks and children that are not fixed by the
// scheme format itself (documented in data/polish/PolishConverter.shm):
//   a block holding "address_labels" { SCAMIN, justv, justh, fontheight, rgbnam };
//   "road_speeds" { road_type_%04X { speed; speed_class_0 ... speed_class_6
//       { speed; road_class_0 ... road_class_4 } } };
//   "level" in an entry: its level value.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codes/city_plan_codes.h"

struct ConversionJob;
struct DictNode;
class DictHandle;

inline constexpr const char* kPolishDefaultDictionaryName = "city_plan";

inline constexpr std::size_t kObjTemplateListMax = 32;   // entries of each list
inline constexpr std::size_t kObjTemplateValuesMax = 31;  // values of a byte or 16-bit list

// One scheme entry made ready for the object builder.
struct ObjTemplate {
  std::int32_t objectClass = -1;
  std::int32_t levelValue = 0;
  std::vector<std::pair<std::uint16_t, std::int32_t>> integers;       // types 1, 14
  std::vector<std::pair<std::uint16_t, std::int32_t>> smallIntegers;  // 4, 5, 6, 250 - 252
  std::vector<std::pair<std::uint16_t, double>> doubles;              // 3
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> byteLists;    // 2
  std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> shortLists;  // 22
  // The scheme node holding the attribute's template text or texts.
  std::vector<std::pair<std::uint16_t, const DictNode*>> texts;

  void clear() { *this = ObjTemplate{}; }
  // Each adder ignores entries past the list's limit.
  void addInteger(std::uint16_t code, std::int32_t value);
  void addSmallInteger(std::uint16_t code, std::int32_t value);
  void addDouble(std::uint16_t code, double value);
  void addByteList(std::uint16_t code, std::vector<std::uint8_t> values);
  void addShortList(std::uint16_t code, std::vector<std::uint16_t> values);
  void addText(std::uint16_t code, const DictNode* node);
};

// The child of node named name, or null.
const DictNode* SchemeFind(const char* name, const DictNode* node);

// The dictionary's name, and its identifier in code, from the "dictionary"
// block's "name" and "version"; "city_plan" and 64003 by default.
std::string SchemeDictionaryName(const DictNode* scheme, std::int32_t& code);
// The code page of the scheme's texts ("codepage"), 0 when absent.
std::uint32_t SchemeCodePage(const DictNode* scheme);

// Walks the scheme's blocks from the last to the first; every setting present
// in a block's "address_labels" child is written (colour as the scheme's
// text, font height as a double, the others as integers). 1 once all five
// were found, else 0 (what was found stays written).
int SchemeLabelSettings(const DictNode* scheme, const char*& colour, double& fontHeight, std::int32_t& justH,
                        std::int32_t& justV, std::int32_t& scaMin);

// The object class code of entry entryIndex of a type's entry list: its
// "objcls" value or else its own name, looked up among the dictionary's
// classes; -1 when not found. className gets the name used, entry the node.
std::int32_t SchemeEntryClass(const DictNode* entries, int entryIndex, std::string& className, const DictNode*& entry,
                              const DictHandle* dictionary);

// Fills the template (cleared by the caller) from entry entryIndex of the
// scheme's node entryName: the entry node, or null when its class is wrong
// ("***** converter scheme: <%s> contains wrong object class '%s'").
// Attributes the dictionary lacks or whose type it cannot take are reported
// to the job and skipped.
const DictNode* SchemeEntryTemplate(ConversionJob& job, ObjTemplate& objTemplate, const char* entryName,
                                    const DictNode* scheme, int entryIndex, const DictHandle* dictionary);
// The number of entries of a type's node (0 when absent).
int SchemeEntryCount(const DictNode* scheme, const char* entryName);
// The entry's "metric" value; -1 when absent.
std::int32_t SchemeEntryMetric(const DictNode* entry);

// Speed of a road type from the scheme's "road_speeds" block; without the
// block the built-in table. -1 when the scheme has none for the type.
std::int32_t SchemeRoadSpeed(std::uint32_t roadType, const DictNode* scheme, std::int32_t speedClass,
                             std::int32_t roadClass);
// The built-in speed in km/h by speed class (0 - 6, 7 and above alike), road
// type and road class 0 - 4; -1 for a type not in the table, a class out of
// range.
std::int32_t DefaultRoadSpeed(std::int32_t speedClass, std::uint32_t roadType, std::int32_t roadClass);

// Flags of the reader that TemplateLevelEnd reads.
inline constexpr std::uint32_t kPolishFlagDeriveLevels = 0x100;
inline constexpr std::uint32_t kPolishFlagLevelScales = 0x800;
inline constexpr std::uint32_t kPolishFlagBaseOnly = 0x2000;

// The last level at which a template is made: level with flag 0x2000;
// defaultEnd without a level value; with 0x800 the level value goes to
// offset and defaultEnd is returned; with 0x100 the first level from level + 1
// below levelCount - 1 whose bit count equals the level value, else
// defaultEnd.
std::int32_t TemplateLevelEnd(std::int32_t defaultEnd, std::uint32_t flags, const ObjTemplate& objTemplate,
                              std::int32_t level, std::int32_t levelCount, const std::int32_t levelBits[10],
                              std::int32_t& offset);

#pragma once
// The tag mapping of the OpenStreetMap reader: one element's tags become zero
// or more 'city_plan' objects. Every element runs twice: a counting run that
// only reports which classes and geometry kinds it would make (so the reader
// can size its tables and knows which nodes and ways are needed), and a
// creating run that makes the objects. Both take the same decisions.
//
// An object entry is one 32-bit word: the low byte the geometry kind (1
// point, 4 line, 8 area); bits 8-31 the object class in the counting run and
// the feature row in the creating run.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "import/osm/osm_tag_rules.h"

struct ConversionJob;
class DictHandle;
class OsmTagList;

// Element kinds the reader passes.
inline constexpr int kOsmKindNode = 3;
inline constexpr int kOsmKindWay = 4;
inline constexpr int kOsmKindRelation = 5;

// Load options.
inline constexpr std::uint32_t kOsmOptWaters = 0x4;
inline constexpr std::uint32_t kOsmOptSorind = 0x8;
inline constexpr std::uint32_t kOsmOptUnknowns = 0x10;
inline constexpr std::uint32_t kOsmOptVerbose = 0x20;
inline constexpr std::uint32_t kOsmOptProgress = 0x40;
inline constexpr std::uint32_t kOsmOptBorders = 0x200;
inline constexpr std::uint32_t kOsmOptPoi = 0x400;
inline constexpr std::uint32_t kOsmOptOthers = 0x800;
inline constexpr std::uint32_t kOsmOptRoads = 0x1000;
inline constexpr std::uint32_t kOsmOptBuildings = 0x2000;
inline constexpr std::uint32_t kOsmOptAddresses = 0x4000;

// Restriction entries of the counting run carry this bit with the code.
inline constexpr std::uint32_t kOsmRestrictionMark = 0x400000;

// Results of the dispatch and the handlers.
inline constexpr int kOsmSwitchedOff = -1;
inline constexpr int kOsmCannotCreate = -2;

inline constexpr std::uint32_t osmEntry(std::uint32_t value, std::uint32_t kind) { return (value << 8) | kind; }
inline constexpr std::uint32_t osmEntryValue(std::uint32_t entry) { return entry >> 8; }
inline constexpr std::uint32_t osmEntryKind(std::uint32_t entry) { return entry & 0xFF; }

// What the tag mapping works on during one load.
struct OsmMapping {
  OsmMapping(ConversionJob& conversion, OsmTagList& tagList, std::uint32_t loadOptions)
      : job(conversion), tags(tagList), options(loadOptions) {}

  ConversionJob& job;         // what warnings go to
  OsmTagList& tags;           // of the current element
  std::uint32_t options;
  _chart_* chart = nullptr;   // the creating run's chart
  DictHandle* dictionary = nullptr;
  const OsmTagRules* rules = &BuiltInOsmTagRules();  // what each tag value becomes
  std::string nameKey;        // "name:" + language, or empty
  std::string streetKey;      // "addr:street:" + language, or empty
  // Highway keys already reported as unknown during the load.
  std::set<std::string> unknownHighwayKeys;
  // The attributes set so far (the same few on every object): their
  // dictionary types by code, for the dictionary they were read from.
  struct AttributeType {
    int type;           // as the dictionary gives it (0 for a code it lacks)
    bool inDictionary;
  };
  static constexpr std::int16_t kTypeUnread = -1;
  std::vector<std::int16_t> attributeTypes;  // type | 0x100 when in the dictionary
  const DictHandle* attributeTypesDictionary = nullptr;
  // The file being read and the parser's current line and byte offset, for
  // warnings.
  std::string path;
  std::function<unsigned long()> lineNumber;
  std::function<std::uint64_t()> byteOffset;
  // Set when a fatal condition stops the load.
  std::string fatalText;

  ChFeatureTable* table() const { return chart ? chart->featureTable : nullptr; }
};

// The dispatch on the current tags: entries appended (> 0), 0 when no key of
// the dispatch is present, -1 when present keys were all switched off by the
// options, -2 when an object could not be created.
int ClassifyElementTags(OsmMapping& mapping, int kind, std::vector<std::uint32_t>& entries, bool create);

// The whole treatment of one element's tags: address point, dispatch,
// default object and the attributes every object gets. The number of
// entries, or 0 after a fatal error (mapping.fatalText says which).
int MakeElementObjects(OsmMapping& mapping, int kind, std::vector<std::uint32_t>& entries, const char* elementName,
                       std::uint64_t id, bool create);

// Every tag as "key=value;" in list order.
std::string TagsToSorindText(const OsmTagList& tags);

// A remark on the element being read ("* [line] " and the text, cut to 4095
// characters), reported with the file, line and byte offset of the parser.
void OsmWarning(const OsmMapping& mapping, const char* format, ...) __attribute__((format(printf, 2, 3)));
void OsmPrintWarning(const OsmMapping& mapping, const std::string& text);

// Text of a turn-restriction code (4194306 "no left" ...), empty otherwise.
const char* RestrictionText(std::uint32_t code);

/*
 * Looks up settings of the converter scheme, a dictionary tree, by name and falls back to a
 * default where the scheme says nothing. SchemeFind is the common way in; it passes a null node on
 * as null, so lookups of nested blocks can be chained. SchemeEntryTemplate turns one entry into an
 * ObjTemplate, whose level value TemplateLevelEnd later weighs against the flags. Road speeds come
 * from the scheme, or from a built-in table when it has no speed block. Nothing is stored here,
 * but texts handed out point into the tree, which must outlive them.
 */
#include "import/polish/polish_scheme.h"

#include <cstdlib>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"
#include "support/dictionary/dict_tree.h"

namespace {

using dictionary::childAt;
using dictionary::countOf;
using dictionary::integerAt;
using dictionary::realAt;
using dictionary::textAt;

// Speed classes 0 to 6 can be refined by the scheme; the built-in table has an eighth row for 7
// and above.
constexpr int kSpeedClasses = 7;
constexpr int kRoadClasses = 5;

// A full list drops further values without a message. Codes are not compared, so a repeated
// attribute takes a second place.
template <typename Value>
void addLimited(std::vector<std::pair<std::uint16_t, Value>>& list, std::uint16_t code, Value value) {
  if (list.size() < kObjTemplateListMax) list.emplace_back(code, std::move(value));
}

// A value that is no integer becomes 0, so the later ones keep their positions. The cast keeps
// only the low bits: 300 in a byte list becomes 44. Values past the limit are cut off.
template <typename Element>
std::vector<Element> nodeValues(const DictNode* node) {
  std::vector<Element> values;
  const int count = countOf(node);
  for (int i = 0; i < count && values.size() < kObjTemplateValuesMax; ++i) {
    values.push_back(static_cast<Element>(integerAt(node, i).value_or(0)));
  }
  return values;
}

// A speed written as a wider integer or a real number fails this test and is treated as if it were
// absent.
bool isSixteenBit(const DictNode* node) {
  return node && (node->type == DICT_INT2 || node->type == DICT_UINT2) && node->count >= 1;
}

// The node's 16-bit integer, else the result so far.
std::int32_t speedOf(const DictNode* node, std::int32_t current) {
  return isSixteenBit(node) ? static_cast<std::int32_t>(integerAt(node, 0).value_or(current)) : current;
}

// Speeds by road type, speed class 0 to 7+, road class 0 to 4 (a single
// speed of a class is repeated).
struct SpeedRow {
  // The key of the row; DefaultRoadSpeed compares it exactly, so the rows may stand in any order.
  std::uint32_t roadType;
  // First index the speed class, second the road class. A byte limits each speed to 255.
  std::uint8_t cells[8][5];
};
// Spells out all five cells, since a shorter initialiser would leave the remaining ones at 0.
#define SPEED_ONE(v) {v, v, v, v, v}
// For type 0x00, speed class 2 and road class 3 the cell is 37. The zeros of type 0x47 are a speed
// that was found, unlike the -1 given for a type without a row.
constexpr SpeedRow kDefaultSpeeds[] = {
    {0x00, {SPEED_ONE(5), {20, 22, 24, 25, 25}, {28, 31, 34, 37, 40}, {48, 51, 54, 57, 60}, {68, 70, 73, 76, 79},
            {82, 85, 88, 91, 94}, SPEED_ONE(95), SPEED_ONE(35)}},
    {0x01, {SPEED_ONE(10), {22, 24, 26, 28, 28}, {31, 34, 37, 40, 43}, {52, 54, 57, 60, 63}, {72, 75, 77, 79, 82},
            {85, 88, 91, 94, 97}, SPEED_ONE(105), SPEED_ONE(90)}},
    {0x02, {SPEED_ONE(5), {21, 23, 25, 26, 27}, {30, 33, 36, 39, 42}, {50, 53, 56, 59, 62}, {70, 73, 75, 78, 81},
            {84, 87, 90, 93, 96}, SPEED_ONE(100), SPEED_ONE(65)}},
    {0x03, {SPEED_ONE(5), {20, 22, 24, 25, 25}, {29, 32, 35, 38, 41}, {49, 52, 55, 58, 61}, {69, 71, 74, 77, 80},
            {83, 86, 89, 92, 95}, SPEED_ONE(100), SPEED_ONE(60)}},
    {0x04, {SPEED_ONE(5), {21, 23, 25, 26, 27}, {30, 33, 36, 39, 42}, {50, 53, 56, 59, 62}, {70, 73, 75, 78, 81},
            {84, 87, 90, 93, 96}, SPEED_ONE(100), SPEED_ONE(60)}},
    {0x05, {SPEED_ONE(5), {20, 22, 24, 25, 25}, {29, 32, 35, 38, 41}, {49, 52, 55, 58, 61}, {69, 71, 74, 77, 80},
            {83, 86, 89, 92, 95}, SPEED_ONE(95), SPEED_ONE(55)}},
    {0x06, {SPEED_ONE(5), {20, 22, 24, 25, 25}, {28, 31, 34, 37, 40}, {48, 51, 54, 57, 60}, {68, 70, 73, 76, 79},
            {82, 85, 88, 91, 94}, SPEED_ONE(95), SPEED_ONE(35)}},
    {0x07, {SPEED_ONE(5), SPEED_ONE(10), SPEED_ONE(10), SPEED_ONE(10), SPEED_ONE(10), SPEED_ONE(10), SPEED_ONE(10),
            SPEED_ONE(10)}},
    {0x08, {SPEED_ONE(25), SPEED_ONE(30), SPEED_ONE(30), SPEED_ONE(30), SPEED_ONE(30), SPEED_ONE(30), SPEED_ONE(30),
            SPEED_ONE(30)}},
    {0x09, {SPEED_ONE(45), SPEED_ONE(50), SPEED_ONE(50), SPEED_ONE(50), SPEED_ONE(50), SPEED_ONE(50), SPEED_ONE(50),
            SPEED_ONE(50)}},
    {0x0A, {SPEED_ONE(5), SPEED_ONE(20), SPEED_ONE(30), SPEED_ONE(45), SPEED_ONE(10), SPEED_ONE(10), SPEED_ONE(10),
            SPEED_ONE(10)}},
    {0x0B, {SPEED_ONE(20), SPEED_ONE(20), SPEED_ONE(40), SPEED_ONE(50), SPEED_ONE(70), SPEED_ONE(80), SPEED_ONE(90),
            SPEED_ONE(40)}},
    {0x42, {SPEED_ONE(5), {20, 22, 24, 25, 25}, {28, 31, 34, 37, 40}, {48, 51, 54, 57, 60}, {68, 70, 73, 76, 79},
            {82, 85, 88, 91, 94}, SPEED_ONE(90), SPEED_ONE(35)}},
    {0x47, {SPEED_ONE(0), SPEED_ONE(0), SPEED_ONE(0), SPEED_ONE(0), SPEED_ONE(0), SPEED_ONE(0), SPEED_ONE(0),
            SPEED_ONE(0)}},
};
#undef SPEED_ONE

}  // namespace

void ObjTemplate::addInteger(std::uint16_t code, std::int32_t value) { addLimited(integers, code, value); }
// Kept apart from the plain integers although the value has the same width here, so that the
// attribute's type is still known when the template is used.
void ObjTemplate::addSmallInteger(std::uint16_t code, std::int32_t value) { addLimited(smallIntegers, code, value); }
void ObjTemplate::addDouble(std::uint16_t code, double value) { addLimited(doubles, code, value); }
// The list is taken by value and moved on, so a caller's temporary is not copied.
void ObjTemplate::addByteList(std::uint16_t code, std::vector<std::uint8_t> values) {
  addLimited(byteLists, code, std::move(values));
}
void ObjTemplate::addShortList(std::uint16_t code, std::vector<std::uint16_t> values) {
  addLimited(shortLists, code, std::move(values));
}
// Stores the pointer, not the text: the node stays the tree's, and the template is usable only
// while the tree exists.
void ObjTemplate::addText(std::uint16_t code, const DictNode* node) { addLimited(texts, code, node); }

const DictNode* SchemeFind(const char* name, const DictNode* node) {
  return node && name ? dictionary::childOf(node, Dict_NameKey(name)) : nullptr;
}

// Name and code are overridden separately: a block with only a version keeps the default name, and
// an empty name counts as none. The code is set even when there is no scheme.
std::string SchemeDictionaryName(const DictNode* scheme, std::int32_t& code) {
  code = city_plan::kDictionaryId;
  std::string name = kPolishDefaultDictionaryName;
  const DictNode* block = SchemeFind("dictionary", scheme);
  if (!block) return name;
  if (const char* text = textAt(SchemeFind("name", block), 0); text && *text) name = text;
  if (const auto version = integerAt(SchemeFind("version", block), 0)) code = static_cast<std::int32_t>(*version);
  return name;
}

// The page may be an integer or a text: "1251" gives 1251. A missing node, a number of 0 or below,
// or a text that does not start with a number gives 0.
std::uint32_t SchemeCodePage(const DictNode* scheme) {
  const DictNode* node = SchemeFind("codepage", scheme);
  if (const auto page = integerAt(node, 0)) return *page > 0 ? static_cast<std::uint32_t>(*page) : 0;
  if (const char* text = textAt(node, 0)) return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  return 0;
}

// Returns 1 only when all five settings were found. Those not found keep the caller's values, so
// the caller must fill in defaults first, and a result of 0 can still mean that some were changed.
// The colour points into the tree.
int SchemeLabelSettings(const DictNode* scheme, const char*& colour, double& fontHeight, std::int32_t& justH,
                        std::int32_t& justV, std::int32_t& scaMin) {
  bool haveColour = false, haveHeight = false, haveJustH = false, haveJustV = false, haveScaMin = false;
  // Once a setting is found, the flag stops blocks visited later from replacing it.
  const auto integerSetting = [](const DictNode* labels, const char* name, bool& have, std::int32_t& out) {
    if (have) return;
    if (const auto value = integerAt(SchemeFind(name, labels), 0)) {
      out = static_cast<std::int32_t>(*value);
      have = true;
    }
  };
  // Runs from the last block to the first, so the last block that has a setting wins. If block 0
  // gives justh 1 and fontheight 2.5 and block 3 gives justh 3, the result is justh 3 and
  // fontheight 2.5.
  for (int i = countOf(scheme) - 1; i >= 0; --i) {
    const DictNode* block = childAt(scheme, i);
    const DictNode* labels = block && block->type == DICT_DATUM ? SchemeFind("address_labels", block) : nullptr;
    if (!labels) continue;
    if (!haveColour) {
      if (const char* text = textAt(SchemeFind("rgbnam", labels), 0)) {
        colour = text;
        haveColour = true;
      }
    }
    if (!haveHeight) {
      if (const auto value = realAt(SchemeFind("fontheight", labels), 0)) {
        fontHeight = *value;
        haveHeight = true;
      }
    }
    integerSetting(labels, "justh", haveJustH, justH);
    integerSetting(labels, "justv", haveJustV, justV);
    integerSetting(labels, "SCAMIN", haveScaMin, scaMin);
    if (haveColour && haveHeight && haveJustH && haveJustV && haveScaMin) return 1;
  }
  return 0;
}

// The text of "objcls" goes before the entry's own name, so an entry may be named differently from
// its class. On an unknown class both className and entry are already set, which lets the caller
// name the wrong class in its message.
std::int32_t SchemeEntryClass(const DictNode* entries, int entryIndex, std::string& className, const DictNode*& entry,
                              const DictHandle* dictionary) {
  entry = childAt(entries, entryIndex);
  className.clear();
  if (!entry) return -1;
  const char* objcls = textAt(SchemeFind("objcls", entry), 0);
  className = objcls ? objcls : (entry->name ? entry->name : "");
  const std::int16_t item = Dict_FindObjectByAcronym(className.c_str(), dictionary);
  if (item < 0) return -1;
  return Dict_GetItemCode(item, dictionary);
}

// Adds to the template without clearing it: lists already filled stay, and so does levelValue if
// the entry has no "level". Null is returned only for a missing entry or a wrong class.
const DictNode* SchemeEntryTemplate(ConversionJob& job, ObjTemplate& objTemplate, const char* entryName,
                                    const DictNode* scheme, int entryIndex, const DictHandle* dictionary) {
  const DictNode* entries = SchemeFind(entryName, scheme);
  // Comes after the lookup, which needs the null to find nothing; the messages below need a real
  // string for their %s.
  if (!entryName) entryName = "";
  std::string className;
  const DictNode* entry = nullptr;
  objTemplate.objectClass = SchemeEntryClass(entries, entryIndex, className, entry, dictionary);
  if (objTemplate.objectClass < 0) {
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kScheme,
               ConvFormat("converter scheme: <%s> contains wrong object class '%s'", entryName, className.c_str()));
    return nullptr;
  }
  // These three children describe the entry itself. They are recognised by their node, so that
  // their names are not looked up as attributes; the metric is read by SchemeEntryMetric.
  const DictNode* levelNode = SchemeFind("level", entry);
  const DictNode* objclsNode = SchemeFind("objcls", entry);
  const DictNode* metricNode = SchemeFind("metric", entry);
  // Goes from the last child to the first, so the lists hold the attributes in reverse, and when
  // one is full it is the entry's first attributes that are dropped.
  for (int i = countOf(entry) - 1; i >= 0; --i) {
    const DictNode* child = childAt(entry, i);
    if (!child || child == objclsNode || child == metricNode) continue;
    if (child == levelNode) {
      objTemplate.levelValue = static_cast<std::int32_t>(integerAt(child, 0).value_or(0));
      continue;
    }
    const char* acronym = child->name ? child->name : "";
    const std::int16_t item = Dict_FindAttrByAcronym(acronym, dictionary);
    if (item < 0) {
      ConvReport(job, ConvSeverity::kFatal, ConvCode::kScheme,
                 ConvFormat("converter scheme: <%s>, object class '%s' contains wrong attribute %s", entryName,
                            className.c_str(), acronym));
      // Despite the fatal severity the loop goes on, so one run names all wrong attributes of the
      // entry, and the entry is still returned.
      continue;
    }
    // Only the low byte selects the list; higher bits of the type are masked off.
    const int type = Dict_GetAttrType(item, dictionary) & 0xFF;
    const std::uint16_t code = Dict_GetItemCode(item, dictionary);
    // A string child is kept as a node even for a numeric attribute. This test must come before
    // the switch, which would read such a child as a number and store 0 if it found none.
    if (child->type == DICT_STRING || type == 8 || type == 12 || type == 13) {
      objTemplate.addText(code, child);
      continue;
    }
    switch (type) {
      case 1: case 14:
        objTemplate.addInteger(code, static_cast<std::int32_t>(integerAt(child, 0).value_or(0)));
        break;
      case 2: objTemplate.addByteList(code, nodeValues<std::uint8_t>(child)); break;
      case 3: objTemplate.addDouble(code, realAt(child, 0).value_or(0)); break;
      case 4: case 5: case 6: case 250: case 251: case 252:
        objTemplate.addSmallInteger(code, static_cast<std::int32_t>(integerAt(child, 0).value_or(0)));
        break;
      case 22: objTemplate.addShortList(code, nodeValues<std::uint16_t>(child)); break;
      default:
        ConvReport(job, ConvSeverity::kFatal, ConvCode::kScheme,
                   ConvFormat("converter scheme: <%s>, object class '%s' contains unsupported attribute %s", entryName,
                              className.c_str(), acronym));
        break;
    }
  }
  return entry;
}

// The valid entryIndex values of SchemeEntryTemplate run from 0 to one below this count; a node
// that is not a block of entries counts as 0.
int SchemeEntryCount(const DictNode* scheme, const char* entryName) {
  const DictNode* entries = SchemeFind(entryName, scheme);
  return entries && entries->type == DICT_DATUM ? countOf(entries) : 0;
}

// A result of -1 means that the entry names no metric, which keeps it apart from a metric of 0.
std::int32_t SchemeEntryMetric(const DictNode* entry) {
  const auto metric = integerAt(SchemeFind("metric", entry), 0);
  return metric ? static_cast<std::int32_t>(*metric) : -1;
}

// Goes from the general to the particular, each step keeping the speed so far if it finds none.
// With speed 60 for the type and 70 for speed_class_3, road class 2 gives 70, or 75 if
// road_class_2 holds 75.
std::int32_t SchemeRoadSpeed(std::uint32_t roadType, const DictNode* scheme, std::int32_t speedClass,
                             std::int32_t roadClass) {
  const DictNode* block = SchemeFind("road_speeds", scheme);
  // The built-in table serves only when the whole block is missing. A block that lacks this road
  // type gives -1 instead.
  if (!block) return DefaultRoadSpeed(speedClass, roadType, roadClass);
  // The type is written as four upper-case hexadecimal digits, so 0x0A is looked up as
  // "road_type_000A".
  const DictNode* entry = SchemeFind(ConvFormat("road_type_%04X", roadType).c_str(), block);
  if (!entry) return -1;
  std::int32_t speed = speedOf(SchemeFind("speed", entry), -1);
  if (speedClass < 0 || speedClass >= kSpeedClasses) return speed;
  const DictNode* classNode = SchemeFind(ConvFormat("speed_class_%d", speedClass).c_str(), entry);
  if (!classNode) return speed;
  speed = speedOf(SchemeFind("speed", classNode), speed);
  if (roadClass < 0 || roadClass >= kRoadClasses) return speed;
  // Here the node itself holds the value, while the type and the speed class keep theirs in a
  // "speed" child.
  return speedOf(SchemeFind(ConvFormat("road_class_%d", roadClass).c_str(), classNode), speed);
}

// Both classes must be known, otherwise the result is -1. Speed classes above 7 share the last
// row: class 9 on type 0x01 with road class 0 gives 90.
std::int32_t DefaultRoadSpeed(std::int32_t speedClass, std::uint32_t roadType, std::int32_t roadClass) {
  if (roadClass < 0 || roadClass >= kRoadClasses || speedClass < 0) return -1;
  for (const SpeedRow& row : kDefaultSpeeds) {
    if (row.roadType == roadType) return row.cells[speedClass > 7 ? 7 : speedClass][roadClass];
  }
  return -1;
}

// The order of the tests is the order of precedence: base only beats the level value, and level
// scales beat deriving. The offset is written in one branch only, so the caller must set it
// beforehand.
std::int32_t TemplateLevelEnd(std::int32_t defaultEnd, std::uint32_t flags, const ObjTemplate& objTemplate,
                              std::int32_t level, std::int32_t levelCount, const std::int32_t levelBits[10],
                              std::int32_t& offset) {
  if (flags & kPolishFlagBaseOnly) return level;
  // Zero stands for an entry without a level of its own.
  if (objTemplate.levelValue == 0) return defaultEnd;
  if (flags & kPolishFlagLevelScales) {
    offset = objTemplate.levelValue;
    return defaultEnd;
  }
  if (flags & kPolishFlagDeriveLevels) {
    // Looks for the level above the current one whose bit count equals the value. With bits 24,
    // 22, 20, 18, four levels and level 0, the value 20 returns 2. The last level is not searched,
    // so 18 returns the default end.
    for (std::int32_t i = level + 1; i < levelCount - 1 && i < 10; ++i) {
      // Guards the array index in case the level passed in is below -1.
      if (i >= 0 && levelBits[i] == objTemplate.levelValue) return i;
    }
  }
  return defaultEnd;
}

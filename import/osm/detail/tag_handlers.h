#pragma once
// What the key handlers of the tag mapping share: the object maker of the
// creating run, name selection, value comparisons, and the handlers
// themselves (one file per family).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "import/osm/osm_tag_list.h"
#include "import/osm/tag_mapping.h"

namespace osm_detail {

using Entries = std::vector<std::uint32_t>;

// Case-insensitive (ASCII) equality.
bool sameText(std::string_view a, std::string_view b);
bool oneOf(std::string_view value, std::initializer_list<std::string_view> choices);
// The same for tag values that may be missing (null never matches).
inline bool sameText(const char* a, std::string_view b) { return a && sameText(std::string_view(a), b); }
inline bool oneOf(const char* value, std::initializer_list<std::string_view> choices) {
  return value && oneOf(std::string_view(value), choices);
}
// "First letter either case, the rest compared case-insensitively": the same
// as sameText for ASCII values.
// The leading decimal integer of a text (0 without one).
long leadingInteger(const char* text);
// A decimal number (C locale), or the fallback when the text holds none.
double decimalValue(const char* text, double fallback);

// The main and the second name of the element.
struct ElementName {
  bool present = false;
  std::u16string main;
  std::u16string second;  // empty, the rejected text or "~?~"
};
ElementName SelectElementName(const OsmMapping& mapping);

// Objects of the creating run, addressed by row: a new row may move the
// feature records, so no record pointer is kept across creations.
class ObjectMaker {
 public:
  explicit ObjectMaker(OsmMapping& mapping);
  ObjectMaker(const ObjectMaker&) = delete;
  ObjectMaker& operator=(const ObjectMaker&) = delete;
  ~ObjectMaker();
  // A new object's row, or -1.
  std::int32_t create(std::uint32_t objectClass);
  // Numbers in the attribute's dictionary type: byte, 16-bit, 32-bit,
  // double, or a list of one byte.
  void number(std::int32_t row, int code, double value);
  void text(std::int32_t row, int code, const std::string& text);       // 8-bit text
  void national(std::int32_t row, int code, std::u16string_view text);  // UTF-16 national text
  void byteList(std::int32_t row, int code, const std::vector<std::uint8_t>& values);
  void shortList(std::int32_t row, int code, const std::vector<std::uint16_t>& values);
  void remove(std::int32_t row, int code);
  bool has(std::int32_t row, int code) const;
  // The 32-bit value of an integer attribute, or fallback.
  std::int32_t integer(std::int32_t row, int code, std::int32_t fallback) const;
  // Holds back the values of row too, as those of an object made here: for
  // a caller that reads the object only through this maker meanwhile.
  void hold(std::int32_t row);
  // Writes the values held back (the destructor does too).
  void flush() const;

 private:
  void set(std::int32_t row, int code, std::string data);
  // The attribute's type in the mapping's dictionary, read once per load.
  OsmMapping::AttributeType attributeType(int code) const;
  OsmMapping& m_mapping;
  // The values of the object this maker created last (or was told to hold)
  // are held back and set in one go: each value set alone rebuilds the
  // object's whole list. Any other use of the maker writes them first.
  static constexpr std::size_t kHeldValues = 16;  // room taken at once: most objects have fewer
  std::int32_t m_heldRow = -1;
  mutable std::vector<std::pair<std::int16_t, std::string>> m_held;
};

// Name and contact attributes of a point object.
void SetPoiCommonAttributes(OsmMapping& mapping, ObjectMaker& maker, std::int32_t row, const ElementName& name);

// The point-handler template: priority 906, sub-kinds, level, tag text and
// the common point attributes.
int makePointObject(OsmMapping& mapping, std::uint32_t objectClass, Entries& entries, bool create,
                    const std::vector<std::uint16_t>& subKinds = {}, int level = 0);

// The line-and-area template: the rule's object (none for a null rule).
int makeGroundObject(OsmMapping& mapping, const OsmTagRule* rule, Entries& entries, bool create);
// The rule of the mapping's table for the value, or null.
const OsmTagRule* matchRule(const OsmMapping& mapping, std::string_view table, std::string_view value);

// Point classes by value (0 when the value is not listed).
struct SubKinds {
  std::vector<std::uint16_t> codes;
};
std::uint32_t shopClass(const OsmMapping& mapping, std::string_view value, SubKinds* subKinds);
std::uint32_t amenityClass(const OsmMapping& mapping, std::string_view value, SubKinds* subKinds);
std::uint32_t leisureClass(const OsmMapping& mapping, std::string_view value);
std::uint32_t tourismClass(const OsmMapping& mapping, std::string_view value);
std::uint32_t religionClass(const OsmMapping& mapping);

// Building colours: named colours as "#rrggbb", others kept (31 characters,
// the first "grey" as "gray"); materials as colour names, empty for none.
std::string ColourTagToText(std::string_view value);
std::string MaterialToColour(std::string_view value);

// Key handlers; each returns the entries appended, 0, or a negative result.
int handlePlaceNode(OsmMapping& m, Entries& e, bool create);
int handleBarrierBlock(OsmMapping& m, Entries& e, bool create);
int handleBorderAndGate(OsmMapping& m, Entries& e, bool create);
int handleHighwayNode(OsmMapping& m, Entries& e, bool create);
int handlePointKey(OsmMapping& m, std::string_view key, Entries& e, bool create);
int handleElevation(OsmMapping& m, int kind, Entries& e, bool create);
int handleRoad(OsmMapping& m, Entries& e, bool create);
int handleRestriction(OsmMapping& m, Entries& e, bool create);
int handleFerry(OsmMapping& m, Entries& e, bool create);
int handleBoundary(OsmMapping& m, Entries& e, bool create);
int handlePlaceArea(OsmMapping& m, Entries& e, bool create);
int handleBuilding(OsmMapping& m, std::string_view value, Entries& e, bool create);
int handleGroundKey(OsmMapping& m, std::string_view key, Entries& e, bool create);
int handleRoute(OsmMapping& m, Entries& e, bool create);
int handleAddress(OsmMapping& m, Entries& e, bool create);

}  // namespace osm_detail

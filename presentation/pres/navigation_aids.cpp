// Aids to navigation: buoys, beacons, light floats and vessels, daymarks,
// lights, fog signals, radar and radio aids, signal stations, and the name
// texts with their short prefixes.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/model/feature_table.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/s57_codes.h"
#include "presentation/pres/pres_steps.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace {

// Turns a point or line aid to navigation into presentation words in the caller's PresContext.
// Pres_PresentNavigationalAid picks a handler by class code and gives it a PresSteps bound to the
// feature and context. A handler checks the geometry, sets the display fields or order, then adds
// name text and symbols, so the words that follow fall under those fields. Buoys and beacons
// choose their marks from shape tables, while classes with fixed symbols come from kFixedAids.
// Name texts go through Pres_NameText, which joins a short prefix to the name and reports whether
// the result fits.
constexpr const char* kAidsGroup = "Navigational aids";
constexpr const char* kCallingInGroup = "Recommended routes";
constexpr std::size_t kNameBuffer = 1024;
constexpr std::size_t kVesselNameBuffer = 1280;
constexpr std::size_t kDaymarkNameBuffer = 512;
// Upper bound on a name whatever the buffer size: a 1024-byte buffer would allow 1014 after the
// reserve, but 1000 applies, while a 512-byte buffer allows 502.
constexpr std::size_t kNameTextLimit = 1000;
constexpr std::size_t kNameTextReserve = 10;
constexpr std::size_t kPrefixBytes = 2;

struct AidMark {
  int colour;
  int symbol;
};

// One row of a shape table: up to two marks and the name offset.
struct ShapeRow {
  AidMark marks[2];
  // Number of leading entries of marks that are drawn; the remaining ones are zero-filled and must
  // not be added.
  int markCount;
  // Passed as the horizontal offset for buoys and as the vertical one for beacons, so a row cannot
  // move between the two kinds without checking it.
  int nameOffset;
};

// Fallback for a shape that has no row: two marks are drawn one after the other, 432 in colour 8
// and then 318 in colour 2.
constexpr ShapeRow kNoShapeBuoy = {{{8, 432}, {2, 318}}, 2, -1};
constexpr ShapeRow kNoShapeBeacon = {{{8, 432}, {2, 362}}, 2, -1};

// Buoy shapes 1 to 8 of the cardinal, isolated-danger and lateral buoys,
// and of the safe-water buoys.
constexpr ShapeRow kCardinalBuoys[] = {
    {{{2, 206}}, 1, -1}, {{{2, 207}}, 1, -1}, {{{2, 208}}, 1, -1}, {{{2, 212}}, 1, -1},
    {{{2, 210}}, 1, -1}, {{{2, 321}}, 1, -1}, {{{2, 235}}, 1, -2}, {{{2, 210}}, 1, -1},
};
constexpr ShapeRow kSafeWaterBuoys[] = {
    kNoShapeBuoy,        kNoShapeBuoy,        {{{2, 208}}, 1, -1}, {{{2, 212}}, 1, -1},
    {{{2, 210}}, 1, -1}, {{{2, 321}}, 1, -1}, {{{2, 235}}, 1, -2}, {{{2, 210}}, 1, -1},
};
// Beacon shapes 1 to 7 of the cardinal, isolated-danger and safe-water
// beacons; lateral and special-purpose beacons differ in rows 2, 5, 6 and 7.
constexpr ShapeRow kCardinalBeacons[] = {
    {{{2, 309}}, 1, -1}, kNoShapeBeacon,      {{{2, 5}}, 1, -2},   {{{2, 6}}, 1, -2},
    {{{2, 127}}, 1, -2}, kNoShapeBeacon,      {{{2, 127}}, 1, -2},
};
constexpr ShapeRow kSpecialBeaconPile = {{{2, 127}}, 1, -1};

// Shapes count from 1 and array rows from 0, so shape 7 of kCardinalBuoys reads rows[6], symbol
// 235 with offset -2. Zero, negative and too large shapes give none. The result is a reference, so
// none has to outlive its use; the callers pass namespace constants.
template <std::size_t N>
const ShapeRow& shapeRow(const ShapeRow (&rows)[N], int shape, const ShapeRow& none) {
  return shape >= 1 && static_cast<std::size_t>(shape) <= N ? rows[shape - 1] : none;
}

void addMarks(const PresSteps& p, const ShapeRow& row) {
  for (int i = 0; i < row.markCount; ++i) p.sym(row.marks[i].colour, row.marks[i].symbol);
}

// The name goes in before the marks. The result of Pres_BuoyName is ignored because a buoy without
// a usable name still gets its symbols.
PresWord* buoyWithRow(const PresSteps& p, const ShapeRow& row) {
  Pres_BuoyName(p.name(), row.nameOffset, p.context);
  addMarks(p, row);
  return p.done();
}

PresWord* beaconWithRow(const PresSteps& p, const ShapeRow& row) {
  Pres_BeaconName(p.name(), row.nameOffset, p.context);
  addMarks(p, row);
  return p.done();
}

// The two tables differ in shapes 1 and 2, for which safe-water buoys use the no-shape marks.
// Other geometry gives p.empty() here, where several other handlers return nullptr.
PresWord* cardinalBuoy(const PresSteps& p, bool safeWater) {
  if (p.geometry() != PresGeometry::kPoint) return p.empty();
  p.fields(2, 8, 0, true);
  const int shape = p.single(S57Attr::BOYSHP);
  return buoyWithRow(p, safeWater ? shapeRow(kSafeWaterBuoys, shape, kNoShapeBuoy)
                                  : shapeRow(kCardinalBuoys, shape, kNoShapeBuoy));
}

PresWord* specialBuoy(const PresSteps& p) {
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, S57Attr::CATSPM);
  // Without category 9 or 15 the buoy is drawn by its shape like a cardinal one, and that handler
  // makes its own geometry check and sets the fields.
  if (!Pres_AttrHasAnyOf(category, {9, 15})) return cardinalBuoy(p, false);
  if (p.geometry() != PresGeometry::kPoint) return p.empty();
  p.fields(2, 8, 0, true);
  // Category 9 wins when the list holds both 9 and 15. Symbol 235 has offset -1 here, not the -2
  // of the shape tables.
  return buoyWithRow(p, Pres_AttrHas(category, 9) ? ShapeRow{{{2, 235}}, 1, -1} : ShapeRow{{{2, 114}}, 1, -1});
}

PresWord* simpleBuoy(const PresSteps& p, int symbol) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 8, 0, true);
  return buoyWithRow(p, ShapeRow{{{2, symbol}}, 1, -1});
}

PresWord* lightVessel(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 8, 0, true);
  char text[kVesselNameBuffer];
  // A result of 0 is the one case in which text holds a name to show; otherwise the vessel gets
  // just its symbol. The prefix and the text placement differ from those of Pres_BuoyName, so that
  // helper is not used.
  if (Pres_NameText(text, u"LtV ", p.name(), sizeof text) == 0) p.text(text, 2, 1, 3, -1, -1, 2, 21);
  p.sym(2, 112);
  return p.done();
}

PresWord* cardinalBeacon(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 8, 0, true);
  return beaconWithRow(p, shapeRow(kCardinalBeacons, p.single(S57Attr::BCNSHP), kNoShapeBeacon));
}

PresWord* lateralBeacon(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 8, 0, true);
  const int shape = p.single(S57Attr::BCNSHP);
  // Shape 2 has its own symbols for categories 1 and 2. Another category falls through to the
  // shared table, whose row 2 is the no-shape pair of marks.
  if (shape == 2) {
    const int category = p.single(S57Attr::CATLAM);
    if (category == 1) return beaconWithRow(p, {{{2, 123}}, 1, -1});
    if (category == 2) return beaconWithRow(p, {{{2, 124}}, 1, -1});
  }
  if (shape == 6) {
    const bool conspicuous = p.single(S57Attr::CONVIS) == 1;
    // Conspicuousness changes both values of the row: colour 2 with offset -1 becomes colour 22
    // with offset -2.
    return beaconWithRow(p, conspicuous ? ShapeRow{{{2, 125}}, 1, -1} : ShapeRow{{{22, 125}}, 1, -2});
  }
  return beaconWithRow(p, shapeRow(kCardinalBeacons, shape, kNoShapeBeacon));
}

PresWord* specialBeacon(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return p.empty();
  p.fields(2, 8, 0, true);
  const int shape = p.single(S57Attr::BCNSHP);
  // Shape 6 is settled before the category is read, so category 18 or 44 has no effect on it. For
  // the other shapes 18 is tested before 44, and both go before the shape.
  if (shape == 6) {
    const bool conspicuous = p.single(S57Attr::CONVIS) == 1;
    return beaconWithRow(p, conspicuous ? ShapeRow{{{2, 125}}, 1, -1} : ShapeRow{{{22, 125}}, 1, -1});
  }
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, S57Attr::CATSPM);
  if (Pres_AttrHas(category, 18)) return beaconWithRow(p, {{{2, 128}}, 1, -1});
  if (Pres_AttrHas(category, 44)) return beaconWithRow(p, {{{2, 127}}, 1, -2});
  // Shapes 5 and 7 keep symbol 127 of the shared table but with name offset -1 instead of -2.
  if (shape == 5 || shape == 7) return beaconWithRow(p, kSpecialBeaconPile);
  return beaconWithRow(p, shapeRow(kCardinalBeacons, shape, kNoShapeBeacon));
}

PresWord* daymark(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 7, 1);
  char text[kDaymarkNameBuffer];
  if (Pres_NameText(text, u"bn ", p.name(), sizeof text) == 0) p.text(text, 2, 1, 2, -1, -1, 2, 21);
  const int shape = p.single(S57Attr::TOPSHP);
  // Top shapes 24 and 25 have their own symbols; other values end at 343.
  p.sym(8, shape == 24 ? 345 : shape == 25 ? 347 : 343);
  return p.done();
}

PresWord* light(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  // The order has to be set before Pres_LightPoint is called, since that call produces the words
  // and its result is returned directly.
  p.order((p.context->flags & PRES_FLAG_LIGHTS_UNMASKED) ? 9600 : 9601);
  return Pres_LightPoint(p.feature, p.context);
}

// Aids of fixed symbols at a point.
struct FixedAid {
  int code;
  int priority;
  int mask;
  // Drawn in array order, up to markCount.
  AidMark marks[3];
  int markCount;
};
constexpr FixedAid kFixedAids[] = {
    {58, 6, 1, {{8, 130}}, 1},                          // FOGSIG
    {101, 6, 1, {{8, 388}}, 1},                         // RADRFL
    {103, 6, 1, {{8, 396}}, 1},                         // RTPBCN
    {105, 4, 2, {{8, 248}}, 1},                         // RDOSTA
    {113, 6, 1, {{8, 394}}, 1},                         // RETRFL
    {123, 7, 1, {{22, 247}, {11, 339}, {9, 401}}, 3},  // SISTAT
    {124, 7, 1, {{22, 247}, {11, 339}, {9, 401}}, 3},  // SISTAW
};

// The row supplies priority and mask, so a new fixed class needs just a row in kFixedAids,
// provided the switch in the dispatcher has no case for its code.
PresWord* fixedAid(const PresSteps& p, const FixedAid& aid) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, aid.priority, aid.mask);
  for (int i = 0; i < aid.markCount; ++i) p.sym(aid.marks[i].colour, aid.marks[i].symbol);
  return p.done();
}

PresWord* radarStation(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 5, 2);
  // The channel text belongs to category 2 alone. A missing channel drops the text but keeps
  // symbol 248.
  if (p.single(S57Attr::CATRAS) == 2) {
    if (const char* channel = Pres_TextAttr(p.feature, p.context, S57Attr::COMCHA)) {
      const std::string text = std::string("ch ").append(channel);
      p.text(text.c_str(), 3, 1, 2, 0, 0, 2, 11);
    }
    p.sym(8, 248);
  } else {
    p.sym(22, 381);
  }
  return p.done();
}

// A line gets its own line style and text placement before sharing the symbol and text steps with
// a point. Other geometry leaves before anything is added.
PresWord* callingInPoint(const PresSteps& p) {
  if (p.geometry() == PresGeometry::kLine) {
    p.fields(1, 6, 0, true);
    p.line(8, -1, 1);
    Pres_SetTextPlacement(p.context, 0x40);
  } else if (p.geometry() == PresGeometry::kPoint) {
    p.fields(2, 6, 0, true);
  } else {
    return nullptr;
  }
  std::uint32_t symbol = 139;
  // The valid read treats a stored null value as absent, so such a feature takes the branch with
  // the two extra marks.
  const PresAttr traffic = Pres_ValidAttr(p.feature, p.context, S57Attr::TRAFIC);
  if (traffic.present()) {
    double orientation = 0;
    const bool oriented = Pres_RealAttr(p.feature, p.context, S57Attr::ORIENT, &orientation);
    // The symbol number lies below bit 13 and the rotation above it, so OR joins them without
    // overlap. Traffic 4 with orientation 90 gives 139 + 90 * 8192 + 4194304 = 4931723. A missing
    // orientation counts as 0 but still sets the north bit.
    symbol = (Pres_AttrHas(traffic, 4) ? 139u : 140u) | Pres_RotationBits(oriented ? orientation : 0);
  } else {
    p.sym(8, 433);
    p.sym(8, 432);
  }
  // Channel and name use opposite vertical offsets, 1 and -1, so both can be shown at one
  // position.
  if (const char* channel = Pres_TextAttr(p.feature, p.context, S57Attr::COMCHA)) {
    const std::string text = std::string("ch ").append(channel);
    p.text(text.c_str(), 3, 2, 2, 1, 1, 2, 11);
  }
  if (const char* name = p.name()) {
    const std::string text = std::string("No ").append(name);
    p.text(text.c_str(), 3, 2, 2, 1, -1, 2, 21);
  }
  // Added through the bits call because symbol may carry rotation as well as its number. With no
  // traffic value it is plain 139.
  Pres_AddSymbolBits(p.context, 8, symbol);
  return p.context->words;
}

}  // namespace

// Returns 0 when output holds the text, 1 when there is no name, no output or a conversion gives
// nothing, and 2 when the text is too long. On failure output is left as an empty string if it has
// room for one, so callers test the result before adding text.
int Pres_NameText(char* output, const char16_t* prefix, const char* name, std::size_t size) {
  if (size != 0 && output) output[0] = 0;
  if (!name || !name[0] || !output) return 1;
  // The comparison keeps the unsigned subtraction from wrapping: a size of 8 gives limit 0 and
  // result 2 instead of a huge limit.
  const std::size_t limit = std::min(size > kNameTextReserve ? size - kNameTextReserve : 0, kNameTextLimit);
  if (Tool_NationalTextSize(name) + kPrefixBytes > limit) return 2;
  char16_t* wide = Tool_NationalToWide(name, nullptr, 0);
  if (!wide) return 1;
  std::u16string joined = prefix ? std::u16string(prefix) : std::u16string();
  joined.append(wide);
  // The converted name belongs to this function and can go once it is appended, because joined
  // holds its own copy.
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  char* national = Tool_WideToNational(joined.c_str(), nullptr, 0);
  if (!national) return 1;
  // The wide form of a name can take more room than the output has.
  const std::size_t needed = Tool_NationalTextSize(national);
  const int result = needed <= size ? 0 : 2;
  if (result == 0) std::memcpy(output, national, needed);
  // Reached for both results, so the buffer is released even when the text does not fit.
  Tool_HeapFree(Tool_ProcessHeap(), national);
  return result;
}

// A missing or overlong name adds nothing and returns the words as they stand. The caller chooses
// the horizontal offset, while the vertical one is fixed at -1.
PresWord* Pres_BuoyName(const char* name, int dx, PresContext* context) {
  if (!context) return nullptr;
  char text[kNameBuffer];
  if (Pres_NameText(text, u"by ", name, sizeof text) != 0) return context->words;
  return Pres_Text(context, text, 2, 1, 2, "15110", dx, -1, 2, 21);
}

// Mirrors Pres_BuoyName with the offsets swapped: the horizontal one is fixed at -1 and the
// caller's value moves the text vertically.
PresWord* Pres_BeaconName(const char* name, int dy, PresContext* context) {
  if (!context) return nullptr;
  char text[kNameBuffer];
  if (Pres_NameText(text, u"bn ", name, sizeof text) != 0) return context->words;
  return Pres_Text(context, text, 2, 1, 2, "15110", -1, dy, 2, 21);
}

PresWord* Pres_PresentNavigationalAid(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  // A non-negative asCode, 0 included, replaces the feature's own class, which lets a feature be
  // drawn as another class while its attributes are still read from it.
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  const PresSteps p = Pres_StepsFor(feature, context, code == 104 ? kCallingInGroup : kAidsGroup, code);
  switch (code) {
    case 14: case 16: case 17: return cardinalBuoy(p, false);
    case 18: return cardinalBuoy(p, true);
    case 19: return specialBuoy(p);
    case 15: return simpleBuoy(p, 97);
    case 76: return simpleBuoy(p, 113);
    case 77: return lightVessel(p);
    case 5: case 6: case 8: return cardinalBeacon(p);
    case 7: return lateralBeacon(p);
    case 9: return specialBeacon(p);
    case 39: return daymark(p);
    case 75: return light(p);
    case 102: return radarStation(p);
    case 104: return callingInPoint(p);
    default:
      // Searched after the switch, so a code with a case above never reaches the table. A code
      // found in neither place becomes an unknown object.
      for (const FixedAid& aid : kFixedAids)
        if (aid.code == code) return fixedAid(p, aid);
      return Pres_UnknownObject(feature, context);
  }
}

// The simplified point symbols of buoys, beacons, daymarks, landmarks,
// light floats and vessels and anchorages; every other class and geometry
// keeps the main procedures.

#include <cstring>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

// Tested in the context flags by Pres_DispatchSimplified; when clear, nothing else in the
// simplified path runs.
constexpr std::uint32_t kSimplifiedFlag = 0x200000;
constexpr std::int16_t kCardinalCategory = 13;  // CATCAM
// Names of this length or longer are left out, not cut.
constexpr std::size_t kVesselNameLimit = 120;
constexpr const char* kSimpleAids = "Navigational aids";

// The fallback of buoys whose attributes select no symbol; beacons have their own below.
void simpleDefault(const PresSteps& p) {
  p.sym(3, 244);
  p.sym(12, 72);
  p.sym(8, 432);
}

void beaconDefault(const PresSteps& p) {
  p.sym(3, 304);
  p.sym(12, 303);
  p.sym(8, 432);
}

// The lateral colour: red (3) → 5, green (4) → 6, also as 3-4-3 and 4-3-4
// bands; 0 for any other colour list.
int lateralColour(const PresAttr& colour) {
  // A list attribute (type 2) starts with its count byte, another type is the bare value. The list
  // bytes 3, 3, 4, 3 mean three colours 3-4-3 and give 5; a single 4 gives 6. The result is used
  // directly as a symbol colour, and 0 tells the caller that there is none.
  if (!colour.present()) return 0;
  const int count = colour.type == 2 ? colour.data[0] : 1;
  const std::uint8_t* values = colour.type == 2 ? colour.data + 1 : colour.data;
  if (count == 1) return values[0] == 3 ? 5 : values[0] == 4 ? 6 : 0;
  if (count == 3 && values[0] == 3 && values[1] == 4 && values[2] == 3) return 5;
  if (count == 3 && values[0] == 4 && values[1] == 3 && values[2] == 4) return 6;
  return 0;
}

// A list with count 0 is present but holds no colour, so it counts as having none.
bool hasColours(const PresAttr& colour) { return colour.present() && (colour.type != 2 || colour.data[0] > 0); }

void beaconName(const PresSteps& p) { Pres_BeaconName(p.name(), -1, p.context); }
void buoyName(const PresSteps& p, int dx) { Pres_BuoyName(p.name(), dx, p.context); }

PresWord* cardinalBeacon(const PresSteps& p) {
  beaconName(p);
  const int category = p.single(kCardinalCategory);
  static constexpr int kBeaconSymbols[] = {33, 39, 37, 35};
  // The range test protects the table index; single() gives 0 for an absent attribute, which lands
  // in the default. Category 2 draws 39 in colour 7 and 40 in colour 12.
  if (category >= 1 && category <= 4) {
    p.sym(7, kBeaconSymbols[category - 1]);
    p.sym(12, kBeaconSymbols[category - 1] + 1);
  } else {
    beaconDefault(p);
  }
  return p.done();
}

// Shapes 1, 2 and 7 share one symbol, and other or absent shapes take 304. lateralBeacon also
// draws the number one below the result, so a new symbol needs such a partner.
int beaconShapeSymbol(const PresSteps& p) { return p.single(A::BCNSHP) == 1 || p.single(A::BCNSHP) == 2 ||
                                                   p.single(A::BCNSHP) == 7 ? 308 : 304; }

PresWord* lateralBeacon(const PresSteps& p) {
  const PresAttr colour = Pres_ReadAttr(p.feature, p.context, A::COLOUR);
  // The default marks are for a beacon without colours. One whose colours are not a lateral
  // combination gets its name and no symbol here.
  if (hasColours(colour)) {
    if (const int c = lateralColour(colour)) {
      const int s = beaconShapeSymbol(p);
      p.sym(c, s);
      p.sym(12, s - 1);
    }
  } else {
    beaconDefault(p);
  }
  beaconName(p);
  return p.done();
}

PresWord* specialBeacon(const PresSteps& p) {
  beaconName(p);
  const int shape = p.single(A::BCNSHP);
  int b = 0;
  // The shape 6 test comes first, so its CATSPM is not looked at. After it, CATSPM 18, 44 and 52
  // are tried in that order, and shapes 3 to 5 count only when none of them matches.
  if (shape == 6) {
    b = p.has(A::CONVIS, 1) ? 1 : 5;
  } else if (p.has(A::CATSPM, 18)) {
    b = 2;
  } else if (p.has(A::CATSPM, 44)) {
    b = 3;
  } else if (p.has(A::CATSPM, 52)) {
    b = 4;
  } else if (shape == 3 || shape == 4 || shape == 5) {
    b = 3;
  }
  // Case 0 is the default branch, for beacons that matched no test above.
  switch (b) {
    case 1: p.sym(2, 125); break;
    case 2: p.sym(2, 128); break;
    case 3:
      p.sym(7, 304);
      p.sym(12, 303);
      break;
    case 4: beaconDefault(p); break;
    case 5: p.sym(22, 125); break;
    default:
      p.sym(7, 308);
      p.sym(12, 307);
      break;
  }
  return p.done();
}

PresWord* cardinalBuoy(const PresSteps& p) {
  buoyName(p, 1);
  const int category = p.single(kCardinalCategory);
  static constexpr int kBuoySymbols[] = {311, 313, 315, 317};
  if (category >= 1 && category <= 4) {
    // The partner symbol is one below here, not one above as for the beacons: category 3 draws 315
    // and then 314.
    p.sym(7, kBuoySymbols[category - 1]);
    p.sym(12, kBuoySymbols[category - 1] - 1);
  } else {
    simpleDefault(p);
  }
  return p.done();
}

PresWord* lateralBuoy(const PresSteps& p) {
  const PresAttr colour = Pres_ReadAttr(p.feature, p.context, A::COLOUR);
  const int shape = p.single(A::BOYSHP);
  int s = shape == 1 ? 323 : shape == 2 ? 325 : 0;
  // An unhelpful shape falls back on the lateral category. BOYSHP 4 with CATLAM 2 and COLOUR 4
  // gives 323 in colour 6 and 322 in colour 12.
  if (s == 0) {
    const int category = p.single(A::CATLAM);
    s = category == 1 || category == 3 ? 325 : category == 2 || category == 4 ? 323 : 0;
  }
  const int c = lateralColour(colour);
  // Both a symbol and a lateral colour are needed; if either is missing the default marks replace
  // the pair.
  if (hasColours(colour) && s && c) {
    p.sym(c, s);
    p.sym(12, s - 1);
  } else {
    simpleDefault(p);
  }
  buoyName(p, 1);
  return p.done();
}

PresWord* specialBuoy(const PresSteps& p) {
  buoyName(p, 1);
  const int shape = p.single(A::BOYSHP);
  int b = 0;
  // CATSPM 19 settles the choice even when the shape is neither 1 nor 2: b then stays 0 and the
  // later tests are skipped.
  if (p.has(A::CATSPM, 19))
    b = shape == 1 ? 1 : shape == 2 ? 2 : 0;
  else if (p.hasAny(A::CATSPM, {15, 9}))
    b = 3;
  else if (p.has(A::CATSPM, 52))
    b = 4;
  else if (shape == 7)
    b = 3;
  switch (b) {
    case 1:
      p.sym(7, 323);
      p.sym(12, 322);
      break;
    case 2:
      p.sym(7, 325);
      p.sym(12, 324);
      break;
    case 3: p.sym(2, 328); break;
    case 4: simpleDefault(p); break;
    default:
      p.sym(7, 244);
      p.sym(12, 72);
      break;
  }
  return p.done();
}

// The landmark symbol; the OBJNAM text of a light tower with it.
PresWord* simpleLandmark(const PresSteps& p) {
  // Conspicuousness decides the order and the usual colour, and several symbols below require it.
  const bool conspicuous = p.has(A::CONVIS, 1);
  p.order(conspicuous ? 6401 : 6402);
  const int d = conspicuous ? 2 : 22;
  const PresAttr category = Pres_ValidAttr(p.feature, p.context, A::CATLMK);
  const PresAttr function = Pres_ReadAttr(p.feature, p.context, A::FUNCTN);
  // Category and function can hold several values, so the order of the tests below is a ranking: a
  // landmark with categories 3 and 17 is handled as 17.
  const auto has = [&](int value) { return Pres_AttrHas(category, value); };
  const auto serves = [&](int value) { return Pres_AttrHas(function, value); };
  if (!category.present()) return Pres_AddSymbol(p.context, d, 381);
  if (has(17)) {
    // Tested before functions 20 and 21, and the one branch that adds a text. Its text group 26
    // puts the name among the other texts.
    if (serves(33)) {
      p.sym(d, 199);
      if (const char* name = Pres_TextAttr(p.feature, p.context, A::OBJNAM)) p.text(name, 3, 2, 2, 1, -1, 2, 26);
      return p.done();
    }
    if (serves(20)) return Pres_AddSymbol(p.context, d, 193);
    if (serves(21) && conspicuous) return Pres_AddSymbol(p.context, 2, 193);
    return Pres_AddSymbol(p.context, d, 199);
  }
  if (has(15)) {
    if (serves(20)) return Pres_AddSymbol(p.context, d, 193);
    if (serves(21) && conspicuous) return Pres_AddSymbol(p.context, 2, 193);
    return Pres_AddSymbol(p.context, d, 327);
  }
  // Unlike categories 17 and 15, this one has no symbol of its own; when no function matches, the
  // tests go on below.
  if (has(20)) {
    if (serves(20)) return Pres_AddSymbol(p.context, d, 193);
    if (serves(21) && conspicuous) return Pres_AddSymbol(p.context, 2, 193);
    if (conspicuous && (serves(26) || serves(27))) return Pres_AddSymbol(p.context, 2, 197);
  }
  if (has(1) && conspicuous) return Pres_AddSymbol(p.context, 2, 125);
  if (has(3)) return Pres_AddSymbol(p.context, d, 65);
  if (has(4) && conspicuous) return Pres_AddSymbol(p.context, 2, 16);
  // Some conspicuous categories use colour 22 instead of d, which is 2 here. An inconspicuous
  // landmark of category 5 fails this test and, with no other match, ends at symbol 381.
  if (has(5) && conspicuous) return Pres_AddSymbol(p.context, 22, 14);
  if (has(6)) return Pres_AddSymbol(p.context, d, 66);
  if (has(7)) return Pres_AddSymbol(p.context, d, 373);
  if (has(9) && conspicuous) return Pres_AddSymbol(p.context, 22, 13);
  if (has(18) && conspicuous) return Pres_AddSymbol(p.context, 22, 67);
  if (has(19) && conspicuous) return Pres_AddSymbol(p.context, 22, 68);
  return Pres_AddSymbol(p.context, d, 381);
}

PresWord* simpleLightVessel(const PresSteps& p) {
  p.sym(2, 365);
  const char* name = Pres_TextAttr(p.feature, p.context, A::OBJNAM);
  // The length is checked before the prefix is added, so at most 119 characters of name follow
  // "LtV ".
  if (name && std::strlen(name) < kVesselNameLimit) {
    const std::string text = std::string("LtV ").append(name);
    p.text(text.c_str(), 2, 1, 2, -1, -1, 2, 21);
  }
  return p.done();
}

PresWord* simplifiedPoint(const PresSteps& p) {
  // These classes have order fields of their own, so they are finished before the shared fields
  // below are set. The landmark sets its order inside its own procedure.
  switch (p.code) {
    case 3: {
      p.fields(2, 5, 1);
      p.sym(8, 143);
      if (const char* name = Pres_TextAttr(p.feature, p.context, A::OBJNAM)) p.text(name, 3, 1, 2, 1, 0, 2, 29);
      return p.done();
    }
    case 4:
      p.fields(2, 6, 1);
      p.sym(8, 142);
      return p.done();
    case 74: return simpleLandmark(p);
    case 39: {
      p.fields(2, 7, 1);
      const int shape = p.single(A::TOPSHP);
      // An absent TOPSHP reads as 0 and takes 342, like any shape other than 24 and 25.
      p.sym(8, shape == 24 ? 344 : shape == 25 ? 346 : 342);
      beaconName(p);
      return p.done();
    }
    default: break;
  }
  // Shared by the remaining buoys, beacons and light vessels; their procedures add symbols and
  // texts but set no order themselves.
  p.fields(2, 8, 0);
  switch (p.code) {
    case 5: return cardinalBeacon(p);
    case 6:
      p.sym(5, 306);
      p.sym(12, 305);
      beaconName(p);
      return p.done();
    case 7: return lateralBeacon(p);
    case 8:
      p.sym(2, beaconShapeSymbol(p));
      beaconName(p);
      return p.done();
    case 9: return specialBeacon(p);
    case 14: return cardinalBuoy(p);
    case 15:
      p.sym(2, 326);
      buoyName(p, 1);
      return p.done();
    case 16:
      p.sym(5, 320);
      p.sym(12, 319);
      buoyName(p, 1);
      return p.done();
    case 17: return lateralBuoy(p);
    case 18:
      p.sym(5, 244);
      p.sym(12, 72);
      buoyName(p, 1);
      return p.done();
    case 19: return specialBuoy(p);
    case 76:
      p.sym(2, 367);
      // Light floats pass -1 as the name offset, where the buoys pass 1.
      buoyName(p, -1);
      return p.done();
    case 77: return simpleLightVessel(p);
    default: return nullptr;
  }
}

// Must list the same classes as the cases of simplifiedPoint. A class added here alone would
// return null instead of going to the main procedures.
bool simplifiedClass(int code) {
  switch (code) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 14: case 15: case 16: case 17: case 18: case 19:
    case 39: case 74: case 76: case 77:
      return true;
    default:
      return false;
  }
}

const char* simplifiedGroup(int code) {
  if (code == 3 || code == 4) return "Special Areas";
  if (code == 74) return "Constructions";
  return kSimpleAids;
}

}  // namespace

PresWord* Pres_DispatchSimplified(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  // Without the flag the main procedure takes over at once, before the admission test and the item
  // update below.
  if (!(context->flags & kSimplifiedFlag)) return Pres_PresentFeature(feature, context);
  if (!Pres_Admitted(feature, context)) return nullptr;
  if (PresItem* item = context->currentItem) {
    const auto kind = static_cast<std::uint32_t>(ch_GetFeatureGeomKind(feature)) & 7;
    // Clears the old kind before setting the new one, because a plain OR would mix the bits of
    // both. The & 7 above limits the value to three bits.
    item->flags = (item->flags & ~PRES_ITEM_GEOMETRY_KIND_MASK) | kind << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  }
  const int code = ch_GetFeatureCode(feature);
  const bool point = ch_GetFeatureGeomKind(feature) == static_cast<int>(G::kPoint);
  // These classes are given an empty presentation as points; as lines or areas they continue to
  // the main procedures.
  if (point && (code == 117 || code == 144 || code == 151 || code == 155 || code == 157))
    return Pres_SetEmpty(context, Draw_GetGroupName(code, "Constructions"));
  if (!point || !simplifiedClass(code)) return Pres_PresentFeature(feature, context);
  return simplifiedPoint(Pres_StepsFor(feature, context, simplifiedGroup(code)));
}

std::int32_t Pres_FindLast3DEdge(const ChTopology* topology) {
  const chart::model::EdgeTable edges = chart::model::Elements(topology).edges();
  // The indices run downwards, so the first 3D edge met is the one with the highest index. A
  // result of 0 means that none was found.
  for (const std::int32_t edge : edges.liveIndicesDescending())
    if (edges[edge].is3D()) return edge;
  return 0;
}

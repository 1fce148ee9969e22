#pragma once
// The framework every presentation procedure follows: the order value that
// gives an item its layer, priority and category mask and, unless the
// category is hidden, its display group; the appends that turn records into
// presentation words (a value word always stays last); the empty item of
// features that draw nothing; the fallbacks for unknown objects and
// geometries; the dispatcher from object class to procedure; and the text
// helper. Every procedure returns the context's word buffer, or null when
// the feature gets no item.

#include <cstddef>
#include <cstdint>

#include "presentation/pres/pres_context.h"

struct ChFeature;
struct ChFeatureTable;
struct DictHandle;

// Layer (0 areas, 1 lines, 2 points), priority and category mask of an order
// value: below 160 in steps of 16, below 1600 in steps of 160, else 1600.
struct PresOrder {
  std::uint8_t layer;
  std::uint16_t priority;
  std::uint8_t mask;
};
PresOrder Pres_OrderOf(int value);

// Sets the current item's layer, priority and mask from the order value and
// its display group: none when the mask shares a bit with the hidden
// categories, else the group's index (added shown when new). Nothing
// without a current item.
void Pres_SetOrder(PresContext* context, int value, const char* groupName);
// The same fields given one by one; neverHidden skips the hidden test.
void Pres_SetOrderFields(PresContext* context, int layer, int priority, int mask, const char* groupName,
                         bool neverHidden = false);
// Sets one of the text placements (0x40, 0x80, 0x100) and clears the others.
void Pres_SetTextPlacement(PresContext* context, std::uint32_t placement);

// The word of encoder slot 0 to 12 for the record, appended. Null without a
// display group or for another slot; the buffer unchanged once it holds the
// nine words that fit before the terminator.
PresWord* Pres_AddWord(int slot, PresContext* context, const void* record);
// sym(c, n): symbol n (13 bits) in colour c, not turned.
PresWord* Pres_AddSymbol(PresContext* context, int colour, int symbolNumber);
// A symbol with its rotation and north bits (bits 13 to 23) kept.
PresWord* Pres_AddSymbolBits(PresContext* context, int colour, std::uint32_t symbolBits);
// line(c, s, w), pat(c; characters), fill(c, x) and val(x) of the procedure tables.
PresWord* Pres_AddLine(PresContext* context, int colour, int style, int width);
PresWord* Pres_AddPattern(PresContext* context, int colour, const char* characters);
PresWord* Pres_AddFill(PresContext* context, int colour, std::uint32_t second);
PresWord* Pres_AddValue(PresContext* context, std::int32_t value);
// One word of kind 0 and the group: features that carry data but draw nothing.
PresWord* Pres_SetEmpty(PresContext* context, const char* groupName);

// 1 when the pointer is set and its first byte is the byte.
int Pres_AttrByteIs(const std::uint8_t* value, std::uint8_t byte);
// OBJNAM (INFORM), or NOBJNM (NINFOM) first with the national-names flag.
const char* Pres_GetObjectName(const ChFeature* feature, const DictHandle* dictionary, const PresContext* context);
const char* Pres_GetInformation(const ChFeature* feature, const DictHandle* dictionary, const PresContext* context);

// The "Unknown objects" style of a geometry a procedure does not draw.
PresWord* Pres_UnknownGeometry(const ChFeature* feature, PresContext* context);
// The procedure of classes without one of their own.
PresWord* Pres_UnknownObject(const ChFeature* feature, PresContext* context);

// The procedure family an object class goes to.
enum class PresFamily {
  SoundingsAndNature,     // soundings, depths and natural objects
  ObstructionsAndAreas,   // obstructions and special areas
  Constructions,          // buildings, landmarks and other constructions
  LinearConstructions,    // bridges, cables, pipelines
  HydraulicStructures,    // hydraulic and mooring structures
  NavigationalAids,       // buoys, beacons, lights and radio aids
  TidesAndRoutes,         // currents, tides, route lines, nautical publications
  SpecialAreasAndRoutes,  // special areas, routes and traffic schemes
  ConstructionsAndMeta,   // constructions, natural, hydraulic and meta objects
  TopMark,
  Meta,                   // features that draw nothing
  Further,                // the further-classes dispatcher
};
PresFamily Pres_FamilyOf(int classCode);

// The dispatcher: checks the dictionary filter and version, records the
// geometry kind in the item and calls the class's procedure.
PresWord* Pres_PresentFeature(const ChFeature* feature, PresContext* context);
// The admission tests of the dispatchers: the dictionary filter and an odd
// "version" of the feature's dictionary.
bool Pres_Admitted(const ChFeature* feature, const PresContext* context);
// The simplified point symbols with context flag 0x200000, else the main
// dispatcher; classes and geometries not simplified keep the main words.
PresWord* Pres_DispatchSimplified(const ChFeature* feature, PresContext* context);
// The dispatcher of classes without a family of their own.
PresWord* Pres_DispatchFurther(const ChFeature* feature, PresContext* context);
// 1 when an installed presentation hook filled the words; none is installed.
int Pres_Hook(const ChFeature* feature, PresContext* context);

// Light descriptions of light features.
inline constexpr std::size_t PRES_LIGHT_TEXT_SIZE = 10000;
// The description of the feature's light attributes into the output; empty
// when CATLIT is stored as a single value, unless ignoreSingleCategory asks
// to leave such a CATLIT out.
char* Pres_FeatureLightDescription(const ChFeature* feature, const ChFeatureTable* table, char* output,
                                   std::size_t outputSize, int ignoreSingleCategory);
// 1 with the lines taken by the lights that stand before this one at its
// node (one per light, one more per light with a bearing line); 0 when the
// feature is not described (CATLIT single, geometry not a live node).
int Pres_LightsBefore(const PresContext* context, const ChFeature* feature, int* count);
// 1 for a LIGHTS feature with a directional or moire category; its ORIENT
// as the bearing when it has one.
int Pres_DirectionalLight(const ChFeatureTable* table, const ChFeature* feature, double* bearing, int* hasBearing);
// The light's description as a text beside it, below the lines of the
// lights before it.
PresWord* Pres_LightDescriptionText(const ChFeature* feature, PresContext* context);

// Text items: the text in a kind-10 word with its text style from the
// five-character style string ("15110": face 1 Arial, 2 Times New Roman or
// "<face>", weight 4 light, 5 medium, 6 bold, width 2 italic, body size).
// Null for an unknown face or without display group; a null text appends
// nothing.
PresWord* Pres_TextItem(PresContext* context, const char* text, int horizontal, int vertical, int spacing,
                        const char* style, int dx, int dy, std::uint32_t colour);
// The same behind the text-group filter: groups 10 to 19 are drawn with the
// important-texts flag, the others with the other-texts flag.
PresWord* Pres_Text(PresContext* context, const char* text, int horizontal, int vertical, int spacing,
                    const char* style, int dx, int dy, std::uint32_t colour, int group);

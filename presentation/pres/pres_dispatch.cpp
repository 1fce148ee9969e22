// The dispatcher from object class to presentation procedure, and the
// procedures of unknown objects and geometries.

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

#include "chart/model/feature_table.h"
#include "presentation/draw/group_names.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"

namespace {

// Maps an object class code to a family and hands the feature to that family's procedure, and
// draws plain fallback words for unknown classes and geometries. Pres_PresentFeature is the full
// path: it tests admission, records the geometry kind in the current item and goes on through
// Pres_PresentAs, which looks up the family and makes the call. Pres_PresentAs can also be called
// directly with a borrowed class code, and then neither of the first two steps runs. Results
// travel in the shared PresContext: orders go to its current item, words to its buffer.
constexpr int kTopMark = 144;
constexpr const char* kUnknownObjects = "Unknown objects";
constexpr const char* kNavigationalAids = "Navigational aids";
constexpr const char* kMetaobjects = "Metaobjects";
// Split by Pres_OrderOf: 9601 / 1600 gives priority 6 in the point layer, and the remainder 1 is
// the category mask.
constexpr int kTopMarkOrder = 9601;
constexpr int kUnknownPointSymbol = 138;
constexpr int kUnknownObjectSymbol = 20;
constexpr int kUnknownColour = 8;
constexpr std::uint32_t kUnknownAreaFill = 0x00210027;
// The closing 0 is needed because Pres_AddPattern measures the text with strnlen.
constexpr char kUnknownLinePattern[] = {char(145), char(145), char(53), char(145), 0};

// The numbers must match what ch_GetFeatureGeomKind returns, since both fallbacks switch on its
// result directly.
enum GeometryKind { kPoint = 1, kLine = 2, kArea = 3 };

// Object classes with a procedure of their own, by family (codes of the S-57
// object catalogue; classes sharing a procedure share its family).
struct FamilyCodes {
  PresFamily family;
  std::vector<int> codes;
};

// The lookup takes the first entry that lists a code, so a second listing further down would have
// no effect. A code left out here goes to the further-classes dispatcher.
const FamilyCodes kFamilies[] = {
    {PresFamily::SoundingsAndNature, {129, 43, 42, 71, 72, 73, 78, 81, 118, 130, 156, 158, 30, 107}},
    {PresFamily::ObstructionsAndAreas, {86, 55, 153, 159, 3, 4, 2, 27, 25, 48, 67, 83, 92, 96, 120, 91, 97}},
    {PresFamily::Constructions, {13, 12, 35, 33, 44, 59, 61, 64, 74, 90, 98, 111, 125, 29, 28, 87}},
    {PresFamily::LinearConstructions, {11, 21, 22, 34, 52, 93, 94, 106}},
    {PresFamily::HydraulicStructures, {65, 82, 23, 26, 38, 49, 57, 89, 84, 10, 95}},
    {PresFamily::NavigationalAids,
     {5, 6, 8, 7, 9, 14, 16, 17, 15, 18, 19, 76, 77, 39, 75, 58, 101, 102, 103, 104, 105, 113, 123, 124}},
    {PresFamily::TidesAndRoutes, {36, 160, 140, 141, 142, 136, 138, 139, 137, 40, 53, 85, 99, 305}},
    {PresFamily::SpecialAreasAndRoutes, {1,   20,  31,  60,  32,  37,  41,  50,  51,  54,  56,  63,  68,  88, 100,
                                         108, 109, 110, 112, 133, 134, 135, 143, 145, 146, 147, 148, 149, 150, 152}},
    {PresFamily::ConstructionsAndMeta, {45,  46,  47,  62,  66,  69,  79,  80,  114, 116, 117, 119, 121, 122,
                                        126, 127, 128, 151, 154, 155, 157, 301, 302, 306, 308}},
    {PresFamily::TopMark, {kTopMark}},
    {PresFamily::Meta, {300, 303, 304, 307, 309, 310, 311, 312}},
};

}  // namespace

PresFamily Pres_FamilyOf(int classCode) {
  for (const FamilyCodes& entry : kFamilies)
    if (std::find(entry.codes.begin(), entry.codes.end(), classCode) != entry.codes.end()) return entry.family;
  return PresFamily::Further;
}

// All three cases use priority 1 and mask 2, where Pres_UnknownObject uses priority 5 and mask 1,
// so the two fallbacks can be hidden separately. The order comes before the append because
// Pres_AddWord adds nothing while the item has no group.
PresWord* Pres_UnknownGeometry(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  const char* group = Draw_GetGroupName(ch_GetFeatureCode(feature), kUnknownObjects);
  switch (ch_GetFeatureGeomKind(feature)) {
    case kPoint:
      Pres_SetOrderFields(context, 2, 1, 2, group);
      return Pres_AddSymbol(context, kUnknownColour, kUnknownPointSymbol);
    case kLine:
      Pres_SetOrderFields(context, 1, 1, 2, group);
      return Pres_AddLine(context, kUnknownColour, -2, 1);
    case kArea:
      // 18 is below 160, so the layer is 0, 18 / 16 = 1 is the priority and the remainder 2 is the
      // mask.
      Pres_SetOrder(context, 18, group);
      return Pres_AddLine(context, kUnknownColour, -2, 1);
    default:
      return nullptr;
  }
}

PresWord* Pres_UnknownObject(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  const char* group = Draw_GetGroupName(ch_GetFeatureCode(feature), kUnknownObjects);
  switch (ch_GetFeatureGeomKind(feature)) {
    case kPoint:
      Pres_SetOrderFields(context, 2, 5, 1, group);
      return Pres_AddSymbol(context, kUnknownColour, kUnknownObjectSymbol);
    case kLine:
      Pres_SetOrderFields(context, 1, 5, 1, group);
      Pres_AddPattern(context, kUnknownColour, kUnknownLinePattern);
      return context->words;
    case kArea:
      // 81 = 5 * 16 + 1 gives layer 0, priority 5 and mask 1, the same priority and mask that the
      // point and line cases pass as fields.
      Pres_SetOrder(context, 81, group);
      Pres_AddLine(context, kUnknownColour, -1, 0);
      Pres_AddFill(context, kUnknownColour, kUnknownAreaFill);
      return context->words;
    default:
      return nullptr;
  }
}

// The code chooses the procedure, so a feature can be drawn as a class other than its own. Most
// families receive the code as asCode; the top mark, meta and further cases do not.
PresWord* Pres_PresentAs(const ChFeature* feature, PresContext* context, int code) {
  if (!feature || !context) return nullptr;
  switch (Pres_FamilyOf(code)) {
    case PresFamily::TopMark:
      // The group is that of class 144 even when the feature itself has another class.
      Pres_SetOrder(context, kTopMarkOrder, Draw_GetGroupName(kTopMark, kNavigationalAids));
      return Pres_TopMark(feature, context);
    case PresFamily::SoundingsAndNature:
      return Pres_PresentSoundingsAndNature(feature, context, code);
    case PresFamily::NavigationalAids:
      return Pres_PresentNavigationalAid(feature, context, code);
    case PresFamily::ObstructionsAndAreas:
      return Pres_PresentObstructionsAndAreas(feature, context, code);
    case PresFamily::SpecialAreasAndRoutes:
      return Pres_PresentRoutesAndAreas(feature, context, code);
    case PresFamily::Constructions:
      return Pres_PresentConstruction(feature, context, code);
    case PresFamily::LinearConstructions:
      return Pres_PresentLinearConstruction(feature, context, code);
    case PresFamily::HydraulicStructures:
      return Pres_PresentHydraulicStructure(feature, context, code);
    case PresFamily::TidesAndRoutes:
      return Pres_PresentTidesAndRoutes(feature, context, code);
    case PresFamily::ConstructionsAndMeta:
      return Pres_PresentConstructionOrMeta(feature, context, code);
    case PresFamily::Meta:
      // Here the group follows the feature's own class, not the code passed in.
      return Pres_SetEmpty(context, Draw_GetGroupName(ch_GetFeatureCode(feature), kMetaobjects));
    case PresFamily::Further:
    default:
      // A code found in no family is dropped at this point; only the feature and the context go
      // on.
      return Pres_DispatchFurther(feature, context);
  }
}

int Pres_Hook(const ChFeature*, PresContext*) { return 0; }

bool Pres_Admitted(const ChFeature* feature, const PresContext* context) {
  if (!feature || !context) return false;
  const int dictionary = ch_GetFeatureDictIndex(feature);
  // A negative dictionaryIndex switches the filter off. Passing the filter is not enough, as the
  // version test below still applies.
  if (context->dictionaryIndex >= 0 && dictionary != context->dictionaryIndex) return false;
  const bool known = dictionary >= 0 && dictionary < context->dictionaryCount && context->dictionaryVersions;
  // An index outside the table, or a missing table, counts as version 0, which is even and so
  // refused. Version 3 is admitted (3 & 1 = 1), version 2 is not.
  const std::int32_t version = known ? context->dictionaryVersions[dictionary] : 0;
  return (version & 1) != 0;
}

// Neither the words nor wordCount are cleared here, so appends continue from the count the context
// arrives with.
PresWord* Pres_PresentFeature(const ChFeature* feature, PresContext* context) {
  // This also turns away a null feature or context, so the lines below may dereference both.
  if (!Pres_Admitted(feature, context)) return nullptr;
  if (PresItem* item = context->currentItem) {
    const auto kind = static_cast<std::uint32_t>(ch_GetFeatureGeomKind(feature)) & 7;
    // Only the geometry kind bits are replaced; the item's other flags, such as the text
    // placement, stay as they were.
    item->flags = (item->flags & ~PRES_ITEM_GEOMETRY_KIND_MASK) | kind << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  }
  return Pres_PresentAs(feature, context, ch_GetFeatureCode(feature));
}

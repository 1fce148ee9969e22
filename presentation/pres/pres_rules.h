#pragma once
// The conditional rules the class procedures share: the safety contour,
// sounding marks and values, isolated dangers in deep water, obstructions
// and wrecks, topmarks, restriction marks and restricted areas, the
// low-accuracy mark and the QUAPOS values of a feature's geometry.

#include <cstdint>

#include "presentation/pres/pres_context.h"

struct ChFeature;
struct ChFeatureTable;

inline constexpr double PRES_NO_DEPTH = -15.0;  // an unknown depth, metres

// The normal or safety contour line of depth contours and depth-area edges.
PresWord* Pres_DepthContourLine(const ChFeature* feature, PresContext* context);
// The topmark symbol by its shape and whether it floats; null off a live node.
PresWord* Pres_TopMark(const ChFeature* feature, PresContext* context);
// The sounding marks, then the value word of the depth in centimetres.
int Pres_SoundingValue(const ChFeature* feature, PresContext* context, double depthMetres);
// The swept and low-quality marks of a sounding; the depth (centimetres,
// may be null) chooses the colour against the safety contour.
PresWord* Pres_SoundingSymbols(const ChFeature* feature, PresContext* context, const std::int32_t* depthCm);
// The restriction marks of a RESTRN value (read from the feature when null).
PresWord* Pres_RestrictionSymbols(const ChFeature* feature, PresContext* context, const std::uint8_t* restriction,
                                  std::uint8_t type = 2);
// The boundary and marks of a restricted area.
PresWord* Pres_RestrictedArea(const ChFeature* feature, PresContext* context);
// The case (0 to 12) of a restricted area from RESTRN and CATREA.
int Pres_RestrictedAreaCase(const ChFeature* feature, const PresContext* context);
// 1 when the feature was marked as an isolated danger.
int Pres_IsolatedDanger(const ChFeature* feature, PresContext* context, double depth);
// 1 when a line or area danger meets deep water (and it was marked).
int Pres_DangerInDeepArea(const ChFeature* feature, PresContext* context);
// The least DRVAL1 of the depth and dredged areas under an area feature,
// PRES_NO_DEPTH when none.
double Pres_DepthUnder(const ChFeature* feature, const PresContext* context);
// OBSTRN and UWTROC; WRECKS.
PresWord* Pres_Obstruction(const ChFeature* feature, PresContext* context);
PresWord* Pres_Wreck(const ChFeature* feature, PresContext* context);
// The low-accuracy mark of a point whose node has QUAPOS 2 to 9.
PresWord* Pres_LowAccuracySymbol(const ChFeature* feature, PresContext* context);

// QUAPOS lists: a count byte and the distinct values, at most capacity of them.
struct PresQuaposList {
  static constexpr int kCapacity = 255;
  std::uint8_t count = 0;
  std::uint8_t values[kCapacity] = {};
  bool hasLowAccuracy() const;  // any of 2 to 9
};
PresQuaposList* Pres_GeometryQuapos(const ChFeature* feature, PresQuaposList* list, const _chart_* chart,
                                    const ChFeatureTable* table);
void Pres_NodeQuapos(const _chart_* chart, std::int32_t node, PresQuaposList* list);
void Pres_EdgeQuapos(const _chart_* chart, std::int32_t edge, PresQuaposList* list);
void Pres_LineQuapos(const _chart_* chart, std::int32_t line, PresQuaposList* list);
void Pres_AreaQuapos(const _chart_* chart, std::int32_t area, PresQuaposList* list);

// The node of a point feature when it is a live node of the node table, else 0.
std::int32_t Pres_LiveNodeOf(const ChFeature* feature, const PresContext* context);
// 1 when a feature at the node is a buoy, a light float or a light vessel.
bool Pres_NodeIsFloating(const PresContext* context, std::int32_t node);

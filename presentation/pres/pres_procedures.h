#pragma once
// The class procedures the dispatcher calls, by family, and the helpers
// other procedures reuse: the depth-area fill, the light point and sector
// helpers, the name texts of aids to navigation.

#include <cstddef>
#include <cstdint>
#include <string>

#include "presentation/pres/pres_context.h"

struct ChFeature;
struct ChTopology;

// Every family procedure presents the feature as its own class, or as the
// class asCode when that is not negative (classes that borrow a procedure).
// Soundings, depths and natural objects; navigational aids. Classes of the
// family without a procedure yet get the unknown object.
PresWord* Pres_PresentSoundingsAndNature(const ChFeature* feature, PresContext* context, int asCode = -1);
PresWord* Pres_PresentNavigationalAid(const ChFeature* feature, PresContext* context, int asCode = -1);

// The depth-zone fill of a depth area (and the shallow pattern); no order.
PresWord* Pres_DepthAreaFill(const double* drval1, const double* drval2, PresContext* context);
// The area of a depth area (and, for class 46, of a dredged area).
PresWord* Pres_DepthAreaSurface(const ChFeature* feature, PresContext* context);
// The elevation as the dictionary formats it, with a fraction of only
// zeros cut off ("12.00" → "12").
char* Pres_TrimmedNumberText(char* text);

// Lights: the flare, description, directional line or sector of a LIGHTS feature.
PresWord* Pres_LightPoint(const ChFeature* feature, PresContext* context);
// Leg length of sector lines.
double Pres_SectorRadius(const double* nominalRange, const PresContext* context);
int Pres_SectorsOverlap(double a1, double a2, double b1, double b2);
int Pres_LightSectorOverlaps(double a1, double a2, const ChFeature* other, const PresContext* context);
double Pres_AngleDiff(double a, double b);
double Pres_ClampBearing(double x);
double Pres_BearingToRadians(double x);

// A name with a short UTF-16 prefix ("by ") as national text: 0, 1 for a
// missing or empty name, 2 when it does not fit.
int Pres_NameText(char* output, const char16_t* prefix, const char* name, std::size_t size);
PresWord* Pres_BuoyName(const char* name, int dx, PresContext* context);
PresWord* Pres_BeaconName(const char* name, int dy, PresContext* context);

// Obstructions and special areas; the area of a production installation.
PresWord* Pres_PresentObstructionsAndAreas(const ChFeature* feature, PresContext* context, int asCode = -1);
PresWord* Pres_ProductionArea(const ChFeature* feature, PresContext* context);
// Special areas, routes and traffic schemes.
PresWord* Pres_PresentRoutesAndAreas(const ChFeature* feature, PresContext* context, int asCode = -1);
// Buildings, landmarks and other constructions; bridges, cables, pipelines.
PresWord* Pres_PresentConstruction(const ChFeature* feature, PresContext* context, int asCode = -1);
PresWord* Pres_PresentLinearConstruction(const ChFeature* feature, PresContext* context, int asCode = -1);
// Hydraulic and mooring structures; currents, tides and route lines; the
// area of tide and tidal-stream classes (symbol 0 tide, 1 stream).
PresWord* Pres_PresentHydraulicStructure(const ChFeature* feature, PresContext* context, int asCode = -1);
PresWord* Pres_PresentTidesAndRoutes(const ChFeature* feature, PresContext* context, int asCode = -1);
PresWord* Pres_TideArea(const ChFeature* feature, PresContext* context, int symbolIndex);
// Docks, roads, waters, vegetation, the sea bed and the meta objects.
PresWord* Pres_PresentConstructionOrMeta(const ChFeature* feature, PresContext* context, int asCode = -1);
// The seabed abbreviations of NATQUA and NATSUR ("fS.", "S.R.").
std::string Pres_SeabedText(const ChFeature* feature, const PresContext* context);
// The feature presented by the procedure of another class of the main dispatcher.
PresWord* Pres_PresentAs(const ChFeature* feature, PresContext* context, int classCode);
// One symbol of a cartographic object; rotation 33023 means none, else
// its low 9 bits turn the symbol from the view's north.
PresWord* Pres_CartoSymbol(PresContext* context, int colour, int symbolNumber, std::uint32_t rotation);
// The coded form of a cartographic text: the three control bytes choose a
// mark, the offsets, the style and the colour; the text is title-cased.
PresWord* Pres_CartoText(PresContext* context, const char* text, const std::uint8_t bytes[3]);
// The index of the last live 3D edge of the topology, never the reserved
// slot 0; 0 without one.
std::int32_t Pres_FindLast3DEdge(const ChTopology* topology);

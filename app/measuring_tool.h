#pragma once
// What the measuring tool measures and draws, apart from its dialog: the
// placed points with the leg that ends at each, legs by great circle or
// rhumb line, the distance, bearing and sum texts in the chosen unit, and
// the legs and their marks drawn over the map view (across the 180°
// meridian on a Mercator display rather than across the whole map).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/rhumb.h"

class CtxSheetDoc;
struct _chart_;

namespace app {

enum MeasUnit : std::int32_t { kMeasMetres = 0, kMeasKilometres = 1, kMeasCables = 2, kMeasNauticalMiles = 3,
                               kMeasMillimetres = 4 };
enum MeasMethod : std::int32_t { kMeasRhumbLine = 0, kMeasGreatCircle = 1 };

// The tool's settings, in their stored order.
struct MeasSettings {
  std::int32_t drawMode = 0;  // 0 "Cursor(D+B)" … 3 "EBL+VRM(D+B)"
  std::int32_t sumMode = 0;   // 1 "Summ :", 0 "B:"
  std::int32_t method = kMeasRhumbLine;
  std::int32_t unit = kMeasNauticalMiles;
  std::int32_t fifth = 1;     // passed on unchanged
  bool operator==(const MeasSettings&) const = default;
};

// Process-wide: the defaults each new tool starts from (OK makes its
// settings the next defaults), the layout flags and the dialog's place.
MeasSettings& MeasDefaults();
std::uint32_t& MeasLayoutFlags();
struct MeasPlace {
  int left = 0;
  int top = 0;
};
MeasPlace& MeasWindowPlace();

// The layout of the "Measurement..." command: all but the draw-mode buttons.
inline constexpr std::uint32_t kMeasCommandLayout = 0xFFFF0;

// One placed point and the leg that ends at it (none for the first point).
struct MeasPoint {
  GeodGeoPoint position;
  double distanceNm = 0;
  double bearing = 0;  // radians
};

struct MeasLeg {
  double distanceNm = 0;
  double bearing = 0;      // from the first point, radians
  double backBearing = 0;  // from the second point back, radians
};

// A distance in the unit as the dialog writes it; value is already in the unit.
std::string FormatMeasDistance(double value, std::int32_t unit);
// " %-05.1f°/%-05.1f°" of the two bearings in degrees.
std::string FormatMeasBearings(double bearing, double backBearing);

class MeasuringTool {
 public:
  // The document gives the display projection and the conversions; the
  // chart (may be null) is the one "mm" measures on.
  MeasuringTool(CtxSheetDoc& document, _chart_* chart, const MeasSettings& settings);

  // The geodesic and rhumb-line parameters of the display datum; without an
  // ellipsoid the method becomes the rhumb line. Without a chart "mm" becomes NM.
  void Start();
  bool HasEllipsoid() const { return m_haveEllipsoid; }
  bool HasChart() const { return m_chart != nullptr; }

  MeasLeg ComputeLeg(const GeodGeoPoint& from, const GeodGeoPoint& to) const;
  // A click: the point becomes the last one; in sum mode it is appended,
  // otherwise it replaces the list.
  void AddPoint(const GeodGeoPoint& point);
  // The texts for the cursor at the point (none placed: all empty).
  void TrackCursor(const GeodGeoPoint& cursor);
  void DeleteLast();
  void DeleteAll();
  void SetUnit(std::int32_t unit);
  void SetMethod(std::int32_t method);
  // Sum mode off restarts the list with the last point alone.
  void SetSumMode(std::int32_t on);
  void SetDrawMode(std::int32_t mode) { m_settings.drawMode = mode; }
  void RecomputeLegs();
  // The sum text of the placed legs alone.
  void UpdateSum();
  // Before the view paints: the rubber-band texts go, the sum is rebuilt.
  void OnRepaint();

  const MeasSettings& Settings() const { return m_settings; }
  const std::vector<MeasPoint>& Points() const { return m_points; }
  const std::string& DistanceText() const { return m_distanceText; }
  const std::string& BearingText() const { return m_bearingText; }
  const std::string& SumText() const { return m_sumText; }
  bool HasLastPoint() const { return m_haveLast; }
  const GeodGeoPoint& LastPoint() const { return m_last.position; }

  // Draws every placed point's mark and the legs between them, clipped to
  // the rectangle, with the orange pen.
  void DrawLegs(platform::gdi::HDC dc, const platform::gdi::RECT& clip) const;

 private:
  // A distance in nautical miles in the unit (not for "mm").
  static double InUnit(double nm, std::int32_t unit);
  // The chart millimetres between two points, and of the placed polyline.
  double ChartMillimetres(const GeodGeoPoint& from, const GeodGeoPoint& to) const;
  double PolylineMillimetres() const;
  std::string LegText(const GeodGeoPoint& from, const GeodGeoPoint& to, double distanceNm) const;
  std::string SumText(double extraNm) const;

  CtxSheetDoc& m_document;
  _chart_* m_chart;
  MeasSettings m_settings;
  std::vector<MeasPoint> m_points;
  MeasPoint m_last;
  bool m_haveLast = false;
  bool m_haveEllipsoid = false;
  GeodEllipsoid m_ellipsoid;
  GeodRhumbConstants m_rhumb;
  bool m_haveRhumb = false;
  std::string m_distanceText;
  std::string m_bearingText;
  std::string m_sumText;
};

// Draws the line between two geographic points on the view, clipped to the
// rectangle; on a Mercator display the shorter way, across the 180°
// meridian in two pieces when that is it. The pen and mode are the caller's.
void DrawMeasLine(platform::gdi::HDC dc, CtxSheetDoc& document, const GeodGeoPoint& from, const GeodGeoPoint& to,
                  const platform::gdi::RECT& clip);

}  // namespace app

#pragma once
// The drawer of the outline output: the ordinary drawing operations run with
// it, and its primitives write chart features into a target chart instead of
// painting. Points map to the target by the unit factor; glyphs become
// region features, polylines explicit line features (or filled areas in
// lines-as-areas mode); filled polygons and messages are dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/engine/outline_text.h"
#include "output/engine/pc_drawer.h"

namespace output {

class OutlineDrawer : public PCDrawer {
 public:
  // The owner draws the source chart; features go to target, typed by the
  // paper-chart dictionary. flags as the conversion takes them; the first
  // number of numbering mode.
  OutlineDrawer(PCOutputI* owner, _chart_* target, DictHandle* paperDictionary, double unitFactor,
                std::uint32_t flags, std::int32_t startNumber);

  int ChartToDevice(double x, double y, PointD* out) override;
  int MapPoint(const PointD& in, PointD* out) override;
  int UnmapPoint(const PointD& in, PointD* out) override;
  int IsVisible(platform::gdi::HDC dc, _chart_* chart, const ChElementRef* geometry) override;
  void PutMessage(const char* text) override;
  int DrawPolyPolygon(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, const platform::gdi::POINT* points,
                      const std::int32_t* ringSizes, int ringCount) override;
  void DrawGlyphs(platform::gdi::HDC dc, int x, int y, const char16_t* text, int count,
                  const platform::gdi::COLORREF* colour, double orientation, double slant, int mirror) override;
  int DrawPolyline(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, double width, int count,
                   const PointD* points, int dashCount, const double* dashes, int lineFlags) override;
  // Characters go to DrawGlyphs wherever they lie; measuring (borders
  // given) is the base drawer's.
  int DrawCharAt(platform::gdi::HDC dc, const char* face, double height, double angle, int italic, double slant,
                 int flags, const PointD& position, const GraphColour* colour, char16_t character,
                 StringBorders* borders) override;
  void DrawCharsAlong(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, int length, const char16_t* text,
                      int entryCount, const double* entries, const char* face, double height, int first, int weight,
                      int italic, int strikeOut, int underline, double slant, StringBorders* borders) override;
  // As DrawCharsAlong: whole runs are never drawn as one text here.
  void DrawPlacedChars(platform::gdi::HDC dc, const platform::gdi::COLORREF* colour, int length,
                       const char16_t* text, int entryCount, const double* entries, const char* face, double height,
                       int first, int weight, int italic, int strikeOut, int underline, double slant,
                       double spacing) override;
  // Only lines in a named style are drawn: a line without a style or with an
  // inline description is plain geometry already. Answers whether the
  // feature has a style attribute.
  int DrawStyledLine(platform::gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                     int highlight, double phase, double partLength, StringBorders* borders) override;

  // The source feature being converted: its number (row plus 1) and priority.
  void SetSource(std::int32_t number, std::optional<std::int32_t> priority);
  // Rows of the target's features created since the list was last taken.
  std::vector<std::int32_t> TakeCreated();
  std::int32_t nextNumber() const { return m_nextNumber; }
  const OutlineModes& modes() const { return m_modes; }

 protected:
  // Regions are not painted: nothing is clipped on the context, and the
  // conversion cuts what their hatches make to the region's area itself, so
  // a region far outside any device surface converts as well.
  bool ClipToRegionArea(platform::gdi::HDC dc, platform::gdi::HRGN clip, const platform::gdi::POINT* points,
                        const std::int32_t* ringSizes, int ringCount, platform::gdi::HRGN* area) override;

 private:
  // A region (area) or line feature with the drawer's colour form, number or
  // source priority and source note.
  void createFeature(ChElementRef geometry, platform::gdi::COLORREF colour, const std::string& description);
  // Unites the band and cap areas of one polyline into region features.
  void mergeBandAreas(std::vector<std::int32_t> areas, platform::gdi::COLORREF colour);
  // Deletes the unused areas, lines, edges and nodes at or above the marks
  // (table counts in that order).
  void deleteUnusedAbove(const std::int32_t (&marks)[4]);
  void drawPolylineAsAreas(platform::gdi::COLORREF colour, double width, int count, const PointD* points,
                           int dashCount, const double* dashes, int lineFlags);

  _chart_* m_target;
  DictHandle* m_dictionary;
  double m_unitFactor;
  OutlineModes m_modes;
  std::int32_t m_nextNumber;
  std::string m_sourceNote;
  std::optional<std::int32_t> m_sourcePriority;
  std::vector<std::int32_t> m_created;
};

}  // namespace output

#pragma once
// Printing a geographic area of a view at a fixed scale on as many pages as
// it needs: each page shows the part of the area that fits inside 20 mm
// margins at true scale, framed solid where the page reaches the area's
// edge and dash-dot where the area goes on on another page. Pages run row
// by row from north to south, each row from west to east (across the 0/2π
// seam when the area does).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

struct ZizEdovive;

namespace output {

// Radians: north is the largest latitude; the longitudes run eastward from
// west to east and may cross the seam.
struct PrintArea {
  double north = 0, west = 0, south = 0, east = 0;
};

// The north-west corner of the part one page shows.
struct Gpoint_s {
  double lat = 0, lon = 0;
};

// The printing context pair: where to draw (the printer or a preview) and
// the printer whose metrics count; the same context for plain printing.
struct PrintContexts {
  platform::gdi::HDC output = nullptr;
  platform::gdi::HDC attribute = nullptr;
};

// The print loop's record of the job.
struct PrintInfo {
  int maxPage = 0;
  int currentPage = 0;
  int previewPages = 0;
};

// 1 when the longitude lies on the eastward span from west to east.
int LongitudeWithin(double longitude, double west, double east);
int AreaContainsPoint(const PrintArea& area, double lat, double lon);
// Every point becomes (MulDiv(x, xn, xd), MulDiv(y, yn, yd)).
void ScalePoints(int count, platform::gdi::POINT* points, int xn, int xd, int yn, int yd);
// Fits the page area onto the page rectangle at the scale: the page
// rectangle and the page area's south and east shrink to the part that
// fits. With draw the view is painted there (a preview context scaled to
// the reference context's resolution). 1 when a non-empty part fits (and
// was drawn); the view's resolution, scale and extent are left as found.
int PrintGeoPage(platform::gdi::HDC dc, platform::gdi::RECT* page, ZizEdovive* view, PrintArea* pageArea,
                 double scale, platform::gdi::HDC reference, int draw);

class CPrintZizEdovive {
 public:
  CPrintZizEdovive(ZizEdovive* view, const PrintArea& area, double scale);
  virtual ~CPrintZizEdovive();
  CPrintZizEdovive(const CPrintZizEdovive&) = delete;
  CPrintZizEdovive& operator=(const CPrintZizEdovive&) = delete;

  // Counts the pages: the maximum page, one preview page; the count.
  virtual int BeginPrinting(const PrintContexts& contexts, PrintInfo* info);
  virtual void PrintPage(const PrintContexts& contexts, PrintInfo* info);
  virtual void EndPrinting(const PrintContexts& contexts, PrintInfo* info);
  // A text in the band above (header) or below (footer) the printable part,
  // in a font of pointSize points; nothing without a text.
  virtual void DrawHeader(const PrintContexts& contexts, std::u16string_view text, platform::gdi::UINT format,
                          int pointSize, const char* face);
  virtual void DrawFooter(const PrintContexts& contexts, std::u16string_view text, platform::gdi::UINT format,
                          int pointSize, const char* face);

  // The printable part of the page in output-context units.
  platform::gdi::RECT PrintableRect(const PrintContexts& contexts) const;
  int Paginate(const PrintContexts& contexts);

  const std::vector<Gpoint_s>& pages() const { return m_pages; }
  // Left, top, right, bottom in twips.
  const std::int32_t* margins() const { return m_margins; }

 private:
  void drawBandText(const PrintContexts& contexts, platform::gdi::RECT band, std::u16string_view text,
                    platform::gdi::UINT format, int pointSize, const char* face);

  std::vector<Gpoint_s> m_pages;
  ZizEdovive* m_view;
  PrintArea m_area;
  double m_scale;
  std::int32_t m_margins[4];
};

}  // namespace output

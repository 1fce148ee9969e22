// Printing an area of a view over as many pages as it needs.

#include "output/engine/print_area.h"

#include <cmath>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Splits a latitude-longitude area into page-sized parts at a fixed scale and paints one of them
// on request. Pagination and painting both go through PrintGeoPage, which shrinks a page rectangle
// and a page area to the part that fits; Paginate calls it just to measure and stores the
// north-west corners, and PrintPage calls it again from a stored corner to paint. BeginPrinting
// therefore has to run before PrintPage, and EndPrinting drops the corners. The view is borrowed
// and changed during a page, then put back by SavedViewState. Rectangles move between
// output-context and attribute-context units, so it matters which of the two a value is in.
constexpr int kTwipsPerInch = 1440;
constexpr double kMillimetresPerInch = 25.4;
// 20 mm in twips.
const std::int32_t kPrintMargin = gdi::MulDiv(1440, 200, 254);
constexpr std::uint32_t kPrintPaintFlags = 0x5000;
// The longitude width of one device unit stands in for other projections.
constexpr double kWrapMarginOtherProjections = 1.5706706532800922e-12;
// More pages than any printout has: a guard against an area that never ends.
constexpr std::size_t kMaxPrintPages = 100000;

// The two corners are scaled and rounded separately, so a scaled width can differ by one unit from
// the width scaled on its own.
void scaleRect(gdi::RECT* rect, int xn, int xd, int yn, int yd) {
  gdi::POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ScalePoints(2, corners, xn, xd, yn, yd);
  *rect = gdi::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Plain printing may leave the attribute context null; the output context then supplies the
// metrics too.
gdi::HDC attributeOf(const PrintContexts& contexts) {
  return contexts.attribute ? contexts.attribute : contexts.output;
}

// A rectangle of output-context units in attribute-context units.
void toAttributeUnits(const PrintContexts& contexts, gdi::RECT* rect) {
  const gdi::HDC attribute = attributeOf(contexts);
  scaleRect(rect, gdi::GetDeviceCaps(attribute, gdi::LOGPIXELSX), gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSX),
            gdi::GetDeviceCaps(attribute, gdi::LOGPIXELSY), gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSY));
}

// The view's projection and centre, put back whole after a page: its
// resolution, scale, extent and wrap longitude with them.
struct SavedViewState {
  // Has to be built before the view is touched, since it copies the state as it finds it.
  explicit SavedViewState(ZizEdovive* v) : view(v), projection(v->projection), centre(v->centre),
                                            scale(Draw_GetViewScale(v)) {
    Draw_GetViewExtent(v, &extent);
  }
  // The scale setter runs first and the saved projection and centre are written over its result,
  // so nothing it changes in them survives. The extent goes back last, on top of the restored
  // projection.
  ~SavedViewState() {
    Draw_SetViewScale(view, scale);
    view->projection = projection;
    view->centre = centre;
    Draw_SetViewExtent(view, extent, nullptr);
  }
  // A copy would restore the view a second time when it is destroyed, so copying is ruled out.
  SavedViewState(const SavedViewState&) = delete;
  SavedViewState& operator=(const SavedViewState&) = delete;

  ZizEdovive* view;
  GeodProjection projection;
  GeodGeoPoint centre;
  double scale;
  GeodGeoBox extent;
};

// Paints the view into the working rectangle mapped onto the page rectangle.
int paintPage(gdi::HDC dc, const gdi::RECT& page, gdi::RECT work, ZizEdovive* view, double resolution,
              gdi::HDC reference) {
  // Origin, mapping mode and extents all change below; RestoreDC on both ways out takes them back
  // together.
  const int saved = gdi::SaveDC(dc);
  gdi::RECT target = page;
  gdi::SIZE window, viewport;
  gdi::GetWindowExtEx(dc, &window);
  gdi::GetViewportExtEx(dc, &viewport);
  // Equal window and viewport extents mean the context is not zoomed, and the rectangles can be
  // used as they are.
  if (!(window == viewport) && reference) {
    // A scaled preview context: work at the printer's resolution.
    const int dx = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX);
    const int dy = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
    // This leaves the zoom as viewport over window. With a window of 600, a viewport of 48, a
    // context of 96 dots per inch and a reference of 600, the viewport becomes 48 * 600 / 96 =
    // 300, and 300 / 600 halves both rectangles.
    viewport.cx = gdi::MulDiv(viewport.cx, gdi::GetDeviceCaps(reference, gdi::LOGPIXELSX), dx);
    viewport.cy = gdi::MulDiv(viewport.cy, gdi::GetDeviceCaps(reference, gdi::LOGPIXELSY), dy);
    scaleRect(&target, viewport.cx, window.cx, viewport.cy, window.cy);
    scaleRect(&work, viewport.cx, window.cx, viewport.cy, window.cy);
    // The projection takes the same factor as the rectangles; otherwise the painted area would no
    // longer fill the scaled working rectangle.
    Geod_SetUnits(viewport.cx * resolution / window.cx, &view->projection);
  }
  // Puts the working rectangle's (0, 0) on the page's top left corner. The offset adds to an
  // origin the context already has.
  gdi::OffsetViewportOrgEx(dc, target.left, target.top, nullptr);
  // Window and viewport extents take effect just in a scalable mapping mode, so this has to come
  // before they are set.
  if (gdi::SetMapMode(dc, gdi::MM_ANISOTROPIC) == 0) {
    gdi::RestoreDC(dc, saved);
    return 0;
  }
  // The working rectangle starts at (0, 0), so its right and bottom serve as width and height. Its
  // units are square, and the two extents stretch them onto dots that may not be.
  gdi::SetWindowExtEx(dc, work.right, work.bottom, nullptr);
  gdi::SetViewportExtEx(dc, target.right - target.left, target.bottom - target.top, nullptr);
  Draw_PaintView(view, &work, dc, 0, kPrintPaintFlags);
  gdi::RestoreDC(dc, saved);
  return 1;
}

}  // namespace

// Both the longitude and the east edge are turned into eastward distances from west, which makes
// the 0/2π seam harmless. From west 6.0 to east 0.5 the span is about 0.783: longitude 0.2 lies
// 0.483 along and is inside, longitude 1.0 lies 1.283 along and is outside. Adding west back
// before comparing lets differences below its floating-point precision count as equal.
int LongitudeWithin(double longitude, double west, double east) {
  const double d = Geod_NormalizeAngle2Pi(longitude - west);
  const double s = Geod_NormalizeAngle2Pi(east - west);
  return west <= west + d && west + d <= west + s;
}

// All four edges belong to the area.
int AreaContainsPoint(const PrintArea& area, double lat, double lon) {
  return area.south <= lat && lat <= area.north && LongitudeWithin(lon, area.west, area.east);
}

// A null array or a count of zero or less does nothing.
void ScalePoints(int count, gdi::POINT* points, int xn, int xd, int yn, int yd) {
  for (int i = 0; points && i < count; ++i)
    points[i] = gdi::POINT{gdi::MulDiv(points[i].x, xn, xd), gdi::MulDiv(points[i].y, yn, yd)};
}

// Places the page area's north-west corner at the plane origin, converts the page's far corner
// back to latitude and longitude to see where the paper ends, and then projects the shrunk
// south-east corner to learn how much paper is used. The page and page area are both input and
// output, and either may already have changed when 0 is returned.
int PrintGeoPage(gdi::HDC dc, gdi::RECT* page, ZizEdovive* view, PrintArea* pageArea, double scale,
                 gdi::HDC reference, int draw) {
  if (!dc || !page || !view || !pageArea) return 0;
  const int dx = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX);
  const int dy = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  if (dx <= 0 || dy <= 0) return 0;
  // Lives until after paintPage has run, so the view is restored on each return below, whether or
  // not the page was painted.
  const SavedViewState saved(view);
  // All plane work in units of 1/dx inch in both directions.
  const gdi::RECT work{0, 0, page->right - page->left, gdi::MulDiv(page->bottom - page->top, dx, dy)};
  const double resolution = dx / kMillimetresPerInch;
  Geod_SetUnits(resolution, &view->projection);
  Draw_SetViewScale(view, scale);
  const GeodGeoPoint upperLeft{pageArea->north, pageArea->west};
  Draw_SetViewExtent(view, GeodGeoBox{pageArea->north, pageArea->west, pageArea->south, pageArea->east}, &upperLeft);

  const bool mercator = view->projection.code == kGeodCodeRm;
  const double margin =
      mercator ? 1 / (view->projection.params.f64(geod_slot::kMercatorUnitsPerRadian) * resolution)
               : kWrapMarginOtherProjections;
  // The wrap lies slightly west of the page, so the west edge itself does not fall on the seam.
  // For the Mercator code the margin is the longitude covered by one plane unit.
  const double wrap = pageArea->west - margin;
  Draw_SetViewWrapLongitude(view, &wrap);
  GeodGeoPoint corner;
  GeodXY far;
  const bool converted =
      Geod_PlaneToGeo(GeodXY{double(work.right), double(work.bottom)}, &corner, view->projection) == 0;
  if (converted) {
    // A paper corner south of the area means that the area ends on this page and its own south
    // stays; otherwise the paper's edge becomes the page's south.
    if (!(corner.lat < pageArea->south)) pageArea->south = corner.lat;
    // A corner longitude outside the span means that the area's east edge fits on the paper, so
    // east keeps its exact value. PrintPage relies on that when it compares edges.
    if (LongitudeWithin(corner.lon, pageArea->west, pageArea->east)) pageArea->east = corner.lon;
  }
  const bool back =
      converted && Geod_GeoToPlane(GeodGeoPoint{pageArea->south, pageArea->east}, &far, view->projection) == 0;
  // Cleared before the result is tested, so a failed conversion does not leave the wrap set, and
  // painting runs without it.
  Draw_SetViewWrapLongitude(view, nullptr);
  // The negated comparisons also reject NaN, and the upper bounds keep the casts to 32 bits
  // defined. Less than one unit in either direction counts as an empty page.
  if (!back || !(far.x >= 1) || !(far.y >= 1) || far.x > 2147483647.0 || far.y > 2147483647.0) return 0;
  const auto w = static_cast<std::int32_t>(far.x);
  const auto h = static_cast<std::int32_t>(far.y);
  page->right = page->left + w;
  page->bottom = page->top + gdi::MulDiv(h, dy, dx);
  // The height can round to nothing where rows are much coarser than columns: one unit at 600 by
  // 150 dots per inch gives 0.25, hence 0.
  if (page->right - page->left <= 0 || page->bottom - page->top <= 0) return 0;
  if (!draw) return 1;
  return paintPage(dc, *page, gdi::RECT{0, 0, w, h}, view, resolution, reference);
}

// The view is kept as a bare pointer and not owned, so it has to outlive the printing.
CPrintZizEdovive::CPrintZizEdovive(ZizEdovive* view, const PrintArea& area, double scale)
    : m_view(view), m_area(area), m_scale(scale), m_margins{kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin} {}

CPrintZizEdovive::~CPrintZizEdovive() = default;

// The job record is optional; the pages are counted and stored without it.
int CPrintZizEdovive::BeginPrinting(const PrintContexts& contexts, PrintInfo* info) {
  const int count = Paginate(contexts);
  if (info) {
    info->maxPage = count;
    info->previewPages = 1;
  }
  return count;
}

// With the list empty, PrintPage ignores any page number until Paginate has run again.
void CPrintZizEdovive::EndPrinting(const PrintContexts&, PrintInfo*) { m_pages.clear(); }

// Margins are subtracted at the attribute context's resolution and the result is then scaled to
// the output's. At 600 dots per inch a margin of 1134 twips is 472.5, rounded to 473 dots; for an
// output of 96 it becomes 76.
gdi::RECT CPrintZizEdovive::PrintableRect(const PrintContexts& contexts) const {
  const gdi::HDC attribute = attributeOf(contexts);
  const int ax = gdi::GetDeviceCaps(attribute, gdi::LOGPIXELSX);
  const int ay = gdi::GetDeviceCaps(attribute, gdi::LOGPIXELSY);
  gdi::RECT rect{0, 0, gdi::GetDeviceCaps(attribute, gdi::HORZRES), gdi::GetDeviceCaps(attribute, gdi::VERTRES)};
  rect.left += gdi::MulDiv(m_margins[0], ax, kTwipsPerInch);
  rect.top += gdi::MulDiv(m_margins[1], ay, kTwipsPerInch);
  rect.right -= gdi::MulDiv(m_margins[2], ax, kTwipsPerInch);
  rect.bottom -= gdi::MulDiv(m_margins[3], ay, kTwipsPerInch);
  scaleRect(&rect, gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSX), ax,
            gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSY), ay);
  return rect;
}

int CPrintZizEdovive::Paginate(const PrintContexts& contexts) {
  const gdi::RECT printable = PrintableRect(contexts);
  m_pages.clear();
  // The page area serves as a cursor: its north-west corner is where the next page starts, and its
  // south and east reach to the area's end until PrintGeoPage cuts them.
  PrintArea page = m_area;
  while (m_pages.size() < kMaxPrintPages && AreaContainsPoint(m_area, page.north, page.west)) {
    gdi::RECT rect = printable;
    // Works on a copy of the printable rectangle, because measuring shrinks it. A part that does
    // not fit or comes out empty ends the count.
    if (!PrintGeoPage(contexts.output, &rect, m_view, &page, m_scale, nullptr, 0)) break;
    m_pages.push_back(Gpoint_s{page.north, page.west});
    // The row is finished once the page reaches the area's east edge; the next one starts at the
    // south of the page just measured, back at the area's west.
    if (!LongitudeWithin(page.east, m_area.west, m_area.east) || page.east == m_area.east) {
      if (page.south < m_area.south) break;
      page.north = page.south;
      page.west = m_area.west;
    } else {
      page.west = page.east;
    }
    // The last measurement may have shrunk these, and the next page has to be offered all that
    // remains.
    page.south = m_area.south;
    page.east = m_area.east;
  }
  return static_cast<int>(m_pages.size());
}

void CPrintZizEdovive::PrintPage(const PrintContexts& contexts, PrintInfo* info) {
  // Page numbers start at 1, while the list starts at 0.
  if (!info || info->currentPage < 1 || info->currentPage > static_cast<int>(m_pages.size())) return;
  gdi::RECT printed = PrintableRect(contexts);
  // Starting from the stored corner with the area's own south and east repeats the input Paginate
  // measured, so the same part comes out as long as contexts, view and scale are unchanged.
  PrintArea page = m_area;
  page.north = m_pages[static_cast<std::size_t>(info->currentPage - 1)].lat;
  page.west = m_pages[static_cast<std::size_t>(info->currentPage - 1)].lon;
  // Leaves the used rectangle in printed and the covered part in page; the frame below is drawn
  // from both.
  PrintGeoPage(contexts.output, &printed, m_view, &page, m_scale, contexts.attribute, 1);
  toAttributeUnits(contexts, &printed);

  // Solid where the page reaches the area's edge, dash-dot where it goes on.
  const gdi::HPEN solid = gdi::CreatePen(gdi::PS_SOLID, 1, 0);
  const gdi::HPEN continued = gdi::CreatePen(gdi::PS_DASHDOT, 1, 0);
  const gdi::HPEN previous = gdi::SelectObject(contexts.output, solid);
  const auto edge = [&](bool goesOn, int x1, int y1, int x2, int y2) {
    gdi::SelectObject(contexts.output, goesOn ? continued : solid);
    gdi::MoveToEx(contexts.output, x1, y1, nullptr);
    gdi::LineTo(contexts.output, x2, y2);
  };
  const gdi::RECT& r = printed;
  // Exact comparison works here because an edge that was not cut still holds the very value copied
  // from the area.
  edge(page.north != m_area.north, r.left, r.top, r.right, r.top);
  edge(page.south != m_area.south, r.left, r.bottom, r.right, r.bottom);
  edge(page.west != m_area.west, r.left, r.top, r.left, r.bottom);
  edge(page.east != m_area.east, r.right, r.top, r.right, r.bottom);
  // A pen still selected into a context cannot be deleted, so the earlier one goes back first.
  gdi::SelectObject(contexts.output, previous);
  gdi::DeleteObject(solid);
  gdi::DeleteObject(continued);
}

void CPrintZizEdovive::drawBandText(const PrintContexts& contexts, gdi::RECT band, std::u16string_view text,
                                    gdi::UINT format, int pointSize, const char* face) {
  gdi::LOGFONTA font;
  // A point font: tenths of a point at the output context's resolution.
  font.lfHeight = -gdi::MulDiv(pointSize * 10, gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSY), 720);
  gdi::setFaceName(font, face ? face : "");
  const gdi::HFONT created = gdi::CreateFontIndirectA(&font);
  const gdi::HFONT previous = gdi::SelectObject(contexts.output, created);
  // The length is passed because a string view need not end in a zero.
  gdi::DrawTextW(contexts.output, text.data(), static_cast<int>(text.size()), &band, format);
  gdi::SelectObject(contexts.output, previous);
  gdi::DeleteObject(created);
}

void CPrintZizEdovive::DrawHeader(const PrintContexts& contexts, std::u16string_view text, gdi::UINT format,
                                  int pointSize, const char* face) {
  if (text.empty()) return;
  gdi::RECT band = PrintableRect(contexts);
  toAttributeUnits(contexts, &band);
  // The printable top has to be taken as the band's bottom before the top is set to 0.
  band.bottom = band.top;
  band.top = 0;
  drawBandText(contexts, band, text, format, pointSize, face);
}

void CPrintZizEdovive::DrawFooter(const PrintContexts& contexts, std::u16string_view text, gdi::UINT format,
                                  int pointSize, const char* face) {
  if (text.empty()) return;
  gdi::RECT band = PrintableRect(contexts);
  toAttributeUnits(contexts, &band);
  const gdi::HDC attribute = attributeOf(contexts);
  // The band begins where the printable part ends, so the old bottom is taken before it is
  // overwritten.
  band.top = band.bottom;
  band.bottom = gdi::MulDiv(gdi::GetDeviceCaps(attribute, gdi::VERTRES), gdi::GetDeviceCaps(attribute, gdi::LOGPIXELSY),
                            gdi::GetDeviceCaps(contexts.output, gdi::LOGPIXELSY));
  drawBandText(contexts, band, text, format, pointSize, face);
}

}  // namespace output

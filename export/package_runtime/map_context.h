#pragma once
// jContext: the package run-time's map context, a view onto packaged maps
// with each map's catalogue (jCatalog, the run-time's own reader of the
// "Catalog" member), the run-time charts loaded from it and attached to the
// context (jCtxChart), its router's turn graph, and a Mercator view
// projection. In this system a context lives for one route-index build
// (AppContext); the view operations are complete but have no caller.
//
// Coverage polygons and boxes are in 1/36000 degree, latitude first.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/package_runtime/geo_mercator.h"
#include "export/package_runtime/run_chart.h"

class jContext;
class jCatalog;
class jCtxRouter;

// Catalogue reader results.
enum CatalogReadResult : int {
  kCatalogRead = 0,
  kCatalogNoPackage = 1,
  kCatalogBadText = 2,
  kCatalogNoCatalog = 3,
  kCatalogNoMemory = 4,
};

inline constexpr std::size_t kCatalogLayerLimit = 32;
inline constexpr double kContextSmallestScale = 1000;
inline constexpr double kContextLargestScale = 1e9;

struct MapInfoRecord {
  double scale = 0;
  std::int32_t box[4] = {};  // minimum latitude, longitude, maximum latitude, longitude
  std::vector<std::array<std::int32_t, 2>> polygon;  // first point repeated at the end
  std::string path;
  jCatalog* catalog = nullptr;
};

class jCtxChart;

struct CatalogCell {
  jCtxChart* chart = nullptr;
  float extent[4] = {};  // north, west, south, east (radians)
  std::int32_t integers[3] = {};  // the second one 0 stored as the largest i32; the third 16 bits
  std::int16_t layer = 0;
  std::string name;  // at most 27 characters, marks included
  std::int32_t areaHeight = 0;
  std::uint32_t flags = 0;  // bit 0: junction
  // The name without its leading '&', '*' and '@' marks.
  std::string chartName() const;
  bool isRouter() const;
};

struct CatalogStarEntry {
  std::string line;  // the text after '#'
  std::string name, text;
  std::uint16_t numbers[4] = {0, 14, 0, 0};  // the second follows the text's colon (14 when absent or 0)
};

class jCatalog {
 public:
  explicit jCatalog(jContext* context) : m_context(context) {}
  ~jCatalog();
  jCatalog(const jCatalog&) = delete;
  jCatalog& operator=(const jCatalog&) = delete;

  // Reads the package's catalogue (CatalogReadResult, or a chart load's code
  // for an unloadable coverage member); stops at the first cell line when
  // only the header is wanted.
  int Read(const char* packagePath, MapInfoRecord* record, bool headerOnly);
  // Reads the header of a catalogue's text as Read reads it from a package
  // (kCatalogRead, or kCatalogBadText without its extent line).
  int ReadHeaderText(const std::string& text) { return readText(text, true); }
  void Clear();
  // Kind mask 1 ordinary cells, 2 marked ones; the number released.
  int ReleaseCharts(int kindMask);

  void* zip() const { return m_zip; }
  const std::array<double, 6>& extent() const { return m_extent; }
  std::int32_t extentInteger() const { return m_extentInteger; }
  std::int32_t scale() const { return m_scale; }
  std::int32_t scaleMax() const { return m_scaleMax; }
  std::int32_t codePage() const { return m_codePage; }
  std::int32_t version() const { return m_version; }
  std::int32_t subVersion() const { return m_subVersion; }
  const std::string& title() const { return m_title; }
  const std::string& localTitle() const { return m_localTitle; }
  const std::string& copyright() const { return m_copyright; }
  bool leftTraffic() const { return (m_flags & 2) != 0; }
  const std::string& font() const { return m_font; }
  std::vector<CatalogCell>& cells() { return m_cells; }
  const std::vector<CatalogStarEntry>& stars() const { return m_stars; }
  const std::vector<std::string>& layers() const { return m_layers; }
  jCtxRouter* router() const { return m_router.get(); }
  // The router, made when there is none; null when out of memory.
  jCtxRouter* makeRouter();
  jContext* context() const { return m_context; }

 private:
  int readText(const std::string& text, bool headerOnly);
  bool readStarMember(CatalogStarEntry* entry);
  int readCoverage(MapInfoRecord* record);
  void rectanglePolygon(MapInfoRecord* record) const;
  std::int16_t layerNumber(const std::string& name, bool off);

  jContext* m_context;
  void* m_zip = nullptr;
  std::array<double, 6> m_extent{};
  std::int32_t m_extentInteger = 0;
  std::int32_t m_scale = 0, m_scaleMax = 0, m_codePage = 0, m_version = 0, m_subVersion = 0;
  std::string m_title, m_localTitle, m_copyright;
  std::uint32_t m_flags = 0;
  std::vector<CatalogCell> m_cells;
  std::vector<CatalogStarEntry> m_stars;
  std::vector<std::string> m_layers;
  std::string m_font;
  std::string m_coverage;
  std::unique_ptr<jCtxRouter> m_router;
};

// A run-time chart attached to a context, with the link that maps its
// coordinates into the context's pixels and back.
class jCtxChart : public jChart {
 public:
  jCtxChart() = default;
  ~jCtxChart() override;
  // False when already attached.
  bool Attach(jContext* context, jCatalog* catalog);
  // False when not attached.
  bool Detach();
  jContext* context() const { return m_context; }
  jCatalog* catalog() const { return m_catalog; }
  // The chart's pixel point in the context's pixels and back.
  void ToContext(double x, double y, double* cx, double* cy) const;
  void FromContext(double cx, double cy, double* x, double* y) const;

 private:
  friend class jContext;
  struct Link {
    double toContext[2][2], toContextOffset[2];
    double fromContext[2][2], fromContextOffset[2];
  };
  void buildLink();

  jContext* m_context = nullptr;
  jCatalog* m_catalog = nullptr;
  std::unique_ptr<Link> m_link;
  std::uint32_t m_flags = 0;
};

// A view: scale, geographic centre (radians) and the screen point it lands on.
struct ContextView {
  double scale = 100000;
  double lat = 0, lon = 0;
  double screenX = 0, screenY = 0;
};

class jContext {
 public:
  explicit jContext(double pixelSize);
  virtual ~jContext();
  jContext(const jContext&) = delete;
  jContext& operator=(const jContext&) = delete;

  virtual int Hook3(int, int, int) { return 0; }
  virtual void Hook0() {}
  // Changed or not; keeps the previous view when keeping is enabled.
  virtual bool SetView(const ContextView& view);
  virtual bool UndoView();
  virtual bool ShowGeoRect(double lat0, double lon0, double lat1, double lon1, double factor);
  virtual bool ZoomToScreenRect(double x0, double y0, double x1, double y1);
  virtual bool PanLeft();
  virtual bool PanUp();
  virtual bool PanRight();
  virtual bool PanDown();
  virtual bool ZoomIn();
  virtual bool ZoomOut();
  virtual bool CentreGeo(double lat, double lon);
  virtual bool CentreScreen(double x, double y);
  virtual bool ShowWholeMap();
  virtual void NotifyHook(int, int) {}
  void Notify(int a, int b) {
    if (m_notify) NotifyHook(a, b);
  }
  // The router-index file name; jContext has none.
  virtual std::string RouterIndexPath() const { return {}; }
  virtual bool SetScale(double scale);
  // The window in pixels, rounded.
  std::array<std::int32_t, 4> WindowPixels() const;
  double CurrentScale() const { return m_view.scale; }
  virtual bool SetScaleAt(double scale, double screenX, double screenY);
  // The package path less ".qnm" with ".user.upd" appended.
  std::string UserUpdateFile() const;

  // The window the view fills, in pixels.
  void SetWindow(double x0, double y0, double x1, double y1);
  void EnableKeepPrevious(bool on) { m_keepPrevious = on; }
  void EnableNotify(bool on) { m_notify = on; }
  const ContextView& View() const { return m_view; }
  jGeoMercator& Projection() { return *m_projection; }
  const jGeoMercator& Projection() const { return *m_projection; }
  double PixelSize() const { return m_pixelSize; }

  // Maps: records with their catalogues, owned by the context.
  MapInfoRecord* AddMap();
  std::vector<std::unique_ptr<MapInfoRecord>>& Maps() { return m_maps; }
  std::int32_t CurrentMap() const { return m_currentMap; }
  void SetCurrentMap(std::int32_t index) { m_currentMap = index; }
  jCatalog* CreateCatalog(MapInfoRecord* record);
  jCtxRouter* Router(jCatalog* catalog) const;

  const std::vector<jCtxChart*>& Charts() const { return m_charts; }
  bool ChartsChanged() const { return m_chartsChanged; }
  // Annotation lists; a text beginning with three line feeds is an
  // automatic label of its owner chart.
  void AddAnnotation(int list, std::u16string text, const jCtxChart* owner);
  std::size_t AnnotationCount(int list) const { return m_annotations[list].size(); }
  void RemoveAutomaticLabels(const jCtxChart* owner);

 protected:
  std::vector<std::unique_ptr<MapInfoRecord>> m_maps;
  std::int32_t m_currentMap = -1;

 private:
  friend class jCtxChart;
  struct Annotation {
    std::u16string text;
    const jCtxChart* owner;
  };
  bool applyView(const ContextView& view);
  bool viewAtWindowCentre(double scale);

  double m_pixelSize;
  std::unique_ptr<jGeoMercator> m_projection;
  ContextView m_view;
  ContextView m_previous;
  bool m_hasPrevious = false, m_keepPrevious = false, m_notify = false;
  std::array<double, 14> m_display{};
  std::vector<jCtxChart*> m_charts;
  std::vector<std::unique_ptr<jCatalog>> m_catalogs;
  bool m_chartsChanged = false;
  std::array<std::vector<Annotation>, 5> m_annotations;
};

// The context of one route-index build.
class AppContext : public jContext {
 public:
  AppContext() : jContext(1.0) {}
  // The package path with its file-name part replaced by "Router.qnm" (the
  // whole path when it has no folder part).
  std::string RouterIndexPath() const override;
};

// The zoom steps of the view.
double ContextZoomInScale(double scale);
double ContextZoomOutScale(double scale);

#pragma once
// CtxSheetDoc: the base document of the workbench. It owns two chart
// contexts of the drawing library: the foreground context, where charts are
// drawn, and the background context, blended over it; it keeps the active
// chart and the charts' drawing priorities, opens and takes in charts, and
// tells its views of changes through update hints. Nearly every operation is
// virtual so the derived documents can refine it; a null chart argument
// means the active chart.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/script_document.h"
#include "chart/model/chart_handle.h"

struct ZizEdovive;
struct PresentationLibrary;

// What a document tells its views: sender (a view or null), hint, object.
class DocumentObserver {
 public:
  virtual ~DocumentObserver() = default;
  virtual void OnUpdate(void* sender, std::int64_t hint, void* object) = 0;
};

// The hints these documents send.
inline constexpr std::int64_t kHintChartListChanged = 0x10001;
inline constexpr std::int64_t kHintActiveChartChanged = 0x20001;
inline constexpr std::int64_t kHintChartRemoved = 0x40001;
inline constexpr std::int64_t kHintScriptChanges = 0x70002;
inline constexpr std::int64_t kHintHighlightsChanged = 0x80001;

// Priority one above every chart a document gives (the first chart gets one less).
inline constexpr std::int32_t kTopChartPriority = 0x3FFFFFFF;

class CtxSheetDoc {
 public:
  CtxSheetDoc();
  virtual ~CtxSheetDoc();
  CtxSheetDoc(const CtxSheetDoc&) = delete;
  CtxSheetDoc& operator=(const CtxSheetDoc&) = delete;

  // Takes the context as the foreground context and opens the background
  // context beside it on the same projection. 1, or 0.
  virtual int InitContexts(ZizEdovive* context);
  // Closes both contexts; the active chart becomes null.
  virtual void ShutdownContexts();
  // ".tif", ".tiff" and "._bp" go to the raster opener; other files to the
  // chart opener, a chart with a load error closed again. With applyUpdates
  // S-57 and DCF charts get their update files (ApplyUpdates).
  virtual _chart_* OpenChartFile(const char* path, void* messageList, int applyUpdates);
  // Loads and applies the chart's update files: 1, or 0 after "Error applying update".
  virtual int ApplyUpdates(_chart_* chart, const char* folder);
  // Keeps a presentation the document opened.
  virtual void KeepPresentation(PresentationLibrary* presentation);
  // Adds the chart to the foreground context with its presentation and
  // takes over the caller's reference. 1, or 0.
  virtual int AddChart(_chart_* chart, const char* argument);
  // Removes the chart from its context (the active chart moves on). 1, or 0.
  virtual int RemoveChart(_chart_* chart);
  // Makes the chart active (adding it first when it is in neither context);
  // returns the chart that was active before.
  virtual _chart_* SetActiveChart(_chart_* chart);
  // The charts in the foreground context's order, then the background's;
  // null gives the first, the last (or an unknown chart) null.
  virtual _chart_* GetNextChart(_chart_* chart);
  // The chart's priority, 0 when it is in neither context.
  virtual std::int32_t GetChartPriority(_chart_* chart);
  // The old priority when the foreground context accepted the change, else 0.
  virtual std::int32_t SetChartPriority(_chart_* chart, std::int32_t priority);

  _chart_* GetActiveChart() const { return m_activeChart; }
  bool HasChart(_chart_* chart);
  // The lowest priority of the document's charts, kTopChartPriority when it has none.
  std::int32_t LowestChartPriority();
  ZizEdovive* GetForegroundContext() const { return m_foreground; }
  ZizEdovive* GetBackgroundContext() const { return m_background; }
  // Opens a Mercator context (scale 0 → 100000, datum "W84") named
  // "DefaultZizEdovive" and initialises the contexts. 1, or 0.
  int CreateDefaultView(double scale, const char* datum, const char* name);
  // Adds the display group or sets its value in both contexts.
  void SetDisplayGroup(const char* name, int on);

  // --- The highlight list: elements the user is pointed at -------------------------
  // Entries of a chart go when the chart leaves the document.
  // The index of the entry, -1 when the element is not in the list.
  int FindHighlight(const ElementMark& mark) const;
  void AddHighlight(const ElementMark& mark);
  void RemoveHighlight(int index);
  // Empties the list; with repaint the views are told.
  void ClearHighlights(bool repaint);
  const std::vector<ElementMark>& Highlights() const { return m_highlights; }

  // Views.
  void AddObserver(DocumentObserver* observer);
  void RemoveObserver(DocumentObserver* observer);
  void UpdateAllViews(void* sender, std::int64_t hint, void* object);

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  virtual void SetTitle(const std::string& title) { m_title = title; }
  const std::string& GetTitle() const { return m_title; }

 protected:
  bool InContext(ZizEdovive* context, const _chart_* chart) const;

 private:
  ZizEdovive* m_foreground = nullptr;
  ZizEdovive* m_background = nullptr;
  _chart_* m_activeChart = nullptr;
  std::vector<PresentationLibrary*> m_presentations;
  std::vector<DocumentObserver*> m_observers;
  std::vector<ElementMark> m_highlights;
  bool m_modified = false;
  std::string m_title;
};

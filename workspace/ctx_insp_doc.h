#pragma once
// CtxInspDoc: the inspection document between the base document and the
// editor document. It opens its chart with the update files beside it,
// holds them pending until the user applies them (record by record, update
// by update or all at once, reported to the update tree), and keeps four
// message lists (chart loaders, update loader, tests, converters) that the
// tool library's message slot fills and the message view shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workspace/ctx_sheet_doc.h"

class CtxTextView;
class CtxTreeView;
class CtxUpdView;
struct ChUpdateFile;
struct S57Catalog;

// A file an exchange set received, and where it came from.
struct ExchangeSetEntry {
  std::string file;
  std::string origin;
};
using ExchangeSetReport = std::vector<ExchangeSetEntry>;

// One message of a loader, a test or a converter: the element it is about
// (kind -1 none, 0 or 64 feature, 1 node, 2 edge, 4 line, 8 area, 128 update
// record with the update number in the high and the record in the low 16
// bits of index, 258 a vertex of an edge with the vertex in extra), its text
// (a first byte 1 shows it without the element's description) and its code
// (positive an error, negative a warning, 0 a plain line).
struct CtxResultMessager {
  int kind = 0;
  int index = -1;
  int extra = 0;
  int reserved[2] = {0, 0};
  std::string text;
  int code = 0;
};

// The messages a run reported; passed to loaders and tests as their list.
struct CtxMessageList {
  std::vector<CtxResultMessager> messages;
};

// The tool library's message slot: appends the message to the list given as
// context (null: ignored). extra is kept only for a vertex (kind 258).
void CtxReportMessage(void* list, int code, const char* text, int kind, int index, int extra);

// One step of applying a held update: record `applied` (counted from 0) is
// described and checked against the chart, then applied (record 0 starts the
// update); a record the check rejects is only booked. The result is the
// engine's: 0 more records follow, 255 the update is complete, anything else
// a failure.
struct CtxUpdateStep {
  int result = 0;
  bool skipped = false;  // the check found errors (or it did not go in): only booked
  std::string description;
};
CtxUpdateStep ApplyUpdateRecordStep(_chart_* chart, ChUpdateFile* update, std::uint32_t applied);

// The format type of the chart's feature table (3 S-57 cell, 10 the engine's
// own charts), 0 without one.
std::uint32_t ChartFormatType(const _chart_* chart);

// Record-name styles of the document's dictionary.
inline constexpr int kNameStyleUnknown = -1;
inline constexpr int kNameStyleEdition2 = 0x20;
inline constexpr int kNameStyleEdition3 = 0x40;

class CtxInspDoc : public CtxSheetDoc {
 public:
  CtxInspDoc();

  // --- Message lists ---------------------------------------------------------------
  CtxMessageList* GetDatasetLoaderList() { return &m_datasetLoaderList; }
  CtxMessageList* GetUpdateLoaderList() { return &m_updateLoaderList; }
  CtxMessageList* GetTestList() { return &m_testList; }
  CtxMessageList* GetConversionList() { return &m_conversionList; }
  // Hands every message of the list to the message view (emptied first when
  // asked), with the window kept painted between them (user input waits).
  // Nothing without a view.
  void ShowMessages(const CtxMessageList& list, bool clear);
  // True while ShowMessages processes window events: commands wait.
  bool IsShowingMessages() const { return m_showingMessages; }

  // --- Companion views (null when absent) ----------------------------------------------
  virtual CtxTreeView* GetTreeView();
  // The view set by the window, else the first view of the document that is one.
  virtual CtxTextView* GetTextView();
  CtxUpdView* GetUpdateView();
  // Where the window's message view is found (it may come and go).
  void SetTextViewSource(std::function<CtxTextView*()> source) { m_textViewSource = std::move(source); }

  // 0 none, 0x20 edition 2 or 0x40 edition 3 record names, from the newest
  // dictionary's version; computed once.
  virtual int GetNameStyle();
  void SetNameStyle(int style) { m_nameStyle = style; }

  // --- Opening and updates -------------------------------------------------------------
  bool AreUpdatesPending() const { return m_updatesPending != 0; }
  int GetChartCounter() const { return m_chartCounter; }
  // Opens the chart with its update files held (not applied). 1, or 0.
  virtual int OnOpenDocument(const std::string& path);
  // The chart opened into new chart contexts by its type's rules. 1, or 0.
  int OpenChartDocument(const std::string& path);
  // Reads the active chart's update files into held updates.
  void LoadUpdateFiles();
  // Commands 1660, 1661 and 1662: one record, the rest of one update, every update.
  void OnStepUpdate();
  void OnApplyUpdate();
  void OnApplyAllUpdates();
  // Command 1131: the chosen S-57 update files loaded in number order from
  // the chart's next update number (files that do not follow are left).
  void OnLoadUpdates();
  void LoadChosenUpdates(std::vector<std::string> paths);
  // Command 1130: a further chart beside the document's; the filter index is
  // the open dialog's (from 1). The chart, or null.
  void OnLoadBackgroundChart();
  _chart_* LoadBackgroundChart(const std::string& path, int filterIndex);
  // Command 1137: the S-57 cells of the document and, by the library's
  // options, their updates and a "README.TXT", as an exchange set whose
  // catalogue is the given "CATALOG.030". True when the catalogue was written.
  void OnWriteExchangeSet();
  bool WriteExchangeSet(const std::string& catalogPath);
  // Writes the chart as an S-57 base cell through the chart commit. The
  // writer's log (the cartographic objects a cell leaves out) goes to the
  // conversion output, which is shown when it has lines. With replaceAgreed
  // the cell replaces an existing file that the save guard keeps (the user
  // was asked): it is written under its own name in a new folder beside the
  // file and moved over it. 0, or the writer's code.
  int WriteS57Cell(_chart_* chart, const std::string& path, bool replaceAgreed);
  // Before a save puts the chart in place of file: when the save guard keeps
  // the file (an incomplete chart, a cell leaving out cartographic objects),
  // asks whether to replace it all the same. True to go on.
  static bool ConfirmReplacingFile(const _chart_* chart, const std::string& file);
  // Command 1136: the message view's text into a log file the user names.
  void OnSaveLog();
  // Command 1138: the dataset tree's content as text, named after the chart.
  void OnSaveTreeText();
  // The proposed name of 1138: the chart's name up to its last dot, then "txt".
  static std::string TreeTextFileName(const std::string& chartName);
  // Highlights the element when it exists; with show brings it into view.
  void ShowFoundElement(int kind, int index, int subIndex, bool show);
  // Clears the deletion mark of live nodes and edges that kept it and lists
  // the first nine of them in a warning. The text shown ("" when none).
  std::string ReportUndeletableSpatials(ChTopology* topology, int nameStyle);
  // The tree's expanded roots built anew (after undo and redo).
  void RefreshTree();
  // Command 1645.
  void OnCollapseAll();

  void OnCloseDocument() override;
  // Null when the chart is already the active one; otherwise the chart that
  // was active, and the update tree shows the new chart's updates.
  _chart_* SetActiveChart(_chart_* chart) override;

 protected:
  // Processes pending window events while messages are added.
  virtual void PumpMessages();
  void SetUpdatesPending(bool pending) { m_updatesPending = pending ? 1 : 0; }

 private:
  void RegisterInspectionCommands();
  // Copies the chart's cell (unless it is already there) and its held
  // updates into the folder and enters them, or for a chart changed since
  // it was read writes the cell from the chart; what it wrote goes to the
  // report. False after a reported stop.
  bool EnterExchangeSetCell(S57Catalog* catalog, _chart_* chart, const std::string& folder,
                            ExchangeSetReport& report);
  // The chart holds changes its file lacks (the active chart's by the
  // document's modified mark, the others' by their change counters).
  bool ChartDiffersFromItsFile(_chart_* chart) const;
  // Goes to the chart at its own scale.
  void ShowChartAtItsScale(_chart_* chart);
  bool CanApplyUpdates();
  // Applies records of the next pending update until it completes (or, with
  // single, one record). The engine's result of the last step, -1 when none is left.
  int ApplyPendingRecords(bool single, ChElementRef* touched);
  void FinishUpdating();
  void RedrawAfterUpdating();

  int m_updatesPending = 0;
  int m_chartCounter = 0;
  int m_nameStyle = kNameStyleUnknown;
  CtxMessageList m_datasetLoaderList;
  CtxMessageList m_updateLoaderList;
  CtxMessageList m_testList;
  CtxMessageList m_conversionList;
  std::function<CtxTextView*()> m_textViewSource;
  bool m_showingMessages = false;
};

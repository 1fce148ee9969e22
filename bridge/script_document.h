#pragma once
// ScriptDocument: what the script hosts need of the workbench document that
// runs them. The bridge lies below the document, so the document implements
// this interface; tests give a fake document.

#include <cstdint>
#include <string>
#include <string_view>

#include "chart/model/chart_handle.h"

class ScriptDocument {
 public:
  virtual ~ScriptDocument() = default;

  // One message line: the console pane when there is one, and the log file
  // when the document names one.
  virtual void WriteMessageLine(std::string_view text) = 0;

  // The document's charts in order (both chart contexts); null gives the
  // first, the last null.
  virtual _chart_* NextChart(_chart_* chart) = 0;
  virtual _chart_* ActiveChart() = 0;

  // The OpenStreetMap file read into a new chart of the document (the
  // chart's handle, or null): scale (0 means 100000), preferred-language
  // prefix (empty: none), border in degrees (all 0: none), object flags and
  // the extra flag word as given.
  struct OsmRequest {
    std::string path;
    std::int32_t scale = 0;
    std::string languagePrefix;
    double north = 0, west = 0, south = 0, east = 0;
    std::int32_t objectFlags = 0;
    std::int32_t extraFlags = 0;
  };
  virtual _chart_* LoadOSMFile(const OsmRequest& request) = 0;

  // The packaged-map export of a chart of the document: non-zero when the
  // package was written.
  struct ExportRequest {
    _chart_* chart = nullptr;
    std::string destination;
    std::string rulesPath;
    std::string language;
    std::int32_t codePage = 0;
    std::int32_t cellSize = 0;
    std::int32_t excludedArray = 0;  // a script array handle of the running host, 0 none
    std::int32_t gridInfRouter = 0;
    std::uint32_t flags = 0;
  };
  virtual int ExportQNM(const ExportRequest& request) = 0;

  // An integer of the "Settings" section, the default when it is not stored.
  virtual std::int32_t SettingsInt(std::string_view name, std::int32_t fallback) = 0;
};

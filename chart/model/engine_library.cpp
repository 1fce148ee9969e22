// Counted start-up of the chart engine. The engine has nothing to prepare:
// start-up only checks the libraries below it.

#include "chart/model/chart_handle.h"
#include "support/dictionary/dict_library.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/library_state.h"
#include "support/tool/tool_library.h"
#include "support/tool/version_check.h"

namespace {

LibraryState g_engineState;
chart::model::EngineBaseVersions g_baseVersions{Tool_LibraryVersion, Geod_LibraryVersion, Dict_LibraryVersion};

bool baseVersionsMatch() {
  return libraryVersionsMatch(
      {{"Tool", g_baseVersions.tool, 1}, {"Geod", g_baseVersions.geod, 1}, {"Dict", g_baseVersions.dict, 1}});
}

}  // namespace

int ch_LibraryVersion() { return kChLibraryVersion; }

int ch_InitLibrary() { return libraryInit(g_engineState, baseVersionsMatch, [] { return true; }); }

void ch_ReleaseLibrary() { libraryRelease(g_engineState, [] {}); }

namespace chart::model {

EngineBaseVersions setEngineBaseVersions(EngineBaseVersions versions) {
  const EngineBaseVersions previous = g_baseVersions;
  g_baseVersions = versions;
  return previous;
}

}  // namespace chart::model

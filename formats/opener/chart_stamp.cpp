/*
 * Makes a chart the base of a new update series and undoes that again. Stamping checks that the
 * chart qualifies, completes its dataset parameters, gives elements and features their
 * identifiers, starts change tracking, sets a table edition and writes the chart over its own
 * file. Unstamping writes the chart with edition 0 and then removes the update files beside it.
 * The edition ties the two together: ch_Unstamp refuses a chart whose edition is 0. Both ask the
 * save guard before changing anything.
 */
#include "formats/opener/chart_stamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/geometry/geometry_checks.h"
#include "chart/model/chart_digests.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "chart/updates/change_tracking.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_saver.h"
#include "formats/s57export/cell_writer.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

namespace {

// Format types as they stand in the feature table's flags under kChFormatTypeMask; they choose
// between S-57 export and DCF saving below.
constexpr std::uint32_t kStampS57 = 3;
constexpr std::uint32_t kStampOwn = 10;
constexpr int kStampRefused = 3;
constexpr std::size_t kFallbackDateAt = 164;
// Record kinds stored in byte 0 of an element id: isolated node, connected node and edge.
constexpr std::uint8_t kStampIsolated = 110;
constexpr std::uint8_t kStampConnected = 120;
constexpr std::uint8_t kStampEdge = 130;

std::vector<std::int32_t> usedDictionaries(const ChFeatureTable* table) {
  // The first call, with a null buffer, only counts; the second fills the sized vector, which is
  // then cut to what was written. Negative results count as 0.
  const int count = ch_UsedDictionaryIds(table, nullptr);
  std::vector<std::int32_t> ids(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0) ids.resize(static_cast<std::size_t>(std::max(ch_UsedDictionaryIds(table, ids.data()), 0)));
  return ids;
}

bool oneS57Edition(const ChFeatureTable* table) {
  const std::vector<std::int32_t> ids = usedDictionaries(table);
  auto uses = [&ids](std::int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // Only the first id is also tested by its last digit, so a list starting with 23 counts as
  // edition 3. Then {3} and {2} pass, {2, 3} is mixed and fails, and an empty list fails too.
  const bool edition3 = uses(3) || uses(13) || uses(33) || (!ids.empty() && ids.front() % 10 == 3);
  return edition3 ? !uses(2) : uses(2);
}

std::uint32_t todayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; the sum reads as year, month
  // and day in decimal digits.
  return static_cast<std::uint32_t>((parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday);
}

// Only empty fields are filled, so values already set survive. The issue date comes before the
// update date because the latter may fall back on it.
void fillMissingParams(ChDatasetParams& params) {
  if (!params.updn) params.updn = Tool_HeapStrDup(Tool_ProcessHeap(), "0");
  if (params.isdt == 0) params.isdt = todayUtc();
  if (params.uadt == 0) {
    std::uint32_t fallback = 0;
    // 164 - 160 = 4, so this reads bytes 4 to 7 of the reserved block; memcpy avoids any alignment
    // demand.
    std::memcpy(&fallback, params.reserved160.data() + (kFallbackDateAt - 160), sizeof fallback);
    params.uadt = fallback != 0 ? fallback : params.isdt;
  }
}

// Names every element with an S-57 record name and number; a name already
// of the right record kind keeps its number; version 0 becomes 1.
void nameElements(ChTopology& topology) {
  const chart::model::Elements elements(&topology);
  // The id holds the record kind in byte 0, the number in bytes 1 to 4 with the lowest byte first,
  // and the version in bytes 5 and 6. Number 258 is stored as 2, 1, 0, 0.
  auto name = [&topology](std::uint32_t kind, std::int32_t index, std::uint8_t rcnm, std::uint32_t number) {
    std::uint8_t id[kChElementIdSize] = {};
    const bool stored = ch_GetElementId(&topology, kind, index, id) == CH_OK;
    // An id that cannot be read, or one of another kind, is renumbered from the element. A node
    // that was isolated and is now used changes from 110 to 120 and takes its index as number, but
    // keeps its version.
    if (!stored || id[0] != rcnm) {
      id[0] = rcnm;
      for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    // Both bytes are tested because version 256 has a zero low byte and must not be reset.
    if (id[5] == 0 && id[6] == 0) id[5] = 1;
    ch_SetElementId(&topology, kind, index, id);
  };
  const chart::model::NodeTable nodes = elements.nodes();
  for (const std::int32_t n : nodes.liveIndices()) {
    // A node that some element uses is a connected node; one without users is isolated.
    const bool used = !nodes.elementUsers(n).empty();
    name(kChKindNode, n, used ? kStampConnected : kStampIsolated, static_cast<std::uint32_t>(n));
  }
  const chart::model::EdgeTable edges = elements.edges();
  for (const std::int32_t e : edges.liveIndices()) {
    const std::uint16_t flags = edges[e].flags();
    if (flags & kChEdge3D) {
      // 3D edges share the record kind of isolated nodes, so their numbers are shifted by the node
      // count: with a count of 10, edges 1 and 2 get 10 and 11.
      name(kChKind3DEdge, e, kStampIsolated, static_cast<std::uint32_t>(nodes.count() + e - 1));
    } else if (flags & kChRefConnected) {
      name(kChKindEdge, e, kStampEdge, static_cast<std::uint32_t>(e));
    }
  }
}

// Features without an identifier get one: version 1, a record id when they
// have none, "FE%cAA%05d" under an edition 2 dictionary, else the agency,
// class code and row.
void identifyFeatures(ChFeatureTable& table, std::uint16_t agency) {
  // Ends up one above the highest record id in the table, so new ids do not repeat existing ones:
  // a highest id of 41 makes 42 the first new one. The scan runs over the whole row range, not
  // just the live rows.
  std::uint32_t nextRecordId = 1;
  const chart::model::FeatureRows rows(&table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    nextRecordId = std::max(nextRecordId, ch_GetFeatureUserValue(&table, row) + 1);
  }
  for (const std::int32_t row : rows.liveRows()) {
    ChFeature* feature = ch_FeatureAt(&table, row);
    ChFeatureId* id = ch_GetFeatureId(&table, row);
    // One non-zero part is enough to count as an identifier, and such a feature is left untouched,
    // version and record id included.
    if (!id || id->agency || id->number || id->subdivision || id->extra) continue;
    feature->version = 1;
    if (ch_GetFeatureUserValue(&table, row) == 0) ch_SetFeatureUserValue(feature, &table, nextRecordId++);
    const chart::model::FeatureRow record(feature);
    // A feature without a class has no dictionary to ask and takes the agency form below.
    const DictHandle* dictionary = record.hasClass() ? ch_ChartDictionary(&table, record.dictIndex()) : nullptr;
    const std::uint16_t classCode = record.classCode();
    if (dictionary && Dict_GetVersion(dictionary) % 10 == 2) {
      const int group = ch_GetFeatureTG(feature);
      char text[16];
      // Rows count from 0 up, so the number is never negative.
      std::snprintf(text, sizeof text, "FE%cAA%05u", group == 1 ? '1' : group == 2 ? '2' : '_',
                    static_cast<unsigned>(row) + 1u);
      // Ten characters are spread over the four fields in memory order, without the terminator.
      // Row 6 in group 1 gives "FE1AA00007": "FE", "1AA0", "00" and "07".
      std::memcpy(&id->agency, text, 2);
      std::memcpy(&id->number, text + 2, 4);
      std::memcpy(&id->subdivision, text + 6, 2);
      std::memcpy(&id->extra, text + 8, 2);
    } else {
      id->agency = agency;
      id->number = classCode;  // class code, then two zero bytes
      // Counted from 1, so row 0 gets subdivision 1.
      id->subdivision = static_cast<std::uint16_t>(row + 1);
    }
  }
}

// Starts the update file beside the chart, emptying one that exists: chart "harbour" gives
// "harbour.dcf.upd". Returns 0, the system error of opening it, or 1.
int writeEmptyUpdateFile(const std::string& chartName) {
  std::string path = chartName;
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".dcf") != 0) path += ".dcf";
  path += ".upd";
  std::FILE* file = std::fopen(path.c_str(), "wb+");
  // The fallback to 1 keeps a failed open from being returned as 0, which means success.
  if (!file) return errno != 0 ? errno : 1;
  const std::uint32_t header[4] = {0, 1, 0, 12};
  const std::size_t written = std::fwrite(header, sizeof header, 1, file);
  std::fclose(file);
  return written == 1 ? 0 : 1;
}

// Both write the chart over its own file: not with a chart loaded incomplete.
int refuseOwnFile(const _chart_* chart, std::uint32_t type) {
  const char* name = chart->name ? chart->name : "";
  // A DCF chart is written to the path the DCF writer derives from its name, so that path is
  // checked; an S-57 export uses the name unchanged.
  return Load_RefuseReplacing(chart, type == kStampOwn ? Load_DcfSavePath(name).c_str() : name);
}

}  // namespace

// The refusals all come before the first change, so a refused chart stays as it was. From
// fillMissingParams on, the chart itself is altered.
int ch_Stamp(_chart_* chart) {
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return kStampRefused;
  ChFeatureTable* table = chart->featureTable;
  const std::uint32_t type = table->flags & kChFormatTypeMask;
  // Tested before the kind is refused, so a chart of another kind that has an edition returns 0
  // and one without is refused.
  if (type != kStampS57 && ch_GetChartEdition(chart) != 0) return 0;
  if (type != kStampOwn && type != kStampS57) return kStampRefused;
  if (!oneS57Edition(table)) return kStampRefused;
  if (!table->datasetParams || table->datasetParams->agen == 0) return kStampRefused;
  if (const int refused = refuseOwnFile(chart, type)) return refused;
  ChDatasetParams& params = *table->datasetParams;
  fillMissingParams(params);
  // Purging comes before naming because names depend on element indices and on which nodes are in
  // use.
  ch_PurgeUnused(&chart->topology);
  ch_CheckAllEdges(&chart->topology);
  nameElements(chart->topology);
  identifyFeatures(*table, params.agen);
  if (!ch_StartChangeTracking(chart)) return 1;
  chart->topology.flags |= kChTopoRecordUpdates;
  const std::string name = chart->name ? chart->name : "";
  if (type == kStampOwn) {
    // Taken after names and identifiers are in place, and set before saving so that the file
    // carries the edition.
    chart::model::setTablesEdition(&chart->topology, static_cast<std::int32_t>(ch_ChartFingerprint(chart)));
    int error = Load_SaveChartDcf(chart, name.c_str());
    if (error == 0) error = writeEmptyUpdateFile(name);
    // Undoes the stamp when the base or its update file could not be written: tracking goes, the
    // edition returns to 0 and the chart is saved again without it. The first error is returned,
    // not the result of this second save.
    if (error != 0) {
      ch_DropTracking(chart);
      chart::model::setTablesEdition(&chart->topology, 0);
      Load_SaveChartDcf(chart, name.c_str());
    }
    return error;
  }
  // An S-57 base gets the fixed edition -1 instead of a fingerprint.
  chart::model::setTablesEdition(&chart->topology, -1);
  return S57_ExportChart(chart, name.c_str(), 0);
}

int ch_Unstamp(_chart_* chart) {
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return -1;
  if (ch_GetChartEdition(chart) == 0) return -1;
  ChFeatureTable* table = chart->featureTable;
  const std::uint32_t type = table->flags & kChFormatTypeMask;
  const std::string name = chart->name ? chart->name : "";
  // Kept so that a failed write can put the edition back and leave the chart stamped.
  const std::int32_t edition = chart::model::Elements(&chart->topology).edition();
  if (const int refused = refuseOwnFile(chart, type)) return refused;
  std::error_code ignored;
  if (type == kStampS57) {
    chart::model::setTablesEdition(&chart->topology, 0);
    // Cleared so that the next ch_Stamp fills in the day of that stamping.
    if (table->datasetParams) table->datasetParams->isdt = 0;
    if (const int error = S57_ExportChart(chart, name.c_str(), 0); error != 0) {
      chart::model::setTablesEdition(&chart->topology, edition);
      return error;
    }
    // The update number is the count of update files to remove; a missing or non-numeric one gives
    // 0 and removes none.
    const int updates = table->datasetParams && table->datasetParams->updn ? std::atoi(table->datasetParams->updn) : 0;
    ch_DropTracking(chart);
    // Dropping the last three characters turns "GB5X01NE.000" into "GB5X01NE.", to which the
    // update number is added. With two updates, .002 goes first and then .001.
    const std::string stem = name.size() > 3 ? name.substr(0, name.size() - 3) : name;
    for (int i = updates; i >= 1; --i) {
      char path[1200];
      std::snprintf(path, sizeof path, "%s%03d", stem.c_str(), i);
      // remove() returns false for a missing file as well as for an error, and either ends the
      // loop.
      if (!std::filesystem::remove(path, ignored)) break;
    }
    return 0;
  }
  if (type == kStampOwn) {
    chart::model::setTablesEdition(&chart->topology, 0);
    if (const int error = Load_SaveChartDcf(chart, name.c_str()); error != 0) {
      chart::model::setTablesEdition(&chart->topology, edition);
      return error;
    }
    // Tracking and update files go only after the base is written, so a failed save loses no
    // updates.
    ch_DropTracking(chart);
    std::string base = name;
    if (base.size() < 4 || base.compare(base.size() - 4, 4, ".dcf") != 0) base += ".dcf";
    std::filesystem::remove(base + ".upd", ignored);
    // DCF updates are numbered upwards after the full name, as in "harbour.dcf.001"; the first
    // number not found ends the search.
    for (int i = 1; i <= 999; ++i) {
      char path[1200];
      std::snprintf(path, sizeof path, "%s.%03d", base.c_str(), i);
      if (!std::filesystem::remove(path, ignored)) break;
    }
    return 0;
  }
  // Neither kind matched, and nothing has been changed or written.
  return -2;
}

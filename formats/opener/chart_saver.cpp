/*
 * Saves a chart in the format its target's extension asks for, and guards existing files against
 * being replaced by less. Load_SaveChart settles the target name, asks Load_RefuseReplacing about
 * the file that would really be written, and only then calls the DCF writer or the S-57 exporter.
 * The exporter takes usage band and agency from global options, so these are set from the file
 * name around the call and put back afterwards.
 */
#include "formats/opener/chart_saver.h"

#include <cctype>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/load_verdict.h"
#include "formats/dcf/dcf_file.h"
#include "formats/load_errors.h"
#include "formats/s57export/cell_writer.h"
#include "platform/win/files.h"
#include "support/tool/options.h"
#include "support/tool/path_utils.h"

namespace {

constexpr int kOptionUsageBand = 10;
constexpr int kOptionAgency = 3;
// A longer extension counts as part of the name: "harbour.chart1" is saved as DCF.
constexpr std::size_t kLongestExtension = 4;  // the dot included

std::string lowerText(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file name's extension from its last dot, lower-cased ("" without one).
std::string extensionOf(const std::string& path) {
  // Only the file name is searched, so a dot in a folder name, as in "maps.v2/cell", is not taken
  // for an extension.
  const std::string name = Tool_FileNamePart(path.c_str());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lowerText(name.substr(dot));
}

}  // namespace

int Load_RefuseReplacing(const _chart_* chart, const char* file) {
  if (!file || !*file) return LOAD_OK;
  const bool incomplete = ch_LoadVerdict(chart) == kChLoadIncomplete;
  const bool leavesOut = extensionOf(file) == ".000" && S57_CartographicLeftOut(chart) > 0;
  // The disk is asked only when something would be lost. When both reasons hold, the incomplete
  // load is the one reported.
  if ((!incomplete && !leavesOut) || !platform::win::findExisting(file)) return LOAD_OK;
  return incomplete ? LOAD_ERR_INCOMPLETE_CHART : LOAD_ERR_OBJECTS_LEFT_OUT;
}

int Load_SaveChart(_chart_* chart, const char* path) {
  if (!chart) return LOAD_ERR_NULL;
  const std::string target = path ? path : (chart->name ? chart->name : "");
  const std::string name = Tool_FileNamePart(target.c_str());
  const std::size_t dot = name.rfind('.');
  const std::string extension = extensionOf(target);
  if (dot == std::string::npos || extension.size() > kLongestExtension || extension == ".dcf") {
    // The guard must look at the path the DCF writer will use, which can differ from the target.
    if (const int refused = Load_RefuseReplacing(chart, Load_DcfSavePath(target.c_str()).c_str())) return refused;
    return Load_SaveChartDcf(chart, target.c_str());
  }
  // A name ending in a dot also lands here: its extension is "." and is refused.
  if (extension != ".000") return LOAD_ERR_NOT_SUPPORTED;
  if (const int refused = Load_RefuseReplacing(chart, target.c_str())) return refused;
  const int usageBefore = Tool_GetOption(kOptionUsageBand);
  const int agencyBefore = Tool_GetOption(kOptionAgency);
  // "GB5X01NE.000" sets the band to 5 and looks up the agency "GB"; an agency not found leaves
  // that option as it was.
  if (name.size() > 2) Tool_SetOption(kOptionUsageBand, name[2] - '0');
  if (name.size() >= 2) {
    const int agency = ch_AgencyCode(name.substr(0, 2).c_str());
    if (agency >= 0) Tool_SetOption(kOptionAgency, agency);
  }
  const int result = S57_ExportChart(chart, target.c_str(), 0);
  // Restored whether or not the export succeeded, since later exports read the same options.
  Tool_SetOption(kOptionUsageBand, usageBefore);
  Tool_SetOption(kOptionAgency, agencyBefore);
  return result;
}

/*
 * Turns the log's overall finding into the chart's load verdict: notes give a warning, affected
 * data marks it incomplete, and only the latter returns true.
 */
#include "formats/s57/log_findings.h"

#include "chart/model/load_verdict.h"
#include "formats/s57log/s57_log.h"

namespace formats::s57 {

bool noteLogFindings(_chart_* chart) {
  switch (S57Log_Findings()) {
    case S57LOG_FINDINGS_NONE: return false;
    case S57LOG_FINDINGS_NOTES: ch_NoteLoadVerdict(chart, kChLoadWithWarnings); return false;
    case S57LOG_FINDINGS_DATA_AFFECTED: ch_NoteLoadVerdict(chart, kChLoadIncomplete); return true;
  }
  return false;
}

}  // namespace formats::s57

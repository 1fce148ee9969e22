// The converter jobs of a document: import and export report through them to
// the document (its script messages: console and log).

#include "app/torvane_doc.h"
#include "appcore/progress_switch.h"
#include "convert/conversion_job.h"
#include "support/tool/host_callbacks.h"

namespace app {
namespace {

// Progress reaches the host's display only while the progress switch is on.
int progressStart(const char* caption, std::int32_t total) {
  return GetProgressEnabled() ? Tool_ProgressBegin(caption, total) : 0;
}
int progressStep() { return GetProgressEnabled() ? Tool_ProgressStep() : 0; }
int progressSet(std::int32_t position) { return GetProgressEnabled() ? Tool_ProgressSet(position) : 0; }
// Ending is always passed on: a display begun before the switch went off still closes.
int progressEnd() { return Tool_ProgressEnd(); }

}  // namespace

ConversionJob TorvaneDoc::ConverterJob() {
  ConversionJob job;
  job.print = [this](const char* line) {
    if (line) WriteMessageLine(line);
    return 0;
  };
  job.progressStart = progressStart;
  job.progressStep = progressStep;
  job.progressSet = progressSet;
  job.progressEnd = progressEnd;
  job.enableProgress = SetProgressEnabled;
  return job;
}

}  // namespace app

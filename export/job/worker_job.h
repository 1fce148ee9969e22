#pragma once
// Export steps run on worker threads each report to a job of their own; what
// a step told its job is told to the export's job afterwards, on the
// export's thread and in the order of a serial run. So the host hears the
// same lines, records and progress calls in the same order, the error number
// ends the same, and the package gets its members in the same order, however
// many threads wrote the cells.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/conversion_message.h"

class WorkerJob {
 public:
  // The worker's job starts from the export's writer state (grid block,
  // splitter depth, steps, test-provoked failures); its slots record.
  explicit WorkerJob(const ConversionJob& exportJob);
  WorkerJob(const WorkerJob&) = delete;
  WorkerJob& operator=(const WorkerJob&) = delete;

  ConversionJob& job() { return m_job; }
  // A step that must run on the export's thread (adding members to the
  // package, appending to the catalogue): it runs during replay, after
  // everything told before it.
  void later(std::function<void(ConversionJob&)> step);
  // For a step that runs on the export's own thread with everything before
  // it in the serial order already told (the first job of a run in order):
  // what must happen on that thread runs at once, with this job, through the
  // export's package writer, so the package takes the step's members while
  // the step goes on; what they tell is still recorded for the replay.
  // Without a writer yet nothing changes (one made here would be this job's).
  void runExportThreadStepsNow(const ConversionJob& exportJob);
  // Tells the export's job everything recorded, in order, and hands back the
  // phase times, the archive tally and the provoked failure the worker used
  // up.
  void replay(ConversionJob& exportJob);

 private:
  enum class Kind { kPrint, kReport, kProgressStart, kProgressSteps, kProgressSet, kProgressEnd, kErrorNumber, kLater };
  struct Event {
    Kind kind;
    std::string text;
    std::int32_t number = 0;
    std::vector<ConversionMessage> message;  // one record for kReport
    std::function<void(ConversionJob&)> step;
  };
  Event& add(Kind kind);

  ConversionJob m_job;
  std::vector<Event> m_events;
  int m_errorNumber = 0;
  ExportFaultStep m_failingStepAtStart;
};

// Runs the step at once, or, in a worker's job, on the export's thread at
// its place in the serial order (with the export's job).
void OnExportThread(ConversionJob& job, std::function<void(ConversionJob&)> step);

// From here on a job whose steps for the export's thread ran at once
// (WorkerJob::runExportThreadStepsNow) keeps them for its hand-over again,
// in order after what it added before: a step that would wait for the
// package's writer then no longer holds up the job's end. Otherwise nothing
// changes.
void DeferExportThreadSteps(ConversionJob& job);

// The threads the export writes cells with: the job's exportThreads, else
// two when the machine has them; one while a test provokes a failure, which
// only the serial order tells where to fall.
unsigned ExportWorkerThreads(const ConversionJob& job);
// The threads for a step during which nothing else of the export runs: the
// machine's, unless the job fixed its threads (or ExportWorkerThreads
// gives one).
unsigned ExportAloneThreads(const ConversionJob& job);

#include "export/job/worker_job.h"

#include <algorithm>
#include <utility>

#include "convert/conv_callbacks.h"
#include "export/job/export_state.h"
#include "export/package_runtime/chart_memory.h"
#include "platform/win/parallel_jobs.h"

WorkerJob::WorkerJob(const ConversionJob& exportJob) : m_failingStepAtStart(exportJob.failingExportStep) {
  m_job.exportSteps = exportJob.exportSteps;
  m_job.cellSplitDepth = exportJob.cellSplitDepth;
  m_job.routerGridDescriptor = exportJob.routerGridDescriptor;
  m_job.stagedPackage = exportJob.stagedPackage;
  m_job.stagedPackageAhead = exportJob.stagedPackageWriter;
  m_job.failingExportStep = exportJob.failingExportStep;
  m_job.failNextCatalogueAdd = exportJob.failNextCatalogueAdd;
  m_job.failNextSingleCellWorkChart = exportJob.failNextSingleCellWorkChart;
  m_job.exportThreads = exportJob.exportThreads;
  m_job.print = [this](const char* line) {
    add(Kind::kPrint).text = line ? line : "";
    return 1;
  };
  m_job.report = [this](const ConversionMessage& message) { add(Kind::kReport).message.push_back(message); };
  m_job.progressStart = [this](const char* caption, std::int32_t total) {
    Event& event = add(Kind::kProgressStart);
    event.text = caption ? caption : "";
    event.number = total;
    return 1;
  };
  m_job.progressStep = [this] {
    if (m_events.empty() || m_events.back().kind != Kind::kProgressSteps ||
        m_job.exportErrorNumber != m_errorNumber)
      add(Kind::kProgressSteps);
    ++m_events.back().number;
    return 1;
  };
  m_job.progressSet = [this](std::int32_t position) {
    add(Kind::kProgressSet).number = position;
    return 1;
  };
  m_job.progressEnd = [this] {
    add(Kind::kProgressEnd);
    return 1;
  };
  m_job.exportThreadStep = [this](std::function<void(ConversionJob&)> step) { later(std::move(step)); };
}

WorkerJob::Event& WorkerJob::add(Kind kind) {
  // The error number is set just before a failure's message: it goes into
  // the record at that place.
  if (m_job.exportErrorNumber != m_errorNumber) {
    m_errorNumber = m_job.exportErrorNumber;
    m_events.push_back(Event{Kind::kErrorNumber, {}, m_errorNumber, {}, {}});
  }
  m_events.push_back(Event{kind, {}, 0, {}, {}});
  return m_events.back();
}

void WorkerJob::later(std::function<void(ConversionJob&)> step) { add(Kind::kLater).step = std::move(step); }

void WorkerJob::runExportThreadStepsNow(const ConversionJob& exportJob) {
  if (!exportJob.stagedPackageWriter) return;
  m_job.stagedPackageWriter = exportJob.stagedPackageWriter;
  m_job.exportThreadStepsLater = [this, later = std::move(m_job.exportThreadStep)] { m_job.exportThreadStep = later; };
  m_job.exportThreadStep = nullptr;
}

void WorkerJob::replay(ConversionJob& exportJob) {
  if (m_job.exportErrorNumber != m_errorNumber) {
    m_errorNumber = m_job.exportErrorNumber;
    m_events.push_back(Event{Kind::kErrorNumber, {}, m_errorNumber, {}, {}});
  }
  for (Event& event : m_events) {
    switch (event.kind) {
      case Kind::kPrint: ConvPrint(exportJob, event.text.c_str()); break;
      case Kind::kReport:
        if (exportJob.report) exportJob.report(event.message.front());
        break;
      case Kind::kProgressStart: ConvProgressStart(exportJob, event.text.c_str(), event.number); break;
      case Kind::kProgressSteps:
        for (std::int32_t k = 0; k < event.number; ++k) ConvProgressStep(exportJob);
        break;
      case Kind::kProgressSet: ConvProgressSet(exportJob, event.number); break;
      case Kind::kProgressEnd: ConvProgressEnd(exportJob); break;
      case Kind::kErrorNumber: SetExportErrorNumber(exportJob, event.number); break;
      // Into a worker's own job (a step split further) it is still kept for
      // the export's thread.
      case Kind::kLater: OnExportThread(exportJob, std::move(event.step)); break;
    }
  }
  m_events.clear();
  for (int phase = 0; phase < kExportPhaseCount; ++phase)
    exportJob.exportPhaseTimes.ms[phase] += m_job.exportPhaseTimes.ms[phase];
  m_job.exportPhaseTimes = {};
  exportJob.zipReplaceCalls += std::exchange(m_job.zipReplaceCalls, 0);
  exportJob.zipReplaceBytes += std::exchange(m_job.zipReplaceBytes, 0);
  // A provoked failure the worker used up is used up for the export too.
  if (m_job.failingExportStep != m_failingStepAtStart) exportJob.failingExportStep = m_job.failingExportStep;
  if (!m_job.failNextCatalogueAdd) exportJob.failNextCatalogueAdd = false;
  if (!m_job.failNextSingleCellWorkChart) exportJob.failNextSingleCellWorkChart = false;
}

void OnExportThread(ConversionJob& job, std::function<void(ConversionJob&)> step) {
  if (job.exportThreadStep) {
    job.exportThreadStep(std::move(step));
  } else {
    step(job);
  }
}

void DeferExportThreadSteps(ConversionJob& job) {
  // Taken out first: setting the step replaces nothing this call still runs.
  const std::function<void()> later = std::exchange(job.exportThreadStepsLater, nullptr);
  if (later) later();
}

unsigned ExportWorkerThreads(const ConversionJob& job) {
  if (job.failingExportStep != ExportFaultStep::kNone || job.failNextCatalogueAdd ||
      job.failNextSingleCellWorkChart || jChartMem_FailuresArmed())
    return 1;
  if (job.exportThreads != 0) return job.exportThreads;
  // Two: the router (the longest job) on one, the layers that fit beside it
  // on the other, and the big layers one at a time after it. A third thread
  // finds nothing more to run beside them and only adds the working memory
  // of more small layers at once to the peak (16 copies of the sample: 136
  // against 129 MiB, the same time).
  return std::min(2u, ParallelJobs_Threads());
}

unsigned ExportAloneThreads(const ConversionJob& job) {
  const unsigned threads = ExportWorkerThreads(job);
  if (threads < 2 || job.exportThreads != 0) return threads;
  return std::max(threads, ParallelJobs_Threads());
}

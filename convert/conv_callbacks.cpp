#include "convert/conv_callbacks.h"

#include "platform/win/files.h"

int ConvPrint(ConversionJob& job, const char* line) { return job.print ? job.print(line) : 0; }

int ConvReport(ConversionJob& job, const ConversionMessage& message) {
  if (job.report) job.report(message);
  return ConvPrint(job, RenderConversionMessage(message).c_str());
}

int ConvReport(ConversionJob& job, ConvSeverity severity, ConvCode code, const std::string& text) {
  return ConvReport(job, ConversionMessage(severity, code, text));
}

int ConvReportCannotOpen(ConversionJob& job, const std::string& path) {
  return ConvReport(
      job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kCannotOpen, "cannot open file " + path).inFile(path));
}

bool ConvInputIsAFile(ConversionJob& job, const std::string& path) {
  const std::string what = platform::win::notARegularFile(platform::win::pathFromText(path));
  if (what.empty()) return true;
  ConvReport(job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kCannotOpen,
                                    "cannot open file " + path + ": it is " + what + ", not a file")
                      .inFile(path));
  return false;
}

int ConvReportCannotCreate(ConversionJob& job, const std::string& path) {
  return ConvReport(
      job, ConversionMessage(ConvSeverity::kFatal, ConvCode::kCannotCreate, "cannot create file " + path).inFile(path));
}

int ConvProgressStart(ConversionJob& job, const char* caption, std::int32_t total) {
  return job.progressStart ? job.progressStart(caption, total) : 0;
}

int ConvProgressStep(ConversionJob& job) { return job.progressStep ? job.progressStep() : 0; }

int ConvProgressSet(ConversionJob& job, std::int32_t position) {
  return job.progressSet ? job.progressSet(position) : 0;
}

int ConvProgressEnd(ConversionJob& job) { return job.progressEnd ? job.progressEnd() : 0; }

int ConvEnableProgress(ConversionJob& job, int flag) { return job.enableProgress ? job.enableProgress(flag) : flag; }

int ConvRunScriptHook(ConversionJob& job, const char* function, void* rules, std::int32_t index, std::uintptr_t data,
                      char* output, std::int32_t outputSize) {
  if (output && outputSize > 0) output[0] = 0;
  if (!job.scriptHook) return 0;
  return job.scriptHook(function, rules, index, data, output, outputSize);
}

bool ConvHasScriptHook(const ConversionJob& job) { return static_cast<bool>(job.scriptHook); }

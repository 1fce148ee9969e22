#pragma once
// The unattended modes of the workbench: a script run ("script:") whose
// result is the exit code, and the conversion of a Polish or DCF source into
// a packaged map ("mp:") with the exit codes 0 (done, or the source already
// is a packaged map), 1 (the load rules do not compile), 2 (no chart) and 4
// (the export failed). Both run in documents without a window whose script
// messages go to a log file.

#include <optional>
#include <string>

#include "app/torvane_doc.h"
#include "appcore/command_line.h"

namespace app {

inline constexpr int kConversionDone = 0;
inline constexpr int kConversionBadRules = 1;
inline constexpr int kConversionNoChart = 2;
inline constexpr int kConversionExportFailed = 4;
// A script file that is neither ".d" nor ".da" is not run.
inline constexpr int kScriptNotRunnable = -3;

class TorvaneScriptDoc : public TorvaneDoc {
 public:
  // A name with its own folder (absolute, or beginning with '.') is used as
  // given; any other is taken from the program folder. No log without one.
  TorvaneScriptDoc(const std::string& scriptPath, const std::string& logPath);
  std::optional<std::string> GetLogFilePath() const override { return m_logPath; }
  const std::string& ScriptPath() const { return m_scriptPath; }

 private:
  std::string m_scriptPath;
  std::optional<std::string> m_logPath;
};

class TorvaneBatchDoc : public TorvaneDoc {
 public:
  explicit TorvaneBatchDoc(std::string logPath) : m_logPath(std::move(logPath)) {}
  std::optional<std::string> GetLogFilePath() const override { return m_logPath; }

 private:
  std::string m_logPath;
};

// Compiles or loads the document's script and runs it unattended: the
// script's integer result; -1 for an unreadable ".da", the engine's code for
// a script that does not compile or load, -2 when no function ran. A source
// path becomes the text variable "SrcPath" for the run.
int RunBatchScript(TorvaneScriptDoc& document, const std::string& sourcePath = {});
// The script mode: the exit code.
int RunScriptMode(const appcore::CommandLineInfo& info);
// The batch conversion: the exit code.
int RunBatchConversion(const appcore::CommandLineInfo& info);

// Where the script mode takes a script name from: as given when it names its
// own folder (absolute, or beginning with '.'), else the program folder.
std::string ScriptDocumentPath(const std::string& name);
// The script mode's log file: the name as given, a relative one in the
// current folder (made absolute at once, so a script that changes the
// current folder does not move its log).
std::string ScriptLogPath(const std::string& name);

// The log file of the batch conversion: the source without ".mp", ".dcf" or
// ".qnm", then ".log.txt".
std::string ConversionLogPath(const std::string& source);
// The package a conversion writes: the "qnm:" value, else the source without
// ".mp" with ".qnm" added (a ".dcf" source without ".dcf" as well).
std::string ConversionOutputPath(const appcore::CommandLineInfo& info);

}  // namespace app

#pragma once
// The workbench's application object: reads the command line, starts the
// libraries and dictionaries in order, then runs one unattended mode and
// ends, or opens the main window; at the end releases everything in order
// and returns the stored exit code.

#include <string>
#include <vector>

#include "appcore/command_line.h"
#include "appcore/shell/library_startup.h"

namespace app {

// A library or dictionary that does not start ends every mode with this
// code (the conversion uses 0, 1, 2 and 4).
inline constexpr int kStartupFailed = 3;

class TorvaneApp {
 public:
  explicit TorvaneApp(appcore::StartupServices services);

  // Reads the command line and starts the libraries: false when start-up
  // failed (ExitInstance then returns kStartupFailed).
  bool InitInstance(const std::vector<std::string>& arguments);
  // Runs the chosen unattended mode and stores its exit code; false when the
  // command line asks for the window.
  bool RunUnattendedMode();
  // Releases what start-up made, in order; the stored exit code.
  int ExitInstance();

  const appcore::CommandLineInfo& CommandLine() const { return m_commandLine; }
  bool IsUnattended() const { return m_commandLine.wantsScript() || m_commandLine.wantsConversion(); }
  void SetExitCode(int code) { m_exitCode = code; }

 private:
  // A start-up message: a box in the window's run; on standard error and in
  // the mode's log file in unattended runs.
  void Report(const std::string& text, unsigned style);
  std::string UnattendedLogPath() const;

  appcore::LibraryStartup m_startup;
  appcore::CommandLineInfo m_commandLine;
  int m_exitCode = 0;
  bool m_exited = false;
};

}  // namespace app

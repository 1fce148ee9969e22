#include "app/torvane_app.h"

#include <cstdio>
#include <fstream>

#include "app/batch_modes.h"
#include "appcore/app_paths.h"
#include "appcore/shell/settings_store.h"
#include "platform/ui/message_box.h"
#include "presentation/graphdict/graph_dict.h"

namespace app {

TorvaneApp::TorvaneApp(appcore::StartupServices services) : m_startup(std::move(services)) {}

std::string TorvaneApp::UnattendedLogPath() const {
  if (m_commandLine.wantsScript())
    return m_commandLine.logPath.empty() ? std::string() : ScriptLogPath(m_commandLine.logPath);
  if (m_commandLine.wantsConversion()) return ConversionLogPath(m_commandLine.sourcePath);
  return {};
}

void TorvaneApp::Report(const std::string& text, unsigned style) {
  if (!IsUnattended()) {
    platform::ui::messageBox(text, {}, style);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  if (const std::string log = UnattendedLogPath(); !log.empty()) {
    std::ofstream file(log, std::ios::app | std::ios::binary);
    file << text << '\n';
  }
}

bool TorvaneApp::InitInstance(const std::vector<std::string>& arguments) {
  // The command line is read first, so a failure below is reported the way
  // the chosen mode reports, never in a box that an unattended run would wait on.
  const appcore::SettingsStore& settings = appcore::AppSettings();
  m_commandLine = appcore::parseCommandLine(arguments,
                                            settings.readInt("Settings", "Save2QNMCellSize", appcore::kDefaultCellSize));
  const std::string failure = m_startup.start(settings.readString("Settings", "Dictionary", ""),
                                              [this](const std::string& text, unsigned style) { Report(text, style); });
  if (failure.empty()) return true;
  m_exitCode = kStartupFailed;
  return false;
}

bool TorvaneApp::RunUnattendedMode() {
  if (m_commandLine.wantsScript()) {
    m_exitCode = RunScriptMode(m_commandLine);
    return true;
  }
  if (m_commandLine.wantsConversion()) {
    m_exitCode = RunBatchConversion(m_commandLine);
    return true;
  }
  return false;
}

int TorvaneApp::ExitInstance() {
  if (!m_exited) {
    GraphDict_RemovePrivateFonts();
    m_startup.shutdown();
    appcore::AppSettings().sync();
    m_exited = true;
  }
  return m_exitCode;
}

}  // namespace app

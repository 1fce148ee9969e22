#pragma once
// The interactive part of the workbench's start, after the libraries and
// dictionaries are up: hooks, saved window settings, the document and its
// main window, script menus, the Java start and the start script, in this
// order. Each step is a service so tests run the order with fakes.

#include <functional>
#include <string>

namespace app {

struct InteractiveSteps {
  // Progress messages of chart operations off; then the tool library's hooks.
  std::function<void()> switchProgressOff;
  std::function<void()> installHostHooks;
  // Found list, chart list and measuring tool positions.
  std::function<void()> loadWindowSettings;
  std::function<void()> disableSplash;
  // The file of the command line opened, else a new document; false ends the start.
  std::function<bool()> openDocument;
  // Maximised.
  std::function<void()> showMainWindow;
  // The document's script menus and their shortcuts.
  std::function<void()> loadScriptMenus;
  // A setting of the "Settings" or "Scripts" section, empty when unset.
  std::function<std::string(const std::string& section, const std::string& name)> readSetting;
  std::function<bool(const std::string& path)> fileExists;
  // Starts the Java virtual machine from the runtime library; true when it runs.
  std::function<bool(const std::string& jvmPath)> startJava;
  // Runs a Java class's main method synchronously (class name and arguments).
  std::function<void(const std::string& classCall)> runJavaClass;
  // Sets the document's script error mode and returns the previous one.
  std::function<int(int mode)> setScriptErrorMode;
  std::function<void(const std::string& path)> runStartScript;
  // The running program's path and folder (with a trailing separator).
  std::string programPath;
  std::string programFolder;
};

// The class call made once the Java virtual machine runs.
inline constexpr const char* kJavaContextCall = "zizedovive.Context java.vm.name java.vm.version java.vm.vendor";
// The script error mode while Java starts: messages are printed.
inline constexpr int kPrintScriptErrors = 1;

// The program's Java archive: its path with ".jar" appended (the program has
// no extension).
std::string JavaArchivePath(const std::string& programPath);
// A start script with ':' or a leading separator is used as given, any other
// is taken from the program folder.
std::string StartScriptPath(const std::string& value, const std::string& programFolder);

// Runs the steps; false when the document could not be opened.
bool RunInteractiveStart(const InteractiveSteps& steps);

}  // namespace app

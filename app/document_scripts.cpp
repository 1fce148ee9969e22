// Script runs of the main document on its script host.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/app_paths.h"
#include "bridge/java_host.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_types.h"
#include "chart/model/topology.h"
#include "editor/undo_scope.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

namespace app {

// Returns 1 only for a run that ended without error; a failed compile, a cancelled choice and a
// failed run all give 0. The compile message goes to the message lines.
int TorvaneDoc::RunScriptFile(const std::string& path, kwxVariant* result, const char* entry) {
  if (ScriptHost().CompileFile(path) != 0) {
    WriteMessageLine(ScriptHost().Message());
    return 0;
  }
  return RunCompiledScript(1, result, entry);
}

// An empty check restores the default, which asks the Java host anew each time it is called.
void TorvaneDoc::SetJavaBusyCheck(BusyCheck check) {
  m_javaBusy = check ? std::move(check) : BusyCheck([] { return JavaHost::Instance().IsBusy(); });
}

// Runs the code the host already holds, so a compile or load must come first. It settles on one
// function to start: the wanted entry if present, else a "$" function, chosen by the user when
// there are several.
int TorvaneDoc::RunCompiledScript(int reportLevel, kwxVariant* result, const char* entry) {
  // A Java program drives the same host and charts: one run at a time.
  if (IsJavaBusy()) {
    platform::ui::messageBox("Wait please...  Script already executes...", {}, platform::ui::kIconWarning);
    return 0;
  }
  // A null or empty entry means "main", so the name looked for is then "main*0".
  const std::string wanted = std::string(entry && *entry ? entry : "main") + "*0";
  const std::vector<std::string>& names = ScriptHost().FunctionNames();
  std::string chosen;
  std::vector<std::string> candidates;
  // Only names that end in "*0" and hold no '|' are considered. The walk goes backwards, so the
  // chooser gets the candidates in reverse order of the host's list.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    if (name.find('|') != std::string::npos || name.size() < 2 || name.compare(name.size() - 2, 2, "*0") != 0)
      continue;
    if (name == wanted) {
      chosen = name;
      // An exact match wins over "$" functions already collected, and nobody is asked.
      candidates.clear();
      break;
    }
    // Strips the leading "$" and the trailing "*0": "$Trim*0" has 7 characters, so 4 are taken
    // from position 1, giving "Trim". The full name is put together again once the choice is made.
    if (name.front() == '$') candidates.push_back(name.substr(1, name.size() - 3));
  }
  if (chosen.empty()) {
    if (candidates.empty()) return 0;
    if (candidates.size() == 1) {
      chosen = "$" + candidates.front() + "*0";
    } else {
      // Unattended runs have nobody to choose: the choice is cancelled.
      const auto picked = m_chooser && platform::ui::isInteractive() ? m_chooser(candidates) : std::nullopt;
      if (!picked) return 0;
      chosen = "$" + *picked + "*0";
    }
  }
  // Remembered before the run, because the script may make another chart active and that is only
  // noticed by comparing.
  _chart_* activeBefore = GetActiveChart();
  ScriptHost().PrepareRun();
  const int code = ScriptHost().RunFunction(chosen, reportLevel, result);
  // No return stands between PrepareRun and this call, so the run state is reset after a failed
  // run too.
  ScriptHost().ResetRunState();
  // A run that made another chart active (a map it loaded, the chart an
  // export gave back) shows it: the view names the chart the title names.
  if (GetActiveChart() && GetActiveChart() != activeBefore) ZoomToChart(GetActiveChart());
  // Both hints are sent whatever the code was, as a script that failed halfway may already have
  // changed charts.
  UpdateAllViews(nullptr, kHintScriptChanges, nullptr);
  UpdateAllViews(nullptr, kHintActiveChartChanged, nullptr);
  // The host reports success as 0, while callers here expect 1.
  return code == 0 ? 1 : 0;
}

// Runs one function by its exact name and hands back its number. Unlike RunCompiledScript it
// offers no choice, sends no view updates and fails when the name is not found. The function
// argument must point to a string.
bool TorvaneDoc::RunScriptFunction(const std::string& path, const char* function, double* result) {
  if (ScriptHost().CompileFile(path) != 0) {
    WriteMessageLine(ScriptHost().Message());
    return false;
  }
  const std::string wanted = std::string(function) + "*0";
  const std::vector<std::string>& names = ScriptHost().FunctionNames();
  if (std::find(names.begin(), names.end(), wanted) == names.end()) return false;
  kwxVariant value;
  ScriptHost().PrepareRun();
  const int code = ScriptHost().RunFunction(wanted, 1, &value);
  ScriptHost().ResetRunState();
  if (code != 0) return false;
  // A result that is not a number still counts as success but leaves *result alone, so the caller
  // should set it beforehand.
  if (result && value.IsNumber()) *result = value.ToDouble();
  return true;
}

// Modes outside the four listed, 597 among them, give an empty text.
std::string TorvaneDoc::UserEditScript(int mode) const {
  switch (mode) {
    case 594: return m_settings.userEdiObj1;
    case 595: return m_settings.userEdiObj2;
    case 596: return m_settings.userEdiObj3;
    case 598: return m_settings.userEdiBatch;
    default: return {};
  }
}

namespace {

// The two change marks of a chart: its feature table's and its topology's.
struct ChangeMarks {
  std::uint32_t features = 0;
  std::uint32_t topology = 0;
  // Compares both counters, so a change in either the features or the topology makes two marks
  // differ.
  bool operator==(const ChangeMarks&) const = default;
};

// A null chart, or one without a feature table or elements, keeps zeros for the part it lacks, so
// callers can compare marks without testing first.
ChangeMarks MarksOf(const _chart_* chart) {
  ChangeMarks marks;
  if (!chart) return marks;
  if (chart->featureTable) marks.features = chart->featureTable->changeCounter;
  if (const chart::model::Elements elements(&chart->topology); elements.present()) marks.topology = elements.modifications();

  return marks;
}

}  // namespace

// Takes the chart's change marks before the run and compares them afterwards. The outcome decides
// both what happens to the undo step and whether the document is flagged as modified.
int TorvaneDoc::RunScriptWithUndo(kwxVariant* result, const char* entry) {
  _chart_* before = GetActiveChart();
  const ChangeMarks marks = MarksOf(before);
  // The run can be undone as one step; a run that changed nothing leaves no step.
  std::optional<editor::UndoScope> step;
  // With no active chart there is nothing to record, and the optional stays empty. Otherwise the
  // step must be open before the script makes its first change.
  if (before) step.emplace(*this, "Run script");
  const int completed = RunCompiledScript(1, result, entry);
  _chart_* after = GetActiveChart();
  if (step) {
    // The order of the tests matters: the script may have closed the old chart, so its marks are
    // read only once it is known to be still the active one.
    if (step->kept() && after == before && MarksOf(before) == marks) step->close();
    else step->leaveOpen();
  }
  if (after != before) {
    // The script switched charts: what it left behind in the old one counts.
    bool stillOpen = false;
    // The old chart may be gone, so its address is looked up among the open charts before MarksOf
    // follows the pointer.
    for (_chart_* chart = GetNextChart(nullptr); chart && !stillOpen; chart = GetNextChart(chart))
      stillOpen = chart == before;
    // The counters are compared with 0 here and not with the marks taken before the run, so
    // earlier changes to the old chart count as well.
    if (stillOpen && (MarksOf(before).features != 0 || MarksOf(before).topology != 0)) SetModifiedFlag(true);
  } else if (before && MarksOf(before) != marks) {
    SetModifiedFlag(true);
  }
  return completed;
}

// Returns the compile code, not the outcome of the run: 0 means the file compiled, even if the
// script then failed or was cancelled. OnElementScript builds its own answer on this.
int TorvaneDoc::RunElementScript(const std::string& variable, std::int32_t value, const std::string& file,
                                 bool withUndo, kwxVariant* result) {
  const int compiled = ScriptHost().CompileFile(file);
  if (compiled != 0) {
    WriteMessageLine(ScriptHost().Message());
    return compiled;
  }
  // Compiling starts the variables afresh: the element's is set after it.
  kwxVariant number;
  number.InitInt(value);
  ScriptHost().SetVariable(variable, number);
  if (withUndo)
    RunScriptWithUndo(result, nullptr);
  else
    RunCompiledScript(1, result, nullptr);
  // Removed after either kind of run, so the next script does not find this element's number.
  ScriptHost().RemoveVariable(variable);
  return compiled;
}

// The file name is resolved through MakeAppFilePath. Unlike RunElementScript, the return value
// tells whether the run completed, 1 or 0. The argument is set after compiling for the same reason
// as there.
int TorvaneDoc::RunScriptWithArgument(const std::string& file, const std::string& argument) {
  if (ScriptHost().CompileFile(appcore::MakeAppFilePath(file)) != 0) {
    WriteMessageLine(ScriptHost().Message());
    return 0;
  }
  kwxVariant text;
  text.InitText(argument);
  ScriptHost().SetVariable("Argument", text);
  const int completed = RunScriptWithUndo(nullptr, nullptr);
  ScriptHost().RemoveVariable("Argument");
  return completed;
}

}  // namespace app

namespace app {
namespace {

// The folders beside the program, in the order of TorvaneDoc::ScriptFolder.
constexpr const char* kScriptFolderNames[] = {"Scripts.Node", "Scripts.Edge", "Scripts.Cntr", "Scripts.Area",
                                              "Scripts.Obj",  "Scripts.Objs", "Scripts.Tools", "Scripts.Loaders"};
// The ranges must stay apart, since the handlers tell commands by number alone. They leave room
// for 298 tool scripts, 10 loaders and 99 element scripts; 29100 and 29400 open a file dialog
// instead.
constexpr int kFirstToolScript = 29102;
constexpr int kLastToolScript = 29399;
constexpr int kFirstLoaderScript = 32880;
constexpr int kLastLoaderScript = 32889;
constexpr int kRunExternalScript = 29100;
constexpr int kRunElementScript = 29400;
constexpr int kFirstElementScript = 29401;
constexpr int kLastElementScript = 29499;

// Pairs of label and pattern, closed by a double bar. The filter index counts from 1, so the
// initial 1 selects "*.d".
constexpr const char* kScriptFilter = "Script (*.d)|*.d|Script Executable (*.da)|*.da||";

// The folder and filter a script file dialog starts with, kept for the run
// of the program (the program folder while none was chosen).
struct ScriptDialogMemory {
  std::string folder;
  int filterIndex = 1;
};
// Each of the two dialogs has its own static memory, so choosing an external script does not move
// the folder of the element script dialog.
ScriptDialogMemory& ExternalScriptDialog() {
  static ScriptDialogMemory memory;
  return memory;
}
ScriptDialogMemory& ElementScriptDialog() {
  static ScriptDialogMemory memory;
  return memory;
}

// The script file the user chooses; empty when cancelled.
std::string AskScriptFile(ScriptDialogMemory& memory) {
  platform::ui::CFileDialogEx dialog(true, "d", "", kScriptFilter);
  dialog.Request().folder = memory.folder.empty() ? appcore::GetProgramFolder() : memory.folder;
  dialog.Request().filterIndex = memory.filterIndex;
  if (dialog.DoModal() != platform::ui::kFileDialogOk) return {};
  const std::string file = dialog.GetPathName();
  if (file.empty()) return {};
  // Stored only after a file was really chosen; a cancelled dialog keeps the earlier folder and
  // filter.
  memory.filterIndex = dialog.GetFilterIndex();
  const std::size_t separator = file.find_last_of("\\/");
  // "D:\maps\a.d" leaves "D:\maps". A path without a separator empties the folder, and the next
  // dialog starts in the program folder again.
  memory.folder = separator == std::string::npos ? std::string() : file.substr(0, separator);
  return file;
}

// The folder of an element kind's scripts and the variable its index goes
// to; none for other kinds.
struct ElementScriptKind {
  int kind;
  TorvaneDoc::ScriptFolder folder;
  const char* variable;
};
// The kind is matched as a whole number and not as a bit mask, so 3 finds no row although 1 and 2
// exist.
constexpr ElementScriptKind kElementScriptKinds[] = {
    {1, TorvaneDoc::kNodeScripts, "Node"},       {2, TorvaneDoc::kEdgeScripts, "Edge"},
    {4, TorvaneDoc::kContourScripts, "Contour"}, {8, TorvaneDoc::kAreaScripts, "Area"},
    {64, TorvaneDoc::kObjectScripts, "Object"}};

const ElementScriptKind* FindElementKind(int kind) {
  for (const ElementScriptKind& entry : kElementScriptKinds)
    if (entry.kind == kind) return &entry;
  return nullptr;
}


// The folder of a script menu: the program folder's, else the installed
// data folder's (an installed program keeps its shipped scripts there).
std::string ScriptFolderPath(TorvaneDoc::ScriptFolder folder) {
  return appcore::FindAppDataFile(kScriptFolderNames[folder]);
}

// The folder that holds the script menu's folder, with a trailing separator.
std::string ScriptFolderParent(TorvaneDoc::ScriptFolder folder) {
  const std::string path = ScriptFolderPath(folder);
  // Keeps the separator: "D:\App\Scripts.Tools" becomes "D:\App\". Without any separator npos + 1
  // is 0 and the result is empty.
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// Uses the error code form so that a missing file does not throw. The returned time means
// something only when exists comes back true.
std::filesystem::file_time_type ModificationTime(const std::filesystem::path& path, bool& exists) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  exists = !error;
  return time;
}

}  // namespace

// Each tree is replaced by an empty one before scanning, so calling this again drops scripts that
// have since been removed. Shortcuts are gathered for the tool scripts only.
std::vector<ScriptShortcut> TorvaneDoc::LoadScriptMenus() {
  for (int folder = 0; folder < kScriptFolderCount; ++folder) {
    m_scriptTrees[folder] = ScriptTree();
    m_scriptTrees[folder].ScanFolder(ScriptFolderPath(static_cast<ScriptFolder>(folder)));
  }
  std::vector<ScriptShortcut> shortcuts;
  // The same starting number as in ToolMenuEntries, so that a shortcut and its menu item can name
  // the same command.
  int id = kFirstToolScript;
  m_scriptTrees[kToolScripts].CollectShortcuts(ScriptFolderParent(kToolScripts), id, shortcuts);
  return shortcuts;
}

std::vector<MenuEntry> TorvaneDoc::ToolMenuEntries() const {
  std::vector<MenuEntry> items;
  m_scriptTrees[kToolScripts].BuildMenu(kFirstToolScript, items);
  // Items past the range are dropped: 29400 already belongs to the element script dialog, and
  // ScriptCommandFile would not accept them.
  DropMenuIdsAbove(items, kLastToolScript);
  return items;
}

std::vector<MenuEntry> TorvaneDoc::LoaderMenuEntries() const {
  std::vector<MenuEntry> items;
  m_scriptTrees[kLoaderScripts].BuildMenu(kFirstLoaderScript, items);
  DropMenuIdsAbove(items, kLastLoaderScript);
  return items;
}

// Turns a menu command back into a file by its distance from the start of its range: 29105 is
// position 3 of the tool tree. An id outside both ranges, or a position without a script, gives an
// empty path.
std::string TorvaneDoc::ScriptCommandFile(int id) const {
  const bool tool = id >= kFirstToolScript && id <= kLastToolScript;
  const bool loader = id >= kFirstLoaderScript && id <= kLastLoaderScript;
  if (!tool && !loader) return {};
  const ScriptTree& tree = m_scriptTrees[tool ? kToolScripts : kLoaderScripts];
  std::string name = tree.GetScriptPath(id - (tool ? kFirstToolScript : kFirstLoaderScript));
  if (name.empty()) return {};
  // Tool names may carry more text after a tab, which is not part of the file name. Without a tab
  // the whole name is kept.
  if (tool) name = name.substr(0, name.find('\t'));
  // Menu names show spaces where the files have underscores: "Edit\My tool" becomes
  // "Edit/My_tool".
  std::replace(name.begin(), name.end(), ' ', '_');
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::filesystem::path source = ScriptFolderPath(tool ? kToolScripts : kLoaderScripts) + "/" + name + ".d";
  const std::filesystem::path compiled = source.string() + "a";
  bool sourceExists = false;
  bool compiledExists = false;
  const auto sourceTime = ModificationTime(source, sourceExists);
  const auto compiledTime = ModificationTime(compiled, compiledExists);
  // Compiled code is taken only when it is strictly newer than the source or the source is
  // missing, so equal times pick the source. If neither exists, the source path is still returned
  // and the caller's compile has to deal with it.
  if (compiledExists && (!sourceExists || compiledTime > sourceTime)) return compiled.string();
  return source.string();
}

// Source is compiled and ready code is loaded, both into the same host, and from there the run is
// identical. A cancelled dialog, an unknown id or another extension gives 0 without a message.
int TorvaneDoc::OnToolScript(int id) {
  const std::string file = id == kRunExternalScript ? AskScriptFile(ExternalScriptDialog()) : ScriptCommandFile(id);
  if (file.empty()) return 0;
  if (appcore::EndsWithNoCase(file, ".d")) {
    if (ScriptHost().CompileFile(file) != 0) {
      WriteMessageLine(ScriptHost().Message());
      return 0;
    }
  } else if (appcore::EndsWithNoCase(file, ".da")) {
    std::ifstream in(file, std::ios::binary);
    std::string code;
    if (in) code.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set but not its end-of-file bit, and that
    // is the case caught here.
    if (!in && !in.eof()) {
      WriteMessageLine("cannot read file " + file);
      return 0;
    }
    if (ScriptHost().LoadCode(code, file) != 0) {
      WriteMessageLine(ScriptHost().Message());
      return 0;
    }
  } else {
    return 0;
  }
  return RunScriptWithUndo(nullptr, nullptr);
}

// The scripts are placed after the item with id kRunElementScript and numbered no higher than the
// last element id. An unknown kind leaves the menu as it was.
void TorvaneDoc::InsertElementScripts(int kind, std::vector<MenuEntry>& menu, const std::string* filter) const {
  const ElementScriptKind* element = FindElementKind(kind);
  if (!element) return;
  m_scriptTrees[element->folder].InsertMenuItemsAfter(menu, kRunElementScript, filter, kLastElementScript);
}

// Id 29400 asks for a file; the ids after it pick from the kind's tree, so 29403 is position 2.
// The same kind must be passed as when the menu was filled, or the position refers to another
// tree.
int TorvaneDoc::OnElementScript(int id, int kind, std::int32_t index) {
  if (id < kRunElementScript || id > kLastElementScript) return 0;
  const ElementScriptKind* element = FindElementKind(kind);
  if (!element) return 0;
  std::string file;
  if (id == kRunElementScript) {
    file = AskScriptFile(ElementScriptDialog());
  } else {
    std::string name = m_scriptTrees[element->folder].GetScriptPath(id - kFirstElementScript);
    if (name.empty()) return 0;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '\\', '/');
    // This path always names the source, because RunElementScript compiles what it is given.
    file = ScriptFolderPath(element->folder) + "/" + name + ".d";
  }
  if (file.empty()) return 0;
  // Objects are numbered from 1 in scripts; the other elements by index.
  const std::int32_t value = kind == 64 ? index + 1 : index;
  // Created after the file dialog has closed, so the wait cursor covers the run and not the user's
  // choosing.
  WaitCursorScope wait(*this);
  return RunElementScript(element->variable, value, file, true, nullptr) == 0 ? 1 : 0;
}

}  // namespace app

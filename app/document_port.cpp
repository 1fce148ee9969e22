// The main document as the workspace's panes and the "Options" sheet see it:
// undo around their edits, the announcement of changes, and the user
// settings, each written where the document keeps it.

#include <cstdlib>

#include "app/torvane_doc.h"
#include "appcore/shell/settings_store.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "platform/win/codepage.h"

namespace app {
namespace {

// These names, together with the value names used below, are the keys under which the user's
// choices are stored. Changing one leaves the values already stored under the old key unread.
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kScriptsSection = "Scripts";

}  // namespace

int TorvaneDoc::PushUndo() { return DraskEditorDoc::PushUndo(); }
void TorvaneDoc::DropUnchangedUndo() { DraskEditorDoc::DropUnchangedUndo(); }

// The tree is refreshed as a whole, whichever chart is passed.
void TorvaneDoc::AnnounceChanges(_chart_* chart) {
  (void)chart;
  RefreshTree();
}

// Answers from the editor's shared settings and not from the document's m_settings.
bool TorvaneDoc::IsFullTopology() { return editor::Settings().fullTopology; }

std::string TorvaneDoc::ObjectLabel(_chart_* chart, std::int32_t row, std::uint32_t flags) {
  std::u16string label;
  editor::FormatObjectLabel(label, chart, row, flags);
  return platform::win::utf16ToUtf8(label);
}

// Does the real clipboard read and discards the two numbers. Only a result of exactly 1 counts as
// yes.
bool TorvaneDoc::CanPasteCoordinate() {
  double latitude = 0, longitude = 0;
  return PasteCoordinateFromClipboard(&latitude, &longitude) == 1;
}

// Every setting travels as one integer, so flags come back as 1 or 0 and colours as the stored
// number.
std::int32_t TorvaneDoc::SettingValue(DocSetting which) {
  switch (which) {
    case DocSetting::kSpatialColor: return m_settings.spatialColor;
    case DocSetting::kBackColor: return m_settings.backColor;
    case DocSetting::kGridColor: return m_settings.gridColor;
    case DocSetting::kEdiColor: return m_settings.ediColor;
    case DocSetting::kSelColor: return m_settings.selColor;
    case DocSetting::kTransparency: return m_settings.transparency;
    case DocSetting::kDrawStreetNames: return m_settings.drawStrNam ? 1 : 0;
    case DocSetting::kStrictLasso: return m_settings.strictLasso ? 1 : 0;
    case DocSetting::kBackupMaxNum: return m_settings.backupMaxNum;
    case DocSetting::kReversedWheel: return m_settings.reversedWheel ? 1 : 0;
  }
  // The switch has no default, so a compiler can warn when a new DocSetting lacks a case; a value
  // outside the list ends here as 0.
  return 0;
}

// Four of the colours go through SetDocColour, while the selection colour and the plain flags are
// assigned to m_settings directly. For flags any nonzero value means on.
void TorvaneDoc::SetSettingValue(DocSetting which, std::int32_t value) {
  switch (which) {
    // The cast keeps the bit pattern, so -1 arrives as 0xFFFFFFFF.
    case DocSetting::kSpatialColor: SetDocColour(DocColour::Spatial, static_cast<std::uint32_t>(value)); break;
    case DocSetting::kBackColor: SetDocColour(DocColour::Back, static_cast<std::uint32_t>(value)); break;
    case DocSetting::kGridColor: SetDocColour(DocColour::Grid, static_cast<std::uint32_t>(value)); break;
    case DocSetting::kEdiColor: SetDocColour(DocColour::Edit, static_cast<std::uint32_t>(value)); break;
    case DocSetting::kSelColor: m_settings.selColor = value; break;
    case DocSetting::kTransparency:
      m_settings.transparency = value;
      SetTransparency(value);
      break;
    case DocSetting::kDrawStreetNames: m_settings.drawStrNam = value != 0; break;
    case DocSetting::kStrictLasso:
      m_settings.strictLasso = value != 0;
      // The editor holds its own copy of this flag. Without this line SettingValue would report
      // the new value while the editor's settings kept the old one; the backup number below is
      // paired in the same way.
      editor::Settings().strictLasso = value != 0;
      break;
    case DocSetting::kBackupMaxNum:
      m_settings.backupMaxNum = value;
      editor::Settings().backupMaxNum = value;
      break;
    case DocSetting::kReversedWheel: m_settings.reversedWheel = value != 0; break;
  }
}

// The texts have three homes: members of the document, m_settings, and the store itself. The JVM
// path and start script are read from the store on each call and are empty when not stored.
std::string TorvaneDoc::SettingText(DocText which) {
  const appcore::SettingsStore& store = appcore::AppSettings();
  switch (which) {
    case DocText::kGraphLibName: return m_graphLibName;
    case DocText::kJvmPath: return store.readString(kSettingsSection, "JVMPath", "");
    case DocText::kStartScript: return store.readString(kScriptsSection, "StartScript", "");
    case DocText::kUserDraw: return m_userDraw;
    case DocText::kUserEdit1: return m_settings.userEdiObj1;
    case DocText::kUserEdit2: return m_settings.userEdiObj2;
    case DocText::kUserEdit3: return m_settings.userEdiObj3;
    case DocText::kUserEditBatch: return m_settings.userEdiBatch;
  }
  return {};
}

// The library name and the drawing script go to both the member and the store, because SettingText
// answers from the member. The user edit scripts change m_settings only and are not written to the
// store here.
void TorvaneDoc::SetSettingText(DocText which, const std::string& value) {
  appcore::SettingsStore& store = appcore::AppSettings();
  switch (which) {
    case DocText::kGraphLibName:
      m_graphLibName = value;
      store.writeString(kScriptsSection, "GraphLibName", value);
      break;
    case DocText::kJvmPath: store.writeString(kSettingsSection, "JVMPath", value); break;
    case DocText::kStartScript: store.writeString(kScriptsSection, "StartScript", value); break;
    case DocText::kUserDraw:
      m_userDraw = value;
      store.writeString(kScriptsSection, "UserDraw", value);
      break;
    case DocText::kUserEdit1: m_settings.userEdiObj1 = value; break;
    case DocText::kUserEdit2: m_settings.userEdiObj2 = value; break;
    case DocText::kUserEdit3: m_settings.userEdiObj3 = value; break;
    case DocText::kUserEditBatch: m_settings.userEdiBatch = value; break;
  }
}

HairCrossSetting TorvaneDoc::HairCrossValues() {
  return {m_hairCross.enable, m_hairCross.width, m_hairCross.colour};
}

// The braces fill the fields by position, so the order enable, width, colour must match the type
// SetHairCross takes.
void TorvaneDoc::SetHairCrossValues(const HairCrossSetting& values) {
  SetHairCross({values.enable, values.width, values.colour});
}

// The list keeps the tree's numbering, so entry n is the script that GetScriptPath(n) gives.
std::vector<std::string> TorvaneDoc::UserEditScripts(bool batch) {
  const ScriptTree& tree = m_scriptTrees[batch ? kBatchScripts : kObjectScripts];
  std::vector<std::string> paths;
  for (int n = 0; n < tree.ScriptCount(); ++n) paths.push_back(tree.GetScriptPath(n));
  return paths;
}

// The stored text is a face name, optionally followed by a semicolon and a size: "Face;10" gives
// "Face" and 10. An empty text or one starting with the semicolon returns false and leaves both
// outputs untouched.
bool TorvaneDoc::PaneFont(std::string& face, int& points) {
  const std::string setting = appcore::AppSettings().readString(kSettingsSection, "FontName", "");
  const std::size_t separator = setting.find(';');
  if (setting.empty() || separator == 0) return false;
  face = setting.substr(0, separator);
  // The npos test has to come first, since npos + 1 wraps to 0 and the face name would be parsed
  // as the size. Points of 0 mean that no usable size was stored.
  points = separator == std::string::npos ? 0 : std::atoi(setting.c_str() + separator + 1);
  return true;
}

}  // namespace app

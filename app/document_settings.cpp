/*
 * Carries the document's settings between a DocumentSettings object and the "Settings" section of
 * the store. A single table ties each stored name to a field and a storing rule, and both reading
 * and writing walk it from top to bottom, so a new setting needs one row and no further code.
 * Names absent from the store leave their fields untouched, which means the object must hold its
 * defaults before it is read into. Writing is not an exact mirror of reading: some rows are
 * skipped, and some are first compared with what is stored.
 */
#include "app/document_settings.h"

#include <variant>

#include "appcore/shell/settings_store.h"

namespace app {
namespace {

constexpr const char* kSection = "Settings";

// The field's type decides between text, number and flag; the kind only refines this. FlagOne
// matters when reading, ReadOnly and WrittenWhenChanged when writing. The remaining kinds need no
// special step.
enum class Kind { Integer, FlagOne, FlagNonZero, Text, ReadOnly, WrittenWhenChanged };

// One row of the table: the value's name, how it is stored, and its field.
struct Row {
  // The key in the store. Renaming it makes values saved under the old name invisible, and the
  // field then keeps its default.
  const char* name;
  Kind kind;
  // A pointer to a member, so one table serves any DocumentSettings object. The alternative held
  // follows from the type of the field named in the row, and the functions below branch on it.
  std::variant<std::int32_t DocumentSettings::*, bool DocumentSettings::*, std::string DocumentSettings::*> field;
};

// ORDER: the settings are read in this order.
const Row kRows[] = {
    {"S57IDAttrs", Kind::ReadOnly, &DocumentSettings::s57IdAttrs},
    {"AppID", Kind::Integer, &DocumentSettings::appId},
    {"Crosshair", Kind::Integer, &DocumentSettings::crosshair},
    {"Magnify", Kind::Integer, &DocumentSettings::magnify},
    {"TextGen", Kind::Integer, &DocumentSettings::textGen},
    {"CenterSymbol", Kind::Integer, &DocumentSettings::centerSymbol},
    {"ShowS57_2", Kind::FlagOne, &DocumentSettings::showS57_2},
    {"ShowS57_3", Kind::FlagOne, &DocumentSettings::showS57_3},
    {"DrawStrNam", Kind::FlagOne, &DocumentSettings::drawStrNam},
    {"Transparency", Kind::Integer, &DocumentSettings::transparency},
    {"MapGrid", Kind::FlagOne, &DocumentSettings::mapGrid},
    {"MapBorder", Kind::FlagOne, &DocumentSettings::mapBorder},
    {"SpatialColor", Kind::Integer, &DocumentSettings::spatialColor},
    {"SelColor", Kind::Integer, &DocumentSettings::selColor},
    {"EdiColor", Kind::Integer, &DocumentSettings::ediColor},
    {"MetricID", Kind::Integer, &DocumentSettings::metricId},
    {"FullTopology", Kind::FlagOne, &DocumentSettings::fullTopology},
    {"FoundHierarchy", Kind::FlagOne, &DocumentSettings::foundHierarchy},
    {"EditSrcZne", Kind::FlagOne, &DocumentSettings::editSrcZne},
    {"DrawOutline", Kind::FlagOne, &DocumentSettings::drawOutline},
    {"WarnOnDraw", Kind::FlagOne, &DocumentSettings::warnOnDraw},
    {"BackColor", Kind::Integer, &DocumentSettings::backColor},
    {"GridColor", Kind::Integer, &DocumentSettings::gridColor},
    {"GridStep", Kind::Integer, &DocumentSettings::gridStep},
    {"BackupMaxNum", Kind::Integer, &DocumentSettings::backupMaxNum},
    {"BackupSaveNum", Kind::ReadOnly, &DocumentSettings::backupSaveNum},
    {"PCShowMode", Kind::Integer, &DocumentSettings::pcShowMode},
    {"ShowMode", Kind::Integer, &DocumentSettings::showMode},
    {"AutoInset", Kind::FlagOne, &DocumentSettings::autoInset},
    {"HideDragged", Kind::FlagOne, &DocumentSettings::hideDragged},
    {"SndgCurveGap", Kind::Integer, &DocumentSettings::sndgCurveGap},
    {"StrictLasso", Kind::FlagNonZero, &DocumentSettings::strictLasso},
    {"MasquerBorder", Kind::FlagNonZero, &DocumentSettings::masquerBorder},
    {"UseMasquer", Kind::FlagNonZero, &DocumentSettings::useMasquer},
    {"DrawFullString", Kind::FlagNonZero, &DocumentSettings::drawFullString},
    {"WYSIWYG", Kind::WrittenWhenChanged, &DocumentSettings::wysiwyg},
    {"AddEdgeByRButton", Kind::FlagNonZero, &DocumentSettings::addEdgeByRButton},
    {"PromptCursor", Kind::FlagNonZero, &DocumentSettings::promptCursor},
    {"EditAll", Kind::WrittenWhenChanged, &DocumentSettings::editAll},
    {"SyncTreeOnEdit", Kind::Integer, &DocumentSettings::syncTreeOnEdit},
    {"EditPCOnly", Kind::WrittenWhenChanged, &DocumentSettings::editPcOnly},
    {"ReversedWheel", Kind::FlagNonZero, &DocumentSettings::reversedWheel},
    {"UserEdiObj1", Kind::Text, &DocumentSettings::userEdiObj1},
    {"UserEdiObj2", Kind::Text, &DocumentSettings::userEdiObj2},
    {"UserEdiObj3", Kind::Text, &DocumentSettings::userEdiObj3},
    {"UserEdiBatch", Kind::Text, &DocumentSettings::userEdiBatch},
    {"RecentQueryPath", Kind::Text, &DocumentSettings::recentQueryPath},
    {"RecentFileOpenPath", Kind::Text, &DocumentSettings::recentFileOpenPath},
    {"RecentFileSavePath", Kind::Text, &DocumentSettings::recentFileSavePath},
    {"DisabledAcros", Kind::Text, &DocumentSettings::disabledAcros},
    {"MasquerSymbY", Kind::Integer, &DocumentSettings::masquerSymbY},
    {"MasquerSymbX", Kind::Integer, &DocumentSettings::masquerSymbX},
    {"MasquerTextY", Kind::Integer, &DocumentSettings::masquerTextY},
    {"MasquerTextX", Kind::Integer, &DocumentSettings::masquerTextX},
    {"CooFormat", Kind::Integer, &DocumentSettings::cooFormat},
    {"CooPrecis", Kind::Integer, &DocumentSettings::cooPrecis},
    {"UseCRTDAT", Kind::Integer, &DocumentSettings::useCrtDat},
};

// Tries text first, then number, then flag. Each find call tells a missing value from a stored
// empty text or 0, so only a value that is really there replaces the field.
void readRow(const appcore::SettingsStore& store, const Row& row, DocumentSettings& settings) {
  if (auto* text = std::get_if<std::string DocumentSettings::*>(&row.field)) {
    // The first star follows the pointer that get_if returns, and ".*" then applies the member
    // pointer found there to the settings.
    if (auto value = store.findString(kSection, row.name)) settings.**text = *value;
    return;
  }
  const auto value = store.findInt(kSection, row.name);
  if (!value) return;
  if (auto* number = std::get_if<std::int32_t DocumentSettings::*>(&row.field)) {
    settings.**number = *value;
    return;
  }
  // Text and number rows have returned by now, so only the flag alternative is left and std::get
  // cannot throw.
  auto flag = std::get<bool DocumentSettings::*>(row.field);
  // The two rules differ for numbers other than 0 and 1: a stored 2 reads as off for FlagOne and
  // as on for the other flag kinds.
  settings.*flag = row.kind == Kind::FlagOne ? *value == 1 : *value != 0;
}

void writeRow(appcore::SettingsStore& store, const Row& row, const DocumentSettings& settings) {
  // S57IDAttrs and BackupSaveNum are taken from the store but not written back, so a change made
  // to these fields in memory is not saved here.
  if (row.kind == Kind::ReadOnly) return;
  if (auto* text = std::get_if<std::string DocumentSettings::*>(&row.field)) {
    store.writeString(kSection, row.name, settings.**text);
    return;
  }
  if (auto* number = std::get_if<std::int32_t DocumentSettings::*>(&row.field)) {
    store.writeInt(kSection, row.name, settings.**number);
    return;
  }
  const bool value = settings.*std::get<bool DocumentSettings::*>(row.field);
  // A missing value counts as 1. With nothing stored, a flag that is on writes nothing, while one
  // that is off is written; a stored 2 matches neither state, so the flag is written then as well.
  if (row.kind == Kind::WrittenWhenChanged && store.readInt(kSection, row.name, 1) == (value ? 1 : 0)) return;
  store.writeFlag(kSection, row.name, value);
}

}  // namespace

// Updates the object in place and leaves the store unchanged. Fields whose names are not stored
// keep what the caller put there.
void ReadDocumentSettings(const appcore::SettingsStore& store, DocumentSettings& settings) {
  for (const Row& row : kRows) readRow(store, row, settings);
}

// Writes the whole table on each call and not just what changed, apart from the rows that writeRow
// holds back. Values another writer stored under these names in the meantime are therefore
// replaced.
void WriteDocumentSettings(appcore::SettingsStore& store, const DocumentSettings& settings) {
  for (const Row& row : kRows) writeRow(store, row, settings);
}

}  // namespace app

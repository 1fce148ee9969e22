// The modes that pick whole objects at the point clicked: the object dialog,
// the queried set, links, the user's scripts, variants and deleting. Their
// right button leaves the mode even without an active chart.

#include "editor/modes/object_pick_modes.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "appcore/app_paths.h"
#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/editor_tree.h"
#include "editor/modes/mode_families.h"
#include "editor/undo_scope.h"
#include "platform/ui/message_box.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace editor {

using chart::model::FeatureRow;

namespace {

constexpr const char* kAlreadyLinked = "Objects are already linked... Delete link between them?";
constexpr const char* kCannotLink = "Cannot link objects";
constexpr const char* kCannotUnlink = "Cannot unlink objects";
// The value list of an attribute.
constexpr std::uint32_t kValueListKey = DICT_KEY_VALUES;
// The variant of a symbol, text or sounding.
constexpr std::int16_t kVariantAttribute = paper_chart::kAttrMaskKind;
// Link roles as ch_AddFeatureLink takes them. Neither is 0, because linkOrUnlink reads a role of 0
// as "not linked".
constexpr std::uint8_t kRolePeer = 1;
constexpr std::uint8_t kRoleSlave = 2;

std::string lowerCase(std::string text) {
  // std::tolower is defined only for unsigned char values and EOF, so a negative char must be cast
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Either case of the letter counts: "fix.D" and "fix.d" end so, "fixd" does not. The size test
// comes first because name[size - 2] needs two characters.
bool endsWithDotD(const std::string& name) {
  return name.size() >= 2 && name[name.size() - 2] == '.' && std::tolower(static_cast<unsigned char>(name.back())) == 'd';
}

std::uint16_t classCodeOf(_chart_* chart, std::int32_t row) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  return ch_GetFeatureCode(record);
}

// A variable the user's script sees while it runs.
struct ScriptInteger {
  const char* name;
  std::int32_t value;
};

// Runs the script with the variables set (and "ObjectList", an array of the
// rows + 1, when given); they go again afterwards.
void runUserScript(DraskEditorDoc& doc, const std::string& path, const std::vector<ScriptInteger>& variables,
                   const std::vector<std::int32_t>* objectList, bool batch) {
  // Without a host, or when the script does not compile, nothing runs and no variable is set, so
  // there is nothing to take back.
  kwxProc* host = doc.UserScriptHost();
  if (!host || !doc.CompileUserScript(path)) return;
  // Compiling starts the variables afresh: they are set after it.
  std::vector<std::string> names;
  for (const ScriptInteger& variable : variables) {
    kwxVariant value;
    value.InitInt(variable.value);
    host->SetVariable(variable.name, value);
    names.push_back(variable.name);
  }
  // 0 stands for no array; it decides at the end whether FreeArray is called.
  int array = 0;
  if (objectList) {
    array = host->NewArray();
    for (const std::int32_t row : *objectList) {
      kwxVariant value;
      // Scripts count objects from 1: row 0 goes in as 1, row 41 as 42. The "Object" variable of
      // UserEditMode follows the same rule.
      value.InitInt(row + 1);
      host->ArrayAppend(array, value);
    }
    kwxVariant handle;
    handle.InitInt(array);
    host->SetVariable("ObjectList", handle);
    names.push_back("ObjectList");
  }
  doc.RunUserScript(batch);
  // The names go in reverse order of setting, so "ObjectList", which holds the array's handle, is
  // deleted first and the array itself is freed only after that.
  for (auto name = names.rbegin(); name != names.rend(); ++name) host->DeleteVariable(*name);
  if (array) host->FreeArray(array);
}

// A click hands over its point; a band has none and passes null, and then the script gets
// "ObjectList" but neither "MapX" nor "MapY".
void runBatchScript(DraskEditorDoc& doc, const std::vector<std::int32_t>& rows, const _xy_* click) {
  std::vector<ScriptInteger> variables;
  if (click) variables = {{"MapX", click->x}, {"MapY", click->y}};
  runUserScript(doc, userScriptFile(doc, kModeBatchUserEdit), variables, &rows, true);
}

// 577: the object dialog of the object picked.
class EditObjectMode final : public ObjectPickMode {
 public:
  explicit EditObjectMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeEditObject) {}
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    const std::vector<std::uint32_t> features = featuresAtPoint(doc(), point);
    const int chosen = chooseObject(doc(), features, false);
    if (chosen < 0) return;
    const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
    // Leaving makes this mode object go: what follows works on the document alone.
    DraskEditorDoc& document = doc();
    document.SetEditMode(0);
    // The dialog opens only for an object whose class is found in its own dictionary. The active
    // chart is asked for again here, after the mode change, instead of being kept from before it.
    if (classItemOf(document.GetActiveChart(), row, nullptr) >= 0) document.RunObjectDialog(row);
    // Every object edit is one undo step: the mode comes back with a fresh snapshot.
    if (!document.IsEditModeActive()) document.SetEditMode(kModeEditObject);
  }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Accept new value;  R - Cancel;", 181} : kSelectObjectToEdit);
  }
};

// 588: the object picked, or the objects in the band, join or leave a
// queried set.
class QueriedMode final : public ObjectPickMode {
 public:
  explicit QueriedMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeQueried) {}
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    // The set is looked up before the object is chosen, so the user is not asked to choose when
    // there is no set to put the object in.
    const int set = doc().FindFreeQuerySet(true);
    if (set < 0) return;
    const std::vector<std::uint32_t> features = featuresAtPoint(doc(), point);
    const int chosen = chooseObject(doc(), features, false);
    if (chosen < 0) return;
    doc().AddRemoveQueried(set, {chRefIndex(features[static_cast<std::size_t>(chosen)])});
  }
  void selectRows(const std::vector<std::int32_t>& rows) override {
    const int set = doc().FindFreeQuerySet(true);
    if (set >= 0) doc().AddRemoveQueried(set, rows);
  }
};

// 594 to 596: the user's script runs on the object picked. The script's
// start function may refuse the mode; its finish function runs on leaving.
// A class filter after "##" in the script's name limits the objects
// offered: up to three letters list acronym starts, more name one class.
class UserEditMode final : public ObjectPickMode {
 public:
  UserEditMode(DraskEditorDoc& doc, int id) : ObjectPickMode(doc, id) {}
  // There are three outcomes: nullopt when AskUserEditScript says no, in which case StartUserEdit
  // is not called; the mode's own id when the start succeeds; and 0, the id EditObjectMode uses to
  // leave a mode, when the start is refused.
  std::optional<int> activate() override {
    if (!doc().AskUserEditScript(id())) return std::nullopt;
    return doc().StartUserEdit(id()) ? id() : 0;
  }
  void deactivate() override { doc().FinishUserEdit(id()); }
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    const std::string filter = classFilter();
    std::vector<std::uint32_t> features;
    // Filtering comes before choosing, so with three features under the click and one that passes,
    // chooseObject takes that one without asking.
    for (const std::uint32_t entry : featuresAtPoint(doc(), point))
      if (passesClassFilter(filter, chRefIndex(entry))) features.push_back(entry);
    const int chosen = chooseObject(doc(), features, false);
    if (chosen < 0) return;
    const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
    runUserScript(doc(), userScriptFile(doc(), id()), {{"MapX", point.x}, {"MapY", point.y}, {"Object", row + 1}},
                  nullptr, false);
  }

 private:
  // The filter is the text after the first "##", in lower case: "Fix##LIGHTS" gives "lights". A
  // name without "##", or one that begins with it, gives an empty filter, which lets each object
  // through.
  std::string classFilter() const {
    const std::string name = doc().UserEditScript(id());
    const std::size_t at = name.find("##");
    if (at == std::string::npos || at == 0) return {};
    return lowerCase(name.substr(at + 2));
  }
  bool passesClassFilter(const std::string& filter, std::int32_t row) const {
    if (filter.empty()) return true;
    DictHandle* dictionary = nullptr;
    const std::int16_t item = classItemOf(doc().GetActiveChart(), row, &dictionary);
    // The acronym is looked up only for a valid item: classItemOf can return -1 with the
    // dictionary still null. An object without a class item gets an empty acronym, which no
    // non-empty filter accepts.
    const std::string acronym = lowerCase(item >= 0 ? Dict_GetItemAcronym(item, dictionary) : "");
    // The search runs from the acronym to the filter: the first three letters of the acronym must
    // occur in the filter, so "lig" accepts LIGHTS and refuses LNDMRK. The empty acronym needs its
    // own test because find("") succeeds at position 0 of whatever string it searches.
    if (filter.size() <= 3) return !acronym.empty() && filter.find(acronym.substr(0, 3)) != std::string::npos;
    return acronym == filter;
  }
};

// 597: the next variant of the object picked; past the last the attribute goes.
class CycleVariantMode final : public ObjectPickMode {
 public:
  explicit CycleVariantMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeCycleVariant) {}
  void click(const _xy_& point) override {
    _chart_* active = doc().GetActiveChart();
    if (!active) return;
    std::vector<std::uint32_t> found, variants;
    doc().FindEditableObjectsAtPoint(active, point, found);
    for (const std::uint32_t entry : found) {
      // An entry that is no feature gets code 0, which fails the class test below, so its index is
      // not used as a feature row.
      const std::uint16_t code = isFeatureEntry(entry) ? classCodeOf(active, chRefIndex(entry)) : 0;
      if (code == 1651 || code == 1654 || code == 1655) variants.push_back(featureEntry(chRefIndex(entry)));
    }
    const int chosen = chooseObject(doc(), variants, false);
    if (chosen < 0) return;
    const std::int32_t row = chRefIndex(variants[static_cast<std::size_t>(chosen)]);
    ChFeatureTable* table = active->featureTable;
    ChFeature* record = ch_FeatureAt(table, row);
    DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    const std::uint8_t* present = ch_GetFeatureAttr(record, kVariantAttribute, dictionary, nullptr, nullptr);
    // A missing attribute counts as variant 0, so the first click sets variant 1. Only the first
    // byte of the value is read, matching the single byte setVariant writes.
    const int next = (present ? present[0] : 0) + 1;
    // The early returns all lie above this call, so each start of the change log meets the stop at
    // the end, even when the feature edit cannot begin.
    ch_StartChangeLog(&active->topology);
    if (ChFeatureEdit* edit = ch_BeginFeatureEdit(active, nullptr, row)) {
      // The number of values listed for the attribute is the highest variant. With a count of 3
      // the clicks give 1, 2, 3 and then 4, which is past the end and becomes 0, taking the
      // attribute off.
      const int count = Dict_GetListCount(kValueListKey, Dict_AttrItemByCode(kVariantAttribute, dictionary), dictionary);
      setVariant(table, edit, next > count ? 0 : next);
      doc().BeginWaitCursor();
      doc().SetModifiedFlag(true);
      doc().UpdateChartPresentation(active);
      doc().RedrawViews(1);
      // The undo step is started after setVariant has committed the edit and the chart has been
      // redrawn, but while the change log is still running.
      UndoScope::StartModeStep(doc(), "Cycle variant");
      doc().EndWaitCursor();
    }
    doc().RefreshTree();
    ch_StopChangeLog(&active->topology);
  }
  void showPrompt() override { prompt(kSelectObjectToEdit); }

 private:
  // Variant 0 takes the attribute off.
  static void setVariant(ChFeatureTable* table, ChFeatureEdit* edit, int variant) {
    if (variant == 0) {
      ch_EditDeleteAttr(&edit->record, kVariantAttribute, edit->dictionary, table);
    } else {
      const std::uint8_t byte = static_cast<std::uint8_t>(variant);
      ch_EditSetAttr(&edit->record, kVariantAttribute, &byte, edit->dictionary, table, 2);
    }
    // The flag marks the attributes as changed for both branches and has to be set before the
    // commit, which is handed the edit.
    edit->flags |= kChEditAttributes;
    // The commit receives the address of this function's own copy of the pointer. The caller's
    // pointer is not updated by it, and click does not use it again.
    ch_CommitFeatureEdit(&edit);
  }
};

// 598: the batch script runs on the objects at the point or in the band.
class BatchUserEditMode final : public ObjectPickMode {
 public:
  explicit BatchUserEditMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeBatchUserEdit) {}
  // Only the script is asked for. Unlike UserEditMode, this mode calls neither StartUserEdit on
  // entry nor FinishUserEdit on leaving.
  std::optional<int> activate() override {
    if (!doc().AskUserEditScript(id())) return std::nullopt;
    return id();
  }
  void click(const _xy_& point) override {
    if (!doc().GetActiveChart()) return;
    std::vector<std::uint32_t> found;
    doc().FindObjectsAtPoint(doc().GetActiveChart(), point, found);
    // The test is on everything found, not on the features alone: a click on empty chart runs
    // nothing, while one that hits only other kinds of object runs the script with an empty list.
    if (found.empty()) return;
    std::vector<std::int32_t> rows;
    for (const std::uint32_t entry : found)
      if (isFeatureEntry(entry)) rows.push_back(chRefIndex(entry));
    runBatchScript(doc(), rows, &point);
  }
  void selectRows(const std::vector<std::int32_t>& rows) override { runBatchScript(doc(), rows, nullptr); }
};

// 600: the object picked is deleted with its geometry (the document's
// deletion, which its callers may watch).
class DeleteObjectMode final : public ObjectPickMode {
 public:
  explicit DeleteObjectMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeDeleteObject) {}
  void click(const _xy_& point) override { doc().OnClickDeleteObject(point, kLeftButtonUp); }
  void showPrompt() override { prompt({"L - Select object to delete;  R - Cancel;", 182}); }
};

}  // namespace

// The low byte holds the kind and the upper 24 bits the row, so row 5 becomes 0x500 plus the kind.
// Rows above 16777215 would lose their top bits in the shift.
std::uint32_t featureEntry(std::int32_t row) { return static_cast<std::uint32_t>(row) << 8 | kChObjectFeature; }

bool isFeatureEntry(std::uint32_t entry) {
  const std::uint32_t kind = entry & 0xFF;
  return kind == 0 || kind == kChObjectFeature;
}

// The dictionary is handed out only once the record is known to exist and to have a class. Before
// that the caller's pointer is left untouched, so callers that read it regardless must initialise
// it, as passesClassFilter does.
std::int16_t classItemOf(_chart_* chart, std::int32_t row, DictHandle** dictionary) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record || !FeatureRow(record).hasClass()) return -1;
  DictHandle* dict = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  if (dictionary) *dictionary = dict;
  return dict ? Dict_ObjectItemByCode(FeatureRow(record).classCode(), dict) : -1;
}

// Entries are rebuilt through featureEntry, so a feature found with kind 0 leaves with the feature
// kind. LinkMode::click depends on this when it erases the first object by comparing whole
// entries. The active chart is not tested here; the modes' clicks test it before calling.
std::vector<std::uint32_t> featuresAtPoint(DraskEditorDoc& doc, const _xy_& point) {
  std::vector<std::uint32_t> found, features;
  doc.FindObjectsAtPoint(doc.GetActiveChart(), point, found);
  for (const std::uint32_t entry : found)
    if (isFeatureEntry(entry)) features.push_back(featureEntry(chRefIndex(entry)));
  return features;
}

std::string userScriptFile(const DraskEditorDoc& doc, int mode) {
  std::string name = doc.UserEditScript(mode);
  // A script named "Fix" becomes "Fix.d", while "Fix.D" is kept as it is.
  if (!endsWithDotD(name)) name += ".d";
  const char* folder = mode == kModeBatchUserEdit ? "Scripts.Objs/" : "Scripts.Obj/";
  return appcore::GetProgramFolder() + "/" + folder + name;
}

int chooseObject(DraskEditorDoc& doc, const std::vector<std::uint32_t>& entries, bool alwaysAsk) {
  if (entries.empty()) return -1;
  if (entries.size() == 1 && !alwaysAsk) return 0;
  const int chosen = doc.ChooseFoundObject(entries, "");
  // An answer outside the list is turned into -1, so callers need only test for a negative value
  // before they index the entries.
  return chosen >= 0 && chosen < static_cast<int>(entries.size()) ? chosen : -1;
}

void ObjectPickMode::showPrompt() { prompt({"L - Select object;  R - Cancel;", 182}); }

// The master search is on while the master is looked for; the first object
// is not offered again as the second.
void LinkMode::click(const _xy_& point) {
  if (!doc().GetActiveChart()) return;
  const bool masterSearch = id() == kModeLinkMaster && m_firstObject == 0;
  // The user's own setting is saved and put back right after the search, not simply switched off,
  // so it keeps its value whether it was on or off before.
  const bool previous = Settings().linkMasterSearch;
  if (masterSearch) Settings().linkMasterSearch = true;
  std::vector<std::uint32_t> features = featuresAtPoint(doc(), point);
  Settings().linkMasterSearch = previous;
  // The stored value is the row + 1, so 6 means row 5 and that entry is removed.
  if (m_firstObject != 0) std::erase(features, featureEntry(m_firstObject - 1));
  // Linking asks even when a single object is found. If the user cancels, the first object stays
  // chosen and the next click can try again.
  const int chosen = chooseObject(doc(), features, true);
  if (chosen < 0) return;
  const std::int32_t row = chRefIndex(features[static_cast<std::size_t>(chosen)]);
  if (m_firstObject == 0) {
    // Adding 1 keeps row 0 apart from "none chosen". The prompt is updated after this because
    // showPrompt reads the field.
    m_firstObject = row + 1;
    doc().UpdatePrompt();
    return;
  }
  const std::int32_t first = m_firstObject - 1;
  // The step is cleared before the linking, so whether that succeeds, fails or is declined, the
  // next click starts a new pair.
  m_firstObject = 0;
  doc().UpdatePrompt();
  linkOrUnlink(first, row);
}

// Unlinked objects are linked in the mode's role; linked ones are unlinked
// after asking.
void LinkMode::linkOrUnlink(std::int32_t first, std::int32_t second) {
  _chart_* active = doc().GetActiveChart();
  ChFeatureTable* table = active->featureTable;
  // The role found decides the branch, and it is also passed to the removal, so the link removed
  // is the one with that role.
  const int role = ch_GetLinkRole(first, second, 0, table);
  if (role == 0) {
    // The order of the arguments matters for a master link: the object clicked first is the master
    // and the second is added as its slave.
    const std::uint8_t wanted = id() == kModeLinkPeer ? kRolePeer : kRoleSlave;
    if (ch_AddFeatureLink(first, second, wanted, table) != 0) {
      platform::ui::messageBox(kCannotLink, {}, platform::ui::kOk | platform::ui::kIconError);
      return;
    }
  } else {
    // An answer other than Yes ends here, before the chart is marked as modified or an undo step
    // is started.
    if (platform::ui::messageBox(kAlreadyLinked, {}, platform::ui::kYesNo | platform::ui::kIconQuestion) !=
        platform::ui::kIdYes)
      return;
    const int removed = ch_RemoveFeatureLink(first, second, static_cast<std::uint8_t>(role), table);
    // Results 0 and 2 both count as removed; other results are reported as a failure.
    if (removed != 0 && removed != 2) {
      platform::ui::messageBox(kCannotUnlink, {}, platform::ui::kOk | platform::ui::kIconError);
      return;
    }
  }
  // Only a link actually added or removed gets this far. The tree may be absent, and both ends are
  // reported to it because the link concerns each of them.
  doc().SetModifiedFlag(true);
  doc().UpdateChartPresentation(active);
  if (DraskEditorTree* tree = doc().GetEditorTree()) {
    tree->NotifyFeatureChanged(first);
    tree->NotifyFeatureChanged(second);
  }
  UndoScope::StartModeStep(doc(), "Link objects");
}

void LinkMode::showPrompt() {
  const bool chosen = m_firstObject != 0;
  if (id() == kModeLinkMaster) {
    prompt(chosen ? ModePrompt{"L - Select slave object;  R - Release master;", 208}
                  : ModePrompt{"L - Select master object;  R - Cancel;", 207});
  } else {
    prompt(chosen ? ModePrompt{"L - Select 2nd peer object;  R - Release 1st peer;", 210}
                  : ModePrompt{"L - Select 1st peer object;  R - Cancel;", 209});
  }
}

// True means a first object was released and the mode goes on; false means there was no step to
// drop.
bool LinkMode::dropStep(const _xy_&) {
  if (m_firstObject == 0) return false;
  m_firstObject = 0;
  doc().UpdatePrompt();
  return true;
}

std::unique_ptr<EditMode> MakeObjectMode(DraskEditorDoc& doc, int id) {
  // Ids of other families give null. The link modes and the three user edit modes share a class
  // each, so they are given the id, which they use later to pick the role, the prompt or the
  // script.
  switch (id) {
    case kModeEditObject: return std::make_unique<EditObjectMode>(doc);
    case kModeQueried: return std::make_unique<QueriedMode>(doc);
    case kModeLinkMaster:
    case kModeLinkPeer: return std::make_unique<LinkMode>(doc, id);
    case kModeUserEdit1:
    case kModeUserEdit2:
    case kModeUserEdit3: return std::make_unique<UserEditMode>(doc, id);
    case kModeCycleVariant: return std::make_unique<CycleVariantMode>(doc);
    case kModeBatchUserEdit: return std::make_unique<BatchUserEditMode>(doc);
    case kModeDeleteObject: return std::make_unique<DeleteObjectMode>(doc);
    default: return nullptr;
  }
}

}  // namespace editor

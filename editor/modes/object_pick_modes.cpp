// The modes that pick whole objects at the point clicked: the object dialog,
// the queried set, links, the user's scripts, variants and deleting. Their
// right button leaves the mode even without an active chart.

#include <memory>

#include "editor/drask_editor_doc.h"
#include "editor/modes/mode_families.h"

namespace editor {

namespace {

class ObjectPickMode : public EditMode {
 public:
  bool cancelsWithoutChart() const override { return true; }
  void showPrompt() override { prompt({"L - Select object;  R - Cancel;", 182}); }

 protected:
  ObjectPickMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
};

// 577: the object dialog of the object picked.
class EditObjectMode final : public ObjectPickMode {
 public:
  explicit EditObjectMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeEditObject) {}
  void click(const _xy_& point) override { doc().OnClickEditObject(point, kLeftButtonUp); }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Accept new value;  R - Cancel;", 181} : kSelectObjectToEdit);
  }
};

// 588: the object picked joins or leaves a queried set.
class QueriedMode final : public ObjectPickMode {
 public:
  explicit QueriedMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeQueried) {}
  void click(const _xy_& point) override { doc().OnClickQueried(point, kLeftButtonUp); }
};

// 591 and 592: a master and its slave, or two peers, linked or unlinked. The
// first object chosen is the step under way.
class LinkMode final : public ObjectPickMode {
 public:
  LinkMode(DraskEditorDoc& doc, int id) : ObjectPickMode(doc, id) {}
  void click(const _xy_& point) override { doc().OnClickLink(point, kLeftButtonUp); }
  void showPrompt() override {
    const bool chosen = doc().GetLinkFirstObject() != 0;
    if (id() == kModeLinkMaster) {
      prompt(chosen ? ModePrompt{"L - Select slave object;  R - Release master;", 208}
                    : ModePrompt{"L - Select master object;  R - Cancel;", 207});
    } else {
      prompt(chosen ? ModePrompt{"L - Select 2nd peer object;  R - Release 1st peer;", 210}
                    : ModePrompt{"L - Select 1st peer object;  R - Cancel;", 209});
    }
  }

 protected:
  bool dropStep(const _xy_&) override {
    if (doc().GetLinkFirstObject() == 0) return false;
    doc().SetLinkFirstObject(0);
    doc().UpdatePrompt();
    return true;
  }
};

// 594 to 596: the user's script runs on the object picked. The script's
// start function may refuse the mode; its finish function runs on leaving.
class UserEditMode final : public ObjectPickMode {
 public:
  UserEditMode(DraskEditorDoc& doc, int id) : ObjectPickMode(doc, id) {}
  std::optional<int> activate() override {
    if (!doc().AskUserEditScript(id())) return std::nullopt;
    return doc().StartUserEdit(id()) ? id() : 0;
  }
  void deactivate() override { doc().FinishUserEdit(id()); }
  void click(const _xy_& point) override { doc().OnClickUserEdit(point, kLeftButtonUp); }
};

// 597: the next variant of the object picked.
class CycleVariantMode final : public ObjectPickMode {
 public:
  explicit CycleVariantMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeCycleVariant) {}
  void click(const _xy_& point) override { doc().OnClickCycleVariant(point, kLeftButtonUp); }
  void showPrompt() override { prompt(kSelectObjectToEdit); }
};

// 598: the batch script runs on the objects at the point.
class BatchUserEditMode final : public ObjectPickMode {
 public:
  explicit BatchUserEditMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeBatchUserEdit) {}
  std::optional<int> activate() override {
    if (!doc().AskUserEditScript(id())) return std::nullopt;
    return id();
  }
  void click(const _xy_& point) override { doc().OnClickBatchUserEdit(point, kLeftButtonUp); }
};

// 600: the object picked is deleted with its geometry.
class DeleteObjectMode final : public ObjectPickMode {
 public:
  explicit DeleteObjectMode(DraskEditorDoc& doc) : ObjectPickMode(doc, kModeDeleteObject) {}
  void click(const _xy_& point) override { doc().OnClickDeleteObject(point, kLeftButtonUp); }
  void showPrompt() override { prompt({"L - Select object to delete;  R - Cancel;", 182}); }
};

}  // namespace

std::unique_ptr<EditMode> MakeObjectMode(DraskEditorDoc& doc, int id) {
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

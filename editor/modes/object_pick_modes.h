#pragma once
// The modes that pick whole objects at the point clicked, and the picking
// steps they share with the document's own object commands.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/modes/edit_mode.h"

class DictHandle;
struct _chart_;

namespace editor {

// A feature row as an entry of the found-object lists (row << 8 | feature kind).
std::uint32_t featureEntry(std::int32_t row);
// Whether a found-object entry is a feature (kind 0 or the feature kind).
bool isFeatureEntry(std::uint32_t entry);
// The class item of the feature in its own dictionary (handed out when
// asked for), or -1.
std::int16_t classItemOf(_chart_* chart, std::int32_t row, DictHandle** dictionary);
// The features at the chart point of the active chart, as feature entries.
std::vector<std::uint32_t> featuresAtPoint(DraskEditorDoc& doc, const _xy_& point);
// The script file of a user edit mode: "Scripts.Obj" (the batch mode's
// "Scripts.Objs") in the program folder + the mode's script name, ".d" added
// unless it ends so.
std::string userScriptFile(const DraskEditorDoc& doc, int mode);
// The chosen position among entries, -1 for none or cancelled; one entry is
// taken without asking unless alwaysAsk.
int chooseObject(DraskEditorDoc& doc, const std::vector<std::uint32_t>& entries, bool alwaysAsk);

class ObjectPickMode : public EditMode {
 public:
  bool cancelsWithoutChart() const override { return true; }
  void showPrompt() override;

 protected:
  ObjectPickMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
};

// 591 and 592: a master and its slave, or two peers, linked or unlinked. The
// first object chosen (its row + 1, 0 none) is the step under way.
class LinkMode final : public ObjectPickMode {
 public:
  LinkMode(DraskEditorDoc& doc, int id) : ObjectPickMode(doc, id) {}
  std::int32_t firstObject() const { return m_firstObject; }
  void setFirstObject(std::int32_t rowPlusOne) { m_firstObject = rowPlusOne; }
  void reset() override { m_firstObject = 0; }
  void click(const _xy_& point) override;
  void showPrompt() override;

 protected:
  bool dropStep(const _xy_& point) override;

 private:
  void linkOrUnlink(std::int32_t first, std::int32_t second);

  std::int32_t m_firstObject = 0;
};

}  // namespace editor

#pragma once
// The inspection document over the NOAA cell US5WA22M and its update files
// copied into a folder of the test's own: the tool library's message slot
// fills the document's lists, a recording message view and the update tree
// are the document's views, and message boxes are recorded.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/ctx_text_view.h"
#include "workspace/ctx_upd_view.h"

namespace inspection_test {

inline void ensureApplication() {
  kwtest::ensureWidgetApplication("inspection-test");
}

// A message view that keeps what it is given.
class RecordingTextView : public platform::ui::View, public CtxTextView {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 100, 100}; }
  void Clear() override {
    lines.clear();
    ++clears;
  }
  void AddMessage(int code, const std::string& text, int kind, int index, int extra) override {
    lines.push_back({kind, index, extra, {0, 0}, text, code});
  }
  bool SaveToFile(const std::string& path) override {
    saved.push_back(path);
    return true;
  }
  std::vector<CtxResultMessager> lines;
  std::vector<std::string> saved;
  int clears = 0;
};

inline std::map<std::string, int> classCountsOf(ChFeatureTable* table) {
  std::map<std::string, int> counts;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  for (const ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
    ++counts[Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(f), dictionary), dictionary)];
  return counts;
}

class InspectionTest : public formats_test::S57Loading {
 protected:
  void SetUp() override {
    S57Loading::SetUp();
    ensureApplication();
    m_savedOption = Tool_SetOption(kChOptionIdAttrTables, 1);
    m_savedSlot = Tool_SetCallback(TOOL_SLOT_MESSAGE, reinterpret_cast<ToolCallback>(&CtxReportMessage));
    m_savedBoxes = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      captions.push_back(request.caption);
      return platform::ui::kIdOk;
    });
    text.SetDocument(&document);
    updates.SetDocument(&document);
  }
  void TearDown() override {
    document.OnCloseDocument();
    platform::ui::setMessageBoxPresenter(m_savedBoxes);
    Tool_SetCallback(TOOL_SLOT_MESSAGE, m_savedSlot);
    Tool_SetOption(kChOptionIdAttrTables, m_savedOption);
    S57Loading::TearDown();
  }

  // The base cell and the numbered updates in the folder; the cell's path.
  std::string copyCell(const std::vector<int>& numbers) {
    const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M";
    std::filesystem::copy_file(cell / "US5WA22M.000", folder.path() / "US5WA22M.000");
    for (int n : numbers) {
      const std::string name = "US5WA22M.00" + std::to_string(n);
      std::filesystem::copy_file(cell / name, folder.path() / name);
    }
    return folder.file("US5WA22M.000");
  }

  bool enabled(int command) {
    platform::ui::CommandState state;
    return document.OnUpdateCommand(command, state) && state.enabled;
  }

  iso8211_test::TempFolder folder;
  CtxInspDoc document;
  RecordingTextView text;
  CtxUpdView updates;
  std::vector<std::string> boxes;
  std::vector<std::string> captions;

 private:
  int m_savedOption = 0;
  ToolCallback m_savedSlot = nullptr;
  platform::ui::MessageBoxPresenter m_savedBoxes;
};

}  // namespace inspection_test

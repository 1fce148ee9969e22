#pragma once
// A main document whose questions, file dialogs and import and export
// dialogs are answered by the test: every question and dialog request is
// kept, answers come from queues (a box without a queued answer takes its
// default button).

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/common/test_paths.h"

namespace app_test {

// Import and export dialogs that answer as told and keep what they were given.
struct AnsweringDialogs : app::DocumentDialogs {
  bool ok = true;
  app::LoadPolishChoice polish;
  app::LoadOsmChoice osm;
  app::Save2QNMChoice qnm;
  app::RasterDefChoice raster;
  std::vector<std::string> asked;  // "polish", "osm", "qnm", "raster" in order
  app::Save2QNMChoice qnmGiven;

  bool LoadPolish(app::LoadPolishChoice& choice) override {
    asked.push_back("polish");
    if (ok) choice = polish;
    return ok;
  }
  bool LoadOSM(app::LoadOsmChoice& choice) override {
    asked.push_back("osm");
    if (ok) choice = osm;
    return ok;
  }
  bool Save2QNM(app::Save2QNMChoice& choice) override {
    asked.push_back("qnm");
    qnmGiven = choice;
    if (!ok) return false;
    const std::string suggested = choice.destination;
    choice = qnm;
    if (choice.destination.empty()) choice.destination = suggested;
    return true;
  }
  bool DefineRaster(app::RasterDefChoice& choice) override {
    asked.push_back("raster");
    if (!ok) return false;
    choice.dpi = raster.dpi;
    choice.depth = raster.depth;
    return true;
  }
};

class ChartFilesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    settings().writeString("Scripts", "GraphLibName", graphLibrary());
    m_previousBoxes = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      if (m_answers.empty()) return platform::ui::defaultAnswer(request.style);
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
    m_previousFileDialogs = platform::ui::setFileDialogPresenter([this](const platform::ui::FileDialogRequest& request) {
      m_fileRequests.push_back(request);
      if (m_fileAnswers.empty()) return platform::ui::FileDialogAnswer{};
      platform::ui::FileDialogAnswer answer = m_fileAnswers.front();
      m_fileAnswers.pop_front();
      return answer;
    });
    document = std::make_unique<app::TorvaneDoc>();
    ASSERT_EQ(document->OnNewDocument(), 1);
    document->SetDialogs(&dialogs);
  }
  void TearDown() override {
    document.reset();
    platform::ui::setFileDialogPresenter(std::move(m_previousFileDialogs));
    platform::ui::setMessageBoxPresenter(std::move(m_previousBoxes));
    AppTest::TearDown();
  }

  static std::string graphLibrary() {
    return (kwtest::testDataDir().parent_path().parent_path() / "data/graphlib/GraphLibCity.shm").string();
  }

  // A city-plan chart of the document named after a file of the test folder;
  // kind 10 binds it to a DCF file.
  _chart_* addChart(const std::string& name, std::uint32_t kind = 0) {
    _chart_* chart = makeCityPlanChart(m_folder.file(name));
    if (!chart) return nullptr;
    chart->featureTable->flags = (chart->featureTable->flags & ~kChFormatTypeMask) | kind;
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    return chart;
  }
  // One more feature, so each saved version differs.
  static void addFeature(_chart_* chart) {
    ASSERT_NE(ch_CreateFeature(60160, chart->featureTable, ch_ChartDictionary(chart->featureTable, 0)), nullptr);
  }
  void answerFileDialog(std::vector<std::string> paths, int filterIndex = 1) {
    platform::ui::FileDialogAnswer answer;
    answer.result = platform::ui::kFileDialogOk;
    answer.paths = std::move(paths);
    answer.filterIndex = filterIndex;
    m_fileAnswers.push_back(answer);
  }
  bool asked(const std::string& text) const {
    for (const std::string& box : m_boxes)
      if (box.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<app::TorvaneDoc> document;
  AnsweringDialogs dialogs;
  std::vector<std::string> m_boxes;
  std::deque<int> m_answers;
  std::vector<platform::ui::FileDialogRequest> m_fileRequests;
  std::deque<platform::ui::FileDialogAnswer> m_fileAnswers;

 private:
  platform::ui::MessageBoxPresenter m_previousBoxes;
  platform::ui::FileDialogPresenter m_previousFileDialogs;
};

}  // namespace app_test

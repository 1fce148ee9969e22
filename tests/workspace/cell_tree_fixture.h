/*
 * Opens a real S-57 chart file for each test, hands it to a tree view and collects the text of
 * message boxes. The presenter is installed before the file is opened, so boxes raised during
 * loading are collected too. Tests reach tree items through the model with the row helpers and
 * read the texts from the shared list.
 */
#pragma once
// The NOAA cell opened without its updates and shown in a dataset tree; every
// message box the tree shows is recorded.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "tests/common/test_paths.h"
#include "formats/opener/chart_opener.h"
#include "tests/common/widget_app.h"
#include "tests/formats/s57/s57_loading_fixture.h"
#include "workspace/ctx_tree_view.h"

namespace cell_tree_test {

using namespace ctx_tree;

inline void ensureApplication() {
  kwtest::ensureWidgetApplication("ctx-tree-pane-test");
}

class CellTree : public formats_test::S57Loading {
 protected:
  // Made before the widgets of derived fixtures.
  struct Application {
    // Members are built in declaration order, so this one creates the application before the tree
    // view below is constructed. Moving it after the view would break that.
    Application() { ensureApplication(); }
  } m_application;

  void SetUp() override {
    S57Loading::SetUp();
    ensureApplication();
    m_previous = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      messages.push_back(request.text);
      return platform::ui::kIdOk;
    });
    const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
    m_chart = Load_OpenChartFile(path.c_str());
    // A failed assertion leaves SetUp here, so the tree never gets a missing chart or one without
    // a feature table.
    ASSERT_TRUE(m_chart && m_chart->featureTable);
    tree.ShowChart(m_chart, kShowInitial);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the chart may still be null.
    if (m_chart) Load_CloseChart(m_chart);
    // The installed presenter captures this fixture, so the earlier one has to return before the
    // fixture is destroyed.
    platform::ui::setMessageBoxPresenter(m_previous);
    S57Loading::TearDown();
  }

  QModelIndex child(const QModelIndex& parent, int row) { return tree.Model().index(row, 0, parent); }
  int children(const QModelIndex& item) { return tree.Model().rowCount(item); }
  // The first dictionary's item under "Feature objects", expanded.
  QModelIndex dictionaryItem() {
    const QModelIndex features = tree.FindFeatureObjectsRoot();
    if (!children(features)) tree.ExpandItem(features);
    // The dictionary is taken from the last row. Both levels are expanded only while they have no
    // children, so a repeated call finds the same item without expanding again.
    const QModelIndex dictionary = child(features, children(features) - 1);
    if (!children(dictionary)) tree.ExpandItem(dictionary);
    return dictionary;
  }

  CtxTreeView tree;
  std::vector<std::string> messages;
  _chart_* m_chart = nullptr;

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

}  // namespace cell_tree_test

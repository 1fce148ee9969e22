#pragma once
// The base document on the libraries it needs, with test views that record
// what the document asks of them, and empty charts to place in it.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "formats/registry/load_library.h"
#include "presentation/draw/views.h"
#include "support/tool/tool_library.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/sheet_view.h"

namespace workspace_test {

// A chart view without a widget: its client rectangle is given, its
// repaints and full redraws are counted.
class TestSheetView : public SheetView {
 public:
  explicit TestSheetView(platform::ui::Rect rect = {0, 0, 400, 300}) : m_rect(rect) {}
  platform::ui::Rect GetClientRect() const override { return m_rect; }
  bool IsDirty() const override { return m_dirty; }
  void SetDirty() override {
    m_dirty = true;
    ++dirtied;
  }
  void RepaintNow() override {
    ++repaints;
    m_dirty = false;
  }
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override {
    (void)object;
    senders.push_back(sender);
    hints.push_back(hint);
  }
  void SetRect(platform::ui::Rect rect) { m_rect = rect; }

  int repaints = 0;
  int dirtied = 0;
  std::vector<platform::ui::View*> senders;
  std::vector<std::int64_t> hints;

 private:
  platform::ui::Rect m_rect;
  bool m_dirty = true;
};

// Another thread holds the context's view exclusively, as a drawing in
// progress does, from construction until release() or the end of the scope.
class ContextHeldElsewhere {
 public:
  explicit ContextHeldElsewhere(ZizEdovive* context) {
    std::promise<void> locked;
    m_holder = std::thread([this, context, &locked] {
      Draw_LockView(context, DRAW_LOCK_EXCLUSIVE, -1);
      locked.set_value();
      m_release.get_future().wait();
      Draw_UnlockView(context, DRAW_LOCK_EXCLUSIVE);
    });
    locked.get_future().wait();
  }
  ~ContextHeldElsewhere() { release(); }
  void release() {
    if (!m_holder.joinable()) return;
    m_release.set_value();
    m_holder.join();
  }

 private:
  std::promise<void> m_release;
  std::thread m_holder;
};

// A view of the document that is no chart view (a tree or a list).
class OtherView : public platform::ui::View {
 public:
  platform::ui::Rect GetClientRect() const override { return {0, 0, 50, 50}; }
  void SetDirty() override { ++dirtied; }
  void RepaintNow() override { ++repaints; }
  int repaints = 0;
  int dirtied = 0;
};

// A chain for Load_OpenChart whose last close frees the chart's topology and
// feature table, as a loader's does: for an empty chart a test opens without
// a loader and fills itself. The chain passes to the chart.
inline ToolHandlerChain* freesChartContentOnClose() {
  ToolHandlerChain* chain = Load_CreateHandlerChain(0);
  Tool_ChainAdd(
      chain, "test content",
      [](void* context, void*, int message, int, int*) {
        if (message != kChMessageLastClose) return 0;
        auto* chart = static_cast<_chart_*>(context);
        if (chart->featureTable) ch_DestroyFeatureTable(chart->featureTable);
        chart->featureTable = nullptr;
        ch_FreeTopology(&chart->topology);
        return 0;
      },
      nullptr, 10);
  return chain;
}

class WorkspaceTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
  }
  void TearDown() override {
    Load_Exit();
    Tool_ReleaseLibrary();
  }
};

}  // namespace workspace_test

// "Define Raster Parameters": its lists, the result fields as the choices
// change, the checks of OK, and the chart measured with the context
// narrowed to it and put back afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "chart/model/element_edit.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "presentation/draw/views.h"
#include "support/geodesy/geographic_grid.h"
#include "support/tool/tool_library.h"
#include "tests/common/widget_app.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/raster_def_dialog.h"

namespace {

// Checks how raster sizes are written as text, how resolution, depth and window size turn into
// pixels, memory and colours, and how the dialog that offers these choices behaves. The first two
// tests call the size functions directly with numbers. The others use a fixture that builds a
// document with two charts, pins the screen's resolution and catches message boxes; they drive the
// dialog through its combo boxes and read back its fields and members. Screen metrics have to be
// set before a dialog is built, because its starting resolution comes from them.
TEST(RasterSizes, TextsAtTheirBoundaries) {
  // Plain bytes and K run up to 9999 and M up to 999, and the quotient is cut, not rounded:
  // 10239999 / 1024 is 9999.99 and stays "9999K", while one byte more moves on to M as 9.77 and
  // reads "9 M". The flag puts a blank before the unit. A negative size reads "0".
  const std::vector<std::tuple<std::int64_t, bool, std::string>> sizes{
      {-5, true, "0"},          {9999, true, "9999"},           {10000, true, "9 K"},
      {10239999, false, "9999K"}, {10240000, true, "9 M"},       {1048575999, true, "999 M"},
      {1048576000, true, "0 G"},  {1073741824, false, "1G"},
  };
  for (const auto& [n, space, text] : sizes) EXPECT_EQ(RasterSizeText(n, space), text) << n;
  // The limits are the same but the quotient is rounded, so 10000 / 1024 = 9.77 gives "10 K" here
  // and "9 K" above. The unit is chosen before rounding, which is why 10239999 can show as "10000
  // K".
  const std::vector<std::tuple<double, std::string>> rounded{
      {9999.4, "9999"},        {10000, "10 K"},          {10239999, "10000 K"},
      {10240000, "10 M"},      {1048575999, "1000 M"},   {1048576000, "1 G"},
  };
  for (const auto& [x, text] : rounded) EXPECT_EQ(RasterRoundedSizeText(x, true), text) << x;
}

TEST(RasterSizes, ResultOfTheExampleChart) {
  // 999 * 192 / 96 = 1998 and 499 * 192 / 96 = 998 pixels. At 3 bytes each that is 5982012 bytes,
  // or 5841.8 K, shown as 5842; rows are not padded. The colours are 2^24 / 1048576 = 16 M.
  const RasterResult r = ComputeRasterResult(192, 24, 999, 499, 96);
  EXPECT_EQ(r.dimension, "1998 X 998 pix");
  EXPECT_EQ(r.memory, "5842 K");
  EXPECT_EQ(r.colours, "16 M");
  EXPECT_EQ(ComputeRasterResult(96, 0, 10, 10, 96).colours, "1");
  // With the screen taken as 1 dpi a side has 100 * 96 = 9600 pixels, and 9600 * 9600 * 4 bytes is
  // 351.6 M. Depth 40 counts as 4 bytes, not 5.
  EXPECT_EQ(ComputeRasterResult(96, 40, 100, 100, 0).memory, "352 M");  // 4 bytes a pixel, a screen of at least 1 dpi
}

// Two charts go into the same document so that the context holds more than the chart being
// measured; otherwise narrowing it and putting it back could not be told apart from leaving it
// alone.
class RasterDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_raster_dialog");
  }
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    // A fixed 96 dpi keeps the expected texts independent of the machine's screen. The setter
    // returns the provider it replaces, which TearDown installs again.
    m_previousScreen = platform::ui::setScreenMetricsProvider([] {
      platform::ui::ScreenMetrics screen;
      screen.pixelsPerInchY = 96;
      return screen;
    });
    // Each box is answered with OK at once and its text kept, so a refusal can be checked without
    // a user. The lambda holds this fixture's address and has to be uninstalled before the fixture
    // goes.
    m_previousBoxes = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return platform::ui::kIdOk;
    });
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Load_Init(), 1);
    ASSERT_EQ(m_document.CreateDefaultView(), 1);
    GeodProjection projection;
    Geod_InitNoProjection(0, 0, 1000, 1, 1000, 1, 50000, 1, "W84", &projection);
    for (_chart_** chart : {&m_chart, &m_other}) {
      *chart = Load_OpenChart(chart == &m_chart ? "raster" : "other", &projection, 0,
                              workspace_test::freesChartContentOnClose());
      ASSERT_EQ(ch_InitEmptyTopology(&(*chart)->topology, 0, 0, 4, 4, 4, 4, 0), 0);
      std::int32_t node = 0;
      ASSERT_EQ(ch_CreateNode(&(*chart)->topology, &node, {10000, 59000}), 0);
      ASSERT_EQ(ch_CreateNode(&(*chart)->topology, &node, {10100, 59020}), 0);
      // Done after both nodes exist, since the border is fitted to them: 100 units wide and 20
      // high.
      ch_FitBorder(&(*chart)->topology);
      ASSERT_EQ(m_document.AddChart(*chart, nullptr), 1);
    }
  }
  // Undoes SetUp from the inside out: the contexts are shut down while the chart and tool
  // libraries are still up.
  void TearDown() override {
    m_document.ShutdownContexts();
    Load_Exit();
    Tool_ReleaseLibrary();
    platform::ui::setMessageBoxPresenter(m_previousBoxes);
    platform::ui::setScreenMetricsProvider(m_previousScreen);
  }
  // Dialog controls carry their number as object name. The result is null if no child has both
  // that name and type T, and the callers use it unchecked.
  template <typename T>
  static T* Control(CRasterDefDlg& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
  }

  platform::ui::ScreenMetricsProvider m_previousScreen;
  platform::ui::MessageBoxPresenter m_previousBoxes;
  std::vector<std::string> boxes;
  CtxSheetDoc m_document;
  _chart_* m_chart = nullptr;
  _chart_* m_other = nullptr;
};

TEST_F(RasterDialog, StartsAtTheScreensResolutionAndDepth8WithTheContextPutBack) {
  // The context's state is noted before the dialog is constructed, because the measuring happens
  // in the constructor.
  ZizEdovive* context = m_document.GetForegroundContext();
  const GeodProjection before = context->projection;
  const std::size_t charts = context->charts.size();
  CRasterDefDlg dialog(nullptr, m_chart, &m_document, true);
  EXPECT_EQ(context->charts.size(), charts);
  // Compared as raw bytes, so a change left behind in any field of the projection shows.
  EXPECT_EQ(0, std::memcmp(&context->projection, &before, sizeof before));
  EXPECT_GT(dialog.m_width, 0);
  EXPECT_GT(dialog.m_height, 0);
  EXPECT_GT(dialog.m_width, dialog.m_height);  // five times as wide as high in degrees

  auto* resolution = Control<QComboBox>(dialog, kCtlRasterResolution);
  auto* depth = Control<QComboBox>(dialog, kCtlRasterDepth);
  QStringList items;
  for (int i = 0; i < resolution->count(); ++i) items << resolution->itemText(i);
  EXPECT_EQ(items, QStringList({"50", "96", "120", "150", "200", "300", "400", "500", "600", "1200"}));
  EXPECT_EQ(resolution->currentText(), "96");
  EXPECT_EQ(depth->currentText(), "8");
  EXPECT_EQ(depth->count(), 4);  // no 32 for GeoTIFF
  // Without the GeoTIFF flag the list has a fifth entry, at index 4.
  CRasterDefDlg raster(nullptr, m_chart, &m_document, false);
  EXPECT_EQ(Control<QComboBox>(raster, kCtlRasterDepth)->itemText(4), "32");
}

TEST_F(RasterDialog, AScreenResolutionOffTheListIsTyped) {
  // Replaces the fixture's 96 dpi before the dialog is built. TearDown still restores the provider
  // saved in SetUp, so nothing has to be put back here.
  platform::ui::setScreenMetricsProvider([] {
    platform::ui::ScreenMetrics screen;
    screen.pixelsPerInchY = 110;
    return screen;
  });
  CRasterDefDlg dialog(nullptr, m_chart, &m_document, false);
  EXPECT_EQ(Control<QComboBox>(dialog, kCtlRasterResolution)->currentText(), "110");
  EXPECT_EQ(dialog.m_resolution, 110);
}

TEST_F(RasterDialog, FieldsFollowEveryChoiceAndTheGrabShowsThem) {
  CRasterDefDlg dialog(nullptr, m_chart, &m_document, false);
  // The measured size is overwritten with the numbers of the example above, so the expected texts
  // do not depend on the chart.
  dialog.m_width = 999;
  dialog.m_height = 499;
  auto* resolution = Control<QComboBox>(dialog, kCtlRasterResolution);
  auto* depth = Control<QComboBox>(dialog, kCtlRasterDepth);
  resolution->setEditText("192");
  depth->setCurrentIndex(depth->findText("24"));
  // setCurrentIndex does not emit activated, the signal of a user's choice, so the fields are
  // brought up to date by hand.
  dialog.Recompute();
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterDimension)->text(), "1998 X 998 pix");
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterMemory)->text(), "5842 K");
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterColours)->text(), "16 M");
  dialog.show();
  const QImage first = dialog.grab().toImage();
  depth->setCurrentIndex(depth->findText("8"));
  // Stands for the user picking the entry. One byte a pixel gives 1998 * 998 / 1024 = 1947 K, and
  // 2^8 is 256 colours.
  Q_EMIT depth->activated(depth->currentIndex());
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterMemory)->text(), "1947 K");
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterColours)->text(), "256");
  const QImage second = dialog.grab().toImage();
  const QRect memory = Control<QLineEdit>(dialog, kCtlRasterMemory)->geometry();
  const QRect dimension = Control<QLineEdit>(dialog, kCtlRasterDimension)->geometry();
  // The pictures must differ where the memory changed and agree where the dimension, which does
  // not depend on depth, stayed.
  EXPECT_NE(first.copy(memory), second.copy(memory));
  EXPECT_EQ(first.copy(dimension), second.copy(dimension));
  // A typed resolution recomputes at once.
  resolution->setEditText("96");
  EXPECT_EQ(Control<QLineEdit>(dialog, kCtlRasterDimension)->text(), "999 X 499 pix");
}

TEST_F(RasterDialog, OkRefusesResolutionsAndDepthsOutsideTheirLists) {
  CRasterDefDlg dialog(nullptr, m_chart, &m_document, true);
  dialog.show();
  auto* resolution = Control<QComboBox>(dialog, kCtlRasterResolution);
  // The nearest values outside the range on either side; 1 and 1200 themselves belong to it.
  for (const char* text : {"0", "1201"}) {
    resolution->setEditText(text);
    dialog.accept();
    EXPECT_EQ(boxes.back(), "Error! Raster resolution should be from interval from 1 to 1200 dpi.") << text;
    EXPECT_TRUE(dialog.isVisible());
  }
  // The resolution has to be valid first, or its own message would come before the depth is looked
  // at.
  resolution->setEditText("300");
  Control<QComboBox>(dialog, kCtlRasterDepth)->setCurrentIndex(-1);
  dialog.accept();
  EXPECT_EQ(boxes.back(), "Error! Not stantard color resolution.");
  EXPECT_TRUE(dialog.isVisible());
  // Index 3 is depth 24, the last entry of the GeoTIFF list.
  Control<QComboBox>(dialog, kCtlRasterDepth)->setCurrentIndex(3);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_resolution, 300);
  EXPECT_EQ(dialog.m_depth, 24);
}

// Cancel copies the combos into the members without checking them, so 0 arrives in m_resolution. A
// caller has to look at the result before using the members.
TEST_F(RasterDialog, CancelStillReadsTheCombos) {
  CRasterDefDlg dialog(nullptr, m_chart, &m_document, false);
  dialog.show();
  Control<QComboBox>(dialog, kCtlRasterResolution)->setEditText("0");
  dialog.reject();
  EXPECT_EQ(dialog.m_resolution, 0);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

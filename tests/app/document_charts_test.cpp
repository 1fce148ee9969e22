// The main document following its charts: the active chart with its own
// modified and read-only state and title, the callbacks of an edited paper
// chart (drawn objects released through the engine's object cache), chart
// visibility, coordinates on the clipboard and the small display switches.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_table.h"
#include "convert/work_chart.h"
#include "editor/editor_settings.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "output/engine/object_cache.h"
#include "support/tool/options.h"
#include "appcore/dataset_handles.h"
#include "presentation/draw/views.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "tests/app/app_fixture.h"
#include "tests/app/work_chart_fixture.h"
#include "tests/script/core/test_proc.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "workspace/resource.h"
#include "platform/ui/message_box.h"

namespace app {
namespace {

// Angles in these tests are radians, as the geodesy calls take them: 47.5 * kDegree is about
// 0.829.
constexpr double kDegree = M_PI / 180;
namespace ui = platform::ui;

// A view that only counts the hints it is sent.
class HintView : public platform::ui::View {
 public:
  // A constant rectangle, so the view has a size without any window behind it.
  platform::ui::Rect GetClientRect() const override { return {0, 0, 100, 100}; }
  // Hints are kept in the order of arrival. Tests clear the list right before the step they watch,
  // so that hints from adding or activating charts don't enter the count.
  void OnUpdate(platform::ui::View*, std::int64_t hint, void*) override { hints.push_back(hint); }
  int count(std::int64_t hint) const { return static_cast<int>(std::count(hints.begin(), hints.end(), hint)); }
  std::vector<std::int64_t> hints;
};

// A drawn object that notes its own end.
class CountedObject : public output::kwxExtObjectBase {
 public:
  // The counter belongs to the test and is held by reference, so it has to outlive the object.
  // Construction adds one and destruction takes one off, which makes the counter the number of
  // objects alive.
  explicit CountedObject(int& alive) : m_alive(alive) { ++m_alive; }
  ~CountedObject() override { --m_alive; }
  int Load(std::string_view) override { return 1; }
  // Leaves the counter alone on purpose of the count: only the destructor lowers it, so a falling
  // counter proves that the object was really destroyed and not just released.
  void Release() override {}
  void Draw(platform::gdi::HDC, int, int, double) override {}
  platform::gdi::SIZE GetSize(platform::gdi::HDC) override { return {1, 1}; }

 private:
  int& m_alive;
};

// Gives each test a new document with one HintView attached. The view is a member and outlives the
// document, which is why TearDown has to separate the two.
class DocumentCharts : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Written before the document is constructed, so the value is in place whenever the document
    // reads it. The read-only expectations rest on it: with 0, an active city plan is read-only
    // and a paper chart is not.
    settings().writeInt("Settings", "EditAll", 0);
    document = std::make_unique<TorvaneDoc>();
    ASSERT_EQ(document->OnNewDocument(), 1);
    view.SetDocument(document.get());
  }
  void TearDown() override {
    // The view is detached while the document still exists; otherwise it would keep a pointer to a
    // destroyed document. The base class is torn down last, the reverse of SetUp.
    view.SetDocument(nullptr);
    document.reset();
    AppTest::TearDown();
  }
  // Builds a city plan in the test's folder and adds it to the document. Tests don't close a chart
  // obtained here, whereas a chart that was never added is closed with Load_CloseChart.
  _chart_* cityChart(const std::string& name) {
    _chart_* chart = app_test::makeBuildableChart(m_folder.file(name), app_test::kCityPlan);
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    // Building the chart may have counted as changes. Starting from zero lets a test tie a later
    // count to its own step.
    chart->featureTable->changeCounter = 0;
    return chart;
  }
  // The same for a paper chart. It differs from a city plan in being writable without "EditAll"
  // and in getting an edit callback once it is active.
  _chart_* paperChart(const std::string& name) {
    _chart_* chart = app_test::makeBuildableChart(m_folder.file(name));
    EXPECT_EQ(document->AddChart(chart, nullptr), 1);
    chart->featureTable->changeCounter = 0;
    return chart;
  }

  std::unique_ptr<TorvaneDoc> document;
  HintView view;
};

TEST_F(DocumentCharts, EachChartKeepsItsModifiedStateTitleAndReadOnlyState) {
  _chart_* plan = cityChart("plan.dcf");
  _chart_* sheet = paperChart("sheet.pc.dcf");
  EXPECT_EQ(document->SetActiveChart(nullptr), nullptr) << "no chart was active: nothing changes";

  document->SetActiveChart(plan);
  EXPECT_EQ(document->GetTitle(), "plan.dcf");
  EXPECT_TRUE(document->IsActiveChartReadOnly()) << "without \"EditAll\" only paper charts can be saved";
  // The flag is set while the plan is active, so it belongs to the plan. After the switch it must
  // show up in the plan's own change counter and not in the sheet.
  document->SetModifiedFlag(true);

  view.hints.clear();
  // The return value is the chart that was active before. Null has two meanings: no chart was
  // active, or the chart was active already and nothing changed.
  EXPECT_EQ(document->SetActiveChart(sheet), plan);
  EXPECT_GE(view.count(kHintActiveChartChanged), 1);
  // Both charts are named, the one left first and then the one entered, since both look different
  // after the switch.
  EXPECT_EQ(document->HintCharts(), (std::vector<_chart_*>{plan, sheet}));
  EXPECT_EQ(document->GetTitle(), "sheet.pc.dcf");
  EXPECT_FALSE(document->IsActiveChartReadOnly());
  EXPECT_FALSE(document->IsModified()) << "the paper chart was not changed";
  // The document's modified state is kept in the chart's feature table while another chart is
  // active, and read from there on return: 0 became 1 here, and IsModified is true again further
  // down.
  EXPECT_EQ(plan->featureTable->changeCounter, 1u) << "the plan keeps its change";

  EXPECT_EQ(document->SetActiveChart(sheet), nullptr) << "the active chart again";
  EXPECT_EQ(document->SetActiveChart(plan), sheet);
  EXPECT_TRUE(document->IsModified()) << "the plan brought its modified state back";
  // The plan's modified state must not have leaked into the sheet on the way back.
  EXPECT_EQ(sheet->featureTable->changeCounter, 0u);

  // Null deactivates the chart. Title and read-only state then fall back to their values for no
  // chart, although both charts are still in the document.
  document->SetActiveChart(nullptr);
  EXPECT_EQ(document->GetTitle(), "<no active chart>");
  EXPECT_FALSE(document->IsActiveChartReadOnly());
}

TEST_F(DocumentCharts, LoadToEditorTakesTheSameWay) {
  _chart_* sheet = paperChart("script.pc.dcf");
  // Scripts name a chart by a number, so the pointer is turned into its dataset handle first.
  const int handle = static_cast<int>(DatasetHandleOf(sheet));
  EXPECT_EQ(script_test::outcomeOf(document->ScriptHost(), "LoadToEditor*1", {script_test::num(handle)}), "int 0")
      << "no chart was active before";
  EXPECT_EQ(document->GetActiveChart(), sheet);
  EXPECT_EQ(document->GetTitle(), "script.pc.dcf");
  // Activation puts the edit callback into the feature table. The script command has to do this as
  // well, or edits made after LoadToEditor would leave drawn objects behind in the cache.
  EXPECT_EQ(ch_GetEditCallback(sheet->featureTable, 1), &TorvaneDoc::PaperChartEditCallback);
}

TEST(ScreenProjection, EachKindOfChartProjectionGivesItsScreenProjection) {
  // Parameters are numbered from 1 and stored as doubles from byte 48 on: n = 1 reads at 48, n = 4
  // at 48 + 24 = 72.
  const auto parameter = [](const GeodProjection& record, int n) { return record.params.f64(48 + 8 * (n - 1)); };
  GeodProjection utm{}, gauss{}, mercator{}, geographic{}, lambert{};
  // Meridian and easting are passed by address, so they need named variables that live through the
  // calls.
  const double meridian = 9 * kDegree, easting = 500000;
  ASSERT_EQ(Geod_InitUTM(47 * kDegree, 9.5 * kDegree, &meridian, nullptr, &easting, 25000, 1000, "W84", 0, 0, &utm), 0);
  ASSERT_EQ(Geod_InitGaussKruger(47 * kDegree, 9.5 * kDegree, &meridian, nullptr, &easting, 25000, 1000, "W84", 0, 0,
                                 &gauss), 0);
  ASSERT_EQ(Geod_InitMercator(47 * kDegree, 9.5 * kDegree, 30 * kDegree, 25000, 1000, "W84", 0, 0, &mercator), 0);
  // This record and the next are copies of the Mercator one with another code, so whatever differs
  // in the result comes from the code (and here from the bounds) that selects the case.
  geographic = mercator;
  geographic.code = kGeodCodeSd;
  // Order is latitude, longitude, latitude, longitude. The middle latitude is (46 + 48) / 2 = 47
  // degrees, the main latitude expected in the table below.
  geographic.geoBounds = {46 * kDegree, 9 * kDegree, 48 * kDegree, 10 * kDegree};
  lambert = mercator;
  lambert.code = kGeodCodeBl;
  // Chosen to differ from all the expected values: a main latitude taken from the view's centre
  // would be 47.2 degrees instead of 47 or 30, and a meridian 9.6 instead of 9.
  const GeodGeoPoint centre{47.2 * kDegree, 9.6 * kDegree};
  const struct {
    const char* name;
    const GeodProjection* own;
    std::uint32_t code;
    int slot;       // the parameter compared
    double wanted;  // its value in the screen projection
  } cases[] = {
      {"UTM: the meridian", &utm, kGeodCodeMU, 1, meridian},
      {"UTM: the easting kept through × 0.9996", &utm, kGeodCodeMU, 4, parameter(utm, 4)},
      {"Gauss-Krüger: the meridian", &gauss, kGeodCodeSg, 1, meridian},
      {"Mercator: its own main latitude", &mercator, kGeodCodeRm, 2, 30 * kDegree},
      {"geographic: main latitude half-way", &geographic, kGeodCodeRm, 2, 47 * kDegree},
      {"another code: copied", &lambert, kGeodCodeBl, 2, parameter(lambert, 2)},
  };
  for (const auto& c : cases) {
    GeodProjection screen{};
    // The scale asked for is 50000 while the initialised records have 25000, so a scale merely
    // copied from the chart would be caught below.
    ASSERT_TRUE(ScreenProjectionFor(*c.own, centre, 50000, 3.78, &screen)) << c.name;
    EXPECT_EQ(screen.code, c.code) << c.name;
    EXPECT_NEAR(parameter(screen, c.slot), c.wanted, 1e-6) << c.name;
    EXPECT_NEAR(Geod_GetScale(screen), 50000, 1e-6) << c.name << ": the view's scale";
    EXPECT_EQ(geodDatumText(screen), "W84") << c.name;
  }
}

TEST_F(DocumentCharts, TheScreenTakesAChartsProjectionAtTheViewsScale) {
  _chart_* plan = cityChart("plan.dcf");
  const double scale = document->GetScale();
  const double meridian = 9 * kDegree, easting = 500000;
  // A copy by value, because the chart's projection is overwritten in place just below and put
  // back before the test ends.
  const GeodProjection saved = *plan->projection;
  ASSERT_EQ(Geod_InitUTM(47 * kDegree, 9.5 * kDegree, &meridian, nullptr, &easting, 25000, 1000, "W84", 0, 0,
                         plan->projection), 0);
  ASSERT_EQ(document->SetScreenProjectionFromChart(plan), 1);
  const GeodProjection& screen = document->GetForegroundContext()->projection;
  EXPECT_EQ(screen.code, kGeodCodeMU);
  // The tolerance is relative to the scale. The chart's own 25000 must not replace the scale the
  // view had before the call.
  EXPECT_NEAR(Geod_GetScale(screen), scale, scale * 1e-9);
  *plan->projection = saved;
  // With no chart there is no projection to take, and the call reports 0.
  EXPECT_EQ(document->SetScreenProjectionFromChart(nullptr), 0);
}

// The view's scale and the geographic point at its middle.
struct ViewPlace {
  double scale = 0;
  GeodGeoPoint centre{};
};

// Reads scale and centre together, so that a change of projection can be judged by what the user
// sees and not by projection parameters.
ViewPlace placeOf(TorvaneDoc& document) {
  const platform::ui::Rect rect = document.GetViewRect();
  ViewPlace place{document.GetScale(), {}};
  // EXPECT and not ASSERT, since a function that returns a value can't use the fatal macros. On
  // failure the place is still returned.
  EXPECT_TRUE(document.ViewToGeo({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, place.centre));
  return place;
}

// The scale is compared relatively (0.04 at 1:40000), the centre within 1e-6 radians, about 6
// metres on the ground. The step's name tells which switch moved the view.
void expectSamePlace(const ViewPlace& now, const ViewPlace& before, const char* step) {
  EXPECT_NEAR(now.scale, before.scale, before.scale * 1e-6) << step;
  EXPECT_NEAR(now.centre.lat, before.centre.lat, 1e-6) << step;
  EXPECT_NEAR(now.centre.lon, before.centre.lon, 1e-6) << step;
}

TEST_F(DocumentCharts, AnActivePaperChartLendsTheScreenItsProjectionWhileTheViewStays) {
  _chart_* plan = cityChart("plan.dcf");
  _chart_* sheet = paperChart("utm.pc.dcf");
  const double meridian = 9 * kDegree, easting = 500000;
  ASSERT_EQ(Geod_InitUTM(47 * kDegree, 9.5 * kDegree, &meridian, nullptr, &easting, 10000, 1000, "W84", 0, 0,
                         sheet->projection), 0);
  const std::uint16_t screenCode = document->GetForegroundContext()->projection.code;
  // If the screen had this code from the start, the check after activating the sheet would prove
  // nothing.
  ASSERT_NE(screenCode, kGeodCodeMU);
  document->SetActiveChart(plan);
  // The place is set while the plan is active and read back through placeOf, so before and after
  // are measured the same way, with any rounding of the view included.
  ASSERT_EQ(document->SetScaleAndOrigin(40000, {47.2 * kDegree, 9.4 * kDegree}), 1);
  const ViewPlace before = placeOf(*document);

  document->SetActiveChart(sheet);
  EXPECT_EQ(document->GetForegroundContext()->projection.code, kGeodCodeMU);
  expectSamePlace(placeOf(*document), before, "the paper chart made active");
  // Any other chart brings the default projection back.
  document->SetActiveChart(plan);
  // Compared with the code noted at the beginning, not with a constant, so the test doesn't depend
  // on which projection is the default.
  EXPECT_EQ(document->GetForegroundContext()->projection.code, screenCode);
  expectSamePlace(placeOf(*document), before, "the plan made active again");
}

TEST_F(DocumentCharts, AProjectionChartKeepsTheScreenProjectionUntilItGoes) {
  _chart_* sheet = paperChart("utm.pc.dcf");
  const double meridian = 9 * kDegree, easting = 500000;
  ASSERT_EQ(Geod_InitUTM(47 * kDegree, 9.5 * kDegree, &meridian, nullptr, &easting, 10000, 1000, "W84", 0, 0,
                         sheet->projection), 0);
  // Answers each message box with Yes, so that opening the raster file can't stop and wait for a
  // user.
  ui::setMessageBoxPresenter([](const ui::MessageBoxRequest&) { return ui::kIdYes; });
  _chart_* raster = document->OpenChartFile((kwtest::testDataDir() / "geotiff" / "mercator.tif").c_str(), nullptr, 0);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(document->AddChart(raster, nullptr), 1);
  // The presenter is shared by the whole process. An empty one takes the automatic answer away
  // again, so that it doesn't serve later tests.
  ui::setMessageBoxPresenter({});
  // Copied by value: a reference would follow the context's projection and compare it with itself
  // later.
  const GeodProjection fixed = document->GetForegroundContext()->projection;
  ASSERT_NE(fixed.code, kGeodCodeMU);

  document->SetActiveChart(sheet);
  EXPECT_EQ(document->GetForegroundContext()->projection.code, fixed.code) << "the raster chart fixes it";
  // The projection chart gone, the active paper chart's own projection takes over.
  ASSERT_EQ(document->RemoveChart(raster), 1);
  // No SetActiveChart call comes in between: removing the raster alone makes the document turn to
  // the projection of the chart that is active.
  EXPECT_EQ(document->GetForegroundContext()->projection.code, kGeodCodeMU);
}

TEST_F(DocumentCharts, AnActivePaperChartOpensTheInsetsItNamesUnderAutoInset) {
  // The inset has to exist as a file that isn't open. It is therefore built, written through the
  // document and closed, without ever being added.
  _chart_* stored = app_test::makeWorkChart(m_folder.file("inset.pc.dcf"));
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(document->WriteChartDcf(stored, m_folder.file("inset.pc.dcf")), 1);
  Load_CloseChart(stored);
  _chart_* plan = cityChart("plan.dcf");
  _chart_* parent = paperChart("parent.pc.dcf");
  DictHandle* paper = ch_ChartDictionary(parent->featureTable, 0);
  // The inset is a feature of class 1661 that carries the file name in attribute 1655. The name
  // has no folder; parent and inset lie in the same one.
  ChFeature* inset = ch_CreateFeature(1661, parent->featureTable, paper);
  ASSERT_NE(inset, nullptr);
  ASSERT_EQ(ch_EditSetAttr(inset, 1655, "inset.pc.dcf", paper, parent->featureTable, kChSetReplace), 0);
  // Null starts the walk over the document's charts, and a null result ends it.
  const auto charts = [&] {
    int count = 0;
    for (_chart_* c = document->GetNextChart(nullptr); c; c = document->GetNextChart(c)) ++count;
    return count;
  };
  const int before = charts();

  document->SetActiveChart(parent);
  EXPECT_EQ(charts(), before) << "\"AutoInset\" is off";
  // The plan has to become active in between. Activating the parent while it is active already
  // changes nothing, so the setting would not be looked at.
  document->SetActiveChart(plan);
  // The editor settings are shared, so the switch is on just for the one call and goes off before
  // any assertion can leave the test.
  editor::Settings().autoInset = true;
  document->SetActiveChart(parent);
  editor::Settings().autoInset = false;
  // Exactly one more chart: the inset is opened once and nothing else comes with it.
  ASSERT_EQ(charts(), before + 1);
  bool opened = false;
  for (_chart_* c = document->GetNextChart(nullptr); c; c = document->GetNextChart(c))
    opened = opened || (c->name && std::string(c->name).find("inset.pc.dcf") != std::string::npos);
  EXPECT_TRUE(opened);
}

TEST_F(DocumentCharts, RemovingTheActiveChartLeavesNoneAndRedrawsOnlyWhenAsked) {
  _chart_* plan = cityChart("plan.dcf");
  // A second chart stays behind, so that the same removal can be repeated with the refresh flag
  // on.
  cityChart("other.dcf");
  document->SetActiveChart(plan);
  view.hints.clear();
  document->SetRedrawFlag(false);
  ASSERT_EQ(document->RemoveChart(plan), 1);
  EXPECT_EQ(document->GetActiveChart(), nullptr);
  EXPECT_EQ(view.count(kHintChartRemoved), 0) << "the refresh flag is off";
  document->SetRedrawFlag(true);
  // After the plan has gone, the first chart of the walk is the other one.
  ASSERT_EQ(document->RemoveChart(document->GetNextChart(nullptr)), 1);
  EXPECT_EQ(view.count(kHintChartRemoved), 1);
  EXPECT_EQ(document->RemoveChart(nullptr), 0) << "nothing left";
}

// A feature deleted as the editor deletes it: through an edit copy.
void deleteByEdit(_chart_* chart, std::int32_t row) {
  // The edit is addressed by row. The commit takes the address of the edit pointer, and its result
  // is 0 on success, unlike the document's calls, which return 1.
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  // A fatal assertion leaves only this helper; the calling test goes on and fails in its own
  // checks.
  ASSERT_NE(edit, nullptr);
  // The same begin and commit pair rewrites the feature when this flag is not set, as the external
  // object's edit in the next test shows.
  edit->flags |= kChEditDelete;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
}

TEST_F(DocumentCharts, AnEditedPaperObjectLosesItsDrawnObjectThroughTheCache) {
  _chart_* sheet = paperChart("objects.pc.dcf");
  // Activation installs the callback that releases drawn objects, so it has to come before the
  // first edit.
  document->SetActiveChart(sheet);
  ChFeatureTable* table = sheet->featureTable;
  ASSERT_EQ(ch_GetEditCallback(table, 1), &TorvaneDoc::PaperChartEditCallback);
  export_kit::ChartBuilder b(sheet, ch_ChartDictionary(table, 0));
  // Three features: the image and the external object each get a cached object, the third gets
  // none and will only carry a copy of the image's entry number.
  const std::int32_t image = b.pointFeature(1663, b.node(100, 100));
  const std::int32_t external = b.pointFeature(1662, b.node(200, 100));
  const std::int32_t forged = b.pointFeature(1663, b.node(300, 100));
  int alive = 0;
  // The cache takes ownership through the unique_ptr. From here on the counter falls only when the
  // cache lets go of an object.
  output::CacheFeatureObject(table, ch_FeatureAt(table, image), std::make_unique<CountedObject>(alive));
  output::CacheFeatureObject(table, ch_FeatureAt(table, external), std::make_unique<CountedObject>(alive));
  ASSERT_EQ(alive, 2);
  // A copied value naming the image's entry: it is no address and no object of this feature.
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  std::uint8_t type = 0;
  // The test never writes attribute 1681 on the image itself; the value is there after the object
  // was cached.
  const std::uint8_t* value = ch_GetFeatureAttr(ch_FeatureAt(table, image), 1681, dictionary, &type, nullptr);
  ASSERT_NE(value, nullptr);
  // The paper-chart dictionary types it as a number: the entry's number.
  std::int32_t number = 0;
  // Copied bytewise, since the pointer leads to raw attribute bytes that need not be aligned for a
  // 32-bit integer.
  std::memcpy(&number, value, sizeof number);
  ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(table, forged), 1681, &number, dictionary, table, 0), 0);

  // Two features now carry the same entry number. Going by the number alone, this deletion would
  // destroy the image's object and leave a live feature with a dead entry.
  deleteByEdit(sheet, forged);
  EXPECT_EQ(alive, 2) << "the forged value destroyed nothing";

  // Rewriting the external object's feature: the object goes, the stored
  // feature holds no 1681 afterwards.
  ChFeatureEdit* edit = ch_BeginFeatureEdit(sheet, nullptr, external);
  ASSERT_NE(edit, nullptr);
  edit->flags |= kChEditGeometry;
  ASSERT_EQ(ch_CommitFeatureEdit(&edit), 0);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(ch_GetFeatureAttr(ch_FeatureAt(table, external), 1681, dictionary, nullptr, nullptr), nullptr);

  // The image still finds its object after the forged deletion, and its own deletion is what ends
  // it.
  deleteByEdit(sheet, image);
  EXPECT_EQ(alive, 0) << "the deleted image's own object";
  // The counter shows that the objects are gone; this shows that no empty entries stay in the
  // cache either.
  EXPECT_EQ(output::CachedObjectCount(table), 0u);
}

TEST_F(DocumentCharts, PriorityAndContextChangesTellTheViews) {
  _chart_* plan = cityChart("order.dcf");
  view.hints.clear();
  document->SetChartPriority(plan, 1234);
  EXPECT_EQ(document->GetChartPriority(plan), 1234);
  // The hints add up from here: one for the priority, a second for the move to the background, a
  // third for the move to the foreground.
  EXPECT_EQ(view.count(kHintActiveChartChanged), 1);
  EXPECT_EQ(document->HintCharts(), std::vector<_chart_*>{plan});
  ASSERT_EQ(document->MoveChartToBackground(plan), 1);
  EXPECT_EQ(view.count(kHintActiveChartChanged), 2);
  ASSERT_EQ(document->MoveChartToForeground(plan), 1);
  EXPECT_EQ(view.count(kHintActiveChartChanged), 3);
  // Never added to the document, so there is no entry whose priority could change, and the test
  // has to close it itself.
  _chart_* outside = app_test::makeCityPlanChart(m_folder.file("elsewhere.dcf"));
  document->SetChartPriority(outside, 5);
  EXPECT_EQ(view.count(kHintActiveChartChanged), 3) << "no change, no hint";
  Load_CloseChart(outside);
}

TEST_F(DocumentCharts, ThePresentationScaleIsOneInWysiwygModeElseViewOverChart) {
  _chart_* plan = cityChart("scale.dcf");
  document->SetActiveChart(plan);
  const double chartScale = Geod_GetScale(*plan->projection);
  ASSERT_GT(chartScale, 0);
  // Null stands for the active chart. With the view at 1:50000 and a chart at 1:25000 the result
  // would be 2.
  EXPECT_DOUBLE_EQ(document->GetPresentationScale(nullptr), document->GetScale() / chartScale);
  // The mode overrides the quotient altogether, so the result is compared exactly.
  document->Settings().wysiwyg = true;
  EXPECT_EQ(document->GetPresentationScale(plan), 1.0);
}

TEST_F(DocumentCharts, VisibilitySwapsTheScaleLimits) {
  _chart_* plan = cityChart("visible.dcf");
  ASSERT_EQ(document->IsChartVisible(plan), 1);
  // The return value is the visibility after the switch: 0 for hidden now, 1 for visible again.
  EXPECT_EQ(document->ToggleChartVisibility(plan), 0);
  EXPECT_EQ(document->IsChartVisible(plan), 0);
  EXPECT_EQ(document->ToggleChartVisibility(plan), 1);
  _chart_* outside = app_test::makeCityPlanChart(m_folder.file("outside.dcf"));
  // Here 0 doesn't mean hidden by this call: nothing was switched, and the result alone can't tell
  // the two apart.
  EXPECT_EQ(document->ToggleChartVisibility(outside), 0) << "a chart in neither context";
  Load_CloseChart(outside);
}

TEST_F(DocumentCharts, CoordinatesGoToTheClipboardAndComeBack) {
  // The format option is shared, so it is set here and the text doesn't depend on what ran before.
  Tool_SetOption(TOOL_OPT_COORD_FORMAT, 0);
  ASSERT_TRUE(document->CopyCoordinateToClipboard(47.5 * kDegree, -122.25 * kDegree));
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_EQ(text, document->CoordinateText(47.5 * kDegree, -122.25 * kDegree));
  EXPECT_NE(text.find(' '), std::string::npos);
  double lat = 0, lon = 0;
  ASSERT_EQ(document->PasteCoordinateFromClipboard(&lat, &lon), 1);
  // The way through text rounds the value. 1e-6 radians, about 0.2 seconds of arc, leaves room for
  // that.
  EXPECT_NEAR(lat, 47.5 * kDegree, 1e-6);
  EXPECT_NEAR(lon, -122.25 * kDegree, 1e-6);

  // The letter gives the sign, so 20W is read as -20. A colon may stand between the two and text
  // after the longitude is ignored, but a missing longitude or a latitude that isn't a number
  // fails the whole pair.
  const struct {
    const char* text;
    bool read;
    double lat, lon;  // degrees
  } cases[] = {{"10N 20E", true, 10, 20},          {"10N : 20W", true, 10, -20}, {"10N : 20W extra", true, 10, -20},
               {"10N", false, 0, 0},               {"", false, 0, 0},            {"abc 20E", false, 0, 0},
               {"10.5N 20.25E", true, 10.5, 20.25}};
  for (const auto& c : cases) {
    double a = 0, b = 0;
    EXPECT_EQ(ReadCoordinatePair(c.text, &a, &b), c.read) << c.text;
    // After a failed reading the two outputs are not compared with anything.
    if (!c.read) continue;
    EXPECT_NEAR(a, c.lat * kDegree, 1e-6) << c.text;
    EXPECT_NEAR(b, c.lon * kDegree, 1e-6) << c.text;
  }
  // Only the first 128 bytes are read: a longitude behind them is missing.
  QGuiApplication::clipboard()->setText(QString::fromStdString("10N" + std::string(130, ' ') + "20E"));
  // The text is 3 + 130 + 3 = 136 bytes long and the longitude begins at offset 133, so what is
  // read holds only the latitude.
  EXPECT_EQ(document->PasteCoordinateFromClipboard(&lat, &lon), 0);
  QGuiApplication::clipboard()->setText(QString());
  EXPECT_EQ(document->PasteCoordinateFromClipboard(&lat, &lon), 0);
}

TEST_F(DocumentCharts, TheHairCrossTellsTheViewsOnlyOfAChange) {
  HairCross values = document->GetHairCross();
  view.hints.clear();
  // Writing back the values just read must stay silent; the document compares before it tells the
  // views.
  document->SetHairCross(values);
  EXPECT_EQ(view.count(kHintHairCrossChanged), 0);
  values.width += 2;
  document->SetHairCross(values);
  EXPECT_EQ(view.count(kHintHairCrossChanged), 1);
  document->OnToggleHairCross();
  EXPECT_EQ(view.count(kHintHairCrossChanged), 2);
  // The local copy still has the state from before the command, so the expected value is its
  // opposite.
  EXPECT_EQ(document->GetHairCross().enable, values.enable ? 0 : 1);
}

TEST_F(DocumentCharts, TheInterfaceFontIsStoredAndSentToTheViews) {
  view.hints.clear();
  // An empty name is refused before anything is sent, so the views don't rebuild their fonts for
  // nothing.
  EXPECT_FALSE(document->SetInterfaceFont("", 10));
  EXPECT_EQ(view.count(kHintInterfaceFont), 0);
  ASSERT_TRUE(document->SetInterfaceFont("DejaVu Sans Mono", 11));
  // Name and size share one entry, separated by a semicolon.
  EXPECT_EQ(settings().readString("Settings", "FontName", ""), "DejaVu Sans Mono;11");
  EXPECT_EQ(view.count(kHintInterfaceFont), 1);
  EXPECT_TRUE(static_cast<bool>(document->GetTextFont()));
}

TEST_F(DocumentCharts, TheShowMaskCommandsToggleTheirBitOnly) {
  const std::int32_t before = document->Settings().pcShowMode;
  for (const std::int32_t bit : {1, 2, 4, 8, 16}) {
    const bool was = document->ShowMaskBit(bit);
    document->ToggleShowMask(bit);
    EXPECT_NE(document->ShowMaskBit(bit), was) << bit;
    // The exclusive or leaves just the bits that changed. With a mask of 5 and bit 2, the new mask
    // is 7 and 7 ^ 5 = 2.
    EXPECT_EQ(document->Settings().pcShowMode ^ before, bit) << "the other bits stay";
    // Toggling back lets each bit start from the same mask, so the comparison with the first value
    // holds in every round.
    document->ToggleShowMask(bit);
    EXPECT_EQ(document->Settings().pcShowMode, before);
  }
}

TEST_F(DocumentCharts, TheMarkerStartsFromTheActiveChartsCentre) {
  GeodGeoPoint start = document->MarkerStartPoint();
  // With neither a marker nor an active chart, both coordinates fall back to 0.
  EXPECT_EQ(start.lat, 0);
  EXPECT_EQ(start.lon, 0);
  _chart_* plan = cityChart("centre.dcf");
  export_kit::ChartBuilder b(plan, ch_ChartDictionary(plan->featureTable, 0));
  // Two nodes span the chart. ch_FitBorder then takes the border from them and has to run before
  // the border is read.
  b.node(0, 0);
  b.node(5000, 5000);
  ch_FitBorder(&plan->topology);
  document->SetActiveChart(plan);
  double border[4] = {};
  ASSERT_EQ(Load_GetChartGeoBorder(plan, border), 0);
  start = document->MarkerStartPoint();
  // The border holds latitude, longitude, latitude, longitude, so indices 0 and 2 give the middle
  // latitude, 1 and 3 the middle longitude.
  EXPECT_NEAR(start.lat, (border[0] + border[2]) / 2, 1e-12);
  EXPECT_NEAR(start.lon, (border[1] + border[3]) / 2, 1e-12);

  // DBL_MAX marks a coordinate as not set. The two are treated separately: the latitude is kept
  // and only the longitude comes from the chart.
  document->SetMarker({1.0, DBL_MAX});
  start = document->MarkerStartPoint();
  EXPECT_EQ(start.lat, 1.0) << "a set coordinate is kept";
  EXPECT_NEAR(start.lon, (border[1] + border[3]) / 2, 1e-12);

  // A marker with just one coordinate set doesn't count as a marker.
  EXPECT_FALSE(document->GoToMarker()) << "no marker yet";
  EXPECT_FALSE(document->IsMarkerShown());
  document->PlaceMarker({0.8, 0.2});
  EXPECT_TRUE(document->IsMarkerShown()) << "the first marker shows its crosshair";
  // Hides the crosshair that the first marker switched on. The next marker must respect that, yet
  // going to it works while it is hidden.
  document->ToggleMarkerCrosshair();
  document->PlaceMarker({0.81, 0.2});
  EXPECT_FALSE(document->IsMarkerShown()) << "later ones leave it";
  EXPECT_TRUE(document->GoToMarker());
}

TEST_F(DocumentCharts, TheEditionSwitchesChangeOnlyWhatTheChartHas) {
  const std::filesystem::path cell = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  _chart_* enc = document->OpenChartFile(cell.string());
  ASSERT_NE(enc, nullptr);
  _chart_* plan = cityChart("plan.dcf");
  // -1 leaves an edition as it is. The rows build on each other: the first 0 for edition 3 is a
  // change, the repeated 0 is not, and 1 is a change again, so their order matters.
  const struct {
    _chart_* chart;
    int edition2, edition3;
    bool changed;
  } cases[] = {{enc, 0, -1, false},  // the cell has no edition-2 dictionary
               {enc, -1, 0, true},  {enc, -1, 0, false}, {enc, 1, 1, true},
               {plan, 0, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(document->SetS57Display(c.chart, c.edition2, c.edition3), c.changed)
        << c.edition2 << "," << c.edition3;
  _chart_* outside = app_test::makeCityPlanChart(m_folder.file("outside.dcf"));
  EXPECT_FALSE(document->SetS57Display(outside, 0, 0)) << "no entry in the context";
  Load_CloseChart(outside);

  // The command acts on the whole document and has already set the cell's edition 3 display to 0.
  // Setting 0 again is therefore no change.
  document->OnToggleS57Display(kCmdShowEncObjects);
  EXPECT_FALSE(document->ShowsEnc());
  EXPECT_FALSE(document->SetS57Display(enc, -1, 0)) << "the ENC switch turned it off already";
  document->OnToggleS57Display(kCmdShowEncObjects);
  // The second command switched the display on again, so the same call now finds something to
  // change.
  EXPECT_TRUE(document->SetS57Display(enc, -1, 0)) << "and back on";
}

}  // namespace
}  // namespace app

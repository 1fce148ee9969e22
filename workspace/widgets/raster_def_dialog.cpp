#include "workspace/widgets/raster_def_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>

#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "workspace/chart_raster_extent.h"
#include "workspace/ctx_sheet_doc.h"

namespace {

constexpr int kResolutions[] = {50, 96, 120, 150, 200, 300, 400, 500, 600, 1200};
constexpr int kHighestResolution = 1200;

std::string sized(std::int64_t value, bool space, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld%s%s", static_cast<long long>(value), space ? " " : "", unit);
  return text;
}

}  // namespace

std::string RasterSizeText(std::int64_t n, bool space) {
  if (n < 0) n = 0;
  if (n <= 9999) return sized(n, false, "");
  if (n <= 10239999) return sized(n >> 10, space, "K");
  if (n > 1048575999) return sized(n >> 30, space, "G");
  return sized(n >> 20, space, "M");
}

std::string RasterRoundedSizeText(double x, bool space) {
  if (x < 0) x = 0;
  const auto rounded = [](double v) { return static_cast<std::int64_t>(std::llround(v)); };
  if (x < 10000) return sized(rounded(x), false, "");
  if (x < 10240000) return sized(rounded(x / 1024), space, "K");
  if (x < 1048576000) return sized(rounded(x / 1048576), space, "M");
  return sized(rounded(x / 1073741824), space, "G");
}

RasterResult ComputeRasterResult(int resolution, int depth, int width, int height, int screenDpi) {
  const double divisor = std::max(screenDpi, 1);
  const std::int64_t w = std::llround(static_cast<double>(resolution) * width / divisor);
  const std::int64_t h = std::llround(static_cast<double>(resolution) * height / divisor);
  const double bytesPerPixel = depth > 32 ? 4.0 : std::max(depth, 1) / 8.0;
  const double memory = bytesPerPixel * static_cast<double>(w) * static_cast<double>(h);
  const std::int64_t colours = depth <= 0 ? 1 : std::int64_t{1} << std::min(depth, 24);
  RasterResult result;
  result.dimension = RasterSizeText(w, false) + " X " + RasterSizeText(h, false) + " pix";
  result.memory = RasterRoundedSizeText(memory, true);
  result.colours = RasterSizeText(colours, true);
  return result;
}

CRasterDefDlg::CRasterDefDlg(QWidget* parent, _chart_* chart, CtxSheetDoc* document, bool geoTiff) : QDialog(parent) {
  setObjectName(QString::number(kDlgRasterDef));
  setWindowTitle("Define Raster Parameters");
  m_screenDpi = platform::ui::screenMetrics().pixelsPerInchY;
  m_resolution = m_screenDpi;
  m_depths = geoTiff ? std::vector<int>{1, 4, 8, 24} : std::vector<int>{1, 4, 8, 24, 32};
  // The chart's extent in pixels at the screen's resolution, the context put back afterwards.
  if (ZizEdovive* view = document ? document->GetForegroundContext() : nullptr) {
    SoleChartScope sole(view, chart);
    int column = 0, row = 0;
    if (sole.HasChart() && FitViewToChartRaster(view, chart, m_screenDpi, column, row)) {
      m_width = column - 1;
      m_height = row - 1;
    }
  }

  m_resolutionCombo = new QComboBox(this);
  m_resolutionCombo->setObjectName(QString::number(kCtlRasterResolution));
  m_resolutionCombo->setEditable(true);
  m_resolutionCombo->setInsertPolicy(QComboBox::NoInsert);
  for (const int dpi : kResolutions) m_resolutionCombo->addItem(QString::number(dpi), dpi);
  const int screenItem = m_resolutionCombo->findData(m_screenDpi);
  if (screenItem >= 0) m_resolutionCombo->setCurrentIndex(screenItem);
  else m_resolutionCombo->setEditText(QString::number(m_screenDpi));
  m_depthCombo = new QComboBox(this);
  m_depthCombo->setObjectName(QString::number(kCtlRasterDepth));
  for (const int depth : m_depths) m_depthCombo->addItem(QString::number(depth), depth);
  m_depthCombo->setCurrentIndex(m_depthCombo->findData(8));
  const auto readOnly = [this](int id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    return edit;
  };
  m_dimension = readOnly(kCtlRasterDimension);
  m_memory = readOnly(kCtlRasterMemory);
  m_colours = readOnly(kCtlRasterColours);

  auto* form = new QFormLayout;
  auto* resolutionRow = new QHBoxLayout;
  resolutionRow->addWidget(m_resolutionCombo);
  resolutionRow->addWidget(new QLabel("dpi", this));
  auto* depthRow = new QHBoxLayout;
  depthRow->addWidget(m_depthCombo);
  depthRow->addWidget(new QLabel("bpp", this));
  form->addRow("Raster resolution", resolutionRow);
  form->addRow("Color resolution", depthRow);
  form->addRow("Raster dimension", m_dimension);
  form->addRow("Memory size", m_memory);
  form->addRow("Number of colors", m_colours);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &CRasterDefDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRasterDefDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(m_resolutionCombo, &QComboBox::editTextChanged, this, [this] { Recompute(); });
  connect(m_resolutionCombo, &QComboBox::activated, this, [this](int item) {
    m_resolutionCombo->setEditText(m_resolutionCombo->itemText(item));
    Recompute();
  });
  connect(m_depthCombo, &QComboBox::activated, this, [this] { Recompute(); });
  Recompute();
}

void CRasterDefDlg::ReadCombos() {
  m_resolution = std::atoi(m_resolutionCombo->currentText().toStdString().c_str());
  m_depth = std::atoi(m_depthCombo->currentText().toStdString().c_str());
}

void CRasterDefDlg::Recompute() {
  ReadCombos();
  const RasterResult result = ComputeRasterResult(m_resolution, m_depth, m_width, m_height, m_screenDpi);
  m_dimension->setText(QString::fromStdString(result.dimension));
  m_memory->setText(QString::fromStdString(result.memory));
  m_colours->setText(QString::fromStdString(result.colours));
}

void CRasterDefDlg::accept() {
  ReadCombos();
  if (std::find(m_depths.begin(), m_depths.end(), m_depth) == m_depths.end()) {
    platform::ui::messageBox("Error! Not stantard color resolution.", {}, platform::ui::kOk | platform::ui::kIconError);
    return;
  }
  if (m_resolution < 1 || m_resolution > kHighestResolution) {
    platform::ui::messageBox("Error! Raster resolution should be from interval from 1 to 1200 dpi.", {},
                             platform::ui::kOk | platform::ui::kIconError);
    return;
  }
  QDialog::accept();
}

void CRasterDefDlg::reject() {
  ReadCombos();
  QDialog::reject();
}

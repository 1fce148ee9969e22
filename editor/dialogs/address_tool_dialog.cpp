/*
 * Walks through groups of address points that share a name and lets the user copy a matching
 * street to each group. UpdateCandidates shows the group of m_row: it selects its points, moves
 * the view to them and lists the ranked street names in range. Accept and Ignore both go through
 * Next, which copies the chosen street or nothing, takes the group out of the active query set and
 * moves m_row to the next address point left there. The document's selection is shared state: the
 * addresses stay selected while the highlighted streets come and go. When no address point is
 * left, the dialog closes itself.
 */
#include "editor/dialogs/address_tool_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <climits>

#include "chart/model/chart_handle.h"
#include "chart/model/element_extent.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/address_matching.h"
#include "editor/address_streets.h"
#include "editor/drask_editor_doc.h"
#include "editor/undo_scope.h"
#include "platform/win/codepage.h"
#include "support/geodesy/projection.h"

using chart::model::FeatureRow;

namespace {

// The two tables run in parallel by combo box index. The last range, 0, means no limit, and its
// index 4 is also written out where the all-streets box is enabled.
constexpr int kRanges[] = {100, 500, 1000, 10000, 0};
constexpr const char* kRangeTexts[] = {"100 m", "500 m", "1000 m", "10 000 m", "everywhere"};
constexpr double kSinglePointScale = 20000;
constexpr double kGroupScaleMargin = 10000;

QString shown(const std::string& text) {
  return QString::fromStdU16String(platform::win::toUtf16(text, platform::win::ansiCodePage()));
}
std::u16string wide(const std::string& text) { return platform::win::toUtf16(text, platform::win::ansiCodePage()); }
std::string narrow(const QString& text) {
  return platform::win::fromUtf16(text.toStdU16String(), platform::win::ansiCodePage());
}

bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (editor::AddressUpper(a[i]) != editor::AddressUpper(b[i])) return false;
  return true;
}

// The node position of a point feature.
bool nodeOf(_chart_* chart, std::int32_t row, _xy_& at) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record || FeatureRow(record).geometryKind() != kChGeomPoint) return false;
  if (FeatureRow(record).geometryElementKind() != kChKindNode) return false;
  const auto node = chart::model::Elements(&chart->topology).nodes()[FeatureRow(record).geometryIndex()];
  at = node.position();
  return true;
}

// The line geometry's box of a street, false without a line.
bool streetBox(_chart_* chart, std::int32_t row, editor::UnitBox& box) {
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  if (!record || FeatureRow(record).geometryElementKind() != kChKindLine || !FeatureRow(record).hasGeometry())
    return false;
  const std::int32_t line = FeatureRow(record).geometryIndex();
  // The extent is brought up to date before the box is read from the line.
  ch_UpdateLineExtent(&chart->topology, line);
  const ChExtent& e = chart::model::Elements(&chart->topology).lines()[line].box();
  box = {e.xmin, e.ymin, e.xmax, e.ymax};
  return true;
}

}  // namespace

int& AddressToolDlg::RangeChoice() {
  static int choice = 1;
  return choice;
}

bool& AddressToolDlg::AutoIgnore() {
  static bool on = false;
  return on;
}

AddressToolDlg::AddressToolDlg(DraskEditorDoc* document, std::int32_t row, QWidget* parent)
    : QDialog(parent), m_document(document), m_row(row) {
  setObjectName(QString::number(kAddressToolId));
  setWindowTitle(QStringLiteral("Address Tool"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  m_addresses = new QGroupBox(QStringLiteral("Addresses"), this);
  m_addresses->setObjectName(QStringLiteral("730"));
  m_nameLabel = new QLabel(m_addresses);
  m_nameLabel->setObjectName(QStringLiteral("729"));
  (new QVBoxLayout(m_addresses))->addWidget(m_nameLabel);
  layout->addWidget(m_addresses);
  auto* streets = new QGroupBox(QStringLiteral("Street names"), this);
  auto* streetLayout = new QVBoxLayout(streets);
  auto* buttons = new QHBoxLayout;
  m_accept = new QPushButton(QStringLiteral("Accept"), streets);
  m_accept->setObjectName(QStringLiteral("1"));
  auto* ignore = new QPushButton(QStringLiteral("Ignore"), streets);
  ignore->setObjectName(QStringLiteral("731"));
  auto* overview = new QPushButton(QStringLiteral("Overview"), streets);
  overview->setObjectName(QStringLiteral("735"));
  for (QPushButton* b : {m_accept, ignore, overview}) {
    // No button answers the Enter key, so a street is not accepted by a stray key press.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  streetLayout->addLayout(buttons);
  m_candidates = new QListWidget(streets);
  m_candidates->setObjectName(QStringLiteral("728"));
  streetLayout->addWidget(m_candidates);
  layout->addWidget(streets);
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionLayout = new QVBoxLayout(options);
  optionLayout->addWidget(new QLabel(QStringLiteral("Search streets in range:"), options));
  m_range = new QComboBox(options);
  m_range->setObjectName(QStringLiteral("733"));
  for (const char* text : kRangeTexts) m_range->addItem(QString::fromLatin1(text));
  // Set before the signals are connected, so restoring the remembered range does not start a
  // search.
  m_range->setCurrentIndex(std::clamp(RangeChoice(), 0, 4));
  m_allStreets = new QCheckBox(QStringLiteral("All streets in range"), options);
  m_allStreets->setObjectName(QStringLiteral("734"));
  m_allStreets->setEnabled(m_range->currentIndex() != 4);
  m_autoIgnore = new QCheckBox(QStringLiteral("Auto-ignore empty streets list"), options);
  m_autoIgnore->setObjectName(QStringLiteral("732"));
  m_autoIgnore->setChecked(AutoIgnore());
  for (QWidget* w : std::initializer_list<QWidget*>{m_range, m_allStreets, m_autoIgnore}) optionLayout->addWidget(w);
  layout->addWidget(options);

  connect(m_accept, &QPushButton::clicked, this, [this] { accepted(true); });
  connect(ignore, &QPushButton::clicked, this, [this] { accepted(false); });
  connect(overview, &QPushButton::clicked, this, [this] { UpdateCandidates(); });
  connect(m_allStreets, &QCheckBox::clicked, this, [this] { UpdateCandidates(); });
  connect(m_range, &QComboBox::currentIndexChanged, this, [this](int index) {
    RangeChoice() = index;
    m_allStreets->setEnabled(index != 4);
    UpdateCandidates();
  });
  connect(m_autoIgnore, &QCheckBox::toggled, this, [](bool on) { AutoIgnore() = on; });
  connect(m_candidates, &QListWidget::currentRowChanged, this, [this] { OnStreetSelChange(); });
  m_document->CollapseTree();
  UpdateCandidates();
}

int AddressToolDlg::rangeMetres() const { return kRanges[std::clamp(m_range->currentIndex(), 0, 4)]; }

// Rebuilds the whole display from m_row and the current options, scanning all live features of the
// chart each time. The list's signals are blocked, so clearing and filling it does not run
// OnStreetSelChange; the highlighted rows are therefore dropped here, together with the selection.
void AddressToolDlg::UpdateCandidates() {
  m_highlightedStreets.clear();
  m_name.clear();
  m_document->ClearSelection(1);
  const QSignalBlocker quiet(m_candidates);
  m_candidates->clear();
  _chart_* chart = m_document->GetActiveChart();
  const std::string name = chart && m_row >= 0 ? editor::AddressDisplayName(chart, m_row) : std::string();
  if (!name.empty()) {
    m_name = name;
    m_nameLabel->setText(shown(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    const std::vector<std::int32_t> group = editor::ObjectsNamed(chart, city_plan::kClassAddressPoint, name);
    bool placed = false;
    // The box starts inside out, so the first point sets all four sides. Points (10, 40) and (30,
    // 20) give 10, 20, 30, 40. Addresses without a node do not widen it but still count as part of
    // the group.
    editor::UnitBox box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const std::int32_t row : group) {
      _xy_ at{};
      if (!nodeOf(chart, row, at)) continue;
      placed = true;
      box = {std::min(box.x0, at.x), std::min(box.y0, at.y), std::max(box.x1, at.x), std::max(box.y1, at.y)};
    }
    if (placed) {
      // A box without any extent cannot be zoomed to, so a single place gets a fixed scale.
      // Otherwise the margin is added to the scale read after the zoom: 15000 becomes 25000.
      if (box.x0 == box.x1 && box.y0 == box.y1) {
        m_document->CentreOnChartPoint({box.x0, box.y0}, chart);
        m_document->SetScaleAtCenter(kSinglePointScale);
      } else {
        m_document->ZoomToChartRect({box.x0, box.y0, box.x1, box.y1}, chart);
        m_document->SetScaleAtCenter(m_document->GetScale() + kGroupScaleMargin);
      }
      m_document->UpdateViews(1);
    }
    for (const std::int32_t row : group) m_document->AddSelection(kChObjectFeature, row, 0, &chart->topology, chart);
    const int count = static_cast<int>(group.size());
    m_addresses->setTitle(QString::asprintf("%d address", count) + (count > 1 ? QStringLiteral("es") : QString()));

    const int range = rangeMetres();
    // The box may still be checked while disabled, so an unlimited range overrules it here.
    const bool allStreets = range != 0 && m_allStreets->isChecked();
    const GeodProjection* projection = chart->projection;
    // Metres on the ground for one chart unit: a scale of 200000 with 100 units per mm gives
    // 200000 / 100000 = 2. Without a usable projection a unit counts as one metre.
    const double unit = projection && projection->unitsPerMm > 0 ? projection->scale / (1000 * projection->unitsPerMm) : 1;
    std::vector<std::u16string> names;
    for (const std::int32_t row : chart::model::FeatureRows(chart->featureTable).liveRows()) {
      ChFeature* record = ch_FeatureAt(chart->featureTable, row);

      editor::UnitBox street{};
      // The class is tested first, so line extents are updated for roads only.
      if (!FeatureRow(record).hasClass() || FeatureRow(record).classCode() != city_plan::kClassRoad ||
          !streetBox(chart, row, street))
        continue;
      const std::string streetName = editor::AddressDisplayName(chart, row);
      if (streetName.empty()) continue;
      const std::u16string streetWide = wide(streetName);
      const bool alike = sameIgnoringCase(streetWide, wide(name));
      // Without a placed address there is no box to measure from, and null is passed instead.
      if (!editor::StreetInRange(placed ? &box : nullptr, street, unit, range, alike)) continue;
      // A street made of several features is listed once, in the spelling met first; case does not
      // tell names apart.
      if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return sameIgnoringCase(n, streetWide); }))
        names.push_back(streetWide);
    }
    for (const editor::RankedStreet& street : editor::RankStreets(names, wide(name), allStreets))
      m_candidates->addItem(QString::fromStdU16String(street.name));
  } else {
    m_nameLabel->clear();
  }
  // The refilled list has no choice yet, and its blocked signals could not have switched the
  // button off.
  m_accept->setEnabled(false);
  setFocus();
}

// Replaces the highlight of the previous street by that of the current one, leaving the selected
// addresses alone. The rows are kept in m_highlightedStreets because the list no longer tells
// which street was current before.
void AddressToolDlg::OnStreetSelChange() {
  m_accept->setEnabled(m_candidates->currentRow() >= 0);
  _chart_* chart = m_document->GetActiveChart();
  for (const std::int32_t row : m_highlightedStreets)
    m_document->RemoveSelectionMatching(kChObjectFeature, row, 0, &chart->topology, chart);
  m_highlightedStreets.clear();
  if (!chart || !m_candidates->currentItem()) return;
  // The name is converted back to the code page, and all roads bearing it are highlighted.
  m_highlightedStreets =
      editor::ObjectsNamed(chart, city_plan::kClassRoad, narrow(m_candidates->currentItem()->text()));
  for (const std::int32_t row : m_highlightedStreets)
    m_document->AddSelection(kChObjectFeature, row, 0, &chart->topology, chart);
}

bool AddressToolDlg::Next(bool accept) {
  _chart_* chart = m_document->GetActiveChart();
  if (!chart) return false;
  m_document->BeginWaitCursor();
  // The choice must be read before the list is cleared. Signals are not blocked here, so clearing
  // a list with a current street also removes its highlight through OnStreetSelChange.
  const std::string chosen = accept && m_candidates->currentItem() ? narrow(m_candidates->currentItem()->text()) : "";
  m_candidates->clear();
  const std::vector<std::int32_t> group = editor::ObjectsNamed(chart, city_plan::kClassAddressPoint, m_name);
  if (accept && !group.empty() && !chosen.empty()) {
    const std::vector<std::int32_t> streets = editor::ObjectsNamed(chart, city_plan::kClassRoad, chosen);
    if (!streets.empty()) {
      m_document->ClearSelection(1);
      // The undo step is opened only once there is a street to copy, so ignoring a group leaves no
      // step behind. Of several roads with the name, the last is the source.
      editor::UndoScope step(*m_document, "Copy street to addresses");
      editor::CopyStreetToAddresses(chart, streets.back(), group);
      step.close();
    }
  }
  const int active = m_document->GetActiveQuerySet();
  bool more = false;
  // The active set is counted from 1, with 0 for none, while the calls take an index from 0.
  // Without a set in use there is no next address.
  if (active > 0 && m_document->QueriedSet(active - 1).inUse) {
    // Only rows that are in the set now are passed on: group 4, 7, 9 and members 7, 9, 12 give 7
    // and 9. This happens for ignored groups too.
    std::vector<std::int32_t> leaving;
    const std::vector<std::int32_t> members = m_document->QueriedRows(active - 1);
    for (const std::int32_t row : group)
      if (std::find(members.begin(), members.end(), row) != members.end()) leaving.push_back(row);
    if (!leaving.empty()) m_document->AddRemoveQueried(active - 1, leaving);
    m_row = -1;
    // The set is read again after the removal, and its first live address point becomes the next
    // one.
    for (const std::int32_t row : m_document->QueriedRows(active - 1)) {
      ChFeature* record = ch_IsRowFree(chart->featureTable, row) ? nullptr : ch_FeatureAt(chart->featureTable, row);
      if (record && FeatureRow(record).hasClass() && FeatureRow(record).classCode() == city_plan::kClassAddressPoint) {
        m_row = row;
        break;
      }
    }
    if (m_row >= 0) {
      UpdateCandidates();
      more = true;
    }
  }
  m_document->EndWaitCursor();
  if (!more) reject();
  return more;
}

void AddressToolDlg::accepted(bool accept) {
  // Skipped groups go through Next(false), so nothing is copied to them. Progress depends on Next
  // taking the shown group out of the set; a group left there would be found again.
  bool more = Next(accept);
  while (more && m_autoIgnore->isChecked() && m_candidates->count() == 0) more = Next(false);
}

// Esc and closing the window also come here through QDialog, so the addresses and streets do not
// stay selected.
void AddressToolDlg::reject() {
  m_document->ClearSelection(1);
  QDialog::reject();
}

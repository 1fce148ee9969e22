/*
 * Edits a word of layer bits through a list whose lines read "+" for on and "-" for off. The word
 * is the only record of what is on: each change rewrites it and then refreshes the texts from it.
 * The bit rules sit in lineOn and Toggled, which need no widget. Cancel does not restore the word,
 * so a caller must look at the dialog's result before it takes Word().
 */
#include "editor/dialogs/metric_layers_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr std::uint32_t kNodes = 0x1;
constexpr std::uint32_t kEdgesShared = 0x2;
constexpr std::uint32_t kLines = 0x4;
constexpr std::uint32_t kAreas = 0x8;
constexpr std::uint32_t kEdges = 0x10;
constexpr std::uint32_t kSoundings = 0x20;
constexpr const char* kNames[] = {"Nodes", "Edges", "Soundings", "Lines", "Areas"};

// Edges and soundings count as on only when their own bit and the shared 0x2 are both set, so 0x10
// alone reads as off. The case numbers must keep the order of kNames.
bool lineOn(std::uint32_t word, int line) {
  switch (line) {
    case 0: return word & kNodes;
    case 1: return (word & (kEdges | kEdgesShared)) == (kEdges | kEdgesShared);
    case 2: return (word & (kSoundings | kEdgesShared)) == (kSoundings | kEdgesShared);
    case 3: return word & kLines;
    case 4: return word & kAreas;
    default: return false;
  }
}

QPushButton* layersButton(const char* text, int id, QWidget* parent) {
  // Dialog buttons are auto-default unless told otherwise; turning that off leaves Enter to OK,
  // whichever button has the focus.
  auto* made = new QPushButton(QString::fromLatin1(text), parent);
  made->setObjectName(QString::number(id));
  made->setAutoDefault(false);
  return made;
}

}  // namespace

std::uint32_t MetricLayersDialog::Toggled(std::uint32_t word, int line) {
  const bool on = lineOn(word, line);
  switch (line) {
    case 0: return word ^ kNodes;
    case 1:
      if (!on) return word | kEdges | kEdgesShared;
      word &= ~kEdges;
      return (word & kSoundings) ? word : word & ~kEdgesShared;
    case 2:
      if (!on) return word | kSoundings | kEdgesShared;
      word &= ~kSoundings;
      return (word & kEdges) ? word : word & ~kEdgesShared;
    case 3: return word ^ kLines;
    case 4: return word ^ kAreas;
    default: return word;
  }
}

MetricLayersDialog::MetricLayersDialog(std::uint32_t word, bool linesAndAreas, QWidget* parent)
    : QDialog(parent), m_word(word), m_linesAndAreas(linesAndAreas) {
  setObjectName(QString::number(kMetricLayersDialogId));
  setWindowTitle(QStringLiteral("Spatial layers"));
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kMetricLayersListId));
  // The items must exist before refreshTexts, which uses item(i) unchecked.
  for (int i = 0; i < lineCount(); ++i) m_list->addItem(QString());
  refreshTexts();
  auto* ok = layersButton("OK", 1, this);
  ok->setDefault(true);
  auto* cancel = layersButton("Cancel", 2, this);
  auto* all = layersButton("Select all", kMetricLayersSelectAllId, this);
  auto* none = layersButton("Unselect all", kMetricLayersUnselectAllId, this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {ok, cancel, all, none}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(all, &QPushButton::clicked, this, [this] { SelectAll(); });
  connect(none, &QPushButton::clicked, this, [this] { UnselectAll(); });
  // A selection change toggles the newly selected line; a click on the
  // line already selected toggles it too.
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    // A press on another line moves the row first, which toggles here, and then reports
    // itemPressed. That handler moves the flag to m_pressChangedRow, so the click ending the same
    // press does not toggle the line back.
    m_rowJustChanged = true;
    if (row >= 0) ToggleLine(row);
  });
  connect(m_list, &QListWidget::itemPressed, this, [this](QListWidgetItem*) {
    m_pressChangedRow = m_rowJustChanged;
    m_rowJustChanged = false;
  });
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!m_pressChangedRow) ToggleLine(m_list->row(item));
    m_pressChangedRow = false;
  });
}

void MetricLayersDialog::ToggleLine(int line) {
  if (line < 0 || line >= lineCount()) return;
  m_word = Toggled(m_word, line);
  refreshTexts();
}

void MetricLayersDialog::SelectAll() {
  // 0x33 is nodes, edges, soundings and the shared bit; with lines and areas it becomes 0x3f. The
  // word is replaced as a whole, while Toggled keeps bits it does not know.
  m_word = 0x33 | (m_linesAndAreas ? kLines | kAreas : 0u);
  refreshTexts();
}

void MetricLayersDialog::UnselectAll() {
  m_word = 0;
  refreshTexts();
}

void MetricLayersDialog::refreshTexts() {
  for (int i = 0; i < lineCount(); ++i)
    m_list->item(i)->setText(QString::fromLatin1(lineOn(m_word, i) ? "+  " : "-  ") + QString::fromLatin1(kNames[i]));
}

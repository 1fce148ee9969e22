/*
 * Lets the user edit the tree view's description flags and sets up the chart list of the
 * inspection document. RunObjectDescription copies the flags from the first tree view into the
 * dialog and writes them back only after OK. The chart list adds its two column flags on
 * construction, then fills its rows, buttons and menu in OnInitDialog.
 */
#include "workspace/widgets/ctx_insp_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/qt_support.h"
#include "platform/ui/screen_metrics.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/ctx_tree_view.h"

namespace {

struct DescriptionBox {
  int id;
  const char* text;
  std::uint32_t bit;
};
// In the order the boxes stand.
constexpr DescriptionBox kBoxes[] = {
    {1211, "Record ID", 0x1}, {1213, "Object ID", 0x2},     {1212, "Acronym", 0x8},
    {1214, "Version", 0x80},  {1216, "Descriptor", 0x200}, {1215, "Group", 0x800},
};

CtxTreeView* TreeOf(CtxSheetDoc& document) {
  for (platform::ui::View* view : document.Views())
    if (auto* tree = dynamic_cast<CtxTreeView*>(view)) return tree;
  return nullptr;
}

}  // namespace

CtxObjDescrDlg::CtxObjDescrDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kTemplate));
  setWindowTitle("Object description");
  auto* layout = new QHBoxLayout(this);
  auto* group = new QGroupBox("Options", this);
  auto* boxes = new QVBoxLayout(group);
  for (const DescriptionBox& entry : kBoxes) {
    auto* box = new QCheckBox(entry.text, group);
    box->setObjectName(QString::number(entry.id));
    const std::uint32_t bit = entry.bit;
    // Changes one bit and keeps the rest: clearing "Descriptor" in 0x210 leaves 0x10, which has no
    // box. The clicked signal comes from the user, not from setChecked, so SetFlags does not
    // trigger this.
    connect(box, &QCheckBox::clicked, this, [this, bit](bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); });
    boxes->addWidget(box);
  }
  layout->addWidget(group);
  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  layout->addLayout(buttons);
}

void CtxObjDescrDlg::SetFlags(std::uint32_t flags) {
  m_flags = flags;
  for (const DescriptionBox& entry : kBoxes) Box(entry.id)->setChecked((flags & entry.bit) != 0);
}

// Finds the box by the object name given in the constructor; an id outside kBoxes gives null.
QCheckBox* CtxObjDescrDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

// Returns false without a tree view or on Cancel. OK returns true even when no flag differs.
bool RunObjectDescription(CtxSheetDoc& document, QWidget* parent) {
  CtxTreeView* tree = TreeOf(document);
  if (!tree) return false;
  CtxObjDescrDlg dialog(parent);
  dialog.SetFlags(tree->GetDescriptionMode());
  if (dialog.exec() != QDialog::Accepted) return false;
  tree->SetDescriptionMode(dialog.Flags());
  return true;
}

CtxInspChartListDlg::CtxInspChartListDlg(CtxSheetDoc* document, QWidget* parent)
    : CtxChartListDlg(document, kTemplate, parent) {
  SetColumnFlags(ColumnFlags() | kWordActive | kWordTransparent);
}

// The colour count is negative on displays with more than 256 colours, following the Windows
// NUMCOLORS convention.
bool CtxInspChartListDlg::TransparencyAllowed() { return platform::ui::screenMetrics().numColors < 0; }

int CtxInspChartListDlg::OnInitDialog() {
  // Read once so that the button and the menu item are either both present or both absent.
  const bool transparency = TransparencyAllowed();
  FillList(nullptr);
  for (int command : {kCmdChartOverview, kCmdChartOriginalScale, kCmdMoveToForeground, kCmdMoveToBackground})
    AddButton(this, command, command);
  if (transparency) AddButton(this, kCmdChartTransparency, kCmdChartTransparency);
  AddButton(this, kCmdCloseChart, kCmdCloseChart);
  // Comes after the rows and buttons have been added, so the fit can take them into account.
  FitToContents();
  AddMenuItem(kCmdChartOverview, "Overview");
  AddMenuItem(kCmdChartOriginalScale, "Original Scale");
  AddMenuItem(0, nullptr);
  AddMenuItem(kCmdMoveToForeground, "Move to Foreground");
  AddMenuItem(kCmdMoveToBackground, "Move to Background");
  if (transparency) {
    AddMenuItem(0, nullptr);
    AddMenuItem(kCmdChartTransparency, "Transparency");
  }
  AddMenuItem(0, nullptr);
  AddMenuItem(kCmdCloseChart, "Remove");
  return 1;
}

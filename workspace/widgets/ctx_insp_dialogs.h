#pragma once
// The inspection document's two small dialogs: "Object description" (1210),
// which sets how the tree and the message pane describe feature objects,
// and its chart list (1629), which names the active and the transparent
// charts and offers transparency only on a display of more than 256 colours.

#include <QDialog>
#include <cstdint>

#include "workspace/widgets/ctx_chart_list.h"

class CtxSheetDoc;
class QCheckBox;

class CtxObjDescrDlg : public QDialog {
 public:
  static constexpr int kTemplate = 1210;
  explicit CtxObjDescrDlg(QWidget* parent = nullptr);
  // The caller puts the flags in before running and reads them after OK;
  // bits without a box are carried through.
  void SetFlags(std::uint32_t flags);
  std::uint32_t Flags() const { return m_flags; }
  QCheckBox* Box(int id) const;

 private:
  std::uint32_t m_flags = 0;
};

// Command 1135 over the document: the tree view's description flags through
// the dialog; nothing without a tree view. True when OK changed the tree.
bool RunObjectDescription(CtxSheetDoc& document, QWidget* parent = nullptr);

class CtxInspChartListDlg : public CtxChartListDlg {
 public:
  explicit CtxInspChartListDlg(CtxSheetDoc* document, QWidget* parent = nullptr);
  // The buttons 1631-1634, 1636 (transparency allowed), 1635 and the menu.
  int OnInitDialog() override;
  // A display of more than 256 colours blends transparent charts.
  static bool TransparencyAllowed();
};

#pragma once
// CtxFoundListDlg: the found list for one geographic point in a modal,
// resizable dialog ("Found List", 1637) with eight buttons on its left that
// zoom and pan the views; whatever its tree selects is highlighted in the
// views. Its position, size, splitter and column widths live in the
// process-wide found list settings.

#include <QDialog>
#include <array>

#include "support/geodesy/geod_types.h"
#include "workspace/widgets/ctx_found_list.h"

class CtxSheetDoc;
class QToolButton;

class CtxFoundListDlg : public QDialog {
 public:
  static constexpr int kTemplate = 1637;
  static constexpr int kCmdTree = 1632;
  static constexpr int kMinimumWidth = 250;
  static constexpr int kMinimumHeight = 145;

  // The point in radians. The found list is made at once; Created() tells
  // whether it could be.
  CtxFoundListDlg(CtxSheetDoc* document, double latitude, double longitude, QWidget* parent = nullptr);
  ~CtxFoundListDlg() override;

  virtual int CreateFoundList();
  // The found list at x 65, y 7, the client less 72 × 14.
  virtual void LayoutFoundList();
  // Font, layout and the tree filled (the first chart selected). 1.
  int OnInitDialog();
  bool Created() const { return m_foundList != nullptr; }
  CtxFoundList* FoundList() const { return m_foundList; }
  bool IsOverview() const { return m_overview != 0; }

  // The buttons' commands and the found list's selection notice.
  void OnCommand(int command);
  void OnOverview();
  // Back to the view saved by Overview: 1 when it ran.
  int RestoreView();
  void OnSelectionChanged();
  void reject() override;
  void done(int result) override;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SaveLayout();
  QToolButton* Button(int command) const;

  CtxSheetDoc* m_document;
  GeodGeoPoint m_point;
  CtxFoundList* m_foundList = nullptr;
  std::array<QToolButton*, 8> m_buttons{};
  int m_overview = 0;
  double m_savedScale = 0;
  GeodGeoPoint m_savedOrigin{};
  bool m_saved = false;
};

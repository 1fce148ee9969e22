#pragma once
// The in-place editors of the grid control: an edit box, a combo box and a
// button, each with its offset inside the cell. They hand the keys that
// move between cells over to their grid (found by walking their parents):
// an edit box the arrows at the ends of its text, Enter and Escape (and
// every such key while it is freshly activated); a combo box the arrows
// while its list is closed; a button the arrows. Tab goes to the grid,
// which moves the focus on unless it refuses.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace platform::ui {

class TabView;

// The grid an editor lies in, or null.
TabView* ContainingTabView(QWidget* editor);

// The offset of an editor's top-left corner inside its cell.
struct CellOffset {
  int offsetX = 0;
  int offsetY = 0;
};

class TabViewEdit : public QLineEdit, public CellOffset {
 public:
  explicit TabViewEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  // False while the edit is as activation left it: all text selected, unchanged.
  bool HasBegunEditing() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A multi-line edit box: Up leaves it only from its first line, Down only
// from its last; otherwise as TabViewEdit.
class TabViewTextEdit : public QPlainTextEdit, public CellOffset {
 public:
  explicit TabViewTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
  bool HasBegunEditing() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TabViewCombo : public QComboBox, public CellOffset {
 public:
  explicit TabViewCombo(QWidget* parent = nullptr) : QComboBox(parent) {}
  // The height of the open list, in pixels.
  int dropHeight = 200;
  void AddString(const QString& text) { addItem(text); }
  void ResetContent() { clear(); }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TabViewButton : public QPushButton, public CellOffset {
 public:
  explicit TabViewButton(QWidget* parent = nullptr) : QPushButton(parent) {}

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform::ui

#pragma once
// The modeless popups of value editing: the multi-line text popup of an
// attribute row (EdiTextDlg) and the spin popup (SpinDlg, ShiftsDlg) that
// writes one numeric parameter of a paper-chart object into the chart while
// the user spins or types. Both close when they lose activation and delete
// themselves.

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>

class TVObjAttributes;
class DraskEditorDoc;
struct _chart_;

inline constexpr int kTextPopupHeight = 120;
inline constexpr int kSpinEditId = 956;
inline constexpr int kSpinControlId = 1253;
inline constexpr int kSpinPopupId = 957;

// The text popup: the row's text over several lines; on closing, lines are
// joined with "|" and the row committed when the text changed.
class EdiTextDlg : public QDialog {
 public:
  EdiTextDlg(int x, int y, int width, TVObjAttributes* sheet, int row);
  QPlainTextEdit* Editor() const { return m_editor; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The sheet may go before the popup closes.
  QPointer<TVObjAttributes> m_sheet;
  int m_row;
  QPlainTextEdit* m_editor;
  bool m_written = false;
};

// The spin buttons: a step per click, and while an arrow is held steps of 1,
// then after a second of 10, after two of 100 (none when acceleration is off).
class SpinCtrl : public QWidget {
 public:
  explicit SpinCtrl(QWidget* parent);
  void SetAcceleration(bool on) { m_accelerate = on; }
  // The clock the held arrows are timed by (milliseconds); tests set their own.
  void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
  QToolButton* Up() const { return m_up; }
  QToolButton* Down() const { return m_down; }
  // One step of a held arrow, as the repeat timer calls it.
  void RepeatStep();
  // Called with each step (+n or -n) and when an arrow is released.
  std::function<void(int)> stepped;
  std::function<void()> released;

 private:
  void Press(int direction);
  void Release();
  int StepSize() const;
  QToolButton* m_up;
  QToolButton* m_down;
  QTimer m_repeat;
  std::function<std::int64_t()> m_clock;
  std::int64_t m_pressedAt = 0;
  int m_direction = 0;
  bool m_accelerate = true;
};

class SpinDlg : public QDialog {
 public:
  SpinDlg(DraskEditorDoc* document, std::int32_t featureRow, int attributeCode, bool resetPosition);

  QLineEdit* Edit() const { return m_edit; }
  SpinCtrl* Spin() const { return m_spin; }
  // Told when the popup closes with the row of the feature it changed.
  std::function<void(std::int32_t)> featureChanged;

  // The edit box's number (false when it is not a whole number) and writing it.
  bool ReadNumber(long long& value) const;
  void SetNumber(long long value);
  // The spin range: the dictionary's "min" and "max", else -100000 to 100000.
  long long Minimum() const { return m_minimum; }
  long long Maximum() const { return m_maximum; }

 protected:
  virtual void Apply() {}
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  DraskEditorDoc* m_document;
  _chart_* m_chart;
  std::int32_t m_row;
  int m_code;
  bool m_apply = false;

 private:
  void Init(bool resetPosition);
  QLineEdit* m_edit;
  SpinCtrl* m_spin;
  long long m_minimum = -100000, m_maximum = 100000;
};

// The spin popup of the paper-chart parameter modes: every change of the
// number is written into the object's attribute at once.
class ShiftsDlg : public SpinDlg {
 public:
  using SpinDlg::SpinDlg;

 protected:
  void Apply() override;
};

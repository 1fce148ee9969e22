#pragma once
// EdiFilteredDlg: "Edit Queried Objects". The attributes every object of a
// queried set has, a value shown where they all agree, and the checked rows
// applied to all of them in one undo step: Set stores the row's value (or
// removes the attribute when the row has none), Add and Subtract compute
// with numbers and lists.

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <vector>

#include "editor/batch_values.h"

class DraskEditorDoc;
class QRadioButton;
class TVObjAttributes;

inline constexpr int kFilteredDialogId = 503;

class EdiFilteredDlg : public QDialog {
 public:
  EdiFilteredDlg(DraskEditorDoc* document, int set, QWidget* parent = nullptr);
  // Builds the rows; false when no member has a class its dictionary knows.
  bool Initialise();
  int exec() override;

  // Writes the applicable rows into the objects; false when nothing was
  // done because the user declined or a text was refused.
  bool Apply();
  editor::BatchMode Mode() const;
  void OnSetMode();
  void OnArithmeticMode();
  void OnClearChecks();

  TVObjAttributes* Sheet() const { return m_sheet; }
  static QPoint& LastPosition();

 protected:
  void accept() override;
  void reject() override;

 private:
  struct ClassPair {
    std::uint16_t classCode;
    int dictionary;
    bool operator==(const ClassPair&) const = default;
  };
  std::vector<std::int32_t> members() const;
  std::vector<ClassPair> classPairs() const;
  void fillValues(const std::vector<std::int32_t>& rows);
  std::vector<std::int32_t> targets(bool& collapse, bool& declined);
  bool applyTo(std::int32_t object, const std::vector<int>& rows, editor::BatchMode mode);

  DraskEditorDoc* m_document;
  int m_set;
  TVObjAttributes* m_sheet = nullptr;
  QRadioButton* m_setMode = nullptr;
  QRadioButton* m_addMode = nullptr;
  QRadioButton* m_subtractMode = nullptr;
  bool m_initialised = false;
  bool m_valid = false;
};

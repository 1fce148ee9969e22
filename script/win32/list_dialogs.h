#pragma once
// The list dialogs of scripts: one choice (ListDlg) or several (MultiListDlg)
// from items given as one text split at "|" (a trailing "|" adds an empty
// item). Each class keeps one screen position for the process, stored when OK
// is pressed.

#include <QDialog>
#include <QPoint>

#include <string>
#include <vector>

class QListWidget;

namespace script::win32 {

// The items of a list text: split at every "|"; the part after the last "|"
// is the last item.
std::vector<std::u16string> listItems(std::u16string_view text);

// An item starting with "~~init~~" is shown without it and selected (the last
// such item wins). OK without a selection keeps the dialog open.
class ListDlg : public QDialog {
 public:
  ListDlg(const QString& caption, std::u16string_view items, QWidget* parent = nullptr);
  // The chosen item's index after OK, -1 before.
  int Selected() const { return m_selected; }
  static QPoint RememberedPosition() { return s_position; }

 private:
  void Ok();

  QListWidget* m_list;
  int m_selected = -1;
  static QPoint s_position;
};

// An item starting with a newline, a carriage return or a tab is shown
// without it and preselected.
class MultiListDlg : public QDialog {
 public:
  MultiListDlg(const QString& caption, std::u16string_view items, QWidget* parent = nullptr);
  // The selected positions (from 1, ascending) after OK.
  const std::vector<int>& Chosen() const { return m_chosen; }
  static QPoint RememberedPosition() { return s_position; }

 private:
  void Ok();

  QListWidget* m_list;
  std::vector<int> m_chosen;
  static QPoint s_position;
};

}  // namespace script::win32

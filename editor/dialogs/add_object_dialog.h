#pragma once
// "Add new object": the dictionary and the object class of a new object.
// Dictionaries of version 1 or less and those whose version ends in 2 are
// not offered. The last choice is remembered for the run of the program.

#include <QDialog>

#include <cstdint>

class QComboBox;
class DictHandle;

inline constexpr int kAddObjectDialogId = 918;
inline constexpr int kAddObjectDictionaryListId = 919;
inline constexpr int kAddObjectClassListId = 920;

class DraskAddObjectDlg : public QDialog {
 public:
  // chartVersion: the version of the active chart's dictionary, 0 without
  // an active chart.
  explicit DraskAddObjectDlg(std::int32_t chartVersion, QWidget* parent = nullptr);

  // After OK: the chosen dictionary and class item.
  DictHandle* ChosenDictionary() const { return m_dictionary; }
  int ChosenClassItem() const { return m_classItem; }
  QComboBox* Dictionaries() const { return m_dictionaries; }
  QComboBox* Classes() const { return m_classes; }

  void accept() override;

  // The remembered line of the dictionary list (-1 none) and of the class list.
  static int& RememberedDictionary();
  static int& RememberedClass();

 private:
  void fillClasses(int position);

  QComboBox* m_dictionaries = nullptr;
  QComboBox* m_classes = nullptr;
  DictHandle* m_dictionary = nullptr;
  int m_classItem = -1;
};

#pragma once
// CtxOptionsDlg: the "Options" sheet of the tool library's numbered options.
// Five pages (" General ", " S57 Loader ", " S57 Converter ", " S57 ed.3
// Saver ", " Tests ") show the workbench's options record; every control
// carries its number as object name. Apply and OK take the controls of the
// pages shown so far into the record and write their options; a page never
// shown writes nothing. Changing a control enables Apply (the verbosity
// slider once its thumb is released).

#include <QDialog>

#include <array>

#include "workspace/ctx_options.h"

class QPushButton;
class QSlider;
class QTabWidget;
class QComboBox;

class CtxOptionsDlg : public QDialog {
 public:
  // The record outlives the sheet; applied options go to the writer (none:
  // the tool library).
  explicit CtxOptionsDlg(CtxOptionsRecord& record, QWidget* parent = nullptr, CtxOptionWriter writer = {});

  CtxOptionsRecord& GetOptionsRecord() { return m_record; }
  QTabWidget* Tabs() const { return m_tabs; }
  QPushButton* ApplyButton() const { return m_apply; }
  bool IsPageShown(int page) const { return m_shown[static_cast<std::size_t>(page)]; }
  // Apply: the shown pages' controls into the record and their options written.
  void ApplyShownPages();

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildLoaderPage();
  QWidget* BuildConverterPage();
  QWidget* BuildSaverPage();
  QWidget* BuildTestsPage();
  void FillAgencies(QComboBox* box);
  // The controls of the page into the record.
  void StorePage(int page);
  void SetModified(int page);

  CtxOptionsRecord& m_record;
  CtxOptionWriter m_writer;
  QTabWidget* m_tabs = nullptr;
  QPushButton* m_apply = nullptr;
  QSlider* m_verbosity = nullptr;
  std::array<bool, kOptionsPages> m_shown{};
};

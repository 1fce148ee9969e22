#pragma once
// COptionsPropertySheet: "Options", the modal sheet of the workbench's user
// settings, with its pages, and the colour button the pages share. Pages
// read their values when they are made, mark themselves modified when a
// control changes, and apply on OK or Apply after checking their values; a
// page the user never opened is not applied.

#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "workspace/workbench_document.h"

class CtxSheetDoc;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The sheet's "Apply" button.
inline constexpr int kIdApplyNow = 12321;

// A colour button with a menu of "Other..." (a colour dialog) and an
// automatic entry "Default" standing for the button's default colour.
// Colours are COLORREF values (0x00BBGGRR).
class ColourButton : public QToolButton {
 public:
  ColourButton(int id, std::uint32_t defaultColour, QWidget* parent);
  // A colour equal to the default puts the button into its automatic state.
  void SetColour(std::uint32_t colour);
  void SetAutomatic();
  bool IsAutomatic() const { return m_automatic; }
  // The chosen colour, the default when automatic.
  std::uint32_t Colour() const { return m_automatic ? m_default : m_colour; }
  std::uint32_t DefaultColour() const { return m_default; }
  void SetDefaultColour(std::uint32_t colour);
  // Called when the user picks an entry.
  std::function<void()> onPicked;
  // "Other..." as the user answers it (tests answer here; empty: the colour dialog).
  using Chooser = std::function<std::optional<std::uint32_t>(std::uint32_t current)>;
  static void SetChooser(Chooser chooser);
  void ChooseOther();

 private:
  void Show();
  std::uint32_t m_default;
  std::uint32_t m_colour = 0;
  bool m_automatic = true;
};

QColor ColourFromRef(std::uint32_t colorref);
std::uint32_t RefFromColour(const QColor& colour);

class COptionsPropertySheet;

// One page of the sheet.
class OptionsPage : public QWidget {
 public:
  OptionsPage(int dialogId, const QString& caption);
  const QString& Caption() const { return m_caption; }
  // The page's values checked before they are applied; false keeps the sheet open here.
  virtual bool Validate() { return true; }
  virtual void Apply() = 0;
  // Called the first time the page shows.
  virtual void OnFirstShow() {}
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified = true);
  bool WasShown() const { return m_shown; }
  void MarkShown();
  void SetSheet(COptionsPropertySheet* sheet) { m_sheet = sheet; }
  COptionsPropertySheet* Sheet() const { return m_sheet; }

 protected:
  // An integer in the edit within the range; otherwise the range prompt, the
  // focus on the edit, and nullopt.
  std::optional<int> ReadInteger(QLineEdit* edit, int low, int high);

 private:
  QString m_caption;
  bool m_modified = false;
  bool m_shown = false;
  COptionsPropertySheet* m_sheet = nullptr;
};

class COptionsPropertySheet : public QDialog {
 public:
  // Which pages: the whole sheet of the main menu, the coordinate table's two, the user edits alone.
  enum class Pages { kAll, kCoordinateTable, kUserEdit };
  COptionsPropertySheet(CtxSheetDoc* document, WorkbenchDocument* port, Pages pages, QWidget* parent = nullptr);

  CtxSheetDoc* Document() const { return m_document; }
  WorkbenchDocument* Port() const { return m_port; }
  QTabWidget* Tabs() const { return m_tabs; }
  OptionsPage* Page(int index) const;
  int PageCount() const;
  // Applies the opened pages; false when one refused its values (shown then).
  bool ApplyPages();
  void OnPageModified();

  void accept() override;

 private:
  CtxSheetDoc* m_document;
  WorkbenchDocument* m_port;
  QTabWidget* m_tabs = nullptr;
  QPushButton* m_apply = nullptr;
  std::vector<OptionsPage*> m_pages;
};

#pragma once
// The pages of the "Options" sheet besides the coordinate table's: "Draw",
// "External resources", "Format", "User Edit" and "Misc.".

#include <array>
#include <string>

#include "workspace/widgets/options_sheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// Dialogs of the pages.
inline constexpr int kDlgOptionsDraw = 102;
inline constexpr int kDlgOptionsFormat = 106;
inline constexpr int kDlgOptionsConnections = 29011;
inline constexpr int kDlgOptionsUserEdit = 29013;
inline constexpr int kDlgOptionsMisc = 29014;

// The name a user-edit script shows under: cut before a "##" in its file
// name, else without ".d"; backslashes as " > ", "_" as blanks.
std::string UserEditDisplayName(const std::string& path);

class COptionsDraw : public OptionsPage {
 public:
  explicit COptionsDraw(COptionsPropertySheet& sheet);
  bool Validate() override;
  void Apply() override;
  ColourButton* Colour(int id) const;

 private:
  void EnableHairCross();
  WorkbenchDocument* m_port;
  CtxSheetDoc* m_document;
  QLineEdit* m_transparency = nullptr;
  QLineEdit* m_width = nullptr;
  QCheckBox* m_streetNames = nullptr;
  QCheckBox* m_hairCross = nullptr;
  int m_checkedTransparency = 0;
  int m_checkedWidth = 1;
};

class COptionsConnections : public OptionsPage {
 public:
  explicit COptionsConnections(COptionsPropertySheet& sheet);
  void Apply() override;
  // The four groups: edit, browse button, setting, default extension, filter.
  struct Group {
    int edit;
    int button;
    DocText setting;
    const char* extension;
    const char* filter;
  };
  static const std::array<Group, 4>& Groups();

 private:
  void Browse(const Group& group);
  WorkbenchDocument* m_port;
};

class COptionsFormat : public OptionsPage {
 public:
  explicit COptionsFormat(COptionsPropertySheet& sheet);
  void Apply() override;

 private:
  void Relabel();
  int SelectedFormat() const;
  CtxSheetDoc* m_document;
  std::array<QRadioButton*, 5> m_formats{};
  std::array<QRadioButton*, 3> m_decimals{};
};

class COptionsUserEdi : public OptionsPage {
 public:
  explicit COptionsUserEdi(COptionsPropertySheet& sheet);
  void OnFirstShow() override;
  void Apply() override;

 private:
  WorkbenchDocument* m_port;
  std::array<QComboBox*, 4> m_combos{};
};

class COptionsMisc : public OptionsPage {
 public:
  explicit COptionsMisc(COptionsPropertySheet& sheet);
  bool Validate() override;
  void Apply() override;

 private:
  void ShowFont();
  WorkbenchDocument* m_port;
  QRadioButton* m_entire = nullptr;
  QRadioButton* m_part = nullptr;
  QLabel* m_font = nullptr;
  QLineEdit* m_undoSteps = nullptr;
  QCheckBox* m_reversedWheel = nullptr;
  QCheckBox* m_creationDate = nullptr;
  int m_checkedUndoSteps = 0;
};

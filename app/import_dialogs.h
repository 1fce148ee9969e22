#pragma once
// The dialogs that collect the options of the source-map readers and of the
// packaged-map export: "Load Polish Format", "Load OSM", "Finalize OSM" and
// "Save to mobile format". Each starts from its remembered "Settings" value,
// hands its result in its choice after OK and remembers it.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/document_dialogs.h"
#include "app/import_options.h"

class CtxSheetDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace app {

// Dialog and control numbers, also the widgets' object names.
namespace import_ids {
inline constexpr int kLoadPolishDialog = 29524;
inline constexpr int kLoadOsmDialog = 29555;
inline constexpr int kFinalizeOsmDialog = 29576;
inline constexpr int kSave2QnmDialog = 29534;
inline constexpr int kRulesEdit = 29525;
inline constexpr int kBrowseRules = 29526;
inline constexpr int kScaleList = 29539;
inline constexpr int kInBorders = 29566;
inline constexpr int kLanguage = 29536;
inline constexpr int kCountryList = 29574;
inline constexpr int kDestination = 29535;
inline constexpr int kCodePage = 29541;
inline constexpr int kUniqueId = 29551;
inline constexpr int kRoadClasses = 29549;
inline constexpr int kIgnoreNegativeLevel = 29542;
inline constexpr int kKeepDcf = 29537;
inline constexpr int kOldCompatibility = 29554;
inline constexpr int kMultilevels = 29550;
inline constexpr int kSecondaryRouter = 29547;
// The level lists of "Finalize OSM" in the order of the levels.
inline constexpr int kLevelLists[7] = {29570, 29571, 29572, 29573, 29569, 29568, 29567};
}  // namespace import_ids

// A check box and the option bit it stands for.
struct FlagBox {
  int id;
  const char* text;
  std::uint32_t bit;
};

class DraskLoadPolishDlg : public QDialog {
 public:
  explicit DraskLoadPolishDlg(QWidget* parent = nullptr);
  const LoadPolishChoice& Choice() const { return m_choice; }
  void accept() override;

 private:
  LoadPolishChoice m_choice;
  QLineEdit* m_rules = nullptr;
  QComboBox* m_scales = nullptr;
  std::vector<QCheckBox*> m_boxes;
};

class DraskLoadOSMDlg : public QDialog {
 public:
  explicit DraskLoadOSMDlg(QWidget* parent = nullptr);
  const LoadOsmChoice& Choice() const { return m_choice; }
  void accept() override;

 private:
  void EnableBorders(bool enable);
  LoadOsmChoice m_choice;
  QComboBox* m_scales = nullptr;
  QCheckBox* m_inBorders = nullptr;
  QLineEdit* m_borders[4] = {};  // north, west, south, east
  std::vector<QCheckBox*> m_boxes;
  QComboBox* m_language = nullptr;
};

class DraskFinalizeOSMDlg : public QDialog {
 public:
  explicit DraskFinalizeOSMDlg(QWidget* parent = nullptr);
  const FinalizeOsmChoice& Choice() const { return m_choice; }
  void accept() override;

 private:
  void OnCountryChosen(int index);
  void ShowLevels(const AdminLevels& levels);
  FinalizeOsmChoice m_choice;
  std::vector<std::string> m_countryLines;
  QComboBox* m_levels[7] = {};
  QComboBox* m_countries = nullptr;
};

// Chooses the road classes (values of attribute 17508) to leave out of the
// main router: true after OK with the new choice.
using RoadClassChooser = std::function<bool(std::vector<std::int32_t>& classes)>;

class DraskSave2QNMDlg : public QDialog {
 public:
  // Over the code page, unique id and suggested destination of the choice.
  explicit DraskSave2QNMDlg(const Save2QNMChoice& given, QWidget* parent = nullptr);
  const Save2QNMChoice& Choice() const { return m_choice; }
  // What opening the road-class list runs (the chooser over dictionary
  // 64003 unless a test gives its own).
  void SetRoadClassChooser(RoadClassChooser chooser) { m_chooser = std::move(chooser); }
  // The road-class list was opened: the chooser runs, the list shows the count.
  void ChooseRoadClasses();
  void accept() override;

 private:
  void ShowClassCount();
  Save2QNMChoice m_choice;
  RoadClassChooser m_chooser;
  QLineEdit* m_destination = nullptr;
  QLineEdit* m_rules = nullptr;
  QLineEdit* m_uniqueId = nullptr;
  QComboBox* m_language = nullptr;
  QComboBox* m_codePages = nullptr;
  QComboBox* m_roadClasses = nullptr;
  QCheckBox* m_ignoreNegative = nullptr;
  QCheckBox* m_keepDcf = nullptr;
  QCheckBox* m_oldCompatibility = nullptr;
  QCheckBox* m_multilevels = nullptr;
  QCheckBox* m_secondaryRouter = nullptr;
};

// The road-class names of attribute 17508 in dictionary 64003 when it is
// loaded (none otherwise).
std::vector<std::string> LoadedRoadClassNames();

// The dialogs of the windowed run, over the main window.
class WindowedDocumentDialogs : public DocumentDialogs {
 public:
  // The document is the one whose charts the raster dialog measures.
  explicit WindowedDocumentDialogs(QWidget* parent, CtxSheetDoc* document = nullptr)
      : m_parent(parent), m_document(document) {}
  bool LoadPolish(LoadPolishChoice& choice) override;
  bool LoadOSM(LoadOsmChoice& choice) override;
  bool FinalizeOSM(FinalizeOsmChoice& choice) override;
  bool Save2QNM(Save2QNMChoice& choice) override;
  bool DefineRaster(RasterDefChoice& choice) override;

 private:
  QWidget* m_parent;
  CtxSheetDoc* m_document;
};

}  // namespace app

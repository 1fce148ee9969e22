#pragma once
// The logic of the two option dialogs of the generalisation, without widgets:
// dialog 1080 "Generalization options" (the simplifications) and dialog 1081
// "Smoothing options" (the smoothings). A model holds the state of every
// control by its number (checked, enabled, text, list selection) and does
// what the dialog does on opening, on a radio click, and on OK; a window
// front end shows the controls of the table and forwards the user's input.
// Dialogs run modally on a copy of the process-wide options, which is copied
// back only when the dialog ends with OK.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart/generalise/gen_options.h"

// Dialog and control numbers (also the objectNames of a window front end).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

inline constexpr int kIdGenOptDialog = 1080;
inline constexpr int kIdGenPerpendicular = 1242;
inline constexpr int kIdGenAngleAlgorithm = 1243;
inline constexpr int kIdGenDistanceLabel = 1250;
inline constexpr int kIdGenDistanceEdit = 1244;
inline constexpr int kIdGenDistanceSpin = 1100;
inline constexpr int kIdGenDistanceUnit = 1251;
inline constexpr int kIdGenAngleLabel = 1247;
inline constexpr int kIdGenAngleEdit = 1245;
inline constexpr int kIdGenAngleSpin = 1101;
inline constexpr int kIdGenAngleUnit = 1248;

inline constexpr int kIdSmoothOptDialog = 1081;
inline constexpr int kIdSmoothMcMaster = 1269;
inline constexpr int kIdSmoothSpline = 1271;
inline constexpr int kIdSmoothWindowList = 1268;
inline constexpr int kIdSmoothWindowLabel = 1270;
inline constexpr int kIdSmoothRepeatLabel = 1282;
inline constexpr int kIdSmoothRepeatEdit = 1284;
inline constexpr int kIdSmoothRepeatSpin = 1283;
inline constexpr int kIdSmoothMiddle = 1281;
inline constexpr int kIdSmoothRight = 1279;
inline constexpr int kIdSmoothLeft = 1280;
inline constexpr int kIdSmoothTensionLabel = 1285;
inline constexpr int kIdSmoothTensionEdit = 1286;
inline constexpr int kIdSmoothTensionSpin = 1287;
inline constexpr int kIdSmoothTensionUnit = 1318;

enum class GenControlKind { PushButton, DefaultButton, Radio, Text, Edit, Spin, DropList };

// One control of a dialog template; spins carry their range, lists their items.
struct GenControl {
  int id;
  GenControlKind kind;
  const char* text;
  int low = 0;
  int high = 0;
};

struct GenDialogTemplate {
  int id;
  const char* title;
  std::vector<GenControl> controls;
  std::vector<std::string> listItems;
};

const GenDialogTemplate& Gen_OptionsDialogTemplate();    // 1080
const GenDialogTemplate& Gen_SmoothingDialogTemplate();  // 1081

// The state of the controls of one open dialog.
class GenDialogModel {
 public:
  explicit GenDialogModel(const GenDialogTemplate& dialog, const CMetricGenOptions& options);
  virtual ~GenDialogModel() = default;

  const GenDialogTemplate& dialog() const { return m_dialog; }
  const CMetricGenOptions& options() const { return m_options; }

  bool checked(int id) const;
  bool enabled(int id) const;
  const std::string& text(int id) const;
  // -1: no selection.
  int listSelection() const { return m_listSelection; }

  // What the user does: type into an edit, pick a list item, click a radio.
  void setText(int id, const std::string& text);
  void selectListItem(int index);
  void click(int id);

  // Ends the dialog with OK: the options take the controls' values.
  void ok();

 protected:
  // Called by the derived constructor: what the dialog does when it opens.
  virtual void initDialog() = 0;
  virtual void applyEnableRule() = 0;
  virtual void readControls() = 0;
  virtual bool isRadioGroup(int id, int other) const = 0;

  void check(int id, bool on) { m_state[id].checked = on; }
  void enable(int id, bool on) { m_state[id].enabled = on; }
  void setSelection(int index) { m_listSelection = index; }

  CMetricGenOptions m_options;

 private:
  struct ControlState {
    bool checked = false;
    bool enabled = true;
    std::string text;
  };

  const GenDialogTemplate& m_dialog;
  std::map<int, ControlState> m_state;
  int m_listSelection = -1;
};

// Dialog 1080: algorithm 0 or 1, tolerance in hundredths of a millimetre,
// angle in tenths of a degree (enabled only for algorithm 1).
class GenOptionsDialogModel : public GenDialogModel {
 public:
  explicit GenOptionsDialogModel(const CMetricGenOptions& options);

 protected:
  void initDialog() override;
  void applyEnableRule() override;
  void readControls() override;
  bool isRadioGroup(int id, int other) const override;
};

// Dialog 1081: algorithm 2 (window, repeat and side) or 3 (tension in per cent).
class GenSmoothingDialogModel : public GenDialogModel {
 public:
  explicit GenSmoothingDialogModel(const CMetricGenOptions& options);

 protected:
  void initDialog() override;
  void applyEnableRule() override;
  void readControls() override;
  bool isRadioGroup(int id, int other) const override;
};

// Shows a dialog through the host's presenter, which lets the user work on
// the model and answers kIdOk or kIdCancel (a batch run or a test answers
// itself). The dialog works on a copy of the process-wide options; OK copies
// the result back. Returns the answer (kIdCancel without a presenter).
using GenDialogPresenter = int (*)(GenDialogModel& model, void* context);
int Gen_ShowOptionsDialog(GenDialogPresenter presenter, void* context);
int Gen_ShowSmoothingDialog(GenDialogPresenter presenter, void* context);

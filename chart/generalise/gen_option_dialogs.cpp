/*
 * Runs the two option dialogs as plain state, with a presenter callback in place of windows.
 * showDialog builds a model on a copy of the shared options; the constructors fill the control
 * states from the template and then from the options. The presenter changes that state through
 * click, setText and selectListItem, and on OK readControls turns it back into options, which
 * replace the shared ones. Control texts hold whole numbers in dialog units, so initDialog and
 * readControls of a model must use inverse conversions.
 */
#include "chart/generalise/gen_option_dialogs.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/win/c_locale.h"

namespace {

constexpr double kDialogUnitPi = 3.14159265358979323846;

using Kind = GenControlKind;

// "%d" of the integer part of a value, as the dialogs show their numbers.
std::string integerText(double value) {
  const double truncated = std::trunc(value);
  // The comparisons are negated so that NaN, which fails both, also lands here and never reaches
  // the cast; it gives INT_MAX. In range the fraction is dropped toward zero: 12.7 gives "12" and
  // -12.7 gives "-12".
  if (!(truncated > INT_MIN) || !(truncated < INT_MAX)) return std::to_string(truncated < 0 ? INT_MIN : INT_MAX);
  return std::to_string(static_cast<int>(truncated));
}

// C atof and atoi: a number at the start of the text, 0 when there is none.
double textNumber(const std::string& text) { return platform::win::cStrtod(text.c_str(), nullptr); }
int textInteger(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

// The template is a function-local static because each model keeps a reference to it, not a copy.
// The doubled ampersand in a label is the Windows spelling of one visible ampersand.
const GenDialogTemplate& Gen_OptionsDialogTemplate() {
  static const GenDialogTemplate dialog{
      kIdGenOptDialog,
      "Generalization options",
      {{kIdOk, Kind::DefaultButton, "OK"},
       {kIdCancel, Kind::PushButton, "Cancel"},
       {kIdGenPerpendicular, Kind::Radio, "Perpendicular distance"},
       {kIdGenAngleAlgorithm, Kind::Radio, "Distance && angle (Douglas-Peucker)"},
       {kIdGenDistanceLabel, Kind::Text, "Distance:"},
       {kIdGenDistanceEdit, Kind::Edit, ""},
       {kIdGenDistanceSpin, Kind::Spin, "", 1, 65000},
       {kIdGenDistanceUnit, Kind::Text, "0.01 mm"},
       {kIdGenAngleLabel, Kind::Text, "Angle:"},
       {kIdGenAngleEdit, Kind::Edit, ""},
       {kIdGenAngleSpin, Kind::Spin, "", 0, 1800},
       {kIdGenAngleUnit, Kind::Text, "0.1 degree"}},
      {}};
  return dialog;
}

const GenDialogTemplate& Gen_SmoothingDialogTemplate() {
  // The order of the list items matters: item i must read 2 * i + 3, as initDialog and
  // readControls compute the window from the index alone.
  static const GenDialogTemplate dialog{
      kIdSmoothOptDialog,
      "Smoothing options",
      {{kIdOk, Kind::DefaultButton, "OK"},
       {kIdCancel, Kind::PushButton, "Cancel"},
       {kIdSmoothMcMaster, Kind::Radio, "Smoothing (McMaster)"},
       {kIdSmoothSpline, Kind::Radio, "Smoothing (Spline)"},
       {kIdSmoothWindowList, Kind::DropList, ""},
       {kIdSmoothWindowLabel, Kind::Text, "Number of points :"},
       {kIdSmoothRepeatLabel, Kind::Text, "Number of iterations :"},
       {kIdSmoothRepeatEdit, Kind::Edit, ""},
       {kIdSmoothRepeatSpin, Kind::Spin, "", 1, 1000},
       {kIdSmoothMiddle, Kind::Radio, "Middle smoothing"},
       {kIdSmoothRight, Kind::Radio, "Right smoothing"},
       {kIdSmoothLeft, Kind::Radio, "Left smoothing"},
       {kIdSmoothTensionLabel, Kind::Text, "Tolerance coefficient :"},
       {kIdSmoothTensionEdit, Kind::Edit, ""},
       {kIdSmoothTensionSpin, Kind::Spin, "", 0, 100},
       {kIdSmoothTensionUnit, Kind::Text, "%"}},
      {"3", "5", "7", "9", "11", "13", "15"}};
  return dialog;
}

// ---- GenDialogModel ------------------------------------------------------------

GenDialogModel::GenDialogModel(const GenDialogTemplate& dialog, const CMetricGenOptions& options)
    : m_options(options), m_dialog(dialog) {
  // Gives every control of the template an entry, which setText and click require before they act.
  // initDialog is left to the derived constructors, since a virtual call from here would not reach
  // their overrides.
  for (const GenControl& control : dialog.controls) m_state[control.id].text = control.text;
}

bool GenDialogModel::checked(int id) const {
  const auto it = m_state.find(id);
  return it != m_state.end() && it->second.checked;
}

bool GenDialogModel::enabled(int id) const {
  const auto it = m_state.find(id);
  return it != m_state.end() && it->second.enabled;
}

const std::string& GenDialogModel::text(int id) const {
  // Static, so that the reference returned for an unknown id stays valid after the call.
  static const std::string none;
  const auto it = m_state.find(id);
  return it == m_state.end() ? none : it->second.text;
}

void GenDialogModel::setText(int id, const std::string& text) {
  // The count test comes first so that an unknown id adds no entry to the map. A disabled control
  // keeps its old text.
  if (m_state.count(id) && enabled(id)) m_state[id].text = text;
}

void GenDialogModel::selectListItem(int index) {
  const int items = static_cast<int>(m_dialog.listItems.size());
  m_listSelection = index >= 0 && index < items ? index : -1;
}

// One loop checks the clicked radio and clears the others of its group; isRadioGroup of the
// derived model decides which belong together. The enable rule runs last because it depends on the
// checked radios.
void GenDialogModel::click(int id) {
  if (!m_state.count(id) || !enabled(id)) return;
  for (const GenControl& control : m_dialog.controls) {
    if (control.kind == Kind::Radio && isRadioGroup(id, control.id)) check(control.id, control.id == id);
  }
  applyEnableRule();
}

void GenDialogModel::ok() { readControls(); }

// ---- Dialog 1080 ------------------------------------------------------------------

GenOptionsDialogModel::GenOptionsDialogModel(const CMetricGenOptions& options)
    : GenDialogModel(Gen_OptionsDialogTemplate(), options) {
  initDialog();
}

void GenOptionsDialogModel::initDialog() {
  // The shared options serve both dialogs, so the algorithm may be 2 or 3 from the smoothing
  // dialog; this one then opens with 0. Only the model's copy changes, so Cancel leaves the shared
  // value alone.
  if (m_options.algorithm != 0 && m_options.algorithm != 1) m_options.algorithm = 0;
  check(kIdGenPerpendicular, m_options.algorithm == 0);
  check(kIdGenAngleAlgorithm, m_options.algorithm == 1);
  // Texts are set before the enable rule runs, while the controls are still enabled: setText would
  // otherwise ignore the angle edit under algorithm 0. A tolerance of 0.257 shows as 25, and OK
  // stores 0.25.
  setText(kIdGenDistanceEdit, integerText(m_options.tolerance * 100));
  setText(kIdGenAngleEdit, integerText(m_options.angle * 1800 / kDialogUnitPi));
  applyEnableRule();
}

void GenOptionsDialogModel::applyEnableRule() {
  const bool withAngle = checked(kIdGenAngleAlgorithm);
  for (const int id : {kIdGenAngleEdit, kIdGenAngleSpin, kIdGenAngleLabel, kIdGenAngleUnit}) enable(id, withAngle);
}

void GenOptionsDialogModel::readControls() {
  m_options.algorithm = checked(kIdGenAngleAlgorithm) ? 1 : 0;
  m_options.tolerance = textNumber(text(kIdGenDistanceEdit)) / 100;
  // Tenths of a degree to radians: "300" is 30 degrees, about 0.5236. The text is read even while
  // the edit is disabled, so the angle is kept under algorithm 0.
  m_options.angle = textNumber(text(kIdGenAngleEdit)) * kDialogUnitPi / 1800;
}

// The only radios here are the two algorithms, so they form one group whatever the ids.
bool GenOptionsDialogModel::isRadioGroup(int, int) const { return true; }

// ---- Dialog 1081 ------------------------------------------------------------------

namespace {

// The index is the stored side value, 0 middle, 1 right, 2 left; readControls spells out the same
// order and must change with it.
constexpr int kSideRadios[] = {kIdSmoothMiddle, kIdSmoothRight, kIdSmoothLeft};

bool isSideRadio(int id) { return id == kIdSmoothMiddle || id == kIdSmoothRight || id == kIdSmoothLeft; }

}  // namespace

GenSmoothingDialogModel::GenSmoothingDialogModel(const CMetricGenOptions& options)
    : GenDialogModel(Gen_SmoothingDialogTemplate(), options) {
  initDialog();
}

void GenSmoothingDialogModel::initDialog() {
  if (m_options.algorithm != 2 && m_options.algorithm != 3) m_options.algorithm = 2;
  check(kIdSmoothMcMaster, m_options.algorithm == 2);
  check(kIdSmoothSpline, m_options.algorithm == 3);
  setText(kIdSmoothRepeatEdit, integerText(m_options.repeat));
  setText(kIdSmoothTensionEdit, integerText(m_options.tension * 100));
  // Window 7 gives index 2. A window beyond the list, such as 17, gives index 7 and so no
  // selection, which readControls turns into window 3.
  selectListItem((m_options.window - 3) / 2);
  if (m_options.side < 0 || m_options.side > 2) m_options.side = 0;
  for (int side = 0; side < 3; ++side) check(kSideRadios[side], m_options.side == side);
  applyEnableRule();
}

// The two algorithms use separate controls, so one radio switches both sets in opposite
// directions.
void GenSmoothingDialogModel::applyEnableRule() {
  const bool spline = checked(kIdSmoothSpline);
  for (const int id : {kIdSmoothTensionEdit, kIdSmoothTensionLabel, kIdSmoothTensionUnit}) enable(id, spline);
  for (const int id : {kIdSmoothRepeatEdit, kIdSmoothRepeatSpin, kIdSmoothMiddle, kIdSmoothRight, kIdSmoothLeft,
                       kIdSmoothWindowList, kIdSmoothRepeatLabel, kIdSmoothWindowLabel})
    enable(id, !spline);
}

void GenSmoothingDialogModel::readControls() {
  m_options.algorithm = checked(kIdSmoothMcMaster) ? 2 : 3;
  m_options.side = checked(kIdSmoothMiddle) ? 0 : (checked(kIdSmoothRight) ? 1 : 2);
  m_options.repeat = textInteger(text(kIdSmoothRepeatEdit));
  m_options.tension = textNumber(text(kIdSmoothTensionEdit)) / 100;
  // The inverse of the index in initDialog: selection 2 gives 7 points.
  m_options.window = listSelection() < 0 ? 3 : 2 * listSelection() + 3;
}

// Two groups share the dialog: the three sides and the two algorithms. Ids match when both or
// neither are sides, so clicking Right clears Middle and Left but leaves the algorithm alone.
bool GenSmoothingDialogModel::isRadioGroup(int id, int other) const { return isSideRadio(id) == isSideRadio(other); }

// ---- Running a dialog -------------------------------------------------------------

namespace {

template <class Model>
int showDialog(GenDialogPresenter presenter, void* context) {
  // The model lives only for this call, so a presenter must not keep a reference to it.
  Model model(Gen_SharedOptions());
  const int answer = presenter ? presenter(model, context) : kIdCancel;
  // Any answer other than kIdOk counts as Cancel, and the edited copy is dropped.
  if (answer != kIdOk) return kIdCancel;
  model.ok();
  // Assigns the whole options object, so a change made to the shared options while the presenter
  // ran is overwritten.
  Gen_SharedOptions() = model.options();
  return kIdOk;
}

}  // namespace

int Gen_ShowOptionsDialog(GenDialogPresenter presenter, void* context) {
  return showDialog<GenOptionsDialogModel>(presenter, context);
}

int Gen_ShowSmoothingDialog(GenDialogPresenter presenter, void* context) {
  return showDialog<GenSmoothingDialogModel>(presenter, context);
}

#pragma once
// "Coordinate table", the options page of the coordinate table's colours
// and bearing precision (dialog 29012).

#include "workspace/widgets/options_sheet.h"

class QLineEdit;
class QSpinBox;

namespace velgrid {

inline constexpr int kDlgGeometrySheetOptions = 29012;
inline constexpr int kCtlVertexColour = 1051;
inline constexpr int kCtlNodeColour = 1048;
inline constexpr int kCtlLastNodeColour = 1049;
inline constexpr int kCtlFirstNodeColour = 1052;
inline constexpr int kCtlBearingPrecision = 1254;
inline constexpr int kCtlBearingPrecisionSpin = 1255;

class CGeometrySheetPropertyDlg : public OptionsPage {
 public:
  CGeometrySheetPropertyDlg();
  bool Validate() override;
  // The settings take the colours (the automatic entries standing for the
  // defaults) and the precision; every coordinate table is rebuilt.
  void Apply() override;
  ColourButton* Button(int id) const;
  QLineEdit* PrecisionEdit() const { return m_precision; }

 private:
  QLineEdit* m_precision = nullptr;
  QSpinBox* m_spin = nullptr;
  int m_checkedPrecision = 0;
};

}  // namespace velgrid

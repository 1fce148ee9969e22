#pragma once
// CRasterDefDlg: "Define Raster Parameters" (dialog 148), asked before a
// chart is saved as a raster picture: the resolution in dots per inch and
// the colour depth in bits per pixel, with the size, memory and colours of
// the result shown as they are chosen. The caller reads the public fields
// after OK.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class CtxSheetDoc;
class QComboBox;
class QLineEdit;
struct _chart_;

inline constexpr int kDlgRasterDef = 148;
inline constexpr int kCtlRasterResolution = 1044;
inline constexpr int kCtlRasterDepth = 1045;
inline constexpr int kCtlRasterMemory = 1046;
inline constexpr int kCtlRasterDimension = 1047;
inline constexpr int kCtlRasterColours = 1049;

// Size texts: up to 9999 plain, then K, M and G (the number shifted down);
// space goes between number and unit. Negative numbers count as 0.
std::string RasterSizeText(std::int64_t n, bool space);
// The same for a number divided down and rounded.
std::string RasterRoundedSizeText(double x, bool space);

// What a raster of the chart will be.
struct RasterResult {
  std::string dimension, memory, colours;
};
RasterResult ComputeRasterResult(int resolution, int depth, int width, int height, int screenDpi);

class CRasterDefDlg : public QDialog {
 public:
  CRasterDefDlg(QWidget* parent, _chart_* chart, CtxSheetDoc* document, bool geoTiff);

  // Public fields, read after OK.
  int m_screenDpi = 96;
  int m_resolution = 0;
  int m_depth = 8;
  int m_width = 0;
  int m_height = 0;
  std::vector<int> m_depths;

  void accept() override;
  void reject() override;
  // The three result fields recomputed from the combos.
  void Recompute();

 private:
  void ReadCombos();
  QComboBox* m_resolutionCombo = nullptr;
  QComboBox* m_depthCombo = nullptr;
  QLineEdit* m_dimension = nullptr;
  QLineEdit* m_memory = nullptr;
  QLineEdit* m_colours = nullptr;
};

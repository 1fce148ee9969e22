#pragma once
// What the walk-through and the seam tests share: colour classes of the
// drawn chart, the cell's buoys, the object dialog's attribute sheet and
// printed pages read back.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "editor/dialogs/obj_attributes.h"
#include "tests/common/program_run.h"

namespace app_test {

inline constexpr std::int16_t kObjnam = 116;

// Colour classes of the day palette as the chart draws them: water is blue
// above red; land is a yellowish brown (red well above blue) or the green of
// ground that dries at low water.
inline bool IsWater(QRgb c) { return qBlue(c) > qRed(c) + 20 && qBlue(c) > 150; }
inline bool IsLand(QRgb c) {
  const bool brown = qRed(c) > qBlue(c) + 60 && qGreen(c) > qBlue(c) + 20 && qRed(c) > 120;
  const bool drying = qGreen(c) > qRed(c) + 30 && qGreen(c) > qBlue(c) + 30;
  return brown || drying;
}

struct ColourShares {
  double water = 0;
  double land = 0;
};

inline ColourShares SharesOf(const QImage& image, const QRect& rect) {
  const QRect inside = rect.intersected(image.rect());
  int water = 0, land = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      water += IsWater(c);
      land += IsLand(c);
    }
  const double total = std::max(1, inside.width() * inside.height());
  return {water / total, land / total};
}

// The feature's name (empty without one).
inline std::string BuoyName(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart->featureTable;
  const ChFeature* feature = ch_FeatureAt(table, row);
  if (!feature || !feature->block) return {};
  const std::uint8_t* name =
      ch_GetFeatureAttr(feature, kObjnam, ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature)), nullptr, nullptr);
  return name ? reinterpret_cast<const char*>(name) : "";
}

// The row of the buoy (classes 14 to 19) with the name, or -1.
inline std::int32_t FindBuoy(_chart_* chart, const std::string& name) {
  for (std::int32_t row = 0; row < ch_FeatureCount(chart->featureTable); ++row) {
    const int code = ch_GetFeatureCode(ch_FeatureAt(chart->featureTable, row));
    if (code >= 14 && code <= 19 && BuoyName(chart, row) == name) return row;
  }
  return -1;
}

// The attribute's row of the object dialog's sheet is clicked and the text typed.
inline void TypeAttribute(QDialog* dialog, int code, const char* text) {
  auto* sheet = dialog->findChild<TVObjAttributes*>(QString::number(kObjAttributesSheetId));
  ASSERT_NE(sheet, nullptr);
  const auto& codes = sheet->AttributeCodes();
  const auto found = std::find(codes.begin(), codes.end(), code);
  ASSERT_NE(found, codes.end()) << "no row of attribute " << code;
  const int row = static_cast<int>(found - codes.begin());
  sheet->SetCurrentCell(row, 0);
  sheet->EnsureCellVisible(row, 0);
  QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->CellRect(row, 0).center());
  QWidget* editor = sheet->RowEditor(row);
  ASSERT_NE(editor, nullptr);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
  else QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, text);
}

// The first page of a PDF file as pdftoppm renders it at the resolution,
// kept as the PNG file png; a null image when it cannot be rendered.
inline QImage RenderFirstPage(const std::filesystem::path& pdf, const std::filesystem::path& png, int dpi) {
  std::filesystem::path stem = png;
  stem.replace_extension();
  const kwtest::ProgramResult rendered = kwtest::runProgramAt(
      "pdftoppm", {"-r", std::to_string(dpi), "-png", "-singlefile", pdf.string(), stem.string()});
  EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
  const QImage page(QString::fromStdString(png.string()));
  return page.isNull() ? page : page.convertToFormat(QImage::Format_RGB32);
}

}  // namespace app_test

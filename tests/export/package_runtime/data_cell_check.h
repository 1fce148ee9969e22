#pragma once
// Compares what the workbench's plain cell (CDataCell) reads from a written
// run-time chart file with the chart read back from the same file: one
// object per reference with its feature's class and attributes, and every
// edge's vertices (in the cell's shifted units).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/package_runtime/run_chart.h"
#include "kwlib/workbench/cell/data_cell.h"

namespace runtime_test {

inline std::int32_t cellUnits(std::int32_t v, const kwlib::workbench::CDataCell& cell) {
  const int shift = cell.GetParameters().shift;
  if (cell.pointForm() == kwlib::cell::PointForm::kShort) return v >> shift;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> shift) << shift);
}

// `written` is the file loaded for editing; its references are the cell's objects.
inline void expectCellReadsChart(const std::string& bytes, const jChart& written) {
  kwlib::workbench::CDataCell cell;
  ASSERT_EQ(cell.OpenBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), 1);
  for (std::uint32_t e = 1; e < written.EdgeCount(); ++e) {
    kwlib::cell::CellBox box;
    std::uint32_t count = 0, flags = 0;
    const kwlib::cell::CellPoint* points = nullptr;
    ASSERT_EQ(cell.GetEdge(e, &box, &count, &points, &flags), 1) << e;
    ASSERT_EQ(count, written.EdgeVertexCount(e)) << e;
    for (std::uint32_t v = 0; v < count; ++v) {
      ASSERT_EQ(points[v].x, cellUnits(written.EdgeVertex(e, v).x, cell)) << e << " " << v;
      ASSERT_EQ(points[v].y, cellUnits(written.EdgeVertex(e, v).y, cell)) << e << " " << v;
    }
  }
  std::vector<kwlib::cell::AttributeItem> items;
  for (std::uint32_t r = 1; r < written.ReferenceCount(); ++r) {
    const ChartReference ref = written.Reference(r);
    if (ref.featurePlusOne <= 0 || ref.element < 256) continue;
    const auto f = static_cast<std::uint32_t>(ref.featurePlusOne - 1);
    const std::uint16_t classCode = written.FeatureClass(f);
    if (classCode >= 1659 && classCode <= 1664) continue;  // hidden by the cell
    ASSERT_TRUE(cell.IsObject(r)) << r;
    std::uint16_t cellClass = 0;
    std::uint32_t count = 0;
    ASSERT_EQ(cell.GetAttributes(r, &cellClass, &count, &items), 1) << r;
    EXPECT_EQ(cellClass, classCode) << r;
    ASSERT_EQ(count, written.FeatureAttrCount(f)) << r;
    for (std::uint32_t n = 0; n < count; ++n) {
      const ChartAttr a = written.FeatureAttr(f, n);
      EXPECT_EQ(items[n].code, a.code) << r << " " << n;
      std::int64_t integer = 0;
      if (jChart::AttrInteger(a, &integer)) {
        EXPECT_EQ(items[n].integer, integer) << r << " " << a.code;
      }
      if (a.type == 8) {
        EXPECT_EQ(std::u16string(items[n].text), written.TextAt(a.value)) << r << " " << a.code;
      }
      if (a.type == 21) {
        EXPECT_EQ(items[n].word, a.value) << r << " " << a.code;
      }
    }
  }
}

}  // namespace runtime_test

// Coded cell images of any content through both programs' coded cells:
// the map tool's parser of every form (with and without a key) and the
// workbench's reader, each followed by every reading operation and a walk.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/workbench/cell/coded_cell.h"

namespace {

constexpr std::uint32_t kFuzzObjects = 64;
constexpr std::uint32_t kFuzzLines = 64;
constexpr std::int32_t kFuzzWalk = 256;

void readMapToolCell(kwlib::maptool::CDataCellBcm& cell) {
  std::vector<kwlib::cell::AttributeItem> items;
  for (std::uint32_t o = 0; o < kFuzzObjects; ++o) {
    cell.GetObjectInfo(o, nullptr, nullptr, nullptr, nullptr, nullptr);
    cell.GetAttributes(o, nullptr, nullptr, &items, nullptr);
    const std::uint16_t* triangles = nullptr;
    cell.GetTriangles(o, &triangles);
    kwlib::maptool::InlineGeometry shape;
    cell.GetInlineGeometry(o, &shape);
    std::uint32_t counter = 0, count = 0;
    const kwlib::cell::CellPoint* points = nullptr;
    while (counter < 16 && cell.NextPart(o, &counter, nullptr, nullptr, nullptr, nullptr, &count, &points, nullptr)) {
    }
  }
  for (std::uint32_t l = 0; l < kFuzzLines; ++l) cell.GetLineHeights(l);
  cell.SetQueryScale(5000);
  cell.SetQueryWindow({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  for (std::int32_t i = 0; i < kFuzzWalk && cell.NextSelected() >= 0; ++i) {
  }
}

void readWorkbenchCell(kwlib::workbench::CDataCellBcm& cell) {
  std::vector<kwlib::cell::AttributeItem> items;
  for (std::uint32_t o = 0; o < kFuzzObjects; ++o) {
    cell.GetObjectInfo(o, nullptr, nullptr, nullptr, nullptr);
    cell.GetAttributes(o, nullptr, nullptr, &items);
    const void* values = nullptr;
    cell.GetValueList(o, &values);
    std::uint32_t counter = 0, count = 0;
    const kwlib::cell::CellPoint* points = nullptr;
    try {
      while (counter < 16 && cell.NextRun(o, 0, &counter, nullptr, nullptr, nullptr, &count, &points)) {
      }
    } catch (const kwlib::workbench::CodedCellError&) {
    }
  }
  for (std::uint32_t e = 0; e < kFuzzLines; ++e) cell.GetEdgeHeights(e);
  const std::int32_t box[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  cell.SetScaleThreshold(5000);
  cell.BeginScan(box);
  for (std::int32_t i = 0; i < kFuzzWalk && cell.NextScanObject() >= 0; ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto length = static_cast<std::uint32_t>(size);
  std::uint8_t key[32];
  kwlib::maptool::CDataCellBcm::MemberKey("fuzz.bcm", key);
  kwlib::maptool::CDataCellBcm mapTool;
  if (mapTool.ParseImage(data, length, key, true, false)) readMapToolCell(mapTool);
  if (mapTool.LoadImage(data, length)) readMapToolCell(mapTool);
  kwlib::workbench::CDataCellBcm workbench;
  if (workbench.OpenBytes({data, size}, "fuzz.bcm")) readWorkbenchCell(workbench);
  return 0;
}

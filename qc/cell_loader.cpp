#include "qc/cell_loader.h"

#include <string>

#include "qc/sections.h"

namespace qc {

LoadedCell::Result LoadedCell::load(TestContext& context, const char* member) {
  m_cell.reset();
  std::string bytes;
  if (!readMember(context, member, &bytes)) return Result::kNotLoaded;
  auto cell = std::make_unique<kwlib::workbench::CDataCell>();
  if (!cell->OpenBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
    return Result::kWrongStructure;
  m_cell = std::move(cell);
  return Result::kLoaded;
}

// The cell's standard parallel stands for every point of the cell: the road
// length scale then needs no projection of single points.
double LoadedCell::latitudeDegrees(std::int32_t, std::int32_t) const { return params().thirdAngle; }

const char* memberNameOfCell(const char* name) {
  for (char prefix : {'@', '*', '&'})
    if (*name == prefix) ++name;
  return name;
}

}  // namespace qc

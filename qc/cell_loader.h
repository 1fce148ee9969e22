#pragma once
// One cell of the map under test loaded for the cell sections: the member
// read through the map's container reader and opened as a data cell.

#include <cstdint>
#include <memory>

#include "kwlib/workbench/cell/data_cell.h"
#include "qc/test_context.h"

namespace qc {

using kwlib::cell::CellParams;
using kwlib::workbench::KwDataCell;

class LoadedCell {
 public:
  enum class Result { kLoaded, kNotLoaded, kWrongStructure };

  // kNotLoaded when the member cannot be read, kWrongStructure when its bytes
  // are no cell.
  Result load(TestContext& context, const char* member);

  KwDataCell& cell() { return *m_cell; }
  const CellParams& params() const { return m_cell->GetParameters(); }
  // Latitude in degrees of a cell point, for the length of roads.
  double latitudeDegrees(std::int32_t x, std::int32_t y) const;

 private:
  std::unique_ptr<kwlib::workbench::CDataCell> m_cell;
};

// The member name of a catalogue cell name: without one leading "@", then
// one "*", then one "&".
const char* memberNameOfCell(const char* name);

}  // namespace qc

#include "qc/cursor_cell.h"

namespace qc {

// Degrees per unit of the view's geographic angles (2^31 units = 180 degrees).
constexpr double kDegreesPerViewUnit = 8.381903171539307e-08;

CursorCell::CursorCell(QnmMap* map) : m_map(map) { wb::CellCursor_Init(&m_cursor); }

CursorCell::~CursorCell() {
  wb::CellCursor_Free(&m_cursor);
  if (m_map) m_map->CellCache().Clear();
}

CursorCell::Result CursorCell::load(const char* member, const std::vector<std::uint8_t>* readBytes) {
  KwDataCell* opened = nullptr;
  // The cell goes into the map's cache under its name, where the cursor finds it.
  if (m_map && readBytes) m_map->CellCache().GetCellFrom(member, *readBytes, &opened);
  if (wb::CellCursor_LoadCell(&m_cursor, m_map, member) && m_cursor.cell) {
    kwlib::cell::readCellParams(m_cursor.params, &m_params);
    return Result::kLoaded;
  }
  std::uint32_t offset = 0, size = 0, flags = 0;
  return m_map && m_map->FindMember(member, &offset, &size, &flags) ? Result::kWrongStructure : Result::kNotLoaded;
}

double CursorCell::latitudeDegrees(CellPoint point) const {
  wb::ViewPoint geographic;
  wb::MapView_ProjectOffsetPoint(&m_cursor.view, {point.x, point.y}, &geographic);
  return geographic.y * kDegreesPerViewUnit;
}

double metresPerUnit(const CellParams& params) {
  const auto size = static_cast<std::uint32_t>(params.size);
  return size == 0 ? 0.0 : static_cast<double>(static_cast<std::uint32_t>(params.scale)) / size;
}

bool reportLoad(TestContext& context, CursorCell::Result result, const std::u16string& file) {
  switch (result) {
    case CursorCell::Result::kNotLoaded:
      context.line(u"\t\tError! File '%s' is not loaded\r\n", file.c_str());
      return false;
    case CursorCell::Result::kWrongStructure:
      context.line(u"\t\tError! File '%s' has wrong structure.\r\n", file.c_str());
      return false;
    case CursorCell::Result::kLoaded:
      break;
  }
  return true;
}

const char* memberNameOfCell(const TestContext& context, const char* name) {
  if (context.hasMember(name)) return name;
  for (char prefix : {'@', '*', '&'})
    if (*name == prefix) ++name;
  return name;
}

}  // namespace qc

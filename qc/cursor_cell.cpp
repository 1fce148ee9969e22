/*
 * Points a cell cursor at one cell, taken from the map, from a caller's bytes or from another
 * CursorCell. Each successful path ends in loaded(), which copies the parameters out of the
 * cursor, so params() is of use only after that. The free functions turn the outcome into report
 * lines, a ground scale and member names.
 */
#include "qc/cursor_cell.h"

namespace qc {

// Degrees per unit of the view's geographic angles (2^31 units = 180 degrees).
constexpr double kDegreesPerViewUnit = 8.381903171539307e-08;

CursorCell::CursorCell(QnmMap* map) : m_map(map) { wb::CellCursor_Init(&m_cursor); }

// The cursor is freed first, while m_own still holds the cell it may point to.
CursorCell::~CursorCell() {
  wb::CellCursor_Free(&m_cursor);
  if (m_map) m_map->CellCache().Clear();
}

CursorCell::Result CursorCell::load(const char* member) {
  if (wb::CellCursor_LoadCell(&m_cursor, m_map, member) && m_cursor.cell) return loaded();
  // The lookup only picks the reason for the failure; without a map it is kNotLoaded.
  std::uint32_t offset = 0, size = 0, flags = 0;
  return m_map && m_map->FindMember(member, &offset, &size, &flags) ? Result::kWrongStructure : Result::kNotLoaded;
}

CursorCell::Result CursorCell::open(std::span<const std::uint8_t> bytes) {
  auto cell = std::make_unique<wb::CDataCell>();
  if (!cell->OpenBytes(bytes)) return Result::kWrongStructure;
  m_own = std::move(cell);
  wb::CellCursor_SetCell(&m_cursor, m_own.get());
  return loaded();
}

void CursorCell::share(const CursorCell& opened) {
  wb::CellCursor_SetCell(&m_cursor, opened.m_cursor.cell);
  loaded();
}

bool CursorCell::readEdge(std::uint32_t edge, CellBox* box, std::vector<CellPoint>& points) {
  if (const auto* plain = dynamic_cast<const wb::CDataCell*>(m_cursor.cell))
    return plain->ReadEdge(edge, box, points, nullptr) != 0;
  // A cell of another kind goes through GetEdge, and its points are copied into the caller's
  // buffer.
  std::uint32_t count = 0;
  const CellPoint* first = nullptr;
  if (!m_cursor.cell || !m_cursor.cell->GetEdge(edge, box, &count, &first, nullptr)) return false;
  points.assign(first, first + count);
  return true;
}

CursorCell::Result CursorCell::loaded() {
  kwlib::cell::readCellParams(m_cursor.params, &m_params);
  return Result::kLoaded;
}

double CursorCell::latitudeDegrees(CellPoint point) const {
  wb::ViewPoint geographic;
  wb::MapView_ProjectOffsetPoint(&m_cursor.view, {point.x, point.y}, &geographic);
  return geographic.y * kDegreesPerViewUnit;
}

// Scale 200000 with size 4000000 gives 0.05, so 40 units are 2 m.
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
  // Each prefix is tried once, in this order: "@*&a" becomes "a", but "*@a" only "@a". The result
  // points into name.
  for (char prefix : {'@', '*', '&'})
    if (*name == prefix) ++name;
  return name;
}

}  // namespace qc

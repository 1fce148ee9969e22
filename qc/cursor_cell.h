#pragma once
// One cell of the map under test loaded through a workbench cell cursor: the
// map's cell cache opens the member (plain or coded, as the map says), the
// cursor's view is set to the cell's frame. The cache lets the cell go again
// when the load ends, so a run over a whole country holds one cell at a time.
// A cell may also be opened from its bytes on its own, without the map.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kwlib/cell/cell_params.h"
#include "kwlib/workbench/cell/cell_cursor.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "qc/test_context.h"

namespace qc {

using kwlib::cell::CellBox;
using kwlib::cell::CellParams;
using kwlib::cell::CellPoint;
using kwlib::workbench::CellCursor;
using kwlib::workbench::CellObjectIter;
using kwlib::workbench::KwDataCell;
using kwlib::workbench::QnmMap;

class CursorCell {
 public:
  enum class Result { kLoaded, kNotLoaded, kWrongStructure };

  explicit CursorCell(QnmMap* map);
  ~CursorCell();
  CursorCell(const CursorCell&) = delete;
  CursorCell& operator=(const CursorCell&) = delete;

  // kNotLoaded when the map holds no such member, kWrongStructure when the
  // member is there but is no readable cell.
  Result load(const char* member);
  // A plain cell from a member's bytes into a cell of this object's own,
  // outside the map's cache, so that it can be walked beside the map's
  // other work: kLoaded or kWrongStructure.
  Result open(std::span<const std::uint8_t> bytes);
  // The cell the other opened on its own, through a cursor and view of this
  // object's: while the other walks it on one thread, this may read its
  // edges (readEdge), objects and latitudes on another. The other keeps it
  // open meanwhile.
  void share(const CursorCell& opened);

  KwDataCell& cell() { return *m_cursor.cell; }
  CellCursor& cursor() { return m_cursor; }
  // The cursor's copy of the cell's parameter block.
  const CellParams& params() const { return m_params; }
  // Latitude in degrees of a cell point, through the view's inverse projection.
  double latitudeDegrees(CellPoint point) const;
  // An edge's points into the caller's buffer (and its box): on a plain
  // cell without changing anything of the cell's, so that a cell shared
  // with another thread can be read.
  bool readEdge(std::uint32_t edge, CellBox* box, std::vector<CellPoint>& points);

 private:
  Result loaded();

  QnmMap* m_map;
  std::unique_ptr<wb::CDataCell> m_own;  // the cell opened on its own
  CellCursor m_cursor;
  CellParams m_params;
};

// Metres of ground per unit of a cell's coordinates along its standard
// parallel: a unit is 1/size metre of paper at the cell's scale (size being
// 1000 x the integer dots per metre, both read unsigned). 0 when the cell
// gives no size.
double metresPerUnit(const CellParams& params);

// Reports a cell that did not load ("is not loaded", "has wrong structure");
// true when it did.
bool reportLoad(TestContext& context, CursorCell::Result result, const std::u16string& file);

// The member name of a catalogue cell name: the name itself when the map
// has such a member (a building-part cell's member is named with its "@"),
// else the name without one leading "@", then one "*", then one "&" (the
// router's "@*&").
const char* memberNameOfCell(const TestContext& context, const char* name);

}  // namespace qc

#pragma once
// The kit's coded cells ("SMCB"), written from the published layout: the
// tables as bytes, filled record by record (points, lines with coded
// points, boxes and heights, part-based objects with stored boxes and
// triangle lists, attribute records of every type, pool texts), and the
// whole-form image of version 3 with its scrambled grids.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kwlib/cell/cell_params.h"

namespace kwtest {

struct KitBcmPoint {
  std::int32_t x = 0, y = 0;  // reduced coordinates
};

struct KitBcmAttribute {
  std::uint16_t code = 0;
  std::uint8_t type = 0;
  std::int64_t integer = 0;  // types 1, 2, 10 to 14
  double number = 0;         // type 3
  std::u16string text;       // types 4, 6 and 15
};

enum class KitBox { kNone, kShort, kLong };

struct KitBcmPart {
  std::uint32_t line = 0;
  std::uint32_t flags = 0;
};

class KitBcmCell {
 public:
  explicit KitBcmCell(bool shortCoordinates);

  kwlib::cell::CellParams params;
  std::int32_t groupGrid[6] = {};
  std::vector<std::uint8_t> objects, parts, lines, points, geometry, attributes, lineExtras, alphabet, textBuffer,
      textPool, grid, overview, companion, grid257;
  std::uint32_t gridRowSize = 164;

  std::uint32_t pointSize() const { return params.shortCoordinates ? 4 : 6; }
  std::uint32_t pointCount() const { return static_cast<std::uint32_t>(points.size() / pointSize()); }
  std::uint32_t lineCount() const { return static_cast<std::uint32_t>(lines.size() / 6); }
  std::uint32_t objectCount() const { return static_cast<std::uint32_t>(objects.size() / 9); }

  // Map coordinates of a reduced value: (value + origin) << shift.
  std::int32_t mapX(std::int32_t x) const;
  std::int32_t mapY(std::int32_t y) const;

  std::uint32_t addPoint(KitBcmPoint p);
  // A line from point `first` to point `last`; interior points make it
  // coded; a box is stored in its geometry record; heights go to the line
  // extras (one per point).
  std::uint32_t addLine(std::uint32_t first, std::uint32_t last, const std::vector<KitBcmPoint>& interior = {},
                        KitBox box = KitBox::kNone, const std::vector<std::int16_t>& heights = {});
  std::uint32_t addObjectRecord(std::uint8_t flags, std::uint16_t count, std::uint32_t reference,
                                std::uint32_t attributeOffset);
  // A point object (kind 1) on point `point`.
  std::uint32_t addPointObject(std::uint32_t point, std::uint32_t attributeOffset, std::uint8_t flags = 0);
  // A line (kind 2) or area (kind 4) of parts, its box stored when asked;
  // an area's triangle list follows the parts (0xFF, count, coded numbers).
  std::uint32_t addPartObject(std::uint32_t kind, const std::vector<KitBcmPart>& parts, KitBox box,
                              std::uint32_t attributeOffset, const std::vector<std::uint16_t>& triangles = {},
                              std::uint8_t flags = 0);
  std::uint32_t addAttributes(std::uint16_t classCode, const std::vector<KitBcmAttribute>& attributes);
  std::uint32_t addPoolText(const std::u16string& text);
  std::uint8_t alphabetCode(char16_t unit);

  // The whole form of version 3 (grids scrambled with the key when given).
  std::string wholeImage(const std::uint8_t* key, std::uint16_t mapVersion = 0, std::uint16_t mapSubVersion = 0) const;

  // The box of stored lines' points, as a reader computes it.
  std::vector<KitBcmPoint> linePoints(std::uint32_t line) const;

 private:
  void putPointBytes(std::vector<std::uint8_t>& out, std::int32_t v, std::uint32_t width) const;
  std::vector<std::vector<KitBcmPoint>> m_linePoints;
};

// Objects on rows of a 40-row grid over y 0 .. 4000 (reduced, 24-bit): a
// point on row 0, a line from row 0 up to row 15, points on rows 10 and 20;
// each row's entry k counts its objects that end before row k.
KitBcmCell kitBcmBandCell();

// The system's cell key of a name part (the base value with the text mixed in).
std::vector<std::uint8_t> kitBcmKey(const std::string& namePart);

}  // namespace kwtest

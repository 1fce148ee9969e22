/*
 * Sorts a layer's buildings into cells by position and estimated size, saves the cells as charts
 * and adds their members to the package. SaveBuildingCells measures the objects first, then has
 * BuildingWriter work out the building parts by editing the source chart itself. Part rows travel
 * as numbers in front of a building's name; after a cell is copied, linkCellParts reads them back
 * and replaces them with links. Without parts and without a cell list the cells can be written on
 * several threads, with their results handed over in cell order.
 */
#include "export/buildings/building_cells.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "chart/algorithms/compaction.h"
#include "chart/geometry/area_grid.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/inner_point.h"
#include "export/cells/cell_saver.h"
#include "export/chart_edits/chart_cleanup.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"
#include "export/job/export_texts.h"
#include "export/cells/layer_cell_copy.h"
#include "export/job/record_orders.h"
#include "export/package_runtime/zip_members.h"
#include "export/job/worker_job.h"
#include "formats/dcf/dcf_file.h"
#include "formats/registry/load_library.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/parallel_jobs.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace {

constexpr std::int32_t kBldBuilding = city_plan::kClassBuilding;
constexpr std::int32_t kBldBuildingPart = city_plan::kClassBuildingPart;
constexpr std::int16_t kBldSource = paper_chart::kAttrSourceRecord;
constexpr std::int16_t kBldLevels = paper_chart::kAttrBuildingLevels;
constexpr std::int16_t kBldColourNumber = paper_chart::kAttrBuildingColour;
constexpr std::int16_t kBldWallColour = paper_chart::kAttrWallColour;
constexpr std::int16_t kBldDisplayList = paper_chart::kAttrDisplayList;
constexpr std::int16_t kBldNationalName = 17523;
constexpr std::int16_t kBldHeight = paper_chart::kAttrHeight;
constexpr std::int16_t kBldBaseHeight = paper_chart::kAttrLowestHeight;
constexpr std::int16_t kBldBaseLevels = paper_chart::kAttrLowestLevel;
constexpr std::int16_t kBldRoofHeight = paper_chart::kAttrRoofHeightOrNegativeRoofAngle;
constexpr std::int16_t kBldRoofColour = paper_chart::kAttrRoofColour;
constexpr std::int16_t kBldPartLink = paper_chart::kAttrBuildingOfPart;
constexpr std::int16_t kBldBuildingNumber = paper_chart::kAttrNumberOfBuildingInItsCell;
// The cut is made at the end of the name, so part numbers already standing at its front survive
// it.
constexpr std::size_t kBldMostKeptName = 65520;
// Start value of the two minimum searches in settleGroups. A group without a positive height or
// base keeps it, so it has to stay above real heights.
constexpr double kBldNoBase = 1000000;

// Flags in the low byte of PartRecord::link, with the building's source row shifted above them:
// row 5 with a part of its own gives 5 * 256 + 3 = 1283. The first flag also keeps a building on
// row 0 apart from "no building", which is link 0.
constexpr std::uint32_t kBldInsideBuilding = 1, kBldOwnPart = 2, kBldMadePart = 4;

// One part as the steps of BuildingWriter see it. A negative wall, roof or base means unknown, and
// later steps try to fill it from the building, the group's lead or a part underneath. A change
// made here reaches the chart only where the step also writes the attribute.
struct PartRecord {
  std::int32_t row = 0;
  std::int32_t wall = -1, roof = -1;
  std::uint32_t link = 0;
  _xy_ inner{};
  double height = 0, base = -1;
};

// Attribute access on the source chart.
class SourceObjects {
 public:
  explicit SourceObjects(_chart_* chart) : m_chart(chart), m_table(chart->featureTable) {}

  // Records are looked up by row at each use instead of being held as pointers, so features can be
  // created or edited between two calls. Of the members here, isArea is the one that tests for a
  // null record.
  ChFeature* at(std::int32_t row) const { return ch_FeatureAt(m_table, row); }
  const DictHandle* dictionary(std::int32_t row) const {
    return ch_ChartDictionary(m_table, ch_GetFeatureDictIndex(at(row)));
  }
  // The stored type is not handed on, so the caller must choose the accessor whose width fits the
  // code: real reads eight bytes, shortValue two. Callers take null as "attribute missing".
  const std::uint8_t* value(std::int32_t row, std::int16_t code) const {
    std::uint8_t type = 0;
    return ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), code, &type);
  }
  std::optional<double> real(std::int32_t row, std::int16_t code) const {
    const std::uint8_t* data = value(row, code);
    if (!data) return std::nullopt;
    return platform::bytes::loadF64le(data);
  }
  std::optional<std::int32_t> shortValue(std::int32_t row, std::int16_t code) const {
    const std::uint8_t* data = value(row, code);
    if (!data) return std::nullopt;
    // The cast through 16 bits keeps the sign: stored 0xFFFF comes back as -1, not 65535.
    return static_cast<std::int16_t>(platform::bytes::loadU16le(data));
  }
  std::optional<std::u16string> text(std::int32_t row, std::int16_t code) const {
    return ConvObjAttrWide(at(row), code, kConvAnsiCodePage);
  }
  void setReal(std::int32_t row, std::int16_t code, double v) {
    std::uint8_t bytes[8];
    platform::bytes::storeF64le(bytes, v);
    set(row, code, bytes);
  }
  void setShort(std::int32_t row, std::int16_t code, std::int32_t v) {
    std::uint8_t bytes[2];
    platform::bytes::storeU16le(bytes, static_cast<std::uint16_t>(v));
    set(row, code, bytes);
  }
  void setInteger(std::int32_t row, std::int16_t code, std::int32_t v) {
    std::uint8_t bytes[4];
    platform::bytes::storeU32le(bytes, static_cast<std::uint32_t>(v));
    set(row, code, bytes);
  }
  void setText(std::int32_t row, std::int16_t code, std::u16string_view text) {
    const std::vector<std::uint8_t> bytes = NationalTextBytes(text);
    set(row, code, bytes.data());
  }
  void remove(std::int32_t row, std::int16_t code) {
    ch_EditDeleteAttr(at(row), code, dictionary(row), m_table);
  }
  bool isArea(std::int32_t row) const {
    const ChFeature* f = at(row);
    if (!f) return false;
    const chart::model::FeatureRow feature(f);
    return feature.isLive() && feature.hasGeometry() && feature.geometryElementKind() == kChKindArea;
  }
  std::int32_t areaOf(std::int32_t row) const { return chart::model::FeatureRow(at(row)).geometryIndex(); }

 private:
  void set(std::int32_t row, std::int16_t code, const void* data) {
    ch_EditSetAttr(at(row), code, data, dictionary(row), m_table, kChSetReplace);
  }
  _chart_* m_chart;
  ChFeatureTable* m_table;
};

// The value of a "#" + hexadecimal text, or -1.
std::int32_t hashColour(const std::optional<std::u16string>& text) {
  // The mask clears the top bit, so a parsed colour cannot become negative and be mistaken for the
  // -1 of a missing or unreadable one.
  const std::optional<std::uint32_t> value = text ? HashHexValue(*text, false) : std::nullopt;
  return value ? static_cast<std::int32_t>(*value & 0x7FFFFFFF) : -1;
}

std::u16string hashText(std::int32_t colour) {
  // Padded with zeros to six digits: 255 becomes "#0000ff".
  const std::string text = ConvFormat("#%06x", colour);
  return std::u16string(text.begin(), text.end());
}

std::optional<chart::model::EdgeRow> firstEdgeOfRing(const chart::model::Elements& elements, ChElementRef ring,
                                                     bool ofArea) {
  // A ring of an area is either a single edge or a line that lists its edges. For a line object
  // the caller passes ofArea = false, and the reference is taken as a line without testing the
  // edge bit. A line without edges has no first edge.
  if (ofArea && (ring & kChKindEdge)) return elements.edges()[chRefIndex(ring)];
  const chart::model::LineRow line = elements.lines()[chRefIndex(ring)];
  if (line.refCount() <= 0) return std::nullopt;
  return elements.edges()[chRefIndex(line.refs()[0])];
}

std::uint32_t lineSize(const chart::model::Elements& elements, std::int32_t index) {
  const chart::model::LineRow line = elements.lines()[index];
  // Counts 16 for the line, 5 for each edge reference, and 16 plus 8 per vertex for each edge. Two
  // edges of three vertices give 16 + 10 + 2 * 40 = 106.
  std::uint32_t size = 16 + 5 * static_cast<std::uint32_t>(line.refCount());
  for (ChElementRef edge : line.refs())
    size += 16 + 8 * static_cast<std::uint32_t>(elements.edges()[chRefIndex(edge)].vertexCount());
  return size;
}

// The position and size estimate of a listed object.
void positionAndSize(const _chart_* source, std::int32_t row, SplitPoint* position, double* size) {
  ChFeatureTable* table = source->featureTable;
  const ChFeature* record = ch_FeatureAt(table, row);
  // Objects without geometry, and those that are neither area nor line, leave both outputs as the
  // caller preset them. They add nothing to the total but still belong to a cell.
  if (!record || !ch_FeatureHasGeometry(record)) return;
  const chart::model::Elements elements(&source->topology);
  const chart::model::FeatureRow feature(record);
  const std::uint32_t kind = feature.geometryElementKind();
  const std::int32_t index = feature.geometryIndex();
  std::uint32_t bytes = 0;
  std::optional<chart::model::EdgeRow> first;
  if (kind == kChKindArea) {
    const chart::model::AreaRow area = elements.areas()[index];
    // The same scale as lineSize: an area with one edge ring of five vertices counts 16 + 5 + 16 +
    // 40 = 77.
    bytes = 16 + 5 * static_cast<std::uint32_t>(area.refCount());
    for (ChElementRef ring : area.refs()) {
      bytes += (ring & kChKindEdge)
                   ? 16 + 8 * static_cast<std::uint32_t>(elements.edges()[chRefIndex(ring)].vertexCount())
                   : lineSize(elements, chRefIndex(ring));
    }
    if (area.refCount() > 0) first = firstEdgeOfRing(elements, area.refs()[0], true);
  } else if (kind == kChKindLine) {
    first = firstEdgeOfRing(elements, feature.geometry(), false);
  } else {
    return;
  }
  // One vertex stands for the whole object when cells are split, so a building goes entirely into
  // one cell even if its outline reaches into a neighbouring one.
  if (first && first->vertexCount() > 0) *position = SplitPoint{first->vertices()[0].x, first->vertices()[0].y};
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
  // Only the attributes named here add to the estimate; others count nothing. Items of fixed size
  // count their type's size plus 3, taken from the dictionary, with type 0 standing in when the
  // code has no entry there.
  while (cursor.next()) {
    switch (cursor.code()) {
      case export_codes::kMinScale:
      case kBldLevels:
      case kBldColourNumber:
      case kBldHeight: {
        const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(cursor.code()), dictionary);
        bytes += static_cast<std::uint32_t>(Dict_TypeSize(item >= 0 ? Dict_GetAttrType(item, dictionary) : 0)) + 3;
        break;
      }
      case export_codes::kColour: bytes += 21; break;
      // The list's first byte is used as its size, so the length is tested before that byte is
      // read.
      case kBldDisplayList: bytes += (cursor.length() > 0 ? cursor.data()[0] : 0) + 4u; break;
      case kBldNationalName: bytes += cursor.length() + 3; break;
      default: break;
    }
  }
  *size = bytes;
}

// Works out the building parts in the source chart. The calls must come in the order prepareParts,
// assignParts, makeWholeParts, settleGroups: the first sizes the marks and collects the parts, the
// second links them to buildings and sets the marks, the third acts on those marks, and the last
// needs the complete set of linked parts. The positions in m_marks and m_prefixed are those of
// m_rows, not chart rows.
class BuildingWriter {
 public:
  BuildingWriter(ConversionJob& job, _chart_* source, std::int32_t count, const std::int32_t* rows, bool progress)
      : m_job(job), m_source(source), m_objects(source), m_rows(rows, rows + count), m_progress(progress) {}

  void prepareParts(std::int32_t partCount);
  void assignParts();
  void makeWholeParts();
  void settleGroups();
  bool hasParts() const { return !m_parts.empty(); }
  const std::set<std::int32_t>& partRows() const { return m_partRows; }

 private:
  void progressStart(const char* caption, std::int32_t total) {
    if (m_progress) ConvProgressStart(m_job, caption, total);
  }
  void progressStep() {
    if (m_progress) ConvProgressStep(m_job);
  }
  // Notes a part in the building's name, where it survives the copy into a cell. Rows are written
  // plus one because ReadPartNumbers stops at zero. Parts on rows 41 and then 6 turn "Hall" into
  // ";42|Hall" and then ";7;42|Hall"; only the first number put in front brings the "|" that ends
  // the list.
  void prependPart(std::size_t building, std::int32_t partRow) {
    const std::int32_t row = m_rows[building];
    std::u16string name = m_objects.text(row, export_codes::kName).value_or(u"");
    if (name.size() > kBldMostKeptName) name.resize(kBldMostKeptName);
    m_objects.setText(row, export_codes::kName, PrependPartNumber(name, partRow + 1, !m_prefixed[building]));
    m_prefixed[building] = true;
  }

  ConversionJob& m_job;
  _chart_* m_source;
  SourceObjects m_objects;
  std::vector<std::int32_t> m_rows;
  bool m_progress;
  std::vector<PartRecord> m_parts;
  // Per building: 0 no part found inside, 1 parts inside but none with the building's own source
  // record, 2 at least one with it. makeWholeParts acts on 1 alone.
  std::vector<std::uint8_t> m_marks;
  std::vector<bool> m_prefixed;
  // The rows that linkCellParts accepts as parts, including those made by makeWholeParts.
  std::set<std::int32_t> m_partRows;
};

void BuildingWriter::prepareParts(std::int32_t partCount) {
  // Twice the count, because each part steps once here and the collected ones step again in
  // assignParts.
  progressStart("Preparing 3D Parts ...", 2 * partCount);
  m_marks.assign(m_rows.size(), 0);
  m_prefixed.assign(m_rows.size(), false);
  const chart::model::FeatureRows rows(m_source->featureTable);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    if (!rows[row].isLive() || rows[row].classCode() != kBldBuildingPart || !m_objects.isArea(row)) continue;
    progressStep();
    PartRecord part;
    part.row = row;
    // Later tests of what lies inside what use this one point. A part without it is not collected,
    // so it joins no building and no part cell.
    if (GetGeomInnerPoint(kChKindArea, m_objects.areaOf(row), &m_source->topology, &part.inner)) {
      part.base = m_objects.real(row, kBldBaseHeight).value_or(-1);
      const std::optional<double> given = m_objects.real(row, kBldHeight);
      const std::optional<std::int32_t> levels = m_objects.shortValue(row, kBldLevels);
      if (given) {
        part.height = *given;
        if (const auto roof = m_objects.real(row, kBldRoofHeight); roof && part.height > *roof) part.height -= *roof;
      } else {
        // Without a height of its own a part gets 3 per level, else 3 above its base, else 3: four
        // levels give 12, a base of 10 gives 13. The value is written back so that the exported
        // part has a height.
        part.height = levels ? 3.0 * *levels : part.base > 0 ? part.base + 3 : 3;
        m_objects.setReal(row, kBldHeight, part.height);
      }
      // A missing base is derived from the part's lowest level. A height of 20 over 5 levels makes
      // 4 per level, so lowest level 2 puts the base at 8; without height or levels, 3 per level
      // is used. If the lowest level is missing too, the base stays negative and settleGroups
      // looks for a part underneath.
      if (part.base < 0) {
        if (const auto below = m_objects.shortValue(row, kBldBaseLevels)) {
          const double levelHeight = given && levels && *levels != 0 ? *given / *levels : 3;
          part.base = levelHeight * *below;
          m_objects.setReal(row, kBldBaseHeight, part.base);
        }
      }
      part.wall = hashColour(m_objects.text(row, kBldWallColour));
      part.roof = hashColour(m_objects.text(row, kBldRoofColour));
      m_parts.push_back(part);
      m_partRows.insert(row);
    }
    m_objects.remove(row, export_codes::kHidden);
  }
}

// Each part goes to the last listed building whose area holds its inner
// point. The buildings are found through a grid of their extents: a test of
// every building for every part made this grow with the square of the map.
void BuildingWriter::assignParts() {
  std::vector<std::size_t> listed;  // the positions in m_rows of the building areas
  std::vector<std::int32_t> areas;
  for (std::size_t k = 0; k < m_rows.size(); ++k) {
    const std::int32_t row = m_rows[k];
    if (ch_GetFeatureCode(m_objects.at(row)) != kBldBuilding || !m_objects.isArea(row)) continue;
    listed.push_back(k);
    areas.push_back(m_objects.areaOf(row));
  }
  // The grid's candidates are positions in areas; listed, filled in step with it, leads from there
  // back to the position in m_rows.
  const chart::geometry::AreaGrid grid(&m_source->topology, areas);
  // Walking backwards while prependPart puts each number in front leaves the numbers of a building
  // in ascending order of part row.
  for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part) {
    progressStep();
    const std::span<const std::int32_t> near = grid.candidates(part->inner);
    for (auto candidate = near.rbegin(); candidate != near.rend(); ++candidate) {
      const std::size_t k = listed[static_cast<std::size_t>(*candidate)];
      const std::int32_t row = m_rows[k];
      // The grid only narrows the choice by extents, so the exact test is still needed.
      if (ch_PointInArea(&m_source->topology, areas[static_cast<std::size_t>(*candidate)], part->inner) <= 0)
        continue;
      part->link = static_cast<std::uint32_t>(row) << 8 | kBldInsideBuilding;
      prependPart(k, part->row);
      if (part->wall < 0) {
        if (const auto wall = m_objects.text(row, kBldWallColour)) {
          part->wall = hashColour(wall);
          // The building's text is copied as it stands. If hashColour cannot read it, the wall
          // stays -1 and settleGroups can still replace it with the lead's colour.
          m_objects.setText(part->row, kBldWallColour, *wall);
        }
      }
      // A 2 set by an earlier part must not fall back to 1, or makeWholeParts would add a second
      // body to a building that already has its own part.
      if (m_marks[k] != 2) m_marks[k] = 1;
      const auto buildingSource = m_objects.text(row, kBldSource), partSource = m_objects.text(part->row, kBldSource);
      if (buildingSource && partSource && *buildingSource == *partSource) {
        part->link |= kBldOwnPart;
        m_marks[k] = 2;
      }
      break;
    }
  }
}

// Gives each building marked 1 a part with the building's own outline, which can then lead its
// group in settleGroups. Buildings marked 0 have no parts and need none, and those marked 2
// already hold one.
void BuildingWriter::makeWholeParts() {
  ChFeatureTable* table = m_source->featureTable;
  for (std::size_t k = m_rows.size(); k-- > 0;) {
    if (m_marks[k] != 1) continue;
    const std::int32_t row = m_rows[k];
    const std::optional<double> height = m_objects.real(row, kBldHeight);
    const std::optional<std::int32_t> levels = m_objects.shortValue(row, kBldLevels);
    const std::optional<std::u16string> wall = m_objects.text(row, kBldWallColour);
    // The stored height wins, then 3 per level, then 3: a building with only 4 levels gets a part
    // 12 high.
    const double partHeight = height ? *height : levels ? 3.0 * *levels : 3;
    ChFeature* made = ch_CreateFeature(kBldBuildingPart, table, ch_ChartDictionary(table, 0));
    if (!made) continue;
    // From here the new part is addressed by its row, as the attribute calls expect, and no longer
    // through the pointer.
    const std::int32_t partRow = ch_FeatureRow(table, made);
    m_objects.setReal(partRow, kBldHeight, partHeight);
    if (levels) m_objects.setShort(partRow, kBldLevels, *levels);
    if (wall) m_objects.setText(partRow, kBldWallColour, *wall);
    const ChElementRef geometry = chart::model::FeatureRow(m_objects.at(row)).geometry();
    if (ch_SetFeatureGeometry(m_objects.at(partRow), 1, &geometry, m_source) != 0) continue;
    PartRecord part;
    part.row = partRow;
    if (!GetGeomInnerPoint(kChKindArea, chRefIndex(geometry), &m_source->topology, &part.inner)) continue;
    part.link = static_cast<std::uint32_t>(row) << 8 | kBldInsideBuilding | kBldMadePart;
    part.height = partHeight;
    // A known base of 0 keeps settleGroups from searching for something underneath this part.
    part.base = 0;
    part.wall = hashColour(wall);
    m_parts.push_back(part);
    m_partRows.insert(partRow);
    prependPart(k, partRow);
  }
}

void BuildingWriter::settleGroups() {
  // Grouping below relies on parts of one building standing next to each other, which the link as
  // sort key provides. Equal records keep the order in which they were collected.
  std::stable_sort(m_parts.begin(), m_parts.end(), [](const PartRecord& a, const PartRecord& b) {
    return CompareLayerRecords({a.link, a.height}, {b.link, b.height}) < 0;
  });
  for (std::size_t first = 0; first < m_parts.size();) {
    std::size_t end = first + 1;
    // Parts outside buildings form groups of one and are passed over, so their values stay as
    // prepareParts left them.
    const bool inside = (m_parts[first].link & kBldInsideBuilding) != 0;
    while (end < m_parts.size() && inside && (m_parts[end].link & kBldInsideBuilding) &&
           (m_parts[end].link >> 8) == (m_parts[first].link >> 8))
      ++end;
    // The first record leads the group, so its choice rests on the order of CompareLayerRecords.
    // Without the own or made flag on it the whole group is left alone.
    PartRecord& lead = m_parts[first];
    if (!inside || !(lead.link & (kBldOwnPart | kBldMadePart))) {
      first = end;
      continue;
    }
    // m becomes the lowest positive height and b the lowest positive base among the other parts.
    double m = kBldNoBase, b = kBldNoBase;
    for (std::size_t k = first + 1; k < end; ++k) {
      if (m_parts[k].height > 0) m = std::min(m, m_parts[k].height);
      if (m_parts[k].base > 0) b = std::min(b, m_parts[k].base);
    }
    const double h = lead.height;
    // The lead is lowered when another part starts below its top or is no higher than it. With h =
    // 20, m = 12 and b = 8 it ends at 8, where the lowest raised part begins. With no positive
    // base it ends at 3, or at m / 2 when m is 6 or less, so m = 4 gives 2. A lead whose own base
    // is at or above the new height keeps its height, since it would otherwise have no body left.
    if (b < h || m <= h) {
      const double lowered = m > b ? b : m > 6 ? 3 : m / 2;
      if (lead.base < 0 || lead.base < lowered) {
        lead.height = lowered;
        m_objects.setReal(lead.row, kBldHeight, lowered);
        // Levels shrink in proportion and are rounded: 7 levels lowered from 20 to 8 give 2.8,
        // stored as 3. The test of h avoids a division by zero.
        if (const auto levels = m_objects.shortValue(lead.row, kBldLevels); levels && h != 0)
          m_objects.setShort(lead.row, kBldLevels, static_cast<std::int32_t>(*levels * lowered / h + 0.5));
      }
    }
    // Runs after the lead has been lowered, so parts resting on it get its new height as their
    // base. Colours are inherited only where the part has none.
    for (std::size_t k = end - 1; k > first; --k) {
      PartRecord& part = m_parts[k];
      if (part.wall < 0 && lead.wall >= 0) {
        part.wall = lead.wall;
        m_objects.setText(part.row, kBldWallColour, hashText(lead.wall));
      }
      if (part.roof < 0 && lead.roof >= 0) {
        part.roof = lead.roof;
        m_objects.setText(part.row, kBldRoofColour, hashText(lead.roof));
      }
      if (part.base >= 0) continue;
      // Searches back from the part through the records sorted before it, down to the lead, and
      // takes the height of the first one whose area holds its inner point. If none does, the base
      // stays unknown.
      for (std::size_t j = k; j-- > first;) {
        const PartRecord& below = m_parts[j];
        if (below.height < 0 || ch_PointInArea(&m_source->topology, m_objects.areaOf(below.row), part.inner) <= 0)
          continue;
        part.base = below.height;
        m_objects.setReal(part.row, kBldBaseHeight, part.base);
        break;
      }
    }
    first = end;
  }
}

// Part cells carry "@" so that they do not overwrite the building cell of the same number. Folder
// "w", level 3, layer 26 and cell 5 give "w/03001aBUILDS5" for buildings and "w/@03001aBUILDS5"
// for parts.
std::string cellName(const char* folder, bool parts, int level, int layerNumber, std::uint32_t cell) {
  return ConvFormat("%s/%s%02d%04xBUILDS%u", folder ? folder : "", parts ? "@" : "", level, layerNumber, cell);
}

// The cell's building objects lose their names for their number, and the
// parts their names list are linked to it; the parts of this cell.
std::vector<std::int32_t> linkCellParts(_chart_* cell, SourceObjects& objects, const std::set<std::int32_t>& parts) {
  std::vector<std::int32_t> cellParts;
  ChFeatureTable* table = cell->featureTable;
  DictHandle* cells = ch_ChartDictionary(table, 0);
  bool rebuilt = false;
  const chart::model::FeatureRows rows(table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    const ChFeature* record = ch_FeatureAt(table, row);
    if (!rows[row].isLive() || rows[row].classCode() != export_codes::kAreaObject) continue;
    const std::optional<std::u16string> name = ConvObjAttrWide(record, export_codes::kName, kConvAnsiCodePage);
    if (!name) continue;
    // Number of the building within this cell, from 1. The same value goes into the link of its
    // parts and into the building itself, which is what ties the two charts together.
    const std::int32_t number = row + 1;
    for (std::int32_t k : ReadPartNumbers(*name)) {
      const std::int32_t partRow = k - 1;
      // A number that names no listed part is ignored.
      if (!parts.count(partRow) || objects.value(partRow, kBldPartLink)) continue;
      cellParts.push_back(partRow);
      // Written to the source chart, not the cell: the part cell is copied from there afterwards.
      objects.setInteger(partRow, kBldPartLink, number);
    }
    // Done once, before the first attribute edit on this chart.
    if (!rebuilt) {
      RebuildAreaFeatureRefs(table, cell->heap);
      rebuilt = true;
    }
    ch_EditDeleteAttr(ch_FeatureAt(table, row), export_codes::kName, cells, table);
    std::uint8_t bytes[4];
    platform::bytes::storeU32le(bytes, static_cast<std::uint32_t>(number));
    ch_EditSetAttr(ch_FeatureAt(table, row), kBldBuildingNumber, bytes, cells, table, kChSetReplace);
  }
  // The caller has already passed the chart to SaveCellChart, so the edits above need another
  // save. A cell without named buildings is unchanged and is not written again.
  if (rebuilt) {
    ch_ShrinkChart(cell);
    Load_SaveChartDcf(cell, (std::string(cell->name) + ".dcf").c_str());
  }
  return cellParts;
}

// The building cells written on several threads: each cell's job, its
// entries, and the job, catalogue lines and files of its members (told
// after every cell, as the serial run writes the members after the cells).
struct BuildingCellsInParts {
  // Every slot exists before the threads start, so each works on its own index and the vectors
  // never grow under them.
  BuildingCellsInParts(const ConversionJob& job, std::size_t count)
      : entries(count), catalogues(count), members(count) {
    workers.reserve(count);
    memberWorkers.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      workers.push_back(std::make_unique<WorkerJob>(job));
      memberWorkers.push_back(std::make_unique<WorkerJob>(job));
    }
  }

  std::vector<std::unique_ptr<WorkerJob>> workers, memberWorkers;
  std::vector<CellEntries> entries;
  std::vector<std::string> catalogues;
  std::vector<std::vector<std::string>> members;
};

// The copies' element maps, one set per copy running at once: a set is
// sized by the whole source, so the threads share the few sets they need.
class CellMapsPool {
 public:
  // Holds one set for as long as a copy runs and returns it when the scope ends, also on an early
  // exit. It keeps a reference to the pool and so must not outlive it.
  class Lease {
   public:
    explicit Lease(CellMapsPool& pool) : m_pool(pool), m_maps(pool.take()) {}
    ~Lease() { m_pool.giveBack(std::move(m_maps)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    LayerCellMaps& maps() { return *m_maps; }

   private:
    CellMapsPool& m_pool;
    std::unique_ptr<LayerCellMaps> m_maps;
  };

 private:
  std::unique_ptr<LayerCellMaps> take() {
    const std::lock_guard<std::mutex> guard(m_lock);
    // A new set is made only when none is free, so the number of sets grows no further than the
    // most leases held at one time.
    if (m_free.empty()) return std::make_unique<LayerCellMaps>();
    std::unique_ptr<LayerCellMaps> maps = std::move(m_free.back());
    m_free.pop_back();
    return maps;
  }
  void giveBack(std::unique_ptr<LayerCellMaps> maps) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(std::move(maps));
  }

  std::mutex m_lock;
  std::vector<std::unique_ptr<LayerCellMaps>> m_free;
};

}  // namespace

// The first number put in front of a name also brings the end mark; later ones go before it
// without another.
std::u16string PrependPartNumber(const std::u16string& text, std::int32_t number, bool first) {
  const std::string digits = ";" + std::to_string(number) + (first ? "|" : "");
  return std::u16string(digits.begin(), digits.end()) + text;
}

// Reads what PrependPartNumber wrote: ";7;42|Hall" gives 7 and 42, while ";12 Main" lacks the end
// mark after its digits and gives nothing.
std::vector<std::int32_t> ReadPartNumbers(std::u16string_view text) {
  std::vector<std::int32_t> numbers;
  std::size_t at = 0;
  while (at < text.size() && text[at] == u';') {
    ++at;
    std::int64_t value = 0;
    const std::size_t start = at;
    // The limit keeps the result within 32 bits: the largest value that takes another digit is
    // 214748363, which ends at 2147483639 at most. Digits left over after that are no end mark, so
    // the list is dropped.
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value < INT32_MAX / 10)
      value = value * 10 + (text[at++] - u'0');
    // Numbers are rows plus one, so 0 can name no part and ends the reading.
    if (at == start || value == 0) break;
    numbers.push_back(static_cast<std::int32_t>(value));
  }
  // Numbers count only before their end mark: a name of its own that
  // happens to begin with ";" and digits names no part.
  if (at >= text.size() || text[at] != u'|') numbers.clear();
  return numbers;
}

// Returns 0 for unusable input or when the first arrays cannot be allocated, otherwise 1, even if
// the package could not be extended; that failure is left in the job. The source chart keeps the
// edits made for parts.
int SaveBuildingCells(ConversionJob& job, std::int32_t count, const std::int32_t* rows, ToolHeap*, _chart_* source,
                      const char* packagePath, const char* workFolder, int level, std::int32_t minScaleDefault,
                      std::int32_t maxScaleDefault, std::int32_t priority, std::uint32_t sizeLimit,
                      std::string& catalogue, std::uint32_t options, int layerNumber, _chart_* cellList, bool progress,
                      std::int32_t partCount) {
  if (!source || !source->featureTable || !chart::model::Elements(&source->topology).present() || count < 0) return 0;
  std::vector<SplitPoint> positions;
  std::vector<std::uint32_t> cellOf;
  std::vector<double> sizes;
  try {
    positions.assign(static_cast<std::size_t>(count), SplitPoint{});
    cellOf.assign(static_cast<std::size_t>(count), 0);
    sizes.assign(static_cast<std::size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory to save BUILDS");
    return 0;
  }
  if (progress) ConvProgressStart(job, "Separating buildings ...", count);
  double total = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    positionAndSize(source, rows[k], &positions[k], &sizes[k]);
    total += sizes[k];
    if (progress) ConvProgressStep(job);
  }
  std::vector<std::uint32_t> cells = {0};
  // Up to the limit everything stays in cell 0, the value preset in cellOf. Beyond it the split
  // assigns the numbers, and sorting with duplicates removed leaves each used cell once, in
  // ascending order.
  if (total > sizeLimit) {
    const ChTopology& t = source->topology;
    SplitPointsTernary(static_cast<std::uint32_t>(count), positions.data(), cellOf.data(), sizes.data(), t.xmin,
                       t.ymin, t.xmax, t.ymax, sizeLimit, 0);
    cells = cellOf;
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  }

  BuildingWriter writer(job, source, count, rows, progress);
  SourceObjects objects(source);
  // Has to be finished before the first cell is copied, because the copies take names, heights and
  // colours from the edited source.
  if (partCount != 0) {
    writer.prepareParts(partCount);
    writer.assignParts();
    writer.makeWholeParts();
    writer.settleGroups();
  }

  // The rows of each cell, in their order (one pass, not one per cell).
  std::map<std::uint32_t, std::vector<std::int32_t>> membersOf;
  for (std::int32_t k = 0; k < count; ++k) membersOf[cellOf[k]].push_back(rows[k]);

  if (progress) ConvProgressStart(job, "Saving buildings ...", 2 * static_cast<std::int32_t>(cells.size()));
  CellEntries buildingEntries, partEntries;
  LayerCellMaps maps;  // shared by every cell's copy on one thread
  // A cell's chart (or its building parts' chart) copied from the source.
  const auto copyCell = [&](ConversionJob& into, bool ofParts, std::uint32_t cell,
                            const std::vector<std::int32_t>& cellRows, LayerCellMaps& cellMaps) {
    const std::string name = cellName(workFolder, ofParts, level, layerNumber, cell);
    return CopyLayerCell(into, source, name.c_str(), static_cast<std::int32_t>(cellRows.size()), cellRows.data(),
                         minScaleDefault, maxScaleDefault, options, &cellMaps);
  };
  // Nothing else runs while the building cells are written and each cell is
  // small, so they take more threads than the export's two (which are set by
  // what the router and the big layers hold at once).
  const unsigned threads = ExportAloneThreads(job);
  const std::uint32_t memberMode = CellMemberMode(options, true);
  catalogue += "\n#areaheight:20\n";
  std::vector<std::string> written;
  bool addEachCell = false, addFailed = false;
  // Parts rule out the threads because linkCellParts writes into the source that the copies read,
  // and its test for an existing link depends on earlier cells. A cell list would be shared by the
  // saves of several cells.
  if (threads > 1 && !writer.hasParts() && cellList == nullptr) {
    // Without parts a cell needs nothing of another: each is copied, written
    // and turned into its members on any thread (the copies only read the
    // source), and handed over in cell order.
    std::vector<const std::vector<std::int32_t>*> membersOfCell;
    // Pointers into the map stay valid when further keys are inserted. Looking the cells up here
    // also means the threads never touch the map, whose operator[] may insert.
    for (std::uint32_t cell : cells) membersOfCell.push_back(&membersOf[cell]);
    BuildingCellsInParts inParts(job, cells.size());
    CellMapsPool mapsPool;
    addEachCell = ZipIsStagedPackage(job, packagePath);
    ParallelJobs_RunInOrder(
        cells.size(), threads, cells.size(), [](std::size_t) {},
        [&](std::size_t k) {
          ConversionJob& worker = inParts.workers[k]->job();
          if (progress) ConvProgressStep(worker);
          if (const std::vector<std::int32_t>& members = *membersOfCell[k]; !members.empty()) {
            _chart_* chart = nullptr;
            {
              // The inner scope returns the maps as soon as the copy is done, so another thread
              // can use them while this cell is saved.
              CellMapsPool::Lease lease(mapsPool);
              chart = copyCell(worker, false, cells[k], members, lease.maps());
            }
            if (chart) {
              SaveCellChart(worker, nullptr, chart, 2, minScaleDefault, maxScaleDefault, &inParts.entries[k]);
              Load_CloseChart(chart);
            }
          }
          if (progress) ConvProgressStep(worker);
          inParts.members[k] = WriteEntryMembers(inParts.memberWorkers[k]->job(), inParts.entries[k], memberMode,
                                                 minScaleDefault, maxScaleDefault, priority, inParts.catalogues[k],
                                                 options, 64);
        },
        [&](std::size_t k) {
          inParts.workers[k]->replay(job);
          inParts.workers[k].reset();
          // The package in the making deflates each cell's members while
          // the next cells are written, instead of all of them at the end.
          if (addEachCell && !addFailed) addFailed = !AddMembersToPackage(job, packagePath, inParts.members[k]);
        });
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // The member jobs are replayed only now, after those of the cells, and the catalogue pieces
      // are joined in cell order, so the result does not depend on which thread finished first.
      inParts.memberWorkers[k]->replay(job);
      catalogue += inParts.catalogues[k];
      if (!addEachCell) written.insert(written.end(), inParts.members[k].begin(), inParts.members[k].end());
    }
  } else {
    for (std::uint32_t cell : cells) {
      if (progress) ConvProgressStep(job);
      // The destructor takes the cell's second progress step on each way out of the loop body,
      // including the continues, so the total of two steps per cell is met.
      struct SecondStep {
        ConversionJob& job;
        bool on;
        ~SecondStep() {
          if (on) ConvProgressStep(job);
        }
      } second{job, progress};
      const std::vector<std::int32_t>& members = membersOf[cell];
      if (members.empty()) continue;
      _chart_* chart = copyCell(job, false, cell, members, maps);
      if (!chart) continue;
      SaveCellChart(job, cellList, chart, 2, minScaleDefault, maxScaleDefault, &buildingEntries);
      std::vector<std::int32_t> parts;
      // Comes after SaveCellChart and before the chart is closed, since it edits and saves that
      // same chart.
      if (writer.hasParts()) parts = linkCellParts(chart, objects, writer.partRows());
      Load_CloseChart(chart);
      if (parts.empty()) continue;
      // linkCellParts must have run: it supplies the rows to copy and has written their building
      // numbers into the source.
      _chart_* partChart = copyCell(job, true, cell, parts, maps);
      if (!partChart) continue;
      SaveCellChart(job, cellList, partChart, 2, minScaleDefault, maxScaleDefault, &partEntries);
      Load_CloseChart(partChart);
    }
    // Building cells go first in the catalogue, followed by the part cells, whichever order they
    // were saved in.
    CellEntries entries = buildingEntries;
    entries.insert(entries.end(), partEntries.begin(), partEntries.end());
    written = WriteEntryMembers(job, entries, memberMode, minScaleDefault, maxScaleDefault, priority, catalogue,
                                options, 64);
  }
  catalogue += "#areaheight:0\n";
  // When members were added cell by cell, written is empty here and addFailed carries the outcome
  // of those calls.
  if (addFailed || !AddMembersToPackage(job, packagePath, written)) {
    SetExportErrorNumber(job, 65);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
               ConvFormat("cannot add BUILDS to %s", packagePath ? packagePath : ""));
  }
  return 1;
}

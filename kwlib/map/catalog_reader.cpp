/*
 * Parses the catalogue in one forward pass: key lines fill the value table and the lists, the
 * extent line gives box, centre and scale, and the rest becomes layers of cells. The stages keep a
 * fixed order because later ones read slots that earlier ones filled, such as the scale key and
 * the code page. A false from any stage ends the read and leaves the tables as filled so far.
 */
#include "kwlib/map/catalog_reader.h"

#include <cstring>

#include "kwlib/map/catalog_keys.h"
#include "kwlib/text/text.h"

namespace kwlib::catalog {
namespace {

// List kinds append and use no slot, so the repeated-key test must leave them out.
bool isList(KeyValue kind) {
  return kind == KeyValue::kFontList || kind == KeyValue::kStarList || kind == KeyValue::kMapList;
}

bool endsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

bool CatalogReader::read(Box* extent) {
  // Defaults come before the extent, so a scale key set there can still serve when the extent line
  // has no scale.
  return readKeys() && applyDefaults() && readExtent() && readLayers() && finish(extent);
}

bool CatalogReader::readKeys() {
  if (!m_in.find('#')) return false;
  // Stops on the first line without '#' and leaves the cursor there for readExtent.
  while (m_in.current() == '#') {
    if (!readKeyLine()) return false;
    if (!m_in.nextLine()) return false;  // the text ends inside the key lines
  }
  return true;
}

bool CatalogReader::readKeyLine() {
  for (const CatalogKey& key : m_form.keys) {
    if (!m_in.startsWith(key.key)) continue;
    if (!isList(key.kind) && hasValue(m_t, key.slot)) {
      // With two rows for one key, the first line fills the first slot and the second line falls
      // through to the second; a third finds both taken and is ignored.
      if (m_form.repeatedKeyReachesNextRow) continue;
      return true;
    }
    // A second cursor reads the value, so m_in stays at the line start and readKeys can step to
    // the next line however much was read.
    CatalogCursor value(m_in.at() + std::strlen(key.key));
    return takeKeyValue(key, value);
  }
  return true;
}

bool CatalogReader::takeKeyValue(const CatalogKey& key, CatalogCursor& value) {
  switch (key.kind) {
    case KeyValue::kText:
    case KeyValue::kWide: {
      const std::string_view text = value.textValue();
      // An empty value leaves the slot unset, so a default or a repeat of the key can still fill
      // it.
      if (text.empty()) return true;
      const std::uint32_t offset = key.kind == KeyValue::kText ? addText(m_t, text) : addWide(text);
      return offset != kNoText && setValue(m_t, key.slot, static_cast<std::int32_t>(offset));
    }
    case KeyValue::kNumber: {
      std::int32_t number = 0;
      if (readNumber(value, &number)) setValue(m_t, key.slot, number);
      return true;
    }
    case KeyValue::kFontList:
    case KeyValue::kStarList:
    case KeyValue::kMapList: {
      cArray& list = key.kind == KeyValue::kFontList   ? m_t.fonts
                     : key.kind == KeyValue::kStarList ? m_t.stars
                                                       : m_t.maps;
      const std::uint32_t offset = addText(m_t, m_form.listsTakeTextValue ? value.textValue() : value.token(false));
      return offset != kNoText && appendOffset(list, offset);
    }
  }
  return true;
}

bool CatalogReader::readNumber(CatalogCursor& value, std::int32_t* number) const {
  if (m_form.numbers == NumberSyntax::kDigits) return value.readKeyInteger(number);
  if (endsLine(value.current())) return false;
  *number = str_ToInt(value.at());
  return true;
}

bool CatalogReader::readExtent() {
  const CatalogSlots& s = m_form.slots;
  if (!m_in.findLine("1 ")) return false;
  // The slots stand in the order of the numbers on the line; reordering them would store angles
  // under the wrong names.
  for (std::uint32_t slot : {s.north, s.west, s.south, s.east, s.centreLatitude, s.centreLongitude})
    setValue(m_t, slot, readAngle(m_in, nullptr));
  std::int32_t scale = static_cast<std::int32_t>(m_in.readUnsigned());
  // A scale of 0 or none falls back to the scaleKey slot; if that gives -1, the scale becomes
  // 50000.
  if (scale == 0) scale = valueAt(m_t, s.scaleKey);
  setValue(m_t, s.scale, scale == -1 ? kDefaultCatalogScale : scale);
  // Either mark of a missing centre replaces both coordinates with the middle of the box, even if
  // the other was given.
  if (valueAt(m_t, s.centreLongitude) == -1 || valueAt(m_t, s.centreLatitude) == 0) {
    setValue(m_t, s.centreLatitude, middleOf(valueAt(m_t, s.south), valueAt(m_t, s.north)));
    setValue(m_t, s.centreLongitude, middleOf(valueAt(m_t, s.west), valueAt(m_t, s.east)));
  }
  return true;
}

bool CatalogReader::readLayers() {
  // Cells before the first "#layer" line go into this unnamed, visible layer.
  const std::uint32_t emptyName = addText(m_t, "");
  const std::uint32_t emptyWide = catalog::addWide(m_t, u"");
  if (emptyName == kNoText || emptyWide == kNoText || !m_cells.beginLayer(emptyName, emptyWide, true, false))
    return false;
  if (!m_in.nextLine()) return false;  // one line after the extent line is enough
  for (;;) {
    if (!readBlock() || !m_cells.endLayer()) return false;
    // readBlock stops at "#layer" or at the end, so no match here means the text is finished.
    if (!m_in.take(key::kLayer)) return true;
    if (!beginNamedLayer()) return false;
  }
}

// "#layer <name>" and, after the name's end, "off" for a hidden layer and
// "poi" anywhere on the rest of the line for a layer of points of interest.
bool CatalogReader::beginNamedLayer() {
  if (!m_in.take("<")) return false;
  const std::string_view name = m_in.token(false);
  // The name's terminator is stepped over unless it is the closing NUL, beyond which nothing may
  // be read.
  if (!m_in.atEnd()) m_in.moveTo(m_in.at() + 1);
  const bool hidden = m_in.startsWith("off");
  const bool poi = m_in.lineHolds("poi");
  // The wide name is converted with the code page, so a named layer without one fails the read.
  if (!hasValue(m_t, m_form.slots.codePage)) return false;
  const std::uint32_t nameOffset = addText(m_t, name);
  const std::uint32_t wideOffset = addWide(name);
  if (nameOffset == kNoText || wideOffset == kNoText || !m_cells.beginLayer(nameOffset, wideOffset, !hidden, poi))
    return false;
  return m_in.nextLine() || m_form.layerLineMayEndText;
}

// The lines of one layer block up to its "#layer" line (the cursor is left
// on it) or the end.
bool CatalogReader::readBlock() {
  // Height and switches start afresh in each block and affect the cells below their line.
  std::int32_t areaHeight = 0;
  std::uint32_t switches = 0;
  while (!m_in.atEnd() && !m_in.startsWith(key::kLayer)) {
    // Tested before the general '#' case, which would take the line as a switch and lose the
    // height.
    if (m_in.take(key::kAreaHeight)) {
      areaHeight = static_cast<std::int32_t>(m_in.readUnsigned());
    } else if (m_in.current() == '#') {
      applySwitch(&switches);
    } else if (!readCellLine(areaHeight, switches)) {
      return false;
    }
    m_in.nextLine();
  }
  return true;
}

void CatalogReader::applySwitch(std::uint32_t* switches) {
  for (const LayerSwitch& layerSwitch : m_form.switches) {
    const std::string_view name = layerSwitch.name;
    // The blank after the name keeps a switch from matching a longer name that begins the same
    // way.
    if (!m_in.startsWith(name) || m_in.at()[name.size()] != ' ') continue;
    CatalogCursor state(m_in.at() + name.size() + 1);
    if (state.startsWith("on")) {
      *switches |= layerSwitch.flag;
      onSwitch(layerSwitch.flag, true);
    } else if (state.startsWith("off")) {
      *switches &= ~layerSwitch.flag;
      onSwitch(layerSwitch.flag, false);
    }
  }
}

// Whether another field follows on the cell line.
bool CatalogReader::fieldFollows() {
  m_in.skipBlanks();
  return !endsLine(m_in.current());
}

// North, west, south and east. Strict lines need each one present; lenient
// lines need digits in each.
bool CatalogReader::readCellAngles(Box* box) {
  std::int32_t angles[4] = {};
  // Starting as true lets strict lines, which pass no digits pointer, through the check below.
  bool digits[4] = {true, true, true, true};
  for (std::size_t k = 0; k < 4; ++k) {
    if (m_form.strictCellLines && !fieldFollows()) return false;
    angles[k] = readAngle(m_in, m_form.strictCellLines ? nullptr : &digits[k]);
  }
  if (!digits[0] || !digits[1] || !digits[2] || !digits[3]) return false;
  const auto [north, west, south, east] = angles;
  *box = {west, south, east, north};
  return true;
}

// "name north west south east firstScale secondScale priority [flags]".
// Numbers that are missing read as 0, but a strict line needs the scales and
// the priority. A cell on the prime meridian is kept.
bool CatalogReader::readCellLine(std::int32_t areaHeight, std::uint32_t switches) {
  CellLine line;
  line.name = m_in.token(true);
  if (!m_form.strictCellLines && line.name.empty()) return true;
  if (!readCellAngles(&line.box)) return !m_form.strictCellLines;
  constexpr std::size_t kRequiredNumbers = 3;
  std::uint32_t numbers[4] = {};
  for (std::size_t k = 0; k < 4; ++k) {
    if (m_form.strictCellLines && k < kRequiredNumbers && !fieldFollows()) return false;
    numbers[k] = m_in.readUnsigned();
  }
  line.firstScale = static_cast<std::int32_t>(numbers[0]);
  // A second scale of 0 is stored as -1. Read unsigned below, that is 4294967295, so a
  // detailedScaleLimit of, say, 10000 leaves such a cell unflagged.
  line.secondScale = numbers[1] == 0 ? -1 : static_cast<std::int32_t>(numbers[1]);
  line.priority = static_cast<std::int32_t>(numbers[2]);
  line.flags = numbers[3] | switches;
  if (m_form.detailedCellFlag != 0 && static_cast<std::uint32_t>(line.secondScale) <= m_form.detailedScaleLimit)
    line.flags |= m_form.detailedCellFlag;
  line.areaHeight = areaHeight;
  std::uint32_t cell = 0;
  if (!m_cells.addCell(line, &cell)) return false;
  // Comes after addCell, which supplies the cell index to record.
  if (!line.name.starts_with(kInfRouterPrefix)) return true;
  return takeInfRouterCell(m_t, m_form.slots.infRouter, line.name, line.priority, cell);
}

bool CatalogReader::finish(Box* extent) {
  const CatalogSlots& s = m_form.slots;
  const std::uint32_t router = addText(m_t, "Router.ndx");
  if (router == kNoText) return false;
  setValue(m_t, s.router, static_cast<std::int32_t>(router));
  // Filled last, so a failed read leaves the caller's box untouched.
  if (extent) *extent = {valueAt(m_t, s.west), valueAt(m_t, s.south), valueAt(m_t, s.east), valueAt(m_t, s.north)};
  return true;
}

}  // namespace kwlib::catalog

// The texts the trees, lists and messages show for chart values: element and
// feature names, attribute values, scales, hundredths and distances. Their
// wording is what users read and search for, so it is fixed.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "appcore/uni_string.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"
#include "support/tool/printf_text.h"
#include "support/tool/tool_heap.h"

namespace {

using tool::printfText;

// ---- Stored values (little-endian, possibly unaligned) -----------------------------

template <typename T>
T readValue(const void* data, std::size_t offset = 0) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(data) + offset, sizeof(T));
  return value;
}

std::uint16_t readU16(const void* data, std::size_t offset = 0) {
  const auto* bytes = static_cast<const unsigned char*>(data) + offset;
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readU32(const void* data, std::size_t offset = 0) {
  return readU16(data, offset) | static_cast<std::uint32_t>(readU16(data, offset + 2)) << 16;
}

// UTF-16LE units up to a zero unit.
std::u16string readWideText(const void* data) {
  std::u16string text;
  for (std::size_t offset = 0;; offset += 2) {
    const char16_t unit = readU16(data, offset);
    if (!unit) return text;
    text.push_back(unit);
  }
}

std::u16string ansiText(const std::string& bytes) { return std::u16string(CUniString::CUniStringFromA(bytes.c_str()).Text()); }

std::u16string nationalToWide(const char* text) {
  char16_t* wide = Tool_NationalToWide(text, nullptr, 0);
  if (!wide) return {};
  std::u16string result(wide);
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return result;
}

// Line breaks (CR LF, LF CR, lone CR or LF) become "|".
std::u16string lineBreaksToBars(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      out.push_back(c);
      continue;
    }
    out.push_back(u'|');
    const char16_t pair = c == u'\r' ? u'\n' : u'\r';
    if (i + 1 < text.size() && text[i + 1] == pair) ++i;
  }
  return out;
}

std::string dateTimeText(std::int32_t seconds) {
  if (seconds > 86399) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    return printfText("%02d:%02d %02d.%02d.%04d", parts.tm_hour, parts.tm_min, parts.tm_mday, parts.tm_mon + 1,
                      parts.tm_year + 1900);
  }
  return printfText("%02d:%02d", seconds / 3600, seconds % 3600 / 60);
}

template <typename Element>
std::string listText(const void* data) {
  constexpr std::size_t size = sizeof(Element);
  const std::size_t count = size == 1 ? readValue<std::uint8_t>(data) : readU16(data);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = size * (i + 1);
    const int element = size == 1 ? readValue<std::uint8_t>(data, offset) : readU16(data, offset);
    text += printfText(",%d", element);
  }
  return text.empty() ? text : text.substr(1);
}

const char* unsupportedTypeName(int type) {
  switch (type) {
    case 15: return "?type FU2_10?";
    case 16: return "?type FU2_100?";
    case 17: return "?type F2_10?";
    case 18: return "?type FU4_10?";
    case 19: return "?type F4_10?";
    case 20: return "?type F4_100?";
    case 33: return "?type N_STR?";
    default: return "?unknown type?";
  }
}

// ---- Element record names ------------------------------------------------------------

struct RecordName {
  std::uint8_t kind;
  std::uint32_t number;
  std::uint16_t version;
  char text[kChElementIdSize + 1];
};

// The record-name entry of a node (isEdge false) or edge, when the chart has them.
bool recordName(const ChTopology* topology, bool isEdge, std::int32_t index, RecordName& name) {
  const chart::model::Elements elements(topology);
  if (!elements.hasIdentifiers()) return false;
  const std::uint8_t* id = isEdge ? elements.edges().identifier(index) : elements.nodes().identifier(index);
  if (!id) return false;
  name.kind = id[0];
  name.number = readU32(id, 1);
  name.version = readU16(id, 5);
  std::memcpy(name.text, id, kChElementIdSize);
  name.text[kChElementIdSize] = 0;
  return true;
}

// The row of a slot, live or dead; nothing outside the table.
template <class Table>
auto slotRow(const Table& table, std::int32_t index) -> std::optional<decltype(table[index])> {
  if (!table.contains(index)) return std::nullopt;
  return table[index];
}

// "VI-0000001234", "VC-…", "VE-…" for the kinds a label knows, else
// "kind-number"; ":version" with flag 0x80.
std::string recordIdentity(const RecordName& name, bool knowsIsolated, bool knowsConnected, bool knowsEdge,
                           std::uint32_t flags) {
  std::string text;
  if (knowsIsolated && name.kind == kChRecordIsolatedNode) text = printfText("VI-%010u", name.number);
  else if (knowsConnected && name.kind == kChRecordConnectedNode) text = printfText("VC-%010u", name.number);
  else if (knowsEdge && name.kind == kChRecordEdge) text = printfText("VE-%010u", name.number);
  else text = printfText("%u-%010u", name.kind, name.number);
  text += "]";
  if (flags & 0x80) text += printfText(":%d", name.version);
  return text;
}

// The text of a kind's record name, or empty when the flags or chart ask for none.
std::string recordNameText(const RecordName& name, bool hasName, std::uint32_t flags, bool knowsIsolated,
                           bool knowsConnected, bool knowsEdge) {
  if (!hasName) return {};
  if (flags & 0x20) return printfText("[%.*s]", static_cast<int>(kChElementIdSize), name.text);
  if (flags & 0x40) return "[" + recordIdentity(name, knowsIsolated, knowsConnected, knowsEdge, flags);
  return {};
}

void setNarrow(CUniString& text, const std::string& narrow) { text.AssignCString(narrow); }

std::int32_t areaEdgeCount(const ChTopology* topology, const chart::model::AreaRow& area, std::int32_t* firstEdge) {
  const chart::model::LineTable lines = chart::model::Elements(topology).lines();
  std::int32_t count = 0;
  *firstEdge = 0;
  for (const ChElementRef ref : area.refs()) {
    if (ref & kChKindEdge) {
      if (!*firstEdge) *firstEdge = chRefIndex(ref);
      ++count;
      continue;
    }
    const auto line = slotRow(lines, chRefIndex(ref));
    if (!line) continue;
    if (!*firstEdge && !line->refs().empty()) *firstEdge = chRefIndex(line->refs()[0]);
    count += line->refCount();
  }
  return count;
}

// ---- Feature names -------------------------------------------------------------------------

std::string rowOrUserValueText(const ChFeatureTable* table, std::int32_t row) {
  const std::uint32_t userValue = ch_GetFeatureUserValue(table, row);
  if (userValue) return printfText("[FE-%06u] ", userValue);
  return printfText("[%05u] ", static_cast<unsigned>(row));
}

std::string featureIdentifierText(ChFeatureTable* table, std::int32_t row) {
  const ChFeatureId* slot = ch_GetFeatureId(table, row);
  const ChFeatureId id = slot ? *slot : ChFeatureId{};
  const char* acronym = ch_AgencyAcronym(id.agency);
  // "??" is the agency list's answer for an agency it lacks.
  if (acronym && *acronym && std::strcmp(acronym, "??") != 0)
    return printfText("[%.2s-%010u-%05u] ", acronym, id.number, static_cast<unsigned>(id.subdivision));
  return printfText("[%u-%010u-%05u] ", static_cast<unsigned>(id.agency), id.number,
                      static_cast<unsigned>(id.subdivision));
}

bool editionThree(int version) { return version % 10 == 3; }

}  // namespace

// ---- Values ------------------------------------------------------------------------------------

CUniString& CUniString::FormatValue(int type, const void* data) {
  Release();
  if (!data) return *this;
  std::string narrow;
  switch (type) {
    case 1: case -4: case 252: narrow = printfText("%d", readValue<std::uint8_t>(data)); break;
    case 4: narrow = printfText("%d", readValue<std::int8_t>(data)); break;
    case 5: narrow = printfText("%d", static_cast<std::int16_t>(readU16(data))); break;
    case 6: narrow = printfText("%d", static_cast<std::int32_t>(readU32(data))); break;
    case 14: case -5: case 251: narrow = printfText("%d", readU16(data)); break;
    case -6: case 250: narrow = printfText("%u", readU32(data)); break;
    case 2: narrow = listText<std::uint8_t>(data); break;
    case 22: narrow = listText<std::uint16_t>(data); break;
    case 3: narrow = printfText("%lf", readValue<double>(data)); break;
    case 21: narrow = printfText("%lf", static_cast<double>(readValue<float>(data))); break;
    case 11: narrow = printfText("%.1lf", readValue<double>(data)); break;
    case 7: narrow = dateTimeText(static_cast<std::int32_t>(readU32(data))); break;
    case 9: {
      const std::uint32_t date = readU32(data);
      narrow = printfText("%02u.%02u.%04u", date % 100, date % 10000 / 100, date / 10000);
      break;
    }
    case 10: {
      const auto* bytes = static_cast<const char*>(data);
      narrow.assign(bytes, bytes[0] ? (bytes[1] ? 2 : 1) : 0);
      break;
    }
    case 8: {
      const auto* bytes = static_cast<const unsigned char*>(data);
      if (bytes[0] == TOOL_NATIONAL_ESCAPE && bytes[1] == TOOL_NATIONAL_UTF16) {
        SetText(readWideText(bytes + 2));
        return *this;
      }
      narrow = static_cast<const char*>(data);
      break;
    }
    case 12: SetText(readWideText(data)); return *this;
    case 13: narrow = static_cast<const char*>(data) + 3; break;
    default: narrow = unsupportedTypeName(type); break;
  }
  SetNarrowText(narrow, 0);
  return *this;
}

CUniString& CUniString::FormatAttrValue(std::int16_t attribute, const DictHandle* dictionary, const void* data,
                                        int textFlag) {
  Release();
  const int type = Dict_GetAttrType(attribute, dictionary);
  if ((type == 2 || type == 22) && data) {
    const bool wide = type == 22;
    const std::size_t count = wide ? readU16(data) : readValue<std::uint8_t>(data);
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
      const int code = wide ? readU16(data, 2 * (i + 1)) : readValue<std::uint8_t>(data, i + 1);
      if (code) {
        const char* name = Dict_GetValueName(code - 1, attribute, dictionary);
        text += name ? ansiText(name) : ansiText(printfText("Error: Code %d", code));
      }
      if (i + 1 < count) text += u"; ";
    }
    SetText(text);
    return *this;
  }
  if (type == 8 && data) {
    const auto* bytes = static_cast<const char*>(data);
    std::u16string text;
    if (static_cast<unsigned char>(bytes[0]) != TOOL_NATIONAL_ESCAPE) text = ansiText(bytes);
    else if (textFlag) text = lineBreaksToBars(nationalToWide(bytes));
    else text = nationalToWide(bytes);
    SetText(text.empty() ? std::u16string(u"<empty>") : text);
    return *this;
  }
  // Room for the longest text the formatter can give: a wide text, whose
  // bytes are doubled, or a national text.
  const std::size_t valueSize = data ? Dict_ValueSize(attribute, dictionary, data) : 0;
  std::vector<char> buffer(std::max<std::size_t>(1024, 2 * valueSize + 8), '\0');
  Dict_FormatValue(buffer.data(), attribute, dictionary, data, buffer.size());
  if (type == 12 && data && !Dict_IsNullValue(attribute, dictionary, data)) SetText(readWideText(buffer.data()));
  else if (type == 13 && static_cast<unsigned char>(buffer[0]) == TOOL_NATIONAL_ESCAPE) SetText(nationalToWide(buffer.data()));
  else SetNarrowText(buffer.data(), 0);
  return *this;
}

// ---- Feature names ----------------------------------------------------------------------------

CUniString& CUniString::FormatFeatureName(ChFeatureTable* table, std::int32_t row, std::uint32_t flags) {
  Release();
  const ChFeature* record = ch_FeatureAt(table, row);
  const DictHandle* dictionary = record ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(record)) : nullptr;
  const int classCode = ch_GetFeatureCode(record);
  const std::int16_t classItem = Dict_ObjectItemByCode(classCode, dictionary);
  const int version = Dict_GetVersion(dictionary);
  const std::string unknownClass = printfText("?[code %d] ", classCode);
  std::string text;
  bool rowWritten = false;
  bool numberWritten = false;

  if (flags & 0x100) text += printfText("(%d) ", version);
  if (flags & 0x400) {
    text += printfText("[%05u] ", static_cast<unsigned>(row) + ((flags & 0x80000000u) ? 1 : 0));
    rowWritten = numberWritten = true;
  }
  if ((flags & 0x1) && version != 2) {
    const std::uint32_t userValue = ch_GetFeatureUserValue(table, row);
    if (userValue) {
      text += printfText("[FE-%06u] ", userValue);
      numberWritten = true;
    } else if (!rowWritten) {
      text += printfText("[%05u] ", static_cast<unsigned>(row));
      rowWritten = numberWritten = true;
    }
  }
  if (flags & 0x8) {
    if (classItem < 0) {
      text += unknownClass;
    } else {
      std::string acronym = Dict_GetItemAcronym(classItem, dictionary);
      if (!Dict_IsCaseSensitive(dictionary))
        for (char& c : acronym) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      text += acronym + " ";
    }
  }
  if (flags & 0x10) text += classItem < 0 ? unknownClass : std::string(Dict_GetItemTitle(classItem, dictionary)) + " ";
  if (flags & 0x2) {
    const std::uint32_t style = flags & 0x60;
    if (style == 0x20 || version == 2) {
      const ChFeatureId* id = ch_GetFeatureId(table, row);
      text += "[" + (id ? ch_Edition2Name(*id) : std::string()) + "] ";
    } else if (style == 0x40 || editionThree(version)) {
      text += featureIdentifierText(table, row);
    } else if (!numberWritten) {
      text += rowOrUserValueText(table, row);
    }
  }
  if ((flags & 0x80) && editionThree(version)) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += printfText(":%d ", ch_GetFeatureVersion(record));
  }
  if ((flags & 0x800) && version != 2) text += printfText("TG%d ", ch_GetFeatureTG(record));
  SetNarrowText(text, 0);

  if ((flags & 0x200) && classItem >= 0) {
    const ChAttrList* list = ch_GetFeatureAttrList(record);
    const int count = Dict_GetObjectAttrCount(classItem, dictionary);
    for (int n = 0; n < count && list; ++n) {
      const std::int16_t attribute = Dict_GetObjectAttr(n, classItem, dictionary);
      const auto code = static_cast<std::int16_t>(Dict_GetItemCode(attribute, dictionary));
      std::uint8_t type = 0;
      const std::uint8_t* value = ch_FindAttrValue(list, code, &type);
      if (!ch_AttrValueNotNull(dictionary, code, value)) continue;
      CUniString valueText;
      valueText.FormatAttrValue(attribute, dictionary, value, 0);
      AppendW(u"<");
      AppendString(valueText);
      AppendW(u">");
      break;
    }
  }
  return *this;
}

// ---- Scales, hundredths and distances ------------------------------------------------------------

CUniString& CUniString::FormatScale(std::uint32_t n) {
  std::string text;
  if (n < 1000) text = printfText("1 : %u", n);
  else if (n < 1000000) text = printfText("1 : %u %03u", n / 1000, n % 1000);
  else if (n <= 999999999) text = printfText("1 : %u %03u %03u", n / 1000000, n / 1000 % 1000, n % 1000);
  else text = printfText("1 : %u %03u %03u %03u", n / 1000000000, n / 1000000 % 1000, n / 1000 % 1000, n % 1000);
  SetNarrowText(text, 0);
  return *this;
}

CUniString& CUniString::FormatScaleValue(double x) {
  if (!(x >= 0.5) || x >= 4294967294.0) {
    SetNarrowText("1 : ?", 0);
    return *this;
  }
  return FormatScale(static_cast<std::uint32_t>(x + 0.5));
}

std::string& FormatHundredths(std::string& text, int hundredths) {
  text = printfText("%.2f", hundredths * 0.01);
  return text;
}

CUniString& CUniString::FormatHundredths(int hundredths) {
  std::string text;
  ::FormatHundredths(text, hundredths);
  SetNarrowText(text, 0);
  return *this;
}

std::string& FormatDistanceText(std::string& text, double value, int unit) {
  const double distance = std::fabs(value);
  switch (unit) {
    case 1: text = printfText("%.6f", distance) + " NM"; break;
    case 2: text = printfText("%.5f", distance) + " cbl"; break;
    case 3: text = printfText("%.6f", distance) + " Km"; break;
    case 4: text = printfText("%.3f", distance) + " m"; break;
    default: break;
  }
  return text;
}

CUniString& CUniString::FormatDistance(double value, int unit) {
  if (unit < 1 || unit > 4) return *this;
  std::string text;
  FormatDistanceText(text, value, unit);
  SetNarrowText(text, 0);
  return *this;
}

// ---- Element names ----------------------------------------------------------------------------

CUniString& FormatNodeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags) {
  if (index == -1) return text.Format(u"Node"), text;
  if (index == 0) return text.Format(u"Phantom node"), text;
  RecordName name{};
  const bool hasName = recordName(topology, false, index, name);
  if (flags & 0x20 && hasName) setNarrow(text, "Node " + recordNameText(name, true, 0x20, true, true, false));
  else if (flags & 0x40 && hasName) setNarrow(text, "Node " + recordNameText(name, true, flags & ~0x20u, true, true, false));
  else if (flags & 0x40) setNarrow(text, printfText("Node [%d] ", index));
  else setNarrow(text, printfText("Node [%05d]", index));
  return text;
}

CUniString& Format3DEdgeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags) {
  if (index == -1) return text.Format(u"3D Edge"), text;
  if (index == 0) return text.Format(u"Phantom 3D Edge"), text;
  RecordName name{};
  const bool hasName = recordName(topology, true, index, name) && (flags & 0x60);
  if (hasName) setNarrow(text, "3D Edge " + recordNameText(name, true, (flags & 0x20) ? 0x20 : flags, true, true, true));
  else setNarrow(text, printfText("3D Edge [%05d]", index));
  return text;
}

CUniString& FormatEdgeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags) {
  if (index == -1) return text.Format(u"Edge"), text;
  if (index == 0) return text.Format(u"Phantom edge"), text;
  const auto edge = slotRow(chart::model::Elements(topology).edges(), index);
  if (edge && edge->is3D()) return Format3DEdgeName(text, index, topology, flags);
  RecordName name{};
  const bool hasName = edge && recordName(topology, true, index, name) && (flags & 0x60);
  if (hasName) setNarrow(text, "Edge " + recordNameText(name, true, (flags & 0x20) ? 0x20 : flags, true, false, true));
  else setNarrow(text, printfText("Edge [%05d]", index));
  return text;
}

CUniString& FormatContourName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags) {
  const auto line = flags ? slotRow(chart::model::Elements(topology).lines(), index) : std::nullopt;
  if (line) {
    if (line->refs().size() == 1) return FormatEdgeName(text, chRefIndex(line->refs()[0]), topology, flags);
    setNarrow(text, printfText("%d edges", line->refCount()));
  } else if (index == -1) {
    text.Format(u"Contour");
  } else if (index == 0) {
    text.Format(u"Phantom contour");
  } else {
    setNarrow(text, printfText("Contour [%05d]", index));
  }
  return text;
}

CUniString& FormatAreaName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags) {
  const auto area = flags ? slotRow(chart::model::Elements(topology).areas(), index) : std::nullopt;
  if (area) {
    std::int32_t firstEdge = 0;
    const std::int32_t edges = areaEdgeCount(topology, *area, &firstEdge);
    if (edges == 1) return FormatEdgeName(text, firstEdge, topology, flags);
    setNarrow(text, printfText("%d edges", edges));
  } else if (index == -1) {
    text.Format(u"Area");
  } else if (index == 0) {
    text.Format(u"Phantom area");
  } else {
    setNarrow(text, printfText("Area [%05d]", index));
  }
  return text;
}

CUniString& FormatElementName(CUniString& text, std::uint32_t type, std::int32_t index, const ChTopology* topology,
                              std::uint32_t flags) {
  switch (type & 0x2F) {
    case kChKindNode: return FormatNodeName(text, index, topology, flags);
    case kChKindEdge: return FormatEdgeName(text, index, topology, flags);
    case kChKindLine: return FormatContourName(text, index, topology, flags);
    case kChKindArea: return FormatAreaName(text, index, topology, flags);
    case kChKind3DEdge: return Format3DEdgeName(text, index, topology, flags);
    default: return text;
  }
}

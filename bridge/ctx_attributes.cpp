// CtxProc's handle built-ins for feature attributes: the typed value, the
// plain text, the code text and the display text of an attribute, and
// setting attributes from values and texts.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::size_t kMostWideUnits = 65534;
constexpr std::size_t kTextBufferBytes = 64000;

template <class T>
T readAt(const std::uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// A printf format of the dictionary's defaults for one integer or real;
// "%ld" formats get a long, whatever its width.
std::string formatInteger(const char* format, std::int64_t value) {
  char buffer[64];
  if (std::strchr(format, 'l'))
    std::snprintf(buffer, sizeof buffer, format, static_cast<long>(value));
  else
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
  return buffer;
}

std::string formatReal(const char* format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The elements of a byte list (type 2) or a 16-bit list (type 22).
std::vector<int> listElements(int type, const std::uint8_t* data) {
  std::vector<int> elements;
  if (type == 2) {
    for (int k = 0; k < data[0]; ++k) elements.push_back(data[1 + k]);
  } else {
    const auto count = readAt<std::uint16_t>(data);
    for (int k = 0; k < count; ++k) elements.push_back(readAt<std::uint16_t>(data + 2 + 2 * k));
  }
  return elements;
}

// A wide text of a counted-text (national) value.
std::u16string nationalToWide(const char* text) {
  char16_t* wide = Tool_NationalToWide(text, nullptr, 0);
  if (!wide) return {};
  std::u16string result(wide);
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return result;
}

std::u16string wideAt(const std::uint8_t* data) {
  std::u16string text;
  for (std::size_t k = 0;; k += 2) {
    const auto unit = readAt<char16_t>(data + k);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// ESC 2 and the UTF-16 units with their zero unit: the stored form of a
// counted text given as wide text.
std::vector<std::uint8_t> escapedWide(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kMostWideUnits));
  std::vector<std::uint8_t> bytes = {TOOL_NATIONAL_ESCAPE, TOOL_NATIONAL_UTF16};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

int valueCodeCount(std::int16_t item, const DictHandle* dictionary) {
  return std::max(Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary), 0);
}
int valueNameCount(std::int16_t item, const DictHandle* dictionary) {
  return std::max(Dict_GetListCount(DICT_KEY_VALUES, item, dictionary), 0);
}

std::string formatted(std::int16_t item, const DictHandle* dictionary, const std::uint8_t* data) {
  std::vector<char> buffer(kTextBufferBytes + 1);
  return Dict_FormatValue(buffer.data(), item, dictionary, data, buffer.size());
}

}  // namespace

void CtxProc::SetPageText(kwxVariant& value, std::string_view text) {
  value.InitWideText(platform::win::toUtf16(text, platform::win::ansiCodePage()));
}

// --- Reading --------------------------------------------------------------------------------

bool CtxProc::FindAttr(_chart_* chart, std::int32_t handle, std::int32_t code, AttrView& view, bool reportUnknown) {
  ChFeature* record = CheckFeature(chart, handle);
  if (!record) return false;
  view.record = record;
  view.dictionary = FeatureDictionary(chart, record);
  view.item = view.dictionary ? Dict_AttrItemByCode(code, view.dictionary) : -1;
  if (view.item < 0) {
    if (reportUnknown) ReportError("illegal attribute code %d", code);
    return false;
  }
  view.type = Dict_GetAttrType(view.item, view.dictionary);
  view.data = ch_GetFeatureAttr(record, static_cast<std::int16_t>(code), view.dictionary, &view.storedType, nullptr);
  return true;
}

kwxVariant& CtxProc::PopAttrRead(AttrView& view) {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  if (!chart || !FindAttr(chart, handle, code, view, true)) view = AttrView();
  return out;
}

std::string CtxProc::PlainAttrText(const AttrView& view) {
  const std::uint8_t* data = view.data;
  if (Dict_IsNullValue(view.item, view.dictionary, data)) return DICT_EMPTY_VALUE_TEXT;
  switch (view.type) {
    case 1: return std::to_string(data[0]);
    case 2:
    case 22: {
      const std::vector<int> elements = listElements(view.type, data);
      if (elements.size() == 1) return std::to_string(elements[0]);
      std::string text;
      for (int element : elements) text += std::to_string(element) + ";";
      return text;
    }
    case 14: return std::to_string(readAt<std::uint16_t>(data));
    case 3:
    case 11: return formatReal(Dict_TypeFormat(view.type), readAt<double>(data));
    case 4: return formatInteger(Dict_TypeFormat(4), readAt<std::int8_t>(data));
    case 5: return formatInteger(Dict_TypeFormat(5), readAt<std::int16_t>(data));
    case 6: return formatInteger(Dict_TypeFormat(6), readAt<std::int32_t>(data));
    case -6: return formatInteger(Dict_TypeFormat(-6), readAt<std::uint32_t>(data));
    case -5: return formatInteger(Dict_TypeFormat(-5), readAt<std::uint16_t>(data));
    case -4: return formatInteger(Dict_TypeFormat(-4), data[0]);
    default: return formatted(view.item, view.dictionary, data);
  }
}

int CtxProc::RunGetAttrsNum() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  const ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  PushInt(record ? ch_GetFeatureAttrCount(record) : 0);
  return 0;
}

int CtxProc::RunGetAttrCode() {
  const std::int32_t n = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (const ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const int count = ch_GetFeatureAttrCount(record);
    if (n < 1 || n > count) {
      ReportError("illegal attribute index %d", n);
    } else {
      const std::uint8_t* value = ch_FirstRecordAttrValue(record);
      std::int16_t code = 0;
      for (int k = 1; k <= n && value; ++k) {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint8_t type = 0;
        const std::uint8_t* next = ch_ReadAttrValue(value, &code, &data, &length, &type);
        value = next;
      }
      // Codes are unsigned 16-bit: 60030 must not come back as -5506.
      result = static_cast<std::uint16_t>(code);
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::GetAttrValueOf(_chart_* chart, std::int32_t handle, std::int32_t code, kwxVariant& out) {
  AttrView view;
  if (!chart || !FindAttr(chart, handle, code, view, true)) view = AttrView();
  out.InitEmpty();
  int result = 0;
  if (view.data) {
    const std::uint8_t* data = view.data;
    result = 1;
    switch (view.type) {
      case 1:
      case -4: out.InitInt(data[0]); break;
      case 4: out.InitInt(readAt<std::int8_t>(data)); break;
      case 5: out.InitInt(readAt<std::int16_t>(data)); break;
      case 6:
      case 7:
      case 9:
      case -6: out.InitInt(readAt<std::int32_t>(data)); break;
      case 14:
      case -5: out.InitInt(readAt<std::uint16_t>(data)); break;
      case 3: out.InitDouble(readAt<double>(data)); break;
      case 21: out.InitDouble(readAt<float>(data)); break;
      case 8: out.InitWideText(nationalToWide(reinterpret_cast<const char*>(data))); break;
      case 12: out.InitWideText(wideAt(data)); break;
      case 10: SetPageText(out, std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 2))); break;
      case 2:
      case 22: {
        if (Dict_IsNullValue(view.item, view.dictionary, data)) {
          SetPageText(out, formatted(view.item, view.dictionary, data));
        } else {
          std::string text;
          for (int element : listElements(view.type, data)) text += std::to_string(element) + ";";
          SetPageText(out, text);
        }
        break;
      }
      default:
        ReportError("unknown type of attribute '%s'", Dict_GetItemAcronym(view.item, view.dictionary));
        result = 0;
    }
  }
  return result;
}

double CtxProc::AttrNumberOf(_chart_* chart, std::int32_t handle, std::int32_t code, double absent, double null) {
  AttrView view;
  if (!chart || !FindAttr(chart, handle, code, view, false) || !view.data) return absent;
  if (Dict_IsNullValue(view.item, view.dictionary, view.data)) return null;
  const std::uint8_t* data = view.data;
  switch (view.type) {
    case 1:
    case 2: return data[0];  // for a list, its count
    case 3:
    case 11: return readAt<double>(data);
    case 4: return readAt<std::int8_t>(data);
    case 5: return readAt<std::int16_t>(data);
    case 6: return readAt<std::int32_t>(data);
    default: return absent;
  }
}

bool CtxProc::AttrListOf(_chart_* chart, std::int32_t handle, std::int32_t code, std::vector<int>& elements) {
  AttrView view;
  if (!chart || !FindAttr(chart, handle, code, view, false) || !view.data) return false;
  if (view.type != 2 && view.type != 22) return false;
  elements = listElements(view.type, view.data);
  return true;
}

int CtxProc::RunGetAttrValue() {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(GetAttrValueOf(chart, handle, code, out));
  return 0;
}

int CtxProc::GetAttrTextOf(_chart_* chart, std::int32_t handle, std::int32_t code, kwxVariant& out) {
  AttrView view;
  if (!chart || !FindAttr(chart, handle, code, view, true) || !view.data) return 0;
  // National and UTF-16 texts go to the wide variable whole: through the
  // ANSI page a UTF-16 text would end at its first zero byte. Plain bytes
  // are ANSI text already.
  const bool null = Dict_IsNullValue(view.item, view.dictionary, view.data);
  if (!null && view.type == 8 && view.data[0] == TOOL_NATIONAL_ESCAPE)
    out.InitWideText(nationalToWide(reinterpret_cast<const char*>(view.data)));
  else if (!null && view.type == 12)
    out.InitWideText(wideAt(view.data));
  else
    SetPageText(out, PlainAttrText(view));
  return 1;
}

int CtxProc::RunGetAttrText() {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(GetAttrTextOf(chart, handle, code, out));
  return 0;
}

int CtxProc::RunGetAttrIValText() {
  AttrView view;
  kwxVariant& out = PopAttrRead(view);
  int result = 0;
  if (view.data) {
    result = 1;
    const int count = valueCodeCount(view.item, view.dictionary);
    const auto codeText = [&](int v) {
      const char* text = Dict_GetValueCode(v - 1, view.item, view.dictionary);
      return std::string(text ? text : "");
    };
    std::string text;
    if (count == 0 || !(view.type == 1 || view.type == 14 || view.type == 2 || view.type == 22)) {
      text = PlainAttrText(view);
    } else if (Dict_IsNullValue(view.item, view.dictionary, view.data)) {
      text = DICT_EMPTY_VALUE_TEXT;
    } else if (view.type == 1 || view.type == 14) {
      const int v = view.type == 1 ? view.data[0] : readAt<std::uint16_t>(view.data);
      text = v >= 1 && v <= count ? codeText(v) : PlainAttrText(view);
    } else {
      for (int v : listElements(view.type, view.data)) {
        if (v >= 1 && v <= count)
          text += codeText(v);
        else if (v > count)
          text += std::to_string(v);
        text += ";";
      }
    }
    SetPageText(out, text);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunPrintAttr() {
  AttrView view;
  kwxVariant& out = PopAttrRead(view);
  int result = 0;
  if (view.record) {
    if (!view.data) {
      out.InitText("");
    } else {
      result = 1;
      const int stored = static_cast<std::int8_t>(view.storedType);
      const auto* text = reinterpret_cast<const char*>(view.data);
      std::string shown;
      if (Dict_IsNullValue(view.item, view.dictionary, view.data)) {
        shown = DICT_EMPTY_VALUE_TEXT;
      } else if ((stored == 2 || stored == 22) && listElements(stored, view.data).size() > 1) {
        for (int v : listElements(stored, view.data)) {
          const char* name = Dict_GetValueName(v - 1, view.item, view.dictionary);
          if (!shown.empty()) shown += "; ";
          shown += name ? name : std::to_string(v);
        }
      } else if (stored == 8 && static_cast<unsigned char>(text[0]) == TOOL_NATIONAL_ESCAPE &&
                 text[1] == TOOL_NATIONAL_UTF16) {
        // What the ANSI page cannot show becomes its default character.
        shown = platform::win::fromUtf16(nationalToWide(text), platform::win::ansiCodePage());
      } else if (stored == 8 && static_cast<unsigned char>(text[0]) == TOOL_NATIONAL_ESCAPE) {
        shown = text + 2;
      } else if (stored == 8) {
        shown = text;
      } else {
        shown = formatted(view.item, view.dictionary, view.data);
      }
      SetPageText(out, shown);
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunAttrIsNull() {
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  AttrView view;
  const bool isNull = chart && FindAttr(chart, handle, code, view, true) && view.data &&
                      Dict_IsNullValue(view.item, view.dictionary, view.data);
  PushInt(isNull ? 1 : 0);
  return 0;
}

// --- Setting ----------------------------------------------------------------------------------

bool CtxProc::AttrAllowed(const AttrView& view, std::int32_t code) {
  const int classCode = ch_GetFeatureCode(view.record);
  // The dictionary's codes are unsigned 16-bit: 61180 must not compare as -4356.
  for (std::int16_t allowed : ch_ClassAttributeCodes(static_cast<std::uint16_t>(classCode), view.dictionary))
    if (static_cast<std::uint16_t>(allowed) == code) return true;
  return false;
}

int CtxProc::StoreAttr(_chart_* chart, const AttrView& view, std::int32_t code, const void* data) {
  const char* acronym = Dict_GetItemAcronym(view.item, view.dictionary);
  if (!Dict_CheckValue(view.item, view.dictionary, data)) {
    ReportError("illegal value of '%s'", acronym);
    return 0;
  }
  if (ch_EditSetAttr(view.record, static_cast<std::int16_t>(code), data, view.dictionary, chart->featureTable,
                     kChSetReplace) != 0) {
    ReportError("error setting attribute '%s'", acronym);
    return 0;
  }
  return 1;
}

int CtxProc::SetAttrValueOf(_chart_* chart, std::int32_t handle, std::int32_t code, const kwxVariant& value) {
  int result = 0;
  const bool removal = value.Type() == VT_EMPTY || value.Type() == VT_NULL ||
                       (value.IsString() && value.TextLength() == 0);
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  AttrView view;
  if (record && removal) {
    ch_EditDeleteAttr(record, static_cast<std::int16_t>(code), FeatureDictionary(chart, record), chart->featureTable);
    result = 1;
  } else if (record && FindAttr(chart, handle, code, view, true)) {
    const char* acronym = Dict_GetItemAcronym(view.item, view.dictionary);
    std::vector<std::uint8_t> data(16, 0);
    bool ok = true;
    if (!AttrAllowed(view, code)) {
      ReportError("attribute code %d is illegal for '%s'", code,
                  Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(record), view.dictionary),
                                      view.dictionary));
      ok = false;
    } else if (value.IsString()) {
      if (view.type == 8) {
        data = escapedWide(value.ToWideString());
      } else {
        const std::string text = value.ToCString();
        data.assign(text.size() + 300, 0);
        if (Dict_ParseValue(text.c_str(), view.item, view.dictionary, data.data(), data.size()) != 0) {
          ReportError("illegal value of '%s': %s", acronym, text.c_str());
          ok = false;
        }
      }
    } else if (value.IsNumber()) {
      const double number = value.ToDouble();
      const auto integer = static_cast<std::int64_t>(value.ToInt());
      const auto put = [&](auto stored) { std::memcpy(data.data(), &stored, sizeof stored); };
      const auto put2 = [&](std::uint16_t stored) { std::memcpy(data.data() + 2, &stored, sizeof stored); };
      switch (view.type) {
        case 1:
        case -4: put(static_cast<std::uint8_t>(integer)); break;
        case 2:
          data[0] = 1;
          data[1] = static_cast<std::uint8_t>(integer);
          break;
        case 3: put(number); break;
        case 4: put(static_cast<std::int8_t>(integer)); break;
        case 5: put(static_cast<std::int16_t>(integer)); break;
        case 6:
        case 7: put(static_cast<std::int32_t>(integer)); break;
        case 9:
        case -6: put(static_cast<std::uint32_t>(integer)); break;
        case 14:
        case -5: put(static_cast<std::uint16_t>(integer)); break;
        case 22:
          put(static_cast<std::uint16_t>(1));
          put2(static_cast<std::uint16_t>(integer));
          break;
        case 8:
        case 10: {
          const std::string text = value.ToCString();
          data.assign(text.begin(), text.end());
          data.push_back(0);
          break;
        }
        default:
          ReportError("illegal value of '%s'", acronym);
          ok = false;
      }
    } else {
      ReportError("illegal value of '%s'", acronym);
      ok = false;
    }
    if (ok) result = StoreAttr(chart, view, code, data.data());
  }
  return result;
}

int CtxProc::RunSetAttrValue() {
  const kwxVariant value = PopValue();
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(SetAttrValueOf(chart, handle, code, value));
  return 0;
}

int CtxProc::SetAttrTextOf(_chart_* chart, std::int32_t handle, std::int32_t code, std::u16string_view text) {
  AttrView view;
  int result = 0;
  if (chart && FindAttr(chart, handle, code, view, true)) {
    const char* acronym = Dict_GetItemAcronym(view.item, view.dictionary);
    std::vector<std::uint8_t> data;
    std::string national;
    if (view.type == 8) {
      data = escapedWide(text);
    } else {
      std::vector<char> buffer(text.size() * 2 + 8, 0);
      Tool_WideToNational(std::u16string(text).c_str(), buffer.data(), 0);
      national = buffer.data();
    }
    if (!AttrAllowed(view, code)) {
      ReportError("attribute '%s' is illegal for '%s'", acronym,
                  Dict_GetItemAcronym(Dict_ObjectItemByCode(ch_GetFeatureCode(view.record), view.dictionary),
                                      view.dictionary));
    } else {
      bool ok = true;
      if (view.type != 8) {
        char* end = nullptr;
        const long number = std::strtol(national.c_str(), &end, 10);
        if (view.type == 1 && end != national.c_str() && *end == '\0' && number != 0 &&
            number <= valueNameCount(view.item, view.dictionary)) {
          data = {static_cast<std::uint8_t>(number)};
        } else {
          data.assign(national.size() + 300, 0);
          if (Dict_ParseValue(national.c_str(), view.item, view.dictionary, data.data(), data.size()) != 0) {
            ReportError("illegal value of '%s': %s", acronym, national.c_str());
            ok = false;
          }
        }
      }
      if (ok) {
        if (ch_EditSetAttr(view.record, static_cast<std::int16_t>(code), data.data(), view.dictionary,
                           chart->featureTable, kChSetReplace) != 0)
          ReportError("error setting attribute '%s'", acronym);
        else
          result = 1;
      }
    }
  }
  return result;
}

int CtxProc::RunSetAttrText() {
  const std::u16string text(PopStringView());
  const std::int32_t code = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(SetAttrTextOf(chart, handle, code, text));
  return 0;
}

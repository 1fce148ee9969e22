// CtxProc's built-ins without a dataset handle that work on the active
// dataset's dictionary and on its current feature: choosing and stepping
// through features, dictionary look-ups, the current feature's attributes
// by acronym, its identifier and links, a rectangle search and the two
// dialogs the document shows (chart list, found list). The attribute and
// link built-ins run the operations of the matching handle built-ins on the
// active dataset and the current feature.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace {

constexpr int kSiteLinkCurrent = 8027;
constexpr int kSiteUnlinkCurrent = 8067;
constexpr std::size_t kCurrentValueBytes = 512;

template <class T>
T storedAs(const std::uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// The byte length of a stored text: a counted text in UTF-16 (ESC 2) runs
// to its zero unit, any other to its zero byte.
double storedTextBytes(int type, const std::uint8_t* data) {
  const bool wide = type == 12 || (data[0] == TOOL_NATIONAL_ESCAPE && data[1] == TOOL_NATIONAL_UTF16);
  if (!wide) return static_cast<double>(std::strlen(reinterpret_cast<const char*>(data)));
  const std::size_t start = type == 12 ? 0 : 2;
  std::size_t k = start;
  while (storedAs<std::uint16_t>(data + k) != 0) k += 2;
  return static_cast<double>(k);
}

// The attribute types as scripts see them.
int foldedAttrType(int type) {
  switch (type) {
    case 1: case 2: case 3: case 7: case 8: case 9: case 10: return type;
    case 4: case 5: case 6: case -4: case -5: case -6: return 6;
    default: return 0;
  }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// A script value in the stored form of an attribute type; false when the
// type has no such form or the value does not convert.
bool valueInStoredForm(const kwxVariant& value, int type, std::vector<std::uint8_t>& out) {
  out.assign(kCurrentValueBytes, 0);
  const auto put = [&](auto stored) { std::memcpy(out.data(), &stored, sizeof stored); };
  if (type == 8) {
    const std::string text = value.ToCString();
    out.assign(text.begin(), text.end());
    out.push_back(0);
    return true;
  }
  if (!value.IsNumber()) return false;
  const auto integer = static_cast<std::int64_t>(value.ToInt());
  switch (type) {
    case 1: case 2: case -4: put(static_cast<std::uint8_t>(integer)); return true;
    case 3: put(value.ToDouble()); return true;
    case 4: put(static_cast<std::int8_t>(integer)); return true;
    case 5: case 10: put(static_cast<std::int16_t>(integer)); return true;
    case 6: case 7: put(static_cast<std::int32_t>(integer)); return true;
    case 9: case -6: put(static_cast<std::uint32_t>(integer)); return true;
    case -5: put(static_cast<std::uint16_t>(integer)); return true;
    default: return false;
  }
}

const char* linkRoleText(std::uint32_t role) {
  if (role & kChLinkPeer) return "as peer";
  if (role & kChLinkSlave) return "as slave";
  if (role & kChLinkMaster) return "as master";
  return "";
}

}  // namespace

// --- The current feature ------------------------------------------------------------------

std::int32_t CtxProc::UseFeature(std::int32_t row) {
  if (row == 0) {
    m_currentFeature = 0;
  } else if (_chart_* chart = RequireActiveDataset()) {
    if (IsFeatureRow(row, chart))
      m_currentFeature = row;
    else
      ReportError("illegal feature handle: %d", row);
  }
  return m_currentFeature;
}

_chart_* CtxProc::RequireCurrentFeature() {
  _chart_* chart = RequireActiveDataset();
  if (!chart) return nullptr;
  // A feature deleted by other means is no longer current.
  if (m_currentFeature != 0 && !IsFeatureRow(m_currentFeature, chart)) m_currentFeature = 0;
  if (m_currentFeature == 0) {
    ReportError("no active feature");
    return nullptr;
  }
  return chart;
}

const char* CtxProc::ClassAcronymOf(_chart_* chart, const ChFeature* record) {
  DictHandle* dictionary = FeatureDictionary(chart, record);
  const std::int16_t item = dictionary ? Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary) : -1;
  return item < 0 ? nullptr : Dict_GetItemAcronym(item, dictionary);
}

ChFeature* CtxProc::CurrentRecord(_chart_* chart) { return ch_FeatureAt(chart->featureTable, m_currentFeature - 1); }

int CtxProc::RunUseFeature() {
  PushInt(UseFeature(PopInt()));
  return 0;
}

int CtxProc::RunCreateFeatureByCode() {
  const std::int32_t code = PopInt();
  _chart_* chart = RequireActiveDataset();
  const std::int32_t row = chart ? CreateFeatureByCode(chart, code) : 0;
  if (row) m_currentFeature = row;
  PushInt(row);
  return 0;
}

int CtxProc::RunCreateFeature() {
  const std::string acronym = PopText();
  _chart_* chart = RequireActiveDataset();
  std::int32_t row = 0;
  if (chart) {
    DictHandle* dictionary = ChartDictionary(chart);
    const std::int16_t item = dictionary ? Dict_FindObjectByAcronym(acronym.c_str(), dictionary) : -1;
    if (item < 0)
      ReportError("illegal object acronym '%s'", acronym.c_str());
    else
      row = CreateFeatureByCode(chart, Dict_GetItemCode(item, dictionary));
  }
  if (row) m_currentFeature = row;
  PushInt(row);
  return 0;
}

int CtxProc::RunGetCurFeature() {
  _chart_* chart = ActiveDataset();
  PushInt(chart && IsFeatureRow(m_currentFeature, chart) ? m_currentFeature : 0);
  return 0;
}

int CtxProc::RunNextFeatureRow() {
  const std::int32_t after = PopInt();
  _chart_* chart = ActiveDataset();
  std::int32_t next = 0;
  if (chart && chart->featureTable && (after == 0 || IsFeatureRow(after, chart))) {
    ChFeatureTable* table = chart->featureTable;
    const ChFeature* record = ch_NextFeature(table, after == 0 ? nullptr : ch_FeatureAt(table, after - 1));
    if (record) next = ch_FeatureRow(table, record) + 1;
  }
  PushInt(next);
  return 0;
}

int CtxProc::RunUpdateObject() {
  PushInt(RequireCurrentFeature() ? 1 : 0);
  return 0;
}

// --- The dictionary of the active dataset --------------------------------------------------

DictHandle* CtxProc::ActiveDictionary() {
  _chart_* chart = RequireActiveDataset();
  return chart ? ChartDictionary(chart) : nullptr;
}

std::int16_t CtxProc::ActiveAttrItem(DictHandle* dictionary, const std::string& acronym) {
  const std::int16_t item = Dict_FindAttrByAcronym(acronym.c_str(), dictionary);
  if (item < 0) ReportError("illegal attribute acronym '%s'", acronym.c_str());
  return item;
}

int CtxProc::DcAcronymByCode(bool object) {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  int result = 0;
  if (DictHandle* dictionary = ActiveDictionary()) {
    const std::int16_t item = object ? Dict_ObjectItemByCode(code, dictionary) : Dict_AttrItemByCode(code, dictionary);
    SetPageText(out, item < 0 ? "" : Dict_GetItemAcronym(item, dictionary));
    result = 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::DcCodeByAcronym(bool object) {
  const std::string acronym = PopText();
  DictHandle* dictionary = ActiveDictionary();
  std::int16_t item = -1;
  if (dictionary)
    item = object ? Dict_FindObjectByAcronym(acronym.c_str(), dictionary)
                  : Dict_FindAttrByAcronym(acronym.c_str(), dictionary);
  // An unknown acronym has no code (not the code of a made-up item).
  PushInt(item < 0 ? 0 : Dict_GetItemCode(item, dictionary));
  return 0;
}

int CtxProc::RunDcObjAcroByCode() { return DcAcronymByCode(true); }
int CtxProc::RunDcAttrAcroByCode() { return DcAcronymByCode(false); }
int CtxProc::RunDcObjCodeByAcro() { return DcCodeByAcronym(true); }
int CtxProc::RunDcAttrCodeByAcro() { return DcCodeByAcronym(false); }

int CtxProc::RunDcObjAttr() {
  const std::int32_t n = PopInt();
  const std::int32_t code = PopInt();
  DictHandle* dictionary = ActiveDictionary();
  PushInt(dictionary ? ObjectAttrOf(dictionary, code, n) : 0);
  return 0;
}

int CtxProc::DcAttrTypeOf(DictHandle* dictionary, std::int16_t item) {
  return item < 0 ? 0 : foldedAttrType(Dict_GetAttrType(item, dictionary));
}

int CtxProc::RunDcAttrTypeByCode() {
  const std::int32_t code = PopInt();
  DictHandle* dictionary = ActiveDictionary();
  PushInt(dictionary ? DcAttrTypeOf(dictionary, Dict_AttrItemByCode(code, dictionary)) : 0);
  return 0;
}

int CtxProc::RunDcAttrTypeByAcro() {
  const std::string acronym = PopText();
  DictHandle* dictionary = ActiveDictionary();
  PushInt(dictionary ? DcAttrTypeOf(dictionary, Dict_FindAttrByAcronym(acronym.c_str(), dictionary)) : 0);
  return 0;
}

int CtxProc::RunDcAttrIsNull() {
  const kwxVariant value = PopValue();
  const std::string acronym = PopText();
  int result = 0;
  if (value.IsString()) {
    const std::string text = value.ToCString();
    result = text.empty() || equalsIgnoringCase(text, DICT_EMPTY_VALUE_TEXT) ? 1 : 0;
  } else if (DictHandle* dictionary = ActiveDictionary()) {
    const std::int16_t item = ActiveAttrItem(dictionary, acronym);
    std::vector<std::uint8_t> stored;
    if (item >= 0 && valueInStoredForm(value, Dict_GetAttrType(item, dictionary), stored))
      result = Dict_IsNullValue(item, dictionary, stored.data()) ? 1 : 0;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDcGetEnumCount() {
  const std::string acronym = PopText();
  int result = 0;
  if (DictHandle* dictionary = ActiveDictionary()) {
    const std::int16_t item = ActiveAttrItem(dictionary, acronym);
    if (item >= 0) result = Dict_GetListCount(DICT_KEY_VALUES, item, dictionary);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDcGetEnumValue() {
  const std::int32_t n = PopInt();
  const std::string acronym = PopText();
  std::string text;
  if (DictHandle* dictionary = ActiveDictionary()) {
    const std::int16_t item = ActiveAttrItem(dictionary, acronym);
    if (item >= 0) {
      const int count = Dict_GetListCount(DICT_KEY_VALUES, item, dictionary);
      const char* name = n >= 1 && n <= count ? Dict_GetValueName(n - 1, item, dictionary) : nullptr;
      if (name)
        text = name;
      else
        ReportError("illegal enum value num '%d' for '%s'", n - 1, acronym.c_str());
    }
  }
  kwxVariant out;
  SetPageText(out, text);
  PushValue(out);
  return 0;
}

int CtxProc::RunDsGetObjects() {
  const std::int32_t n = PopInt();
  const std::int32_t identifier = PopInt();
  DictHandle* dictionary = ch_DictionaryById(identifier);
  int result = 0;
  if (!dictionary) {
    ReportError("illegal dic version '%d'", identifier);
  } else {
    const int count = Dict_GetObjectCount(dictionary);
    if (n == 0)
      result = count;
    else if (n >= 1 && n <= count)
      result = Dict_GetItemCode(Dict_GetObjectItem(n - 1, dictionary), dictionary);
  }
  PushInt(result);
  return 0;
}

// --- Attributes of the current feature ------------------------------------------------------

int CtxProc::RunGetCurFeatureCode() {
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? ch_GetFeatureCode(CurrentRecord(chart)) : 0);
  return 0;
}

int CtxProc::RunGetFeatureAcronym() {
  kwxVariant& out = PopVarRef();
  int result = 0;
  if (_chart_* chart = RequireCurrentFeature()) {
    if (const char* acronym = ClassAcronymOf(chart, CurrentRecord(chart))) {
      SetPageText(out, acronym);
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetNumberOfAttrs() {
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? ch_GetFeatureAttrCount(CurrentRecord(chart)) : 0);
  return 0;
}

int CtxProc::RunGetAttrs() {
  const std::int32_t n = PopInt();
  int result = 0;
  if (_chart_* chart = RequireCurrentFeature()) {
    ChFeature* record = CurrentRecord(chart);
    DictHandle* dictionary = FeatureDictionary(chart, record);
    const int count = dictionary ? ObjectAttrOf(dictionary, ch_GetFeatureCode(record), 0) : 0;
    if (n >= 0 && n <= count)
      result = ObjectAttrOf(dictionary, ch_GetFeatureCode(record), n);
    else
      ReportError("illegal attribute index %d", n);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetAttribute() {
  kwxVariant& outValue = PopVarRef();
  kwxVariant& outAcronym = PopVarRef();
  const std::int32_t n = PopInt();
  int result = 0;
  if (_chart_* chart = RequireCurrentFeature()) {
    ChFeature* record = CurrentRecord(chart);
    if (n < 1 || n > ch_GetFeatureAttrCount(record)) {
      ReportError("illegal attribute index %d", n);
    } else {
      const std::uint8_t* value = ch_FirstRecordAttrValue(record);
      std::int16_t code = 0;
      const std::uint8_t* data = nullptr;
      for (int k = 1; k <= n && value; ++k) {
        std::uint32_t length = 0;
        std::uint8_t type = 0;
        value = ch_ReadAttrValue(value, &code, &data, &length, &type);
      }
      DictHandle* dictionary = FeatureDictionary(chart, record);
      const std::int16_t item = dictionary ? Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary) : -1;
      std::vector<char> text(kValueBufferBytes / 2);
      SetPageText(outAcronym, item < 0 ? "" : Dict_GetItemAcronym(item, dictionary));
      SetPageText(outValue, Dict_FormatValue(text.data(), item, dictionary, data, text.size()));
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

std::int32_t CtxProc::CurrentAttrCode(_chart_* chart, const std::string& acronym) {
  DictHandle* dictionary = FeatureDictionary(chart, CurrentRecord(chart));
  const std::int16_t item = dictionary ? Dict_FindAttrByAcronym(acronym.c_str(), dictionary) : -1;
  // An unknown acronym must not reach the handle operation as a made-up
  // code (item + 15000), which another attribute may have.
  if (item < 0) {
    ReportError("illegal attribute acronym '%s'", acronym.c_str());
    return -1;
  }
  return Dict_GetItemCode(item, dictionary);
}

int CtxProc::RunGetCurAttrText() {
  kwxVariant& out = PopVarRef();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  const std::int32_t code = chart ? CurrentAttrCode(chart, acronym) : -1;
  PushInt(code >= 0 ? GetAttrTextOf(chart, m_currentFeature, code, out) : 0);
  return 0;
}

int CtxProc::RunSetCurAttrText() {
  const std::u16string text(PopStringView());
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  const std::int32_t code = chart ? CurrentAttrCode(chart, acronym) : -1;
  PushInt(code >= 0 ? SetAttrTextOf(chart, m_currentFeature, code, text) : 0);
  return 0;
}

int CtxProc::RunGetAttrVar() {
  kwxVariant& out = PopVarRef();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  // The variable changes only when the value was read.
  kwxVariant value;
  const std::int32_t code = chart ? CurrentAttrCode(chart, acronym) : -1;
  const int result = code >= 0 ? GetAttrValueOf(chart, m_currentFeature, code, value) : 0;
  if (result) out = value;
  PushInt(result);
  return 0;
}

int CtxProc::RunSetAttrVar() {
  const kwxVariant value = PopValue();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  const std::int32_t code = chart ? CurrentAttrCode(chart, acronym) : -1;
  PushInt(code >= 0 ? SetAttrValueOf(chart, m_currentFeature, code, value) : 0);
  return 0;
}

bool CtxProc::CurrentAttr(_chart_* chart, const std::string& acronym, DictHandle*& dictionary, std::int16_t& item) {
  ChFeature* record = CurrentRecord(chart);
  dictionary = FeatureDictionary(chart, record);
  item = dictionary ? Dict_FindAttrByAcronym(acronym.c_str(), dictionary) : -1;
  if (item < 0) {
    ReportError("illegal attribute acronym '%s'", acronym.c_str());
    return false;
  }
  const std::int16_t objectItem = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  for (int k = Dict_GetObjectAttrCount(objectItem, dictionary); k-- > 0;)
    if (Dict_GetObjectAttr(k, objectItem, dictionary) == item) return true;
  ReportError("attribute '%s' is illegal for '%s'", acronym.c_str(), Dict_GetItemAcronym(objectItem, dictionary));
  return false;
}

int CtxProc::RunGetAttrNumeral() {
  kwxVariant& out = PopVarRef();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  DictHandle* dictionary = nullptr;
  std::int16_t item = -1;
  int result = 0;
  if (chart && CurrentAttr(chart, acronym, dictionary, item)) {
    const std::int16_t code = static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary));
    const std::uint8_t* data = ch_GetFeatureAttr(CurrentRecord(chart), code, dictionary, nullptr, nullptr);
    const int type = Dict_GetAttrType(item, dictionary);
    double number = 0;
    result = data ? 1 : 0;
    if (data) {
      switch (type) {
        case 1: case 2: case -4: number = data[0]; break;
        case 3: number = storedAs<double>(data); break;
        case 4: number = storedAs<std::int8_t>(data); break;
        case 5: number = storedAs<std::int16_t>(data); break;
        case 6: case 7: case 9: number = storedAs<std::int32_t>(data); break;
        case 8: case 12: number = storedTextBytes(type, data); break;
        case 14: case -5: number = storedAs<std::uint16_t>(data); break;
        case 21: number = storedAs<float>(data); break;
        case -6: number = storedAs<std::uint32_t>(data); break;
        default:
          ReportError("unknown attribute type of '%s': %d", acronym.c_str(), type);
          result = 0;
      }
    }
    if (result) out.InitDouble(number);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetAttrListVal() {
  kwxVariant& out = PopVarRef();
  const std::int32_t index = PopInt();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  DictHandle* dictionary = nullptr;
  std::int16_t item = -1;
  int result = 0;
  if (chart && CurrentAttr(chart, acronym, dictionary, item)) {
    const std::int16_t code = static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary));
    const std::uint8_t* data = ch_GetFeatureAttr(CurrentRecord(chart), code, dictionary, nullptr, nullptr);
    if (!data) {
      // No value: nothing to read, and nothing said.
    } else if (Dict_GetAttrType(item, dictionary) != 2) {
      ReportError("attribute '%s' is not list", acronym.c_str());
    } else if (index < 1 || index > data[0]) {
      ReportError("illegal index %d for list attribute '%s'", index, acronym.c_str());
    } else {
      out.InitInt(data[index]);
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDeleteAttr() {
  const std::int32_t mode = PopInt();
  const std::string acronym = PopText();
  _chart_* chart = RequireCurrentFeature();
  DictHandle* dictionary = nullptr;
  std::int16_t item = -1;
  int result = 0;
  if (chart && CurrentAttr(chart, acronym, dictionary, item)) {
    ChFeature* record = CurrentRecord(chart);
    const std::int16_t code = static_cast<std::int16_t>(Dict_GetItemCode(item, dictionary));
    if (mode != 0) {
      std::vector<std::uint8_t> empty(kCurrentValueBytes, 0);
      Dict_SetNullValue(item, dictionary, empty.data());
      if (ch_EditSetAttr(record, code, empty.data(), dictionary, chart->featureTable, kChSetReplace) != 0)
        ReportError("error setting attribute '%s'", acronym.c_str());
      else
        result = 1;
    } else if (!ch_GetFeatureAttr(record, code, dictionary, nullptr, nullptr)) {
      result = 1;
    } else if (ch_EditDeleteAttr(record, code, dictionary, chart->featureTable) != 0) {
      ReportError("error deleting attribute '%s'", acronym.c_str());
    } else {
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

// --- Identifier and links of the current feature ---------------------------------------------

int CtxProc::RunGetCurS57ID() {
  kwxVariant& subdivision = PopVarRef();
  kwxVariant& number = PopVarRef();
  kwxVariant& agency = PopVarRef();
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? FeatureIdInto(chart, m_currentFeature, agency, number, subdivision) : 0);
  return 0;
}

int CtxProc::RunSetCurS57ID() {
  const std::int32_t subdivision = PopInt(), number = PopInt(), agency = PopInt();
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? WriteFeatureId(chart, m_currentFeature, agency, number, subdivision) : 0);
  return 0;
}

int CtxProc::RunGetCurFeatureByS57ID() {
  const std::int32_t subdivision = PopInt(), number = PopInt(), agency = PopInt();
  _chart_* chart = RequireActiveDataset();
  PushInt(chart ? FeatureWithId(chart, agency, number, subdivision) : 0);
  return 0;
}

int CtxProc::RunGetCurMasters() {
  const std::int32_t n = PopInt();
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? LinkedFeatureOf(chart, m_currentFeature, kChLinkMaster, n) : 0);
  return 0;
}

int CtxProc::RunGetCurSlaves() {
  const std::int32_t n = PopInt();
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? LinkedFeatureOf(chart, m_currentFeature, kChLinkSlave, n) : 0);
  return 0;
}

int CtxProc::RunGetCurPeers() {
  const std::int32_t n = PopInt();
  _chart_* chart = RequireCurrentFeature();
  PushInt(chart ? LinkedFeatureOf(chart, m_currentFeature, kChLinkPeer, n) : 0);
  return 0;
}

int CtxProc::LinkCurrent(std::uint8_t role) {
  const std::int32_t row = PopInt();
  _chart_* chart = RequireCurrentFeature();
  int result = 0;
  if (chart && !IsFeatureRow(row, chart)) {
    ReportError("illegal feature handle: %d", row);
  } else if (chart) {
    ChFeatureTable* table = chart->featureTable;
    ChFeature* record = CurrentRecord(chart);
    const std::uint32_t* links = ch_GetFeatureLinks(record, table);
    std::uint32_t existing = 0;
    bool linked = false;
    for (std::int32_t k = 0; links && !linked && k < ch_GetFeatureLinkCount(record); ++k)
      if (static_cast<std::int32_t>(links[k] >> 8) == row - 1) {
        linked = true;
        existing = links[k] & 0xFF;
      }
    if (linked) {
      ReportError("feature %d is already linked %s", row, linkRoleText(existing));
    } else if (const int code = ch_AddFeatureLink(m_currentFeature - 1, row - 1, role, table); code != 0) {
      ReportLibraryFailure(kSiteLinkCurrent, code);
    } else {
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunLinkAsMaster() { return LinkCurrent(kChLinkMaster); }
int CtxProc::RunLinkAsSlave() { return LinkCurrent(kChLinkSlave); }
int CtxProc::RunLinkAsPeer() { return LinkCurrent(kChLinkPeer); }

int CtxProc::RunUnLink() {
  const std::int32_t row = PopInt();
  _chart_* chart = RequireCurrentFeature();
  int result = 0;
  if (chart && !IsFeatureRow(row, chart)) {
    ReportError("illegal feature handle: %d", row);
  } else if (chart) {
    ChFeatureTable* table = chart->featureTable;
    ChFeature* record = CurrentRecord(chart);
    const std::uint32_t* links = ch_GetFeatureLinks(record, table);
    result = 1;
    for (std::int32_t k = 0; links && k < ch_GetFeatureLinkCount(record); ++k) {
      if (static_cast<std::int32_t>(links[k] >> 8) != row - 1) continue;
      const auto role = static_cast<std::uint8_t>(links[k] & 0xFF);
      if (const int code = ch_RemoveFeatureLink(m_currentFeature - 1, row - 1, role, table); code != 0) {
        ReportLibraryFailure(kSiteUnlinkCurrent, code);
        result = 0;
      }
      break;
    }
  }
  PushInt(result);
  return 0;
}

// --- Search and dialogs -----------------------------------------------------------------------

int CtxProc::RunFindFeaturesGeo() {
  const double lon2 = PopDouble(), lat2 = PopDouble(), lon1 = PopDouble(), lat1 = PopDouble();
  _chart_* chart = RequireActiveDataset();
  _xy_ corner1{}, corner2{};
  std::vector<std::int32_t> rows;
  if (chart && GeoToChartPoint(lat1, lon1, &corner1, false, chart) &&
      GeoToChartPoint(lat2, lon2, &corner2, false, chart)) {
    // Each feature once, in the order found.
    for (std::int32_t row : FeaturesInRect(chart, corner1, corner2, 1 | 0x22 | 4 | 8))
      if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  }
  PushInt(NewHandleArray(rows, false));
  return 0;
}


int CtxProc::RunChartListDlg() {
  PushInt(m_document ? m_document->RunChartListDialog() : 0);
  return 0;
}

int CtxProc::RunFoundListDlg() {
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  const double lon = PopDouble(), lat = PopDouble();
  PushInt(m_document ? m_document->RunFoundListDialog(lat * kRadiansPerDegree, lon * kRadiansPerDegree) : 0);
  return 0;
}

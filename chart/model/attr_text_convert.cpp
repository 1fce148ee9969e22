// Rewriting a feature's text values as UTF-8 or UTF-16.

#include <new>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace {

struct TextValue {
  std::int16_t code;
  std::vector<std::uint8_t> text;  // the stored national text, terminator included
};

// The type 8 values of the record, copied, because every rewrite rebuilds the list.
std::vector<TextValue> textValues(const ChFeature* record, bool skipUtf8) {
  std::vector<TextValue> values;
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
  while (cursor.next()) {
    if (cursor.type() != kChAttrText) continue;
    const std::uint8_t* data = cursor.data();
    if (skipUtf8 && data[0] == 27 && data[1] == 'u') continue;
    values.push_back({cursor.code(), std::vector<std::uint8_t>(data, data + cursor.length())});
  }
  return values;
}

// The characters of a national text: the UTF-16 form as it is, other tagged
// forms through the national conversion, untagged text from the ANSI page.
bool nationalToUnits(const std::vector<std::uint8_t>& text, std::u16string& units) {
  units.clear();
  if (text.size() >= 2 && text[0] == 27 && text[1] == 2) {
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      const auto unit = static_cast<char16_t>(text[i] | text[i + 1] << 8);
      if (unit == 0) break;
      units.push_back(unit);
    }
    return true;
  }
  if (text.size() >= 2 && text[0] == 27) {
    char16_t* wide = Tool_NationalToWide(reinterpret_cast<const char*>(text.data()), nullptr, 0);
    if (!wide) return false;
    units = wide;
    Tool_HeapFree(Tool_ProcessHeap(), wide);
    return true;
  }
  const std::string bytes(reinterpret_cast<const char*>(text.data()));
  units = platform::win::toUtf16(bytes, platform::win::ansiCodePage());
  return true;
}

void appendUnitsLittleEndian(std::vector<std::uint8_t>& out, const std::u16string& units) {
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// Rewrites every collected text value with the data encode makes of its
// characters (a status below 0 from encode ends the run with it); the count
// rewritten, or -1 when memory runs out.
template <class Encode>
int rewriteTexts(ChFeatureTable* table, ChFeature* record, bool skipUtf8, Encode encode) {
  try {
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    int rewritten = 0;
    for (const TextValue& value : textValues(record, skipUtf8)) {
      std::u16string units;
      if (!nationalToUnits(value.text, units)) return -3;
      std::vector<std::uint8_t> data;
      if (const int status = encode(value.code, dictionary, units, data); status < 0) return status;
      const int status = ch_EditSetAttr(record, value.code, data.data(), dictionary, table, kChSetReplace);
      if (status == -2) return -1;
      if (status == 0) ++rewritten;
    }
    return rewritten;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

int ch_FeatureTextsToUtf8(ChFeatureTable* table, ChFeature* record) {
  return rewriteTexts(table, record, true,
                      [](std::int16_t, const DictHandle*, const std::u16string& units, std::vector<std::uint8_t>& data) {
                        std::string utf8;
                        try {
                          utf8 = platform::win::encode(units, platform::win::kCodePageUtf8, {true}).bytes;
                        } catch (const platform::win::CodePageError&) {
                          return -2;
                        }
                        data = {27, 'u'};
                        data.insert(data.end(), utf8.begin(), utf8.end());
                        data.push_back(0);
                        return 0;
                      });
}

int ch_FeatureTextsToWide(ChFeatureTable* table, ChFeature* record) {
  return rewriteTexts(table, record, false,
                      [](std::int16_t code, const DictHandle* dictionary, const std::u16string& units,
                         std::vector<std::uint8_t>& data) {
                        // A wide-text attribute takes the bare units; one the dictionary
                        // still types as national text keeps the units behind the UTF-16
                        // tag, so its length is measured correctly.
                        const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), dictionary);
                        if (Dict_GetAttrType(item, dictionary) != kChAttrWideText) data = {27, 2};
                        appendUnitsLittleEndian(data, units);
                        return 0;
                      });
}

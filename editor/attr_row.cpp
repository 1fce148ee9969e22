// AttrRow: stored attribute values to text and back.

#include "editor/attr_row.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/ui/message_box.h"
#include "platform/win/c_locale.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"

namespace editor {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t getU16(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t getU32(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Shifting fixes the byte order whatever the host's is; a negative number cast to 64 bits keeps
// its low bytes, so -1 in one byte is FF.
void putLE(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool isEnumeration(int type) { return type == 1 || type == 14; }
bool isList(int type) { return type == 2 || type == 22; }
// Values of these types come from the dictionary's value list and not from typed text, so
// CommitText leaves them alone.
bool isChosenOnly(int type) { return isEnumeration(type) || isList(type); }
bool isText(int type) { return type == 8 || type == 12 || type == 13; }

// The terminator a NationalText needs: two bytes for the wide forms.
std::string terminatorOf(const std::string& bytes) {
  // Wide text is recognised by its first byte, the escape, followed by the UTF-16 mark or a second
  // escape. Anything shorter or different ends with a single zero byte.
  const bool wide = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == TOOL_NATIONAL_ESCAPE &&
                    (bytes[1] == TOOL_NATIONAL_UTF16 || static_cast<unsigned char>(bytes[1]) == TOOL_NATIONAL_ESCAPE);
  return wide ? std::string(2, '\0') : std::string(1, '\0');
}

std::string printed(const char* format, double value) {
  platform::win::CLocaleScope scope;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Limits are truncated to integers; values beyond any 32-bit range are
// clamped first so that the conversion is defined.
long long limitAsInteger(double limit) {
  // Converting NaN to an integer is undefined, so it becomes 0. The clamp at 9.0e18 stays below
  // 2^63, about 9.22e18.
  if (std::isnan(limit)) return 0;
  return static_cast<long long>(std::clamp(std::trunc(limit), -9.0e18, 9.0e18));
}

// Reads what "%ld" or "%lu" of a 32-bit long would: blanks, a sign and
// digits, the rest ignored. Numbers beyond 32 bits are refused instead of
// wrapped; "%lu" of a negative number wraps within 32 bits as it always has.
std::optional<long long> readInteger(const std::string& text, bool isUnsigned) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // At least one digit must follow the optional sign: "-" and "abc" are refused, while "12abc"
  // gives 12.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  unsigned long long magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The magnitude sticks at 2^40. That is beyond each 32-bit range, so the checks below still
    // refuse it, and ten times it fits 64 bits, so a long run of digits cannot wrap round to an
    // acceptable number.
    magnitude = std::min<unsigned long long>(magnitude * 10 + static_cast<unsigned>(text[i] - '0'), 1ULL << 40);
  }
  if (isUnsigned) {
    if (magnitude > 0xFFFFFFFFULL) return std::nullopt;
    // "-1" gives 0x100000000 - 1 = 4294967295. The mask matters for "-0", where the difference is
    // 2^32 itself and must become 0.
    return static_cast<long long>(negative ? (0x100000000ULL - magnitude) & 0xFFFFFFFFULL : magnitude);
  }
  const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

// How ParseText checks and stores one integer type. checkTypeMin is false where the lower bound
// cannot be broken: readInteger already confines type 6 to 32 bits, and unsigned numbers are not
// below 0.
struct IntegerRule {
  bool isUnsigned;
  long long typeMin, typeMax;  // the type's own range, checked before the dictionary's
  bool checkTypeMin;
  int bytes;
};

// An empty result tells ParseText that the type is not an integer and has to be handled by its
// later branches.
std::optional<IntegerRule> integerRule(int type) {
  switch (type) {
    case 4: return IntegerRule{false, -128, 127, true, 1};
    case 5: return IntegerRule{false, -32768, 32767, true, 2};
    case 6: return IntegerRule{false, INT32_MIN, INT32_MAX, false, 4};
    case 252: return IntegerRule{true, 0, 255, false, 1};
    case 251: return IntegerRule{true, 0, 65535, false, 2};
    case 250: return IntegerRule{true, 0, 0xFFFFFFFFLL, false, 4};
    default: return std::nullopt;
  }
}

std::string limitText(bool isUnsigned, long long limit) {
  // Unsigned limits print as the 32-bit unsigned number they compare as.
  return std::to_string(isUnsigned ? static_cast<long long>(static_cast<std::uint32_t>(limit)) : limit);
}

std::string ansiToUtf8(const std::string& text) {
  return platform::win::toUtf8(text, platform::win::ansiCodePage());
}

}  // namespace

int AttrRow::Type() const {
  // The dictionary may hand the code back as a signed byte; -6 becomes 250 and -4 becomes 252, the
  // numbers the switches here use.
  const int type = Dict_GetAttrType(attrItem, dictionary);
  return type < 0 ? type + 256 : type;
}

int AttrRow::Code() const { return Dict_GetItemCode(attrItem, dictionary); }

std::string FormatAttrDate(std::uint32_t stored) {
  const unsigned day = stored % 100, month = stored / 100 % 100, year = stored / 10000;
  char buffer[32];
  std::string out;
  std::snprintf(buffer, sizeof buffer, "%02u.", day);
  out += day == 0 || day > 31 ? "??." : buffer;
  std::snprintf(buffer, sizeof buffer, "%02u.", month);
  out += month == 0 || month > 12 ? "??." : buffer;
  std::snprintf(buffer, sizeof buffer, "%04u", year);
  out += year == 0 || year > 9999 ? "????" : buffer;
  return out;
}

bool ParseAttrDate(const std::string& text, std::uint32_t& stored) {
  std::string digits = text;
  for (std::size_t i = digits.size(); i-- > 0;) {
    char& c = digits[i];
    if (c == '-' || c == '?') {
      c = '0';
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      c = ' ';
    }
  }
  unsigned long long parts[3] = {};
  int found = 0;
  for (std::size_t i = 0; i < digits.size() && found < 3;) {
    if (digits[i] == ' ') {
      ++i;
      continue;
    }
    unsigned long long n = 0;
    // The cap keeps an overlong group from wrapping into a valid day, month or year; it then fails
    // the range check.
    for (; i < digits.size() && digits[i] != ' '; ++i) n = std::min<unsigned long long>(n * 10 + (digits[i] - '0'), 1ULL << 40);
    parts[found++] = n;
  }
  if (found < 3) return false;
  const unsigned long long day = parts[0], month = parts[1];
  unsigned long long year = parts[2];
  if (day > 31 || month > 12 || year > 9999) return false;
  // Year 0 stays 0, as it is the unknown year. "05.03.24" gets year 2024 and is stored as
  // 20240305.
  if (year >= 1 && year <= 49) year += 2000;
  else if (year >= 50 && year <= 99) year += 1900;
  stored = static_cast<std::uint32_t>((year * 100 + month) * 100 + day);
  return true;
}

void AttrRow::SetList(const std::uint8_t* stored, int type) {
  listValues.clear();
  // Type 2 has a one-byte count and one-byte elements, type 22 uses two bytes for both. The bytes
  // 02 05 07 of type 2 give the elements 5 and 7. The pointer must not be null; SetValue sorts
  // that case out first.
  const int count = type == 2 ? stored[0] : getU16(stored);
  for (int i = 0; i < count; ++i) {
    listValues.push_back(type == 2 ? stored[1 + i] : getU16(stored + 2 + 2 * i));
  }
}

std::string AttrRow::ListText() const {
  std::string out;
  for (const std::uint16_t element : listValues) {
    if (element != 0) {
      // Elements count from 1 but the dictionary's names from 0. An element of 0 adds only its
      // separator, so its place in the list stays visible.
      const char* name = Dict_GetValueName(element - 1, attrItem, dictionary);
      if (name) out += name;
    }
    out += "; ";
  }
  return out;
}

// Each group of types keeps its value in different members: enumerations and fixed sizes in value,
// lists in listValues, texts in text and rawText. An absent attribute ends with empty text, a null
// one with kAttrNullText; GetValue relies on that difference.
void AttrRow::SetValue(const void* stored) {
  const int type = Type();
  const auto* bytes = static_cast<const std::uint8_t*>(stored);
  if (isEnumeration(type)) {
    const int count = std::max(0, Dict_GetListCount(DICT_KEY_VALUES, attrItem, dictionary));
    int number = bytes ? (type == 1 ? bytes[0] : getU16(bytes)) : 0;
    const char* name = number >= 1 && number <= count ? Dict_GetValueName(number - 1, attrItem, dictionary) : nullptr;
    // One past the last value means absent. With three values, a null pointer, 0 and 4 all end as
    // number 4 with empty text, and 2 takes the name at index 1. A number beyond that, such as 5,
    // is kept but shows no name.
    if (!bytes || number == 0 || number == count + 1) {
      number = count + 1;
      text.clear();
    } else {
      text = name ? name : "";
    }
    value[0] = static_cast<std::uint8_t>(number);
    value[1] = type == 14 ? static_cast<std::uint8_t>(number >> 8) : 0;
    return;
  }
  if (isList(type)) {
    if (!bytes) {
      text.clear();
      listValues.clear();
    } else if (Dict_IsNullValue(attrItem, dictionary, bytes)) {
      text = kAttrNullText;
      listValues.assign(1, 0);
    } else {
      SetList(bytes, type);
      text = ListText();
    }
    return;
  }
  if (isText(type)) {
    rawText.clear();
    if (type == 13) std::memset(value, 0, 3);
    if (!bytes) {
      text.clear();
    } else {
      // The head bytes are copied before the null test, so that a null text of type 13 still keeps
      // its head for nullValue.
      if (type == 13) std::memcpy(value, bytes, 3);
      if (Dict_IsNullValue(attrItem, dictionary, bytes)) {
        text = kAttrNullText;
      } else if (type == 12) {
        // The units are kept as they are; the text is only what the row shows.
        std::u16string units;
        // The loop stops at the zero unit, so the stored text must end with one. Its two bytes are
        // counted into rawText, which GetValue later writes out whole.
        for (const std::uint8_t* unit = bytes; getU16(unit) != 0; unit += 2) units.push_back(getU16(unit));
        text = platform::win::fromUtf16(units, platform::win::ansiCodePage());
        rawText.assign(reinterpret_cast<const char*>(bytes), 2 * (units.size() + 1));
      } else {
        const char* national = reinterpret_cast<const char*>(type == 13 ? bytes + 3 : bytes);
        text.assign(national, Tool_NationalTextLength(national));
      }
      // CommitText comes through here as well, so the raw bytes are rebuilt with their terminator
      // after each edit in a national editor.
      if (type == 8 && IsNational()) rawText = text + terminatorOf(text);
    }
    ShowTextInEditor();
    return;
  }
  const std::size_t size = Dict_TypeSize(type);
  // A type without a fixed size that none of the branches above took has no value to show.
  if (size == 0) {
    text.clear();
    return;
  }
  if (!bytes) {
    // Absence writes the null value too, so for the fixed sizes IsNull is true for an absent
    // attribute as well as for a null one. Only the text tells them apart.
    Dict_SetNullValue(attrItem, dictionary, value);
    text.clear();
  } else {
    std::memcpy(value, bytes, size);
    if (Dict_IsNullValue(attrItem, dictionary, value)) {
      text = kAttrNullText;
    } else if (type == 9) {
      text = FormatAttrDate(getU32(value));
    } else {
      char buffer[256];
      text = Dict_FormatValue(buffer, attrItem, dictionary, value, sizeof buffer);
    }
  }
  ShowTextInEditor();
}

void AttrRow::ShowTextInEditor() {
  // Rows without an edit window are valid. Where there is one, setting its text clears its
  // modified state, so the next CommitText returns 0 until the user types again.
  if (!editor) return;
  if (editor->IsNational()) {
    editor->SetNationalBytes(text);
  } else {
    editor->SetText(text);
  }
}

bool AttrRow::IsNull() const {
  const int type = Type();
  // These types are judged by their text, since value does not hold their content or holds only a
  // number or head bytes.
  if (isChosenOnly(type) || isText(type)) return text == kAttrNullText;
  return Dict_TypeSize(type) != 0 && Dict_IsNullValue(attrItem, dictionary, value);
}

double AttrRow::NumberValue() const {
  const int type = Type();
  // This test must come first: the bytes of a null value would otherwise be read as an ordinary
  // number.
  if (IsNull()) return 0;
  switch (type) {
    case 3:
    case 11: {
      double v;
      std::memcpy(&v, value, sizeof v);
      return v;
    }
    case 4: return static_cast<std::int8_t>(value[0]);
    case 5: return static_cast<std::int16_t>(getU16(value));
    case 6: return static_cast<std::int32_t>(getU32(value));
    case 252: return value[0];
    case 251: return getU16(value);
    case 250: return getU32(value);
    default: return 0;
  }
}

namespace {

// The null value of a type in stored form; type 13 keeps its head bytes.
Bytes nullValue(std::int16_t item, const DictHandle* dictionary, int type, const std::uint8_t* head) {
  // Lists get a count of zero and texts a bare terminator, each in the width of the type. Other
  // types ask the dictionary, cut to the eight bytes that a row can hold.
  switch (type) {
    case 2:
    case 8: return Bytes{0};
    case 12:
    case 22: return Bytes{0, 0};
    case 13: return Bytes{head[0], head[1], head[2], 0};
    default: {
      std::uint8_t buffer[8] = {};
      Dict_SetNullValue(item, dictionary, buffer);
      return Bytes(buffer, buffer + std::min<std::size_t>(Dict_TypeSize(type), 8));
    }
  }
}

}  // namespace

std::string AttrRow::ParseText(const std::string& typed, const std::string& raw, Bytes& out) const {
  const int type = Type();
  out.clear();
  // The null text is taken before any type or limit check, so a null value is accepted even where
  // the dictionary sets a minimum or maximum.
  if (typed == kAttrNullText) {
    out = nullValue(attrItem, dictionary, type, value);
    return {};
  }
  const bool hasMin = Dict_ItemHasKey(DICT_KEY_MIN, attrItem, dictionary);
  const bool hasMax = Dict_ItemHasKey(DICT_KEY_MAX, attrItem, dictionary);
  if (type == 3 || type == 11) {
    const char* start = typed.c_str();
    char* end = nullptr;
    const double number = platform::win::cStrtod(start, &end);
    // Only a text with no number at its start is refused here; what follows the number is not
    // looked at.
    if (end == start) return "Real value required...";
    if (hasMin && number < Dict_GetAttrMin(attrItem, dictionary)) {
      return "Value must be equal or greater then " + printed("%lg", Dict_GetAttrMin(attrItem, dictionary));
    }
    if (hasMax && number > Dict_GetAttrMax(attrItem, dictionary)) {
      return "Value must be equal or less then " + printed("%lg", Dict_GetAttrMax(attrItem, dictionary));
    }
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    putLE(out, bits, 8);
    return {};
  }
  if (const auto rule = integerRule(type)) {
    const auto number = readInteger(typed, rule->isUnsigned);
    if (!number) return rule->isUnsigned ? "Unsigned integer value required..." : "Signed integer value required...";
    // The 0 is only a filler when there is no limit; the comparisons below test hasMin and hasMax
    // first.
    const long long min = hasMin ? limitAsInteger(Dict_GetAttrMin(attrItem, dictionary)) : 0;
    const long long max = hasMax ? limitAsInteger(Dict_GetAttrMax(attrItem, dictionary)) : 0;
    // Unsigned comparisons compare the 32-bit unsigned forms.
    auto less = [&](long long a, long long b) {
      return rule->isUnsigned ? static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b) : a < b;
    };
    const long long v = *number;
    const char* below = "Value must not be less then ";
    const char* above = "Value must not be greater then ";
    // The first broken bound decides the message, and the type's own bound goes before the
    // dictionary's on each side. "200" for type 4 passes readInteger and then fails against 127,
    // even if the dictionary allows more.
    if (rule->checkTypeMin && less(v, rule->typeMin)) return below + limitText(rule->isUnsigned, rule->typeMin);
    if (hasMin && less(v, min)) return below + limitText(rule->isUnsigned, min);
    // Types 6 and 250 are left out because readInteger has already refused what does not fit their
    // 32 bits.
    if ((type != 6 && type != 250) && less(rule->typeMax, v)) return above + limitText(rule->isUnsigned, rule->typeMax);
    if (hasMax && less(max, v)) return above + limitText(rule->isUnsigned, max);
    putLE(out, static_cast<std::uint64_t>(v), rule->bytes);
    return {};
  }
  switch (type) {
    case 7: {
      std::uint8_t buffer[4];
      if (Dict_ParseValue(typed.c_str(), attrItem, dictionary, buffer, sizeof buffer) != 0) {
        return "Time format HH:MM or HH:MM DD.MM.YYYY required";
      }
      out.assign(buffer, buffer + 4);
      return {};
    }
    case 9: {
      std::uint32_t date = 0;
      if (!ParseAttrDate(typed, date)) return "Date format DD.MM.YYYY required";
      putLE(out, date, 4);
      return {};
    }
    case 10: {
      for (std::size_t i = 0; i < 2; ++i) {
        // Exactly two bytes are stored: "a" becomes "A" and a zero byte, and characters after the
        // second are dropped.
        out.push_back(i < typed.size() ? static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(typed[i]))) : 0);
      }
      return {};
    }
    case 12: {
      for (const char16_t unit : platform::win::toUtf16(typed, platform::win::ansiCodePage())) putLE(out, unit, 2);
      putLE(out, 0, 2);
      return {};
    }
    case 13:
      // The head is not part of the typed text, so it is taken from the row. The text itself is
      // appended after the switch, as for type 8.
      out.assign(value, value + 3);
      break;
    default:
      break;
  }
  // A raw text must already carry its terminator; only typed text gets one here. The conditional
  // makes a temporary string, which the reference keeps alive to the end of the function.
  const std::string& national = raw.empty() ? typed + terminatorOf(typed) : raw;
  out.insert(out.end(), national.begin(), national.end());
  return {};
}

int AttrRow::CommitText() {
  const int type = Type();
  if (isChosenOnly(type)) return 1;
  // Without a user change nothing is parsed, so a value whose text form is shortened, such as a
  // rounded real, is not rewritten from that text.
  if (!editor || !editor->IsModified()) return 0;
  std::string typed, raw;
  if (editor->IsNational()) {
    typed = editor->NationalBytes();
    if (type == 8) raw = typed + terminatorOf(typed);
  } else {
    typed = editor->Text();
  }
  // Emptying the text removes the attribute. value gets the null form, and with text and rawText
  // both empty GetValue reports the attribute as absent.
  if (typed.empty()) {
    const Bytes null = nullValue(attrItem, dictionary, type, value);
    if (Dict_TypeSize(type) != 0) std::memcpy(value, null.data(), std::min<std::size_t>(null.size(), 8));
    text.clear();
    rawText.clear();
    listValues.clear();
    ShowTextInEditor();
    modified = 1;
    return 1;
  }
  Bytes stored;
  const std::string refusal = ParseText(typed, raw, stored);
  if (!refusal.empty()) {
    // The title is in the ANSI code page and is converted to match the UTF-8 message; the refusal
    // texts are plain ASCII.
    const std::string prefix = ansiToUtf8(Dict_GetItemTitle(attrItem, dictionary)) + ": ";
    platform::ui::messageBox(prefix + refusal, {}, platform::ui::kIconError);
    return -1;
  }
  // Going through SetValue rebuilds the shown text from the stored form: a date typed as "5.3.24"
  // is shown again as "05.03.2024".
  SetValue(stored.data());
  modified = 1;
  return 1;
}

bool AttrRow::GetValue(Bytes& out) const {
  const int type = Type();
  // The null value is put in first, so the early returns for absent and null values need not fill
  // out again.
  out = nullValue(attrItem, dictionary, type, value);
  if (rawText.empty() && text.empty()) return false;
  // An empty raw text: a zero byte, or a zero unit for wide text.
  const bool emptyRaw = type == 12 ? rawText.size() < 2 || (rawText[0] == '\0' && rawText[1] == '\0')
                                   : rawText[0] == '\0';
  if (!rawText.empty() && emptyRaw) return false;
  // Absence has been ruled out above, so a null value counts as present: the result is true and
  // out keeps the null form.
  if (text == kAttrNullText || rawText.compare(0, 3, kAttrNullText) == 0) return true;
  out.clear();
  switch (type) {
    case 1:
    case 4:
    case 252: putLE(out, value[0], 1); break;
    case 3:
    case 11: out.assign(value, value + 8); break;
    case 5:
    case 10:
    case 14:
    case 251: out.assign(value, value + 2); break;
    case 6:
    case 7:
    case 9:
    case 250: out.assign(value, value + 4); break;
    case 2:
      // The count has one byte, so it and the elements written are both cut at 255; otherwise the
      // count would not match what follows.
      putLE(out, std::min<std::size_t>(listValues.size(), 255), 1);
      for (std::size_t i = 0; i < listValues.size() && i < 255; ++i) putLE(out, listValues[i], 1);
      break;
    case 22:
      putLE(out, std::min<std::size_t>(listValues.size(), 65535), 2);
      for (std::size_t i = 0; i < listValues.size() && i < 65535; ++i) putLE(out, listValues[i], 2);
      break;
    case 8:
    case 12:
    case 13: {
      const std::string& raw = rawText;
      // Raw bytes go out unchanged, so wide characters that the ANSI code page cannot show
      // survive. Without them the text is parsed again, which for type 13 also puts the head bytes
      // in front.
      if ((type == 8 || type == 12) && !raw.empty()) {
        out.assign(raw.begin(), raw.end());
      } else if (ParseText(text, {}, out).size() != 0) {
        return false;
      }
      break;
    }
    default:
      out.clear();
      return false;
  }
  return true;
}

bool AttrRow::Equals(const AttrRow& other) const {
  // Only what makes up the value is compared; classItem, the edit window and the modified and
  // checked marks do not count.
  return attrItem == other.attrItem && dictionary == other.dictionary && text == other.text &&
         rawText == other.rawText && listValues == other.listValues && std::memcmp(value, other.value, 8) == 0;
}

void AttrRow::CopyFrom(const AttrRow& other) {
  // The target keeps its own edit window and marks, and the window's text is not refreshed here.
  attrItem = other.attrItem;
  dictionary = other.dictionary;
  text = other.text;
  rawText = other.rawText;
  listValues = other.listValues;
  std::memcpy(value, other.value, 8);
}

}  // namespace editor

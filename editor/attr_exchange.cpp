// The attribute exchange file: writing and reading its text.

#include "editor/attr_exchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "codes/paperchart_codes.h"
#include "platform/ui/message_box.h"
#include "platform/win/c_locale.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace editor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Shared by writer and reader. A lone LF does not end a line when the text is read back.
constexpr std::string_view kLineEnd = "\r\n";

// Joins bytes low byte first. Bytes past the end count as zero, so a value shorter than its type
// or its list count is not read beyond its buffer.
std::uint32_t readLE(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size && at + i < bytes.size(); ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

std::string escapedUnits(const char16_t* units) {
  std::string out;
  // Two characters, four hex digits and the terminator need seven bytes; a UTF-16 unit does not
  // need more than four digits.
  char unit[8];
  for (const char16_t* c = units; *c; ++c) {
    std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(*c));
    out += unit;
  }
  return out;
}

// A type 8 text as "\uXXXX" per UTF-16 unit.
std::string escapedText(const Bytes& stored) {
  char16_t* wide = Tool_NationalToWide(reinterpret_cast<const char*>(stored.data()), nullptr, 0);
  if (!wide) return {};
  const std::string out = escapedUnits(wide);
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return out;
}

// A type 12 text (UTF-16 units) escaped the same way: its stored form is no
// line of text.
std::string escapedWideText(const Bytes& stored) {
  std::u16string units;
  // Stops at a zero unit or when fewer than two bytes are left, so the stored text need not be
  // terminated.
  for (std::size_t at = 0; at + 1 < stored.size(); at += 2) {
    const auto unit = static_cast<char16_t>(readLE(stored, at, 2));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return escapedUnits(units.c_str());
}

std::string listText(const Bytes& stored, bool wide) {
  const int size = wide ? 2 : 1;
  const std::uint32_t count = readLE(stored, 0, size);
  // A single element is written without a separator, several with one after each: the type 2 bytes
  // 01 05 give "5", and 02 05 07 give "5;7;". An empty list gives an empty text.
  if (count == 1) return std::to_string(readLE(stored, size, size));
  std::string out;
  for (std::uint32_t i = 0; i < count; ++i) out += std::to_string(readLE(stored, size + size * i, size)) + ";";
  return out;
}

std::string valueText(const AttrRow& row, const Bytes& stored) {
  const int type = row.Type();
  // Tested before the types, so a null text is written as this marker too and not escaped;
  // pasteRow hands the marker to the dictionary parser accordingly.
  if (Dict_IsNullValue(row.attrItem, row.dictionary, stored.data())) return DICT_EMPTY_VALUE_TEXT;
  char buffer[512];
  switch (type) {
    case 1: return std::to_string(stored[0]);
    case 14: return std::to_string(readLE(stored, 0, 2));
    case 2: return listText(stored, false);
    case 22: return listText(stored, true);
    case 3:
    case 11: {
      double number;
      // Copied out because a byte buffer need not be aligned for a double.
      std::memcpy(&number, stored.data(), sizeof number);
      platform::win::CLocaleScope scope;
      std::snprintf(buffer, sizeof buffer, Dict_TypeFormat(type), number);
      return buffer;
    }
    // The casts restore the sign at the stored width: the byte FF is -1 for type 4 but 255 for
    // type 252.
    case 4: return std::to_string(static_cast<std::int8_t>(stored[0]));
    case 5: return std::to_string(static_cast<std::int16_t>(readLE(stored, 0, 2)));
    case 6: return std::to_string(static_cast<std::int32_t>(readLE(stored, 0, 4)));
    case 252: return std::to_string(stored[0]);
    case 251: return std::to_string(readLE(stored, 0, 2));
    case 250: return std::to_string(readLE(stored, 0, 4));
    case 8: return escapedText(stored);
    case 12: return escapedWideText(stored);
    default:
      return Dict_FormatValue(buffer, row.attrItem, row.dictionary, stored.data(), sizeof buffer);
  }
}

// The decimal number a text starts with, as "%d" reads it.
std::optional<long long> leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // At least one digit is required, so an empty text or a bare sign gives nothing. Text after the
  // digits is ignored: "12ab" reads as 12.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  long long n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The cap stops a long run of digits from overflowing, and it is far above any int, so a
    // capped number cannot match a code by accident.
    n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 40);
  }
  return negative ? -n : n;
}

// The lines ended by CR LF, the first (the class line) left out.
std::vector<std::string_view> valueLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Text after the last line end is dropped, so a final line without CR LF is not taken as a
  // value. The views point into the given text, which must outlive them.
  for (std::size_t end; (end = text.find(kLineEnd, start)) != std::string_view::npos; start = end + kLineEnd.size()) {
    lines.push_back(text.substr(start, end - start));
  }
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// The value text of the first line of the code, or nothing.
std::optional<std::string_view> valueOf(const std::vector<std::string_view>& lines, int code) {
  for (const std::string_view line : lines) {
    // Splits at the first colon only, so a value that contains colons stays whole.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto number = leadingNumber(line.substr(0, colon));
    // The first line of a code wins; later lines with the same code have no effect.
    if (number && *number == code) return line.substr(colon + 1);
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\uXXXX" groups to UTF-16 units and a zero unit; in the wide national
// form (27, 2 first) for type 8.
Bytes unescapedText(std::string_view text, bool national) {
  Bytes out;
  // The prefix marks the units that follow as UTF-16 in a type 8 value. Type 12 values are bare
  // units.
  if (national) out = {TOOL_NATIONAL_ESCAPE, TOOL_NATIONAL_UTF16};
  for (std::size_t at = 0; at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u'; at += 6) {
    unsigned unit = 0;
    bool hex = true;
    for (std::size_t i = at + 2; i < at + 6 && hex; ++i) {
      const int digit = hexDigit(text[i]);
      hex = digit >= 0;
      unit = unit << 4 | static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    // A zero unit would end the text early when it is read, so it ends the conversion here, as
    // does a bad digit.
    if (!hex || unit == 0) break;
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // The terminator is a whole zero unit, hence two bytes, and is added even when no group was
  // read.
  out.push_back(0);
  out.push_back(0);
  return out;
}

void markPasted(AttrRow& row) {
  row.modified = 1;
  row.checked = 1;
}

void pasteRow(AttrRow& row, std::optional<std::string_view> found, bool checkedOnly) {
  // A missing line and a line with nothing after the colon are treated alike from here on.
  const std::string_view text = found.value_or(std::string_view());
  if (text.empty()) {
    // Pasting into checked rows makes them match the source, so an attribute it lacks is cleared.
    // A paste into all rows leaves such a row alone.
    if (!checkedOnly) return;
    row.SetValue(nullptr);
    markPasted(row);
    return;
  }
  const int type = row.Type();
  if ((type == 8 || type == 12) && text != DICT_EMPTY_VALUE_TEXT) {
    row.SetValue(unescapedText(text, type == 8).data());
    markPasted(row);
    return;
  }
  // Sized for the worst cases: list elements take at most two bytes for each character of text,
  // and the extra 16 cover the count or an eight-byte number from a one-digit text.
  Bytes stored(2 * text.size() + 16, 0);
  // Zero bytes past the end: a text that opens a wide form (27, 2) is read
  // up to a zero unit, which must lie inside the buffer.
  std::string value(text);
  value.append(4, '\0');
  // Copies end every list element with ";"; the parser would read one more,
  // empty, element after the last.
  if ((type == 2 || type == 22) && text.size() > 1 && text.back() == ';') value.erase(text.size() - 1, 1);
  // A text the dictionary cannot parse leaves the row as it was, neither modified nor checked.
  if (Dict_ParseValue(value.c_str(), row.attrItem, row.dictionary, stored.data(), stored.size()) != 0) return;
  row.SetValue(stored.data());
  markPasted(row);
}

}  // namespace

std::filesystem::path ExchangeFilePath() { return platform::win::writableDataFolder() / kExchangeFileName; }

std::string FormatExchangeText(std::uint32_t classCode, const std::vector<AttrRow>& rows) {
  std::string out = std::to_string(static_cast<int>(classCode)) + std::string(kLineEnd);
  // Rows are written last to first. When two rows share a code, the later row's line comes first
  // and is the one a paste finds.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    const int code = row->Code();
    if (!row->checked || code == paper_chart::kAttrExternalDrawingObject || code == paper_chart::kAttrMaskPolygons)
      continue;
    Bytes stored;
    // A checked row without a value gets no line, which a paste into checked rows reads as "clear
    // this attribute".
    if (!row->GetValue(stored)) continue;
    out += std::to_string(code) + ":" + valueText(*row, stored) + std::string(kLineEnd);
  }
  return out;
}

void PasteExchangeText(std::string_view text, std::vector<AttrRow>& rows, bool checkedOnly) {
  // Without one complete line there is no class line either, so the text is not an exchange text.
  // Going on would clear every checked row.
  if (text.find(kLineEnd) == std::string_view::npos) return;
  // The class line is dropped without being compared, so attributes can be pasted onto an object
  // of another class; rows are matched by code alone.
  const auto lines = valueLines(text);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (checkedOnly && !row->checked) continue;
    pasteRow(*row, valueOf(lines, row->Code()), checkedOnly);
  }
}

bool CopyAttributesToFile(std::uint32_t classCode, const std::vector<AttrRow>& rows) {
  const std::filesystem::path path = ExchangeFilePath();
  const std::string text = FormatExchangeText(classCode, rows);
  // Binary mode keeps the CR LF pairs as they are on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered data may reach the disk only on closing, so the stream is tested again afterwards to
  // catch a late write error.
  if (out) out.close();
  if (!out) {
    platform::ui::messageBox("An error occurred while writing " + path.string() + ".", {},
                             platform::ui::kIconError);
    return false;
  }
  return true;
}

void PasteAttributesFromFile(std::vector<AttrRow>& rows, bool checkedOnly) {
  // Read through stdio: a stream would throw on a folder of that name.
  std::FILE* file = std::fopen(ExchangeFilePath().c_str(), "rb");
  // No exchange file means nothing to paste, and no message is shown.
  if (!file) return;
  std::string text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  // The error flag belongs to the open file and must be read before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // A partly read text must not be used: attributes whose lines were not reached would look absent
  // and be cleared from checked rows.
  if (failed) return;
  PasteExchangeText(text, rows, checkedOnly);
}

}  // namespace editor

/*
 * Turns an object's attribute entries into a compact byte record: class code, attribute count,
 * then code, type and value for each attribute. Both coders first scan the entries for facts that
 * affect other entries, then build the record apart and append it to the stream only when
 * complete. The inline coder spells texts out through an alphabet, while the pool coder writes
 * offsets into the text pool. Both also report the object's scale limits to the shared ScaleRange
 * and return the record's offset, or nothing on failure.
 */
#include "kwlib/maptool/cell/bcm_attribute_coder.h"

#include <algorithm>
#include <bit>

#include "codes/paperchart_codes.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {
namespace {

constexpr std::uint16_t kCoderKeptCodes[] = {paper_chart::kAttrMaximumDisplayScale,
                                             paper_chart::kAttrMinimumDisplayScale,
                                             paper_chart::kAttrDirectionOfPassage,
                                             paper_chart::kAttrFormOfWay,
                                             paper_chart::kAttrRoadType,
                                             paper_chart::kAttrLanesForward,
                                             paper_chart::kAttrLanesBackward,
                                             paper_chart::kAttrMaximumSpeed,
                                             paper_chart::kAttrMaximumSpeedBackward,
                                             paper_chart::kAttrPermissions};
constexpr std::uint16_t kCoderStreetName = paper_chart::kAttrInformation;
constexpr std::uint16_t kCoderRoadClass = paper_chart::kAttrRoadType;
constexpr std::uint16_t kCoderCrossing = paper_chart::kAttrPermissions;
constexpr std::uint32_t kCoderMaxAttributes = 255;
// Two bytes of code, one of type and four of value, packed without padding; hence the byte loads
// in coderEntryAt instead of a struct cast.
constexpr std::size_t kCoderEntrySize = 7;

struct CoderEntry {
  std::uint16_t code;
  std::uint8_t type;
  std::uint32_t value;
};

// The caller must have checked that entry k lies inside the span.
CoderEntry coderEntryAt(std::span<const std::uint8_t> entries, std::uint32_t k) {
  const std::uint8_t* p = entries.data() + kCoderEntrySize * k;
  return {platform::bytes::loadU16le(p), p[2], platform::bytes::loadU32le(p + 3)};
}

// The whole-number value of an entry as the scale and road-class rules see it.
std::int64_t coderWholeValue(const CoderEntry& e) {
  // The type decides how many low bits count and whether they are signed: 0xFF is 255 for type 1
  // but -1 for type 4, and 0xFFFF is 65535 for type 0xFB but -1 for type 5.
  switch (e.type) {
    case 1: case 0xFC: return e.value & 0xFF;
    case 4: return static_cast<std::int8_t>(e.value & 0xFF);
    case 5: return static_cast<std::int16_t>(e.value & 0xFFFF);
    case 0xFB: return e.value & 0xFFFF;
    case 6: return static_cast<std::int32_t>(e.value);
    default: return e.value;
  }
}

// Lowest byte first: 0x0102 in width 2 becomes 02 01. Negative values arrive in two's complement,
// so their low bytes are right for any width up to 8.
void coderPut(std::vector<std::uint8_t>& out, std::uint64_t value, std::uint32_t width) {
  for (std::uint32_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool coderPutWhole(std::vector<std::uint8_t>& out, StoredType stored, std::int64_t value) {
  out.push_back(stored.type);
  coderPut(out, static_cast<std::uint64_t>(value), stored.width);
  return true;
}

// Writes the stored type, which differs from the entry's type in most cases, and then the value.
// Whole numbers come from the argument, as the caller may have replaced them; types 3, 2, 102 and
// 8 use e.value as a position in the source's pools. An unknown type fails the whole record.
bool coderPutValue(const AttributeSource& source, const CoderEntry& e, std::int64_t whole, const AttributeCoderOptions& options,
                   std::span<std::uint8_t> textPool, std::vector<std::uint8_t>& out) {
  switch (e.type) {
    case 1: case 0xFC: return coderPutWhole(out, {13, 1}, whole);
    case 4: return coderPutWhole(out, {14, 1}, whole);
    // The stored type is chosen from the value itself, not from the entry's type.
    case 5: case 6: return coderPutWhole(out, signedValueType(static_cast<std::int32_t>(whole)), whole);
    case 0xFB: case 0xFA: return coderPutWhole(out, unsignedValueType(static_cast<std::uint32_t>(whole)), whole);
    case 7: case 9: return coderPutWhole(out, {10, 4}, whole);
    case 21: return coderPutWhole(out, {2, 4}, e.value);
    case 3:
      if (e.value >= source.numbers.size()) return false;
      out.push_back(3);
      coderPut(out, std::bit_cast<std::uint64_t>(source.numbers[e.value]), 8);
      return true;
    case 2: case 102: {
      // The string is a length followed by that many characters. At position 5 with length 3 the
      // pool needs at least 9 elements.
      if (e.value >= source.strings.size() || std::size_t(e.value) + 1 + source.strings[e.value] > source.strings.size())
        return false;
      const std::uint8_t length = source.strings[e.value];
      // Length and characters are widened to two bytes each: 02 41 42 is written as 06 02 00 41 00
      // 42 00.
      out.push_back(6);
      coderPut(out, length, 2);
      for (std::uint8_t i = 0; i < length; ++i) coderPut(out, source.strings[e.value + 1 + i], 2);
      return true;
    }
    case 8: {
      // The offset is stored in three bytes, so it must stay below 2^24.
      if (e.value >= source.texts.size() || e.value >= (1u << 24)) return false;
      const auto begin = source.texts.begin() + e.value;
      const auto end = std::find(begin, source.texts.end(), u'\0');
      if (end == source.texts.end()) return false;
      // Marks the text's first slash in a side table with one byte per pool character: "A/B" at
      // offset 10 sets byte 11. The sizes must match for the index to be valid in both.
      if (options.slash && textPool.size() == source.texts.size()) {
        const auto slash = std::find(begin, end, u'/');
        if (slash != end) textPool[static_cast<std::size_t>(slash - source.texts.begin())] = 0xFF;
      }
      out.push_back(4);
      coderPut(out, e.value, 3);
      return true;
    }
    default: return false;
  }
}

// The inline text: cut before its first "(" and a blank before it; each
// character its alphabet index + 1; a 0 byte ends it.
bool coderInlineText(std::span<const char16_t> texts, std::uint32_t at, std::span<const char16_t> alphabet,
                     std::vector<std::uint8_t>& out) {
  if (at >= texts.size()) return false;
  const auto begin = texts.begin() + at;
  const auto end = std::find(begin, texts.end(), u'\0');
  if (end == texts.end()) return false;
  // "Main (old)" is cut to "Main". Only one blank is dropped, and a text that starts with "("
  // leaves just the ending 0.
  auto cut = std::find(begin, end, u'(');
  if (cut != end && cut != begin && *(cut - 1) == u' ') --cut;
  for (auto p = begin; p != cut; ++p) {
    // The binary search needs the alphabet in ascending order. A character that is not in it fails
    // the text rather than being dropped.
    const auto found = std::lower_bound(alphabet.begin(), alphabet.end(), *p);
    if (found == alphabet.end() || *found != *p) return false;
    const auto code = static_cast<std::size_t>(found - alphabet.begin()) + 1;
    if (code > 0xFF) return false;  // never wraps into another character
    out.push_back(static_cast<std::uint8_t>(code));
  }
  out.push_back(0);
  return true;
}

bool coderKept(std::uint16_t code, bool streetNames) {
  return std::find(std::begin(kCoderKeptCodes), std::end(kCoderKeptCodes), code) != std::end(kCoderKeptCodes) ||
         (streetNames && code == kCoderStreetName);
}

}  // namespace

std::optional<std::uint32_t> codeAttributesInline(const AttributeSource& source, std::uint16_t classCode,
                                                  std::span<const std::uint8_t> entries, std::uint32_t count,
                                                  const InlineCoderOptions& options, std::span<const char16_t> alphabet,
                                                  ScaleRange& scales, std::vector<std::uint8_t>& stream,
                                                  std::vector<std::uint8_t>* nameBytes, InlineName* name) {
  // The count must fit the record's single count byte, and the record must start below 2^24.
  if (count > kCoderMaxAttributes || entries.size() < std::size_t(count) * kCoderEntrySize ||
      stream.size() >= (1u << 24))
    return std::nullopt;
  // A separate pass is needed because the road class may come after the 133 entry that it affects.
  bool overviewRoad = false, has133 = false;
  for (std::uint32_t k = 0; k < count; ++k) {
    const CoderEntry e = coderEntryAt(entries, k);
    if (e.code == kCoderRoadClass && (coderWholeValue(e) & 0xFF) == 10) overviewRoad = true;
    if (e.code == 133) has133 = true;
  }
  const bool raise133 = options.filter && options.overviewRoadSet == 1 && options.regionMap && overviewRoad && has133;
  std::optional<std::uint32_t> scale132, scale133;
  std::vector<std::uint8_t> record;
  coderPut(record, classCode, 2);
  // Placeholder for the count, which is known only after filtering and is set through record[2]
  // below.
  record.push_back(0);
  std::uint32_t kept = 0;
  const AttributeCoderOptions plain{false, false};
  for (std::uint32_t k = 0; k < count; ++k) {
    CoderEntry e = coderEntryAt(entries, k);
    std::int64_t whole = coderWholeValue(e);
    // Both forms are replaced because coderPutValue writes type 21 from e.value and other whole
    // numbers from the argument. This comes before the scale limits are taken, so they see the
    // raised value too.
    if (e.code == 133 && raise133) {
      whole = options.mapLargestScale;
      e.value = options.mapLargestScale;
    }
    // Repeated entries combine to the smallest 132 and the largest 133: 132 with 5000 and 2000
    // gives 2000. This stands before the filter so that dropped entries count as well.
    if (e.code == 132) scale132 = scale132 ? std::min(*scale132, std::uint32_t(whole)) : std::uint32_t(whole);
    if (e.code == 133) scale133 = scale133 ? std::max(*scale133, std::uint32_t(whole)) : std::uint32_t(whole);
    if (options.filter && !coderKept(e.code, true)) continue;
    if (e.type == 8) {
      // The leading 15 is the stored type of an inline text.
      std::vector<std::uint8_t> coded{15};
      if (!coderInlineText(source.texts, e.value, alphabet, coded)) return std::nullopt;
      // The copy includes the type byte and the ending 0. With several texts the name refers to
      // the last one.
      if (nameBytes && name) {
        name->offset = static_cast<std::uint32_t>(nameBytes->size());
        name->bytes = static_cast<std::uint32_t>(coded.size());
        nameBytes->insert(nameBytes->end(), coded.begin(), coded.end());
      }
      // With the filter on and writeText off, the text goes only to nameBytes and is not counted
      // in the record.
      if (!options.writeText && options.filter) continue;
      coderPut(record, e.code, 2);
      record.insert(record.end(), coded.begin(), coded.end());
      ++kept;
      continue;
    }
    coderPut(record, e.code, 2);
    if (!coderPutValue(source, e, whole, plain, {}, record)) return std::nullopt;
    ++kept;
  }
  record[2] = static_cast<std::uint8_t>(kept);
  // Past the last possible failure, so a rejected object changes neither the scale range nor the
  // stream.
  scales.addObject(scale132 ? &*scale132 : nullptr, scale133 ? &*scale133 : nullptr);
  const auto offset = static_cast<std::uint32_t>(stream.size());
  stream.insert(stream.end(), record.begin(), record.end());
  return offset;
}

std::optional<std::uint32_t> codeAttributesPool(const AttributeSource& source, std::uint16_t classCode,
                                                std::span<const std::uint8_t> entries, std::uint32_t count,
                                                const AttributeCoderOptions& options, ScaleRange& scales,
                                                std::vector<std::uint8_t>& stream, std::span<std::uint8_t> textPool) {
  if (count > kCoderMaxAttributes || entries.size() < std::size_t(count) * kCoderEntrySize ||
      stream.size() >= (1u << 24))
    return std::nullopt;
  bool crossing = false;
  std::optional<std::uint32_t> scale132, scale133;
  // The crossing flag must be known before any road class is written, whichever entry comes first.
  for (std::uint32_t k = 0; k < count; ++k) {
    const CoderEntry e = coderEntryAt(entries, k);
    const auto whole = static_cast<std::uint32_t>(coderWholeValue(e));
    if (e.code == kCoderCrossing && (whole & 0xFF) == 1) crossing = true;
    if (e.code == 132) scale132 = scale132 ? std::min(*scale132, whole) : whole;
    if (e.code == 133) scale133 = scale133 ? std::max(*scale133, whole) : whole;
  }
  std::vector<std::uint8_t> record;
  coderPut(record, classCode, 2);
  record.push_back(0);
  std::uint32_t kept = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const CoderEntry e = coderEntryAt(entries, k);
    if (options.filter && !coderKept(e.code, false)) continue;
    std::int64_t whole = coderWholeValue(e);
    // Only the written value is mapped; the scale limits were taken from the unmapped entries
    // above.
    if (e.code == kCoderRoadClass) whole = roadClass(static_cast<std::int32_t>(whole), crossing);
    coderPut(record, e.code, 2);
    if (!coderPutValue(source, e, whole, options, textPool, record)) return std::nullopt;
    ++kept;
  }
  // Without the filter, class 5 with one attribute 132 of type 1 and value 7 becomes 05 00 01 84
  // 00 0D 07.
  record[2] = static_cast<std::uint8_t>(kept);
  scales.addObject(scale132 ? &*scale132 : nullptr, scale133 ? &*scale133 : nullptr);
  const auto offset = static_cast<std::uint32_t>(stream.size());
  stream.insert(stream.end(), record.begin(), record.end());
  return offset;
}

}  // namespace kwlib::maptool::bcm

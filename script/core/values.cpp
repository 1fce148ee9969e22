/*
 * Stores, converts and compares tagged script values that may own a text block, an array or a
 * reference to an object. The type tag decides which member of the value is live and how it is
 * released, so tag and content change together. Setters for text, arrays and objects build or
 * reference the new content before the old one is cleared, which lets a value be set from its own
 * content. Texts carry their length in front of the units, and appending works in the spare room
 * of that block or resizes it. Conversions read by tag and give zero, false or empty text for the
 * tags they do not handle.
 */
#include "script/core/values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/core/ansi_text.h"
#include "script/core/number_text.h"

namespace {

// Shared by all variants. Each operation is tested for null before it is called, so without it
// object handles are copied or dropped as plain numbers.
kwxObjectReferences g_objectReferences;

// A text block: a 32-bit room in bytes, then as automation lays a text out a
// 32-bit byte length, the UTF-16 units and a zero unit. The value holds the
// address of the units. The room (at least the length) is what the block
// holds for units before the zero unit: a text made whole gets none to
// spare, a text appended to grows by half again, so that building a text
// by appending copies it a bounded number of times on average rather than at
// every append.
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
constexpr std::size_t kRoomBytes = sizeof(std::uint32_t);
constexpr std::size_t kPrefixBytes = kRoomBytes + kLengthBytes;
// Keeps both prefix fields within 32 bits: 4294967280 bytes, or 2147483640 units. Prefix and zero
// unit add 10 bytes and the sum still fits in 32 bits.
constexpr std::size_t kMostTextBytes = 0xFFFFFFF0u;

// Steps back over both prefix fields, so the address must come from a text block. Null, or the
// literal that Text() answers for a missing text, has no prefix to find.
unsigned char* blockOf(char16_t* units) { return reinterpret_cast<unsigned char*>(units) - kPrefixBytes; }
const unsigned char* blockOf(const char16_t* units) {
  return reinterpret_cast<const unsigned char*>(units) - kPrefixBytes;
}

// Changes the length field and leaves the room field alone. Callers have already held bytes to
// kMostTextBytes, so the narrowing loses nothing.
void setLengthBytes(char16_t* units, std::size_t bytes) {
  const auto length = static_cast<std::uint32_t>(bytes);
  std::memcpy(blockOf(units) + kRoomBytes, &length, kLengthBytes);
}

std::size_t roomBytes(const char16_t* units) {
  if (!units) return 0;
  std::uint32_t room;
  std::memcpy(&room, blockOf(units), kRoomBytes);
  return room;
}

// The units of block, given room for roomUnits units: blocks come from
// malloc, so that a growing text is resized with realloc, which moves a large
// block's pages instead of copying them into fresh ones.
char16_t* unitsOfBlock(void* block, std::size_t roomUnits) {
  // Takes the result of malloc or realloc unchecked, so both report failure here. A failed realloc
  // leaves the old block alive and still owned by the variant.
  if (!block) throw std::bad_alloc();
  const auto roomField = static_cast<std::uint32_t>(roomUnits * sizeof(char16_t));
  std::memcpy(block, &roomField, kRoomBytes);
  return reinterpret_cast<char16_t*>(static_cast<unsigned char*>(block) + kPrefixBytes);
}

// Three units of room need 8 + 6 + 2 = 16 bytes: prefix, units and the zero unit, which the room
// does not count.
std::size_t blockBytes(std::size_t roomUnits) {
  if (roomUnits * sizeof(char16_t) > kMostTextBytes) throw std::bad_alloc();
  return kPrefixBytes + roomUnits * sizeof(char16_t) + sizeof(char16_t);
}

// The length field covers the text alone, the room field also the extra units. "ab" with 3 extra
// units gets room 10, length 4 and a block of 20 bytes.
char16_t* allocateText(std::u16string_view text, std::size_t extraUnits = 0) {
  const std::size_t room = text.size() + extraUnits;
  char16_t* units = unitsOfBlock(std::malloc(blockBytes(room)), room);
  setLengthBytes(units, text.size() * sizeof(char16_t));
  if (!text.empty()) std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = u'\0';
  return units;
}

void freeText(char16_t* units) {
  if (units) std::free(blockOf(units));
}

// The length comes from the prefix and not from a scan, so zero units inside a text count.
std::size_t textLength(const char16_t* units) {
  if (!units) return 0;
  std::uint32_t length;
  std::memcpy(&length, blockOf(units) + kRoomBytes, kLengthBytes);
  return length / sizeof(char16_t);
}

// Unsigned comparison of two zero-terminated UTF-16 texts: -1, 0 or 1.
int compareTexts(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    // The difference is tested before the end, so a prefix sorts first: "ab" against "abc"
    // compares the zero unit with 'c' and gives -1. Units after a first common zero are not looked
    // at.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == u'\0') return 0;
  }
}

// A NaN on either side fails both tests and so counts as equal to any real.
int compareReals(double a, double b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

void kwxVariant::ReleaseContent() noexcept {
  // The tag says which member is owned, so it must be read before the reset below. Resetting both
  // fields afterwards keeps a second release from freeing the same content again.
  if (OwnsText()) freeText(m_value.text);
  else if (OwnsArray()) delete m_value.array;
  else if (OwnsObject() && g_objectReferences.release) g_objectReferences.release(Bits32());
  m_type = VT_EMPTY;
  m_value.bits = 0;
}

void kwxVariant::InitInt64(std::int64_t value) {
  Clear();
  m_type = VT_I8;
  m_value.bits = static_cast<std::uint64_t>(value);
}

void kwxVariant::InitFloat(float value) {
  Clear();
  m_type = VT_R4;
  m_value.bits = std::bit_cast<std::uint32_t>(value);
}

void kwxVariant::InitDate(double days) {
  Clear();
  m_type = VT_DATE;
  m_value.bits = std::bit_cast<std::uint64_t>(days);
}

// Applies to handles already held as well: they are released through the new operations, whichever
// set added their reference.
void kwxSetObjectReferences(const kwxObjectReferences& operations) { g_objectReferences = operations; }

void kwxVariant::InitError(std::uint32_t code) {
  Clear();
  m_type = VT_ERROR;
  m_value.bits = code;
}

// Adds no reference, yet ReleaseContent gives one back: the variant takes over a reference that
// the caller holds. InitCopy adds its own.
void kwxVariant::InitObject(std::uint32_t handle) {
  Clear();
  m_type = VT_DISPATCH;
  m_value.bits = handle;
}

void kwxVariant::InitWideText(std::u16string_view text) {
  char16_t* units = allocateText(text);  // before Clear: the text may be our own
  Clear();
  m_type = VT_BSTR;
  m_value.text = units;
}

// Copies before clearing, so text may be this variant itself; a source that is not a text gives an
// empty one. The extra room is cut to what the size limit leaves, and appends that fit it do not
// move the block.
void kwxVariant::InitTextWithRoom(const kwxVariant& text, std::size_t extraUnits) {
  char16_t* units = allocateText(std::u16string_view(text.Text(), text.TextLength()),
                                 std::min(extraUnits, kMostTextBytes / sizeof(char16_t) - text.TextLength()));
  Clear();
  m_type = VT_BSTR;
  m_value.text = units;
}

void kwxVariant::InitText(std::string_view text) { InitWideText(script::wideFromAnsi(text)); }

void kwxVariant::InitByteArray(std::span<const std::uint8_t> bytes) {
  kwxSafeArray array;
  array.data.assign(bytes.begin(), bytes.end());
  InitArray(array);
}

void kwxVariant::InitArray(const kwxSafeArray& array) {
  auto* copy = new kwxSafeArray(array);
  Clear();
  // Only the low 12 bits of the element type enter the tag: bytes (0x11) give 0x2011 with the
  // array flag.
  m_type = static_cast<std::uint16_t>(VT_ARRAY | (array.elementType & 0x0FFF));
  m_value.array = copy;
}

void kwxVariant::InitCopy(const kwxVariant& other) {
  // Copying a value to itself would otherwise add a reference or duplicate the content for
  // nothing.
  if (this == &other) return;
  if (other.OwnsText()) {
    InitWideText(std::u16string_view(other.Text(), other.TextLength()));
  } else if (other.OwnsArray()) {
    InitArray(*other.m_value.array);
    // InitArray derives the tag from the element type; the source's tag is put back so that the
    // copy matches it exactly.
    m_type = other.m_type;
  } else {
    // Referenced before Clear: if both variants hold the same handle, releasing first could drop
    // its last reference.
    if (other.OwnsObject() && g_objectReferences.addReference) g_objectReferences.addReference(other.Bits32());
    Clear();
    m_type = other.m_type;
    m_value.bits = other.m_value.bits;
  }
}

void kwxVariant::AppendText(std::u16string_view more) {
  if (!OwnsText()) return;
  const std::size_t length = TextLength();
  const std::size_t total = length + more.size();
  // Checked before anything is written, so a text that would grow too long throws with its old
  // content intact.
  if (total * sizeof(char16_t) > kMostTextBytes) throw std::bad_alloc();
  if (m_value.text && total * sizeof(char16_t) <= roomBytes(m_value.text)) {
    // The units appended may be the text's own, which lie before the end.
    if (!more.empty()) std::memmove(m_value.text + length, more.data(), more.size() * sizeof(char16_t));
    m_value.text[total] = u'\0';
    setLengthBytes(m_value.text, total * sizeof(char16_t));
    return;
  }
  // With 100 units, appending 1 gives max(101, 150) = 150 units of room, so the next 49 units fit
  // without a resize. Appending 80 gives exactly 180.
  const std::size_t grown = std::min(std::max(total, length + length / 2), kMostTextBytes / sizeof(char16_t));
  // An empty text may have no block at all, and the realloc below needs a real one to step back
  // to.
  if (!m_value.text) m_value.text = allocateText({});
  // The units appended may be the text's own, which the realloc can move.
  const std::less<const char16_t*> before;
  // std::less orders unrelated pointers too, which a plain < does not promise. If more starts at
  // unit 1 of this text, the offset 1 is kept and the view is rebuilt on the new address.
  const bool own = !before(more.data(), m_value.text) && before(more.data(), m_value.text + length);
  const std::size_t ownOffset = own ? static_cast<std::size_t>(more.data() - m_value.text) : 0;
  char16_t* units = unitsOfBlock(std::realloc(blockOf(m_value.text), blockBytes(grown)), grown);
  // Stored at once, because the old address is dead after a successful realloc.
  m_value.text = units;
  if (own) more = std::u16string_view(units + ownOffset, more.size());
  if (!more.empty()) std::memmove(units + length, more.data(), more.size() * sizeof(char16_t));
  units[total] = u'\0';
  setLengthBytes(units, total * sizeof(char16_t));
}

// The answer tells whether the type of value can be appended. On false the text is unchanged; if
// this variant is not a text, AppendText does nothing and the answer can still be true.
bool kwxVariant::AppendValueText(const kwxVariant& value) {
  switch (value.Type()) {
    case VT_BSTR:
      AppendText(std::u16string_view(value.Text(), value.TextLength()));
      return true;
    case VT_I4: {
      // Integers are appended in loops that build texts: no printf here.
      char digits[16];
      // The longest result, -2147483648, takes 11 characters. to_chars writes no zero byte, so the
      // returned end bounds the copy.
      const auto end = std::to_chars(digits, digits + sizeof digits, value.IntValue()).ptr;
      char16_t number[16];
      std::size_t length = 0;
      for (const char* c = digits; c != end; ++c) number[length++] = static_cast<char16_t>(*c);
      AppendText(std::u16string_view(number, length));
      return true;
    }
    case VT_R8: {
      char16_t number[64];
      value.ToWideText(number, std::size(number));
      AppendText(number);
      return true;
    }
    default: return false;
  }
}

bool kwxVariant::IsInteger() const {
  switch (m_type) {
    case VT_I2: case VT_I4: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool kwxVariant::IsNumber() const { return IsInteger() || m_type == VT_R4 || m_type == VT_R8; }

// Narrow tags use just their own bits, with the sign of the tag: 0xFFFF reads as -1 for VT_I2 and
// 65535 for VT_UI2. A 32-bit unsigned value from 2147483648 up comes out negative.
std::int32_t kwxVariant::ToInt() const {
  const std::uint32_t bits = Bits32();
  switch (m_type) {
    case VT_I2: return static_cast<std::int16_t>(bits & 0xFFFF);
    case VT_I1: return static_cast<std::int8_t>(bits & 0xFF);
    case VT_UI1: return static_cast<std::int32_t>(bits & 0xFF);
    case VT_UI2: return static_cast<std::int32_t>(bits & 0xFFFF);
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return static_cast<std::int32_t>(bits);
    case VT_R4: return script::detail::truncateToInt(std::bit_cast<float>(bits));
    case VT_R8: return script::detail::truncateToInt(GetDouble());
    case VT_BSTR: return script::detail::leadingInt(std::u16string_view(Text(), TextLength()));
    default: return 0;
  }
}

double kwxVariant::ToDouble() const {
  const std::uint32_t bits = Bits32();
  switch (m_type) {
    case VT_I2: case VT_I4: case VT_INT: case VT_I1: case VT_UI1: case VT_UI2: return ToInt();
    // Kept apart from the other integers, since ToInt would turn 0xFFFFFFFF into -1 where
    // 4294967295 is meant.
    case VT_UI4: case VT_UINT: return static_cast<double>(bits);
    case VT_R4: return std::bit_cast<float>(bits);
    case VT_R8: return GetDouble();
    case VT_BSTR: return script::detail::leadingReal(std::u16string_view(Text(), TextLength()));
    default: return 0.0;
  }
}


std::size_t kwxVariant::FormatNumber(char* buf, std::size_t size) const {
  if (IsInteger()) {
    const int length = std::snprintf(buf, size, "%d", static_cast<int>(ToInt()));
    // snprintf answers the length it wanted, not what it wrote: 12345 into 4 bytes writes "123"
    // and answers 5, which becomes 3. The size must be at least 1.
    return static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size - 1;
  }
  if (m_type == VT_R4 || m_type == VT_R8) return script::detail::formatReal(ToDouble(), buf, size);
  buf[0] = '\0';
  return 0;
}

char16_t* kwxVariant::ToWideText(char16_t* buffer, std::size_t sizeChars) const {
  if (sizeChars == 0) return buffer;
  std::size_t written = 0;
  if (IsString()) {
    // A longer text is cut so that the zero unit still fits.
    written = std::min(TextLength(), sizeChars - 1);
    std::memcpy(buffer, Text(), written * sizeof(char16_t));
  } else {
    char number[64];
    const std::size_t length = FormatNumber(number, sizeof number);
    written = std::min(length, sizeChars - 1);
    for (std::size_t i = 0; i < written; ++i) buffer[i] = static_cast<unsigned char>(number[i]);
  }
  buffer[written] = u'\0';
  return buffer;
}

char* kwxVariant::ToText(char* buffer, std::size_t sizeBytes) const {
  if (sizeBytes == 0) return buffer;
  if (IsString()) {
    script::ansiFromWide(std::u16string_view(Text(), TextLength()), buffer, sizeBytes);
  } else {
    char number[64];
    const std::size_t length = std::min(FormatNumber(number, sizeof number), sizeBytes - 1);
    std::memcpy(buffer, number, length);
    buffer[length] = '\0';
  }
  return buffer;
}

std::string kwxVariant::ToCString() const {
  if (IsString()) return script::ansiFromWide(std::u16string_view(Text(), TextLength()));
  char number[64];
  return std::string(number, FormatNumber(number, sizeof number));
}

std::u16string kwxVariant::ToWideString() const {
  if (IsString()) return std::u16string(Text(), TextLength());
  char number[64];
  const std::size_t length = FormatNumber(number, sizeof number);
  return std::u16string(number, number + length);
}

bool kwxVariant::IsTrue() const {
  const std::uint32_t bits = Bits32();
  switch (m_type) {
    case VT_I2: case VT_UI2: return (bits & 0xFFFF) != 0;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return bits != 0;
    case VT_I1: case VT_UI1: return (bits & 0xFF) != 0;
    case VT_R4: return std::bit_cast<float>(bits) != 0.0f;  // a NaN compares unequal: true
    case VT_R8: return GetDouble() != 0.0;
    // Only the first unit counts: the text "0" is true, while an empty text or one that starts
    // with a zero unit is false.
    case VT_BSTR: return Text()[0] != u'\0';
    default: return false;
  }
}

// Never answers null, so callers can read the first unit without a check.
const char16_t* kwxVariant::Text() const {
  return OwnsText() && m_value.text ? m_value.text : u"";
}

std::size_t kwxVariant::TextLength() const { return OwnsText() ? textLength(m_value.text) : 0; }

std::u16string_view kwxVariant::TextBeforeZero() const {
  const char16_t* const text = Text();
  const std::size_t length = TextLength();
  std::size_t at = 0;
#if defined(__SSE2__)
  // Eight units at a time; the mask has two bits for each zero unit.
  for (; at + 8 <= length; at += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // A zero unit at index 3 sets mask bits 6 and 7; 6 trailing zero bits halved give 3. The loop
    // stays within the counted units and leaves the last 0 to 7 to the plain loop below.
    if (const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128()))))
      return {text, at + static_cast<std::size_t>(std::countr_zero(zeros)) / 2};
  }
#endif
  while (at < length && text[at] != u'\0') ++at;
  return {text, at};
}

const kwxSafeArray* kwxVariant::Array() const { return OwnsArray() ? m_value.array : nullptr; }

int kwxVariant::CompareForSort(const kwxVariant& a, const kwxVariant& b) {
  // Different tags sort by tag number and not by value, so the integer 100 (tag 3) comes before
  // the real 1.5 (tag 5), and both before texts (tag 8).
  if (a.m_type != b.m_type) return static_cast<int>(a.m_type) - static_cast<int>(b.m_type);
  switch (a.m_type) {
    case VT_I4: {
      // Three-way: a 32-bit difference would wrap (INT_MIN - 1 is positive).
      const auto x = static_cast<std::int32_t>(a.Bits32()), y = static_cast<std::int32_t>(b.Bits32());
      return (x > y) - (x < y);
    }
    case VT_R8: return compareReals(a.GetDouble(), b.GetDouble());
    case VT_BSTR: return compareTexts(a.Text(), b.Text());
    default: return 0;
  }
}

int kwxVariant::CompareForSearch(const kwxVariant& a, const kwxVariant& b) {
  // The tag of a alone decides whether a comparison takes place; for other tags the answer is 0,
  // equal, whatever b holds. Swapping the arguments can therefore change the result.
  switch (a.m_type) {
    case VT_I4: case VT_R8: case VT_BSTR:
      break;
    default:
      return 0;
  }
  // Reading b in a's layout whatever b holds would take the bits of a real as
  // an integer, or an integer as a text address; values of another tag are
  // compared by what they mean instead.
  if (a.m_type != b.m_type) {
    // Unlike in CompareForSort, the integer 2 against the real 2.5 gives -1 by value. Integers of
    // 32 bits are exact as doubles, so nothing is lost.
    if (a.IsNumber() && b.IsNumber()) return compareReals(a.ToDouble(), b.ToDouble());
    return sign(static_cast<int>(a.m_type) - static_cast<int>(b.m_type));
  }
  if (a.m_type == VT_I4) {
    const auto x = static_cast<std::int32_t>(a.Bits32()), y = static_cast<std::int32_t>(b.Bits32());
    return (x > y) - (x < y);
  }
  if (a.m_type == VT_R8) return compareReals(a.GetDouble(), b.GetDouble());
  return compareTexts(a.Text(), b.Text());
}

#include "script/core/values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "script/core/ansi_text.h"
#include "script/core/number_text.h"

namespace {

kwxObjectReferences g_objectReferences;

// A text block as automation lays it out: a 32-bit byte length, the UTF-16
// units and a zero unit. The value holds the address of the units.
constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);

char16_t* allocateText(std::u16string_view text) {
  const std::size_t bytes = text.size() * sizeof(char16_t);
  if (bytes > 0xFFFFFFF0u) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(::operator new(kPrefixBytes + bytes + sizeof(char16_t)));
  const auto length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &length, kPrefixBytes);
  auto* units = reinterpret_cast<char16_t*>(block + kPrefixBytes);
  if (!text.empty()) std::memcpy(units, text.data(), bytes);
  units[text.size()] = u'\0';
  return units;
}

void freeText(char16_t* units) {
  if (units) ::operator delete(reinterpret_cast<unsigned char*>(units) - kPrefixBytes);
}

std::size_t textLength(const char16_t* units) {
  if (!units) return 0;
  std::uint32_t length;
  std::memcpy(&length, reinterpret_cast<const unsigned char*>(units) - kPrefixBytes, kPrefixBytes);
  return length / sizeof(char16_t);
}

// Unsigned comparison of two zero-terminated UTF-16 texts: -1, 0 or 1.
int compareTexts(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == u'\0') return 0;
  }
}

int compareReals(double a, double b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

void kwxVariant::ReleaseContent() noexcept {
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

void kwxSetObjectReferences(const kwxObjectReferences& operations) { g_objectReferences = operations; }

void kwxVariant::InitError(std::uint32_t code) {
  Clear();
  m_type = VT_ERROR;
  m_value.bits = code;
}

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

void kwxVariant::InitText(std::string_view text) { InitWideText(script::wideFromAnsi(text)); }

void kwxVariant::InitByteArray(std::span<const std::uint8_t> bytes) {
  kwxSafeArray array;
  array.data.assign(bytes.begin(), bytes.end());
  InitArray(array);
}

void kwxVariant::InitArray(const kwxSafeArray& array) {
  auto* copy = new kwxSafeArray(array);
  Clear();
  m_type = static_cast<std::uint16_t>(VT_ARRAY | (array.elementType & 0x0FFF));
  m_value.array = copy;
}

void kwxVariant::InitCopy(const kwxVariant& other) {
  if (this == &other) return;
  if (other.OwnsText()) {
    InitWideText(std::u16string_view(other.Text(), other.TextLength()));
  } else if (other.OwnsArray()) {
    InitArray(*other.m_value.array);
    m_type = other.m_type;
  } else {
    if (other.OwnsObject() && g_objectReferences.addReference) g_objectReferences.addReference(other.Bits32());
    Clear();
    m_type = other.m_type;
    m_value.bits = other.m_value.bits;
  }
}

void kwxVariant::AppendText(std::u16string_view more) {
  if (!OwnsText()) return;
  const std::size_t length = TextLength();
  const std::size_t bytes = (length + more.size()) * sizeof(char16_t);
  if (bytes > 0xFFFFFFF0u) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(::operator new(kPrefixBytes + bytes + sizeof(char16_t)));
  const auto byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byteLength, kPrefixBytes);
  auto* units = reinterpret_cast<char16_t*>(block + kPrefixBytes);
  if (length > 0) std::memcpy(units, m_value.text, length * sizeof(char16_t));
  if (!more.empty()) std::memcpy(units + length, more.data(), more.size() * sizeof(char16_t));
  units[length + more.size()] = u'\0';
  freeText(m_value.text);
  m_value.text = units;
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
    case VT_BSTR: return Text()[0] != u'\0';
    default: return false;
  }
}

const char16_t* kwxVariant::Text() const {
  return OwnsText() && m_value.text ? m_value.text : u"";
}

std::size_t kwxVariant::TextLength() const { return OwnsText() ? textLength(m_value.text) : 0; }

const kwxSafeArray* kwxVariant::Array() const { return OwnsArray() ? m_value.array : nullptr; }

int kwxVariant::CompareForSort(const kwxVariant& a, const kwxVariant& b) {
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

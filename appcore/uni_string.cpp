/*
 * Holds wide text in a buffer that is either owned or the one shared empty text, told apart by a
 * capacity of -1, and converts it to and from single-byte pages. Assignments run through SetText
 * or AssignCodePage, which make room, copy and then write the terminator; Append grows the buffer
 * with the old text kept. Conversions try the asked page first and the ANSI page second. Formatted
 * and angle texts are finished in a separate string before they replace the content. A method that
 * writes to the buffer must first know that it is owned, since the empty text is shared.
 */
#include "appcore/uni_string.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "appcore/coordinate_text.h"
#include "kwlib/text/wide_format.h"
#include "kwlib/text/text.h"
#include "platform/win/codepage.h"
#include "support/geodesy/angle_text.h"
#include "support/tool/options.h"
#include "support/tool/printf_text.h"

namespace {

constexpr int kOptionCoordinateFormat = 24;
constexpr int kOptionCoordinateDecimals = 25;
// The formats that take a number of decimals; any other format is shown in
// decimal degrees with five of them.
constexpr int kFormatsWithDecimals =
    GEOD_TEXT_DEG_MIN | GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_SIGNED_DEGREES;
constexpr int kDefaultDecimals = 5;
// The angle texts are written in code page 1252 (the degree sign).
constexpr std::uint32_t kAngleTextCodePage = 1252;
// Below this many characters a buffer doubles; from it on it grows by it.
constexpr int kLinearGrowth = 2048;

// Page 0 is resolved before the callers compare pages, so a failure in the ANSI page is not tried
// a second time under its other number.
std::uint32_t resolvedPage(std::uint32_t codePage) {
  return codePage == 0 ? platform::win::ansiCodePage() : codePage;
}

// Bytes in a page to wide text; nothing for an unknown page.
std::u16string decodeOnce(std::string_view bytes, std::uint32_t codePage) {
  platform::win::ConversionOptions options;
  options.undefinedBytesAsControls = true;
  try {
    return platform::win::decode(bytes, codePage, options).text;
  } catch (const platform::win::CodePageError&) {
    return {};
  }
}

// Wide text from single-byte text; a page that gives nothing is retried
// with the ANSI page.
std::u16string wideFromBytes(std::string_view bytes, std::uint32_t codePage) {
  const std::uint32_t page = resolvedPage(codePage);
  std::u16string text = decodeOnce(bytes, page);
  if (text.empty() && page != platform::win::ansiCodePage()) text = decodeOnce(bytes, platform::win::ansiCodePage());
  return text;
}

// Wide text in a page into at most room bytes; false when it fails or does
// not fit.
bool encodeOnce(std::u16string_view text, std::uint32_t codePage, std::size_t room, std::string& out) {
  platform::win::ConversionOptions options;
  options.undefinedBytesAsControls = true;
  try {
    out = platform::win::encode(text, codePage, options).bytes;
  } catch (const platform::win::CodePageError&) {
    out.clear();
    return false;
  }
  // A result that is too long is dropped whole, not cut, so no multi-byte character is split. An
  // empty result counts as a failure, even for empty text.
  if (out.size() > room) out.clear();
  return !out.empty();
}

// The retry obeys the same room. Three accented letters take six bytes in UTF-8; with room for
// three they are dropped, and the ANSI page is tried next.
std::string bytesFromWide(std::u16string_view text, std::uint32_t codePage, std::size_t room) {
  const std::uint32_t page = resolvedPage(codePage);
  std::string bytes;
  if (!encodeOnce(text, page, room, bytes) && page != platform::win::ansiCodePage())
    encodeOnce(text, platform::win::ansiCodePage(), room, bytes);
  return bytes;
}

// The limit stays 2048 below INT_MAX, so Grow can add its linear step to any clamped length
// without overflow.
int clampedLength(std::size_t length) { return static_cast<int>(std::min<std::size_t>(length, INT_MAX - kLinearGrowth)); }

}  // namespace

char16_t CUniString::s_emptyText[1] = {0};

CUniString::CUniString(std::u16string_view text) { SetText(text); }

CUniString::CUniString(const CUniString& other) { Assign(other); }

// The source is set back to the shared empty text, so its destructor does not free the buffer that
// now belongs here.
CUniString::CUniString(CUniString&& other) noexcept
    : m_buffer(other.m_buffer), m_capacity(other.m_capacity), m_length(other.m_length) {
  other.m_buffer = s_emptyText;
  other.m_capacity = -1;
  other.m_length = 0;
}

CUniString& CUniString::operator=(const CUniString& other) {
  Assign(other);
  return *this;
}

CUniString& CUniString::operator=(CUniString&& other) noexcept {
  // Moving a string onto itself would release its own text. Otherwise this string is empty after
  // Release, and the swaps hand that empty state to the source.
  if (this != &other) {
    Release();
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_length, other.m_length);
  }
  return *this;
}

CUniString::~CUniString() { Release(); }

CUniString CUniString::CUniStringFromW(const char16_t* text) {
  CUniString string;
  string.AssignW(text);
  return string;
}

CUniString CUniString::CUniStringFromA(const char* text) {
  CUniString string;
  string.AssignA(text);
  return string;
}

void CUniString::Release() {
  if (m_capacity >= 0) delete[] m_buffer;
  m_buffer = s_emptyText;
  m_capacity = -1;
  m_length = 0;
}

void CUniString::Reserve(int need, bool keepText) {
  // With enough room nothing changes, not even when keepText is false: the old text and length
  // stay until the caller overwrites them.
  if (m_capacity >= need) return;
  Grow(need, keepText);
}

void CUniString::Grow(int need, bool keepText) {
  if (need <= 0) {
    Release();
    return;
  }
  // A need of 10 gives room for 20 characters, 3000 gives 5048. The inner minimum stops the sum at
  // INT_MAX.
  const int capacity = need < kLinearGrowth ? 2 * need : need + std::min(kLinearGrowth, INT_MAX - need);
  // The extra character is for the terminator, which capacity does not count. The zero fill also
  // terminates the kept text, so it needs no write of its own.
  auto* buffer = new char16_t[static_cast<std::size_t>(capacity) + 1]();
  const int kept = keepText ? m_length : 0;
  if (kept > 0) std::memcpy(buffer, m_buffer, static_cast<std::size_t>(kept) * sizeof(char16_t));
  if (m_capacity >= 0) delete[] m_buffer;
  m_buffer = buffer;
  m_capacity = capacity;
  m_length = kept;
}

void CUniString::SetText(std::u16string_view text) {
  if (text.empty()) {
    Release();
    return;
  }
  const int length = clampedLength(text.size());
  // The text may lie in this string's own buffer: then there is room and
  // Reserve keeps the buffer.
  Reserve(length, false);
  std::memmove(m_buffer, text.data(), static_cast<std::size_t>(length) * sizeof(char16_t));
  m_length = length;
  m_buffer[length] = 0;
}

void CUniString::SetNarrowText(std::string_view text, std::uint32_t codePage) {
  if (text.empty()) {
    Release();
    return;
  }
  // The bytes are decoded into a separate string first; if neither page gives text, SetText gets
  // an empty view and releases the buffer.
  SetText(wideFromBytes(text, codePage));
}

void CUniString::AssignW(const char16_t* text) {
  if (!text) {
    Release();
    return;
  }
  SetText(text);
}

void CUniString::Assign(const CUniString& other) {
  if (this == &other) return;
  SetText(other.Text());
}

void CUniString::AssignA(const char* text) { AssignCodePage(text, 0, 0); }

// A positive byteCount takes exactly that many bytes, zero bytes included; otherwise the text ends
// at its terminator. Room is reserved from the byte count, before the decoded length is known.
void CUniString::AssignCodePage(const char* text, std::uint32_t codePage, int byteCount) {
  if (!text || (byteCount <= 0 && !*text)) {
    Release();
    return;
  }
  const std::size_t bytes = byteCount > 0 ? static_cast<std::size_t>(byteCount) : std::strlen(text);
  const int need = clampedLength(bytes);
  Reserve(need, false);
  const std::u16string wide = wideFromBytes(std::string_view(text, bytes), codePage);
  // What does not fit the room counts as a failed conversion.
  const int length = wide.size() <= static_cast<std::size_t>(m_capacity) ? static_cast<int>(wide.size()) : 0;
  if (length > 0) std::memcpy(m_buffer, wide.data(), static_cast<std::size_t>(length) * sizeof(char16_t));
  // A failed conversion leaves length 0 but keeps the owned buffer, unlike a null or empty input,
  // which frees it.
  m_length = length;
  m_buffer[length] = 0;
}

void CUniString::AssignAnsiPrecomposed(const char* text, int byteCount) {
  if (!text || (byteCount <= 0 && !*text)) {
    Release();
    return;
  }
  const std::size_t bytes = byteCount > 0 ? static_cast<std::size_t>(byteCount) : std::strlen(text);
  // Only the reserved room differs from AssignCodePage with page 0: 10 bytes ask for 20
  // characters, and a new buffer then holds 40. The Reserve inside the call below finds that room
  // and does nothing.
  Reserve(clampedLength(2 * bytes), false);
  AssignCodePage(text, 0, static_cast<int>(bytes));
}

void CUniString::AssignCString(const std::string& text) {
  if (text.empty()) {
    Release();
    return;
  }
  AssignCodePage(text.data(), 0, clampedLength(text.size()));
}

void CUniString::Append(int count, const char16_t* characters) {
  if (count <= 0 || !characters) return;
  // Keeps the new total within the limit of clampedLength, so the sums here and in Grow cannot
  // overflow.
  count = std::min(count, INT_MAX - kLinearGrowth - m_length);
  // A text that would exactly fill the buffer also grows it: length 15 plus 5 at capacity 20 moves
  // to capacity 40. The shared empty text, with capacity -1, takes this branch too and is never
  // written to.
  if (m_length + count >= m_capacity) {
    // The characters may lie in the buffer that growing frees.
    const std::u16string copy(characters, static_cast<std::size_t>(count));
    Grow(m_length + count, true);
    std::memcpy(m_buffer + m_length, copy.data(), copy.size() * sizeof(char16_t));
  } else {
    std::memmove(m_buffer + m_length, characters, static_cast<std::size_t>(count) * sizeof(char16_t));
  }
  m_length += count;
  m_buffer[m_length] = 0;
}

void CUniString::AppendW(const char16_t* text) {
  if (!text || !*text) return;
  Append(clampedLength(std::char_traits<char16_t>::length(text)), text);
}

void CUniString::AppendA(const char* text) {
  if (!text || !*text) return;
  const std::u16string wide = wideFromBytes(text, 0);
  Append(clampedLength(wide.size()), wide.data());
}

// Appending a string to itself works, because Append copies the characters before it frees the old
// buffer.
void CUniString::AppendString(const CUniString& other) { Append(other.m_length, other.m_buffer); }

void CUniString::AppendCString(const std::string& text) {
  if (text.empty()) return;
  const std::u16string wide = wideFromBytes(text, 0);
  Append(clampedLength(wide.size()), wide.data());
}

CUniString CUniString::Concat(const CUniString& a, const CUniString& b) {
  CUniString result;
  // The sum is made in 64 bits, as two long lengths could overflow an int.
  if (a.m_length + static_cast<long long>(b.m_length) == 0) return result;
  // One allocation serves both parts: lengths 5 and 7 reserve 24 characters, so neither Append has
  // to grow.
  result.Reserve(clampedLength(static_cast<std::size_t>(a.m_length) + b.m_length), false);
  result.Append(a.m_length, a.m_buffer);
  result.Append(b.m_length, b.m_buffer);
  return result;
}

char16_t CUniString::GetAt(int index) const {
  // Index 0 may be read on an empty string too and gives the shared terminator; SetAt has no such
  // allowance, as it would write there.
  assert(index >= 0 && index <= std::max(m_capacity, 0));
  return m_buffer[index];
}

void CUniString::SetAt(int index, char16_t character) {
  assert(index >= 0 && index <= m_capacity);
  m_buffer[index] = character;
  // A zero before the end shortens the text. A character stored at or past the end does not
  // lengthen it.
  if (character == 0 && index < m_length) m_length = index;
}

void CUniString::TrimRightChar(char16_t character) {
  int length = m_length;
  while (length > 0 && m_buffer[length - 1] == character) --length;
  // Trimming '0' from "1.500" gives "1.5". With nothing to trim the method leaves here, so an
  // empty string never writes to the shared text.
  if (length == m_length) return;
  m_length = length;
  m_buffer[length] = 0;
}

void CUniString::MakeUpper() {
  if (m_length > 0) wstr_ToUpperSys(m_buffer);
}

CUniString& CUniString::FormatV(const char16_t* format, std::va_list args) {
  std::size_t estimate = 0;
  kwlib::detail::WideFormatOptions options;
  options.narrowCodePage = platform::win::ansiCodePage();
  options.estimate = &estimate;
  // The text is made first, so arguments that point into this string stay
  // readable; the room is the estimate, or more when the text needs it.
  const std::u16string text = kwlib::detail::formatWide(format, args, options);
  const int length = clampedLength(text.size());
  Reserve(std::max(clampedLength(estimate), length), false);
  // The capacity is still -1 only when estimate and length are both 0 and no buffer was owned;
  // writing the terminator would then touch the shared text.
  if (m_capacity < 0) return *this;
  std::memcpy(m_buffer, text.data(), static_cast<std::size_t>(length) * sizeof(char16_t));
  m_length = length;
  m_buffer[length] = 0;
  return *this;
}

CUniString& CUniString::Format(const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

CUniString& CUniString::FormatAnsi(const char* format, ...) {
  if (!format) {
    Release();
    return *this;
  }
  std::va_list args;
  va_start(args, format);
  const std::string text = tool::vprintfText(format, args);
  va_end(args);
  SetNarrowText(text, 0);
  return *this;
}

void CUniString::GetAnsi(std::string& target, std::uint32_t codePage) const {
  target.clear();
  if (m_length == 0) return;
  // Room is one byte a character, so a text with two-byte characters in the asked page does not
  // fit and goes to the ANSI page.
  target = bytesFromWide(Text(), codePage, static_cast<std::size_t>(m_length));
}

std::string CUniString::ToAnsi(std::uint32_t codePage) const {
  std::string text;
  GetAnsi(text, codePage);
  return text;
}

std::string CUniString::ToCString() const {
  if (m_length == 0) return {};
  std::string bytes;
  // There is no second page to try here, since the ANSI page is already the one in use.
  encodeOnce(Text(), platform::win::ansiCodePage(), 2 * static_cast<std::size_t>(m_length), bytes);
  return bytes;
}

std::string CUniString::ToUtf8() const { return platform::win::utf16ToUtf8(Text()); }

void CUniString::FormatAngle(double angleRad, int format, int decimals, int kind) {
  if (format == -1) format = Tool_GetOption(kOptionCoordinateFormat);
  if (decimals == -1) decimals = Tool_GetOption(kOptionCoordinateDecimals);
  int flags = format | kind;
  // The caller's decimals are replaced here, even when given explicitly, and the decimal degrees
  // flag is added to the format's own bits.
  if (!(format & kFormatsWithDecimals)) {
    flags |= GEOD_TEXT_DECIMAL_DEGREES;
    decimals = kDefaultDecimals;
  }
  char buffer[kGeodAngleTextSize] = {};
  const char* text = Geod_AngleToText(angleRad, flags, decimals, buffer);
  if (!text) {
    Release();
    return;
  }
  // Through the ANSI page, so the degree sign is the local page's.
  const CUniString wide(platform::win::toUtf16(text, kAngleTextCodePage));
  SetNarrowText(wide.ToAnsi(0), 0);
}

void CUniString::FormatLatitude(double angleRad, int format, int decimals) {
  FormatAngle(angleRad, format, decimals, GEOD_TEXT_LATITUDE);
}

void CUniString::FormatLongitude(double angleRad, int format, int decimals, bool normalise) {
  if (normalise) {
    // The remainder lies in [-π, π], so 190° becomes -170°. The lower end is then moved up: -180°
    // becomes 180°, and the meridian has one form.
    angleRad = std::remainder(angleRad, 2 * M_PI);
    if (angleRad <= -M_PI) angleRad += 2 * M_PI;
  }
  FormatAngle(angleRad, format, decimals, GEOD_TEXT_LONGITUDE);
}

int CUniString::ParseCoordinate(double* angle, char16_t defaultLetter) const {
  if (m_length == 0) return 0;
  std::u16string text(Text());
  // A letter in either case keeps the default from being added, so "54 30.5" with default N is
  // read as "54 30.5N" and "54 30.5s" stays as it is. The letter goes onto a copy; this string is
  // not changed.
  const bool hasLetter = text.find_first_of(u"EeNnSsWw") != std::u16string::npos;
  if (!hasLetter && defaultLetter) text.push_back(defaultLetter);
  platform::win::ConversionOptions options;
  options.undefinedBytesAsControls = true;
  std::string narrow;
  try {
    narrow = platform::win::encode(text, platform::win::ansiCodePage(), options).bytes;
  } catch (const platform::win::CodePageError&) {
    return 0;
  }
  return ParseCoordinateText(narrow, angle) ? 1 : 0;
}

// The companion keeps the given bytes as they are. Later changes to the wide text do not reach it.
CUniStringEx::CUniStringEx(const std::string& text) : m_ansi(text) { AssignCString(text); }

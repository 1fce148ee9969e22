#include "platform/win/codepage.h"

#include <iconv.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace platform::win {
namespace {

std::atomic<std::uint32_t> g_ansiCodePage{1252};

const std::map<std::uint32_t, const char*>& knownPages() {
  static const std::map<std::uint32_t, const char*> pages = {
      {437, "CP437"},   {850, "CP850"},   {852, "CP852"},   {855, "CP855"},       {866, "CP866"},
      {874, "CP874"},   {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {1250, "CP1250"},  {1251, "CP1251"},
      {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"},     {1256, "CP1256"},
      {1257, "CP1257"}, {1258, "CP1258"}, {20866, "KOI8-R"}, {21866, "KOI8-U"},   {28591, "ISO-8859-1"},
      {28592, "ISO-8859-2"}, {28595, "ISO-8859-5"}, {65000, "UTF-7"}, {65001, "UTF-8"},
  };
  return pages;
}

// The descriptors a thread opened, kept for its later conversions: opening
// one costs more than converting a short text, and the importers convert
// many. Closed when the thread ends.
class OpenDescriptors {
 public:
  OpenDescriptors() = default;
  ~OpenDescriptors() {
    for (const Entry& entry : m_entries) iconv_close(entry.cd);
  }
  OpenDescriptors(const OpenDescriptors&) = delete;
  OpenDescriptors& operator=(const OpenDescriptors&) = delete;

  // The thread's descriptor from one page to another, opened at first use.
  iconv_t get(const char* to, const char* from) {
    for (const Entry& entry : m_entries) {
      if (entry.to == to && entry.from == from) return entry.cd;
    }
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw CodePageError(std::string("cannot convert from ") + from + " to " + to);
    m_entries.push_back({to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> m_entries;
};

// One conversion on the thread's descriptor. A conversion that stopped
// midway (a refused sequence) may have left a stateful page's descriptor
// in a shift state, so each starts from the initial one.
class Converter {
 public:
  Converter(const char* to, const char* from) {
    thread_local OpenDescriptors descriptors;
    m_cd = descriptors.get(to, from);
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible; returns false when stopped by an invalid or
  // unconvertible sequence (in and inLeft then point at it).
  bool run(char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      return false;
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t m_cd;
};

const char* requirePage(std::uint32_t codePage) {
  const auto& pages = knownPages();
  const auto it = pages.find(codePage);
  if (it == pages.end()) throw CodePageError("unknown code page " + std::to_string(codePage));
  return it->second;
}

bool isSingleBytePage(std::uint32_t codePage) {
  return codePage != kCodePageUtf8 && codePage != kCodePageUtf16Le && codePage != 1201 && codePage != 65000;
}

// Pages whose lower half is ASCII: text of bytes below 0x80 alone is the
// same text in them and in UTF-8 (the UTF-16 pages and UTF-7 are not).
bool keepsAsciiAsIs(std::uint32_t codePage) {
  return codePage == kCodePageUtf8 || (isSingleBytePage(codePage) && knownPages().count(codePage) != 0);
}

// True when the page defines no character for the byte.
bool isUndefinedByte(const char* page, unsigned char byte) {
  Converter converter("UTF-16LE", page);
  std::string input(1, static_cast<char>(byte)), output;
  char* in = input.data();
  std::size_t left = 1;
  return !converter.run(in, left, output);
}

std::u16string bytesToU16(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string u16ToBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// Length in bytes of the unconvertible unit at the front of a UTF-16LE buffer.
std::size_t utf16UnitLength(const char* in, std::size_t left) {
  if (left < 4) return left < 2 ? left : 2;
  const unsigned high = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
  const unsigned low = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
  const bool pair = high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
  return pair ? 4 : 2;
}

// Pages whose characters come precomposed: there a letter written as its
// base and a combining mark ("e" U+0300) has no counterpart, while the
// composed letter ("\u00E8") often has. 1258 writes Vietnamese with marks of
// its own, and the Unicode pages keep the text as it is.
bool takesComposedText(std::uint32_t codePage) {
  return codePage != 1258 && codePage != 1200 && codePage != 1201 && codePage != 65000 && codePage != kCodePageUtf8;
}

// The text in canonical composition (NFC) for a page that takes composed
// letters; as it is when it holds no combining mark (none lies below U+0300)
// or cannot be composed.
std::u16string_view composedFor(std::u16string_view text, std::uint32_t codePage) {
  thread_local std::u16string composed;
  if (!takesComposedText(codePage) ||
      std::none_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x300; }))
    return text;
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
  if (U_FAILURE(error) || text.size() > INT32_MAX) return text;
  composed.resize(text.size());
  const auto length = static_cast<std::int32_t>(text.size());
  const std::int32_t made = unorm2_normalize(nfc, text.data(), length, composed.data(), length, &error);
  // Composition never lengthens a text; anything else leaves it as it is.
  if (U_FAILURE(error) || made < 0 || made > length) return text;
  composed.resize(static_cast<std::size_t>(made));
  return composed;
}

}  // namespace

bool isCodePageSupported(std::uint32_t codePage) {
  const auto& pages = knownPages();
  const auto it = pages.find(codePage);
  if (it == pages.end()) return false;
  iconv_t cd = iconv_open("UTF-16LE", it->second);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

std::string iconvName(std::uint32_t codePage) {
  const auto& pages = knownPages();
  const auto it = pages.find(codePage);
  return it == pages.end() ? std::string() : std::string(it->second);
}

DecodeResult decode(std::string_view bytes, std::uint32_t codePage, ConversionOptions options) {
  DecodeResult result;
  if (codePage == kCodePageUtf16Le) {
    result.text = bytesToU16(std::string(bytes));
    return result;
  }
  // Plain ASCII reads the same in UTF-8 and the single-byte pages: no
  // converter to open (the importers decode many short texts).
  if (keepsAsciiAsIs(codePage) && isAscii(bytes)) {
    result.text.assign(bytes.begin(), bytes.end());
    return result;
  }
  Converter converter("UTF-16LE", requirePage(codePage));
  std::string input(bytes), output;
  char* in = input.data();
  std::size_t inLeft = input.size();
  while (!converter.run(in, inLeft, output)) {
    if (options.undefinedBytesAsControls && isSingleBytePage(codePage)) {
      output.push_back(*in);
      output.push_back('\0');
    } else if (options.strict) {
      throw CodePageError("invalid byte sequence for code page " + std::to_string(codePage) + " at offset " +
                          std::to_string(input.size() - inLeft));
    } else {
      result.replaced = true;
      output.append("\xFD\xFF", 2);  // U+FFFD
    }
    ++in;
    --inLeft;
  }
  result.text = bytesToU16(output);
  return result;
}

EncodeResult encode(std::u16string_view text, std::uint32_t codePage, ConversionOptions options) {
  EncodeResult result;
  if (codePage == kCodePageUtf16Le) {
    result.bytes = u16ToBytes(text);
    return result;
  }
  // Plain ASCII writes the same, as it reads (the update reports write
  // hundreds of lines).
  if (keepsAsciiAsIs(codePage) && isAscii(text)) {
    result.bytes.assign(text.begin(), text.end());
    return result;
  }
  Converter converter(requirePage(codePage), "UTF-16LE");
  std::string input = u16ToBytes(composedFor(text, codePage));
  char* in = input.data();
  std::size_t inLeft = input.size();
  const char* page = requirePage(codePage);
  while (!converter.run(in, inLeft, result.bytes)) {
    const unsigned unit = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
    if (options.undefinedBytesAsControls && isSingleBytePage(codePage) && unit >= 0x80 && unit <= 0x9F &&
        isUndefinedByte(page, static_cast<unsigned char>(unit))) {
      result.bytes.push_back(static_cast<char>(unit));
      in += 2;
      inLeft -= 2;
      continue;
    }
    if (options.strict)
      throw CodePageError("character at offset " + std::to_string((input.size() - inLeft) / 2) +
                          " has no counterpart in code page " + std::to_string(codePage));
    result.replaced = true;
    result.bytes.push_back('?');
    const std::size_t skip = utf16UnitLength(in, inLeft);
    in += skip;
    inLeft -= skip;
  }
  return result;
}

std::u16string toUtf16(std::string_view bytes, std::uint32_t codePage) { return decode(bytes, codePage).text; }
std::string fromUtf16(std::u16string_view text, std::uint32_t codePage) { return encode(text, codePage).bytes; }
std::u16string utf8ToUtf16(std::string_view utf8) { return toUtf16(utf8, kCodePageUtf8); }
std::string utf16ToUtf8(std::u16string_view text) { return fromUtf16(text, kCodePageUtf8); }

std::string toUtf8(std::string_view bytes, std::uint32_t codePage) {
  if (keepsAsciiAsIs(codePage) && isAscii(bytes)) return std::string(bytes);
  return utf16ToUtf8(toUtf16(bytes, codePage));
}

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

std::uint32_t ansiCodePage() { return g_ansiCodePage.load(); }

void setAnsiCodePage(std::uint32_t codePage) {
  if (!isCodePageSupported(codePage)) throw CodePageError("unsupported code page " + std::to_string(codePage));
  g_ansiCodePage.store(codePage);
}

}  // namespace platform::win

#include "support/dictionary/detail/checked_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win/c_locale.h"

namespace dictionary::detail {

namespace {

constexpr int kMaxDigits = 3;

struct Conversion {
  std::string flags;
  std::string width;
  std::string precision;  // with its "."
  int bits = 32;          // width the length letters give an integer
  char letter = 0;
};

bool readDigits(const char*& p, std::string& out) {
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p - start > kMaxDigits) return false;
  out.append(start, static_cast<std::size_t>(p - start));
  return true;
}

// Reads a conversion after its "%"; false for anything outside the accepted form.
bool readConversion(const char*& p, Conversion& c) {
  while (*p && std::strchr("-+ #0", *p)) c.flags.push_back(*p++);
  if (!readDigits(p, c.width)) return false;
  if (*p == '.') {
    c.precision.push_back(*p++);
    if (!readDigits(p, c.precision)) return false;
  }
  if (p[0] == 'h' && p[1] == 'h') {
    c.bits = 8;
    p += 2;
  } else if (p[0] == 'l' && p[1] == 'l') {
    c.bits = 64;
    p += 2;
  } else if (*p == 'h') {
    c.bits = 16;
    ++p;
  } else if (*p == 'l' || *p == 'L') {
    ++p;
  }
  if (!*p || !std::strchr("diouxXfFeEgGaA", *p)) return false;
  c.letter = *p++;
  return true;
}

std::int64_t signedOfWidth(std::int64_t v, int bits) {
  switch (bits) {
    case 8:
      return static_cast<std::int8_t>(v);
    case 16:
      return static_cast<std::int16_t>(v);
    case 32:
      return static_cast<std::int32_t>(v);
    default:
      return v;
  }
}

std::uint64_t unsignedOfWidth(std::int64_t v, int bits) {
  const auto u = static_cast<std::uint64_t>(v);
  switch (bits) {
    case 8:
      return static_cast<std::uint8_t>(u);
    case 16:
      return static_cast<std::uint16_t>(u);
    case 32:
      return static_cast<std::uint32_t>(u);
    default:
      return u;
  }
}

std::optional<std::string> convert(const Conversion& c, const FormatArg& arg) {
  const bool isInteger = std::strchr("diouxX", c.letter) != nullptr;
  if (isInteger != (arg.kind == FormatArg::Integer)) return std::nullopt;
  std::string rebuilt = "%" + c.flags + c.width + c.precision;
  char buffer[1200];  // widths and precisions of three digits at most
  int n;
  const platform::win::CLocaleScope cLocale;
  if (!isInteger) {
    rebuilt += c.letter;
    n = std::snprintf(buffer, sizeof buffer, rebuilt.c_str(), arg.real);
  } else if (c.letter == 'd' || c.letter == 'i') {
    rebuilt += "ll";
    rebuilt += c.letter;
    n = std::snprintf(buffer, sizeof buffer, rebuilt.c_str(), static_cast<long long>(signedOfWidth(arg.integer, c.bits)));
  } else {
    rebuilt += "ll";
    rebuilt += c.letter;
    n = std::snprintf(buffer, sizeof buffer, rebuilt.c_str(),
                      static_cast<unsigned long long>(unsignedOfWidth(arg.integer, c.bits)));
  }
  if (n < 0) return std::nullopt;
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

}  // namespace

std::optional<std::string> checkedFormat(const char* format, const FormatArg& arg) {
  if (!format) return std::nullopt;
  std::string out;
  bool converted = false;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.push_back(*p++);
      continue;
    }
    Conversion c;
    if (converted || !readConversion(p, c)) return std::nullopt;
    const auto text = convert(c, arg);
    if (!text) return std::nullopt;
    out += *text;
    converted = true;
  }
  return out;
}

}  // namespace dictionary::detail

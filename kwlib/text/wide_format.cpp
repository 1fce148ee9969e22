#include "kwlib/text/wide_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kwlib/text/text.h"
#include "platform/win/codepage.h"

namespace kwlib::detail {
namespace {

struct Field {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;  // "", "hh", "h", "l", "ll", "L", "z", "j", "t"
  char conversion = 0;
};

void appendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
}

void appendPadded(std::u16string& out, std::u16string text, const Field& field) {
  if (field.precision >= 0 && text.size() > static_cast<std::size_t>(field.precision)) text.resize(field.precision);
  const std::size_t width = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
  const std::size_t pad = text.size() < width ? width - text.size() : 0;
  const bool left = field.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, u' ');
  out += text;
  if (left) out.append(pad, u' ');
}

// Formats one number through the C library with a narrow conversion field.
template <typename T>
void appendNumber(std::u16string& out, const Field& field, const char* lengthForC, T value) {
  std::string format = "%" + field.flags;
  if (field.width >= 0) format += std::to_string(field.width);
  if (field.precision >= 0) format += "." + std::to_string(field.precision);
  format += lengthForC;
  format += field.conversion;
  const int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size < 0) return;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<std::size_t>(size));
  appendAscii(out, text.c_str());
}

void appendSigned(std::u16string& out, const Field& field, std::va_list& args) {
  if (field.length == "ll" || field.length == "j") appendNumber(out, field, "ll", va_arg(args, long long));
  else if (field.length == "l" || field.length == "z" || field.length == "t") appendNumber(out, field, "l", va_arg(args, long));
  else if (field.length == "h") appendNumber(out, field, "", static_cast<int>(static_cast<short>(va_arg(args, int))));
  else if (field.length == "hh") appendNumber(out, field, "", static_cast<int>(static_cast<signed char>(va_arg(args, int))));
  else appendNumber(out, field, "", va_arg(args, int));
}

void appendUnsigned(std::u16string& out, const Field& field, std::va_list& args) {
  if (field.length == "ll" || field.length == "j") appendNumber(out, field, "ll", va_arg(args, unsigned long long));
  else if (field.length == "l" || field.length == "z" || field.length == "t") appendNumber(out, field, "l", va_arg(args, unsigned long));
  else if (field.length == "h") appendNumber(out, field, "", static_cast<unsigned>(static_cast<unsigned short>(va_arg(args, unsigned))));
  else if (field.length == "hh") appendNumber(out, field, "", static_cast<unsigned>(static_cast<unsigned char>(va_arg(args, unsigned))));
  else appendNumber(out, field, "", va_arg(args, unsigned));
}

// Reads the part of a conversion field after '%'; returns the position after it.
const char16_t* parseSpec(const char16_t* p, Field& field, std::va_list& args) {
  while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') field.flags += static_cast<char>(*p++);
  if (*p == u'*') {
    field.width = va_arg(args, int);
    if (field.width < 0) {
      field.flags += '-';
      field.width = -field.width;
    }
    ++p;
  } else if (*p >= u'0' && *p <= u'9') {
    field.width = 0;
    while (*p >= u'0' && *p <= u'9') field.width = field.width * 10 + (*p++ - u'0');
  }
  if (*p == u'.') {
    ++p;
    field.precision = 0;
    if (*p == u'*') {
      field.precision = va_arg(args, int);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') field.precision = field.precision * 10 + (*p++ - u'0');
    }
  }
  if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') field.length = "ll", p += 3;
  else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') p += 3;
  else if (p[0] == u'h' && p[1] == u'h') field.length = "hh", p += 2;
  else if (p[0] == u'l' && p[1] == u'l') field.length = "ll", p += 2;
  else if (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
    field.length = std::string(1, static_cast<char>(*p++));
  field.conversion = *p ? static_cast<char>(*p++) : 0;
  return p;
}

}  // namespace

std::u16string formatWide(const char16_t* format, std::va_list argsIn) {
  std::u16string out;
  if (!format) return out;
  std::va_list args;
  va_copy(args, argsIn);
  for (const char16_t* p = format; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    Field field;
    p = parseSpec(p + 1, field, args);
    switch (field.conversion) {
      case '%': out.push_back(u'%'); break;
      case 'd': case 'i': appendSigned(out, field, args); break;
      case 'u': case 'o': case 'x': case 'X': appendUnsigned(out, field, args); break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (field.length == "L") appendNumber(out, field, "L", va_arg(args, long double));
        else appendNumber(out, field, "", va_arg(args, double));
        break;
      case 'p': appendNumber(out, field, "", va_arg(args, void*)); break;
      case 'c': appendPadded(out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), field); break;
      case 'C': appendPadded(out, std::u16string(1, static_cast<unsigned char>(va_arg(args, int))), field); break;
      case 's': {
        const auto* text = va_arg(args, const char16_t*);
        appendPadded(out, text ? std::u16string(text) : std::u16string(u"(null)"), field);
        break;
      }
      case 'S': {
        const auto* text = va_arg(args, const char*);
        appendPadded(out, text ? platform::win::utf8ToUtf16(text) : std::u16string(u"(null)"), field);
        break;
      }
      case 'n': (void)va_arg(args, void*); break;  // never writes through a pointer argument
      default: break;                              // an unknown conversion prints nothing
    }
  }
  va_end(args);
  return out;
}

}  // namespace kwlib::detail

std::uint32_t wstr_VPrintf(char16_t* buffer, std::uint32_t capacity, const char16_t* format, std::va_list args) {
  if (!buffer || capacity == 0) return 0;
  const std::u16string text = kwlib::detail::formatWide(format, args);
  const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), length * sizeof(char16_t));
  buffer[length] = 0;
  return static_cast<std::uint32_t>(length);
}

std::uint32_t wstr_Printf(char16_t* buffer, std::uint32_t capacity, const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::uint32_t length = wstr_VPrintf(buffer, capacity, format, args);
  va_end(args);
  return length;
}

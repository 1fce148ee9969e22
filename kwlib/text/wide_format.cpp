/*
 * Expands a printf-style UTF-16 format into a string. formatWide walks the format, parseSpec turns
 * each "%" field into a Field, and the append functions take the matching argument: numbers go
 * through the C library's snprintf, texts and characters are converted and padded here. All of
 * them share one argument list by reference, so arguments must be taken in exactly the format's
 * order and with the right types. Alongside the output, Estimate can add up a separate size figure
 * that is not the length of the result. wstr_VPrintf and wstr_Printf cut the finished text to a
 * caller's buffer.
 */
#include "kwlib/text/wide_format.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kwlib/text/text.h"
#include "platform/win/codepage.h"

namespace kwlib::detail {
namespace {

// One parsed field. A width or precision of -1 means none was given, and a conversion of 0 means
// the format ended inside the field.
struct Field {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;  // "", "hh", "h", "l", "ll", "L", "z", "j", "t"
  char conversion = 0;
};

// Field sizes beyond this are kept at it: the digits never overflow.
constexpr int kFieldSizeLimit = 100000000;

// The unsigned cast keeps a byte from 0x80 up from being sign-extended into a wrong UTF-16 unit.
void appendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
}

// The precision cuts before the width pads: "%6.3s" with "abcdef" gives three blanks and "abc".
// Both count UTF-16 units, and padding is done with blanks even under the "0" flag.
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
std::string narrowNumber(const Field& field, const char* lengthForC, T value) {
  // Rebuilds the field as a narrow format with the length the C library needs for T: "%08I64d"
  // becomes "%08lld". lengthForC must match the type of value.
  std::string format = "%" + field.flags;
  if (field.width >= 0) format += std::to_string(field.width);
  // A negative precision is left out, which is what C prescribes for one passed through "*".
  if (field.precision >= 0) format += "." + std::to_string(field.precision);
  format += lengthForC;
  format += field.conversion;
  // The first call only measures and the second writes. The extra byte holds the terminator
  // snprintf adds and is trimmed off afterwards.
  const int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size < 0) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

template <typename T>
void appendNumber(std::u16string& out, const Field& field, const char* lengthForC, T value) {
  appendAscii(out, narrowNumber(field, lengthForC, value).c_str());
}

// The list is passed by reference so that each va_arg advances the caller's position. Types
// shorter than int arrive promoted, so they are read as int and then narrowed: 65537 under "%hd"
// prints 1.
void appendSigned(std::u16string& out, const Field& field, std::va_list& args) {
  if (field.length == "ll" || field.length == "j") appendNumber(out, field, "ll", va_arg(args, long long));
  else if (field.length == "l" || field.length == "z" || field.length == "t") appendNumber(out, field, "l", va_arg(args, long));
  else if (field.length == "h") appendNumber(out, field, "", static_cast<int>(static_cast<short>(va_arg(args, int))));
  else if (field.length == "hh") appendNumber(out, field, "", static_cast<int>(static_cast<signed char>(va_arg(args, int))));
  else appendNumber(out, field, "", va_arg(args, int));
}

// Same scheme as appendSigned with unsigned types; it also serves octal and hexadecimal, so 0x1FF
// under "%hhx" prints "ff".
void appendUnsigned(std::u16string& out, const Field& field, std::va_list& args) {
  if (field.length == "ll" || field.length == "j") appendNumber(out, field, "ll", va_arg(args, unsigned long long));
  else if (field.length == "l" || field.length == "z" || field.length == "t") appendNumber(out, field, "l", va_arg(args, unsigned long));
  else if (field.length == "h") appendNumber(out, field, "", static_cast<unsigned>(static_cast<unsigned short>(va_arg(args, unsigned))));
  else if (field.length == "hh") appendNumber(out, field, "", static_cast<unsigned>(static_cast<unsigned char>(va_arg(args, unsigned))));
  else appendNumber(out, field, "", va_arg(args, unsigned));
}

// Advances the caller's pointer past the digits. Capping at each step keeps the product in range:
// at the limit, the next digit gives at most 1000000009, which fits an int.
int readDigits(const char16_t*& p) {
  int value = 0;
  while (*p >= u'0' && *p <= u'9') value = std::min(value * 10 + (*p++ - u'0'), kFieldSizeLimit);
  return value;
}

// Reads the part of a conversion field after '%'; returns the position after it.
const char16_t* parseSpec(const char16_t* p, Field& field, std::va_list& args) {
  while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') field.flags += static_cast<char>(*p++);
  // A "*" takes its argument here, before the precision and the value, as C orders them.
  if (*p == u'*') {
    field.width = va_arg(args, int);
    // A negative width means left alignment: -5 becomes the "-" flag and width 5. INT_MIN has no
    // positive counterpart in int, so it is replaced by the limit.
    if (field.width < 0) {
      field.flags += '-';
      field.width = field.width == INT_MIN ? kFieldSizeLimit : -field.width;
    }
    field.width = std::min(field.width, kFieldSizeLimit);
    ++p;
  } else if (*p >= u'0' && *p <= u'9') {
    field.width = readDigits(p);
  }
  // A point without digits means precision 0, because readDigits then returns 0.
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      // Only the upper side is limited; a negative value stays and later counts as no precision.
      field.precision = std::min(va_arg(args, int), kFieldSizeLimit);
      ++p;
    } else {
      field.precision = readDigits(p);
    }
  }
  // Two-letter lengths are tested before single letters, otherwise "%lld" would be taken as "l"
  // with conversion "l". "I32" leaves the length empty, so a plain int is read. "F" is passed as a
  // prefix only when a letter follows; elsewhere it remains a conversion.
  if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') field.length = "ll", p += 3;
  else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') p += 3;
  else if (p[0] == u'h' && p[1] == u'h') field.length = "hh", p += 2;
  else if (p[0] == u'l' && p[1] == u'l') field.length = "ll", p += 2;
  else if (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
    field.length = std::string(1, static_cast<char>(*p++));
  else if ((*p == u'F' || *p == u'N') && std::isalpha(static_cast<unsigned char>(p[1] < 0x80 ? p[1] : 0)))
    ++p;  // pointer-size prefixes of old compilers
  // At the end of the format p stays on the terminator, so the loop in formatWide stops there.
  field.conversion = *p ? static_cast<char>(*p++) : 0;
  return p;
}

// "h" makes a string or character argument narrow, "l" wide; without either
// the letter's case decides (s and c wide, S and C narrow).
bool isNarrowArgument(const Field& field) {
  if (field.length == "h") return true;
  if (field.length == "l") return false;
  return field.conversion == 'S' || field.conversion == 'C';
}

// If decoding throws CodePageError, the bytes are read as UTF-8 instead, so that error does not
// leave the formatter.
std::u16string narrowToWide(const char* text, std::uint32_t codePage) {
  if (codePage == platform::win::kCodePageUtf8) return platform::win::utf8ToUtf16(text);
  platform::win::ConversionOptions options;
  options.undefinedBytesAsControls = true;
  try {
    return platform::win::decode(text, codePage, options).text;
  } catch (const platform::win::CodePageError&) {
    return platform::win::utf8ToUtf16(text);
  }
}

// Yields exactly one unit. A lone byte from 0x80 up is not a complete UTF-8 sequence, so under
// UTF-8 it is taken by value, as it is when decoding gives more or less than one unit.
std::u16string narrowCharacter(int value, std::uint32_t codePage) {
  const unsigned char byte = static_cast<unsigned char>(value);
  if (byte < 0x80 || codePage == platform::win::kCodePageUtf8) return std::u16string(1, byte);
  const char text[2] = {static_cast<char>(byte), 0};
  std::u16string wide = narrowToWide(text, codePage);
  return wide.size() == 1 ? wide : std::u16string(1, byte);
}

// The part of the first-pass estimate one field adds.
class Estimate {
 public:
  // With a null total, the estimate calls add nothing.
  explicit Estimate(std::size_t* total) : m_total(total) {}
  void plain() { add(1); }
  // Adds a rough size by conversion rather than the real length: "a%5d" counts 1 + 32 = 33. The
  // stringLength argument matters only for texts, and real only for "f".
  void field(const Field& field, std::size_t stringLength, bool nullString, double real) {
    if (!m_total) return;
    const std::size_t width = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
    const std::size_t precision = field.precision > 0 ? static_cast<std::size_t>(field.precision) : 0;
    if (field.flags.find('#') != std::string::npos) add(2);
    switch (field.conversion) {
      case '%': add(1); break;
      case 'c': case 'C': add(2); break;
      case 's': case 'S': {
        // A null text counts as the six units of "(null)" whatever the precision, and an empty one
        // as 1 unless the precision is 0.
        std::size_t length = nullString ? 6 : std::max<std::size_t>(stringLength, 1);
        if (!nullString && field.precision >= 0) length = std::min(length, precision);
        add(std::max(width, length));
        break;
      }
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p': add(std::max<std::size_t>(width + precision, 32)); break;
      case 'e': case 'g': case 'G': add(std::max<std::size_t>(width + precision, 128)); break;
      case 'f': {
        // Measures with six more decimals than asked: 1.5 under "%.2f" is measured as "1.50000000"
        // and adds 10.
        const int length = std::snprintf(nullptr, 0, "%*.*f", static_cast<int>(width), static_cast<int>(precision + 6), real);
        add(length > 0 ? static_cast<std::size_t>(length) : 0);
        break;
      }
      default: break;
    }
  }

 private:
  void add(std::size_t n) {
    if (m_total) *m_total += n;
  }
  std::size_t* m_total;
};

void appendText(std::u16string& out, const Field& field, std::va_list& args, std::uint32_t codePage, Estimate& estimate) {
  std::u16string text;
  bool null = false;
  if (isNarrowArgument(field)) {
    const auto* narrow = va_arg(args, const char*);
    null = !narrow;
    if (narrow) text = narrowToWide(narrow, codePage);
  } else {
    const auto* wide = va_arg(args, const char16_t*);
    null = !wide;
    if (wide) text = wide;
  }
  if (null) text = u"(null)";
  // Must precede the padding, which moves the text away; the estimate takes its length before any
  // cut.
  estimate.field(field, text.size(), null, 0);
  appendPadded(out, std::move(text), field);
}

// A long double has to be read as its own type, or the arguments after it would be misread; only
// the estimate narrows it to double.
void appendReal(std::u16string& out, const Field& field, std::va_list& args, Estimate& estimate) {
  if (field.length == "L") {
    const long double value = va_arg(args, long double);
    estimate.field(field, 0, false, static_cast<double>(value));
    appendNumber(out, field, "L", value);
  } else {
    const double value = va_arg(args, double);
    estimate.field(field, 0, false, value);
    appendNumber(out, field, "", value);
  }
}

}  // namespace

std::u16string formatWide(const char16_t* format, std::va_list argsIn) {
  return formatWide(format, argsIn, WideFormatOptions{});
}

std::u16string formatWide(const char16_t* format, std::va_list argsIn, const WideFormatOptions& options) {
  std::u16string out;
  // Reset before the null test, so a null format reports 0 and not an old figure.
  if (options.estimate) *options.estimate = 0;
  if (!format) return out;
  Estimate estimate(options.estimate);
  std::va_list args;
  // Works on a copy, so the caller's list is not advanced. The copy is also a true va_list object
  // that the helpers can take by reference, even where a va_list parameter decays to a pointer.
  va_copy(args, argsIn);
  for (const char16_t* p = format; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      estimate.plain();
      continue;
    }
    Field field;
    p = parseSpec(p + 1, field, args);
    switch (field.conversion) {
      // Prints one "%" without padding, whatever width was given.
      case '%': out.push_back(u'%'); estimate.field(field, 0, false, 0); break;
      case 'd': case 'i': appendSigned(out, field, args); estimate.field(field, 0, false, 0); break;
      case 'u': case 'o': case 'x': case 'X': appendUnsigned(out, field, args); estimate.field(field, 0, false, 0); break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        appendReal(out, field, args, estimate);
        break;
      case 'p': appendNumber(out, field, "", va_arg(args, void*)); estimate.field(field, 0, false, 0); break;
      case 'c': case 'C': {
        const int value = va_arg(args, int);
        // The character arrives as an int. Precision applies here as for texts, so "%.0c" prints
        // no character.
        appendPadded(out, isNarrowArgument(field) ? narrowCharacter(value, options.narrowCodePage)
                                                  : std::u16string(1, static_cast<char16_t>(value)),
                     field);
        estimate.field(field, 0, false, 0);
        break;
      }
      case 's': case 'S': appendText(out, field, args, options.narrowCodePage, estimate); break;
      // The pointer is still taken from the list, so the arguments after it stay in step.
      case 'n': (void)va_arg(args, void*); break;  // never writes through a pointer argument
      default: break;                              // an unknown conversion prints nothing
    }
  }
  va_end(args);
  return out;
}

}  // namespace kwlib::detail

// Returns the units written without the terminator: "abcdef" with capacity 4 stores "abc" and
// returns 3. The result does not tell whether text was cut. With no buffer or zero capacity
// nothing is written.
std::uint32_t wstr_VPrintf(char16_t* buffer, std::uint32_t capacity, const char16_t* format, std::va_list args) {
  if (!buffer || capacity == 0) return 0;
  const std::u16string text = kwlib::detail::formatWide(format, args);
  // The subtraction cannot wrap, since a capacity of 0 has already returned.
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

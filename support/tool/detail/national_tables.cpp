/*
 * Turns single bytes of tagged texts and of Windows-1252 into UTF-16 units, and Windows-1252 back
 * again. Bytes below 0x80 pass unchanged; for the rest the tag code selects a fixed table or a
 * function over the shared Cyrillic letter ranges. The Windows-1252 table alone comes from the
 * platform converter, is filled on first use and serves both directions. Tables hold only the
 * upper half, so their index is the byte minus 0x80.
 */
#include "support/tool/detail/national_tables.h"

#include <string>

#include "platform/win/codepage.h"

namespace tool::detail {
namespace {

// Tag codes are matched as exact bytes: R and r give the same reading, while the other letters
// count only in lower case.
constexpr unsigned char kCodeDosCyrillicUpper = 'R';
constexpr unsigned char kCodeDosCyrillic = 'r';
constexpr unsigned char kCodeLatvian = 'l';
constexpr unsigned char kCodeWestern = 'e';
constexpr unsigned char kCodeWesternAlt = 's';
constexpr unsigned char kCodeCyrillicBaltic = 10;

// IBM 850 with the box-drawing and a few other positions replaced: 0x9F 'f',
// 0xB2/0xB3 Ø ø, 0xD0/0xD1 š Š, 0xD5 ¹, 0xE7/0xE8 ž Ž, 0xF2 '=', and blanks
// where stored texts have no character.
constexpr UpperHalf kWestern = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0066,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x0020, 0x0020, 0x00D8, 0x00F8, 0x0020, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x0020, 0x0020, 0x0020, 0x0020, 0x00A2, 0x00A5, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x00E3, 0x00C3,  // 0xC0
    0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020, 0x00A4,
    0x0161, 0x0160, 0x00CA, 0x00CB, 0x00C8, 0x00B9, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x0020, 0x0020, 0x0020, 0x0020, 0x00A6, 0x00CC, 0x0020,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x017E,  // 0xE0
    0x017D, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x003D, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x0020, 0x0020,
};

// Starts from the two Cyrillic letter runs and fills the rows between and after them from the
// arrays, so all 128 entries are set. Row 0xB0 starts at index 0x30: byte 0xB4 is b0[4], U+0490.
constexpr UpperHalf makeCyrillicBaltic() {
  UpperHalf table{};
  for (int i = 0; i < 0x30; ++i) table[i] = static_cast<char16_t>(0x0410 + i);         // 0x80-0xAF
  for (int i = 0; i < 0x10; ++i) table[0x60 + i] = static_cast<char16_t>(0x0440 + i);  // 0xE0-0xEF
  constexpr char16_t b0[16] = {0x0404, 0x0454, 0x0407, 0x0457, 0x0490, 0x0491, 0x0100, 0x0146,
                               0x0406, 0x0456, 0x0020, 0x0402, 0x0409, 0x040A, 0x040B, 0x040F};
  constexpr char16_t c0[16] = {0x00FC, 0x00E4, 0x00C4, 0x00F6, 0x00D6, 0x00DC, 0x0101, 0x00F5,
                               0x00D5, 0x0408, 0x0458, 0x0452, 0x0459, 0x045A, 0x045B, 0x045F};
  constexpr char16_t d0[16] = {0x0160, 0x0020, 0x010D, 0x010C, 0x0020, 0x0020, 0x0123, 0x012A,
                               0x012B, 0x0020, 0x0020, 0x0020, 0x0020, 0x016B, 0x016A, 0x0020};
  constexpr char16_t f0[16] = {0x0112, 0x0113, 0x0122, 0x0137, 0x0136, 0x013C, 0x013B, 0x017E,
                               0x017D, 0x00A7, 0x00B0, 0x0451, 0x0145, 0x0161, 0x0401, 0x0020};
  for (int i = 0; i < 16; ++i) {
    table[0x30 + i] = b0[i];
    table[0x40 + i] = c0[i];
    table[0x50 + i] = d0[i];
    table[0x70 + i] = f0[i];
  }
  return table;
}
constexpr UpperHalf kCyrillicBaltic = makeCyrillicBaltic();

// The Russian letters shared by every DOS Cyrillic reading: А-п, р-я.
char16_t dosCyrillicLetter(unsigned char byte) {
  // The alphabet is split around 0xB0-0xDF: 0xAF gives U+043F and 0xE0 goes on with U+0440.
  if (byte >= 0x80 && byte <= 0xAF) return static_cast<char16_t>(0x0410 + (byte - 0x80));
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<char16_t>(0x0440 + (byte - 0xE0));
  // Zero means no letter here, and callers test for it before their own special bytes.
  return 0;
}

char16_t dosCyrillic(unsigned char byte) {
  if (const char16_t letter = dosCyrillicLetter(byte)) return letter;
  if (byte == 0xF0) return 0x0401;
  if (byte == 0xF1) return 0x0451;
  return 0x0020;
}

char16_t dosCyrillicLatvian(unsigned char byte) {
  if (const char16_t letter = dosCyrillicLetter(byte)) return letter;
  // Only bytes outside the two letter runs get here. Not interchangeable with the Cyrillic-Baltic
  // table: 0xFB is a space here but U+0451 there.
  switch (byte) {
    case 0xB5: return 0x0100;
    case 0xB7: return 0x0146;
    case 0xC6: return 0x0101;
    case 0xD0: return 0x0160;
    case 0xD2: return 0x010D;
    case 0xD3: return 0x010C;
    case 0xD6: return 0x0123;
    case 0xD7: return 0x012A;
    case 0xD8: return 0x012B;
    case 0xDD: return 0x016B;
    case 0xDE: return 0x016A;
    case 0xF0: return 0x0112;
    case 0xF1: return 0x0113;
    case 0xF2: return 0x0122;
    case 0xF3: return 0x0137;
    case 0xF4: return 0x0136;
    case 0xF5: return 0x013C;
    case 0xF6: return 0x013B;
    case 0xF7: return 0x017E;
    case 0xF8: return 0x017D;
    case 0xF9: return 0x00A7;
    case 0xFA: return 0x00B7;
    case 0xFC: return 0x0145;
    case 0xFD: return 0x0161;
    default: return 0x0020;
  }
}

UpperHalf makeCp1252() {
  UpperHalf table{};
  // Each byte is decoded alone, so one failure costs only its own entry: when 0x81 is refused, i
  // is 1 and the entry becomes U+0081.
  for (int i = 0; i < 128; ++i) {
    const std::string byte(1, static_cast<char>(0x80 + i));
    platform::win::DecodeResult decoded;
    try {
      decoded = platform::win::decode(byte, 1252);
    } catch (const platform::win::CodePageError&) {
      // A code page error counts as an undefined byte; if each decode throws it, the table is
      // Latin-1.
      decoded.replaced = true;
    }
    const bool defined = !decoded.replaced && decoded.text.size() == 1;
    table[i] = defined ? decoded.text[0] : static_cast<char16_t>(0x80 + i);
  }
  return table;
}

const UpperHalf& cp1252Table() {
  // Built once, on the first call; the language makes that initialization thread-safe.
  static const UpperHalf table = makeCp1252();
  return table;
}

}  // namespace

const UpperHalf& westernTable() { return kWestern; }
const UpperHalf& cyrillicBalticTable() { return kCyrillicBaltic; }

char16_t taggedByteToUnicode(unsigned char code, unsigned char byte) {
  // Must come before the lookups: it keeps byte - 0x80 within 0..127.
  if (byte < 0x80) return byte;
  switch (code) {
    case kCodeDosCyrillicUpper:
    case kCodeDosCyrillic: return dosCyrillic(byte);
    case kCodeLatvian: return dosCyrillicLatvian(byte);
    case kCodeWestern:
    case kCodeWesternAlt: return kWestern[byte - 0x80];
    case kCodeCyrillicBaltic: return kCyrillicBaltic[byte - 0x80];
    default: return byte;
  }
}

char16_t cp1252ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  return cp1252Table()[byte - 0x80];
}

bool unicodeToCp1252(char16_t character, unsigned char& byte) {
  // The range 0x80-0x9F is left out because there the page's characters can differ from the code
  // points of the same value; U+20AC, for one, is byte 0x80.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    byte = static_cast<unsigned char>(character);
    return true;
  }
  const UpperHalf& table = cp1252Table();
  // Only the first 32 entries can still match, as 0xA0-0xFF was answered above. When none does,
  // byte stays as the caller left it.
  for (int i = 0; i < 0x20; ++i) {
    if (table[i] == character) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace tool::detail

// Texts in ATTF and NATF by the data set's lexical levels: UCS-2 national
// texts with NALL 2, tagged texts converted to the Windows code page below
// it (and in ATTF with AALL 1), the bytes after the tag with AALL 0.

#include "formats/s57export/attribute_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dictionary/dict_handle.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using formats::s57export::detail::AttrTextForm;
using formats::s57export::detail::attrTextForm;
using formats::s57export::detail::putAttrEntry;

// OBJNAM is a text of ATTF and NOBJNM a national text of NATF, so the expected form follows aall
// for the first and nall for the second.
constexpr std::uint16_t kObjnam = 116;
constexpr std::uint16_t kNobjnm = 301;
constexpr std::uint8_t kText = 8;

// Takes the size because the literals hold zero bytes, at which a plain conversion to std::string
// would stop.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST(S57AttributeFields, TextsFollowTheLexicalLevels) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  ASSERT_TRUE(dictionary);
  struct Case {
    const char* what;
    std::uint16_t code;
    std::uint8_t aall;
    std::uint8_t nall;
    std::string stored;  // the chart's national text, without its zero byte
    std::string value;   // the bytes between the code and the unit terminator
  };
  // A tag is 0x1B and one byte: 'r' for DOS Cyrillic, 'e' for the Western table, 0x02 for UTF-16.
  // The DOS bytes 8F E0 are U+041F U+0440, so they become 1F 04 40 04 in UCS-2 and CF F0 in
  // Windows-1251.
  const Case cases[] = {
      {"NALL 2, untagged (Windows-1252)", kNobjnm, 0, 2, "T\xe9", bytes("T\0\xe9\0", 4)},
      {"NALL 2, DOS Cyrillic", kNobjnm, 1, 2, "\x1br\x8f\xe0", bytes("\x1f\x04\x40\x04", 4)},
      {"NALL 2, UTF-16 stored", kNobjnm, 1, 2, bytes("\x1b\x02" "A\0\x1e\x04", 6), bytes("A\0\x1e\x04", 4)},
      {"NALL 1, DOS Cyrillic to Windows-1251", kNobjnm, 1, 1, "\x1br\x8f\xe0", "\xcf\xf0"},
      {"NALL 1, untagged as stored", kNobjnm, 1, 1, "\x8f\xe9", "\x8f\xe9"},
      {"NALL 0, Western table to Windows-1252", kNobjnm, 0, 0, "\x1b" "e\x82t\x82", "\xe9t\xe9"},
      {"AALL 1, DOS Cyrillic to Windows-1251", kObjnam, 1, 2, "\x1br\x8f\xe0", "\xcf\xf0"},
      {"AALL 1, untagged as stored", kObjnam, 1, 2, "Seattle", "Seattle"},
      {"AALL 0, the bytes after the tag", kObjnam, 0, 2, "\x1b" "eSeattle", "Seattle"},
      {"AALL 1, UTF-16 stored: Latin-1 kept, others '.'", kObjnam, 1, 1, bytes("\x1b\x02" "A\0\xe9\0\x1e\x04", 8),
       "A\xe9."},
      {"AALL 0, UTF-16 stored", kObjnam, 0, 1, bytes("\x1b\x02" "S\0e\0a\0", 8), "Sea"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AttrTextForm form = attrTextForm(c.code, c.aall, c.nall);
    std::string stored = c.stored;
    stored.append(2, '\0');  // ends byte and UTF-16 texts alike
    std::string field;
    putAttrEntry(field, form, dictionary, c.code, kText, reinterpret_cast<const std::uint8_t*>(stored.data()));
    std::string expected;
    // The code goes low byte first in every form: 301 is 0x012D, written 2D 01.
    expected += static_cast<char>(c.code & 0xFF);
    expected += static_cast<char>(c.code >> 8);
    expected += c.value;
    // The unit terminator is as wide as the text's characters: 1F 00 after UCS-2, a single 1F
    // otherwise.
    if (form == AttrTextForm::kWide) expected.append(bytes("\x1f\0", 2));
    else expected += '\x1f';
    EXPECT_EQ(field, expected);
  }
}

TEST(S57AttributeFields, DeleteMarksByFieldForm) {
  const DictHandle* dictionary = s57_test::s57Dictionary();
  ASSERT_TRUE(dictionary);
  std::string field;
  // A null value asks for a delete mark: the code, 0x7F in place of a text, then the terminator.
  // With NALL 2 both mark and terminator take two bytes.
  putAttrEntry(field, attrTextForm(kNobjnm, 0, 2), dictionary, kNobjnm, kText, nullptr);
  EXPECT_EQ(field, bytes("\x2d\x01\x7f\x00\x1f\x00", 6)) << "the 16-bit 0x7F in UCS-2";
  field.clear();
  putAttrEntry(field, attrTextForm(kNobjnm, 0, 1), dictionary, kNobjnm, kText, nullptr);
  EXPECT_EQ(field, bytes("\x2d\x01\x7f\x1f", 4));
  field.clear();
  // NALL 2 does not widen OBJNAM, so its mark stays one byte; 116 is 0x74, written 74 00.
  putAttrEntry(field, attrTextForm(kObjnam, 1, 2), dictionary, kObjnam, kText, nullptr);
  EXPECT_EQ(field, bytes("\x74\x00\x7f\x1f", 4));
}

}  // namespace

/*
 * Gives row tests a real compiled dictionary but no window, and catches message boxes instead of
 * showing them. SetUp compiles and opens the dictionary text and installs a presenter that records
 * each box; row() then looks up an attribute by acronym and returns an absent row, and stored()
 * reads its bytes back. le, f64 and text build the stored bytes that go into SetValue and into
 * comparisons. Rows keep the fixture's dictionary handle and the presenter points at the fixture,
 * so neither may be used after TearDown.
 */
#pragma once
// A dictionary with an attribute of every value type (and the paper-chart
// attributes the choosers know by code), rows over it, and an edit window
// that records what the row shows and lets a test type.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/attr_row.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"

namespace editor_test {

using Bytes = std::vector<std::uint8_t>;

// Tests depend on these entries in several ways: row() finds them by acronym, exchange lines carry
// the dx90code, refusal messages begin with the title, and min and max limit typed numbers.
// Negative types are the unsigned numbers: -4 has one byte, -5 two and -6 four. An attribute need
// not stand in group_A to be found; EXTOBJ and MSKPOL do not.
inline const char* const kAttrDictionary = R"(
idcode ListOfAllObjects { OBJ OTHER };
idcode ListOfAllAttributes { ENUM LIST REAL REAL1 SMALL SHORT INT TIME TEXT DATE CODE WIDE PREFIX ENUM16 LIST16
  UINT USHORT UBYTE LIMREAL LIMINT LIMUBY COLNAM TXTBTN ORIENT PRIORT TXTOFS WIDTH FONTHT LINWID CELLNO TNTHGP
  MIRROR STYLE COLOUR FONTNM EXTOBJ MSKPOL SUBKND };
OBJ { uint2 dx90code 1651; string title "Object"; idcode group_A { ENUM LIST REAL REAL1 SMALL SHORT INT TIME TEXT
  DATE CODE WIDE PREFIX ENUM16 LIST16 UINT USHORT UBYTE LIMREAL LIMINT LIMUBY SUBKND }; uint2 +2597254497 { 4 2 }; }
OTHER { uint2 dx90code 1652; string title "Other"; }
ENUM { uint2 dx90code 1; byte type 1; string title "Kind"; string values { "one" "two" "three" }; }
LIST { uint2 dx90code 2; byte type 2; string title "Kinds"; string values { "one" "two" "three" }; }
REAL { uint2 dx90code 3; byte type 3; string title "Real"; }
REAL1 { uint2 dx90code 11; byte type 11; string title "Real one"; }
SMALL { uint2 dx90code 4; byte type 4; string title "Small"; }
SHORT { uint2 dx90code 5; byte type 5; string title "Short"; }
INT { uint2 dx90code 6; byte type 6; string title "Integer"; }
TIME { uint2 dx90code 7; byte type 7; string title "Time"; }
TEXT { uint2 dx90code 8; byte type 8; string title "Text"; }
DATE { uint2 dx90code 9; byte type 9; string title "Date"; }
CODE { uint2 dx90code 10; byte type 10; string title "Code"; }
WIDE { uint2 dx90code 12; byte type 12; string title "Wide"; }
PREFIX { uint2 dx90code 13; byte type 13; string title "Prefixed"; }
ENUM16 { uint2 dx90code 14; byte type 14; string title "Kind16"; string values { "a" "b" "c" }; }
LIST16 { uint2 dx90code 22; byte type 22; string title "Kinds16"; string values { "a" "b" "c" }; }
UINT { uint2 dx90code 250; byte type -6; string title "Unsigned"; }
USHORT { uint2 dx90code 251; byte type -5; string title "Unsigned short"; }
UBYTE { uint2 dx90code 252; byte type -4; string title "Unsigned byte"; }
LIMREAL { uint2 dx90code 30; byte type 3; string title "Limited real"; real8 min 0.5; real8 max 2.5; }
LIMINT { uint2 dx90code 31; byte type 6; string title "Limited"; real8 min -5; real8 max 10.9; }
LIMUBY { uint2 dx90code 32; byte type -4; string title "Limited byte"; real8 min 10; real8 max 200; }
COLNAM { uint2 dx90code 40; byte type 8; string title "Colour name"; byte +3052256885 1; }
TXTBTN { uint2 dx90code 41; byte type 8; string title "Chosen text"; byte +2119119167 1; }
ORIENT { uint2 dx90code 117; byte type 3; string title "Orientation"; }
PRIORT { uint2 dx90code 1653; byte type 6; string title "Priority"; }
TXTOFS { uint2 dx90code 1659; byte type 3; string title "Text offset"; }
WIDTH { uint2 dx90code 1660; byte type 3; string title "Width"; }
FONTHT { uint2 dx90code 1661; byte type 3; string title "Font size"; }
LINWID { uint2 dx90code 1674; byte type 3; string title "Line width"; }
CELLNO { uint2 dx90code 1677; byte type 3; string title "Cell"; }
TNTHGP { uint2 dx90code 1679; byte type 3; string title "Gap"; }
MIRROR { uint2 dx90code 1678; byte type 4; string title "Mirror"; }
STYLE { uint2 dx90code 1655; byte type 8; string title "Style"; }
COLOUR { uint2 dx90code 1656; byte type 8; string title "Colour"; }
FONTNM { uint2 dx90code 1670; byte type 8; string title "Font"; }
EXTOBJ { uint2 dx90code 1681; byte type 6; string title "External"; }
MSKPOL { uint2 dx90code 1688; byte type 8; string title "Mask"; }
SUBKND { uint2 dx90code 20000; byte type 22; string title "Sub-kinds"; string values { "a" "b" "c" "d" "e" }; }
)";

// An edit window: what the row gave it, and text typed by the test.
class FakeEditor : public editor::AttrRowEditor {
 public:
  explicit FakeEditor(bool national = false) : m_national(national) {}
  bool IsNational() const override { return m_national; }
  bool IsModified() const override { return modified; }
  std::string Text() const override { return text; }
  std::string NationalBytes() const override { return text; }
  // Text coming from the row clears the mark, so that CommitText does not take the row's own
  // output for typing.
  void SetText(const std::string& shown) override {
    text = shown;
    modified = false;
  }
  void SetNationalBytes(const std::string& bytes) override { SetText(bytes); }
  // Changes the editor only. The row learns of the text when the test calls CommitText.
  void Type(const std::string& typed) {
    text = typed;
    modified = true;
  }
  std::string text;
  bool modified = false;

 private:
  bool m_national;
};

// Writes the low bytes of v, lowest first, and drops the rest: le(60000, 2) gives 0x60, 0xEA.
// Negative numbers work because their low bytes are the two's complement form; -300 in two bytes
// gives 0xD4, 0xFE.
inline Bytes le(std::uint64_t v, int size) {
  Bytes out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
// The eight bytes of the double as they lie in memory, which is how stored real values are laid
// out.
inline Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
// The closing zero is part of the value: SetValue receives a pointer without a length and finds
// the end of a text by it.
inline Bytes text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

class AttrFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(kAttrDictionary, error);
    ASSERT_NE(tree, nullptr) << error;
    int code = 0;
    m_dict = Dict_OpenTree(tree, &code);
    ASSERT_NE(m_dict, nullptr) << code;
    // Every box is recorded and answered with OK, so a refusal cannot stop the test to wait for a
    // click. The presenter that was set before is kept for TearDown.
    m_previous = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      messages.push_back(request.text);
      styles.push_back(request.style);
      return platform::ui::kIdOk;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previous);
    Dict_Close(m_dict);
  }

  // A row of the attribute, absent, with a plain or national editor when asked.
  editor::AttrRow row(const char* acronym, FakeEditor* editor = nullptr) {
    editor::AttrRow made;
    // The lookup gives an index, and a negative one means the acronym is not in the dictionary.
    made.attrItem = Dict_FindAttrByAcronym(acronym, m_dict);
    EXPECT_GE(made.attrItem, 0) << acronym;
    made.dictionary = m_dict;
    made.editor = editor;
    // Comes last because it needs the attribute, dictionary and editor set above. What an absent
    // row holds depends on its type: an INT reads back as 0x7FFFFFFF.
    made.SetValue(nullptr);
    return made;
  }
  // Returns bytes even when the row is absent. An absent INT and a present null INT both give
  // 0x7FFFFFFF, so a test that must tell them apart has to pass present.
  static Bytes stored(const editor::AttrRow& r, bool* present = nullptr) {
    Bytes out;
    const bool got = r.GetValue(out);
    if (present) *present = got;
    return out;
  }

  DictHandle* m_dict = nullptr;
  // Entry i here and entry i of styles belong to the same box; a test that clears one has to clear
  // the other.
  std::vector<std::string> messages;
  std::vector<std::uint32_t> styles;

 private:
  platform::ui::MessageBoxPresenter m_previous;
};

}  // namespace editor_test

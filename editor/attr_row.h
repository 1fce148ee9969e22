#pragma once
// AttrRow: one attribute value of one object while it is edited. It holds
// the value in the stored form of the chart's attribute lists, its display
// text and the edit window that edits it, converts between the two forms and
// refuses typed text that its type or the dictionary's limits do not allow.
// The attribute sheets keep one row per attribute and write the rows' stored
// values back into the chart themselves.
//
// Texts are narrow strings in the ANSI code page, as the dictionary's names
// and titles are; type 8 values edited in a national-text editor also keep
// their NationalText bytes (the raw text).

#include <cstdint>
#include <string>
#include <vector>

class DictHandle;

namespace editor {

// The in-place edit window of a row, as the row sees it. The sheet gives a
// row its widget; tests give it a recording one.
class AttrRowEditor {
 public:
  virtual ~AttrRowEditor() = default;
  // A national-text editor edits NationalText bytes; a plain one ANSI text.
  virtual bool IsNational() const = 0;
  // True once the user has changed the text since it was last set.
  virtual bool IsModified() const = 0;
  // The text of a plain editor (ANSI).
  virtual std::string Text() const = 0;
  // The text of a national-text editor: NationalText bytes without the terminator.
  virtual std::string NationalBytes() const = 0;
  // Setting the text clears the modified state, as typing sets it.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetNationalBytes(const std::string& bytes) = 0;
};

// The text a stored null value shows.
inline constexpr const char* kAttrNullText = "...";

class AttrRow {
 public:
  std::int16_t classItem = -1;
  std::int16_t attrItem = -1;
  const DictHandle* dictionary = nullptr;
  // The display text; empty when the object does not carry the attribute.
  std::string text;
  // NationalText bytes (terminator included), kept only with a national editor.
  std::string rawText;
  // The elements of a list value: value numbers from 1, 0 an empty element.
  std::vector<std::uint16_t> listValues;
  // The stored form of the fixed-size types; for type 13 its first three
  // bytes are the value's head bytes, kept so that writing back keeps them.
  std::uint8_t value[8] = {};
  AttrRowEditor* editor = nullptr;
  int modified = 0;
  int hasButton = 0;
  int readOnly = 0;
  int checked = 1;

  // The dictionary type of the attribute (250 to 252 also when stored as
  // negative bytes).
  int Type() const;
  // The attribute's code in its dictionary.
  int Code() const;

  // Sets the row from a stored value; null makes the attribute absent.
  void SetValue(const void* stored);
  // Parses the editor's text: 1 taken, 0 the editor was not modified, -1
  // refused (the message was shown; the row keeps its value and text).
  int CommitText();
  // The stored form into out. False when the attribute is absent (out then
  // holds the type's null value).
  bool GetValue(std::vector<std::uint8_t>& out) const;
  // Compare or copy attribute, dictionary, texts, list and value.
  bool Equals(const AttrRow& other) const;
  void CopyFrom(const AttrRow& other);

  // The value read as a number (0 for an absent or null value or a type that
  // is not a number).
  double NumberValue() const;
  // True when the stored value is the type's null value.
  bool IsNull() const;

  // The refusal text of an edit text, or empty when it is taken; the stored
  // form goes to out. Exposed for the sheets that parse without an editor.
  std::string ParseText(const std::string& text, const std::string& raw, std::vector<std::uint8_t>& out) const;

 private:
  bool IsNational() const { return editor && editor->IsNational(); }
  void ShowTextInEditor();
  void SetList(const std::uint8_t* stored, int type);
  std::string ListText() const;
};

// "DD.MM.YYYY" with "??" for a day or month out of range and "????" for a year.
std::string FormatAttrDate(std::uint32_t stored);
// The date rule of edit texts: "-" and "?" are zeros, other non-digits
// separate day, month and year; two-digit years are 1950 to 2049. False when
// the text is not a date.
bool ParseAttrDate(const std::string& text, std::uint32_t& stored);

}  // namespace editor

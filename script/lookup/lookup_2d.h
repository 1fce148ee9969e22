#pragma once
// LookUp2D: turns a presentation rule table, written as text, into the source
// of a script function body that selects and draws a feature's symbology.
//
// A table line is a row of double-quoted fields in the layout of the
// presentation library's lookup tables:
//
//   "BOYLAT","CATLAM1|COLOUR4,3","SY(BOYLAT13);TX(OBJNAM,...)","8","O","STANDARD","17010"
//    class    attribute condition  instructions                 priority, two
//                                                               classifications, layer
//
// Empty lines and lines that begin with "*" are comments. Spaces outside
// single quotes do not count. The class "######" is the default class, an
// empty condition the default rule of its class.
//
// The generated text tests the variable fecode (set from chSrc and feSrc by
// its first line) against constants FE_<class>, then the attribute
// conditions, and calls one script function per instruction with its
// arguments adapted to the script's units (offsets and sizes times 10,
// colour and symbol names quoted in lower case, attribute acronyms read
// through ValueOf), then CommonAttrs with the four display fields. The
// generator does not check that the functions and constants it names exist:
// they belong to the script that includes the text.
//
// A node is the root (its row counts the lines while reading), a class node
// (key: the class code) or a rule node (key: the condition; text: the line
// from the opening quote of its instruction field on).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/lookup/detail/attribute_acronyms.h"

class DictHandle;

namespace script::lookup {

class LookUp2D {
 public:
  static constexpr const char* kDefaultClass = "######";

  explicit LookUp2D(std::int32_t row = 0, std::string key = {}, std::string text = {})
      : row(row), key(std::move(key)), text(std::move(text)) {}

  // Reads the whole table into this root, then writes the script into output
  // (emptied first; nothing for a table without rules). Attribute acronyms
  // are those of the S-57 edition 3 dictionary of the chart engine; without
  // it no argument is read as an attribute. Throws kwxException "[%d] %s"
  // (the table line and a message ending in CR LF and the offending text).
  void Generate(std::string_view table, std::string& output);
  // The same with the given dictionary of attribute acronyms (may be null).
  void Generate(std::string_view table, std::string& output, const DictHandle* dictionary);

  // The text of a double-quoted field at the start of rest, and rest moved to
  // the next double quote after it (empty when there is none); false, rest
  // unchanged, when rest does not start with a complete field.
  static bool TakeField(std::string_view& rest, std::string_view& field);

  // An instruction split into its name (before the first "(") and its
  // arguments (between it and the last ")", cut at every comma, trimmed).
  struct SplitInstruction {
    std::string name;
    std::vector<std::string> arguments;
  };
  enum class CallShape { NotACall, Call, Unclosed };
  // NotACall for a text without "("; Unclosed when no ")" follows it.
  static CallShape SplitCall(std::string_view instruction, SplitInstruction& call);

  std::int32_t row;
  std::string key;
  std::string text;
  std::vector<LookUp2D> children;

 private:
  // --- Reading (lookup_2d_table.cpp) ---
  void ReadLine(std::string_view line);
  void AddRule(const std::string& line);

  // --- Writing (lookup_2d_script.cpp) ---
  void Emit(std::string& output);
  void EmitFeature(const LookUp2D& feature);
  void EmitRuleBody(const LookUp2D& rule);
  // One line at the current indentation; "{" raises it after, "}" lowers it before.
  void EmitLine(std::string_view line);

  // --- Instructions (lookup_2d_instructions.cpp) ---
  // One instruction of a rule ("SY(BOYLAT13);") as a script statement.
  void ConvertInstruction(const std::string& instruction, std::int32_t line);
  std::string AdaptArgument(char form, const std::string& argument) const;

  // Run state of the root.
  detail::AttributeAcronyms m_acronyms;
  std::string* m_output = nullptr;
  int m_level = 1;
};

}  // namespace script::lookup

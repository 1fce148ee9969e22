#pragma once
// kwxCodeWriter: the one place that writes instruction text. The expression
// compiler and the statement translator say what to emit (a push, a jump to a
// target, a label ...) and the writer spells the line, with the mnemonics of
// the assembler's own table, so both sides agree on the text.
//
// Lines it writes:
//   push OPERAND        pop NAME            call NAME*ARGC
//   goto LABEL          goif LABEL          goifn LABEL
//   gosif LABEL         gosifn LABEL        :LABEL
//   # LINE FUNCTION SOURCE   (line in five hexadecimal digits)
//   add, sub, ... void, return, dump    (instructions without operand)
//   .NAME VALUE          (declarations)
//
// Growing the text can fail; the writer then throws std::bad_alloc, so no
// line is ever lost silently.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/light_text.h"
#include "script/core/opcodes.h"

// A place that forward jumps go to. Jumps written before the place has a label
// wait in the patch list with a placeholder of the label's width; placing the
// target names it and fills them in. A target that was given its label at the
// start (loops number their labels up front) has no waiting jumps.
struct kwxJumpTarget {
  std::string label;                   // empty until the target is placed
  std::vector<std::int32_t> waiting;   // offsets of placeholders in the code
};

class kwxCodeWriter {
 public:
  // Width of a generated label, "&%08x"; placeholders have the same width.
  static constexpr std::size_t kLabelWidth = 9;

  explicit kwxCodeWriter(LightText& out) : m_out(out) {}

  void Push(std::string_view operand);
  void Pop(std::string_view name);
  void Call(std::string_view name, int argumentCount);
  // An instruction without operand (arithmetic, comparison, and, or, void,
  // return, dump).
  void Operation(kwxOpcode opcode);
  // goto, goif, goifn, gosif or gosifn to a label.
  void Jump(kwxOpcode opcode, std::string_view label);
  // The same to a target; a target without a label yet gets a placeholder.
  void Jump(kwxOpcode opcode, kwxJumpTarget& target);
  void Label(std::string_view label);
  // Fills the target's waiting jumps with its label (which must be set and be
  // kLabelWidth bytes long) and writes the label line.
  void Place(kwxJumpTarget& target);
  void Mark(std::int32_t line, std::string_view function, std::string_view source);
  void Declaration(std::string_view name, std::string_view value);
  // Code generated elsewhere, joined as it stands.
  void Code(std::string_view code);

  std::int32_t Length() const { return m_out.Length(); }

  // A text's content as a literal of instruction text: between double quotes,
  // a double quote written with a backslash before it. The escapes the lexer
  // kept (backslash and n ...) stay as they are; an LF (what an escaped line
  // break in the source gives) is written as backslash and n, since a literal
  // of instruction text must stand on one line.
  static std::string Quoted(std::string_view content);

 private:
  void Write(std::string_view text);
  void Line(std::string_view mnemonic, std::string_view operand);

  LightText& m_out;
};

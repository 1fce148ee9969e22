/*
 * Spells instruction text line by line into a LightText held by reference. The emitters all end in
 * Write, where a failed append turns into an exception, so the text may end in half a line when
 * one is thrown. A forward jump leaves a placeholder in the text and its offset in the target;
 * Place later overwrites those bytes, so text before them must not be inserted or removed in the
 * meantime.
 */
#include "script/core/code_writer.h"

#include <cassert>
#include <cstdio>
#include <new>

void kwxCodeWriter::Write(std::string_view text) {
  if (text.empty()) return;
  const std::int32_t before = m_out.Length();
  m_out.AppendText(text);
  // LightText empties itself when it cannot grow.
  if (m_out.Length() != before + static_cast<std::int32_t>(text.size())) throw std::bad_alloc();
}

void kwxCodeWriter::Line(std::string_view mnemonic, std::string_view operand) {
  Write(mnemonic);
  if (!operand.empty()) {
    Write(" ");
    Write(operand);
  }
  Write("\n");
}

void kwxCodeWriter::Push(std::string_view operand) { Line(kOpNames[kOpPushVar], operand); }

void kwxCodeWriter::Pop(std::string_view name) { Line(kOpNames[kOpPop], name); }

void kwxCodeWriter::Call(std::string_view name, int argumentCount) {
  Write(kOpNames[kOpCall]);
  Write(" ");
  Write(name);
  Write("*");
  Write(std::to_string(argumentCount));
  Write("\n");
}

void kwxCodeWriter::Operation(kwxOpcode opcode) { Line(kOpNames[opcode], {}); }

void kwxCodeWriter::Jump(kwxOpcode opcode, std::string_view label) { Line(kOpNames[opcode], label); }

void kwxCodeWriter::Jump(kwxOpcode opcode, kwxJumpTarget& target) {
  if (!target.label.empty()) {
    Jump(opcode, target.label);
    return;
  }
  Write(kOpNames[opcode]);
  Write(" ");
  // The offset is taken after the mnemonic and the space, so it points at the placeholder's first
  // byte, where Place writes the label.
  target.waiting.push_back(m_out.Length());
  Write("&????????");
  Write("\n");
}

void kwxCodeWriter::Label(std::string_view label) {
  Write(":");
  Write(label);
  Write("\n");
}

void kwxCodeWriter::Place(kwxJumpTarget& target) {
  assert(target.label.size() == kLabelWidth);
  // Label and placeholder are both nine bytes, so filling one in shifts no other offset.
  for (const std::int32_t at : target.waiting) {
    [[maybe_unused]] const bool written = m_out.Overwrite(at, target.label);
    assert(written && "a target is placed in the code its jumps were written to");
  }
  target.waiting.clear();
  Label(target.label);
}

void kwxCodeWriter::Mark(std::int32_t line, std::string_view function, std::string_view source) {
  char number[16];
  std::snprintf(number, sizeof number, "%05x", static_cast<unsigned>(line));
  Write("# ");
  Write(number);
  Write(" ");
  Write(function);
  Write(" ");
  Write(source);
  Write("\n");
}

void kwxCodeWriter::Declaration(std::string_view name, std::string_view value) {
  Write(".");
  Write(name);
  Write(" ");
  Write(value);
  Write("\n");
}

std::string kwxCodeWriter::Quoted(std::string_view content) {
  std::string out;
  out.reserve(content.size() + 2);
  out.push_back('"');
  for (const char c : content) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

void kwxCodeWriter::Code(std::string_view code) { Write(code); }

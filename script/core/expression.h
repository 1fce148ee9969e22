#pragma once
// The parsed form of one expression: a flat list of elements, each an operand
// with the operator written before it, with nested lists for parentheses, call
// arguments and the right side of assignments. Parsing lives in
// expression_parser.cpp (kwxTranslator::ParseExpression), code generation and
// folding by operator priority in expression_code.cpp.
//
//   a + b * f(c, d = 2)
//   [a] [+ b] [* f (call, 3)] nested: [arg: [c]] [arg: [d = nested [2]]]

#include <cstdint>
#include <string>
#include <vector>

#include "script/core/light_text.h"

class kwxTranslator;
struct kwxSubExpression;

struct kwxExpression {
  std::vector<kwxSubExpression> items;

  // Generates the code of every element, folds the list into one code and
  // counts what it leaves on the stack. Returns -1 on success, with the code,
  // the name after the code's last "pop " (the last assigned name) and the
  // stack balance; otherwise the source offset of the failing element, with
  // the message as the code. Labels of "&&" and "||" come from the translator.
  int MakeCode(kwxTranslator& labels, LightText& code, std::string& lastAssigned, int& balance);
};

struct kwxSubExpression {
  LightText code;          // the element's instruction text once generated
  LightText operand;       // number text, "quoted text", or a variable or function name
  LightText operatorText;  // token text of the operator before the operand
  std::uint16_t callMarker = 0;   // 0: no call; else the argument count plus one
  std::int32_t operatorKind = 0;  // token kind of that operator; 0 for none
  std::int32_t position = 0;      // source offset of the element's first token
  kwxExpression nested;           // arguments, parenthesised content or assigned value

  // True when the operand is a variable or function name (not a number or a
  // quoted text).
  bool OperandIsName() const;
};

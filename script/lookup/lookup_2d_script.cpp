// Writing the script of a read table: one if-chain over the class codes, in
// each class one if-chain over the attribute conditions.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "script/lookup/detail/table_text.h"
#include "script/lookup/lookup_2d.h"

namespace script::lookup {

namespace {

// The default class and the default rule come after the others, which keep
// their table order.
bool isDefaultNode(const LookUp2D& node) { return node.key.empty() || node.key == LookUp2D::kDefaultClass; }

void sortRuleTree(std::vector<LookUp2D>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const LookUp2D& a, const LookUp2D& b) {
    const bool aLast = isDefaultNode(a), bLast = isDefaultNode(b);
    return aLast != bLast ? bLast : a.row < b.row;
  });
  for (LookUp2D& node : nodes) sortRuleTree(node.children);
}

// Terms of a condition are cut at "|" or at the unit separator.
constexpr std::string_view kConditionSeparators = "|\x1f";

// One attribute test: the acronym alone tests that the attribute is there;
// "?", "#" and "*" test for an empty, numeric or symbolic value; any other
// value is compared, a list written with ";" after each element.
std::string attributeTest(std::string_view term) {
  const std::string upper = detail::upperCased(term);
  const std::string acronym = upper.substr(0, 6);
  std::string value = upper.substr(6);
  if (value.empty()) return "AttrExists(" + acronym + ")";
  if (value.find(',') != std::string::npos) {
    std::replace(value.begin(), value.end(), ',', ';');
    value += ';';
  }
  if (value == "?") return "AttrIsEmpty(" + acronym + ")";
  if (value == "#") return "AttrIsDigit(" + acronym + ")";
  if (value == "*") return "AttrIsSymbol(" + acronym + ")";
  return "AttrIs(" + acronym + ",\"" + value + "\")";
}

// "CATLAM1|COLOUR4,3" → the tests of its terms joined by " && ".
std::string conditionExpression(const LookUp2D& rule) {
  std::string expression;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(rule.key.find_first_of(kConditionSeparators, start), rule.key.size());
    const std::string_view term = std::string_view(rule.key).substr(start, end - start);
    if (term.size() < 6) detail::failTable(rule.row, "wrong attribute condition:\r\n", rule.key);
    if (!expression.empty()) expression += " && ";
    expression += attributeTest(term);
    if (end == rule.key.size()) return expression;
    start = end + 1;
  }
}

// A condition written twice in one class would leave the later rule
// unreachable, wherever it stands in the class.
void checkConditionsDistinct(const LookUp2D& feature) {
  std::unordered_set<std::string> seen;
  for (const LookUp2D& rule : feature.children)
    if (!seen.insert(detail::upperCased(rule.key)).second)
      detail::failTable(rule.row, "condition already exists\r\n", rule.key);
}

// The instruction list with single quotes as double quotes and every empty
// argument as 0.
std::string instructionListForScript(std::string_view list) {
  std::string text;
  text.reserve(list.size() + list.size() / 2);
  for (std::size_t i = 0; i < list.size(); ++i) {
    text += list[i] == '\'' ? '"' : list[i];
    if (list[i] == ',' && i + 1 < list.size() && (list[i + 1] == ',' || list[i + 1] == ')')) text += '0';
  }
  return text;
}

// The instructions of a list, each with its ");"; the rest with ";" last.
std::vector<std::string> instructionsOf(const std::string& list) {
  std::vector<std::string> instructions;
  std::size_t start = 0;
  for (std::size_t end; (end = list.find(");", start + 1)) != std::string::npos; start = end + 2)
    instructions.push_back(list.substr(start, end + 2 - start));
  instructions.push_back(list.substr(std::min(start, list.size())) + ";");
  return instructions;
}

struct DisplayFields {
  std::string priority, first, second, layer;
};

// The fields after the instruction list: priority alone, priority and layer,
// or all four; any other count gives none.
DisplayFields displayFieldsOf(std::string_view rest) {
  std::vector<std::string> fields;
  for (std::string_view field; LookUp2D::TakeField(rest, field);) fields.emplace_back(field);
  switch (fields.size()) {
    case 1: return {fields[0], "", "", ""};
    case 2: return {fields[0], "", "", fields[1]};
    case 4: return {fields[0], fields[1], fields[2], fields[3]};
    default: return {};
  }
}

}  // namespace

void LookUp2D::Emit(std::string& output) {
  if (children.empty()) return;
  m_output = &output;
  sortRuleTree(children);
  EmitLine("fecode=chGetFeatureCode(chSrc,feSrc);");
  for (std::size_t i = 0; i < children.size(); ++i) {
    const LookUp2D& feature = children[i];
    if (feature.key == kDefaultClass) {
      // Alone, the default class's rules apply to every feature.
      EmitLine(i == 0 ? "// if( fe == '######' )" : "else // if( fe == '######' )");
    } else {
      EmitLine(std::string(i == 0 ? "if" : "else if") + "( fecode == FE_" + feature.key + " )");
    }
    EmitFeature(feature);
  }
  m_output = nullptr;
}

void LookUp2D::EmitFeature(const LookUp2D& feature) {
  EmitLine("{");
  checkConditionsDistinct(feature);
  for (std::size_t k = 0; k < feature.children.size(); ++k) {
    const LookUp2D& rule = feature.children[k];
    if (!rule.key.empty())
      EmitLine(std::string(k == 0 ? "if" : "else if") + "( " + conditionExpression(rule) + " )");
    else if (k > 0)
      EmitLine("else");
    EmitLine("{");
    EmitRuleBody(rule);
    EmitLine("}");
  }
  EmitLine("}");
}

// The rule's line as a comment, its instructions, then CommonAttrs with its
// display fields. An empty instruction list without further fields draws
// nothing.
void LookUp2D::EmitRuleBody(const LookUp2D& rule) {
  if (rule.text.empty()) return;
  EmitLine("// " + rule.text);
  std::string_view rest = rule.text;
  std::string_view list;
  if (!TakeField(rest, list)) return;
  std::string_view afterList = rest;
  std::string_view field;
  if (!TakeField(afterList, field)) {
    // Instructions without a priority would be dropped without a word.
    if (!list.empty()) detail::failTable(rule.row, "cannot find priority:\r\n", rule.text);
    return;
  }
  for (const std::string& instruction : instructionsOf(instructionListForScript(list)))
    ConvertInstruction(instruction, rule.row);
  const DisplayFields display = displayFieldsOf(rest);
  if (display.priority.empty()) detail::failTable(rule.row, "cannot find priority:\r\n", rule.text);
  if (display.layer.empty()) detail::failTable(rule.row, "cannot find layer:\r\n", rule.text);
  EmitLine("CommonAttrs(\"" + display.priority + "\",\"" + display.first + "\",\"" + display.second + "\",\"" +
           display.layer + "\");");
}

void LookUp2D::EmitLine(std::string_view line) {
  if (line == "}") --m_level;
  m_output->append(static_cast<std::size_t>(std::max(m_level, 0)) * 2, ' ').append(line).append("\n");
  if (line == "{") ++m_level;
}

}  // namespace script::lookup

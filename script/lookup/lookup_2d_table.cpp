// Reading a rule table into the tree of classes and rules. The whole table is
// read before anything is written, so a reading failure leaves no output.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "chart/model/chart_dictionaries.h"
#include "script/lookup/detail/table_text.h"
#include "script/lookup/lookup_2d.h"

namespace script::lookup {

namespace {

// CR LF and LF CR both end one line, and the pair is replaced until none is
// left, so every CR of a run of CRs and LFs that holds an LF goes while its
// LFs stay; a run of CRs alone stays as it is. Done in one pass.
std::string tableWithLineFeeds(std::string_view table) {
  std::string text;
  text.reserve(table.size());
  for (std::size_t i = 0; i < table.size();) {
    if (table[i] != '\r' && table[i] != '\n') {
      text += table[i++];
      continue;
    }
    const std::size_t end = std::min(table.find_first_not_of("\r\n", i), table.size());
    const std::string_view run = table.substr(i, end - i);
    if (run.find('\n') == std::string_view::npos)
      text.append(run);
    else
      text.append(static_cast<std::size_t>(std::count(run.begin(), run.end(), '\n')), '\n');
    i = end;
  }
  return text;
}

bool isTableBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmedTableLine(std::string_view line) {
  while (!line.empty() && isTableBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isTableBlank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

bool LookUp2D::TakeField(std::string_view& rest, std::string_view& field) {
  if (rest.empty() || rest.front() != '"') return false;
  const std::size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) return false;
  field = rest.substr(1, close - 1);
  const std::size_t next = rest.find('"', close + 1);
  rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
  return true;
}

void LookUp2D::Generate(std::string_view table, std::string& output) {
  Generate(table, output, ch_DictionaryById(3));
}

void LookUp2D::Generate(std::string_view table, std::string& output, const DictHandle* dictionary) {
  output.clear();
  children.clear();
  m_acronyms = detail::AttributeAcronyms(dictionary);
  m_level = 1;
  row = 1;
  const std::string text = tableWithLineFeeds(table);
  for (std::size_t start = 0; start < text.size(); ++row) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ReadLine(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  Emit(output);
}

// A line: its spaces outside single quotes dropped, then added as a rule;
// blank lines and lines starting with "*" are comments.
void LookUp2D::ReadLine(std::string_view line) {
  line = trimmedTableLine(line);
  if (line.empty() || line.front() == '*') return;
  std::string packed;
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') quoted = !quoted;
    if (c != ' ' || quoted) packed += c;
  }
  if (quoted) detail::failTable(row, "string is not closed:\r\n", line);
  AddRule(packed);
}

// "class","condition","instructions"... : the rule joins its class node,
// made where the class first appears.
void LookUp2D::AddRule(const std::string& line) {
  std::string_view rest = line;
  std::string_view code, condition, instructions;
  if (!TakeField(rest, code) || !TakeField(rest, condition)) detail::failTable(row, "wrong source:\r\n", line);
  const std::string_view ruleText = rest;
  if (!TakeField(rest, instructions)) detail::failTable(row, "wrong source:\r\n", line);
  if (code.size() != 6) detail::failTable(row, "wrong feature:\r\n", line);

  const std::string classCode = detail::upperCased(code);
  auto feature = std::find_if(children.rbegin(), children.rend(),
                              [&](const LookUp2D& node) { return node.key == classCode; });
  LookUp2D* featureNode = feature != children.rend() ? &*feature : &children.emplace_back(row, classCode);
  featureNode->children.emplace_back(row, std::string(condition), std::string(ruleText));
}

}  // namespace script::lookup

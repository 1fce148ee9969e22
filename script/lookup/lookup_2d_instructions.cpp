// Instructions of a rule as script calls: the arguments are adapted to the
// units and forms the script's drawing functions take.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "script/lookup/detail/table_text.h"
#include "script/lookup/lookup_2d.h"

namespace script::lookup {

namespace {

// Forms of the arguments, one letter per argument from the first; arguments
// past the pattern take the value form.
//   v  value: ValueOf(acronym) for an attribute acronym, else unchanged
//   k  kept unchanged
//   q  quoted in lower case (a symbol, pattern or colour name)
//   a  quoted in lower case, or ValueOf(acronym) for an attribute acronym
//   u  without its surrounding double quotes
//   m  multiplied: "0" stays, anything else becomes 10*(x)
//   z  quoted in lower case unless it is "0"
//   c  in double quotes, letter case kept (a procedure name)
struct InstructionForm {
  const char* name;
  const char* written;
  std::array<int, 2> counts;  // the allowed argument counts
  const char* forms;
};

// The text instructions share one layout; the forms with a leading extra
// argument shift it by one place.
constexpr InstructionForm kInstructionForms[] = {
    {"SY", "SY", {1, 2}, "q"},
    {"SY", "SY", {3, 3}, "qmm"},
    {"SY", "SY", {4, 4}, "qvmm"},
    {"SY", "SY", {5, 6}, "qvmmz"},
    {"CS", "CS", {1, 1}, "c"},
    {"LS", "LS", {3, 3}, "kma"},
    {"LC", "LC", {1, 2}, "qa"},
    {"AC", "AC", {1, 2}, "q"},
    {"AP", "AP", {1, 2}, "q"},
    {"TX", "TX", {9, 12}, "vvvvumma"},
    {"TE", "TE", {10, 13}, "kvvvvumma"},
    {"TL", "TL", {13, 16}, "vvvvumma"},
    {"TL", "TL", {14, 17}, "vvvvvumma"},
    {"TN", "TN", {12, 12}, "vvvvumma"},
    {"TN", "TN", {13, 13}, "vvvvvumma"},
    {"TP", "TP", {13, 13}, "vvvvummavvvvm"},
    {"TP", "TP", {14, 14}, "vvvvvummavvvvm"},
    {"SL", "SP", {6, 6}, "avmm"},
};

bool isCallBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmedArgument(std::string_view text) {
  while (!text.empty() && isCallBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isCallBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string withoutQuotes(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// A name already in quotes (written with single quotes in the table) is not
// quoted twice, which would not compile.
std::string quoted(const std::string& text) { return "\"" + withoutQuotes(text) + "\""; }

std::string multiplied(const std::string& text) { return text == "0" ? text : "10*(" + text + ")"; }

}  // namespace

LookUp2D::CallShape LookUp2D::SplitCall(std::string_view instruction, SplitInstruction& call) {
  const std::size_t open = instruction.find('(');
  if (open == std::string_view::npos) return CallShape::NotACall;
  const std::size_t close = instruction.rfind(')');
  if (close == std::string_view::npos || close < open) return CallShape::Unclosed;
  call.name = std::string(instruction.substr(0, open));
  call.arguments.clear();
  const std::string_view inner = instruction.substr(open + 1, close - open - 1);
  if (inner.empty()) return CallShape::Call;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(inner.find(',', start), inner.size());
    call.arguments.push_back(trimmedArgument(inner.substr(start, comma - start)));
    if (comma == inner.size()) return CallShape::Call;
    start = comma + 1;
  }
}

std::string LookUp2D::AdaptArgument(char form, const std::string& argument) const {
  const std::string bare = withoutQuotes(argument);
  const bool attribute = m_acronyms.IsAcronym(bare);
  switch (form) {
    case 'k': return argument;
    case 'q': return detail::lowerCased(quoted(argument));
    case 'a': return attribute ? "ValueOf(" + bare + ")" : detail::lowerCased(quoted(argument));
    case 'u': return bare;
    case 'm': return multiplied(argument);
    case 'z': return argument == "0" ? argument : detail::lowerCased(quoted(argument));
    case 'c': return quoted(argument);
    default: return attribute ? "ValueOf(" + bare + ")" : argument;
  }
}

void LookUp2D::ConvertInstruction(const std::string& instruction, std::int32_t line) {
  SplitInstruction call;
  const CallShape shape = SplitCall(instruction, call);
  if (shape == CallShape::Unclosed) detail::failTable(line, "cannot parse function:\r\n", instruction);
  if (shape == CallShape::NotACall || call.arguments.empty()) {
    EmitLine(instruction);
    return;
  }
  const auto named = [&](const InstructionForm& form) { return call.name == form.name; };
  if (std::none_of(std::begin(kInstructionForms), std::end(kInstructionForms), named))
    detail::failTable(line, "cannot parse function:\r\n", instruction);
  const int count = static_cast<int>(call.arguments.size());
  const auto form = std::find_if(std::begin(kInstructionForms), std::end(kInstructionForms),
                                 [&](const InstructionForm& row) {
                                   return named(row) && (count == row.counts[0] || count == row.counts[1]);
                                 });
  if (form == std::end(kInstructionForms)) detail::failTable(line, "wrong number of arguments:\r\n", instruction);
  const std::string_view forms = form->forms;
  std::string written = std::string(form->written) + "(";
  for (std::size_t k = 0; k < call.arguments.size(); ++k) {
    if (k > 0) written += ',';
    written += AdaptArgument(k < forms.size() ? forms[k] : 'v', call.arguments[k]);
  }
  EmitLine(written + ");");
}

}  // namespace script::lookup

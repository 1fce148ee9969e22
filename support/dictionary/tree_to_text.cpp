// Dict_TreeToText: the source form of a tree. Every item starts on a new line
// indented two blanks per level, ends with ";", and lists put one element on
// each line; compiling the text gives the same tree.

#include <algorithm>
#include <cstdarg>
#include <string>
#include <unordered_map>

#include "platform/win/c_locale.h"
#include "support/dictionary/detail/source_parser.h"
#include "support/dictionary/detail/text_out.h"
#include "support/dictionary/detail/tree_text.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/printf_text.h"

namespace dictionary::detail {

namespace {

class TextWriter {
 public:
  explicit TextWriter(const DictTree& tree) { indexNames(tree.root); }

  std::string write(const DictTree& tree) {
    const platform::win::CLocaleScope cLocale;
    for (int i = 0; i < tree.root.count; ++i) {
      if (const auto* node = static_cast<const DictNode*>(Dict_NodeItem(i, &tree.root))) item(*node, 0);
    }
    m_out += '\n';
    return std::move(m_out);
  }

 private:
  // Idcodes are written as the name of the first item with that key, in
  // tree order, depth first.
  void indexNames(const DictNode& node) {
    if (node.type != DICT_DATUM) return;
    for (int i = 0; i < node.count; ++i) {
      const auto* child = static_cast<const DictNode*>(Dict_NodeItem(i, &node));
      if (!child) continue;
      m_names.emplace(child->key, child->name ? child->name : "");
      indexNames(*child);
    }
  }

  void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    m_out += tool::vprintfText(format, args);
    va_end(args);
  }

  void indent(int level) { m_out.append(static_cast<std::size_t>(2 * level), ' '); }

  void item(const DictNode& node, int level) {
    m_out += '\n';
    indent(level);
    const char* keyword = keywordOfType(node.type);
    if (!keyword) {
      append("*** Bad datum type %d\n", node.type);
      return;
    }
    m_out += keyword;
    m_out += ' ';
    if (node.name) m_out += node.name;
    if (node.count == 1) {
      // Numbers bring their blank in their format; a datum's item starts a line.
      if (node.type == DICT_STRING || node.type == DICT_IDCODE) m_out += ' ';
      element(node, 0, level);
    } else if (node.count > 1) {
      m_out += " {";
      for (int i = 0; i < node.count; ++i) {
        if (node.type != DICT_DATUM) {
          m_out += '\n';
          indent(level + 1);
        }
        element(node, i, level);
      }
      m_out += '\n';
      indent(level);
      m_out += '}';
    }
    m_out += ';';
  }

  void element(const DictNode& node, int i, int level) {
    const void* p = Dict_NodeItem(i, &node);
    if (!p) return;
    switch (node.type) {
      case DICT_BYTE:
        append(" %hd", static_cast<short>(*static_cast<const std::int8_t*>(p)));
        return;
      case DICT_UBYTE:
        append(" %hu", static_cast<unsigned short>(*static_cast<const std::uint8_t*>(p)));
        return;
      case DICT_INT2:
        append(" %hd", *static_cast<const std::int16_t*>(p));
        return;
      case DICT_UINT2:
        append(" %hu", *static_cast<const std::uint16_t*>(p));
        return;
      case DICT_INT4:
        append(" %ld", static_cast<long>(*static_cast<const std::int32_t*>(p)));
        return;
      case DICT_UINT4:
        append(" %lu", static_cast<unsigned long>(*static_cast<const std::uint32_t*>(p)));
        return;
      case DICT_REAL4:
        append(" %.7g", static_cast<double>(*static_cast<const float*>(p)));
        return;
      case DICT_REAL8:
        append(" %.17g", *static_cast<const double*>(p));
        return;
      case DICT_STRING:
        quoted(static_cast<const char*>(p));
        return;
      case DICT_IDCODE: {
        // A key no item has is written in its "+" form: "?" does not make a
        // token, so a mark such as "???" would not read back at all.
        const std::uint32_t key = *static_cast<const std::uint32_t*>(p);
        const auto name = m_names.find(key);
        if (name != m_names.end())
          m_out += name->second;
        else
          append("+%lu", static_cast<unsigned long>(key));
        return;
      }
      default:  // datum
        item(*static_cast<const DictNode*>(p), level + 1);
        return;
    }
  }

  void quoted(const char* text) {
    m_out += '"';
    for (const char* c = text; *c; ++c) {
      switch (*c) {
        case '\a':
          m_out += "\\a";
          break;
        case '\t':
          m_out += "\\t";
          break;
        case '\n':
          m_out += "\\n";
          break;
        case '\r':
          m_out += "\\r";
          break;
        case '"':
          m_out += "\\\"";
          break;
        case '\\':
          m_out += "\\\\";
          break;
        default:
          m_out += *c;
      }
    }
    m_out += '"';
  }

  std::string m_out;
  std::unordered_map<std::uint32_t, std::string> m_names;
};

}  // namespace

std::string treeToText(const DictTree& tree) { return TextWriter(tree).write(tree); }

}  // namespace dictionary::detail

std::size_t Dict_TreeToText(const DictTree* tree, char* text, std::size_t textSize) {
  if (!tree) {
    dictionary::detail::copyCut(text, textSize, "");
    return 0;
  }
  const std::string source = dictionary::detail::treeToText(*tree);
  dictionary::detail::copyCut(text, textSize, source);
  return source.size();
}

// The parser of the XML subset the resource files use: elements, attributes
// in double quotes, text content, comments, processing instructions and
// eight named entities. What it does not understand fails the parse.
//
//   content    "<" name ...; "</" name ">" closes the open element (its
//              first spelling exactly); "<?" ... ">" and "<!--" ... "-->"
//              are skipped; text inside an open element is its value, from
//              its first non-blank unit up to the "<" (trailing blanks
//              kept); a ">" fails
//   tag        name [blank attribute="value" ...] then ">" (opens) or "/>";
//              a ">" after a blank with no attribute fails
//   values     at most 2047 units; &amp; &lt; &gt; &quot; &apos; &tab; &nl;
//              &cr; are replaced, another "&" stays; a backslash before a
//              blank is dropped
// CR is ignored everywhere; LF counts a line. Names are interned ignoring
// case (the first spelling is kept); a name over 255 units has no id. Node
// numbers, name offsets and source offsets are 16-bit: a text that would
// need more fails instead of wrapping.

#include <string>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text.h"
#include "kwlib/xml/xml_doc.h"
#include "kwlib/xml/xml_nodes.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::xml {
namespace {

using detail::kNoNode;
using detail::Node;

constexpr std::uint32_t kXmlMaxValueUnits = 2047;
constexpr std::uint32_t kXmlMaxNameUnits = 255;
constexpr std::uint32_t kXmlMaxNameOffset = 0xFFFE;
constexpr std::uint32_t kXmlMaxSourceOffset = 0xFFFF;

struct XmlEntity {
  const char16_t* name;
  char16_t unit;
};
constexpr XmlEntity kXmlEntities[] = {{u"amp;", u'&'},  {u"lt;", u'<'},   {u"gt;", u'>'},   {u"quot;", u'"'},
                                      {u"apos;", u'\''}, {u"tab;", u'\t'}, {u"nl;", u'\n'}, {u"cr;", u'\r'}};

bool isXmlBlank(char16_t c) { return c == u' ' || c == u'\t'; }

struct XmlAttribute {
  std::uint16_t name = kNoName;
  std::uint32_t value = 0;
};

struct OpenElement {
  std::uint32_t first = 0;
  std::uint16_t name = kNoName;
  std::uint32_t lastChild = kNoNode;
};

class XmlParser {
 public:
  XmlParser(cXmlDoc* document, const char16_t* text, std::uint16_t source)
      : m_doc(document), m_p(text), m_source(source) {}

  bool run();
  std::int32_t line() const { return m_line; }

 private:
  char16_t at(std::size_t i = 0) const { return m_p[i]; }
  void advance() {
    if (*m_p == u'\n') ++m_line;
    ++m_p;
  }
  bool startsWith(const char16_t* prefix) const {
    for (std::size_t i = 0; prefix[i]; ++i)
      if (m_p[i] != prefix[i]) return false;
    return true;
  }
  void skipPast(const char16_t* end);
  void skipSpace();

  bool tag();
  bool closingTag();
  bool element();
  bool attribute(std::vector<XmlAttribute>& attributes);
  bool flushText();
  bool storeValue(const std::u16string& raw, std::uint32_t* offset);
  bool intern(cStrDict& names, const std::u16string& name, std::uint16_t* id);
  bool addElement(std::uint16_t name, const std::vector<XmlAttribute>& attributes, bool open);

  cXmlDoc* m_doc;
  const char16_t* m_p;
  std::uint16_t m_source;
  std::int32_t m_line = 1;
  std::vector<OpenElement> m_open;
  std::u16string m_text;
  bool m_inText = false;
};

void XmlParser::skipPast(const char16_t* end) {
  while (*m_p && !startsWith(end)) advance();
  for (std::size_t i = 0; end[i] && *m_p; ++i) advance();
}

void XmlParser::skipSpace() {
  while (isXmlBlank(at()) || at() == u'\r' || at() == u'\n') advance();
}

bool XmlParser::run() {
  if (at() == 0xFEFF) advance();
  while (at()) {
    const char16_t c = at();
    if (c == u'\r') {
      advance();
      continue;
    }
    if (c == u'<') {
      if (!flushText() || !tag()) return false;
      continue;
    }
    if (c == u'>') return false;
    if (!m_inText && !m_open.empty() && !isXmlBlank(c) && c != u'\n') m_inText = true;
    if (m_inText) m_text.push_back(c);
    advance();
  }
  return true;
}

// Stores pending text content as the value of the open element's first node.
bool XmlParser::flushText() {
  if (!m_inText) return true;
  m_inText = false;
  std::uint32_t offset = 0;
  Node node;
  if (m_open.empty() || !storeValue(m_text, &offset) || !detail::readNode(m_doc, m_open.back().first, &node))
    return false;
  m_text.clear();
  node.value = (node.value & detail::kValueLast) | offset;
  return detail::writeNode(m_doc, m_open.back().first, node);
}

bool XmlParser::tag() {
  if (at(1) == u'/') return closingTag();
  if (at(1) == u'?') {
    skipPast(u">");
    return true;
  }
  if (startsWith(u"<!--")) {
    skipPast(u"-->");
    return true;
  }
  return element();
}

bool XmlParser::closingTag() {
  m_p += 2;
  if (m_open.empty()) return false;
  const char16_t* name = cStrDict_WideTextAt(&m_doc->elemNames, m_open.back().name == kNoName ? -1 : m_open.back().name);
  if (!name) return false;
  std::size_t i = 0;
  for (; name[i]; ++i)
    if (at(i) != name[i]) return false;
  if (at(i) != u'>') return false;
  m_p += i + 1;
  m_open.pop_back();
  return true;
}

bool XmlParser::element() {
  advance();  // "<"
  std::u16string name;
  while (at() && !isXmlBlank(at()) && at() != u'\n' && at() != u'\r' && at() != u'/' && at() != u'>') {
    if (at() == u'<') return false;
    name.push_back(at());
    advance();
  }
  if (!at()) return true;  // the text ends inside the tag
  std::uint16_t id = kNoName;
  if (!intern(m_doc->elemNames, name, &id)) return false;
  std::vector<XmlAttribute> attributes;
  const bool blankAfterName = at() != u'/' && at() != u'>';
  for (;;) {
    skipSpace();
    const char16_t c = at();
    if (!c) return true;
    if (c == u'/') {
      if (at(1) != u'>') return false;
      m_p += 2;
      return addElement(id, attributes, false);
    }
    if (c == u'>') {
      if (blankAfterName && attributes.empty()) return false;
      advance();
      return addElement(id, attributes, true);
    }
    if (c == u'<' || !attribute(attributes)) return false;
  }
}

bool XmlParser::attribute(std::vector<XmlAttribute>& attributes) {
  std::u16string name;
  while (at() != u'=') {
    if (!at() || at() == u'<' || at() == u'>' || at() == u'"') return false;
    if (at() != u'\r') name.push_back(at());
    advance();
  }
  while (!name.empty() && (isXmlBlank(name.back()) || name.back() == u'\n')) name.pop_back();
  advance();  // "="
  skipSpace();
  if (at() != u'"') return false;
  advance();
  std::u16string raw;
  while (at() != u'"') {
    if (!at() || at() == u'<') return false;
    if (at() != u'\r') raw.push_back(at());
    advance();
  }
  advance();
  XmlAttribute attribute;
  if (!intern(m_doc->attrNames, name, &attribute.name) || !storeValue(raw, &attribute.value)) return false;
  attributes.push_back(attribute);
  return true;
}

bool XmlParser::storeValue(const std::u16string& raw, std::uint32_t* offset) {
  std::u16string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char16_t c = raw[i];
    if (c == u'\\' && i + 1 < raw.size() && raw[i + 1] == u' ') continue;
    if (c == u'&') {
      const XmlEntity* match = nullptr;
      for (const XmlEntity& entity : kXmlEntities)
        if (raw.compare(i + 1, std::char_traits<char16_t>::length(entity.name), entity.name) == 0) match = &entity;
      if (match) {
        value.push_back(match->unit);
        i += std::char_traits<char16_t>::length(match->name);
        continue;
      }
    }
    value.push_back(c);
  }
  if (value.size() > kXmlMaxValueUnits) return false;
  std::uint32_t at = 0;
  auto* units = static_cast<char16_t*>(
      kwlib::detail::arrayAddMany(&m_doc->texts, static_cast<std::uint32_t>(value.size() + 1), nullptr, &at));
  if (!units || at >= detail::kNoValue) return false;
  std::copy(value.begin(), value.end(), units);
  units[value.size()] = 0;
  *offset = at;
  return true;
}

bool XmlParser::intern(cStrDict& names, const std::u16string& name, std::uint16_t* id) {
  *id = kNoName;
  if (name.size() > kXmlMaxNameUnits) return true;
  const std::int32_t offset = cStrDict_FindOrAddWide(&names, name.data(), static_cast<std::uint32_t>(name.size()));
  if (offset < 0 || static_cast<std::uint32_t>(offset) > kXmlMaxNameOffset) return false;
  *id = static_cast<std::uint16_t>(offset);
  return true;
}

bool XmlParser::addElement(std::uint16_t name, const std::vector<XmlAttribute>& attributes, bool open) {
  const std::uint32_t first = detail::nodeCount(m_doc);
  const std::uint32_t n = attributes.empty() ? 1 : static_cast<std::uint32_t>(attributes.size());
  if (std::uint64_t(first) + n > detail::kMaxNodes) return false;
  if (!kwlib::detail::arrayAddMany(&m_doc->nodes, n, nullptr, nullptr)) return false;
  const std::uint16_t parent = m_open.empty() ? kNoNode : static_cast<std::uint16_t>(m_open.back().first);
  for (std::uint32_t i = 0; i < n; ++i) {
    Node node;
    node.source = m_source;
    node.elem = name;
    node.parent = parent;
    if (!attributes.empty()) {
      node.attr = attributes[i].name;
      node.value = attributes[i].value;
    }
    if (i + 1 == n) node.value |= detail::kValueLast;
    detail::writeNode(m_doc, first + i, node);
  }
  // Tree links: the child of a parent that had none, the next of the
  // previous sibling, or the next of the last top-level element.
  Node linked;
  if (!m_open.empty()) {
    OpenElement& top = m_open.back();
    const std::uint32_t previous = top.lastChild != kNoNode ? top.lastChild : top.first;
    if (detail::readNode(m_doc, previous, &linked)) {
      (top.lastChild != kNoNode ? linked.next : linked.child) = static_cast<std::uint16_t>(first);
      detail::writeNode(m_doc, previous, linked);
    }
    top.lastChild = first;
  } else {
    if (m_doc->lastTop >= 0 && detail::readNode(m_doc, static_cast<std::uint32_t>(m_doc->lastTop), &linked)) {
      linked.next = static_cast<std::uint16_t>(first);
      detail::writeNode(m_doc, static_cast<std::uint32_t>(m_doc->lastTop), linked);
    }
    m_doc->lastTop = static_cast<std::int32_t>(first);
  }
  if (open) m_open.push_back({first, name, kNoNode});
  return true;
}

}  // namespace
}  // namespace kwlib::xml

bool cXmlDoc_Parse(cXmlDoc* document, const char16_t* text, const char16_t* source, std::int32_t* outLine) {
  if (outLine) *outLine = 1;
  if (!document || !text) return false;
  // Lookups fail until the index is built again over all nodes.
  cArray_Free(&document->index);
  document->indexed = 0;
  const std::u16string name = source ? source : u"";
  std::uint32_t at = 0;
  auto* units = static_cast<char16_t*>(
      kwlib::detail::arrayAddMany(&document->sources, static_cast<std::uint32_t>(name.size() + 1), nullptr, &at));
  if (!units || at > kwlib::xml::kXmlMaxSourceOffset) return false;
  std::copy(name.begin(), name.end(), units);
  units[name.size()] = 0;
  kwlib::xml::XmlParser parser(document, text, static_cast<std::uint16_t>(at));
  const bool ok = parser.run();
  if (outLine) *outLine = parser.line();
  return ok;
}

bool cXmlDoc_LoadFile(const char16_t* path, cXmlDoc* document, std::int32_t* outLine) {
  if (outLine) *outLine = 1;
  std::vector<std::uint8_t> bytes;
  if (!kwlib::xml::detail::readFileBytes(path, &bytes) || bytes.size() < 2 ||
      platform::bytes::loadU16le(bytes.data()) != 0xFEFF)
    return false;
  std::u16string text(bytes.size() / 2 - 1, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = platform::bytes::loadU16le(bytes.data() + 2 * (i + 1));
  return cXmlDoc_Parse(document, text.c_str(), u"xml", outLine);
}

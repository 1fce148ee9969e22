#include "script/xml/kwx_xml.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/win/case_map.h"
#include "script/core/ansi_text.h"

namespace script::xml {
namespace {

constexpr std::size_t kReservedRecords = 50;
constexpr std::u16string_view kSpecialCharacters = u"<>=\\/?!";

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (platform::win::lowerCaseUnit(a[i]) != platform::win::lowerCaseUnit(b[i])) return false;
  return true;
}

// "&#" and decimal digits (and a ";" right behind them) become the one
// character of that code; "&#" without a digit stays.
std::u16string withCharacterReferences(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= u'0' && text[k] <= u'9'; };
    if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'#' && isDigit(i + 2)) {
      std::uint32_t code = 0;  // kept to 20 bits: only the low 16 make the character
      std::size_t j = i + 2;
      for (; isDigit(j); ++j) code = (code * 10 + (text[j] - u'0')) & 0xFFFFFu;
      if (j < text.size() && text[j] == u';') ++j;
      out.push_back(static_cast<char16_t>(code));
      i = j;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

std::unique_ptr<kwxXML> kwxXML::Open(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return nullptr;
  return FromBytes(bytes);
}

std::unique_ptr<kwxXML> kwxXML::FromBytes(std::string_view bytes) {
  auto document = std::make_unique<kwxXML>();
  // As UTF-16: the units up to the first zero unit. A lone byte at the end is
  // a damaged UTF-16 file.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  units.resize(std::min(units.size(), units.find(u'\0')));
  const std::size_t wide = units.find(u"<?xml");
  if (wide != std::u16string::npos) {
    if (bytes.size() % 2 != 0) return nullptr;
    return document->SetDoc(units.substr(wide)) ? std::move(document) : nullptr;
  }
  const std::string_view narrow = bytes.substr(0, bytes.find('\0'));
  const std::size_t declaration = narrow.find("<?xml");
  if (declaration == std::string_view::npos) return nullptr;
  return document->SetDocA(narrow.substr(declaration)) ? std::move(document) : nullptr;
}

bool kwxXML::SetDocA(std::string_view text) {
  const std::u16string wide =
      script::isValidAnsi(text) ? script::wideFromAnsi(text) : script::wideFromFileText(text);
  return SetDoc(withCharacterReferences(wide));
}

bool kwxXML::SetDoc(std::u16string text) {
  m_main = m_child = m_depth = 0;
  m_elements.clear();
  m_elements.reserve(kReservedRecords);
  m_elements.emplace_back();
  m_text = std::move(text);
  if (m_text.size() >= static_cast<std::size_t>(INT32_MAX)) m_text.clear();
  const int root = m_text.empty() ? 0 : ParseElement(0, 0);
  m_elements[0].firstChild = root;
  if (root == 0) {
    m_text.clear();
    m_elements.resize(1);
    m_elements[0] = Element();
    return false;
  }
  ResetPos();
  return true;
}

// The ">" that ends a declaration ("<!DOCTYPE ..."), from a position inside
// it: quoted literals and an internal subset in "[...]", with the comments
// and processing instructions in it, may hold ">" and are stepped over.
std::int32_t kwxXML::DeclarationEnd(std::int32_t from) const {
  const std::u16string_view text(m_text);
  bool inSubset = false;
  for (std::size_t i = static_cast<std::size_t>(from); i < text.size(); ++i) {
    const char16_t c = text[i];
    std::size_t skipTo = std::u16string_view::npos;
    if (c == u'"' || c == u'\'') {
      skipTo = text.find(c, i + 1);
    } else if (inSubset && text.substr(i).starts_with(u"<!--")) {
      skipTo = text.find(u"-->", i + 4);
      if (skipTo != std::u16string_view::npos) skipTo += 2;
    } else if (inSubset && text.substr(i).starts_with(u"<?")) {
      skipTo = text.find(u"?>", i + 2);
      if (skipTo != std::u16string_view::npos) skipTo += 1;
    } else {
      if (c == u'[') inSubset = true;
      else if (c == u']') inSubset = false;
      else if (c == u'>' && !inSubset) return static_cast<std::int32_t>(i);
      continue;
    }
    if (skipTo == std::u16string_view::npos) return -1;
    i = skipTo;
  }
  return -1;
}

std::int32_t kwxXML::Find(std::u16string_view what, std::int32_t from) const {
  if (from < 0 || static_cast<std::size_t>(from) > m_text.size()) return -1;
  const std::size_t at = m_text.find(what, static_cast<std::size_t>(from));
  return at == std::u16string::npos ? -1 : static_cast<std::int32_t>(at);
}

bool kwxXML::FindToken(std::int32_t from, Token& token) const {
  const auto size = static_cast<std::int32_t>(m_text.size());
  std::int32_t i = std::max(from, 0);
  while (i < size && isSpace(m_text[static_cast<std::size_t>(i)])) ++i;
  if (i >= size) return false;
  const char16_t c = m_text[static_cast<std::size_t>(i)];
  token.quoted = false;
  if (c == u'"') {
    token.quoted = true;
    token.start = i + 1;
    const std::int32_t close = Find(u"\"", token.start);
    token.end = close < 0 ? size : close;
    token.next = close < 0 ? size : close + 1;
    return true;
  }
  token.start = i;
  if (kSpecialCharacters.find(c) != std::u16string_view::npos) {
    token.end = token.next = i + 1;
    return true;
  }
  while (i < size && !isSpace(m_text[static_cast<std::size_t>(i)]) &&
         kSpecialCharacters.find(m_text[static_cast<std::size_t>(i)]) == std::u16string_view::npos)
    ++i;
  token.end = token.next = i;
  return true;
}

std::u16string_view kwxXML::TokenText(const Token& token) const {
  return std::u16string_view(m_text).substr(static_cast<std::size_t>(token.start),
                                            static_cast<std::size_t>(token.end - token.start));
}

bool kwxXML::IsToken(const Token& token, char16_t c) const {
  return !token.quoted && token.end == token.start + 1 && m_text[static_cast<std::size_t>(token.start)] == c;
}

int kwxXML::ParseElement(int parent, int depth) {
  if (depth > kMaxDepth) return 0;
  const int index = static_cast<int>(m_elements.size());
  m_elements.emplace_back();
  m_elements[static_cast<std::size_t>(index)].parent = parent;
  const auto release = [&] {
    m_elements.resize(static_cast<std::size_t>(index));
    return 0;
  };
  const auto element = [&]() -> Element& { return m_elements[static_cast<std::size_t>(index)]; };

  // Skip declarations, instructions, comments and CDATA up to a start tag.
  std::int32_t search = m_elements[static_cast<std::size_t>(parent)].endTagStart;
  Token name;
  std::int32_t open = -1, close = -1;
  for (;;) {
    open = Find(u"<", search);
    if (open < 0) return release();
    m_elements[static_cast<std::size_t>(parent)].endTagStart = open;
    if (!FindToken(open + 1, name) || name.quoted) return release();
    std::u16string_view end = u">";
    if (IsToken(name, u'?')) {
      end = u"?>";
    } else if (IsToken(name, u'!')) {
      const std::u16string_view after = std::u16string_view(m_text).substr(static_cast<std::size_t>(name.next));
      if (after.starts_with(u"[")) {
        end = u"]]>";
      } else if (after.starts_with(u"--")) {
        end = u"-->";
      } else {
        // A document type declaration: skipped whole, nothing in it used.
        close = DeclarationEnd(name.next);
        if (close < 0) return release();
        search = close + 1;
        continue;
      }
    } else if (IsToken(name, u'/')) {
      return release();  // the parent's end tag: no further child
    }
    close = Find(end, name.next);
    if (close < 0) return release();
    if (end.size() == 1) break;
    search = close + static_cast<std::int32_t>(end.size());
  }
  element().startTagStart = open;
  element().startTagEnd = close;
  if (m_text[static_cast<std::size_t>(close - 1)] == u'/') {
    element().endTagStart = close - 1;
    element().endTagEnd = close;
  } else {
    element().endTagStart = close + 1;
    int previous = 0;
    for (;;) {
      const int child = ParseElement(index, depth + 1);
      if (child == 0) break;
      if (previous == 0) element().firstChild = child;
      else m_elements[static_cast<std::size_t>(previous)].nextSibling = child;
      previous = child;
      element().endTagStart = m_elements[static_cast<std::size_t>(child)].endTagEnd + 1;
    }
    // The end tag: "<", "/", the same name, ">".
    const std::int32_t endTag = element().endTagStart;
    Token slash, endName, gt;
    if (endTag < 0 || static_cast<std::size_t>(endTag) >= m_text.size() ||
        m_text[static_cast<std::size_t>(endTag)] != u'<' || !FindToken(endTag + 1, slash) || !IsToken(slash, u'/') ||
        !FindToken(slash.next, endName) || endName.quoted || TokenText(endName) != TokenText(name) ||
        !FindToken(endName.next, gt) || !IsToken(gt, u'>'))
      return release();
    element().endTagEnd = gt.start;
  }
  element().next = Find(u"<", element().endTagEnd + 1);
  return index;
}

void kwxXML::ResetPos() {
  m_main = m_child = m_depth = 0;
  FindElem({});
}

bool kwxXML::NameIs(int index, std::u16string_view name) const {
  return name.empty() || sameIgnoringCase(GetTagName(index), name);
}

bool kwxXML::FindElem(std::u16string_view name) {
  if (m_elements.empty()) return false;
  int candidate = m_main ? m_elements[static_cast<std::size_t>(m_main)].nextSibling : m_elements[0].firstChild;
  for (; candidate != 0; candidate = m_elements[static_cast<std::size_t>(candidate)].nextSibling) {
    if (NameIs(candidate, name)) {
      m_main = candidate;
      m_child = 0;
      return true;
    }
  }
  return false;
}

bool kwxXML::FindChildElem(std::u16string_view name) {
  if (m_main == 0) FindElem({});
  if (m_main == 0) return false;
  int candidate = m_child ? m_elements[static_cast<std::size_t>(m_child)].nextSibling
                          : m_elements[static_cast<std::size_t>(m_main)].firstChild;
  for (; candidate != 0; candidate = m_elements[static_cast<std::size_t>(candidate)].nextSibling) {
    if (NameIs(candidate, name)) {
      m_child = candidate;
      return true;
    }
  }
  return false;
}

bool kwxXML::IntoElem() {
  if (m_child == 0) FindChildElem({});
  if (m_child == 0) return false;
  m_main = m_child;
  m_child = 0;
  ++m_depth;
  return true;
}

bool kwxXML::OutOfElem() {
  if (m_main == 0) return false;
  const int parent = m_elements[static_cast<std::size_t>(m_main)].parent;
  if (parent == 0) return false;
  m_child = m_main;
  m_main = parent;
  --m_depth;
  return true;
}

bool kwxXML::Navigate(std::u16string_view path) {
  for (;;) {
    const std::size_t separator = path.find_first_of(u"/\\");
    if (separator == std::u16string_view::npos) {
      if (!sameIgnoringCase(GetTagName(m_main), path) && !FindElem(path)) return false;
      return true;
    }
    const std::u16string_view step = path.substr(0, separator);
    path.remove_prefix(separator + 1);
    if (step.empty()) {
      ResetPos();
    } else if (step == u"..") {
      OutOfElem();
    } else if (step != u".") {
      if (!sameIgnoringCase(GetTagName(m_main), step) && !FindElem(step)) return false;
      if (!IntoElem()) return false;
    }
  }
}

std::u16string kwxXML::GetTagName(int index) const {
  if (index <= 0 || static_cast<std::size_t>(index) >= m_elements.size()) return {};
  Token name;
  if (!FindToken(m_elements[static_cast<std::size_t>(index)].startTagStart + 1, name)) return {};
  return std::u16string(TokenText(name));
}

std::u16string kwxXML::GetAttrib(int index, std::u16string_view name) const {
  if (index <= 0 || static_cast<std::size_t>(index) >= m_elements.size()) return {};
  Token token;
  if (!FindToken(m_elements[static_cast<std::size_t>(index)].startTagStart + 1, token)) return {};
  std::int32_t position = token.next;
  int count = 0, matched = -1;
  while (FindToken(position, token)) {
    position = token.next;
    ++count;
    if (token.quoted) {
      if (matched >= 0 && count == matched + 2) return TextFromDoc(token.start, token.end);
      continue;
    }
    if (IsToken(token, u'>') || IsToken(token, u'/')) return {};
    if (IsToken(token, u'=') || matched >= 0) continue;
    if (name.empty()) return std::u16string(TokenText(token));
    if (sameIgnoringCase(TokenText(token), name)) matched = count;
  }
  return {};
}

std::u16string kwxXML::GetData(int index) const {
  if (index <= 0 || static_cast<std::size_t>(index) >= m_elements.size()) return {};
  const Element& e = m_elements[static_cast<std::size_t>(index)];
  if (e.firstChild != 0 || e.endTagStart < e.startTagEnd + 1) return {};
  Token first;
  if (FindToken(e.startTagEnd + 1, first) && IsToken(first, u'<') &&
      std::u16string_view(m_text).substr(static_cast<std::size_t>(first.next)).starts_with(u"![CDATA[")) {
    const std::int32_t start = first.next + 8;
    const std::int32_t end = Find(u"]]>", start);
    if (end >= 0 && end < e.endTagStart)
      return m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }
  return TextFromDoc(e.startTagEnd + 1, e.endTagStart);
}

std::u16string kwxXML::TextFromDoc(std::int32_t start, std::int32_t end) const {
  static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"&lt;", u'<'}, {u"&amp;", u'&'}, {u"&gt;", u'>'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
  const std::u16string_view text =
      std::u16string_view(m_text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&')
      for (const auto& [entity, character] : kEntities)
        if (text.substr(i).starts_with(entity)) {
          out.push_back(character);
          i += entity.size();
          replaced = true;
          break;
        }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

}  // namespace script::xml

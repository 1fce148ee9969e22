#pragma once
// kwxXML: one XML document as scripts read it. The reader is small and
// forgiving: it keeps the whole document as one UTF-16 text and records for
// every element only where its tags lie and its links to parent, first child
// and next sibling; names, attributes and texts are taken from the text when
// asked for. It does not validate: elements must nest with matching end tags;
// processing instructions, comments and CDATA sections between elements are
// skipped. A document type declaration is skipped whole, its internal subset
// with it: the entities it declares are never expanded and nothing it names
// is fetched, so a reference to one stays in the text as written (only the
// five predefined entities and character references are decoded).
//
// Element record (positions are UTF-16 offsets):
//   startTagStart  the "<" of the start tag
//   startTagEnd    its ">"
//   endTagStart    the "<" of the end tag (an empty element: startTagEnd - 1)
//   endTagEnd      its ">" (an empty element: startTagEnd)
//   next           the next "<" after the element (-1 when none)
//   parent, firstChild, nextSibling   record indexes, 0 for none
// Record 0 stands for the document; its first child is the root element.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script::xml {

class kwxXML {
 public:
  // Deeper nesting is refused: parsing recurses once per level.
  static constexpr int kMaxDepth = 1000;

  // Reads a file that holds an XML declaration ("<?xml"): little-endian UTF-16
  // (an even number of bytes) or 8-bit text, from the declaration on. Null
  // when it cannot be read or parsed.
  static std::unique_ptr<kwxXML> Open(const std::filesystem::path& path);
  static std::unique_ptr<kwxXML> FromBytes(std::string_view bytes);

  // Parses the first element of a text; false (the document emptied) when
  // there is none or it is damaged.
  bool SetDoc(std::u16string text);
  // 8-bit text (UTF-8 when it is well-formed UTF-8, else the ANSI code page),
  // with decimal character references ("&#65;") replaced first.
  bool SetDocA(std::string_view text);

  void ResetPos();
  // The next sibling of the main position (the root when there is none) with
  // the tag name (without regard to case; an empty name takes any).
  bool FindElem(std::u16string_view name);
  // The next child of the main element after the child position.
  bool FindChildElem(std::u16string_view name);
  bool IntoElem();
  bool OutOfElem();
  // A path of steps split by "/" or "\": an empty first step resets to the
  // root, "." stays, ".." goes out, any other step finds and enters; the last
  // step finds.
  bool Navigate(std::u16string_view path);

  std::u16string GetTagName(int index) const;
  // The value of an attribute in double quotes (entities decoded); an empty
  // name gives the first attribute's name.
  std::u16string GetAttrib(int index, std::u16string_view name) const;
  // The text of an element without child elements: a CDATA section raw, any
  // other content with the five entities decoded.
  std::u16string GetData(int index) const;

  int MainPosition() const { return m_main; }
  int ChildPosition() const { return m_child; }
  int Depth() const { return m_depth; }

 private:
  struct Element {
    std::int32_t startTagStart = 0, startTagEnd = 0, endTagStart = 0, endTagEnd = 0, next = -1;
    std::int32_t parent = 0, firstChild = 0, nextSibling = 0;
  };
  struct Token {
    std::int32_t start = 0, end = 0, next = 0;
    bool quoted = false;
  };

  bool FindToken(std::int32_t from, Token& token) const;
  std::u16string_view TokenText(const Token& token) const;
  bool IsToken(const Token& token, char16_t c) const;
  // Parses one element below parent from the parent's parse cursor; its
  // record index, or 0 (nothing taken) when there is none or it is damaged.
  int ParseElement(int parent, int depth);
  std::u16string TextFromDoc(std::int32_t start, std::int32_t end) const;
  bool NameIs(int index, std::u16string_view name) const;
  std::int32_t Find(std::u16string_view what, std::int32_t from) const;
  std::int32_t DeclarationEnd(std::int32_t from) const;

  std::u16string m_text;
  std::vector<Element> m_elements;
  int m_main = 0, m_child = 0, m_depth = 0;
};

}  // namespace script::xml

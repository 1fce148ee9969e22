// Writing a document as XML text: the byte-order mark, the declaration, then
// from node 0 along the next links each element indented by two blanks per
// level (at most 64), its attributes with text values (entities for & < > "
// ' tab LF CR), and its children between its tags. Text content and binary
// values are not written. The file goes through the safe save.

#include <string>
#include <vector>

#include "kwlib/files/std_file.h"
#include "kwlib/xml/xml_doc.h"
#include "kwlib/xml/xml_nodes.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::xml {
namespace {

using detail::Node;

constexpr std::uint32_t kXmlMaxIndent = 64;

void xmlAppendEscaped(std::u16string& out, const char16_t* text) {
  for (; *text; ++text) {
    switch (*text) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'\t': out += u"&tab;"; break;
      case u'\n': out += u"&nl;"; break;
      case u'\r': out += u"&cr;"; break;
      default: out.push_back(*text);
    }
  }
}

void xmlAppendIndent(std::u16string& out, std::uint32_t depth) { out.append(std::min(2 * depth, kXmlMaxIndent), u' '); }

// The start tag with its attributes; "/>" when the element has no child.
void xmlAppendStartTag(std::u16string& out, const cXmlDoc* document, std::uint32_t first, std::uint32_t depth,
                    bool hasChild) {
  Node node;
  detail::readNode(document, first, &node);
  xmlAppendIndent(out, depth);
  out += u"<";
  out += detail::nodeName(document, node, 1);
  for (std::uint32_t i = first; detail::readNode(document, i, &node); ++i) {
    const char16_t* value = node.attr != kNoName ? detail::nodeText(document, node) : nullptr;
    if (value) {
      out += u" ";
      out += detail::nodeName(document, node, 2);
      out += u"=\"";
      xmlAppendEscaped(out, value);
      out += u"\"";
    }
    if (node.isLast()) break;
  }
  out += hasChild ? u">\r\n" : u"/>\r\n";
}

// The elements from node 0 on, depth first without recursion; a chain that
// visits more elements than there are nodes is damage and stops the walk.
bool xmlWriteElements(const cXmlDoc* document, std::u16string& out) {
  struct Open {
    std::uint32_t first;
    std::uint32_t depth;
  };
  const std::uint32_t nodes = detail::nodeCount(document);
  std::vector<Open> open;
  std::uint32_t visited = 0;
  std::uint32_t current = nodes ? 0 : detail::kNoNode, depth = 0;
  for (;;) {
    while (current != detail::kNoNode) {
      Node node;
      if (!detail::readNode(document, current, &node) || ++visited > nodes) return false;
      const bool hasChild = node.child != detail::kNoNode;
      xmlAppendStartTag(out, document, current, depth, hasChild);
      if (hasChild) {
        open.push_back({current, depth});
        current = node.child;
        ++depth;
      } else {
        current = node.next;
      }
    }
    if (open.empty()) return true;
    const Open parent = open.back();
    open.pop_back();
    Node node;
    detail::readNode(document, parent.first, &node);
    xmlAppendIndent(out, parent.depth);
    out += u"</";
    out += detail::nodeName(document, node, 1);
    out += u">\r\n";
    current = node.next;
    depth = parent.depth;
  }
}

}  // namespace
}  // namespace kwlib::xml

bool cXmlDoc_SaveXml(const cXmlDoc* document, const char16_t* path) {
  if (!document || !path) return false;
  std::u16string text = u"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
  if (!kwlib::xml::xmlWriteElements(document, text)) return false;
  platform::bytes::ByteWriter bytes;
  for (char16_t unit : text) bytes.u16le(unit);
  cStdFile file;
  cStdFile_Init(&file);
  bool ok = cStdFile_OpenWriteWide(&file, path, true) &&
            cStdFile_WriteAll(&file, bytes.data().data(), static_cast<std::uint32_t>(bytes.data().size()));
  if (ok) ok = cStdFile_Close(&file);
  else cStdFile_Discard(&file);
  cStdFile_Free(&file);
  return ok;
}

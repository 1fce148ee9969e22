// The parser of inline graphic descriptions.

#include "output/core/inline_description.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win/c_locale.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace output {

namespace {

constexpr double kDefaultInlineFontHeight = 10;
constexpr const char kInlineColourNodeName[] = "-noname-";

bool isInlineBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal floating-point number at the start of text; 0 when none.
double inlineReal(const std::string& text) { return platform::win::cStrtod(text.c_str(), nullptr); }

// A decimal integer at the start of text, kept to 16 bits; 0 when none.
std::int16_t inlineShort(const std::string& text) {
  // Only the low 16 bits are kept and read as signed, so 70000 gives 4464 and 40000 gives -25536.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned long>(value) & 0xFFFF));
}

// The values of a list token: numbers separated by ":" from start on (the
// character before start counts as the first separator); at most max.
template <typename Convert>
int inlineListValues(const std::string& token, std::size_t start, int max, Convert store) {
  // Each pass hands over the whole remainder of the token, and the number conversion stops at the
  // next colon by itself: "p2:1" stores 2, then 1, and returns 2. An empty list still stores one
  // value, a 0.
  int count = 0;
  std::size_t position = start;
  while (count < max) {
    // The clamp serves a lone "d": its start of 2 lies past the one-character token, where substr
    // would throw.
    store(count++, token.substr(std::min(position, token.size())));
    const std::size_t separator = token.find(':', position);
    if (separator == std::string::npos) break;
    position = separator + 1;
  }
  return count;
}

// The value is left zeroed: the caller sets the member that fits the type, and whatever it points
// to must outlive the node.
DictNode inlineNode(std::int16_t type, std::uint32_t key, int count) {
  DictNode node{};
  node.type = type;
  node.count = static_cast<std::int16_t>(count);
  node.key = key;
  return node;
}

}  // namespace

// The node comes back with its old content or as a slot not yet filled, so the caller must
// overwrite it whole, key included, before the next call compares keys. There is no bounds check:
// parsePart takes at most kMaxSlots tokens and each asks for one node at most.
DictNode& InlineDescription::slotFor(PartValues& values, std::uint32_t key) {
  // A property given twice keeps one node, with the later value.
  for (int i = 0; i < values.nodeCount; ++i) {
    if (values.nodes[i].key == key) return values.nodes[i];
  }
  return values.nodes[values.nodeCount++];
}

// Splits the text at blanks and lets the first letter of each token choose the property. Values go
// into m_values[partIndex], the nodes point at them there, and m_parts[partIndex] becomes the
// element over the nodes. For "z2 o45 x10" it gets three real-number children.
bool InlineDescription::parsePart(std::string_view text, int partIndex) {
  PartValues& v = m_values[partIndex];
  v.nodeCount = 0;
  bool marked = false;
  int slots = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isInlineBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !isInlineBlank(text[end])) ++end;
    const std::string token(text.substr(i, end - i));
    const char letter = token[0];
    if (std::string_view("frczowbexyatnlmpds*k").find(letter) == std::string_view::npos) {
      i = end;  // unknown tokens take no slot
      continue;
    }
    // Repeated properties count too, which is what keeps slotFor within its array; the rest of the
    // part is ignored.
    if (slots == kMaxSlots) break;
    ++slots;
    if (letter == 'k') {
      // A link cannot be given inline: everything up to the next "}" goes.
      const std::size_t close = text.find('}', i);
      // The search runs past the token's end, so a link with blanks inside is skipped whole;
      // without a "}" the rest of the part is dropped.
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    i = end;
    const std::string rest = token.substr(1);
    switch (letter) {
      case '*':
        marked = true;
        break;
      case 'f': {
        // The cut comes before the split, so a face of 47 characters or more loses its height and
        // gets the default. Blanks end a token, hence "%" stands for one: "fArial%Narrow:12" gives
        // "Arial Narrow" and 12.
        const std::string font = rest.substr(0, kMaxFontChars);
        const std::size_t colon = font.find(':');
        std::string face = font.substr(0, colon);
        std::replace(face.begin(), face.end(), '%', ' ');
        face.copy(v.face, sizeof v.face - 1);
        v.face[std::min(face.size(), sizeof v.face - 1)] = '\0';
        v.fontHeight = colon == std::string::npos ? kDefaultInlineFontHeight : inlineReal(font.substr(colon + 1));
        v.font[0] = inlineNode(DICT_REAL8, graphdict::kFontHeightKey, 1);
        v.font[0].value.real8 = &v.fontHeight;
        v.font[1] = inlineNode(DICT_STRING, graphdict::kFontFaceKey, 1);
        v.font[1].value.text = v.face;
        DictNode& node = slotFor(v, graphdict::kFontKey);
        node = inlineNode(DICT_DATUM, graphdict::kFontKey, 2);
        node.value.child = v.font;
        break;
      }
      case 'r': {
        const unsigned long rgb = std::strtoul(rest.c_str(), nullptr, 16);
        // Six hex digits in the order red, green, blue: "rFF8000" gives 255, 128, 0.
        v.rgb[0] = static_cast<std::uint8_t>(rgb >> 16);
        v.rgb[1] = static_cast<std::uint8_t>(rgb >> 8);
        v.rgb[2] = static_cast<std::uint8_t>(rgb);
        v.colour = inlineNode(DICT_UBYTE, graphdict::kColourRgbKey, 3);
        v.colour.value.bytes = v.rgb;
        DictNode& node = slotFor(v, graphdict::kColourKey);
        node = inlineNode(DICT_DATUM, graphdict::kColourKey, 1);
        node.name = kInlineColourNodeName;
        node.value.child = &v.colour;
        break;
      }
      case 'c': {
        // Shares its key with "r", so the later of the two wins; the node is rebuilt whole because
        // its type changes as well.
        DictNode& node = slotFor(v, graphdict::kColourKey);
        node = inlineNode(DICT_IDCODE, graphdict::kColourKey, 1);
        node.value.u32 = Dict_NameKey(rest.c_str());
        break;
      }
      case 'z':
      case 'o':
      case 'w':
      case 'b':
      case 'e':
      case 'x':
      case 'y': {
        static constexpr struct {
          char letter;
          std::uint32_t key;
        } kReals[] = {{'z', graphdict::kSizeKey},      {'o', graphdict::kAngleKey},     {'w', graphdict::kWidthKey},
                      {'b', graphdict::kBegOffsetKey}, {'e', graphdict::kEndOffsetKey}, {'x', graphdict::kOffsetXKey},
                      {'y', graphdict::kOffsetYKey}};
        const auto* entry = std::find_if(std::begin(kReals), std::end(kReals),
                                         [letter](const auto& e) { return e.letter == letter; });
        DictNode& node = slotFor(v, entry->key);
        // The node's index also picks its number in reals, so a repeated property reuses the same
        // place. This holds only while the nodes are unsorted; the sort at the end moves the nodes
        // but not the numbers, and the pointers stay right.
        const auto slot = static_cast<int>(&node - v.nodes);
        v.reals[slot] = inlineReal(rest);
        node = inlineNode(DICT_REAL8, entry->key, 1);
        node.value.real8 = &v.reals[slot];
        break;
      }
      case 'a':
      case 't':
      case 'n':
      case 'l':
      case 'm': {
        std::uint32_t key = 0;
        std::string number = rest;
        if (letter == 'a') {
          // "ax": horizontal; "a" with any other second character: vertical.
          key = token.size() > 1 && token[1] == 'x' ? graphdict::kAlignXKey : graphdict::kAlignYKey;
          // The axis character is skipped: "ax2" aligns horizontally with 2, and a bare "ax" gives
          // 0.
          number = token.size() > 2 ? token.substr(2) : std::string();
        } else if (letter == 't') {
          key = graphdict::kTextStartKey;
        } else if (letter == 'n') {
          key = graphdict::kLineFlagsKey;
        } else if (letter == 'l') {
          key = graphdict::kPerSegmentKey;
        } else {
          key = graphdict::kPropMKey;
        }
        DictNode& node = slotFor(v, key);
        node = inlineNode(DICT_INT2, key, 1);
        node.value.i16 = inlineShort(number);
        break;
      }
      case 'p':
      case 'd': {
        std::uint32_t key = graphdict::kDashKey;
        double* values = v.dash;
        std::size_t start = 1;
        if (letter == 'd') {
          const bool dx = token.size() > 1 && token[1] == 'x';
          key = dx ? graphdict::kDxKey : graphdict::kDyKey;
          values = dx ? v.dx : v.dy;
          start = 2;
        }
        const int count = inlineListValues(token, start, kMaxListValues,
                                           [values](int n, const std::string& t) { values[n] = inlineReal(t); });
        DictNode& node = slotFor(v, key);
        node = inlineNode(DICT_REAL8, key, count);
        node.value.real8 = values;
        break;
      }
      case 's': {
        const int count = inlineListValues(token, 1, kMaxListValues, [&v](int n, const std::string& t) {
          v.chars[n] = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::strtol(t.c_str(), nullptr, 10) % 255));
        });
        DictNode& node = slotFor(v, graphdict::kCharsKey);
        node = inlineNode(DICT_INT2, graphdict::kCharsKey, count);
        // A single value sits in the node itself, two or more behind a pointer, so the count tells
        // which member is valid. The values are remainders by 255: "s300:7" stores 45 and 7.
        if (count == 1) {
          node.value.i16 = static_cast<std::int16_t>(v.chars[0]);
        } else {
          node.value.shorts = v.chars;
        }
        break;
      }
      default:
        break;
    }
  }
  // Lookups search the children by binary search on the unsigned key.
  std::sort(v.nodes, v.nodes + v.nodeCount, [](const DictNode& a, const DictNode& b) { return a.key < b.key; });
  DictNode& element = m_parts[partIndex];
  element = inlineNode(DICT_DATUM, 0, v.nodeCount);
  element.value.child = v.nodeCount > 0 ? v.nodes : nullptr;
  return marked;
}

// After the leading "#" is gone, a second one announces several parts: "#z2#z3 *" gives parts 1
// and 2 and an alias of 2 from the mark. The last marked part wins, and without a mark there is no
// alias child. For a single part the mark has no effect.
const DictNode* InlineDescription::Parse(std::string_view text) {
  if (text.empty() || text[0] != '#') {
    parsePart(text, 0);
    m_partCount = 1;
    m_root = &m_parts[0];
    return m_root;
  }
  int marked = 0;
  m_partCount = 0;
  std::string_view rest = text.substr(1);
  // A trailing "#" adds an empty part, and text after the eighth part is ignored.
  while (m_partCount < kMaxParts) {
    const std::size_t cut = rest.find('#');
    if (parsePart(rest.substr(0, cut), m_partCount)) marked = m_partCount + 1;
    // Must follow parsePart, which rebuilds the element with key 0.
    m_parts[m_partCount].key = static_cast<std::uint32_t>(m_partCount + 1);
    ++m_partCount;
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
  }
  int children = 0;
  if (marked > 0) {
    DictNode& alias = m_rootChildren[children++];
    alias = inlineNode(DICT_IDCODE, graphdict::kIdentKey, 1);
    alias.value.u32 = static_cast<std::uint32_t>(marked);
  }
  DictNode& parts = m_rootChildren[children++];
  parts = inlineNode(DICT_DATUM, graphdict::kPartsKey, m_partCount);
  parts.value.child = m_parts;
  m_multiRoot = inlineNode(DICT_DATUM, 0, children);
  m_multiRoot.value.child = m_rootChildren;
  m_root = &m_multiRoot;
  return m_root;
}

const DictNode* ParseInlineDescription(std::string_view text, InlineDescription& result) { return result.Parse(text); }

}  // namespace output

// Inline graphic descriptions from memory: every text parses, and every
// accessor of the graphic dictionary reads the element and its parts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/core/inline_description.h"
#include "presentation/graphdict/graph_dict_access.h"

namespace {

// Calls the accessors on one element with a null dictionary, since an inline element has to be
// readable without a library. The results are dropped; what counts is that no read leaves the
// element's nodes.
void readInlineElement(const DictNode* e) {
  char text[64];
  GraphColour colour;
  colour.name = text;
  colour.nameSize = sizeof text;
  GraphDict_GetElemColor(e, nullptr, &colour);
  double height = 0;
  std::int16_t codePage = 0;
  GraphDict_GetFont(e, nullptr, text, sizeof text, &height, &codePage);
  // Index -1 asks for the number of values. A list keeps at most 64, so 64 and 65 lie past the end
  // of even a full one.
  for (int j = -1; j < 66; ++j) {
    GraphDict_GetDx(e, nullptr, j);
    GraphDict_GetDash(e, nullptr, j);
    GraphDict_GetChar(e, nullptr, j);
  }
  GraphDict_GetDy(e, nullptr);
  GraphDict_GetSize(e, nullptr);
  GraphDict_GetAngle(e, nullptr);
  GraphDict_GetWidth(e, nullptr);
  GraphDict_GetBegOffset(e, nullptr);
  GraphDict_GetEndOffset(e, nullptr);
  GraphDict_GetOffsetX(e, nullptr);
  GraphDict_GetOffsetY(e, nullptr);
  GraphDict_GetAlignX(e, nullptr, 1);
  GraphDict_GetAlignY(e, nullptr, 8);
  GraphDict_GetTextStart(e, nullptr);
  GraphDict_GetLineFlags(e, nullptr);
  GraphDict_GetPerSegment(e, nullptr);
  GraphDict_GetPropM(e, nullptr);
  GraphDict_GetIdent(e, nullptr);
  GraphDict_GetLinked(e, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept from one input to the next, so a parse also has to cope with what the previous text left
  // behind.
  static output::InlineDescription description;
  const DictNode* root =
      output::ParseInlineDescription(std::string_view(reinterpret_cast<const char*>(data), size), description);
  readInlineElement(root);
  // A description with a single part is its own part 0, so its root is read twice.
  for (int i = 0; i < GraphDict_GetPartCount(root, nullptr); ++i) readInlineElement(GraphDict_GetPart(i, root, nullptr));
  return 0;
}

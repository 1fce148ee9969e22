/*
 * Copies chart elements between topologies by recursion and strips bracketed codes from label
 * texts. CopyElement looks in the memo first and otherwise calls copyNew, which calls CopyElement
 * again for the parts: an area leads to lines or edges, a line to edges, an edge to its end nodes.
 * Parts are therefore made before the element that refers to them, and the memo lets neighbours
 * share them. The text half is independent and runs one template for both string types.
 */
#include "export/chart_edits/element_copy.h"

#include <vector>

#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"

namespace {

std::int32_t* memoOf(const ElementMemo& memo, std::uint32_t kind) {
  switch (kind) {
    case kChKindNode: return memo.nodes;
    case kChKindEdge: return memo.edges;
    case kChKindLine: return memo.lines;
    case kChKindArea: return memo.areas;
    default: return nullptr;
  }
}

// The copied references, last first, each with its own flag byte: a line's
// references name edges, an area's edges (the edge bit set) or lines.
bool copyRefs(const ChTopology* source, std::span<const ChElementRef> refs, bool ofArea, ChTopology* target,
              const ElementMemo& memo, std::vector<ChElementRef>& out) {
  // The slots are filled from the back but keep their positions, so the order of the references is
  // unchanged. One part that can't be copied fails the whole list; parts copied before it stay in
  // the target and in the memo.
  out.assign(refs.size(), 0);
  for (std::size_t k = refs.size(); k-- > 0;) {
    const std::uint32_t kind = !ofArea || (refs[k] & kChKindEdge) ? kChKindEdge : kChKindLine;
    const std::int32_t copied = CopyElement(source, kind, chRefIndex(refs[k]), target, memo);
    if (copied == 0) return false;
    // Only the index is replaced: a reference to edge 12 copied as edge 3 keeps its low byte, and
    // with it the kind and direction flags.
    out[k] = chMakeRef(copied, refs[k] & 0xFF);
  }
  return true;
}

std::int32_t copyNew(const ChTopology* source, std::uint32_t kind, std::int32_t index, ChTopology* target,
                     const ElementMemo& memo) {
  const chart::model::Elements elements(source);
  std::int32_t made = 0;
  switch (kind) {
    case kChKindNode:
      return ch_CreateNode(target, &made, elements.nodes()[index].position()) == CH_OK ? made : 0;
    case kChKindEdge: {
      const chart::model::EdgeRow edge = elements.edges()[index];
      std::int32_t begin = 0, end = 0;
      // Node 0 means the edge has no node at that end, which is no failure; a node that exists but
      // can't be copied is one.
      if (edge.beginNode() != 0 && !(begin = CopyElement(source, kChKindNode, edge.beginNode(), target, memo))) return 0;
      if (edge.endNode() != 0 && !(end = CopyElement(source, kChKindNode, edge.endNode(), target, memo))) return 0;
      const std::int32_t first = edge.beginNode() != 0 ? 1 : 0;
      // The vertex list includes the end nodes' positions, while the engine takes nodes and inner
      // vertices apart. With 5 vertices and both nodes, first is 1 and inner is 3; with 2 vertices
      // inner is 0 and no vertex pointer is passed.
      const std::int32_t inner = edge.vertexCount() - first - (edge.endNode() != 0 ? 1 : 0);
      const _xy_* vertices = edge.vertices().data();
      const std::int32_t* depths = edge.depths().data();
      // An edge without end nodes has no vertices to split off, so a 3D one is created from its
      // full vertex and depth lists.
      if (begin == 0 && end == 0 && edge.is3D())
        return ch_CreateEdge3D(target, &made, edge.vertexCount(), vertices, depths) == CH_OK ? made : 0;
      return ch_CreateEdge(target, &made, begin, end, inner > 0 ? inner : 0, inner > 0 ? vertices + first : nullptr,
                           depths) == CH_OK
                 ? made
                 : 0;
    }
    case kChKindLine: {
      std::vector<ChElementRef> refs;
      if (!copyRefs(source, elements.lines()[index].refs(), false, target, memo, refs)) return 0;
      return ch_CreateLine(target, &made, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK ? made : 0;
    }
    case kChKindArea: {
      std::vector<ChElementRef> refs;
      if (!copyRefs(source, elements.areas()[index].refs(), true, target, memo, refs)) return 0;
      return ch_CreateArea(target, &made, static_cast<std::int32_t>(refs.size()), refs.data()) == CH_OK ? made : 0;
    }
    default: return 0;
  }
}

// One pattern serves both searches: skipping its first character turns the code with a leading
// blank into the bare code.
template <class Text>
typename Text::size_type findCode(const Text& text, typename Text::size_type from, bool blankBefore) {
  static const typename Text::value_type kBlankCode[] = {' ', '~', '[', '0', 0};
  return text.find(blankBefore ? kBlankCode : kBlankCode + 1, from);
}

template <class Text>
void stripCodes(Text& text) {
  using Size = typename Text::size_type;
  const Size npos = Text::npos;
  // Codes preceded by a blank: from "~" through "]" and one blank after it.
  for (Size at = findCode(text, 0, true); at != npos; at = findCode(text, at, true)) {
    const Size close = text.find(typename Text::value_type(']'), at + 2);
    if (close == npos) break;
    const Size end = close + 1 < text.size() && text[close + 1] == ' ' ? close + 2 : close + 1;
    text.erase(at + 1, end - (at + 1));
  }
  // Other codes: through "]" with one blank after it, or one blank in their place.
  for (Size at = findCode(text, 0, false); at != npos; at = findCode(text, at, false)) {
    const Size close = text.find(typename Text::value_type(']'), at + 1);
    if (close == npos) break;
    if (close + 1 < text.size() && text[close + 1] == ' ') {
      text.erase(at, close + 2 - at);
    } else {
      text.replace(at, close + 1 - at, 1, typename Text::value_type(' '));
    }
  }
}

}  // namespace

std::int32_t CopyElement(const ChTopology* source, std::uint32_t kind, std::int32_t index, ChTopology* target,
                         const ElementMemo& memo) {
  // Callers may pass a whole flag byte; only the kind bits count.
  kind &= 0x0F;
  if (!source || !target || !chart::model::Elements(source).isLive(kind, index)) return 0;
  std::int32_t* table = memoOf(memo, kind);
  // Tables are indexed by source index and are optional. Without a table for its kind, an element
  // is copied anew at each call.
  if (table && table[index] != 0) return table[index];
  const std::int32_t made = copyNew(source, kind, index, target, memo);
  if (table && made != 0) {
    // Noted before it is set: should the note fail for memory, no entry is
    // left set that the clearing of shared tables would not know of.
    if (memo.written) memo.written->emplace_back(kind, index);
    table[index] = made;
  }
  return made;
}

void StripLabelCodes(std::string& text) { stripCodes(text); }
void StripLabelCodes(std::u16string& text) { stripCodes(text); }

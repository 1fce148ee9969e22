/*
 * Rewrites the element words of a chart store's references and area lists in place, then swaps in
 * smaller node, line and area tables. An element word holds a record index in its upper 24 bits
 * and flags in its low byte. Areas are collapsed before references, because a reference to a
 * one-element area copies that area's already collapsed element. Both steps mark the lines and
 * areas still in use, and the renumbering steps size their new tables from these marks.
 */
#include <cstring>
#include <new>
#include <vector>

#include "export/package_runtime/detail/chart_store.h"
#include "export/package_runtime/detail/dcf_import.h"

// Compaction of an imported topology: only what features use stays, one-edge
// lines and one-element areas collapse onto their element, and the survivors
// are renumbered in order of first use. Edges are never removed (their
// vertices already hold the node points).

namespace runtime::detail {

namespace {

constexpr std::int32_t kUnusedNode = 0x7FFFFFFF;
constexpr std::uint32_t kLowByte = 0xFF;

std::uint32_t wordIndex(std::uint32_t word) { return word >> 8; }
// Callers may pass a whole old word as low to keep its flags: index 5 with low 0x1234 gives 0x534.
std::uint32_t withIndex(std::uint32_t index, std::uint32_t low) { return index << 8 | (low & kLowByte); }

// A word below 256 has index 0 and names no element. When several kind bits are set, edge wins
// over line, line over area and area over node, so a collapsed reference may keep its old area
// bit.
bool isNodeRef(std::uint32_t e) { return e >= 256 && (e & kElemNode) && !(e & (kElemEdge | kElemLine | kElemArea)); }
bool isLineRef(std::uint32_t e) { return e >= 256 && (e & kElemLine) && !(e & kElemEdge); }
bool isAreaRef(std::uint32_t e) { return e >= 256 && (e & kElemArea) && !(e & (kElemLine | kElemEdge)); }

class TopologyCompaction {
 public:
  explicit TopologyCompaction(ChartStore& s) : m_s(s) {}

  void run() {
    compactNodes();
    collapseAreaElements();
    collapseReferences();
    renumberLines();
    renumberAreas();
  }

 private:
  std::uint32_t refCount() const { return recordCount(m_s.references, kReferenceRecordSize); }
  std::uint32_t lineCount(std::uint32_t line) const { return listWord(m_s.lines, line) & kChartCountBits; }
  std::uint32_t lineElement(std::uint32_t line, std::uint32_t k) const {
    return loadU32le(m_s.pool.data() + listOffset(m_s.lines, line) + 4ull * k);
  }
  std::uint32_t areaCount(std::uint32_t area) const { return listWord(m_s.areas, area) & kChartCountBits; }
  std::uint8_t* areaWords(std::uint32_t area) { return m_s.pool.data() + listOffset(m_s.areas, area); }
  // Reads the record and writes it back whole, so the other fields of the reference survive.
  void setRefElement(std::uint32_t r, std::uint32_t element) {
    ChartReference ref = referenceAt(m_s, r);
    ref.element = element;
    setReference(m_s, r, ref);
  }

  void compactNodes() {
    const std::uint32_t nodes = recordCount(m_s.nodes, kNodeRecordSize);
    std::vector<std::uint32_t> renumbered(nodes, 0);
    std::uint32_t marked = 0;
    // The first pass only counts distinct nodes, to size the new table. References to nodes 7, 3
    // and 7 give 2, and the second pass then numbers node 7 as 1 and node 3 as 2.
    for (std::uint32_t r = 1; r < refCount(); ++r) {
      const std::uint32_t e = referenceAt(m_s, r).element;
      if (isNodeRef(e) && renumbered[wordIndex(e)] == 0) renumbered[wordIndex(e)] = ++marked;
    }
    if (marked == 0 || nodes < 2) {
      m_s.nodes.release();
      return;
    }
    ChartBytes compact;
    if (!compact.allocate(kNodeRecordSize * (std::size_t{marked} + 1))) throw std::bad_alloc();
    // Zero means not yet numbered, so the counts of the first pass must be cleared.
    std::fill(renumbered.begin(), renumbered.end(), 0u);
    std::uint32_t next = 0;
    for (std::uint32_t r = 1; r < refCount(); ++r) {
      const std::uint32_t e = referenceAt(m_s, r).element;
      if (!isNodeRef(e)) continue;
      std::uint32_t& number = renumbered[wordIndex(e)];
      if (number == 0) {
        number = ++next;
        // Still reads the old table, which stays in place until the swap at the end.
        const ChartPoint p = nodeAt(m_s, wordIndex(e));
        storeU32le(compact.data() + kNodeRecordSize * number, static_cast<std::uint32_t>(p.x));
        storeU32le(compact.data() + kNodeRecordSize * number + 4, static_cast<std::uint32_t>(p.y));
      }
      setRefElement(r, withIndex(number, e));
    }
    // Record 0 is no real node, as numbering starts at 1; it gets the unused mark in both
    // coordinates.
    storeU32le(compact.data(), static_cast<std::uint32_t>(kUnusedNode));
    storeU32le(compact.data() + 4, static_cast<std::uint32_t>(kUnusedNode));
    m_s.nodes.swap(compact);
  }

  // Line elements of areas: a one-edge line becomes its edge; other lines are
  // marked used and keep the direction of their first element. 0x80 marks
  // an element of several taken over from a flagged line.
  void collapseAreaElements() {
    // Sized by the old tables; the size of m_areaUsed later serves as the area count in
    // renumberLines.
    m_lineUsed.assign(recordCount(m_s.lines, kLineRecordSize), false);
    m_areaUsed.assign(recordCount(m_s.areas, kAreaRecordSize), false);
    for (std::uint32_t a = 1; a < m_areaUsed.size(); ++a) {
      const std::uint32_t n = areaCount(a);
      for (std::uint32_t k = n; k-- > 0;) {
        std::uint8_t* at = areaWords(a) + 4ull * k;
        const std::uint32_t word = loadU32le(at);
        // Within an area list a word without the edge bit names a line; the line bit is not set
        // there.
        if (word & kElemEdge) continue;
        const std::uint32_t line = wordIndex(word);
        const std::uint32_t flagged =
            (listWord(m_s.lines, line) & kChartFlagBit) && n > 1 ? kElemFromFlaggedLine : 0;
        const std::uint32_t elements = lineCount(line);
        if (elements == 1) {
          const std::uint32_t edge = lineElement(line, 0);
          storeU32le(at, withIndex(wordIndex(edge), kElemEdge | (edge & kElemReversed) | flagged));
        } else {
          // Marked even when no reference uses the area, because renumberLines visits the lists of
          // all areas.
          m_lineUsed[line] = true;
          const std::uint32_t first = elements > 0 ? lineElement(line, 0) : 0;
          storeU32le(at, withIndex(line, (first & kElemReversed) | flagged));
        }
      }
    }
  }

  // References to one-element areas take the element; references to
  // one-edge lines take the edge.
  void collapseReferences() {
    for (std::uint32_t r = 1; r < refCount(); ++r) {
      std::uint32_t e = referenceAt(m_s, r).element;
      if (isAreaRef(e)) {
        const std::uint32_t area = wordIndex(e);
        if (areaCount(area) == 1) {
          const std::uint32_t element = loadU32le(areaWords(area));
          // The area word tells only edge from not edge, so the reference's line bit has to be
          // supplied here.
          const std::uint32_t kind = (element & kElemEdge) ? kElemEdge : kElemLine;
          e = withIndex(wordIndex(element), e | kind | (element & kElemReversed));
        } else {
          m_areaUsed[area] = true;
        }
      }
      // Not an else branch: a reference that has just become a line reference must pass through
      // here to mark its line as used.
      if (isLineRef(e)) {
        const std::uint32_t line = wordIndex(e);
        if (lineCount(line) == 1) {
          const std::uint32_t edge = lineElement(line, 0);
          e = withIndex(wordIndex(edge), (e & ~kElemLine) | kElemEdge | (edge & kElemReversed));
        } else {
          m_lineUsed[line] = true;
        }
      }
      setRefElement(r, e);
    }
  }

  // A new table of the used records in order of first use; `use` visits
  // every use and gets the new number of the record it names.
  template <class VisitUses>
  void renumber(ChartBytes& table, const std::vector<bool>& used, VisitUses visitUses) {
    std::uint32_t marked = 0;
    for (bool u : used) marked += u ? 1 : 0;
    if (marked == 0) {
      table.release();
      return;
    }
    ChartBytes compact;
    // Areas pass through here too, so this relies on area records having the size of line records.
    if (!compact.allocate(kLineRecordSize * (std::size_t{marked} + 1))) throw std::bad_alloc();
    std::vector<std::uint32_t> renumbered(used.size(), 0);
    std::uint32_t next = 0;
    visitUses([&](std::uint32_t old) {
      std::uint32_t& number = renumbered[old];
      if (number == 0) {
        number = ++next;
        // Only the record moves; its list stays where it is in the pool, so the copied offset
        // remains valid.
        std::memcpy(compact.data() + kLineRecordSize * number, table.data() + kLineRecordSize * old, kLineRecordSize);
      }
      return number;
    });
    table.swap(compact);
  }

  void renumberLines() {
    renumber(m_s.lines, m_lineUsed, [&](auto numberOf) {
      for (std::uint32_t r = 1; r < refCount(); ++r) {
        const std::uint32_t e = referenceAt(m_s, r).element;
        if (isLineRef(e)) setRefElement(r, withIndex(numberOf(wordIndex(e)), e));
      }
      for (std::uint32_t a = 1; a < m_areaUsed.size(); ++a) {
        for (std::uint32_t k = areaCount(a); k-- > 0;) {
          std::uint8_t* at = areaWords(a) + 4ull * k;
          const std::uint32_t word = loadU32le(at);
          if (!(word & kElemEdge)) storeU32le(at, withIndex(numberOf(wordIndex(word)), word));
        }
      }
    });
  }

  void renumberAreas() {
    // Areas are named by references alone, so one pass over these finds each use.
    renumber(m_s.areas, m_areaUsed, [&](auto numberOf) {
      for (std::uint32_t r = 1; r < refCount(); ++r) {
        const std::uint32_t e = referenceAt(m_s, r).element;
        if (isAreaRef(e)) setRefElement(r, withIndex(numberOf(wordIndex(e)), e));
      }
    });
  }

  ChartStore& m_s;
  std::vector<bool> m_lineUsed;
  std::vector<bool> m_areaUsed;
};

}  // namespace

// Each element word must name a record that its table holds, since the indexes go straight into
// the tables and the mark vectors.
void compactImportedTopology(ChartStore& store) { TopologyCompaction(store).run(); }

}  // namespace runtime::detail

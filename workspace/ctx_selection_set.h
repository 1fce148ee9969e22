#pragma once
// CtxSelectionSet: the editor's set of highlighted elements under the
// cursor, with the band mode of its rubber band. What the edit prompts read
// of it: the number of entries, the kind of the first and second entries
// and the band mode. Drawing the entries and the band is the view's.

#include <cstdint>
#include <vector>

struct _chart_;

// Entry kinds.
inline constexpr int kCtxSelectNode = 1;
inline constexpr int kCtxSelectEdge = 2;
inline constexpr int kCtxSelectVertex = 258;  // a vertex of an edge

class CtxSelectionSet {
 public:
  struct Entry {
    int kind = 0;
    std::int32_t index = 0;
    std::int32_t subIndex = 0;
    _chart_* chart = nullptr;
  };

  void Add(const Entry& entry) { m_entries.push_back(entry); }
  void ClearAll() { m_entries.clear(); }
  int Count() const { return static_cast<int>(m_entries.size()); }
  // The kind of entry i (0-based), 0 past the end.
  int KindAt(int i) const { return i >= 0 && i < Count() ? m_entries[static_cast<std::size_t>(i)].kind : 0; }
  const std::vector<Entry>& Entries() const { return m_entries; }

  // The edge sub-mode the rubber band follows; setting it ends a drawn band.
  int GetBandMode() const { return m_bandMode; }
  void SetBandMode(int mode) { m_bandMode = mode; }

 private:
  std::vector<Entry> m_entries;
  int m_bandMode = 0;
};

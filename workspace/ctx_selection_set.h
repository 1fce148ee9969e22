#pragma once
// CtxSelectionSet: the editor's set of highlighted elements under the
// cursor, with its rubber band. Entries are (kind, index, sub-index, chart).
// The band joins anchor points to the cursor in one of the edge sub-modes'
// figures; it is kept as state (anchors as chart points, the cursor as a
// view point) and drawn from that state on each paint, so moving it only
// asks the view to repaint.

#include <cstdint>
#include <vector>

#include "chart/model/chart_types.h"
#include "platform/gdi/handles.h"

struct _chart_;

// Entry kinds.
inline constexpr int kCtxSelectNode = 1;
inline constexpr int kCtxSelectEdge = 2;
inline constexpr int kCtxSelectVertex = 258;  // a vertex of an edge

// Band modes (the edge sub-modes, and 7 for a segment target).
inline constexpr int kBandLines = 0;
inline constexpr int kBandAxisOrDiagonal = 2;
inline constexpr int kBandCircleFixed = 3;
inline constexpr int kBandArcFromFixed = 4;
inline constexpr int kBandRectangle = 5;
inline constexpr int kBandCircle = 6;
inline constexpr int kBandSegment = 7;
inline constexpr int kBandCentreCircle = 8;
inline constexpr int kBandArc = 9;

// P moved onto the horizontal, vertical or 45-degree line through R: within
// 30 degrees of the horizontal (|dy/dx| below tan 30) y becomes R's, beyond
// 60 degrees x becomes R's, between them (both bounds included) P goes onto
// the diagonal at the truncated distance sqrt((dx^2 + dy^2) / 2) each way.
_xy_ SnapToAxisOrDiagonal(const _xy_& reference, const _xy_& point);

// What the set needs of its document: points of charts as view points, the
// document's start node, the "PromptCursor" setting and repaints.
class CtxSelectionHost {
 public:
  virtual ~CtxSelectionHost() = default;
  virtual _xy_ ChartPointToView(const _xy_& point, _chart_* chart) = 0;
  virtual bool HasStartNode() const = 0;
  virtual bool PromptCursorOn() const = 0;
  // The highlight changed (repaint the views' highlighting).
  virtual void HighlightChanged() = 0;
  // The band moved or changed its figure.
  virtual void BandChanged() = 0;
};

class CtxSelectionSet {
 public:
  struct Entry {
    int kind = 0;
    std::int32_t index = 0;
    std::int32_t subIndex = 0;
    _chart_* chart = nullptr;
    bool operator==(const Entry&) const = default;
  };

  void SetHost(CtxSelectionHost* host) { m_host = host; }

  void Add(const Entry& entry);
  // Ends the band; a set that held entries asks for a repaint; empties it.
  void ClearAll();
  int Count() const { return static_cast<int>(m_entries.size()); }
  // Kind or index of entry i; -1 when the set is empty, 0 past its end.
  int KindAt(int i) const;
  std::int32_t IndexAt(int i) const;
  const Entry& At(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
  const std::vector<Entry>& Entries() const { return m_entries; }
  // The chart point of an entry: a node's position, a vertex of an edge, an
  // edge's first vertex; (0, 0) for anything else.
  static _xy_ EntryPoint(const Entry& entry);

  // --- The rubber band -----------------------------------------------------------
  // Anchors are the points of the given entries; the fixed point defaults to
  // the first anchor. The band is drawn at the last cursor point.
  void StartBand(int anchorCount, const int* anchorEntries, int mode, const _xy_* fixedChartPoint = nullptr);
  // The figure changes; a drawn band is erased first.
  void SetBandMode(int mode);
  int GetBandMode() const { return m_bandMode; }
  // Erases a drawn band and forgets the anchors.
  void EndBand();
  // The cursor moved (view point): in mode 2 the point snaps to the axes and
  // diagonals of the fixed point; circle modes without a start node fall
  // back to lines. Only while a band is active.
  void MoveBand(const _xy_& viewPoint);
  // Draws the band with a one-pixel black pen; nothing when it is not active.
  void DrawBand(platform::gdi::HDC dc);
  bool IsBandActive() const { return m_bandActive; }
  bool IsBandDrawn() const { return m_bandDrawn; }
  const _xy_& BandCursor() const { return m_cursor; }
  const std::vector<_xy_>& BandAnchors() const { return m_anchors; }

 private:
  _xy_ toView(const _xy_& chartPoint, _chart_* chart) const;
  void changed();

  std::vector<Entry> m_entries;
  CtxSelectionHost* m_host = nullptr;
  int m_bandMode = 0;
  bool m_bandActive = false;
  bool m_bandDrawn = false;
  std::vector<_xy_> m_anchors;  // chart points
  _chart_* m_bandChart = nullptr;
  _xy_ m_fixed{};               // chart point
  bool m_cursorKnown = false;
  _xy_ m_cursor{};              // view point
};

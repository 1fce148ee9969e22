#pragma once
// "Spatial layers": which kinds of spatial elements the editor draws over
// the chart (the "ShowMode" word). Each line toggles when selected; lines
// and areas are offered only with full topology.

#include <QDialog>

#include <cstdint>

class QListWidget;

inline constexpr int kMetricLayersDialogId = 951;
inline constexpr int kMetricLayersListId = 952;
inline constexpr int kMetricLayersSelectAllId = 953;
inline constexpr int kMetricLayersUnselectAllId = 954;

class MetricLayersDialog : public QDialog {
 public:
  MetricLayersDialog(std::uint32_t word, bool linesAndAreas, QWidget* parent = nullptr);

  std::uint32_t Word() const { return m_word; }
  // Line n toggles its layer (the edges and soundings share bit 0x2).
  void ToggleLine(int line);
  void SelectAll();
  void UnselectAll();
  QListWidget* List() const { return m_list; }

  // The word's next value when a line is toggled (no widget needed).
  static std::uint32_t Toggled(std::uint32_t word, int line);

 private:
  void refreshTexts();
  int lineCount() const { return m_linesAndAreas ? 5 : 3; }

  std::uint32_t m_word;
  bool m_linesAndAreas;
  QListWidget* m_list = nullptr;
  bool m_rowJustChanged = false;
  bool m_pressChangedRow = false;
};

#pragma once
// Keeps the controls of a resizable window in place as it is resized: each
// registered control's edges follow a share (in percent) of the window's
// growth since the controls were registered. Optionally a size grip in the
// bottom-right corner, and a minimum and maximum size of the window.
// Qt layouts would not keep this arithmetic; the window's resize events drive it.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSizeGrip>
#include <cstdint>
#include <list>
#include <optional>
#include <vector>


class QWidget;

// A rectangle with exclusive right and bottom edges.
struct SizingRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SizingRect&) const = default;
};

struct SizingPercent {
  std::uint8_t left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const SizingPercent&) const = default;
};

// The shares of a horizontal and a vertical mode: 1 stretches, 2 moves with
// the right or bottom edge, 3 moves by half the growth, any other stays.
SizingPercent SizingModes(int horizontal, int vertical);
// Where an entry registered at base goes when the window grew by dx, dy
// (integer arithmetic, truncating towards zero).
SizingRect LaidOutRect(const SizingRect& base, const SizingPercent& percent, int dx, int dy);

class CSizingControlsManager : public QObject {
 public:
  static constexpr int kGripId = 77772;

  CSizingControlsManager() = default;
  ~CSizingControlsManager() override { Release(); }

  // The window whose controls are kept; its size now (or the given one) is
  // the base the growth is measured from. With a grip, one is made.
  void Attach(QWidget* window, bool createGrip, std::optional<QSize> baseSize = std::nullopt);
  // Refused (false) when the maximum is below the minimum or has a 0
  // component; with applyNow the window is brought into range about its centre.
  bool SetMinMaxSize(QSize minimum, QSize maximum, bool applyNow);
  void AddControl(QWidget* control, int horizontal, int vertical);
  void AddControlById(int id, int horizontal, int vertical);
  // A registered control takes the new shares and is re-based.
  void AddControlPercent(QWidget* control, int left, int right, int top, int bottom);
  // Another window that shares the entry of control (moved there at once).
  void AddWindow(QWidget* control, QWidget* other);
  // The layout for a new client size; a minimised window moves nothing.
  void OnSize(bool minimised, int width, int height);
  void Release();
  QSizeGrip* Grip() const { return m_grip; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    SizingPercent percent;
    SizingRect base;
    SizingRect current;
    std::vector<QPointer<QWidget>> windows;
  };
  Entry* FindEntry(const QWidget* control);

  QPointer<QWidget> m_window;
  std::list<Entry> m_entries;  // newest first
  QSize m_base;
  QSize m_minimum{0, 0};
  QSize m_maximum{0, 0};
  QPointer<QSizeGrip> m_grip;
};

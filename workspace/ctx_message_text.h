#pragma once
// The text of a message view without its window: the lines in the form the
// lists write them ("\r\n" line ends), the element each line is about, and
// the fill limit past which the view shows one notice and takes nothing more
// until it is cleared.

#include <string>
#include <string_view>
#include <vector>

#include "support/geodesy/geod_types.h"

// What one line is about: the first five fields of a message record.
struct CtxLineReference {
  int kind = 0;
  int index = -1;
  int extra = 0;
  int reserved1 = 0;
  int reserved2 = 0;
  bool operator==(const CtxLineReference&) const = default;
};

class CtxMessageText {
 public:
  // The text the view holds at most (the control has no limit of its own),
  // and the room kept for the notice that ends a full view.
  static constexpr int kTextLimit = 8 * 1024 * 1024;
  static constexpr int kNoticeReserve = 7168;
  static constexpr const char* kFullNotice = "\r\n\r\n*** Too many messages... No memory to show the rest... ***\r\n";
  // A longer text is read only this far for a position.
  static constexpr int kLongestPositionText = 495;

  // The fill limit is the limit less kNoticeReserve (tests set small ones).
  void SetTextLimit(int limit);
  // Appends the line (its "\r\n" added) and one reference for every line it
  // makes, so the references stay aligned with the shown lines. Returns the
  // text appended: the line, the notice once the fill limit is reached, or
  // nothing while full.
  std::string AddLine(const std::string& line, const CtxLineReference& reference);
  // Text, references and the full state emptied.
  void Clear();

  const std::string& Text() const { return m_text; }
  const std::vector<CtxLineReference>& References() const { return m_references; }
  bool IsFull() const { return m_full; }

  // " ERROR LG0200: ", " Warning TG5001: " or empty.
  static std::string CodePrefix(int code);
  // The position the text names (a latitude, a ":" and a longitude as
  // blank-separated words, as the geometry test writes " -- lat : lon"),
  // read in its first kLongestPositionText characters. False when none.
  static bool FindGeoPoint(std::string_view text, GeodGeoPoint& point);
  // The text as the window shows it: "\r\n" and a lone "\r" become "\n".
  static std::string ShownText(std::string_view text);

 private:
  std::string m_text;
  std::vector<CtxLineReference> m_references;
  bool m_full = false;
  int m_fillLimit = kTextLimit - kNoticeReserve;
};

#include "workspace/ctx_message_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "appcore/coordinate_text.h"

void CtxMessageText::SetTextLimit(int limit) { m_fillLimit = limit - kNoticeReserve; }

void CtxMessageText::Clear() {
  m_text.clear();
  m_references.clear();
  m_full = false;
}

std::string CtxMessageText::AddLine(const std::string& line, const CtxLineReference& reference) {
  if (m_full) return {};
  if (static_cast<long long>(m_text.size()) >= m_fillLimit) {
    m_full = true;
    m_text += kFullNotice;
    return kFullNotice;
  }
  const std::string added = line + "\r\n";
  const std::string shown = ShownText(added);
  m_references.insert(m_references.end(), static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')),
                      reference);
  m_text += added;
  return added;
}

std::string CtxMessageText::ShownText(std::string_view text) {
  // Every line shown passes here (twice): the text between carriage returns
  // is copied a run at a time.
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', at)) {
    shown.append(text.data() + at, cr - at);
    shown.push_back('\n');
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  shown.append(text.data() + at, text.size() - at);
  return shown;
}

std::string CtxMessageText::CodePrefix(int code) {
  if (code == 0) return {};
  const long long magnitude = std::llabs(static_cast<long long>(code));
  const char* letters = magnitude <= 200 ? "LG" : magnitude < 5001 ? "GG" : "TG";
  char text[48];
  std::snprintf(text, sizeof text, code > 0 ? " ERROR %s%04lld: " : " Warning %s%04lld: ", letters, magnitude);
  return text;
}

// Three states: a latitude is looked for, then the colon, then the longitude;
// a word that breaks the pattern is tried again as a latitude.
bool CtxMessageText::FindGeoPoint(std::string_view text, GeodGeoPoint& point) {
  std::istringstream words(std::string(text.substr(0, kLongestPositionText)));
  std::string token;
  int state = 0;
  double latitude = 0;
  while (words >> token) {
    if (state == 1) {
      if (token == ":") {
        state = 2;
        continue;
      }
      state = 0;
    }
    double angle = 0;
    if (state == 0) {
      if (ParseCoordinateText(token, &angle) && angle >= -M_PI / 2 && angle <= M_PI / 2) {
        latitude = angle;
        state = 1;
      }
      continue;
    }
    if (ParseCoordinateText(token, &angle) && angle >= -M_PI && angle <= M_PI) {
      point = {latitude, angle};
      return true;
    }
    state = 0;
  }
  return false;
}

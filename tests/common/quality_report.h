#pragma once
// The "Error!" lines of a QNM_QC report and the committed lists of the lines
// a region's package cannot avoid (tests/data/qc/<region>-expected-errors.txt,
// e.g. liechtenstein: a shell pattern, " ## ", the reason).

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace kwtest {

// The lines of a report (UTF-16 little-endian with a byte-order mark, or plain
// bytes), without leading tabs and trailing blanks.
inline std::vector<std::string> reportLines(const std::string& bytes) {
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
      const unsigned unit = static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8;
      text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
  } else {
    text = bytes;
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line.erase(0, line.find_first_not_of('\t'));
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The "Error!" lines of a report.
inline std::vector<std::string> reportErrorLines(const std::string& bytes) {
  std::vector<std::string> lines = reportLines(bytes);
  std::erase_if(lines, [](const std::string& line) { return line.find("Error!") == std::string::npos; });
  return lines;
}

// The main InfRouter's total road length in kilometres as the report states
// it, or -1 when the report has no such line.
inline double mainRouterKilometres(const std::string& bytes) {
  const std::string lead = "Main infrouter has ";
  for (const std::string& line : reportLines(bytes)) {
    const std::size_t quote = line.find(" total length '");
    if (line.rfind(lead, 0) == 0 && quote != std::string::npos) return std::atof(line.c_str() + quote + 15);
  }
  return -1;
}

// The patterns of the committed list of a region's expected errors
// (tests/data/qc/<region>-expected-errors.txt).
inline std::vector<std::string> expectedErrorPatterns(const std::string& region) {
  std::vector<std::string> patterns;
  std::ifstream list(testDataDir() / "qc" / (region + "-expected-errors.txt"));
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') patterns.push_back(line.substr(0, line.find(" ## ")));
  return patterns;
}

// The sample region's list.
inline std::vector<std::string> sampleExpectedErrorPatterns() { return expectedErrorPatterns("liechtenstein"); }

inline bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& line) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return fnmatch(pattern.c_str(), line.c_str(), 0) == 0; });
}

// The reported lines that no pattern of the list matches.
inline std::vector<std::string> linesOffTheList(const std::vector<std::string>& lines,
                                                const std::vector<std::string>& patterns) {
  std::vector<std::string> off;
  for (const std::string& line : lines)
    if (!matchesAnyPattern(patterns, line)) off.push_back(line);
  return off;
}

// The patterns of the list that no reported line matches any more.
inline std::vector<std::string> patternsNoLongerMet(const std::vector<std::string>& lines,
                                                    const std::vector<std::string>& patterns) {
  std::vector<std::string> unmet;
  for (const std::string& pattern : patterns)
    if (std::none_of(lines.begin(), lines.end(), [&](const std::string& line) { return matchesAnyPattern({pattern}, line); }))
      unmet.push_back(pattern);
  return unmet;
}

}  // namespace kwtest

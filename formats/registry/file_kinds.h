#pragma once
// Which loader a chart file takes, chosen by the extension of its name, and
// the name under which the file is opened.

#include <string>

// Kind bits of an open request; only DCF and S-57/DX90 have loaders, the
// others open (or reference) a registered chart of the name without loading.
enum LoadKindBits : unsigned {
  LOAD_KIND_ATCN = 0x02,    // ".@cn"
  LOAD_KIND_DCF = 0x04,     // ".dcf", no extension, or one longer than 4 characters
  LOAD_KIND_LETTER = 0x08,  // a dot and one letter A-G or Z
  LOAD_KIND_C93 = 0x10,     // ".c93"
  LOAD_KIND_S57 = 0x20,     // ".000", ".ddf"
  LOAD_KIND_C00 = 0x40,     // ".c00"
};

namespace formats::registry {

struct ChartFileKind {
  enum Route { kRefused, kChart, kPicture };
  Route route = kRefused;
  unsigned kindBits = 0;
  std::string path;  // the path to open: a one-letter extension upper-cased
};

// The route of a path by its extension, compared without regard to case.
ChartFileKind chooseFileKind(const std::string& path);

// The path of the file a name stands for: the first match of a wild-card
// file part (or of a name in another letter case) in its folder, written as
// on disk; the given path when nothing matches.
std::string resolveChartPath(const std::string& path);

}  // namespace formats::registry

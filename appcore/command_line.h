#pragma once
// The workbench's command line: keys ("-name:value" or "/name:value") and
// switches ("-name"), each word on its own, compared without regard to case.
// A script path selects the script mode, else a source path the batch
// conversion, else the window opens (on the plain word, when one was given).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/export_options.h"

namespace appcore {

inline constexpr int kMaxExcludedClasses = 256;
inline constexpr std::int32_t kDefaultCellSize = 0x40000;

struct CommandLineInfo {
  std::vector<std::int32_t> excludedClasses;  // at most 256; further numbers are dropped
  std::string sourcePath;                     // "mp:"
  std::string outputPath;                     // "qnm:"
  std::string loadRule = "PolishConverter.shm";
  std::string saveRule = "POICategories.shm";
  std::string language = "RU";                // at most 15 characters, upper case
  std::string overviewName;                   // at most 63
  std::string mainTown;                       // at most 63
  std::string scriptPath;                     // "script:"
  std::string logPath;                        // "log:"
  std::string scriptSourcePath;               // "srcpath:"
  std::string title;                          // at most 127
  std::string localTitle;                     // at most 127
  std::string fontName;                       // at most 47
  std::uint32_t loadFlags = 0;
  std::int32_t codePage = -1;                 // -1: none given
  std::int32_t cellSize = kDefaultCellSize;
  std::uint32_t exportFlags = export_options::kBatchBase;
  std::int32_t scale = 10000;
  std::int32_t maxDisplayScale = 0;
  std::int32_t uniqueId = 0;
  std::int32_t versionMajor = 0;
  std::int32_t versionMinor = 0;
  bool routerWithoutGrid = false;             // "ovrv": the grid-information router value becomes 1
  std::string fileToOpen;                     // a plain word: the file the window opens

  // Reads one word of the command line.
  void parseParam(std::string_view word);
  bool wantsScript() const { return !scriptPath.empty(); }
  bool wantsConversion() const { return scriptPath.empty() && !sourcePath.empty(); }
};

// Reads every word; cellSize starts at the given default (the setting
// "Settings"/"Save2QNMCellSize").
CommandLineInfo parseCommandLine(const std::vector<std::string>& words, std::int32_t defaultCellSize = kDefaultCellSize);

// A decimal integer at the start of the text as the C library reads it (0
// when there is none).
std::int32_t commandLineNumber(std::string_view text);

}  // namespace appcore

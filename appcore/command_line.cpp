/*
 * Turns the words of a command line into one CommandLineInfo. parseCommandLine sets the default
 * cell size and hands each word to parseParam, which removes the leading '-' or '/' and offers the
 * rest first to applyKey, then to applySwitch. Both write straight into the same object, so a
 * repeated key overwrites its field, while switch flags and excluded classes add up over the
 * words. A '-' word that neither accepts is dropped without a report.
 */
#include "appcore/command_line.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace appcore {
namespace {

// Prefix test: only the word is folded to lower case, so every key and switch name passed in must
// itself be lower case.
bool keyMatches(std::string_view word, std::string_view key) {
  if (word.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != key[i]) return false;
  return true;
}

bool switchMatches(std::string_view word, std::string_view name) {
  return word.size() == name.size() && keyMatches(word, name);
}

// Texts the command line keeps in fixed fields keep their cuts (field size
// less the terminator); paths live in strings and are never cut.
std::string cutText(std::string_view value, std::size_t fieldSize) {
  return std::string(value.substr(0, fieldSize - 1));
}

// The error_code overload reports a failure without throwing, and the text is then kept as given.
// An empty value stays empty, so "-mp:" alone does not count as a source path in wantsConversion.
std::string absoluteOrAsGiven(std::string_view value) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(value), error);
  return error || value.empty() ? std::string(value) : path.string();
}

// "excl:1:2:5": every number after a ':'; zeros and words that are no number
// are skipped, numbers past the list's room dropped.
void appendExcludedClasses(std::vector<std::int32_t>& classes, std::string_view value) {
  // The whole tail is passed on because the number reading stops at the next ':' by itself;
  // ":7:0:9" adds 7 and 9.
  for (std::size_t colon = value.find(':'); colon != std::string_view::npos; colon = value.find(':', colon + 1)) {
    const std::int32_t number = commandLineNumber(value.substr(colon + 1));
    if (number != 0 && classes.size() < static_cast<std::size_t>(kMaxExcludedClasses)) classes.push_back(number);
  }
}

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct SwitchRule {
  const char* name;
  std::uint32_t loadFlags;    // added
  std::uint32_t exportFlags;  // added
};

constexpr SwitchRule kSwitches[] = {
    {"ruleaddress", 0x80, 0},  {"lineaddress", 0x1000, 0}, {"rulespeed", 0x200, 0},
    {"createlevels", 0x800, 0}, {"baseonly", 0x2000, 0},   {"nobuilds", 0x4000, 0},
    {"multilevels", 0x2000, export_options::kMultiLevel},
    {"keepdcf", 0, export_options::kKeepDcf},
    {"nooldpoi", 0, export_options::kSettlementPoisOnly},
};

bool applySwitch(CommandLineInfo& info, std::string_view word) {
  for (const SwitchRule& rule : kSwitches) {
    if (!switchMatches(word, rule.name)) continue;
    info.loadFlags |= rule.loadFlags;
    info.exportFlags |= rule.exportFlags;
    return true;
  }
  // Stands outside the table because it also sets a field that is no flag.
  if (switchMatches(word, "ovrv")) {
    info.exportFlags |= export_options::kOverviewOnly;
    info.routerWithoutGrid = true;
    return true;
  }
  // The one switch that takes a bit away: the starting word 0x5013 becomes 0x1013.
  if (switchMatches(word, "oldkwmap")) {
    info.exportFlags &= ~export_options::kRoadGraph;
    return true;
  }
  return false;
}

// Returns true once a key has taken the word, even when its value is empty. Each key ends in its
// only ':', so none is a prefix of another and the order of the tests does not matter.
bool applyKey(CommandLineInfo& info, std::string_view word) {
  struct TextKey {
    const char* key;
    std::string CommandLineInfo::*field;
    std::size_t fieldSize;  // 0: a path, made absolute; 1: a path kept as given
  };
  static const TextKey kTextKeys[] = {
      {"srcpath:", &CommandLineInfo::scriptSourcePath, 0}, {"mp:", &CommandLineInfo::sourcePath, 0},
      {"qnm:", &CommandLineInfo::outputPath, 0},           {"loadrule:", &CommandLineInfo::loadRule, 0},
      {"saverule:", &CommandLineInfo::saveRule, 0},        {"script:", &CommandLineInfo::scriptPath, 1},
      {"log:", &CommandLineInfo::logPath, 1},              {"overview:", &CommandLineInfo::overviewName, 64},
      {"maintown:", &CommandLineInfo::mainTown, 64},       {"title:", &CommandLineInfo::title, 128},
      {"loctitle:", &CommandLineInfo::localTitle, 128},    {"fontname:", &CommandLineInfo::fontName, 48},
  };
  for (const TextKey& key : kTextKeys) {
    const std::size_t length = std::char_traits<char>::length(key.key);
    if (!keyMatches(word, key.key)) continue;
    const std::string_view value = word.substr(length);
    if (key.fieldSize == 0)
      info.*key.field = absoluteOrAsGiven(value);
    else if (key.fieldSize == 1)
      info.*key.field = std::string(value);
    else
      info.*key.field = cutText(value, key.fieldSize);
    return true;
  }
  struct NumberKey {
    const char* key;
    std::int32_t CommandLineInfo::*field;
  };
  static const NumberKey kNumberKeys[] = {
      {"codepage:", &CommandLineInfo::codePage}, {"cellsize:", &CommandLineInfo::cellSize},
      {"scale:", &CommandLineInfo::scale},       {"scamax:", &CommandLineInfo::maxDisplayScale},
      {"uniqueid:", &CommandLineInfo::uniqueId},
  };
  for (const NumberKey& key : kNumberKeys) {
    if (!keyMatches(word, key.key)) continue;
    // A key without a number stores 0 over the default; "codepage:" leaves 0, not the -1 that
    // means none given.
    info.*key.field = commandLineNumber(word.substr(std::char_traits<char>::length(key.key)));
    return true;
  }
  if (keyMatches(word, "lang:")) {
    info.language = upperCase(cutText(word.substr(5), 16));
    return true;
  }
  // Major and minor are separate integers, not a decimal fraction: "version:4.25" gives 4 and 25,
  // "version:4.05" gives 4 and 5, and "version:4" gives 4 and 0.
  if (keyMatches(word, "version:")) {
    const std::string_view value = word.substr(8);
    info.versionMajor = commandLineNumber(value);
    const std::size_t dot = value.find('.');
    info.versionMinor = dot == std::string_view::npos ? 0 : commandLineNumber(value.substr(dot + 1));
    return true;
  }
  // Both keys fill the same list and set the exclusion bit, even if no number follows;
  // "subrouter:" adds the secondary router bit, turning 0x5013 into 0x5193.
  const bool subRouter = keyMatches(word, "subrouter:");
  if (subRouter || keyMatches(word, "excl:")) {
    // The list starts after the key's own ':' so "excl:3" takes 3.
    appendExcludedClasses(info.excludedClasses, word.substr(subRouter ? 9 : 4));
    info.exportFlags |= export_options::kExcludeRoadClasses | (subRouter ? export_options::kSecondaryRouter : 0);
    return true;
  }
  return false;
}

}  // namespace

std::int32_t commandLineNumber(std::string_view text) {
  // strtol needs a terminated string, which a string_view does not promise, hence the copy of at
  // most 32 characters.
  const std::string copy(text.substr(0, 32));
  return static_cast<std::int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

void CommandLineInfo::parseParam(std::string_view word) {
  // Must come first, since front() on an empty view is undefined.
  if (word.empty()) return;
  if (word.front() != '-' && word.front() != '/') {
    fileToOpen = std::string(word);
    return;
  }
  const std::string_view body = word.substr(1);
  // Keys and switches go before the path case, so "/mp:x" sets the source path while "/home/a"
  // falls through and is kept whole, slash included, as the file to open.
  if (applyKey(*this, body) || applySwitch(*this, body)) return;
  // A '/' word that is no key is a path on this system.
  if (word.front() == '/') fileToOpen = std::string(word);
}

CommandLineInfo parseCommandLine(const std::vector<std::string>& words, std::int32_t defaultCellSize) {
  CommandLineInfo info;
  // Set before the words are read, so that a "cellsize:" word wins over the caller's default.
  info.cellSize = defaultCellSize;
  for (const std::string& word : words) info.parseParam(word);
  return info;
}

}  // namespace appcore

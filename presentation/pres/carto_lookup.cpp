// Lookups of the cartographic-object tables by code name.

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>

#include "presentation/pres/carto_tables.h"

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 may have.
std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Every name of a ", "-separated list, upper-cased, to its row.
template <typename Row>
std::unordered_map<std::string, const Row*> expandNames(const Row* rows, std::size_t count) {
  // The keys are owned strings, but the values point into the table itself, so the rows must
  // outlive the index.
  std::unordered_map<std::string, const Row*> index;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view names = rows[i].names;
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      std::string_view name = names.substr(0, comma);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      // emplace keeps the entry already there, so a name listed twice resolves to its earliest
      // row.
      index.emplace(upperCase(name), &rows[i]);
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return index;
}

const std::unordered_map<std::string, const PresCartoLineRow*>& lineIndex() {
  // Built on the first call and kept for the life of the process; the language makes this
  // initialisation happen once even with concurrent callers.
  static const auto index = expandNames(PRES_CARTO_LINES, PRES_CARTO_LINE_ROWS);
  return index;
}

const std::unordered_map<std::string, const PresCartoSymbolRow*>& symbolIndex() {
  static const auto index = expandNames(PRES_CARTO_SYMBOLS, PRES_CARTO_SYMBOL_ROWS);
  return index;
}

template <typename Row>
const Row* findIn(const std::unordered_map<std::string, const Row*>& index, const char* code) {
  if (!code) return nullptr;
  // The index holds upper-cased keys, so the code has to go through the same conversion to match.
  const auto found = index.find(upperCase(code));
  return found == index.end() ? nullptr : found->second;
}

}  // namespace

const PresCartoLineRow* Pres_FindCartoLine(const char* code) { return findIn(lineIndex(), code); }

const PresCartoSymbolRow* Pres_FindCartoSymbols(const char* code) { return findIn(symbolIndex(), code); }

const PresCartoAreaRow* Pres_FindCartoArea(const char* code) {
  if (!code) return nullptr;
  const std::string wanted = upperCase(code);
  // Area rows carry one name each, so the whole name is compared in a linear scan, without
  // splitting at commas.
  for (std::size_t i = 0; i < PRES_CARTO_AREA_ROWS; ++i)
    if (upperCase(PRES_CARTO_AREAS[i].name) == wanted) return &PRES_CARTO_AREAS[i];
  return nullptr;
}

std::size_t Pres_CartoLineNameCount() { return lineIndex().size(); }

std::size_t Pres_CartoSymbolNameCount() { return symbolIndex().size(); }

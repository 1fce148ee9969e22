#pragma once
// The built-in tables of the cartographic objects and their lookups by
// code name, without regard to case. Rows that list several names share
// their words; the names are expanded into one index on first use.

#include <cstddef>
#include <cstdint>

struct PresCartoLineRow {
  const char* names;  // ", "-separated
  int colour;
  int style;
  int width;
};
struct PresCartoAreaRow {
  const char* name;
  int colour;
  std::uint32_t second;
};
struct PresCartoSymbolRow {
  const char* names;  // ", "-separated
  int count;
  int symbols[3][2];  // colour, symbol number
};

extern const PresCartoLineRow PRES_CARTO_LINES[];
extern const std::size_t PRES_CARTO_LINE_ROWS;
extern const PresCartoAreaRow PRES_CARTO_AREAS[];
extern const std::size_t PRES_CARTO_AREA_ROWS;
extern const PresCartoSymbolRow PRES_CARTO_SYMBOLS[];
extern const std::size_t PRES_CARTO_SYMBOL_ROWS;

// The row of a code name, or null.
const PresCartoLineRow* Pres_FindCartoLine(const char* code);
const PresCartoAreaRow* Pres_FindCartoArea(const char* code);
const PresCartoSymbolRow* Pres_FindCartoSymbols(const char* code);
// Distinct names of the line and symbol tables once expanded.
std::size_t Pres_CartoLineNameCount();
std::size_t Pres_CartoSymbolNameCount();

#pragma once
// Presentation words and the tables behind them. A word names one record of
// drawing parameters (a symbol, a line style, an area fill, a text ...) kept
// once in the record pool of its kind: bits 8 to 31 hold the record's 1-based
// index, bits 0 to 7 the kind. Kind 130 carries a value in bits 8 to 31
// instead of an index; the word 0 is "no word".

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/tool/name_list.h"
#include "support/tool/record_pool.h"

class gsObject_t;
class SymbolObjectList;

using PresWord = std::uint32_t;

enum PresWordKind : std::uint8_t {
  PRES_KIND_SYMBOL = 1,
  PRES_KIND_LINE = 2,
  PRES_KIND_PATTERN_LINE = 3,
  PRES_KIND_AREA_FILL = 4,
  PRES_KIND_VECTOR = 5,
  PRES_KIND_ARC = 6,
  PRES_KIND_TEXT_STYLE = 7,
  PRES_KIND_SOUNDING_GROUP = 8,
  PRES_KIND_9 = 9,  // kept and encoded, not drawn by the chart drawing
  PRES_KIND_TEXT = 10,
  PRES_KIND_TEXT_STRING = 11,
  PRES_KIND_SYMBOL_OBJECT = 12,
  PRES_KIND_VALUE = 130,
};

// Record sizes in bytes of the pooled kinds.
inline constexpr std::size_t PRES_SYMBOL_SIZE = 8;
inline constexpr std::size_t PRES_LINE_SIZE = 8;
inline constexpr std::size_t PRES_PATTERN_LINE_SIZE = 38;
inline constexpr std::size_t PRES_AREA_FILL_SIZE = 8;
inline constexpr std::size_t PRES_VECTOR_SIZE = 8;
inline constexpr std::size_t PRES_ARC_SIZE = 22;
inline constexpr std::size_t PRES_TEXT_STYLE_SIZE = 60;
inline constexpr std::size_t PRES_SOUNDING_GROUP_SIZE = 14;
inline constexpr std::size_t PRES_KIND_9_SIZE = 32;
inline constexpr std::size_t PRES_TEXT_SIZE = 22;

constexpr PresWordKind Pres_WordKind(PresWord word) { return static_cast<PresWordKind>(word & 0xFF); }
constexpr std::uint32_t Pres_WordIndex(PresWord word) { return word >> 8; }
constexpr PresWord Pres_MakeWord(std::uint32_t index, PresWordKind kind) { return index << 8 | kind; }

// The word tables of a presentation library (and the drawing library's
// global set): one record pool per pooled kind, the text list and the
// symbol object list. Records are never removed, so one record keeps its
// word for the life of the tables.
struct PresTables {
  PresTables();
  ~PresTables();
  PresTables(const PresTables&) = delete;
  PresTables& operator=(const PresTables&) = delete;

  int capacity = 0;
  ToolRecordPool* pools[10] = {};  // in the order of PresTables' table numbers 1 to 10
  ToolNameList* texts = nullptr;
  std::unique_ptr<SymbolObjectList> symbolObjects;
};

// Makes the tables with pools of the capacity (records per block): 0,
// DRAW_ERR_BAD_ARGUMENT for null tables or a capacity below 1,
// DRAW_ERR_NO_MEMORY when a table cannot be made (nothing is kept then).
int Draw_CreateTables(PresTables* tables, int capacity);
// Frees the pools, the text list and the symbol objects.
void Draw_FreeTables(PresTables* tables);

// Encoders: the word of a record, adding the record when the pool has no
// equal one. A null record gives 0; a record that cannot be stored gives a
// word with index 0.
PresWord Draw_EncodeSymbol(PresTables* tables, const void* record);
PresWord Draw_EncodeLine(PresTables* tables, const void* record);
PresWord Draw_EncodePatternLine(PresTables* tables, const void* record);
PresWord Draw_EncodeAreaFill(PresTables* tables, const void* record);
PresWord Draw_EncodeSoundingGroup(PresTables* tables, const void* record);
PresWord Draw_EncodeText(PresTables* tables, const void* record);
PresWord Draw_EncodeArc(PresTables* tables, const void* record);
PresWord Draw_EncodeVector(PresTables* tables, const void* record);
PresWord Draw_EncodeTextStyle(PresTables* tables, const void* record);
PresWord Draw_EncodeKind9(PresTables* tables, const void* record);
// A zero-terminated text in the text list.
PresWord Draw_EncodeTextString(PresTables* tables, const void* text);
// A pointer to an i32 value; the value's top 8 bits are lost.
PresWord Draw_EncodeValue(PresTables* tables, const void* value);
// A pointer to a gsObject_t.
PresWord Draw_EncodeSymbolObject(PresTables* tables, const void* object);

// The record behind a word of a pooled kind, or null.
const void* Draw_GetRecord(PresTables* tables, PresWord word);
// The text behind a kind-11 word, or null.
const char* Draw_GetTextString(PresTables* tables, PresWord word);
// The symbol object at an index; null for 0 or below, past the list or a
// free slot.
gsObject_t* Draw_GetSymbolObject(PresTables* tables, int index);

// The encoders by the slot the presentation procedures name them by.
using PresWordEncoder = PresWord (*)(PresTables* tables, const void* record);
inline constexpr int PRES_ENCODER_COUNT = 13;
extern const PresWordEncoder PresWordEncoders[PRES_ENCODER_COUNT];

// The word tables of presentation libraries and the encoders that make
// words of records.

#include <cstring>
#include <iterator>
#include <new>

#include "presentation/draw/draw_codes.h"
#include "presentation/draw/pres_words.h"
#include "presentation/draw/symbol_objects.h"

namespace {

// Ties a word kind to the size of its records. The position in the table below, not the kind's
// value, selects the pool in PresTables::pools.
struct PooledKind {
  PresWordKind kind;
  std::size_t recordSize;
};

// The pooled kinds by table number (1 to 10). Tables are made in this order
// except that table 10 (kind 9) follows the text list.
constexpr PooledKind kPooledKinds[] = {
    {PRES_KIND_SYMBOL, PRES_SYMBOL_SIZE},
    {PRES_KIND_ARC, PRES_ARC_SIZE},
    {PRES_KIND_VECTOR, PRES_VECTOR_SIZE},
    {PRES_KIND_LINE, PRES_LINE_SIZE},
    {PRES_KIND_PATTERN_LINE, PRES_PATTERN_LINE_SIZE},
    {PRES_KIND_AREA_FILL, PRES_AREA_FILL_SIZE},
    {PRES_KIND_SOUNDING_GROUP, PRES_SOUNDING_GROUP_SIZE},
    {PRES_KIND_TEXT_STYLE, PRES_TEXT_STYLE_SIZE},
    {PRES_KIND_TEXT, PRES_TEXT_SIZE},
    {PRES_KIND_9, PRES_KIND_9_SIZE},
};
// A kind added without a matching pool slot, or the reverse, stops the build here instead of
// indexing past the array.
static_assert(std::size(kPooledKinds) == sizeof(PresTables::pools) / sizeof(PresTables::pools[0]));

// Gives the zero-based pool position, so PRES_KIND_LINE (2) yields 3. Kinds kept outside the pools
// (11, 12, 130) and the kind 0 of the empty word yield -1.
int poolNumberOfKind(PresWordKind kind) {
  for (std::size_t i = 0; i < std::size(kPooledKinds); ++i)
    if (kPooledKinds[i].kind == kind) return static_cast<int>(i);
  return -1;
}

// Stores the record in the pool of its kind and packs the resulting index with the kind: a line at
// index 5 becomes 5 * 256 + 2 = 1282. The kind must be a pooled one, since the position is used
// unchecked; the record must be at least as long as the size listed for that kind.
PresWord encodeRecord(PresTables* tables, PresWordKind kind, const void* record) {
  if (!tables || !record) return 0;
  const int pool = poolNumberOfKind(kind);
  const int index = Tool_PoolAdd(tables->pools[pool], record);
  return Pres_MakeWord(static_cast<std::uint32_t>(index), kind);
}

}  // namespace

// Constructor and destructor are defined here because the header only declares SymbolObjectList,
// and the unique_ptr needs the full type to delete it.
PresTables::PresTables() = default;
PresTables::~PresTables() { Draw_FreeTables(this); }

int Draw_CreateTables(PresTables* tables, int capacity) {
  if (!tables || capacity < 1) return DRAW_ERR_BAD_ARGUMENT;
  // Tables made earlier go first, so words encoded with them no longer name anything and must be
  // encoded anew.
  Draw_FreeTables(tables);
  tables->capacity = capacity;
  // Once one step fails the later ones are skipped, and the single cleanup at the end releases
  // whatever was made up to then.
  bool made = true;
  for (std::size_t i = 0; i < std::size(kPooledKinds) && made; ++i) {
    tables->pools[i] = Tool_PoolCreate(capacity, static_cast<int>(kPooledKinds[i].recordSize));
    made = tables->pools[i] != nullptr;
  }
  if (made) made = (tables->texts = Tool_NameListCreate()) != nullptr;
  if (made) made = (tables->symbolObjects = std::unique_ptr<SymbolObjectList>(new (std::nothrow) SymbolObjectList)) != nullptr;
  if (made) return DRAW_OK;
  Draw_FreeTables(tables);
  return DRAW_ERR_NO_MEMORY;
}

// Each pointer is cleared as its table goes, so the function can run again on the same tables, as
// it does when the destructor follows an explicit free.
void Draw_FreeTables(PresTables* tables) {
  if (!tables) return;
  // Taken by reference so that the null is written into the array itself, not into a copy.
  for (ToolRecordPool*& pool : tables->pools) {
    if (pool) Tool_PoolDestroy(pool);
    pool = nullptr;
  }
  if (tables->texts) Tool_NameListDestroy(tables->texts);
  tables->texts = nullptr;
  tables->symbolObjects.reset();
  tables->capacity = 0;
}

PresWord Draw_EncodeSymbol(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_SYMBOL, record); }
PresWord Draw_EncodeLine(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_LINE, record); }
PresWord Draw_EncodePatternLine(PresTables* tables, const void* record) {
  return encodeRecord(tables, PRES_KIND_PATTERN_LINE, record);
}
PresWord Draw_EncodeAreaFill(PresTables* tables, const void* record) {
  return encodeRecord(tables, PRES_KIND_AREA_FILL, record);
}
PresWord Draw_EncodeSoundingGroup(PresTables* tables, const void* record) {
  return encodeRecord(tables, PRES_KIND_SOUNDING_GROUP, record);
}
PresWord Draw_EncodeText(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_TEXT, record); }
PresWord Draw_EncodeArc(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_ARC, record); }
PresWord Draw_EncodeVector(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_VECTOR, record); }
PresWord Draw_EncodeTextStyle(PresTables* tables, const void* record) {
  return encodeRecord(tables, PRES_KIND_TEXT_STYLE, record);
}
PresWord Draw_EncodeKind9(PresTables* tables, const void* record) { return encodeRecord(tables, PRES_KIND_9, record); }

PresWord Draw_EncodeTextString(PresTables* tables, const void* text) {
  if (!tables || !text) return 0;
  const int index = Tool_NameListAdd(tables->texts, static_cast<const char*>(text));
  return Pres_MakeWord(static_cast<std::uint32_t>(index), PRES_KIND_TEXT_STRING);
}

// Needs no table, as the number travels in the word: 5 becomes 5 * 256 + 130 = 1410, and 0 becomes
// 130, which stays distinct from the empty word. A negative number loses its sign when read back
// with Pres_WordIndex: -1 returns as 16777215.
PresWord Draw_EncodeValue(PresTables*, const void* value) {
  if (!value) return 0;
  std::int32_t number = 0;
  // Copied bytewise, so the pointer need not be aligned for an int32.
  std::memcpy(&number, value, sizeof number);
  return Pres_MakeWord(static_cast<std::uint32_t>(number), PRES_KIND_VALUE);
}

// The pointer must have been converted to gsObject_t* before it became void*, because the cast
// back assumes exactly that type. The list keeps a clone, so the caller's object stays the
// caller's.
PresWord Draw_EncodeSymbolObject(PresTables* tables, const void* object) {
  if (!tables || !object || !tables->symbolObjects) return 0;
  const int index = tables->symbolObjects->add(*static_cast<const gsObject_t*>(object));
  return Pres_MakeWord(static_cast<std::uint32_t>(index), PRES_KIND_SYMBOL_OBJECT);
}

// Reverses encodeRecord: 1282 splits into kind 2, hence pool position 3, and index 5. The empty
// word ends in null because kind 0 has no pool.
const void* Draw_GetRecord(PresTables* tables, PresWord word) {
  const int pool = poolNumberOfKind(Pres_WordKind(word));
  if (!tables || pool < 0) return nullptr;
  return Tool_PoolGet(tables->pools[pool], static_cast<int>(Pres_WordIndex(word)));
}

const char* Draw_GetTextString(PresTables* tables, PresWord word) {
  if (!tables || Pres_WordKind(word) != PRES_KIND_TEXT_STRING) return nullptr;
  return Tool_NameListGet(tables->texts, static_cast<int>(Pres_WordIndex(word)));
}

// Takes a bare index, so a word must first go through Pres_WordIndex. The list keeps ownership of
// the object returned.
gsObject_t* Draw_GetSymbolObject(PresTables* tables, int index) {
  if (!tables || !tables->symbolObjects) return nullptr;
  return tables->symbolObjects->get(index);
}

// The order is a numbering of its own, neither kind nor pool position: slot 6 is the arc, whose
// kind is 6 but whose pool position is 1, and slot 2 is the pattern line of kind 3. Reordering
// would make callers that select by slot produce words of the wrong kind.
const PresWordEncoder PresWordEncoders[PRES_ENCODER_COUNT] = {
    Draw_EncodeSymbol,   Draw_EncodeLine,        Draw_EncodePatternLine, Draw_EncodeAreaFill, Draw_EncodeSoundingGroup,
    Draw_EncodeText,     Draw_EncodeArc,         Draw_EncodeVector,      Draw_EncodeTextStyle, Draw_EncodeTextString,
    Draw_EncodeValue,    Draw_EncodeKind9,       Draw_EncodeSymbolObject,
};

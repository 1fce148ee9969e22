#pragma once
// The dictionary tree: named, typed items whose names are reduced to 32-bit
// keys, so that every lookup compares keys and never names. A compiled tree
// keeps all texts in one string pool and all small value arrays in one array
// per element type; nodes point into those pools and own nothing themselves.
// The same tree is read from and written to compiled dictionary files (.dic).

#include <cstddef>
#include <cstdint>

// Node types. Any other number marks a node without a usable value.
inline constexpr std::int16_t DICT_BYTE = 3537;    // signed 8-bit
inline constexpr std::int16_t DICT_UBYTE = 3538;   // unsigned 8-bit
inline constexpr std::int16_t DICT_INT2 = 3539;    // signed 16-bit
inline constexpr std::int16_t DICT_UINT2 = 3540;   // unsigned 16-bit
inline constexpr std::int16_t DICT_INT4 = 3541;    // signed 32-bit
inline constexpr std::int16_t DICT_UINT4 = 3542;   // unsigned 32-bit
inline constexpr std::int16_t DICT_REAL4 = 3543;   // float
inline constexpr std::int16_t DICT_REAL8 = 3544;   // double
inline constexpr std::int16_t DICT_STRING = 3545;  // text
inline constexpr std::int16_t DICT_DATUM = 3546;   // child nodes, sorted by ascending unsigned key
inline constexpr std::int16_t DICT_IDCODE = 3547;  // the key of a name

inline constexpr bool Dict_IsValidType(std::int16_t type) { return type >= DICT_BYTE && type <= DICT_IDCODE; }

struct DictNode;

// The value of a node. With a count of 1 the byte, 16-bit, 32-bit, float and
// idcode types hold the value itself (in the member of their width); real8,
// string and datum point to it. With a count of 2 or more every type points
// to its first element: in the tree's byte, 16-bit, 32-bit, float or double
// array, in its string-pointer table, or in a child array of its own.
union DictValue {
  std::int8_t i8;
  std::uint8_t u8;
  std::int16_t i16;
  std::uint16_t u16;
  std::int32_t i32;
  std::uint32_t u32;
  float f32;
  const double* real8;
  const char* text;
  const char* const* texts;
  const std::uint8_t* bytes;
  const std::uint16_t* shorts;
  const std::uint32_t* longs;
  const float* floats;
  DictNode* child;  // one child (count 1) or the first of count children
};

struct DictNode {
  std::int16_t type;
  std::int16_t count;  // number of values; 0: a name without a value
  std::uint32_t key;   // Dict_NameKey of the name
  const char* name;
  DictValue value;
};

inline constexpr std::size_t DICT_TEXT_FIELD_SIZE = 128;

// The text that marks a tree living in static storage: Dict_FreeTree leaves it alone.
inline constexpr const char* DICT_PRECOMPILED_MARK = "~~~?precompiled?~~~";

// A whole dictionary: the root (type datum, key 0, no name, the top-level
// items as its children) and the pools every node points into.
struct DictTree {
  DictNode root;
  std::uint32_t poolSize;     // bytes of the string pool: NUL-terminated texts
  char* pool;
  std::uint32_t stringCount;  // entries of the string-pointer table (string lists)
  const char** strings;
  std::uint32_t byteCount;    // byte and ubyte lists
  std::uint8_t* bytes;
  std::uint32_t shortCount;   // int2 and uint2 lists
  std::uint16_t* shorts;
  std::uint32_t longCount;    // int4, uint4 and idcode lists
  std::uint32_t* longs;
  std::uint32_t floatCount;   // real4 lists
  float* floats;
  std::uint32_t doubleCount;  // every real8 value, single ones too
  double* doubles;
  char title[DICT_TEXT_FIELD_SIZE];   // the dictionary's name; a written file is named after it
  char folder[DICT_TEXT_FIELD_SIZE];  // where Dict_WriteDic writes, or the precompiled mark
};

// Codes of Dict_LoadDic besides the C library's error numbers (which also
// report a file that cannot be opened or read).
inline constexpr int DICT_LOAD_NO_MEMORY = -1;  // also: no top-level item
inline constexpr int DICT_LOAD_BAD_BANNER = -2;
inline constexpr int DICT_LOAD_DAMAGED = -4;    // an offset, index, count or type out of range
inline constexpr int DICT_LOAD_SHORT = 1;       // the file ends early

// "+n" gives n (the decimal number, kept modulo 2^32 so that both the signed
// and the unsigned spelling of a key work); any other name the complemented
// reflected CRC register with the constant 0xEDB88321 (not the usual
// 0xEDB88320) started at 0. A null name gives the key of the empty name.
std::uint32_t Dict_NameKey(const char* name);

// Datum: binary search of the children; the child's index or -1. Any other
// valid type: the key as an element index when it is below count, else -1.
// Invalid type or null node: -1.
int Dict_FindKey(std::uint32_t key, const DictNode* node);

// Element index of a node's value: the byte, 16-bit or 32-bit element, the
// double, the text itself (not its table entry) or the child node. Null for a
// null node, an index outside 0 to count-1 or an invalid type.
void* Dict_NodeItem(int index, const DictNode* node);

// Reads a compiled file; ".dic" is added when the file-name part has no ".".
// Null with *error set (when error is given) to a code above. Paths of 260
// bytes or more (the added extension included) are refused with ENAMETOOLONG.
DictTree* Dict_LoadDic(const char* path, int* error);

// Writes folder + title + ".dic". 0, or the C library's error number (-1 when
// that is 0); EINVAL for a tree whose nodes point outside its own pools or
// that has no title.
int Dict_WriteDic(const DictTree* tree);

// Frees a tree made by the loader or the compiler. Does nothing for null, a
// node that is not a tree root (key not 0) or a precompiled tree.
void Dict_FreeTree(DictTree* tree);

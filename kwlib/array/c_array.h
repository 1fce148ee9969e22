#pragma once
// cArray: the one container of the stream library. A plain record (no
// constructor or destructor of its own) that holds a run of equally sized items
// in one block and grows it in steps, or stands as a view on items that lie in a
// block it does not own (a file image). Owners call cArray_Free when done.
//
// The operations both programs share live here. The few whose arguments or
// results differ between the workbench and the map tool (cArray_Add,
// cArray_AddN, cArray_AddStrZ, cArray_Move, cArray_Sort) are declared by
// "kwlib/workbench/array.h" and "kwlib/maptool/array.h".

#include <cstdint>

struct cArray {
  std::uint16_t itemSize = 1;     // bytes per item
  std::uint8_t reallocCount = 0;  // growths since the block was last made fresh; wraps at 256
  std::uint8_t owns = 1;          // 1: owns and may grow its block; 0: a view
  std::uint32_t count = 0;        // items in use
  std::uint32_t step = 256;       // grow step in items
  std::uint32_t capacity = 0;     // items the block can hold
  void* items = nullptr;
};

// Stored form of an array inside a file or block (serialised field by field by
// the writers of each format; never written as this struct).
struct ArrayRef {
  std::uint32_t offset = 0;  // bytes from the start of the enclosing file or block
  std::uint32_t count = 0;   // items
};
struct ArrayRefSized {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  std::uint32_t itemSize = 0;  // readers use the low 16 bits
};

// Comparisons of the searches return exactly -1 (key before item), 0 or 1.
using cArrayCompare = int (*)(const void* key, const void* item);
using cArrayCompareCtx = int (*)(void* context, const void* key, const void* item);
// Sort comparisons: negative, zero or positive, as for the C library's qsort.
using cArraySortCompare = int (*)(const void* first, const void* second);

// The largest block an array may have: stored formats address bytes with 32 bits.
inline constexpr std::uint64_t kArrayMaxBytes = 0xFFFFFFFFu;
// The largest index cArray_SetAt accepts.
inline constexpr std::uint32_t kArraySetAtMaxIndex = 0x0FFFFFFE;

// --- Initialisation and release -------------------------------------------
// Item size 1, step 256, owning, empty, no block.
cArray* cArray_InitDefault(cArray* array);
cArray* cArray_InitBytes(cArray* array);
// Owning and empty; a byte array's step is rounded up to a multiple of 4.
void cArray_Init(cArray* array, std::uint16_t itemSize, std::uint32_t step);
// Frees an owned block; items null, count, capacity and counter 0, owning;
// item size and step are kept.
void cArray_Free(cArray* array);
void cArray_Destroy(cArray* array);

// Views. A view never grows or frees its storage. With a key the viewed bytes
// are unscrambled in place: byte i ^= key[i mod 31].
void cArray_AttachView(cArray* array, void* base, const ArrayRef& descriptor, const std::uint8_t* key31);
void cArray_AttachStored(cArray* array, const ArrayRef& ref, void* base, const std::uint8_t* key31);
void cArray_AttachStoredSized(cArray* array, const ArrayRefSized& ref, void* base);
void cArray_AttachFixed(cArray* array, void* block, std::uint32_t n);

// --- Adding ----------------------------------------------------------------
// Room for n more items without changing count; returns the address just past
// the last item; the out value (optional) receives the current count.
void* cArray_Reserve(cArray* array, std::uint32_t n, std::uint32_t* outIndex);
// Inserts n items at index (index <= count), copied or zero-filled.
void* cArray_InsertN(cArray* array, std::uint32_t index, std::uint32_t n, const void* source);
void* cArray_InsertAt(cArray* array, std::uint32_t index, const void* source);
// Stores one item at any index up to kArraySetAtMaxIndex, growing with zero fill.
void* cArray_SetAt(cArray* array, std::uint32_t index, const void* source);
// Appends a UTF-16 text and its NUL unit (with the pad flag and an even length
// one more zero unit); returns the copy. Item size must be 2. Length 0 measures.
char16_t* cArray_SetWideText(cArray* array, std::uint32_t length, std::uint32_t* outIndex, const char16_t* text,
                             bool pad);
// Releases a wide text held in an array: the text becomes the empty text and
// the array's block is freed (item size and step are kept).
void cArray_ReleaseWideText(cArray* array);
// Appends UTF-16 units without a NUL; returns the array's data. Item size 2.
void* cArray_CatWStr(cArray* array, const char16_t* text, std::uint32_t length);
// Appends narrow bytes without a terminator; returns the data. Item size 1.
void* cArray_CatStr(cArray* array, const char* text);
// Replaces the last byte (the previous terminator) by the formatted text and a
// terminator; returns the block after the append. Item size 1.
void* cArray_AppendFormat(cArray* array, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Byte-array appends of another array's items.
void* cArray_AppendBytesOf(cArray* bytes, const cArray* other);
void* cArray_AppendRangeBytes(const cArray* source, std::uint32_t index, std::uint32_t n, cArray* bytes);
// Appends the source's bytes, padded to a multiple of 4, to a byte array and
// records where they went. With a key the source is scrambled in place first.
bool cArray_AppendBlock(cArray* source, const std::uint8_t* key31, cArray* bytes, ArrayRef* outRef);
// Empties (fresh-block rule) and sets n items, copied or (Filled) all 0xFF.
void* cArray_Assign(cArray* array, std::uint32_t n, const void* source);
void* cArray_AssignFilled(cArray* array, std::uint32_t n);
// Copies n items over the items at index; false when index + n > count.
bool cArray_WriteAt(cArray* array, std::uint32_t index, std::uint32_t n, const void* source);
// The destination takes the source's item size and step and a copy of its items.
bool cArray_CopyTo(const cArray* source, cArray* destination);

// --- Reading and trimming ----------------------------------------------------
void* cArray_GetData(const cArray* array, std::uint32_t* outCount);
void* cArray_GetAt(const cArray* array, std::uint32_t index, void* copyOut);
void* cArray_GetEnd(const cArray* array);
void* cArray_GetLast(const cArray* array, std::int32_t* outIndex);
void* cArray_Fill(cArray* array, std::uint8_t value);
void* cArray_FillBytes(cArray* array, std::uint8_t value);
void* cArray_Truncate(cArray* array, std::int32_t n);
void* cArray_DropLast(cArray* array, std::int32_t n);
void* cArray_Pop(cArray* array);
void* cArray_RemoveRange(cArray* array, std::uint32_t index, std::uint32_t n);
// count = 0; a block grown twice or more is exchanged for a fresh one of the
// same capacity and the counter reset.
void cArray_Empty(cArray* array);
// Shrinks an owned block to exactly count items.
void cArray_FreeExtra(cArray* array);
void cArray_Compact(cArray* array);

// Byte planes: all first bytes of the items, then all second bytes, ... (in
// place; the scratch array, when given, serves as the temporary block).
bool cArray_ToBytePlanes(cArray* array, cArray* scratch);
bool cArray_FromBytePlanes(cArray* array, cArray* scratch);

// --- Searching ------------------------------------------------------------------
// The index of an equal item (found set) or the insertion index.
std::uint32_t cArray_BinarySearch(const cArray* array, cArrayCompare compare, const void* key, bool* found);
std::uint32_t cArray_BinarySearchCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                     bool* found);
// First index and length of the run of items equal to the key (insertion index
// and length 0 when none).
std::uint32_t cArray_FindRun(const cArray* array, cArrayCompare compare, const void* key, std::uint32_t* runLength);
std::uint32_t cArray_FindEqualRunCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                     std::uint32_t* runLength);
// Items keyed by a signed 32-bit value at item byte 8; the key record holds its
// value at byte 4.
std::uint32_t cArray_FindEqualRun(const cArray* array, const void* key, std::uint32_t* runLength);
// cArray_BinarySearchCtx, then down to the first of the equal items.
std::uint32_t cArray_FindFirstCtx(const cArray* array, cArrayCompareCtx compare, void* context, const void* key,
                                  bool* found);
// Items that begin with two signed 32-bit values, compared in that order.
std::uint32_t cArray_FindFirstPair(const cArray* array, const void* key, bool* found);

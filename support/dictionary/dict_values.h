#pragma once
// Attribute value types: what a stored value of each type looks like, its
// null value, and its text forms. Stored values are runs of bytes, multi-byte
// numbers little-endian, possibly unaligned (attribute lists are packed).
//
//   type  meaning                        stored form                         null
//   1     enumerated value               u8 value number (1-based)           0
//   2     list of enumerated values      u8 count n, n u8 numbers            count 0
//   3     real                           f64                                 largest double
//   4     small integer                  i8                                  127
//   5     short integer                  i16                                 0x7FFF
//   6     integer                        i32                                 2147483647
//   7     time (below 86400) or seconds  i32                                 negative
//         since 1970-01-01 00:00 UTC
//   8     text (national text form)      NUL-terminated                      first byte 0
//   9     date                           u32 year*10000 + month*100 + day    0xFFFFFFFF
//   10    two-letter code                2 characters                        first byte 0
//   11    real shown with one decimal    f64                                 largest double
//   12    wide text                      NUL-terminated UTF-16               first unit 0
//   13    prefixed text                  3 bytes not read here, then text    byte 3 is 0
//   14    enumerated value, 16-bit       u16 value number                    0
//   22    list of 16-bit values          u16 count n, n u16 numbers          count 0
//   250   unsigned integer               u32                                 0xFFFFFFFF
//   251   unsigned short                 u16                                 0xFFFF
//   252   unsigned byte                  u8                                  255
//
// Dictionaries store 250, 251 and 252 as the signed bytes -6, -5 and -4; every
// operation takes both. Any other type has size 0 and all its values are null.

#include <cstddef>
#include <cstdint>

#include "support/dictionary/dict_handle.h"

inline constexpr const char* DICT_EMPTY_VALUE_TEXT = "<empty>";

// Fixed size of a type; 0 for the variable types 2, 8, 12, 13, 22 and unknown types.
std::size_t Dict_TypeSize(int type);
// Size of a stored value of the attribute's type (measured for the variable types).
std::size_t Dict_ValueSize(std::int16_t item, const DictHandle* handle, const void* value);
// Default format of a type ("unknown format" for unknown types).
const char* Dict_TypeFormat(int type);
// The attribute's "format", else the default of its type.
const char* Dict_GetValueFormat(std::int16_t item, const DictHandle* handle);
bool Dict_IsNullValue(std::int16_t item, const DictHandle* handle, const void* value);
// Writes the null value (type 13: only byte 3; unknown types: nothing).
void Dict_SetNullValue(std::int16_t item, const DictHandle* handle, void* value);
// For enumerated types (1, 2, 14, 22): the 1-based number of the first value
// name equal to text; -1 otherwise.
int Dict_FindValueByName(const char* text, std::int16_t item, const DictHandle* handle);

// The value as text into text (textSize bytes, cut to fit and terminated;
// wide results with a zero unit): enumerations by name ("Error: Code %d"
// for an unknown number), numbers through the attribute's format when that
// passes the checks of checked_format.h (else the type's default), "<empty>"
// for a null value or a null pointer. Returns text.
char* Dict_FormatValue(char* text, std::int16_t item, const DictHandle* handle, const void* value,
                       std::size_t textSize);

// Text to a stored value in value (valueSize bytes). 0 when stored, 1 when
// refused (also when it would not fit); "<empty>" stores the null value. A
// refused text leaves the output untouched. The text is read within its
// textSize bytes: a text whose terminator lies beyond them is refused. A
// wide text (type 12) is UTF-16 units ended by a zero unit.
int Dict_ParseValue(const char* text, std::size_t textSize, std::int16_t item, const DictHandle* handle, void* value,
                    std::size_t valueSize);
// The same for a national text, which carries its own end (Tool_NationalTextSize):
// a byte text then holds no wide (type 12) value.
int Dict_ParseValue(const char* text, std::int16_t item, const DictHandle* handle, void* value,
                    std::size_t valueSize);

// 1 when the stored value is allowed for the attribute (limits, enumeration
// size, date parts), else 0. Null values are always allowed.
int Dict_CheckValue(std::int16_t item, const DictHandle* handle, const void* value);

// Seconds since 1970-01-01 00:00 UTC, or -1 when a part is out of range
// (years 1970 to 2030; day 0 is the day before the first).
std::int32_t Dict_DateTimeToSeconds(int year, int month, int day, int hour, int minute, int second);

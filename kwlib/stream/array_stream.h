#pragma once
// Stored arrays read from and written to any KwStream. Every stored extent is
// checked against the stream's size before anything is allocated, and a read
// that delivers fewer bytes than recorded is a failure: damaged data never
// leaves uninitialised items behind a "success".

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/stream/stream.h"

// Empties the array (fresh-block rule); a zero count is success; else seeks to
// the offset, appends count items and reads them.
bool cArray_LoadFromStream(const ArrayRef& ref, cArray* array, KwStream* stream);
// The same, taking the item size from the reference.
bool cArray_LoadFromStreamSized(const ArrayRefSized& ref, cArray* array, KwStream* stream);
// Seeks to the offset and reads count x itemSize bytes into the caller's
// buffer; true for a zero count.
bool cArray_ReadStored(const ArrayRef& ref, KwStream* stream, void* buffer, std::uint32_t itemSize);
// True without writing when the reference's count is 0; else seeks to the
// reference's offset and writes the array's items there.
bool cArray_WriteToStreamAt(const cArray* array, const ArrayRef& ref, KwStream* stream);

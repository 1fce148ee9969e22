/*
 * Builds a search file from front to back, with one running checksum and one success flag kept in
 * the SearchFileWriter. Opening it reserves the header's place, the array calls then append data
 * and fill in the reference they are given, and closing writes the header again with what was
 * gathered, so references inside the header must be filled before that. Items and byte vectors are
 * wrapped as arrays and take the same path. After a failed write, later calls write nothing and
 * closing discards the file.
 */
#include "maptool/search/search_writer.h"

#include "kwlib/maptool/kwlib.h"

namespace {

// The array as stored: itself, or a copy turned into byte planes.
template <typename Write>
bool writeStored(SearchFileWriter* writer, const cArray* array, bool planes, Write write) {
  if (!writer->ok) return false;
  // Planes regroup the bytes of multi-byte items, so one-byte items and empty arrays are written
  // directly, without a copy.
  if (!planes || array->itemSize <= 1 || array->count == 0) return writer->ok = write(array);
  cArray copy;
  cArray_Init(&copy, array->itemSize, 1024);
  cArray scratch;
  cArray_Init(&scratch, 1, 256);
  // The conversion works on the copy, leaving the caller's array as it was. The steps stop at the
  // first failure, and both arrays are freed either way.
  writer->ok = cArray_Assign(&copy, array->count, array->items) != nullptr && cArray_ToBytePlanes(&copy, &scratch) &&
               write(&copy);
  cArray_Free(&scratch);
  cArray_Free(&copy);
  return writer->ok;
}

// Leaves the file position just behind the header, which is where the first array goes after
// opening.
bool writeHeader(SearchFileWriter* writer) {
  std::uint8_t bytes[kSearchHeaderBytes] = {};
  SearchHeader_Write(writer->header, bytes, kSearchHeaderBytes);
  return cStdFile_Seek(&writer->file, 0) && cStdFile_WriteAll(&writer->file, bytes, kSearchHeaderBytes);
}

}  // namespace

bool SearchFileWriter_Open(SearchFileWriter* writer, const char* path, bool safe) {
  cStdFile_Init(&writer->file);
  writer->checksum = 0;
  writer->header.headerSize = kSearchHeaderBytes;
  writer->ok = cStdFile_OpenWrite(&writer->file, path, safe) && writeHeader(writer);
  return writer->ok;
}

bool WriteArrayWithCrc(SearchFileWriter* writer, const cArray* array, ArrayRef* ref, bool planes) {
  return writeStored(writer, array, planes, [&](const cArray* stored) {
    return cStdFile_WriteArray(&writer->file, stored, ref, &writer->checksum);
  });
}

bool SearchFileWriter_ArraySized(SearchFileWriter* writer, const cArray* array, ArrayRefSized* ref, bool planes) {
  return writeStored(writer, array, planes, [&](const cArray* stored) {
    return cStdFile_WriteArraySized(&writer->file, stored, ref, &writer->checksum);
  });
}

namespace {

// A view of the caller's items as an array (never grown or freed).
cArray itemsView(const void* items, std::uint32_t count, std::uint16_t itemSize) {
  cArray view;
  cArray_Init(&view, itemSize, 1);
  // The cast is needed only to attach the memory; the view is passed on as const and is not freed,
  // since the items belong to the caller.
  if (count > 0) cArray_AttachFixed(&view, const_cast<void*>(items), count);
  return view;
}

}  // namespace

bool SearchFileWriter_Items(SearchFileWriter* writer, const void* items, std::uint32_t count, std::uint16_t itemSize,
                            ArrayRef* ref, bool planes) {
  const cArray view = itemsView(items, count, itemSize);
  return WriteArrayWithCrc(writer, &view, ref, planes);
}

bool SearchFileWriter_ItemsSized(SearchFileWriter* writer, const void* items, std::uint32_t count,
                                 std::uint16_t itemSize, ArrayRefSized* ref, bool planes) {
  const cArray view = itemsView(items, count, itemSize);
  return SearchFileWriter_ArraySized(writer, &view, ref, planes);
}

bool SearchFileWriter_Records(SearchFileWriter* writer, const cArray* records) {
  // The records' checksum, computed once, counts twice.
  std::uint32_t recordsChecksum = 0;
  if (!writer->ok || !cStdFile_WriteArray(&writer->file, records, &writer->header.recordArea, &recordsChecksum))
    return writer->ok = false;
  // With 10 summed so far and a records checksum of 7 the total becomes 24; it wraps at 32 bits.
  writer->checksum += 2 * recordsChecksum;
  return true;
}

bool SearchFileWriter_Bytes(SearchFileWriter* writer, const void* data, std::size_t bytes, std::uint16_t itemSize,
                            ArrayRef* ref) {
  // A remainder is dropped: 10 bytes with item size 4 store two items, 8 bytes. The item size must
  // not be 0.
  return SearchFileWriter_Items(writer, data, static_cast<std::uint32_t>(bytes / itemSize), itemSize, ref, false);
}

bool SearchFileWriter_RecordBytes(SearchFileWriter* writer, const std::vector<std::uint8_t>& records) {
  const cArray view = itemsView(records.data(), static_cast<std::uint32_t>(records.size()), 1);
  return SearchFileWriter_Records(writer, &view);
}

void SearchHeader_SetAngles(SearchHeader* header, std::int32_t south, std::int32_t west, std::int32_t north,
                            std::int32_t east) {
  constexpr double kDegreesPerAngleUnit = 360.0 / 4294967296.0;
  header->south = south * kDegreesPerAngleUnit;
  header->west = west * kDegreesPerAngleUnit;
  header->north = north * kDegreesPerAngleUnit;
  header->east = east * kDegreesPerAngleUnit;
}

bool SearchFileWriter_Close(SearchFileWriter* writer, bool complete) {
  // The sum must be in the header before writeHeader runs. An incomplete file skips that write and
  // goes straight to being discarded.
  writer->header.checksum = writer->checksum;
  bool ok = complete && writer->ok && writeHeader(writer);
  // A file that did not come out whole (a full disk, a step of the caller's
  // that failed) never takes the place of an older one.
  if (ok) ok = cStdFile_Close(&writer->file);
  else cStdFile_Discard(&writer->file);
  cStdFile_Free(&writer->file);
  writer->ok = false;
  return ok;
}

#pragma once
// Table store: a small file system inside one file or one memory block. A
// 508-byte header with a directory is followed by named byte streams; each
// stream is read whole into pages when opened and written back when closed.
// Names of up to 4 bytes are their own 32-bit key; longer names are numbered
// through a name list the store keeps in a stream of its own.
//
// Functions return 0 or a status code of support/tool/tool_errors.h; a null
// store or stream comes back with the reason in Tb_GetLastError. A store is
// used by one thread at a time.

#include <cstdint>

struct TbStore;
struct TbStream;

// Store flags.
inline constexpr std::uint32_t TB_STORE_WRITE = 0x1;       // read and write; without it read only
inline constexpr std::uint32_t TB_STORE_COMPRESSED = 0x2;  // no effect here (no such file attribute)
inline constexpr std::uint32_t TB_STORE_MAY_CREATE = 0x8;  // a writable file is created when missing
// The file is opened by its name as given, never looked for by letter case: a
// writer that makes a fresh file of its own skips a walk of the whole folder.
inline constexpr std::uint32_t TB_STORE_EXACT_NAME = 0x10;

// Stream open flags: bits 0-2 choose the page size.
inline constexpr std::uint32_t TB_PAGE_1M = 0;
inline constexpr std::uint32_t TB_PAGE_16K = 1;
inline constexpr std::uint32_t TB_PAGE_64K = 2;
inline constexpr std::uint32_t TB_PAGE_4M = 4;
inline constexpr std::uint32_t TB_PAGE_16M = 5;
inline constexpr std::uint32_t TB_PAGE_WHOLE = 6;  // one page as large as the stream (1 MiB when empty)
inline constexpr std::uint32_t TB_PAGE_100 = 7;    // 100-byte pages
inline constexpr std::uint32_t TB_OPEN_SHARE = 0x10;  // an open stream hands out its handle again
inline constexpr std::uint32_t TB_OPEN_CHECK = 0x20;  // the stream ends in a check value that is verified
inline constexpr std::uint32_t TB_OPEN_NO_LOAD = 0x40;
// In a read-only store, a stream that is not loaded when opened: each read
// takes its bytes from the file or block, so a reader that goes through a
// large stream in parts holds only a part. Ignored with TB_OPEN_CHECK (the
// check needs the whole stream first) and in a writable store.
inline constexpr std::uint32_t TB_OPEN_READ_THROUGH = 0x80;

// Seek modes.
inline constexpr int TB_SEEK_SET = 1;
inline constexpr int TB_SEEK_MOVE = 2;
inline constexpr int TB_SEEK_FROM_END = 3;
inline constexpr int TB_SEEK_GET_POSITION = 4;
inline constexpr int TB_SEEK_GET_SIZE = 5;

// The store's own streams.
inline constexpr std::uint32_t TB_KEY_OVERFLOW_DIRECTORY = 0x53595300;
inline constexpr std::uint32_t TB_KEY_NAME_LIST = 0xFFFFFF00;

inline constexpr std::uint32_t TB_TITLE_SIZE = 82;
// What a successful close returns; any other value is a status code.
inline constexpr int TB_CLOSE_DONE = 1;

// Opens or creates a store file. A title record (its first 4 bytes hold its
// length, little-endian) fills the title block of a new store and receives
// the title block of an existing one (at most 82 bytes either way). When the
// name holds "*", only the part after the last "*" names the file. Either
// separator and another letter case than on disk are accepted. Null on
// failure. userFlags is kept for the caller.
TbStore* Tb_OpenFile(const char* fileName, void* title, std::uint32_t storeFlags, std::uint32_t userFlags);
// A store over a memory block. A writable one starts a new store in the block
// whatever it held; with a null block it only counts the bytes it would need.
TbStore* TbMem_Open(void* block, std::uint32_t length, void* title, std::uint32_t storeFlags,
                    std::uint32_t userFlags);

// Closes every stream still open (their handles end), writes the name list
// and the header, and ends the store in every case. TB_CLOSE_DONE, or 4022
// when anything the store wrote in its life failed to reach the file or block
// (also a stream flushed earlier by TbStream_Close), 4017 when a stream could
// not be closed, 4001 for null.
int Tb_CloseFile(TbStore* store);
// The same; dataLength (may be null) receives the bytes the store occupies.
int Tb_CloseMem(TbStore* store, std::uint32_t* dataLength);

// Copies the 82-byte title block. 0, or 4001.
int Tb_GetTitle(TbStore* store, void* output);
int Tb_GetLastError(const TbStore* store);

// Opens (in a writable store: creates when missing) a stream. Null with the
// reason in the store's last error: 4004 no such stream, 4026 already open
// without TB_OPEN_SHARE, 4027 check value differs, 4022 data that cannot be
// loaded (past the end of the file or block).
TbStream* Tb_OpenStream(TbStore* store, const char* name, std::uint32_t openFlags);
TbStream* Tb_OpenStreamByKey(TbStore* store, std::uint32_t key, std::uint32_t openFlags);

// Reads at the position; 4025 when fewer bytes were left (those are read).
int TbStream_Read(TbStream* stream, void* buffer, std::uint32_t count);
// Writes at the position, growing the stream; 4018 in a read-only store.
int TbStream_Write(TbStream* stream, const void* bytes, std::uint32_t count);
// TbStream_Write and then TbStream_Close: the write's failure, else the
// close's; the handle ends either way. A stream just made goes to the store
// straight from the bytes, never copied into pages: a writer that holds a
// stream whole saves a copy of it and the memory of one.
int TbStream_WriteAndClose(TbStream* stream, const void* bytes, std::uint32_t count);
// Makes a stream just made (nothing written yet) write each of its writes
// straight to the end of the store's data, never into pages: a writer that
// makes a large stream in parts holds only a part at a time. Until the stream
// closes it only grows (a seek elsewhere gives 4018) and no other stream can
// be written back (their writes fail as a full store's do). 0, or 4018 when
// the stream is not one just made, the store is read-only, or another stream
// is written through: the stream then goes on through its pages.
int TbStream_WriteThrough(TbStream* stream);
// Modes above; 4029 for a position outside 0..size, 4001 for a null value or
// another mode.
int TbStream_Seek(TbStream* stream, std::int32_t* value, int mode);
// The first page, for reading a one-page stream in place; the stream's error
// becomes 4028 when it has more than one page, 4018 (and null) when it is
// read through.
void* TbStream_GetData(TbStream* stream);
int TbStream_GetLastError(const TbStream* stream);
// Drops one reference; the last one writes a changed stream back (0, or the
// failure of the write) and ends the handle.
int TbStream_Close(TbStream* stream);

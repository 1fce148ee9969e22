// The Tb_ facade: checks handles and arguments, hands each call to the store
// or stream, and keeps exceptions from crossing into callers.

#include "support/tablestore/table_store.h"

#include <cstring>
#include <new>
#include <string>

#include "support/tablestore/detail/store.h"
#include "support/tool/tool_errors.h"

namespace detail = tablestore::detail;

namespace {

// Runs body; out of memory becomes 4003 (or a null result).
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TOOL_ERR_NO_MEMORY;
  }
}

// A stream pointer can't carry a status, so out of memory goes into the store's last error, where
// Tb_GetLastError finds it. The store must not be null: both callers check it first.
template <typename Body>
TbStream* guardedStream(TbStore* store, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    store->lastError = TOOL_ERR_NO_MEMORY;
    return nullptr;
  }
}

// Ownership passes to the caller as a bare pointer, which closeStore later takes back. The status
// in error is not handed on: with no store to hold it, a failed open shows only as null.
TbStore* openStore(std::unique_ptr<detail::Backing> backing, std::string name, bool writable, bool startNew,
                   void* title, std::uint32_t userFlags) {
  if (!backing) return nullptr;
  try {
    int error = TOOL_OK;
    return TbStore::open(std::move(backing), std::move(name), writable, startNew, static_cast<std::byte*>(title),
                         userFlags, &error)
        .release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int closeStore(TbStore* store, std::uint32_t* dataLength) {
  if (!store) return TOOL_ERR_NULL;
  // Owning the store before the call destroys it on every way out, even when close returns a
  // failure or runs out of memory.
  std::unique_ptr<TbStore> owned(store);
  return guarded([&] { return owned->close(dataLength); });
}

}  // namespace

TbStore* Tb_OpenFile(const char* fileName, void* title, std::uint32_t storeFlags, std::uint32_t userFlags) {
  if (!fileName) return nullptr;
  std::string name = fileName;
  // Searching from the right handles several stars: "a*b*c.dat" becomes "c.dat", and a name
  // without a star stays whole.
  if (const auto star = name.rfind('*'); star != std::string::npos) name.erase(0, star + 1);
  const bool writable = (storeFlags & TB_STORE_WRITE) != 0;
  const bool mayCreate = (storeFlags & TB_STORE_MAY_CREATE) != 0;
  const bool exactName = (storeFlags & TB_STORE_EXACT_NAME) != 0;
  std::unique_ptr<detail::Backing> backing;
  try {
    backing = detail::openFileBacking(name, writable, mayCreate, exactName);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return openStore(std::move(backing), name, writable, false, title, userFlags);
}

TbStore* TbMem_Open(void* block, std::uint32_t length, void* title, std::uint32_t storeFlags,
                    std::uint32_t userFlags) {
  const bool writable = (storeFlags & TB_STORE_WRITE) != 0;
  // Only a read-only store needs existing bytes; a writable one may go on with a null block or
  // length 0.
  if (!writable && (!block || length == 0)) return nullptr;
  std::unique_ptr<detail::Backing> backing;
  try {
    backing = detail::makeMemoryBacking(block, length, writable);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The second writable is startNew, so a writable block is begun afresh, while Tb_OpenFile passes
  // false there.
  return openStore(std::move(backing), "TbMem_Open", writable, writable, title, userFlags);
}

int Tb_CloseFile(TbStore* store) { return closeStore(store, nullptr); }

int Tb_CloseMem(TbStore* store, std::uint32_t* dataLength) { return closeStore(store, dataLength); }

int Tb_GetTitle(TbStore* store, void* output) {
  if (!store || !output) return TOOL_ERR_NULL;
  std::memcpy(output, store->header().data() + detail::kTitleAt, TB_TITLE_SIZE);
  return TOOL_OK;
}

int Tb_GetLastError(const TbStore* store) { return store ? store->lastError : TOOL_ERR_NULL; }

TbStream* Tb_OpenStream(TbStore* store, const char* name, std::uint32_t openFlags) {
  if (!store) return nullptr;
  return guardedStream(store, [&] { return store->openStreamByName(name, openFlags); });
}

TbStream* Tb_OpenStreamByKey(TbStore* store, std::uint32_t key, std::uint32_t openFlags) {
  if (!store) return nullptr;
  return guardedStream(store, [&] { return store->openStream(key, openFlags); });
}

int TbStream_Read(TbStream* stream, void* buffer, std::uint32_t count) {
  if (!stream || (!buffer && count != 0)) return TOOL_ERR_NULL;
  // The assignment stores success too, so the last error describes the latest call; the null
  // checks above return before it and leave the old value.
  return stream->lastError = stream->read(static_cast<std::byte*>(buffer), count);
}

int TbStream_Write(TbStream* stream, const void* bytes, std::uint32_t count) {
  if (!stream || (!bytes && count != 0)) return TOOL_ERR_NULL;
  return stream->lastError = guarded([&] { return stream->write(static_cast<const std::byte*>(bytes), count); });
}

int TbStream_WriteAndClose(TbStream* stream, const void* bytes, std::uint32_t count) {
  if (!stream) return TOOL_ERR_NULL;
  // Stays TOOL_ERR_NULL when bytes is null but count is not 0: nothing is written, yet the stream
  // is still closed below and the caller gets that status.
  int written = TOOL_ERR_NULL;
  if (bytes || count == 0) {
    written = stream->lastError = guarded([&] {
      // The result can be ignored: when writing through is refused, the write below goes through
      // the pages instead.
      if (count != 0) stream->startWritingThrough();
      return stream->write(static_cast<const std::byte*>(bytes), count);
    });
  }
  // The close may end the handle, so the write's result is held in a local and the stream is not
  // touched after this.
  const int closed = TbStream_Close(stream);
  return written != TOOL_OK ? written : closed;
}

int TbStream_WriteThrough(TbStream* stream) {
  if (!stream) return TOOL_ERR_NULL;
  return stream->lastError = stream->startWritingThrough();
}

int TbStream_Seek(TbStream* stream, std::int32_t* value, int mode) {
  if (!stream) return TOOL_ERR_NULL;
  return stream->lastError = stream->seek(value, mode);
}

void* TbStream_GetData(TbStream* stream) {
  if (!stream) return nullptr;
  try {
    return stream->data();
  } catch (const std::bad_alloc&) {
    stream->lastError = TOOL_ERR_NO_MEMORY;
    return nullptr;
  }
}

int TbStream_GetLastError(const TbStream* stream) { return stream ? stream->lastError : TOOL_ERR_NULL; }

int TbStream_Close(TbStream* stream) {
  if (!stream) return TOOL_ERR_NULL;
  // The store is fetched first because closeStream may end the stream; for the same reason the
  // result is returned and not saved in its last error.
  TbStore& store = stream->store;
  return guarded([&] { return store.closeStream(stream); });
}

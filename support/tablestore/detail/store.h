#pragma once
// The store and stream records behind the opaque handles of table_store.h.
// Tests include this header to reach the store's name list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/tablestore/detail/backing.h"
#include "support/tablestore/detail/layout.h"
#include "support/tablestore/detail/stream_names.h"

struct TbStream;

struct TbStore {
  using Backing = tablestore::detail::Backing;
  using DirEntry = tablestore::detail::DirEntry;

  // Opens over a backing: reads (or, when writable and unreadable, writes) the
  // header, loads the overflow directory and the name list. Null with the
  // reason in *error.
  static std::unique_ptr<TbStore> open(std::unique_ptr<Backing> backing, std::string name, bool writable,
                                       bool startNew, std::byte* title, std::uint32_t userFlags, int* error);
  ~TbStore();

  // Stream by key: found, or created in a writable store. Null with lastError.
  TbStream* openStream(std::uint32_t key, std::uint32_t openFlags);
  TbStream* openStreamByName(const char* name, std::uint32_t openFlags);
  // Unlinks and runs the stream's close (flush or discard); frees the handle.
  int closeStream(TbStream* stream);
  // Ends the store: TB_CLOSE_DONE or the code of the first failure.
  int close(std::uint32_t* usedLength);

  // The key of a long name, or 0 with lastError set.
  std::uint32_t longNameKey(const char* name);

  DirEntry& entry(std::size_t index) { return m_entries[index]; }
  const std::array<std::byte, tablestore::detail::kHeaderSize>& header() const { return m_header; }
  Backing& backing() { return *m_backing; }
  bool writable() const { return m_writable; }
  tablestore::detail::StreamNameList* names() { return m_names.get(); }

  // Reserves the next free run of the data area; false when offsets would
  // pass 4 GiB or a stream written through holds the end of the data.
  bool reserveRun(std::uint32_t size, std::uint32_t* offset);
  void releaseRun(std::uint32_t offset, std::uint32_t size);
  // A stream written through grows its run at the end of the data as it is
  // written, so it holds that end until it closes: false when another does.
  bool openEndRun(TbStream* stream, std::uint32_t* offset);
  // Ends it; size bytes of it stay taken (none when the stream failed).
  void closeEndRun(std::uint32_t offset, std::uint32_t size);
  // Records that something the store wrote did not reach the file or block.
  void noteWriteFailure() { m_writeFailed = true; }

  int lastError = 0;
  std::uint32_t userFlags = 0;
  std::string name;

 private:
  TbStore() = default;
  int readHeader(bool startNew, const std::byte* title);
  void fillNewHeader(const std::byte* title);
  int loadOverflowDirectory();
  void loadNames();
  int saveNames();
  void saveOverflowDirectory();
  int writeHeader();
  std::size_t findEntry(std::uint32_t key) const;  // npos when absent
  int takeFreeEntry(std::size_t* index);
  TbStream* findOpen(std::size_t entryIndex) const;

  std::unique_ptr<Backing> m_backing;
  bool m_writable = false;
  bool m_writeFailed = false;
  bool m_closing = false;
  std::array<std::byte, tablestore::detail::kHeaderSize> m_header{};
  std::uint32_t m_nextFree = tablestore::detail::kHeaderSize;
  // The 26 main entries, then the overflow entries.
  std::vector<DirEntry> m_entries;
  // Open handles, most recently opened first; the store owns them.
  std::vector<std::unique_ptr<TbStream>> m_open;
  TbStream* m_overflowStream = nullptr;
  TbStream* m_endRunStream = nullptr;
  std::unique_ptr<tablestore::detail::StreamNameList> m_names;
};

struct TbStream {
  TbStream(TbStore& owner, std::size_t entryIndex, std::uint32_t openFlags);

  // Reads the entry's data into pages and checks the check value.
  int load();
  int read(std::byte* out, std::uint32_t count);
  int write(const std::byte* in, std::uint32_t count);
  // From now on every write goes straight to the end of the store's data,
  // never into pages, so the stream is never held whole; it can only grow
  // until it closes. Only for a stream just made, nothing written yet, in a
  // store whose end no other stream holds: else TOOL_ERR_NOT_ALLOWED, and the
  // stream goes on through its pages.
  int startWritingThrough();
  int seek(std::int32_t* value, int mode);
  std::byte* data();
  // Writes a changed stream back (writable store) or drops it.
  int finish();
  // The name list is rewritten whole: its stream ends where the new list ends.
  void truncate(std::uint32_t size);

  TbStore& store;
  std::size_t entryIndex;
  std::uint32_t openFlags;
  std::uint16_t references = 1;
  int lastError = 0;

 private:
  std::byte* page(std::size_t index, bool create);
  int copyOut(std::uint32_t from, std::byte* out, std::uint32_t count);
  int copyIn(std::uint32_t at, const std::byte* in, std::uint32_t count);
  int flush();
  int writeRun(std::uint32_t total, const std::function<int(std::uint32_t)>& writeAt);
  bool fresh() const;
  int writeThrough(const std::byte* in, std::uint32_t count);
  int finishThrough();

  // Where a stream written through stands: its run's start, the check value
  // of the bytes so far, whether it was written at all (even 0 bytes), and
  // whether a write failed (the rest then fails too).
  struct ThroughRun {
    std::uint32_t offset = 0;
    std::uint32_t checkValue = 0;
    bool written = false;
    bool failed = false;
  };

  std::uint32_t m_pageSize;
  std::vector<std::unique_ptr<std::byte[]>> m_pages;  // null: not yet written, reads as zeros
  std::uint32_t m_position = 0;
  std::uint32_t m_size = 0;
  std::optional<ThroughRun> m_through;
  bool m_readThrough = false;
};

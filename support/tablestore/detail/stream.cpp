// A stream's pages: loading from the store, reading, writing, positioning and
// writing back.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "support/tablestore/detail/store.h"
#include "support/tablestore/table_store.h"
#include "support/tool/crc32.h"
#include "support/tool/tool_errors.h"

using namespace tablestore::detail;

namespace {

constexpr std::uint32_t kMiB = 1024 * 1024;

std::uint32_t pageSizeFor(std::uint32_t openFlags, std::uint32_t entrySize) {
  switch (openFlags & 7) {
    case 1: return 16 * 1024;
    case 2: return 64 * 1024;
    case 4: return 4 * kMiB;
    case 5: return 16 * kMiB;
    case 6: return entrySize != 0 ? entrySize : kMiB;
    case 7: return 100;
    default: return kMiB;
  }
}

// The check value a stream carries at its end: the CRC-32 of its data.
std::uint32_t checkValueOf(const std::vector<std::byte>& data) { return Tool_Crc32Update(0, data.data(), data.size()); }

}  // namespace

TbStream::TbStream(TbStore& owner, std::size_t index, std::uint32_t flags)
    : store(owner), entryIndex(index), openFlags(flags), m_pageSize(pageSizeFor(flags, owner.entry(index).size)) {}

std::byte* TbStream::page(std::size_t index, bool create) {
  if (index >= m_pages.size()) {
    if (!create) return nullptr;
    m_pages.resize(index + 1);
  }
  // Not zeroed: a stream reads and writes back only the bytes up to its size,
  // all written before, and a large page is mostly never touched.
  if (!m_pages[index] && create) m_pages[index] = std::make_unique_for_overwrite<std::byte[]>(m_pageSize);
  return m_pages[index].get();
}

int TbStream::copyOut(std::uint32_t from, std::byte* out, std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t inPage = from % m_pageSize;
    const std::uint32_t chunk = std::min(count, m_pageSize - inPage);
    if (const std::byte* p = page(from / m_pageSize, false)) std::memcpy(out, p + inPage, chunk);
    else std::memset(out, 0, chunk);
    from += chunk;
    out += chunk;
    count -= chunk;
  }
  return TOOL_OK;
}

int TbStream::copyIn(std::uint32_t at, const std::byte* in, std::uint32_t count) {
  try {
    while (count > 0) {
      const std::uint32_t inPage = at % m_pageSize;
      const std::uint32_t chunk = std::min(count, m_pageSize - inPage);
      std::memcpy(page(at / m_pageSize, true) + inPage, in, chunk);
      at += chunk;
      in += chunk;
      count -= chunk;
    }
  } catch (const std::bad_alloc&) {
    return TOOL_ERR_NO_MEMORY;
  }
  return TOOL_OK;
}

// Entries are checked against the bytes present before any page is
// allocated, so a damaged size cannot ask for gigabytes.
int TbStream::load() {
  const DirEntry& e = store.entry(entryIndex);
  const bool hasCheck = (e.flags & kEntryCheckValue) && e.size != 0;
  if (hasCheck && e.size < kCheckValueSize) return TOOL_ERR_CHECK_VALUE;
  m_size = hasCheck ? e.size - kCheckValueSize : e.size;
  if (e.flags & kEntryNotLoaded) return TOOL_OK;
  if (e.size > kMaxStreamSize + kCheckValueSize ||
      std::uint64_t{e.offset} + e.size > store.backing().readableLength())
    return TOOL_ERR_WRITE;
  const bool checked = hasCheck && (openFlags & TB_OPEN_CHECK);
  if ((openFlags & TB_OPEN_READ_THROUGH) && !checked && !store.writable()) {
    m_readThrough = true;
    return TOOL_OK;
  }
  try {
    for (std::uint32_t done = 0; done < e.size;) {
      const std::uint32_t chunk = std::min(m_pageSize, e.size - done);
      if (store.backing().read(e.offset + done, page(done / m_pageSize, true), chunk) != TOOL_OK)
        return TOOL_ERR_WRITE;
      done += chunk;
    }
  } catch (const std::bad_alloc&) {
    return TOOL_ERR_NO_MEMORY;
  }
  if (checked) {
    std::vector<std::byte> bytes(e.size);
    copyOut(0, bytes.data(), e.size);
    const std::uint32_t stored = get4(bytes.data() + m_size);
    bytes.resize(m_size);
    if (stored != checkValueOf(bytes)) return TOOL_ERR_CHECK_VALUE;
  }
  return TOOL_OK;
}

int TbStream::read(std::byte* out, std::uint32_t count) {
  const std::uint32_t available = std::min(count, m_size - m_position);
  if (m_readThrough && available != 0) {
    if (const int rc = store.backing().read(store.entry(entryIndex).offset + m_position, out, available)) return rc;
  } else {
    copyOut(m_position, out, available);
  }
  m_position += available;
  return available < count ? TOOL_ERR_SHORT_STREAM : TOOL_OK;
}

int TbStream::write(const std::byte* in, std::uint32_t count) {
  if (m_through) return writeThrough(in, count);
  if (!store.writable()) return TOOL_ERR_NOT_ALLOWED;
  DirEntry& e = store.entry(entryIndex);
  e.flags |= kEntryChanged;
  if (std::uint64_t{m_position} + count > kMaxStreamSize) return TOOL_ERR_NO_MEMORY;
  if (const int rc = copyIn(m_position, in, count)) return rc;
  m_position += count;
  if (m_position > m_size) {
    m_size = m_position;
    store.entry(entryIndex).flags |= kEntryGrown;
  }
  return TOOL_OK;
}

int TbStream::seek(std::int32_t* value, int mode) {
  if (!value) return TOOL_ERR_NULL;
  std::int64_t target;
  switch (mode) {
    case TB_SEEK_SET: target = *value; break;
    case TB_SEEK_MOVE: target = std::int64_t{m_position} + *value; break;
    case TB_SEEK_FROM_END: target = std::int64_t{m_size} + *value; break;
    case TB_SEEK_GET_POSITION: *value = static_cast<std::int32_t>(m_position); return TOOL_OK;
    case TB_SEEK_GET_SIZE: *value = static_cast<std::int32_t>(m_size); return TOOL_OK;
    default: return TOOL_ERR_NULL;
  }
  if (target < 0 || target > m_size) return TOOL_ERR_POSITION;
  // Written through, the bytes are in the store already: only the end can take more.
  if (m_through && target != m_size) return TOOL_ERR_NOT_ALLOWED;
  m_position = static_cast<std::uint32_t>(target);
  return TOOL_OK;
}

std::byte* TbStream::data() {
  if (m_readThrough) {
    lastError = TOOL_ERR_NOT_ALLOWED;
    return nullptr;
  }
  const std::uint64_t pages = m_size == 0 ? 1 : (std::uint64_t{m_size} + m_pageSize - 1) / m_pageSize;
  lastError = pages > 1 ? TOOL_ERR_MULTI_PAGE : TOOL_OK;
  return page(0, true);
}

void TbStream::truncate(std::uint32_t size) {
  if (size >= m_size) return;
  m_size = size;
  m_position = std::min(m_position, size);
  store.entry(entryIndex).flags |= kEntryChanged;
}

int TbStream::finish() {
  int rc = TOOL_OK;
  if (m_through) rc = finishThrough();
  else if (store.writable()) rc = (openFlags & TB_OPEN_NO_LOAD) ? TOOL_ERR_NOT_ALLOWED : flush();
  store.entry(entryIndex).flags &= ~kEntryTransient;
  m_pages.clear();
  return rc;
}

// Writes a changed stream back. A stream that no longer fits its old run (or
// never had one) moves to the end of the data; its old bytes are abandoned,
// which keeps writes sequential. When the write fails, a moved stream keeps
// its old entry, so the file still holds the previous contents, and the
// failure is reported here and again when the store closes.
int TbStream::flush() {
  DirEntry& e = store.entry(entryIndex);
  if (!(e.flags & kEntryChanged)) return TOOL_OK;
  std::uint32_t total = m_size;
  if (e.flags & kEntryCheckValue) {
    // Appended whenever the entry says its stream ends in one, so the size
    // read back always matches what was written.
    std::vector<std::byte> bytes(m_size);
    copyOut(0, bytes.data(), m_size);
    std::byte value[kCheckValueSize];
    put4(value, checkValueOf(bytes));
    if (const int rc = copyIn(m_size, value, kCheckValueSize)) return rc;
    total += kCheckValueSize;
  }
  return writeRun(total, [&](std::uint32_t offset) {
    int rc = TOOL_OK;
    for (std::uint32_t done = 0; done < total && rc == TOOL_OK; done += m_pageSize) {
      const std::uint32_t chunk = std::min(m_pageSize, total - done);
      rc = store.backing().write(offset + done, page(done / m_pageSize, true), chunk);
    }
    return rc;
  });
}

// The stream's new total bytes go to its run (moved as flush says) through
// writeAt, which writes them at the offset it is given.
int TbStream::writeRun(std::uint32_t total, const std::function<int(std::uint32_t)>& writeAt) {
  DirEntry& e = store.entry(entryIndex);
  const bool move = (e.flags & kEntryGrown) || total > e.size || (total > 0 && e.offset < kHeaderSize);
  std::uint32_t offset = e.offset;
  if (move && !store.reserveRun(total, &offset)) {
    store.noteWriteFailure();
    return TOOL_ERR_WRITE;
  }
  int rc = TOOL_OK;
  try {
    rc = writeAt(offset);
  } catch (const std::bad_alloc&) {
    rc = TOOL_ERR_NO_MEMORY;
  }
  if (rc != TOOL_OK) {
    if (move) store.releaseRun(offset, total);
    store.noteWriteFailure();
    return rc;
  }
  e.offset = offset;
  e.size = total;
  e.flags &= ~kEntryChanged;
  return TOOL_OK;
}

bool TbStream::fresh() const { return m_size == 0 && m_position == 0 && m_pages.empty() && references == 1; }

int TbStream::startWritingThrough() {
  if (m_through || !fresh() || !store.writable() || (openFlags & TB_OPEN_NO_LOAD)) return TOOL_ERR_NOT_ALLOWED;
  std::uint32_t offset = 0;
  if (!store.openEndRun(this, &offset)) return TOOL_ERR_NOT_ALLOWED;
  m_through = ThroughRun{offset};
  return TOOL_OK;
}

int TbStream::writeThrough(const std::byte* in, std::uint32_t count) {
  ThroughRun& run = *m_through;
  if (run.failed) return TOOL_ERR_WRITE;
  run.written = true;
  if (count == 0) return TOOL_OK;
  const std::uint64_t end = std::uint64_t{run.offset} + m_size + count + kCheckValueSize;
  int rc = std::uint64_t{m_size} + count > kMaxStreamSize || end > 0xFFFFFFFFu
               ? TOOL_ERR_NO_MEMORY
               : store.backing().write(run.offset + m_size, in, count);
  if (rc != TOOL_OK) {
    run.failed = true;
    store.noteWriteFailure();
    return rc;
  }
  if (store.entry(entryIndex).flags & kEntryCheckValue) run.checkValue = Tool_Crc32Update(run.checkValue, in, count);
  m_size += count;
  m_position = m_size;
  return TOOL_OK;
}

// The run ends where the bytes end, with the check value after them when the
// entry asks for one and the stream was written (as a write-back would end
// it). A stream that failed is left empty, as a store without the bytes holds
// it; the failure is the store's to report again at its close.
int TbStream::finishThrough() {
  const ThroughRun run = *m_through;
  m_through.reset();
  DirEntry& e = store.entry(entryIndex);
  std::uint32_t total = m_size;
  int rc = run.failed ? TOOL_ERR_WRITE : TOOL_OK;
  if (rc == TOOL_OK && run.written && (e.flags & kEntryCheckValue)) {
    std::byte value[kCheckValueSize];
    put4(value, run.checkValue);
    rc = store.backing().write(run.offset + total, value, kCheckValueSize);
    total += kCheckValueSize;
  }
  if (rc != TOOL_OK || total == 0) {
    store.closeEndRun(run.offset, 0);
    if (rc != TOOL_OK) store.noteWriteFailure();
    return rc;
  }
  store.closeEndRun(run.offset, total);
  e.offset = run.offset;
  e.size = total;
  return TOOL_OK;
}

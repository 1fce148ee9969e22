// Opening and closing a store, its directory, and the streams' lifecycle.

#include "support/tablestore/detail/store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "support/tablestore/table_store.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_errors.h"

using namespace tablestore::detail;

namespace {

// The answer of findEntry when no entry matches; the largest size_t cannot be a position in the
// directory.
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
constexpr int kMaxNameIndex = 0xFFFFFE;

// Two spaces and the number, so 3 gives "  3". saveNames writes these names and loadNames takes
// them out again, so both must build them here.
std::string placeholderName(int number) { return "  " + std::to_string(number); }

// Size of a stored name (terminator included) by the rules of
// Tool_NationalTextSize, without looking past the bytes present; 0 when the
// name is not terminated inside them.
std::size_t storedNameSize(const std::byte* p, std::size_t left) {
  const auto at = [&](std::size_t i) { return std::to_integer<unsigned>(p[i]); };
  std::size_t unitsFrom = 0;
  if (left >= 2 && at(0) == TOOL_NATIONAL_ESCAPE && at(1) == TOOL_NATIONAL_UTF16) unitsFrom = 2;
  // A third byte of zero is left out because it would be the end of the name, not the start of its
  // units.
  if (left >= 3 && at(0) == TOOL_NATIONAL_ESCAPE && at(1) == TOOL_NATIONAL_ESCAPE && at(2) != 0) unitsFrom = 3;
  if (unitsFrom == 0) {
    for (std::size_t i = 0; i < left; ++i)
      if (at(i) == 0) return i + 1;
    return 0;
  }
  // Units are two bytes wide, so a single zero byte does not end the name. With units from 2, the
  // bytes 41 00 00 00 after the marker fail at i = 2 and match at i = 4, giving a size of 6.
  for (std::size_t i = unitsFrom; i + 1 < left; i += 2)
    if (at(i) == 0 && at(i + 1) == 0) return i + 2;
  return 0;
}

// The first character lands in the lowest byte: "AB" gives 0x41 | 0x42 << 8 = 0x4241. The length
// must not pass 4, since a shift by 32 bits is undefined.
std::uint32_t packShortName(const char* name, std::size_t length) {
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < length; ++i) key |= std::uint32_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return key;
}

}  // namespace

std::unique_ptr<TbStore> TbStore::open(std::unique_ptr<Backing> backing, std::string name, bool writable,
                                       bool startNew, std::byte* title, std::uint32_t userFlags, int* error) {
  std::unique_ptr<TbStore> store(new TbStore);
  store->m_backing = std::move(backing);
  store->name = std::move(name);
  store->m_writable = writable;
  store->userFlags = userFlags;
  // readHeader fills the main entries by index, so they must exist before it runs.
  store->m_entries.resize(kMainEntries);
  if (const int rc = store->readHeader(startNew, title)) {
    *error = rc;
    return nullptr;
  }
  // The overflow entries come before the names, because the name list's own entry may be one of
  // them.
  if (const int rc = store->loadOverflowDirectory()) {
    *error = rc;
    return nullptr;
  }
  // title is read and written: its first four bytes give the caller's length, taken before the
  // copy overwrites them and capped at TB_TITLE_SIZE.
  if (title) {
    const std::uint32_t length = std::min<std::uint32_t>(get4(title), TB_TITLE_SIZE);
    std::memcpy(title, store->m_header.data() + kTitleAt, length);
  }
  store->loadNames();
  // loadNames may leave an error behind, such as TOOL_ERR_NOT_FOUND from a read-only store without
  // a name list. That does not fail the open.
  store->lastError = TOOL_OK;
  *error = TOOL_OK;
  return store;
}

// Defined here, where TbStream is complete, as the handles owned by m_open require. It does not
// write changed streams back; only close does that.
TbStore::~TbStore() = default;

void TbStore::fillNewHeader(const std::byte* title) {
  m_header.fill(std::byte{0});
  put2(m_header.data() + kMagicAt, kMagic);
  put2(m_header.data() + kVersionAt, kVersion);
  if (title) {
    const std::uint32_t length = std::min<std::uint32_t>(get4(title), TB_TITLE_SIZE);
    std::memcpy(m_header.data() + kTitleAt, title, length);
  }
  put4(m_header.data() + kNextFreeAt, kHeaderSize);
  // The overflow directory gets its entry at once, with no data yet, so that loadOverflowDirectory
  // finds it by key. The other entries stay zero, and key 0 marks an entry as free.
  const DirEntry overflow{TB_KEY_OVERFLOW_DIRECTORY, 0, 0, kEntryOverflowDirectory};
  writeEntry(m_header.data() + kDirectoryAt + kOverflowEntryIndex * kEntrySize, overflow);
}

int TbStore::readHeader(bool startNew, const std::byte* title) {
  // A new store is treated as a failed read, so both cases share the path that writes a fresh
  // header. A header that reads well but has the wrong magic or version is refused below, not
  // replaced.
  int rc = startNew ? TOOL_ERR_READ : m_backing->read(0, m_header.data(), kHeaderSize);
  if (rc != TOOL_OK) {
    if (!m_writable) return rc;
    fillNewHeader(title);
    if ((rc = m_backing->write(0, m_header.data(), kHeaderSize)) != TOOL_OK) return rc;
  }
  if (get2(m_header.data() + kMagicAt) != kMagic || get2(m_header.data() + kVersionAt) != kVersion)
    return TOOL_ERR_BAD_HEADER;
  m_nextFree = get4(m_header.data() + kNextFreeAt);
  // A lower offset would place new streams over the header.
  if (m_nextFree < kHeaderSize) return TOOL_ERR_BAD_HEADER;
  for (std::size_t i = 0; i < kMainEntries; ++i) {
    m_entries[i] = readEntry(m_header.data() + kDirectoryAt + i * kEntrySize);
    m_entries[i].flags &= ~kEntryTransient;
  }
  return TOOL_OK;
}

// The stream opened here stays open until close, which writes the directory back through it. The
// last loop lifts the next-free offset past every used entry: 50000 with an entry at 49800 of 400
// bytes becomes 50200.
int TbStore::loadOverflowDirectory() {
  TbStream* stream = openStream(TB_KEY_OVERFLOW_DIRECTORY, TB_PAGE_64K);
  if (!stream) return TOOL_ERR_CREATE_FAILED;
  m_overflowStream = stream;
  std::int32_t size = 0;
  stream->seek(&size, TB_SEEK_GET_SIZE);
  // The cast turns a negative size into a huge one, so this one test refuses both before memory is
  // asked for.
  if (static_cast<std::uint32_t>(size) > kMaxOverflowEntries * kEntrySize) return TOOL_ERR_CREATE_FAILED;
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  stream->read(bytes.data(), static_cast<std::uint32_t>(size));
  for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    DirEntry e = readEntry(bytes.data() + at);
    e.flags &= ~kEntryTransient;
    // Growing the vector may move the entries, which is why streams keep an index and not a
    // pointer.
    m_entries.push_back(e);
  }
  // A damaged next-free offset must not let moved streams overwrite others.
  for (const DirEntry& e : m_entries)
    if (e.key != 0) m_nextFree = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        std::max<std::uint64_t>(m_nextFree, std::uint64_t{e.offset} + e.size), 0xFFFFFFFFu));
  return TOOL_OK;
}

// Loads the long names in index order, then frees the indices that were
// written as placeholders ("  1", "  2", ...), so every name keeps its index.
void TbStore::loadNames() {
  // Without memory for the list m_names stays null: longNameKey then refuses long names and
  // saveNames leaves the stored list as it was.
  try {
    m_names = std::make_unique<StreamNameList>();
  } catch (const std::bad_alloc&) {
    return;
  }
  TbStream* stream = openStream(TB_KEY_NAME_LIST, TB_PAGE_WHOLE);
  if (!stream) return;
  std::int32_t size = 0;
  stream->seek(&size, TB_SEEK_GET_SIZE);
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  stream->read(bytes.data(), static_cast<std::uint32_t>(size));
  closeStream(stream);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t nameSize = storedNameSize(bytes.data() + at, bytes.size() - at);
    if (nameSize == 0) break;
    m_names->add(reinterpret_cast<const char*>(bytes.data() + at));
    at += nameSize;
  }
  // With "Alpha", "  1", "Beta" stored, removing "  1" frees index 2 and "Beta" keeps 3. The loop
  // ends at "  2", which is not found.
  for (int number = 1; m_names->remove(placeholderName(number).c_str()) == TOOL_OK; ++number) {
  }
}

// Writes every index's name, or a placeholder for a removed one, and cuts the
// stream where the list ends: bytes of a longer old list would otherwise read
// back as names of their own.
int TbStore::saveNames() {
  if (!m_names) return TOOL_OK;
  std::string bytes;
  // Counts the gaps, not the indices: gaps at 2 and 5 become "  1" and "  2". The numbers must run
  // on without a break, as loadNames stops at the first one missing.
  int placeholders = 0;
  for (int index = 1; index <= m_names->count(); ++index) {
    const char* name = m_names->get(index);
    if (name) bytes.append(name, Tool_NationalTextSize(name));
    else bytes += placeholderName(++placeholders) + '\0';
  }
  TbStream* stream = openStream(TB_KEY_NAME_LIST, TB_PAGE_WHOLE);
  if (!stream) return lastError;
  std::int32_t start = 0, oldSize = 0;
  stream->seek(&oldSize, TB_SEEK_GET_SIZE);
  int rc = TOOL_OK;
  // When the old and new lists are both empty nothing is written, so the stream is not marked as
  // changed and takes no run.
  if (!bytes.empty() || oldSize != 0) {
    stream->seek(&start, TB_SEEK_SET);
    rc = stream->write(reinterpret_cast<const std::byte*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
    stream->truncate(static_cast<std::uint32_t>(bytes.size()));
  }
  const int closed = closeStream(stream);
  return rc != TOOL_OK ? rc : closed;
}

void TbStore::saveOverflowDirectory() {
  if (m_entries.size() == kMainEntries) return;
  std::vector<std::byte> bytes((m_entries.size() - kMainEntries) * kEntrySize);
  for (std::size_t i = kMainEntries; i < m_entries.size(); ++i)
    writeEntry(bytes.data() + (i - kMainEntries) * kEntrySize, m_entries[i]);
  std::int32_t start = 0;
  // Loading left the position at the end of the stream.
  m_overflowStream->seek(&start, TB_SEEK_SET);
  if (m_overflowStream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != TOOL_OK)
    noteWriteFailure();
}

// Runs after all streams are closed, since their write-back changes both the entries and the
// next-free offset stored here.
int TbStore::writeHeader() {
  put4(m_header.data() + kNextFreeAt, m_nextFree);
  for (std::size_t i = 0; i < kMainEntries; ++i)
    writeEntry(m_header.data() + kDirectoryAt + i * kEntrySize, m_entries[i]);
  return m_backing->write(0, m_header.data(), kHeaderSize);
}

bool TbStore::reserveRun(std::uint32_t size, std::uint32_t* offset) {
  if (m_endRunStream || std::uint64_t{m_nextFree} + size > 0xFFFFFFFFu) return false;
  *offset = m_nextFree;
  m_nextFree += size;
  return true;
}

// Only the run at the very end can be given back. A run of 400 at 50000 returns the offset from
// 50400 to 50000, but stays taken once another run follows it.
void TbStore::releaseRun(std::uint32_t offset, std::uint32_t size) {
  if (offset + size == m_nextFree) m_nextFree = offset;
}

// The next-free offset stays put because the final length is unknown; closeEndRun sets it, and
// reserveRun refuses until then.
bool TbStore::openEndRun(TbStream* stream, std::uint32_t* offset) {
  if (m_endRunStream) return false;
  m_endRunStream = stream;
  *offset = m_nextFree;
  return true;
}

void TbStore::closeEndRun(std::uint32_t offset, std::uint32_t size) {
  m_endRunStream = nullptr;
  m_nextFree = offset + size;
}

std::size_t TbStore::findEntry(std::uint32_t key) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].key == key) return i;
  return kNoEntry;
}

// The search for key 0 finds a free entry. If there is none, the directory grows by
// kOverflowGrowth entries and the first is handed out; references to entries do not survive that.
int TbStore::takeFreeEntry(std::size_t* index) {
  if (const std::size_t free = findEntry(0); free != kNoEntry) {
    *index = free;
    return TOOL_OK;
  }
  const std::size_t overflow = m_entries.size() - kMainEntries;
  if (overflow + kOverflowGrowth > kMaxOverflowEntries) return TOOL_ERR_NO_MEMORY;
  *index = m_entries.size();
  m_entries.resize(m_entries.size() + kOverflowGrowth);
  return TOOL_OK;
}

TbStream* TbStore::findOpen(std::size_t entryIndex) const {
  for (const auto& stream : m_open)
    if (stream->entryIndex == entryIndex) return stream.get();
  return nullptr;
}

TbStream* TbStore::openStream(std::uint32_t key, std::uint32_t openFlags) {
  lastError = TOOL_OK;
  if (key == 0) {
    lastError = TOOL_ERR_NULL;
    return nullptr;
  }
  std::size_t index = findEntry(key);
  if (index == kNoEntry) {
    if (!m_writable) {
      lastError = TOOL_ERR_NOT_FOUND;
      return nullptr;
    }
    if (const int rc = takeFreeEntry(&index)) {
      lastError = rc;
      return nullptr;
    }
    m_entries[index] = DirEntry{key, 0, 0, (openFlags & (kEntryCheckValue | kEntryNotLoaded)) | kEntryInUse};
  } else if (m_entries[index].flags & kEntryOpen) {
    TbStream* existing = findOpen(index);
    if (!(openFlags & TB_OPEN_SHARE) || !existing) {
      lastError = TOOL_ERR_SHARING;
      return nullptr;
    }
    // One more would wrap the 16-bit count to 0.
    if (existing->references == UINT16_MAX) {
      lastError = TOOL_ERR_NO_MEMORY;
      return nullptr;
    }
    ++existing->references;
    return existing;
  }
  auto stream = std::make_unique<TbStream>(*this, index, openFlags);
  m_entries[index].flags |= kEntryOpen;
  if (const int rc = stream->load()) {
    m_entries[index].flags &= ~kEntryOpen;
    // An entry without data, such as one just created, becomes free again; one with data is kept,
    // so a failed load loses nothing.
    if (m_entries[index].size == 0) m_entries[index] = DirEntry{};
    lastError = rc;
    return nullptr;
  }
  // Inserting moves the owning pointers, not the streams, so handles already given out remain
  // valid.
  m_open.insert(m_open.begin(), std::move(stream));
  return m_open.front().get();
}

std::uint32_t TbStore::longNameKey(const char* name) {
  if (!m_names) {
    lastError = TOOL_ERR_NOT_ALLOWED;
    return 0;
  }
  int index = m_names->find(name);
  if (index == 0) {
    if (!m_writable) {
      lastError = TOOL_ERR_NOT_FOUND;
      return 0;
    }
    index = m_names->add(name);
    if (index == 0 || index > kMaxNameIndex) {
      // A name whose index is too high for a key is taken out again, so the list keeps no name
      // that cannot be opened.
      if (index != 0) m_names->remove(name);
      lastError = TOOL_ERR_NO_MEMORY;
      return 0;
    }
  }
  return longNameKeyOf(static_cast<std::uint32_t>(index));
}

TbStream* TbStore::openStreamByName(const char* streamName, std::uint32_t openFlags) {
  lastError = TOOL_OK;
  if (!streamName || streamName[0] == 0) {
    lastError = TOOL_ERR_NULL;
    return nullptr;
  }
  const std::size_t length = Tool_NationalTextLength(streamName);
  const std::uint32_t key = length <= 4 ? packShortName(streamName, length) : longNameKey(streamName);
  return key != 0 ? openStream(key, openFlags) : nullptr;
}

int TbStore::closeStream(TbStream* stream) {
  // Compares addresses only, so an unknown handle is refused without being read.
  const auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& s) { return s.get() == stream; });
  if (it == m_open.end()) return lastError = TOOL_ERR_BAD_STREAM;
  if (stream->references > 1) {
    --stream->references;
    return TOOL_OK;
  }
  // The directory stream ends only with the store: the store's own reference
  // is never given up by a caller's extra close.
  if (stream == m_overflowStream && !m_closing) return lastError = TOOL_ERR_BAD_STREAM;
  std::unique_ptr<TbStream> owned = std::move(*it);
  m_open.erase(it);
  const int rc = owned->finish();
  if (rc != TOOL_OK) lastError = rc;
  return rc;
}

int TbStore::close(std::uint32_t* usedLength) {
  bool streamFailed = false;
  // A stream still being written through ends first: the name list and the
  // directory need runs of their own after it.
  if (TbStream* through = m_endRunStream) {
    // Drops shared references so that a single closeStream call ends the stream.
    through->references = 1;
    if (closeStream(through) != TOOL_OK) streamFailed = true;
  }
  // Must come before the directory is saved, since opening the name list may add an entry and
  // closing it may move its run.
  if (m_writable && saveNames() != TOOL_OK) noteWriteFailure();
  m_closing = true;
  // Most recently opened first; the directory stream, opened first, comes
  // last, after every other stream has updated its entry.
  while (!m_open.empty()) {
    TbStream* stream = m_open.front().get();
    if (stream == m_overflowStream && m_writable) saveOverflowDirectory();
    stream->references = 1;
    if (closeStream(stream) != TOOL_OK) streamFailed = true;
  }
  if (m_writable && writeHeader() != TOOL_OK) noteWriteFailure();
  if (usedLength) *usedLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_backing->usedLength(), 0xFFFFFFFFu));
  if (m_backing->close() != TOOL_OK) noteWriteFailure();
  // A failed write outranks a stream that failed to close.
  if (m_writeFailed) return TOOL_ERR_WRITE;
  return streamFailed ? TOOL_ERR_BAD_STREAM : TB_CLOSE_DONE;
}

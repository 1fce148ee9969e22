// Objects scripts address by handle: arrays, open files and directory
// searches. The three share one numbering rule: the highest free entry is
// reused, else a new entry is appended; handle = position + 1, so handles are
// never 0, stay small and are reused.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/win/files.h"
#include "script/core/disk_path.h"
#include "script/core/interpreter.h"

namespace {

namespace fs = std::filesystem;

// Position of the highest free entry, or the list's length when none is free.
template <class List, class IsFree>
std::size_t freeSlot(const List& list, IsFree isFree) {
  // The test runs before the decrement, so the unsigned index stops at 0 and an empty list goes
  // straight to the return. With entries 0 and 1 of three free, the result is 1; with none free it
  // is 3, which callers take as the sign to append.
  for (std::size_t i = list.size(); i-- > 0;)
    if (isFree(list[i])) return i;
  return list.size();
}

int handleOf(std::size_t slot) { return static_cast<int>(slot) + 1; }

// The sign is checked before the cast, as a negative handle would turn into a huge unsigned
// number. A handle equal to the size is valid because handles count from 1.
bool inList(int handle, std::size_t size) { return handle >= 1 && static_cast<std::size_t>(handle) <= size; }

// Times and attributes of the current entry as the original platform's
// directory search gives them: creation time from the birth time where the
// file system keeps one (else the last write), attribute bits from what Linux
// has (16 folder, 1 not writable, 2 a name starting with ".").
void describeEntry(kwxFindFile& record) {
  // Needs current to be a valid index: FindFirst returns early on an empty list, and FindNext
  // checks the bound before stepping.
  const platform::win::FoundEntry& entry = record.entries[record.current];
  kwxFindData data;
  data.name = entry.name;
  struct statx info {};
  const std::string where = (record.diskFolder / entry.name).string();
  // When statx fails, times, size and the write bit keep their defaults, while name, dot and
  // folder bits are still filled from the entry.
  if (::statx(AT_FDCWD, where.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) {
    data.writeTime = info.stx_mtime.tv_sec;
    data.accessTime = info.stx_atime.tv_sec;
    data.createTime = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    // Keeps the low 32 bits only: a file of 5368709120 bytes (5 GiB) is given as 1073741824.
    data.sizeBytes = static_cast<std::uint32_t>(info.stx_size & 0xFFFFFFFFu);
    // Looks at the owner's write bit alone, not at whether this process could write the file.
    if ((info.stx_mode & S_IWUSR) == 0) data.attrib |= 1;
  }
  if (!entry.name.empty() && entry.name[0] == '.') data.attrib |= 2;
  if (entry.isFolder) data.attrib |= 16;
  record.data = std::move(data);
  // Joins the folder as the script wrote it, not diskFolder. It still ends in its separator, so
  // plain concatenation is enough.
  record.fullPath = record.folder + record.data.name;
}

}  // namespace

// --- Handle checks ---------------------------------------------------------

kwxVarArray* kwxProc::ArrayFromHandle(int handle) {
  // A position in range may still hold null after ArFree, so both checks must pass. Otherwise Fail
  // stores the message and, from error mode 3 up, throws; in lower modes callers get null and must
  // test for it.
  if (inList(handle, m_arrays.size()))
    if (kwxVarArray* array = m_arrays[static_cast<std::size_t>(handle - 1)].get()) return array;
  char text[64];
  std::snprintf(text, sizeof text, "illegal array handle: %x", static_cast<unsigned>(handle));
  Fail(text);
  return nullptr;
}

kwxOpenFile* kwxProc::OpenFileFromHandle(int handle) {
  if (inList(handle, m_files.size())) {
    kwxOpenFile& entry = m_files[static_cast<std::size_t>(handle - 1)];
    // A null stream marks a free entry, both for this check and for the slot search in FOpen.
    if (entry.stream) return &entry;
  }
  Fail("illegal file handle");
  return nullptr;
}

std::FILE* kwxProc::FileFromHandle(int handle) {
  const kwxOpenFile* entry = OpenFileFromHandle(handle);
  return entry ? entry->stream : nullptr;
}

kwxFindFile* kwxProc::FindFileFromHandle(int handle) {
  if (inList(handle, m_findFiles.size())) {
    kwxFindFile& record = m_findFiles[static_cast<std::size_t>(handle - 1)];
    if (record.searchHandle != -1) return &record;
  }
  Fail("illegal findfile handle");
  return nullptr;
}

// --- Arrays ----------------------------------------------------------------

int kwxProc::ArCreate(int size) {
  // Thrown directly rather than through Fail, so a negative size raises an exception in every
  // error mode.
  if (size < 0) throw std::invalid_argument("negative array size");
  std::unique_ptr<kwxVarArray> array;
  try {
    // A size over the limit takes the same path as a real allocation failure: one message and the
    // result 0.
    if (size > kMaxCreateItems) throw std::bad_alloc();
    array = std::make_unique<kwxVarArray>();
    array->items.resize(static_cast<std::size_t>(size));
    array->createdAt = FormatPosition();
  } catch (const std::bad_alloc&) {
    Fail("no memory to create array");
    return 0;
  }
  // A slot is looked for only once the array is complete, so a failed creation leaves no half-made
  // entry in the list.
  const std::size_t slot = freeSlot(m_arrays, [](const auto& entry) { return entry == nullptr; });
  if (slot == m_arrays.size()) m_arrays.emplace_back();
  m_arrays[slot] = std::move(array);
  return handleOf(slot);
}

int kwxProc::ArAdd(int handle, const kwxVariant& value) {
  kwxVarArray* array = ArrayFromHandle(handle);
  if (!array) return -1;
  array->items.push_back(value);
  // The new count is also the position of the added element, since positions start at 1.
  return static_cast<int>(array->items.size());
}

int kwxProc::ArSize(int handle) {
  const kwxVarArray* array = ArrayFromHandle(handle);
  return array ? static_cast<int>(array->items.size()) : -1;
}

const kwxVariant* kwxProc::ArElement(int handle, int position) {
  kwxVarArray* array = ArrayFromHandle(handle);
  if (!array) return nullptr;
  if (!ArrayPositionValid(position, array->items.size())) return nullptr;
  // Points into the array's own storage, so the pointer must not outlive the array.
  return &array->items[static_cast<std::size_t>(position - 1)];
}

int kwxProc::ArFree(int handle) {
  // ArCreate gives 0 on failure, so freeing that result is accepted without a message.
  if (handle == 0) return 0;
  // Empties the entry but keeps its position, because erasing it would shift the handles of later
  // arrays.
  if (ArrayFromHandle(handle)) m_arrays[static_cast<std::size_t>(handle - 1)].reset();
  return 0;
}

void kwxProc::FreeAllArrays() {
  while (!m_arrays.empty()) m_arrays.pop_back();
}

// --- Files -----------------------------------------------------------------

int kwxProc::FOpen(std::string_view name, std::string_view mode) {
  // fopen needs a zero-terminated mode, which a string_view does not promise.
  const std::string modeText(mode);
  std::FILE* stream = std::fopen(script::detail::diskPath(name).c_str(), modeText.c_str());
  if (!stream) return 0;
  const std::size_t slot = freeSlot(m_files, [](const kwxOpenFile& entry) { return entry.stream == nullptr; });
  // Growing the list and building the position text can throw while the stream has no owner yet,
  // so it is closed here. The stream is stored only afterwards, which keeps the entry free if this
  // step fails.
  try {
    if (slot == m_files.size()) m_files.emplace_back();
    m_files[slot].openedAt = FormatPosition();
  } catch (...) {
    std::fclose(stream);
    throw;
  }
  m_files[slot].stream = stream;
  m_files[slot].textMode = modeText.find('b') == std::string::npos;
  return handleOf(slot);
}

int kwxProc::FClose(int handle) {
  if (handle == 0) return 0;
  if (std::FILE* stream = FileFromHandle(handle)) {
    std::fclose(stream);
    kwxOpenFile& entry = m_files[static_cast<std::size_t>(handle - 1)];
    entry.stream = nullptr;
    entry.openedAt.clear();
  }
  return 0;
}

void kwxProc::CloseAllFiles() {
  for (std::size_t i = m_files.size(); i-- > 0;) {
    kwxOpenFile& entry = m_files[i];
    if (!entry.stream) continue;
    // The report uses openedAt, so it must come before the text is cleared.
    WriteMessage("*** " + entry.openedAt + " unclosed file");
    std::fclose(entry.stream);
    entry.stream = nullptr;
    entry.openedAt.clear();
  }
}

// --- Directory searches ----------------------------------------------------

int kwxProc::FindFirst(std::string_view pattern) {
  // Splits after the last separator of either kind: "data\*.txt" gives folder "data\" and name
  // pattern "*.txt". Without a separator the search runs in the current directory.
  const std::size_t cut = pattern.find_last_of("\\/");
  const std::string folder(cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1));
  const std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

  fs::path diskFolder = ".";
  if (!folder.empty()) {
    const auto found = platform::win::findExisting(folder);
    if (!found) return 0;
    diskFolder = *found;
  }
  std::vector<platform::win::FoundEntry> entries = platform::win::findFiles(diskFolder, namePattern);
  // No match takes no slot and gives 0, so there is nothing to close.
  if (entries.empty()) return 0;

  const std::size_t slot = freeSlot(m_findFiles, [](const kwxFindFile& record) { return record.searchHandle == -1; });
  if (slot == m_findFiles.size()) m_findFiles.emplace_back();
  kwxFindFile& record = m_findFiles[slot];
  // Wipes what an earlier search may have left in a reused slot.
  record = kwxFindFile();
  record.folder = folder;
  record.diskFolder = std::move(diskFolder);
  record.entries = std::move(entries);
  record.current = 0;
  describeEntry(record);
  // Set last, so that a record whose description throws still counts as free.
  record.searchHandle = handleOf(slot);
  return record.searchHandle;
}

int kwxProc::FindNext(int handle) {
  kwxFindFile* record = FindFileFromHandle(handle);
  // On the last entry the record stays where it is: with three entries and current 2, the result
  // is 0 and FindName still gives the third. The names were collected by FindFirst; only times,
  // size and attributes are read as each entry is reached.
  if (!record || record->current + 1 >= record->entries.size()) return 0;
  ++record->current;
  describeEntry(*record);
  return 1;
}

int kwxProc::FindClose(int handle) {
  // Unlike ArFree and FClose, handle 0 is not skipped here but reported as illegal. Assigning a
  // fresh record drops the entries and frees the slot for reuse.
  if (kwxFindFile* record = FindFileFromHandle(handle)) *record = kwxFindFile();
  return 0;
}

std::string kwxProc::FindName(int handle) {
  const kwxFindFile* record = FindFileFromHandle(handle);
  return record ? record->fullPath : std::string();
}

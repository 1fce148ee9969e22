#pragma once
// Folder listing of the map tool: the entries of a folder that match a wildcard
// mask (compared without regard to letter case) as fixed-size records, filled
// once and walked by index. Entries come in name order, after "." and ".."
// when the mask matches those.

#include <cstdint>
#include <ctime>
#include <vector>

// One listed entry (an in-memory record; never stored).
struct KwFileAttr {
  char name[260];         // file name without folder, zero-terminated (UTF-8)
  double date;            // last write, days since 30 December 1899
  std::uint32_t attrib;   // 0x10 folder, 0x20 plain file, 0x01 read-only, 0x02 hidden (name begins with ".")
  std::uint32_t size;     // bytes (0xFFFFFFFF for 4 GiB and more)
};

inline constexpr std::uint32_t kFileAttrReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttrHidden = 0x02;
inline constexpr std::uint32_t kFileAttrFolder = 0x10;
inline constexpr std::uint32_t kFileAttrArchive = 0x20;

class KwFileAttrCont {
 public:
  virtual ~KwFileAttrCont() = default;
  // A new, empty listing (a KwFileAttrContWin), or null when out of memory.
  static KwFileAttrCont* Create();
  // Lists folder + mask (null folder: the current folder; null mask: "*.*").
  // A null append clears the list first. Returns the number of records.
  virtual int ReadFolder(const char* folder, const char* mask, const void* append) = 0;
  // Clears the list and lists only the first match of a path pattern.
  virtual bool ReadFile(const char* pattern) = 0;
  // True when record i exists and is not a folder.
  virtual bool IsFile(std::uint32_t i) = 0;
};

class KwFileAttrContWin : public KwFileAttrCont {
 public:
  KwFileAttrContWin() = default;
  int ReadFolder(const char* folder, const char* mask, const void* append) override;
  bool ReadFile(const char* pattern) override;
  bool IsFile(std::uint32_t i) override;
  // Record i, valid until the next fill; null at or beyond the count.
  KwFileAttr* GetItem(std::uint32_t i);
  std::uint32_t Count() const { return static_cast<std::uint32_t>(m_items.size()); }

 private:
  std::vector<KwFileAttr> m_items;
};

#pragma once
// KwMapCatalog: the packaged maps a map-tool command works on, named by their
// index. Each map keeps a short description (identity, code page, titles,
// child maps); at most 30 maps stay open, and a map is opened again when it
// is needed. Adding a map re-reads every description and closes every other
// open map.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/xml/xml_doc.h"

namespace kwlib::maptool {

// A class with a virtual destructor as its only operation.
class KwDelegate {
 public:
  virtual ~KwDelegate() = default;
};

// Adds a notification handler, which does nothing unless a derived class
// gives it a meaning.
class KwTimerNotifier : public KwDelegate {
 public:
  virtual void Notify() {}
};

// Entry flags.
inline constexpr std::uint32_t kMapReleased = 0x0001;
inline constexpr std::uint32_t kMapSelected = 0x0002;
inline constexpr std::uint32_t kMapGeneral = 0x0020;
inline constexpr std::uint32_t kMapDescribed = 0x0200;
inline constexpr std::uint32_t kMapRegionWithoutChildren = 0x1000;
inline constexpr std::uint32_t kMapBroken = 0x8000;

inline constexpr std::int32_t kMaxOpenMaps = 30;
inline constexpr std::int32_t kKeepAlive = 200;

struct MapEntry {
  std::uint16_t version = 0;
  std::uint16_t subversion = 0;
  std::uint32_t flags = 0;
  std::int32_t path = 0;
  std::int32_t title = -1;
  std::int32_t uniqueid = 0;
  std::int32_t keepAlive = 0;
  std::unique_ptr<QnmMap> map;
  std::int32_t codePage = 0;
  std::uint32_t convertedAt = 0;
  std::int32_t firstChild = -1;
  std::int32_t childCount = 0;
};

class KwMapCatalog : public KwTimerNotifier {
 public:
  KwMapCatalog();
  ~KwMapCatalog() override;
  KwMapCatalog(const KwMapCatalog&) = delete;
  KwMapCatalog& operator=(const KwMapCatalog&) = delete;

  std::int32_t AddMap(const char* path);
  std::int32_t FindMap(const char* path) const;
  void ReleaseMap(std::int32_t index, bool force);
  bool GetMemberInfo(std::int32_t index, CatalogRecord* out, std::uint32_t field) const;
  std::int32_t GetChildMapCount(std::int32_t index) const;
  const char* GetMapPath(std::int32_t index) const;
  const char16_t* GetMapTitle(std::int32_t index) const;
  // The folder part of the map's path with its separator, whole (never cut).
  const char* GetMapFolder(std::int32_t index);
  // Loose member copies lie in the map's folder unless one folder is set
  // for all maps: a conversion gives its copies a folder of its own, so
  // that files of the user's and other runs' copies are never read,
  // overwritten or deleted in their place. An empty folder restores the
  // map's own.
  void SetLooseFolder(const std::string& folder) { m_looseFolder = folder; }
  // The folder of the map's loose copies, with its separator.
  std::string LooseFolder(std::int32_t index);
  KwStream* OpenMemberStream(std::int32_t index, std::uint32_t kind, bool needSeekable, bool checkLoose, bool update);
  bool OpenMemberBinStream(std::int32_t index, std::uint32_t kind, KwIo::CBinStream** out);
  bool DeleteMemberFile(std::int32_t index, std::uint32_t kind);

  std::int32_t Count() const { return static_cast<std::int32_t>(m_entries.size()); }
  const MapEntry* Entry(std::int32_t index) const;
  // The wide name of a map's n-th child map, or null.
  const char16_t* GetChildMapName(std::int32_t index, std::int32_t n) const;
  QnmMap* OpenMap(std::int32_t index) const;

 private:
  std::int32_t RegisterMap(const char* path);
  bool ActivateMap(std::int32_t index, bool* changed);
  void Rebuild();
  void LoadMapInfo(std::int32_t index);
  std::int32_t appendWide(const std::u16string& text);
  MapEntry* entry(std::int32_t index);

  std::vector<MapEntry> m_entries;
  cStrDict m_paths;
  std::vector<char16_t> m_wide;
  std::vector<std::int32_t> m_children;
  std::string m_folder;
  std::string m_looseFolder;
};

}  // namespace kwlib::maptool

#pragma once
// Small ISO 8211 files made in memory for the tests: a template DDR and
// records of (tag, bytes) fields, and readers over such bytes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/iso8211/iso8211.h"

namespace iso8211_test {

using Field = std::pair<std::string, std::string>;
using RecordFields = std::vector<Field>;
using Bytes = std::string;

inline constexpr char UT = ISO8211_UNIT_TERMINATOR;
inline constexpr char FT = ISO8211_FIELD_TERMINATOR;

struct FileCloser {
  void operator()(Iso8211File* file) const { Iso8211_Close(file); }
};
using FilePtr = std::unique_ptr<Iso8211File, FileCloser>;

// Writes a DDR of the template kind and the records (each after its 0001
// field) into a memory block; returns the bytes written.
inline Bytes writeTemplateFile(int templateKind, const std::vector<RecordFields>& records,
                               const Iso8211LexicalLevels* levels = nullptr) {
  std::vector<char> block(1 << 20);
  Iso8211Block descriptor{block.data(), static_cast<std::int32_t>(block.size())};
  Iso8211File file;
  Iso8211_SetDdrTemplate(levels, templateKind, &file);
  if (Iso8211_Create(&file, "TEST.000", ISO8211_STREAM_MEMORY, &descriptor) != 0) return {};
  Iso8211Record record;
  for (const RecordFields& fields : records) {
    if (templateKind == ISO8211_TEMPLATE_CATALOG) Iso8211_StartRecordText(&file, &record);
    else Iso8211_StartRecord(&file, &record);
    for (const auto& [tag, bytes] : fields) {
      Iso8211_AddField(&record, tag.c_str(), static_cast<std::int64_t>(bytes.size()), bytes.data());
    }
    Iso8211_WriteRecord(&file, &record);
  }
  const auto length = static_cast<std::size_t>(file.stream.position);
  Iso8211_StreamClose(&file.stream);
  return Bytes(block.data(), length);
}

// Opens bytes as a memory stream; the bytes must outlive the file.
inline FilePtr openBytes(Bytes& bytes, const char* name = "TEST.000") {
  Iso8211Block descriptor{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  return FilePtr(Iso8211_Open(name, ISO8211_STREAM_MEMORY, &descriptor));
}

// The bytes of each field of every record, walking the whole file.
inline std::vector<RecordFields> readAllRecords(Iso8211File* file) {
  std::vector<RecordFields> out;
  Iso8211Record record;
  while (Iso8211_ReadRecord(file, &record)) {
    RecordFields fields;
    for (const Iso8211DirEntry& entry : record.entries) {
      fields.emplace_back(entry.tag, Bytes(reinterpret_cast<const char*>(record.fieldBytes(entry)),
                                           static_cast<std::size_t>(entry.length)));
    }
    out.push_back(std::move(fields));
  }
  return out;
}

// A scratch folder removed with the object.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kw_iso8211_XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

}  // namespace iso8211_test

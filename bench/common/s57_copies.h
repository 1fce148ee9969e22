#pragma once
// An S-57 cell and its update files written as n copies of themselves side
// by side, for the benchmarks that load a cell many times the size of the
// sample. The ISO 8211 records are copied byte for byte with their record
// numbers, feature identifiers and pointers moved per copy and their
// longitudes shifted east, so every record keeps its length: copy k of a
// vector record gets RCID + k * kRcidStep, copy k of a feature FIDN +
// k * kFidnStep (modulo 2^32), and each copy lies kShiftDegrees further east.
// The description records (DSID, DSPM) are written once, their record
// counts multiplied; vector records of every copy come before the feature
// records, as in the source.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

namespace s57_copies_detail {

inline constexpr std::uint32_t kRcidStep = 1000000;
inline constexpr std::uint32_t kFidnStep = 0x9E3779B1u;
inline constexpr double kShiftDegrees = 0.25;

struct Field {
  std::string tag;
  std::size_t at;  // from the start of the record
  std::size_t length;
};

struct Record {
  std::string bytes;
  std::vector<Field> fields;
  bool has(const char* tag) const {
    for (const Field& f : fields) {
      if (f.tag == tag) return true;
    }
    return false;
  }
};

inline std::size_t decimal(const std::string& text, std::size_t at, std::size_t width) {
  return static_cast<std::size_t>(std::strtoul(text.substr(at, width).c_str(), nullptr, 10));
}

// The records of an ISO 8211 file, the DDR first; empty when it is damaged.
inline std::vector<Record> readRecords(const std::string& file) {
  std::vector<Record> records;
  constexpr std::size_t kLeader = 24;
  for (std::size_t at = 0; at + kLeader <= file.size();) {
    Record record;
    const std::size_t length = decimal(file, at, 5);
    if (length < kLeader || at + length > file.size()) return {};
    record.bytes = file.substr(at, length);
    const std::size_t base = decimal(record.bytes, 12, 5);
    const std::size_t sizeLength = decimal(record.bytes, 20, 1);
    const std::size_t sizePosition = decimal(record.bytes, 21, 1);
    const std::size_t sizeTag = decimal(record.bytes, 23, 1);
    for (std::size_t entry = kLeader; entry < base && record.bytes[entry] != '\x1e';
         entry += sizeTag + sizeLength + sizePosition) {
      const std::size_t fieldLength = decimal(record.bytes, entry + sizeTag, sizeLength);
      const std::size_t position = decimal(record.bytes, entry + sizeTag + sizeLength, sizePosition);
      record.fields.push_back({record.bytes.substr(entry, sizeTag), base + position, fieldLength});
    }
    records.push_back(std::move(record));
    at += length;
  }
  return records;
}

inline std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

inline void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline void addU32(std::string& bytes, std::size_t at, std::uint32_t step) { putU32(bytes, at, u32(bytes, at) + step); }

// Copy k of a record: names, identifiers and longitudes moved.
inline std::string movedRecord(const Record& record, std::uint32_t k, std::int32_t shift) {
  std::string bytes = record.bytes;
  const std::uint32_t rcidStep = k * kRcidStep;
  for (const Field& f : record.fields) {
    const std::size_t end = f.at + (f.length > 0 ? f.length - 1 : 0);  // before the field terminator
    const auto each = [&](std::size_t width, std::size_t offset, auto&& move) {
      for (std::size_t at = f.at; at + width <= end; at += width) move(at + offset);
    };
    if (f.tag == "VRID" || f.tag == "FRID") {
      addU32(bytes, f.at + 1, rcidStep);
    } else if (f.tag == "FOID") {
      addU32(bytes, f.at + 2, k * kFidnStep);
    } else if (f.tag == "VRPT") {
      each(9, 1, [&](std::size_t at) { addU32(bytes, at, rcidStep); });
    } else if (f.tag == "FSPT") {
      each(8, 1, [&](std::size_t at) { addU32(bytes, at, rcidStep); });
    } else if (f.tag == "SG2D") {
      each(8, 4, [&](std::size_t at) { addU32(bytes, at, static_cast<std::uint32_t>(shift)); });
    } else if (f.tag == "SG3D") {
      each(12, 4, [&](std::size_t at) { addU32(bytes, at, static_cast<std::uint32_t>(shift)); });
    } else if (f.tag == "FFPT") {
      // LNAM (agency, FIDN, FIDS), RIND, then a comment up to its unit terminator.
      for (std::size_t at = f.at; at + 9 <= end;) {
        addU32(bytes, at + 2, k * kFidnStep);
        at += 9;
        while (at < end && bytes[at] != '\x1f') ++at;
        ++at;
      }
    }
  }
  return bytes;
}

// The description record with its eight DSSI record counts multiplied.
inline std::string multipliedCounts(const Record& record, std::uint32_t copies) {
  std::string bytes = record.bytes;
  for (const Field& f : record.fields) {
    if (f.tag != "DSSI" || f.length < 3 + 32) continue;
    for (std::size_t i = 0; i < 8; ++i) putU32(bytes, f.at + 3 + 4 * i, u32(bytes, f.at + 3 + 4 * i) * copies);
  }
  return bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The ISO 8211 file as copies side by side; empty when it cannot be read.
inline std::string copiedFile(const std::string& file, std::uint32_t copies, std::int32_t shiftPerCopy) {
  const std::vector<Record> records = readRecords(file);
  if (records.empty()) return {};
  std::string out = records[0].bytes;  // the DDR
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].has("DSID")) out += multipliedCounts(records[i], copies);
    if (records[i].has("DSPM")) out += records[i].bytes;
  }
  for (const char* kind : {"VRID", "FRID"}) {
    for (std::uint32_t k = 0; k < copies; ++k) {
      for (std::size_t i = 1; i < records.size(); ++i) {
        if (records[i].has(kind)) out += movedRecord(records[i], k, static_cast<std::int32_t>(k) * shiftPerCopy);
      }
    }
  }
  return out;
}

}  // namespace s57_copies_detail

// The coordinate factor (DSPM COMF) of a cell; 10^7 when not found.
inline std::uint32_t s57CoordinateFactor(const std::string& file) {
  for (const auto& record : s57_copies_detail::readRecords(file)) {
    for (const auto& f : record.fields) {
      // RCNM, RCID, HDAT, VDAT, SDAT, CSCL, DUNI, HUNI, PUNI, COOR, then COMF.
      if (f.tag == "DSPM" && f.length >= 20) return s57_copies_detail::u32(record.bytes, f.at + 16);
    }
  }
  return 10000000;
}

// Writes cell (CELL.000) and its update files beside it (CELL.001 …) as
// copies side by side into folder under the same names; the path of the
// new base cell, or empty.
inline std::string writeS57Copies(const std::filesystem::path& cell, std::uint32_t copies,
                                  const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const std::string base = s57_copies_detail::readFile(cell);
  const double factor = static_cast<double>(s57CoordinateFactor(base));
  const auto shift = static_cast<std::int32_t>(s57_copies_detail::kShiftDegrees * factor);
  fs::create_directories(folder);
  for (int number = 0;; ++number) {
    fs::path source = cell;
    char extension[16];
    std::snprintf(extension, sizeof extension, ".%03d", number);
    source.replace_extension(extension);
    if (number > 0 && !fs::exists(source)) break;
    const std::string copied = s57_copies_detail::copiedFile(number == 0 ? base : s57_copies_detail::readFile(source),
                                                             copies, shift);
    if (copied.empty()) return {};
    std::ofstream(folder / source.filename(), std::ios::binary).write(copied.data(), static_cast<std::streamsize>(copied.size()));
  }
  return (folder / cell.filename()).string();
}

}  // namespace bench

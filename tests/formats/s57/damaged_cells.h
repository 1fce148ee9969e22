#pragma once
// Copies of the NOAA cell of tests/data/s57/ damaged one way each: a cut at
// a record boundary, single flipped bytes that leave every record where it
// was, and a record length that no longer says where the next record
// starts. Each one loads with its damage reported, the chart kept and
// marked incomplete.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/test_paths.h"

namespace noaa_test {

// The bytes of the base cell.
inline std::string cellBytes() {
  std::ifstream in(kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One data record of an ISO 8211 file with character leaders: where it
// starts, how long it is, where its field area starts, and its directory.
struct FileRecord {
  struct Field {
    std::string tag;
    std::size_t length;
    std::size_t position;  // in the field area
  };
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t fieldArea = 0;  // file offset
  std::vector<Field> fields;

  const Field* field(const std::string& tag) const {
    for (const Field& f : fields) {
      if (f.tag == tag) return &f;
    }
    return nullptr;
  }
  // The file offset of a byte of a field.
  std::size_t at(const Field& f, std::size_t byte) const { return fieldArea + f.position + byte; }
};

// The data records of the file, after its DDR.
inline std::vector<FileRecord> dataRecords(const std::string& bytes) {
  std::vector<FileRecord> records;
  for (std::size_t offset = 0; offset + 24 <= bytes.size();) {
    FileRecord record;
    record.offset = offset;
    record.length = std::stoul(bytes.substr(offset, 5));
    record.fieldArea = offset + std::stoul(bytes.substr(offset + 12, 5));
    const std::size_t sizeLength = static_cast<std::size_t>(bytes[offset + 20] - '0');
    const std::size_t sizePosition = static_cast<std::size_t>(bytes[offset + 21] - '0');
    const std::size_t sizeTag = static_cast<std::size_t>(bytes[offset + 23] - '0');
    for (std::size_t at = offset + 24; at + 1 < record.fieldArea; at += sizeTag + sizeLength + sizePosition) {
      record.fields.push_back({bytes.substr(at, sizeTag), std::stoul(bytes.substr(at + sizeTag, sizeLength)),
                               std::stoul(bytes.substr(at + sizeTag + sizeLength, sizePosition))});
    }
    if (offset != 0) records.push_back(record);
    offset += record.length;
  }
  return records;
}

// The n-th data record that has a field of that tag.
inline const FileRecord& nthWith(const std::vector<FileRecord>& records, const std::string& tag, std::size_t n) {
  for (const FileRecord& record : records) {
    if (record.field(tag) && n-- == 0) return record;
  }
  return records.front();
}
// The record would outlive a list made in the call.
const FileRecord& nthWith(std::vector<FileRecord>&& records, const std::string& tag, std::size_t n) = delete;

// The n-th feature record of a geometry (FRID's PRIM: 1 point, 2 line, 3
// area) with a spatial pointer.
inline const FileRecord& nthFeatureOf(const std::string& bytes, const std::vector<FileRecord>& records, char prim,
                                      std::size_t n) {
  for (const FileRecord& record : records) {
    const FileRecord::Field* frid = record.field("FRID");
    if (frid && record.field("FSPT") && bytes[record.at(*frid, 5)] == prim && n-- == 0) return record;
  }
  return records.front();
}
inline const FileRecord& nthPoint(const std::string& bytes, const std::vector<FileRecord>& records, std::size_t n) {
  return nthFeatureOf(bytes, records, 1, n);
}

// The bytes with the leader of one record giving a length off by delta.
inline std::string withRecordLength(std::string bytes, const FileRecord& record, int delta) {
  const std::string length = std::to_string(static_cast<long>(record.length) + delta);
  bytes.replace(record.offset, 5, std::string(5 - length.size(), '0') + length);
  return bytes;
}

struct DamagedCell {
  const char* damage;
  std::string bytes;
  int reported;                // the message code that names the damage
  const char* text = nullptr;  // what a message about it says, where that is checked
};

// Every damage, on a copy of the cell each.
inline std::vector<DamagedCell> damagedCells() {
  const std::string whole = cellBytes();
  const std::vector<FileRecord> records = dataRecords(whole);
  std::vector<DamagedCell> cells;
  const auto flipped = [&whole](std::size_t at, char to) {
    std::string bytes = whole;
    bytes[at] = to;
    return bytes;
  };

  // Cut after four fifths of its records: most features are lost.
  cells.push_back({"cut at a record boundary", whole.substr(0, records[records.size() * 4 / 5].offset), 425});
  const FileRecord& feature = nthWith(records, "FRID", 100);
  const std::size_t tag = whole.find("FRID", feature.offset + 24);
  cells.push_back({"a feature's tag FRID reads FRIE", flipped(tag + 3, 'E'), 91});
  // COMF is the 17th byte of DSPM; its third byte moves the whole chart.
  const FileRecord& parameters = nthWith(records, "DSPM", 0);
  const std::size_t comf = parameters.at(*parameters.field("DSPM"), 16);
  cells.push_back({"a byte of the coordinate factor", flipped(comf, static_cast<char>(whole[comf] ^ 0x40)), 84});
  const FileRecord& attributed = nthWith(records, "ATTF", 300);
  const FileRecord::Field& attf = *attributed.field("ATTF");
  cells.push_back({"a field terminator turned unit terminator", flipped(attributed.at(attf, attf.length - 1), 0x1f), 31});
  // The 201st vector record takes the number of the one before it.
  const FileRecord& vector = nthWith(records, "VRID", 200);
  const std::size_t rcid = vector.at(*vector.field("VRID"), 1);
  cells.push_back({"a vector record's number", flipped(rcid, static_cast<char>(whole[rcid] ^ 0x01)), 422});
  // The top byte of the record number a point's FSPT names: no such node.
  const FileRecord& point = nthPoint(whole, records, 40);
  const std::size_t named = point.at(*point.field("FSPT"), 4);
  cells.push_back({"a point's spatial pointer names no node", flipped(named, static_cast<char>(whole[named] ^ 0x40)), 402});
  // The same in the first spatial pointer of a line and of an area (its outer
  // ring's first edge): the line cannot be made of an edge that is not there
  // (the engine's code 5, a bad index), and the message says which line.
  const FileRecord& line = nthFeatureOf(whole, records, 2, 40);
  const std::size_t lineEdge = line.at(*line.field("FSPT"), 4);
  cells.push_back({"a line's spatial pointer names no edge",
                   flipped(lineEdge, static_cast<char>(whole[lineEdge] ^ 0x40)), 105, "edges involved: "});
  const FileRecord& area = nthFeatureOf(whole, records, 3, 20);
  const std::size_t areaEdge = area.at(*area.field("FSPT"), 4);
  cells.push_back({"an area's spatial pointer names no edge",
                   flipped(areaEdge, static_cast<char>(whole[areaEdge] ^ 0x40)), 105, "external contour"});
  cells.push_back({"a record's length 7 bytes short", withRecordLength(whole, records[records.size() / 2], -7), 31});
  return cells;
}

}  // namespace noaa_test

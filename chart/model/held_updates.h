#pragma once
// Held updates of a chart: update files (or imported S-57 update cells)
// parsed into one entry per update, each with its table of parsed
// instructions. The feature table keeps them; update reading, application
// and change recording fill and use them.

#include <array>
#include <cstdint>

#include "chart/model/chart_types.h"
#include "chart/model/feature_types.h"

struct _chart_;

// The name of a node or edge record: kind (110 isolated node, 120 connected
// node, 130 edge) and record number.
struct ChRecordName {
  std::uint8_t kind;
  std::uint32_t number;
};

// One attribute of an instruction: size 0 with null data removes it.
struct ChUpdateAttr {
  std::uint16_t code;
  std::uint16_t size;
  std::uint8_t* data;  // copy on the feature table heap
};

// A spatial pointer of an object instruction.
struct ChUpdatePointer {
  ChRecordName name;
  std::uint8_t flags;  // 1 node, 2 edge; the other bits go into the element reference
};

// A feature link of an object instruction.
struct ChUpdateLink {
  std::uint8_t role;  // 1 peer, 2 slave, 4 master
  ChFeatureId id;
};

// One parsed instruction, zero-filled when appended. Arrays live on the
// feature table heap.
struct ChUpdateRecord {
  std::uint8_t instruction;  // 1 insert, 2 delete, 3 modify; kind 0: the message
  std::uint8_t kind;         // 0 chart, 1 node, 2 edge, 34 3D edge, 64 object
  std::uint16_t length;      // bytes after the 4-byte head
  std::uint16_t dictionaryId;   // objects
  std::uint32_t recordNumber;   // objects
  ChFeatureId featureId;        // objects
  ChRecordName recordName;      // nodes, edges and 3D edges
  std::uint8_t primitive;       // objects
  std::uint8_t group;           // objects
  std::uint16_t version;
  std::uint16_t classCode;      // objects
  std::uint16_t attrCount;
  ChUpdateAttr* attrs;
  std::uint8_t pointerInstruction;
  std::uint16_t pointerCount;
  std::uint16_t pointerFirst;
  ChUpdatePointer* pointers;
  std::uint8_t linkInstruction;
  std::uint16_t linkTotal;     // links the link control names
  std::uint16_t linkFirst;
  ChUpdateLink* links;
  std::uint8_t nodeFlags;       // edges: 1, 2 slot present; 4, 8 slot is the start node
  ChRecordName firstSlot;
  ChRecordName secondSlot;
  std::uint8_t coordInstruction;  // 0 none, 1 insert, 2 delete, 3 modify
  std::uint16_t coordFirst;
  std::uint16_t coordCount;       // 1 for a node with a coordinate
  _xy_* coords;
  std::int32_t* depths;           // 3D edges, hundredths
};

inline constexpr std::uint16_t kChUpdateForm = 2;
inline constexpr std::uint16_t kChUpdateOriginFile = 10;
inline constexpr std::size_t kChUpdateImportIdentSize = 83;

// One held update: the 28-byte update head, its parsed records and where it
// came from.
struct ChUpdateFile {
  std::uint16_t form;          // 2
  std::uint16_t number;        // update number
  std::uint32_t edition;       // edition the update applies to
  std::uint32_t issueDate;     // YYYYMMDD, or seconds since 1970 from 29991232 on
  std::uint32_t payloadLength;
  std::uint32_t recordCount;
  std::uint32_t payloadCrc;
  std::uint32_t reserved;      // kept, not interpreted
  ChUpdateRecord* updateRecords;
  _chart_* chart;
  std::uint16_t origin;        // 10 for updates parsed from update files
  // Dataset identification of updates imported from S-57 update cells; zero
  // for parsed update files.
  std::array<std::uint8_t, kChUpdateImportIdentSize> importIdent;
};

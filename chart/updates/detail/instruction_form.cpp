// Instruction layouts, from offset 4 (after the head: u8 instruction, u8
// kind, u16 length). Record name: u8 kind (110, 120, 130), u32 number.
// Attribute list: u16 n, then n times u16 code, u16 size, size bytes.
// Coordinates: i32 x, i32 y. Insert and modify carry everything; delete
// ends after the record version (objects: after the class code).
//
//   node     name, u16 version | attributes, u8 coordinate instruction c,
//            one coordinate when c != 0
//   edge     name, u16 version | attributes, u8 node-pointer flags, first
//            slot name, second slot name, u8 c; c != 0: u16 first index,
//            u16 count k; c != 0 and c != 2: k coordinates
//   3D edge  name, u16 version | attributes, u8 c; c != 0: u16 first index,
//            u16 count k; c != 0 and c != 2: k coordinates, k i32 depths
//   object   u16 dictionary id, u32 record number, 10-byte feature id
//            (u16 agency, u32 number, u16 subdivision, u16), u8 primitive,
//            u8 group, u16 version, u16 class | attributes, u8 pointer
//            instruction s; s != 0: u16 count k, u16 first index; s != 0 and
//            s != 2: k times name and u8 flags; u8 link instruction f; f != 0:
//            u16 count k, u16 first index; f != 0 and f != 2: k times u8 role
//            and a feature id
//   chart    nothing after the head

#include "chart/updates/detail/instruction_form.h"

#include "platform/bytes/byte_io.h"

namespace chart::updates::detail {

namespace {

using platform::bytes::ByteReader;

ChRecordName readRecordName(ByteReader& in) {
  ChRecordName name{};
  name.kind = in.u8();
  name.number = in.u32le();
  return name;
}

ChFeatureId readFeatureId(ByteReader& in) {
  ChFeatureId id{};
  id.agency = in.u16le();
  id.number = in.u32le();
  id.subdivision = in.u16le();
  id.extra = in.u16le();
  return id;
}

// Counts are checked against the bytes left before anything is reserved, so
// a damaged count cannot ask for more memory than the instruction holds.
bool readAttrs(ByteReader& in, Instruction& out) {
  const std::uint16_t count = in.u16le();
  if (!in.ok() || static_cast<std::size_t>(count) * 4 > in.remaining()) return false;
  out.fields.attrCount = count;
  for (std::uint16_t i = 0; i < count; ++i) {
    InstructionAttr attr;
    attr.code = in.u16le();
    const std::uint16_t size = in.u16le();
    const std::uint8_t* data = in.bytes(size);
    if (!in.ok()) return false;
    attr.data.assign(data, data + size);
    out.attrs.push_back(std::move(attr));
  }
  return true;
}

bool readCoords(ByteReader& in, std::uint16_t count, Instruction& out) {
  if (static_cast<std::size_t>(count) * 8 > in.remaining()) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::int32_t x = in.i32le();
    const std::int32_t y = in.i32le();
    out.coords.push_back(_xy_{x, y});
  }
  return in.ok();
}

bool readNode(ByteReader& in, bool full, Instruction& out) {
  out.fields.recordName = readRecordName(in);
  out.fields.version = in.u16le();
  if (!full) return in.ok();
  if (!readAttrs(in, out)) return false;
  out.fields.coordInstruction = in.u8();
  if (out.fields.coordInstruction != 0) {
    out.fields.coordCount = 1;
    if (!readCoords(in, 1, out)) return false;
  }
  return in.ok();
}

bool readEdge(ByteReader& in, bool full, bool threeD, Instruction& out) {
  out.fields.recordName = readRecordName(in);
  out.fields.version = in.u16le();
  if (!full) return in.ok();
  if (!readAttrs(in, out)) return false;
  if (!threeD) {
    out.fields.nodeFlags = in.u8();
    out.fields.firstSlot = readRecordName(in);
    out.fields.secondSlot = readRecordName(in);
  }
  const std::uint8_t c = in.u8();
  out.fields.coordInstruction = c;
  if (c == 0) return in.ok();
  out.fields.coordFirst = in.u16le();
  out.fields.coordCount = in.u16le();
  if (!in.ok()) return false;
  if (c == kDelete) return true;
  if (!readCoords(in, out.fields.coordCount, out)) return false;
  if (!threeD) return true;
  if (static_cast<std::size_t>(out.fields.coordCount) * 4 > in.remaining()) return false;
  for (std::uint16_t i = 0; i < out.fields.coordCount; ++i) out.depths.push_back(in.i32le());
  return in.ok();
}

bool readObject(ByteReader& in, bool full, Instruction& out) {
  ChUpdateRecord& f = out.fields;
  f.dictionaryId = in.u16le();
  f.recordNumber = in.u32le();
  f.featureId = readFeatureId(in);
  f.primitive = in.u8();
  f.group = in.u8();
  f.version = in.u16le();
  f.classCode = in.u16le();
  if (!full) return in.ok();
  if (!readAttrs(in, out)) return false;
  f.pointerInstruction = in.u8();
  if (f.pointerInstruction != 0) {
    f.pointerCount = in.u16le();
    f.pointerFirst = in.u16le();
    if (!in.ok()) return false;
    if (f.pointerInstruction != kDelete) {
      if (static_cast<std::size_t>(f.pointerCount) * 6 > in.remaining()) return false;
      for (std::uint16_t i = 0; i < f.pointerCount; ++i) {
        ChUpdatePointer pointer{};
        pointer.name = readRecordName(in);
        pointer.flags = in.u8();
        out.pointers.push_back(pointer);
      }
    }
  }
  f.linkInstruction = in.u8();
  if (f.linkInstruction != 0) {
    f.linkTotal = in.u16le();
    f.linkFirst = in.u16le();
    if (!in.ok()) return false;
    if (f.linkInstruction != kDelete) {
      if (static_cast<std::size_t>(f.linkTotal) * 11 > in.remaining()) return false;
      for (std::uint16_t i = 0; i < f.linkTotal; ++i) {
        ChUpdateLink link{};
        link.role = in.u8();
        link.id = readFeatureId(in);
        out.links.push_back(link);
      }
    }
  }
  return in.ok();
}

}  // namespace

bool parseInstruction(std::span<const std::uint8_t> bytes, Instruction& out) {
  out = Instruction{};
  ByteReader head(bytes);
  out.fields.instruction = head.u8();
  out.fields.kind = head.u8();
  out.fields.length = head.u16le();
  if (!head.ok() || out.fields.length > head.remaining()) return false;
  out.bytes = kInstructionHeadBytes + out.fields.length;
  ByteReader in(bytes.subspan(kInstructionHeadBytes, out.fields.length));
  const bool full = out.fields.instruction != kDelete;
  switch (out.fields.kind) {
    case kKindNode: return readNode(in, full, out);
    case kKindEdge: return readEdge(in, full, false, out);
    case kKind3DEdge: return readEdge(in, full, true, out);
    case kKindObject: return readObject(in, full, out);
    default: return true;  // the chart messages and unknown kinds: the head only
  }
}

namespace {

using platform::bytes::ByteWriter;

void writeRecordName(ByteWriter& out, const ChRecordName& name) {
  out.u8(name.kind);
  out.u32le(name.number);
}

void writeFeatureId(ByteWriter& out, const ChFeatureId& id) {
  out.u16le(id.agency);
  out.u32le(id.number);
  out.u16le(id.subdivision);
  out.u16le(id.extra);
}

void writeAttrs(ByteWriter& out, const Instruction& in) {
  out.u16le(static_cast<std::uint16_t>(in.attrs.size()));
  for (const InstructionAttr& attr : in.attrs) {
    out.u16le(attr.code);
    out.u16le(static_cast<std::uint16_t>(attr.data.size()));
    out.bytes(attr.data.data(), attr.data.size());
  }
}

void writeCoordinatePart(ByteWriter& out, const Instruction& in, bool depths) {
  const ChUpdateRecord& f = in.fields;
  out.u8(f.coordInstruction);
  if (f.coordInstruction == 0) return;
  out.u16le(f.coordFirst == 0xFFFF ? 0 : f.coordFirst);
  out.u16le(f.coordCount);
  if (f.coordInstruction == kDelete) return;
  for (std::uint16_t i = 0; i < f.coordCount; ++i) {
    const _xy_ point = i < in.coords.size() ? in.coords[i] : _xy_{0, 0};
    out.i32le(point.x);
    out.i32le(point.y);
  }
  if (!depths) return;
  for (std::uint16_t i = 0; i < f.coordCount; ++i) out.i32le(i < in.depths.size() ? in.depths[i] : 0);
}

void writeObjectParts(ByteWriter& out, const Instruction& in) {
  const ChUpdateRecord& f = in.fields;
  out.u8(f.pointerInstruction);
  if (f.pointerInstruction != 0) {
    out.u16le(f.pointerCount);
    out.u16le(f.pointerFirst);
    if (f.pointerInstruction != kDelete) {
      for (std::uint16_t i = 0; i < f.pointerCount && i < in.pointers.size(); ++i) {
        writeRecordName(out, in.pointers[i].name);
        out.u8(in.pointers[i].flags);
      }
    }
  }
  out.u8(f.linkInstruction);
  if (f.linkInstruction != 0) {
    out.u16le(f.linkTotal);
    out.u16le(f.linkFirst);
    if (f.linkInstruction != kDelete) {
      for (std::uint16_t i = 0; i < f.linkTotal && i < in.links.size(); ++i) {
        out.u8(in.links[i].role);
        writeFeatureId(out, in.links[i].id);
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> encodeInstructionBody(const Instruction& in) {
  const ChUpdateRecord& f = in.fields;
  const bool full = f.instruction != kDelete;
  ByteWriter out;
  switch (f.kind) {
    case kKindNode:
    case kKindEdge:
    case kKind3DEdge:
      writeRecordName(out, f.recordName);
      out.u16le(f.version);
      if (!full) break;
      writeAttrs(out, in);
      if (f.kind == kKindNode) {
        out.u8(f.coordInstruction);
        if (f.coordInstruction != 0) {
          const _xy_ point = in.coords.empty() ? _xy_{0, 0} : in.coords[0];
          out.i32le(point.x);
          out.i32le(point.y);
        }
      } else {
        if (f.kind == kKindEdge) {
          out.u8(f.nodeFlags);
          writeRecordName(out, f.firstSlot);
          writeRecordName(out, f.secondSlot);
        }
        writeCoordinatePart(out, in, f.kind == kKind3DEdge);
      }
      break;
    case kKindObject:
      out.u16le(f.dictionaryId);
      out.u32le(f.recordNumber);
      writeFeatureId(out, f.featureId);
      out.u8(f.primitive);
      out.u8(f.group);
      out.u16le(f.version);
      out.u16le(f.classCode);
      if (!full) break;
      writeAttrs(out, in);
      writeObjectParts(out, in);
      break;
    default: break;
  }
  const std::vector<std::byte>& bytes = out.data();
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return std::vector<std::uint8_t>(first, first + bytes.size());
}

bool payloadIsWellFormed(std::span<const std::uint8_t> payload, std::uint32_t count) {
  std::size_t at = 0;
  Instruction instruction;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!parseInstruction(payload.subspan(at), instruction)) return false;
    at += instruction.bytes;
  }
  return at == payload.size();
}

}  // namespace chart::updates::detail

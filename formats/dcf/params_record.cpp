// Field by field between ChDatasetParams and the 184 stored bytes (the
// layout table is in params_stream.cpp); reserved bytes go through unchanged.

#include "formats/dcf/params_record.h"

#include <cstring>

#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"

namespace formats::dcf {

namespace {

using platform::bytes::BytePutter;
using platform::bytes::ByteReader;

// The text fields in stream order (kParamsTextOffsets).
std::array<char* ChDatasetParams::*, kParamsTextCount> textFields() {
  // Position i here must match texts[i] and kParamsTextOffsets[i], since storeParams and
  // restoreParams pair them by index alone. The DX90 texts therefore run second (offset 132),
  // third (156), first (128), not in record order; sorting them would swap texts between fields.
  return {&ChDatasetParams::dsnm, &ChDatasetParams::edtn,        &ChDatasetParams::updn,
          &ChDatasetParams::psdn, &ChDatasetParams::pred,        &ChDatasetParams::comt,
          &ChDatasetParams::dspmComment, &ChDatasetParams::dx90SecondText, &ChDatasetParams::dx90ThirdText,
          &ChDatasetParams::dx90FirstText};
}

// Writes the non-text fields; text slots stay zero.
void putFixedFields(const ChDatasetParams& p, std::uint8_t* out) {
  // No size goes in, so the puts below must add up to exactly 184 bytes in offset order. A wrong
  // width shifts every field after it.
  BytePutter put(out);
  put.u32le(p.recordId);
  put.u8(p.expp);
  put.u8(p.intu);
  // These zeros keep UADT at offset 18 (4 + 1 + 1 + 12); writeParamsStream later puts the real
  // text offsets into the slots.
  put.zeros(12);  // DSNM, EDTN, UPDN
  put.u32le(p.uadt);
  put.u32le(p.isdt);
  put.bytes(p.sted.data(), p.sted.size());
  put.bytes(p.prsp.data(), p.prsp.size());
  put.zeros(8);  // PSDN, PRED
  put.u8(p.prof);
  put.zeros(4);  // COMT
  put.u16le(p.agen);
  put.u8(p.dstr);
  put.u8(p.aall);
  put.u8(p.nall);
  for (std::uint32_t count : p.recordCounts) put.u32le(count);
  put.u32le(p.dspmRecordId);
  put.u32le(p.cscl);
  put.u32le(p.comf);
  put.u32le(p.somf);
  for (std::uint8_t value : {p.hdat, p.vdat, p.sdat, p.duni, p.huni, p.puni, p.coun}) put.u8(value);
  put.zeros(4);  // DSPM COMT
  put.bytes(p.reserved110.data(), p.reserved110.size());
  put.u32le(p.dx90FirstDate);
  put.u32le(p.dx90SecondDate);
  put.bytes(p.reserved122.data(), p.reserved122.size());
  put.zeros(8);  // DX90 first and second text
  put.bytes(p.reserved136.data(), p.reserved136.size());
  // The bits of the float are stored as they are, so the value comes back exactly.
  put.u32le(std::bit_cast<std::uint32_t>(p.dx90FirstReal));
  put.u32le(std::bit_cast<std::uint32_t>(p.dx90SecondReal));
  put.bytes(p.reserved148.data(), p.reserved148.size());
  put.zeros(4);  // DX90 third text
  put.bytes(p.reserved160.data(), p.reserved160.size());
}

// Mirrors putFixedFields step by step: the order and widths must stay the same in both, and a skip
// here stands wherever a text slot is zeroed there. The text pointers of p are not touched.
void takeFixedFields(const std::uint8_t* bytes, ChDatasetParams& p) {
  ByteReader in(std::span<const std::uint8_t>(bytes, kParamsRecordSize));
  p.recordId = in.u32le();
  p.expp = in.u8();
  p.intu = in.u8();
  in.skip(12);
  p.uadt = in.u32le();
  p.isdt = in.u32le();
  in.bytes(p.sted.data(), p.sted.size());
  in.bytes(p.prsp.data(), p.prsp.size());
  in.skip(8);
  p.prof = in.u8();
  in.skip(4);
  p.agen = in.u16le();
  p.dstr = in.u8();
  p.aall = in.u8();
  p.nall = in.u8();
  for (std::uint32_t& count : p.recordCounts) count = in.u32le();
  p.dspmRecordId = in.u32le();
  p.cscl = in.u32le();
  p.comf = in.u32le();
  p.somf = in.u32le();
  for (std::uint8_t* value : {&p.hdat, &p.vdat, &p.sdat, &p.duni, &p.huni, &p.puni, &p.coun}) *value = in.u8();
  in.skip(4);
  in.bytes(p.reserved110.data(), p.reserved110.size());
  p.dx90FirstDate = in.u32le();
  p.dx90SecondDate = in.u32le();
  in.bytes(p.reserved122.data(), p.reserved122.size());
  in.skip(8);
  in.bytes(p.reserved136.data(), p.reserved136.size());
  p.dx90FirstReal = std::bit_cast<float>(in.u32le());
  p.dx90SecondReal = std::bit_cast<float>(in.u32le());
  in.bytes(p.reserved148.data(), p.reserved148.size());
  in.skip(4);
  in.bytes(p.reserved160.data(), p.reserved160.size());
}

}  // namespace

StoredParams storeParams(const ChDatasetParams& params) {
  StoredParams stored;
  putFixedFields(params, stored.bytes.data());
  const auto fields = textFields();
  for (std::size_t i = 0; i < kParamsTextCount; ++i) {
    // A null pointer leaves the entry absent, while an empty text is stored as present, so the
    // stream keeps the two apart: slot 0 against an offset to a lone terminator.
    if (const char* text = params.*fields[i]) stored.texts[i] = text;
  }
  return stored;
}

bool restoreParams(const StoredParams& stored, ChDatasetParams& params) {
  takeFixedFields(stored.bytes.data(), params);
  const auto fields = textFields();
  for (std::size_t i = 0; i < kParamsTextCount; ++i) {
    // An absent text leaves its pointer as it was, which is why the record must come in
    // zero-filled.
    if (!stored.texts[i]) continue;
    params.*fields[i] = Tool_HeapStrDup(Tool_ProcessHeap(), stored.texts[i]->c_str());
    // Texts copied before the failure stay in params; they are not released here.
    if (!(params.*fields[i])) return false;
  }
  return true;
}

}  // namespace formats::dcf

// DSID (b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A):
//   RCNM 10, RCID, EXPP, INTU, DSNM, EDTN, UPDN, UADT, ISDT, STED, PRSP,
//   PSDN, PRED, PROF, AGEN, COMT
// DSSI (3b11,8b14): DSTR, AALL, NALL, NOMR, NOCR, NOGR, NOLR, NOIN, NOCN, NOED, NOFA
// DSPM (b11,b14,3b11,b14,4b11,2b14,A):
//   RCNM 20, RCID, HDAT, VDAT, SDAT, CSCL, DUNI, HUNI, PUNI, COUN, COMF, SOMF, COMT

#include "formats/s57/dataset_description.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/tool_heap.h"

namespace formats::s57 {

namespace {

constexpr std::uint8_t kDsidName = 10;
constexpr std::uint8_t kDspmName = 20;
constexpr std::uint8_t kEncProduct = 1;
constexpr std::size_t kDspmUnitsLength = 26;
constexpr std::uint8_t kLatitudeLongitude = 1;          // COUN
constexpr std::uint32_t kEncDatum = 2;                  // HDAT: WGS 84
constexpr std::uint32_t kEncCoordinateFactor = 10000000;
constexpr std::uint32_t kEncSoundingFactor = 10;

bool fail(int code, const char* text = nullptr, int checkNumber = 0) {
  S57Log_SetError(code, text, checkNumber);
  return false;
}

void reportAt(const Iso8211File& file, const Iso8211Record& record, int code, const char* text, int checkNumber) {
  S57Log_ReportNow(code, text, checkNumber, file.name.c_str(), record.fileOffset);
}

char* heapText(const std::string& text) { return Tool_HeapStrDup(Tool_ProcessHeap(), text.c_str()); }

void replaceText(char*& slot, const std::string& text) {
  if (slot) Tool_HeapFree(Tool_ProcessHeap(), slot);
  slot = heapText(text);
}

std::uint32_t dateNumber(const std::string& text) { return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

// A field reader over the field of tag, or a failed one.
FieldReader readerOf(const Iso8211Record& record, const char* tag) {
  const Iso8211DirEntry* entry = Iso8211_FindField(tag, &record);
  if (!entry) return FieldReader(nullptr, 0);
  return FieldReader(record.fieldBytes(*entry), static_cast<std::size_t>(entry->length));
}

bool readDsid(const Iso8211File& file, const Iso8211Record& record, ChDatasetParams& params) {
  if (!Iso8211_FindField("DSID", &record)) return fail(kMsgNoDsid);
  FieldReader reader = readerOf(record, "DSID");
  if (reader.b11() != kDsidName) return fail(kMsgBadRecordName, "DS", 4);
  params.recordId = reader.b14();
  if (params.recordId == detail::kRcidZero || params.recordId == detail::kRcidReserved) {
    reportAt(file, record, kMsgOutOfRange, "RCID", 5);
  }
  params.expp = reader.b11();
  params.intu = reader.b11();
  const std::string dsnm = reader.text();
  const std::string edtn = reader.text();
  const std::string updn = reader.text();
  params.uadt = dateNumber(reader.fixed(8));
  params.isdt = dateNumber(reader.fixed(8));
  const std::string sted = reader.fixed(4);
  const std::uint8_t prsp = reader.b11();
  const std::string psdn = reader.text();
  const std::string pred = reader.text();
  params.prof = reader.b11();
  params.agen = reader.b12();
  const std::string comt = reader.text();
  if (!reader.ok()) return fail(kMsgBadDsid);
  replaceText(params.dsnm, dsnm);
  replaceText(params.edtn, edtn);
  replaceText(params.updn, updn);
  std::memcpy(params.sted.data(), sted.data(), params.sted.size());
  char prspText[8];
  std::snprintf(prspText, sizeof prspText, "%03u", static_cast<unsigned>(prsp));
  std::memcpy(params.prsp.data(), prsp == kEncProduct ? "ENC" : prspText, params.prsp.size());
  replaceText(params.psdn, psdn);
  replaceText(params.pred, pred);
  if (!comt.empty()) replaceText(params.comt, comt);
  return true;
}

bool readDssi(const Iso8211Record& record, ChDatasetParams& params) {
  if (!Iso8211_FindField("DSSI", &record)) return fail(kMsgNoDssi);
  FieldReader reader = readerOf(record, "DSSI");
  params.dstr = reader.b11();
  params.aall = reader.b11();
  params.nall = reader.b11();
  for (std::uint32_t& count : params.recordCounts) count = reader.b14();
  return reader.ok() || fail(kMsgBadDssi);
}

bool isPowerOfTen(std::uint32_t value) {
  for (std::uint64_t power = 1; power <= value; power *= 10) {
    if (power == value) return true;
  }
  return false;
}

// The values a data set must have for its coordinates to be read right: one
// wrong byte in COMF moves the whole chart. Every data set is read as
// latitude and longitude (COUN 1); an ENC has WGS 84 (HDAT 2), COMF
// 10000000 and SOMF 10 by the rules of its product. Another datum, or
// another power of ten as a factor (a whole test set of cells has COMF
// 1000000), departs from the product's rules but is read exactly as the
// producer wrote it: a finding that changes no data. A factor that is no
// power of ten is what damage leaves: the chart it gives is not the
// producer's. Reported at the record; reading goes on.
void checkDspmValues(const Iso8211File& file, const Iso8211Record& record, const ChDatasetParams& params) {
  char text[96];
  if (params.coun != kLatitudeLongitude) {
    std::snprintf(text, sizeof text, "COUN %u: coordinates are read as latitude and longitude (1)", params.coun);
    reportAt(file, record, kMsgBadDspm, text, 0);
  }
  if (std::memcmp(params.prsp.data(), "ENC", params.prsp.size()) != 0) return;
  const struct {
    const char* name;
    std::uint32_t value;
    std::uint32_t required;
    bool factor;
  } encValues[] = {{"HDAT", params.hdat, kEncDatum, false},
                   {"COMF", params.comf, kEncCoordinateFactor, true},
                   {"SOMF", params.somf, kEncSoundingFactor, true}};
  for (const auto& field : encValues) {
    if (field.value == field.required) continue;
    std::snprintf(text, sizeof text, "%s %u: an ENC has %u", field.name, field.value, field.required);
    const bool readExactly = !field.factor || isPowerOfTen(field.value);
    reportAt(file, record, readExactly ? kMsgBadDescriptiveValue : kMsgBadDspm, text, 0);
  }
}

bool readDspm(const Iso8211File& file, const Iso8211Record& record, ChDatasetParams& params) {
  const Iso8211DirEntry* entry = Iso8211_FindField("DSPM", &record);
  if (!entry) return fail(kMsgNoDspm);
  FieldReader reader = readerOf(record, "DSPM");
  if (reader.b11() != kDspmName) return fail(kMsgBadRecordName, "DP", 4);
  params.dspmRecordId = reader.b14();
  params.hdat = reader.b11();
  params.vdat = reader.b11();
  params.sdat = reader.b11();
  params.cscl = reader.b14();
  params.duni = reader.b11();
  params.huni = reader.b11();
  if (!reader.ok()) return fail(kMsgBadDspm);
  if (params.cscl == 0) reportAt(file, record, kMsgBadDspm, "Scale is ZERO", 0);
  if (static_cast<std::size_t>(entry->length) < kDspmUnitsLength) {
    reportAt(file, record, kMsgBadDspm, "", 0);
    return true;
  }
  params.puni = reader.b11();
  params.coun = reader.b11();
  params.comf = reader.b14();
  params.somf = reader.b14();
  const std::string comment = reader.text();
  if (!reader.ok()) return fail(kMsgBadDspm);
  replaceText(params.dspmComment, comment);
  checkDspmValues(file, record, params);
  return true;
}

}  // namespace

bool S57_ReadDatasetDescription(Iso8211File& file, ChDatasetParams& params) {
  Iso8211_Rewind(&file);
  Iso8211Record record;
  if (!Iso8211_ReadRecord(&file, &record)) return fail(kMsgNoDsid);
  // A damaged description record was reported where it was read; its values
  // would set up the whole chart.
  if (record.damaged) return fail(kMsgBadDsid);
  if (!readDsid(file, record, params) || !readDssi(record, params)) return false;
  if (!Iso8211_ReadRecord(&file, &record)) return fail(kMsgNoDspm);
  if (record.damaged) return fail(kMsgBadDspm);
  return readDspm(file, record, params);
}

bool readDsidField(const Iso8211File& file, const Iso8211Record& record, ChDatasetParams& params) {
  return readDsid(file, record, params);
}

bool readDssiField(const Iso8211Record& record, ChDatasetParams& params) { return readDssi(record, params); }

}  // namespace formats::s57

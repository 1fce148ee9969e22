// The engine's CRC-32, its RIPEMD-160 digest and the chart fingerprint.

#include "chart/model/chart_digests.h"

#include <cstring>
#include <new>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_form.h"
#include "support/tool/crc32.h"

namespace {

// Computes the chart fingerprint and the checksums it rests on. ch_ChartFingerprint gathers the
// saved topology, the attribute values and the dataset parameters into one byte string, and
// ch_DigestCrc reduces it with RIPEMD-160 and then runs a CRC over the digest. The CRC functions
// share g_crcPolynomial, so ch_Crc32Init has to run before ch_Crc32Byte or ch_UpdateRecordCrc;
// ch_DigestCrc does that itself.
constexpr int kPolynomialExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26, 31};
constexpr std::size_t kUpdateHeadPayloadLengthAt = 12;
constexpr int kErrBadArgument = 10003;

// Process-wide and rebuilt before each use; it is always the same word.
std::uint32_t g_crcPolynomial = 0;

// A full block: each byte is sign-extended before the word is formed, so a
// byte of 0x80 or more also sets every bit above it. Stored fingerprints
// were made this way; plain char is unsigned on some platforms, hence int8_t.
std::uint32_t signExtendedWord(const std::uint8_t* b) {
  auto widened = [](std::uint8_t byte) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte))); };
  // Goes from the highest byte down, so a widened byte overwrites the bits of those before it.
  // Bytes 80 01 02 03 reach 0x030201 and then end as 0xFFFFFF80, not 0x03020180.
  std::uint32_t word = widened(b[3]);
  word = word << 8 | widened(b[2]);
  word = word << 8 | widened(b[1]);
  word = word << 8 | widened(b[0]);
  return word;
}

// Appends little-endian fields to the fingerprint input.
class FingerprintInput {
 public:
  void bytes(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + count);
  }
  void u8(std::uint8_t value) { m_bytes.push_back(value); }
  void u32(std::uint32_t value) {
    // Shifting makes the byte order independent of the machine: 0x01020304 is appended as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Neither a length nor a terminator is added, so a null text and an empty one contribute the
  // same: nothing.
  void text(const char* value) {
    if (value) bytes(value, std::strlen(value));
  }
  std::vector<std::uint8_t>& data() { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Only the raw values go in, in the order of ch_NextFeature and the cursor; attribute codes and
// feature classes do not.
void appendAttributeValues(ChFeatureTable* table, FingerprintInput& input) {
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
    while (cursor.next()) input.bytes(cursor.value(), cursor.valueBytes());
  }
}

// The order and width of these fields are part of the fingerprint. Moving or adding one changes
// the result for charts that have parameters.
void appendDatasetParams(const ChDatasetParams* params, FingerprintInput& input) {
  if (!params) return;
  input.u8(params->expp);
  input.u32(params->intu);
  input.text(params->dsnm);
  input.text(params->edtn);
  input.text(params->updn);
  input.u32(params->uadt);
  input.u32(params->isdt);
  input.bytes(params->sted.data(), params->sted.size());
  input.bytes(params->prsp.data(), params->prsp.size());
  input.text(params->psdn);
  input.text(params->pred);
  input.u32(params->prof);
  input.u32(params->agen);
  input.text(params->comt);
}

}  // namespace

void ch_Crc32Init() {
  std::uint32_t word = 0;
  // Exponent e sets bit 31 - e, the reflected form. The list gives 0xEDB88321, which has bit 0 set
  // in addition to the common 0xEDB88320, so a stock CRC-32 table does not stand in for it.
  for (const int exponent : kPolynomialExponents) word |= 1u << (31 - exponent);
  g_crcPolynomial = word;
}

std::uint32_t ch_Crc32Byte(std::uint32_t crc, std::uint8_t byte) { return Tool_CrcBitwiseStep(crc, byte, g_crcPolynomial); }

std::uint32_t ch_UpdateRecordCrc(const std::uint8_t* head, const std::uint8_t* payload) {
  const std::uint8_t* field = head + kUpdateHeadPayloadLengthAt;
  // Little-endian: bytes 10 01 00 00 give 272. The head must hold at least 16 bytes, and the
  // payload as many as this length says.
  const std::uint32_t length = static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
                               static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
  // Starts from 0 and is complemented at the end, so an empty payload gives 0xFFFFFFFF.
  std::uint32_t crc = 0;
  for (std::uint32_t i = 0; i < length; ++i) crc = ch_Crc32Byte(crc, payload[i]);
  return ~crc;
}

void ch_Ripemd160Compress(ToolRipemd160State& state, const std::uint32_t words[16]) {
  Tool_Ripemd160Compress(state, words);
}

void ch_Ripemd160Final(ToolRipemd160State& state, const std::uint8_t* rest, std::uint32_t lengthLow,
                       std::uint32_t lengthHigh) {
  Tool_Ripemd160Final(state, rest, lengthLow, lengthHigh);
}

std::uint32_t ch_DigestCrc(const std::uint8_t* bytes, std::size_t length) {
  ToolRipemd160State state = Tool_Ripemd160Init();
  std::size_t done = 0;
  for (; length - done >= TOOL_RIPEMD160_BLOCK; done += TOOL_RIPEMD160_BLOCK) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = signExtendedWord(bytes + done + 4 * i);
    ch_Ripemd160Compress(state, words);
  }
  // The tail is handed over as bytes, without the widening used for full blocks. For 100 bytes one
  // block of 64 is compressed above and 36 are left; a multiple of 64 leaves none, and this call
  // is still needed.
  ch_Ripemd160Final(state, bytes + done, static_cast<std::uint32_t>(length),
                    static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) >> 32));
  ch_Crc32Init();
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : Tool_Ripemd160Bytes(state)) crc = ch_Crc32Byte(crc, byte);
  return ~crc;
}

std::uint32_t ch_ChartFingerprint(_chart_* chart, int* status) {
  // The returned 0 or 1 could also be a real fingerprint, so only status tells a failure apart.
  auto fail = [status](int code) {
    if (status) *status = code;
    return code == kChFingerprintNoTopology ? 0u : 1u;
  };
  if (!chart || !chart->topology.tables) return fail(kChFingerprintNoTopology);
  // The stored edition is the fingerprint itself, so it must not feed back.
  ChElementTables* tables = chart->topology.tables;
  const std::int32_t edition = tables->edition;
  tables->edition = 0;
  std::size_t length = 0;
  std::uint8_t* topology = ch_SaveTopology(&chart->topology, &length);
  // Restored before the result is tested, so a failed save does not leave the edition at 0.
  tables->edition = edition;
  if (!topology) return fail(kChFingerprintNoTopology);
  try {
    FingerprintInput input;
    input.bytes(topology, length);
    // Freed as soon as it is copied, and then set to null so that the handler below does not free
    // it a second time.
    Tool_HeapFree(Tool_ProcessHeap(), topology);
    topology = nullptr;
    // A chart without a feature table still gets a fingerprint, from its topology alone.
    if (ChFeatureTable* table = chart->featureTable) {
      appendAttributeValues(table, input);
      appendDatasetParams(table->datasetParams, input);
    }
    if (status) *status = kChFingerprintOk;
    return ch_DigestCrc(input.data().data(), input.data().size());
  } catch (const std::bad_alloc&) {
    if (topology) Tool_HeapFree(Tool_ProcessHeap(), topology);
    return fail(kChFingerprintNoMemory);
  }
}

int ch_GetGeoBounds(const _chart_* chart, double* out) {
  if (!chart) return kChErrNullHandle;
  if (!out) return kErrBadArgument;
  // The caller's array must have room for every element of geoBounds.
  for (std::size_t i = 0; i < chart->projection->geoBounds.size(); ++i) out[i] = chart->projection->geoBounds[i];
  return 0;
}

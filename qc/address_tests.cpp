// "Address file testing": the building numbers of the member "address".
//
//   offset      field
//   0           u16 880
//   2           u32 record count n
//   6           n records of 12 bytes: u32 street key (an InfRouter object),
//               u32 data offset (from 6 + 12n), u32 data length
//   6 + 12n     street blocks: building entries of 8 bytes (the first four
//               a float) and a zero-terminated number text each
//
// Several records may share a block: a counted block gets the largest float
// as its first value in the memory copy, so it is counted once.

#include <string>

#include "platform/bytes/byte_io.h"
#include "qc/sections.h"

namespace qc {
namespace {

constexpr std::uint16_t kAddressMagic = 880;
constexpr std::uint32_t kAddressHeadBytes = 6;
constexpr std::uint32_t kAddressRecordBytes = 12;
constexpr std::uint32_t kBuildingEntryBytes = 8;
constexpr std::uint32_t kCountedBlock = 0x7F7FFFFF;  // the largest float's bits

struct AddressCounts {
  int streets = 0;
  int buildings = 0;
};

// Counts the building entries of one block [begin, end).
int countBuildings(const std::string& bytes, std::size_t begin, std::size_t end) {
  int count = 0;
  for (std::size_t at = begin; at < end; ++count) {
    at += kBuildingEntryBytes;
    while (at < end && bytes[at] != '\0') ++at;
    ++at;
  }
  return count;
}

}  // namespace

void TestAddressFile(TestContext& context, std::int32_t routerObjects) {
  std::string bytes;
  if (!readMember(context, "address", &bytes)) {
    context.line(u"\t\tError! 'address' file is not open\r\n");
    return;
  }
  CheckAddressBytes(context, bytes, routerObjects);
}

void CheckAddressBytes(TestContext& context, std::string bytes, std::int32_t routerObjects) {
  if (bytes.size() < kAddressHeadBytes) {
    context.line(u"\t\tError! 'address' file is not correct\r\n");
    return;
  }
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint32_t count = platform::bytes::loadU32le(data + 2);
  // The InfRouter's object count bounds the keys as an unsigned number: an
  // InfRouter that was not loaded (-1) lets every key pass.
  const auto keyLimit = static_cast<std::uint32_t>(routerObjects);
  if (platform::bytes::loadU16le(data) != kAddressMagic || count > keyLimit) {
    context.line(u"\t\tError! 'address' file header is not correct\r\n");
    return;
  }
  const std::uint64_t blocks = kAddressHeadBytes + std::uint64_t{kAddressRecordBytes} * count;
  AddressCounts counts;
  bool badRecords = false;
  std::uint32_t walked = 0;
  for (; walked < count; ++walked) {
    const std::uint64_t record = kAddressHeadBytes + std::uint64_t{kAddressRecordBytes} * walked;
    if (record + kAddressRecordBytes > bytes.size()) break;  // records cut short end the walk
    if (platform::bytes::loadU32le(data + record) >= keyLimit) break;
    const std::uint64_t begin = blocks + platform::bytes::loadU32le(data + record + 4);
    const std::uint64_t end = begin + platform::bytes::loadU32le(data + record + 8);
    if (end > bytes.size() || end - begin < sizeof(float)) {
      badRecords = true;
      continue;
    }
    if (platform::bytes::loadU32le(data + begin) == kCountedBlock) continue;
    ++counts.streets;
    counts.buildings += countBuildings(bytes, begin, end);
    platform::bytes::storeU32le(data + begin, kCountedBlock);
  }
  if (walked < count || badRecords) context.line(u"\t\tWarning! 'address' file has incorrect records\r\n");
  context.line(u"\t\t'address' file has %d streets with %d building numbers\r\n", counts.streets, counts.buildings);
}

}  // namespace qc

/*
 * Compares a cell file with what its catalogue entry says and logs the differences. The CRC comes
 * first, and it alone can stop the load; the remaining checks only report. The host is asked about
 * a check before it reports, so it can silence one by its message code.
 */
#include "formats/s57/cell_checks.h"

#include <cctype>
#include <cstdio>

#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/c_locale.h"
#include "support/tool/file_utils.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/options.h"

namespace formats::s57 {

namespace {

constexpr int kOptionCheckCrc = 18;
constexpr int kOptionCrcAsComputed = 23;
constexpr int kCrcCheck = 535;
constexpr int kNotBinaryCheck = 538;
constexpr int kBadVolumeCheck = 529;
constexpr int kTooBigCheck = 502;
constexpr std::int64_t kLargestCell = 5242880;  // 5 MiB

// Swaps the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t reversedBytes(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// "V" two digits "X" two digits, the volume number between 1 and the count.
bool validVolumeLabel(const std::string& label) {
  if (label.size() != 6 || label[0] != 'V' || label[3] != 'X') return false;
  for (std::size_t i : {1u, 2u, 4u, 5u}) {
    if (!std::isdigit(static_cast<unsigned char>(label[i]))) return false;
  }
  // "V02X03" gives 2 of 3 and passes; "V00X01" and "V03X02" fail the range.
  const int volume = (label[1] - '0') * 10 + (label[2] - '0');
  const int volumes = (label[4] - '0') * 10 + (label[5] - '0');
  return volume >= 1 && volume <= volumes;
}

// 1 when the cell must not be read.
int checkCrc(const CellContext& cell, const std::string& path) {
  if (Tool_GetOption(kOptionCheckCrc) == 0) return 0;
  // A cell read without its catalogue (none was found, or option 21 has
  // catalogues passed over) is still checked against the one beside it.
  const std::uint32_t listed = cell.entry && cell.entry->crcs != 0 ? cell.entry->crcs : S57Cat_ListedCrc(path.c_str());
  // Zero stands for no listed CRC, so there is nothing to compare and the host is not asked.
  if (listed == 0) return 0;
  const int answer = Tool_AskCheck(kMsgCrcDiffers);
  if (answer < 0) return 1;
  if (answer > 0) return 0;
  std::uint32_t crc = 0;
  if (Tool_FileCrc32(path.c_str(), &crc) != 0) {
    reportAtCell(cell, kMsgReadError, path, 0);
    return 1;
  }
  // The computed CRC is turned round before the comparison unless option 23 is set.
  if (Tool_GetOption(kOptionCrcAsComputed) == 0) crc = reversedBytes(crc);
  if (crc != listed) {
    char text[64];
    std::snprintf(text, sizeof text, ": calculated %08X, in catalog %08X", crc, listed);
    // A difference is only reported: the function still returns 0 and the cell is read.
    reportAtCell(cell, kMsgCrcDiffers, path + text, kCrcCheck);
  }
  return 0;
}

}  // namespace

int checkCellCrc(const CellContext& cell, const std::string& path) { return checkCrc(cell, path); }

int checkCellFile(const CellContext& cell, const std::string& path, std::int64_t sizeBytes) {
  if (checkCrc(cell, path) != 0) return 1;
  // Without a catalogue entry there is no implementation or volume label to test, but the size is
  // still checked below.
  if (cell.entry) {
    if (cell.entry->impl != "BIN" && Tool_AskCheck(kMsgNotBinary) == 0) {
      reportAtCell(cell, kMsgNotBinary, "'" + cell.entry->impl.substr(0, 3) + "' in place of 'BIN'", kNotBinaryCheck);
    }
    if (!validVolumeLabel(cell.entry->volm) && Tool_AskCheck(kMsgBadVolume) == 0) {
      reportAtCell(cell, kMsgBadVolume, "'" + (cell.entry->volm.empty() ? std::string("blank") : cell.entry->volm) + "'",
                   kBadVolumeCheck);
    }
  }
  if (sizeBytes > kLargestCell && Tool_AskCheck(kMsgTooBig) == 0) {
    char text[64];
    // Keeps the decimal separator of the number a point whatever locale the host has set; 6291456
    // bytes print as 6.0M.
    platform::win::CLocaleScope cLocale;
    std::snprintf(text, sizeof text, "limit: 5.0M, actual size: %.1lfM", static_cast<double>(sizeBytes) / 1048576.0);
    reportAtCell(cell, kMsgTooBig, text, kTooBigCheck);
  }
  return 0;
}

}  // namespace formats::s57

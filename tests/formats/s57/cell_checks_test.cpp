/*
 * Runs checkCellFile on a small real file against a catalogue entry and compares both its result
 * and the messages it sends. Each case starts from an entry that passes every check and spoils one
 * thing, or changes an option or the answer of the host's check callback. The callback slot and
 * the options are shared by the whole program, so they are set anew for each case.
 */
#include "formats/s57/cell_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/tool/file_utils.h"
#include "support/tool/host_callbacks.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57catalog/catalog_fixtures.h"

namespace {

using catalog_test::OptionScope;
using formats::s57::CellContext;
using formats_test::MessageCapture;

// A global because the callback is a plain function pointer and cannot carry the case's answer
// itself.
int g_checkAnswer = 0;
int answerCheck(int) { return g_checkAnswer; }

TEST(S57CellChecks, CrcImplementationVolumeAndSize) {
  iso8211_test::TempFolder folder;
  const std::string path = folder.file("GB5X01SW.000");
  std::ofstream(path, std::ios::binary) << "cell bytes";
  std::uint32_t crc = 0;
  ASSERT_EQ(Tool_FileCrc32(path.c_str(), &crc), 0);
  // The checksum with its four bytes in opposite order: 11223344 becomes 44332211. It is the value
  // that matches when option 23 is 0.
  const std::uint32_t reversed = (crc >> 24) | ((crc >> 8) & 0xFF00u) | ((crc << 8) & 0xFF0000u) | (crc << 24);

  struct Case {
    const char* name;
    std::function<void(S57CatalogEntry&, std::string&, std::int64_t&)> change;
    int option18;
    int option23;
    int checkAnswer;
    // 1 only when the callback answers -1 or the file cannot be read. A wrong checksum, volume or
    // size is reported, yet the result stays 0.
    int result;
    std::vector<std::string> lines;
  };
  char differs[96];
  std::snprintf(differs, sizeof differs, ": calculated %08X, in catalog 00000001", crc);
  // A callback answer of 1 skips the checksum comparison, so a wrong value brings no message. The
  // size is passed as a number, so 6 * 1048576 stands for a 6.0M cell without writing one.
  const std::vector<Case> cases = {
      {"all well", [](auto&, auto&, auto&) {}, 1, 1, 0, 0, {}},
      {"CRC differs", [](S57CatalogEntry& e, auto&, auto&) { e.crcs = 1; }, 1, 1, 0, 0,
       {"GB5X01SW.000 : ERROR LL0413 (T0535): CRC of the data file is not equal to CRC subfield of catalog record",
        "   " + path + differs}},
      {"CRC compared reversed", [&](S57CatalogEntry& e, auto&, auto&) { e.crcs = reversed; }, 1, 0, 0, 0, {}},
      {"CRC check off", [](S57CatalogEntry& e, auto&, auto&) { e.crcs = 1; }, 0, 1, 0, 0, {}},
      {"check slot skips", [](S57CatalogEntry& e, auto&, auto&) { e.crcs = 1; }, 1, 1, 1, 0, {}},
      {"check slot refuses", [](auto&, auto&, auto&) {}, 1, 1, -1, 1, {}},
      {"unreadable file", [&](auto&, std::string& p, auto&) { p = folder.file("missing.000"); }, 1, 1, 0, 1,
       {"GB5X01SW.000 : ERROR LL0002: Error reading data file", "   " + folder.file("missing.000")}},
      {"not binary", [](S57CatalogEntry& e, auto&, auto&) { e.impl = "ASC"; }, 1, 1, 0, 0,
       {"GB5X01SW.000 : ERROR LL0432 (T0538): Unknown S-57 implementation IMPL of data file",
        "   'ASC' in place of 'BIN'"}},
      {"blank volume", [](S57CatalogEntry& e, auto&, auto&) { e.volm.clear(); }, 1, 1, 0, 0,
       {"GB5X01SW.000 : ERROR LL0433 (T0529): Bad format of volume label VOLM", "   'blank'"}},
      {"volume past the count", [](S57CatalogEntry& e, auto&, auto&) { e.volm = "V02X01"; }, 1, 1, 0, 0,
       {"GB5X01SW.000 : ERROR LL0433 (T0529): Bad format of volume label VOLM", "   'V02X01'"}},
      {"too big", [](auto&, auto&, std::int64_t& size) { size = 6 * 1048576; }, 1, 1, 0, 0,
       {"GB5X01SW.000 : ERROR LL0434 (T0502): Cell file is too big", "   limit: 5.0M, actual size: 6.0M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S57CatalogEntry entry;
    entry.impl = "BIN";
    entry.volm = "V01X01";
    entry.crcs = crc;
    std::string checked = path;
    std::int64_t size = 10;
    c.change(entry, checked, size);
    OptionScope checkCrc(18, c.option18);
    OptionScope crcOrder(23, c.option23);
    g_checkAnswer = c.checkAnswer;
    Tool_SetCallback(TOOL_SLOT_CHECK, reinterpret_cast<ToolCallback>(&answerCheck));
    CellContext cell;
    cell.fileName = "GB5X01SW.000";
    cell.entry = &entry;
    // Has to exist before the call, or the messages would not be collected.
    MessageCapture capture;
    EXPECT_EQ(formats::s57::checkCellFile(cell, checked, size), c.result);
    // Emptied before the next case or test can reach the callback. The EXPECT above does not
    // return on failure, so this line still runs.
    Tool_SetCallback(TOOL_SLOT_CHECK, nullptr);
    EXPECT_EQ(capture.texts(), c.lines);
  }
}

}  // namespace

#pragma once
// The main document's settings: what the "Settings" section holds (editor
// and output switches, colours, mask margins, user edit scripts, remembered
// folders), read in table order when a new document starts and written back
// when the document closes.

#include <cstdint>
#include <string>

namespace appcore {
class SettingsStore;
}

namespace app {

struct DocumentSettings {
  std::int32_t s57IdAttrs = 1;
  std::int32_t appId = 255;
  std::int32_t crosshair = -1;
  std::int32_t magnify = 1;
  std::int32_t textGen = 1;
  std::int32_t centerSymbol = 1;
  bool showS57_2 = true;
  bool showS57_3 = true;
  bool drawStrNam = true;
  std::int32_t transparency = 30;
  bool mapGrid = false;
  bool mapBorder = false;
  std::int32_t spatialColor = 0x0080FF;
  std::int32_t selColor = 0x00FF00;
  std::int32_t ediColor = 0x0000FF;
  std::int32_t metricId = 0;
  bool fullTopology = false;
  bool foundHierarchy = true;
  bool editSrcZne = false;
  bool drawOutline = false;
  bool warnOnDraw = false;
  std::int32_t backColor = 0xFFFFFF;
  std::int32_t gridColor = 0x808080;
  std::int32_t gridStep = 0;
  std::int32_t backupMaxNum = 16;
  std::int32_t backupSaveNum = 5;
  std::int32_t pcShowMode = 31;
  std::int32_t showMode = 0;
  bool autoInset = false;
  bool hideDragged = false;
  std::int32_t sndgCurveGap = 0;
  bool strictLasso = true;
  bool masquerBorder = false;
  bool useMasquer = false;
  bool drawFullString = false;
  bool wysiwyg = false;
  bool addEdgeByRButton = false;
  bool promptCursor = true;
  bool editAll = true;
  std::int32_t syncTreeOnEdit = 1;
  bool editPcOnly = false;
  bool reversedWheel = false;
  std::string userEdiObj1, userEdiObj2, userEdiObj3, userEdiBatch;
  std::string recentQueryPath, recentFileOpenPath, recentFileSavePath;
  std::string disabledAcros;
  std::int32_t masquerSymbY = 20;
  std::int32_t masquerSymbX = 20;
  std::int32_t masquerTextY = 30;
  std::int32_t masquerTextX = 30;
  std::int32_t cooFormat = 0x410;
  std::int32_t cooPrecis = 2;
  std::int32_t useCrtDat = 0;
};

// Reads every value of the table in order; a value that is missing (or of
// the wrong type) keeps what the field holds.
void ReadDocumentSettings(const appcore::SettingsStore& store, DocumentSettings& settings);
// Writes the table back, except "S57IDAttrs" and "BackupSaveNum" (read only);
// "WYSIWYG", "EditAll" and "EditPCOnly" only when they differ from the stored
// value (a missing one counting as 1). Flags are written as 0 or 1.
void WriteDocumentSettings(appcore::SettingsStore& store, const DocumentSettings& settings);

}  // namespace app

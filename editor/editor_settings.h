#pragma once
// The editor's switches and numbers: one process-wide record shared by the
// editor document, the main document (which reads most of them from the
// "Settings" section when a document starts and writes them back when it
// closes) and the drawing code. Only the user-interface thread touches it.
// The values here are the initial ones, in effect until the settings are
// read; the switches without a setting (cut-around to label flags and the
// link-master search) live only here.

#include <cstdint>

namespace editor {

struct EditorSettings {
  bool cutAround = false;        // command 623
  bool holeCut = false;          // command 624
  bool autoClipping = false;     // command 621
  bool autoTesting = false;      // command 622
  bool treeIndexLabels = true;   // command 627
  std::uint32_t objectLabelFlags = 0x80000E8B;
  std::int32_t showMode = 0;     // "ShowMode"
  bool mapBorder = true;         // "MapBorder"
  bool mapGrid = true;           // "MapGrid"
  bool fullTopology = false;     // "FullTopology"
  bool foundHierarchy = true;    // "FoundHierarchy"
  std::int32_t backupMaxNum = 16;   // "BackupMaxNum": undo depth, 0 automatic
  std::int32_t backupSaveNum = 16;  // "BackupSaveNum"
  std::int32_t pcShowMode = 0;      // "PCShowMode"
  bool editSrcZne = false;       // "EditSrcZne"
  bool drawOutline = false;      // "DrawOutline"
  bool linkMasterSearch = false; // set only while a link master is searched
  bool autoInset = false;        // "AutoInset"
  bool hideDragged = false;      // "HideDragged"
  std::int32_t sndgCurveGap = 0; // "SndgCurveGap"
  bool strictLasso = true;       // "StrictLasso"
  bool useMasquer = false;       // "UseMasquer"
  bool masquerBorder = false;    // "MasquerBorder"
  bool drawFullString = false;   // "DrawFullString"
  bool editAll = true;           // "EditAll"
  bool editPcOnly = false;       // "EditPCOnly"
  bool wysiwyg = false;          // "WYSIWYG"
  bool addEdgeByRButton = false; // "AddEdgeByRButton"
  bool promptCursor = true;      // "PromptCursor"
  bool warnOnDraw = false;       // "WarnOnDraw"
  std::int32_t syncTreeOnEdit = 1;  // "SyncTreeOnEdit"
  std::int32_t masquerSymbY = 20;   // "MasquerSymbY"
  std::int32_t masquerSymbX = 20;   // "MasquerSymbX"
  std::int32_t masquerTextY = 30;   // "MasquerTextY"
  std::int32_t masquerTextX = 30;   // "MasquerTextX"
  bool reversedWheel = false;    // "ReversedWheel"
};

// The process-wide record.
EditorSettings& Settings();
// Back to the initial values (the editor document's constructor does it).
void ResetSettings();

}  // namespace editor

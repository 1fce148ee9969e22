#pragma once
// The workbench's numbers, in one place: document update hints, element
// kinds, command numbers, window messages, dialogs and their controls. Each
// subsystem adds its own block; a number keeps its value once given, because
// menus, accelerators, tests and scripts use it.

#include <cstdint>

// --- Document update hints ----------------------------------------------------------
// The low 16 bits are the event, bits 16-18 its kind.
inline constexpr std::int64_t kHintChartListChanged = 0x10001;    // charts added or the visual tables changed
inline constexpr std::int64_t kHintActiveChartChanged = 0x20001;  // active chart or chart order changed
inline constexpr std::int64_t kHintChartRemoved = 0x40001;
inline constexpr std::int64_t kHintElementsChanged = 2;           // object: a list of packed references
inline constexpr std::int64_t kHintScriptChanges = 0x70002;       // elements changed by a script run
inline constexpr std::int64_t kHintSelectionChanged = 3;
inline constexpr std::int64_t kHintInterfaceFont = 5;             // object: the font
inline constexpr std::int64_t kHintEditCoordinates = 7;
inline constexpr std::int64_t kHintHighlightsChanged = 0x80001;
inline constexpr std::int64_t kHintTreeLocate = 101;
inline constexpr std::int64_t kHintTreeChanged = 102;
inline constexpr std::int64_t kHintHairCrossChanged = 0x1020004;
inline constexpr std::int64_t kHintDocumentColour = 0x2020004;
inline constexpr std::int64_t kHintTransparency = 0x3020004;
inline constexpr std::int64_t kHintCoordinateFormat = 0x4020004;

// --- Element kinds of element references ----------------------------------------
inline constexpr int kElemFeature = 0;
inline constexpr int kElemNode = 1;
inline constexpr int kElemEdge = 2;
inline constexpr int kElemContour = 4;
inline constexpr int kElemArea = 8;
inline constexpr int kElemConnectedEdge = 18;
inline constexpr int kElemEdge3D = 34;
inline constexpr int kElemFeatureObject = 64;
inline constexpr int kElemUpdateRecord = 128;
inline constexpr int kElemEdgeVertex = 258;
inline constexpr int kElemEdgeVertex3D = 290;

// --- The dataset tree: its context menu (1646) and commands ---------------------------
inline constexpr int kMenuTree = 1646;
inline constexpr int kCmdTreeHighlight = 1642;
inline constexpr int kCmdTreeOverview = 1643;
inline constexpr int kCmdTreePreviousObject = 1644;
inline constexpr int kCmdTreeSaveToFile = 1664;
inline constexpr int kCmdTreeOverviewThenHighlight = 1667;

// --- Commands several windows offer ---------------------------------------------------
inline constexpr int kCmdUndo = 723;
inline constexpr int kCmdRedo = 724;
inline constexpr int kCmdFileSave = 57603;          // the active chart; a visual table of its list
inline constexpr int kCmdApplyVisualTable = 32783;  // to the active chart

// --- Commands of the base document --------------------------------------------------
// The standard print commands a view handles when it prints its contents.
inline constexpr int kCmdFilePrint = 57607;
inline constexpr int kCmdFilePrintPreview = 57609;
inline constexpr int kCmdTransparency = 937;
inline constexpr int kCmdGenerateTexts = 938;
inline constexpr int kCmdGenerateCentreSymbol = 939;
inline constexpr int kCmdMagnify = 940;
inline constexpr int kCmdOriginalScale = 1601;
inline constexpr int kCmdHalfScale = 1602;     // "Scale 1:2 of original"
inline constexpr int kCmdQuarterScale = 1603;  // "Scale 1:4 of original"
inline constexpr int kCmdOverview = 1604;
inline constexpr int kCmdStepBack = 1605;
inline constexpr int kCmdForwardScale = 1606;
inline constexpr int kCmdPreviousScale = 1607;
inline constexpr int kCmdZoomIn = 1609;
inline constexpr int kCmdZoomOut = 1610;
inline constexpr int kCmdFeatureLayers = 1611;
inline constexpr int kCmdPanLeft = 1618;
inline constexpr int kCmdPanUp = 1619;
inline constexpr int kCmdPanRight = 1620;
inline constexpr int kCmdPanDown = 1621;
inline constexpr int kCmdPaletteFirst = 1622;  // "Set default palette"; palette n is 1622 + n
inline constexpr int kCmdPaletteLast = 1628;
inline constexpr int kCmdHideCrosshair = 1649;
inline constexpr int kCmdCrosshairFirst = 1650;  // crosshair colour i is 1650 + i
inline constexpr int kCmdCrosshairLast = 1657;

// --- Chart commands of the chart lists ------------------------------------------------
inline constexpr int kCmdSetActive = 936;  // a visual table's "Edit"
inline constexpr int kCmdChartOverview = 1631;
inline constexpr int kCmdChartOriginalScale = 1632;
inline constexpr int kCmdMoveToForeground = 1633;
inline constexpr int kCmdMoveToBackground = 1634;
inline constexpr int kCmdCloseChart = 1635;
inline constexpr int kCmdChartTransparency = 1636;
inline constexpr int kCmdChartVisibility = 32874;

// --- Found objects: "Overview It" of the found lists ----------------------------------
inline constexpr int kCmdOverviewIt = 1631;

// --- Commands of the inspection document and its update tree ----------------------------
inline constexpr int kCmdShowDatasetLoaderOutput = 1113;
inline constexpr int kCmdShowUpdateLoaderOutput = 1114;
inline constexpr int kCmdShowTestOutput = 1115;
inline constexpr int kCmdShowConversionOutput = 1116;
inline constexpr int kCmdLoadBackgroundChart = 1130;
inline constexpr int kCmdLoadUpdates = 1131;
inline constexpr int kCmdObjectDescription = 1135;
inline constexpr int kCmdSaveLog = 1136;
inline constexpr int kCmdWriteExchangeSet = 1137;
inline constexpr int kCmdSaveTreeText = 1138;
inline constexpr int kCmdInspectionChartList = 1612;
inline constexpr int kCmdCollapseTree = 1645;
inline constexpr int kCmdShowEdition2Objects = 1647;
inline constexpr int kCmdShowEncObjects = 1648;
inline constexpr int kCmdStepUpdate = 1660;
inline constexpr int kCmdApplyUpdate = 1661;
inline constexpr int kCmdApplyAllUpdates = 1662;
inline constexpr int kCmdUpdateTreeCollapse = 1666;

// --- Window messages -----------------------------------------------------------------
inline constexpr int kMsgMeasClosed = 1033;
inline constexpr int kMsgTileThread = 1453;
inline constexpr int kMsgSetMapScale = 1507;

// --- Dialogs, controls and bitmaps ------------------------------------------------------
inline constexpr int kDlgTransparency = 1251;
inline constexpr int kCtlTransparencyEdit = 1252;
inline constexpr int kCtlTransparencySpin = 1253;
inline constexpr int kDlgFeatureLayers = 1613;
inline constexpr int kBmpAreaPattern = 1665;

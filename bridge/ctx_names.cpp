// CtxProc's table of built-in names: the entry at position k (from 0) has
// the id 0x101400 + k + 1. Compiled scripts and the Java natives rely on
// the ids: entries are never moved, only added at the end.

#include "bridge/ctx_proc.h"

#include <iterator>

namespace {

// ORDER: ids follow the position. The second "chUpdateArea*2" and the empty
// texts hold places of retired entries; an empty entry is never registered,
// and of two equal names the first keeps its id.
constexpr const char* kCtxNames[] = {
    // frame: trigonometry, coordinate texts, runs and constants
    "txt2coo*1", "acosd*1", "asind*1", "atand*1", "atan2d*2", "cosd*1", "coshd*1", "sind*1", "sinhd*1", "tand*1",
    "tanhd*1", "dcAddJavaDrawer*0", "run*2", "run*1", "lat2txt*1", "lon2txt*1", "GetDDFOptions*1",
    // datasets
    "CreateDataset*3", "UpdatePresentation*0", "CloseDataset*1", "UseDataset*1", "GetCurDataset*0", "GetDataset*1",
    "LoadDataset*1", "NextDataset*1", "GetOriginalScale*0", "GetDatasetName*1", "chCrtMercatorDataset*8",
    "chUpdatePresentation*1", "chCrtDSCUDataset*7", "SaveDataset*4", "SaveDCJ*2", "chCrtDSCUDataset*9",
    "chCrtGaussDataset*10", "chCrtUTMDataset*10", "chCrtLambertDataset*10", "chCrtPolyconDataset*8",
    // current feature
    "GetAttrs*1", "UseFeature*1", "GetCurFeature*0", "CreateFeature*1", "SetAttrText*2", "GetAttrText*2",
    "GetAttrNumeral*2", "GetAttrListVal*3", "NextFeature*1", "UpdateObject*0", "GetFeatureAcronym*1",
    "GetNumberOfAttrs*0", "GetAttribute*3", "dcObjAcroByCode*2", "dcObjCodeByAcro*1", "dcAttrAcroByCode*2",
    "dcAttrCodeByAcro*1", "GetFeatureCode*0", "CreateFeatureByCode*1", "dcAttrTypeByCode*1", "dcAttrTypeByAcro*1",
    "GetS57ID*3", "SetS57ID*3", "GetFeatureByS57ID*3", "GetMasters*1", "GetSlaves*1", "GetPeers*1",
    "LinkAsMaster*1", "LinkAsSlave*1", "LinkAsPeer*1", "UnLink*1", "dcAttrIsNull*2", "SetAttrVar*2", "GetAttrVar*2",
    "ChartListDlg*0", "FoundListDlg*2", "FindFeatures*4", "dcObjAttr*2", "DeleteAttr*2", "dsGetObjects*2",
    "dcGetEnumValue*2", "dcGetEnumCount*1",
    // current edge and soundings
    "UseEdge*1", "NextEdge*1", "CreateEdge*4", "MoveVertex*3", "InsertVertex*3", "DeleteVertex*2", "GetEdgeSize*0",
    "GetVertex*3", "GetWinVertex*3", "MoveBeg*2", "MoveEnd*2", "InsertSounding*4", "DeleteSounding*2",
    "GetSoundingSize*0", "GetSounding*4", "GetWinSounding*4",
    // drawing and presentations
    "DrawPoint*3", "DrawLine*3", "DrawArea*4", "AddPresentation*2", "DrawString*6", "GetFont*4",
    "RemovePresentation*1", "PointOut*6", "LineOut*4", "LineOut*3", "AreaOut*4", "StringOut*6", "DrawDepth*1",
    "chRemovePresentation*2", "CurveOut*7", "MarkerLineOut*3",
    // views and dataset property writing
    "GetBorder*4", "SetScale*1", "SetCenter*2", "Overview*4", "ZoomIn*0", "ZoomOut*0", "Redraw*0", "GetCurScale*0",
    "GetVisibleBorder*4", "SetScaleAndCenter*3", "SetScaleAndPosition*5", "Win2Geo*4", "Geo2Win*4", "MoveLeft*0",
    "MoveUp*0", "MoveRight*0", "MoveDown*0", "ScaleAll*0", "ScaleBack*0", "StepBack*0", "chSetProperty*3",
    "GetViewWidth*0", "GetViewHeight*0",
    // current-feature geometry
    "GetMetricType*0", "DropMetric*0", "SetPoint*2", "GetPoint*2", "GetWinPoint*2", "InsertEdgeToLine*3",
    "ShrinkLine*2", "GetLineSize*0", "GetLine*3", "InsertEdgeToArea*4", "ShrinkArea*3", "GetAreaSize*1",
    "GetArea*4",
    // handles: datasets, coordinates and properties
    "SetBorder*4", "FitBorder*0", "OverviewDataset*1", "FindDatasets*4", "GetGeoProperty*2", "SetGeoProperty*2",
    "chSetGeoUnits*1", "chMap2Geo*5", "chGeo2Map*5", "chFitBorder*1", "chSetBorder*5", "chGetProperty*3",
    "Map2Win*4", "Win2Map*4", "chSetAsRaster*2", "chCopy*3", "Gauss2Geo*6", "Geo2Gauss*6", "Geo2Geo*6", "UTM2Geo*6",
    "Geo2UTM*6", "chDuplicate*2", "chGeo2Ctx*5", "chCtx2Geo*5", "chOpenBorder*1", "Gauss2Geo*7", "Geo2Gauss*7",
    "chMap2Win*5", "chWin2Map*5",
    // handles: nodes and edges
    "chNodeNum*1", "chNextNode*2", "chCrtNode*3", "chGetNodeXY*4", "chEdgeNum*1", "chNextEdge*2", "chCrtEdge*3",
    "chIncEdge*5", "chGetEdgeBegEnd*4", "chGetEdgeXY*5", "chNextEdge3D*2", "chGetEdgeXYZ*6", "chEdge3DNum*1",
    "chIncEdge*6", "chEdiEdge*6", "chGetNodeAttr*4", "chGetEdgeAttr*4", "chGetEdgesOfNode*2", "chSetEdgeBeg*3",
    "chSetEdgeEnd*3", "chCrtEdge3D*4", "chIncEdge3D*6", "chSplitEdge*5", "chEdiEdge*5", "chEdiNode*4",
    "chDecEdge*3", "chDelNode*2", "chDelEdge*2", "chSetNodeAttr*4", "chSetEdgeAttr*4", "chUpdateNode*2",
    "chUpdateEdge*2", "chSplitEdges*3", "chEdgeBorder*6", "chMergeEdges*2", "chIsEdge3D*2", "chToggle2D3D*2",
    // handles: features, attributes, links and dictionaries
    "DeleteFeature*1", "dcDictVersion*0", "dcObjExtraInfo*3", "dcAttrExtraInfo*3", "chFeatureNum*1",
    "chNextFeature*2", "chGetFeatureCode*2", "chCrtFeature*2", "chGetAttrsNum*2", "chGetAttrCode*3",
    "chGetAttrText*4", "chSetAttrText*4", "chGetMetricType*2", "chLinkM2S*3", "chLinkP2P*3",
    "chGetFeatureDictionary*2", "chGetAttrValue*4", "chSetAttrValue*4", "chPrintAttr*4", "chAttrIsNull*3",
    "chCrtFeature*3", "chGetAttrIValText*4", "dsObjCodeByAcro*2", "dsObjAcroByCode*3", "dsObjAttr*3",
    "dsAttrCodeByAcro*2", "dsAttrAcroByCode*3", "dsAttrType*2", "dsAttrTitle*3", "dsObjTitle*3",
    "chGetFeaturesOfNode*2", "chGetFeaturesOfEdge*2", "chGetFeatureProperty*4", "chGetMasters*3", "chGetSlaves*3",
    "chGetPeers*3", "chDelFeature*2", "dsLoad*1", "chSetFeatureProperty*4", "chUpdateFeature*2",
    // handles: lines, areas and feature geometry
    "chSetFeatureNode*3", "chGetFeatureNode*3", "chSetFeatureEdge*3", "chGetFeatureEdge*3", "chIncFeatureLine*5",
    "chGetFeatureLine*5", "chIncFeatureArea*6", "chGetFeatureArea*6", "chReassemble*2", "chDropMetric*2",
    "chEdiFeatureLine*5", "chEdiFeatureArea*5", "chReverseLine*2", "chFeatureBorder*6", "chLineNum*1",
    "chNextLine*2", "chCrtLine*1", "chIncLine*5", "chEdiLine*5", "chGetLine*5", "chDelLine*2", "chLineBorder*6",
    "chSetFeatureLine*3", "chGetFeatureLine*3", "chUpdateLine*2", "chAreaNum*1", "chNextArea*2", "chCrtArea*1",
    "chIncArea*5", "chEdiArea*5", "chGetArea*5", "chDelArea*2", "chAreaBorder*6", "chSetFeatureArea*3",
    "chGetFeatureArea*3", "chUpdateArea*2", "chAssembleSegment*2",
    // handles: geometry operations
    "chFindFeatures*6", "chFindMetric*6", "chCalcCOG*4", "ClipMetric*0", "ClipMetric*1", "chOptimizeJavaLines*1",
    "chCut*4", "chAreaIntersection*3", "chAreaSubtraction*3", "chAreaUnion*2", "chCut2*4", "chPointInContour*4",
    "chPointInArea*4", "chTestMetric*2", "chFindCrossInEdges*9", "chGetAreaInterposition*4",
    // handles: identifiers, stamps and text conversion
    "chGetS57ID*5", "chSetS57ID*5", "chGetFeatureByS57ID*4", "chPrintS57ID*3", "chPrintS57ID*4", "chStamp*3",
    "chToUTF8*2", "chToUnicode*2",
    // presentations bound to datasets
    "chAddPresentation*3",
    // retired places
    "chUpdateArea*2", "", "", "", "", "", "", "", "",
};
static_assert(std::size(kCtxNames) == 324, "CtxProc's table holds 324 entries");

}  // namespace

std::span<const char* const> CtxProc::BuiltinNames() { return kCtxNames; }

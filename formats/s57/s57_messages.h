/*
 * Gives names to the message numbers that the S-57 readers hand to the log. The numbers are the
 * link to the log's message table, so a name may change freely but a value may not.
 */
#pragma once
// The codes of the S-57 message table (formats/s57log) that the S-57 record
// readers report, named once for all of them.

namespace formats::s57 {

// Unscoped on purpose of use: the values pass as plain int codes and can be added to an engine's
// code without a cast.
enum S57MessageCode : int {
  kMsgReadError = 2,
  kMsgOutOfRange = 40,
  kMsgBadFrid = 54,
  kMsgUnknownClass = 55,
  kMsgMissingNode = 56,
  kMsgUnknownAttribute = 58,
  kMsgValueWithoutEnd = 59,
  kMsgValueNotConverted = 60,
  kMsgBadOrientationOrUsage = 61,
  kMsgInteriorBeforeExterior = 62,
  kMsgPointerFromNode = 63,
  kMsgNoGeometry = 64,
  kMsgBadCoordinateCount = 65,
  kMsgBadDepth = 67,
  kMsgBadVectorPointer = 68,
  kMsgNotConnectedNode = 69,
  kMsgUndefinedOrientation = 70,
  kMsgNoEdgePointer = 71,
  kMsgNoDsid = 77,
  kMsgBadRecordName = 78,
  kMsgBadBinaryRecord = 79,
  kMsgBadDsid = 80,
  kMsgNoDssi = 81,
  kMsgBadDssi = 82,
  kMsgNoDspm = 83,
  kMsgBadDspm = 84,
  kMsgBadFeatureInstruction = 85,
  kMsgNotSpatial = 86,
  kMsgTooManyAttributes = 87,
  kMsgBadRind = 89,
  kMsgMissingTarget = 90,
  kMsgUnexpectedRecord = 91,
  kMsgBadVectorFieldTag = 92,
  kMsgBadFeatureFieldTag = 93,
  kMsgAttributeTwice = 96,
  kMsgNotTwoNodes = 97,
  kMsgNonSignificantZeros = 98,
  kMsgBadMask = 99,
  // An engine code of 3 is reported as 103. The named code 105 below lies in the same range, so it
  // coincides with engine code 5.
  kMsgLineEngineBase = 100,   // + the engine's code
  kMsgUnknownEdgesOfLine = 105,
  kMsgAreaEngineBase = 150,   // + the engine's code
  kMsgNodeEngineBase = 200,   // + the engine's code
  // Shares 200 with the node engine's base, so the number alone does not tell the two apart.
  kMsgTooManyReferences = 200,
  kMsgPointSetEngineBase = 250,  // + the engine's code
  kMsgEdgeEngineBase = 300,   // + the engine's code
  kMsgBadRcnm = 405,
  kMsgCrcDiffers = 413,
  kMsgBadVersion = 414,
  kMsgBothCoordinateFields = 421,
  kMsgNameNotUnique = 422,
  kMsgIdNotUnique = 423,
  kMsgBadVectorInstruction = 424,
  kMsgCountsDiffer = 425,
  kMsgBadFeaturePointers = 427,
  kMsgAgencyDiffers = 430,
  kMsgBadAgency = 431,
  kMsgNotBinary = 432,
  kMsgBadVolume = 433,
  kMsgTooBig = 434,
  kMsgBadCellName = 435,
  kMsgTruncatedWithMask = 440,
  kMsgBadFeaturePointerField = 441,
  kMsgPeerNotReturned = 442,
  kMsgPointerToMaster = 443,
  kMsgMixedPointers = 444,
  kMsgWrongField = 500,
  kMsgOutsideCell = 501,
  kMsgInternalError = 1000,
};

}  // namespace formats::s57

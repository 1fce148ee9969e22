// The paper-chart dictionary the build compiles into the program folder
// holds every class the output engine draws and every attribute it reads,
// typed as it reads them.

#include <gtest/gtest.h>

#include <filesystem>

#include "output/core/pc_codes.h"
#include "support/dictionary/dict_handle.h"
#include "tests/common/test_paths.h"

namespace output {
namespace {

TEST(PaperChartDictionary, HoldsTheOutputEnginesClassesAndAttributes) {
  int error = 0;
  DictHandle* d = Dict_OpenFile((kwtest::binaryDir() / "bin" / "PaperChart2.dic").c_str(), &error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(Dict_GetVersion(d), kPaperChartDictionary);
  for (int code = 1651; code <= 1663; ++code) EXPECT_GE(Dict_ObjectItemByCode(code, d), 0) << "class " << code;
  const struct {
    int code;
    int type;
  } attributes[] = {
      {kAttrOrientation, 3}, {kAttrRadius, 3},       {kAttrScaleMax, 6},      {kAttrScaleMin, 6},
      {kAttrPriority, 6},    {kAttrStyleName, 8},    {kAttrColour, 8},        {kAttrOffset1, 3},
      {kAttrOffset2, 3},     {kAttrWidth, 3},        {kAttrFontHeight, 3},    {kAttrSpacing, 3},
      {kAttrRowSpacing, 3},  {kAttrBegOffset, 3},    {kAttrEndOffset, 3},     {kAttrAlignH, 4},
      {kAttrAlignV, 4},      {kAttrText, 8},         {kAttrDepth, 3},         {kAttrFontName, 8},
      {kAttrTextStyle, 2},   {kAttrStartAngle, 3},   {kAttrEndAngle, 3},      {kAttrSizeFactor, 3},
      {kAttrDrawMark, 4},    {kAttrSoundingStyle, 2}, {kAttrSlant, 3},        {kAttrMirror, 4},
      {kAttrTenthsGap, 3},   {kAttrTenthsDrop, 3},   {kAttrObject, 6},        {kAttrPhase, 3},
      {kAttrMaskKind, 4},    {kAttrMaskPolygons, 8}, {kAttrDisplayText, 8},   {kAttrDisplayLevel, 6},
  };
  for (const auto& a : attributes) {
    const std::int16_t item = Dict_AttrItemByCode(a.code, d);
    ASSERT_GE(item, 0) << "attribute " << a.code;
    EXPECT_EQ(Dict_GetAttrType(item, d), a.type) << "attribute " << a.code;
  }
  Dict_Close(d);
}

}  // namespace
}  // namespace output

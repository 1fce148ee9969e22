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

// An item lookup that finds nothing gives a negative index, so each class and attribute check asks
// for an index of at least 0. The failing code goes into the message because the loops check many
// codes with one statement.
TEST(PaperChartDictionary, HoldsTheOutputEnginesClassesAndAttributes) {
  int error = 0;
  // The file is read from the build's binary directory, so the dictionary must have been compiled
  // there before this test runs.
  DictHandle* d = Dict_OpenFile((kwtest::binaryDir() / "bin" / "PaperChart2.dic").c_str(), &error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(Dict_GetVersion(d), paper_chart::kDictionaryId);
  for (int code = 1651; code <= 1663; ++code) EXPECT_GE(Dict_ObjectItemByCode(code, d), 0) << "class " << code;
  // Each row pairs an attribute code with the type number its dictionary entry must have. A reader
  // that starts to expect another type needs its row changed along with the dictionary source.
  const struct {
    int code;
    int type;
  } attributes[] = {
      {kAttrOrientation, 3},            {kAttrRadiusOfBearingLineOrSector, 3},     {kAttrMaximumDisplayScale, 6},
      {kAttrMinimumDisplayScale, 6},    {kAttrPriority, 6},                        {kAttrDrawingStyle, 8},
      {kAttrColour, 8},                 {kAttrOffset1, 3},                         {kAttrOffset2, 3},
      {kAttrWidth, 3},                  {kAttrFontSize, 3},                        {kAttrSpacing, 3},
      {kAttrRowSpacing, 3},             {kAttrOffsetFromLineStart, 3},             {kAttrOffsetFromLineEnd, 3},
      {kAttrHorizontalAlignment, 4},    {kAttrVerticalAlignment, 4},               {kAttrLabelText, 8},
      {kAttrDepth, 3},                  {kAttrFontName, 8},                        {kAttrTextFlags, 2},
      {kAttrStartAngle, 3},             {kAttrEndAngle, 3},                        {kAttrSizeFactor, 3},
      {kAttrHiddenMark, 4},             {kAttrSoundingStyle, 2},                   {kAttrSlant, 3},
      {kAttrMirrorFlagOfSymbol, 4},     {kAttrGapBeforeTenthsDigitOfSounding, 3},  {kAttrDropOfTenthsDigitOfSounding, 3},
      {kAttrExternalDrawingObject, 6},  {kAttrPhaseOfLinePattern, 3},              {kAttrMaskKind, 4},
      {kAttrMaskPolygons, 8},           {kAttrTextInDisplayOrder, 8},              {kAttrLevelBits, 6},
  };
  for (const auto& a : attributes) {
    // The type query takes the item index, not the attribute code, so the code is translated
    // first. The assertion stops the test at a missing attribute, because a negative index has no
    // type to ask for.
    const std::int16_t item = Dict_AttrItemByCode(a.code, d);
    ASSERT_GE(item, 0) << "attribute " << a.code;
    EXPECT_EQ(Dict_GetAttrType(item, d), a.type) << "attribute " << a.code;
  }
  Dict_Close(d);
}

}  // namespace
}  // namespace output

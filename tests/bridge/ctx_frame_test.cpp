// CtxProc's frame: its name table and ids, the dispatcher's failures, the
// degree functions and coordinate texts it computes itself.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/bridge/ctx_test_document.h"

namespace ctx_frame_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

// An id is the base plus the row number plus 1, so the order of the table is part of the
// interface: moving a row changes the ids after it. Row 0 has 0x101401.
TEST(CtxFrame, TheTableGivesIdsInOrderAndKeepsTheFirstOfTwoEqualNames) {
  script_test::Recording<CtxProc> proc;
  const auto rows = CtxProc::Builtins();
  ASSERT_EQ(rows.size(), 324u);
  EXPECT_EQ(proc.LookupBuiltin(rows[0].key.View()), 0x101401);
  int retired = 0, updateArea = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string_view key = rows[k].key.View();
    if (rows[k].key.Retired()) {
      // Retired rows are not looked up by name, but they keep their place in the count, so the ids
      // of the rows behind them do not move.
      ++retired;
      continue;
    }
    if (key == "chUpdateArea*2") {
      // Two rows share this name. The look-up must give the id of the first, and the second is
      // just counted.
      if (++updateArea == 1) {
        EXPECT_EQ(proc.LookupBuiltin(key), CtxProc::kCtxBase + static_cast<int>(k) + 1);
      }
      continue;
    }
    EXPECT_EQ(proc.LookupBuiltin(key), CtxProc::kCtxBase + static_cast<int>(k) + 1) << key;
  }
  EXPECT_EQ(retired, 8);
  EXPECT_EQ(updateArea, 2);
  EXPECT_LT(proc.LookupBuiltin(""), 0);
  // A retired place's id is passed down and no class knows it.
  int retiredId = 0;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k].key.Retired()) retiredId = CtxProc::kCtxBase + static_cast<int>(k) + 1;
  EXPECT_EQ(proc.CallBuiltin(retiredId), -1);
}

// A wrong argument ends the call with code 1 and an empty value. The running built-in is back at
// 0, so the failed call leaves no trace for the next one.
TEST(CtxFrame, ATextForANumberEndsTheBuiltinWithItsName) {
  script_test::Recording<CtxProc> proc;
  const auto result = script_test::callBuiltin(proc, "cosd*1", {ansiText("sixty")});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.value.Type(), VT_EMPTY);
  EXPECT_EQ(proc.Message(), "cosd*1: wrong argument type - number expected");
  EXPECT_EQ(proc.RunningBuiltin(), 0);
}

TEST(CtxFrame, DegreeFunctions) {
  script_test::Recording<CtxProc> proc;
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    double expected;
  };
  // atan2d takes y before x: (1, 0) gives 90 and (0, -1) gives 180.
  const Case cases[] = {
      {"atan2d*2", {num(1), num(0)}, 90},  {"atan2d*2", {num(0), num(-1)}, 180}, {"cosd*1", {num(60)}, 0.5},
      {"coshd*1", {num(0)}, 1},            {"sind*1", {num(30)}, 0.5},           {"tand*1", {num(45)}, 1},
      {"acosd*1", {realValue(0.5)}, 60},   {"asind*1", {num(1)}, 90},            {"atand*1", {num(1)}, 45},
      {"sinhd*1", {num(0)}, 0},            {"tanhd*1", {num(0)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = script_test::callBuiltin(proc, c.name, c.args);
    ASSERT_EQ(result.code, 0);
    EXPECT_NEAR(result.value.ToDouble(), c.expected, 1e-12);
  }
  // The hyperbolic functions take degrees as well.
  EXPECT_NEAR(script_test::callBuiltin(proc, "coshd*1", {num(180)}).value.ToDouble(), std::cosh(M_PI), 1e-9);
}

TEST(CtxFrame, CoordinateTextsAndConstants) {
  script_test::Recording<CtxProc> proc;
  const auto degrees = [&](const char* text) {
    return script_test::callBuiltin(proc, "txt2coo*1", {ansiText(text)}).value.ToDouble();
  };
  // A text that is no coordinate gives 360, which lies outside the range of latitudes and
  // longitudes.
  EXPECT_EQ(degrees("harbour"), 360);
  // Degrees and minutes are added up, and W makes the result negative: 47 + 30/60 = 47.5 and -(9 +
  // 15/60) = -9.25.
  EXPECT_NEAR(degrees("47 30 N"), 47.5, 1e-9);
  EXPECT_NEAR(degrees("9 15 W"), -9.25, 1e-9);
  // The texts the built-ins write read back.
  const std::string latitude = script_test::callBuiltin(proc, "lat2txt*1", {realValue(-33.5)}).value.ToCString();
  // The sign is written as a letter, so the text for -33.5 must hold an S for the value to read
  // back negative.
  EXPECT_NE(latitude.find('S'), std::string::npos) << latitude;
  EXPECT_NEAR(degrees(latitude.c_str()), -33.5, 1e-6);
  const std::string longitude = script_test::callBuiltin(proc, "lon2txt*1", {realValue(151.25)}).value.ToCString();
  EXPECT_NEAR(degrees(longitude.c_str()), 151.25, 1e-6);
  EXPECT_EQ(script_test::outcomeOf(proc, "dcAddJavaDrawer*0"), "int 0");
  EXPECT_EQ(script_test::outcomeOf(proc, "SaveDCJ*2", {num(1), ansiText("x")}), "int 0");
}

}  // namespace ctx_frame_test

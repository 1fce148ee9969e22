// CtxProc's handle built-ins for features, their attributes in every form,
// links, and the dictionary look-ups, over a chart of the S-57 dictionary.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_features_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;
using script_test::txt;

// S-57 codes: the cardinal beacon class and some of its attributes.
constexpr int kBeacon = 5;
// The kinds noted here agree with dsAttrType in DictionaryLookUps, which gives 1 for code 2, 2 for
// 75, 3 for 95, 8 for 116 and 6 for 133. The attribute test uses one code of each kind.
constexpr int kShape = 2;      // BCNSHP, an enumeration
constexpr int kColour = 75;    // COLOUR, a list of enumerated values
constexpr int kHeight = 95;    // HEIGHT, a real
constexpr int kName = 116;     // OBJNAM, counted text
constexpr int kScaleMin = 133; // SCAMIN, a 32-bit integer
constexpr int kDepth1 = 87;    // DRVAL1, not an attribute of beacons

// Gives each test a new Mercator chart. The helpers feature and read pass this chart's handle
// themselves, so a test on another dataset has to call the built-ins directly, as the road-map
// test at the end does.
class CtxFeatures : public ctx_test::CtxTest {
 protected:
  // The base must be set up before mercator is called. A fatal failure in SetUp makes gtest skip
  // the test body, so no test runs with a handle of 0.
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("features");
    ASSERT_NE(chart, 0);
  }
  // Passes on whatever the built-in gives, with 0 meaning that it was refused. A test that depends
  // on the feature has to check the handle itself.
  std::int32_t feature(int code = kBeacon) { return callInt("chCrtFeature*2", {num(chart), num(code)}); }
  // The variable a built-in wrote, with its result.
  kwxVariant read(std::string_view name, std::int32_t f, int code, int* result) {
    // The built-in answers twice: its own result says whether the read worked, and the variable
    // carries the value. Both go back to the caller, so a test can also look at the variable after
    // a result of 0.
    std::vector<kwxVariant> out;
    *result = callWithVariables(name, {num(chart), num(f), num(code)}, {"value"}, &out).ToInt();
    return out[0];
  }
  std::int32_t chart = 0;
};

// Feature handles count from 1 in order of creation and are not renumbered when an earlier feature
// goes. After handle 1 is deleted, the second feature still answers to 2.
TEST_F(CtxFeatures, FeaturesAreCreatedWalkedAndDeleted) {
  const std::int32_t first = feature();
  ASSERT_EQ(first, 1) << proc.Message();
  // The three-argument form names the dictionary. The number given here, 3, is the one
  // chGetFeatureDictionary reports below.
  const std::int32_t second = callInt("chCrtFeature*3", {num(chart), num(kBeacon), num(3)});
  ASSERT_EQ(second, 2) << proc.Message();
  EXPECT_EQ(call("chFeatureNum*1", {num(chart)}), "int 2");
  EXPECT_EQ(call("chGetFeatureCode*2", {num(chart), num(second)}), "int 5");
  EXPECT_EQ(call("chGetFeatureDictionary*2", {num(chart), num(second)}), "int 3");
  EXPECT_EQ(call("chGetMetricType*2", {num(chart), num(second)}), "int 0");
  // A walk starts from 0, takes the last handle each time and ends when 0 comes back: 0 gives 1, 1
  // gives 2, 2 gives 0. A handle far beyond the last, such as 9999, ends the walk in the same way
  // and is not reported as illegal.
  EXPECT_EQ(call("chNextFeature*2", {num(chart), num(0)}), "int 1");
  EXPECT_EQ(call("chNextFeature*2", {num(chart), num(1)}), "int 2");
  EXPECT_EQ(call("chNextFeature*2", {num(chart), num(2)}), "int 0");
  EXPECT_EQ(call("chNextFeature*2", {num(chart), num(9999)}), "int 0");
  EXPECT_EQ(call("chDelFeature*2", {num(chart), num(first)}), "int 1");
  // The walk now steps over the deleted handle: from 0 it goes straight to 2.
  EXPECT_EQ(call("chNextFeature*2", {num(chart), num(0)}), "int 2");
  // A code of 0 is the failure value, and the message tells which handle was refused. Walking
  // tolerates unknown handles, but asking for a feature's data does not.
  EXPECT_EQ(call("chGetFeatureCode*2", {num(chart), num(first)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal feature handle: 1");
  EXPECT_EQ(call("chUpdateFeature*2", {num(chart), num(second)}), "int 1");

  // An unknown class code and an unknown dictionary both give 0, so the messages are what tells
  // the two failures apart.
  EXPECT_EQ(call("chCrtFeature*2", {num(chart), num(9999)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal object code 9999");
  EXPECT_EQ(call("chCrtFeature*3", {num(chart), num(kBeacon), num(77)}), "int 0");
  EXPECT_EQ(proc.Message(), "cannot find dictionary 77");
  // Takes the feature table off the chart to reach the failure for a chart without one. The checks
  // in between are EXPECT and not ASSERT, so control gets to the line that puts the table back
  // before the fixture is torn down.
  _chart_* held = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart));
  ChFeatureTable* table = held->featureTable;
  held->featureTable = nullptr;
  EXPECT_EQ(call("chCrtFeature*3", {num(chart), num(kBeacon), num(3)}), "int 0");
  EXPECT_EQ(proc.Message(), "no localbase");
  held->featureTable = table;
}

// Covers the three answers a property number can get: 1 can be read but not set, 2 can be set and
// read back, and 3 is undefined.
TEST_F(CtxFeatures, PropertiesOfAFeature) {
  const std::int32_t f = feature();
  int result = 0;
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetFeatureProperty*4", {num(chart), num(f), num(1)}, {"v"}, &out).ToInt(), 1);
  // The feature is the first one of a new chart, so its handle 1 belongs to row 0 of the model's
  // table. The expected value is taken from the model directly and not through a second built-in.
  EXPECT_EQ(out[0].ToInt(), ch_GetFeatureTG(ch_FeatureAt(ChartOfDatasetHandle(static_cast<std::uint32_t>(chart))->featureTable, 0)));
  EXPECT_EQ(call("chSetFeatureProperty*4", {num(chart), num(f), num(1), num(4)}), "int 0");
  EXPECT_EQ(proc.Message(), "property 1 is for read only");
  EXPECT_EQ(call("chSetFeatureProperty*4", {num(chart), num(f), num(2), num(4711)}), "int 1");
  callWithVariables("chGetFeatureProperty*4", {num(chart), num(f), num(2)}, {"v"}, &out);
  EXPECT_EQ(out[0].ToInt(), 4711);
  EXPECT_EQ(call("chSetFeatureProperty*4", {num(chart), num(f), num(3), num(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "property 3 is undefined");
  (void)result;
}

// Sets one attribute of each kind and reads it in its typed, plain, code and printed forms. The
// steps share one feature and build on each other: the counts checked later depend on which
// attributes the earlier steps added or took away.
TEST_F(CtxFeatures, AttributesInEveryForm) {
  const std::int32_t f = feature();
  struct Case {
    const char* what;
    int code;
    kwxVariant value;
    std::string typed, plain, codeText, printed;
  };
  // A list goes in with commas and comes back with a semicolon after each number: "3,12" reads as
  // "3;12;". Printing turns the numbers into names and puts the separator only between them, which
  // gives "red; magenta". For the plain integer 22000 the text forms are all the same digits.
  const Case cases[] = {
      {"enumeration", kShape, num(2), "int 2", "2", "2", "whity"},
      {"byte list", kColour, ansiText("3,12"), "text 3;12;", "3;12;", "3;12;", "red; magenta"},
      {"integer", kScaleMin, num(22000), "int 22000", "22000", "22000", "22000"},
      {"counted text", kName, txt(u"\u00C6r\u00F8"), "text \u00C6r\u00F8", "", "", "\u00C6r\u00F8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(c.code), c.value}), "int 1") << proc.Message();
    int result = 0;
    EXPECT_EQ(script_test::describe(read("chGetAttrValue*4", f, c.code, &result)), c.typed);
    EXPECT_EQ(result, 1);
    // A row with no plain text skips these two reads. It does not claim that the built-ins give
    // nothing for that attribute; TextsReadWholeInEveryStoredForm checks the plain form of texts.
    if (!c.plain.empty()) {
      EXPECT_EQ(read("chGetAttrText*4", f, c.code, &result).ToCString(), c.plain);
      EXPECT_EQ(read("chGetAttrIValText*4", f, c.code, &result).ToCString(), c.codeText);
    }
    const kwxVariant printed = read("chPrintAttr*4", f, c.code, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed.ToWideString(), script_test::ansiText(c.printed).ToWideString());
    EXPECT_EQ(call("chAttrIsNull*3", {num(chart), num(f), num(c.code)}), "int 0");
  }
  // The loop set four different codes, so the list holds four entries. Index 5 is past its end and
  // is refused by number.
  EXPECT_EQ(call("chGetAttrsNum*2", {num(chart), num(f)}), "int 4");
  EXPECT_EQ(call("chGetAttrCode*3", {num(chart), num(f), num(5)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal attribute index 5");

  // A real keeps its value; its texts read back as the number.
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kHeight), realValue(12.5)}), "int 1");
  int result = 0;
  // 12.5 has an exact binary form, so the value can be compared for equality. The text is parsed
  // back to a number in the next check, which leaves its exact layout open.
  EXPECT_EQ(read("chGetAttrValue*4", f, kHeight, &result).ToDouble(), 12.5);
  EXPECT_DOUBLE_EQ(std::stod(read("chGetAttrText*4", f, kHeight, &result).ToCString()), 12.5);

  // The null value, the empty value and absent attributes.
  EXPECT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(kHeight), txt(u"<empty>")}), "int 1") << proc.Message();
  // A null attribute is still present in the list. It reads back as the marker text, unlike an
  // absent attribute, whose read gives 0.
  EXPECT_EQ(call("chAttrIsNull*3", {num(chart), num(f), num(kHeight)}), "int 1");
  EXPECT_EQ(read("chGetAttrText*4", f, kHeight, &result).ToCString(), "<empty>");
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kHeight), ansiText("")}), "int 1");
  // Resets the message so that the check below shows that reading an absent attribute leaves none.
  // Absence is an ordinary answer here: result 0 and a variable of type VT_EMPTY, but no error
  // text.
  proc.SetMessage("");
  const kwxVariant absent = read("chGetAttrValue*4", f, kHeight, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(absent.Type(), VT_EMPTY);
  EXPECT_EQ(proc.Message(), "");
  // This call succeeds although 9999 is no known attribute code. Giving the same code the value 3
  // is refused a few lines below.
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(9999), ansiText("")}), "int 1");

  // Refusals leave the list as it was.
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kDepth1), num(3)}), "int 0");
  // The two setters word the same refusal differently: the value form names the attribute by its
  // code, the text form by its acronym. Tests and scripts that compare messages must know which
  // form was called.
  EXPECT_EQ(proc.Message(), "attribute code 87 is illegal for 'BCNCAR'");
  EXPECT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(kDepth1), txt(u"3")}), "int 0");
  EXPECT_EQ(proc.Message(), "attribute 'DRVAL1' is illegal for 'BCNCAR'");
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(9999), num(3)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal attribute code 9999");
  EXPECT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kShape), ansiText("no shape")}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal value of 'BCNSHP': no shape");
  // Four from the loop, plus the height, minus the height again. A refused call that had added an
  // entry would show up here as five or more.
  EXPECT_EQ(call("chGetAttrsNum*2", {num(chart), num(f)}), "int 4");

  // An enumeration by its number as text.
  EXPECT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(kShape), txt(u"5")}), "int 1");
  // The text "5" replaced the value 2 set in the loop and was stored as a number, since the typed
  // read gives the integer 5.
  EXPECT_EQ(read("chGetAttrValue*4", f, kShape, &result).ToInt(), 5);
}

// Both link built-ins are followed from each end of the link. The listing built-ins take an index:
// 0 asks for the count, and 1 upward gives the handle of the linked feature at that place.
TEST_F(CtxFeatures, LinksToggleAndListEachOther) {
  // The two initialisers run from left to right, so the master gets the lower handle. The expected
  // texts are built from the variables and do not depend on the numbers.
  const std::int32_t master = feature(), slave = feature();
  EXPECT_EQ(call("chLinkM2S*3", {num(chart), num(master), num(slave)}), "int 1");
  EXPECT_EQ(call("chGetSlaves*3", {num(chart), num(master), num(0)}), "int 1");
  EXPECT_EQ(call("chGetSlaves*3", {num(chart), num(master), num(1)}), "int " + std::to_string(slave));
  EXPECT_EQ(call("chGetMasters*3", {num(chart), num(slave), num(1)}), "int " + std::to_string(master));
  EXPECT_EQ(call("chGetPeers*3", {num(chart), num(master), num(0)}), "int 0");
  // One slave is linked, so index 2 is out of range. The result is 0, as it would be for a count
  // of none, and the message shows that it is a refusal.
  EXPECT_EQ(call("chGetSlaves*3", {num(chart), num(master), num(2)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal index 2");
  // The same call a second time takes the link away again and still returns 1. The result
  // therefore says that the call worked and not whether the link now exists; the two counts of 0
  // below show that it is gone at both ends.
  EXPECT_EQ(call("chLinkM2S*3", {num(chart), num(master), num(slave)}), "int 1");
  EXPECT_EQ(call("chGetSlaves*3", {num(chart), num(master), num(0)}), "int 0");
  EXPECT_EQ(call("chGetMasters*3", {num(chart), num(slave), num(0)}), "int 0");
  EXPECT_EQ(call("chLinkP2P*3", {num(chart), num(master), num(slave)}), "int 1");
  // The peer link was made from the master's side and is read here from the slave's.
  EXPECT_EQ(call("chGetPeers*3", {num(chart), num(slave), num(1)}), "int " + std::to_string(master));
  EXPECT_EQ(call("chLinkP2P*3", {num(chart), num(master), num(99)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal feature handle: 99");
}

TEST_F(CtxFeatures, DictionaryLookUps) {
  EXPECT_EQ(call("dsObjCodeByAcro*2", {num(3), ansiText("BCNCAR")}), "int 5");
  EXPECT_EQ(call("dsAttrCodeByAcro*2", {num(3), ansiText("COLOUR")}), "int 75");
  // A dictionary number that is not loaded gives 0, the same answer as a failed look-up.
  EXPECT_EQ(call("dsObjCodeByAcro*2", {num(99), ansiText("BCNCAR")}), "int 0");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("dsObjAcroByCode*3", {num(3), num(5)}, {"v"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToCString(), "BCNCAR");
  EXPECT_EQ(callWithVariables("dsAttrTitle*3", {num(3), num(75)}, {"v"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToCString(), "Colour");
  EXPECT_EQ(callWithVariables("dsObjTitle*3", {num(3), num(9999)}, {"v"}, &out).ToInt(), 0);
  EXPECT_EQ(out[0].ToCString(), "");  // the variable always gets the text
  // Index 0 gives the number of attributes the class lists, here 32. Index 1 gives the code of the
  // first, which is 2, and an index past the end gives 0.
  EXPECT_EQ(call("dsObjAttr*3", {num(3), num(5), num(0)}), "int 32");
  EXPECT_EQ(call("dsObjAttr*3", {num(3), num(5), num(1)}), "int 2");
  EXPECT_EQ(call("dsObjAttr*3", {num(3), num(5), num(99)}), "int 0");
  // Pairs of attribute code and expected type number. The code is added to the failure text
  // because the loop has no trace of its own.
  for (const auto& [code, type] : std::vector<std::pair<int, int>>{{75, 2}, {133, 6}, {116, 8}, {95, 3}, {2, 1}}) {
    EXPECT_EQ(call("dsAttrType*2", {num(3), num(code)}), "int " + std::to_string(type)) << code;
  }
  // The dc look-ups that follow take no dictionary or chart argument, so the dataset is put in use
  // before they are called.
  EXPECT_EQ(call("UseDataset*1", {num(chart)}), "int " + std::to_string(chart));
  EXPECT_EQ(call("dcDictVersion*0"), "int 3");
  // Properties of dictionary items by their names.
  const auto extra = [&](const char* name, const char* acronym, const char* key) {
    // Folds the result and the variable into one text: "none" when the built-in gives 0, otherwise
    // the type and the value. An unknown key and an unknown acronym both end as "none".
    std::vector<kwxVariant> value;
    const int result = callWithVariables(name, {ansiText(acronym), ansiText(key)}, {"v"}, &value).ToInt();
    return result ? script_test::describe(value[0]) : "none";
  };
  EXPECT_EQ(extra("dcObjExtraInfo*3", "ADMARE", "group_A"), "text JRSDTN|NATION|NOBJNM|OBJNAM");
  EXPECT_EQ(extra("dcObjExtraInfo*3", "ADMARE", "dx90code"), "int 1");
  EXPECT_EQ(extra("dcObjExtraInfo*3", "ADMARE", "title"), "text Administration area (Named)");
  EXPECT_EQ(extra("dcObjExtraInfo*3", "ADMARE", "nothing"), "none");
  EXPECT_EQ(extra("dcObjExtraInfo*3", "NOSUCH", "title"), "none");
  EXPECT_EQ(extra("dcAttrExtraInfo*3", "COLOUR", "type"), "int 2");
  const std::string path = dictionaryPath();
  // dsLoad gives the number of the dictionary, which the other ds built-ins take as their first
  // argument. The full path and the bare file name lead to the same number 3, and a file that
  // cannot be found gives 0.
  EXPECT_EQ(call("dsLoad*1", {ansiText(path)}), "int 3");
  EXPECT_EQ(call("dsLoad*1", {ansiText("S57_3Eng.dic")}), "int 3");
  EXPECT_EQ(call("dsLoad*1", {ansiText("nothing.dic")}), "int 0");
}

}  // namespace ctx_features_test

namespace ctx_features_test {

// The workbench's own classes: their dictionary is loaded from the program
// folder when a feature of one of them is made.
class CtxOwnClasses : public CtxFeatures {
 protected:
  // Kept apart from SetUp because the first test needs the folder without the dictionary before it
  // is copied in.
  void installOwnDictionary() {
    std::filesystem::copy_file(kwtest::binaryDir() / "bin" / "RovaDuro.dic", folder() / "RovaDuro.dic",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The file goes before the base is torn down, since folder() comes from the base fixture.
  // Removing a path that does not exist is no error for std::filesystem, so this also works if
  // nothing was installed.
  void TearDown() override {
    std::filesystem::remove(folder() / "RovaDuro.dic");
    CtxFeatures::TearDown();
  }
};

// The order matters: the failed attempt comes first and the same call succeeds once the file is
// there, so a failed load does not block a later one.
TEST_F(CtxOwnClasses, TheirDictionaryIsLoadedWhenNeeded) {
  EXPECT_EQ(call("chCrtFeature*3", {num(chart), num(11002), num(3)}), "int 0");
  EXPECT_EQ(proc.Message(), "cannot load 'RovaDuro' dictionary");
  installOwnDictionary();
  const std::int32_t f = callInt("chCrtFeature*3", {num(chart), num(11002), num(3)});
  ASSERT_NE(f, 0) << proc.Message();
  // The call named dictionary 3, but the feature belongs to 11000. The class code decides here and
  // not the dictionary that was passed.
  EXPECT_EQ(call("chGetFeatureDictionary*2", {num(chart), num(f)}), "int 11000");
  EXPECT_EQ(call("chGetFeatureCode*2", {num(chart), num(f)}), "int 11002");
  // The two-argument form finds the class as well, and the new feature takes the next handle.
  EXPECT_EQ(call("chCrtFeature*2", {num(chart), num(11004)}), "int " + std::to_string(f + 1));
  EXPECT_EQ(call("dsLoad*1", {ansiText((kwtest::binaryDir() / "bin" / "RovaDuro.dic").string())}), "int 11000");
  EXPECT_EQ(call("dsAttrType*2", {num(11000), num(11103)}), "int 6");  // a signed 16-bit attribute
  EXPECT_EQ(call("dsAttrType*2", {num(11000), num(11105)}), "int 22");
}

// Every value is set as text and read in four forms. With short codes in the dictionary, the code
// text differs from the plain text: attribute 11101 set to "2" reads as the integer 2, the text
// "2", the code "CHK" and the name "checked".
TEST_F(CtxOwnClasses, CodeTextsAndDisplayTextsOfEnumerations) {
  installOwnDictionary();
  const std::int32_t f = callInt("chCrtFeature*3", {num(chart), num(11001), num(3)});
  ASSERT_NE(f, 0) << proc.Message();
  struct Case {
    int code;
    const char* text;  // set through the text form
    std::string typed, plain, codeText, printed;
  };
  // In the list rows each number is replaced in place: "1,3" becomes "1;3;", then "W;R;" and
  // "white; red". The row for 11103 is a plain number with no names, so "-12" stays the same in
  // all its text forms.
  const Case cases[] = {
      {11101, "2", "int 2", "2", "CHK", "checked"},
      {11102, "1,3", "text 1;3;", "1;3;", "W;R;", "white; red"},
      {11103, "-12", "int -12", "-12", "-12", "-12"},
      {11105, "2,4", "text 2;4;", "2;4;", "E;W;", "east; west"},
      {11106, "3", "int 3", "3", "H", "high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Widens the text one character at a time. That is enough for these rows, which hold digits,
    // commas and a minus sign.
    const std::u16string text(c.text, c.text + std::strlen(c.text));
    ASSERT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(c.code), txt(text)}), "int 1") << proc.Message();
    int result = 0;
    EXPECT_EQ(script_test::describe(read("chGetAttrValue*4", f, c.code, &result)), c.typed);
    EXPECT_EQ(read("chGetAttrText*4", f, c.code, &result).ToCString(), c.plain);
    EXPECT_EQ(read("chGetAttrIValText*4", f, c.code, &result).ToCString(), c.codeText);
    EXPECT_EQ(read("chPrintAttr*4", f, c.code, &result).ToCString(), c.printed);
  }
  // A list with no value in it and a value beyond the names.
  EXPECT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(11102), txt(u"0,2")}), "int 1") << proc.Message();
  int result = 0;
  // The number 0 has no code and leaves just its separator, while 2 gives "B", so "0,2" reads as
  // ";B;". The places in the list are kept even where a code is missing.
  EXPECT_EQ(read("chGetAttrIValText*4", f, 11102, &result).ToCString(), ";B;");
}

}  // namespace ctx_features_test

namespace ctx_features_test {

// Checks a long text from storing to printing. The 31999 units take 63998 bytes, and the two in
// front bring the total to 64000.
TEST_F(CtxFeatures, LongTextsKeepEveryCharacter) {
  const std::int32_t f = feature();
  // 64000 bytes stored: ESC 2 and 31999 UTF-16 units.
  std::u16string text;
  // The letters run through the alphabet again and again, so characters lost or moved within the
  // text change the comparison and not just the length.
  for (int k = 0; k < 31999; ++k) text.push_back(static_cast<char16_t>(u'a' + k % 26));
  text[100] = u'\u0416';  // not in the ANSI page: the value keeps UTF-16
  ASSERT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kName), txt(text)}), "int 1") << proc.Message();
  int result = 0;
  EXPECT_EQ(read("chGetAttrValue*4", f, kName, &result).ToWideString(), text);
  const kwxVariant printed = read("chPrintAttr*4", f, kName, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(printed.ToWideString().size(), text.size());
}

}  // namespace ctx_features_test

namespace ctx_features_test {

// The plain text form of a text attribute is the whole text in every form a
// text is stored in: bytes, a national code page, UTF-16.
TEST_F(CtxFeatures, TextsReadWholeInEveryStoredForm) {
  // All four texts go into the same attribute of one feature. The Cyrillic text is shorter than
  // the two before it, so anything left over from an earlier value would show in the comparison.
  const std::int32_t f = feature();
  const std::u16string texts[] = {
      u"Hauptstrasse",                      // plain bytes
      u"Hauptstra\u00DFe",                  // the Western national form
      u"\u0413\u043B\u0430\u0432\u043D\u0430\u044F",  // the Cyrillic national form
      u"Stra\u00DFe \u0413\u043B\u0430\u0432\u043D\u0430\u044F",  // both: UTF-16
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(script_test::txt(text).ToCString());
    ASSERT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(kName), txt(text)}), "int 1") << proc.Message();
    int result = 0;
    EXPECT_EQ(read("chGetAttrText*4", f, kName, &result).ToWideString(), text);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read("chGetAttrValue*4", f, kName, &result).ToWideString(), text);
  }
}

// Attribute codes from 32768 up (the workbench's own classes) come back
// unsigned and serve every other attribute built-in.
TEST_F(CtxOwnClasses, HighAttributeCodesAreReadAndUsedAgain) {
  std::filesystem::copy_file(kwtest::binaryDir() / "bin" / "city_plan.dic", folder() / "city_plan.dic",
                             std::filesystem::copy_options::overwrite_existing);
  // Codes from this dictionary have to be used with the number it was loaded under, so that number
  // is kept for the feature and for the acronym look-up below.
  const int cityPlan = callInt("dsLoad*1", {ansiText((folder() / "city_plan.dic").string())});
  ASSERT_NE(cityPlan, 0) << proc.Message();
  constexpr int kAddressPoint = 60020;
  constexpr int kStreetName = 60030;
  const std::int32_t f = callInt("chCrtFeature*3", {num(chart), num(kAddressPoint), num(cityPlan)});
  ASSERT_NE(f, 0) << proc.Message();
  ASSERT_EQ(call("chSetAttrText*4", {num(chart), num(f), num(kStreetName), txt(u"Hauptstrasse")}), "int 1")
      << proc.Message();
  // Index 1 is the first attribute in the list. Read as a signed 16-bit number, 60030 would come
  // back as 60030 - 65536 = -5506. The calls below use the code read here and not the constant, as
  // a script would.
  const std::int32_t code = callInt("chGetAttrCode*3", {num(chart), num(f), num(1)});
  EXPECT_EQ(code, kStreetName);
  int result = 0;
  EXPECT_EQ(read("chGetAttrText*4", f, code, &result).ToWideString(), u"Hauptstrasse") << proc.Message();
  EXPECT_EQ(read("chPrintAttr*4", f, code, &result).ToWideString(), u"Hauptstrasse") << proc.Message();
  EXPECT_EQ(call("chAttrIsNull*3", {num(chart), num(f), num(code)}), "int 0");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("dsAttrAcroByCode*3", {num(cityPlan), num(code)}, {"v"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToCString(), "STRNAM");
  // The fixture's TearDown removes only RovaDuro.dic, so the test takes away its own copy.
  std::filesystem::remove(folder() / "city_plan.dic");
}

// The road-map dictionary's attribute codes lie above 32767: they are
// allowed on the classes that list them, and only there.
TEST_F(CtxFeatures, AttributeCodesAboveTheSignedRange) {
  const std::int32_t dictionary =
      callInt("dsLoad*1", {ansiText((kwtest::binaryDir() / "bin" / "city_plan.dic").string())});
  ASSERT_NE(dictionary, 0) << proc.Message();
  // The dataset is created with the road-map dictionary, which lets the two-argument chCrtFeature
  // find class 60870 in it.
  const std::int32_t roads = callInt("chCrtMercatorDataset*8", {ansiText("roads"), num(dictionary), realValue(100000),
                                                                realValue(47), realValue(9.5), realValue(47),
                                                                ansiText("W84"), realValue(100)});
  ASSERT_NE(roads, 0) << proc.Message();
  const std::int32_t description = callInt("chCrtFeature*2", {num(roads), num(60870)});
  ASSERT_NE(description, 0) << proc.Message();
  EXPECT_EQ(call("chSetAttrText*4", {num(roads), num(description), num(61180), txt(u"Overview.qnm")}), "int 1")
      << proc.Message();
  EXPECT_EQ(call("chSetAttrValue*4", {num(roads), num(description), num(61150), num(3)}), "int 1") << proc.Message();
  // The helper read works on the fixture's own chart, so the values of this second dataset are
  // fetched directly.
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetAttrValue*4", {num(roads), num(description), num(61180)}, {"value"}, &out).ToInt(),
            1);
  EXPECT_EQ(out[0].ToWideString(), u"Overview.qnm");
  EXPECT_EQ(callWithVariables("chGetAttrValue*4", {num(roads), num(description), num(61150)}, {"value"}, &out).ToInt(),
            1);
  EXPECT_EQ(out[0].ToInt(), 3);
  // A house number is no attribute of the description.
  EXPECT_EQ(call("chSetAttrText*4", {num(roads), num(description), num(60040), txt(u"7")}), "int 0");
  // The dictionary knows code 60040, since the message can name it as 'NUMBER', but the class does
  // not list it. The refusal comes from the class and not from the size of the code.
  EXPECT_EQ(proc.Message(), "attribute 'NUMBER' is illegal for 'MAPDSC'");
}

}  // namespace ctx_features_test

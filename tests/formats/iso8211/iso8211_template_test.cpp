/*
 * Checks the built-in DDR templates and the checker that judges a file's DDR by kind. A template
 * is set on an Iso8211File in memory, the fixtures write such a file to bytes, and the bytes are
 * opened again and compared with the template entry by entry. The checker then runs on matching
 * files and on a damaged one, while MessageCapture collects what is logged. The capture is made
 * before the file is opened, so messages from opening count too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/iso8211/iso8211.h"
#include "support/tool/host_callbacks.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"

namespace {

using namespace iso8211_test;
using formats_test::MessageCapture;

std::vector<std::string> tagsOf(const std::vector<Iso8211DirEntry>& entries) {
  std::vector<std::string> tags;
  for (const Iso8211DirEntry& entry : entries) tags.push_back(entry.tag);
  return tags;
}

TEST(Iso8211Template, EachKindReadsBackAsWritten) {
  struct Case {
    int kind;
    int checkKind;
    std::int32_t controlFieldLength;
    std::vector<std::string> tags;
  };
  // The control field grows by eight bytes with each tag pair, and there are two fewer pairs than
  // tags: 11 + 8 * 1 = 19, 11 + 8 * 14 = 123, 11 + 8 * 17 = 147.
  const std::vector<Case> cases = {
      {ISO8211_TEMPLATE_CATALOG, ISO8211_CHECK_CATALOG, 19, {"0000", "0001", "CATD"}},
      {ISO8211_TEMPLATE_CELL, ISO8211_CHECK_CELL, 123,
       {"0000", "0001", "DSID", "DSSI", "DSPM", "VRID", "ATTV", "VRPT", "SG2D", "SG3D", "FRID", "FOID", "ATTF",
        "NATF", "FFPT", "FSPT"}},
      {ISO8211_TEMPLATE_UPDATE, ISO8211_CHECK_UPDATE, 147,
       {"0000", "0001", "DSID", "DSSI", "VRID", "ATTV", "VRPC", "VRPT", "SGCC", "SG2D", "SG3D", "FRID", "FOID",
        "ATTF", "NATF", "FFPC", "FFPT", "FSPC", "FSPT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Iso8211File expected;
    ASSERT_EQ(Iso8211_SetDdrTemplate(nullptr, c.kind, &expected), 0);
    EXPECT_EQ(tagsOf(expected.ddrEntries), c.tags);
    EXPECT_EQ(expected.ddrEntries[0].length, c.controlFieldLength);
    EXPECT_EQ(expected.tagPairs.size(), c.tags.size() - 2);

    MessageCapture capture;
    Bytes bytes = writeTemplateFile(c.kind, {{{"XXXX", "abc\x1e"}}});
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(5, 7), "3LE1 09");
    EXPECT_EQ(bytes.substr(17, 7), " ! 3404");
    FilePtr file = openBytes(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->interchangeLevel, 3);
    EXPECT_EQ(file->inlineCodeExtension, 'E');
    EXPECT_EQ(file->version, 1);
    EXPECT_EQ(file->fieldControlLength, 9);
    EXPECT_EQ(file->extendedCharSet, " ! ");
    // The first 0x1E byte ends the directory, so the field area starts one past it; adding the
    // last entry's position and length gives the end of the DDR.
    EXPECT_EQ(file->ddrLength, static_cast<std::int64_t>(bytes.find('\x1e') + 1 +
                                                         expected.ddrEntries.back().position +
                                                         expected.ddrEntries.back().length));
    ASSERT_EQ(file->ddrEntries.size(), expected.ddrEntries.size());
    for (std::size_t i = 0; i < expected.ddrEntries.size(); ++i) {
      EXPECT_EQ(file->ddrEntries[i].tag, expected.ddrEntries[i].tag);
      EXPECT_EQ(file->ddrEntries[i].length, expected.ddrEntries[i].length);
      EXPECT_EQ(file->ddrEntries[i].position, expected.ddrEntries[i].position);
    }
    EXPECT_EQ(file->tagPairs, expected.tagPairs);
    ASSERT_EQ(file->fields.size(), expected.fields.size());
    for (std::size_t i = 0; i < expected.fields.size(); ++i) {
      const Iso8211FieldDesc& got = file->fields[i];
      const Iso8211FieldDesc& want = expected.fields[i];
      EXPECT_EQ(got.structureCode, want.structureCode);
      EXPECT_EQ(got.typeCode, want.typeCode);
      EXPECT_EQ(got.auxControls, "00");
      EXPECT_EQ(got.printableGraphics, ";&");
      EXPECT_EQ(got.escapeSequence, want.escapeSequence);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.arrayDescriptor, want.arrayDescriptor);
      EXPECT_EQ(got.formatControls, want.formatControls);
    }
    // A template file passes its own check except for the foreign record tag,
    // which only DRs carry.
    Iso8211_CheckDdr(file.get(), c.checkKind, 1, 2);
    // gtest evaluates the streamed text only on failure, when at least one line was captured, so
    // front() is not called on an empty list.
    EXPECT_TRUE(capture.all().empty()) << capture.texts().front();
  }
}

TEST(Iso8211Template, LexicalLevelsChooseTheAttributeEscapes) {
  struct Case {
    int kind;
    bool withLevels;
    Iso8211LexicalLevels levels;
    const char* attf;
    const char* natf;
  };
  // Level 0 gives blanks, 1 gives "-A " and 2 gives "%/A"; the first number sets ATTF, the second
  // NATF. Without levels the result equals levels 1 and 2.
  const Case cases[] = {
      {ISO8211_TEMPLATE_CELL, false, {}, "-A ", "%/A"},
      {ISO8211_TEMPLATE_CELL, true, {0, 1}, "   ", "-A "},
      {ISO8211_TEMPLATE_CELL, true, {1, 2}, "-A ", "%/A"},
      {ISO8211_TEMPLATE_UPDATE, true, {0, 2}, "   ", "%/A"},
      {ISO8211_TEMPLATE_UPDATE, true, {1, 1}, "-A ", "-A "},
  };
  for (const Case& c : cases) {
    Iso8211File file;
    Iso8211_SetDdrTemplate(c.withLevels ? &c.levels : nullptr, c.kind, &file);
    for (std::size_t i = 1; i < file.ddrEntries.size(); ++i) {
      const std::string& tag = file.ddrEntries[i].tag;
      // Entry 0 is the control field 0000, which has no description in fields, so the descriptions
      // run one behind the directory.
      const std::string& escape = file.fields[i - 1].escapeSequence;
      if (tag == "ATTF") EXPECT_EQ(escape, c.attf);
      else if (tag == "NATF") EXPECT_EQ(escape, c.natf);
      else EXPECT_EQ(escape, "   ") << tag;
    }
  }
  Iso8211File unknown;
  EXPECT_EQ(Iso8211_SetDdrTemplate(nullptr, 4, &unknown), 1);
}

// Returns 1 to suppress message code 26, the subfield format warning; other codes go through.
int skipFormatCheck(int code) { return code == 26 ? 1 : 0; }

TEST(Iso8211Template, CheckReportsForeignTagsFormatsAndEscapes) {
  Bytes bytes = writeTemplateFile(ISO8211_TEMPLATE_CELL, {});
  // Change DSID's format controls and ATTF's escape, and rename DSPM.
  const std::size_t format = bytes.find("(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)");
  // Old and new text are both three characters long, so the lengths and positions in the directory
  // still hold; format + 1 skips the opening bracket.
  bytes.replace(format + 1, 3, "b12");
  bytes.replace(bytes.find("-A Feature record attribute"), 3, "   ");
  // The directory comes before the field area, so the first match is the directory entry, and the
  // tag pairs keep DSPM.
  bytes.replace(bytes.find("DSPM"), 4, "XSPM");
  MessageCapture capture;
  FilePtr file = openBytes(bytes, "cell.000");
  ASSERT_TRUE(file);
  EXPECT_EQ(Iso8211_CheckDdr(file.get(), ISO8211_CHECK_CELL, 1, 2), 0);
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{
                "CELL.000 : Warning LL0026 (T0027): Unexpected subfield format",
                "   DSID: \"(b12,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)\"",
                "CELL.000 : Warning LL0025 (T0090): Unexpected tag in DDR directory",
                "   XSPM",
                "CELL.000 : Warning LL0027: Unexpected truncated escape sequence",
                "   ATTF: \"   \"",
            }));
  EXPECT_EQ(S57Log_GetError(), 0);

  // The check slot switches the format check off; NALL 1 wants "-A " in NATF.
  capture.clear();
  Tool_SetCallback(TOOL_SLOT_CHECK, reinterpret_cast<ToolCallback>(&skipFormatCheck));
  // Level 0 wants blanks in ATTF, which the edit above put there, so only the renamed tag (25) and
  // NATF (27) are reported. codes() leaves out the detail lines, whose id is 0.
  Iso8211_CheckDdr(file.get(), ISO8211_CHECK_CELL, 0, 1);
  Tool_SetCallback(TOOL_SLOT_CHECK, nullptr);
  EXPECT_EQ(capture.codes(), (std::vector<int>{25, 27}));
  EXPECT_EQ(capture.texts().back(), "   NATF: \"%/A\"");
  EXPECT_EQ(Iso8211_CheckDdr(file.get(), 3, 0, 0), 1);
}

}  // namespace

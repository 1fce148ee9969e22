// The DDRs of the three S-57 files this system writes (exchange-set
// catalogue, base cell, update), and the check of a read DDR against them.

#include <array>
#include <cstring>
#include <string>

#include "formats/iso8211/iso8211.h"
#include "formats/s57log/s57_log.h"
#include "support/tool/host_callbacks.h"

namespace {

// Builds the DDR of a new file from one constant table of fields, and holds the DDR of a read file
// against the same table. Each row carries a mask of the file kinds it belongs to, so both
// directions pick their rows by a single mask bit. Building replaces the header values, directory,
// tag pairs and field descriptions of the caller's file, then computes lengths and positions in a
// second pass. Checking changes none of these and sends its findings to the log. Escape sequences
// are not in the table, since they depend on the tag and on the lexical levels of the data set.
enum TemplateMask : unsigned { kCatalog = 1, kCell = 2, kUpdate = 4 };

// One field of the templates. The field names keep their historic spelling
// ("Vecor"): readers compare them.
struct TemplateField {
  const char* tag;
  const char* parent;  // the tag pair (parent, tag); null for 0001
  int structureCode;
  int typeCode;
  const char* name;
  // Subfield labels joined by '!', where a leading '*' marks a group that repeats; empty for 0001.
  const char* arrayDescriptor;
  // Formats for the labels in order, with repeat counts: "(b11,2b12)" covers the three labels
  // VPUI, VPIX and NVPT.
  const char* formatControls;
  // An OR of TemplateMask bits. A tag may have several rows if their masks do not overlap, as 0001
  // has; otherwise the lookup would find only the first.
  unsigned kinds;
};

// In directory order; each kind takes the fields of its mask.
constexpr std::array kTemplateFields = std::to_array<TemplateField>({
    {"0001", nullptr, 0, 1, "ISO 8211 Record Identifier", "", "(I(5))", kCatalog},
    {"0001", nullptr, 0, 5, "ISO 8211 Record Identifier", "", "(b12)", kCell | kUpdate},
    {"CATD", "0001", 1, 6, "Catalog Directory field", "RCNM!RCID!FILE!LFIL!VOLM!IMPL!SLAT!WLON!NLAT!ELON!CRCS!COMT",
     "(A(2),I(10),3A,A(3),4R,2A)", kCatalog},
    {"DSID", "0001", 1, 6, "Data Set Identification field",
     "RCNM!RCID!EXPP!INTU!DSNM!EDTN!UPDN!UADT!ISDT!STED!PRSP!PSDN!PRED!PROF!AGEN!COMT",
     "(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)", kCell | kUpdate},
    {"DSSI", "DSID", 1, 6, "Data Set Structure information field",
     "DSTR!AALL!NALL!NOMR!NOCR!NOGR!NOLR!NOIN!NOCN!NOED!NOFA", "(3b11,8b14)", kCell | kUpdate},
    {"DSPM", "0001", 1, 6, "Data Set Parameter field",
     "RCNM!RCID!HDAT!VDAT!SDAT!CSCL!DUNI!HUNI!PUNI!COUN!COMF!SOMF!COMT", "(b11,b14,3b11,b14,4b11,2b14,A)", kCell},
    {"VRID", "0001", 1, 6, "Vecor Record Identifier field", "RCNM!RCID!RVER!RUIN", "(b11,b14,b12,b11)",
     kCell | kUpdate},
    {"ATTV", "VRID", 2, 6, "Vecor Record Attribute field", "*ATTL!ATVL", "(b12,A)", kCell | kUpdate},
    {"VRPC", "VRID", 1, 6, "Vecor Record Pointer Control field", "VPUI!VPIX!NVPT", "(b11,2b12)", kUpdate},
    {"VRPT", "VRID", 2, 0, "Vecor Record Pointer field", "*NAME!ORNT!USAG!TOPI!MASK", "(B(40),4b11)",
     kCell | kUpdate},
    {"SGCC", "VRID", 1, 6, "Coordinate Control field", "CCUI!CCIX!CCNC", "(b11,2b12)", kUpdate},
    {"SG2D", "VRID", 2, 2, "2-D Coordinate Field", "*YCOO!XCOO", "(2b24)", kCell | kUpdate},
    {"SG3D", "VRID", 2, 2, "3-D Coordinate Field", "*YCOO!XCOO!VE3D", "(3b24)", kCell | kUpdate},
    {"FRID", "0001", 1, 6, "Feature record identifier field", "RCNM!RCID!PRIM!GRUP!OBJL!RVER!RUIN",
     "(b11,b14,2b11,2b12,b11)", kCell | kUpdate},
    {"FOID", "FRID", 1, 6, "Feature object identifier field", "AGEN!FIDN!FIDS", "(b12,b14,b12)", kCell | kUpdate},
    {"ATTF", "FRID", 2, 6, "Feature record attribute field", "*ATTL!ATVL", "(b12,A)", kCell | kUpdate},
    {"NATF", "FRID", 2, 6, "Feature record national attribute field", "*ATTL!ATVL", "(b12,A)", kCell | kUpdate},
    {"FFPC", "FRID", 1, 6, "Feature record to feature object pointer control field", "FFUI!FFIX!NFPT",
     "(b11,2b12)", kUpdate},
    {"FFPT", "FRID", 2, 0, "Feature record to feature object pointer field", "*LNAM!RIND!COMT", "(B(64),b11,A)",
     kCell | kUpdate},
    {"FSPC", "FRID", 1, 6, "Feature record to spatial record pointer control field", "FSUI!FSIX!NSPT",
     "(b11,2b12)", kUpdate},
    {"FSPT", "FRID", 2, 0, "Feature record to spatial record pointer field", "*NAME!ORNT!USAG!MASK",
     "(B(40),3b11)", kCell | kUpdate},
});

// Escape sequences are three characters wide and are compared whole, so the padding blanks count.
constexpr const char* kNoEscape = "   ";
constexpr const char* kLevel1Escape = "-A ";
constexpr const char* kLevel2Escape = "%/A";
// One digit each for structure and type code, two characters each for auxiliary controls and
// printable graphics, three for the escape sequence: 1 + 1 + 2 + 2 + 3 = 9.
constexpr int kFieldControlLength = 9;

// Check numbers and codes of the DDR check.
constexpr int kUnexpectedTag = 25;
constexpr int kUnexpectedTagCheck = 90;
constexpr int kUnexpectedFormat = 26;
// The value 27 has two roles: here it is the check number sent along with code 26, while below it
// is a code of its own, reported with check number 0.
constexpr int kUnexpectedFormatCheck = 27;
constexpr int kUnexpectedEscape = 27;

// Gives the escape sequence used when no levels are passed; only the two attribute fields differ
// from blanks.
const char* templateEscape(const char* tag) {
  if (std::strcmp(tag, "ATTF") == 0) return kLevel1Escape;
  if (std::strcmp(tag, "NATF") == 0) return kLevel2Escape;
  return kNoEscape;
}

// The escape sequence that written data of the levels gives a field.
std::string escapeForLevels(const std::string& tag, const std::string& current, const Iso8211LexicalLevels& levels) {
  // Only these two combinations replace the template's sequence; other tags and levels keep the
  // one passed in.
  if (tag == "ATTF" && levels.aall == 0) return kNoEscape;
  if (tag == "NATF" && levels.nall == 1) return kLevel1Escape;
  return current;
}

// The escape sequence a read field must carry for the data set's levels.
const char* expectedEscape(const std::string& tag, int aall, int nall) {
  if (tag == "ATTF") return aall == 0 ? kNoEscape : kLevel1Escape;
  // Level 1 gives "-A ", level 2 gives "%/A", and any other value expects blanks.
  if (tag == "NATF") return nall == 1 ? kLevel1Escape : nall == 2 ? kLevel2Escape : kNoEscape;
  return kNoEscape;
}

// The mask decides between rows of the same tag: 0001 yields "(I(5))" for a catalogue and "(b12)"
// for a cell. Null means the kind does not have the field, as with VRPC in a base cell. The result
// points into the constant table, so it stays valid.
const TemplateField* findTemplateField(const std::string& tag, unsigned mask) {
  for (const TemplateField& field : kTemplateFields) {
    if ((field.kinds & mask) && tag == field.tag) return &field;
  }
  return nullptr;
}

// Passes -1 where the record reader gives a byte offset, as a DDR finding is tied to the file and
// not to a data record.
void reportDdrCheck(const Iso8211File& file, int code, const std::string& text, int checkNumber) {
  S57Log_ReportNow(code, text.c_str(), checkNumber, file.name.c_str(), -1);
}

std::string quotedFinding(const std::string& tag, const std::string& value) { return tag + ": \"" + value + "\""; }

}  // namespace

// Returns 1 and leaves the file untouched on a null file or unknown kind. Null levels keep the
// template's escape sequences.
int Iso8211_SetDdrTemplate(const Iso8211LexicalLevels* levels, int kind, Iso8211File* file) {
  if (!file || kind < ISO8211_TEMPLATE_CATALOG || kind > ISO8211_TEMPLATE_UPDATE) return 1;
  // Relies on the template kinds being numbered from 1 in the order of the mask bits: 1, 2, 3
  // become 1, 2, 4.
  const unsigned mask = 1u << (kind - 1);
  file->interchangeLevel = 3;
  file->inlineCodeExtension = 'E';
  file->version = 1;
  file->applicationIndicator = ' ';
  file->fieldControlLength = kFieldControlLength;
  file->extendedCharSet = " ! ";
  file->sizeFieldLength = 3;
  file->sizeFieldPosition = 4;
  file->sizeFieldTag = 4;
  file->fileControls = "0000;&   ";
  file->title.clear();
  file->recordCounter = 1;
  // Entry 0 is the file control field, which has no description in fields; from here on
  // ddrEntries[i] belongs to fields[i - 1].
  file->ddrEntries.assign(1, Iso8211DirEntry{"0000", 0, 0});
  file->tagPairs.clear();
  file->fields.clear();
  for (const TemplateField& field : kTemplateFields) {
    if (!(field.kinds & mask)) continue;
    Iso8211FieldDesc desc;
    desc.structureCode = field.structureCode;
    desc.typeCode = field.typeCode;
    desc.auxControls = "00";
    desc.printableGraphics = ";&";
    desc.escapeSequence = templateEscape(field.tag);
    if (levels && kind != ISO8211_TEMPLATE_CATALOG) {
      desc.escapeSequence = escapeForLevels(field.tag, desc.escapeSequence, *levels);
    }
    desc.name = field.name;
    desc.arrayDescriptor = field.arrayDescriptor;
    desc.formatControls = field.formatControls;
    file->fields.push_back(std::move(desc));
    // Must stay paired with the push above, or the index shift of one between the two lists
    // breaks.
    file->ddrEntries.push_back({field.tag, 0, 0});
    if (field.parent) file->tagPairs.emplace_back(field.parent, field.tag);
  }
  // Lengths and positions as the DDR writer lays the fields out.
  std::int32_t position = 0;
  for (std::size_t i = 0; i < file->ddrEntries.size(); ++i) {
    Iso8211DirEntry& entry = file->ddrEntries[i];
    if (i == 0) {
      // Eight bytes per pair of four-character tags, plus two terminators; the title is empty and
      // adds nothing. A catalogue has one pair: 9 + 1 + 8 + 1 = 19.
      entry.length = static_cast<std::int32_t>(kFieldControlLength + 1 + 8 * file->tagPairs.size() + 1);
    } else {
      const Iso8211FieldDesc& desc = file->fields[i - 1];
      // The 3 covers the terminators after name, descriptor and formats. For the catalogue's 0001
      // this is 9 + 26 + 0 + 6 + 3 = 44, so it starts at 19 and CATD at 63.
      entry.length = static_cast<std::int32_t>(kFieldControlLength + desc.name.size() +
                                               desc.arrayDescriptor.size() + desc.formatControls.size() + 3);
    }
    entry.position = position;
    position += entry.length;
  }
  return 0;
}

// Returns 1 only for an unknown kind or null file; findings are logged and still give 0.
int Iso8211_CheckDdr(Iso8211File* file, int kind, int aall, int nall) {
  unsigned mask = 0;
  switch (kind) {
    case ISO8211_CHECK_CELL: mask = kCell; break;
    case ISO8211_CHECK_CATALOG: mask = kCatalog; break;
    case ISO8211_CHECK_UPDATE: mask = kUpdate; break;
    default: return 1;
  }
  if (!file) return 1;
  const bool haveDescriptions = !file->fields.empty();
  // Starts at 1 to skip the file control field.
  for (std::size_t i = 1; i < file->ddrEntries.size(); ++i) {
    const std::string& tag = file->ddrEntries[i].tag;
    const TemplateField* expected = findTemplateField(tag, mask);
    if (!expected) reportDdrCheck(*file, kUnexpectedTag, tag, kUnexpectedTagCheck);
    // The directory may list more fields than were described; those get the tag check only.
    if (!haveDescriptions || i - 1 >= file->fields.size()) continue;
    const Iso8211FieldDesc& desc = file->fields[i - 1];
    // Compares text, so "(b11,b12,b12)" is reported where "(b11,2b12)" is expected. An unexpected
    // tag has nothing to compare with and is skipped here.
    if (expected && Tool_AskCheck(kUnexpectedFormat) == 0 && desc.formatControls != expected->formatControls) {
      reportDdrCheck(*file, kUnexpectedFormat, quotedFinding(tag, desc.formatControls), kUnexpectedFormatCheck);
    }
    // Runs for unexpected tags too, which must then carry blanks.
    if (Tool_AskCheck(kUnexpectedEscape) == 0 && desc.escapeSequence != expectedEscape(tag, aall, nall)) {
      reportDdrCheck(*file, kUnexpectedEscape, quotedFinding(tag, desc.escapeSequence), 0);
    }
  }
  return 0;
}

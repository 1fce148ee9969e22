// The text log of one update record, with its checks against the chart. The
// texts are the system's own, misspellings included; they are composed in
// code page 1252 (the angle texts' degree sign, dictionary texts) and handed
// out as UTF-8.

#include <algorithm>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/updates/detail/instruction_form.h"
#include "chart/updates/detail/update_targets.h"
#include "chart/updates/update_application.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/geodesy/angle_text.h"
#include "support/tool/options.h"
#include "support/tool/printf_text.h"

namespace {

namespace target = chart::updates::detail;

using chart::updates::detail::kDelete;
using chart::updates::detail::kInsert;
using chart::updates::detail::kModify;
// Describes one held update record as lines of text and judges it at the same time, by putting
// "Error:" into that text where it does not fit. RecordLog::text picks a branch by the record's
// kind, and the branches append to one string: a headline, version errors, attributes, then
// coordinates or pointers and links. ch_LogUpdateRecord converts and returns the text, while
// ch_CheckUpdateRecord composes it the same way and keeps the verdict. Changing the word "Error:"
// in a message therefore changes what is accepted. ch_UpdateRecordElement is separate and resolves
// a record's name to an element reference.
constexpr std::uint16_t kLogWideIndex = 0xFFFF;
constexpr std::uint32_t kCodePageLog = 1252;

using tool::printfText;

// Ten digits hold a full 32-bit number, so names line up: kind 110 with number 42 gives
// "[VI-0000000042]". Other kinds show their number in place of the letters.
std::string nameText(const ChRecordName& name) {
  switch (name.kind) {
    case 110: return printfText("[VI-%010u]", name.number);
    case 120: return printfText("[VC-%010u]", name.number);
    case 130: return printfText("[VE-%010u]", name.number);
    default: return printfText("[%u-%010u]", name.kind, name.number);
  }
}

std::string featureIdText(const ChFeatureId& id, std::uint16_t dictionaryId) {
  // Edition 2 identifiers are shown as their stored bytes, up to the first
  // zero byte: a zero would end the line for every reader of the log.
  if (dictionaryId == 2) return "[" + ch_Edition2Name(id) + "]";
  const std::string acronym = ch_AgencyAcronym(id.agency);
  if (acronym != "??") return printfText("[%.2s-%010u-%05d]", acronym.c_str(), id.number, id.subdivision);
  return printfText("[%u-%010u-%05d]", id.agency, id.number, id.subdivision);
}

// Builds the text of one record.
class RecordLog {
 public:
  // The quiet mode and the version setting are read once here, so one record's text follows one
  // setting throughout. The record is held by reference and has to outlive the log.
  RecordLog(_chart_* chart, const ChUpdateRecord& record, bool check)
      : m_chart(chart), m_topology(&chart->topology), m_record(record), m_check(check),
        m_quiet(target::quietUpdates()), m_versions(target::versionChecksOn(chart)) {}

  // Composes into a member by appending, so a log object is good for one call. A kind not listed
  // leaves the text empty, which callers read as no error.
  std::string text() {
    switch (m_record.kind) {
      case 0: chartMessage(); break;
      case kChKindNode: node(); break;
      case kChKindEdge: edge(); break;
      // 0 says that no point set has been looked up yet.
      case kChKind3DEdge: pointSet(0); break;
      case 64: object(); break;
      default: break;
    }
    return m_text;
  }

 private:
  void line(const std::string& text) { m_text += text; }

  // For kind 0 the instruction byte is the message itself; values not listed add no text.
  void chartMessage() {
    switch (m_record.instruction) {
      case 0: line("Blank update"); break;
      case 4: line("Chart is terminated"); break;
      case 5: {
        const ChDatasetParams* params = m_chart->featureTable ? m_chart->featureTable->datasetParams : nullptr;
        // The edition is held as text, and the next one is announced: "3" gives edition 4. Without
        // it the message names no number.
        if (params && params->edtn) {
          line(printfText("Chart is terminated, edition %d is avaliable", std::atoi(params->edtn) + 1));
        } else {
          line("Chart is terminated, new edition is avaliable");
        }
        break;
      }
      default: break;
    }
  }

  // ---- Nodes, edges and point sets -----------------------------------------------------

  void elementVersion(const char* what, std::uint32_t kind, std::int32_t index) {
    // A record must carry the stored version plus one. The cast keeps the sum in 16 bits like the
    // record's field, so after 65535 the expected version is 0.
    const std::uint16_t expected = static_cast<std::uint16_t>(target::storedVersion(m_topology, kind, index) + 1);
    if (m_versions && m_record.version != expected) {
      line(printfText("\nError: incorrect %s version: %d (%d expected)", what, m_record.version, expected));
    }
  }

  void newVersion(const char* what) {
    // Does not depend on m_check, since a new element's version can be judged from the record
    // alone.
    if (m_versions && m_record.version != 1) line(printfText("\nError: incorrect %s version: %d (1 expected)", what, m_record.version));
  }

  void node() {
    const std::string name = nameText(m_record.recordName);
    // A result of 0 means that the name was not found; the tests below rely on it.
    const std::int32_t found = target::findNamedNode(m_topology, m_record.recordName);
    if (m_record.instruction == kInsert) {
      line("Create Node " + name);
      if (m_check && found) line(printfText("\nError: node %s already exists", name.c_str()));
      newVersion("node");
      attributes(nullptr);
      // These two tests need nothing from the chart and run without m_check as well: a new node
      // takes exactly one coordinate, brought by instruction 1.
      if (m_record.coordInstruction != 1) {
        line(printfText("\nError: incorrect coordinate update instruction: %d (%d expected)", m_record.coordInstruction, 1));
      }
      if (m_record.coordCount != 1) line(printfText("\nError: incorrect number of vertexes: %d (1 expected)", m_record.coordCount));
      if (m_record.coordCount >= 1) position(m_record.coords[0]);
      return;
    }
    const bool modify = m_record.instruction != kDelete;
    if (m_check && !found) {
      // A node record may name a 3D point set.
      if (const std::int32_t set = target::findNamedEdge(m_topology, m_record.recordName, true)) {
        pointSet(set);
        return;
      }
      // Ends the text here: without a stored node there is no version to compare, and the record's
      // attributes and coordinates are not listed.
      m_text = printfText(modify ? "Modify Node %s\nError: node %s does not exist" : "Delete Node %s\nError: node %s does not exist",
                          name.c_str(), name.c_str());
      return;
    }
    line((modify ? "Modify Node " : "Delete Node ") + name);
    if (m_check) elementVersion("node", kChKindNode, found);
    if (!modify) return;
    attributes(nullptr);
    // A single replaced coordinate is the node's new position. Other coordinate parts are
    // described in point-set words, and the 0 passed as edge leaves out the comparison with
    // existing points.
    if (m_record.coordInstruction == 3 && m_record.coordCount == 1) {
      position(m_record.coords[0]);
    } else if (m_record.coordInstruction != 0) {
      values(0);
    }
  }

  void edge() {
    const std::string name = nameText(m_record.recordName);
    // The last argument false asks for a plain edge; pointSet passes true to find a 3D edge.
    const std::int32_t found = target::findNamedEdge(m_topology, m_record.recordName, false);
    if (m_record.instruction == kInsert) {
      line("Create Edge " + name);
      if (m_check && found) line(printfText("\nError: egde %s already exists", name.c_str()));
      newVersion("edge");
      attributes(nullptr);
      endNodes(true);
      vertices(0);
      return;
    }
    line(printfText(m_record.instruction == kDelete ? "Delete Edge %s" : "Modify Edge %s", name.c_str()));
    if (m_check && !found) {
      // Unlike a missing node, a missing edge does not end the text of a modify: the rest is still
      // listed, and found being 0 turns off the point count comparison.
      line(printfText("\nError: edge %s does not exist", name.c_str()));
    } else if (m_check) {
      elementVersion("edge", kChKindEdge, found);
    }
    if (m_record.instruction == kDelete) return;
    attributes(nullptr);
    // On a modify, an end node the record does not give is no error, whereas a new edge has to
    // name both.
    endNodes(false);
    vertices(found);
  }

  // found: a point set a node record named (its text starts here).
  void pointSet(std::int32_t namedByNode) {
    const std::string name = nameText(m_record.recordName);
    // A row found by node() is taken as it is; otherwise the record's own name is searched among
    // the 3D edges.
    const std::int32_t found = namedByNode ? namedByNode : target::findNamedEdge(m_topology, m_record.recordName, true);
    if (m_record.instruction == kInsert) {
      line("Create 3D Edge " + name);
      if (m_check && found) line(printfText("\nError: 3D egde %s already exists", name.c_str()));
      newVersion("edge");
      attributes(nullptr);
      values(0);
      return;
    }
    const bool modify = m_record.instruction != kDelete;
    line(printfText(modify ? "Modify 3D Edge %s" : "Delete 3D Edge %s", name.c_str()));
    if (m_check && !found) {
      line(printfText("\nError: edge %s does not exist", name.c_str()));
    } else if (m_check) {
      // The label differs just for a modify that reached here through a node record.
      elementVersion(namedByNode && modify ? "3d edge" : "edge", kChKindEdge, found);
    }
    if (!modify) return;
    attributes(nullptr);
    values(found);
  }

  void endNodes(bool insert) {
    // Bits 1 and 2 say which slots are filled, and bit 8 says that the start node sits in the
    // second slot. Flags 3 give start first, end second; flags 11 give the reverse; flags 10 give
    // a start in the second slot and no end.
    const bool startIsSecond = (m_record.nodeFlags & 8) != 0;
    const bool startPresent = m_record.nodeFlags & (startIsSecond ? 2 : 1);
    const bool endPresent = m_record.nodeFlags & (startIsSecond ? 1 : 2);
    const ChRecordName& start = startIsSecond ? m_record.secondSlot : m_record.firstSlot;
    const ChRecordName& end = startIsSecond ? m_record.firstSlot : m_record.secondSlot;
    if (startPresent) {
      line("\nStart node " + nameText(start));
      // Whether the node exists is tested for new edges with m_check on; a missing entry, below,
      // shows in the record itself and is reported without it.
      if (insert && m_check && !target::findNamedNode(m_topology, start)) line("\nError: start node does not exist");
    } else if (insert) {
      line("\nError: no start node");
    }
    if (endPresent) {
      line("\nEnd node " + nameText(end));
      if (insert && m_check && !target::findNamedNode(m_topology, end)) line("\nError: end node does not exist");
    } else if (insert) {
      line("\nError: no end node");
    }
  }

  void position(const _xy_& point) {
    if (m_quiet) return;
    const ChProjectionFuncs* funcs = m_chart->projectionFuncs;
    GeodGeoPoint geo;
    // Without projection functions, or when the conversion fails, the raw chart coordinates are
    // printed so that the line is not lost. The null test has to come first.
    if (!funcs || funcs->chartToGeo(GeodXY{static_cast<double>(point.x), static_cast<double>(point.y)}, &geo,
                                    *m_chart->projection) != 0) {
      line(printfText("\n%d %d", point.x, point.y));
      return;
    }
    const int flags = Tool_GetOption(TOOL_OPT_COORD_FORMAT);
    const int decimals = Tool_GetOption(TOOL_OPT_COORD_DECIMALS);
    char latitude[kGeodAngleTextSize] = "";
    char longitude[kGeodAngleTextSize] = "";
    const char* lat = Geod_AngleToText(geo.lat, flags | GEOD_TEXT_LATITUDE, decimals, latitude);
    const char* lon = Geod_AngleToText(geo.lon, flags | GEOD_TEXT_LONGITUDE, decimals, longitude);
    // A null result becomes an empty string, since printing null through %s is undefined.
    line(printfText("\n%s %s", lat ? lat : "", lon ? lon : ""));
  }

  // The inner points of an existing edge, the points of a point set.
  std::int32_t existingPoints(std::int32_t edge, bool inner) const {
    // -1 means that there is nothing to compare with, as opposed to 0 for an element without
    // points, which does take part in the range test.
    if (edge <= 0) return -1;
    const ChEdgeRecord& record = m_topology->tables->edges.records[edge];
    // An edge's first and last vertices are not addressed by coordinate updates: an edge stored
    // with 10 vertices has 8 to count.
    return inner ? record.vertexCount - 2 : record.vertexCount;
  }

  // The texts of the coordinate part of edges and of point sets.
  struct CoordinateTexts {
    bool innerPoints;  // edges count their inner vertices, point sets all points
    const char* deleted;
    const char* addedToEmpty;
    const char* notEmpty;
    const char* added;
    const char* modified;
    const char* illegal;
    const char* tooShort;
    const char* noPoints;
    bool depths;
  };
  // The two tables let coordinates() hold the rules once for both kinds. The values are matched to
  // the struct by position, so a new text must go into the struct and both tables at the same
  // place. Formats with two numbers take the count first, then the start.
  static constexpr CoordinateTexts kEdgeTexts{
      true,
      "\nDelete %d vertexes starting from %d",
      "\nAdd %d vertexes to the empty edge",
      "\nError: edge is not empty (SG2D without SGCC found in vector record)",
      "\nAdd %d vertexes starting from %d",
      "\nModify %d vertexes starting from %d",
      "\nError: illegal coordinate update instruction: %d",
      "\nError: original edge contains %d vertexes",
      "\nError: edge does not contain vertexes",
      false};
  // Point sets count all their points and print a depth behind each position.
  static constexpr CoordinateTexts kPointSetTexts{
      false,
      "\nDelete %d values starting from %d",
      "\nAdd %d vertexes to the empty 3D edge",
      "\nError: 3D edge is not empty (SG3D without SGCC found in vector record)",
      "\nAdd %d values starting from %d",
      "\nModify %d values starting from %d",
      "\nError: illegal update instruction: %d",
      "\nError: original edge contains %d values",
      "\nError: edge does not contain values",
      true};

  void vertices(std::int32_t edge) { coordinates(edge, kEdgeTexts); }
  void values(std::int32_t edge) { coordinates(edge, kPointSetTexts); }

  void coordinates(std::int32_t edge, const CoordinateTexts& texts) {
    // 0xFFFF is no position but marks points meant for an element that has none yet; for the range
    // tests it counts as 0.
    const std::int32_t first = m_record.coordFirst == kLogWideIndex ? 0 : m_record.coordFirst;
    const std::int32_t count = m_record.coordCount;
    const std::int32_t present = m_check ? existingPoints(edge, texts.innerPoints) : -1;
    switch (m_record.coordInstruction) {
      case 0: return;
      // Positions are stored from 0 and shown from 1: coordFirst 4 with count 2 reads "Delete 2
      // vertexes starting from 5".
      case 2: line(printfText(texts.deleted, count, first + 1)); break;
      case 1:
        if (m_record.coordFirst == kLogWideIndex) {
          line(printfText(texts.addedToEmpty, count));
          // Points for an empty element clash with points already there; an unknown count of -1
          // passes.
          if (present > 0) line(texts.notEmpty);
        } else {
          line(printfText(texts.added, count, first + 1));
        }
        break;
      case 3: line(printfText(texts.modified, count, first + 1)); break;
      // Leaves at once, because the range tests below make no sense for an unknown instruction.
      default: line(printfText(texts.illegal, m_record.coordInstruction)); return;
    }
    // An insert may go directly behind the last point, so its count does not matter. With 5 points
    // present, inserting at 5 fits, while modifying 2 from 4 reaches 6 and is an error.
    const std::int32_t reach = m_record.coordInstruction == 1 ? first : first + count;
    if (present >= 0 && present < reach) line(printfText(texts.tooShort, present));
    // A new element has no points before its first, so a start other than 0 cannot be met. The
    // 0xFFFF mark has become 0 by now and passes.
    if (m_record.instruction == kInsert && first != 0) line(texts.noPoints);
    // A delete has no coordinates to list; the errors above are written before quiet mode ends the
    // text.
    if (m_record.coordInstruction == 2 || m_quiet) return;
    for (std::int32_t i = 0; m_record.coords && i < count; ++i) {
      position(m_record.coords[i]);
      // Depths are in hundredths: 1250 prints as 12.50. The position has opened the line, and the
      // depth goes behind it. A record without depths shows 0.00.
      if (texts.depths) line(printfText(" %.2f", (m_record.depths ? m_record.depths[i] : 0) / 100.0));
    }
  }

  // ---- Attributes ---------------------------------------------------------------------

  void attributes(const ChFeature* against) {
    // Null for nodes, edges and point sets, since object() is what sets it; their attributes are
    // then listed by code and size without further tests.
    const DictHandle* dictionary = m_dictionary;
    for (std::uint16_t i = 0; m_record.attrs && i < m_record.attrCount; ++i) {
      const ChUpdateAttr& attr = m_record.attrs[i];
      if (!dictionary) {
        line(printfText("\nAttribute %d: code - %d  size - %d", i + 1, attr.code, attr.size));
        continue;
      }
      const std::int16_t item = Dict_AttrItemByCode(attr.code, dictionary);
      if (item < 0) {
        line(printfText("\nError: illegal attribute code: %d", attr.code));
        continue;
      }
      const char* acronym = Dict_GetItemAcronym(item, dictionary);
      // Size 0 asks for the attribute to be deleted. Whether it exists is tested when a stored
      // object was passed in, which is the case for a checked modify of a live object.
      if (attr.size == 0) {
        line(printfText("\n%s: ...delete", acronym));
        if (against && !ch_FindAttrValue(ch_GetFeatureAttrList(against), static_cast<std::int16_t>(attr.code), nullptr)) {
          line("\nError: deleting non-existing attribute");
        }
        continue;
      }
      // 0 stands for a type without a fixed size, which may have any length; for the others the
      // record's size must match exactly, and a value of the wrong size is not formatted.
      const std::size_t fixed = Dict_TypeSize(Dict_GetAttrType(item, dictionary));
      if (fixed != 0 && fixed != attr.size) {
        line(printfText("\nError: incorrect size of attribute %s: %d", acronym, attr.size));
        continue;
      }
      // A leading byte 27 marks text in another character set; the log names it instead of
      // printing its bytes.
      if (attr.data && attr.data[0] == 27) {
        line(printfText("\n%s: *** Text in national character set ***", acronym));
        continue;
      }
      char value[256] = "";
      Dict_FormatValue(value, item, dictionary, attr.data, sizeof value);
      line(printfText("\n%s: %s", acronym, value));
    }
  }

  // ---- Objects ------------------------------------------------------------------------------

  void object() {
    bool substituted = false;
    // Has to run before attributes(), which reads the dictionary from the member to name and
    // format values.
    m_dictionary = target::recordDictionary(m_chart, m_record, &substituted);
    // -1 covers both a missing dictionary and a class code it does not know; the two get different
    // errors below.
    const std::int16_t classItem = m_dictionary ? Dict_ObjectItemByCode(m_record.classCode, m_dictionary) : -1;
    const char* verb = m_record.instruction == kInsert ? "Create" : m_record.instruction == kDelete ? "Delete" : "Modify";
    if (classItem >= 0) {
      line(printfText("%s %s ", verb, Dict_GetItemAcronym(classItem, m_dictionary)));
    } else {
      line(printfText("%s object ", verb));
    }
    line(featureIdText(m_record.featureId, m_record.dictionaryId));
    if (substituted && !m_quiet) line("\nWarning: dictionary S57/3 is changed to CM93/3");
    if (!m_dictionary) {
      line(printfText("\nError: unknown dictionary %d", m_record.dictionaryId));
    } else if (classItem < 0) {
      line(printfText("\nError: illegal object code: %d", m_record.classCode));
    }
    line(printfText("\nRecord [FE-%06d]", m_record.recordNumber));
    ChFeatureTable* table = m_chart->featureTable;
    // A delete or modify finds its object by record number, while an insert must find neither the
    // number nor the identifier in use.
    const ChFeature* byNumber = table ? target::findFeatureByUserValue(table, m_record.recordNumber) : nullptr;
    // A marked object is still in the table but counts as deleted, so its record number can be
    // used again within the same update.
    const bool marked = byNumber && target::carriesDeletionMark(byNumber);
    const bool atOnce = Tool_GetOption(kChOptionDeleteObjectsAtOnce) != 0;
    if (m_record.instruction == kInsert) {
      const ChFeature* byId = table ? target::findFeatureById(table, m_record.featureId) : nullptr;
      // An object deleted earlier in the update stays, marked, until the end.
      if (m_check && byId && !target::carriesDeletionMark(byId)) {
        line(printfText("\nError: object %s already exists", featureIdText(m_record.featureId, m_record.dictionaryId).c_str()));
      }
      if (m_check && byNumber && !marked) line(printfText("\nError: record [FE-%06d] already exists", m_record.recordNumber));
      if (m_versions && m_record.version != 1) {
        line(printfText("\nError: incorrect object version: %d (1 expected)", m_record.version));
      }
      attributes(nullptr);
      geometry(nullptr);
      links(nullptr);
      return;
    }
    if (m_record.instruction == kDelete) {
      if (m_check) {
        // With deletion at once the mark is not considered, and class and version are compared as
        // well. Without it, existence is the sole test here.
        if (!byNumber || (marked && !atOnce)) {
          line("\nError: object does not exist");
        } else if (atOnce) {
          objectChecks(*byNumber);
        }
      }
      geometry(nullptr);
      return;
    }
    if (m_check) {
      const ChFeature* byId = table ? target::findFeatureById(table, m_record.featureId) : nullptr;
      // Both searches must succeed before they can disagree; if the identifier alone is unknown,
      // no error is written here.
      if (byId && byNumber && byId != byNumber) line("\nError: object and record do not match each other");
      if (!byNumber || marked) {
        line("\nError: object does not exist");
      } else {
        objectChecks(*byNumber);
      }
    }
    // This pointer turns on the comparisons with the stored object in the three calls below; null
    // leaves them out but still lists the record's contents.
    const ChFeature* against = m_check && byNumber && !marked ? byNumber : nullptr;
    attributes(against);
    geometry(against);
    links(against);
  }

  void objectChecks(const ChFeature& stored) {
    // The class is compared whatever the version setting is, since an update cannot turn an object
    // into another class.
    if (ch_GetFeatureCode(&stored) != m_record.classCode) {
      line(printfText("\nError: incorrect object code: %d (%d expected)", m_record.classCode, ch_GetFeatureCode(&stored)));
    }
    // Same 16-bit step as for elements: a stored version of 65535 expects 0.
    const int expected = static_cast<std::uint16_t>(stored.version + 1);
    if (m_versions && m_record.version != expected) {
      line(printfText("\nError: incorrect object version: %d (%d expected)", m_record.version, expected));
    }
  }

  void geometry(const ChFeature* against) {
    // Quiet mode leaves out both lines, the one on an illegal shape included, so the verdict can
    // depend on the mode.
    if (!m_quiet) {
      line(printfText("\nGroup %d", m_record.group));
      static const char* const kShapes[] = {"\nObject has no shape", "\nObject is point", "\nObject is line",
                                            "\nObject is area"};
      // The limit keeps the index within the four texts of the table.
      if (m_record.primitive <= 3) line(kShapes[m_record.primitive]);
      else line(printfText("\nError: illegal object shape: %d", m_record.primitive));
    }
    const std::uint8_t instruction = m_record.pointerInstruction;
    const int first = m_record.pointerFirst + 1;
    switch (instruction) {
      case 0: return;
      case kDelete: line(printfText("\nDelete %d refs starting from %d", m_record.pointerCount, first)); break;
      case kInsert: line(printfText("\nAdd %d refs starting from %d", m_record.pointerCount, first)); break;
      case kModify: line(printfText("\nModify %d refs starting from %d", m_record.pointerCount, first)); break;
      default: line(printfText("\nError: incorrect update instruction %d", instruction)); return;
    }
    // Runs before the quiet return, so that range errors are reported in both modes.
    if (against) pointerRangeChecks(*against);
    if (m_quiet || instruction == kDelete) return;
    // All names are resolved in one call instead of one search per pointer; entry i of the result
    // belongs to pointer i.
    const std::vector<target::NamedElements> found =
        target::findNamedElements(m_topology, m_record.pointers, m_record.pointerCount);
    for (std::uint16_t i = 0; m_record.pointers && i < m_record.pointerCount; ++i) pointer(m_record.pointers[i], found[i]);
  }

  // Whether the range fits the geometry the object has now.
  void pointerRangeChecks(const ChFeature& stored) {
    const std::uint32_t kind = stored.flags & kChFeatureGeomKindMask;
    // As with coordinates, an insert needs its start to exist or be the next free place, and the
    // others need their whole range. On 3 edges, modifying 2 from 2 reaches 4 and fails, while
    // inserting at 3 appends.
    const std::uint32_t reach = m_record.pointerFirst + (m_record.pointerInstruction == kInsert ? 0 : m_record.pointerCount);
    // An object without geometry can gain some by an insert, but has nothing to delete or modify.
    if (kind == 0) {
      if (m_record.pointerInstruction != kInsert) line("\nError: original object has no geometry");
      return;
    }
    // The low four bits of the reference give the element kind. An object on a node has that one
    // link, so nothing can be added and a range may not reach past 1.
    if ((stored.geomRef & 0x0F) == kChKindNode) {
      if (m_record.pointerInstruction == kInsert) line("\nError: original object is already linked to node");
      else if (reach > 1) line("\nError: original object is linked to only node");
      return;
    }
    const std::size_t edges = target::geometryElements(m_topology, stored).size();
    if (reach > edges) line(printfText("\nError: original object is linked to %d edge(s)", static_cast<int>(edges)));
  }

  // found: what the entry's name names.
  void pointer(const ChUpdatePointer& entry, const target::NamedElements& found) {
    const std::string name = nameText(entry.name);
    std::string text;
    // Bit 1 asks for a node and bit 2 for an edge, but either may name a point set, which is
    // accepted when no plain element has the name. With checks off, a name not found is still
    // listed as a node or edge.
    if (entry.flags & 1) {
      const bool node = found.node != 0;
      const bool set = !node && found.pointSet != 0;
      if (m_check && !node && !set) {
        line(printfText("\nError: node %s does not exsist", name.c_str()));
        return;
      }
      text = (set ? "\n3D Edge " : "\nNode ") + name;
    } else if (entry.flags & 2) {
      const bool edge = found.edge != 0;
      const bool set = !edge && found.pointSet != 0;
      if (m_check && !edge && !set) {
        line(printfText("\nError: edge %s does not exsist", name.c_str()));
        return;
      }
      text = (set ? "\n3D Edge " : "\nEdge ") + name;
    } else {
      line("\nError: type of metric is undefined");
      return;
    }
    // The line is put together first and written once. Flags 0x91 on a node give ", internal,
    // reversed" behind its name.
    if (entry.flags & 0x80) text += ", internal";
    if (entry.flags & 0x10) text += ", reversed";
    if (entry.flags & 0x40) text += ", masked";
    if (entry.flags & 0x20) text += ", truncated boundary";
    line(text);
  }

  void links(const ChFeature* against) {
    const std::uint8_t instruction = m_record.linkInstruction;
    const int first = m_record.linkFirst + 1;
    switch (instruction) {
      case 0: return;
      case kDelete: line(printfText("\nDelete %d links starting from %d", m_record.linkTotal, first)); break;
      case kInsert: line(printfText("\nAdd %d links starting from %d", m_record.linkTotal, first)); break;
      case kModify: line(printfText("\nModify %d links starting from %d", m_record.linkTotal, first)); break;
      default: line(printfText("\nError: incorrect update instruction: %d", instruction)); return;
    }
    // Inserting may append: with 3 links, linkFirst 3 fits and 4 does not. Deleting or modifying
    // needs the whole range, so 2 links from 2 need 4 existing.
    if (against) {
      const std::uint32_t existing = target::updateLinkCount(m_chart->featureTable, *against);
      if (instruction == kInsert) {
        if (m_record.linkFirst > existing) line("\nError: inconsistency in the required position and number of existing links");
      } else if (static_cast<std::uint32_t>(m_record.linkFirst) + m_record.linkTotal > existing) {
        line("\nError: inconsistency in the number of required and existing links");
      }
    }
    // A delete is described by its range alone, so no link entries are listed.
    if (instruction == kDelete) return;
    for (std::uint16_t i = 0; m_record.links && i < m_record.linkTotal; ++i) link(m_record.links[i]);
  }

  void link(const ChUpdateLink& entry) {
    const std::string id = featureIdText(entry.id, m_record.dictionaryId);
    ChFeatureTable* table = m_chart->featureTable;
    // Searched with checks off too, because a target that is found lends its class acronym to the
    // line; a missing one is an error just when checking.
    const ChFeature* targetFeature = table ? target::findFeatureById(table, entry.id) : nullptr;
    std::string text;
    if (targetFeature) {
      const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(targetFeature));
      const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(targetFeature), dictionary);
      // A class the dictionary does not know falls back to the plain word "Object".
      text = item >= 0 ? printfText("\n%s %s", Dict_GetItemAcronym(item, dictionary), id.c_str()) : "\nObject " + id;
    } else if (m_check) {
      line(printfText("\nError: object %s does not exsist", id.c_str()));
      return;
    } else {
      text = "\nObject " + id;
    }
    // The role bits are independent and may combine: 3 gives ", peer, slave".
    if (entry.role & 1) text += ", peer";
    if (entry.role & 2) text += ", slave";
    if (entry.role & 4) text += ", master";
    line(text);
  }

  _chart_* m_chart;
  ChTopology* m_topology;
  const ChUpdateRecord& m_record;
  // Gates the tests that look names and objects up in the chart; faults visible in the record
  // alone are reported regardless.
  bool m_check;
  bool m_quiet;
  bool m_versions;
  // Stays null until object() sets it, which is how attributes() tells object records from the
  // others.
  const DictHandle* m_dictionary = nullptr;
  std::string m_text;
};

}  // namespace

int ch_LogUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index, std::string& text, int check) {
  text.clear();
  // The text is cleared before this test, so a bad index or a missing table leaves no lines of an
  // earlier record behind.
  if (!chart || !chart->topology.tables || !update || !update->updateRecords || index >= update->recordCount) return 0;
  std::string legacy = RecordLog(chart, update->updateRecords[index], check != 0).text();
  // Plain ASCII (nearly every line of a report) reads the same in the log's
  // code page and in UTF-8: only other text goes through the converter.
  text = platform::win::isAscii(legacy) ? std::move(legacy) : platform::win::toUtf8(legacy, kCodePageLog);
  // Looks for the word anywhere in the text, so even a value that contains it counts as an error.
  return text.find("Error:") != std::string::npos ? 1 : 0;
}

int ch_CheckUpdateRecord(_chart_* chart, ChUpdateFile* update, std::uint32_t index) {
  // The same conditions as in ch_LogUpdateRecord, so 0 here also covers the case that there was no
  // record to check.
  if (!chart || !chart->topology.tables || !update || !update->updateRecords || index >= update->recordCount) return 0;
  // "Error:" reads the same in the text's own code page: no conversion.
  return RecordLog(chart, update->updateRecords[index], true).text().find("Error:") != std::string::npos ? 1 : 0;
}

ChElementRef ch_UpdateRecordElement(_chart_* chart, ChUpdateRecord* record) {
  if (!record) return 0;
  // Without tables no name can be resolved, and the kind alone is returned.
  if (!chart || !chart->topology.tables) return record->kind;
  const ChTopology* topology = &chart->topology;
  switch (record->kind) {
    case kChKindNode:
      // Nodes are tried first, so a node wins over a point set of the same name. Node 12 gives 12
      // << 8 | 1, which is 3073.
      if (const std::int32_t node = target::findNamedNode(topology, record->recordName)) return chMakeRef(node, kChKindNode);
      if (const std::int32_t set = target::findNamedEdge(topology, record->recordName, true)) {
        // Changes the caller's record, so later uses of it take the 3D-edge path; the value
        // returned carries the same kind.
        record->kind = kChKind3DEdge;
        return chMakeRef(set, kChKind3DEdge);
      }
      return record->kind;
    case kChKindEdge:
    case kChKind3DEdge: {
      // The kind selects which sort of edge is searched, so a plain edge and a point set of the
      // same name are kept apart.
      const std::int32_t edge = target::findNamedEdge(topology, record->recordName, record->kind == kChKind3DEdge);
      return edge ? chMakeRef(edge, record->kind) : record->kind;
    }
    case 64: {
      const ChFeature* feature = chart->featureTable ? target::findFeatureById(chart->featureTable, record->featureId) : nullptr;
      // A missing object gives 0, unlike the other kinds, which give their kind. Row 5 gives 5 <<
      // 8 | 64, which is 1344.
      return feature ? chMakeRef(ch_FeatureRow(chart->featureTable, feature), 64) : 0;
    }
    default: return record->kind;
  }
}

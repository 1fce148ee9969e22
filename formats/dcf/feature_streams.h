#pragma once
// The streams of a DCF file that hold a chart's feature table, in the two
// record forms written and the older forms still read. Each writer returns
// the bytes of one stream; the readers fill a fresh, empty table and check
// every count, offset and length against the stream they read.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/model/feature_table.h"
#include "formats/dcf/dcf_title.h"

namespace formats::dcf {

using StreamBytes = std::vector<std::uint8_t>;
using StreamView = std::span<const std::uint8_t>;

// Gives a fresh, empty table rows feature rows (with identifier, user-value
// and link-list slots) and blocks attribute blocks, all zero; false when
// memory fails.
bool allocateFeatureArrays(ChFeatureTable& table, std::size_t rows, std::size_t blocks);

// (1, 3) unless the table has 65535 rows or more, or a live feature has an
// attribute list of 65535 bytes or 255 values or more, or over 255 links.
RecordForm chooseRecordForm(const ChFeatureTable& table);

StreamBytes writeHdr(const ChFeatureTable& table);
StreamBytes writeObjb(const ChFeatureTable& table);
StreamBytes writeObjs(const ChFeatureTable& table, RecordForm form);
StreamBytes writeAttr(const ChFeatureTable& table, RecordForm form);
StreamBytes writeObID(const ChFeatureTable& table);
StreamBytes writeOb2O(const ChFeatureTable& table);
StreamBytes writeRcid(const ChFeatureTable& table);

// Results of the readers besides success.
enum class StreamResult { kOk, kDamaged, kNoMemory, kNoDictionary };

// "Hdr": the header block and the dictionaries, each loaded by its title from
// the program folder.
StreamResult readHdr(StreamView stream, ChFeatureTable& table);
// "Objb", "Objs" and "Attr" of the forms (1, 3) and (2, 0).
StreamResult readObjects(StreamView objb, StreamView objs, StreamView attr, RecordForm form, ChFeatureTable& table);
// "Obj" with "AHep" and its index streams "AtrA" to "AtrS", and "Ob2M", of
// the forms with A = 1 and B at most 2.
struct OlderAttributeStreams {
  StreamView heap;
  std::array<StreamView, 4> parts;  // AtrA, AtrB, AtrC, AtrS
};
StreamResult readOlderObjects(StreamView obj, const OlderAttributeStreams& attributes, StreamView ob2m,
                              RecordForm form, ChFeatureTable& table);
// "Ob2O": 4-byte link words, or 5-byte links (role, row) for A = 1, B ≤ 1.
StreamResult readOb2O(StreamView stream, RecordForm form, ChFeatureTable& table);
StreamResult readObID(StreamView stream, ChFeatureTable& table);
StreamResult readRcid(StreamView stream, ChFeatureTable& table);

}  // namespace formats::dcf

// FFPT: pointers of LNAM (AGEN b12, FIDN b14, FIDS b12), RIND (b11: 1
// master, 2 slave, 3 peer) and COMT (a text to a unit terminator).

#include "formats/s57/feature_links.h"

#include <cstdio>

#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"

namespace formats::s57 {

namespace {

// The shortest pointer: 2 + 4 + 2 bytes of LNAM, 1 of RIND and the terminator of an empty COMT
// make 10.
constexpr std::size_t kShortestField = 10;
constexpr std::uint8_t kMaster = 1;
constexpr std::uint8_t kSlave = 2;
constexpr std::uint8_t kPeer = 3;
constexpr int kCollectionCategory = 3;

// Agency 550, number 1234 and subdivision 7 give "00550-0000001234-00007", 22 characters, which
// fits the buffer.
std::string nameText(const ChFeatureId& id) {
  char text[32];
  std::snprintf(text, sizeof text, "%05u-%010lu-%05u", static_cast<unsigned>(id.agency),
                static_cast<unsigned long>(id.number), static_cast<unsigned>(id.subdivision));
  return text;
}

// True when the row points at anything at all; the target of the link is not compared.
bool hasPendingOf(const std::vector<PendingLink>& links, std::int32_t row) {
  for (const PendingLink& link : links) {
    if (link.sourceRow == row) return true;
  }
  return false;
}

}  // namespace

// The targets may not be read yet, so links keep the source as a row and the target as an
// identifier until S57_ResolveFeatureLinks. An error returns from the whole record, while pointers
// collected before it stay pending.
void S57_FeatureLinks(CellContext& cell, ChFeature* feature, const Iso8211Record& record) {
  const std::int32_t row = ch_FeatureRow(cell.chart->featureTable, feature);
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, "FFPT")) continue;
    const auto length = static_cast<std::size_t>(entry.length);
    if (length < kShortestField) {
      reportWithFeature(cell, feature, kMsgBadFeaturePointerField, "", 0);
      return;
    }
    FieldReader reader(record.fieldBytes(entry), length);
    // Stops with one byte left, which is the field terminator and not the start of another
    // pointer.
    while (reader.ok() && reader.remaining() > 1) {
      PendingLink link;
      link.sourceRow = row;
      link.target.agency = reader.b12();
      link.target.number = reader.b14();
      link.target.subdivision = reader.b12();
      link.rind = reader.b11();
      // The comment is read only to move on to the next pointer; its text is not kept.
      reader.text();
      if (!reader.ok()) {
        reportWithFeature(cell, feature, kMsgBadFeaturePointerField, "", 0);
        return;
      }
      if (link.rind > kPeer) {
        reportWithFeature(cell, feature, kMsgBadRind, "bin." + std::to_string(link.rind), 0);
        return;
      }
      if (cell.pendingLinks) cell.pendingLinks->push_back(link);
    }
  }
}

// To be called once all cells are read, since a target may stand in a later record or cell than
// its source.
void S57_ResolveFeatureLinks(CellContext& cell) {
  if (!cell.pendingLinks) return;
  std::vector<PendingLink>& links = *cell.pendingLinks;
  ChFeatureTable* table = cell.chart->featureTable;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const PendingLink& link = links[i];
    ChFeature* source = ch_FeatureAt(table, link.sourceRow);
    ChFeature* target = findFeatureById(cell, link.target);
    if (!target) {
      reportWithFeature(cell, source, kMsgMissingTarget, nameText(link.target), 1777);
      continue;
    }
    // No link is made from this side; the roles passed to the engine are slave and peer.
    if (link.rind == kMaster) {
      reportWithFeature(cell, source, kMsgPointerToMaster, nameText(link.target), 0);
      continue;
    }
    // Only later entries are compared, so a pair of differing pointers is reported once, at the
    // earlier one. The link is still made.
    for (std::size_t j = i + 1; j < links.size(); ++j) {
      if (links[j].sourceRow == link.sourceRow && links[j].rind != link.rind) {
        reportWithFeature(cell, source, kMsgMixedPointers, nameText(link.target), 0);
        break;
      }
    }
    const std::int32_t targetRow = ch_FeatureRow(table, target);
    const std::uint8_t role = link.rind == kPeer ? kChLinkPeer : kChLinkSlave;
    if (role == kChLinkPeer) {
      // Two peers may point at each other, so a pair that is linked already is not linked again.
      if (ch_GetLinkRole(link.sourceRow, targetRow, 0, table) != 0) continue;
      const int category = ch_ObjClassCategory(static_cast<std::uint16_t>(ch_GetFeatureCode(target)), cell.dictionary);
      if (category == kCollectionCategory && !hasPendingOf(links, targetRow)) {
        reportWithFeature(cell, source, kMsgPeerNotReturned, nameText(link.target), 0);
      }
    }
    ch_AddFeatureLink(link.sourceRow, targetRow, role, table);
  }
  // Emptied only at the end, because hasPendingOf and the RIND comparison need the whole list,
  // handled entries included.
  links.clear();
}

}  // namespace formats::s57

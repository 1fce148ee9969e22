/*
 * Turns an opened map into one container file: a header, the map's tables, then the member data.
 * CheckContainerMembers has to see the tables first, because WriteContainer appends cells, renames
 * members and changes catalogue values in the map it is given. The header and member table are
 * written twice: first to hold their place, then again once WriteMemberData has filled the records
 * with offsets and sizes. CreateContainerFile opens the target beforehand, and
 * WriteContainerChecksum comes last, since its sum covers the finished bytes.
 */
#include "kwlib/maptool/map/container_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "kwlib/files/time_stamps.h"
#include "kwlib/map/loose_copy.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/checksum.h"
#include "kwlib/maptool/packed_stream.h"
#include "kwlib/maptool/std_file.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/search/search_header.h"
#include "kwlib/text/text.h"
#include "kwlib/xml/xml_doc.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"

namespace kwlib::maptool {
namespace {

using catalog::kNoText;
using catalog::QnmCell;

// The two masks join to 0x70, so a cell with one or more of the bits 0x10, 0x20 and 0x40 is left
// out of a net container.
constexpr std::uint32_t kWriterNetSkipFlags = 0x50 | 0x70;
constexpr std::uint32_t kWriterPoolPacked = 0x10;
constexpr std::uint32_t kWriterCityNames = 0x02;
constexpr std::uint32_t kWriterOsmName = 0x80;
constexpr std::uint32_t kWriterChecksumAt = 16;
constexpr std::uint32_t kWriterParameterAt = 112;

// The special members: (name field, position field), in the order written.
constexpr std::pair<std::uint32_t, std::uint32_t> kWriterSpecialMembers[] = {
    {40, 41}, {42, 43}, {44, 45}, {46, 47}, {48, 49}, {85, 86},  {87, 88},   {89, 90},
    {52, 53}, {64, 65}, {54, 55}, {56, 57}, {58, 59}, {60, 61},  {62, 63},   {66, 67},
    {70, 71}, {72, 73}, {92, 93}, {37, 38}, {103, 104}, {107, 108}, {127, 128}};
// A special cell's kind is the number of its name field, so these match the first numbers of the
// pairs above.
constexpr std::uint32_t kWriterResidentRouter = 46, kWriterLoadableRouter = 48, kWriterInfRouter = 42, kWriterSubRouter = 85;
constexpr std::uint32_t kWriterElevationData = 127;

// Sections: count x item size bytes and zeros up to a multiple of 4.
bool writerPutSection(cStdFile* file, const void* items, std::uint32_t count, std::uint32_t itemSize, ArrayRef* ref) {
  // The position is absolute in the file. An empty section gets the ref {0, 0}, so its offset is
  // no place to seek to.
  const std::uint32_t at = cStdFile_Tell(file);
  if (at == kStdFileFailure) return false;
  *ref = {count ? at : 0, count};
  // Taken in 64 bits so that a product too large for the 32-bit write length is seen: 70000 items
  // of 70000 bytes would otherwise wrap and write a short section.
  const std::uint64_t bytes = std::uint64_t(count) * itemSize;
  if (bytes > 0xFFFFFFFFu || (bytes && !cStdFile_WriteAll(file, items, static_cast<std::uint32_t>(bytes)))) return false;
  const std::uint8_t zeros[3] = {};
  // The outer remainder turns a full 4 into 0: 10 bytes give 4 - 2 = 2 zeros, 8 bytes give 4 - 0 =
  // 4 and so none. Sections stay aligned as long as the first one starts on a multiple of 4.
  const auto pad = static_cast<std::uint32_t>((4 - bytes % 4) % 4);
  return pad == 0 || cStdFile_WriteAll(file, zeros, pad);
}

bool writerPutTable(cStdFile* file, const cArray& table, ArrayRef* ref) {
  return writerPutSection(file, table.items, table.count, table.itemSize, ref);
}

void writerPutRef(std::uint8_t* header, std::uint32_t at, const ArrayRef& ref) {
  platform::bytes::storeU32le(header + at, ref.offset);
  platform::bytes::storeU32le(header + at + 4, ref.count);
}

// The extension of a member name after its last ".", or null.
const char* writerExtensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : nullptr;
}

// A null on either side counts as different, so callers may pass a missing extension or option
// unchecked.
bool writerSameText(const char* a, const char* b) { return a && b && str_Compare(a, b, false, nullptr) == 0; }

bool writerHasOneOf(const char* extension, std::initializer_list<const char*> list) {
  return extension && std::any_of(list.begin(), list.end(), [&](const char* e) { return writerSameText(extension, e); });
}

// The name's extension changed in place in the name pool (".qnm" → ".bcm").
void writerRenameToBcm(catalog::MapTables& tables, std::uint32_t name) {
  const char* text = catalog::textAt(tables, name);
  const char* extension = text ? writerExtensionOf(text) : nullptr;
  // The extension must have four characters, dot included, like its replacement. The text then
  // keeps its length, and the offsets of the other names in the pool stay true.
  if (!extension || std::strlen(extension) != 4) return;
  // The distance from the pool's start leads to the same byte through a writable pointer. A name
  // shared by several cells changes for all of them, and renaming it again writes the same bytes.
  char* writable = static_cast<char*>(tables.texts.items) + (extension - static_cast<const char*>(tables.texts.items));
  std::memcpy(writable, ".bcm", 4);
}

bool writerReadArchiveMember(QnmMap& map, const char* name, cArray* data) {
  cArray_Free(data);
  KwDataReader* reader = map.reader();
  return reader && reader->ReadMemberToArray(false, name, 0, 0, data, false, nullptr);
}

bool writerReadLooseFile(const std::string& path, cArray* data) {
  cArray_Free(data);
  cStdFile file;
  cStdFile_Init(&file);
  const bool ok = cStdFile_OpenRead(&file, path.c_str()) && cStdFile_ReadAll(&file, data, false);
  cStdFile_Free(&file);
  return ok;
}

std::string writerSourceFolder(const QnmMap& map) {
  const std::string& path = map.Path();
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".xml": the member parsed and written as the binary XML cache to the loose
// file of its name, whose bytes become the member's data.
bool writerXmlMemberAsCache(QnmMap& map, const char* name, const std::string& loosePath, cArray* data) {
  if (!writerReadArchiveMember(map, name, data)) return false;
  // The member is taken as UTF-16 little-endian text, two bytes to a unit; an odd last byte is
  // dropped.
  std::u16string text(data->count / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = platform::bytes::loadU16le(static_cast<const std::uint8_t*>(data->items) + 2 * i);
  cXmlDoc document;
  cXmlDoc_Init(&document);
  const bool ok = cXmlDoc_Parse(&document, text.c_str(), u"xml", nullptr) &&
                  cXmlDoc_SaveCache(&document, platform::win::utf8ToUtf16(loosePath).c_str());
  cXmlDoc_Clear(&document);
  return ok && writerReadLooseFile(loosePath, data);
}

std::int32_t writerOptionValue(const char* text) { return text ? str_ToInt(text) : -1; }

// Whether the member is written at all, and whether it becomes a Bcm cell
// (a map cell, or the inf-router cell the caller converted).
bool writerTakesMember(const catalog::MapTables& t, const QnmCell& record, bool net) {
  if (net && (record.flags & kWriterNetSkipFlags)) return false;
  const char* name = record.name != kNoText ? catalog::textAt(t, record.name) : nullptr;
  return name && std::strncmp(name, catalog::kInfRouterPrefix, 3) != 0;
}

// Expects a record that writerTakesMember accepted, since the name is used without a null check.
// Kinds 46 and 48 stay as given even when named ".qnm". Kind 42 becomes Bcm in an offline
// container whatever its extension, while online the extension decides.
bool writerBecomesBcm(const catalog::MapTables& t, const QnmCell& record, bool online) {
  const auto kind = static_cast<std::uint32_t>(record.kind);
  if (kind == kWriterResidentRouter || kind == kWriterLoadableRouter) return false;
  if (kind == kWriterInfRouter && !online) return true;
  const char* extension = writerExtensionOf(catalog::textAt(t, record.name));
  return extension && writerSameText(extension, ".qnm");
}

// Members named by catalogue fields that a container cannot do without, and
// the search kind each must hold (0: not a search). The atlas town search is
// not among them: a region map names it before the atlas command makes it.
struct NeededMember {
  std::uint32_t field;
  std::uint32_t searchKind;
  const char* what;
};
constexpr NeededMember kNeededMembers[] = {
    {40, 0, "coverage cell"},
    {42, 0, "route cell"},
    {85, 0, "second route cell"},
    {46, 0, "route cache"},
    {48, 0, "turn data"},
    {89, 0, "turn data of the second router"},
    {56, kSearchKindStreet, "street search"},
    {64, kSearchKindTown, "town search"},
    {66, kSearchKindObject, "POI search"},
    {70, kSearchKindObject, "traffic-sign search"},
    {72, kSearchKindObject, "speed-camera search"},
};

std::string writerMissingLine(const QnmMap& map, const char* name) {
  return "\tError! In map '" + map.Path() + "' the member '" + name + "' that the catalogue names is missing.\n";
}

// Whether the member of the field (of that size) begins with a search header
// of the kind whose tables lie within the member.
bool writerHoldsSearch(QnmMap& map, std::uint32_t field, std::uint32_t kind, std::uint32_t size) {
  KwStream* stream = map.OpenMemberStream("", field, false, false, false, false);
  std::uint8_t bytes[kSearchHeaderBytes] = {};
  const std::uint32_t part = std::min(size, kSearchHeaderBytes);
  const bool read = stream && part >= kSearchHeaderWorkbenchBytes && KwStream_ReadExact(stream, bytes, part);
  KwStreamPtr_Delete(&stream);
  // A failed read leaves form 0, which refuses the member. The form must also fit in the bytes
  // read before the header is decoded from them.
  const std::uint32_t form = read ? SearchHeader_StoredForm(bytes, part) : 0;
  SearchHeader header;
  return form != 0 && form <= part && SearchHeader_Read(bytes, form, &header) && header.kind == kind &&
         SearchHeader_FitsFile(header, form, size);
}

}  // namespace

// Findings gather in a local text, so the result does not depend on what messages already held.
// Run this before WriteContainer, whose renaming to ".bcm" would hide cells from the ".qnm" test
// below.
bool CheckContainerMembers(QnmMap& map, bool net, std::string* messages) {
  const catalog::MapTables& t = map.tables();
  std::string found;
  for (const NeededMember& needed : kNeededMembers) {
    MemberLocation location;
    const char* name = nullptr;
    if (needed.field >= t.values.count || map.Field(needed.field) == -1) continue;
    if (needed.field == kFieldMapTowns && map.TownSearchByDefault()) continue;
    if (!map.FindMemberByKind(&location, needed.field, &name)) {
      if (name && *name) found += writerMissingLine(map, name);
    } else if (needed.searchKind != 0 && !writerHoldsSearch(map, needed.field, needed.searchKind, location.size)) {
      found += "\tError! In map '" + map.Path() + "' the member '" + name + "' is not a readable " + needed.what +
               ".\n";
    }
  }
  // The cells of the layers, each once whatever the member table repeats.
  for (std::uint32_t i = 0; i < t.cells.count; ++i) {
    QnmCell record;
    MemberLocation location;
    if (!catalog::readCell(t.cells, i, &record) || !writerTakesMember(t, record, net)) continue;
    const char* name = catalog::textAt(t, record.name);
    const char* extension = writerExtensionOf(name);
    if (!extension || !writerSameText(extension, ".qnm") || map.FindMember(&location, name)) continue;
    const std::string line = writerMissingLine(map, name);
    // The line holds the map path and the name, so finding it again means the member was already
    // reported, for instance when two layers share a cell.
    if (found.find(line) == std::string::npos) found += line;
  }
  if (messages) *messages += found;
  return found.empty();
}

bool CreateContainerFile(const char* outputFolder, cStdFile* file, const QnmMap& map, bool net, bool web) {
  cStdFile_SetPath(file, map.Path().c_str(), false);
  if (outputFolder && *outputFolder) {
    const std::string name = cStdFile_GetFileName(file) ? cStdFile_GetFileName(file) : "";
    cStdFile_SetPath(file, outputFolder, true);
    cStdFile_SetName(file, name.c_str());
  }
  // net decides before web: web without net still gives ".kwmap".
  cStdFile_SetExt(file, !net ? ".kwmap" : web ? ".kwweb" : ".kwnet");
  // A safe save: the new container replaces an older one only when closed.
  return cStdFile_OpenWrite(file, nullptr, true);
}

bool WriteMemberData(const char* compress, bool net, bool online, bool routerMember, std::int32_t ogl,
                     QnmCell* record, const char* extension, const cArray& data, cStdFile* file) {
  // -1 means no choice was made. An unknown text gives the same, so a misspelt option falls back
  // to the default rules below without an error.
  int choice = -1;
  if (compress) {
    if (writerSameText(compress, "ZIP")) choice = 3;
    else if (writerSameText(compress, "LZMA")) choice = 2;
    else if (writerSameText(compress, "LZF")) choice = 1;
    else if (writerSameText(compress, "NO")) choice = 0;
  }
  const std::uint32_t at = cStdFile_Tell(file);
  record->memberOffset = at;  // -1 when the position cannot be told
  record->cacheSlot = -1;
  record->memberSize = 0;
  record->reserved36 = 0;
  // An empty member is a success: its record has a position and size 0, and nothing is written.
  if (data.count == 0) return true;
  const bool small = data.count <= kContainerMemberBlock;
  int method = 0;
  // Outside net the listed extensions take the chosen method or else LZF (1), and other members
  // are stored plain. A null extension is in no list, so it is stored plain too.
  if (!net) {
    if (writerHasOneOf(extension, {".bcm", ".qnm", ".ndx", ".nch", ".nxi", ".nxy"})) method = choice >= 0 ? choice : 1;
  } else if (writerHasOneOf(extension, {".bcm", ".qnm", ".ndx", ".nch", ".nxi", ".nxy", ".ist", ".xml", ".tnm", ".sdt", ".elv"})) {
    // With no choice, small data gets LZMA (2) unless ogl is 0, and the rest gets ZIP (3). A
    // chosen LZF holds for 400000 bytes but turns into ZIP for 600000; "NO" holds at every size.
    if (choice < 0) method = small && ogl != 0 ? 2 : 3;
    else if (choice == 0) method = 0;
    else method = small ? choice : 3;
  }
  // Routers of an online container stay plain even when the rules above picked a method. This path
  // does not set kCellPacked, and the recorded size is the plain one.
  if ((online && routerMember) || method == 0) {
    record->memberSize = data.count;
    return cStdFile_WriteAll(file, data.items, data.count);
  }
  // Packed, then unpacked again and compared before a byte is written.
  cArray source, packed, check;
  cArray_Init(&source, 1, 4);
  cArray_Init(&packed, 1, 65536);
  cArray_Init(&check, 1, 65536);
  cArray_AttachFixed(&source, data.items, data.count);
  KwStreamMemory in(&source), out(&packed);
  bool ok = PackedStream_Write(static_cast<std::uint16_t>(method), &in, &out, kContainerMemberBlock);
  if (ok) {
    KwStreamMemory again(&packed), unpacked(&check);
    ok = again.Rewind() && PackedStream_Read(&again, &unpacked) && check.count == data.count &&
         std::memcmp(check.items, data.items, data.count) == 0;
  }
  if (ok) {
    record->memberSize = packed.count;
    record->flags |= catalog::kCellPacked;
    ok = cStdFile_WriteAll(file, packed.items, packed.count);
  }
  cArray_Free(&packed);
  cArray_Free(&check);
  return ok;
}

bool WriteContainer(QnmMap& map, const ContainerWriteOptions& options, cStdFile* file, bool* allCells,
                    std::string* messages) {
  if (allCells) *allCells = true;
  catalog::MapTables& t = map.tables();
  // The format value must still be 0 and is set to 1 at once. A second call on the same map object
  // therefore fails here, before the special cells could be appended twice.
  if (map.Field(kFieldVerFormat) != 0) return false;
  catalog::setValue(t, kFieldVerFormat, 1);

  // The header, with the time of writing from the clock.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  LocalTimeToParts(currentTime(), &year, &month, &day, &hour, &minute, &second);
  std::uint8_t header[kContainerHeaderSize] = {};
  platform::bytes::BytePutter put(header);
  put.bytes("PMWK", 4);
  put.u16le(options.net ? 5 : 2);
  put.u16le(static_cast<std::uint16_t>(packHours(year, month, day, hour)));
  put.u16le(static_cast<std::uint16_t>(map.Field(kFieldVersion)));
  put.u16le(static_cast<std::uint16_t>(map.Field(kFieldSubversion)));
  platform::bytes::storeU32le(header + 20, kContainerHeaderSize);
  platform::bytes::storeU32le(header + 96, 0xFFFFFFFFu);
  platform::bytes::storeU32le(header + 100, kContainerBuild);
  platform::bytes::storeU32le(header + 104, packMinutes(year, month, day, hour, minute));
  std::uint32_t flags = options.headerFlags | (map.CityNames() ? kWriterCityNames : 0);

  // The special members, each named by its first field and placed by its second.
  for (const auto& [nameField, positionField] : kWriterSpecialMembers) {
    QnmCell record;
    const std::int32_t value = map.Field(nameField);
    // -1 names nothing. The value of field 127 counts as a name only when a text of the pool
    // starts at that offset; otherwise its cell is appended without a name.
    const bool named = value != -1 && (nameField != kWriterElevationData ||
                                       catalog::textStartAt(t, static_cast<std::uint32_t>(value)) != nullptr);
    record.name = named ? static_cast<std::uint32_t>(value) : kNoText;
    record.kind = static_cast<std::int32_t>(nameField);
    catalog::setValue(t, positionField, static_cast<std::int32_t>(t.cells.count));
    if (!catalog::appendCell(t.cells, record)) return false;
  }
  // Members that become Bcm cells are named ".bcm" before any table is
  // written, so the name pool and the sorted index say what is stored.
  std::vector<bool> becomesBcm(t.cells.count, false);
  // Copied as strings, because the next loop edits the pool they come from while the archive still
  // knows the old names.
  std::vector<std::string> archiveNames(t.cells.count);
  for (std::uint32_t i = 0; i < t.cells.count; ++i) {
    QnmCell record;
    if (!catalog::readCell(t.cells, i, &record) || !writerTakesMember(t, record, options.net)) continue;
    archiveNames[i] = catalog::textAt(t, record.name);
    becomesBcm[i] = writerBecomesBcm(t, record, options.online);
  }
  // A separate pass, since cells can share a name. If cells 3 and 103 both say "Coverage.qnm" and
  // 3 were renamed at once, 103 would be seen as ".bcm", miss its conversion and lose its archive
  // name.
  for (std::uint32_t i = 0; i < t.cells.count; ++i) {
    QnmCell record;
    if (becomesBcm[i] && catalog::readCell(t.cells, i, &record)) writerRenameToBcm(t, record.name);
  }
  // The sorted member index: all member numbers by name, letter case ignored.
  std::vector<std::uint32_t> order(t.cells.count);
  std::iota(order.begin(), order.end(), 0u);
  const auto nameOf = [&](std::uint32_t i) {
    QnmCell cell;
    // A cell without a name sorts as empty text and so comes to the front; it still needs a place,
    // as the index lists every cell number.
    const char* text = catalog::readCell(t.cells, i, &cell) && cell.name != kNoText ? catalog::textAt(t, cell.name) : nullptr;
    return text ? text : "";
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return str_Compare(nameOf(a), nameOf(b), false, nullptr) < 0; });
  cArray_Free(&t.nameIndex);
  t.nameIndex.itemSize = 4;
  for (std::uint32_t number : order)
    if (!catalog::appendOffset(t.nameIndex, number)) return false;
  for (std::uint32_t field = 78; field <= 82; ++field)
    catalog::setValue(t, field, field == 78 ? year : field == 79 ? month : field == 80 ? day : field == 81 ? hour : minute);

  // The header goes here. It is written now without its refs, to take up its room, and again at
  // the end.
  const std::uint32_t start = cStdFile_Tell(file);
  // Indexed by place in the header, not by order of writing: 0 layers, 1 groups, 2 cells, 3 name
  // index, 4 texts, 5 wide, 6 values, 7 maps. The cells are written last of these.
  ArrayRef refs[8];
  bool ok = start != kStdFileFailure && cStdFile_WriteAll(file, header, kContainerHeaderSize) &&
            writerPutTable(file, t.layers, &refs[0]) && writerPutTable(file, t.groups, &refs[1]) &&
            writerPutTable(file, t.nameIndex, &refs[3]);
  // The name pool, packed with LZMA for online maps.
  if (ok && options.online) {
    cArray packed;
    cArray_Init(&packed, 1, 65536);
    cArray pool = t.texts;
    pool.owns = 0;
    KwStreamMemory in(&pool), out(&packed);
    ok = PackedStream_Write(2, &in, &out, kContainerMemberBlock) && writerPutSection(file, packed.items, packed.count, 1, &refs[4]);
    cArray_Free(&packed);
    flags |= kWriterPoolPacked;
    // The ref counts packed bytes, so the unpacked length is kept here.
    platform::bytes::storeU32le(header + 108, t.texts.count);
  } else if (ok) {
    ok = writerPutTable(file, t.texts, &refs[4]);
  }
  if (options.osmName) flags |= kWriterOsmName;
  ok = ok && writerPutTable(file, t.wide, &refs[5]);
  // Option texts, then the values with 91 stored as -1 (kept in memory).
  const std::pair<const char*, std::uint32_t> settings[] = {
      {options.scaleMax, 6}, {options.scaleCoeffRoads, 113}, {options.scaleCoeffTowns, 112}, {options.scaleTableType, 126}};
  // These go into the map's own values, so they must be set before the copy below is taken. A null
  // text leaves the value as the map had it.
  for (const auto& [text, field] : settings)
    if (text) catalog::setValue(t, field, writerOptionValue(text));
  if (ok) {
    std::vector<std::uint8_t> values(std::size_t(t.values.count) * 4);
    if (!values.empty()) std::memcpy(values.data(), t.values.items, values.size());
    if (t.values.count > kFieldReserved91) platform::bytes::storeU32le(values.data() + 4 * kFieldReserved91, 0xFFFFFFFFu);
    ok = writerPutSection(file, values.data(), t.values.count, 4, &refs[6]);
  }
  // This first copy of the member table reserves its room. No cell may be added after it, or the
  // longer table written at the end would run into the members.
  ok = ok && writerPutTable(file, t.maps, &refs[7]) && writerPutTable(file, t.cells, &refs[2]);

  // The members in member-table order.
  const std::string folder = options.looseFolder.empty() ? writerSourceFolder(map) : options.looseFolder;
  const std::int32_t ogl = writerOptionValue(options.ogl);
  cArray data;
  cArray_Init(&data, 1, 65536);
  for (std::uint32_t i = 0; ok && i < t.cells.count; ++i) {
    QnmCell record;
    catalog::readCell(t.cells, i, &record);
    if (!writerTakesMember(t, record, options.net)) continue;
    const bool toBcm = becomesBcm[i];
    // A cell is read from the archive under the name it had there.
    const std::string memberName = archiveNames[i];
    const char* extension = writerExtensionOf(memberName.c_str());
    const auto kind = static_cast<std::uint32_t>(record.kind);
    std::string loose;
    const bool haveLoose = catalog::looseCopyPath(folder.c_str(), memberName.c_str(), &loose);
    // Cleared for each member. A router for which the caller gave nothing thus ends as an empty
    // member of size 0, not as a copy of the previous one.
    cArray_Free(&data);
    bool produce = true;
    if (kind == kWriterResidentRouter || kind == kWriterLoadableRouter) {
      const cArray* given = kind == kWriterResidentRouter ? options.residentRouter : options.turnData;
      if (given && given->count) cArray_Assign(&data, given->count, given->items);
    } else if (kind == kWriterInfRouter && !options.online) {
      if (options.infRouterCell && options.infRouterCell->count)
        cArray_Assign(&data, options.infRouterCell->count, options.infRouterCell->items);
      if (options.cellParams) record.reserved52 = platform::bytes::loadU32le(options.cellParams + kWriterParameterAt);
    } else if (!extension) {
      produce = false;
    } else if (toBcm) {
      cArray cell;
      cArray_Init(&cell, 1, 65536);
      std::uint32_t parameter = 0;
      // A missing converter counts like a failed conversion.
      const bool converted = writerReadArchiveMember(map, memberName.c_str(), &cell) && options.convertCell &&
                             options.convertCell(memberName.c_str(), cell, &data, &parameter);
      cArray_Free(&cell);
      if (!converted) {
        if (writerSameText(memberName.c_str(), "Coverage.qnm") || writerSameText(memberName.c_str(), "InfRouter.qnm") ||
            writerSameText(memberName.c_str(), "SubRouter.qnm")) {
          if (messages) *messages += "\tError!. Cell '" + memberName + "' is not loaded from qnm.\n";
          ok = false;
          break;
        }
        if (messages)
          *messages += "\tWarning!. Cell '" + memberName + "' is not loaded from qnm. Probably has too big objects.\n";
        // The dropped cell is marked in the table with offset 0xFFFFFFFF and size 0, and writing
        // goes on with the next member.
        record.memberOffset = 0xFFFFFFFFu;
        record.memberSize = 0;
        if (allCells) *allCells = false;
        catalog::writeCell(t.cells, i, record);
        continue;
      }
      record.reserved52 = parameter;
    } else if (writerSameText(extension, ".ndx")) {
      produce = false;
    } else if (writerSameText(extension, ".ist") || writerHasOneOf(extension, {".tnm", ".poi", ".tsn", ".scm"})) {
      // A search the container would lose is an error, never a member left out.
      const bool street = writerSameText(extension, ".ist");
      // A ".ist" is taken from the loose file alone and needs searchConverted; the other kinds
      // prefer the loose file and fall back to the archive.
      const bool read = street ? options.searchConverted && haveLoose && writerReadLooseFile(loose, &data)
                               : (haveLoose && writerReadLooseFile(loose, &data)) ||
                                     writerReadArchiveMember(map, memberName.c_str(), &data);
      // The town search's default name ("<map>.tnm") may name no member.
      if (!read && kind == kFieldMapTowns && map.TownSearchByDefault()) continue;
      if (!read) {
        if (messages) *messages += "\tError!. Search '" + memberName + "' is not read.\n";
        ok = false;
        break;
      }
    } else if (writerSameText(extension, ".xml")) {
      // Needs a loose path, because the cache is built in that file; without one the member is
      // left out.
      produce = haveLoose && writerXmlMemberAsCache(map, memberName.c_str(), loose, &data);
    } else if (writerSameText(extension, ".DC3")) {
      // An ogl of 0 drops these members; with the option absent it is -1 and they are kept.
      produce = ogl != 0 && writerReadArchiveMember(map, memberName.c_str(), &data);
    } else {
      produce = writerReadArchiveMember(map, memberName.c_str(), &data);
    }
    if (!produce) continue;
    const bool router = kind == kWriterInfRouter || kind == kWriterSubRouter;
    // Read again from the pool: a converted cell is called ".bcm" there, while extension still
    // holds the archive's ".qnm".
    const char* storedName = catalog::textAt(t, record.name);
    // The record goes back into t.cells once the data is in the file, since the second copy of the
    // table takes its offsets and sizes from there.
    ok = WriteMemberData(options.compress, options.net, options.online, router, ogl, &record,
                         storedName ? writerExtensionOf(storedName) : extension, data, file) &&
         catalog::writeCell(t.cells, i, record);
  }
  cArray_Free(&data);

  // The member table again, now with offsets and sizes, then the header.
  ArrayRef cellsAgain;
  const std::uint32_t end = cStdFile_Tell(file);
  // Overwrites the reserved table in place with the same count and item size, so refs[2] stays
  // valid and cellsAgain is not used further.
  ok = ok && cStdFile_Seek(file, refs[2].offset ? refs[2].offset : end) && writerPutTable(file, t.cells, &cellsAgain);
  // Stored this late because the packed pool and the osmName option add bits after the header was
  // first written.
  platform::bytes::storeU32le(header + 88, flags);
  const float relief = options.haveReliefCoefficient ? options.reliefCoefficient : 1.0f;
  // The float goes in as its bit pattern: 1.0 is stored as 0x3F800000.
  platform::bytes::storeU32le(header + 128, std::bit_cast<std::uint32_t>(relief));
  // Eight refs of 8 bytes fill bytes 24 to 87, right up to the flags at 88.
  const std::uint32_t refAt[8] = {24, 32, 40, 48, 56, 64, 72, 80};
  for (std::uint32_t k = 0; k < 8; ++k) writerPutRef(header, refAt[k], refs[k]);
  // The finished header replaces the first one, then the position returns to the end of the
  // container.
  ok = ok && cStdFile_Seek(file, start) && cStdFile_WriteAll(file, header, kContainerHeaderSize) &&
       cStdFile_Seek(file, end);
  return ok;
}

// Reads the whole file back, so the file must be open for reading too, and its bytes must not
// change afterwards. The container has to start at offset 0, as the header is looked for there.
bool WriteContainerChecksum(cStdFile* file) {
  cArray bytes;
  cArray_Init(&bytes, 1, 4);
  bool ok = cStdFile_Seek(file, 0) && cStdFile_ReadAll(file, &bytes, false) && bytes.count >= kContainerHeaderSize;
  if (ok) {
    auto* data = static_cast<std::uint8_t*>(bytes.items);
    // Zeroed first so that the sum does not depend on an older checksum; whoever checks it must
    // clear bytes 16 to 19 the same way.
    platform::bytes::storeU32le(data + kWriterChecksumAt, 0);
    std::uint32_t sum = 0;
    Crc32_Update(bytes.count, &sum, data);
    platform::bytes::storeU32le(data + kWriterChecksumAt, sum);
    // The sum changes nothing beyond the header, so those bytes are enough to write back.
    ok = cStdFile_Seek(file, 0) && cStdFile_WriteAll(file, data, kContainerHeaderSize);
  }
  cArray_Free(&bytes);
  return ok;
}

}  // namespace kwlib::maptool

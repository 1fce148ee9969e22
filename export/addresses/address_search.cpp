/*
 * Builds the address search file of a package from its router cell and its "address" member, and
 * turns the outcome into a message and a result. BuildAddressSearch opens the package and calls
 * AddressIndexBuilder_Build, which lets an AddressIndexRun fill the caller's builder. The run
 * takes the objects in name order, groups them into streets under one representative object, and
 * finds crossings where the ends of runs share a point. As each street's crossings are complete,
 * its house blob, name record and word entries are appended. Sorting the words then fixes their
 * numbers, so the references between streets can be filled in only after it, just before the
 * tables are written.
 */
#include "export/addresses/address_search.h"

#include "codes/paperchart_codes.h"
#include "kwlib/workbench/map/qnm_map.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <span>
#include <string_view>

#include "kwlib/search/search_file.h"
#include "kwlib/search/street_split.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"

namespace {

namespace wb = kwlib::workbench;
using platform::bytes::loadU16le;
using platform::bytes::storeU16le;
using platform::bytes::storeU32le;

constexpr std::uint16_t kNameAttr = paper_chart::kAttrInformation;
constexpr std::uint16_t kStreetTagAttr = paper_chart::kAttrSourceTags;
constexpr std::uint16_t kContainingAreaAttr = paper_chart::kAttrTownOfRoad;
// Bytes of a street record before its name: the two middle coordinates and the blob position, 4
// bytes each. Must agree with what addStreet writes.
constexpr std::uint32_t kRecordHead = 12;
// Bytes of a house blob before its crossings: four box values of 4 bytes and two 16-bit counts.
// The crossing count is therefore at byte 16.
constexpr std::uint32_t kBlobHead = 20;
constexpr std::uint32_t kCrossingBytes = 12;
// A word entry as write() puts it out: 4 bytes for the record, 2 for the town and marks, 2 for the
// second code unit, 1 for the offset.
constexpr std::uint32_t kWordBytes = 9;
constexpr std::uint32_t kMaxWordOffset = 255;
// Set in a blob's crossing count while its crossings still hold object numbers; resolveCrossings
// clears it once they hold word entry numbers.
constexpr std::uint16_t kCrossingsPending = 0x8000;
// Marks in the top bits of a word's townFlags, whose low 12 bits are the town index. Comparisons
// of towns have to mask with 0xFFF.
constexpr std::uint16_t kManyHouses = 0x8000, kFewHouses = 0x4000;
constexpr std::uint32_t kManyHouseCount = 100, kFewHouseCount = 5;
constexpr std::uint16_t kTownMain = 2, kTownArea = 4;
// The largest value 12 bits can hold; a town index above it is clamped to it so that it cannot run
// into the house-count marks.
constexpr std::uint32_t kNoTownIndex = 4095;
// Slightly below 2^31 / pi: an angle of pi gives about 2147483647.99, which still fits 32 signed
// bits once the fraction is cut off.
constexpr double kRadiansToUnits = 683565275.5742564;
// Street sizes decide the order of equal words only when the smaller is under a fifth of the
// larger: 100 against 600 does (100 < 120), 150 against 600 does not.
constexpr double kLargeStreetRatio = 0.2;

// The street types skipped before a word, tried in this order.
constexpr const char16_t* kStreetTypes[] = {u"пр", u"пер", u"й", u"го", u"ая",  u"ый",   u"ий",  u"д",    u"я",
                                            u"наб", u"пл", u"ой", u"пр-д", u"ул", u"шос", u"шосс", u"улица"};


// A street type is skipped only when one of these follows it, so that a word which merely begins
// with the same letters is kept whole.
bool endsStreetType(char16_t c) { return c == u'.' || c == u'-' || c == u' ' || c == u'\r' || c == u'\n'; }
bool splitsWords(char16_t c) { return c == u' ' || c == u'-'; }

// Angle in 32-bit units, the fraction cut off towards zero. The condition is written as a negation
// so that NaN fails it too; converting such a value or one out of range to an integer would be
// undefined, so both give 0.
std::int32_t toAngle(double radians) {
  const double units = radians * kRadiansToUnits;
  if (!(units > -2147483648.0 && units < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(units);
}

// One name per object: its text attribute 102 and whether it counts as a
// street (148 starting with "#"); the containing area (17524) as text. The
// texts are the cell's own (its text pool lives as long as the cell): a copy
// of every object's name took as much memory as the rest of the search.
struct ObjectTexts {
  bool street = false;
  std::u16string_view name, area;
  bool hasArea = false;
};

// The first name text and the first area text win, while one tag text starting with "#" among
// several is enough. Items of another kind or with a null text are passed over.
ObjectTexts objectTexts(const std::vector<wb::AttributeItem>& items) {
  ObjectTexts texts;
  bool named = false, tagged = false;
  for (const wb::AttributeItem& item : items) {
    const bool text = item.kind == wb::kAttributeText && item.text != nullptr;
    if (item.code == kNameAttr && text && !named) {
      texts.name = item.text;
      named = true;
    } else if (item.code == kStreetTagAttr && text) {
      tagged = tagged || item.text[0] == u'#';
    } else if (item.code == kContainingAreaAttr && text && !texts.hasArea) {
      texts.area = item.text;
      texts.hasArea = true;
    }
  }
  // Both are needed: a tagged object without a name cannot be grouped, since streets are formed by
  // name.
  texts.street = named && tagged;
  return texts;
}

// The objects in name order, as the cell's sort gives them.
std::vector<std::uint32_t> sortedObjects(wb::KwDataCell* cell) {
  std::vector<std::uint32_t> order;
  std::uint32_t position = 0;
  for (std::int32_t object = cell->NextSorted(&position); object >= 0; object = cell->NextSorted(&position))
    order.push_back(static_cast<std::uint32_t>(object));
  return order;
}

// Every run of the object's parts, each as the points the cell stores and
// whether the object uses them reversed. False when a part cannot be read.
template <typename Visit>
bool forEachStoredRun(wb::KwDataCell* cell, std::uint32_t object, std::uint32_t parts, Visit visit) {
  // Runs of the parts before an unreadable one have already been visited when this returns false,
  // so a caller that ignores the result works with a partial object.
  for (std::uint32_t part = 0; part < parts; ++part) {
    if (!cell->SelectPart(object, part, nullptr)) return false;
    // The counter is NextRun's place within the part and has to start from 0 for each part.
    std::uint32_t counter = 0, flags = 0, count = 0;
    const wb::CellPoint* points = nullptr;
    while (cell->NextRun(object, part, &counter, nullptr, &flags, nullptr, &count, &points))
      visit(std::span<const wb::CellPoint>(points, count), (flags & wb::kRunReversed) != 0);
  }
  return true;
}

// Every run of every part of the object, each as its points in the
// direction the object uses it. False when a part cannot be read.
template <typename Visit>
bool forEachRun(wb::KwDataCell* cell, std::uint32_t object, Visit visit) {
  std::uint32_t parts = 0;
  // An object without geometry counts as read: no visits and true.
  if (cell->GetObjectInfo(object, &parts, nullptr, nullptr, nullptr) == 0) return true;
  // One buffer serves all runs and is overwritten by the next, so visit must copy whatever it
  // wants to keep. Reversing happens here because the points belong to the cell.
  std::vector<wb::CellPoint> run;
  return forEachStoredRun(cell, object, parts, [&](std::span<const wb::CellPoint> points, bool reversed) {
    run.assign(points.begin(), points.end());
    if (reversed) std::reverse(run.begin(), run.end());
    visit(run);
  });
}

// Merge sort that stays in bounds whatever the comparison answers (the
// word order is not transitive when street sizes decide).
template <typename T, typename Less>
void mergeSort(std::vector<T>* items, Less less) {
  // Works bottom-up: sorted pieces of width 1, 2, 4 and so on are merged in pairs into the buffer.
  // Five items take three passes. The bounds come from the widths alone, so an inconsistent
  // comparison can only give an odd order, where std::sort could run out of the array.
  std::vector<T> buffer(items->size());
  for (std::size_t width = 1; width < items->size(); width *= 2) {
    for (std::size_t low = 0; low < items->size(); low += 2 * width) {
      // Clamped for the last, shorter pair; when middle reaches the end there is no right half and
      // the left one is just copied.
      const std::size_t middle = std::min(low + width, items->size()), high = std::min(low + 2 * width, items->size());
      std::size_t a = low, b = middle, out = low;
      while (a < middle && b < high) buffer[out++] = less((*items)[b], (*items)[a]) ? (*items)[b++] : (*items)[a++];
      while (a < middle) buffer[out++] = (*items)[a++];
      while (b < high) buffer[out++] = (*items)[b++];
    }
    // The merged pass becomes the input of the next one, and after the last pass the result is in
    // items.
    items->swap(buffer);
  }
}

// The state of one build. Whatever the file needs goes into the caller's builder, which must
// outlive the run; what is kept here serves only the steps in between and goes away with it.
class AddressIndexRun {
 public:
  AddressIndexRun(AddressIndexBuilder* builder, wb::MapSet* set, std::int32_t mapIndex)
      : b(*builder), m_set(set), m_mapIndex(mapIndex) {}
  // The sort is freed through the cell while the cursor still holds it, so this has to come before
  // the cursor is freed. Being in the destructor, it covers the early returns of run() and a
  // failed allocation as well.
  ~AddressIndexRun() {
    if (m_cursor.cell) m_cursor.cell->FreeSort();
    wb::CellCursor_Free(&m_cursor);
  }

  int run();

 private:
  bool loadRouterCell();
  void addMainTown();
  void readAddressMember();
  bool groupStreets();
  bool splitStreet(const std::vector<std::uint32_t>& objects);
  bool finishGroup(const std::vector<std::uint32_t>& street);
  void indexVertices();
  bool findCrossings();
  bool addStreet(std::uint32_t representative);
  std::int32_t townIndex(std::u16string name);
  void sortWords();
  void mapObjects();
  bool resolveCrossings();
  bool write();

  // Whether an object's runs were walked, and whether every part was read.
  enum class RunsWalked : std::uint8_t { kNot, kWhole, kPartUnread };
  // What the cell tells of an object's geometry (its kind, 0 for none, its
  // parts and its box when it has one), asked once: each asking decodes an
  // edge's points for the box. With the ends of its runs once walked.
  struct Geometry {
    // Filled by geometryOf at the first question. 0 is an answer of its own (no geometry), hence
    // -1 for the unasked state.
    std::int8_t kind = -1;  // not asked yet
    bool boxed = false;
    RunsWalked runs = RunsWalked::kNot;
    std::uint32_t parts = 0;
    // An index and not a pointer, because m_runEnds may move when later objects add their ends.
    std::uint32_t firstRunEnds = 0, runEndsCount = 0;  // in m_runEnds
    wb::CellBox box{};
  };
  struct RunEnds {
    wb::CellPoint front, back;
  };
  // The reference points into m_geometry and would dangle if that grew. run() sizes it for the
  // whole cell beforehand, so the resize here does not happen for objects of the cell.
  Geometry& geometryOf(std::uint32_t object) {
    if (m_geometry.size() <= object) m_geometry.resize(object + 1u);
    Geometry& geometry = m_geometry[object];
    if (geometry.kind >= 0) return geometry;
    const wb::CellBox* box = nullptr;
    geometry.kind = static_cast<std::int8_t>(m_cell->GetObjectInfo(object, &geometry.parts, nullptr, &box, nullptr));
    // The box is copied by value below and may be used only when this is true; otherwise it stays
    // zero.
    geometry.boxed = geometry.kind != 0 && box != nullptr;
    if (geometry.boxed) geometry.box = *box;
    return geometry;
  }
  // The first and last point of every run of the object's parts that has
  // points, in the direction the object uses it, as visit(front, back). The
  // runs are decoded once: the crossings' index and their look-ups both walk
  // every street object's ends. False when a part cannot be read (the ends
  // before it are given).
  template <typename Visit>
  bool forEachRunEnds(std::uint32_t object, Visit visit) {
    Geometry& geometry = geometryOf(object);
    if (geometry.runs == RunsWalked::kNot) {
      // An object's ends are stored in one stretch from here on, because its walk finishes before
      // another object's begins.
      const auto first = static_cast<std::uint32_t>(m_runEnds.size());
      const bool whole =
          geometry.kind == 0 ||
          forEachStoredRun(m_cell, object, geometry.parts, [&](std::span<const wb::CellPoint> points, bool reversed) {
            // A run without points has no first or last one, and front() of an empty span is
            // undefined.
            if (points.empty()) return;
            m_runEnds.push_back(reversed ? RunEnds{points.back(), points.front()} : RunEnds{points.front(), points.back()});
          });
      // An unreadable part is remembered too: later calls repeat the same partial ends and the
      // same false without decoding again.
      geometry.runs = whole ? RunsWalked::kWhole : RunsWalked::kPartUnread;
      geometry.firstRunEnds = first;
      geometry.runEndsCount = static_cast<std::uint32_t>(m_runEnds.size()) - first;
    }
    for (std::uint32_t k = 0; k < geometry.runEndsCount; ++k) {
      const RunEnds& ends = m_runEnds[geometry.firstRunEnds + k];
      visit(ends.front, ends.back);
    }
    return geometry.runs == RunsWalked::kWhole;
  }

  // The representative of the object's street, or -1 for an object that belongs to none.
  std::int32_t streetOf(std::uint32_t object) const {
    return object < b.objects.size() ? b.objects[object].representative : -1;
  }
  wb::ViewPoint toGeo(wb::CellPoint point) const {
    wb::ViewPoint out;
    wb::MapView_ProjectOffsetPoint(&m_cursor.view, {point.x, point.y}, &out);
    return out;
  }
  std::u16string textOf(const char* text) const {
    // One unit for each byte and two to spare, filled with zeros, so there is room for the ending
    // zero.
    std::vector<char16_t> wide(std::strlen(text) + 2);
    wb::CodePageToWideSimple(m_codePage, text, -1, wide.data(), static_cast<std::int32_t>(wide.size()));
    return wide.data();
  }

  AddressIndexBuilder& b;
  wb::MapSet* m_set;
  std::int32_t m_mapIndex;
  wb::QnmMap* m_map = nullptr;
  wb::CellCursor m_cursor;
  wb::KwDataCell* m_cell = nullptr;
  // Used when the package names no positive code page of its own.
  std::uint32_t m_codePage = 1251;
  std::vector<std::uint32_t> m_order;
  std::vector<std::uint32_t> m_streetOrder;  // the street objects, each street's together
  std::vector<ObjectTexts> m_texts;  // by object
  std::vector<Geometry> m_geometry;  // by object
  std::vector<RunEnds> m_runEnds;
  struct Vertex {
    std::uint32_t object;
    std::int32_t x, y;
  };
  // Shared by the sort in indexVertices and the binary search in findCrossings; with two different
  // orders the search would miss points.
  static bool positionBefore(const Vertex& p, const Vertex& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; }
  std::vector<Vertex> m_vertices;
  // In cell units; sortWords uses it to put a much larger street first.
  std::vector<std::uint32_t> m_streetSize;     // by representative: width + height
  // The name without its part in parentheses. Word positions count in this text, not in m_texts.
  std::vector<std::u16string> m_recordNames;  // by representative: the name its record holds
};

// The order of the steps matters. The member's entries must be on the objects before groupStreets
// picks representatives, all representatives must be known before crossings are looked up, and
// words must be sorted before anything refers to them by number. The early returns hand back the
// builder's status, which AddressIndexBuilder_Build sets to kAddressIndexFailed at the start.
int AddressIndexRun::run() {
  m_map = wb::MapSet_GetMap(m_set, m_mapIndex);
  if (m_map == nullptr) return b.status;
  wb::QnmValue value;
  if (m_map->GetValue(wb::kSlotAddressSystem, &value) && value.kind == wb::kValueInteger && value.integer == 1) b.systemType = 5;
  if (m_map->GetValue(wb::kSlotCodePage, &value) && value.kind == wb::kValueInteger && value.integer > 0)
    m_codePage = static_cast<std::uint32_t>(value.integer);
  wb::CellCursor_Init(&m_cursor);
  if (!loadRouterCell()) return b.status;
  const std::uint32_t objects = static_cast<std::uint32_t>(std::max(0, m_cell->GetParameters().objectCount));
  // Sized before the sort, because the callback below fills it by object number and drops numbers
  // outside it.
  m_texts.resize(objects);
  // The sort reads every object's attributes: the texts are taken then.
  const auto takeTexts = [&](std::uint32_t object, const std::vector<wb::AttributeItem>& items) {
    if (object < m_texts.size()) m_texts[object] = objectTexts(items);
  };
  if (!m_cell->SortByAttribute(kNameAttr, takeTexts)) return b.status;
  addMainTown();
  b.objects.assign(objects, AddressIndexBuilder::RoadObject{});
  m_recordNames.resize(objects);
  // Sized once: grown object by object, every doubling took fresh pages.
  m_geometry.resize(objects);
  m_streetSize.assign(objects, 0);
  // Needs b.objects at full size, since an entry's key is checked against it and then used as its
  // index.
  readAddressMember();
  m_order = sortedObjects(m_cell);
  if (!groupStreets()) {
    b.status = kAddressIndexFailed;
    return b.status;
  }
  indexVertices();
  if (!findCrossings()) {
    // A part that could not be read has its own message, so its status must not be replaced by the
    // general failure.
    if (b.status != kAddressIndexBadPart) b.status = kAddressIndexFailed;
    return b.status;
  }
  sortWords();
  mapObjects();
  if (b.memberRead)
    for (const AddressMemberEntry& entry : b.entries) {
      const std::vector<AddressMemberHouse> houses = AddressMember_Houses(b.address, static_cast<std::uint32_t>(b.entries.size()), entry);
      // A first latitude of FLT_MAX marks the member as faulty. The file is written all the same;
      // toAngle has already stored such a position as 0, being far out of range.
      if (!houses.empty() && houses.front().latitude == FLT_MAX) b.status = kAddressIndexMemberBugs;
    }
  if (!resolveCrossings()) {
    b.status = kAddressIndexFailed;
    return b.status;
  }
  // Still "failed" here means that nothing was noted on the way, so it becomes "written". Notes
  // such as faulty member entries or empty names are kept, and only a failed write replaces them.
  if (b.status == kAddressIndexFailed) b.status = kAddressIndexWritten;
  if (!write()) b.status = kAddressIndexWriteFailed;
  return b.status;
}

bool AddressIndexRun::loadRouterCell() {
  if (!wb::CellCursor_LoadSlotCell(&m_cursor, m_set, m_mapIndex, wb::kSlotInfRouter) || m_cursor.cell == nullptr) {
    b.status = kAddressIndexNoRouter;
    return false;
  }
  // Borrowed from the cursor, so valid only until the destructor frees it.
  m_cell = m_cursor.cell;
  return true;
}

// Makes town 0, which every street without a town in parentheses gets. It is added even when the
// package names no main town, with an empty name, so index 0 is valid. The name is normalized as
// in townIndex, so that a street naming the main town in parentheses finds this one.
void AddressIndexRun::addMainTown() {
  wb::QnmValue value;
  std::u16string name;
  if (m_map->GetValue(wb::kSlotMainTown, &value) && value.kind == wb::kValueText && value.text) name = textOf(value.text);
  NormalizeTownName(&name);
  b.towns.push_back(AddressIndexBuilder::Town{0, kTownMain, 0, 0});
  b.townNames = name;
  b.townNames.push_back(0);
  b.townOrder = {0};
  b.currentTown = 0;
}

// Ties the member's house lists to road objects. A package without the member is no error:
// memberRead stays false and the streets are written without houses.
void AddressIndexRun::readAddressMember() {
  if (!m_map->ReadMemberBytes("address", &b.address)) return;
  b.memberRead = true;
  // When the entry table itself cannot be read, all entries are dropped and the build goes on
  // without houses.
  if (!AddressMember_ReadEntries(b.address, &b.entries)) {
    b.entries.clear();
    b.status = kAddressIndexMemberBugs;
    return;
  }
  const auto count = static_cast<std::uint32_t>(b.entries.size());
  for (std::uint32_t e = 0; e < count; ++e) {
    const AddressMemberEntry& entry = b.entries[e];
    // Checked before use: the key becomes an index and the list is read from the member's bytes. A
    // bad entry is skipped and noted, the others still count.
    if (entry.key >= b.objects.size() || !AddressMember_ListInside(b.address, count, entry)) {
      b.status = kAddressIndexMemberBugs;
      continue;
    }
    // With two entries for one key the later one replaces the earlier.
    b.objects[entry.key].addressEntry = static_cast<std::int32_t>(e);
    // One "->" in any list turns off the sorting by house number in addStreet for all streets. A
    // range stands right before its end house, and sorting would part them.
    for (const AddressMemberHouse& house : AddressMember_Houses(b.address, count, entry))
      b.keepHouseOrder = b.keepHouseOrder || house.text.find("->") != std::string::npos;
  }
}

// Consecutive street objects of one name (letter case counts) form a street;
// a name of more objects than a street takes becomes several. The order
// keeps the street objects only, each street's together: the crossings are
// looked up street by street in it.
bool AddressIndexRun::groupStreets() {
  // Works because m_order is sorted by name, so equal names are neighbours: a group is closed when
  // an object with another name arrives, and once more after the loop.
  std::vector<std::uint32_t> street;
  const auto finish = [&] {
    const bool made = street.size() <= kAddressStreetMaxObjects ? finishGroup(street) : splitStreet(street);
    street.clear();
    return made;
  };
  for (const std::uint32_t object : m_order) {
    // Objects that are no streets are passed over without closing the group, so one lying between
    // two street objects of the same name does not split them.
    if (object >= m_texts.size() || !m_texts[object].street) continue;
    // The open group has to be finished before the object is added, or the object would go into
    // the street of the previous name.
    if (!street.empty() && m_texts[street.front()].name != m_texts[object].name && !finish()) return false;
    street.push_back(object);
  }
  if (!street.empty() && !finish()) return false;
  // finishGroup has filled the new order. findCrossings takes a change of representative as the
  // end of a street, so the objects of a street must stay together here.
  m_order = std::move(m_streetOrder);
  return true;
}

// Hands the run ends of every object to SplitLargeStreet and finishes each resulting set as a
// street of its own, with its own representative. The result of the walk is not checked here:
// findCrossings walks the same objects later and stops the build on an unreadable part.
bool AddressIndexRun::splitStreet(const std::vector<std::uint32_t>& objects) {
  std::vector<std::vector<StreetEnd>> ends(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k)
    forEachRunEnds(objects[k], [&](wb::CellPoint front, wb::CellPoint back) {
      ends[k].push_back(StreetEnd{front.x, front.y});
      ends[k].push_back(StreetEnd{back.x, back.y});
    });
  const std::vector<std::vector<std::uint32_t>> streets = SplitLargeStreet(ends, kAddressStreetMaxObjects);
  std::vector<std::uint32_t> street;
  for (const std::vector<std::uint32_t>& positions : streets) {
    street.clear();
    // The sets hold positions in objects, not object numbers, and are turned back here.
    for (const std::uint32_t k : positions) street.push_back(objects[k]);
    if (!finishGroup(street)) return false;
  }
  // Kept for the warnings of BuildAddressSearch.
  b.splitStreets.push_back(AddressIndexBuilder::SplitStreet{std::u16string(m_texts[objects.front()].name),
                                                            static_cast<std::uint32_t>(objects.size()),
                                                            static_cast<std::uint32_t>(streets.size())});
  return true;
}

// Makes one street of the objects: chooses the representative, joins the boxes, and stores the
// shape and size under it. The representative's number then stands for the street in all later
// steps, including the crossings and house lists.
bool AddressIndexRun::finishGroup(const std::vector<std::uint32_t>& street) {
  wb::CellBox bounds{};
  bool first = true;
  // The first object stands for the street unless one has a house list; addStreet reads the list
  // of the representative alone, so the choice must fall on an object that has one.
  std::uint32_t representative = street.front();
  int withAddress = 0;
  for (const std::uint32_t object : street) {
    const Geometry& geometry = geometryOf(object);
    if (geometry.boxed) {
      const wb::CellBox& box = geometry.box;
      // The first box replaces the zero box instead of being joined with it; otherwise the street
      // would stretch to the cell's origin.
      bounds = first ? box
                     : wb::CellBox{std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0), std::max(bounds.x1, box.x1),
                                   std::max(bounds.y1, box.y1)};
      first = false;
    }
    if (b.objects[object].addressEntry >= 0) {
      representative = object;
      ++withAddress;
    }
  }
  // Of several lists in one street only the last one's houses reach the file, which is reported as
  // a fault of the member.
  if (withAddress > 1) b.status = kAddressIndexMemberBugs;
  m_streetOrder.insert(m_streetOrder.end(), street.begin(), street.end());
  for (const std::uint32_t object : street) b.objects[object].representative = static_cast<std::int32_t>(representative);
  wb::CellPoint middle{};
  // The middle of the representative's own line, not of the whole street. Without any segment it
  // stays at 0, 0.
  StreetMiddlePoint(m_cell, representative, &middle);
  const wb::ViewPoint a = toGeo({bounds.x0, bounds.y0}), c = toGeo({bounds.x1, bounds.y1}), m = toGeo(middle);
  b.objects[representative].shape = static_cast<std::int32_t>(b.shapes.size());
  // Smaller and larger values are chosen anew, because the projection may turn an axis around and
  // swap the corners.
  b.shapes.push_back(AddressIndexBuilder::Shape{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x),
                                                std::max(a.y, c.y), m.x, m.y});
  if (m_streetSize.size() <= representative) m_streetSize.resize(representative + 1u, 0);
  // Width plus height, summed in 64 bits since two 32-bit spans can pass 32 bits, then capped. A
  // box 300 wide and 200 high has size 500.
  m_streetSize[representative] =
      static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(bounds.x1) - bounds.x0 + std::int64_t(bounds.y1) -
                                                            bounds.y0,
                                                        UINT32_MAX));
  return true;
}

// The ends of every run of the street objects' lines, sorted by position
// (y, then x; in the order found within one point): a crossing is looked up
// by its exact point, and many ends share a y (a map of strips side by side).
void AddressIndexRun::indexVertices() {
  // Sized once, for as many runs as the cell has edges (street objects'
  // runs seldom pass them): only the pages filled are touched, where growing
  // by doubling copied them into fresh ones.
  const auto edges = static_cast<std::size_t>(std::max(0, m_cell->GetParameters().edgeCount));
  m_runEnds.reserve(edges);
  // Two per run, its first and its last point.
  m_vertices.reserve(2 * edges);
  for (std::uint32_t object = 0; object < b.objects.size(); ++object) {
    if (b.objects[object].representative < 0 || geometryOf(object).kind != 2) continue;
    // A run that begins where the one before ended adds only its end: a
    // second entry of the object at a point finds no other street.
    bool haveLast = false;
    wb::CellPoint last{};
    forEachRunEnds(object, [&](wb::CellPoint front, wb::CellPoint back) {
      // Joined runs P-Q and Q-R give the entries P, Q, R and not Q twice. last starts anew for
      // each object, so a point shared by two objects is entered for both.
      if (!haveLast || front.x != last.x || front.y != last.y) m_vertices.push_back(Vertex{object, front.x, front.y});
      m_vertices.push_back(Vertex{object, back.x, back.y});
      last = back;
      haveLast = true;
    });
  }
  std::stable_sort(m_vertices.begin(), m_vertices.end(), positionBefore);
}

// Walks the streets one after another and collects for each the other streets having a run end at
// exactly the same point. Lines that cross between run ends are not found. When the representative
// changes, the finished street goes to addStreet, which needs its crossings complete.
bool AddressIndexRun::findCrossings() {
  // Sized for all objects at once and not resized afterwards, so the pointer to the current
  // street's list stays valid.
  b.crossingsOfStreet.assign(b.objects.size(), {});
  std::int32_t current = -1;
  std::vector<AddressIndexBuilder::Crossing>* crossings = nullptr;
  const auto lookUp = [&](wb::CellPoint point) {
    // The 0 for the object is only a filler, since positionBefore compares the coordinates alone.
    const Vertex at{0, point.x, point.y};
    const auto low = std::lower_bound(m_vertices.begin(), m_vertices.end(), at, positionBefore);
    for (auto it = low; it != m_vertices.end() && it->y == point.y && it->x == point.x; ++it) {
      const std::int32_t other = streetOf(it->object);
      if (other < 0 || other == current) continue;
      // Two streets that meet several times get one crossing, at the point found first.
      if (std::any_of(crossings->begin(), crossings->end(),
                      [&](const AddressIndexBuilder::Crossing& c) { return c.representative == other; }))
        continue;
      const wb::ViewPoint geo = toGeo(point);
      // Holds the other street's representative for now; its word entry number exists only after
      // sorting.
      crossings->push_back(AddressIndexBuilder::Crossing{other, geo.y, geo.x});
    }
  };
  for (const std::uint32_t object : m_order) {
    const std::int32_t street = streetOf(object);
    if (street < 0) continue;
    if (street != current) {
      if (current >= 0 && !addStreet(static_cast<std::uint32_t>(current))) return false;
      current = street;
      crossings = &b.crossingsOfStreet[static_cast<std::size_t>(street)];
    }
    bool havePrevious = false;
    wb::CellPoint previous{};
    const bool read = forEachRunEnds(object, [&](wb::CellPoint front, wb::CellPoint back) {
      // A run that starts where the previous one ended needs no second look-up, as that point has
      // just been searched.
      if (!havePrevious || front.x != previous.x || front.y != previous.y) lookUp(front);
      lookUp(back);
      previous = back;
      havePrevious = true;
    });
    if (!read) {
      b.status = kAddressIndexBadPart;
      return false;
    }
  }
  // The last street has no successor to close it. With no streets at all this is a success, and
  // the file is written with empty street tables.
  return current < 0 || addStreet(static_cast<std::uint32_t>(current));
}

// Finds the town by name without regard to case, or adds it. townOrder lists the towns by name for
// the binary search, while b.towns itself only grows at its end, so an index already given to a
// street stays valid.
std::int32_t AddressIndexRun::townIndex(std::u16string name) {
  NormalizeTownName(&name);
  const auto found = std::lower_bound(b.townOrder.begin(), b.townOrder.end(), name, [&](std::uint32_t t, const std::u16string& key) {
    return SearchText_CompareNoCase(b.townNames.c_str() + b.towns[t].namePosition, key) < 0;
  });
  if (found != b.townOrder.end() && SearchText_CompareNoCase(b.townNames.c_str() + b.towns[*found].namePosition, name) == 0)
    return static_cast<std::int32_t>(*found);
  const auto index = static_cast<std::uint32_t>(b.towns.size());
  b.towns.push_back(AddressIndexBuilder::Town{0xFFFFFFFF, 0, 0, static_cast<std::uint32_t>(b.townNames.size())});
  b.townNames += name;
  b.townNames.push_back(0);
  // Inserted where the search ended, which keeps townOrder sorted for the next call.
  b.townOrder.insert(found, index);
  return static_cast<std::int32_t>(index);
}

// Appends one street to the tables: its blob with box, crossings and houses, its record with
// middle point, blob position and name, and a word entry for each word. A name such as "Long
// (Hill)" is stored as "Long" with the town "Hill".
bool AddressIndexRun::addStreet(std::uint32_t representative) {
  AddressIndexBuilder::RoadObject& road = b.objects[representative];
  const ObjectTexts& texts = m_texts[representative];
  // One name at or over the limit fails the whole build, not just this street.
  if (texts.name.size() >= kAddressMaxNameChars) return false;
  std::u16string name(texts.name);
  std::int32_t town = b.currentTown;
  const std::size_t open = name.find(u'(');
  if (open != std::u16string::npos) {
    std::size_t close = name.find(u')', open);
    // Without a closing parenthesis everything after the opening one is the town.
    if (close == std::u16string::npos) close = name.size();
    const std::u16string inside = name.substr(open + 1, close - open - 1);
    // Cuts the rest of the name too, including any text after the closing parenthesis; the blanks
    // left at the end go next.
    name.erase(open);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    town = townIndex(SearchText_SkipSeparators(inside.c_str()));
    if (texts.hasArea) {
      const std::int32_t area = townIndex(std::u16string(texts.area));
      b.towns[static_cast<std::size_t>(area)].flags |= kTownArea;
      // Stored as the index plus 1, because a new town starts with 0, meaning no area.
      b.towns[static_cast<std::size_t>(town)].area = static_cast<std::uint16_t>(area + 1);
    }
  }
  // The house blob.
  const auto blob = static_cast<std::uint32_t>(b.blobs.size());
  const AddressIndexBuilder::Shape& shape = b.shapes[static_cast<std::size_t>(road.shape)];
  const std::vector<AddressIndexBuilder::Crossing>& crossings = b.crossingsOfStreet[representative];
  std::vector<AddressMemberHouse> houses;
  if (road.addressEntry >= 0)
    houses = AddressMember_Houses(b.address, static_cast<std::uint32_t>(b.entries.size()),
                                  b.entries[static_cast<std::size_t>(road.addressEntry)]);
  if (!b.keepHouseOrder)
    std::stable_sort(houses.begin(), houses.end(), [](const AddressMemberHouse& x, const AddressMemberHouse& y) {
      // Compares the leading number first, so "2" comes before "10", and the text for equal
      // numbers, so "10" comes before "10a". A text without a leading number counts as 0 and goes
      // to the front.
      const long p = std::strtol(x.text.c_str(), nullptr, 10), q = std::strtol(y.text.c_str(), nullptr, 10);
      return p != q ? p < q : x.text < y.text;
    });
  platform::bytes::ByteWriter out;
  for (const std::int32_t value : {shape.west, shape.south, shape.east, shape.north}) out.i32le(value);
  // Three crossings are written as 0x8003, none as 0. The mark tells resolveCrossings that the
  // numbers below still need replacing.
  out.u16le(static_cast<std::uint16_t>((crossings.size() & 0x7FFF) | (crossings.empty() ? 0 : kCrossingsPending)));
  out.u16le(static_cast<std::uint16_t>(std::min<std::size_t>(houses.size(), 0xFFFF)));
  for (const AddressIndexBuilder::Crossing& crossing : crossings) {
    // A placeholder of the same size as the final word entry number, so resolveCrossings can
    // overwrite it in place without moving anything in the blob.
    out.u32le(static_cast<std::uint32_t>(crossing.representative));
    out.i32le(crossing.latitude);
    out.i32le(crossing.longitude);
  }
  for (const AddressMemberHouse& house : houses) {
    // Houses hold longitude before latitude, the crossings above latitude before longitude.
    out.i32le(toAngle(house.longitude));
    out.i32le(toAngle(house.latitude));
    out.bytes(house.text.data(), house.text.size());
    // The ending zero separates the houses, whose entries differ in length with their texts.
    out.u8(0);
  }
  const std::vector<std::byte> blobBytes = out.take();
  const auto* blobData = reinterpret_cast<const std::uint8_t*>(blobBytes.data());
  b.blobs.insert(b.blobs.end(), blobData, blobData + blobBytes.size());
  // Goes into the header as the buffer size for a house block.
  b.longestBlob = std::max(b.longestBlob, static_cast<std::uint32_t>(blobBytes.size()));
  if (b.blobOfStreet.size() <= representative) {
    b.blobOfStreet.resize(representative + 1u, 0xFFFFFFFF);
    b.houseCountOfStreet.resize(representative + 1u, 0);
  }
  b.blobOfStreet[representative] = blob;
  b.houseCountOfStreet[representative] = static_cast<std::uint32_t>(houses.size());
  // The record.
  const auto record = static_cast<std::uint32_t>(b.streetRecords.size());
  platform::bytes::ByteWriter head;
  head.i32le(shape.middleLatitude);
  head.i32le(shape.middleLongitude);
  head.u32le(blob);
  for (const char16_t c : name) head.u16le(c);
  head.u16le(0);
  const std::vector<std::byte> recordBytes = head.take();
  const auto* recordData = reinterpret_cast<const std::uint8_t*>(recordBytes.data());
  b.streetRecords.insert(b.streetRecords.end(), recordData, recordData + recordBytes.size());
  b.longestRecord = std::max(b.longestRecord, static_cast<std::uint32_t>(recordBytes.size()));
  road.record = record;
  m_recordNames[representative] = name;
  // The words.
  const auto townFlags = static_cast<std::uint16_t>(std::min<std::uint32_t>(static_cast<std::uint32_t>(town), kNoTownIndex));
  std::vector<std::uint32_t> positions = AddressStreetWords(name);
  if (positions.empty()) {
    // A name that yields no words still gets one entry at its start. Without an entry the street
    // would have no first word, and resolveCrossings would fail for any street crossing it.
    positions.push_back(0);
    b.status = kAddressIndexEmptyNames;
  }
  for (const std::uint32_t position : positions) {
    AddressIndexBuilder::Word word;
    word.record = record;
    word.representative = static_cast<std::int32_t>(representative);
    word.townFlags = townFlags;
    // Byte offset of the word within the record: the word at character 5 lies at 12 + 2 * 5 = 22.
    // AddressStreetWords passes over words beyond 255, the most this byte can hold.
    word.offset = static_cast<std::uint8_t>(kRecordHead + 2 * position);
    word.position = position;
    b.words.push_back(word);
  }
  return true;
}

// Orders the entries by the name from the word to its end, then by town, then by size if the sizes
// differ much, and last by the whole name.
void AddressIndexRun::sortWords() {
  const auto nameOf = [&](const AddressIndexBuilder::Word& w) -> std::u16string_view {
    return m_recordNames[static_cast<std::size_t>(w.representative)];
  };
  const auto sizeOf = [&](const AddressIndexBuilder::Word& w) {
    return m_streetSize[static_cast<std::size_t>(w.representative)];
  };
  mergeSort(&b.words, [&](const AddressIndexBuilder::Word& x, const AddressIndexBuilder::Word& y) {
    const std::u16string_view p = nameOf(x), q = nameOf(y);
    // Limited to the name's length, since substr throws for a start beyond the end.
    if (const int c = SearchText_CompareNoCase(p.substr(std::min<std::size_t>(x.position, p.size())),
                                               q.substr(std::min<std::size_t>(y.position, q.size())));
        c != 0)
      return c < 0;
    if ((x.townFlags & 0xFFF) != (y.townFlags & 0xFFF)) return (x.townFlags & 0xFFF) < (y.townFlags & 0xFFF);
    const std::uint32_t s = sizeOf(x), t = sizeOf(y);
    // This is what makes the order inconsistent: of sizes 100, 300 and 600, only 100 and 600
    // differ enough to be decided by size, while the other two pairs go by name. Hence mergeSort
    // and not a standard sort.
    if (std::min(s, t) < kLargeStreetRatio * std::max(s, t)) return s > t;
    return SearchText_CompareNoCase(p, q) < 0;
  });
}

// Each street's first word entry, and the record offsets in the entries.
void AddressIndexRun::mapObjects() {
  for (std::size_t k = 0; k < b.words.size(); ++k) {
    AddressIndexBuilder::RoadObject& road = b.objects[static_cast<std::size_t>(b.words[k].representative)];
    // Entries are visited in their final order, so the first one met is the street's lowest
    // number. The words must not be moved after this.
    if (road.firstWord < 0) road.firstWord = static_cast<std::int32_t>(k);
    b.words[k].record = road.record;
  }
  // The value for objects that belong to no street; the others lead to the first word entry of
  // their street.
  b.objectMap.assign(b.objects.size(), 0xFFFFFFFF);
  for (std::size_t object = 0; object < b.objects.size(); ++object) {
    const std::int32_t representative = b.objects[object].representative;
    if (representative >= 0 && b.objects[static_cast<std::size_t>(representative)].firstWord >= 0)
      b.objectMap[object] = static_cast<std::uint32_t>(b.objects[static_cast<std::size_t>(representative)].firstWord);
  }
}

// The second code unit of every word; the house-count marks on the first
// entry of each street with crossings; crossings sorted by the crossing
// street's name and pointed at its first word entry.
bool AddressIndexRun::resolveCrossings() {
  // Goes through the words, though the crossings belong to streets: the first word of a street
  // replaces the crossings and clears the mark, and its further words find it cleared and get just
  // their second code unit.
  for (AddressIndexBuilder::Word& word : b.words) {
    const auto representative = static_cast<std::size_t>(word.representative);
    const std::u16string& name = m_recordNames[representative];
    word.second = word.position + 1 < name.size() ? name[word.position + 1] : 0;
    const std::uint32_t blob = b.blobOfStreet[representative];
    // The count lies behind the four box values. The pointer holds throughout the pass because the
    // blobs no longer grow.
    std::uint8_t* countAt = b.blobs.data() + blob + 16;
    const std::uint16_t crossingCount = loadU16le(countAt);
    if ((crossingCount & kCrossingsPending) == 0) continue;
    const std::uint32_t houses = b.houseCountOfStreet[representative];
    // Over 100 houses sets one mark, under 5 the other; from 5 to 100 neither is set.
    if (houses > kManyHouseCount) word.townFlags |= kManyHouses;
    if (houses < kFewHouseCount) word.townFlags |= kFewHouses;
    // Cleared at once, 0x8003 becoming 3, which is also the plain count the file needs.
    storeU16le(countAt, crossingCount & 0x7FFF);
    std::vector<AddressIndexBuilder::Crossing> crossings = b.crossingsOfStreet[representative];
    // Sorts a copy by the full names as in the cell, including any part in parentheses.
    std::stable_sort(crossings.begin(), crossings.end(), [&](const auto& p, const auto& q) {
      return SearchText_CompareNoCase(m_texts[static_cast<std::size_t>(p.representative)].name,
                                      m_texts[static_cast<std::size_t>(q.representative)].name) < 0;
    });
    std::uint8_t* out = b.blobs.data() + blob + kBlobHead;
    for (const AddressIndexBuilder::Crossing& crossing : crossings) {
      const std::int32_t first = b.objects[static_cast<std::size_t>(crossing.representative)].firstWord;
      // A street without a word entry cannot be referred to; this fails the build rather than
      // storing a negative number.
      if (first < 0) return false;
      storeU32le(out, static_cast<std::uint32_t>(first));
      storeU32le(out + 4, static_cast<std::uint32_t>(crossing.latitude));
      storeU32le(out + 8, static_cast<std::uint32_t>(crossing.longitude));
      out += kCrossingBytes;
    }
  }
  return true;
}

// Puts the tables into bytes and gives them to the assembler with count and item size. Those sizes
// have to match the fields written here, such as 4 + 2 + 2 + 4 = 12 for a town.
bool AddressIndexRun::write() {
  platform::bytes::ByteWriter towns, names, words, objects;
  for (const AddressIndexBuilder::Town& town : b.towns) {
    towns.u32le(town.mainMark);
    towns.u16le(town.flags);
    towns.u16le(town.area);
    towns.u32le(town.namePosition);
  }
  for (const char16_t c : b.townNames) names.u16le(c);
  SearchLetterTable letters;
  for (std::size_t k = 0; k < b.words.size(); ++k) {
    const AddressIndexBuilder::Word& word = b.words[k];
    const std::u16string& name = m_recordNames[static_cast<std::size_t>(word.representative)];
    // Added in the sorted order of the words under the upper-case first letter, so both cases of a
    // letter share an entry. An empty name counts under 0.
    letters.add(wchar_ToUpper(word.position < name.size() ? name[word.position] : 0), static_cast<std::uint32_t>(k));
    words.u32le(word.record);
    words.u16le(word.townFlags);
    words.u16le(word.second);
    words.u8(word.offset);
  }
  for (const std::uint32_t value : b.objectMap) objects.u32le(value);
  const std::vector<std::uint8_t> letterBytes = letters.bytes();
  const auto count = [](const auto& items) { return static_cast<std::uint32_t>(items.size()); };

  SearchFileAssembler file;
  SearchHeader header;
  header.regions = file.add(towns.data().data(), count(b.towns), 12);
  header.narrowNames = file.add(nullptr, 0, 1);
  header.wideNames = file.add(names.data().data(), count(b.townNames), 2);
  header.letters = file.add(letterBytes.data(), letters.size(), 8);
  header.nameIndex = file.add(words.data().data(), count(b.words), kWordBytes);
  header.recordArea = file.add(b.streetRecords.data(), count(b.streetRecords), 1, true);
  header.houseBlocks = file.add(b.blobs.data(), count(b.blobs), 1);
  header.streetPositions = file.add(objects.data().data(), count(b.objectMap), 4);
  header.version = kSearchVersionAddress;
  header.hourStamp = SearchStamp_Hours();
  header.minuteStamp = SearchStamp_Minutes();
  wb::QnmValue value;
  if (m_map->GetValue(wb::kSlotVersion, &value) && value.kind == wb::kValueInteger)
    header.mapVersion = static_cast<std::uint16_t>(value.integer);
  if (m_map->GetValue(wb::kSlotSubversion, &value) && value.kind == wb::kValueInteger)
    header.mapSubVersion = static_cast<std::uint16_t>(value.integer);
  header.kind = b.systemType;
  header.largestRecord = b.longestRecord;
  header.houseBlockBuffer = b.longestBlob;
  return file.writeFile(b.outputPath, header);
}

}  // namespace

// Character positions where a search may start in the name; text from "^" on is left out. In "ул.
// Большая Садовая" the type with its dot and blank is skipped, which gives 4 and 12.
std::vector<std::uint32_t> AddressStreetWords(const std::u16string& name) {
  std::vector<std::uint32_t> positions;
  const std::size_t end = std::min(name.find(u'^'), name.size());
  std::size_t k = 0;
  while (k < end) {
    while (k < end && splitsWords(name[k])) ++k;
    if (k >= end) break;
    std::size_t position = k;
    // Two rounds handle a type written in two pieces: in "пр-д Мира" the first takes "пр-" and the
    // second "д ", leaving the word at 5.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The first type in list order that fits decides; if no ending character follows it, no
      // other type is tried.
      const auto type = std::find_if(std::begin(kStreetTypes), std::end(kStreetTypes),
                                     [&](const char16_t* t) { return SearchText_HasPrefixNoCase(name, position, t); });
      if (type == std::end(kStreetTypes)) break;
      const std::size_t after = position + std::char_traits<char16_t>::length(*type);
      // A type at the very end of the name is kept as a word, since nothing follows it: "Садовая
      // ул" gives 0 and 8.
      if (after >= name.size() || !endsStreetType(name[after])) break;
      position = after + 1;
      while (position < name.size() && name[position] == u' ') ++position;
    }
    // The word's byte offset in its record is kept in 8 bits: a word that
    // starts further in gets no entry.
    if (position < end && name.size() - position > 1 && kRecordHead + 2 * position <= kMaxWordOffset)
      positions.push_back(static_cast<std::uint32_t>(position));
    // Goes on from behind the skipped types, so the word just entered is not taken a second time.
    k = std::max(k, position);
    while (k < end && !splitsWords(name[k])) ++k;
  }
  return positions;
}

std::int32_t NormalizeTownName(std::u16string* text) { return SearchText_BracketSecondPart(text, u"^/\\"); }

// The point half-way along the object's runs laid end to end, gaps between runs not counted.
// Returns false and leaves the point alone when there is no segment.
bool StreetMiddlePoint(wb::KwDataCell* cell, std::uint32_t object, wb::CellPoint* point) {
  struct Segment {
    wb::CellPoint a, b;
    double length;
  };
  std::vector<Segment> segments;
  double total = 0;
  // The result is not checked: runs read before an unreadable part still give a middle.
  forEachRun(cell, object, [&](const std::vector<wb::CellPoint>& run) {
    for (std::size_t k = 1; k < run.size(); ++k) {
      const double dx = double(run[k].x) - run[k - 1].x, dy = double(run[k].y) - run[k - 1].y;
      segments.push_back(Segment{run[k - 1], run[k], std::sqrt(dx * dx + dy * dy)});
      total += segments.back().length;
    }
  });
  if (segments.empty()) return false;
  *point = segments.front().a;
  if (!(total > 0)) return true;  // every segment of length 0: its first point
  double walked = 0;
  for (const Segment& s : segments) {
    // With segments 30 and 50 long, half is 40: the first reaches 30, so the point lies (40 - 30)
    // / 50 = 0.2 along the second. Segments of length 0 are left out to avoid dividing by 0.
    if (walked + s.length >= total / 2 && s.length > 0) {
      const double t = (total / 2 - walked) / s.length;
      point->x = static_cast<std::int32_t>(s.a.x + (double(s.b.x) - s.a.x) * t);
      point->y = static_cast<std::int32_t>(s.a.y + (double(s.b.y) - s.a.y) * t);
      return true;
    }
    walked += s.length;
  }
  *point = segments.back().b;
  return true;
}

void AddressIndexBuilder_Init(AddressIndexBuilder* builder) { AddressIndexBuilder_Reset(builder); }

void AddressIndexBuilder_Destroy(AddressIndexBuilder* builder) { *builder = AddressIndexBuilder{}; }

void AddressIndexBuilder_Reset(AddressIndexBuilder* builder) { *builder = AddressIndexBuilder{}; }

// The reset comes first, since it would also clear the path and the status set after it. Running
// out of memory becomes the status kAddressIndexFailed; the run's destructor has released the
// cell's sort and the cursor by then.
int AddressIndexBuilder_Build(AddressIndexBuilder* builder, wb::MapSet* set, std::int32_t mapIndex,
                              const std::string& outputPath) {
  AddressIndexBuilder_Reset(builder);
  builder->outputPath = outputPath;
  builder->status = kAddressIndexFailed;
  try {
    AddressIndexRun run(builder, set, mapIndex);
    return run.run();
  } catch (const std::bad_alloc&) {
    builder->status = kAddressIndexFailed;
    return builder->status;
  }
}

// A negative index tells that the package could not be loaded; BuildAddressSearch checks it before
// going on.
PackageMapSet::PackageMapSet(const char* packagePath) {
  wb::MapSet_Init(&set);
  index = wb::MapSet_AddMap(&set, packagePath);
}

PackageMapSet::~PackageMapSet() { wb::MapSet_Destroy(&set); }

// Returns 1 when the file was written and 0 when not. A 1 may come with a message, when the
// address member had faults or names were empty; an empty message with 1 means neither was noted.
int BuildAddressSearch(const char* packagePath, std::string* message, const KnownPackageMember* known,
                       std::vector<std::string>* warnings) {
  message->clear();
  int status = kAddressIndexFailed;
  // The output lies beside the package under the same name: "town.pkg" gives "town.ist".
  const std::string output = std::filesystem::path(packagePath).replace_extension(".ist").string();
  {
    PackageMapSet package(packagePath);
    if (package.index < 0) {
      *message = std::string("address search corrupted: cannot load ") + packagePath;
      return 0;
    }
    // In the map's cells before anything asks for it by its name.
    wb::KwDataCell* cell = nullptr;
    if (wb::QnmMap* map = known ? wb::MapSet_GetMap(&package.set, package.index) : nullptr)
      map->CellCache().GetCellFrom(known->name.c_str(), known->bytes, &cell);
    AddressIndexBuilder builder;
    AddressIndexBuilder_Init(&builder);
    status = AddressIndexBuilder_Build(&builder, &package.set, package.index, output);
    // Reported whatever the status, and before the builder is destroyed, which empties the list.
    if (warnings)
      for (const AddressIndexBuilder::SplitStreet& split : builder.splitStreets)
        warnings->push_back("address search: street \"" + platform::win::utf16ToUtf8(split.name) + "\" of " +
                            std::to_string(split.objects) + " road objects split into " +
                            std::to_string(split.streets) + " streets");
    AddressIndexBuilder_Destroy(&builder);
  }
  switch (status) {
    case kAddressIndexWritten: return 1;
    case kAddressIndexMemberBugs:
      *message = "address search: " + output + " file created, but address file contain bugs";
      return 1;
    case kAddressIndexEmptyNames:
      *message = "address search: " + output + " file created, but address file has empty names";
      return 1;
    case kAddressIndexBadPart: *message = "address search corrupted: incorrect metric in edges enumeration"; return 0;
    case kAddressIndexNoRouter:
      *message = "address search corrupted: InfRouter loading error. Possibly the chart is encrypted";
      return 0;
    default: *message = "address search corrupted: cannot create " + output; return 0;
  }
}

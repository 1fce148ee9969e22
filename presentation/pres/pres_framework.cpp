// Orders, groups, word appends and the empty item of the presentation
// procedures.

#include <cstring>

#include "chart/model/attr_list.h"
#include "formats/registry/display_groups.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/pres/pres_framework.h"

namespace {

// Turns order values and style records into fields of the current item and words in the context's
// buffer. An order setter has to run first: it writes layer, priority and mask and stores a group
// index, or 0 when the category is hidden. The append helpers then build a record on the stack and
// pass it to Pres_AddWord, which refuses it while that index is 0. Pres_SetEmpty does not depend
// on this gate and writes its single word directly.
constexpr int kPointLayerBucket = 1600;
constexpr int kLineLayerBucket = 160;
constexpr int kAreaLayerBucket = 16;
constexpr int kLastEncoderSlot = 12;
constexpr std::uint32_t kSymbolNumberBits = 0x1FFF;
constexpr std::int16_t kObjectName = 116;          // OBJNAM
constexpr std::int16_t kNationalObjectName = 301;  // NOBJNM
constexpr std::int16_t kInformation = 102;         // INFORM
constexpr std::int16_t kNationalInformation = 300; // NINFOM

// The group index of a name, kept in the item's low byte; 0 for no name.
std::uint32_t groupIndex(PresContext* context, const char* groupName) {
  // 0 is also the mark of a hidden item, so without a name or a group table later appends add
  // nothing.
  if (!groupName || !context->displayGroups) return 0;
  return static_cast<std::uint32_t>(Load_GroupAdd(context->displayGroups, groupName, 1)) & PRES_ITEM_GROUP_MASK;
}

// The bits above the group index are kept. The caller must have checked that there is a current
// item.
void setItemGroup(PresContext* context, std::uint32_t group) {
  PresItem* item = context->currentItem;
  item->groupAndMarks = (item->groupAndMarks & ~PRES_ITEM_GROUP_MASK) | group;
}

void setItemOrder(PresContext* context, int layer, int priority, int mask, const char* groupName, bool neverHidden) {
  PresItem* item = context ? context->currentItem : nullptr;
  if (!item) return;
  item->displayBucket = static_cast<std::uint8_t>(layer);
  item->displayRank = static_cast<std::uint16_t>(priority);
  item->displaySubRank = static_cast<std::uint8_t>(mask);
  item->reserved = 0;
  // One shared bit is enough: mask 2 with hiddenCategories 3 gives 2 and hides the item. A mask of
  // 0 shares no bit and is never hidden.
  const bool hidden = !neverHidden && (static_cast<std::uint8_t>(mask) & context->hiddenCategories) != 0;
  // A hidden item skips groupIndex altogether, so its group name is not added to the table on its
  // account.
  setItemGroup(context, hidden ? 0 : groupIndex(context, groupName));
}

// A text attribute's stored text, or null.
const char* textAttribute(const ChFeature* feature, std::int16_t code, const DictHandle* dictionary) {
  std::uint8_t type = 0;
  return reinterpret_cast<const char*>(ch_GetFeatureAttr(feature, code, dictionary, &type, nullptr));
}

// The fallback tests only for null, so a national text that is present but empty is returned as it
// is. Without a context the plain attribute is read.
const char* nationalOrPlain(const ChFeature* feature, std::int16_t national, std::int16_t plain,
                            const DictHandle* dictionary, const PresContext* context) {
  if (context && (context->flags & PRES_FLAG_NATIONAL_NAMES))
    if (const char* text = textAttribute(feature, national, dictionary)) return text;
  return textAttribute(feature, plain, dictionary);
}

}  // namespace

// Examples: 81 gives layer 0, priority 5, mask 1; 801 gives layer 1, priority 5, mask 1; 9601
// gives layer 2, priority 6, mask 1. In the point layer the remainder can reach 1599 but the mask
// holds eight bits, so only remainders up to 255 come through unchanged.
PresOrder Pres_OrderOf(int value) {
  std::uint8_t layer = 2;
  int bucket = kPointLayerBucket;
  if (value < kLineLayerBucket) {
    layer = 0;
    bucket = kAreaLayerBucket;
  } else if (value < kPointLayerBucket) {
    layer = 1;
    bucket = kLineLayerBucket;
  }
  const auto unsignedValue = static_cast<std::uint32_t>(value);
  const auto unsignedBucket = static_cast<std::uint32_t>(bucket);
  return {layer, static_cast<std::uint16_t>(unsignedValue / unsignedBucket),
          static_cast<std::uint8_t>(unsignedValue % unsignedBucket)};
}

void Pres_SetOrder(PresContext* context, int value, const char* groupName) {
  const PresOrder order = Pres_OrderOf(value);
  setItemOrder(context, order.layer, order.priority, order.mask, groupName, false);
}

void Pres_SetOrderFields(PresContext* context, int layer, int priority, int mask, const char* groupName,
                         bool neverHidden) {
  setItemOrder(context, layer, priority, mask, groupName, neverHidden);
}

void Pres_SetTextPlacement(PresContext* context, std::uint32_t placement) {
  if (!context || !context->currentItem) return;
  PresItem* item = context->currentItem;
  // Bits outside the placement mask are dropped, and a placement of 0 just clears the old one.
  item->flags = (item->flags & ~PRES_ITEM_TEXT_PLACEMENT_MASK) | (placement & PRES_ITEM_TEXT_PLACEMENT_MASK);
}

PresWord* Pres_AddWord(int slot, PresContext* context, const void* record) {
  if (!context || !context->currentItem) return nullptr;
  // This test comes before the check for a full buffer, so an item without a group gets null
  // however many words there are.
  if ((context->currentItem->groupAndMarks & PRES_ITEM_GROUP_MASK) == 0) return nullptr;
  // The unsigned cast lets one comparison catch negative slots too: -1 becomes 65535.
  if (static_cast<std::uint16_t>(slot) > kLastEncoderSlot) return nullptr;
  // The last place belongs to the terminator the build writes.
  if (context->wordCount >= PRES_MAX_WORDS) return context->words;
  const PresWord word = PresWordEncoders[slot](context->tables, record);
  PresWord* words = context->words;
  const int count = context->wordCount;
  // The value word moves up one place and the new word takes its old one: symbol, value plus a
  // line becomes symbol, line, value. Procedures may therefore add the value at any point. A
  // second value word would land before the first.
  if (count > 0 && Pres_WordKind(words[count - 1]) == PRES_KIND_VALUE) {
    words[count] = words[count - 1];
    words[count - 1] = word;
  } else {
    words[count] = word;
  }
  ++context->wordCount;
  return words;
}

PresWord* Pres_AddSymbol(PresContext* context, int colour, int symbolNumber) {
  // The colour is cut to 16 bits and sign-extended, so -1 is stored as 0xFFFFFFFF. The mask clears
  // the bits above the symbol number, which is what leaves the symbol unturned.
  const DrawSymbolStyle record{static_cast<std::uint32_t>(static_cast<std::int16_t>(colour)),
                               static_cast<std::uint32_t>(symbolNumber) & kSymbolNumberBits};
  return Pres_AddWord(0, context, &record);
}

PresWord* Pres_AddSymbolBits(PresContext* context, int colour, std::uint32_t symbolBits) {
  // The bits go in unmasked, so the caller must keep the symbol number within the low 13 bits
  // itself.
  const DrawSymbolStyle record{static_cast<std::uint32_t>(static_cast<std::int16_t>(colour)), symbolBits};
  return Pres_AddWord(0, context, &record);
}

PresWord* Pres_AddLine(PresContext* context, int colour, int style, int width) {
  const DrawLineStyle record{static_cast<std::uint32_t>(colour), static_cast<std::int16_t>(style),
                             static_cast<std::int16_t>(width)};
  return Pres_AddWord(1, context, &record);
}

PresWord* Pres_AddPattern(PresContext* context, int colour, const char* characters) {
  DrawPatternLineStyle record;
  record.colour = static_cast<std::uint16_t>(colour);
  // strnlen limits the copy to the size of the array: longer text is cut, and the terminator is
  // not copied. Null characters skip the copy, but the word is still appended.
  if (characters) std::memcpy(record.characters, characters, strnlen(characters, sizeof record.characters));
  return Pres_AddWord(2, context, &record);
}

PresWord* Pres_AddFill(PresContext* context, int colour, std::uint32_t second) {
  const DrawAreaStyle record{static_cast<std::uint32_t>(colour), second};
  return Pres_AddWord(3, context, &record);
}

PresWord* Pres_AddValue(PresContext* context, std::int32_t value) { return Pres_AddWord(10, context, &value); }

PresWord* Pres_SetEmpty(PresContext* context, const char* groupName) {
  if (!context) return nullptr;
  // Writes from the start of the buffer, so words appended earlier are given up and the count
  // becomes 1. This happens even without a current item.
  context->words[0] = 0;
  context->wordCount = 1;
  if (PresItem* item = context->currentItem) {
    item->displayBucket = 2;
    item->displaySubRank = 0;
    item->displayRank = 0;
    item->reserved = 0;
    // There is no test against the hidden categories here, so the item gets its group whatever the
    // view hides.
    setItemGroup(context, groupIndex(context, groupName));
  }
  return context->words;
}

int Pres_AttrByteIs(const std::uint8_t* value, std::uint8_t byte) { return value && *value == byte ? 1 : 0; }

const char* Pres_GetObjectName(const ChFeature* feature, const DictHandle* dictionary, const PresContext* context) {
  return nationalOrPlain(feature, kNationalObjectName, kObjectName, dictionary, context);
}

const char* Pres_GetInformation(const ChFeature* feature, const DictHandle* dictionary, const PresContext* context) {
  return nationalOrPlain(feature, kNationalInformation, kInformation, dictionary, context);
}

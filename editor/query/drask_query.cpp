// Query records: items and their values, queries with their item lists,
// containers with their names, and the stored form of a query.

#include "editor/query/drask_query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "chart/model/chart_dictionaries.h"
#include "convert/attr_text.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace editor {

namespace {

constexpr std::uint8_t kNationalEscape = 27;
constexpr std::uint8_t kNationalUtf16 = 2;
constexpr std::size_t kQueryHeadSize = 24;  // the five words after the name, with the name's length
constexpr std::size_t kItemHeadSize = 10;

void putInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

std::int32_t getInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

// Types whose values are lists of enumeration values.
bool isListType(int type) { return type == 2 || type == 22; }

}  // namespace

// --- Items ----------------------------------------------------------------------------

DraskQueryItem::DraskQueryItem(const DraskQueryItem& other)
    : attribute(other.attribute),
      attributeItem(other.attributeItem),
      op(other.op),
      connector(other.connector),
      value(other.value),
      m_dictionary(other.m_dictionary) {}

DraskQueryItem& DraskQueryItem::operator=(const DraskQueryItem& other) {
  if (this == &other) return *this;
  attribute = other.attribute;
  attributeItem = other.attributeItem;
  op = other.op;
  connector = other.connector;
  value = other.value;
  subquery.reset();
  m_dictionary = other.m_dictionary;
  return *this;
}

DraskQueryItem::DraskQueryItem(DraskQueryItem&&) noexcept = default;
DraskQueryItem& DraskQueryItem::operator=(DraskQueryItem&&) noexcept = default;
DraskQueryItem::~DraskQueryItem() = default;

int DraskQueryItem::ValueType() const {
  if (attribute <= 0) return 0;
  return Dict_GetAttrType(attributeItem, Dictionary());
}

void DraskQueryItem::SetAttribute(std::int32_t code) {
  subquery.reset();
  value.clear();
  if (code == kQuerySubquery) {
    attribute = kQuerySubquery;
    attributeItem = -1;
    subquery = std::make_unique<DraskQuery>(m_dictionary);
    subquery->name = "Subquery";
    return;
  }
  attribute = code;
  op = kOpEqual;
  connector = kConnectAnd;
  attributeItem = Dict_AttrItemByCode(code, Dictionary());
  const std::size_t size = Dict_TypeSize(ValueType());
  if (size > 0) {
    value.assign(size, 0);
    Dict_SetNullValue(attributeItem, Dictionary(), value.data());
  }
}

void DraskQueryItem::SetByteValue(std::uint8_t byte) { value.assign(1, byte); }

void DraskQueryItem::SetWordValue(std::uint16_t word) {
  value = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
}

void DraskQueryItem::SetInt32Value(std::int32_t number) {
  value.clear();
  putInt32(value, number);
}

void DraskQueryItem::SetText(std::u16string_view text) {
  value.clear();
  if (text.empty()) return;
  value = {kNationalEscape, kNationalUtf16};
  for (const char16_t unit : text) {
    value.push_back(static_cast<std::uint8_t>(unit));
    value.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.push_back(0);
  value.push_back(0);
}

std::u16string DraskQueryItem::GetText() const {
  std::u16string text;
  if (value.size() < 2 || value[0] != kNationalEscape || value[1] != kNationalUtf16) return text;
  for (std::size_t i = 2; i + 1 < value.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value[i] | value[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

bool DraskQueryItem::IsEmpty() const {
  if (value.empty()) return true;
  if (attribute <= 0) return false;
  const int type = ValueType();
  // Pseudo-attributes the dictionary does not type (feature numbers) hold
  // whatever bytes were given.
  if (type == 0) return false;
  const std::size_t size = Dict_TypeSize(type);
  // A fixed-size value shorter than its type is read as null rather than
  // past its end.
  if (size > 0 && value.size() < size) return true;
  if (type == 8) return GetText().empty();
  if (type == 2) return value[0] == 0;
  if (type == 22) return value.size() < 2 || (value[0] | value[1] << 8) == 0;
  return Dict_IsNullValue(attributeItem, Dictionary(), value.data());
}

bool DraskQueryItem::IsText() const { return attribute > 0 && ValueType() == 8; }

std::string DraskQueryItem::AttributeText() const {
  if (IsSubquery()) return "< Subquery >";
  if (attribute == 0) return {};
  return Dict_GetItemTitle(attributeItem, Dictionary());
}

std::string DraskQueryItem::OperatorText() const {
  static const char* const ordinary[] = {"=", "<>", ">", ">=", "<", "<=", "like", "not like"};
  static const char* const spatial[] = {"inside", "outside", "intersect"};
  if (attribute == kQuerySpatial) return op >= 1 && op <= 3 ? spatial[op - 1] : "";
  return op >= 1 && op <= 8 ? ordinary[op - 1] : "";
}

std::string DraskQueryItem::ConnectorText() const {
  if (connector == kConnectAnd) return "AND";
  if (connector == kConnectOr) return "OR";
  return {};
}

std::string DraskQueryItem::ValueText() const {
  if (IsSubquery()) {
    const std::size_t count = subquery ? subquery->items.size() : 0;
    return std::to_string(count) + " predicates";
  }
  if (attribute == 0) return {};
  const int type = ValueType();
  if (isListType(type) && !IsEmpty()) {
    std::string text;
    const bool wide = type == 22;
    const std::size_t count = wide ? static_cast<std::size_t>(value[0] | value[1] << 8) : value[0];
    const std::size_t step = wide ? 2 : 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = step + i * step;
      if (at + step > value.size()) break;
      const int number = wide ? (value[at] | value[at + 1] << 8) : value[at];
      const char* name = Dict_GetValueName(number - 1, attributeItem, Dictionary());
      if (!text.empty()) text += ", ";
      text += name ? name : std::to_string(number);
    }
    return text;
  }
  if (type == 8) {
    if (IsEmpty()) return "...";
    return ConvUtf16ToText(GetText(), kConvAnsiCodePage);
  }
  char text[512];
  Dict_FormatValue(text, attributeItem, Dictionary(), IsEmpty() ? nullptr : value.data(), sizeof text);
  if (std::strcmp(text, DICT_EMPTY_VALUE_TEXT) == 0) return "...";
  return text;
}

std::size_t DraskQueryItem::Serialize(std::vector<std::uint8_t>& out) const {
  const std::size_t start = out.size();
  putInt32(out, attribute);
  out.push_back(op);
  out.push_back(connector);
  if (IsSubquery()) {
    if (!subquery || subquery->items.empty()) {
      putInt32(out, 0);
    } else {
      const std::size_t at = out.size();
      putInt32(out, 0);
      const std::size_t length = subquery->Serialize(out);
      const std::vector<std::uint8_t> word{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                           static_cast<std::uint8_t>(length >> 16),
                                           static_cast<std::uint8_t>(length >> 24)};
      std::copy(word.begin(), word.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out.size() - start;
  }
  const std::size_t fixed = attribute > 0 ? Dict_TypeSize(ValueType()) : 0;
  const std::size_t length = fixed ? fixed : value.size();
  putInt32(out, static_cast<std::int32_t>(length));
  for (std::size_t i = 0; i < length; ++i) out.push_back(i < value.size() ? value[i] : 0);
  return out.size() - start;
}

std::size_t DraskQueryItem::Deserialize(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kItemHeadSize) return 0;
  const std::int32_t length = getInt32(data + 6);
  if (length < 0 || static_cast<std::size_t>(length) > size - kItemHeadSize) return 0;
  SetAttribute(getInt32(data));
  op = data[4];
  connector = data[5];
  const std::uint8_t* bytes = data + kItemHeadSize;
  if (IsSubquery()) {
    if (length > 0 && subquery->Deserialize(bytes, static_cast<std::size_t>(length)) == 0) return 0;
    value.clear();
  } else {
    // The buffer keeps its size when it is larger: a fixed-size value stays
    // whole however short the stored one was.
    if (value.size() < static_cast<std::size_t>(length)) value.resize(static_cast<std::size_t>(length));
    std::copy(bytes, bytes + length, value.begin());
  }
  return kItemHeadSize + static_cast<std::size_t>(length);
}

// --- Queries --------------------------------------------------------------------------

void DraskQuery::InsertItem(int position, int source) {
  modified = 1;
  DraskQueryItem objectClass(m_dictionary);
  objectClass.SetAttribute(kQueryObjectClass);
  if (items.empty()) {
    items.push_back(std::move(objectClass));
    return;
  }
  const int count = static_cast<int>(items.size());
  position = std::clamp(position, 0, count);
  if (source < 0) source = position;
  if (source >= count) source = count - 1;
  const DraskQueryItem& from = items[static_cast<std::size_t>(source)];
  DraskQueryItem inserted = from.IsSubquery() ? std::move(objectClass) : DraskQueryItem(from);
  items.insert(items.begin() + position, std::move(inserted));
}

void DraskQuery::DeleteItem(int position) {
  if (items.empty()) return;
  position = std::clamp(position, 0, static_cast<int>(items.size()) - 1);
  items.erase(items.begin() + position);
  modified = 1;
}

std::size_t DraskQuery::Serialize(std::vector<std::uint8_t>& out) const {
  const std::size_t start = out.size();
  putInt32(out, static_cast<std::int32_t>(name.size() + 1));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  putInt32(out, static_cast<std::int32_t>(checkFlag));
  putInt32(out, static_cast<std::int32_t>(inversed));
  putInt32(out, static_cast<std::int32_t>(intersect));
  putInt32(out, static_cast<std::int32_t>(combine));
  putInt32(out, static_cast<std::int32_t>(items.size()));
  for (const DraskQueryItem& item : items) item.Serialize(out);
  return out.size() - start;
}

std::size_t DraskQuery::Deserialize(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return 0;
  const std::int32_t nameLength = getInt32(data);
  if (nameLength < 1 || static_cast<std::size_t>(nameLength) > size - 4 ||
      size - 4 - static_cast<std::size_t>(nameLength) < kQueryHeadSize - 4)
    return 0;
  const auto length = static_cast<std::size_t>(nameLength);
  // The name ends at its terminator (within its field).
  const auto* nameBytes = reinterpret_cast<const char*>(data + 4);
  const std::size_t shown = strnlen(nameBytes, length);
  const std::uint8_t* at = data + 4 + length;
  const std::int32_t count = getInt32(at + 16);
  if (count < 0) return 0;
  std::size_t consumed = kQueryHeadSize + length;
  std::vector<DraskQueryItem> read;
  for (std::int32_t i = 0; i < count; ++i) {
    // Every item takes at least its head: a count larger than the bytes can
    // hold is refused before anything is made for it.
    if (size - consumed < kItemHeadSize) return 0;
    DraskQueryItem item(m_dictionary);
    const std::size_t used = item.Deserialize(data + consumed, size - consumed);
    if (used == 0) return 0;
    consumed += used;
    read.push_back(std::move(item));
  }
  name.assign(nameBytes, shown);
  checkFlag = static_cast<std::uint32_t>(getInt32(at));
  inversed = static_cast<std::uint32_t>(getInt32(at + 4));
  intersect = static_cast<std::uint32_t>(getInt32(at + 8));
  combine = static_cast<std::uint32_t>(getInt32(at + 12));
  items = std::move(read);
  modified = 0;
  return consumed;
}

// --- Containers -----------------------------------------------------------------------

QueryContainer::~QueryContainer() {
  releaseDictionary();
  m_queries.clear();
}

void QueryContainer::releaseDictionary() {
  if (m_ownsDictionary && m_dictionary) Dict_Close(m_dictionary);
  m_dictionary = nullptr;
  m_ownsDictionary = false;
}

DraskQuery* QueryContainer::Current() {
  if (m_current < 0 || m_current >= static_cast<int>(m_queries.size())) return nullptr;
  return m_queries[static_cast<std::size_t>(m_current)].get();
}

int QueryContainer::NewQuery() {
  if (!m_dictionary) {
    m_dictionary = ch_DictionaryById(1650);
    m_ownsDictionary = false;
  }
  auto query = std::make_unique<DraskQuery>(&m_dictionary);
  for (int number = 1;; ++number) {
    char name[256];
    std::snprintf(name, sizeof name, nameFormat.c_str(), number);
    const bool taken = std::any_of(m_queries.begin(), m_queries.end(), [&](const std::unique_ptr<DraskQuery>& q) {
      return strcasecmp(q->name.c_str(), name) == 0;
    });
    if (!taken) {
      query->name = name;
      break;
    }
  }
  m_queries.push_back(std::move(query));
  return static_cast<int>(m_queries.size()) - 1;
}

int QueryContainer::DeleteQuery() {
  if (m_queries.size() <= 1) return 0;
  if (m_current >= 0 && m_current < static_cast<int>(m_queries.size()))
    m_queries.erase(m_queries.begin() + m_current);
  m_current = std::min(m_current, static_cast<int>(m_queries.size()) - 1);
  return 1;
}

std::int32_t DictionaryIdentity(const DictHandle* dictionary) {
  const std::int32_t identifier = Dict_GetIdentifier(dictionary);
  return identifier > 0 ? identifier : Dict_GetVersion(dictionary);
}

}  // namespace editor

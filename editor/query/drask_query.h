#pragma once
// Queries of the chart editor: named lists of predicates over the features of
// a chart, each predicate an attribute of the dictionary (or a
// pseudo-attribute of the query dictionary), an operator and a value, with
// nested subqueries. Queries live in containers, one per dictionary; every
// item and query of a container reads the container's dictionary through
// one shared slot, so binding the container rebinds them all.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"

class DictHandle;

namespace editor {

// Pseudo-attributes of queries.
inline constexpr std::int32_t kQueryObjectClass = 1682;  // "objcls": the class as a list value
inline constexpr std::int32_t kQueryFeatureNumber = 1683;  // row + 1
inline constexpr std::int32_t kQuerySpatial = 1684;      // value: the reference feature's row + 1
inline constexpr std::int32_t kQueryGeometryType = 1686;  // "geotyp": 1 point, 2 contour, 3 area
inline constexpr std::int32_t kQuerySubquery = -1;

// Operator codes (1 to 8; on the spatial attribute 1 to 3 read inside,
// outside, intersect) and connectors.
enum QueryOperator : std::uint8_t {
  kOpEqual = 1, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual, kOpLike, kOpNotLike
};
inline constexpr std::uint8_t kConnectAnd = 1;
inline constexpr std::uint8_t kConnectOr = 2;

class DraskQuery;

class DraskQueryItem {
 public:
  explicit DraskQueryItem(DictHandle* const* dictionary = nullptr) : m_dictionary(dictionary) {}
  // A copy takes attribute, item, operator, connector and value, never the
  // subquery.
  DraskQueryItem(const DraskQueryItem& other);
  DraskQueryItem& operator=(const DraskQueryItem& other);
  DraskQueryItem(DraskQueryItem&&) noexcept;
  DraskQueryItem& operator=(DraskQueryItem&&) noexcept;
  ~DraskQueryItem();

  // -1 makes a subquery (empty, named "Subquery"); any other code an item
  // with operator "=", connector AND and the null value of the attribute's
  // type (empty for types without a fixed size).
  void SetAttribute(std::int32_t code);
  void SetByteValue(std::uint8_t value);
  void SetWordValue(std::uint16_t value);
  void SetInt32Value(std::int32_t value);
  // UTF-16 text stored as national text (byte 27, byte 2, the units and a
  // zero unit); an empty text is an empty value.
  void SetText(std::u16string_view text);
  std::u16string GetText() const;
  void SetValue(std::vector<std::uint8_t> bytes) { value = std::move(bytes); }
  // No bytes, or the null value of the attribute's type.
  bool IsEmpty() const;
  bool IsText() const;
  bool IsSubquery() const { return attribute == kQuerySubquery; }

  // Display texts: attribute title, operator, connector, value.
  std::string AttributeText() const;
  std::string OperatorText() const;
  std::string ConnectorText() const;
  std::string ValueText() const;

  // Appends the stored form; the number of bytes appended.
  std::size_t Serialize(std::vector<std::uint8_t>& out) const;
  // Reads the stored form of size bytes at most: the bytes consumed, 0 when
  // a length runs past them.
  std::size_t Deserialize(const std::uint8_t* data, std::size_t size);

  DictHandle* Dictionary() const { return m_dictionary ? *m_dictionary : nullptr; }
  DictHandle* const* DictionarySlot() const { return m_dictionary; }
  // The attribute's value type in the dictionary (0 for none).
  int ValueType() const;

  std::int32_t attribute = 0;  // -1 subquery, 0 none chosen
  std::int16_t attributeItem = -1;
  std::uint8_t op = 0;
  std::uint8_t connector = kConnectAnd;
  std::vector<std::uint8_t> value;
  std::unique_ptr<DraskQuery> subquery;

 private:
  DictHandle* const* m_dictionary;
};

class DraskQuery {
 public:
  explicit DraskQuery(DictHandle* const* dictionary = nullptr) : m_dictionary(dictionary) {}

  // With no items, an item for the object class; else at position (clamped;
  // a negative source means position, one past the end the last item) a
  // copy of the source item, or an object-class item for a subquery source.
  void InsertItem(int position, int source);
  void DeleteItem(int position);

  std::size_t Serialize(std::vector<std::uint8_t>& out) const;
  // The bytes consumed, 0 for a damaged form (a length running past size).
  std::size_t Deserialize(const std::uint8_t* data, std::size_t size);

  // Rows of the live features of the chart's table (or of the given rows)
  // for which Matches differs from Inversed, appended to result; how many.
  std::size_t Evaluate(_chart_* chart, std::size_t count, const std::int32_t* rows,
                       std::vector<std::int32_t>& result) const;
  // All items of one of the groups (cut before every OR) match; a query
  // without items matches nothing.
  bool Matches(_chart_* chart, std::int32_t row) const;

  DictHandle* Dictionary() const { return m_dictionary ? *m_dictionary : nullptr; }
  DictHandle* const* DictionarySlot() const { return m_dictionary; }

  std::string name;
  std::uint32_t modified = 0;
  std::uint32_t checkFlag = 1;
  std::uint32_t inversed = 0;
  std::uint32_t intersect = 0;
  std::uint32_t combine = 0;
  std::vector<DraskQueryItem> items;

 private:
  friend class DraskQueryItem;
  DictHandle* const* m_dictionary;
};

// The queries of one dictionary. Neither copied nor moved: its queries point
// at its dictionary field.
class QueryContainer {
 public:
  QueryContainer() = default;
  QueryContainer(const QueryContainer&) = delete;
  QueryContainer& operator=(const QueryContainer&) = delete;
  virtual ~QueryContainer();

  // Appends a query named by the name format with the lowest number from 1
  // that no query has (letter case ignored); binds the paper-chart
  // dictionary first when unbound. Its index.
  virtual int NewQuery();
  // Removes the current query unless it is the last one; 1 when removed.
  virtual int DeleteQuery();
  // Binds the container (see query_dictionary.cpp): a dictionary defining
  // the object-class pseudo-attribute as it is, any other through its query
  // dictionary. Unbound when that cannot be made.
  void SetDictionary(DictHandle* dictionary);

  DictHandle* Dictionary() const { return m_dictionary; }
  bool OwnsDictionary() const { return m_ownsDictionary; }
  DraskQuery* Current();
  int CurrentIndex() const { return m_current; }
  void SetCurrentIndex(int index) { m_current = index; }
  std::vector<std::unique_ptr<DraskQuery>>& Queries() { return m_queries; }
  std::string nameFormat = "NewQuery%03d";

 protected:
  DictHandle* m_dictionary = nullptr;
  bool m_ownsDictionary = false;
  int m_current = 0;
  std::vector<std::unique_ptr<DraskQuery>> m_queries;

 private:
  void releaseDictionary();
};

// The query dictionary of a dictionary: its source with "geotyp" and
// "objcls" put at the head of the attribute list (objcls a byte list, or a
// 16-bit list from 256 classes), reused from folder when newer than the
// source dictionary's file there, else compiled and written. Null when it
// cannot be compiled or opened.
DictHandle* MakeQueryDictionary(const DictHandle* source, const std::string& folder);
// The insertion text put before the attribute list of the source.
std::string QueryDictionaryInsertion(const DictHandle* source);

// The dictionary's identity: its identifier when positive, else its version.
std::int32_t DictionaryIdentity(const DictHandle* dictionary);

// The comparison of the like operator: upper-cased text against the pattern
// cut at "*" as the stored queries have always been read.
bool LikeMatches(std::u16string text, std::u16string pattern);

}  // namespace editor

#pragma once
// CUniString: the workbench's wide (UTF-16) text. Tree and list texts,
// attribute values, coordinate texts and messages are built in it and become
// single-byte text only at the edges. An empty string owns no memory (it
// points at one shared empty text); the buffer grows by doubling below 2048
// characters and by 2048 beyond. The members that turn chart values into
// text (element and feature names, attribute values, scales, distances,
// latitudes and longitudes) and read coordinates belong to it as well.
//
// "Single-byte" strings are std::string; code page 0 means the process's
// ANSI page.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

class DictHandle;
struct ChTopology;
struct ChFeatureTable;

class CUniString {
 public:
  CUniString() = default;
  explicit CUniString(std::u16string_view text);
  CUniString(const CUniString& other);
  CUniString(CUniString&& other) noexcept;
  CUniString& operator=(const CUniString& other);
  CUniString& operator=(CUniString&& other) noexcept;
  ~CUniString();

  static CUniString CUniStringFromW(const char16_t* text);
  // Single-byte text in the ANSI page.
  static CUniString CUniStringFromA(const char* text);

  // Frees an owned buffer and returns to the empty state.
  void Release();

  // -1 for the shared empty text, else the characters the buffer holds
  // without its terminator.
  int Capacity() const { return m_capacity; }
  int Length() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }
  std::u16string_view Text() const { return {m_buffer, static_cast<std::size_t>(m_length)}; }
  // Valid until the next change.
  const char16_t* GetBuffer() const { return m_buffer; }
  char16_t* GetBuffer() { return m_buffer; }

  // Makes room for need characters: nothing when there is room; else a
  // zero-filled buffer of twice need (below 2048) or need + 2048 characters,
  // the text kept when asked. A need of 0 on an empty string stays empty.
  void Reserve(int need, bool keepText);

  // Assignment; a null or empty input empties the string (and frees its buffer).
  void AssignW(const char16_t* text);
  void Assign(const CUniString& other);
  void AssignA(const char* text);
  // byteCount <= 0: the whole text up to its terminator. An unknown page
  // falls back to the ANSI page.
  void AssignCodePage(const char* text, std::uint32_t codePage, int byteCount);
  void AssignAnsiPrecomposed(const char* text, int byteCount);
  void AssignCString(const std::string& text);

  void Append(int count, const char16_t* characters);
  void AppendW(const char16_t* text);
  void AppendA(const char* text);
  void AppendString(const CUniString& other);
  void AppendCString(const std::string& text);
  static CUniString Concat(const CUniString& a, const CUniString& b);

  // Neither checks the index beyond a debug assertion. Storing 0 at index i
  // makes the length i.
  char16_t GetAt(int index) const;
  void SetAt(int index, char16_t character);
  // Removes the run of that character at the end of the text.
  void TrimRightChar(char16_t character);
  void MakeUpper();

  // printf formatting (wide format; %s wide, %S and %hs single-byte in the
  // ANSI page). The result replaces the text.
  CUniString& FormatV(const char16_t* format, std::va_list args);
  CUniString& Format(const char16_t* format, ...);
  // A narrow format (its texts narrow too), the result read in the ANSI page.
  CUniString& FormatAnsi(const char* format, ...);

  // The text in a code page into target, which gets as many bytes as this
  // string has characters; a page that gives nothing is retried with the ANSI
  // page; a result that does not fit leaves target empty.
  void GetAnsi(std::string& target, std::uint32_t codePage) const;
  std::string ToAnsi(std::uint32_t codePage) const;
  // The text in the ANSI page (room for two bytes a character; empty when it
  // does not fit).
  std::string ToCString() const;
  // The text in UTF-8, for Qt widgets and logs.
  std::string ToUtf8() const;

  // ---- Chart values ----

  // Stored attribute value of a storage type (1 to 22, 33, -4 to -6).
  CUniString& FormatValue(int type, const void* data);
  // A feature attribute's value as its dictionary names it; with textFlag a
  // national text is shown on one line ("|" for line breaks).
  CUniString& FormatAttrValue(std::int16_t attribute, const DictHandle* dictionary, const void* data, int textFlag);
  // A feature as the trees and lists name it; flags select the parts.
  CUniString& FormatFeatureName(ChFeatureTable* table, std::int32_t row, std::uint32_t flags);
  // "1 : 12 345" and the like.
  CUniString& FormatScale(std::uint32_t denominator);
  CUniString& FormatScaleValue(double denominator);
  CUniString& FormatHundredths(int hundredths);
  // Units: 1 nautical miles, 2 cables, 3 kilometres, 4 metres; any other
  // unit leaves the string as it is.
  CUniString& FormatDistance(double value, int unit);

  // The angle (radians) as a latitude text. format -1: the library's option
  // 24 (coordinate format); decimals -1: option 25.
  void FormatLatitude(double angleRad, int format, int decimals);
  // The same for a longitude, first brought into (-π, π] when asked.
  void FormatLongitude(double angleRad, int format, int decimals, bool normalise);

  // Reads the text as a latitude or longitude; without any of the letters
  // E, N, S, W the default letter is added first. 1 when read (angle set),
  // else 0 (angle unchanged).
  int ParseCoordinate(double* angle, char16_t defaultLetter) const;

 private:
  // Always a new buffer for need characters (by the growth rule).
  void Grow(int need, bool keepText);
  void FormatAngle(double angleRad, int format, int decimals, int kind);
  void SetText(std::u16string_view text);
  void SetNarrowText(std::string_view text, std::uint32_t codePage);

  static char16_t s_emptyText[1];

  char16_t* m_buffer = s_emptyText;
  int m_capacity = -1;
  int m_length = 0;
};

// A CUniString with a single-byte companion made through the ANSI page.
class CUniStringEx : public CUniString {
 public:
  CUniStringEx() = default;
  explicit CUniStringEx(const std::string& text);

  std::string m_ansi;
};

// Element names; flags 0x20 (record name as text), 0x40 (record identity) and
// 0x80 (with 0x40: the version) choose how the chart's record names show.
// Index -1 names the kind, 0 a phantom element.
CUniString& FormatNodeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags);
CUniString& Format3DEdgeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags);
CUniString& FormatEdgeName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags);
CUniString& FormatContourName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags);
CUniString& FormatAreaName(CUniString& text, std::int32_t index, const ChTopology* topology, std::uint32_t flags);
// Dispatches on type & 0x2F: 1 node, 2 edge, 4 contour, 8 area, 0x22 3D edge;
// other types leave the text unchanged.
CUniString& FormatElementName(CUniString& text, std::uint32_t type, std::int32_t index, const ChTopology* topology,
                              std::uint32_t flags);

// The narrow forms of the hundredths and distance texts.
std::string& FormatHundredths(std::string& text, int hundredths);
std::string& FormatDistanceText(std::string& text, double value, int unit);

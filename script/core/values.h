#pragma once
// kwxVariant: the one value type of the script engine. Every variable, array
// element, stack slot and built-in argument or result is one. It keeps the
// 16-byte shape of an automation VARIANT (a 16-bit type tag, six unused bytes,
// eight value bytes) so that database and automation layers can pass values
// through unchanged.
//
// The engine itself makes only VT_EMPTY, VT_I4, VT_R8 and VT_BSTR (plus the
// narrow types of the conversion built-ins); the other tags arrive from
// databases and automation and are only carried, sized and written.
//
// Conversions never fail: a tag a conversion does not know gives 0, 0.0 or the
// empty text. Texts are UTF-16 (char16_t); 8-bit text is the engine's "ANSI"
// text (UTF-8, see ansi_text.h).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Type tags, numbered as automation numbers them.
inline constexpr std::uint16_t VT_EMPTY = 0;
inline constexpr std::uint16_t VT_NULL = 1;  // a database NULL
inline constexpr std::uint16_t VT_I2 = 2;
inline constexpr std::uint16_t VT_I4 = 3;
inline constexpr std::uint16_t VT_R4 = 4;
inline constexpr std::uint16_t VT_R8 = 5;
inline constexpr std::uint16_t VT_DATE = 7;
inline constexpr std::uint16_t VT_BSTR = 8;
inline constexpr std::uint16_t VT_DISPATCH = 9;  // object reference: a 32-bit registry handle, 0 = null
inline constexpr std::uint16_t VT_ERROR = 10;     // an error code; 0x80020004 marks a missing argument
inline constexpr std::uint16_t VT_BOOL = 11;
inline constexpr std::uint16_t VT_DECIMAL = 14;
inline constexpr std::uint16_t VT_I1 = 16;
inline constexpr std::uint16_t VT_UI1 = 17;
inline constexpr std::uint16_t VT_UI2 = 18;
inline constexpr std::uint16_t VT_UI4 = 19;
inline constexpr std::uint16_t VT_I8 = 20;  // 64-bit integers of databases: carried, never computed with
inline constexpr std::uint16_t VT_INT = 22;
inline constexpr std::uint16_t VT_UINT = 23;
inline constexpr std::uint16_t VT_ARRAY = 0x2000;  // flag: an array of the element type in the low bits

// The array a VT_ARRAY value owns: one dimension of equally sized elements
// (database BLOBs are byte arrays, VT_ARRAY | VT_UI1).
struct kwxSafeArray {
  std::uint16_t elementType = VT_UI1;
  std::uint32_t elementSize = 1;
  std::int32_t lowerBound = 0;
  std::vector<std::uint8_t> data;  // element count × element size bytes, little-endian elements

  std::uint32_t ElementCount() const {
    return elementSize == 0 ? 0 : static_cast<std::uint32_t>(data.size() / elementSize);
  }
};

// Objects scripts hold (automation objects) live in a registry of an upper
// layer under 32-bit handles. A value holding a handle owns one reference: a
// copy takes another, clearing releases it. The registry installs the two
// operations; until then object values own nothing.
struct kwxObjectReferences {
  void (*addReference)(std::uint32_t handle) = nullptr;
  void (*release)(std::uint32_t handle) = nullptr;
};
void kwxSetObjectReferences(const kwxObjectReferences& operations);

class kwxVariant {
 public:
  kwxVariant() noexcept { m_value.bits = 0; }
  ~kwxVariant() { Clear(); }
  // Copies are deep (a text or array is duplicated); a moved-from value is empty.
  kwxVariant(const kwxVariant& other) : kwxVariant() { InitCopy(other); }
  kwxVariant& operator=(const kwxVariant& other) {
    Assign(other);
    return *this;
  }
  kwxVariant(kwxVariant&& other) noexcept : m_type(other.m_type) {
    m_value = other.m_value;
    other.m_type = VT_EMPTY;
    other.m_value.bits = 0;
  }
  kwxVariant& operator=(kwxVariant&& other) noexcept {
    if (this != &other) {
      Clear();
      m_type = other.m_type;
      m_value = other.m_value;
      other.m_type = VT_EMPTY;
      other.m_value.bits = 0;
    }
    return *this;
  }

  // Every Init releases what the value held before (a value is never left
  // uninitialised in C++, so there is nothing to leak or to skip).
  void InitEmpty() { Clear(); }
  // Any tag whose value is 32 bits or narrower (the engine passes VT_I4); the
  // narrow types keep the low bits of the value.
  [[gnu::always_inline]] void InitInt(std::int32_t value, std::uint16_t type = VT_I4) {
    Clear();
    m_type = type;
    m_value.bits = static_cast<std::uint32_t>(value);
  }
  void InitDouble(double value) {
    Clear();
    m_type = VT_R8;
    m_value.bits = std::bit_cast<std::uint64_t>(value);
  }
  void InitNull() {
    Clear();
    m_type = VT_NULL;
  }
  void InitInt64(std::int64_t value);  // VT_I8
  void InitFloat(float value);    // VT_R4
  void InitDate(double days);     // VT_DATE: days since 1899-12-30
  // VT_DISPATCH: the value takes over one reference of the handle (0: null).
  void InitObject(std::uint32_t handle);
  void InitError(std::uint32_t code);  // VT_ERROR
  void InitWideText(std::u16string_view text);
  void InitText(std::string_view text);  // 8-bit ("ANSI") text → VT_BSTR
  void InitByteArray(std::span<const std::uint8_t> bytes);  // VT_ARRAY | VT_UI1
  void InitArray(const kwxSafeArray& array);                 // VT_ARRAY | element type
  void InitCopy(const kwxVariant& other);
  // A copy of a VT_BSTR value with room for extraUnits more units, for a
  // copy that is appended to at once. Throws std::bad_alloc, leaving the
  // value unchanged.
  void InitTextWithRoom(const kwxVariant& text, std::size_t extraUnits);
  // Release, then deep copy; assigning a value to itself keeps it. Numbers
  // are copied inline: the virtual machine assigns on every push, and clears
  // a slot or a variable on every integer result, so both stay inline even in
  // its large loop, where the compiler would otherwise call them.
  [[gnu::always_inline]] void Assign(const kwxVariant& other) {
    if (((m_type | other.m_type) & kMayOwn) == 0) {
      m_type = other.m_type;
      m_value = other.m_value;
    } else {
      InitCopy(other);
    }
  }
  [[gnu::always_inline]] void Clear() noexcept {
    if (m_type & kMayOwn) ReleaseContent();
    m_type = VT_EMPTY;
    m_value.bits = 0;
  }
  // Appends UTF-16 units to a VT_BSTR value (the units may be its own).
  // Throws std::bad_alloc, leaving the value unchanged. A text appended to
  // keeps room to grow, so n appends copy it O(n) units in all.
  void AppendText(std::u16string_view more);
  // Appends to a VT_BSTR value what the machine's "add" of a text and the
  // value appends: a text as it is, a VT_I4 in decimal, a VT_R8 as
  // ToWideText writes it. False, with nothing appended, for any other type.
  // Throws std::bad_alloc, leaving the value unchanged.
  bool AppendValueText(const kwxVariant& value);

  std::uint16_t Type() const { return m_type; }
  // The 32 bits of a value known to be VT_I4, read without looking at the tag.
  std::int32_t IntValue() const { return static_cast<std::int32_t>(Bits32()); }

  // Integer: sign- or zero-extended narrow types, the 32 bits of the 32-bit
  // types, reals truncated toward zero (NaN and values outside 32 bits give
  // -2147483648, as the processor's conversion does), texts by their leading
  // decimal integer (clamped to 32 bits).
  std::int32_t ToInt() const;
  // Real: VT_UI4 and VT_UINT read unsigned; texts by their leading decimal real
  // (read in the "C" locale whatever the environment).
  double ToDouble() const;
  // The eight value bytes as a 64-bit real; only for values known to be VT_R8.
  double GetDouble() const { return std::bit_cast<double>(m_value.bits); }

  // Text of the value: integers in decimal (the 32-bit types as signed), reals
  // as "%g" with at least three exponent digits (1.23457e+006), texts as they
  // are, anything else empty. The buffer forms cut to their size and always
  // terminate; they return the buffer.
  char16_t* ToWideText(char16_t* buffer, std::size_t sizeChars) const;
  char* ToText(char* buffer, std::size_t sizeBytes) const;
  std::string ToCString() const;
  std::u16string ToWideString() const;

  bool IsString() const { return m_type == VT_BSTR; }
  bool IsInteger() const;
  bool IsDouble() const { return m_type == VT_R8; }
  bool IsNumber() const;
  // Numbers: not 0 (a NaN is true); texts: not empty (the text "0" is true);
  // anything else: false.
  bool IsTrue() const;

  // The text of a VT_BSTR value (never null; empty for other tags) and its
  // length in UTF-16 units. Valid while the value is unchanged.
  const char16_t* Text() const;
  std::size_t TextLength() const;
  // The text up to its first zero unit (all of it when it holds none), found
  // without reading past its length.
  std::u16string_view TextBeforeZero() const;
  // The array of a VT_ARRAY value, else null.
  const kwxSafeArray* Array() const;
  // The 64 bits of a value known to be VT_I8.
  std::int64_t Int64Value() const { return static_cast<std::int64_t>(m_value.bits); }
  // The handle of a VT_DISPATCH value.
  std::uint32_t ObjectHandle() const { return static_cast<std::uint32_t>(m_value.bits); }

  // Order for sorting: different tags order by tag (all VT_I4 before all VT_R8
  // before all texts); VT_I4 and VT_R8 by value (a NaN equals anything); texts
  // by unsigned UTF-16 units up to their terminating zero; other tags equal.
  // NaNs make this no strict weak order: sort with a routine that tolerates
  // that (qsort, or std::stable_sort), never std::sort.
  static int CompareForSort(const kwxVariant& a, const kwxVariant& b);
  // Order for binary search: -1, 0 or 1. The tag of a decides: VT_I4 and VT_R8
  // by value, texts as for sorting, any other tag 0. A b of another tag than a
  // compares by value when both are numbers, else by tag.
  static int CompareForSearch(const kwxVariant& a, const kwxVariant& b);

 private:
  bool OwnsText() const { return m_type == VT_BSTR; }
  bool OwnsArray() const { return (m_type & VT_ARRAY) != 0; }
  bool OwnsObject() const { return m_type == VT_DISPATCH && m_value.bits != 0; }
  bool Owns() const { return OwnsText() || OwnsArray() || OwnsObject(); }
  // Tags with one of these bits may own content (VT_BSTR, VT_ARRAY and some
  // that own nothing): one test clears the way for numbers, the slow path
  // looks closer.
  static constexpr std::uint16_t kMayOwn = VT_BSTR | VT_ARRAY;
  void ReleaseContent() noexcept;
  std::uint32_t Bits32() const { return static_cast<std::uint32_t>(m_value.bits); }
  // Fills buf with the ASCII text of a number value; returns its length.
  std::size_t FormatNumber(char* buf, std::size_t size) const;

  std::uint16_t m_type = VT_EMPTY;
  [[maybe_unused]] std::uint16_t m_reserved[3] = {};  // keeps the VARIANT layout
  union {
    std::uint64_t bits;     // numbers, dates, object handles (narrow values in the low bits)
    char16_t* text;         // VT_BSTR: text of a length-prefixed block this value owns
    kwxSafeArray* array;    // VT_ARRAY: owned
  } m_value;
};

static_assert(sizeof(kwxVariant) == 16, "a script value keeps the 16-byte VARIANT shape");

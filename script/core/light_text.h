#pragma once
// LightText: growable 8-bit text that grows in 64-byte steps, so that the
// compiler's many small appends of instruction lines rarely reallocate, and
// that the interpreter's ring of text arguments reuses without allocating.
//
// Invariant: capacity > length and the byte at position length is zero. When
// an allocation fails the text is left with length 0 and capacity 0 (no
// buffer; Text() then gives an empty text) and the operation copies nothing.

#include <cstdint>
#include <string_view>

class LightText {
 public:
  // A fresh LightText has no buffer yet (length 0, capacity 0); Init gives it
  // the 64-byte empty buffer.
  LightText() noexcept = default;
  ~LightText() { Free(); }
  LightText(const LightText&) = delete;
  LightText& operator=(const LightText&) = delete;
  LightText(LightText&& other) noexcept;
  LightText& operator=(LightText&& other) noexcept;

  void Init();                          // empty, 64-byte buffer
  void InitText(std::string_view text);  // exactly the capacity the text needs
  void InitCopy(const LightText& other);
  void Free();                          // no buffer, length and capacity 0
  void Assign(const LightText& other);
  void AssignText(std::string_view text);
  void Append(const LightText& other);
  void AppendText(std::string_view text);
  bool IsEmpty() const { return m_length == 0; }
  // Length 0; the buffer stays.
  void Clear();
  // Writes text over the bytes from position at, which must lie within the
  // text; false (nothing written) when they do not.
  bool Overwrite(std::int32_t at, std::string_view text);

  const char* Text() const { return m_text ? m_text : ""; }
  std::string_view View() const { return std::string_view(Text(), static_cast<std::size_t>(m_length)); }
  std::int32_t Length() const { return m_length; }
  std::int32_t Capacity() const { return m_capacity; }

  // Capacity for a text of length bytes: ((length + 1) / 64 + 1) × 64, always
  // 1 to 64 bytes more than the text and its zero need. -1 when that exceeds
  // the 32-bit range.
  static std::int64_t CapacityFor(std::int64_t length);

 private:
  // Makes the buffer hold at least capacity bytes, keeping the content when
  // keep is set. False (and the text emptied, buffer freed) on failure.
  bool Reserve(std::int64_t capacity, bool keep);
  void CopyIn(std::string_view text);

  std::int32_t m_length = 0;
  std::int32_t m_capacity = 0;
  char* m_text = nullptr;
};

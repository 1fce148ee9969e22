#pragma once
// A small class family for buffers, texts and paths: cStruct is a growable
// buffer whose memory operations are virtual, cStr a narrow text on it (its
// count includes the NUL), cPath a path with a folder search (c_path.h) and
// cFile a path with a file handle (c_file.h).

#include <cstddef>
#include <cstdint>

class cStruct {
 public:
  explicit cStruct(std::uint32_t itemSize = 1, std::uint32_t step = 256);
  virtual ~cStruct();
  cStruct(const cStruct&) = delete;
  cStruct& operator=(const cStruct&) = delete;

  // Releases the storage; data null, count, capacity and counter 0.
  virtual void Clear();
  virtual void* Allocate(std::size_t size);
  virtual void* Reallocate(void* block, std::size_t size);
  virtual void Release(void* block);

  // Appends n items, copied or zero-filled; their address, or null (the object
  // is then empty) when the storage cannot grow. out index = count before.
  void* Append(std::uint32_t n, const void* source = nullptr, std::uint32_t* outIndex = nullptr);
  // count = n clamped to 0 .. count; with release and n = 0 the storage goes too.
  void* SetCount(std::int32_t n, bool release);
  // count = n clamped to 0 .. count; a result of 0 also clears.
  void Truncate(std::int32_t n);
  void* GetData(std::uint32_t* outCount = nullptr, std::uint32_t* outBytes = nullptr) const;
  // Clear, then Append.
  void* Reset(std::uint32_t n, const void* source);

  std::uint32_t ItemSize() const { return m_itemSize; }
  std::uint32_t Count() const { return m_count; }
  std::uint32_t Capacity() const { return m_capacity; }
  std::uint32_t ReallocCount() const { return m_reallocCount; }

 protected:
  std::uint32_t m_itemSize;
  std::uint32_t m_step;
  void* m_data = nullptr;
  std::uint32_t m_count = 0;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_reallocCount = 0;
};

class cStr : public cStruct {
 public:
  cStr();
  using cStruct::Append;

  // The text ("" when empty).
  const char* Text() const;
  // Clears and stores the text with its NUL; null for a null text (then empty).
  char* SetText(const char* text);
  char* Assign(const char* text) { return SetText(text); }
  // With join, a stored text's NUL is dropped first, so the texts join into one.
  char* AppendText(const char* text, bool join);
  char* Append(const char* text) { return AppendText(text, true); }
  // Appends "\" unless the text ends with "\" or "/"; returns the data.
  char* AddSlash();
  // Removes a trailing "\" or "/".
  void RemoveSlash();
};

#pragma once
// kwxCallStack: the interpreter's stack of active script calls. A call of a
// script function is as frequent as a statement, so a frame is pushed inline
// whenever there is room (growing is a call of its own), and frames above the
// top are kept as storage rather than destroyed. The operations follow the
// standard containers' names, since hosts and tests read it as one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

// One active script call.
struct kwxCallStackItem {
  std::int32_t entry = -1;     // the callee's entry label record (its operand is the callee's name)
  std::int32_t returnPc = -2;  // the calling record, or -2 when native code called
  std::int32_t functionIndex = -1;  // the caller's position registers
  std::int32_t sourceIndex = -1;
  std::int32_t line = -1;
};

// A call beyond the deepest nesting a script may reach: a recursion that
// never ends fails with this rather than taking memory until there is none.
class kwxCallDepthExceeded : public std::runtime_error {
 public:
  kwxCallDepthExceeded();
};

class kwxCallStack {
 public:
  // Frames at most: far deeper than any recursion over a map's data needs.
  static constexpr std::size_t kMaxDepth = 200000;

  kwxCallStack() = default;
  kwxCallStack(const kwxCallStack&) = delete;
  kwxCallStack& operator=(const kwxCallStack&) = delete;

  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  // Frame k counted from the outermost call (0) up to size() - 1.
  const kwxCallStackItem& operator[](std::size_t k) const { return m_frames[k]; }
  const kwxCallStackItem& back() const { return m_frames[m_count - 1]; }

  // Throws std::bad_alloc or, beyond kMaxDepth frames,
  // kwxCallDepthExceeded, leaving the stack as it was.
  void push_back(const kwxCallStackItem& frame) {
    if (m_count == m_capacity) Grow();
    m_frames[m_count++] = frame;
  }
  void pop_back() { --m_count; }
  // Whether push_back needs no growth (nor meets the depth limit).
  bool has_room() const { return m_count < m_capacity; }
  // Drops the frames above the first count; a larger count adds empty frames.
  void resize(std::size_t count);
  void clear() { m_count = 0; }

 private:
  void Grow();
  void Reserve(std::size_t capacity);

  std::unique_ptr<kwxCallStackItem[]> m_frames;  // storage; the first m_count are in use
  std::size_t m_count = 0;
  std::size_t m_capacity = 0;
};

#include "platform/gdi/detail/object_table.h"

#include <deque>
#include <mutex>
#include <shared_mutex>

namespace platform::gdi {

// Handle value bits: 27-30 the kind, 20-26 the slot's generation, 0-19 the
// slot. The top bit stays clear, so a handle is a positive 32-bit integer.
namespace {

constexpr std::uint32_t kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerationBits = 7;
constexpr std::uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr std::uint32_t kKindShift = kSlotBits + kGenerationBits;

std::uint32_t packHandleValue(ObjectKind kind, std::uint32_t generation, std::uint32_t slot) {
  return static_cast<std::uint32_t>(kind) << kKindShift | (generation & kGenerationMask) << kSlotBits | slot;
}

class ObjectTable {
 public:
  HGDIOBJ insert(std::unique_ptr<detail::GdiObject> object) {
    std::unique_lock lock(m_mutex);
    std::uint32_t slot;
    // Freed slots are reused oldest first, so a stale handle meets its
    // generation again only after many reuses.
    if (!m_free.empty() && (m_free.size() > 1024 || m_slots.size() > kSlotMask)) {
      slot = m_free.front();
      m_free.pop_front();
    } else if (m_slots.size() <= kSlotMask) {
      slot = static_cast<std::uint32_t>(m_slots.size());
      m_slots.emplace_back();
    } else {
      return HGDIOBJ();
    }
    Slot& entry = m_slots[slot];
    entry.generation = (entry.generation + 1) & kGenerationMask;
    const ObjectKind kind = object->kind;
    if (!object->stock) ++m_live;
    entry.object = std::move(object);
    return HGDIOBJ(packHandleValue(kind, entry.generation, slot));
  }

  detail::GdiObject* find(HGDIOBJ handle, ObjectKind kind) const {
    const std::uint32_t slot = handle.value & kSlotMask;
    std::shared_lock lock(m_mutex);
    if (slot >= m_slots.size()) return nullptr;
    const Slot& entry = m_slots[slot];
    if (!entry.object || packHandleValue(entry.object->kind, entry.generation, slot) != handle.value) return nullptr;
    if (kind != ObjectKind::None && entry.object->kind != kind) return nullptr;
    return entry.object.get();
  }

  bool erase(HGDIOBJ handle) {
    std::unique_ptr<detail::GdiObject> doomed;
    {
      std::unique_lock lock(m_mutex);
      const std::uint32_t slot = handle.value & kSlotMask;
      if (slot >= m_slots.size()) return false;
      Slot& entry = m_slots[slot];
      if (!entry.object || packHandleValue(entry.object->kind, entry.generation, slot) != handle.value) return false;
      if (entry.object->stock) return true;
      if (entry.object->selections.load() > 0) return false;
      doomed = std::move(entry.object);
      m_free.push_back(slot);
      --m_live;
    }
    return true;
  }

  std::size_t live() const {
    std::shared_lock lock(m_mutex);
    return m_live;
  }

 private:
  struct Slot {
    std::unique_ptr<detail::GdiObject> object;
    std::uint32_t generation = 0;
  };

  mutable std::shared_mutex m_mutex;
  std::vector<Slot> m_slots;
  std::deque<std::uint32_t> m_free;
  std::size_t m_live = 0;
};

ObjectTable& objectTable() {
  static ObjectTable table;
  return table;
}

}  // namespace

ObjectKind kindOfHandle(HGDIOBJ object) {
  const auto kind = static_cast<ObjectKind>(object.value >> kKindShift);
  if (object.value == 0 || kind > ObjectKind::Region) return ObjectKind::None;
  return kind;
}

namespace detail {

HGDIOBJ registerObject(std::unique_ptr<GdiObject> object) { return objectTable().insert(std::move(object)); }

GdiObject* findObject(HGDIOBJ handle, ObjectKind kind) {
  if (!handle) return nullptr;
  return objectTable().find(handle, kind);
}

bool unregisterObject(HGDIOBJ handle) {
  if (!handle) return false;
  return objectTable().erase(handle);
}

HGDIOBJ registerStockObject(std::unique_ptr<GdiObject> object) {
  object->stock = true;
  return objectTable().insert(std::move(object));
}

HBITMAP defaultBitmap() {
  static const HBITMAP bitmap = [] {
    auto object = std::make_unique<BitmapObject>();
    object->image = QImage(1, 1, QImage::Format_Mono);
    object->image.fill(1);
    object->bitsPixel = 1;
    return HBITMAP(registerStockObject(std::move(object)));
  }();
  return bitmap;
}

std::size_t liveCount() { return objectTable().live(); }

}  // namespace detail

}  // namespace platform::gdi

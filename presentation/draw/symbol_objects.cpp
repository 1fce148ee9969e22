/*
 * Keeps one clone of each distinct drawing object in a list and hands out its index, so equal
 * objects share one. Slot 0 holds an undefined object from the start, which leaves 0 free to mean
 * "none" in lookups. Drawing goes through the object's own virtual method.
 */
#include "presentation/draw/symbol_objects.h"

#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"

// Compares type codes only, so two objects of one type count as equal whatever else they hold.
bool CGSUndefined::equals(const gsObject_t* other) const {
  if (!other) return false;
  return other == this || other->typeCode() == typeCode();
}

int CGSUndefined::draw(DrawContext* context, const void*, int, std::uint32_t, void*) {
  return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
}

SymbolObjectList::SymbolObjectList() { m_objects.push_back(std::make_unique<CGSUndefined>(0)); }

int SymbolObjectList::add(const gsObject_t& object) {
  // Tries the slot of the last hit first, which spares the full search when the same object is
  // added repeatedly.
  if (m_lastIndex >= 0) {
    const gsObject_t* last = m_objects[static_cast<std::size_t>(m_lastIndex)].get();
    if (last && last->equals(&object)) return m_lastIndex;
  }
  int freeSlot = -1;
  for (std::size_t i = 0; i < m_objects.size(); ++i) {
    const gsObject_t* stored = m_objects[i].get();
    if (!stored) {
      // Remembers the first empty slot but searches on, as an equal object may still follow.
      if (freeSlot < 0) freeSlot = static_cast<int>(i);
      continue;
    }
    if (object.equals(stored)) return m_lastIndex = static_cast<int>(i);
  }
  // Cloned before the list is touched, so a null clone leaves it unchanged and gives 0, which
  // get() answers with null.
  std::unique_ptr<gsObject_t> copy = object.clone();
  if (!copy) return 0;
  if (freeSlot < 0) {
    freeSlot = static_cast<int>(m_objects.size());
    m_objects.push_back(nullptr);
  }
  m_objects[static_cast<std::size_t>(freeSlot)] = std::move(copy);
  return m_lastIndex = freeSlot;
}

gsObject_t* SymbolObjectList::get(int index) const {
  if (index <= 0 || static_cast<std::size_t>(index) >= m_objects.size()) return nullptr;
  return m_objects[static_cast<std::size_t>(index)].get();
}

int Draw_DrawSymbolObject(DrawContext* context, gsObject_t* object, const void* data, int count, std::uint32_t flags,
                          void* objectRecord) {
  if (!object) return DRAW_ERR_NULL;
  return object->draw(context, data, count, flags, objectRecord);
}

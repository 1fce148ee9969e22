#pragma once
// Symbol objects: drawing objects that a presentation word of kind 12 names
// by their index in the presentation tables' symbol object list. The list
// keeps one object per distinct content; slot 0 always holds the
// placeholder CGSUndefined, whose drawing reports an undefined symbol.

#include <cstdint>
#include <memory>
#include <vector>

struct DrawContext;

class gsObject_t {
 public:
  explicit gsObject_t(std::int32_t value = 0) : m_value(value) {}
  virtual ~gsObject_t() = default;
  gsObject_t(const gsObject_t&) = delete;
  gsObject_t& operator=(const gsObject_t&) = delete;

  virtual void assign(const gsObject_t& other) = 0;
  // Same content; false for null.
  virtual bool equals(const gsObject_t* other) const = 0;
  virtual int typeCode() const = 0;
  // A copy, or null when the object cannot be copied.
  virtual std::unique_ptr<gsObject_t> clone() const = 0;
  // Draws with the data the word's item hands over; a drawing code.
  virtual int draw(DrawContext* context, const void* data, int count, std::uint32_t flags, void* objectRecord) = 0;
  virtual void setValue(std::int32_t value) { m_value = value; }

  std::int32_t value() const { return m_value; }

 protected:
  std::int32_t m_value;
};

// The placeholder at index 0: equal to any other object of its type code,
// never copied, and drawing it is an error.
class CGSUndefined : public gsObject_t {
 public:
  using gsObject_t::gsObject_t;
  void assign(const gsObject_t& other) override { m_value = other.value(); }
  bool equals(const gsObject_t* other) const override;
  int typeCode() const override { return 0; }
  std::unique_ptr<gsObject_t> clone() const override { return nullptr; }
  int draw(DrawContext* context, const void* data, int count, std::uint32_t flags, void* objectRecord) override;
};

// The objects of one presentation tables set; slot 0 is a CGSUndefined.
class SymbolObjectList {
 public:
  SymbolObjectList();

  // The index of an object equal to the given one, storing a copy of it in
  // the first free slot when there is none; 0 when it cannot be stored.
  int add(const gsObject_t& object);
  // The object at an index; null for index 0 or below, past the end, or a
  // free slot.
  gsObject_t* get(int index) const;

 private:
  std::vector<std::unique_ptr<gsObject_t>> m_objects;
  int m_lastIndex = -1;  // index of the last object found or stored
};

// The object's drawing, or DRAW_ERR_NULL for a null object.
int Draw_DrawSymbolObject(DrawContext* context, gsObject_t* object, const void* data, int count, std::uint32_t flags,
                          void* objectRecord);

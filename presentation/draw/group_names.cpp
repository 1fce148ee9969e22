/*
 * Keeps one process-wide table that maps a class code to an index into a name list, and falls back
 * to the caller's default name when table, index or name is absent.
 */
#include "presentation/draw/group_names.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include "presentation/draw/draw_codes.h"
#include "support/tool/name_list.h"

namespace {

struct GroupNameOverrides {
  GroupNameOverrides() : names(Tool_NameListCreate()) {}
  ~GroupNameOverrides() {
    if (names) Tool_NameListDestroy(names);
  }
  // The table owns its name list, so a copy would destroy the list twice.
  GroupNameOverrides(const GroupNameOverrides&) = delete;
  GroupNameOverrides& operator=(const GroupNameOverrides&) = delete;

  ToolNameList* names;
  std::array<std::uint16_t, DRAW_GROUP_CLASS_CODES> nameIndex{};  // 0: no override
};

std::unique_ptr<GroupNameOverrides> g_groupNameOverrides;

}  // namespace

int Draw_CreateGroupNameTable() {
  auto table = std::unique_ptr<GroupNameOverrides>(new (std::nothrow) GroupNameOverrides);
  // A failed creation leaves an earlier table in place.
  if (!table || !table->names) return DRAW_ERR_NO_MEMORY;
  g_groupNameOverrides = std::move(table);
  return DRAW_OK;
}

void Draw_FreeGroupNameTable() { g_groupNameOverrides.reset(); }

const char* Draw_GetGroupName(int classCode, const char* defaultName) {
  if (classCode < 0 || classCode >= DRAW_GROUP_CLASS_CODES) return nullptr;
  if (g_groupNameOverrides) {
    // The range check above keeps this index inside the array.
    if (const std::uint16_t index = g_groupNameOverrides->nameIndex[static_cast<std::size_t>(classCode)])
      if (const char* name = Tool_NameListGet(g_groupNameOverrides->names, index)) return name;
  }
  return defaultName;
}

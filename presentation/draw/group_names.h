#pragma once
// Display-group names by object class: every group name a presentation
// procedure gives goes through Draw_GetGroupName, which answers an override
// for the class code when one is set. Nothing sets overrides, so the
// procedures' own names apply; codes from 1536 up get no group at all.

inline constexpr int DRAW_GROUP_CLASS_CODES = 1536;

// Made at start-up, freed at exit; 0, or DRAW_ERR_NO_MEMORY.
int Draw_CreateGroupNameTable();
void Draw_FreeGroupNameTable();

// The override of the class code, else the default name; null for a code
// outside 0 to 1535.
const char* Draw_GetGroupName(int classCode, const char* defaultName);

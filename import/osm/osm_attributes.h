#pragma once
// Attributes of the XML elements of an OpenStreetMap file, as expat hands
// them over: name/value pairs ending with a null name.

#include <cstdint>

class OsmTagList;

// The value of the attribute named exactly name, or null.
const char* OsmAttribute(const char** attributes, const char* name);
// "id" as an unsigned 64-bit decimal number, 0 when absent.
std::uint64_t ReadIdAttribute(const char** attributes);
// 1 and "ref" as an unsigned 64-bit decimal number, or 0 when absent.
int ReadRefAttribute(const char** attributes, std::uint64_t* id);
// Adds the "k"/"v" pair to the list; nothing without "k" and for the key
// "created_by" (exactly). False only when the list could not grow.
bool AddTagFromAttributes(const char** attributes, OsmTagList& tags);
// The same for a key and value already found (either may be null).
bool AddTag(const char* key, const char* value, OsmTagList& tags);
// The leading unsigned decimal number of a text (0 without digits).
std::uint64_t OsmParseId(const char* text);

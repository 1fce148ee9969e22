#pragma once
// Attributes of the XML elements of an OpenStreetMap file, as expat hands
// them over: name/value pairs ending with a null name.

#include <cstdint>

class OsmTagList;

// The value of the attribute named exactly name, or null.
const char* OsmAttribute(const char** attributes, const char* name);
// "id" as OsmParseId reads it, 0 when absent.
std::uint64_t ReadIdAttribute(const char** attributes);
// 1 and "ref" as OsmParseId reads it, or 0 when absent.
int ReadRefAttribute(const char** attributes, std::uint64_t* id);
// Adds the "k"/"v" pair to the list; nothing without "k" and for the key
// "created_by" (exactly). False only when the list could not grow.
bool AddTagFromAttributes(const char** attributes, OsmTagList& tags);
// The same for a key and value already found (either may be null).
bool AddTag(const char* key, const char* value, OsmTagList& tags);
// The leading decimal number of an id or ref text (0 without digits): a
// signed 64-bit number, a negative one (as editors number new objects) kept
// as its two's complement so that every id stays distinct. A number beyond
// that range stops the load (OsmStop) with a message naming it.
std::uint64_t OsmParseId(const char* text);

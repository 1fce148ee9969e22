#pragma once
// The ".query" file: one query with the version and file title of its
// dictionary, as tagged records after the magic "Q001". Every field is a
// little-endian 32-bit word or a run of bytes.

#include <cstdint>
#include <string>
#include <vector>

class DictHandle;

namespace editor {

class DraskQuery;

struct QueryFileContents {
  std::int32_t version = 0;          // of the query's dictionary
  std::string dictionaryTitle;       // its file title
  std::vector<std::uint8_t> query;   // the stored form of the query
};

// The file name proposed for a query: its name with blanks as "_", ".query".
std::string ProposedQueryFileName(const std::string& queryName);

// Writes the query with its dictionary's version and file title. Empty on
// success, else the message: "Cannot create file " or "Error saving "
// followed by the path (a partly written file stays).
std::string WriteQueryFile(const std::string& path, const DraskQuery& query, const DictHandle* dictionary);

// Reads the records of a query file. Empty on success, else "Cannot open
// file " or "Error reading " with the path, or "Wrong file format". A file
// without a query record, with version 0, or whose query runs past its
// record fails with "Error reading ".
std::string ReadQueryFile(const std::string& path, QueryFileContents& contents);

}  // namespace editor

#pragma once
// cPath: a path text with a folder search over it. The search lists the
// entries of the folder that match the mask (without regard to letter case, in
// name order); attributes follow the original platform's bits: 0x10 folder,
// 0x20 plain file, 0x01 read-only, 0x02 hidden (a name beginning with ".").

#include <cstdint>
#include <memory>
#include <string>

#include "kwlib/array/c_struct.h"

// The platform's record of the last search result.
struct FindData {
  std::string name;
  std::uint32_t attributes = 0;
  std::uint64_t sizeBytes = 0;
};

class cPath : public cStr {
 public:
  cPath();
  // With isFolder the text is the folder ("\" appended when missing);
  // otherwise only its drive and folder are kept.
  cPath(const char* text, bool isFolder);
  ~cPath() override;

  void SetFolder(const char* text, bool isFolder);
  void StripSeparator();
  // Rebuilds the path with another extension (which carries its dot); null
  // when the path is empty.
  char* ReplaceExt(const char* extension);
  // This path's drive and folder with the other path's name and extension.
  char* ReplaceName(const cPath& other);
  // A null part keeps the current one.
  char* ReplaceNameExt(const char* name, const char* extension);
  // The name without extension (kept in the second text); null without a name.
  const char* GetTitle();
  // The name with its extension (kept in the mask text).
  const char* GetNameExt();

  // Search mask "*.kwm" for 3D model files, plain files that are not hidden.
  void SetModelMask();
  // Continues the search, or starts it over folder + "\" + mask; false (and the
  // search closed) when no result remains.
  bool FindStep();
  void CloseSearch();
  const FindData& LastFound() const { return m_findData; }

  // Steps the search to the next folder whose name does not begin with ".";
  // the output's path becomes the search folder and that name.
  static bool FindNextFolder(cPath& search, cPath& output);

 protected:
  struct SearchState;
  // The path that joins the search folder with a found name.
  std::string JoinFound(const std::string& name) const;
  bool SearchMatches(const FindData& found) const;

  std::unique_ptr<SearchState> m_search;  // null while no search is open
  cStr m_name;                            // the found or title name
  cStr m_mask;
  std::uint32_t m_requiredAttributes = 0x20;
  std::uint32_t m_excludedAttributes = 0x02;
  FindData m_findData;

  friend class cFile;
};

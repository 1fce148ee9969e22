/*
 * Splices extra definitions into the catalogue's source text and compiles the result as one
 * dictionary. The names found in the extra text go into the catalogue's two lists of identifiers,
 * and the definitions themselves are appended at the end. All callers share the one handle, which
 * is null when the compilation fails and is not closed here.
 */
#pragma once
// The S-57 catalogue fixture with the auxiliary classes and attributes of
// tests/data/presentation/auxiliary_classes.shm added, compiled once per
// test program.

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"
#include "tests/common/test_paths.h"

namespace pres_test {

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string,
// not an error.
inline std::string readFixtureText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names defined at the start of a line of the source ("XC1001 {").
inline std::string definedNames(const std::string& source, const char* prefix) {
  // Each name is followed by a space, ready to be put into a list. The pattern needs a line break
  // first, so a definition on the very first line is not found.
  std::string names;
  const std::regex definition(std::string("\\n(") + prefix + "\\w+) \\{");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), definition); it != std::sregex_iterator(); ++it)
    names += (*it)[1].str() + " ";
  return names;
}

inline DictHandle* auxiliaryDictionary() {
  static DictHandle* handle = [] {
    std::string source = readFixtureText(kwtest::s57CatalogueSource());
    const std::string extra = readFixtureText(kwtest::testDataDir() / "presentation" / "auxiliary_classes.shm");
    const std::string objects = "idcode ListOfAllObjects { ";
    const std::string attributes = "idcode ListOfAllAttributes { ";
    // Names go in directly after the opening brace, so the catalogue must contain this heading
    // exactly as spelled.
    source.insert(source.find(objects) + objects.size(), definedNames(extra, "XC"));
    source.insert(source.find(attributes) + attributes.size(), definedNames(extra, "XATT"));
    source += "\n" + extra;
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(source.c_str(), error);
    EXPECT_NE(tree, nullptr) << error;
    if (!tree) return static_cast<DictHandle*>(nullptr);
    std::snprintf(tree->title, sizeof tree->title, "%s", "S57_aux");
    int code = 0;
    return Dict_OpenTree(tree, &code);
  }();
  return handle;
}

}  // namespace pres_test

// A small resource catalogue "Resources.rsr" for the commands that need one
// beside the program: a catalogue with the big-town resource, base letters
// and skipped letters.
#pragma once

#include <filesystem>
#include <string>

#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace maptooltest {

inline bool writeResources(const std::filesystem::path& folder, const std::u16string& baseLetters = u"Q") {
  return kwtest::makeZip(
      (folder / "Resources.rsr").string(),
      {{"ResCatalog.xml", kwtest::utf16File(u"<Catalog DayColorBkg=\"0x1\" NightColorBkg=\"0x2\">\r\n"
                                            u"<search_big_towns Town1=\"A\"/>\r\n</Catalog>\r\n")},
       {"ResLanguages.xml", kwtest::utf16File(u"<ResLanguages>\r\n<base_letters Symb=\"" + baseLetters +
                                              u"\"/>\r\n<skip_letters Symb=\"-\"/>\r\n</ResLanguages>\r\n")}});
}

}  // namespace maptooltest

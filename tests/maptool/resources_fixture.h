// A small resource catalogue "Resources.rsr" for the commands that need one
// beside the program: a catalogue with the big-town resource, base letters
// and skipped letters.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kwlib/xml/xml_test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace maptooltest {

// With a POI dictionary, the catalogue names it as "GeneralPOI" (one
// category of one object class), as the POI search conversion needs.
inline bool writeResources(const std::filesystem::path& folder, const std::u16string& baseLetters = u"Q",
                           bool poiDictionary = false) {
  const std::u16string dictionary =
      poiDictionary ? u"<dictionary Topic=\"GeneralPOI\" FileName=\"poi.xml\"/>\r\n" : u"";
  std::vector<std::pair<std::string, std::string>> members = {
      {"ResCatalog.xml", kwtest::utf16File(u"<Catalog DayColorBkg=\"0x1\" NightColorBkg=\"0x2\">\r\n" + dictionary +
                                           u"<search_big_towns Town1=\"A\"/>\r\n</Catalog>\r\n")},
      {"ResLanguages.xml", kwtest::utf16File(u"<ResLanguages>\r\n<base_letters Symb=\"" + baseLetters +
                                             u"\"/>\r\n<skip_letters Symb=\"-\"/>\r\n</ResLanguages>\r\n")}};
  if (poiDictionary)
    members.push_back({"poi.xml", kwtest::utf16File(u"<XML><objects>\r\n<category code=\"1\" flags=\"0b0\">"
                                                    u"<obj code=\"18000\" flags=\"0b0\"/></category>\r\n"
                                                    u"</objects></XML>\r\n")});
  return kwtest::makeZip((folder / "Resources.rsr").string(), members);
}

}  // namespace maptooltest

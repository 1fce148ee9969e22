// Producing agencies: two-letter acronyms and numeric codes, looked up in the
// "Agencies" list of the S-57 edition 3 dictionary among the program's data.

#include <strings.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace {

constexpr const char* kAgencyDictionary = "s57_3eng";
constexpr const char* kUnknownAcronym = "??";

// Holds the agency dictionary for the duration of one lookup.
class AgencyDictionaryUse {
 public:
  AgencyDictionaryUse() : m_dictionary(ch_LoadDictionary(chart::model::programDictionaryPath(kAgencyDictionary).c_str())) {}
  ~AgencyDictionaryUse() {
    if (m_dictionary) ch_UnloadDictionary(kAgencyDictionary);
  }
  AgencyDictionaryUse(const AgencyDictionaryUse&) = delete;
  AgencyDictionaryUse& operator=(const AgencyDictionaryUse&) = delete;
  const DictHandle* get() const { return m_dictionary; }

 private:
  DictHandle* m_dictionary;
};

int agencyCodeAt(int n, const DictHandle* dictionary) {
  const auto* code = static_cast<const std::uint16_t*>(Dict_GetAgencyField(DICT_KEY_CODE, n, dictionary));
  return code ? *code : -1;
}

}  // namespace

int ch_AgencyCode(const char* acronym) {
  if (!acronym) return -1;
  const AgencyDictionaryUse use;
  if (!use.get()) return -1;
  const int count = Dict_GetAgencyCount(use.get());
  for (int n = 0; n < count; ++n) {
    const DictNode* agency = Dict_GetAgency(n, use.get());
    if (agency && agency->name && strncasecmp(acronym, agency->name, 2) == 0) return agencyCodeAt(n, use.get());
  }
  return -1;
}

const char* ch_AgencyAcronym(int code) {
  // The dictionary is released before the caller reads the text, so the
  // engine keeps its own copy of every acronym it has handed out. Found
  // acronyms are kept by code: an update names the agency of every feature
  // it touches, and finding the dictionary each time costs file look-ups.
  static std::mutex guard;
  static std::map<int, std::string> acronyms;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto known = acronyms.find(code); known != acronyms.end()) return known->second.c_str();
  const AgencyDictionaryUse use;
  if (!use.get()) return kUnknownAcronym;
  const int count = Dict_GetAgencyCount(use.get());
  for (int n = 0; n < count; ++n) {
    const DictNode* agency = Dict_GetAgency(n, use.get());
    if (agency && agency->name && agencyCodeAt(n, use.get()) == code) {
      return acronyms.emplace(code, agency->name).first->second.c_str();
    }
  }
  // A code the list lacks stays unknown; only a missing dictionary is asked
  // again, as it may be installed later.
  return acronyms.emplace(code, kUnknownAcronym).first->second.c_str();
}

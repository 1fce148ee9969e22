#include "qc/resource_catalog.h"

#include <filesystem>

#include "kwlib/resources/res_catalog.h"
#include "kwlib/workbench/kwlib.h"
#include "platform/win/codepage.h"

using kwlib::workbench::cXmlDoc_Find;

namespace qc {
namespace {

class CatalogResources final : public CheckerResources {
 public:
  bool load(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    kwlib::resources::ResCatalog_Init(&m_catalog, true);
    return kwlib::resources::ResCatalog_Load(&m_catalog, path.c_str(), folder.c_str());
  }

  bool selectDictionary(std::u16string_view topic) override {
    const std::u16string name(topic);
    return kwlib::resources::ResCatalog_SelectDictionary(&m_catalog, name.c_str(), &m_dictionary) && m_dictionary;
  }

  bool knowsPoiCode(std::uint32_t code) const override {
    if (!m_dictionary) return false;
    const cXmlValue value{1, static_cast<std::int32_t>(code), 0, nullptr};
    return cXmlDoc_Find(&m_dictionary->document, kwlib::resources::kPoiSource, u"obj", u"code", &value) >= 0;
  }

  bool findResource(const char* name, std::u16string* value) const override {
    const char16_t* text = kwlib::resources::ResCatalog_FindResource(&m_catalog, platform::win::utf8ToUtf16(name).c_str());
    if (!text) return false;
    if (value) *value = text;
    return true;
  }

 private:
  kwlib::resources::ResCatalog m_catalog;
  kwlib::resources::PoiDictionary* m_dictionary = nullptr;
};

}  // namespace

std::unique_ptr<CheckerResources> LoadResourceCatalog(const std::string& path) {
  auto resources = std::make_unique<CatalogResources>();
  if (!resources->load(path)) return nullptr;
  return resources;
}

}  // namespace qc

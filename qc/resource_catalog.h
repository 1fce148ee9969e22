#pragma once
// The checker's resources over the resource catalogue in its checker form:
// only "ResCatalog.xml" is read; POI dictionaries are selected by topic.

#include <memory>
#include <string>

#include "qc/resources.h"

namespace qc {

// The catalogue of the archive at the path, its dictionary caches kept in
// the archive's folder; null when it cannot be loaded.
std::unique_ptr<CheckerResources> LoadResourceCatalog(const std::string& path);

}  // namespace qc

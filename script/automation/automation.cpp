/*
 * Keeps the process-wide tables behind late-bound objects: factories by lower-case class name, and
 * live objects by 32-bit handle with a reference count. Registering a class or creating an object
 * first installs the counting callbacks, through which script values then add and release
 * references. An object leaves the table when its count reaches zero. One mutex guards both
 * tables, and code of the objects themselves, such as factories and destructors, runs outside it.
 */
#include "script/automation/automation.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace script::automation {
namespace {

struct HeldObject {
  std::shared_ptr<AutomationObject> object;
  std::uint32_t references = 0;
};

struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::string, Factory>> classes;  // lower-case name → factory
  std::unordered_map<std::uint32_t, HeldObject> objects;
  std::uint32_t lastHandle = 0;  // handles are never reused
};

// The registry is never destroyed, so values released during program exit still find a valid lock
// and table.
Registry& registry() {
  static Registry* const instance = new Registry();  // lives as long as script values may
  return *instance;
}

// Only A to Z change, independent of the locale; bytes of other characters must match exactly.
std::string lowerName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

void addReference(std::uint32_t handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto it = r.objects.find(handle);
  if (it != r.objects.end()) ++it->second.references;
}

void releaseReference(std::uint32_t handle) {
  // Declared before the guard, so it is destroyed after the unlock. A destructor that releases
  // further handles would otherwise lock the same non-recursive mutex again.
  std::shared_ptr<AutomationObject> last;  // destroyed outside the lock
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto it = r.objects.find(handle);
  if (it == r.objects.end() || --it->second.references > 0) return;
  last = std::move(it->second.object);
  r.objects.erase(it);
}

void installReferences() {
  static const bool installed = [] {
    kwxSetObjectReferences({&addReference, &releaseReference});
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

void registerClass(std::string_view programmaticId, std::string_view classId, Factory factory) {
  installReferences();
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  for (const std::string_view name : {programmaticId, classId}) {
    if (name.empty()) continue;
    const std::string key = lowerName(name);
    // Dropping the old entry first keeps one factory per name.
    std::erase_if(r.classes, [&](const auto& entry) { return entry.first == key; });
    r.classes.emplace_back(key, factory);
  }
}

void unregisterClass(std::string_view programmaticId) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const std::string key = lowerName(programmaticId);
  std::erase_if(r.classes, [&](const auto& entry) { return entry.first == key; });
}

std::uint32_t createObject(std::string_view name) {
  installReferences();
  Registry& r = registry();
  // The factory is copied under the lock but called without it, so it may itself create objects or
  // register classes.
  Factory factory;
  {
    const std::lock_guard guard(r.lock);
    const std::string key = lowerName(name);
    for (const auto& [className, classFactory] : r.classes)
      if (className == key) factory = classFactory;
  }
  if (!factory) return 0;
  std::shared_ptr<AutomationObject> object = factory();
  if (!object) return 0;
  const std::lock_guard guard(r.lock);
  // Incrementing first makes 1 the first handle and leaves 0 free to mean failure.
  const std::uint32_t handle = ++r.lastHandle;
  r.objects.emplace(handle, HeldObject{std::move(object), 1});
  return handle;
}

std::shared_ptr<AutomationObject> objectOf(std::uint32_t handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto it = r.objects.find(handle);
  return it == r.objects.end() ? nullptr : it->second.object;
}

// Counts handles, not references: one object held by three values counts once.
std::size_t liveObjects() {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  return r.objects.size();
}

}  // namespace script::automation

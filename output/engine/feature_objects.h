#pragma once
// The drawable objects of image and external-object features (a picture or
// an external object loaded once from its file) and the one cache that owns
// them. A feature refers to its object through attribute 1681, which holds
// only the cache's number for the entry (as the value, or as "%x %x %x"
// text of number, row and table number when the dictionary types 1681 as
// text). A number that is absent from the cache or registered for another
// table or row is stale: the attribute is removed and the object loaded
// again. Nothing is ever deleted through a value read from a chart.

#include <cstdint>
#include <memory>
#include <string_view>

#include "chart/model/feature_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

class DictHandle;
namespace platform::gdi {
class CPicture;
}

namespace output {

class kwxExtObjectBase {
 public:
  virtual ~kwxExtObjectBase() = default;
  // 1 when loaded, 0 when not.
  virtual int Load(std::string_view fileName) = 0;
  virtual void Release() = 0;
  // Draws with the top-left corner at (x, y), scaled.
  virtual void Draw(platform::gdi::HDC dc, int x, int y, double scale) = 0;
  virtual platform::gdi::SIZE GetSize(platform::gdi::HDC dc) = 0;
};

// A picture file drawn through the picture wrapper.
class kwxPicture : public kwxExtObjectBase {
 public:
  kwxPicture();
  ~kwxPicture() override;
  int Load(std::string_view fileName) override;
  void Release() override;
  void Draw(platform::gdi::HDC dc, int x, int y, double scale) override;
  platform::gdi::SIZE GetSize(platform::gdi::HDC dc) override;

 private:
  std::unique_ptr<platform::gdi::CPicture> m_picture;
};

// The plain external object: it loads nothing and has no size.
class kwxExtObject : public kwxExtObjectBase {
 public:
  int Load(std::string_view) override { return 0; }
  void Release() override {}
  void Draw(platform::gdi::HDC, int, int, double) override {}
  platform::gdi::SIZE GetSize(platform::gdi::HDC) override { return platform::gdi::SIZE{0, 0}; }
};

// The cached object of a feature, or null (a stale reference is removed).
kwxExtObjectBase* FindFeatureObject(ChFeatureTable* table, ChFeature* feature);
// Caches the object for the feature and writes attribute 1681; the table's
// change counter is left as it was.
kwxExtObjectBase* StoreFeatureObject(ChFeatureTable* table, ChFeature* feature,
                                     std::unique_ptr<kwxExtObjectBase> object);
// Releases the objects of a table's features: removes attribute 1681 from
// them (the change counter kept) and, unless only the attributes are to go,
// frees the cache's entries of the table.
void ReleaseTableObjects(ChFeatureTable* table, bool freeObjects);
// Number of objects the cache holds (all tables).
std::size_t CachedFeatureObjectCount();

}  // namespace output

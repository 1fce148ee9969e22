#pragma once
// The one table of loaded image and external objects of this engine, keyed
// by feature table and row. A feature's attribute 1681 holds only the number
// of its entry (as "%x %x %x" text of number, row and table number when the
// dictionary types the attribute as text), never an address: a number read
// from a saved chart, or one that names another feature, is stale and is
// removed. Writing or removing 1681 is no change of the chart.

#include <memory>

#include "chart/model/feature_types.h"
#include "output/engine/ext_objects.h"

namespace output {

// The feature's cached object, or null; a stale attribute 1681 is removed.
kwxExtObjectBase* CachedFeatureObject(ChFeatureTable* table, ChFeature* feature);
// Takes the loaded object into the cache and names it in attribute 1681
// (replacing any earlier entry of the feature); the object.
kwxExtObjectBase* CacheFeatureObject(ChFeatureTable* table, ChFeature* feature,
                                     std::unique_ptr<kwxExtObjectBase> object);
// Removes the feature's attribute 1681 and, unless attributeOnly, deletes
// its cached object.
void ReleaseFeatureObject(ChFeatureTable* table, ChFeature* feature, bool attributeOnly);
// The number of objects the cache holds for the table.
std::size_t CachedObjectCount(const ChFeatureTable* table);

}  // namespace output

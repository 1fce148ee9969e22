#pragma once
// Town searches of an atlas: every map of it one region of one town search.

#include "maptool/towns/town_builder.h"

// "AtlasTowns": the ".qnm" maps of the folder, one of them the overview map
// (with "#searchGlobalTowns:", the name the search is written to in the
// folder), every other one referring to it by "#overviewMap:"; the old
// layout with the atlas list. Progress and failures go to the builder's log.
bool BuildAtlasTownSearch(const char* folder, TownSearchBuilder* builder, const char* programFolder);
// "CountryTowns...": the atlas map (the given one, or the first listed map
// with child maps or a region-map value) and its child maps of the format
// (".qnm"; with kwFormat ".kwnet", with webFormat too ".kwweb"), written to
// the atlas path with ".sdt". A child map that cannot be loaded is skipped
// and clears builder->allChildMapsLoaded.
bool BuildCountryTownSearch(const char* atlasPath, TownSearchBuilder* builder, bool kwFormat, bool webFormat,
                            const char* folder, const char* programFolder);

#pragma once
// The keys of the "Catalog" text of a packaged map, each with its leading
// '#' and, where a value follows, its colon. The export writes them; both
// programs' catalogue readers, the package run-time and the checker read or
// name them, all from this one table.

#include <array>
#include <cstddef>

namespace kwlib::catalog::key {

inline constexpr char kCodePage[] = "#codepage:";
inline constexpr char kTitle[] = "#title:";
inline constexpr char kLocTitle[] = "#loctitle:";
inline constexpr char kSearchName[] = "#searchName:";
inline constexpr char kCopyright[] = "#copyright:";
inline constexpr char kVersion[] = "#version:";
inline constexpr char kSubversion[] = "#subversion:";
inline constexpr char kScale[] = "#scale:";
inline constexpr char kIssueDate[] = "#issueDate:";
inline constexpr char kCreatedBy[] = "#createdBy:";
inline constexpr char kScaMax[] = "#scamax:";
inline constexpr char kCoverage[] = "#coverage:";
inline constexpr char kOverviewMap[] = "#overviewMap:";
inline constexpr char kUniqueId[] = "#uniqueid:";
inline constexpr char kLeftTraffic[] = "#lefttraffic:";
inline constexpr char kLiteVersion[] = "#liteversion:";
inline constexpr char kRoadClassified[] = "#roadClassified:";
inline constexpr char kSubRouter[] = "#subRouter:";
inline constexpr char kLoadableSubRouter[] = "#loadableSubRouter:";
inline constexpr char kConvertedBy[] = "#convertedBy:";
inline constexpr char kDefTown[] = "#defTown:";
inline constexpr char kRoads[] = "#roads:";
inline constexpr char kInfRouter[] = "#infRouter:";
inline constexpr char kResidentRouter[] = "#residentRouter:";
inline constexpr char kLoadableRouter[] = "#loadableRouter:";
inline constexpr char kMapTowns[] = "#mapTowns:";
inline constexpr char kBuildPictures[] = "#buildPictures:";
inline constexpr char kRoadPictures[] = "#roadPictures:";
inline constexpr char kPresKWMap[] = "#presKWMap:";
inline constexpr char kCountry[] = "#country:";
inline constexpr char kFontName[] = "#fontName:";
inline constexpr char kMainTown[] = "#mainTown:";
inline constexpr char kScaleCoeffTowns[] = "#scaleCoeffTowns:";
inline constexpr char kScaleCoeffRoads[] = "#scaleCoeffRoads:";
inline constexpr char kSpeedLimits[] = "#speedLimits:";
inline constexpr char kJamStatData[] = "#jamStatData:";
inline constexpr char k3DModels[] = "#3Dmodels:";
inline constexpr char kDistricts[] = "#districts:";
inline constexpr char kGeneralMap[] = "#generalMap:";
inline constexpr char kRegionMap[] = "#regionMap:";
inline constexpr char kGlobalMap[] = "#globalMap:";
inline constexpr char kSearchGlobalTowns[] = "#searchGlobalTowns:";
inline constexpr char kScalesTable[] = "#scalesTable:";
inline constexpr char kAddrSystType[] = "#addrSystType:";
inline constexpr char kVerFormat[] = "#verFormat:";
inline constexpr char kMapPoi[] = "#mapPoi:";
inline constexpr char kTraffSigns[] = "#traffSigns:";
inline constexpr char kSpeedCams[] = "#speedCams:";
inline constexpr char kLanguage[] = "#language:";
inline constexpr char kScaleTableType[] = "#scaleTableType:";
inline constexpr char kElevatData[] = "#ElevatData:";
inline constexpr char kFont[] = "#font:";
inline constexpr char kAreaHeight[] = "#areaheight:";
// Lines that begin a list or a block rather than carry one value.
inline constexpr char kStarLine[] = "#*";
inline constexpr char kMapList[] = "#$";
inline constexpr char kLayer[] = "#layer";

// The characters of a key, its closing NUL left out.
template <std::size_t N>
constexpr std::size_t length(const char (&)[N]) {
  return N - 1;
}

// A key in UTF-16, as the checker prints it (the keys are ASCII).
template <std::size_t N>
struct WideKey {
  std::array<char16_t, N> text{};
  constexpr const char16_t* c_str() const { return text.data(); }
};

template <std::size_t N>
consteval WideKey<N> wide(const char (&key)[N]) {
  WideKey<N> result;
  for (std::size_t i = 0; i < N; ++i) result.text[i] = static_cast<char16_t>(key[i]);
  return result;
}

// The key's name in UTF-16: the key without its closing colon.
template <std::size_t N>
consteval WideKey<N - 1> wideName(const char (&key)[N]) {
  WideKey<N - 1> result;
  for (std::size_t i = 0; i + 2 < N; ++i) result.text[i] = static_cast<char16_t>(key[i]);
  return result;
}

}  // namespace kwlib::catalog::key

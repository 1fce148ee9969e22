// The map conversion: a packaged map becomes a cell container. Its cells
// become coded cells, its searches are renumbered or rebuilt for the new
// object numbers, its route cache and turn data are rebuilt, ".kwweb" gets
// the relief, navigation containers their entry/exit points, and the
// container its checksum. Every message goes to the context's message text.

#include <stdlib.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kwlib/cell/cell_params.h"
#include "kwlib/map/loose_copy.h"
#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/cell/bcm_build.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/container_writer.h"
#include "kwlib/maptool/relief/relief_extraction.h"
#include "kwlib/resources/res_catalog.h"
#include "kwlib/route/ndx_cache.h"
#include "kwlib/route/ndx_graph.h"
#include "kwlib/route/ndx_turn_data.h"
#include "maptool/command_line.h"
#include "maptool/command_paths.h"
#include "maptool/conversion_context.h"
#include "maptool/entry_exits.h"
#include "maptool/poi/poi_convert.h"
#include "maptool/search/search_data.h"
#include "maptool/streets/street_builder.h"
#include "maptool/towns/town_builder.h"
#include "platform/win/files.h"

using kwlib::maptool::str_ToDouble;

namespace maptool {
namespace {

namespace mtk = kwlib::maptool;

// Member kinds (catalogue fields) the conversion works on.
constexpr std::uint32_t kKindRouterGraph = 44, kKindResidentRouter = 46;
constexpr std::uint32_t kKindLoadableRouter = 48, kKindAtlasTowns = 52, kKindStreets = 56, kKindTowns = 64;
constexpr std::uint32_t kKindPoi = 66, kKindTraffSigns = 70, kKindSpeedCams = 72, kKindSubRouter = 85;
constexpr std::uint32_t kFieldCountry = 36, kFieldPoiTime = 68;
// Header flags of the container the conversion chooses.
constexpr std::uint32_t kFlagSearchNotes = 0x01, kFlagTowns = 0x02, kFlagNoOgl = 0x200, kFlagRelief = 0x400;
// The online bit of the inf-router cell's flags word (the grouped form of web cells).
constexpr std::uint32_t kCellOnline = 0x04;
constexpr const char* kCoverageCell = "Coverage.qnm";

bool sameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

const char* optionText(const char* text) { return text ? text : ""; }

// The record of the member of that name in the map's member table.
bool memberRecord(const mtk::QnmMap& map, const char* name, kwlib::catalog::QnmCell* out) {
  const auto& tables = map.tables();
  for (std::uint32_t i = 0; i < tables.cells.count; ++i) {
    kwlib::catalog::QnmCell record;
    if (kwlib::catalog::readCell(tables.cells, i, &record) && record.name != kwlib::catalog::kNoText &&
        sameName(kwlib::catalog::textAt(tables, record.name), name)) {
      *out = record;
      return true;
    }
  }
  return false;
}

class MapConversionRun {
 public:
  MapConversionRun(const char* programFolder, ConversionContext* context, bool net, bool web, bool buildFlag,
                   const char* inputPath, const char* outputFolder, const MapConversionOptions& options)
      : m_programFolder(optionText(programFolder)),
        m_context(context),
        m_net(net),
        m_web(web),
        m_buildFlag(buildFlag),
        m_input(optionText(inputPath)),
        m_outputFolder(outputFolder),
        m_options(options) {
    kwlib::resources::ResCatalog_Init(&m_resources);
  }
  ~MapConversionRun() { freeResources(); }

  bool run() {
    if (!m_net && m_web) {
      Context_Append(m_context, "\tError!. Wrong flags.\n");
      return false;
    }
    Context_Append(m_context, "'%s' is converting in %s format. BN=%d.\n", m_input.c_str(), formatName(),
                   kBuildNumber);
    m_opening = m_context->message.size();
    const bool written = prepare() && writeContainer();
    return finish(written);
  }

 private:
  // Steps 2 to 11: everything the container writer needs.
  bool prepare() {
    m_index = m_context->catalog.AddMap(m_input.c_str());
    if (m_index == -1) {
      Context_Append(m_context, "\tError!. Map '%s' is not loaded: %s.\n", m_input.c_str(),
                     mtk::MapLoadFailure(m_input.c_str()).c_str());
      return false;
    }
    m_context->mapIndex = m_index;
    release();
    if (!makeLooseFolder()) return false;
    const std::string resources = (std::filesystem::path(m_programFolder) / "Resources.rsr").string();
    if (!kwlib::resources::ResCatalog_Load(&m_resources, resources.c_str(), m_programFolder.c_str())) {
      Context_Append(m_context, "\tError! Cannot initialize '%s' pResFolder='%s'\n", resources.c_str(),
                     m_programFolder.c_str());
      return false;
    }
    m_map = m_context->catalog.OpenMap(m_index);
    if (m_map == nullptr) return false;
    // Every member is tested before anything is converted: a damaged one
    // that no step reads would otherwise pass unnoticed.
    if (kwlib::maptool::KwDataReader* reader = m_map->reader()) reader->TestMembers();
    if (!intact() || !mtk::CheckContainerMembers(*m_map, m_net, &m_context->message)) return false;
    m_osm = std::filesystem::path(m_input).filename().string().find("-OSM-") != std::string::npos;
    return extractRelief() && convertInfRouter() && checkIdentity() && loadRouteCache() && convertStreets() &&
           convertNavigationSearches() && buildRouteData();
  }

  // A member that failed its CRC-32, did not inflate or lied about its size
  // was read as missing or as a cell that does not convert; the map's
  // reader kept the damage, and a damaged map is not converted.
  bool intact() {
    const kwlib::maptool::KwDataReader* reader = m_map ? m_map->reader() : nullptr;
    if (!reader || !reader->HasFault() || m_damageReported) return !reader || !reader->HasFault();
    m_damageReported = true;
    Context_Append(m_context, "\tError! Map '%s' is damaged: %s.\n", m_input.c_str(),
                   kwlib::describeFault(reader->LastFault()).c_str());
    return false;
  }

  bool error(const char* format) {
    Context_Append(m_context, format, m_input.c_str());
    return false;
  }

  const char* formatName() const { return m_web ? "kwweb" : m_net ? "kwnet" : "kwmap"; }

  // A failure of the container file itself, with the file and the cause:
  // the file being written, or the output a failed opening was for.
  bool fileFailure(const char* what) {
    const std::string path = kwlib::stdFileWritingPath(&m_file);
    const std::string cause = m_file.error == EWOULDBLOCK ? std::string("another conversion is writing it")
                                                          : kwlib::stdFileErrorText(&m_file);
    Context_Append(m_context, "\tError! Map '%s' is not converted in %s format: '%s' %s%s%s.\n", m_input.c_str(),
                   formatName(), path.c_str(), what, cause.empty() ? "" : ": ", cause.c_str());
    return false;
  }

  const char* fieldText(std::uint32_t field) const {
    mtk::CatalogRecord record;
    if (!m_map->GetRecord(field, &record) || record.kind != mtk::kRecordText || !record.text || !*record.text)
      return nullptr;
    return record.text;
  }

  bool hasMember(std::uint32_t kind) const {
    mtk::MemberLocation location;
    return m_map->FindMemberByKind(&location, kind, nullptr) && location.size != 0;
  }

  std::string loosePath(std::uint32_t kind) const {
    std::string path;
    const char* name = fieldText(kind);
    const std::string folder = m_context->catalog.LooseFolder(m_index);
    return name && kwlib::catalog::looseCopyPath(folder.c_str(), name, &path) ? path : std::string();
  }

  // The loose copies of the members go to a folder of the run's own, in the
  // map's folder (else, when that is read-only, in the output folder):
  // conversions of one package running at once never read or delete each
  // other's copies, and a file of the user's that a member is named after
  // is neither used nor touched.
  bool makeLooseFolder() {
    const char* mapFolder = m_context->catalog.GetMapFolder(m_index);
    const std::string stem = std::filesystem::path(m_input).stem().string() + ".members-XXXXXX";
    int cause = 0;
    std::string tried;
    for (const char* place : {mapFolder && *mapFolder ? mapFolder : ".", m_outputFolder}) {
      if (!place || !*place) continue;
      std::string pattern = (std::filesystem::path(place) / stem).string();
      if (::mkdtemp(pattern.data()) != nullptr) {
        m_context->looseFolder = pattern;
        m_context->catalog.SetLooseFolder(pattern);
        return true;
      }
      cause = errno;
      tried = place;
    }
    Context_Append(m_context,
                   "\tError! Map '%s' is not converted in %s format: no folder for copies of its members can be "
                   "made in '%s': %s.\n",
                   m_input.c_str(), formatName(), tried.c_str(), std::strerror(cause));
    return false;
  }

  RouteMapIdentity identity() const {
    return RouteMapIdentity{static_cast<std::uint32_t>(m_map->Field(mtk::kFieldUniqueId)),
                            static_cast<std::uint16_t>(m_map->Field(mtk::kFieldVersion)),
                            static_cast<std::uint16_t>(m_map->Field(mtk::kFieldSubversion)), 0};
  }

  void freeResources() {
    if (m_resourcesFreed) return;
    kwlib::resources::ResCatalog_Free(&m_resources);
    m_resourcesFreed = true;
  }

  void release() {
    ReleaseMapFiles(m_context, m_input.c_str(), m_outputFolder, m_programFolder.c_str());
  }

  // Relief of ".kwweb": the model saved beside the map as ".elv".
  bool extractRelief() {
    if (!m_web) return true;
    m_reliefFactor = m_options.coeff3dElev ? static_cast<float>(str_ToDouble(m_options.coeff3dElev)) : 1.0f;
    bool found = false;
    if (!Relief_Extract(m_map, &m_analyzer, &m_surface, m_reliefFactor, &found))
      return error("\tError! In map '%s' the refief data are not loaded.\n");
    m_relief = found && m_analyzer.built();
    if (!m_relief) return true;
    const std::string path = PathWithExtension(m_input, ".elv");
    if (m_analyzer.save(path.c_str())) return true;
    Context_Append(m_context, "\tError! Relief analizer '%s' is not stored.\n", path.c_str());
    return false;
  }

  mtk::BcmConvertRequest conversionSettings() {
    mtk::BcmConvertRequest request;
    request.map = m_map;
    request.load.net = m_net;
    request.load.webA = request.load.webB = m_web;
    request.osm = m_osm;
    request.firstFlag = true;
    request.secondFlag = false;
    request.largestScale = optionText(m_options.scaleMax);
    request.subVersion = optionText(m_options.subVersion);
    request.overviewRoadSet = optionText(m_options.overviewRoadSet);
    request.overviewGenType = optionText(m_options.overviewGenType);
    request.bitsRemove = optionText(m_options.bitsRemove);
    request.levelOfDetail = optionText(m_options.ogl);
    request.coeff3dNorm = optionText(m_options.coeff3dNorm);
    // Navigation containers take their cells from the alternative builders.
    request.alternative = m_net;
    if (m_relief) {
      request.relief = &m_analyzer;
      request.surface = &m_surface;
    }
    return request;
  }

  bool convertInfRouter() {
    const char* name = m_map->tables().values.count > mtk::kFieldInfRouter ? fieldText(mtk::kFieldInfRouter) : nullptr;
    std::string bytes;
    if (!name || !KwMapCatalog_ReadMember(&m_context->catalog, m_index, name, &bytes))
      return error("\tError! Map '%s' is not loaded to convert in KWMap format.\n");
    mtk::BcmConvertRequest request = conversionSettings();
    request.cellName = name;
    request.load.name = name;
    request.countsMap = m_map;
    request.bytes = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    mtk::CDataCell plain;
    mtk::CDataCellBcm cell;
    mtk::BcmBuildContext build;
    if (!mtk::ConvertFromQnm(request, plain, cell, build)) {
      switch (plain.LastError()) {
        case mtk::kCellErrorScale:
          return error("\tError!. In map '%s' infrouter has wrong scale or dpm.\n");
        case mtk::kCellErrorMapType:
          return error("\tError!. Map '%s' has unefined type (General? Country? Delailed?).\n");
        case mtk::kCellErrorNoGrid:
          return error("\tError!. Map '%s' does not contain squares to convert in kwweb format.\n");
        default:
          return error("\tError! Map '%s' is not loaded to convert in KWMap format.\n");
      }
    }
    kwlib::cell::writeCellParams(cell.params(), m_cellParams);
    // The grouped form is not built, so its flag is taken from the loaded cell.
    m_online = (plain.GetParams()->flags & kCellOnline) != 0;
    std::uint8_t key[kwlib::cell::bcm::kKeySize];
    mtk::CDataCellBcm::MemberKey(name, key);
    cArray_Init(&m_infRouterCell, 1, 65536);
    if (!cell.WriteCell(m_net, &m_infRouterCell, static_cast<std::uint16_t>(m_map->Field(mtk::kFieldVersion)),
                        static_cast<std::uint16_t>(m_map->Field(mtk::kFieldSubversion)), key))
      return false;
    m_objectTable = build.reorder;
    if (m_objectTable.empty())
      for (std::int32_t o = 0; o < plain.GetParams()->objectCount; ++o) m_objectTable.push_back(static_cast<std::uint32_t>(o));
    return true;
  }

  bool checkIdentity() {
    for (std::uint32_t field : {mtk::kFieldUniqueId, mtk::kFieldVersion, mtk::kFieldSubversion})
      if (m_map->Field(field) == -1) return notPrepared();
    const char* country = fieldText(kFieldCountry);
    if (country && std::strcmp(country, "RU") == 0) m_language = static_cast<std::uint16_t>('r' | 'u' << 8);
    if (m_web && !(m_online && coverageIsWebCell()))
      return error("\tError!. Map '%s' is not prepared to use in online mode.\n");
    return true;
  }

  // Every cell of a web container needs a cell grid, and every export grids
  // its routing cell for the router: the routing cell's online bit alone does
  // not tell a package prepared for online use. The coverage cell, which no
  // container does without, must load as a web cell too; a package that
  // fails here is refused before anything is built or written for it.
  bool coverageIsWebCell() {
    std::string bytes;
    if (!KwMapCatalog_ReadMember(&m_context->catalog, m_index, kCoverageCell, &bytes))
      return true;  // the container writer tells what is wrong with it
    const mtk::BcmConvertRequest settings = conversionSettings();
    mtk::CellLoadRequest load = settings.load;
    load.name = kCoverageCell;
    mtk::CDataCell plain;
    if (!plain.SetConversionSettings(kCoverageCell, *m_map, settings.firstFlag, settings.secondFlag, m_osm,
                                     settings.bitsRemove.empty() ? nullptr : settings.bitsRemove.c_str()))
      return true;
    return plain.LoadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, load) ||
           plain.LastError() != mtk::kCellErrorNoGrid;
  }

  bool notPrepared() { return error("\tError! Map '%s' is not prepared for convertion in KWMap format.\n"); }

  bool loadRouteCache() {
    if (m_online) return true;
    const char* name = fieldText(kKindResidentRouter);
    if (!name || !KwMapCatalog_ReadMember(&m_context->catalog, m_index, name, &m_residentBytes)) return notPrepared();
    KwIo::CBinStreamReadMemBuf stream(m_residentBytes.data(), static_cast<std::uint32_t>(m_residentBytes.size()));
    m_oldCache = jRgNdxCache::load(&stream, identity());
    return m_oldCache != nullptr || notPrepared();
  }

  // The member of that kind extracted as its loose copy beside the map; its
  // path, or empty when it cannot be extracted.
  std::string extractLoose(std::uint32_t kind) {
    const std::string path = loosePath(kind);
    const char* name = fieldText(kind);
    errno = 0;
    return !path.empty() && m_map->ExtractMember(name, path.c_str()) ? path : std::string();
  }

  // A member copied beside the map that cannot be read back: the map's folder
  // refused it (full, read-only) or the member did not extract.
  bool looseCopyFailure(std::uint32_t kind, const std::string& path) {
    const int cause = errno;
    const char* name = fieldText(kind);
    Context_Append(m_context, "\tError! In map '%s' the member '%s' is not copied to '%s'%s%s.\n", m_input.c_str(),
                   name ? name : "", path.c_str(), cause ? ": " : "", cause ? std::strerror(cause) : "");
    return false;
  }

  // Reads the header of a search file; false when it cannot be read.
  static bool readSearchHeader(const std::string& path, SearchData* data) {
    KwStream* stream = path.empty() ? nullptr : mtk::OpenLooseFile(path, false);
    if (stream == nullptr) return false;
    data->header = SearchHeader{};
    SearchData_PeekKind(stream, data);
    const bool read = data->header.kind != 0;
    KwStreamPtr_Delete(&stream);
    return read;
  }

  bool convertStreets() {
    if (!hasMember(kKindStreets)) return true;
    m_context->catalog.DeleteMemberFile(m_index, kKindStreets);
    const std::string path = extractLoose(kKindStreets);
    SearchData data;
    SearchData_Init(&data);
    if (!readSearchHeader(path, &data)) {
      SearchData_Destroy(&data);
      // Its member was checked: the copy beside the map did not come out.
      return looseCopyFailure(kKindStreets, loosePath(kKindStreets));
    }
    bool ok = true, built = false;
    if (data.header.flags & kSearchFlagConverted) {
      ok = error("\tError! Map '%s' processed for ver.5. Can't be converted in kwmap format.\n");
    } else if (m_net && !SearchData_IsNewLayout(&data)) {
      ok = built = buildStreetSearch(path, &data);
    }
    SearchData_Destroy(&data);
    // A search built anew keeps one first position per street record, made
    // from the cells as they are converted: it has nothing to renumber.
    if (ok && (m_online || built)) m_searchConverted = true;
    else if (ok) ok = renumberStreets(path);
    return ok;
  }

  bool buildStreetSearch(const std::string& path, SearchData* data) {
    StreetSearchBuilder builder;
    builder.normaliseHouses = m_buildFlag;
    const std::int32_t status = BuildStreetSearch(&builder, true, &m_context->catalog, m_index, path.c_str(),
                                                  m_programFolder.c_str(), m_language);
    if (status < 0) {
      Context_Append(m_context, "\tError! In map '%s' the street search is not converted in new format. Error code %d\n",
                     m_input.c_str(), status);
      return false;
    }
    if (!builder.log.empty()) WriteWideTextFile(logPath(".slog"), builder.log);
    if (status != kStreetOk) m_headerFlags |= kFlagSearchNotes;
    if (!readSearchHeader(path, data) || !SearchData_IsNewLayout(data))
      return error("\tError! In map '%s' the street search is not converted in new format.\n");
    return true;
  }

  // The map's file name in the output folder (else beside the map) with the extension.
  std::string logPath(const char* extension) const {
    const std::string path = PathWithExtension(m_input, extension);
    if (!m_outputFolder || !*m_outputFolder) return path;
    return (std::filesystem::path(m_outputFolder) / std::filesystem::path(path).filename()).string();
  }

  // Each street's first position moves to the new number of its object, in
  // the loose copy the container takes.
  bool renumberStreets(const std::string& path) {
    SearchData data;
    SearchData_Init(&data);
    KwStream* stream = mtk::OpenLooseFile(path, true);
    bool ok = stream != nullptr && SearchData_LoadStreetPositions(stream, &data) &&
              SearchData_PrepareStreetPositions(&data) == m_objectTable.size();
    for (std::uint32_t i = 0; ok && i < m_objectTable.size(); ++i)
      ok = SearchData_CopyStreetPosition(i, m_objectTable[i], &data);
    ok = ok && SearchData_WriteStreetPositions(&data);
    if (stream && data.stream != stream) KwStreamPtr_Delete(&stream);
    SearchData_Destroy(&data);
    m_searchConverted = ok;
    return ok;
  }

  bool convertNavigationSearches() {
    if (!m_net) return true;
    return convertTowns() &&
           convertObjects(kKindPoi, "\tError! In map '%s' no access to POI data to convert in new format.\n",
                          "\tError! In map '%s' the POI search is not converted in new format.\n") &&
           convertObjects(kKindTraffSigns,
                          "\tError! In map '%s' no access to Traffic Signs data to convert in new format.\n",
                          "\tError! In map '%s' the Traffic Signes search is not converted in new format.\n") &&
           convertObjects(kKindSpeedCams,
                          "\tError! In map '%s' no access to Speed Cams data to convert in new format.\n",
                          "\tError! In map '%s' the Speed Cams search is not converted in new format.\n");
  }

  bool convertTowns() {
    if (!hasMember(kKindTowns)) return true;
    const std::string path = extractLoose(kKindTowns);
    SearchData data;
    SearchData_Init(&data);
    const bool read = readSearchHeader(path, &data);
    const bool newLayout = read && SearchData_IsNewLayout(&data);
    SearchData_Destroy(&data);
    if (!read) return error("\tError! In map '%s' the town search is not loaded to convert in new format.\n");
    if (newLayout) return true;
    TownSearchBuilder builder;
    TownSearchBuilder_Init(&builder);
    TownSources sources;
    sources.fromTownSearch = true;
    if (!TownSearchBuilder_PrepareMap(&m_context->catalog, &builder, sources, m_index))
      return error("\tError! In map '%s' the town search is not prepared in new format.\n");
    std::uint32_t towns = 0, codePage = 0;
    if (!TownSearchBuilder_AddMap(&m_context->catalog, &builder, m_index, true, sources, &towns, &codePage))
      return error("\tError! In map '%s' the town search is not converted in new format.\n");
    if (!TownSearchBuilder_Write(m_programFolder.c_str(), &builder, false, true, path.c_str(), codePage))
      return false;
    std::error_code ignored;
    std::filesystem::remove(PathWithExtension(path, ".mtown"), ignored);
    m_headerFlags |= kFlagTowns;
    if (!builder.log.empty()) m_headerFlags |= kFlagSearchNotes;
    return true;
  }

  // POI, traffic-sign and speed-camera searches: an old layout converted in
  // its loose copy, stamped with the POI search's creation time.
  bool convertObjects(std::uint32_t kind, const char* noAccess, const char* notConverted) {
    if (!hasMember(kind)) return true;
    const std::string path = extractLoose(kind);
    SearchData data;
    SearchData_Init(&data);
    const bool read = readSearchHeader(path, &data);
    const bool newLayout = read && SearchData_IsNewLayout(&data);
    if (read && kind == kKindPoi) {
      m_poiTime = data.header.hourStamp;
      kwlib::catalog::setValue(m_map->tables(), kFieldPoiTime, m_poiTime);
    }
    SearchData_Destroy(&data);
    if (!read) return error(noAccess);
    if (newLayout) return true;
    PoiSearchBuilder builder;
    PoiSearch_Reset(&builder);
    if (path.empty() || !ConvertPoiSearch(path.c_str(), &builder, path.c_str(), &m_resources, m_programFolder.c_str(),
                                          m_language, m_poiTime))
      return error(notConverted);
    return true;
  }

  bool buildRouteData() {
    if (!m_online) {
      jRgNdxObjectTable table(m_objectTable);
      jRgNdxCacheMakerFeConv maker(*m_oldCache, table);
      jRgNdxCacheExtraMakerNoExtra noExtra;
      m_newCache = jRgNdxCache::build(maker, noExtra);
      if (m_newCache == nullptr) return false;
      KwIo::CBinStreamUCharVec out;
      if (!jRgNdxCache::save(*m_newCache, identity(), &out)) return notPrepared();
      m_residentBytes.assign(out.bytes().begin(), out.bytes().end());
    } else {
      const char* name = fieldText(kKindResidentRouter);
      m_residentBytes.clear();
      if (name) KwMapCatalog_ReadMember(&m_context->catalog, m_index, name, &m_residentBytes);
    }
    const char* loadable = fieldText(kKindLoadableRouter);
    if (loadable && KwMapCatalog_ReadMember(&m_context->catalog, m_index, loadable, &m_turnBytes)) return true;
    const char* graphName = fieldText(kKindRouterGraph);
    std::string graphBytes;
    if (!graphName || !KwMapCatalog_ReadMember(&m_context->catalog, m_index, graphName, &graphBytes)) return notPrepared();
    KwIo::CBinStreamReadMemBuf graphStream(graphBytes.data(), static_cast<std::uint32_t>(graphBytes.size()));
    jRgNdxDralt graph(m_newCache.get());
    if (m_newCache == nullptr || !graph.load(&graphStream, true, identity())) return notPrepared();
    jRgNdxDataXiMakerCommon maker(graph, *m_newCache);
    jRgNdxDataXi turns(m_newCache.get());
    KwIo::CBinStreamUCharVec out;
    if (!turns.make(maker, nullptr) || !turns.save(identity(), &out)) return notPrepared();
    m_turnBytes.assign(out.bytes().begin(), out.bytes().end());
    return true;
  }

  // Cells of navigation containers go to the alternative builders: route
  // cells to the part-based one, the others to the inline one (areas only
  // for cells with an area height).
  mtk::CellConverter cellConverter() {
    const mtk::BcmConvertRequest settings = conversionSettings();
    const std::string infRouter = optionText(fieldText(mtk::kFieldInfRouter));
    const std::string subRouter = optionText(fieldText(kKindSubRouter));
    const mtk::QnmMap* map = m_map;
    const bool net = m_net;
    return [settings, infRouter, subRouter, map, net](const char* name, const cArray& data, cArray* out,
                                                      std::uint32_t* parameter) {
      mtk::BcmConvertRequest request = settings;
      if (net) {
        const bool route = sameName(name, infRouter.c_str()) || sameName(name, subRouter.c_str());
        request.firstFlag = route;
        kwlib::catalog::QnmCell record;
        if (!route && memberRecord(*map, name, &record)) {
          request.secondFlag = record.areaHeight != 0;
          request.extra = static_cast<std::int32_t>(record.flags);
        }
      }
      return mtk::MakeBcmCellConverter(request)(name, data, out, parameter);
    };
  }

  bool writeContainer() {
    cStdFile_Init(&m_file);
    if (!m_relief) m_analyzer.reset();
    if (!mtk::CreateContainerFile(m_outputFolder, &m_file, *m_map, m_net, m_web))
      return m_file.error ? fileFailure("cannot be created") : false;
    m_outputPath = cStdFile_GetPath(&m_file) ? cStdFile_GetPath(&m_file) : "";
    if (m_file.leftoverReplaced)
      Context_Note(m_context, "\tNote: '%s', left by a conversion that did not end, is written anew.\n",
                   kwlib::stdFileWritingPath(&m_file).c_str());
    if (m_options.ogl && str_ToInt(m_options.ogl) == 0) m_headerFlags |= kFlagNoOgl;
    if (m_relief) m_headerFlags |= kFlagRelief;
    cArray resident, turns;
    cArray_Init(&resident, 1, 4);
    cArray_Init(&turns, 1, 4);
    cArray_AttachFixed(&resident, m_residentBytes.data(), static_cast<std::uint32_t>(m_residentBytes.size()));
    cArray_AttachFixed(&turns, m_turnBytes.data(), static_cast<std::uint32_t>(m_turnBytes.size()));
    mtk::ContainerWriteOptions options;
    options.net = m_net;
    options.web = m_web;
    options.online = m_online;
    options.osmName = m_osm;
    options.searchConverted = m_searchConverted;
    options.looseFolder = m_context->catalog.LooseFolder(m_index);
    options.residentRouter = &resident;
    options.turnData = &turns;
    options.infRouterCell = &m_infRouterCell;
    options.cellParams = m_cellParams;
    options.headerFlags = m_headerFlags;
    options.scaleMax = m_options.scaleMax;
    options.scaleCoeffRoads = m_options.scaleCoeffRoads;
    options.scaleCoeffTowns = m_options.scaleCoeffTowns;
    options.scaleTableType = m_options.scaleTableType;
    options.compress = m_options.compress;
    options.ogl = m_options.ogl;
    options.haveReliefCoefficient = m_relief;
    options.reliefCoefficient = m_reliefFactor;
    options.convertCell = cellConverter();
    std::string messages;
    bool ok = mtk::WriteContainer(*m_map, options, &m_file, &m_allCells, &messages);
    m_context->message += messages;
    // Everything of the source map has been read.
    ok = ok && intact();
    // The whole container is made and checked under its temporary name.
    if (ok && m_net) ok = addEntryExits();
    ok = ok && mtk::WriteContainerChecksum(&m_file) && cStdFile_Flush(&m_file);
    if (!ok && m_file.error) return fileFailure("cannot be written");
    return ok && (!m_net || !m_searchConverted || checkWrittenSearches());
  }

  bool addEntryExits() {
    jRgNdxDataXi turns(m_newCache.get());
    KwIo::CBinStreamReadMemBuf stream(m_turnBytes.data(), static_cast<std::uint32_t>(m_turnBytes.size()));
    mtk::QnmMap written;
    std::uint32_t member = 0;
    if (!turns.load(&stream, true, identity()) || !MakeEntryExits(turns, &written, &m_file, &member))
      return error("\tError! Map '%s' false in MakeEntryExits.\n");
    if (m_online && !ChangeCellTable(&written, &m_file, member))
      return error("\tError! Map '%s' false in ChangeCellTable.\n");
    return true;
  }

  // Every search of a written navigation container must be in the new layout.
  bool checkWrittenSearches() {
    mtk::QnmMap written;
    int openError = 0;
    if (!written.OpenContainer(nullptr, nullptr, kwlib::stdFileWritingPath(&m_file).c_str(), &openError))
      return true;
    const struct {
      std::uint32_t kind;
      const char* message;
    } checks[] = {{kKindStreets, "\tError! Map '%s' has old 'ist' street search file.\n"},
                  {kKindTowns, "\tError! Map '%s' has old 'tnm' town search file.\n"},
                  {kKindAtlasTowns, "\tError! Map '%s' has old 'sdt' atlas town search file.\n"}};
    bool ok = true;
    for (const auto& check : checks) {
      mtk::MemberLocation location;
      if (!written.FindMemberByKind(&location, check.kind, nullptr) || location.size == 0) continue;
      KwStream* stream = written.OpenMemberStream("", check.kind, true, false, false, true);
      if (stream == nullptr) continue;
      SearchData data;
      SearchData_Init(&data);
      if (SearchData_PeekKind(stream, &data) || data.header.kind == 0) {
        SearchData_Destroy(&data);
        KwStreamPtr_Delete(&stream);
        continue;
      }
      SearchData_Destroy(&data);
      KwStreamPtr_Delete(&stream);
      ok = error(check.message);
    }
    return ok;
  }

  // The container is written under a temporary name and takes the output's
  // name only once it is whole and checked, so an older output stays until
  // then and a failed conversion leaves nothing under the name. A container
  // without all its cells is a failure too: the conversion says which cells
  // it could not convert and keeps the older output.
  bool finish(bool written) {
    const bool opened = !m_outputPath.empty();
    bool ok = written && m_allCells;
    if (opened && ok) {
      if (!cStdFile_Close(&m_file)) ok = fileFailure("cannot be written");
    } else if (opened) {
      cStdFile_Discard(&m_file);
    }
    cStdFile_Free(&m_file);
    cArray_Free(&m_infRouterCell);
    // The dictionaries' caches it writes go with the release.
    freeResources();
    if (m_index >= 0) release();
    // A failure that damage caused says so, while the map is still open.
    if (!ok) intact();
    if (m_index >= 0) m_context->catalog.ReleaseMap(m_index, true);
    if (ok) return true;
    if (written && !m_allCells) {
      error("\tWarning! In map '%s' not all the cells have been converted in KWMap format.\n");
      Context_Append(m_context, "\tError! Map '%s' is not converted in %s format: no container is written.\n",
                     m_input.c_str(), formatName());
    }
    // A failure that said nothing yet still names the map.
    if (m_context->message.size() - m_context->noteBytes <= m_opening)
      Context_Append(m_context, "\tError! Map '%s' is not converted in %s format.\n", m_input.c_str(), formatName());
    return false;
  }

  std::string m_programFolder;
  ConversionContext* m_context;
  bool m_net, m_web, m_buildFlag;
  std::string m_input;
  const char* m_outputFolder;
  const MapConversionOptions& m_options;
  std::size_t m_opening = 0;
  std::int32_t m_index = -1;
  mtk::QnmMap* m_map = nullptr;
  kwlib::resources::ResCatalog m_resources;
  bool m_resourcesFreed = false;
  bool m_osm = false;
  KwHeightAnalyzer m_analyzer;
  KwElevationTools m_surface;
  float m_reliefFactor = 1.0f;
  bool m_relief = false;
  std::uint8_t m_cellParams[kwlib::cell::kCellParamsSize] = {};
  cArray m_infRouterCell{};
  std::vector<std::uint32_t> m_objectTable;
  bool m_online = false;
  std::uint16_t m_language = 0;
  std::unique_ptr<jRgNdxCache> m_oldCache, m_newCache;
  std::string m_residentBytes, m_turnBytes;
  bool m_searchConverted = false;
  std::uint16_t m_poiTime = 0;
  std::uint32_t m_headerFlags = 0;
  cStdFile m_file{};
  std::string m_outputPath;
  bool m_allCells = true;
  bool m_damageReported = false;
};

}  // namespace

void ReleaseMapFiles(ConversionContext* context, const char* inputPath, const char* outputFolder,
                     const char* programFolder) {
  if (!context->looseFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(context->looseFolder, ignored);
    context->looseFolder.clear();
    context->catalog.SetLooseFolder("");
  }
  for (const char* place : {inputPath, outputFolder, programFolder}) {
    std::error_code error;
    if (!place || !*place || !std::filesystem::is_directory(place, error)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
      const std::string extension = entry.path().extension().string();
      std::error_code ignored;
      if (entry.is_regular_file(ignored) && strcasecmp(extension.c_str(), ".bxml") == 0)
        std::filesystem::remove(entry.path(), ignored);
    }
  }
}

bool ConvertMap(const char* programFolder, ConversionContext* context, bool net, bool web, bool buildFlag,
                const char* inputPath, const char* outputFolder, const MapConversionOptions& options) {
  MapConversionRun run(programFolder, context, net, web, buildFlag, inputPath, outputFolder, options);
  return run.run();
}

}  // namespace maptool

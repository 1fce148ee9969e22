// Reading and writing whole DCF files. Streams written, in this order (page
// class): "Hdr" (16 KiB), "DSPM" (64 KiB), "Objb", "Objs", "Attr", "ObID",
// "Ob2O", "RCID", "Metr", "MS57" (1 MiB each), "Core" (16 KiB). Streams are
// read as one page each.

#include "formats/dcf/dcf_file.h"

#include <strings.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/model/element_attr_block.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_view.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_form.h"
#include "formats/dcf/feature_streams.h"
#include "formats/dcf/params_record.h"
#include "formats/load_errors.h"
#include "platform/win/files.h"
#include "support/geodesy/projection.h"
#include "support/tablestore/table_store.h"

namespace formats::dcf {

namespace {

constexpr std::uint16_t kDroppedClass = 0xFFFF;
// Large streams go between the file and the chart in parts through buffers
// of these sizes: held whole, each would take fresh pages. A file's streams
// are written through one buffer; a few are read at once, each through one.
constexpr std::size_t kStreamPartBytes = 256 * 1024;
constexpr std::size_t kReadPartBytes = 64 * 1024;
constexpr RecordForm kFormWithDroppedRows{1, 0};

// One stream read whole into its single page and read there, without a
// copy: a chart's large streams would otherwise cost a second buffer each
// (its page faults and a pass over it). Empty when missing. The stream stays
// open while the data is held, so it must go before the store is closed.
class StreamData {
 public:
  StreamData() = default;
  StreamData(TbStore* store, const char* name);
  ~StreamData() { reset(); }
  StreamData(StreamData&& other) noexcept { *this = std::move(other); }
  StreamData& operator=(StreamData&& other) noexcept;

  bool present() const { return m_present; }
  StreamView view() const { return {m_bytes, m_size}; }
  const std::uint8_t* data() const { return m_bytes; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  void reset();

  TbStream* m_stream = nullptr;
  bool m_present = false;
  const std::uint8_t* m_bytes = nullptr;
  std::size_t m_size = 0;
};

StreamData::StreamData(TbStore* store, const char* name) : m_stream(Tb_OpenStream(store, name, TB_PAGE_WHOLE)) {
  if (!m_stream) return;
  std::int32_t size = 0;
  TbStream_Seek(m_stream, &size, TB_SEEK_GET_SIZE);
  if (size <= 0) {
    m_present = true;
    return;
  }
  const void* bytes = TbStream_GetData(m_stream);
  if (!bytes || TbStream_GetLastError(m_stream) != 0) {
    reset();
    return;
  }
  m_bytes = static_cast<const std::uint8_t*>(bytes);
  m_size = static_cast<std::size_t>(size);
  m_present = true;
}

StreamData& StreamData::operator=(StreamData&& other) noexcept {
  if (this == &other) return *this;
  reset();
  m_stream = std::exchange(other.m_stream, nullptr);
  m_present = std::exchange(other.m_present, false);
  m_bytes = std::exchange(other.m_bytes, nullptr);
  m_size = std::exchange(other.m_size, 0);
  return *this;
}

void StreamData::reset() {
  if (m_stream) TbStream_Close(m_stream);
  m_stream = nullptr;
  m_present = false;
  m_bytes = nullptr;
  m_size = 0;
}

StreamData readStream(TbStore* store, const char* name) { return StreamData(store, name); }

// One stream read from the file a part at a time, for a reader that takes
// its bytes in order; empty when missing or unreadable (as StreamData).
class StreamParts {
 public:
  StreamParts(TbStore* store, const char* name) : m_stream(Tb_OpenStream(store, name, TB_OPEN_READ_THROUGH)) {
    if (m_stream) TbStream_Seek(m_stream, &m_size, TB_SEEK_GET_SIZE);
    m_bufferSize = std::min(kReadPartBytes, static_cast<std::size_t>(std::max(m_size, 0)));
    if (m_bufferSize != 0) m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_bufferSize);
  }
  ~StreamParts() {
    if (m_stream) TbStream_Close(m_stream);
  }
  StreamParts(const StreamParts&) = delete;
  StreamParts& operator=(const StreamParts&) = delete;

  StreamTaker taker() {
    if (m_size <= 0) return StreamView{};
    return StreamTaker(static_cast<std::size_t>(m_size), {m_buffer.get(), m_bufferSize},
                       [this](std::span<std::uint8_t> into) -> std::size_t {
                         const auto count = static_cast<std::uint32_t>(into.size());
                         return TbStream_Read(m_stream, into.data(), count) == 0 ? count : 0;
                       });
  }

 private:
  TbStream* m_stream;
  std::int32_t m_size = 0;
  std::size_t m_bufferSize = 0;
  std::unique_ptr<std::uint8_t[]> m_buffer;
};

int codeOf(StreamResult result, int missingDictionaryCode) {
  switch (result) {
    case StreamResult::kOk: return LOAD_OK;
    case StreamResult::kNoMemory: return LOAD_ERR_NO_MEMORY;
    case StreamResult::kNoDictionary: return missingDictionaryCode;
    case StreamResult::kDamaged: break;
  }
  return LOAD_ERR_NOT_DCF;
}

// The parameter record from "Pasp" (when present and not empty) or "DSPM".
int readParams(TbStore* store, ChFeatureTable& table) {
  const StreamData pasp = readStream(store, "Pasp");
  const bool older = pasp.present() && !pasp.empty();
  const StreamData dspm = older ? StreamData{} : readStream(store, "DSPM");
  if (!older && !dspm.present()) return LOAD_OK;
  StoredParams stored;
  const bool read = older ? readPaspStream(pasp.view(), stored) : readParamsStream(dspm.view(), stored);
  if (!read) return LOAD_ERR_NOT_DCF;
  table.datasetParams = chart::model::newDatasetParams();
  if (!table.datasetParams || !restoreParams(stored, *table.datasetParams)) return LOAD_ERR_NO_MEMORY;
  return LOAD_OK;
}

// The feature table by the record form of the file.
int readFeatureTable(TbStore* store, RecordForm form, ChFeatureTable& table) {
  const bool stopOnHeader = form.a == 1;
  int first = LOAD_OK;
  const auto note = [&first](int code) {
    if (first == LOAD_OK) first = code;
    return code;
  };
  const StreamData hdr = readStream(store, "Hdr");
  const int hdrCode = hdr.present() ? codeOf(readHdr(hdr.view(), table), LOAD_ERR_DCF_HEADER) : LOAD_ERR_DCF_HEADER;
  if (hdrCode != LOAD_OK && (stopOnHeader || hdrCode == LOAD_ERR_NOT_DCF)) return hdrCode;
  note(hdrCode);
  const int paramsCode = readParams(store, table);
  if (paramsCode == LOAD_ERR_NO_MEMORY && stopOnHeader) return paramsCode;
  if (paramsCode == LOAD_ERR_NOT_DCF) return paramsCode;
  note(paramsCode);

  StreamResult objects = StreamResult::kOk;
  if (form.a == 2 || form.b == 3) {
    StreamParts objb(store, "Objb"), objs(store, "Objs"), attr(store, "Attr");
    objects = readObjects(objb.taker(), objs.taker(), attr.taker(), form, table);
  } else if (form.b <= 2) {
    const StreamData obj = readStream(store, "Obj");
    const StreamData heap = readStream(store, "AHep");
    std::array<StreamData, 4> parts = {readStream(store, "AtrA"), readStream(store, "AtrB"), readStream(store, "AtrC"),
                                       readStream(store, "AtrS")};
    OlderAttributeStreams attributes{heap.view(), {parts[0].view(), parts[1].view(), parts[2].view(), parts[3].view()}};
    const StreamData ob2m = readStream(store, "Ob2M");
    objects = readOlderObjects(obj.view(), attributes, ob2m.view(), form, table);
  }
  if (objects != StreamResult::kOk) return codeOf(objects, LOAD_ERR_NOT_DCF);
  if (form.a == 2 || form.b <= 3) {
    StreamParts ob2o(store, "Ob2O");
    if (const StreamResult links = readOb2O(ob2o.taker(), form, table); links != StreamResult::kOk) {
      return codeOf(links, LOAD_ERR_NOT_DCF);
    }
  }
  readObID(StreamParts(store, "ObID").taker(), table);
  readRcid(StreamParts(store, "RCID").taker(), table);
  table.flags = (table.flags & ~kChFormatTypeMask) | kChFormatOwn;
  return first;
}

// Features that stand on one 2D edge get a line of that edge instead.
void moveEdgeFeaturesOntoLines(_chart_* chart) {
  ChFeatureTable* table = chart->featureTable;
  ChTopology* topology = &chart->topology;
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    ChElementRef* ref = ch_GetFeatureGeomRef(feature);
    if (!ref || (chRefBits(*ref) & kChKindEdge) == 0) continue;
    const std::int32_t edge = chRefIndex(*ref);
    const chart::model::EdgeTable edges = chart::model::Elements(topology).edges();
    if (!edges.contains(edge) || edges[edge].is3D()) continue;
    const ChElementRef edgeRef = chMakeRef(edge, chRefBits(*ref) & kChRefReversed);
    std::int32_t line = 0;
    if (ch_CreateLine(topology, &line, 1, &edgeRef) != CH_OK) continue;
    const ChElementRef lineRef = chMakeRef(line, kChKindLine);
    ch_UnlinkFeatureGeometry(feature, nullptr, chart);
    ch_SetFeatureGeometry(feature, 1, &lineRef, chart);
  }
}

void dropMarkedRows(ChFeatureTable& table) {
  const chart::model::FeatureRows rows(&table);
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    if (rows[row].hasClass() && rows[row].classCode() == kDroppedClass)
      chart::model::FeatureRowWriter(ch_FeatureAt(&table, row)).dropLive();
  }
}

int readProjection(TbStore* store, _chart_* chart) {
  const StreamData core = readStream(store, "Core");
  if (!core.present() || core.size() < kGeodProjectionSize) return LOAD_ERR_DCF_CORE;
  geodReadProjection(std::as_bytes(core.view()), chart->projection);
  return LOAD_OK;
}

// title: the title record the store filled when it was opened.
int readDcf(_chart_* chart, TbStore* store, const std::uint8_t* title, bool fromFile, bool memoryStore) {
  RecordForm form;
  const auto closeStore = [&] {
    if (memoryStore) Tb_CloseMem(store, nullptr);
    else Tb_CloseFile(store);
  };
  if (!readTitleRecord(title, fromFile, form)) {
    closeStore();
    return LOAD_ERR_NOT_DCF;
  }
  int result = readProjection(store, chart);
  if (result == LOAD_OK) {
    const StreamData metr = readStream(store, "Metr");
    if (!metr.present()) {
      result = LOAD_ERR_DCF_METR;
    } else {
      // The stored identifier block goes in with the topology: loaded without
      // it, every node and edge would first get a generated identifier, all
      // replaced by the block at once.
      const StreamData ms57 =
          chart::model::idAttrTablesOption() != 0 ? readStream(store, "MS57") : StreamData{};
      result = ch_LoadTopology(&chart->topology, metr.data(), metr.size(), ms57.data(), ms57.size());
      // A damaged identifier block leaves the chart loaded (the topology
      // stands); only a topology that could not be read fails the load.
      if (result != LOAD_OK && result != CH_NO_MEMORY && ms57.present() &&
          chart::model::Elements(&chart->topology).present()) {
        result = LOAD_OK;
      }
    }
  }
  chart->featureTable = ch_CreateFeatureTable();
  if (!chart->featureTable && result == LOAD_OK) result = LOAD_ERR_NO_MEMORY;
  if (result == LOAD_OK) {
    result = readFeatureTable(store, form, *chart->featureTable);
    if (result == LOAD_OK) chart->featureTable->changeCounter = 0;
  }
  closeStore();
  if (result == LOAD_OK) {
    result = ch_BuildIndexes(chart, chart::model::indexBuildThreads());
    if (result == LOAD_OK && form == kFormWithDroppedRows) dropMarkedRows(*chart->featureTable);
  }
  if (const ChDatasetParams* params = chart->featureTable ? chart->featureTable->datasetParams : nullptr;
      params && params->updn) {
    chart::model::setLastUpdate(&chart->topology, static_cast<std::uint16_t>(std::atoi(params->updn)));
  }
  if (result == LOAD_OK && fromFile) moveEdgeFeaturesOntoLines(chart);
  return result;
}

std::string dcfFileName(const char* name, bool appendWhenLonger) {
  std::string path = name ? name : "";
  const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  const bool hasExtension = strcasecmp(ext.c_str(), ".dcf") == 0;
  if (!hasExtension && (!appendWhenLonger || path.size() > 4)) path += ".dcf";
  return path;
}

// ---- Writing ---------------------------------------------------------------------

// Writes the streams of one file in turn through one buffer.
// The errno of the write, open or rename that failed the last save of the
// thread; 0 when none did or the store gave no system cause.
thread_local int t_saveCause = 0;

// The store reports a failed system call by its errno, its own failures by
// codes from 4000 on.
void noteSaveCause(int code) {
  if (code > 0 && code < 4000 && t_saveCause == 0) t_saveCause = code;
}

class StreamsWriter {
 public:
  explicit StreamsWriter(TbStore* store)
      : m_store(store), m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kStreamPartBytes)) {}

  // The bytes put go to a stream of the name: 0, openError when it cannot be
  // opened, else the store's code of the first failed write or the close.
  int write(const char* name, std::uint32_t pageClass, int openError, const std::function<void(StreamPutter&)>& put) {
    TbStream* stream = Tb_OpenStream(m_store, name, pageClass);
    if (!stream) return openError;
    TbStream_WriteThrough(stream);
    int written = 0;
    StreamPutter out({m_buffer.get(), kStreamPartBytes}, [&](StreamView part) {
      if (written == 0) written = TbStream_Write(stream, part.data(), static_cast<std::uint32_t>(part.size()));
    });
    put(out);
    out.drain();
    const int closed = TbStream_Close(stream);
    noteSaveCause(written != 0 ? written : closed);
    return written != 0 ? written : closed;
  }

 private:
  TbStore* m_store;
  std::unique_ptr<std::uint8_t[]> m_buffer;
};

// The topology writers hand over a record at a time (the identifier block
// one per element): gathered by the putter, the stream takes them in a few
// large writes. A failed write stops nothing here; the stream reports it.
int putTopology(StreamPutter& out, ChTopology* topology, bool attributes) {
  const auto take = [](void* context, const std::uint8_t* bytes, std::size_t length) {
    static_cast<StreamPutter*>(context)->bytes(bytes, length);
    return 0;
  };
  return attributes ? ch_WriteElementAttrs(topology, take, &out) : ch_WriteTopology(topology, take, &out);
}

int writeTopologyStream(StreamsWriter& writer, const char* name, ChTopology* topology, bool attributes) {
  int made = 0;
  const int written = writer.write(name, TB_PAGE_1M, LOAD_ERR_DCF_TOPOLOGY_STREAM,
                                   [&](StreamPutter& out) { made = putTopology(out, topology, attributes); });
  return written != 0 || made != 0 ? static_cast<int>(LOAD_ERR_DCF_TOPOLOGY_STREAM) : static_cast<int>(LOAD_OK);
}

int writeStreams(TbStore* store, _chart_* chart, RecordForm form) {
  static const ChFeatureTable kEmptyTable{};
  const ChFeatureTable& table = chart->featureTable ? *chart->featureTable : kEmptyTable;
  const StreamBytes params = table.datasetParams ? writeParamsStream(storeParams(*table.datasetParams))
                                                 : StreamBytes(kParamsRecordSize, 0);
  struct TableStream {
    const char* name;
    std::uint32_t pageClass;
    std::function<void(StreamPutter&)> put;
    bool write;
  };
  const TableStream tableStreams[] = {
      {"Hdr", TB_PAGE_16K, [&](StreamPutter& out) { out.bytes(writeHdr(table)); }, true},
      {"DSPM", TB_PAGE_64K, [&](StreamPutter& out) { out.bytes(params); }, true},
      {"Objb", TB_PAGE_1M, [&](StreamPutter& out) { putObjb(table, out); }, true},
      {"Objs", TB_PAGE_1M, [&](StreamPutter& out) { putObjs(table, form, out); }, true},
      {"Attr", TB_PAGE_1M, [&](StreamPutter& out) { putAttr(table, form, out); }, true},
      {"ObID", TB_PAGE_1M, [&](StreamPutter& out) { putObID(table, out); }, chart::model::FeatureRows(&table).id(0) != nullptr},
      {"Ob2O", TB_PAGE_1M, [&](StreamPutter& out) { putOb2O(table, out); }, true},
      {"RCID", TB_PAGE_1M, [&](StreamPutter& out) { putRcid(table, out); }, chart::model::FeatureRows(&table).hasUserValues()},
  };
  StreamsWriter writer(store);
  for (const TableStream& stream : tableStreams) {
    if (!stream.write) continue;
    if (const int code = writer.write(stream.name, stream.pageClass, LOAD_ERR_DCF_TABLE_STREAM, stream.put)) {
      return code;
    }
  }
  if (const int code = writeTopologyStream(writer, "Metr", &chart->topology, false)) return code;
  const bool idTables = chart::model::Elements(&chart->topology).hasIdentifiers();
  if (idTables) {
    if (const int code = writeTopologyStream(writer, "MS57", &chart->topology, true)) return code;
  }
  const auto core = geodWriteProjection(*chart->projection);
  const auto* coreBytes = reinterpret_cast<const std::uint8_t*>(core.data());
  return writer.write("Core", TB_PAGE_16K, LOAD_ERR_DCF_METR,
                      [&](StreamPutter& out) { out.bytes(coreBytes, core.size()); });
}

}  // namespace

}  // namespace formats::dcf

using namespace formats::dcf;

int Load_ReadDcfFile(_chart_* chart) {
  if (!chart) return LOAD_ERR_NULL;
  const std::string name = dcfFileName(chart->name, true);
  std::array<std::uint8_t, kTitleRecordSize> title{};
  title[0] = static_cast<std::uint8_t>(kTitleRecordSize);
  TbStore* store = Tb_OpenFile(name.c_str(), title.data(), TB_STORE_COMPRESSED, 0);
  const int result = store ? readDcf(chart, store, title.data(), true, false) : LOAD_ERR_DCF_OPEN;
  chart->lastError = static_cast<std::uint32_t>(result);
  return result;
}

int Load_ReadDcfMemory(_chart_* chart, const void* image, std::uint32_t sizeBytes) {
  if (!chart) return LOAD_ERR_NULL;
  std::array<std::uint8_t, kTitleRecordSize> title{};
  title[0] = static_cast<std::uint8_t>(kTitleRecordSize);
  TbStore* store = TbMem_Open(const_cast<void*>(image), sizeBytes, title.data(), TB_STORE_COMPRESSED, 0);
  const int result = store ? readDcf(chart, store, title.data(), false, true) : LOAD_ERR_DCF_OPEN;
  chart->lastError = static_cast<std::uint32_t>(result);
  return result;
}

std::string Load_DcfSavePath(const char* path) { return dcfFileName(path, false); }

std::string Load_LastSaveCause() { return t_saveCause ? std::string(": ") + std::strerror(t_saveCause) : std::string(); }

int Load_SaveChartDcf(_chart_* chart, const char* path) {
  if (!chart) return LOAD_ERR_NULL;
  const RecordForm form = chooseRecordForm(chart->featureTable ? *chart->featureTable : ChFeatureTable{});
  const std::string target = dcfFileName(path ? path : chart->name, false);
  const std::string temporary = target + ".saving~";
  auto title = makeTitleRecord(form);
  // A folder that is missing or a file in its place is the store's failure
  // to create the file, never an exception. The temporary is made fresh under
  // its exact name (the one renamed below): looking for it by letter case
  // would walk the folder, which holds every cell of an export.
  std::error_code error;
  std::filesystem::remove(platform::win::pathFromText(temporary), error);
  t_saveCause = 0;
  errno = 0;
  TbStore* store = Tb_OpenFile(temporary.c_str(), title.data(),
                               TB_STORE_WRITE | TB_STORE_COMPRESSED | TB_STORE_MAY_CREATE | TB_STORE_EXACT_NAME, 0);
  if (!store) {
    noteSaveCause(errno);
    return LOAD_ERR_DCF_OPEN;
  }
  const int written = writeStreams(store, chart, form);
  const int closed = Tb_CloseFile(store);
  if (written == LOAD_OK && closed == TB_CLOSE_DONE) {
    std::filesystem::rename(platform::win::pathFromText(temporary), platform::win::pathFromText(target), error);
    if (!error) return LOAD_OK;
    noteSaveCause(error.value());
  }
  std::filesystem::remove(platform::win::pathFromText(temporary), error);
  return written != LOAD_OK ? written : closed != TB_CLOSE_DONE ? closed : LOAD_ERR_DCF_OPEN;
}

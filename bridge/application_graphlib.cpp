// The graphic library of a dataset: the library that draws its paper-chart
// objects and that the packaged-map export embeds, with the library's drawing
// script and the paper-chart output engine that draws the dataset with it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "appcore/app_paths.h"
#include "appcore/chart_attachments.h"
#include "appcore/named_items.h"
#include "bridge/application_proc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/ui/message_box.h"
#include "chart/model/attr_list.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "output/engine/application_output.h"
#include "output/engine/pc_output.h"
#include "presentation/draw/views.h"
#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_tree.h"

GraphDict_t* ApplicationProc::SetGraphicLibrary(std::uint32_t dataset, const std::string& file) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return nullptr;
  GraphDict_Close(SetChartOutputObject(chart, nullptr));
  delete ExchangeChartScript(chart, nullptr);
  Draw_RemoveChartHandler(chart, output::kPaperOutputEngineName);
  if (file.empty()) return nullptr;

  const bool named = appcore::EndsWithNoCase(file, ".shm") || appcore::EndsWithNoCase(file, ".dic");
  std::string library = named ? file : file + ".shm";
  if (!appcore::HasFolderPart(library)) library = appcore::FindAppDataFile(library);
  const std::string script = (named ? library.substr(0, library.size() - 4) : appcore::WithoutEnding(library, ".shm")) + ".d";

  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDict_t* dictionary = GraphDict_Open(library.c_str(), GRAPHDICT_POINT_SCALE, message, sizeof message);
  if (!dictionary) {
    platform::ui::messageBox("Error loading " + library + ":\n\n" + message, {}, platform::ui::kIconError);
    ReportError("%s", message);
    return nullptr;
  }
  // The engine draws the dataset in every view that shows it; the handler
  // chain owns it from here and deletes it when it is removed.
  ScriptDocument* owner = GetDocument();
  output::OutputDocument* side = owner ? owner->PaperOutputDocument() : nullptr;
  std::unique_ptr<output::PCOutputI> engine;
  if (side) engine = std::make_unique<output::ApplicationOutput>(side, chart);
  else engine = std::make_unique<output::PCOutput>(chart);
  if (const int code = Draw_AddChartHandler(chart, 0, engine.get(), output::PaperChartEngineHandler,
                                            output::kPaperOutputEngineName)) {
    GraphDict_Close(dictionary);
    ReportError("%s at %d returns %d", "HalvernDoc", 3808, code);
    return nullptr;
  }
  engine.release();
  SetChartOutputObject(chart, dictionary);
  // The chart names its library in its dataset parameters, so that its file
  // brings the same library back when it is opened again.
  if (ChDatasetParams* params = chart->featureTable ? chart->featureTable->datasetParams : nullptr)
    chart::model::setGraphicLibraryName(*params, std::filesystem::path(library).filename().string());
  if (ScriptDocument* document = owner) {
    std::string error;
    if (!document->LoadOutputScript(chart, script, &error) && !error.empty()) WriteMessage(error);
  }
  return dictionary;
}

// --- Values of the library's definition tree ---------------------------------------

namespace {

// The longest path the walk takes (the rest is cut off).
constexpr std::size_t kGraphLibPathChars = 255;

// The node a path names from the root: steps separated by "."; "[0x<hex>]"
// selects by key, any other step by name. Null when a step does not
// resolve or a node on the way is no list.
const DictNode* graphLibNode(const DictNode* root, std::string_view path) {
  const DictNode* node = root;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('.', at), path.size());
    const std::string step(path.substr(at, end - at));
    if (!node || node->type != DICT_DATUM) return nullptr;
    if (step.size() > 4 && step.rfind("[0x", 0) == 0 && step.back() == ']') {
      const auto key = static_cast<std::uint32_t>(std::strtoul(step.c_str() + 3, nullptr, 16));
      node = static_cast<const DictNode*>(Dict_NodeItem(Dict_FindKey(key, node), node));
    } else {
      node = FindNamedItem(node, step.c_str());
    }
    at = end + 1;
  }
  return node;
}

std::string hexKey(std::uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "[0x%X]", key);
  return text;
}

// Element index of a node as text ("" for a type without a text form).
std::string graphLibItemText(const DictNode* node, int index, bool keys) {
  const void* item = Dict_NodeItem(index, node);
  if (!item) return {};
  char text[64];
  switch (node->type) {
    case DICT_BYTE: return std::to_string(*static_cast<const std::int8_t*>(item));
    case DICT_UBYTE: return std::to_string(*static_cast<const std::uint8_t*>(item));
    case DICT_INT2: return std::to_string(*static_cast<const std::int16_t*>(item));
    case DICT_UINT2: return std::to_string(*static_cast<const std::uint16_t*>(item));
    case DICT_INT4: return std::to_string(*static_cast<const std::int32_t*>(item));
    case DICT_UINT4: return std::to_string(*static_cast<const std::uint32_t*>(item));
    case DICT_REAL4:
      std::snprintf(text, sizeof text, "%g", static_cast<double>(*static_cast<const float*>(item)));
      return text;
    case DICT_REAL8:
      std::snprintf(text, sizeof text, "%g", *static_cast<const double*>(item));
      return text;
    case DICT_STRING: return static_cast<const char*>(item);
    case DICT_DATUM: {
      const auto* child = static_cast<const DictNode*>(item);
      if (keys) return hexKey(child->key);
      return child->name ? child->name : "";
    }
    case DICT_IDCODE: return hexKey(*static_cast<const std::uint32_t*>(item));
    default: return {};
  }
}

}  // namespace

std::int32_t ApplicationProc::GraphLibCount(_chart_* chart, std::string_view path) {
  const GraphDict_t* library = chart ? GetChartOutputObject(chart) : nullptr;
  const DictTree* tree = library ? GraphDict_Tree(library) : nullptr;
  if (!tree) return -2;
  path = path.substr(0, kGraphLibPathChars);
  if (!path.empty() && path.front() == '#') path.remove_prefix(1);
  const DictNode* node = graphLibNode(&tree->root, path);
  return node ? node->count : -1;
}

std::string ApplicationProc::GraphLibValue(_chart_* chart, std::string_view path, std::int32_t index) {
  const GraphDict_t* library = chart ? GetChartOutputObject(chart) : nullptr;
  const DictTree* tree = library ? GraphDict_Tree(library) : nullptr;
  if (!tree || index < 0) return {};
  path = path.substr(0, kGraphLibPathChars);
  const bool keys = !path.empty() && path.front() == '#';
  if (keys) path.remove_prefix(1);
  const DictNode* node = graphLibNode(&tree->root, path);
  if (!node || index >= node->count) return {};
  return graphLibItemText(node, index, keys);
}

int ApplicationProc::RunGetGraphLibValues() {
  const std::string path = PopText();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  const std::int32_t count = GraphLibCount(chart, path);
  if (count < 0) {
    PushInt(0);
    return 0;
  }
  const int array = NewArray();
  for (std::int32_t k = 0; k < count; ++k) {
    kwxVariant item;
    item.InitText(GraphLibValue(chart, path, k));
    ArrayAppend(array, item);
  }
  PushInt(array);
  return 0;
}

// --- Styles of the library applied to features ---------------------------------------

int ApplicationProc::SetFeatureStyle(std::uint32_t dataset, std::int32_t feature, const std::string& style) {
  _chart_* chart = DatasetOf(dataset);
  ChFeature* record = chart ? CheckFeature(chart, feature) : nullptr;
  const GraphDict_t* library = record ? GetChartOutputObject(chart) : nullptr;
  DictHandle* dictionary = library ? FeatureDictionary(chart, record) : nullptr;
  if (!dictionary) return 0;
  const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(record), dictionary);
  const char* acronym = item < 0 ? nullptr : Dict_GetItemAcronym(item, dictionary);
  if (!acronym || !*acronym) return 0;
  // The class's list of styles, the last of the name first.
  const DictNode* chosen = nullptr;
  for (int k = GraphDict_GetListCount(acronym, library); k-- > 0 && !chosen;) {
    const DictNode* candidate = GraphDict_GetListItem(k, acronym, library);
    if (candidate && candidate->name && style == candidate->name) chosen = candidate;
  }
  if (!chosen) return 0;
  // Each attribute of the class whose value the style gives and that parses.
  std::vector<std::uint8_t> value(65536);
  char text[DICT_ERROR_TEXT_SIZE];
  for (int a = Dict_GetObjectAttrCount(item, dictionary); a-- > 0;) {
    const std::int16_t attribute = Dict_GetObjectAttr(a, item, dictionary);
    if (attribute == 0) continue;
    if (!GraphDict_FormatValue(Dict_GetItemAcronym(attribute, dictionary), chosen, text, sizeof text)) continue;
    if (Dict_ParseValue(text, attribute, dictionary, value.data(), value.size()) != 0) continue;
    ch_EditSetAttr(record, static_cast<std::int16_t>(Dict_GetItemCode(attribute, dictionary)), value.data(),
                   dictionary, chart->featureTable, 2);
  }
  return 1;
}

int ApplicationProc::RunSetFeatureStyle() {
  const std::string style = PopText();
  const std::int32_t feature = PopInt();
  PushInt(SetFeatureStyle(static_cast<std::uint32_t>(PopInt()), feature, style));
  return 0;
}

// --- Text measured with the graphic library's fonts ------------------------------------

bool ApplicationProc::MeasureText(std::u16string_view text, const char* face, double points, int italic, int bold,
                                  double* width, double* height) {
  const std::u16string terminated(text);
  GraphDictFontRecord font;
  if (GraphDict_MeasureFont(&font, GRAPHDICT_POINT_SCALE, face, points, bold != 0 ? 700 : 0, italic, 1,
                            terminated.c_str()) != GRAPHDICT_FONT_OK)
    return false;
  double sum = 0;
  // A negative width marks an overhanging glyph; its advance is the size.
  for (std::int32_t k = 0; k < font.widthCount && k < static_cast<std::int32_t>(terminated.size()); ++k)
    sum += std::fabs(static_cast<double>(font.widths[k]));
  *width = sum;
  *height = font.height;
  GraphDict_FreeFontWidths(&font);
  return true;
}

bool ApplicationProc::MeasureScreenText(std::string_view text, const std::string& face, double pixels, int italic,
                                        int bold, double* width, double* height) {
  namespace gdi = platform::gdi;
  gdi::HDC dc = gdi::createScreenDC();
  if (!dc) return false;
  // A negative height asks for the character height in pixels.
  const gdi::HFONT font = gdi::CreateFontA(-static_cast<int>(pixels + 0.5), 0, 0, 0, bold != 0 ? gdi::FW_BOLD : 0,
                                           static_cast<unsigned>(italic), 0, 0, gdi::DEFAULT_CHARSET, 0, 0,
                                           gdi::DEFAULT_QUALITY, 0, face);
  if (!font) {
    gdi::DeleteDC(dc);
    return false;
  }
  const gdi::HFONT previous = gdi::SelectObject(dc, font);
  gdi::SIZE size;
  const bool measured = gdi::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  const int dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  gdi::SelectObject(dc, previous);
  gdi::DeleteObject(font);
  gdi::DeleteDC(dc);
  if (!measured || dpi <= 0) return false;
  *width = size.cx * 25.4 * 100 / dpi;
  *height = size.cy * 25.4 * 100 / dpi;
  return true;
}

int ApplicationProc::RunGetTextExtent() {
  kwxVariant& heightOut = PopVarRef();
  kwxVariant& widthOut = PopVarRef();
  const int bold = PopInt();
  const int italic = PopInt();
  const double pixels = PopDouble();
  const std::string face = PopText();
  const std::string text = PopText();
  double width = 0, height = 0;
  const bool measured = MeasureScreenText(text, face, pixels, italic, bold, &width, &height);
  if (measured) {
    widthOut.InitDouble(width);
    heightOut.InitDouble(height);
  }
  PushInt(measured ? 1 : 0);
  return 0;
}

int ApplicationProc::RunGetTextExtent2() {
  kwxVariant& heightOut = PopVarRef();
  kwxVariant& widthOut = PopVarRef();
  const int bold = PopInt();
  const int italic = PopInt();
  const double points = PopDouble();
  const std::string face = PopText();
  const std::u16string text(PopStringView());
  double width = 0, height = 0;
  const bool measured = MeasureText(text, face.c_str(), points, italic, bold, &width, &height);
  if (measured) {
    widthOut.InitDouble(width);
    heightOut.InitDouble(height);
  }
  PushInt(measured ? 1 : 0);
  return 0;
}

bool ScriptDocument::IsPaperChart(const _chart_* chart) { return output::IsPaperChart(chart); }

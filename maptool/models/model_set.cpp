// The model set builder: model folders read first, then the tiles walked row
// by row from the south-west, each writing the models whose box centre it
// holds.

#include "maptool/models/model_set.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/relief/height_analyzer.h"
#include "maptool/models/model_parser.h"

namespace models {
namespace {

// Turns a folder of model folders into one tiled output file. All records are read first, because
// the grid is derived from the box around every model and must be known before the first tile
// begins. Tiles are then walked in order, and each model goes through a single shared parser into
// the writer as begin, textures, subsets, optional socle, end. Failures after the file is opened
// travel as exceptions to BuildModelSet, which logs them and removes the incomplete file.
constexpr char kModelFolderMask[] = "*.kwm";
constexpr std::uint32_t kSocleColour = 0x00A0A0A0;
constexpr std::uint32_t kTexturedColour = 0x00FFFFFF;

// The builder's failures, logged as "Internal error %d".
enum ModelSetError : int {
  // These numbers appear in the log, so renumbering them changes what a logged error refers to.
  kErrorGridNotSet = 1,
  kErrorTileNotBegun = 2,
  kErrorModelNotBegun = 3,
  kErrorLocalTextureUnreadable = 4,
  kErrorLocalTextureNotAdded = 5,
  kErrorSubsetUnreadable = 6,
  // Also raised when the socle cannot be added.
  kErrorSubsetNotAdded = 7,
  kErrorModelNotEnded = 8,
  kErrorFileNotClosed = 9,
  kErrorSharedTextureMissing = 10,
  kErrorSharedTextureNotAdded = 11,
};

// A failure that ends the run; its text is already in the log (or, with a
// number, is the internal error of that number).
struct ModelSetStop {
  int error = 0;
};

// Anything other than S_OK unwinds the whole run, so callers need no cleanup of their own between
// writer calls.
void check(ModelStatus status, int error) {
  if (status != S_OK) throw ModelSetStop{error};
}

std::string joinModelPath(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// Only the last extension is replaced, and an empty one removes it: "out/city.dc3" with ".elv"
// becomes "out/city.elv".
std::string withExtension(const std::string& path, const char* extension) {
  return std::filesystem::path(path).replace_extension(extension).string();
}

// Without the boxEmpty flag, the builder's starting box would be counted as if it belonged to a
// model.
void widen(ModelSetBuilder* builder, const AngleBox& box) {
  if (builder->boxEmpty) {
    builder->box = box;
    builder->boxEmpty = false;
    return;
  }
  builder->box.west = std::min(builder->box.west, std::min(box.west, box.east));
  builder->box.east = std::max(builder->box.east, std::max(box.west, box.east));
  builder->box.south = std::min(builder->box.south, std::min(box.south, box.north));
  builder->box.north = std::max(builder->box.north, std::max(box.south, box.north));
}

// Reads every model folder; false at the first folder that fails.
bool readModelFolders(ModelSetBuilder* builder, const std::string& input, std::string* log) {
  KwFileAttrContWin listing;
  listing.ReadFolder(input.c_str(), kModelFolderMask, nullptr);
  for (std::uint32_t i = 0; i < listing.Count(); ++i) {
    const KwFileAttr& item = *listing.GetItem(i);
    if (!(item.attrib & kFileAttrFolder) || item.name[0] == '.') continue;
    const std::string folder = joinModelPath(input, item.name);
    // For a folder "12.kwm" the title is "12", so the files sought are "12.kwm/12.xml" and
    // "12.kwm/12.DXF".
    const std::string title = std::filesystem::path(item.name).stem().string();
    const std::string base = joinModelPath(folder, title);
    const std::string xml = base + ".xml", dxf = base + ".DXF";
    cStdFile probe;
    cStdFile_Init(&probe);
    const bool complete = cStdFile_OpenRead(&probe, xml.c_str()) && cStdFile_OpenRead(&probe, dxf.c_str());
    cStdFile_Free(&probe);
    // A folder lacking either file is passed over silently, whereas one that has both but cannot
    // be read ends the whole run.
    if (!complete) continue;  // not a model folder
    ModelRecord record;
    record.folder = folder;
    if (!ReadModelDescription(xml, &record, log) || !ReadModelOutline(dxf, &record.outline, log)) return false;
    widen(builder, record.box);
    builder->models.push_back(std::move(record));
  }
  return true;
}

// Keeps the previous result as "._dc3".
void keepPreviousResult(const std::string& outputPath) {
  const std::string result = withExtension(outputPath, ".dc3"), backup = withExtension(outputPath, "._dc3");
  std::error_code error;
  if (!std::filesystem::exists(result, error)) return;
  // The older backup goes first to free its name. The error_code overloads do not throw on a file
  // system failure, so the run continues even when the backup could not be made.
  std::filesystem::remove(backup, error);
  std::filesystem::rename(result, backup, error);
}

// The mean is truncated: bytes 10, 20 and 40 sum to 70 and give 23. A count of zero gives 0
// instead of dividing.
std::uint8_t meanByte(std::uint32_t sum, std::uint32_t count) {
  return static_cast<std::uint8_t>(count ? sum / count : 0);
}

// One model: its mesh, textures, subsets and socle.
void writeModel(Dc3Writer* writer, CParseModel* parser, ModelSetBuilder* builder, const ModelRecord& record,
                std::uint32_t number, KwHeightAnalyzer* relief, std::string* log, std::string* errors) {
  *log += "Model '" + record.folder + "' is processing\n";
  const std::string path = platform::win::utf16ToUtf8(record.path);
  MeshCounts counts;
  // The record's path names the description file; its extension is taken off because LoadMesh
  // appends ".x" itself.
  const int loaded = parser->LoadMesh(withExtension(path, ""), errors, &counts);
  if (loaded < 0) {
    *log += "\tError! Model '" + record.folder + "' is not processed";
    // Error 0 tells BuildModelSet that the message is already in the log.
    throw ModelSetStop{};
  }
  Dc3ModelInput in;
  in.number = number;
  in.vertexCount = counts.vertexCount;
  in.indexCount = counts.indexCount;
  in.localTextureCount = counts.localTextureCount;
  in.box = record.box;
  std::copy(counts.min, counts.min + 3, in.meshMin);
  std::copy(counts.max, counts.max + 3, in.meshMax);
  in.name = record.name;
  in.path = record.path;
  in.footprint = record.footprint;
  in.outline = record.outline;
  in.relief = relief;
  in.height = record.height;
  in.propHeight = record.propHeight;
  in.socle = record.socle;
  double range = 0;
  // Besides opening the model, this call yields the range that sets the socle depth, so it must
  // come before any walls are collected.
  check(writer->BeginModel(in, &range), kErrorModelNotBegun);
  ModelSocle& socle = builder->socle;
  // The socle buffers belong to the builder and are reused for each model. clear() leaves depth
  // untouched, so it is set anew on the next line; a range of 0 means no socle.
  socle.clear();
  socle.depth = static_cast<float>(-range);
  // A result of 1, no mesh file, still writes the model, with zero counts and none of the parts
  // below.
  if (loaded == 0) {
    for (std::uint32_t i = 0; i < counts.localTextureCount; ++i) {
      const ModelTexture* texture = nullptr;
      check(parser->GetLocalTexture(i, &texture), kErrorLocalTextureUnreadable);
      check(writer->AddLocalTexture({i, static_cast<std::uint16_t>(texture->width),
                                     static_cast<std::uint16_t>(texture->height),
                                     static_cast<std::uint8_t>(texture->format), texture->averageColour,
                                     static_cast<std::uint32_t>(texture->image.size()), texture->image.data()}),
            kErrorLocalTextureNotAdded);
    }
    // Only textures first loaded by this model are written here. Later models refer to them by the
    // same shared number, which works because one parser serves the whole run.
    for (std::uint32_t shared : parser->NewSharedTextures()) {
      if (shared >= parser->SharedTextureCount()) throw ModelSetStop{kErrorSharedTextureMissing};
      const ModelTexture& texture = parser->SharedTexture(shared);
      check(writer->AddSharedTexture({shared, static_cast<std::uint16_t>(texture.width),
                                      static_cast<std::uint16_t>(texture.height),
                                      static_cast<std::uint8_t>(texture.format), texture.averageColour,
                                      static_cast<std::uint32_t>(texture.image.size()), texture.image.data()}),
            kErrorSharedTextureNotAdded);
    }
    std::uint32_t specularSum = 0, powerSum = 0;
    for (std::uint32_t i = 0; i < counts.subsetCount; ++i) {
      ModelSubset s;
      // The pointers in s last only until the next GetSubset, so both the socle and the writer
      // must take what they need within this pass.
      check(parser->GetSubset(i, &s), kErrorSubsetUnreadable);
      Dc3SubsetInput out;
      out.faceCount = s.faceCount;
      out.indices = s.indices;
      out.vertexCount = s.vertexCount;
      out.positions = s.positions;
      out.normals = s.normals;
      out.texCoords = s.texCoords;
      out.textureNumber = s.textureIndex < 0 ? kDc3NoTexture : static_cast<std::uint16_t>(s.textureIndex);
      out.shared = s.shared;
      // The material's own colour is used only without a texture; a textured subset gets the fixed
      // colour instead.
      out.colour = s.textureIndex < 0 ? s.colour : kTexturedColour;
      out.specular = s.specular;
      out.power = s.power;
      if (socle.depth != 0)
        AddSocleWalls(&socle, s.faceCount, s.indices, s.firstVertex, s.vertexCount, s.positions, s.normals);
      check(writer->AddSubset(out), kErrorSubsetNotAdded);
      specularSum += s.specular;
      powerSum += s.power;
    }
    // The socle waits until all subsets are in, because its walls come from every one of them and
    // its specular and power are their means. A mesh that yielded no walls gets none.
    if (socle.depth != 0 && !socle.vertices.empty())
      check(writer->AddSocle(static_cast<std::uint32_t>(socle.indices.size() / 3), counts.vertexCount,
                             socle.indices.data(), static_cast<std::uint32_t>(socle.vertices.size() / 3),
                             socle.vertices.data(), socle.normals.data(), kSocleColour,
                             meanByte(specularSum, counts.subsetCount), meanByte(powerSum, counts.subsetCount)),
            kErrorSubsetNotAdded);
  }
  check(writer->EndModel(), kErrorModelNotEnded);
}

// Writes every tile and its models; false (with the log told) on failure.
void writeTiles(Dc3Writer* writer, ModelSetBuilder* builder, KwHeightAnalyzer* relief, const Dc3Grid& grid,
                std::string* log, std::string* errors) {
  // One parser for all tiles keeps the shared textures and their numbers alive between models.
  CParseModel parser;
  parser.Init();  // needs no device here and cannot fail
  // Models are numbered from 0 in the order they are written, tile by tile, not in the order their
  // folders were read.
  std::uint32_t number = 0;
  for (std::uint32_t row = 0; row < grid.rows; ++row)
    for (std::uint32_t column = 0; column < grid.columns; ++column) {
      check(writer->BeginTile(column, row), kErrorTileNotBegun);
      // The borders are worked out in 64 bits so that column times step cannot wrap at 32. With a
      // box starting at 1000 and a step of 500, column 2 spans 2000 to 2500.
      const std::int64_t west = std::int64_t(builder->box.west) + std::int64_t(column) * grid.dx;
      const std::int64_t south = std::int64_t(builder->box.south) + std::int64_t(row) * grid.dy;
      const std::int64_t east = west + grid.dx, north = south + grid.dy;
      for (ModelRecord& record : builder->models) {
        // Halves truncated toward zero, as the centre has always been taken.
        const std::int64_t cx = record.box.west / 2 + record.box.east / 2;
        // Halving before adding also keeps the sum in range. South 5 and north 8 give 2 + 4 = 6.
        const std::int64_t cy = record.box.south / 2 + record.box.north / 2;
        // A centre on a border belongs to the first tile that holds it.
        if (record.placed || cx < west || cx > east || cy < south || cy > north) continue;
        // All four borders are inclusive, so with tiles 500 wide from 0, a centre at 500 fits
        // columns 0 and 1; this flag stops the second match. It stays set in the builder, so
        // another walk over the same records would skip them.
        record.placed = true;
        writeModel(writer, &parser, builder, record, number++, relief, log, errors);
      }
    }
}

}  // namespace

bool BuildModelSet(std::string* log, const std::string& outputPath, ModelSetBuilder* builder,
                   const std::string& inputFolder, std::string* errors) {
  keepPreviousResult(outputPath);
  if (!readModelFolders(builder, inputFolder, log)) return false;
  KwHeightAnalyzer relief;
  const std::string elevation = withExtension(outputPath, ".elv");
  std::error_code missing;
  // Relief is optional: without a loadable ".elv" file next to the output, the writer receives a
  // null pointer and the build goes on.
  const bool withRelief = std::filesystem::exists(elevation, missing) && relief.load(elevation.c_str());
  Dc3Writer writer;
  bool closed = false;
  try {
    if (writer.Open(outputPath, builder->box) != S_OK) {
      *log += "File '" + outputPath + "' is not created";
      return false;
    }
    Dc3Grid grid;
    check(writer.SetGrid(builder->box, &grid), kErrorGridNotSet);
    writeTiles(&writer, builder, withRelief ? &relief : nullptr, grid, log, errors);
    check(writer.Close(), kErrorFileNotClosed);
    // Reached only when every step, including the final Close, returned S_OK; any exception leaves
    // the flag false.
    closed = true;
  } catch (const ModelSetStop& stop) {
    if (stop.error) {
      char line[64];
      std::snprintf(line, sizeof line, "\tError! Internal error %d\n", stop.error);
      *log += line;
    }
  } catch (const std::exception&) {
    *log += "\tError! Unknown error\n";
  }
  if (!closed) {
    // The file is closed before removal, since Windows normally refuses to delete a file that is
    // still open.
    writer.Close();
    std::error_code error;
    std::filesystem::remove(writer.path(), error);
  }
  return closed;
}

}  // namespace models

#pragma once
// The model set builder behind "Crt3DModels": every model folder "N.kwm" of
// an input folder (mesh N.x, outline N.dxf, description N.xml) is read,
// placed in the tile of a ".dc3" file that holds its box centre, given its
// mesh, textures and, where the terrain under it is not flat, a socle.

#include <cstdint>
#include <string>
#include <vector>

#include "maptool/models/dc3_writer.h"

namespace models {

// One model as its folder describes it.
struct ModelRecord {
  AngleBox box;
  std::u16string name, secondName, path;  // path: the description file
  bool hasSecondName = false;
  double height = kModelValueMissing, propHeight = kModelValueMissing, angle = kModelValueMissing, socle = 0;
  std::vector<GeoPoint> footprint;
  std::vector<OutlinePoint> outline;
  std::string folder;   // the model folder, for messages
  bool placed = false;  // taken by a tile already
};

// The description "N.xml" of a model folder: fills the record's names, box,
// values and footprint; false with its message ("\tError! XML file ...")
// appended to the log.
bool ReadModelDescription(const std::string& path, ModelRecord* record, std::string* log);
// The same over the file's bytes (the path only names it in messages).
bool DecodeModelDescription(const std::string& content, const std::string& path, ModelRecord* record,
                            std::string* log);
// The outline drawing "N.dxf": the end points of its line segments (group
// codes 10, 20, 11, 21); false with its message appended to the log.
bool ReadModelOutline(const std::string& path, std::vector<OutlinePoint>* points, std::string* log);
// The same over the drawing's text.
void ParseModelOutline(const char* text, std::size_t length, std::vector<OutlinePoint>* points);

// The socle of one model: walls from the mesh's ground edges down to the
// socle depth, in mesh units.
struct ModelSocle {
  std::vector<std::uint16_t> indices;  // over the socle's own vertices
  std::vector<float> vertices, normals;
  float depth = 0;
  void clear() {
    indices.clear();
    vertices.clear();
    normals.clear();
  }
};

// Adds the walls of one subset: positions and normals of its vertices (three
// floats each), its indices numbered over the whole mesh from firstVertex.
void AddSocleWalls(ModelSocle* socle, std::uint32_t faceCount, const std::uint16_t* indices,
                   std::uint32_t firstVertex, std::uint32_t vertexCount, const float* positions,
                   const float* normals);

struct ModelSetBuilder {
  AngleBox box;
  bool boxEmpty = true;
  std::vector<ModelRecord> models;
  ModelSocle socle;
};

// Builds the ".dc3" file of the output path from the input folder. The log
// receives progress and errors, the error text the texture conflicts; true
// only when the file was closed complete.
bool BuildModelSet(std::string* log, const std::string& outputPath, ModelSetBuilder* builder,
                   const std::string& inputFolder, std::string* errors);

}  // namespace models

#pragma once
// CParseModel: one 3D model (a ".x" mesh with its materials and PNG
// textures) in plain arrays for the model set builder: one vertex buffer and
// one 16-bit index buffer over the whole mesh, one subset per material, and
// 16-bit texture images. Textures whose file name begins with "#" are shared
// by the models of a run: loaded once and kept until the parser goes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "maptool/models/model_status.h"

namespace models {

// Pixel formats of the 16-bit images.
inline constexpr std::uint32_t kTextureFormat1555 = 2;
inline constexpr std::uint32_t kTextureFormat565 = 3;

struct ModelTexture {
  std::uint32_t width = 0, height = 0;
  std::uint32_t format = 0;
  std::uint32_t averageColour = 0;  // 0x00RRGGBB
  std::uint32_t checksum = 0;       // of the 16-bit image
  bool shared = false;
  std::string path;
  std::vector<std::uint8_t> image;  // width x height 16-bit pixels, little-endian
};

// A PNG file (8-bit RGB or RGBA, no palette) as a 16-bit image: 1-5-5-5 when
// any pixel's alpha is below 128, else 5-6-5. False for any other file.
bool LoadModelTexture(const std::string& path, ModelTexture* texture);
// The same from the file's bytes.
bool DecodeModelTexture(const std::uint8_t* bytes, std::size_t size, ModelTexture* texture);

struct MeshCounts {
  std::uint32_t vertexCount = 0, indexCount = 0, subsetCount = 0, localTextureCount = 0;
  float min[3] = {}, max[3] = {};
};

// One subset: the pointers stay valid until the next GetSubset or load.
struct ModelSubset {
  std::uint32_t faceCount = 0;
  const std::uint16_t* indices = nullptr;  // numbered over the whole mesh
  std::uint32_t vertexCount = 0, firstVertex = 0;
  const float* positions = nullptr;  // x, y (vertical), z per vertex
  const float* normals = nullptr;
  const float* texCoords = nullptr;  // u, v per vertex (0, 0 without)
  std::int32_t textureIndex = -1;    // a local or (with shared) a shared texture
  bool shared = false;
  std::uint32_t colour = 0;  // ARGB
  std::uint8_t specular = 0, power = 0;
};

class CParseModel {
 public:
  // Nothing to set up on this platform: always S_OK.
  ModelStatus Init();
  // Loads "<path>.x": 0 loaded, 1 no such file (nothing loaded), negative on
  // failure. Texture conflicts of shared textures are appended to errorText.
  int LoadMesh(const std::string& pathWithoutExtension, std::string* errorText, MeshCounts* counts);
  ModelStatus GetSubset(std::uint32_t i, ModelSubset* subset);
  ModelStatus GetLocalTexture(std::uint32_t i, const ModelTexture** texture) const;
  std::uint32_t SharedTextureCount() const { return static_cast<std::uint32_t>(m_sharedTextures.size()); }
  const ModelTexture& SharedTexture(std::uint32_t i) const { return m_sharedTextures[i]; }
  // The shared textures the last load added, by their shared index.
  const std::vector<std::uint32_t>& NewSharedTextures() const { return m_newShared; }
  // Forgets the model; shared textures stay.
  void Clear();

 private:
  struct Material {
    float diffuse[4] = {}, ambient[4] = {}, specular[4] = {}, emissive[4] = {};
    float power = 0;
    std::int32_t textureIndex = -1;
    bool shared = false;
  };
  struct Range {
    std::uint32_t material = 0, firstFace = 0, faceCount = 0, firstVertex = 0, vertexCount = 0;
  };

  void readMaterial(const std::string& folder, const std::string& textureName, Material material,
                    std::string* errorText);

  std::vector<float> m_positions, m_normals, m_texCoords;  // the whole mesh
  std::vector<std::uint16_t> m_indices;
  std::vector<Range> m_ranges;
  std::vector<Material> m_materials;
  std::vector<ModelTexture> m_localTextures;
  std::map<std::string, std::int32_t> m_localNames;  // texture name -> local texture
  std::vector<ModelTexture> m_sharedTextures;
  std::map<std::string, std::int32_t> m_sharedNames;
  std::vector<std::uint32_t> m_newShared;
  std::vector<float> m_subsetPositions, m_subsetNormals, m_subsetTexCoords;
};

}  // namespace models

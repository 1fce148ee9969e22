// The model parser: ".x" meshes through Assimp, joined into one vertex and
// index buffer with one subset per material.
//
// Assimp hands ".x" data over in its own right-handed frame (z mirrored,
// triangles turned, v counted from the other edge); converting back to the
// left-handed frame gives the positions, winding and texture coordinates the
// file stores, with y the vertical axis. Frame
// transforms are applied to the vertices, so the whole model is one mesh.

#include "maptool/models/model_parser.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>

namespace models {
namespace {

// Loading runs in two passes over the imported scene: geometry goes into flat arrays with one
// range per material that has triangles, then readMaterial stores one entry per scene material, so
// a range finds its material by index. LoadMesh must succeed before GetSubset has anything to
// give; GetSubset then copies one range into scratch arrays and hands out pointers. Per-model
// state is dropped at the start of each load, while shared textures and their name map live as
// long as the parser, which keeps their indices stable from model to model.
constexpr unsigned kMeshSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                aiProcess_ImproveCacheLocality | aiProcess_GenSmoothNormals |
                                aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_ConvertToLeftHanded;
// Indices are stored in 16 bits, so a larger mesh could not be numbered without wrapping.
constexpr std::uint32_t kMostVertices = 0xFFFF;
constexpr char kSharedTexturePrefix = '#';

// The AI_MATKEY_* macros expand to the key, type and index arguments. When the material lacks the
// property, out keeps the caller's values, which are zeros for a new Material.
void colourOf(const aiMaterial* material, const char* key, unsigned type, unsigned index, float* out) {
  aiColor4D colour(0, 0, 0, 0);
  if (material->Get(key, type, index, colour) == AI_SUCCESS) {
    out[0] = colour.r, out[1] = colour.g, out[2] = colour.b, out[3] = colour.a;
  }
}

// The scaled value is truncated, not rounded: 0.5 gives 127, and only 1.0 or more gives 255.
std::uint8_t unitByte(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 1.0) * 255); }

}  // namespace

ModelStatus CParseModel::Init() { return S_OK; }

// m_sharedTextures and m_sharedNames are left alone together, because the map holds positions in
// the vector. Emptying the subset arrays ends the validity of pointers handed out by GetSubset.
void CParseModel::Clear() {
  for (auto* v : {&m_positions, &m_normals, &m_texCoords, &m_subsetPositions, &m_subsetNormals, &m_subsetTexCoords})
    v->clear();
  m_indices.clear();
  m_ranges.clear();
  m_materials.clear();
  m_localTextures.clear();
  m_localNames.clear();
  m_newShared.clear();
}

void CParseModel::readMaterial(const std::string& folder, const std::string& name, Material material,
                               std::string* errorText) {
  // An untextured material is still stored, because ranges refer to materials by scene index;
  // skipping one would shift all later ones.
  if (name.empty()) {
    m_materials.push_back(material);
    return;
  }
  const std::string path = (std::filesystem::path(folder) / name).string();
  if (name[0] == kSharedTexturePrefix) {
    material.shared = true;
    // The first texture loaded under a shared name wins. This model's own copy is decoded only to
    // compare size and checksum; a difference is reported, but the stored index is used either
    // way.
    if (const auto known = m_sharedNames.find(name); known != m_sharedNames.end()) {
      material.textureIndex = known->second;
      const ModelTexture& stored = m_sharedTextures[static_cast<std::size_t>(known->second)];
      ModelTexture again;
      if (LoadModelTexture(path, &again) &&
          (again.width != stored.width || again.height != stored.height || again.checksum != stored.checksum) &&
          errorText)
        *errorText += "'" + stored.path + "' textura differs from\r\n'" + path + "'\r\n\r\n";
    } else {
      ModelTexture texture;
      if (LoadModelTexture(path, &texture)) {
        texture.shared = true;
        material.textureIndex = static_cast<std::int32_t>(m_sharedTextures.size());
        m_sharedNames[name] = material.textureIndex;
        // Both the index and this entry are taken from the size before the push, so they name the
        // slot that the texture is about to fill.
        m_newShared.push_back(static_cast<std::uint32_t>(m_sharedTextures.size()));
        m_sharedTextures.push_back(std::move(texture));
      } else {
        // With no texture loaded the index stays -1, and the material is treated as a plain
        // untextured one.
        material.shared = false;
      }
    }
  } else if (const auto known = m_localNames.find(name); known != m_localNames.end()) {
    material.textureIndex = known->second;
  } else {
    ModelTexture texture;
    // A failed load leaves the index at -1 and records no name, so a later material with the same
    // name tries the file again.
    if (LoadModelTexture(path, &texture)) {
      material.textureIndex = static_cast<std::int32_t>(m_localTextures.size());
      m_localNames[name] = material.textureIndex;
      m_localTextures.push_back(std::move(texture));
    }
  }
  m_materials.push_back(material);
}

int CParseModel::LoadMesh(const std::string& pathWithoutExtension, std::string* errorText, MeshCounts* counts) {
  // Clearing comes before the file check, so a missing file also leaves the parser empty rather
  // than holding the previous model.
  Clear();
  *counts = MeshCounts{};
  const std::string path = pathWithoutExtension + ".x";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 1;
  Assimp::Importer importer;
  // Together with the SortByPType step this drops points and lines, leaving triangles for the
  // index buffer.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene = importer.ReadFile(path, kMeshSteps);
  if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || scene->mNumMeshes == 0) return -1;

  // One subset per material, in material order; the meshes of a material
  // follow one another.
  std::uint64_t vertices = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
  // The sum runs over all meshes, including ones the loop below may skip, and is kept in 64 bits
  // so that it cannot wrap before this test.
  if (vertices > kMostVertices) return -2;
  for (unsigned material = 0; material < scene->mNumMaterials; ++material) {
    Range range;
    range.material = material;
    range.firstFace = static_cast<std::uint32_t>(m_indices.size() / 3);
    range.firstVertex = static_cast<std::uint32_t>(m_positions.size() / 3);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      if (mesh->mMaterialIndex != material || !mesh->HasFaces() || !mesh->HasNormals()) continue;
      const auto base = static_cast<std::uint32_t>(m_positions.size() / 3);
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        const aiVector3D& p = mesh->mVertices[v];
        const aiVector3D& n = mesh->mNormals[v];
        m_positions.insert(m_positions.end(), {p.x, p.y, p.z});
        m_normals.insert(m_normals.end(), {n.x, n.y, n.z});
        const bool uv = mesh->HasTextureCoords(0);
        // Vertices without texture coordinates get a 0, 0 pair, so that one vertex number
        // addresses all three arrays.
        m_texCoords.insert(m_texCoords.end(), {uv ? mesh->mTextureCoords[0][v].x : 0.0f,
                                               uv ? mesh->mTextureCoords[0][v].y : 0.0f});
      }
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;
        // Assimp numbers vertices per mesh; base moves them to the joined buffer. With 100
        // vertices already stored, index 2 becomes 102.
        for (unsigned k = 0; k < 3; ++k) m_indices.push_back(static_cast<std::uint16_t>(base + face.mIndices[k]));
      }
    }
    range.faceCount = static_cast<std::uint32_t>(m_indices.size() / 3) - range.firstFace;
    range.vertexCount = static_cast<std::uint32_t>(m_positions.size() / 3) - range.firstVertex;
    // Subset numbers can differ from material numbers: if material 1 of 0, 1 and 2 has no
    // triangles, subset 1 refers to material 2.
    if (range.faceCount > 0) m_ranges.push_back(range);
  }
  // Past this point at least one vertex exists, which the bounds below rely on when they read the
  // first position.
  if (m_ranges.empty()) return -3;

  const std::string folder = std::filesystem::path(path).parent_path().string();
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    const aiMaterial* source = scene->mMaterials[i];
    Material material;
    colourOf(source, AI_MATKEY_COLOR_DIFFUSE, material.diffuse);
    colourOf(source, AI_MATKEY_COLOR_AMBIENT, material.ambient);
    colourOf(source, AI_MATKEY_COLOR_SPECULAR, material.specular);
    colourOf(source, AI_MATKEY_COLOR_EMISSIVE, material.emissive);
    float power = 0;
    if (source->Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS) material.power = power;
    aiString texture;
    std::string name;
    // Any directory in the stored texture path is dropped; the file is looked for beside the mesh.
    if (source->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS)
      name = std::filesystem::path(texture.C_Str()).filename().string();
    readMaterial(folder, name, material, errorText);
  }

  counts->vertexCount = static_cast<std::uint32_t>(m_positions.size() / 3);
  counts->indexCount = static_cast<std::uint32_t>(m_indices.size());
  counts->subsetCount = static_cast<std::uint32_t>(m_ranges.size());
  counts->localTextureCount = static_cast<std::uint32_t>(m_localTextures.size());
  // Starting from the first vertex keeps the origin out of the box: a mesh with x from 5 to 9 gets
  // a minimum of 5, not 0.
  for (int k = 0; k < 3; ++k) counts->min[k] = counts->max[k] = m_positions[k];
  for (std::size_t v = 0; v < m_positions.size(); v += 3)
    for (int k = 0; k < 3; ++k) {
      counts->min[k] = std::min(counts->min[k], m_positions[v + k]);
      counts->max[k] = std::max(counts->max[k], m_positions[v + k]);
    }
  return 0;
}

ModelStatus CParseModel::GetSubset(std::uint32_t i, ModelSubset* subset) {
  if (i >= m_ranges.size()) return E_INVALIDARG;
  const Range& range = m_ranges[i];
  if (range.material >= m_materials.size()) return E_FAIL;
  const Material& material = m_materials[range.material];
  const std::size_t from = range.firstVertex, to = from + range.vertexCount;
  // Positions and normals take three floats per vertex, texture coordinates two: vertices 10 to 13
  // are floats 30 to 41 and 20 to 27.
  m_subsetPositions.assign(m_positions.begin() + 3 * from, m_positions.begin() + 3 * to);
  m_subsetNormals.assign(m_normals.begin() + 3 * from, m_normals.begin() + 3 * to);
  m_subsetTexCoords.assign(m_texCoords.begin() + 2 * from, m_texCoords.begin() + 2 * to);
  *subset = ModelSubset{};
  subset->faceCount = range.faceCount;
  // The indices are not copied and still count over the whole mesh, so firstVertex must be
  // subtracted to address the copied vertices.
  subset->indices = m_indices.data() + 3 * std::size_t(range.firstFace);
  subset->vertexCount = range.vertexCount;
  subset->firstVertex = range.firstVertex;
  subset->positions = m_subsetPositions.data();
  subset->normals = m_subsetNormals.data();
  subset->texCoords = m_subsetTexCoords.data();
  subset->textureIndex = material.textureIndex;
  subset->shared = material.shared;
  const std::size_t textures = material.shared ? m_sharedTextures.size() : m_localTextures.size();
  if (material.textureIndex >= 0 && std::size_t(material.textureIndex) >= textures) return E_FAIL;
  // ARGB from diffuse + ambient, each channel saturated.
  const int channels[4] = {3, 0, 1, 2};
  for (int c : channels)
    subset->colour = subset->colour << 8 | unitByte(double(material.diffuse[c]) + material.ambient[c]);
  subset->specular = unitByte((double(material.specular[0]) + material.specular[1] + material.specular[2]) / 3);
  // Tenths are kept and the top saturates: a power of 12 gives 120, and 25.5 or more gives 255.
  subset->power = static_cast<std::uint8_t>(std::clamp(double(material.power) * 10, 0.0, 255.0));
  return S_OK;
}

// The pointer leads into the parser's own vector, so it holds only until the next load or Clear.
ModelStatus CParseModel::GetLocalTexture(std::uint32_t i, const ModelTexture** texture) const {
  if (i >= m_localTextures.size()) return E_INVALIDARG;
  *texture = &m_localTextures[i];
  return S_OK;
}

}  // namespace models

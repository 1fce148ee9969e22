// Socle walls: where a triangle of the mesh stands on the ground with one
// edge, a wall hangs from that edge down to the socle depth, so a model on
// sloping terrain shows no gap under its lower side.

#include <array>
#include <cmath>

#include "maptool/models/model_set.h"

namespace models {
namespace {

constexpr float kGroundTolerance = 0.001f;

using SocleVertex = std::array<float, 3>;

bool onGround(const SocleVertex& v) { return std::fabs(v[1]) < kGroundTolerance; }

std::uint16_t addSocleVertex(ModelSocle* socle, const SocleVertex& position, const float* normal) {
  const auto index = static_cast<std::uint16_t>(socle->vertices.size() / 3);
  socle->vertices.insert(socle->vertices.end(), position.begin(), position.end());
  socle->normals.insert(socle->normals.end(), normal, normal + 3);
  return index;
}

}  // namespace

void AddSocleWalls(ModelSocle* socle, std::uint32_t faceCount, const std::uint16_t* indices,
                   std::uint32_t firstVertex, std::uint32_t vertexCount, const float* positions,
                   const float* normals) {
  for (std::uint32_t f = 0; f < faceCount; ++f) {
    SocleVertex corner[3];
    const float* normal[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const std::int64_t v = std::int64_t(indices[3 * f + k]) - firstVertex;
      inside = inside && v >= 0 && v < vertexCount;
      if (!inside) break;
      corner[k] = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
      normal[k] = normals + 3 * v;
    }
    if (!inside) continue;
    const int grounded = onGround(corner[0]) + onGround(corner[1]) + onGround(corner[2]);
    if (grounded != 2) continue;
    // The first of (P, Q), (Q, R), (P, R) on the ground.
    static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    int pair = 0;
    while (!(onGround(corner[kPairs[pair][0]]) && onGround(corner[kPairs[pair][1]]))) ++pair;
    const SocleVertex a = corner[kPairs[pair][0]], b = corner[kPairs[pair][1]];
    SocleVertex aLow = a, bLow = b;
    aLow[1] = bLow[1] = socle->depth;
    // (A, B, B lowered), then (B lowered, A lowered, A) reusing equal corners
    // of the first.
    const SocleVertex first[3] = {a, b, bLow}, second[3] = {bLow, aLow, a};
    std::uint16_t placed[3];
    for (int k = 0; k < 3; ++k) {
      placed[k] = addSocleVertex(socle, first[k], normal[k]);
      socle->indices.push_back(placed[k]);
    }
    for (int k = 0; k < 3; ++k) {
      int same = 0;
      while (same < 3 && first[same] != second[k]) ++same;
      socle->indices.push_back(same < 3 ? placed[same] : addSocleVertex(socle, second[k], normal[k]));
    }
  }
}

}  // namespace models

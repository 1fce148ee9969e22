// Model files written by the model tests: ".x" meshes as text and PNG
// pictures through libpng's simplified writer.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace modeltest {

// A mesh of four vertices and two triangles that differ under every mirror:
// (0,0,0) (2,0,0) (0,1,0) and (0,0,0) (0,1,0) (0,0,3), both on one material
// with the given texture file ("" for none), under a frame moved by
// (10, 20, 30).
inline std::string asymmetricMesh(const std::string& texture, bool twoMaterials = false) {
  std::string x = "xof 0303txt 0032\n";
  x += "Frame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
       "10.0,20.0,30.0,1.0;; }\n";
  x += " Mesh {\n  4;\n  0.0;0.0;0.0;,\n  2.0;0.0;0.0;,\n  0.0;1.0;0.0;,\n  0.0;0.0;3.0;;\n";
  x += "  2;\n  3;0,1,2;,\n  3;0,2,3;;\n";
  x += "  MeshNormals {\n   1;\n   0.0;1.0;0.0;;\n   2;\n   3;0,0,0;,\n   3;0,0,0;;\n  }\n";
  x += "  MeshTextureCoords {\n   4;\n   0.0;0.0;,\n   1.0;0.0;,\n   0.0;1.0;,\n   0.5;0.5;;\n  }\n";
  x += twoMaterials ? "  MeshMaterialList {\n   2;\n   2;\n   0,\n   1;;\n"
                    : "  MeshMaterialList {\n   1;\n   2;\n   0,\n   0;;\n";
  x += "   Material {\n    1.0;0.5;0.25;1.0;;\n    10.0;\n    0.5;0.5;0.5;;\n    0.0;0.0;0.0;;\n";
  if (!texture.empty()) x += "    TextureFilename { \"" + texture + "\"; }\n";
  x += "   }\n";
  if (twoMaterials) x += "   Material {\n    0.0;0.0;1.0;1.0;;\n    0.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n   }\n";
  x += "  }\n }\n}\n";
  return x;
}

// Writes RGBA pixels (or, with colormap, palette indices) as a PNG file.
inline bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& pixels, std::uint32_t format = PNG_FORMAT_RGBA,
                     const std::vector<std::uint8_t>& colormap = {}) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                 colormap.empty() ? nullptr : colormap.data()) != 0;
}

inline std::vector<std::uint8_t> solidPixels(std::uint32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                             std::uint8_t a = 255) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < count; ++i) pixels.insert(pixels.end(), {r, g, b, a});
  return pixels;
}

}  // namespace modeltest

namespace modeltest {

// A wall of 2 x 1 standing on the ground (y = 0): the first triangle has its
// ground edge, the second only one corner on the ground.
inline std::string groundMesh() {
  return "xof 0303txt 0032\n"
         "Mesh {\n 4;\n 0.0;0.0;0.0;,\n 2.0;0.0;0.0;,\n 0.0;1.0;0.0;,\n 2.0;1.0;0.0;;\n"
         " 2;\n 3;0,1,2;,\n 3;1,3,2;;\n"
         " MeshMaterialList {\n  1;\n  2;\n  0,\n  0;;\n"
         "  Material {\n   0.5;0.5;0.5;1.0;;\n   20.0;\n   1.0;1.0;1.0;;\n   0.0;0.0;0.0;;\n  }\n }\n}\n";
}

// An outline drawing of the rectangle (x0, y0) - (x1, y1) as four lines.
inline std::string outlineDxf(double x0, double y0, double x1, double y1) {
  std::string dxf = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  for (int i = 0; i < 4; ++i)
    dxf += "0\r\nLINE\r\n8\r\n0\r\n 10\r\n" + std::to_string(corners[i][0]) + "\r\n 20\r\n" +
           std::to_string(corners[i][1]) + "\r\n 11\r\n" + std::to_string(corners[i + 1][0]) + "\r\n 21\r\n" +
           std::to_string(corners[i + 1][1]) + "\r\n";
  return dxf + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

inline std::string utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  return bytes;
}

}  // namespace modeltest

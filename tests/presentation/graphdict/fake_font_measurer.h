#pragma once
// A font measurer with made-up faces, for the graphic dictionary's tests and
// fuzz target: every measure is a simple function of the character code, so
// a test can compute what a record must hold.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "presentation/graphdict/font_measurer.h"

namespace graphdict::test {

struct FakeFace {
  FaceInfo info{2048, 32, 126};
  double ascent = 1800;
  double descent = 400;
  std::set<std::uint32_t> overhanging;  // glyphs starting left of their origin
  std::set<std::uint32_t> silent;       // characters the font answers nothing for
};

inline std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class FakeFont : public MeasuredFont {
 public:
  // Every character whose advance is asked for goes to asked, when given.
  explicit FakeFont(FakeFace face, std::vector<std::uint32_t>* asked = nullptr)
      : m_face(std::move(face)), m_asked(asked) {}
  FontMetrics metrics() const override { return {m_face.ascent + m_face.descent, m_face.ascent, m_face.descent}; }
  std::optional<double> advance(std::uint32_t code) const override {
    if (m_asked) m_asked->push_back(code);
    if (m_face.silent.count(code)) return std::nullopt;
    return advanceOf(code);
  }
  std::optional<GlyphExtent> glyphExtent(std::uint32_t code) const override {
    if (m_face.overhanging.count(code)) return GlyphExtent{-advanceOf(code), 2 * advanceOf(code)};
    return GlyphExtent{10, advanceOf(code) - 20};
  }
  // The advance every fake face gives a character, in design units.
  static double advanceOf(std::uint32_t code) { return 100 + 3.0 * code; }

 private:
  FakeFace m_face;
  std::vector<std::uint32_t>* m_asked;
};

class FakeFontMeasurer : public FontMeasurer {
 public:
  // A face known to the system.
  void addSystemFace(const std::string& name, FakeFace face = {}) { m_faces[lowerCase(name)] = std::move(face); }
  // A face that appears once a font file of this stem is added, named after
  // the stem unless the file holds a face of another name.
  void addFileFace(const std::string& stem, FakeFace face = {}, const std::string& faceName = "") {
    m_fileFaces[lowerCase(stem)] = {lowerCase(faceName.empty() ? stem : faceName), std::move(face)};
  }

  std::optional<FaceInfo> findFace(const FontRequest& request) override {
    ++findCalls;
    const auto face = m_faces.find(lowerCase(request.face));
    if (face == m_faces.end()) return std::nullopt;
    return face->second.info;
  }
  bool addPrivateFontFile(const std::string& path) override {
    const std::filesystem::path file(path);
    const auto face = m_fileFaces.find(lowerCase(file.stem().string()));
    if (!std::filesystem::exists(file) || face == m_fileFaces.end()) return false;
    added.push_back(path);
    m_faces[face->second.first] = face->second.second;
    return true;
  }
  void removePrivateFontFile(const std::string& path) override {
    removed.push_back(path);
    const auto face = m_fileFaces.find(lowerCase(std::filesystem::path(path).stem().string()));
    if (face != m_fileFaces.end()) m_faces.erase(face->second.first);
  }
  std::unique_ptr<MeasuredFont> createFont(const FontRequest& request, int height) override {
    createdHeights.push_back(height);
    const auto face = m_faces.find(lowerCase(request.face));
    if (face == m_faces.end() || failCreate) return nullptr;
    return std::make_unique<FakeFont>(face->second, &advancesAsked);
  }

  int findCalls = 0;
  bool failCreate = false;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<int> createdHeights;
  std::vector<std::uint32_t> advancesAsked;  // by every font made, in order

 private:
  std::map<std::string, FakeFace> m_faces;
  std::map<std::string, std::pair<std::string, FakeFace>> m_fileFaces;  // stem: face name and face
};

// Installs a measurer for the scope of a test.
class ScopedFontMeasurer {
 public:
  explicit ScopedFontMeasurer(FontMeasurer* measurer) : m_previous(setFontMeasurer(measurer)) {}
  ~ScopedFontMeasurer() { setFontMeasurer(m_previous); }
  ScopedFontMeasurer(const ScopedFontMeasurer&) = delete;
  ScopedFontMeasurer& operator=(const ScopedFontMeasurer&) = delete;

 private:
  FontMeasurer* m_previous;
};

}  // namespace graphdict::test

#pragma once
// The projection record: one fixed-size description of every map projection the
// system knows. Chart files keep it byte for byte, so its stored form (464
// bytes, little-endian) is a contract; in memory it is a plain value that is
// copied whole. geodWriteProjection / geodReadProjection are the only way
// between the two.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A projection code is two ASCII letters, first × 256 + second ("Sg" = 0x5367).
constexpr std::uint32_t geodProjectionCode(char first, char second) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(first)) * 256u +
         static_cast<unsigned char>(second);
}

inline constexpr std::uint32_t kGeodCodeBl = geodProjectionCode('B', 'l');  // Lambert conformal conic
inline constexpr std::uint32_t kGeodCodeCa = geodProjectionCode('C', 'a');  // geographic grid, equal degree scaling
inline constexpr std::uint32_t kGeodCodeCp = geodProjectionCode('C', 'p');  // polyconic
inline constexpr std::uint32_t kGeodCodeMU = geodProjectionCode('M', 'U');  // UTM
inline constexpr std::uint32_t kGeodCodeMc = geodProjectionCode('M', 'c');  // spherical Mercator raster
inline constexpr std::uint32_t kGeodCodeRm = geodProjectionCode('R', 'm');  // Mercator on the ellipsoid
inline constexpr std::uint32_t kGeodCodeSc = geodProjectionCode('S', 'c');  // Cassini-Soldner
inline constexpr std::uint32_t kGeodCodeSd = geodProjectionCode('S', 'd');  // geographic, no projection
inline constexpr std::uint32_t kGeodCodeSg = geodProjectionCode('S', 'g');  // Gauss-Krüger
inline constexpr std::uint32_t kGeodCodeSl = geodProjectionCode('S', 'l');  // Lambert azimuthal equal-area
inline constexpr std::uint32_t kGeodCodeTs = geodProjectionCode('T', 's');  // polar stereographic
inline constexpr std::uint32_t kGeodCode2d = geodProjectionCode('2', 'd');  // geographic grid, plain degrees
inline constexpr std::uint32_t kGeodCode2m = geodProjectionCode('2', 'm');  // Mercator without wrapping

inline constexpr std::size_t kGeodProjectionSize = 464;
inline constexpr int kGeodParamFirst = 48;   // offset of the parameter area in the record
inline constexpr int kGeodParamBytes = 272;  // 34 slots of 8 bytes
inline constexpr int kGeodDatumChars = 5;    // a datum code keeps at most 5 characters

// 85°, the latitude limit of the Mercator codes.
inline constexpr double kGeodMercatorLimit = 1.4835298641951802;
// Rotation angles beyond this (radians) are refused.
inline constexpr double kGeodMaxRotation = 10.0;

// The parameter area: its meaning depends on the code, and the library reads
// it by slot, each slot named by its offset in the whole record (48 to 312).
// A slot holds an f64, or a u32 in its first or second half. The 8-byte words
// are kept exactly, so a record read from a file writes back the same bytes.
class GeodProjectionParams {
 public:
  double f64(int offset) const;
  void setF64(int offset, double value);
  std::uint32_t u32(int offset) const;
  void setU32(int offset, std::uint32_t value);
  std::int32_t i32(int offset) const { return static_cast<std::int32_t>(u32(offset)); }

  std::uint64_t word(int index) const { return m_words[static_cast<std::size_t>(index)]; }
  void setWord(int index, std::uint64_t bits) { m_words[static_cast<std::size_t>(index)] = bits; }
  static constexpr int kWords = kGeodParamBytes / 8;

  bool operator==(const GeodProjectionParams&) const = default;

 private:
  std::array<std::uint64_t, kWords> m_words{};
};

// Field names and order follow the stored layout (offsets in the comments).
struct GeodProjection {
  std::uint32_t code = 0;                   //   0 projection code
  std::array<char, 6> datum{};              //   4 datum code, zero-terminated
  std::array<std::uint8_t, 6> reserved10{};  //  10 zero
  double centreLat = 0.0;                   //  16 radians
  double centreLon = 0.0;                   //  24 radians
  double originA = 0.0;                     //  32 first origin value (per code)
  double originB = 0.0;                     //  40 second origin value (per code)
  GeodProjectionParams params;              //  48 parameter area, 272 bytes
  double shiftLat = 0.0;                    // 320 geographic shift (radians)
  double shiftLon = 0.0;                    // 328
  std::array<std::int32_t, 4> window{};     // 336 left, top, right, bottom (plane units)
  double scale = 0.0;                       // 352 scale denominator
  double unitsPerMm = 0.0;                  // 360 plane units per map millimetre
  double rotation = 0.0;                    // 368 radians, 0 = none
  std::uint32_t initCode = 0;               // 376 code as created
  std::array<std::uint8_t, 4> reserved380{};  // 380 zero
  double initCentreLat = 0.0;               // 384
  double initCentreLon = 0.0;               // 392
  std::array<double, 4> geoBounds{};        // 400 lat, lon of a corner, then of the opposite one
  std::array<std::uint8_t, 8> reserved432{};  // 432 zero
  double initScale = 0.0;                   // 440
  double initParam = 0.0;                   // 448 central meridian, main latitude or first parallel
  std::array<char, 8> initDatum{};          // 456 datum code as created
};

// The stored form.
std::array<std::byte, kGeodProjectionSize> geodWriteProjection(const GeodProjection& record);
// false (and a cleared record) when fewer than 464 bytes are given; any 464
// bytes are a record, whatever their code (unknown codes fail to convert).
bool geodReadProjection(std::span<const std::byte> bytes, GeodProjection* record);

// The datum code as text: up to the first zero, at most the 6 bytes stored.
std::string_view geodDatumText(const GeodProjection& record);
// Stores the first 5 characters of code (empty for null) in datum and initDatum.
void geodSetDatum(GeodProjection* record, const char* code);

#pragma once
// The package run-time's view projection: an ellipsoidal Mercator plane
// measured in pixels, with scale, pixel size (pixels per map millimetre) and
// a rotation in whole degrees. Every run-time chart and every map context
// places its points in such a plane; the run-time chart file stores the
// parameters of one.
//
// Geographic points are radians, latitude first.

#include <array>
#include <cstdint>

// A view: window, centre, scale, pixel size and rotation. The mapping itself
// is the derived class's.
class jGeo {
 public:
  jGeo();
  virtual ~jGeo() = default;

  // Geographic point → pixel; false when a coordinate leaves the i32 range.
  virtual bool GeoToPixel(double lat, double lon, std::int32_t* x, std::int32_t* y) const = 0;
  // Pixel → geographic point.
  virtual bool PixelToGeo(double x, double y, double* lat, double* lon) const = 0;
  // Takes the main latitude from the window's centre.
  virtual bool Recentre() = 0;
  // 1 to 1e10; false (unchanged) outside.
  virtual bool SetScale(double scale) = 0;
  // The geographic centre lands on the screen point; its latitude must lie
  // strictly inside ±90°, else false (unchanged).
  virtual bool SetView(double screenX, double screenY, double lat, double lon) = 0;
  // Hands a pixel point back as it is.
  virtual bool CopyPoint(std::int32_t* x, std::int32_t* y) const;

  // Receives converted points.
  class PointSink {
   public:
    virtual ~PointSink() = default;
    virtual void Point(std::int32_t x, std::int32_t y) = 0;
  };
  // Converts a geographic point and hands it to the sink; false when the
  // conversion fails (the sink then gets nothing).
  virtual bool ConvertTo(double lat, double lon, PointSink& sink) const;

  // The rotation is held in whole degrees, rounded and taken modulo 360.
  void SetRotation(double degrees);
  int RotationDegrees() const { return m_rotation; }
  double RotationRadians() const { return m_rotationRad; }

  double Scale() const { return m_scale; }
  double PixelSize() const { return m_pixelSize; }
  double CentreLat() const { return m_centreLat; }
  double CentreLon() const { return m_centreLon; }
  double ScreenX() const { return m_screenX; }
  double ScreenY() const { return m_screenY; }
  // Minimum x, minimum y, maximum x, maximum y in pixels.
  const std::array<double, 4>& Window() const { return m_window; }
  // North, west, south, east of the window (radians).
  const std::array<double, 4>& GeoBounds() const { return m_geoBounds; }
  // Sets the window in pixels and its geographic bounds.
  void SetWindow(double x0, double y0, double x1, double y1);

  // Sine and cosine of a whole number of degrees, from the tables.
  static double SinDegrees(int degrees);
  static double CosDegrees(int degrees) { return SinDegrees(degrees + 90); }

 protected:
  // Rotates a pixel point by the given whole degrees (counter-clockwise in a
  // plane whose y grows upwards).
  static void Rotate(int degrees, double* x, double* y);

  std::array<double, 4> m_geoBounds{};
  std::array<double, 4> m_window{};
  double m_centreLat = 0, m_centreLon = 0;
  double m_screenX = 0, m_screenY = 0;
  double m_scale = 1;
  double m_pixelSize = 1;
  int m_rotation = 0;
  double m_rotationRad = 0;
};

class jGeoMercator : public jGeo {
 public:
  // A datum that the run-time's table does not hold takes "W84".
  jGeoMercator(const char* datum, double mainLat, double scale, double pixelSize);

  bool GeoToPixel(double lat, double lon, std::int32_t* x, std::int32_t* y) const override;
  bool PixelToGeo(double x, double y, double* lat, double* lon) const override;
  bool Recentre() override;
  bool SetScale(double scale) override;
  bool SetView(double screenX, double screenY, double lat, double lon) override;

  // The pixel point before rounding; false when it leaves the i32 range.
  bool GeoToPlane(double lat, double lon, double* x, double* y) const;
  // ln(tan(π/4 + φ/2) × ((1 − e sin φ)/(1 + e sin φ))^(e/2)).
  double IsometricLatitude(double lat) const;

  // The datum name as given (at most 5 characters).
  const char* Datum() const { return m_datum.data(); }
  double MainLat() const { return m_mainLat; }
  double SemiMajor() const { return m_a; }
  double Eccentricity() const { return m_e; }
  // Map millimetres per radian of longitude at the main latitude.
  double Factor() const { return m_k; }

 private:
  void computeFactor();
  void placeCentre();

  std::array<char, 6> m_datum{};
  double m_mainLat = 0;
  double m_a = 0, m_e = 0;
  double m_k = 0;
  double m_x0 = 0, m_y0 = 0;
};

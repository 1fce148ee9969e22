#pragma once
// Where the scale controls send a chosen scale: the main frame, which sets
// the active document's scale (the set-map-scale message, 1507, as a
// synchronous call).

class MapScaleTarget {
 public:
  virtual ~MapScaleTarget() = default;
  // The denominator of the scale 1 : n.
  virtual void OnSetMapScale(double scale) = 0;
};

#pragma once
// The scale (and, for the Mercator codes, the main latitude and centre) at
// which a geographic area or a point fits a window. Windows are given by their
// width and height in plane units, with the plane origin at their upper left
// corner. Every search is bounded.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// The scale at which the box (any two opposite corners) fills the window's
// width or height. 0; 1 when a corner does not convert or the window has no
// size.
int Geod_ScaleForExtent(const GeodGeoBox& box, const GeodProjection& record, double width, double height,
                        double* scale);

// 2m: a bisection on the scale with the box's north-west corner pinned to the
// window's (box north-west corner first; 1 when it is not, or the window has
// no size). Rm with mainLat: the scale and the main latitude at the window's
// middle height, found together (at most 20 passes; otherwise the plain scale
// and the record's own main latitude). Others: Geod_ScaleForExtent.
int Geod_FitScaleToWindow(const GeodGeoBox& box, double width, double height, const GeodProjection& record,
                          double* scale, double* mainLat);

// Rm: the main latitude φ such that, on a Mercator record of main latitude φ
// and scale `scale`, latitude φ lies at the window's middle height when the
// point lies at plane position at. 0; 1 a record could not be made or the
// latitude passed 85° (then ±85°); 2 not Rm; 3 no convergence in 100 passes.
int Geod_FindMainLatitude(const GeodGeoPoint& point, const GeodXY& at, double width, double height, double scale,
                          const GeodProjection& record, double* mainLat);

// The centre and main latitude of a Mercator window at `scale` on which the
// point lies at plane position at, with the main latitude at the window's
// middle. 2m: in one step; Rm: by the main-latitude search. 0; 1 failure;
// 2 other codes; 10 the Rm search did not settle in 100 passes (the outputs
// are still filled).
int Geod_FitMercatorToWindow(const GeodGeoPoint& point, const GeodXY& at, double width, double height, double scale,
                             const GeodProjection& record, GeodGeoPoint* centre, double* mainLat);

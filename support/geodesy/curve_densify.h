#pragma once
// Points inserted along a straight segment of one plane so that its image in
// another (through a projection callback) stays smooth: consecutive images lie
// about one step apart (L1 distance).

#include "support/geodesy/geod_types.h"

// Source point → its image; 0 on success.
using GeodDensifyProject = int (*)(const GeodXY& source, GeodXY* image, void* data);
// Grows the output array from oldCount to newCount items; the new array, or
// null when it cannot.
using GeodDensifyGrow = GeodXY* (*)(GeodXY* array, int oldCount, int newCount);

// Emits the images of points strictly between a and b (b itself is left to
// the caller) into (*points)[*count], (*points)[*count + 1], ..., advancing
// *count. With a growth callback the array always holds exactly *count items
// and is grown one item at a time; without one, capacity bounds the writes.
// imageA and imageB may be null (then projected). Every 1000 points the step
// doubles; a step above 1e30 ends the walk.
// 1 normally, also when step < 1 (nothing is done); 0 when the projection
// fails, the growth callback returns null or the capacity would be exceeded.
int Geod_DensifySegment(const GeodXY& a, const GeodXY& b, const GeodXY* imageA, const GeodXY* imageB,
                        GeodDensifyProject project, void* data, double step, GeodXY** points, int* count,
                        int capacity, GeodDensifyGrow grow);

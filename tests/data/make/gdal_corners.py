#!/usr/bin/python3
"""Prints the corners gdalinfo -json gives a raster, in the raster's own
geographic system, one line each: "<corner> <latitude> <longitude>"
(upperLeft, lowerLeft, upperRight, lowerRight). Used by the GeoTIFF
fixture script and by the tests that compare our files with GDAL's view."""
import json
import subprocess
import sys

from osgeo import gdal, osr

gdal.UseExceptions()
path = sys.argv[1]
info = json.loads(subprocess.check_output(["gdalinfo", "-json", path]))
srs = gdal.Open(path).GetSpatialRef()
geographic = srs.CloneGeogCS()
for s in (srs, geographic):
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
to_geographic = osr.CoordinateTransformation(srs, geographic)
for corner in ["upperLeft", "lowerLeft", "upperRight", "lowerRight"]:
    x, y = info["cornerCoordinates"][corner]
    lon, lat, _ = to_geographic.TransformPoint(x, y)
    print("%s %.10f %.10f" % (corner, lat, lon))

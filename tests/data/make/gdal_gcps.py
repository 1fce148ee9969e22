#!/usr/bin/python3
"""Prints GDAL's GCPs of a raster in degrees, one line each:
"<pixel> <line> <longitude> <latitude>". GDAL gives projected GCPs where it
knows the projection: they are turned back into its geographic system.
Used by the KAP fixture script and by the test that reruns GDAL."""
import sys

from osgeo import gdal, osr

gdal.UseExceptions()
dataset = gdal.Open(sys.argv[1])
gcp_srs = dataset.GetGCPSpatialRef()
geographic = gcp_srs.CloneGeogCS()
for s in (gcp_srs, geographic):
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
to_geo = osr.CoordinateTransformation(gcp_srs, geographic)
for gcp in dataset.GetGCPs():
    lon, lat, _ = to_geo.TransformPoint(gcp.GCPX, gcp.GCPY)
    print("%.6f %.6f %.10f %.10f" % (gcp.GCPPixel, gcp.GCPLine, lon, lat))

#!/usr/bin/python3
"""Makes the BSB/KAP fixtures of tests/data/kap/ with a KAP writer of our own
(the published text header, run-length rows and big-endian row index) and
python3-gdal's projections for the reference points, then stores GDAL's
answers beside each chart so that the tests need no GDAL:
  <name>.kap        a 200 x 150 chart drawn in one projection: pixel (x, y)
                    lies at easting E0 + 5 x, northing N0 - 5 y metres (scale
                    1:50000 at 254 dots per inch), REF points at the corners,
                    the middle and two more places
  <name>.kap.ppm    gdal_translate -expand rgb -of PNM of the chart (mercator,
                    colours2, colours10: the others have mercator's pixels)
  <name>.kap.gcps   GDAL's GCPs in degrees (gdal_gcps.py beside this script)
Charts: mercator, utm (ARC/ zone), tm_utm (TRANSVERSE MERCATOR, 0.9996),
gauss_kruger (TRANSVERSE MERCATOR, 1), lambert, polyconic, stereographic,
geographic (an unknown projection name: pixels linear in degrees), and
colours2 / colours10 (1- and 4-bit pictures with two and ten colours;
indices start at 1, so two colours take 2 bits in the rows).
Run once from the repository root:
    apt-get install -y gdal-bin python3-gdal
    /usr/bin/python3 tests/data/make/make_kap_fixtures.py
"""
import os
import subprocess

from osgeo import gdal, osr

gdal.UseExceptions()
OUT = "tests/data/kap"
WIDTH, HEIGHT = 200, 150
PIXEL = 5.0  # metres: 50000 * 25.4 / (1000 * 254)


def run_bytes(colour, length, depth):
    """One run of length pixels of colour (1-based) at depth bits."""
    bits = 7 - depth
    count = length - 1
    groups = 0
    while (count >> (7 * groups)) >= (1 << bits):
        groups += 1
    first = (colour << bits) | (count >> (7 * groups))
    out = [first | (0x80 if groups else 0)]
    for j in range(groups - 1, -1, -1):
        out.append(((count >> (7 * j)) & 0x7F) | (0x80 if j else 0))
    return bytes(out)


def number_bytes(n):
    groups = [n & 0x7F]
    n >>= 7
    while n:
        groups.append(n & 0x7F)
        n >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def write_kap(path, header_lines, rows, depth):
    """rows: lists of 1-based colour indices."""
    text = "".join(line + "\r\n" for line in header_lines).encode("latin-1")
    data = bytearray(text + bytes([0x1A, 0x00, depth]))
    offsets = []
    for number, row in enumerate(rows, start=1):
        offsets.append(len(data))
        data += number_bytes(number)
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            data += run_bytes(row[x], end - x, depth)
            x = end
        data.append(0)
    index = len(data)
    for offset in offsets:
        data += offset.to_bytes(4, "big")
    data += index.to_bytes(4, "big")
    with open(path, "wb") as f:
        f.write(data)


def palette(count):
    return ["RGB/%d,%d,%d,%d" % (i, (i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 31) % 256) for i in range(1, count + 1)]


def pattern(colours):
    rows = []
    for y in range(HEIGHT):
        if y == 7:  # one run across the whole row: a count of several bytes
            rows.append([colours] * WIDTH)
            continue
        rows.append([((x // (3 + y % 5)) + y // 9) % colours + 1 for x in range(WIDTH)])
    return rows


IMAGES = {"mercator", "colours2", "colours10"}  # the others share mercator's pixels
REF_PIXELS = [(0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1), (100, 75), (37, 121), (161, 18)]


def projected_refs(proj4, easting, northing):
    source = osr.SpatialReference()
    source.ImportFromProj4(proj4)
    geographic = source.CloneGeogCS()
    for s in (source, geographic):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    to_geo = osr.CoordinateTransformation(source, geographic)
    refs = []
    for x, y in REF_PIXELS:
        lon, lat, _ = to_geo.TransformPoint(easting + PIXEL * x, northing - PIXEL * y)
        refs.append((x, y, lat, lon))
    return refs


def ref_lines(refs):
    return ["REF/%d,%d,%d,%.10f,%.10f" % (i + 1, x, y, lat, lon) for i, (x, y, lat, lon) in enumerate(refs)]


def chart(name, knp, extra, refs, colours=20, depth=7):
    header = ["! a generated chart for the tests", "VER/3.0",
              "BSB/NA=%s,NU=1,RA=%d,%d,DU=254" % (name.upper(), WIDTH, HEIGHT),
              "KNP/SC=50000,GD=WGS84,PR=%s" % knp[0], "    PP=%s,PI=UNKNOWN,SP=,SK=0.0" % knp[1],
              "    TA=90,UN=METERS,SD=MLLW,DX=5.0,DY=5.0"]
    header += extra
    header += palette(colours)
    header += ["IFM/%d" % depth]
    header += ref_lines(refs)
    path = os.path.join(OUT, name + ".kap")
    write_kap(path, header, pattern(colours), depth)
    if name in IMAGES:
        subprocess.check_call(["gdal_translate", "-q", "-expand", "rgb", "-of", "PNM", path, path + ".ppm"])
        if os.path.exists(path + ".ppm.aux.xml"):
            os.remove(path + ".ppm.aux.xml")
    with open(path + ".gcps", "w") as out:
        out.write(subprocess.check_output(["/usr/bin/python3", "tests/data/make/gdal_gcps.py", path]).decode())

os.makedirs(OUT, exist_ok=True)
chart("mercator", ("MERCATOR", "60.0"), [], projected_refs("+proj=merc +lat_ts=60 +datum=WGS84", 1390000, 4190000))
chart("utm", ("UNIVERSAL TRANSVERSE MERCATOR (UTM)", "15.0"), ["ARC/ZO=33"],
      projected_refs("+proj=utm +zone=33 +datum=WGS84", 500000, 6650000))
chart("tm_utm", ("TRANSVERSE MERCATOR", "21.0"), ["KNQ/EC=RF,GD=NARC,VD=UNKNOWN,SD=UNKNOWN,P1=UNKNOWN,P2=UNKNOWN",
      "    P3=0.9996,P4=UNKNOWN,P5=21.0,P6=UNKNOWN"],
      projected_refs("+proj=tmerc +lon_0=21 +k=0.9996 +datum=WGS84", 400000, 6650000))
chart("gauss_kruger", ("TRANSVERSE MERCATOR", "39.0"), ["KNQ/P3=1.0,P5=39.0"],
      projected_refs("+proj=tmerc +lon_0=39 +k=1 +datum=WGS84", 480000, 6100000))
chart("lambert", ("LAMBERT CONFORMAL CONIC", "10.0"), ["KNQ/P3=40.0,P4=50.0,P5=10.0"],
      projected_refs("+proj=lcc +lat_1=40 +lat_2=50 +lat_0=45 +lon_0=10 +datum=WGS84", 20000, 30000))
chart("polyconic", ("POLYCONIC", "-120.0"), ["KNQ/P5=-120.0"],
      projected_refs("+proj=poly +lat_0=40 +lon_0=-120 +datum=WGS84", 15000, 25000))
chart("stereographic", ("STEREOGRAPHIC", "-45.0"), ["KNQ/P5=-45.0,P6=70.0"],
      projected_refs("+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +datum=WGS84", 200000, -2000000))
chart("geographic", ("UNKNOWN PROJECTION", "0.0"), [],
      [(x, y, 55.0 - 0.0005 * y, 12.0 + 0.0008 * x) for x, y in REF_PIXELS])
chart("colours2", ("MERCATOR", "0.0"), [], projected_refs("+proj=merc +datum=WGS84", 0, 0), colours=2, depth=2)
chart("colours10", ("MERCATOR", "0.0"), [], projected_refs("+proj=merc +datum=WGS84", 0, 0), colours=10, depth=4)

#!/usr/bin/env python3
"""Generates support/geodesy/detail/datum_table_data.cpp, the built-in table of
271 datum rows, from the published three- and seven-parameter shifts in
datum-shifts.csv (NIMA TR 8350.2, public domain) and the few rows whose values
are fixed here. Run once after changing this script or the CSV:

    python3 tools/geodesy/make_datum_table.py > support/geodesy/detail/datum_table_data.cpp

Row order, codes, references and keys are a contract: projection records name
datums by code, and shift records keep row indices. Never reorder.

Direction: every CSV row is local -> WGS 84 (X84 = X + d). A row stored as
"from W84 to itself" therefore keeps the inverse. A row with no published value
keeps a zero shift; no value is ever derived by chaining other datums.
"""
import csv
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ARCSEC = math.pi / 648000.0

CODES = """PUK W72 W84 BES NAM SAM AUS GBR W72 BES GNA SER LOS MOL MAU OAH KAU SLE ADI
ADI-M ADI-E ADI-F ADI-A ADI-C ADI-D ADI-B AFG ARF ARF-M ARF-A ARF-H ARF-B ARF-C ARF-D ARF-E
ARF-F ARF-G ARS PHA BID CAP CGE DAL EUR-F EUR-T LEH LIB MAS MER MIN-A MIN-B MPO NSD OEG PTB
PTN SCK VOR AIN AIN-A AIN-B BAT EUR-H HKD HTN IND-B IND-I INF INF-A ING ING-A ING-B INH INH-A
IDN KAN KEA NAH NAH-A NAH-B NAH-C FAH QAT SOA TIL TOY TOY-M TOY-A TOY-B TOY-C AUA AUG EUR
EUR-M EUR-A EUR-E EUR-F EUR-G EUR-K EUR-B EUR-H EUR-I EUR-J EUR-L EUR-C EUR-D EUR-T EUS HJO
IRL OGB-M OGB-A OGB-B OGB-C OGB-D MOD SPK CCD CAC NAS NAS-C NAS-B NAS-A NAS-D NAS-V NAS-W
NAS-Q NAS-R NAS-E NAS-F NAS-G NAS-H NAS-I NAS-J NAS-O NAS-P NAS-N NAS-T NAS-U NAS-L NAR-A NAR
NAR-E NAR-B NAR-C NAR-H NAR-D BOO CAI CHU COA PRP PRP-M PRP-A PRP-B PRP-C PRP-D PRP-E PRP-F
PRP-G PRP-H HIT SAN-M SAN SAN-A SAN-B SAN-C SAN-D SAN-E SAN-F SAN-J SAN-G SAN-H SAN-I SAN-K
SAN-L ZAN AIA ASC SHB BER CAC DID FOT GRA HJO ISG LCF ASM NAP FLO PLN POS PUR QUO SAO SAP SGM
TDC ANO GAA IST KEG MIK REU AMA ATF TRN ASQ IBE CAO CHI GIZ EAS GEO GUA DOB IDN JOH KUS LUZ
LUZ-A LUZ-B MID OHA OHA-M OHA-A OHA-B OHA-C OHA-D PIT SAE MVS ENW WAK BUR CAZ EUR-S GSE HEN
IND-P TAN YAC EST E90 EST92 KKJ RT90 KKJ-2 SWISS SGS85 MERCM MERC UYAM UTRI UTAB UFAL USCO
UBCH UIRS UKNY UHBR USHL UMOF UWHL UTWS UECS SK42 SK95 PZ90 Inp""".split()
assert len(CODES) == 271

PUK, W84 = 0, 2
# Rows hung on PUK or W84 the other way round than "itself -> W84".
FROM_PUK = {1, 4, 5, 6, 7, 244}
FROM_W84 = set(range(8, 18)) | {245, 246, 247, 248}
TO_PUK = {2, 3, 243}

# Two-letter ellipsoid codes of the CSV -> index into the ellipsoid table.
ELLIPSOID_INDEX = {
    "AA": 11, "AM": 9, "AN": 6, "BR": 4, "BN": 12, "CC": 5, "CD": 7, "EA": 8, "EB": 13,
    "EC": 14, "ED": 16, "EE": 10, "EF": 15, "FA": 21, "RF": 17, "HE": 18, "HO": 19,
    "ID": 20, "IN": 3, "KA": 0, "SA": 22, "WD": 1, "WE": 2,
}

# A base code without a CSV row of its own takes the datum's mean solution, or,
# where none is published, the regional solution listed first for that datum.
BASE_CODE_ROW = {
    "ADI": "ADI-M", "ARF": "ARF-M", "ARS": "ARS-M", "AIN": "AIN-A", "INF": "INF-A",
    "ING": "ING-A", "INH": "INH-A", "NAH": "NAH-A", "SPK": "SPK-A", "NAS": "NAS-C",
    "NAR": "NAR-C", "PRP": "PRP-M", "SAN": "SAN-M", "LUZ": "LUZ-A", "OHA": "OHA-M",
}
# The same datum published under another code.
OTHER_CODE_ROW = {"SLE": "SRL"}

# Rows whose values are fixed here: (name, ellipsoid, key, dx, dy, dz, rotations).
# Rotations are rx, ry, rz in radians and the scale difference.
FIXED = {
    0: ("PULKOVO 1942 Russia", 0, 114, (28, -130, -95), None),
    # Stored with the sign that makes PUK -> W72 land near PUK -> W84; the
    # opposite sign moves points about 250 m the wrong way.
    1: ("WGS 1972 (Pulkovo)", 1, 1, (23, -133, -79), None),
    2: ("WGS 1984", 2, 2, (-26.944, 122.93, 76.833), None),
    3: ("BESSEL (Pulkovo)", 4, 0, (-140, -516, 673), None),
    8: ("WGS 1972", 1, 0, (0, 0, -4.5), None),
    85: ("TOKYO", 4, 102, (-148, 507, 685), None),
    92: ("EUROPEAN 1950", 3, 3, (-87, -98, -121), None),
    243: ("ESTONIA", 2, 0, (-21.58719, 97.54127, 60.92546),
          (4.914944e-06, 2.817592e-06, 1.138342e-06, 4.6121e-06)),
    247: ("RT - 90 Sweden", 3, 126, (424.3, -80.5, 613.1),
          (-1.922286e-06, -9.631308e-06, 2.51356501e-05, 0)),
    # CH1903 -> WGS 84 as published (674.374, 15.056, 405.346).
    249: ("SWISS CH-1903", 4, 0, (674.374, 15.056, 405.346), None),
    267: ("SK-42 Russia", 0, 0, (23.92, -141.27, -80.9),
          (0, -1.696847883883376e-06, -3.9754721850981945e-06, -1.2e-07)),
    270: ("Input Transform Params", -1, 0, (0, 0, 0), None),
}

# Published coordinate-frame sets local -> WGS 84 (translation m, rotations
# arc-seconds, scale ppm), from the EPSG dataset.
PUBLISHED_7 = {
    245: ("Estonia 1992", 17, (0.055, -0.541, -0.185), (-0.0183, 0.0003, 0.007), -0.014),
    246: ("Kartastokoordinaattijarjestelma (1966)", 3,
          (-96.062, -82.428, -121.753), (-4.801, -0.345, 1.376), 1.496),
    268: ("Pulkovo 1995", 0, (24.82, -131.21, -82.66), (0, 0, -0.16), -0.12),
    269: ("Parametry Zemli 1990", 24, (-1.08, -0.27, -0.9), (0, 0, -0.16), -0.12),
}

# Rows with no published value: (name, ellipsoid). The ellipsoid is the one of
# the datum when that is known, else the one of the row's reference, so that an
# unknown datum behaves exactly like its reference.
NO_VALUE = {
    4: ("NAM", 5), 5: ("SAM", 22), 6: ("AUS", 6), 7: ("GBR", 11),
    9: ("BES", 4), 10: ("GNA", 7), 11: ("Serindung", 4),
    12: ("LOS", 2), 13: ("MOL", 2), 14: ("MAU", 2), 15: ("OAH", 2), 16: ("KAU", 2),
    244: ("E90", 0), 248: ("KKJ-2", 3), 250: ("SGS85", 24),
    251: ("MERCM", 2), 252: ("MERC", 2),
}
for i in range(253, 267):
    NO_VALUE[i] = (CODES[i], 2)

HAS_ROTATIONS = {"EST", "E90", "EST92", "KKJ", "RT90", "UFAL", "USCO", "UBCH", "UIRS", "UKNY",
                 "UHBR", "USHL", "UMOF", "UWHL", "UTWS", "UECS", "SK42", "SK95", "PZ90"}


def helmert(p, rot):
    rx, ry, rz, s = rot
    x, y, z = p
    return ((1 + s) * (x + rz * y - ry * z),
            (1 + s) * (y + rx * z - rz * x),
            (1 + s) * (z + ry * x - rx * y))


def inverse(t, rot):
    """The set that undoes X' = H(X) + t, formed as the shift code inverts a row."""
    if rot is None:
        return tuple(-v for v in t), None
    inv = (-rot[0], -rot[1], -rot[2], 1.0 / (1.0 + rot[3]) - 1.0)
    return tuple(-v for v in helmert(t, inv)), inv


def references(i):
    if i == 270:
        return -1, -1
    if i == 0:
        return PUK, W84
    if i in FROM_PUK:
        return PUK, i
    if i in FROM_W84:
        return W84, i
    if i in TO_PUK:
        return i, PUK
    return i, W84


def load_csv():
    with open(os.path.join(HERE, "datum-shifts.csv"), newline="") as f:
        return {r["code"]: r for r in csv.DictReader(f)}


def build_rows():
    csv_rows = load_csv()
    rows = []
    for i, code in enumerate(CODES):
        frm, to = references(i)
        source = ""
        if i in FIXED:
            name, ell, key, t, rot = FIXED[i]
            source = "fixed"
        elif i in PUBLISHED_7:
            name, ell, t, rot_as, ppm = PUBLISHED_7[i]
            key = 0
            rot = tuple(v * ARCSEC for v in rot_as) + (ppm * 1e-6,)
            source = "published local -> WGS 84"
        elif i in NO_VALUE:
            name, ell = NO_VALUE[i]
            key, t, rot = 0, (0, 0, 0), None
            source = "no published value"
        else:
            src = csv_rows.get(code) or csv_rows.get(BASE_CODE_ROW.get(code, "")) or \
                csv_rows.get(OTHER_CODE_ROW.get(code, ""))
            if src is None:
                sys.exit(f"row {i} {code}: no source")
            assert not src["rx_arcsec"], code
            name = src["name"]
            if code in BASE_CODE_ROW:
                name = name.split(",")[0]
            ell = ELLIPSOID_INDEX[src["ellipsoid_code"]]
            key = 0
            t = (float(src["dx"]), float(src["dy"]), float(src["dz"]))
            rot = None
            source = "csv " + src["code"]
        if source.startswith("csv") or source.startswith("published"):
            if frm == W84:  # stored W84 -> row: the inverse of the published set
                t, rot = inverse(t, rot)
                source += ", stored inverted"
            else:
                assert to == W84, code
        if rot is None and code in HAS_ROTATIONS:
            rot = (0.0, 0.0, 0.0, 0.0)
        assert len(name) < 52 and len(code) < 8
        rows.append((i, code, frm, to, t, rot, ell, name, key, source))
    return rows


def num(v):
    v = float(v)
    if v == 0:
        return "0.0"
    text = repr(v)
    return text if ("." in text or "e" in text) else text + ".0"


def main():
    rows = build_rows()
    out = sys.stdout
    out.write("// Generated by tools/geodesy/make_datum_table.py from tools/geodesy/datum-shifts.csv.\n")
    out.write("// Do not edit: change the script and run it again.\n\n")
    out.write('#include "support/geodesy/datum_table.h"\n\n')
    out.write("namespace {\n\n")
    for r in rows:
        i, code, _, _, _, rot, *_ = r
        if rot is not None:
            out.write(f"const double kRotations{i}[4] = {{{', '.join(num(v) for v in rot)}}};  // {code}\n")
    out.write("\n}  // namespace\n\n")
    out.write("const GeodDatumRow kGeodDatumRows[kGeodDatumRowCount] = {\n")
    for i, code, frm, to, t, rot, ell, name, key, source in rows:
        rot_text = f"kRotations{i}" if rot is not None else "nullptr"
        out.write(f"    {{{frm}, {to}, {num(t[0])}, {num(t[1])}, {num(t[2])}, {rot_text}, "
                  f"\"{code}\", {ell}, \"{name}\", {key}}},  // {i}: {source}\n")
    out.write("};\n")


if __name__ == "__main__":
    main()

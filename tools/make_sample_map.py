#!/usr/bin/env python3
"""Writes a small packaged map (a zip archive with its "Catalog" text) for the
demo run of QNM_QC, until the packaged-map export makes maps from the sample
region. Usage: make_sample_map.py OUTPUT.qnm"""
import sys
import zipfile

CATALOG = "\r\n".join([
    "#title:Sample",
    "#loctitle:Sample map",
    "#scale:50000",
    "#scamax:2000000",
    "#copyright:Halvern sample",
    "#codepage:1251",
    "#version:1",
    "#subversion:1",
    "#uniqueid:1001",
    "#roadClassified:1",
    "#overviewMap:Overview.qnm",
    "#mainTown:Vaduz",
    "#roads:Sample.ist",
    "#mapTowns:Sample.tnm",
    "#mapPoi:Sample.poi",
    "#coverage:cover.qnm",
    "#infRouter:router.qnm",
    "#*pois.txt",
    "1 47.30000 9.47000 47.04000 9.64000 47.17000 9.55000 50000",
    "@*&router.qnm 47.30000 9.47000 47.04000 9.64000 0 0 1",
    "vaduz.qnm 47.30000 9.47000 47.04000 9.64000 0 100000 2",
    "",
])

MEMBERS = {
    "Catalog": CATALOG.encode("cp1251"),
    "Router.ndx": b"",
    "address": b"",
    "router.qnm": b"",
    "vaduz.qnm": b"",
    "cover.qnm": b"",
    "Sample.ist": b"",
    "Sample.tnm": b"",
    "Sample.poi": b"",
    "pois.txt": "Name|Lat|Lon\r\nTown hall|47.1410|9.5215\r\n".encode("cp1251"),
}

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name, data in MEMBERS.items():
        archive.writestr(name, data)

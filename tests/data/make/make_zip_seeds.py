#!/usr/bin/env python3
"""Makes the seed archives of the zip fuzz targets in tests/data/zip_seeds/:
small valid archives of the shapes the readers and the rewriting meet
(stored and deflated members, several members, names differing only in
letter case, a duplicate name, an unsafe name, an archive comment, zip64
records). Run from the repository root; the fuzz targets read the output.

    python3 tests/data/make/make_zip_seeds.py
"""

import io
import zipfile

OUT = "tests/data/zip_seeds/"
DATE = (2025, 1, 1, 0, 0, 0)


def archive(name, members, comment=b"", zip64=False):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for member, data, method in members:
            info = zipfile.ZipInfo(member, DATE)
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as out:
                out.write(data)
        z.comment = comment
    with open(OUT + name, "wb") as f:
        f.write(buffer.getvalue())


S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
archive("stored.zip", [("a.bin", b"hello", S)])
archive("deflated.zip", [("a.bin", b"street town river " * 40, D)])
archive("several.zip", [("a.bin", b"A", D), ("b.bin", b"B" * 300, D), ("Catalog", b"#title:Kit\r\n", S)])
archive("case.zip", [("A.BIN", b"upper", S), ("a.bin", b"lower", D)])
archive("duplicate.zip", [("a.bin", b"first", S), ("a.bin", b"second", D)])
archive("unsafe.zip", [("a.bin", b"A", S), ("../evil.txt", b"evil", S)])
archive("comment.zip", [("a.bin", b"A", D)], comment=b"an archive comment")
archive("zip64.zip", [("a.bin", b"A" * 100, D)], zip64=True)

#!/usr/bin/env python3
"""Writes the members of the resource package "Resources.rsr" (the build zips
them into the program folder): data/resources/ResCatalog.xml,
ResLanguages.xml and GeneralPOI.xml, UTF-16LE with a byte-order mark as the
resource catalogue reads them. Run from the repository root:

    python3 data/resources/make_resources.py

- ResCatalog.xml names the "GeneralPOI" dictionary and holds the two speed
  colour tables (a plain green-yellow-red ramp over the speed in km/h and
  over the speed relative to the limit in per cent).
- ResLanguages.xml holds the letter tables of name searching: the base
  letters (digits and the capitals of the Latin, Cyrillic and Greek
  alphabets), the letters skipped in searches (punctuation) and one
  equivalence group per base letter with the capitals that decompose to it
  (Unicode canonical decomposition), so that a search for E finds É.
- GeneralPOI.xml holds every POI class the export writes into its general
  point-object container (classes 18000 to 18899 of the city dictionary but
  18059, 18108 and 18164), grouped by the POI categories of the default
  Polish converter scheme (data/poi_categories/POICategories.shm lists the
  same categories); classes no scheme entry names go to "Other".
"""

import runpy
import types
import unicodedata

FOLDER = "data/resources/"
CITY_PLAN = "data/city_plan/make_city_plan.py"
SCHEME = "data/polish/make_polish_scheme.py"


def load(path, name):
    return types.SimpleNamespace(**runpy.run_path(path, run_name=name))


def write_utf16(name, lines):
    text = "\r\n".join(lines) + "\r\n"
    with open(FOLDER + name, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def quoted(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;"))


def general_poi_class(code):
    return 18000 <= code <= 18899 and code not in (18059, 18108, 18164)


def catalog():
    absolute = [(0, 0x0000C0), (20, 0x0040FF), (40, 0x00C0FF), (60, 0x00FF80), (90, 0x00C000)]
    relative = [(0, 0x0000C0), (50, 0x00C0FF), (100, 0x00C000)]
    lines = ['<?xml version="1.0" encoding="UTF-16"?>',
             '<Catalog DayColorBkg="0xFFFFFF" NightColorBkg="0x202020">',
             '  <dictionary Topic="GeneralPOI" FileName="GeneralPOI.xml"/>']
    for name, table in (("speed_color_table_absolute", absolute), ("speed_color_table_relative", relative)):
        lines.append("  <%s>" % name)
        for speed, colour in table:
            lines.append("    <%d>0x%06X</%d>" % (speed, colour, speed))
        lines.append("    <Closed>0x404080</Closed>")
        lines.append("  </%s>" % name)
    lines.append("</Catalog>")
    return lines


def languages():
    base = "0123456789" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    cyrillic = "".join(chr(c) for c in range(0x0410, 0x0430)) + "\u0401\u0404\u0406\u0407\u040E\u0490"
    greek = "".join(chr(c) for c in range(0x0391, 0x03AA) if c != 0x03A2)
    base += cyrillic + greek
    # Punctuation a search passes over. Not the blank, which parts a name into
    # its words, nor parentheses, which hold a street's town.
    skip = "-'.,:;/!?_"
    groups = {}
    for code in range(0x00C0, 0x0250):
        char = chr(code)
        if not char.isupper():
            continue
        decomposed = unicodedata.normalize("NFD", char)
        if decomposed[0] in base and decomposed[0] != char and decomposed[0].isascii():
            groups.setdefault(decomposed[0], []).append(char)
    # Greek capitals with tonos and Cyrillic capitals that decompose to a base letter.
    for code in list(range(0x0386, 0x03B0)) + list(range(0x0400, 0x0410)):
        char = chr(code)
        decomposed = unicodedata.normalize("NFD", char)
        if char.isupper() and decomposed[0] in base and decomposed[0] != char:
            groups.setdefault(decomposed[0], []).append(char)
    # A letter that decomposes to a base letter is searched as that letter.
    grouped = {char for members in groups.values() for char in members}
    base = "".join(char for char in base if char not in grouped)
    lines = ['<?xml version="1.0" encoding="UTF-16"?>', "<ResLanguages>",
             '  <base_letters Symb="%s"/>' % quoted(base),
             '  <skip_letters Symb="%s"/>' % quoted(skip)]
    for letter in sorted(groups):
        lines.append('  <eq_letters Symb="%s"/>' % quoted(letter + "".join(groups[letter])))
    lines.append("</ResLanguages>")
    return lines


def general_poi():
    city_plan = load(CITY_PLAN, "make_city_plan")
    scheme = load(SCHEME, "make_polish_scheme")
    classes = sorted(code for code, _title in city_plan.POI_CLASSES if general_poi_class(code))
    titles = dict(city_plan.POI_CLASSES)
    category_of = {}
    for _type, class_name, category, _title in scheme.POIS:
        code = int(class_name[1:])
        category_of.setdefault(code, category)
    categories = {}
    for code in classes:
        categories.setdefault(category_of.get(code, "Other"), []).append(code)
    lines = ['<?xml version="1.0" encoding="UTF-16"?>', "<XML>", "<objects>",
             '<category code="0" flags="0b0" name="GeneralPOI">']
    for number, name in enumerate(sorted(categories), start=1):
        lines.append('  <category code="%d" flags="0b0" name="%s">' % (number, quoted(name)))
        for code in categories[name]:
            lines.append('    <obj code="%d" flags="0b0" name="%s"/>' % (code, quoted(titles[code])))
        lines.append("  </category>")
    lines += ["</category>", "</objects>", "</XML>"]
    return lines


def main():
    write_utf16("ResCatalog.xml", catalog())
    write_utf16("ResLanguages.xml", languages())
    write_utf16("GeneralPOI.xml", general_poi())


if __name__ == "__main__":
    main()

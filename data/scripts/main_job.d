// The main job: the OpenStreetMap file named by "SrcPath" becomes a packaged
// map beside it ("x.osm" gives "x.qnm"), exported with the program's POI
// categories and the batch conversion's default numbers.
//
//   Halvern -script:main_job.d -srcpath:<file.osm>
//
// main returns 0 when both steps succeed, 1 when the file does not load and
// 2 when the export fails.

global packageName(source) {
  if (StrRight(source, 4) == ".osm") return StrLeft(source, StrLen(source) - 4) + ".qnm";
  return source + ".qnm";
}

global main() {
  // Scale 0 (the reader's 100000), no preferred language, no border, the
  // Load OSM dialog's default object options.
  chart = LoadOSM(SrcPath, 0, "", 0, 0, 0, 0, 15872, 0);
  if (chart == 0) return 1;
  // Language, code page 1252, cell size 262144, no excluded road classes,
  // the batch conversion's default export flags.
  if (chSavePolishAsQNM(chart, packageName(SrcPath), GetStartPath() + "POICategories.shm", "EN", 1252, 262144, 0,
                        20499) == 0)
    return 2;
  return 0;
}

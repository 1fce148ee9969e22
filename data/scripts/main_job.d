// The main job: the OpenStreetMap file named by "SrcPath" becomes a packaged
// map beside it ("x.osm" gives "x.qnm"), ready for address and POI search:
//   1. load the extract;
//   2. finalise it: settlement points, town names on streets and addresses,
//      display levels, street and house-number labels;
//   3. describe the map (its overview map and release number);
//   4. give every point of interest its category, so that it is listed;
//   5. export it with footways, paths, tracks and cycleways in an additional
//      router of their own.
// Copy it for another region and change the settings at the top of main.
// The country job (country_job beside it) runs a copy of it on every region
// of a country and on the country's overview map.
//
//   Halvern -script:main_job.d -srcpath:<file.osm>
//
// Started from the workbench's window (Scripts > External Scripts > Main job,
// or Run External Script...), it asks for the file instead; the loaded map
// stays in the window.
//
// main returns 0 when every step succeeds, 1 when the file does not load,
// 2 when the export fails, 3 when the finalisation fails, 4 when a setting
// of the map cannot be made and 5 when no file is named.

global packageName(source) {
  if (StrRight(source, 4) == ".osm") return StrLeft(source, StrLen(source) - 4) + ".qnm";
  return source + ".qnm";
}

// The step's name and the seconds it took, in the log.
global stepDone(name, started) {
  puts(printf("step " + name + ": %.1f s", (clock() - started) / 1000.0));
  return clock();
}

global findFeature(chart, code) {
  for (f = chNextFeature(chart, 0); f != 0; f = chNextFeature(chart, f))
    if (chGetFeatureCode(chart, f) == code) return f;
  return 0;
}

// The map description (the chart's one object of class 60870): its title,
// country and main town for the catalogue and the search, the overview map
// of the map set and the release of the map within it.
global describeMap(chart, title, country, mainTown, overviewMap, subversion) {
  description = findFeature(chart, 60870);
  if (description == 0) return 0;
  return chSetAttrText(chart, description, 60010, title) && chSetAttrText(chart, description, 60020, title) &&
         chSetAttrText(chart, description, 61210, country) && chSetAttrText(chart, description, 61190, mainTown) &&
         chSetAttrText(chart, description, 61180, overviewMap) && chSetAttrValue(chart, description, 61150, subversion);
}

// The rule table: a class code, a TAB and the category on each line. The
// result holds the category of class c at position c - 17999.
global readPoiCategories(path) {
  table = ArCreate(0);
  for (k = 1; k <= 900; k += 1) ArAdd(table, "");
  f = fopen(path, "r");
  if (f == 0) return 0;
  while (fgets(line, 256, f)) {
    tab = StrFind(line, "\t");
    if (StrLeft(line, 1) == "#" || tab == 0) continue;
    code = int(StrLeft(line, tab - 1));
    if (code >= 18000 && code <= 18899) ArSetAt(table, code - 17999, StrMid(line, tab + 1));
  }
  fclose(f);
  return table;
}

// Every point of interest without a category takes its class's category;
// the settlement points of the finalisation keep theirs. Returns the count.
global categorisePois(chart, table) {
  count = 0;
  for (f = chNextFeature(chart, 0); f != 0; f = chNextFeature(chart, f)) {
    code = chGetFeatureCode(chart, f);
    if (code < 18000 || code > 18899 || chGetMetricType(chart, f) != 1) continue;
    category = ArGet(table, code - 17999);
    if (category == "" || chGetAttrText(chart, f, 61068, given)) continue;
    if (chSetAttrText(chart, f, 61068, category)) count += 1;
  }
  return count;
}

// Metres per chart unit, measured along the meridian at the chart's first node.
global metresPerUnit(chart) {
  chGetNodeXY(chart, chNextNode(chart, 0), x, y);
  chMap2Geo(chart, x, y, south, west);
  chMap2Geo(chart, x, y + 100000, north, east);
  return fabs(north - south) * 111195.0 / 100000;
}

global isRoadEdge(chart, edge) {
  users = chGetFeaturesOfEdge(chart, edge);
  if (users == 0) return 0;
  road = 0;
  for (k = 1; k <= ArSize(users); k += 1)
    if (chGetFeatureCode(chart, ArGet(users, k)) == 60160) road = 1;
  ArFree(users);
  return road;
}

// Removes the inner vertices of an edge that lie closer than limit (chart
// units, |dx| + |dy| as the router's check measures) to the vertex kept
// before them or to the edge's end. The edge's nodes stay where they are.
global thinEdge(chart, edge, limit) {
  count = chGetEdgeXY(chart, edge, 0, keptX, keptY);
  chGetEdgeXY(chart, edge, count - 1, endX, endY);
  removed = 0;
  k = 1;
  while (k < count - 1) {
    chGetEdgeXY(chart, edge, k, x, y);
    if (fabs(x - keptX) + fabs(y - keptY) < limit || fabs(endX - x) + fabs(endY - y) < limit) {
      chDecEdge(chart, edge, k);
      count -= 1;
      removed += 1;
    } else {
      keptX = x;
      keptY = y;
      k += 1;
    }
  }
  return removed;
}

// Generalises every line of the map: no point further than the given metres
// from the line kept. Returns the points removed.
global generalise(chart, metres) {
  if (chGeneralizePerpDist(chart, 0, 0, before, after, metres / metresPerUnit(chart)) < 0) return 0;
  return before - after;
}

// Thins the edges of the roads: no two consecutive points of a road closer
// than the given metres, so that the router's points keep their distance.
global thinRoads(chart, metres) {
  limit = metres / metresPerUnit(chart);
  removed = 0;
  for (e = chNextEdge(chart, 0); e != 0; e = chNextEdge(chart, e))
    if (isRoadEdge(chart, e)) removed += thinEdge(chart, e, limit);
  return removed;
}

global main() {
  // The OpenStreetMap administrative levels of the region: its municipalities
  // (8) are the towns of the address search, the country (2) their region.
  townLevel = 8;
  regionLevel = 2;
  // The map's title, country and main town; the map set's overview map and
  // this map's release within the set.
  title = "Liechtenstein";
  country = "Liechtenstein";
  mainTown = "Vaduz";
  overviewMap = "Overview.qnm";
  subversion = 1;
  // 1 makes this map the overview map of its set (the country job sets it,
  // with no overview map named above): its lines generalised to 100 m, and
  // exported without scale levels and layers (option 0x200), where a router
  // over the size a map may hold only warns.
  isOverviewMap = 0;
  // The code page of the map's lists and catalogue: 1252 holds the letters
  // of Western Europe; a region whose names have letters it lacks (Maltese,
  // Polish, Greek ...) takes 65001 (UTF-8), or its lists lose those letters.
  codePage = 1252;
  // Road classes (17508) routed apart from the cars' roads: cycleways (6),
  // unnamed tracks (13) and roads not open yet (15). Named tracks (12) and
  // footways (14) stay: houses have them for their street.
  excluded = ArCreate(0);
  ArAdd(excluded, 6);
  ArAdd(excluded, 13);
  ArAdd(excluded, 15);

  // "-srcpath:" names the file on the command line; without it the user
  // picks one (nobody can be asked in an unattended run: no file then).
  if (TypeOf(SrcPath) != 1) {
    if (OpenFileDlg(SrcPath, "", "OpenStreetMap (*.osm)|*.osm|All files (*.*)|*.*||") != 1) {
      puts("no OpenStreetMap file chosen (the command line names it with -srcpath:<file.osm>)");
      return 5;
    }
  }

  t = clock();
  // Scale 0 (the reader's 100000), no preferred language, no border; the
  // Load OSM dialog's default objects (borders, POIs, other objects, roads,
  // buildings: 15872) and the address points (16384) for the house search.
  chart = LoadOSM(SrcPath, 0, "", 0, 0, 0, 0, 15872 + 16384, 0);
  if (chart == 0) {
    // The reader has said why; in the window a chart of the file that is
    // open already is not loaded again, and says nothing.
    puts("no map loaded from " + SrcPath);
    return 1;
  }
  t = stepDone("load", t);
  if (FinalizeOSM(chart, townLevel, 0, 0, 0, regionLevel, 0, 0) != 0) return 3;
  t = stepDone("finalise", t);
  if (!describeMap(chart, title, country, mainTown, overviewMap, subversion)) return 4;
  table = readPoiCategories(GetStartPath() + "osm_poi_categories.txt");
  if (table == 0) return 4;
  puts(printf("%d points of interest given their category", categorisePois(chart, table)));
  t = stepDone("describe", t);
  if (isOverviewMap) {
    puts(printf("%d line points removed by the generalisation", generalise(chart, 100.0)));
    t = stepDone("generalise", t);
  }
  puts(printf("%d road points closer than 4 m to their neighbours removed", thinRoads(chart, 4.0)));
  t = stepDone("thin", t);
  // Language, code page, cell size 262144, the excluded road classes,
  // the batch conversion's export flags with the additional router (0x80)
  // and the excluded roads out of the main router (0x100); an overview map
  // adds 0x200.
  options = 20499 + 128 + 256;
  if (isOverviewMap) options += 512;
  if (chSavePolishAsQNM(chart, packageName(SrcPath), GetStartPath() + "POICategories.shm", "EN", codePage, 262144,
                        excluded, options) == 0)
    return 2;
  t = stepDone("export", t);
  puts("package " + packageName(SrcPath) + " written");
  return 0;
}

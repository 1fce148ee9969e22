#pragma once
// The commands of the map tool that are built; each returns the exit code.

#include <string>

#include "maptool/command_line.h"

namespace maptool {

// Checks the checksum of a cell container: "Map '<file>' converted <date> has
// correct crc." or "incorrect crc.".
int runKwMapTest(const RunContext& context);
// Reads no key, prints nothing, ends with 1.
int runCrtBcmx(const RunContext& context);
// The address and POI list commands only report that no list is created.
int runCrtAddrList(const RunContext& context);
int runCrtPoiList(const RunContext& context);

// The street search of the "InFile=" map to "OutFile=" (else the map's path
// with ".ist"), its log beside it with ".slog"; 0 only when nothing went wrong.
int runStreetSearchNew(const RunContext& context);
int runStreetSearchOld(const RunContext& context);
// The elevation file of the "InFile=" map ("Coeff3dElev=", "OutFolder="):
// prints the run's messages, 0 only when the file was written.
int runCrtElevat(const RunContext& context);
// The map conversions of the "InFile=" map into ".kwmap", ".kwnet" and
// ".kwweb" ("OutFolder=" and the option keys each reads): print the run's
// messages, 0 only when the container was written and nothing was reported.
int runCrtKWMap(const RunContext& context);
int runCrtKWNet(const RunContext& context);
int runCrtKWWeb(const RunContext& context);
// The POI search (version 10) from the lists "<OutFile name>.*.txt" of
// "InFolder="; on failure an empty ".log" beside the output.
int runPoi(const RunContext& context);
// "ToVer5": the map's town and street searches for version-5 readers; on
// failure the message is appended to an existing ".toVer5" beside the map.
int runToVer5(const RunContext& context);
// "AtlasTowns" (a folder of maps with one overview map) and "CountryTowns..."
// (an atlas map and its child maps of one format): the atlas town search and
// "Towns.log".
int runAtlasTowns(const RunContext& context);
int runCountryTownsKwmap(const RunContext& context);
int runCountryTownsKwnet(const RunContext& context);
int runCountryTownsKwweb(const RunContext& context);
// Town searches from the text lists of "InFolder=" written to "OutFile=":
// "Towns" and "TownsA" leave their message text in a ".log" beside the output
// when they fail; "ChinaPoi" reads UTF-16 POI lists.
int runTowns(const RunContext& context);
int runTownsA(const RunContext& context);
int runChinaPoi(const RunContext& context);
// "CompileSounds": the sound set package of "InFolder=" ("OutFolder=",
// "Compression="); "Sound" and "SoundOgg": one file to WAV and Ogg Vorbis and
// back beside it, always ending with 1.
int runCompileSounds(const RunContext& context);
// "Crt3DModels": the ".dc3" file of "OutFile=" from the model folders of
// "InFolder=", its ".log" and (with texture conflicts) ".err"; 1 on failure.
int runCrt3DModels(const RunContext& context);
// "MakeLangXml": the language XML of "InLangName=" from "InXml=" and the
// table "InLangTbl="; "CrtSymbTbl": the character tables of "InFontSymb=".
int runMakeLangXml(const RunContext& context);
// "SizeStat": the ".memstat.txt" report of the "InFile=" map (into
// "OutFolder=" when given); WriteSizeStatistics appends its error lines to
// the context's message and releases the map's loose files.
int runSizeStat(const RunContext& context);
struct ConversionContext;
bool WriteSizeStatistics(const char* inputPath, const char* outFolder, ConversionContext* context);
int runCrtSymbTbl(const RunContext& context);
int runSound(const RunContext& context);
int runSoundOgg(const RunContext& context);
// The town search of the "InFile=" map in the old layout (ends with 1 in every
// case) or in the new layout with its ".mtown" list and ".tnm.log".
int runMapTowns(const RunContext& context);
int runMapTownsNew(const RunContext& context);

}  // namespace maptool

// The usage text of the map tool, printed when it is started without keys.

#include <string>

#include "maptool/command_line.h"

namespace maptool {

// The text ends with a newline, so a page printed after it starts on a line of its own.
std::string usageBanner() { return "KWMapTool, build " + std::to_string(kBuildNumber) + "\n"; }

// Only builds the text: printing it and waiting for the key named in its last line are left to the
// caller. There is no newline after that prompt.
std::string usagePageOne() {
  // The 37 spaces are the width of "Type=CrtKWNet InFile='path to file' [" (13 + 1 + 21 + 1 + 1),
  // so ConvBuild stands right under OutFolder. A change to that line's start needs a new count.
  return "Command line format:\n"
         "Type=CrtKWMap InFile='path to file' [OutFolder='folder to out' #scamax='scale']\n"
         "Type=CrtKWNet InFile='path to file' [OutFolder='folder to out' #scamax='scale'\n" +
         std::string(37, ' ') +
         "ConvBuild=Yes/No]\n"
         "Type=Crt3DModels InFolder='folder to models' OutFile='path to output file'\n"
         "Type=CrtAddrList InFile='path to input file' OutFolder='folder to output file'\n"
         "Type=CrtPoiList InFile='path to input file' OutFolder='folder to output file'\n"
         "\tFOR INSTANCE:\n"
         "\tTO CONVERT FROM '.qnm' FORMAT TO '.kwmap' AND TO NEW '.kwnet' FORMAT\n"
         "Type=CrtKWMap InFile=C:\\Maps1\\My.qnm OutFolder=C:\\Maps2    or\n"
         "Type=CrtKWMap InFile=C:\\Maps\\My.qnm\n"
         "Type=CrtKWNet to new format with the same other keys\n"
         "\tTO MAKE 3D MODELS FILE\n"
         "Type=Crt3DModels InFolder=C:\\Models\\ OutFile=C:\\Models\\77Mos.dc3\n"
         "\tTO CREATE FULL ADDRESS LIST\n"
         "Type=CrtAddrList InFile=C:\\Maps1\\My.qnm OutFolder=C:\\Maps2    or\n"
         "Type=CrtAddrList InFile=C:\\Maps\\My.qnm\n"
         "\tTO CREATE POI FULL LIST\n"
         "Type=CrtPoiList InFile=C:\\Maps1\\My.qnm OutFolder=C:\\Maps2    or\n"
         "Type=CrtPoiList InFile=C:\\Maps\\My.qnm\n"
         "press any ket to continue...";
}

std::string usagePageTwo() {
  // The first newline ends the prompt line that page one leaves open, and the second gives a blank
  // line. In the paths, each doubled backslash prints as one.
  return "\n\n"
         "\tTO MAKE THE SEARCH IN QNM FILE COMPATIBLE WITH VER.5\n"
         "Type=ToVer5 InFile=C:\\Maps\\My.qnm\n"
         "\tTO MAKE SEARCH SDT FILE FOR kwmap AND kwnet FORMATS\n"
         "Type=CountryTownsKwmap InFolder=C:\\QnmFiles\\     and\n"
         "Type=CountryTownsKwnet InFolder=C:\\QnmFolders\\ InFile=C:\\AtlasQnmFile\\\n"
         "Type=CompileSounds InFolder=C:\\WavesAndIni\\ [OutFolder=C:\\PathForSnd\\]\n"
         "Type=MakeLangXml InXml=C:\\Languages\\eng.xml InLangTbl=C:\\Languages\\lang_trans.txt InLangName=ru";
}

}  // namespace maptool

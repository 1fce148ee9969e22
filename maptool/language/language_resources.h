#pragma once
// Language resources: "MakeLangXml" and "CrtSymbTbl".

#include <string>

namespace language {

// The language XML "<folder of sourceXml>/<language>.xml" from the source
// language XML and a UTF-16 translation table (TAB-separated, a title line
// naming the language, "type" and "acronim" columns), with every finding in
// "<language>.log" beside it. True when the XML was written; a failed run
// leaves no XML.
bool MakeLanguageXml(const std::string& language, const std::string& sourceXml, const std::string& table);

// The character table "<title>.cfs.new" of a UTF-16 symbol file (every unit
// of the file after its first two, and every letter of the letter tables of
// "Resources.rsr" in the program folder, each with its upper- and lower-case
// forms; u32 count, then the sorted distinct units) and the fixed table
// "navi.cfs", both in the output folder (the symbol file's when empty).
bool CreateSymbolTable(const std::string& symbolFile, const std::string& outputFolder,
                       const std::string& programFolder);

}  // namespace language

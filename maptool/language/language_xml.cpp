// The language XML of one language: the source language's XML with the
// translations of a table put into its "value" attributes.
//
// Table (UTF-16LE with the byte-order mark), TAB between columns, LF after
// each line; the first line names the columns, among them the language,
// "type" ("<attribute name> <attribute text>", which finds the element) and
// "acronim" (a short name for messages):
//   type<TAB>acronim<TAB>ru<LF>
//   id IDS_OK<TAB>OK<TAB>Ладно<LF>
// A column counts only with two characters or more.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/xml/xml_nodes.h"
#include "maptool/language/language_resources.h"
#include "platform/win/codepage.h"

using kwlib::maptool::cStdFile_ReadAll;

namespace language {
namespace {

namespace xd = kwlib::xml::detail;

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr std::uint32_t kTableMostBytes = 64u << 20;
constexpr std::size_t kShortestColumn = 2;

std::string narrow(const std::u16string& text) { return platform::win::fromUtf16(text, 1251); }

// The language name as the command line gives it: UTF-8 on this system; a
// name that is no UTF-8 is read in code page 1251, as tables made for the
// other system name their columns.
std::u16string languageName(const std::string& name) {
  const platform::win::DecodeResult utf8 = platform::win::decode(name, platform::win::kCodePageUtf8);
  return utf8.replaced ? platform::win::toUtf16(name, 1251) : utf8.text;
}

// The log: narrow lines, written when the run ends.
class LanguageLog {
 public:
  explicit LanguageLog(const std::string& path) {
    cStdFile_Init(&m_file);
    m_open = cStdFile_OpenWrite(&m_file, path.c_str(), false);
  }
  ~LanguageLog() {
    if (m_open && !m_text.empty()) cStdFile_WriteAll(&m_file, m_text.data(), static_cast<std::uint32_t>(m_text.size()));
    cStdFile_Close(&m_file);
    cStdFile_Free(&m_file);
  }
  LanguageLog(const LanguageLog&) = delete;
  LanguageLog& operator=(const LanguageLog&) = delete;
  bool open() const { return m_open; }

  template <class... Args>
  void add(const char* format, Args... args) {
    char line[4096];
    std::snprintf(line, sizeof line, format, args...);
    m_text += line;
  }

 private:
  cStdFile m_file;
  bool m_open = false;
  std::string m_text;
};

struct PendingTranslation {
  std::u16string nodeName, nodeText, acronym, translation;
};

bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }
bool isColumnEnd(char16_t c) { return c == u'\t' || isLineEnd(c); }

struct TableColumns {
  std::size_t language = SIZE_MAX, type = SIZE_MAX, acronym = SIZE_MAX, count = 0;
};

// The title line from the position after the byte-order mark; the position
// is left at its line end.
TableColumns readTitles(const std::u16string& text, std::size_t* at, const std::u16string& language) {
  TableColumns columns;
  for (;;) {
    const std::size_t start = *at;
    while (!isColumnEnd(text[*at])) ++*at;
    const std::u16string title = text.substr(start, *at - start);
    if (title == language) {
      columns.language = columns.count;
    } else if (title == u"type") {
      columns.type = columns.count;
    } else if (title == u"acronim") {
      columns.acronym = columns.count;
    }
    ++columns.count;
    if (text[*at] != u'\t') return columns;
    ++*at;
  }
}

enum class TableResult { kRead, kFailed, kStop };

// The data lines into pending translations; kFailed when a line was
// incorrect, kStop when the run must end at once.
TableResult readTranslations(const std::u16string& text, std::size_t at, const TableColumns& columns,
                             LanguageLog* log, std::vector<PendingTranslation>* pending) {
  TableResult result = TableResult::kRead;
  while (at < text.size() && isLineEnd(text[at])) ++at;
  for (int line = 2; at < text.size(); ++line) {
    std::vector<std::pair<std::size_t, std::size_t>> spans(columns.count, {at, at});  // [start, end)
    bool correct = true;
    std::size_t position = at;
    for (std::size_t c = 0; c < columns.count; ++c) {
      const std::size_t start = position;
      while (position < text.size() && !isColumnEnd(text[position])) ++position;
      spans[c] = {start, position};
      const bool last = c + 1 == columns.count;
      const char16_t end = position < text.size() ? text[position] : 0;
      if (end != (last ? u'\n' : u'\t')) correct = false;
      if (!last && end == u'\t') ++position;
      if (end != u'\t') break;  // the line ends here: the further columns are empty
    }
    auto column = [&](std::size_t c) { return text.substr(spans[c].first, spans[c].second - spans[c].first); };
    const std::u16string type = column(columns.type), acronym = column(columns.acronym);
    if (!correct) {
      log->add("Error! Incorrect string %d, Type='%s' Acron='%s'\r\n", line, narrow(type).c_str(),
               narrow(acronym).c_str());
      result = TableResult::kFailed;
    }
    const std::u16string translation = column(columns.language);
    if (type.size() >= kShortestColumn && acronym.size() >= kShortestColumn &&
        translation.size() >= kShortestColumn) {
      // The blank is looked for from the type column onwards through the table.
      const std::size_t blank = text.find(u' ', spans[columns.type].first);
      if (blank == std::u16string::npos) {
        log->add("Error! Incorrect 'type' column in string %d, Type='%s' Acron='%s'\r\n", line, narrow(type).c_str(),
                 narrow(acronym).c_str());
        result = TableResult::kFailed;
      } else if (blank >= spans[columns.type].second) {
        log->add("Error! Incorrect format in string %d, Type='%s' Acron='%s'\r\n", line, narrow(type).c_str(),
                 narrow(acronym).c_str());
        return TableResult::kStop;
      } else {
        std::size_t from = blank;
        while (from < spans[columns.type].second && text[from] == u' ') ++from;
        pending->push_back({text.substr(spans[columns.type].first, blank - spans[columns.type].first),
                            text.substr(from, spans[columns.type].second - from), acronym, translation});
      }
    }
    // On after the next run of line ends.
    at = position;
    while (at < text.size() && !isLineEnd(text[at])) ++at;
    while (at < text.size() && isLineEnd(text[at])) ++at;
  }
  return result;
}

// The whole table as UTF-16 units.
bool readTable(const std::string& path, std::u16string* text) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const std::uint32_t size = cStdFile_OpenRead(&file) ? cStdFile_GetSize(&file) : kStdFileFailure;
  cArray bytes;
  cArray_Init(&bytes, 1, 65536);
  const bool read = size != kStdFileFailure && size <= kTableMostBytes && cStdFile_ReadAll(&file, &bytes, false);
  const auto* data = static_cast<const std::uint8_t*>(bytes.items);
  for (std::uint32_t at = 0; read && at + 1 < bytes.count; at += 2)
    text->push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
  cArray_Free(&bytes);
  cStdFile_Free(&file);
  return read;
}

// The parsed source document, freed with the object.
class SourceDocument {
 public:
  SourceDocument() { cXmlDoc_Init(&document); }
  ~SourceDocument() { cXmlDoc_Clear(&document); }
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;

  // Loads the file and clears every node's translated mark.
  bool load(const std::u16string& path) {
    std::int32_t line = 0;
    if (!cXmlDoc_LoadFile(path.c_str(), &document, &line) || !cXmlDoc_BuildAttrIndex(&document)) return false;
    for (std::uint32_t i = 0; i < xd::nodeCount(&document); ++i) {
      xd::Node node;
      if (!xd::readNode(&document, i, &node)) continue;
      node.mark = 0;
      xd::writeNode(&document, i, node);
    }
    return true;
  }

  // Every "value" attribute with a text that no translation reached.
  void warnUntranslated(LanguageLog* log) const {
    for (std::uint32_t i = 0; i < xd::nodeCount(&document); ++i) {
      xd::Node node;
      if (!xd::readNode(&document, i, &node) || node.attr == kwlib::xml::kNoName || node.mark == 1) continue;
      const char16_t* name = xd::nodeName(&document, node, 2);
      const char16_t* text = xd::nodeText(&document, node);
      if (std::u16string_view(name) != u"value" || !text || !*text) continue;
      log->add("Warning! Section <%s> %s=\"%s\" in not translated\r\n", narrow(xd::nodeName(&document, node, 1)).c_str(),
               narrow(name).c_str(), narrow(text).c_str());
    }
  }

  cXmlDoc document;
};

}  // namespace

bool MakeLanguageXml(const std::string& language, const std::string& sourceXml, const std::string& table) {
  const std::u16string name = languageName(language);
  const std::string fileTitle = platform::win::utf16ToUtf8(name);
  const std::filesystem::path folder = std::filesystem::path(sourceXml).parent_path();
  const std::string output = (folder / (fileTitle + ".xml")).string();
  const std::string logPath = (folder / (fileTitle + ".log")).string();
  std::error_code error;
  std::filesystem::remove(output, error);
  LanguageLog log(logPath);
  if (!log.open()) return false;

  SourceDocument source;
  if (!source.load(platform::win::utf8ToUtf16(sourceXml))) {
    log.add("Error! File '%s' is not loaded as xml file\r\n", sourceXml.c_str());
    return false;
  }
  std::u16string text;
  if (!readTable(table, &text)) {
    log.add("Error! File '%s' is not read\r\n", table.c_str());
    return false;
  }
  text.push_back(u'\n');
  if (text[0] != kByteOrderMark) {
    log.add("Error! File '%s' is not in unicode\r\n", table.c_str());
    return false;
  }
  std::size_t at = 1;
  const TableColumns columns = readTitles(text, &at, name);
  if (columns.language == SIZE_MAX || columns.type == SIZE_MAX || columns.acronym == SIZE_MAX) {
    log.add("Error! In tbl File filds 'description', 'acronim' and '%s' are not found\r\n", narrow(name).c_str());
    return false;
  }
  std::vector<PendingTranslation> pending;
  const TableResult read = readTranslations(text, at, columns, &log, &pending);
  if (read == TableResult::kStop) return false;
  bool failed = read == TableResult::kFailed;

  for (const PendingTranslation& t : pending) {
    const cXmlKey key{t.nodeName.c_str(), t.nodeText.c_str()};
    const std::uint32_t found = cXmlDoc_SetValueByKey(&key, &source.document, t.translation.c_str());
    if (found == 1) continue;
    failed = true;
    if (found == 0) {
      log.add("Error! Section <%s> %s=\"%s\" is not found in original xml\r\n", narrow(t.nodeName).c_str(),
              narrow(t.nodeText).c_str(), narrow(t.acronym).c_str());
    } else {
      log.add("Error! Section <%s> %s=\"%s\" found %d times\r\n", narrow(t.nodeName).c_str(),
              narrow(t.nodeText).c_str(), narrow(t.acronym).c_str(), static_cast<int>(found));
    }
  }
  source.warnUntranslated(&log);
  if (!failed && cXmlDoc_SaveXml(&source.document, platform::win::utf8ToUtf16(output).c_str())) return true;
  log.add("Error! Output xml file '%s' is not created\r\n", output.c_str());
  std::filesystem::remove(output, error);
  return false;
}

}  // namespace language

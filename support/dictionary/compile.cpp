// Dict_CompileFile and Dict_CompileText: lines → parse → pools → tree. Every
// source error stops at once and leaves nothing built.

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "platform/win/files.h"
#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/pooling.h"
#include "support/dictionary/detail/source_lexer.h"
#include "support/dictionary/detail/source_parser.h"
#include "support/dictionary/detail/text_out.h"
#include "support/dictionary/dict_compiler.h"

namespace {

using namespace dictionary::detail;

struct Output {
  char* text;
  std::size_t size;
};

DictTree* compile(LineSource& source, Output error, const std::string& title, const std::string& folder) {
  copyCut(error.text, error.size, "");
  try {
    Lexer lexer(source);
    if (!lexer.start()) return nullptr;
    const std::vector<ParseNode> items = Parser(lexer).parseSource();
    FlatTree flat = poolParse(items);
    flat.title = title;
    flat.folder = folder;
    return materialise(flat);
  } catch (const CompileError& e) {
    copyCut(error.text, error.size, "(" + std::to_string(e.line) + "): " + e.message);
  } catch (const std::bad_alloc&) {
    // Pools that cannot be had give no tree and no message.
  } catch (const DamagedTree&) {
    // Only a tree too large for its counts gets here; the parser refuses those first.
  }
  return nullptr;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

DictTree* Dict_CompileFile(const char* path, char* errorText, std::size_t errorTextSize) {
  const Output error{errorText, errorTextSize};
  if (!path) {
    copyCut(errorText, errorTextSize, "Cannot open file <>");
    return nullptr;
  }
  const auto found = platform::win::findExisting(path);
  std::unique_ptr<std::FILE, FileCloser> file(found ? std::fopen(found->c_str(), "r") : nullptr);
  if (!file) {
    copyCut(errorText, errorTextSize, std::string("Cannot open file <") + path + ">");
    return nullptr;
  }
  // The title is the file name without extension, the folder what precedes
  // it; a folder too long for its field is left empty rather than cut.
  const std::string text = path;
  const std::size_t slash = text.find_last_of("\\/");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string title = text.substr(nameStart);
  if (const std::size_t dot = title.rfind('.'); dot != std::string::npos) title.erase(dot);
  std::string folder = text.substr(0, nameStart);
  if (folder.size() >= DICT_TEXT_FIELD_SIZE) folder.clear();
  FileLines lines(file.get());
  return compile(lines, error, title, folder);
}

DictTree* Dict_CompileText(const char* text, char* errorText, std::size_t errorTextSize) {
  TextLines lines(text);
  return compile(lines, Output{errorText, errorTextSize}, "", "");
}

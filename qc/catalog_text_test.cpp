// The characters of the "Catalog" member: it must begin with "#", its lines
// must end in CR LF, not begin or end with a blank, not be implausibly short,
// and member names (".qnm") must hold no blank.

#include <cstring>
#include <string>

#include "kwlib/files/std_file.h"
#include "qc/sections.h"

namespace qc {
namespace {

// A line is examined in a buffer of this size (its terminator included);
// longer lines are cut to it.
constexpr std::size_t kCatalogLineBytes = 512;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void writeCatalogCopy(const TestContext& context, const std::string& bytes) {
  cStdFile file;
  cStdFile_InitPath(&file, withExtension(context.map()->path(), ".ctlg").c_str(), false);
  if (cStdFile_OpenWrite(&file)) {
    cStdFile_WriteAll(&file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    cStdFile_Close(&file);
  }
  cStdFile_Free(&file);
}

// A ".qnm" name with a blank before the end of ".qnm" is reported up to it.
void checkMemberNameBlanks(TestContext& context, std::string line, int number) {
  if (line.size() >= kCatalogLineBytes) line.resize(kCatalogLineBytes - 1);
  const std::size_t qnm = line.find(".qnm");
  if (qnm == std::string::npos) return;
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string::npos || blank >= qnm + 4) return;
  line.resize(qnm + 4);
  context.line(u"\t\tError! QNM file '%s' in catalog on the string '%d' has spaces in the name\r\n",
               TestContext::nameToWide(line).c_str(), number);
}

}  // namespace

bool readMember(TestContext& context, const char* name, std::string* bytes) {
  auto* reader = context.map() ? context.map()->reader() : nullptr;
  if (!reader || !name) return false;
  cArray array;
  cArray_Init(&array, 1, 4096);
  const bool read = reader->ReadMember(false, name, 0, 0, &array, false);
  if (read) bytes->assign(static_cast<const char*>(array.items), array.count);
  cArray_Free(&array);
  return read;
}

bool TestCatalogText(TestContext& context) {
  std::string bytes;
  if (!readMember(context, "Catalog", &bytes)) return false;
  writeCatalogCopy(context, bytes);
  return CheckCatalogText(context, bytes);
}

bool CheckCatalogText(TestContext& context, const std::string& bytes) {
  const std::string text(bytes.c_str());  // the text ends at its first zero byte
  if (text.empty() || text[0] != '#')
    context.line(u"\t\tError! The catalog file must be ASCII file and start with '#' symbol.\r\n");
  std::size_t start = text.find('#');
  if (start == std::string::npos) {
    context.line(u"\t\tError! The catalog file is not parsable.\r\n");
    return false;
  }
  for (int number = 1;; ++number) {
    const bool spaceLed = isBlank(text[start]);
    if (spaceLed) context.line(u"\t\tError! The string %d in catalog file starts with space symbol.\r\n", number);
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string::npos) return true;  // a last line without CR is not examined
    std::size_t next = cr + 1;
    if (next < text.size() && text[next] == '\n') {
      ++next;
    } else {
      context.line(u"\t\tError! The string %d in catalog has incorrect termination.\r\n", number);
    }
    const std::size_t length = next - start;
    if (!spaceLed && length >= 3 && length <= 7)
      context.line(u"\t\tError! The string %d in catalog looks too short.\r\n", number);
    if (length >= 3 && isBlank(text[next - 3]))
      context.line(u"\t\tError! The string %d in catalog file terminates with space symbol.\r\n", number);
    checkMemberNameBlanks(context, text.substr(start, length), number);
    start = next;
  }
}

}  // namespace qc

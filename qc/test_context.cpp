/*
 * Builds the test's report as one UTF-16 string and answers questions about the map's members and
 * catalogue records. Text is added at the end of the report, and blocks put off until later are
 * moved into their places by placeLater(). Member lookups are binary searches, so sortMembers()
 * has to run after the list is filled and before findMember() or hasMember(). CheckFileRecord()
 * joins both sides: it takes a name from the catalogue and looks it up among the members, marking
 * it referenced on the way.
 */
#include "qc/test_context.h"

#include <algorithm>
#include <cstdarg>

#include "kwlib/files/std_file.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/std_file.h"
#include "platform/win/codepage.h"

namespace qc {
namespace {

// The comparison in hasMember() receives entry and key in either order; these overloads let one
// lambda serve both.
const char* nameOf(const MemberEntry& entry) { return entry.name.c_str(); }
const char* nameOf(const std::string& name) { return name.c_str(); }

}  // namespace

using kwlib::workbench::kValueAbsent;
using kwlib::workbench::kValueInteger;
using kwlib::workbench::kValueText;

TestContext::TestContext(const char* programPath) : m_programPath(programPath ? programPath : "") {
  m_report.reserve(32768);
}

// Adds no line break of its own; callers put it into the format. %s takes UTF-16 text here, so
// narrow names must be widened first.
void TestContext::line(const char16_t* format, ...) {
  char16_t buffer[kLineUnits];
  std::va_list args;
  va_start(args, format);
  const std::uint32_t length = wstr_VPrintf(buffer, kLineUnits, format, args);
  va_end(args);
  m_report.append(buffer, length);
}

void TestContext::placeLater() {
  // The last first: placing it leaves the places of those before unmoved.
  for (auto later = m_later.rbegin(); later != m_later.rend(); ++later) {
    const std::size_t end = m_report.size();
    later->append();
    // Moves the new text from the end to its place: with "AABB", at 2 and "xy" appended, "AABBxy"
    // becomes "AAxyBB". The iterators are made after append(), which may reallocate the report.
    std::rotate(m_report.begin() + static_cast<std::ptrdiff_t>(later->at),
                m_report.begin() + static_cast<std::ptrdiff_t>(end), m_report.end());
  }
  m_later.clear();
}

void TestContext::appendNumberList(const std::vector<std::uint32_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Breaks the line before the 11th entry, the 21st and so on, so 23 numbers fill three lines.
    // The last one keeps its ", " too.
    if (i > 0 && i % 10 == 0) m_report += u"\r\n\t\t";
    char16_t entry[32];
    wstr_Printf(entry, 32, u"%05d, ", numbers[i]);
    m_report += entry;
  }
}

void TestContext::openSection(const char16_t* title) {
  m_report += u'\t';
  m_report += title;
  m_report += u" ->\r\n";
}

std::u16string TestContext::toWide(std::uint32_t codePage, std::string_view text) {
  // The conversion gets -1 for a length and so needs a terminating zero, which a string_view need
  // not have; hence the copy.
  const std::string copy(text);
  // 1251 maps one byte to one unit; a system page may need two units a byte.
  std::u16string wide(copy.size() * 2 + 1, u'\0');
  kwlib::workbench::CodePageToWide(codePage, 0, copy.c_str(), -1, wide.data(), static_cast<std::int32_t>(wide.size()));
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

std::u16string TestContext::pathToWide(const std::string& path) {
  return platform::win::decode(path, platform::win::kCodePageUtf8).text;
}

// Sorting, searching and equality all rest on this one order; a different comparison in any of
// them could make the binary searches miss members.
int compareMemberNames(const char* first, const char* second) { return str_Compare(first, second, false, nullptr); }

void TestContext::sortMembers() {
  std::stable_sort(m_members.begin(), m_members.end(), [](const MemberEntry& a, const MemberEntry& b) {
    return compareMemberNames(a.name.c_str(), b.name.c_str()) < 0;
  });
}

bool TestContext::findMember(const char* name, bool* wasUnreferenced) {
  if (wasUnreferenced) *wasUnreferenced = false;
  if (!name) return false;
  const auto it = std::lower_bound(m_members.begin(), m_members.end(), name, [](const MemberEntry& entry, const char* key) {
    return compareMemberNames(entry.name.c_str(), key) < 0;
  });
  if (it == m_members.end() || compareMemberNames(it->name.c_str(), name) != 0) return false;
  // Read before the mark is set, so it reports true on the first successful lookup of a member and
  // false on later ones.
  if (wasUnreferenced) *wasUnreferenced = !it->referenced;
  it->referenced = true;
  return true;
}

bool TestContext::hasMember(const char* name) const {
  if (!name) return false;
  return std::binary_search(m_members.begin(), m_members.end(), std::string(name),
                            [](const auto& a, const auto& b) { return compareMemberNames(nameOf(a), nameOf(b)) < 0; });
}

QnmValue TestContext::record(std::uint32_t number) const {
  QnmValue value;
  if (m_map) m_map->GetValue(number, &value);
  return value;
}

std::int32_t TestContext::numberRecord(std::uint32_t number, std::int32_t absent) const {
  const QnmValue value = record(number);
  return value.kind == kValueInteger ? value.integer : absent;
}

const char* TestContext::textRecord(std::uint32_t number) const {
  const QnmValue value = record(number);
  return value.kind == kValueText ? value.text : nullptr;
}

// Reports one finding at most, but returns the value in every case, so the caller still has to
// look at its kind.
QnmValue TestContext::CheckRecord(std::uint32_t number, const char16_t* key, std::int32_t kind) {
  const QnmValue value = record(number);
  if (value.kind == kValueAbsent) {
    line(u"\t\t%s! Catalog does not contain the record '%s'\r\n", u"Error", key);
  } else if (value.kind != kind) {
    line(u"\t\tError! Catalog has the wrong record '%s'\r\n", key);
  } else if (kind == kKindNumber && (value.integer == 0 || value.integer == -1)) {
    line(u"\t\tError! Catalog has a record with empty value '%s'\r\n", key);
  }
  return value;
}

// The severity applies to a missing record only, and a record that is not text counts as missing;
// a wrong title or an absent member is an "Error" whatever the severity says. Both later checks
// run, so one record can give two lines.
void TestContext::CheckFileRecord(std::uint32_t number, const char16_t* key, const char16_t* severity,
                                  bool nameFlag) {
  const char* value = textRecord(number);
  if (!value) {
    line(u"\t\t%s! Catalog does not contain the record '%s'\r\n", severity, key);
    return;
  }
  if (nameFlag) {
    const std::string title = fileTitle(value), map = mapTitle();
    if (compareMemberNames(title.c_str(), map.c_str()) != 0) {
      line(u"\t\tError! In '%s' record '%s' does not coinside with map name '%s'\r\n", key,
           nameToWide(title).c_str(), nameToWide(map).c_str());
    }
  }
  if (!findMember(value)) {
    line(u"\t\tError! Map does not contain '%s' referenced in catalog record '%s'\r\n", nameToWide(value).c_str(),
         key);
  }
}

std::string fileTitle(const std::string& path) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const char* title = kwlib::workbench::cStdFile_GetTitle(&file);
  std::string result = title ? title : "";
  cStdFile_Free(&file);
  return result;
}

std::string withExtension(const std::string& path, const char* extension) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const char* changed = kwlib::workbench::cStdFile_SetExt(&file, extension);
  std::string result = changed ? changed : path + extension;
  cStdFile_Free(&file);
  return result;
}

KwStream* TestContext::openRecordStream(std::uint32_t number) const {
  if (!m_map) return nullptr;
  cStdFile path;
  cStdFile_InitPath(&path, m_map->path().c_str(), false);
  const char* folder = cStdFile_GetFolder(&path);
  KwStream* stream = m_map->OpenMemberStream(folder ? folder : "", number, false, false, false);
  // The folder may point into path, so path is freed only after the stream has been asked for.
  cStdFile_Free(&path);
  return stream;
}

std::string TestContext::mapTitle() const { return fileTitle(m_map ? m_map->path() : std::string()); }

}  // namespace qc

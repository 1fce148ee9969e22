// Bytes as a typed coordinate and as single-byte text of any code page: the
// readers never read past the input, and an angle they accept is finite and
// within a full turn.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appcore/coordinate_text.h"
#include "appcore/uni_string.h"

namespace {

void checkAngle(bool read, double angle) {
  if (angle == 1234) return;
  if (!read || !std::isfinite(angle) || std::fabs(angle) > 2 * M_PI + 1e-9) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double angle = 1234;
  checkAngle(ParseCoordinateText(text, &angle), angle);

  // The first byte picks the page, the rest is the text (byte count given,
  // so embedded zero bytes are converted too).
  static const std::uint32_t pages[] = {0, 1250, 1251, 1252, 866, 65001, 4242};
  const std::uint32_t page = size ? pages[data[0] % (sizeof pages / sizeof pages[0])] : 0;
  // A copy with its terminator: a byte count of 0 reads up to it.
  const std::string rest(size ? text.substr(1) : text);
  CUniString string;
  string.AssignCodePage(rest.data(), page, static_cast<int>(rest.size()));
  if (string.Length() > static_cast<int>(rest.size()) || string.GetBuffer()[string.Length()] != 0) std::abort();
  angle = 1234;
  checkAngle(string.ParseCoordinate(&angle, u'N') != 0, angle);
  std::string back;
  string.GetAnsi(back, page);
  if (back.size() > static_cast<std::size_t>(string.Length())) std::abort();
  return 0;
}

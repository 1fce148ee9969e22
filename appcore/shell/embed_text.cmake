# Writes OUTPUT, a C++ file defining appcore::kPaperChartSource as the bytes
# of SOURCE (one character literal per byte, so no text escapes are needed).
# The file names SOURCE relative to SOURCE_ROOT: the same text in every clone,
# which ccache then finds without preprocessing it.
file(READ ${SOURCE} bytes HEX)
string(LENGTH "${bytes}" length)
math(EXPR count "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
file(RELATIVE_PATH shown ${SOURCE_ROOT} ${SOURCE})
file(WRITE ${OUTPUT} "// Made by the build from ${shown}.\n"
  "#include <cstddef>\nnamespace appcore {\n"
  "extern const char kPaperChartSource[];\nextern const std::size_t kPaperChartSourceSize;\n"
  "const char kPaperChartSource[] = {${body} '\\0'};\n"
  "const std::size_t kPaperChartSourceSize = ${count};\n}\n")

// Built-ins over open files: C-library streams addressed by handles, with
// text reads and writes in the ANSI code page and the original platform's
// text mode (CR LF read as LF, LF written as CR LF) for files opened without
// "b"; binary reads and writes are little-endian and never translated.

#include <cstdio>
#include <string>

#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "script/core/ansi_text.h"
#include "script/core/detail/scan_value.h"
#include "script/core/interpreter.h"

namespace {

// The longest text "freads1*3" and "freads2*3" read.
constexpr std::int32_t kLargestFieldRead = 65534;

// One line of at most limit bytes, as C fgets reads it (the line feed kept);
// nothing at the end of the file.
std::optional<std::string> readLineBytes(std::FILE* stream, std::size_t limit, bool textMode) {
  std::string line;
  bool readAny = false;
  while (line.size() < limit) {
    int c = std::getc(stream);
    if (c == EOF) break;
    readAny = true;
    if (c == '\r' && textMode) {
      const int next = std::getc(stream);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, stream);
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (!readAny && limit > 0) return std::nullopt;
  return line;
}

// Bytes each decoded alone in the ANSI page: in a single-byte page that is
// the whole text's decoding; in UTF-8 every byte above 127 is a bad one.
std::u16string bytesDecodedAlone(std::string_view bytes) {
  if (platform::win::ansiCodePage() != platform::win::kCodePageUtf8) return script::wideFromFileText(bytes);
  std::u16string text;
  for (const char byte : bytes) text.push_back(static_cast<unsigned char>(byte) < 0x80 ? byte : u'\uFFFD');
  return text;
}

// The binary image "fwrite*2" writes: as many bytes as "SizeOf*1" counts.
std::vector<std::byte> binaryImage(const kwxVariant& value, std::uint32_t size) {
  platform::bytes::ByteWriter out;
  switch (value.Type()) {
    case VT_R8:
    case VT_DATE:
      out.f64le(value.GetDouble());
      break;
    case VT_BSTR: {
      // The text's UTF-16 storage up to its first zero byte, and that byte.
      for (const char16_t unit : std::u16string_view(value.Text(), value.TextLength() + 1)) {
        if (out.data().size() < size) out.u8(static_cast<std::uint8_t>(unit & 0xFF));
        if (out.data().size() < size) out.u8(static_cast<std::uint8_t>(unit >> 8));
      }
      break;
    }
    default:
      if (const kwxSafeArray* array = value.Array()) {
        out.bytes(array->data.data(), size);
      } else {
        // Numbers up to 32 bits (VT_R4 included) keep their bits in the low
        // 32 bits of the value.
        const auto bits = static_cast<std::uint32_t>(value.IntValue());
        for (std::uint32_t i = 0; i < size; ++i) out.u8(static_cast<std::uint8_t>(bits >> (8 * i)));
      }
      break;
  }
  return out.take();
}

}  // namespace

std::uint32_t kwxProc::SizeOfValue(const kwxVariant& value) {
  switch (value.Type()) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_BOOL: case VT_UI4: case VT_INT: case VT_UINT: return 4;
    case VT_R8: case VT_DATE: return 8;
    case VT_BSTR: {
      // Bytes of the UTF-16 storage before its first zero byte, plus one.
      std::uint32_t bytes = 0;
      for (const char16_t* unit = value.Text();; ++unit) {
        if ((*unit & 0xFF) == 0) return bytes + 1;
        if ((*unit >> 8) == 0) return bytes + 2;
        bytes += 2;
      }
    }
    default:
      if (const kwxSafeArray* array = value.Array())
        return static_cast<std::uint32_t>(std::min<std::size_t>(array->data.size(), UINT32_MAX));
      return 0;
  }
}

int kwxProc::Builtin_fopen_2() {
  const char* mode = PopText();
  const char* name = PopText();
  PushInt(FOpen(name, mode));
  return 0;
}

int kwxProc::Builtin_fclose_1() {
  PushInt(FClose(PopInt()));
  return 0;
}

int kwxProc::Builtin_fcloseall_0() {
  CloseAllFiles();
  PushInt(0);
  return 0;
}

int kwxProc::Builtin_feof_1() {
  std::FILE* stream = FileFromHandle(PopInt());
  PushInt(!stream || std::feof(stream) ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_ftell_1() {
  std::FILE* stream = FileFromHandle(PopInt());
  PushInt(stream ? static_cast<std::int32_t>(::ftello(stream)) : -1);
  return 0;
}

int kwxProc::Builtin_fgetpos_2() {
  kwxVariant& position = PopVarRef();
  std::FILE* stream = FileFromHandle(PopInt());
  const off_t at = stream ? ::ftello(stream) : -1;
  if (at >= 0) position.InitInt(static_cast<std::int32_t>(static_cast<std::uint64_t>(at) & 0xFFFFFFFFu));
  PushInt(at >= 0 ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fsetpos_2() {
  const std::int32_t position = PopInt();
  std::FILE* stream = FileFromHandle(PopInt());
  PushInt(stream && ::fseeko(stream, position, SEEK_SET) == 0 ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fseek_3() {
  const std::int32_t origin = PopInt();
  const std::int32_t offset = PopInt();
  std::FILE* stream = FileFromHandle(PopInt());
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  PushInt(stream && origin >= 0 && origin <= 2 && ::fseeko(stream, offset, whence) == 0 ? 1 : 0);
  return 0;
}

// "fgets*3" (variable, max, handle): one line of at most max - 1 bytes, its
// line feed cut off. Reading goes on in the same line when it was longer.
int kwxProc::Builtin_fgets_3() {
  const int handle = PopInt();
  const std::int32_t max = PopInt();
  kwxVariant& line = PopVarRef();
  const kwxOpenFile* file = OpenFileFromHandle(handle);
  if (!file || max < 1) {
    PushInt(0);
    return 0;
  }
  std::optional<std::string> bytes = readLineBytes(file->stream, static_cast<std::size_t>(max) - 1, file->textMode);
  if (!bytes) {
    PushInt(0);
    return 0;
  }
  bytes->resize(std::min(bytes->find('\0'), bytes->size()));  // a C string ends at its first zero
  const std::size_t feed = bytes->rfind('\n');
  if (feed != std::string::npos) bytes->resize(feed);
  line.InitWideText(script::wideFromFileText(*bytes));
  PushInt(1);
  return 0;
}

int kwxProc::Builtin_fputs_2() {
  const kwxOpenFile* file = OpenFileFromHandle(PopInt());
  const std::u16string_view text = PopStringView();
  if (!file) {
    PushInt(0);
    return 0;
  }
  std::string bytes = script::fileTextFromWide(text);
  if (file->textMode)
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 2))
      bytes.insert(at, 1, '\r');
  PushInt(std::fwrite(bytes.data(), 1, bytes.size(), file->stream) == bytes.size() ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fscanf_3() {
  kwxVariant& variable = PopVarRef();
  const std::u16string_view format = PopStringView();
  std::FILE* stream = FileFromHandle(PopInt());
  if (!stream) {
    PushInt(0);
    return 0;
  }
  const script::detail::ScanFormat parsed = script::detail::parseScanFormat(format);
  if (!parsed.accepted) FailScanFormat(format);
  std::optional<kwxVariant> value = script::detail::scanFile(stream, parsed);
  if (value) variable = std::move(*value);
  PushInt(value ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fwrite_2() {
  std::FILE* stream = FileFromHandle(PopInt());
  const kwxVariant& value = PopValue();
  const std::uint32_t size = SizeOfValue(value);
  if (!stream || size == 0) {
    PushInt(0);
    return 0;
  }
  const std::vector<std::byte> image = binaryImage(value, size);
  PushInt(static_cast<std::int32_t>(std::fwrite(image.data(), 1, image.size(), stream)));
  return 0;
}

int kwxProc::Builtin_SizeOf_1() {
  PushInt(static_cast<std::int32_t>(SizeOfValue(PopValue())));
  return 0;
}

// The binary reads: a little-endian number of the given size from the file
// into the variable; 0 (the variable unchanged) when the bytes are not there.
int kwxProc::ReadBinaryNumber(std::size_t size, bool real) {
  std::FILE* stream = FileFromHandle(PopInt());
  kwxVariant& variable = PopVarRef();
  std::uint8_t bytes[8];
  if (!stream || std::fread(bytes, 1, size, stream) != size) {
    PushInt(0);
    return 0;
  }
  platform::bytes::ByteReader in(std::span<const std::uint8_t>(bytes, size));
  switch (size) {
    case 1: variable.InitInt(static_cast<std::int8_t>(in.u8())); break;
    case 2: variable.InitInt(in.i16le()); break;
    case 4:
      if (real) variable.InitDouble(in.f32le());
      else variable.InitInt(in.i32le());
      break;
    default: variable.InitDouble(in.f64le()); break;
  }
  PushInt(1);
  return 0;
}

int kwxProc::Builtin_freadi1_2() { return ReadBinaryNumber(1, false); }
int kwxProc::Builtin_freadi2_2() { return ReadBinaryNumber(2, false); }
int kwxProc::Builtin_freadi4_2() { return ReadBinaryNumber(4, false); }
int kwxProc::Builtin_freadr4_2() { return ReadBinaryNumber(4, true); }
int kwxProc::Builtin_freadr8_2() { return ReadBinaryNumber(8, true); }

int kwxProc::Builtin_freads1_3() {
  std::FILE* stream = FileFromHandle(PopInt());
  const std::int32_t count = std::clamp(PopInt(), 0, kLargestFieldRead);
  kwxVariant& text = PopVarRef();
  if (!stream) {
    PushInt(0);
    return 0;
  }
  std::string bytes;
  for (int c; static_cast<std::int32_t>(bytes.size()) < count && (c = std::getc(stream)) != EOF;)
    bytes.push_back(static_cast<char>(c));
  const std::size_t read = bytes.size();
  bytes.resize(std::min(bytes.find('\0'), bytes.size()));
  text.InitWideText(bytesDecodedAlone(bytes));
  PushInt(static_cast<std::int32_t>(read));
  return 0;
}

int kwxProc::Builtin_freads2_3() {
  std::FILE* stream = FileFromHandle(PopInt());
  const std::int32_t count = std::clamp(PopInt(), 0, kLargestFieldRead);
  kwxVariant& text = PopVarRef();
  if (!stream) {
    PushInt(0);
    return 0;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
  const std::size_t read = std::fread(bytes.data(), 2, static_cast<std::size_t>(count), stream);
  platform::bytes::ByteReader in(std::span<const std::uint8_t>(bytes.data(), read * 2));
  std::u16string units;
  for (std::size_t i = 0; i < read; ++i) {
    const char16_t unit = in.u16le();
    if (unit == 0) break;
    units.push_back(unit);
  }
  text.InitWideText(units);
  PushInt(static_cast<std::int32_t>(read));
  return 0;
}

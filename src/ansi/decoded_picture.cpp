// Reading a picture of a format of its own through DOS, as the modern
// reading does: the file's end for its SAUCE record, then its bytes through
// the FileBuffer in pieces.
#include "ansi/decoded_picture.h"

#include <algorithm>
#include <vector>

#include "ansi/modern.h"
#include "ansi/modern_picture.h"
#include "ansi/picture.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "platform/vga.h"

namespace ansi {

thread_local std::optional<DecodedPicture> Decoded;

namespace {

constexpr size_t kDosNameLength = 79;
constexpr size_t kHeadBytes = 16;

platform::DosFileSystem& Dos() { return platform::pc().Dos(); }

void Check(int dos_error) {
  if (dos_error != platform::dos_error::kNone) platform::pc().RunError(dos_error);
}

// Reads `count` bytes at `at` into `to` (fewer at the file's end).
size_t ReadAt(int handle, int32_t at, uint8_t* to, uint32_t count) {
  int32_t moved = 0;
  uint32_t done = 0;
  if (Dos().Seek(handle, at, 0, moved) != platform::dos_error::kNone) return 0;
  if (Dos().Read(handle, to, count, done) != platform::dos_error::kNone) return 0;
  return done;
}

}  // namespace

PictureFormat SniffPictureFormat(const std::string& name, std::optional<SauceRecord>* sauce_out, uint64_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  int handle = kNoFile;
  if (Dos().Open(std::string_view(name).substr(0, kDosNameLength), handle) != platform::dos_error::kNone)
    return PictureFormat::Ansi;
  int32_t size = 0;
  std::vector<uint8_t> tail;
  uint8_t head[kHeadBytes] = {};
  size_t head_size = 0;
  const bool measured = Dos().Seek(handle, 0, 2, size) == platform::dos_error::kNone && size > 0;
  if (measured) {
    tail.resize(std::min<size_t>(static_cast<size_t>(size), kSauceTailSize));
    const int32_t from = size - static_cast<int32_t>(tail.size());
    tail.resize(ReadAt(handle, from, tail.data(), static_cast<uint32_t>(tail.size())));
    if (from == 0 && tail.size() == static_cast<size_t>(size)) {
      // A file no longer than the tail: its first bytes are the tail's.
      head_size = std::min(tail.size(), kHeadBytes);
      std::copy_n(tail.begin(), head_size, head);
    } else {
      head_size = ReadAt(handle, 0, head, kHeadBytes);
    }
  }
  Dos().Close(handle);
  if (size_out != nullptr && measured) *size_out = static_cast<uint64_t>(size);
  const std::optional<SauceRecord> sauce =
      ReadSauce(tail.data(), tail.size(), static_cast<uint64_t>(std::max(size, 0)));
  if (sauce_out != nullptr) *sauce_out = sauce;
  return DetectPictureFormat(std::span<const uint8_t>(head, head_size), sauce, name);
}

void ReadDecodedPicture(int columns) {
  platform::Machine& m = platform::pc();
  FreeDecodedPicture();
  int handle = kNoFile;
  Check(Dos().Open(std::string_view(ViewFileName).substr(0, kDosNameLength), handle));
  FileHandle = handle;
  int32_t size = 0;
  Check(Dos().Seek(FileHandle, 0, 2, size));
  const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(std::max(size, 0)), kModernMaxFileBytes);
  std::vector<uint8_t> bytes;
  bytes.reserve(end);
  int32_t moved = 0;
  Check(Dos().Seek(FileHandle, 0, 0, moved));
  while (bytes.size() < end) {
    uint32_t done = 0;
    Check(Dos().Read(FileHandle, FileBuffer, std::min<uint32_t>(kBufferSize, end - static_cast<uint32_t>(bytes.size())),
                     done));
    if (done == 0) break;
    bytes.insert(bytes.end(), FileBuffer, FileBuffer + done);
  }
  CloseFileData();
  DecodeResult result = DecodePictureFile(bytes, ViewFileName, columns);
  if (!result.picture) {
    const PictureFormat format = SniffPictureFormat(ViewFileName);
    const std::string line = ViewFileName + ": not a " + FormatInfo(format).name + " picture (" + result.error + ")";
    m.ClrScr();
    m.ConsoleWriteLn(line);
    m.Halt(1, line);
  }
  if (result.picture->cut || static_cast<uint32_t>(std::max(size, 0)) > end)
    m.WriteStandardError(ViewFileName + ": the picture ends early (the file is cut short or holds more than " +
                         std::to_string(kMaxPictureCells / 1024 / 1024) + " Mi cells)\n");
  Decoded = std::move(result.picture);
}

void DecodedFromModernPicture() {
  DecodedPicture p;
  p.format = PictureFormat::Ansi;
  p.columns = static_cast<int>(Modern.columns);
  p.rows = static_cast<int>(std::max<uint32_t>(Modern.rows, 1));
  p.cells.resize(static_cast<size_t>(p.rows) * Modern.columns * 2);
  ReadWholeModernRows(0, static_cast<uint32_t>(p.rows), p.cells.data());
  p.ice = Modern.ice;
  if (Modern.rgb_given != 0) {
    std::array<platform::DacColour, 16> palette{};
    for (size_t n = 0; n < 16; ++n) {
      const platform::Rgb c = (Modern.rgb_given >> n & 1) != 0 ? Modern.rgb[n] : platform::kVgaPalette[n];
      palette[n] = {static_cast<uint8_t>(c.r >> 2), static_cast<uint8_t>(c.g >> 2), static_cast<uint8_t>(c.b >> 2)};
    }
    p.palette = palette;
  }
  if (Modern.sauce && SauceFontOf(*Modern.sauce).available) {
    const SauceFont font = SauceFontOf(*Modern.sauce);
    p.font_height = font.height;
    if (font.code_page != 437) {
      if (const uint8_t* glyphs = platform::CodePageGlyphs(font.code_page, font.height))
        p.font.assign(glyphs, glyphs + 256 * static_cast<size_t>(font.height));
    }
  }
  Decoded = std::move(p);
}

void FreeDecodedPicture() { Decoded.reset(); }

}  // namespace ansi

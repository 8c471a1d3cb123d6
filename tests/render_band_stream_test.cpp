// The image data of a PNG compressed in bands (host/render/png.h): for any
// number of bands and any level the joined stream is one valid zlib stream
// (header, check sum) that zlib inflates back to the scan lines; one band is
// zlib's own stream; and the PNGs of text pictures drawn in packed rows read
// back as the frames of the same cells; the examples tall enough for bands
// are no larger than one stream.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/render/export.h"
#include "host/render/png.h"
#include "host/render/render.h"
#include "platform/rom_fonts.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

// What the lines of a band can hold: runs of one byte (long matches), rows
// of text-like cells that repeat every 16 lines (matches a band away), and
// noise (stored blocks).
enum class Lines { Zeros, Cells, Noise };

Bytes MakeLines(Lines kind, size_t stride, int height) {
  Bytes d(stride * static_cast<size_t>(height));
  std::mt19937 rng(7);
  for (size_t i = 0; i < d.size(); ++i) {
    const size_t x = i % stride;
    const size_t y = i / stride;
    switch (kind) {
      case Lines::Zeros:
        d[i] = 0;
        break;
      case Lines::Cells:
        d[i] = static_cast<uint8_t>(x == 0 ? 0 : ((x / 4 + y / 16) % 5 == 0 ? 0x71 : 0x07 + (y % 16) / 3));
        break;
      case Lines::Noise:
        d[i] = static_cast<uint8_t>(rng());
        break;
    }
  }
  return d;
}

Bytes Inflate(const Bytes& stream, size_t expected) {
  Bytes out(expected + 1);  // one more: a longer stream would show
  uLongf size = out.size();
  if (uncompress(out.data(), &size, stream.data(), stream.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

struct Case {
  Lines kind;
  size_t stride;
  int height;
  int band_lines;  // so one band, a few, or many
  int level;
};

TEST(RenderBandStream, InflatesBackToTheScanLinesForAnyBandsAndLevel) {
  const Case cases[] = {
      {Lines::Cells, 361, 1, 160, 6},   {Lines::Cells, 361, 16, 160, 6},   {Lines::Cells, 361, 400, 160, 6},
      {Lines::Cells, 361, 400, 1, 6},   {Lines::Cells, 321, 3680, 160, 6}, {Lines::Cells, 361, 1000, 7, 1},
      {Lines::Cells, 361, 999, 333, 2}, {Lines::Cells, 361, 640, 64, 9},   {Lines::Cells, 361, 130, 13, 0},
      {Lines::Zeros, 2161, 500, 50, 6}, {Lines::Zeros, 2161, 500, 500, 1}, {Lines::Noise, 300, 200, 20, 6},
      {Lines::Noise, 300, 300, 300, 9}, {Lines::Noise, 1, 70, 3, 6},
  };
  for (const Case& c : cases) {
    const Bytes lines = MakeLines(c.kind, c.stride, c.height);
    const ScanLinesFn fill = [&](int first, int last, uint8_t* out) {
      std::copy(lines.begin() + static_cast<std::ptrdiff_t>(c.stride * static_cast<size_t>(first)),
                lines.begin() + static_cast<std::ptrdiff_t>(c.stride * static_cast<size_t>(last)), out);
    };
    // As many threads as help, and one (as a batch gives each picture).
    for (const int threads : {0, 1}) {
      const Bytes stream =
          CompressScanLines(c.stride, c.height, c.level, fill, threads, c.stride * static_cast<size_t>(c.band_lines));
      const std::string what = "lines " + std::to_string(static_cast<int>(c.kind)) + ", " + std::to_string(c.height) +
                               " of " + std::to_string(c.stride) + ", bands of " + std::to_string(c.band_lines) +
                               ", level " + std::to_string(c.level) + ", threads " + std::to_string(threads);
      ASSERT_GE(stream.size(), 6u) << what;
      EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << what;
      EXPECT_EQ(Inflate(stream, lines.size()), lines) << what;
    }
  }
}

// Below two bands' worth of lines, and on one thread at any height, the
// image data is one stream: byte for byte what zlib's compress2 makes of
// the same lines at the same level, so the bands and the lines made a few
// at a time cost nothing.
TEST(RenderBandStream, OneStreamIsWhatZlibMakesInOneCall) {
  struct OneCase {
    Lines kind;
    size_t stride;
    int height;
    int threads;
  };
  const size_t most = 2 * kPngBandBytes / 361 - 1;  // the tallest one stream of 361-byte lines
  const OneCase cases[] = {
      {Lines::Cells, 361, 1, 0},    {Lines::Cells, 361, 400, 0},  {Lines::Cells, 361, static_cast<int>(most), 0},
      {Lines::Cells, 361, 3680, 1}, {Lines::Noise, 4501, 200, 1}, {Lines::Cells, 46, 3456, 0},
  };
  for (const OneCase& c : cases) {
    const Bytes lines = MakeLines(c.kind, c.stride, c.height);
    const ScanLinesFn fill = [&](int first, int last, uint8_t* out) {
      std::copy(lines.begin() + static_cast<std::ptrdiff_t>(c.stride * static_cast<size_t>(first)),
                lines.begin() + static_cast<std::ptrdiff_t>(c.stride * static_cast<size_t>(last)), out);
    };
    // (Level 9's bands are shorter: one stream on one thread.)
    for (const int level : c.threads == 1 ? std::vector<int>{2, 6, 9} : std::vector<int>{2, 6}) {
      Bytes zlib(compressBound(lines.size()));
      uLongf size = zlib.size();
      ASSERT_EQ(compress2(zlib.data(), &size, lines.data(), lines.size(), level), Z_OK);
      zlib.resize(size);
      EXPECT_EQ(CompressScanLines(c.stride, c.height, level, fill, c.threads), zlib)
          << c.height << " lines of " << c.stride << ", level " << level << ", threads " << c.threads;
    }
  }
}

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The image data (IDAT) of a PNG file and the size of its scan lines, filter
// bytes included, from its IHDR (a palette or RGB PNG of 8 bits or fewer).
Bytes ImageData(const std::string& path, size_t& lines_size) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes idat;
  lines_size = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = Big32(&file[at]);
    if (at + 12 + length > file.size()) return {};
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      const size_t bits = size_t{data[8]} * (data[9] == 2 ? 3 : 1);
      lines_size = ((Big32(data) * bits + 7) / 8 + 1) * Big32(data + 4);
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    }
    at += 12 + length;
  }
  return idat;
}

// The examples cut into bands at the default level (TOWER.ANS, 3 680 lines;
// LONGHALL.ICE in the modern profile, 9 616), at 9 and 8 dots, as --render
// writes them: their image data no larger than what compress2 makes of the
// same lines at level 6 in one call. The bands each end a block one stream
// would not; what they cost must be gained back.
TEST(RenderBandStream, ExamplesInBandsAreNoLargerThanOneStream) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("vorn_band_size_" + std::to_string(getpid()) + ".png")).string();
  struct Example {
    const char* name;
    bool modern;
  };
  for (const Example& example : {Example{"TOWER.ANS", false}, Example{"LONGHALL.ICE", true}}) {
    for (const int dots : {9, 8}) {
      HostOptions options;
      options.render_png = out;
      options.dots = dots;
      options.modern = example.modern;
      options.program_args = {std::string(VORN_SOURCE_DIR) + "/examples/" + example.name};
      std::string message;
      std::string error;
      ASSERT_EQ(RenderFileToPng(options, message, error), 0) << example.name << ": " << message << error;
      size_t lines_size = 0;
      const Bytes idat = ImageData(out, lines_size);
      std::filesystem::remove(out);
      ASSERT_GT(lines_size, 2 * kPngBandBytes) << example.name << " is one stream, not bands";
      const Bytes lines = Inflate(idat, lines_size);
      ASSERT_EQ(lines.size(), lines_size) << example.name;
      uLongf size = compressBound(lines.size());
      Bytes zlib(size);
      ASSERT_EQ(compress2(zlib.data(), &size, lines.data(), lines.size(), 6), Z_OK);
      EXPECT_LE(idat.size(), size) << example.name << " at " << dots << " dots";
    }
  }
}

// Text pictures of every shape, written as PNGs and read back: each pixel as
// the frame drawn of the same cells (RenderTextPicture, a pixel a word, not
// the packed rows). Narrow, odd and wide lines; heights of one line, just
// below and above the two bands' worth that starts banding, and tall, cut
// into bands whose edges fall inside character rows; 8 and 9 dots, iCE
// colours and 512 characters; every level, as many threads as help and one.
TEST(RenderBandStream, PngsOfTextPicturesReadBackAsTheirFrames) {
  // A folder of its own, removed however the test ends (an ASSERT returns early).
  struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("vorn_band_png_" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } const folder;
  const std::filesystem::path& dir = folder.path;
  // A font of 7 lines a glyph (any height cuts into bands mid-row), and one
  // of 16 for the high half of 512 characters: the ROM's, upside down.
  std::vector<uint8_t> font7(257 * 7);  // one glyph more for the high half, shifted by one
  for (size_t i = 0; i < font7.size(); ++i) font7[i] = platform::kRomFont8x16[i / 7 % 256 * 16 + 4 + i % 7];
  std::vector<uint8_t> high16(256 * 16);
  for (size_t i = 0; i < high16.size(); ++i) high16[i] = platform::kRomFont8x16[i / 16 * 16 + 15 - i % 16];
  struct Shape {
    int columns;
    int rows;
    int dots;
    int char_height;  // 16 (ROM), 7 (font7), 8 (ROM 8x8)
    bool ice;
    bool fonts_512;
  };
  const int two_bands_rows = static_cast<int>(2 * kPngBandBytes / 361 / 16);  // rows of 80 9-dot cells
  const Shape shapes[] = {
      {80, 1, 9, 16, false, false},
      {1, 1, 9, 7, false, false},  // 9 dots: one byte and a half
      {80, 25, 8, 16, true, false},
      {161, 30, 9, 7, false, true},  // odd width
      {80, two_bands_rows, 9, 16, false, false},
      {80, two_bands_rows + 1, 9, 16, true, false},
      {80, 601, 9, 16, false, true},
      {80, 1203, 8, 8, false, false},
      {1000, 37, 9, 7, true, false},  // wide: several bands of few lines
  };
  std::array<platform::Rgb, 16> colours = platform::kVgaPalette;
  colours[3] = {1, 2, 3};  // any palette, carried into the PNG's
  uint32_t seed = 1;
  for (const Shape& shape : shapes) {
    std::vector<uint8_t> cells(static_cast<size_t>(shape.columns) * static_cast<size_t>(shape.rows) * 2);
    for (size_t i = 0; i < cells.size(); i += 2) {
      seed = seed * 1103515245u + 12345u;
      // Mostly runs of shades and blocks (line graphics among them), some
      // letters; every attribute.
      const uint32_t r = seed >> 8;
      cells[i] = static_cast<uint8_t>(r % 4 == 0 ? 'A' + r % 26 : 0xB0 + (r >> 3) % 48);
      cells[i + 1] = static_cast<uint8_t>(i / 14 * 37 + (r % 3 == 0 ? r >> 12 : 0));
    }
    const uint8_t* font = shape.char_height == 7   ? font7.data()
                          : shape.char_height == 8 ? platform::kRomFont8x8
                                                   : platform::kRomFont8x16;
    TextPicture picture{cells.data(), shape.rows, font, shape.char_height, shape.char_height, shape.dots};
    picture.columns = shape.columns;
    picture.ice = shape.ice;
    picture.palette = colours;
    if (shape.fonts_512 && shape.char_height == 16) picture.font_high = high16.data();
    if (shape.fonts_512 && shape.char_height == 7) picture.font_high = font7.data() + 7;
    const Frame expected = RenderTextPicture(picture);
    // (The tallest at the default level only: level 9 on one thread is slow.)
    const bool tall = expected.pixels.size() > 4'000'000;
    for (const PngLevel level : {PngLevel::Fast, PngLevel::Balanced, PngLevel::Small}) {
      if (tall && level != PngLevel::Balanced) continue;
      for (const int threads : {0, 1}) {
        const std::string path = (dir / "p.png").string();
        std::string error;
        ASSERT_TRUE(WriteIndexedPng(
            path, expected.width, expected.height, ArgbPalette(colours),
            [&](int y, uint8_t* out) { DrawTextPictureRow(picture, y, out); }, error, level, threads))
            << error;
        Frame back;
        ASSERT_TRUE(ReadPng(path, back, error)) << error;
        EXPECT_TRUE(back == expected) << shape.columns << "x" << shape.rows << " cells of " << shape.dots << "x"
                                      << shape.char_height << ", level " << static_cast<int>(level) << ", threads "
                                      << threads;
      }
    }
  }
}

}  // namespace
}  // namespace host

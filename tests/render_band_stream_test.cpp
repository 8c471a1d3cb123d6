// The image data of a PNG compressed in bands (host/render/png.h): for any
// number of bands and any level the joined stream is one valid zlib stream
// (header, check sum) that zlib inflates back to the scan lines, and the
// PNGs made of it read back as the pictures they hold.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/render/png.h"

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
      const Bytes stream = CompressScanLines(c.stride, c.height, c.band_lines, c.level, fill, threads);
      const std::string what = "lines " + std::to_string(static_cast<int>(c.kind)) + ", " + std::to_string(c.height) +
                               " of " + std::to_string(c.stride) + ", bands of " + std::to_string(c.band_lines) +
                               ", level " + std::to_string(c.level) + ", threads " + std::to_string(threads);
      ASSERT_GE(stream.size(), 6u) << what;
      EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << what;
      EXPECT_EQ(Inflate(stream, lines.size()), lines) << what;
    }
  }
}

// A picture of `height` lines in which every line differs from the next.
void DrawLine(int width, int y, uint8_t* out) {
  for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((x / 9 + y) % 16);
}

TEST(RenderBandStream, PngsOfEveryHeightReadBackAsTheirPictures) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorn_band_png_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::array<uint32_t, 16> palette{};
  for (size_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0E0D);
  // One line, fewer than a short band, one short band, several, and tall.
  for (const int height : {1, 63, 64, 272, 384, 1000, 3680}) {
    for (const PngLevel level : {PngLevel::Fast, PngLevel::Balanced, PngLevel::Small}) {
      const int width = 723;  // odd: the last byte holds one pixel
      const std::string path = (dir / "p.png").string();
      std::string error;
      ASSERT_TRUE(WriteIndexedPng(
          path, width, height, palette, [&](int y, uint8_t* out) { DrawLine(width, y, out); }, error, level))
          << error;
      Frame back;
      ASSERT_TRUE(ReadPng(path, back, error)) << error;
      ASSERT_EQ(back.width, width);
      ASSERT_EQ(back.height, height);
      std::vector<uint8_t> line(static_cast<size_t>(width) + 8);
      bool same = true;
      for (int y = 0; y < height && same; ++y) {
        DrawLine(width, y, line.data());
        for (int x = 0; x < width; ++x) same = same && back.At(x, y) == palette[line[static_cast<size_t>(x)]];
      }
      EXPECT_TRUE(same) << height << " lines, level " << static_cast<int>(level);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host

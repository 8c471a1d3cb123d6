// The picture decoders on dense files of about 4 MiB each (every cell a
// change: colours, runs, codes), in bytes of file a second; and drawing a
// decoded picture 1 000 columns wide and 1 000 rows tall, a scan line at a
// time as PNG export draws it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ansi/formats.h"
#include "host/render/render.h"
#include "platform/rom_fonts.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kSize = size_t{4} << 20;

void Add16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Pairs(size_t bytes) {
  Bytes b;
  for (size_t i = 0; b.size() < bytes; ++i) {
    b.push_back(static_cast<uint8_t>(0xB0 + i % 4));
    b.push_back(static_cast<uint8_t>(i * 7));
  }
  return b;
}

Bytes XBinRuns() {
  Bytes b = {'X', 'B', 'I', 'N', 0x1A};
  Add16(b, 160);
  Add16(b, 65535);
  b.push_back(16);
  b.push_back(0x04);  // compressed
  // Runs of every kind, a few cells each, as real art compresses.
  for (uint8_t i = 0; b.size() < kSize; ++i) {
    switch (i % 4) {
      case 0:
        b.insert(b.end(), {0x02, 0xB0, i, 0xB1, static_cast<uint8_t>(i + 1), 0xB2, i});
        break;
      case 1:
        b.insert(b.end(), {0x42, 0xDB, i, static_cast<uint8_t>(i + 3), i});
        break;
      case 2:
        b.insert(b.end(), {0x82, i, 0xDC, 0xDF, 0xDB});
        break;
      default:
        b.insert(b.end(), {0xC3, 0x20, i});
        break;
    }
  }
  return b;
}

Bytes Adf() {
  Bytes b(1 + 192 + 4096, 0x15);
  const Bytes cells = Pairs(kSize);
  b.insert(b.end(), cells.begin(), cells.end());
  return b;
}

Bytes Idf() {
  Bytes b = {0x04, '1', '.', '4'};
  Add16(b, 0);
  Add16(b, 0);
  Add16(b, 159);
  Add16(b, 0);
  for (uint8_t i = 0; b.size() < kSize; ++i) {
    b.insert(b.end(), {0xB0, i, 0xB1, static_cast<uint8_t>(i + 1)});
    b.insert(b.end(), {0x01, 0x00, 0x03, 0x00, 0xDB, i});
  }
  b.insert(b.end(), 4096 + 48, 0x10);
  return b;
}

Bytes Tundra() {
  Bytes b = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  for (uint32_t i = 0; b.size() < kSize; ++i) {
    // A new foreground every cell, a new background every 8, from 12 colours.
    const uint32_t fg = (i % 12) * 0x151515u, bg = (i / 8 % 12) * 0x0A0A0Au;
    b.insert(b.end(), {0x02, static_cast<uint8_t>(fg >> 16), static_cast<uint8_t>(fg >> 8), static_cast<uint8_t>(fg)});
    if (i % 8 == 0)
      b.insert(b.end(),
               {0x04, static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)});
    b.push_back(static_cast<uint8_t>(0xB0 + i % 4));
  }
  return b;
}

// Characters only, a new foreground at the start of every row of 160: a
// cell a byte.
Bytes TundraText() {
  Bytes b = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  for (uint32_t i = 0; b.size() < kSize; ++i) {
    if (i % 160 == 0) {
      const uint32_t fg = (i / 160 % 14 + 1) * 0x111111u;
      b.insert(b.end(),
               {0x02, static_cast<uint8_t>(fg >> 16), static_cast<uint8_t>(fg >> 8), static_cast<uint8_t>(fg)});
    }
    b.push_back(static_cast<uint8_t>(0x20 + i % 90));
  }
  return b;
}

// Both colours new every cell, no two alike: 8 bytes a cell, a million colours to choose 16 from.
Bytes TundraManyColours() {
  Bytes b = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  for (uint32_t i = 0; b.size() < kSize; ++i) {
    const uint32_t fg = i * 2 * 0x9E3779u & 0xFFFFFFu, bg = (i * 2 + 1) * 0x9E3779u & 0xFFFFFFu;
    b.insert(b.end(), {0x06, static_cast<uint8_t>(fg >> 16), static_cast<uint8_t>(fg >> 8), static_cast<uint8_t>(fg),
                       static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)});
    b.push_back(0xDC);
  }
  return b;
}

// 19 bytes that make the largest picture there is: one character placed
// on the last row the cell limit allows (26 214 rows of 160).
Bytes TundraFarCell() {
  const uint32_t row = static_cast<uint32_t>(ansi::kMaxPictureCells / 160 - 1);
  return {0x18,
          'T',
          'U',
          'N',
          'D',
          'R',
          'A',
          '2',
          '4',
          0x01,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(row >> 24),
          static_cast<uint8_t>(row >> 16),
          static_cast<uint8_t>(row >> 8),
          static_cast<uint8_t>(row),
          'x'};
}

Bytes PcBoard() {
  Bytes b;
  const char hex[] = "0123456789ABCDEF";
  for (uint32_t i = 0; b.size() < kSize; ++i) {
    b.insert(b.end(), {'@', 'X', static_cast<uint8_t>(hex[i / 16 % 8]), static_cast<uint8_t>(hex[i % 16])});
    b.insert(b.end(), {0xDB, 0xB1});
    if (i % 40 == 39) b.insert(b.end(), {'\r', '\n'});
  }
  return b;
}

Bytes Avatar() {
  Bytes b;
  for (uint32_t i = 0; b.size() < kSize; ++i) {
    b.insert(b.end(), {0x16, 0x01, static_cast<uint8_t>(i)});
    b.insert(b.end(), {0xDB, 0x19, 0xB0, 3});
    if (i % 20 == 19) b.insert(b.end(), {'\r', '\n'});
  }
  return b;
}

template <typename Decode>
void Decoder(benchmark::State& state, const Bytes& file, Decode decode) {
  for (auto _ : state) {
    ansi::DecodeResult r = decode(file);
    if (!r.picture) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_DecodeBin(benchmark::State& s) {
  static const Bytes f = Pairs(kSize);
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeBin(d, 160); });
}
void BM_DecodeXBin(benchmark::State& s) {
  static const Bytes f = XBinRuns();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeXBin(d); });
}
void BM_DecodeAdf(benchmark::State& s) {
  static const Bytes f = Adf();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeAdf(d); });
}
void BM_DecodeIdf(benchmark::State& s) {
  static const Bytes f = Idf();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeIdf(d); });
}
void BM_DecodeTundra(benchmark::State& s) {
  static const Bytes f = Tundra();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeTundra(d, 160); });
}
void BM_DecodeTundraText(benchmark::State& s) {
  static const Bytes f = TundraText();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeTundra(d, 160); });
}
void BM_DecodeTundraManyColours(benchmark::State& s) {
  static const Bytes f = TundraManyColours();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeTundra(d, 160); });
}
// Time a decode, not bytes a second: the file is tiny, its picture the largest.
void BM_DecodeTundraFarCell(benchmark::State& state) {
  static const Bytes f = TundraFarCell();
  for (auto _ : state) {
    ansi::DecodeResult r = ansi::DecodeTundra(f, 160);
    if (!r.picture || r.picture->rows != static_cast<int>(ansi::kMaxPictureCells / 160))
      state.SkipWithError("not the largest picture");
    benchmark::DoNotOptimize(r);
  }
}
void BM_DecodePcBoard(benchmark::State& s) {
  static const Bytes f = PcBoard();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodePcBoard(d, 160); });
}
void BM_DecodeAvatar(benchmark::State& s) {
  static const Bytes f = Avatar();
  Decoder(s, f, [](const Bytes& d) { return ansi::DecodeAvatar(d, 160); });
}
BENCHMARK(BM_DecodeBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeXBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTundra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTundraText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTundraManyColours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTundraFarCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePcBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAvatar)->Unit(benchmark::kMillisecond);

// Every scan line of a 1 000 x 1 000 picture (9 000 x 16 000 dots) as colour
// numbers.
void BM_DrawWidePicture(benchmark::State& state) {
  static const Bytes cells = Pairs(size_t{1000} * 1000 * 2);
  host::TextPicture picture{cells.data(), 1000, platform::kRomFont8x16, 16, 16, 9};
  picture.columns = 1000;
  std::vector<uint8_t> line(static_cast<size_t>(picture.columns) * 9);
  for (auto _ : state) {
    for (int y = 0; y < picture.rows * picture.char_height; ++y) host::DrawTextPictureRow(picture, y, line.data());
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_DrawWidePicture)->Unit(benchmark::kMillisecond);

}  // namespace

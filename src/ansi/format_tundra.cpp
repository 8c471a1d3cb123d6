// TundraDraw: a 9-byte header (18h "TUNDRA24"), then characters and
// commands; numbers are 32-bit big-endian, colours 24-bit RGB:
//   01h x y     the cursor to column x, row y (from 0)
//   02h rgb     the foreground colour
//   04h rgb     the background colour
//   06h rgb rgb both, foreground first
// Every other byte is a character at the cursor, which wraps at the width.
//
// A VGA text screen shows 16 colours at once: the picture's own 16 are
// chosen (all of them, exactly, when it uses 16 or fewer, as most do; else
// the 16 that stand nearest to the cells' colours, weighted by use) and
// each cell takes the nearest of them. Backgrounds use all 16 (bright
// backgrounds on).
#include <map>

#include "ansi/format_canvas.h"

namespace ansi {

namespace {

constexpr size_t kHeaderSize = 9;
constexpr uint8_t kPosition = 0x01, kForeground = 0x02, kBackground = 0x04, kBoth = 0x06;
constexpr size_t kColourBytes = 3;

using Colour = uint32_t;  // 00RRGGBBh

Colour ReadColour(std::span<const uint8_t> d, size_t at) {
  return Colour{d[at]} << 16 | Colour{d[at + 1]} << 8 | d[at + 2];
}

int64_t Distance(Colour a, Colour b) {
  const int64_t dr = int64_t(a >> 16 & 0xFF) - int64_t(b >> 16 & 0xFF);
  const int64_t dg = int64_t(a >> 8 & 0xFF) - int64_t(b >> 8 & 0xFF);
  const int64_t db = int64_t(a & 0xFF) - int64_t(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The 16 colours of the picture that leave no used colour far from one of
// them: the most used first, then each time the used colour furthest from
// those chosen (ties to the more used), which keeps the largest distance
// within twice the least any 16 colours could give. Every chosen colour is
// one the picture uses, so a picture of 16 or fewer is shown exactly.
std::vector<Colour> ChooseSixteen(const std::map<Colour, uint64_t>& uses) {
  std::vector<std::pair<uint64_t, Colour>> by_use;
  by_use.reserve(uses.size());
  for (const auto& [colour, count] : uses) by_use.push_back({count, colour});
  std::stable_sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Colour> chosen;
  if (by_use.empty()) return chosen;
  chosen.push_back(by_use[0].second);
  std::vector<int64_t> nearest(by_use.size());
  for (size_t i = 0; i < by_use.size(); ++i) nearest[i] = Distance(by_use[i].second, chosen[0]);
  while (chosen.size() < 16) {
    size_t far = 0;
    for (size_t i = 1; i < by_use.size(); ++i)
      if (nearest[i] > nearest[far]) far = i;
    if (nearest[far] == 0) break;  // every used colour is chosen
    chosen.push_back(by_use[far].second);
    for (size_t i = 0; i < by_use.size(); ++i)
      nearest[i] = std::min(nearest[i], Distance(by_use[i].second, chosen.back()));
  }
  return chosen;
}

}  // namespace

DecodeResult DecodeTundra(std::span<const uint8_t> data, int columns) {
  static constexpr uint8_t kSignature[] = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  if (data.size() < kHeaderSize || !std::equal(std::begin(kSignature), std::end(kSignature), data.begin()))
    return formats::Fail("not a TundraDraw picture: no \"TUNDRA24\" header");
  // The cells' colours are kept apart (two 24-bit colours a cell) until the
  // picture's 16 are known.
  formats::Canvas canvas(columns > 0 ? columns : 80);
  std::vector<std::pair<Colour, Colour>> colours;  // per cell, row-major, as the canvas grows
  Colour fg = 0xAAAAAA, bg = 0x000000;
  int row = 0, column = 0;
  const size_t n = data.size();
  size_t at = kHeaderSize;
  while (at < n && !canvas.full()) {
    const uint8_t c = data[at++];
    if (c == kPosition) {
      if (at + 8 > n) break;
      const uint32_t x = formats::Be32(data, at), y = formats::Be32(data, at + 4);
      at += 8;
      row = static_cast<int>(std::min<uint32_t>(y, static_cast<uint32_t>(canvas.MaxRows())));
      column = static_cast<int>(std::min<uint32_t>(x, static_cast<uint32_t>(canvas.columns() - 1)));
      continue;
    }
    if (c == kForeground || c == kBackground) {
      if (at + kColourBytes > n) break;
      (c == kForeground ? fg : bg) = ReadColour(data, at);
      at += kColourBytes;
      continue;
    }
    if (c == kBoth) {
      if (at + 2 * kColourBytes > n) break;
      fg = ReadColour(data, at);
      bg = ReadColour(data, at + kColourBytes);
      at += 2 * kColourBytes;
      continue;
    }
    if (column >= canvas.columns()) {
      column = 0;
      ++row;
    }
    if (!canvas.Reach(row)) break;
    canvas.Put(row, column, c, 0);
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(canvas.columns()) + static_cast<size_t>(column);
    if (colours.size() <= index)
      colours.resize(static_cast<size_t>(canvas.rows()) * static_cast<size_t>(canvas.columns()), {0xAAAAAA, 0});
    colours[index] = {fg, bg};
    ++column;
  }
  DecodedPicture picture = canvas.Take(PictureFormat::Tundra);
  if (picture.rows == 0) return formats::Fail("an empty TundraDraw picture");
  colours.resize(static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.columns), {0xAAAAAA, 0});

  std::map<Colour, uint64_t> uses;
  for (const auto& [f, b] : colours) {
    ++uses[f];
    ++uses[b];
  }
  const std::vector<Colour> chosen = ChooseSixteen(uses);
  std::map<Colour, uint8_t> number;  // each used colour's colour number
  for (const auto& [colour, count] : uses) {
    size_t best = 0;
    for (size_t k = 1; k < chosen.size(); ++k)
      if (Distance(colour, chosen[k]) < Distance(colour, chosen[best])) best = k;
    number[colour] = static_cast<uint8_t>(best);
  }
  for (size_t i = 0; i < colours.size(); ++i)
    picture.cells[i * 2 + 1] = static_cast<uint8_t>(number[colours[i].second] << 4 | number[colours[i].first]);
  std::array<platform::DacColour, 16> palette{};
  for (size_t k = 0; k < chosen.size(); ++k)
    palette[k] = {static_cast<uint8_t>(chosen[k] >> 18 & 0x3F), static_cast<uint8_t>(chosen[k] >> 10 & 0x3F),
                  static_cast<uint8_t>(chosen[k] >> 2 & 0x3F)};
  picture.palette = palette;
  picture.ice = true;
  return formats::Done(std::move(picture));
}

}  // namespace ansi

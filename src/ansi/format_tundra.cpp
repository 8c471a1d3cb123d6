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
//
// The work is a few steps a cell, whatever the picture: while neither side
// of the cells has met more than 16 colours (most pictures to their end), a
// cell's attribute holds each side's colour as its place among that side's
// colours so far, and one pass of a table at the end turns places into
// colour numbers; past that, each cell's two colours are kept beside it and
// counted at the end, a run of cells of one pair at a time.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "ansi/format_canvas.h"

namespace ansi {

namespace {

constexpr size_t kHeaderSize = 9;
constexpr uint8_t kPosition = 0x01, kForeground = 0x02, kBackground = 0x04, kBoth = 0x06;
constexpr size_t kColourBytes = 3;

using Colour = uint32_t;  // 00RRGGBBh
constexpr Colour kBlankForeground = 0xAAAAAA, kBlankBackground = 0x000000;

bool IsCommand(uint8_t c) { return c == kPosition || c == kForeground || c == kBackground || c == kBoth; }

Colour ReadColour(std::span<const uint8_t> d, size_t at) {
  return Colour{d[at]} << 16 | Colour{d[at + 1]} << 8 | d[at + 2];
}

int32_t Distance(Colour a, Colour b) {
  const int32_t dr = int32_t(a >> 16 & 0xFF) - int32_t(b >> 16 & 0xFF);
  const int32_t dg = int32_t(a >> 8 & 0xFF) - int32_t(b >> 8 & 0xFF);
  const int32_t db = int32_t(a & 0xFF) - int32_t(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The used colours of a picture, each once, with how many times each is used.
struct UsedColours {
  std::vector<Colour> colours;
  std::vector<uint64_t> uses;
};

// The distinct colours of a picture past 16 of a side, numbered as first
// met: an open-addressed table whose slots hold a colour (low 24 bits) and
// its number (above them) in one word.
class ColourTable {
 public:
  ColourTable() : slots_(size_t{1} << kFirstBits, kEmpty) {}

  uint32_t Number(Colour colour) {
    size_t i = Slot(colour);
    for (; slots_[i] != kEmpty; i = (i + 1) & (slots_.size() - 1))
      if ((slots_[i] & kColourMask) == colour) return static_cast<uint32_t>(slots_[i] >> kNumberShift);
    const auto number = static_cast<uint32_t>(used_.colours.size());
    slots_[i] = uint64_t{number} << kNumberShift | colour;
    used_.colours.push_back(colour);
    used_.uses.push_back(0);
    if (used_.colours.size() * 2 > slots_.size()) Grow();
    return number;
  }
  void Use(uint32_t number, uint64_t count) { used_.uses[number] += count; }
  const UsedColours& used() const { return used_; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static constexpr uint64_t kColourMask = 0xFFFFFF;
  static constexpr int kNumberShift = 24;
  static constexpr int kFirstBits = 6;

  size_t Slot(Colour colour) const { return static_cast<size_t>((colour * 0x9E3779B1u) >> (32 - bits_)); }
  void Grow() {
    ++bits_;
    slots_.assign(size_t{1} << bits_, kEmpty);
    for (size_t number = 0; number < used_.colours.size(); ++number) {
      size_t i = Slot(used_.colours[number]);
      while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = uint64_t{number} << kNumberShift | used_.colours[number];
    }
  }

  int bits_ = kFirstBits;
  std::vector<uint64_t> slots_;
  UsedColours used_;
};

// The 16 colours of the picture that leave no used colour far from one of
// them: the most used first, then each time the used colour furthest from
// those chosen (ties to the more used, then to the lower RGB value), which
// keeps the largest distance within twice the least any 16 colours could
// give. Every chosen colour is one the picture uses, so a picture of 16 or
// fewer is shown exactly. Sixteen passes over the colours at most, which
// also leave each used colour's number: the nearest chosen colour (the
// first of equals).
struct Chosen {
  std::vector<Colour> colours;
  std::vector<uint8_t> number_of_used;  // by the index of UsedColours
};

Chosen ChooseSixteen(const UsedColours& used) {
  const std::vector<Colour>& colours = used.colours;
  const std::vector<uint64_t>& uses = used.uses;
  Chosen chosen;
  chosen.number_of_used.assign(colours.size(), 0);
  if (colours.empty()) return chosen;
  const auto before = [&](size_t a, size_t b) {  // a goes before b among equally far colours
    return uses[a] != uses[b] ? uses[a] > uses[b] : colours[a] < colours[b];
  };
  size_t first = 0;
  for (size_t i = 1; i < colours.size(); ++i)
    if (before(i, first)) first = i;
  chosen.colours.push_back(colours[first]);
  std::vector<int32_t> nearest(colours.size());
  int32_t furthest = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    nearest[i] = Distance(colours[i], colours[first]);
    furthest = std::max(furthest, nearest[i]);
  }
  while (chosen.colours.size() < 16 && furthest > 0) {
    size_t far = colours.size();
    for (size_t i = 0; i < colours.size(); ++i)
      if (nearest[i] == furthest && (far == colours.size() || before(i, far))) far = i;
    const Colour next = colours[far];
    const auto number = static_cast<uint8_t>(chosen.colours.size());
    chosen.colours.push_back(next);
    furthest = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
      const int32_t d = Distance(colours[i], next);
      if (d < nearest[i]) {
        nearest[i] = d;
        chosen.number_of_used[i] = number;
      }
      furthest = std::max(furthest, nearest[i]);
    }
  }
  return chosen;
}

// The colour number of a colour: the nearest chosen one (the first of equals).
uint8_t NumberOf(Colour colour, const std::vector<Colour>& chosen) {
  size_t best = 0;
  int32_t best_distance = Distance(colour, chosen[0]);
  for (size_t k = 1; k < chosen.size(); ++k) {
    const int32_t d = Distance(colour, chosen[k]);
    if (d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  return static_cast<uint8_t>(best);
}

// One side's colours (foregrounds or backgrounds) while there are 16 or
// fewer: a colour's place is its index here, as first met; the blank cell's
// colour is place 0.
struct SideColours {
  std::array<Colour, 16> colours{};
  size_t count = 1;

  // The place of `colour`, given one if new; -1 when the side is full.
  int PlaceOf(Colour colour) {
    for (size_t i = 0; i < count; ++i)
      if (colours[i] == colour) return static_cast<int>(i);
    if (count == colours.size()) return -1;
    colours[count] = colour;
    return static_cast<int>(count++);
  }
};

// A picture whose sides kept to 16 colours: every attribute of places
// becomes one of colour numbers, and the chosen colours come back.
// `written` holds, for each attribute but 0, how many cells the writes left
// holding it; the other cells hold 0 (the blank cells, and those written
// with both sides' first colours).
std::vector<Colour> NumberPlaces(DecodedPicture& picture, const SideColours& fg, const SideColours& bg,
                                 const std::array<int64_t, 256>& written) {
  const auto cells = static_cast<int64_t>(picture.cells.size() / 2);
  std::array<uint64_t, 256> cells_of{};
  int64_t blank = cells;
  for (size_t a = 1; a < cells_of.size(); ++a) {
    cells_of[a] = static_cast<uint64_t>(written[a]);
    blank -= written[a];
  }
  cells_of[0] = static_cast<uint64_t>(blank);
  UsedColours used;
  const auto use = [&](Colour colour, uint64_t count) {
    if (count == 0) return;
    const auto known = std::find(used.colours.begin(), used.colours.end(), colour);
    if (known != used.colours.end()) {
      used.uses[static_cast<size_t>(known - used.colours.begin())] += count;
      return;
    }
    used.colours.push_back(colour);
    used.uses.push_back(count);
  };
  for (size_t place = 0; place < 16; ++place) {
    uint64_t as_fg = 0, as_bg = 0;
    for (size_t other = 0; other < 16; ++other) {
      as_fg += cells_of[other << 4 | place];
      as_bg += cells_of[place << 4 | other];
    }
    if (place < fg.count) use(fg.colours[place], as_fg);
    if (place < bg.count) use(bg.colours[place], as_bg);
  }
  const std::vector<Colour> chosen = ChooseSixteen(used).colours;
  std::array<uint8_t, 256> number_of{};
  for (size_t b = 0; b < bg.count; ++b)
    for (size_t f = 0; f < fg.count; ++f)
      number_of[b << 4 | f] =
          static_cast<uint8_t>(NumberOf(bg.colours[b], chosen) << 4 | NumberOf(fg.colours[f], chosen));
  for (size_t i = 1; i < picture.cells.size(); i += 2) picture.cells[i] = number_of[picture.cells[i]];
  return chosen;
}

// A picture past 16 colours of a side: `colours` holds each cell's two
// colours (the colours' numbers in the table, after). The chosen colours
// come back. A run of cells of one pair of colours (every blank cell, and a
// still picture's usual case) is looked up and counted once.
std::vector<Colour> NumberColours(DecodedPicture& picture, std::vector<std::pair<Colour, Colour>>& colours) {
  ColourTable table;
  size_t run = 0;
  std::pair<Colour, Colour> run_colours{}, run_numbers{};
  const auto count_run = [&] {
    if (run == 0) return;
    table.Use(run_numbers.first, run);
    table.Use(run_numbers.second, run);
  };
  for (auto& cell : colours) {
    if (run == 0 || cell != run_colours) {
      count_run();
      run = 0;
      run_colours = cell;
      run_numbers = {table.Number(cell.first), table.Number(cell.second)};
    }
    ++run;
    cell = run_numbers;  // the colours' numbers in the table from here on
  }
  count_run();
  Chosen chosen = ChooseSixteen(table.used());
  const std::vector<uint8_t>& number = chosen.number_of_used;
  for (size_t i = 0; i < colours.size(); ++i)
    picture.cells[i * 2 + 1] = static_cast<uint8_t>(number[colours[i].second] << 4 | number[colours[i].first]);
  return std::move(chosen.colours);
}

}  // namespace

DecodeResult DecodeTundra(std::span<const uint8_t> data, int columns) {
  static constexpr uint8_t kSignature[] = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  if (data.size() < kHeaderSize || !std::equal(std::begin(kSignature), std::end(kSignature), data.begin()))
    return formats::Fail("not a TundraDraw picture: no \"TUNDRA24\" header");
  formats::Canvas canvas(columns > 0 ? columns : 80);
  canvas.Reserve(data.size() - kHeaderSize);
  SideColours fg_places, bg_places;
  fg_places.colours[0] = kBlankForeground;
  bg_places.colours[0] = kBlankBackground;
  std::array<int64_t, 256> written{};              // see NumberPlaces
  int64_t run = 0;                                 // cells written of `places` not yet in `written`
  size_t unwritten = 0;                            // no cell from here on has been written
  bool wide = false;                               // a side has met more than 16 colours
  std::vector<std::pair<Colour, Colour>> colours;  // once wide: per cell, row-major, as the canvas grows
  Colour fg = kBlankForeground, bg = kBlankBackground;
  uint8_t places = 0;  // fg's and bg's places as an attribute
  bool places_known = true;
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
      places_known = false;
      continue;
    }
    if (c == kBoth) {
      if (at + 2 * kColourBytes > n) break;
      fg = ReadColour(data, at);
      bg = ReadColour(data, at + kColourBytes);
      at += 2 * kColourBytes;
      places_known = false;
      continue;
    }
    if (column >= canvas.columns()) {
      column = 0;
      ++row;
    }
    if (!canvas.Reach(row)) break;
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(canvas.columns()) + static_cast<size_t>(column);
    if (!wide && !places_known) {
      written[places] += run;
      run = 0;
      const int f = fg_places.PlaceOf(fg), b = bg_places.PlaceOf(bg);
      places_known = true;
      if (f >= 0 && b >= 0) {
        places = static_cast<uint8_t>(b << 4 | f);
      } else {
        // From here on each cell keeps its colours: those of the cells so far from their places.
        wide = true;
        colours.resize(static_cast<size_t>(canvas.rows()) * static_cast<size_t>(canvas.columns()));
        for (size_t i = 0; i < colours.size(); ++i) {
          const uint8_t a = canvas.AttributeOf(i);
          colours[i] = {fg_places.colours[a & 0x0F], bg_places.colours[a >> 4]};
        }
      }
    }
    if (!wide && index >= unwritten) {
      // The characters that follow along the row, at once, into cells not written yet.
      const size_t start = at - 1, room = static_cast<size_t>(canvas.columns() - column);
      size_t count = 1;
      while (count < room && start + count < n && !IsCommand(data[start + count])) ++count;
      canvas.PutRun(row, column, &data[start], count, places);
      at = start + count;
      column += static_cast<int>(count);
      run += static_cast<int64_t>(count);
      unwritten = index + count;
      continue;
    }
    if (!wide) {
      // A cell written before gives its attribute back; a blank one's is not counted.
      if (index < unwritten) {
        if (const uint8_t before = canvas.AttributeOf(index); before != 0) --written[before];
      } else {
        unwritten = index + 1;
      }
      ++run;
      canvas.Put(row, column, c, places);
    } else {
      canvas.Put(row, column, c, 0);
      if (colours.size() <= index)
        colours.resize(static_cast<size_t>(canvas.rows()) * static_cast<size_t>(canvas.columns()),
                       {kBlankForeground, kBlankBackground});
      colours[index] = {fg, bg};
    }
    ++column;
  }
  written[places] += run;
  DecodedPicture picture = canvas.Take(PictureFormat::Tundra);
  if (picture.rows == 0) return formats::Fail("an empty TundraDraw picture");
  if (wide)
    colours.resize(static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.columns),
                   {kBlankForeground, kBlankBackground});
  const std::vector<Colour> chosen =
      wide ? NumberColours(picture, colours) : NumberPlaces(picture, fg_places, bg_places, written);
  std::array<platform::DacColour, 16> palette{};
  for (size_t k = 0; k < chosen.size(); ++k)
    palette[k] = {static_cast<uint8_t>(chosen[k] >> 18 & 0x3F), static_cast<uint8_t>(chosen[k] >> 10 & 0x3F),
                  static_cast<uint8_t>(chosen[k] >> 2 & 0x3F)};
  picture.palette = palette;
  picture.ice = true;
  return formats::Done(std::move(picture));
}

}  // namespace ansi

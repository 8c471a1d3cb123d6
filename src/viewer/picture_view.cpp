// The view of a decoded picture (see picture_view.h).
#include "viewer/picture_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ansi/decoded_picture.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
#include "platform/vga.h"
#include "viewer/display.h"
#include "viewer/keys.h"
#include "viewer/overview.h"
#include "viewer/scroll_keys.h"

namespace viewer {

using platform::pc;

thread_local constinit uint32_t PictureScrollPos = 0;
thread_local constinit uint32_t PictureScrollX = 0;

namespace {

constexpr uint32_t kDots = 9;  // a text cell's dots across
constexpr uint32_t kPageCells = platform::kTextMemorySize / 2;
constexpr uint32_t kMaxStride = 320;  // the widest row a page holds (51 rows of it)
constexpr uint8_t kPlaneEnableEightColours = 0x07;
constexpr uint8_t kMapSelectFont1ForBit3 = 0x04;  // A (bit 3 set) = font 1, B = font 0

thread_local constinit uint32_t PageTop = 0;
thread_local constinit uint32_t PageLeft = 0;
// Characters from one row of the page to the next (the CRTC Offset x 2):
// 80 for a picture up to 80 columns wide, else as much of its width as
// leaves the page twice the screen's rows, so that a host that shows more
// than 80 columns (a wide terminal) finds them in text memory.
thread_local constinit uint32_t Stride = kPictureStride;
uint32_t PageRows() { return kPageCells / Stride; }

const ansi::DecodedPicture& Picture() { return *ansi::Decoded; }
uint32_t CharHeight() { return static_cast<uint32_t>(std::max(pc().CharHeight(), 1)); }
uint32_t ScreenRows() { return static_cast<uint32_t>(pc().TextRows()); }

void WriteCrtc(platform::CrtcRegister reg, uint8_t value) {
  platform::Machine& m = pc();
  const uint16_t index_port = m.BdaWord(platform::bda::kCrtcPort);
  m.PortOut(index_port, static_cast<uint8_t>(reg));
  m.PortOut(static_cast<uint16_t>(index_port + 1), value);
}

void WriteAttribute(platform::AttributeRegister reg, uint8_t value) {
  platform::Machine& m = pc();
  m.PortIn(platform::kInputStatus1Port);  // the flip-flop to "index"
  m.PortOut(platform::kAttributeAddressDataPort, static_cast<uint8_t>(0x20 | static_cast<uint8_t>(reg)));
  m.PortOut(platform::kAttributeAddressDataPort, value);
}

// Rows from `top` and columns from `left` into the text page, 82 a row.
void FillPage(uint32_t top, uint32_t left) {
  PageTop = top;
  PageLeft = left;
  const ansi::DecodedPicture& p = Picture();
  uint8_t* text = pc().TextMemory();
  std::memset(text, 0, platform::kTextMemorySize);
  const uint32_t columns = static_cast<uint32_t>(p.columns);
  const uint32_t width = left < columns ? std::min(Stride, columns - left) : 0;
  for (uint32_t r = 0; r < PageRows() && top + r < static_cast<uint32_t>(p.rows); ++r)
    std::memcpy(text + r * Stride * 2, &p.cells[(static_cast<size_t>(top + r) * columns + left) * 2], width * 2);
}

// The picture's font, colours and switches into the VGA.
void ProgramVga(bool ice_option) {
  platform::Machine& m = pc();
  const ansi::DecodedPicture& p = Picture();
  m.TextModeSet(m.StartupTextMode);
  const int height = p.font_height;
  if (!p.font.empty()) {
    m.LoadUserFont(p.font.data(), 256, 0, 0, height, true);  // AX=1110h, font 0
    if (p.fonts_512) {
      m.LoadUserFont(p.font.data() + 256 * static_cast<size_t>(height), 256, 0, 1, height, false);  // AX=1100h
      m.SetCharacterMapSelect(kMapSelectFont1ForBit3);                                              // AX=1103h
      m.SetPaletteRegister(static_cast<uint8_t>(platform::AttributeRegister::ColorPlaneEnable),
                           kPlaneEnableEightColours);
    }
  } else if (height <= 8) {
    m.LoadRomFont8x8();
  } else {
    m.LoadRomFont8x16();
  }
  if (p.palette) {
    for (uint8_t n = 0; n < 16; ++n) m.SetDacRegister(m.GetPaletteRegister(n), (*p.palette)[n]);  // AX=1010h
  }
  if (p.ice || ice_option) m.SetBlinkIntensity(0);
  HideCursor();
  const uint32_t fit = kPageCells / (2 * std::max<uint32_t>(ScreenRows(), 1)) & ~1u;
  const uint32_t wanted = (static_cast<uint32_t>(p.columns) + 1) & ~1u;
  // A picture no wider than the screen never pans: its rows are the
  // mode's 80 characters apart, as any text screen's.
  Stride = p.columns <= platform::kTextColumns ? platform::kTextColumns
                                               : std::max(kPictureStride, std::min({wanted, fit, kMaxStride}));
  WriteCrtc(platform::CrtcRegister::Offset, static_cast<uint8_t>(Stride / 2));
}

// The window's title says which columns show of a picture wider than the
// screen (INT 2Fh AX=168Eh), as the title of a long picture's host says
// which rows.
void NameShownColumns(uint32_t column) {
  const uint32_t columns = static_cast<uint32_t>(Picture().columns);
  if (columns <= platform::kTextColumns) return;
  pc().SetWindowTitle("columns " + std::to_string(column + 1) + "-" + std::to_string(column + platform::kTextColumns) +
                      " of " + std::to_string(columns));
}

// The HiRes overview of a picture: its whole width across the 640 dots of
// mode 12h, each cell a block half as wide as it is tall (a 160-column
// picture in blocks of 4 x 8), in the colour that covers most of its glyph
// (the foreground where at least half the glyph's dots are lit, else the
// background), the picture's colours programmed into the DAC; pages of as
// many rows as 480 lines hold, turned with PgDn and PgUp.
thread_local constinit uint32_t OverviewPage = 0;
thread_local constinit bool IceOption = false;  // --ice

uint32_t OverviewRowsPerPage() {
  // A cell is 640 / columns dots wide and twice that tall.
  return std::max<uint32_t>(1, 480u * static_cast<uint32_t>(Picture().columns) / 1280u);
}

uint32_t OverviewPageCount() {
  const uint32_t per_page = OverviewRowsPerPage();
  return std::max<uint32_t>(1, (static_cast<uint32_t>(Picture().rows) + per_page - 1) / per_page);
}

void DrawPictureOverview() {
  platform::Machine& m = pc();
  const ansi::DecodedPicture& p = Picture();
  SetOverviewMode();
  if (p.palette) {
    for (uint8_t n = 0; n < 16; ++n) m.SetDacRegister(m.GetPaletteRegister(n), (*p.palette)[n]);  // AX=1010h
  }
  // Which glyphs are mostly lit, from the picture's font or the ROM's.
  const int height = p.font.empty() ? (p.font_height <= 8 ? 8 : 16) : p.font_height;
  const uint8_t* font = !p.font.empty() ? p.font.data() : height == 8 ? platform::kRomFont8x8 : platform::kRomFont8x16;
  bool mostly_lit[512] = {};
  const int glyphs = p.fonts_512 ? 512 : 256;
  for (int g = 0; g < glyphs; ++g) {
    int lit = 0;
    for (int line = 0; line < height; ++line) lit += __builtin_popcount(font[g * height + line]);
    mostly_lit[g] = lit * 2 >= 8 * height;
  }
  const bool ice = p.ice || IceOption;
  const uint32_t columns = static_cast<uint32_t>(p.columns);
  const uint32_t top = OverviewPage * OverviewRowsPerPage();
  for (uint32_t y = 0; y < 480; ++y) {
    const uint32_t row = top + y * columns / 1280;
    if (row >= static_cast<uint32_t>(p.rows)) break;
    for (uint32_t x = 0; x < 640; ++x) {
      const size_t at = (static_cast<size_t>(row) * columns + x * columns / 640) * 2;
      const uint8_t ch = p.cells[at], attr = p.cells[at + 1];
      const int glyph = p.fonts_512 && (attr & 0x08) ? 256 + ch : ch;
      const uint8_t fg = p.fonts_512 ? attr & 0x07 : attr & 0x0F;
      const uint8_t bg = (attr >> 4) & (ice ? 0x0F : 0x07);
      m.WritePixel(static_cast<int>(x), static_cast<int>(y), mostly_lit[glyph] ? fg : bg);  // AH=0Ch
    }
  }
}

// The character height of the picture's text screen (the mode-12h screen
// of the overview has none).
uint32_t CharHeightOfPicture() {
  const ansi::DecodedPicture& p = Picture();
  return static_cast<uint32_t>(p.font.empty() ? (p.font_height <= 8 ? 8 : 16) : p.font_height);
}

void ShowText() {
  ProgramVga(IceOption);
  FillPage(PageTop, PageLeft);
  ShowPictureScrollPosition();
}

struct PictureView {
  static uint32_t Pos() { return PictureScrollPos; }
  static void SetPos(uint32_t pos) { PictureScrollPos = pos; }
  static uint32_t Limit() { return PictureModeLimit(); }
  static bool DownAllowed() { return PictureModeLimit() > 0; }
  static void Show() { ShowPictureScrollPosition(); }
  // The picture keeps its own font: text and the HiRes overview of its
  // whole width, no 80x50.
  static void SwitchModeDown() {
    if (DisplayMode == 3) {
      DisplayMode = 1;
      // The first row of the overview page shown at the top.
      PictureScrollPos = std::min(OverviewPage * OverviewRowsPerPage() * CharHeightOfPicture(), PictureModeLimit());
      ShowText();
    }
    scroll_keys::WaitUntilAllKeysReleased();
  }
  static void SwitchModeUp() {
    if (DisplayMode != 3) {
      OverviewPage = PictureScrollPos / CharHeightOfPicture() / OverviewRowsPerPage();
      DisplayMode = 3;
      DrawPictureOverview();
    }
    scroll_keys::WaitUntilAllKeysReleased();
  }
  static bool OverviewPages() { return OverviewPageCount() > 1; }
  static void TurnOverviewPage(int by) {
    const uint32_t page =
        by < 0 ? (OverviewPage > 0 ? OverviewPage - 1 : 0) : std::min(OverviewPage + 1, OverviewPageCount() - 1);
    if (page == OverviewPage) return;
    OverviewPage = page;
    DrawPictureOverview();
  }
  // Sideways, a dot a step.
  static uint32_t ColumnLimit() { return PictureColumnLimit(); }
  static uint32_t X() { return PictureScrollX; }
  static void SetX(uint32_t x) { PictureScrollX = x; }
};

}  // namespace

uint32_t PictureModeLimit() {
  const uint32_t rows = static_cast<uint32_t>(Picture().rows);
  return rows > ScreenRows() ? (rows - ScreenRows()) * CharHeight() : 0;
}

uint32_t PictureColumnLimit() {
  const uint32_t columns = static_cast<uint32_t>(Picture().columns);
  return columns > platform::kTextColumns ? (columns - platform::kTextColumns) * kDots : 0;
}

void ShowPictureScrollPosition() {
  const uint32_t height = CharHeight();
  const uint32_t row = PictureScrollPos / height;
  const uint32_t column = PictureScrollX / kDots;
  const uint32_t last = row + ScreenRows();
  const uint32_t shown_columns = std::min<uint32_t>(Stride, platform::kTextColumns + 1);
  if (row < PageTop || last >= PageTop + PageRows() || column < PageLeft ||
      column + shown_columns > PageLeft + Stride) {
    const uint32_t half = PageRows() > ScreenRows() ? (PageRows() - ScreenRows()) / 2 : 0;
    FillPage(row > half ? row - half : 0, column);
  }
  const uint32_t start = (row - PageTop) * Stride + (column - PageLeft);
  NameShownColumns(column);
  WriteCrtc(platform::CrtcRegister::StartAddressHigh, static_cast<uint8_t>(start >> 8));
  WriteCrtc(platform::CrtcRegister::StartAddressLow, static_cast<uint8_t>(start));
  WriteCrtc(platform::CrtcRegister::PresetRowScan, static_cast<uint8_t>(PictureScrollPos % height));
  // 9-dot text: panning value 8 is no shift, 0-7 one to eight dots.
  const uint32_t dots = PictureScrollX % kDots;
  WriteAttribute(platform::AttributeRegister::HorizontalPelPanning, static_cast<uint8_t>(dots == 0 ? 8 : dots - 1));
}

void ShowDecodedPicture(bool ice_option) {
  PictureScrollPos = 0;
  PictureScrollX = 0;
  OverviewPage = 0;
  IceOption = ice_option;
  ProgramVga(ice_option);
  FillPage(0, 0);
  ShowPictureScrollPosition();
}

ViewEnd PictureViewKeyLoop(bool picture_keys) { return scroll_keys::RunViewKeyLoop<PictureView>(picture_keys); }

void ResetPictureViewState() {
  Stride = kPictureStride;
  OverviewPage = 0;
  IceOption = false;
  PictureScrollPos = 0;
  PictureScrollX = 0;
  PageTop = 0;
  PageLeft = 0;
}

}  // namespace viewer
